#include "chainer/DynamicChainerBaseAlg.h"

using namespace mvMorvaV14_0_83_84;

DynamicChainerBaseAlg::DynamicChainerBaseAlg(const MorvaComponentInfo& info, MTResContainerType* resources)
    : cALGORITHM(info, resources)
{
}

DynamicChainerBaseAlg::~DynamicChainerBaseAlg() = default;

int32_t DynamicChainerBaseAlg::SetChainerInputsOffset(int32_t, uint32_t)
{
    return 0;
}

int32_t DynamicChainerBaseAlg::SetChainerOutputsOffset(int32_t, uint32_t)
{
    return 0;
}

int32_t DynamicChainerBaseAlg::SetChainerSideChainOffset(int32_t, uint32_t)
{
    return 0;
}
