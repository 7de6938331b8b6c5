#pragma once
// Artist_Editor2Alg: the artist chainer with its editor, between the artist
// chainer and the product.

#include "artist/ArtistChainerBaseAlg.h"

class Artist_Editor2Alg : public ArtistChainerBaseAlg {
public:
    Artist_Editor2Alg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                      mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~Artist_Editor2Alg() override;

    // "Artist_Editor2SecondaryGUI" makes the editor's window; other names go
    // to the chainer. The caller takes the GUI.
    mvMorvaV14_0_83_84::CStandardGUI_X* CreateGUI(mvMorvaV14_0_83_84::MTResContainerType* guiResources,
                                                  const char* name) override;
};
