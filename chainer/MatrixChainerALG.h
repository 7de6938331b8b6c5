#pragma once
// MatrixChainerALG: the chainer with a routing matrix. Every port of the
// chainer (main inputs, then side-chain inputs; outputs) carries the channel
// offset at which a host chainer placed it.

#include <vector>

#include "chainer/DynamicChainerBaseAlg.h"

class MatrixChainerALG : public DynamicChainerBaseAlg {
public:
    // The port counts come from the component's channel layout.
    MatrixChainerALG(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                     mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~MatrixChainerALG() override;

    // 0, or -1 (nothing changes) for a port index at or above the port count.
    int32_t SetChainerInputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port) override;

    uint32_t GetChainerMainInputsCount() const noexcept { return m_num_main_inputs; }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;

private:
    uint32_t m_num_main_inputs = 0;
    uint32_t m_num_side_chain_inputs = 0;
    std::vector<int32_t> m_input_port_offsets;  // main inputs, then side-chain inputs
    std::vector<int32_t> m_output_port_offsets;
};
