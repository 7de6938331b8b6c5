#pragma once
// CStandardGUI_X: the framework's GUI base. One object per open GUI of an
// algorithm, owned by the algorithm's GUI registry under its name. It loads
// its description from the resource "GUIXML" of its resource container,
// receives the shell's events and writes its draw instructions into a
// graphic stream. Derived GUIs override the virtual operations.
//
// GUI description: an XML document whose root element may carry the
// attributes "Width" and "Height" (the view size in pixels); the rest of it
// is read by the derived GUIs.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/CDrawable.h"
#include "framework/MCFixedString.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/RM.h"
#include "platform/morvalib/UndoAPI.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;
struct MSPluginView;  // the shell's view handle; opaque here

// What SetControllerValueFromText did with the text.
enum ETranslateTextRetType : int32_t {
    kTranslateTextNoChange = 0,
    kTranslateTextChanged = 1,
};

// Byte sink over a memory object, for graphic-stream writers.
class MCStMemObjByteSink final : public mvGS::MIByteSink {
public:
    explicit MCStMemObjByteSink(Utils::MCStMemObj& mem) noexcept : m_mem(mem) {}
    bool Append(const void* data, size_t count) override;
    void Reserve(size_t count) override;

private:
    Utils::MCStMemObj& m_mem;
};

// A graphic-stream writer appending to a memory object.
class MCStMemObjGraphicStreamWriter {
public:
    MCStMemObjGraphicStreamWriter(Utils::MCStMemObj& mem, size_t initialReserve)
        : m_sink(mem), m_writer(m_sink, initialReserve)
    {}
    mvGS::MCGraphicStreamBinaryWriter& Writer() noexcept { return m_writer; }

private:
    MCStMemObjByteSink m_sink;
    mvGS::MCGraphicStreamBinaryWriter m_writer;
};

class CStandardGUI_X : public CDrawable {
public:
    using BUFFER_HEADER = MPAPI_PROCESS_MEMORY::BUFFER_HEADER;

    enum : int32_t {
        kGuiBadArgument = -1,
        kGuiNotXML = -2,  // the GUI description is not well-formed XML
    };

    // resources: the GUI's attached resource container (not owned, may be null).
    CStandardGUI_X(MTResContainerType* resources, const char* name);
    ~CStandardGUI_X() override;
    CStandardGUI_X(const CStandardGUI_X&) = delete;
    CStandardGUI_X& operator=(const CStandardGUI_X&) = delete;

    const MCFixedString<63>& GetName() const noexcept { return m_name; }
    void SetName(const char* name) noexcept { m_name = name != nullptr ? name : ""; }
    MTResContainerType* GetGUIResources() const noexcept { return m_gui_resources; }
    cALGORITHM* GetAlgorithm() const noexcept { return m_algorithm; }

    // Reads the GUI description (key, e.g. "GUIXML" 1000) of the GUI's
    // resource container. The resource code on failure; kGuiNotXML when it is
    // not XML. The algorithm is kept (not owned) either way.
    int32_t InitGui(cALGORITHM* algorithm, const MCResKey& key);
    // The same, without loading images.
    int32_t InitGuiWithoutImages(cALGORITHM* algorithm, const MCResKey& key);
    virtual int32_t FinishCreate() { return 0; }
    bool IsGuiLoaded() const noexcept { return m_gui_loaded; }
    bool WereImagesLoaded() const noexcept { return m_images_loaded; }
    const pugi::xml_document& GetGUIXML() const noexcept { return m_gui_xml; }

    // --- events; each base keeps the framework's bookkeeping, then calls the Self hook ---
    int32_t DoMouseDownBase(PluginViewManager::MCEventData* event);
    int32_t DoMouseMoveBase(PluginViewManager::MCEventData* event);
    int32_t DoMouseUpBase(PluginViewManager::MCEventData* event);
    int32_t DoMouseWheelBase(PluginViewManager::MCEventData* event);
    bool IsMouseCaptured() const noexcept { return m_mouse_captured; }
    // Whether the window shows its controls' texts; children made while it
    // is open are told (information 'stxt').
    bool IsShowingText() const noexcept { return m_showing_text; }
    void SetShowingText(bool show) noexcept { m_showing_text = show; }
    int32_t ClearTouchEventsMap();
    size_t GetNumTouchEvents() const noexcept { return m_touch_events.size(); }

    virtual void ActivateWindow(MSPluginView* view);
    virtual void DeactivateWindow();
    bool IsWindowActivated() const noexcept { return m_window_activated; }
    MSPluginView* GetPluginView() const noexcept { return m_plugin_view; }
    virtual int32_t DoKey(PluginViewManager::MCEventData* event, bool& handled);
    virtual int32_t DoKeyUp(PluginViewManager::MCEventData* event, bool& handled);
    // Touch data: records of {int64 id, int16 x, int16 y, uint32 phase}
    // (16 bytes each; phase 2 ends a touch). Kept per id until it ends or
    // ClearTouchEventsMap.
    virtual int32_t DoTouch(Utils::MCStMemObj& data, bool& handled);
    virtual int32_t GetViewRect(MURect<short>* rect);
    virtual int32_t SetViewRect(const MURect<short>& rect);
    virtual int32_t DragDropStart(PluginViewManager::MCEventData* event);
    // The caller sends and frees the returned chains.
    virtual BUFFER_HEADER* DragDropMove(PluginViewManager::MCEventData* event);
    virtual BUFFER_HEADER* DragDropStop(PluginViewManager::MCEventData* event);
    virtual int32_t InsideWhichControl(int16_t x, int16_t y)
    {
        (void)x;
        (void)y;
        return -1;
    }
    virtual int32_t UpdateDPIScalingFactor(float factor);
    float GetScalingFactor() const noexcept { return m_scaling_factor; }

    // --- controls ---
    int32_t ConvertToAutomatedControlIndex(uint32_t control) const noexcept { return static_cast<int32_t>(control); }
    // Translates the text through the algorithm and sets the control; kind
    // becomes kTranslateTextChanged when the control's state changed.
    virtual int32_t SetControllerValueFromText(int32_t control, const MCFixedStringBase& text,
                                               ETranslateTextRetType& kind);
    virtual int32_t SelectControl(uint32_t control);
    int32_t GetSelectedControl() const noexcept { return m_selected_control; }

    // --- drawing ---
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override;
    virtual int32_t GetDrawInstructionsForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer);

    // --- undo and presets ---
    // Names one undo step; the names are kept in order for the undo list.
    int32_t RecordUndo(const char* name, int32_t code);
    const std::vector<std::string>& GetRecordedUndoNames() const noexcept { return m_undo_names; }
    Undo::API& GetUndoAPI() noexcept { return m_undo_api; }
    // setup -1: both setups.
    void PresetModifiedReset(int32_t setup);
    bool IsPresetModified(uint32_t setup) const noexcept { return setup < 2 && m_preset_modified[setup]; }
    void MarkPresetModified(uint32_t setup) noexcept;
    // The algorithm's setup notification: the setup the GUI shows.
    void SetupChanged(uint32_t setup) noexcept { m_shown_setup = setup; }
    uint32_t GetShownSetup() const noexcept { return m_shown_setup; }
    // The A/B switch: the algorithm changes to its other setup.
    virtual int32_t System_ExecuteSwitch();
    // No preset list is kept for stepping through here: kNotOffered.
    virtual int32_t System_ExecuteNextPrevPreset(bool next);

    // The event being handled (the last one the shell gave); a popup opens
    // at its mouse location and marks it handled.
    PluginViewManager::MCEventData& GetCurrentEvent() noexcept { return m_last_event; }
    void MarkCurrentEventHandled() noexcept { m_last_event.m_handled = 1; }

protected:
    virtual int32_t MouseDownSelf(PluginViewManager::MCEventData& /*event*/) { return 0; }
    virtual int32_t MouseMoveSelf(PluginViewManager::MCEventData& /*event*/) { return 0; }
    virtual int32_t MouseUpSelf(PluginViewManager::MCEventData& /*event*/) { return 0; }
    virtual int32_t MouseWheelSelf(PluginViewManager::MCEventData& /*event*/) { return 0; }
    virtual int32_t ReadGuiXML(const pugi::xml_node& /*root*/, bool /*withImages*/) { return 0; }
    const PluginViewManager::MCEventData& GetLastEvent() const noexcept { return m_last_event; }

private:
    int32_t LoadGui(cALGORITHM* algorithm, const MCResKey& key, bool withImages);

    struct TouchPoint {
        int16_t m_x = 0;
        int16_t m_y = 0;
    };

    MCFixedString<63> m_name;
    MTResContainerType* m_gui_resources = nullptr;
    cALGORITHM* m_algorithm = nullptr;
    pugi::xml_document m_gui_xml;
    bool m_gui_loaded = false;
    bool m_images_loaded = false;
    MURect<short> m_view_rect;
    float m_scaling_factor = 1.0f;
    MSPluginView* m_plugin_view = nullptr;
    bool m_window_activated = false;
    bool m_mouse_captured = false;
    bool m_showing_text = false;
    PluginViewManager::MCEventData m_last_event;
    std::map<int64_t, TouchPoint> m_touch_events;
    int32_t m_selected_control = -1;
    std::vector<std::string> m_undo_names;
    Undo::API m_undo_api;
    bool m_preset_modified[2] = {false, false};
    uint32_t m_shown_setup = 0;
};

}  // namespace mvMorvaV14_0_83_84
