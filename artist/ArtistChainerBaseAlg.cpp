#include "artist/ArtistChainerBaseAlg.h"

using namespace mvMorvaV14_0_83_84;

ArtistChainerBaseAlg::ArtistChainerBaseAlg(const MorvaComponentInfo& info, MTResContainerType* resources)
    : MatrixChainerALG(info, resources)
{
}

ArtistChainerBaseAlg::~ArtistChainerBaseAlg() = default;
