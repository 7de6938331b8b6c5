#pragma once
// Artist_Editor2SecondaryGUI: the editor's own window, the GUI named
// "Artist_Editor2SecondaryGUI" beside the product's "Primary". Main thread only.

#include "gui/MatrixChainerGUI.h"

class Artist_Editor2SecondaryGUI : public MatrixChainerGUI {
public:
    static constexpr const char* kGUIName = "Artist_Editor2SecondaryGUI";

    Artist_Editor2SecondaryGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~Artist_Editor2SecondaryGUI() override;
};
