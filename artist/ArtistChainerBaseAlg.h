#pragma once
// ArtistChainerBaseAlg: the matrix chainer whose own controls drive the
// children's controls through link laws.

#include "chainer/MatrixChainerALG.h"

class ArtistChainerBaseAlg : public MatrixChainerALG {
public:
    ArtistChainerBaseAlg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                         mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~ArtistChainerBaseAlg() override;
};
