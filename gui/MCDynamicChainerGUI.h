#pragma once
// MCDynamicChainerGUI: the window of any chainer. Main thread only.

#include "platform/morvalib/X_CStandardGUI_SubViews.h"

class MCDynamicChainerGUI : public mvMorvaV14_0_83_84::X_CStandardGUI_SubViews {
public:
    // resources: the GUI's attached resource container (not owned).
    MCDynamicChainerGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~MCDynamicChainerGUI() override;

    // Always 0, so that the GUI opens whatever the framework's part answered.
    int32_t FinishCreate() override;
};
