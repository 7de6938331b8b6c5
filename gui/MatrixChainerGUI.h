#pragma once
// MatrixChainerGUI: the window of the matrix chainer. Main thread only.

#include "gui/MCDynamicChainerGUI.h"

class MatrixChainerGUI : public MCDynamicChainerGUI {
public:
    MatrixChainerGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~MatrixChainerGUI() override;
};
