#include "chainer/MatrixChainerALG.h"

#include <algorithm>
#include <cstring>

#include "loading/CPlugInTypeInfo.h"

using namespace mvMorvaV14_0_83_84;

MatrixChainerALG::MatrixChainerALG(const MorvaComponentInfo& info, MTResContainerType* resources)
    : DynamicChainerBaseAlg(info, resources)
{}

MatrixChainerALG::~MatrixChainerALG() = default;

MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::ControlChangedSelf(size_t) { return nullptr; }

int32_t MatrixChainerALG::CreateSlotObjects()
{
    DeleteAllSlots();
    m_slots.clear();
    for (uint32_t i = 0; i < kFixedSlotCount; ++i)
        m_slots.push_back(new cPluginSlot());
    return 0;
}

int32_t MatrixChainerALG::BuildSlotLayout()
{
    const int32_t r = DynamicChainerBaseAlg::BuildSlotLayout();
    const uint32_t recordWords = kFixedSlotCount * static_cast<uint32_t>(GetProcessRecordSize()) / GetCoefSize();
    SetExternalBufferSize(1, recordWords);
    SetExternalBufferSize(2, recordWords);
    SetExternalBufferSize(4, GetChannelSpaceSize() * 8);
    SetExternalBufferSize(5, m_bus_length * m_matrix_size);
    SetExternalBufferSize(6, m_bus_length * m_matrix_size);
    if (m_rate_factor >= 2 && m_resampling_buffer_index >= 0)
        SetExternalBufferSize(
            static_cast<uint32_t>(m_resampling_buffer_index),
            (GetChainerNumInputs() + 3 * GetChainerNumOutputs()) * static_cast<uint32_t>(m_rate_factor));
    // Room for every bus offset of a bus wider than the default one too.
    const uint32_t coefs = std::max(kMatrixSize, m_matrix_size) + 6;
    if (GetNumCoefs() < coefs)
        SetNumCoefs(coefs);
    return r;
}

// The bank coefficient tells the process code which record buffer is current.
MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::SwapCoefBuffer(uint8_t build)
{
    SetExternalBufferIndex(1 - GetExternalBufferIndex());
    uint32_t* bank = GetPointerToCoef(GetActiveSetup(), 0);
    if (bank == nullptr)
        return nullptr;
    *bank = GetExternalBufferIndex();
    if (!build)
        return nullptr;
    BUFFER_HEADER* buffer = NewBuffer(1, GetBufferID(), 1, 0, 1, nullptr);
    if (buffer != nullptr)
        std::memcpy(buffer->GetData(), bank, GetCoefSize());
    return buffer;
}

CChainerElementType* MatrixChainerALG::CreatePluginTypeForComponent(const MorvaComponentInfo& info,
                                                                    ExecCallBackType hostCallback, int64_t refcon)
{
    if (info.m_kind != 1)
        return nullptr;
    return DynamicChainerBaseAlg::CreatePluginTypeForComponent(info, hostCallback, refcon);
}
