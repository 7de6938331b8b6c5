// The matrix chainer: its VST3 type factory, its slot objects and layout,
// the swap of its coefficient buffer and the element types it makes for components.

#include "chainer/MatrixChainerALG.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "loading/CPlugInTypeInfo.h"
#include "slots/CMatrixPlugInElements.h"

using namespace mvMorvaV14_0_83_84;

namespace {

VST3PluginTypeFactory& VST3Factory()
{
    static VST3PluginTypeFactory factory = nullptr;
    return factory;
}

// The component type 'VST3' of a record: its bytes in spelled order.
constexpr uint32_t kVST3ComponentType = 0x33545356;

}  // namespace

VST3PluginTypeFactory SetVST3PluginTypeFactory(VST3PluginTypeFactory factory) noexcept
{
    return std::exchange(VST3Factory(), factory);
}

MatrixChainerALG::MatrixChainerALG(const MorvaComponentInfo& info, MTResContainerType* resources)
    : DynamicChainerBaseAlg(info, resources)
{
    // VST3 plug-ins are discovered and listed only where their types can be made.
    if (VST3Factory() != nullptr) {
        m_scan_component_types.insert(kVST3ComponentType);
        m_listed_component_types.insert(kVST3ComponentType);
    }
}

MatrixChainerALG::~MatrixChainerALG() = default;

CStandardGUI_X* MatrixChainerALG::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    if (ChainerGUIFactory factory = GetMatrixChainerGUIFactory())
        return factory(guiResources, name);
    return DynamicChainerBaseAlg::CreateGUI(guiResources, name);
}

MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::ControlChangedSelf(size_t) { return nullptr; }

int32_t MatrixChainerALG::CreateSlotObjects()
{
    DeleteAllSlots();
    for (uint32_t i = 0; i < kFixedSlotCount; ++i)
        InsertSlot(static_cast<uint32_t>(GetNumSlots()), std::make_unique<cPluginSlot>());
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
    if (info.m_kind == 2)
        return IsNative() && VST3Factory() != nullptr ? VST3Factory()(info, hostCallback, refcon) : nullptr;
    if (info.m_kind != 1)
        return nullptr;
    std::unique_ptr<CPlugInTypeInfo> type;
    if (info.m_type_code == MCFourCC("nsPI"))
        type = std::make_unique<CNSMatrixWrapedPlugInType>(GetCD());
    else if (info.m_type_code == MCFourCC("raPI"))
        type = std::make_unique<CMatrixWrapedPlugInType>();
    else
        return nullptr;
    if (type->Init(info, hostCallback, refcon) == 0)
        return type.release();
    return nullptr;
}
