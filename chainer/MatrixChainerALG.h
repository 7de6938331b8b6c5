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

    uint32_t GetChainerMainInputsCount() const override { return m_num_main_inputs; }

    static constexpr uint32_t kFixedSlotCount = 88;
    static constexpr uint32_t kMatrixSize = 40;

    // A family child becomes the family's own element type; other kinds
    // (VST3) have no type in this build.
    CChainerElementType* CreatePluginTypeForComponent(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                      int64_t refcon) override;
    virtual cPluginSlot* GetSlotIfValid(uint32_t index) const { return index < GetNumSlots() ? GetSlot(index) : nullptr; }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;
    // kFixedSlotCount empty slots.
    int32_t CreateSlotObjects() override;
    // The slots, then one record buffer of kFixedSlotCount records in each
    // of the external buffers 1 and 2.
    int32_t BuildSlotLayout() override;
    BUFFER_HEADER* SwapCoefBuffer(uint8_t build) override;

private:
    uint32_t m_num_main_inputs = 0;
    uint32_t m_num_side_chain_inputs = 0;
    std::vector<int32_t> m_input_port_offsets;  // main inputs, then side-chain inputs
    std::vector<int32_t> m_output_port_offsets;
};
