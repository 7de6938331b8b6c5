#include "product/Corvane3Alg.h"

#include <cstring>

#include "editor/Artist_Editor2SecondaryGUI.h"
#include "product/CCorvane3GUI.h"

using namespace mvMorvaV14_0_83_84;

Corvane3Alg::Corvane3Alg(const MorvaComponentInfo& info, MTResContainerType*& resources)
    : Artist_Editor2Alg(info, resources)
{}

Corvane3Alg::~Corvane3Alg() = default;

CStandardGUI_X* Corvane3Alg::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    if (name != nullptr && std::strcmp(name, Artist_Editor2SecondaryGUI::kGUIName) == 0)
        return Artist_Editor2Alg::CreateGUI(guiResources, name);
    return new CCorvane3GUI(guiResources, name);
}
