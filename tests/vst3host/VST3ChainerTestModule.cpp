// A test module: the entry's exports over a plain matrix chainer that hosts
// VST3 plug-ins.

#include "chainer/MatrixChainerALG.h"
#include "entry/MPEntryFactory.h"
#include "vst3host/MCVSTPluginType.h"

using namespace mvMorvaV14_0_83_84;

namespace {

cALGORITHM* CreateChainer(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    RegisterVST3Elements();
    return new MatrixChainerALG(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateChainer};
    return factory;
}
