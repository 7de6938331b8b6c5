#pragma once
// Corvane3Alg: the product algorithm, on top of the artist editor chain.

#include "editor/Artist_Editor2Alg.h"

class Corvane3Alg : public Artist_Editor2Alg {
public:
    // info: the head of the instance's record, whose component code chooses
    // the channel layout; resources: the record's algorithm resources.
    Corvane3Alg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info, mvMorvaV14_0_83_84::MTResContainerType*& resources);
    ~Corvane3Alg() override;

    // The editor's window for "Artist_Editor2SecondaryGUI", the product's
    // window for every other name; never null. The caller takes the GUI.
    mvMorvaV14_0_83_84::CStandardGUI_X* CreateGUI(mvMorvaV14_0_83_84::MTResContainerType* guiResources,
                                                  const char* name) override;
};
