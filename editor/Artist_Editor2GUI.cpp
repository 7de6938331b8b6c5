// The artist chainer's window with its editor: construction and destruction only.

#include "editor/Artist_Editor2GUI.h"

using namespace mvMorvaV14_0_83_84;

Artist_Editor2GUI::Artist_Editor2GUI(MTResContainerType* resources, const char* name)
    : MatrixChainerGUI(resources, name)
{}

Artist_Editor2GUI::~Artist_Editor2GUI() = default;
