#pragma once
// CCorvane3GUI: the product's window, made for every GUI name but the
// editor's. After activation it opens every child's window in the primary
// window; before drawing it gives the child behind control 57 an idle call;
// its plug-in menu carries the head-tracker preference, which lives in the
// local key/value service and is read afresh whenever it is needed.
// Main thread only.

#include "editor/Artist_Editor2GUI.h"

class CCorvane3GUI : public Artist_Editor2GUI {
public:
    static constexpr int32_t kTrackerCommandId = 14;
    static constexpr int32_t kIdleSourceControl = 57;
    static constexpr const char* kTrackerMenuText = "Disable Tracker App Auto-Launch";
    static constexpr const char* kTrackerKey = "mv:prefs:headtracker_launch";

    CCorvane3GUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~CCorvane3GUI() override;

    void ActivateWindow(mvMorvaV14_0_83_84::MSPluginView* view) override;
    void AddPluginSpecificMenuItems(mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu* menu) override;
    int32_t HandlePluginSpecificMenuItem(int32_t commandId) override;
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    // The product's laws and routing address the children by slot position:
    // the window's rack never moves or copies a child to another slot.
    std::unique_ptr<MISlotsContainerHost> CreateSlotsRackHost(DynamicChainerBaseAlg& chainer) override;
};

// True only when the service answers the stored text "ON"; false when it
// cannot be reached, fails, or answers anything else.
bool IsTrackerAutoLaunchOn();
// Stores "OFF" when the preference is on, else "ON"; nothing is reported.
void ToggleTrackerAutoLaunch();
