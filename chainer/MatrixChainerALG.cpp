#include "chainer/MatrixChainerALG.h"

using namespace mvMorvaV14_0_83_84;

MatrixChainerALG::MatrixChainerALG(const MorvaComponentInfo& info, MTResContainerType* resources)
    : DynamicChainerBaseAlg(info, resources),
      m_num_main_inputs(info.m_proc_code_desc.m_num_inputs),
      m_num_side_chain_inputs(info.m_proc_code_desc.m_num_side_chain_inputs),
      m_input_port_offsets(size_t{m_num_main_inputs} + m_num_side_chain_inputs, 0),
      m_output_port_offsets(info.m_proc_code_desc.m_num_outputs, 0)
{
}

MatrixChainerALG::~MatrixChainerALG() = default;

int32_t MatrixChainerALG::SetChainerInputsOffset(int32_t offset, uint32_t port)
{
    if (port >= m_num_main_inputs)
        return -1;
    m_input_port_offsets[port] = offset;
    return 0;
}

int32_t MatrixChainerALG::SetChainerOutputsOffset(int32_t offset, uint32_t port)
{
    if (port >= m_output_port_offsets.size())
        return -1;
    m_output_port_offsets[port] = offset;
    return 0;
}

int32_t MatrixChainerALG::SetChainerSideChainOffset(int32_t offset, uint32_t port)
{
    if (port >= m_num_side_chain_inputs)
        return -1;
    m_input_port_offsets[size_t{m_num_main_inputs} + port] = offset;
    return 0;
}

MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::ControlChangedSelf(size_t)
{
    return nullptr;
}
