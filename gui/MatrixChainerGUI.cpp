#include "gui/MatrixChainerGUI.h"

using namespace mvMorvaV14_0_83_84;

MatrixChainerGUI::MatrixChainerGUI(MTResContainerType* resources, const char* name)
    : MCDynamicChainerGUI(resources, name)
{}

MatrixChainerGUI::~MatrixChainerGUI() = default;
