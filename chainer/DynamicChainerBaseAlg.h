#pragma once
// DynamicChainerBaseAlg: the algorithm of every chainer. It computes no audio;
// it keeps the slots that hold the chain's children. Abstract: the derived
// chainers supply the framework's control-change operation.

#include "platform/morvalib/cALGORITHM.h"

class DynamicChainerBaseAlg : public mvMorvaV14_0_83_84::cALGORITHM {
public:
    // resources: the instance's attached algorithm resources (not owned).
    DynamicChainerBaseAlg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                          mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~DynamicChainerBaseAlg() override;

    // A plain chainer has no ports of its own to place: nothing to do.
    int32_t SetChainerInputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port) override;
};
