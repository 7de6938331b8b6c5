#include "editor/Artist_Editor2SecondaryGUI.h"

using namespace mvMorvaV14_0_83_84;

Artist_Editor2SecondaryGUI::Artist_Editor2SecondaryGUI(MTResContainerType* resources, const char* name)
    : MatrixChainerGUI(resources, name)
{}

Artist_Editor2SecondaryGUI::~Artist_Editor2SecondaryGUI() = default;
