#include "gui/MCDynamicChainerGUI.h"

using namespace mvMorvaV14_0_83_84;

MCDynamicChainerGUI::MCDynamicChainerGUI(MTResContainerType* resources, const char* name)
    : X_CStandardGUI_SubViews(resources, name)
{}

MCDynamicChainerGUI::~MCDynamicChainerGUI() = default;

int32_t MCDynamicChainerGUI::FinishCreate()
{
    X_CStandardGUI_SubViews::FinishCreate();
    return 0;
}
