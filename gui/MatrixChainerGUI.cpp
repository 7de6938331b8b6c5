// The matrix chainer's window: the factory the chainer makes it through, the double-click
// handed to the chainer, the wheel kept from the child, and the selected control.

#include "gui/MatrixChainerGUI.h"

#include "chainer/MatrixChainerALG.h"

using namespace mvMorvaV14_0_83_84;

namespace {

CStandardGUI_X* CreateMatrixChainerGUI(MTResContainerType* resources, const char* name)
{
    return new MatrixChainerGUI(resources, name);
}

// The matrix chainer sits below this folder: it makes its window through the
// factory registered here when this file is part of the module.
const bool kFactoryRegistered = [] {
    SetMatrixChainerGUIFactory(&CreateMatrixChainerGUI);
    return true;
}();

}  // namespace

MatrixChainerGUI::MatrixChainerGUI(MTResContainerType* resources, const char* name)
    : MCDynamicChainerGUI(resources, name)
{
    (void)kFactoryRegistered;
}

MatrixChainerGUI::~MatrixChainerGUI() = default;

int32_t MatrixChainerGUI::MouseUpSelf(MCEventData& event)
{
    const int32_t result = MCDynamicChainerGUI::MouseUpSelf(event);
    if (event.m_click_count == 2)
        if (auto* matrix = dynamic_cast<MatrixChainerALG*>(GetAlgorithm()))
            matrix->OnRackDoubleClick();
    return result;
}

int32_t MatrixChainerGUI::MouseWheelSelf(MCEventData& event) { return X_CStandardGUI_SubViews::MouseWheelSelf(event); }

int32_t MatrixChainerGUI::GetSelectedController()
{
    const int32_t own = GetSelectedControl();
    return own >= 0 ? own : MCDynamicChainerGUI::GetSelectedController();
}
