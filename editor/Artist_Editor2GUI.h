#pragma once
// Artist_Editor2GUI: the window of the artist chainer with its editor.
// Main thread only.

#include "gui/MatrixChainerGUI.h"

class Artist_Editor2GUI : public MatrixChainerGUI {
public:
    Artist_Editor2GUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~Artist_Editor2GUI() override;
};
