// A test module: the product with its editor switched on, as the developer
// builds the product in it. Its resources are the product's, with the
// editor's window description beside them.

#include "entry/MPEntryFactory.h"
#include "product/Corvane3Alg.h"

using namespace mvMorvaV14_0_83_84;

namespace {

cALGORITHM* CreateCorvane3WithEditor(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    return new Corvane3Alg(info, resources, true);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateCorvane3WithEditor};
    return factory;
}
