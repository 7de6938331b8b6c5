#include "editor/Artist_Editor2Alg.h"

#include <cstring>

#include "editor/Artist_Editor2SecondaryGUI.h"

using namespace mvMorvaV14_0_83_84;

Artist_Editor2Alg::Artist_Editor2Alg(const MorvaComponentInfo& info, MTResContainerType* resources)
    : ArtistChainerBaseAlg(info, resources)
{}

Artist_Editor2Alg::~Artist_Editor2Alg() = default;

CStandardGUI_X* Artist_Editor2Alg::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    if (name != nullptr && std::strcmp(name, Artist_Editor2SecondaryGUI::kGUIName) == 0)
        return new Artist_Editor2SecondaryGUI(guiResources, name);
    return ArtistChainerBaseAlg::CreateGUI(guiResources, name);
}
