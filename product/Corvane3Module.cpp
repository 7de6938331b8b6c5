// The product module: the exports of the entry over the product algorithm.

#include "entry/MPEntryFactory.h"
#include "product/Corvane3Alg.h"
#ifdef MORVA_PRODUCT_VST3
#include "vst3host/MCVSTPluginType.h"
#endif

using namespace mvMorvaV14_0_83_84;

namespace {

cALGORITHM* CreateCorvane3Alg(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
#ifdef MORVA_PRODUCT_VST3
    // The chainer gathers its child types while it is built.
    RegisterVST3Elements();
#endif
    return new Corvane3Alg(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateCorvane3Alg};
    return factory;
}
