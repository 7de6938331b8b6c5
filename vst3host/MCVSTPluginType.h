#pragma once
// A VST3 plug-in as a chain element: the type (one per component record of
// one audio class in one channel layout) and the instance a slot holds. The
// instance turns every child operation into a call of the host kit on its
// hosted plug-in object; nothing thrown inside a plug-in reaches the chainer.
//
// main thread, except the process function (process thread).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/PluginViewManager.h"
#include "slots/CMatrixUtilityElement.h"
#include "vst3host/mvVSTKit.h"

class MCVSTPluginType : public CPlugInTypeInfo {
public:
    MCVSTPluginType() = default;
    ~MCVSTPluginType() override = default;

    // Computes the details from the sub-type code; never reads or writes the
    // component-details cache.
    int32_t Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon) override;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
    int32_t ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                    int64_t refcon) override;
};

// The instance's process memory follows the matrix utility elements: its
// coefficient block holds the hosted object's address (two words), the input
// and output counts, then one chainer channel per input and per output.
class MCVSTPluginInstance : public CMatrixUtilityFuncInstance {
public:
    static constexpr int32_t kBlockHeaderWords = 4;

    MCVSTPluginInstance() = default;
    ~MCVSTPluginInstance() override;

    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    void* LoadProcessFunction() override;
    bool IsUtilityElement() const override { return false; }
    bool IsInstanceCreated() override { return m_plugin != nullptr; }
    uint32_t GetMaxSampleRate() override;
    uint32_t GetComponentSubType() override { return m_info.m_component_code; }
    const MorvaComponentInfo& GetComponentInfo() const override { return m_info; }
    int32_t ReadChildFlags() override;
    int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void* extra) override;
    int32_t InitAlg() override;
    intptr_t WriteCoefficients(bool send) override;
    int32_t ChangeSampleRate(int32_t rate) override;
    int32_t GetThroughDelay() override;
    bool IsGlobalBypass() override;
    int32_t SetBypass(uint8_t bypass, uint8_t force) override;
    int32_t ProcessMidi(mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& event) override;
    // The plug-in's own edits and latency changes reach the chainer through it.
    void SetMemoryObject(MCCallBackCommon* callback) override;
    // The processor's parameter changes reach the controller here.
    int32_t DoIdleAlg() override;

    // Parameters, values in steps.
    int32_t GetParamCount(uint32_t* out) override;
    int32_t TranslateController(uint32_t index, double value, char* text, int32_t size) override;
    int32_t SetControllerValue(uint32_t index, double value) override;
    int32_t SetControllerValueFromText(uint32_t index, const char* text, bool* changed) override;
    int32_t TranslateTextToControlState(int32_t control, const char* text, double* state) override;
    int32_t GetParamValueString(int32_t param, MCFixedStringBase& text) override;
    int32_t SetAutomationRefCons(int32_t control, int64_t a, int64_t b) override;

    // State in the child chunk.
    int32_t GetPresetChunk(ChunkDataStruct& record) override;
    int32_t SetPresetChunk(const ChunkDataStruct& record, uint8_t forceBypass) override;

    // The editor. The view is the chainer's native view handle (headless: opaque).
    int32_t GetViewRect(mvMorvaV14_0_83_84::MURect<short>* rect) override;
    bool IsWindowOpen() const override;
    int32_t OpenWindow(MSPluginView* view, int32_t) override;
    int32_t ActivateWindow(MSPluginView* view) override { return OpenWindow(view, 0); }
    int32_t ActivateWindowInView(MSPluginView* view) override { return OpenWindow(view, 0); }
    int32_t ActivateWindowForGui(const char*, MSPluginView* view) override { return OpenWindow(view, 0); }
    int32_t DeactivateWindow() override;
    int32_t DisposeGUI() override { return DeactivateWindow(); }
    int32_t GetDrawInstructions(MCStMemObj&) override { return 0; }
    bool TakeViewSizeChanged();

    // The plug-in's preset files, sorted by name.
    size_t GetNumPresetFiles() const noexcept { return m_presets.size(); }
    int32_t GetCurrentPresetIndex() const noexcept { return m_preset_index; }
    bool GetCurrentPresetName(MCFixedStringBase& name) const;
    int32_t LoadPresetByIndex(int32_t index);
    int32_t StepPreset(bool up, MCFixedStringBase& name);
    // The folder the presets are listed from, and a name made safe as one
    // of its path components (no separator, no leading dot, never "..").
    static std::filesystem::path PresetFolder(const std::string& vendor, const std::string& name);
    static std::string EscapePathComponent(const std::string& text);

    // One item per preset, its index as item id and user data, flag 16, and 8
    // on the current one; the menu is made when none is given (the caller
    // owns it either way).
    int32_t ShowPresetMenu(mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu*& menu);
    // The plug-in's gain reduction as a linear factor.
    double GetGainReductionFactor();

    mvVSTKit::MCVSTPlugin* GetPlugin() const noexcept { return m_plugin.get(); }

private:
    void ReadPresetList();
    std::string PresetName(size_t index) const;
    void ReleaseChild();

    mvVSTKit::MCVSTPluginPtr m_plugin;
    MorvaComponentInfo m_info;
    std::vector<std::filesystem::path> m_presets;
    std::filesystem::path m_preset_root;  // the preset folder, resolved
    mvMorvaV14_0_83_84::MURect<short> m_view_rect;
    bool m_view_size_changed = false;
    int32_t m_preset_index = -1;
    int32_t m_sample_rate = 0;
};

// Makes the chainer create VST3 element types for VST3 component records and
// the folder scan list VST3 bundles. A module calls it before it builds a
// chainer (main thread). Idempotent.
void RegisterVST3Elements() noexcept;
