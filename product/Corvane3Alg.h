#pragma once
// Corvane3Alg: the product algorithm, on top of the artist editor chain. The
// component's sub-type code chooses its channel layout, its monitors, its
// first factory preset and its latency. Main thread unless marked.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/Artist_Editor2Alg.h"
#include "framework/CDrawable.h"
#include "product/Corvane3Tables.h"

class Corvane3Alg : public Artist_Editor2Alg {
public:
    // Controls with a fixed role.
    enum : uint32_t {
        kTrackerActive = 26,
        kBypassDisplay = 38,
        kAmbience = 39,
        kHeadWidthCm = 44,
        kHeadDepthCm = 45,
        kHeadMeasure = 46,
        kHeadWidthIn = 47,
        kHeadUnit = 48,
        kHeadDepthIn = 50,
        kMonitor = 56,
        kHeadText = 124,
        kTrackerText = 125,
        kAmbienceMirror = 126,
        kChildMenu = 128,
        kLevel = 129,
        kLevelPercent = 130,
        kSpecialMonitor = 131,
        kAmbienceTouch = 132,
        kNumControls = 151,
    };
    static constexpr int32_t kTrackerTicks = 300;

    // info: the head of the instance's record, whose component code chooses
    // the channel layout; resources: the record's algorithm resources. The
    // product keeps the editor off; a test module switches it on.
    Corvane3Alg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info, mvMorvaV14_0_83_84::MTResContainerType*& resources,
                bool editorEnabled = false);
    ~Corvane3Alg() override;

    // The editor's window for "Artist_Editor2SecondaryGUI", the product's
    // window for every other name; never null. The caller takes the GUI.
    mvMorvaV14_0_83_84::CStandardGUI_X* CreateGUI(mvMorvaV14_0_83_84::MTResContainerType* guiResources,
                                                  const char* name) override;
    // "RotationKnobStudio" gives the studio knob on parent; any other type
    // gives none. The caller takes the control.
    std::unique_ptr<mvMorvaV14_0_83_84::CDrawable> CreateCustomControl(mvMorvaV14_0_83_84::CStandardGUI_X* parent,
                                                                       const char* type) override;
    // Only for the GUI named "Primary".
    int32_t OnGUICreated(mvMorvaV14_0_83_84::CStandardGUI_X* gui) override;

    // --- layout ---
    int32_t GetComponentVariant() const noexcept { return Corvane3::ComponentVariant(SubType()); }
    bool IsKFamilyComponent() const noexcept { return Corvane3::IsKFamily(SubType()); }
    int32_t GetInputFormat() const noexcept { return m_input_format; }
    int32_t GetOutputFormat() const noexcept { return m_output_format; }
    const Corvane3::MonitorGroup* GetMonitorGroup() const noexcept { return m_monitors; }
    // A rate the table has no entry for gets the oversampling steps.
    int32_t LatencyForRate(uint32_t rate) const;
    int32_t GetTrackerSlotId();
    mvMorvaV14_0_83_84::MCFixedString<31> GetLayoutNameSuffix() override;
    mvMorvaV14_0_83_84::MCFixedString<31> GetInitialPresetName() override;
    int32_t GetRateFactor() const override;
    uint32_t GetSlotSampleRate(uint32_t index) override;
    int32_t UpdateChainLatency() override;
    bool IsProductAlg() const override { return true; }

    // --- controls ---
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;
    // A key or partner of the pairs resets every pair; any other control its default.
    BUFFER_HEADER* SetParamResetState(size_t control, double& defaultValue) override;
    void SyncParamFromLinkLaw(size_t control);
    int32_t SetParamValueText(size_t control, bool flag);
    int32_t GetTrackerValueText(size_t control, mvMorvaV14_0_83_84::MCFixedStringBase& text, bool flag);
    int32_t ControlGraphChanged(size_t control);
    // Nothing for an index outside the monitor group.
    void SelectMonitor(int32_t index);
    void EnableMonitorControls();
    double GetLevelOffset() const noexcept { return m_level_offset; }

    // --- presets, state, timer ---
    BUFFER_HEADER* LoadNamedFactoryPreset(const char* flavor) override;
    int32_t MarkStateChanged() override;
    // Hands the child of control 128's law the private data of control 125's.
    int32_t PostLoadFromPreset(const mvMorvaV14_0_83_84::Preset::CPresetInfo& info, bool flag) override;
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override;
    int32_t ReadAlgStateFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state,
                                const mvMorvaV14_0_83_84::XML::CXMLElement* root, uint32_t setup) override;
    int32_t WriteAlgStateToXML(mvMorvaV14_0_83_84::XML::CXMLElement* state) override;
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override;
    int32_t HandleAlgEvent(int32_t event, int32_t value) override;
    int32_t ChangeActiveSetup(int32_t setup) override;
    bool IsRackBypassed() override { return false; }
    bool IsRackBypassedForChildren() override { return GetBypass(); }
    // One tick of the tracker text; the ticks stop after kTrackerTicks.
    void OnTimerTick();
    bool IsTimerRunning() const noexcept { return m_timer_running; }
    int32_t DoIdle(int16_t argument) override;

protected:
    int32_t InitChildComponents() override;
    // A monitor's load keeps every control; any other keeps the head
    // measurements and, after the first, selects the preset's monitor.
    int32_t FillPresetLoadFlags(mvMorvaV14_0_83_84::MCPresetLoad& load) override;
    int32_t ChangeSampleRateSelf() override;
    void BypassChangedSelf() override;
    BUFFER_HEADER* GetUpdateAllBufs(int64_t a, int64_t b, int64_t c) override;

private:
    uint32_t SubType() const noexcept { return GetCD().m_component_code; }
    void ReadParamDescription();
    void RegisterDisplayCallbacks();
    void SetControl(size_t control, double real);
    // Clears the clip and the peak of a meter control; nothing for another.
    void ResetMeterOfParam(size_t control);
    double Real(size_t control) const { return GetParamRealWorld(control); }
    BUFFER_HEADER* EditorChange(size_t control) { return Artist_Editor2Alg::ControlChangedSelf(control); }
    BUFFER_HEADER* ApplyExclusiveSelection(size_t key);
    BUFFER_HEADER* SpecialModeStep(size_t control);
    void ConvertHeadSize();
    void UpdateLevelFromPercent();
    void ReportLatencyIfChanged();
    // The law of the source control, its slot and the slot's child; null when any is missing.
    CElementInstance* LawChild(int32_t source, const MCArtistChainerLinkLaw*& law);
    int32_t ReadProductState(pugi::xml_node state);
    void ApplyControlsToChildren();
    void SelectMonitorOfRestoredState();

    const Corvane3::MonitorGroup* m_monitors = nullptr;
    int32_t m_input_format = 0;
    int32_t m_output_format = 0;
    double m_level_offset = 0.0;
    // Ends a preset's reading after the last setup, also when a reader throws.
    struct EndOfPresetReading {
        Corvane3Alg& alg;
        uint32_t setup;
        ~EndOfPresetReading()
        {
            if (setup == mvMorvaV14_0_83_84::kSetupB)
                alg.m_reading_preset = false;
        }
    };

    bool m_named_preset_load = false;
    bool m_reading_preset = false;  // between a preset's load flags and the end of its reading
    bool m_timer_running = false;
    uint16_t m_ticks = 0;
};
