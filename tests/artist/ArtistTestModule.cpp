// A test module: the entry's exports over an artist chainer with five
// controls of its own, whose chain may run in parts at half the rate.
//   0 "Level"   continuous, real 0 .. 1000 (its state is its value)
//   1 "Trim"    continuous, real -24 .. 12 dB (the range of ChildFull's "Gain")
//   2 "Preset"  3 states
//   3 "Steps"   4 states
//   4 "Mode"    3 states

#include "artist/ArtistChainerBaseAlg.h"
#include "entry/MPEntryFactory.h"

using namespace mvMorvaV14_0_83_84;

namespace {

class ArtistTestAlg : public ArtistChainerBaseAlg {
public:
    ArtistTestAlg(const MorvaComponentInfo& info, MTResContainerType* resources) : ArtistChainerBaseAlg(info, resources)
    {
        // As the product and the editor: a part of the chain may run at half the rate.
        SetRateFactorLimit(2);
        SetUpDownFactors(2, 2);
        Add("Level", [](sCONTROL_PARAM& p) { p.SetScaleLin(0.0, 1000.0); });
        Add("Trim", [](sCONTROL_PARAM& p) { p.SetScaleLin(-24.0, 12.0); });
        Add("Preset", [](sCONTROL_PARAM& p) { p.SetScaleToggle(3); });
        Add("Steps", [](sCONTROL_PARAM& p) { p.SetScaleToggle(4); });
        Add("Mode", [](sCONTROL_PARAM& p) { p.SetScaleToggle(3); });
    }

private:
    template <typename Scale>
    void Add(const char* name, Scale scale)
    {
        sCONTROL_PARAM param;
        param.m_name = name;
        scale(param);
        AddParam(param);
    }
};

cALGORITHM* CreateArtistChainer(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    return new ArtistTestAlg(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateArtistChainer};
    return factory;
}
