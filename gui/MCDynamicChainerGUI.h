#pragma once
// MCDynamicChainerGUI: the window of any chainer. Besides the framework's
// own controls it shows the view of the child in the selected slot, framed
// by its cPluginViewer: mouse, wheel, key and touch events that fall on that
// view go to the child, shifted into the child's coordinates, and the
// child's draw instructions are spliced into the window's stream. Which slot
// is selected and where its view lies come from the chainer algorithm; the
// window only reads them. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "chainer/DynamicChainerBaseAlg.h"
#include "gui/CSlotsContainer.h"
#include "gui/cPluginViewer.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"

class MCDynamicChainerGUI : public mvMorvaV14_0_83_84::X_CStandardGUI_SubViews, public MIChainerViewerWindow {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;

    // A touch list: a 32-bit record count and 4 reserved bytes, then the
    // records, 18 32-bit floats each: id, phase, x, y, previous x, previous y,
    // and twelve the window passes on untouched.
    static constexpr size_t kTouchHeaderSize = 8;
    static constexpr size_t kTouchFloats = 18;
    static constexpr size_t kTouchRecordSize = kTouchFloats * sizeof(float);
    // Result of a move over a child whose window is closed.
    static constexpr int32_t kChildWindowClosed = -4003;
    static constexpr int32_t kNoDrawInstructions = -25;
    static constexpr uint32_t kBackgroundColor = 0xFF121212;

    // resources: the GUI's attached resource container (not owned).
    MCDynamicChainerGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~MCDynamicChainerGUI() override;

    virtual void Dispose();
    void DeactivateWindow() override;
    int32_t GetViewRect(Rect* rect) override;
    void ActivateWindow(mvMorvaV14_0_83_84::MSPluginView* view) override;
    virtual void SetShowText(bool show);
    bool GetShowText() const noexcept { return m_show_text; }
    // The framework's part, then the viewer; always 0.
    int32_t FinishCreate() override;
    int32_t DoKey(MCEventData* event, bool& handled) override;
    int32_t DoKeyUp(MCEventData* event, bool& handled) override;
    int32_t DoTouch(MCStMemObj& data, bool& handled) override;
    virtual int32_t GetSelectedController();
    virtual int32_t GetNumSelectedControllers();
    virtual void AddPluginSpecificMenuItems(mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu* menu);
    virtual int32_t HandlePluginSpecificMenuItem(int32_t commandId);
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    virtual mvMorvaV14_0_83_84::MCRGBAColor GetBackgroundColor() const;
    virtual std::unique_ptr<cPluginViewer> CreatePluginViewer();
    // The host through which the window's rack acts on the chainer.
    virtual std::unique_ptr<MISlotsContainerHost> CreateSlotsRackHost(DynamicChainerBaseAlg& chainer);
    virtual bool OnRightClickOutsideSlots(int16_t x, int16_t y);
    virtual void OnClickOutsideSlots() {}
    virtual bool IsMouseOverSlot(int16_t x, int16_t y);
    // All zeros while the viewer is hidden.
    virtual Rect GetPluginViewerRect();
    // kind 4 key down, 5 key up; 0 when no slot is selected.
    virtual int32_t ForwardKeyEventToChild(MCEventData* event, bool& handled, int32_t kind);

    // MIChainerViewerWindow: the algorithm places and hides the viewer.
    void PlacePluginViewer(const Rect& rect) override;
    void HidePluginViewer() override;
    void SetSlotsContainerShown(bool shown) override;

    // Null before FinishCreate.
    const cPluginViewer* GetPluginViewer() const noexcept { return m_plugin_viewer.get(); }
    // The last event a mouse, key or touch handler was given.
    const MCEventData* GetCurrentEventRecord() const noexcept { return m_current_event; }

    // The rack this window made from its skin's "SlotsContainer" element
    // (a sub-view of the window), or null.
    CSlotsContainer* GetSlotsRack() const noexcept { return m_rack; }
    // Whether the rack asked for another drawing when it was last drawn (an
    // animated drop runs over several drawings).
    bool IsRackRedrawRequested() const noexcept { return m_rack_redraw; }

    static constexpr int32_t kKeyDown = 4;
    static constexpr int32_t kKeyUp = 5;

protected:
    int32_t MouseDownSelf(MCEventData& event) override;
    int32_t MouseMoveSelf(MCEventData& event) override;
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t MouseWheelSelf(MCEventData& event) override;
    int32_t ReadGuiXML(const pugi::xml_node& root, bool withImages) override;

    DynamicChainerBaseAlg* Chainer() const;
    // The selected slot's position when it is valid, else kNoSlot.
    uint32_t SelectedSlotIndex() const;
    // The selected slot's element, null for none.
    CElementInstance* SelectedElement() const;
    bool IsViewerShown() const { return m_plugin_viewer != nullptr && !m_plugin_viewer->IsHidden(); }
    bool IsInChildViewArea(int16_t x, int16_t y) const;
    void EnterChild(CElementInstance& element, MCEventData& event) const;
    void LeaveChild(CElementInstance& element, MCEventData& event) const;
    // The framework's count of selected controllers (its own controls only).
    int32_t GetFrameworkSelectedControllers() const { return GetSelectedControl() >= 0 ? 1 : 0; }

private:
    // Makes the rack of the primary window when its chainer has none yet.
    void CreateSlotsRack(const pugi::xml_node& element);
    // Fills the rack from the chainer once the window is registered.
    void RefreshSlotsRack();
    void ReadRackRecordsIfChanged();
    bool IsRackShown() const { return m_rack != nullptr && m_rack->IsDrawable(); }
    void FrameworkMouseUp(MCEventData& event);

    MCEventData* m_current_event = nullptr;
    CSlotsContainer* m_rack = nullptr;  // owned as a sub-view
    std::vector<CDrawable*> m_texts;    // the description's texts, owned as sub-views
    bool m_rack_redraw = false;
    std::unique_ptr<cPluginViewer> m_plugin_viewer;
    float m_press_location[2] = {0.0f, 0.0f};
    bool m_show_text = false;
};
