// A test module: the entry's exports over a plain matrix chainer whose
// window is the chainer GUI of this build.

#include "chainer/MatrixChainerALG.h"
#include "entry/MPEntryFactory.h"

using namespace mvMorvaV14_0_83_84;

namespace {

cALGORITHM* CreateChainer(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    return new MatrixChainerALG(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateChainer};
    return factory;
}
