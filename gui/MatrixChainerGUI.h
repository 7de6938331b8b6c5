#pragma once
// MatrixChainerGUI: the window of the matrix chainer. The wheel never
// reaches the child here nor in any window derived from this one. Main
// thread only.

#include "gui/MCDynamicChainerGUI.h"

class MatrixChainerGUI : public MCDynamicChainerGUI {
public:
    MatrixChainerGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~MatrixChainerGUI() override;

    int32_t GetSelectedController() override;
    void OnClickOutsideSlots() override {}

protected:
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t MouseWheelSelf(MCEventData& event) override;
};
