// Process-code contributions, broadcasts to children and idle work.

#include <cstring>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "slots/CMatrixUtilityElement.h"
#include "slots/CPlugInInstanceInfo.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using ProcessMemoryResult = ProcessMemory::SProcessMemoryResult;

// The copy through memcpy works at any address, aligned or not. Bytes keep the machine's own
// order, so the record is little-endian on a little-endian machine.
void Put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// The 68-byte child process record, little-endian, fields without gaps.
void FillProcessRecord(const SElementIOSummary& summary, const ProcessMemoryResult* result, uint8_t* record)
{
    // Clearing first gives bytes 8 to 47 a defined value of zero when there is no result to copy
    // from.
    std::memset(record, 0, 68);
    Put64(record + 0, summary.ProcessFunction);
    if (result != nullptr) {
        // Not a straight block copy: words 4 to 7 go to offsets 8 to 32, word 8 is left out and
        // word 9 follows at offset 40.
        Put64(record + 8, result->Words[4]);
        Put64(record + 16, result->Words[5]);
        Put64(record + 24, result->Words[6]);
        Put64(record + 32, result->Words[7]);
        Put64(record + 40, result->Words[9]);
    }
    // Five 32-bit fields close the record: the last starts at 64 and ends at 68, the size cleared
    // above.
    Put32(record + 48, summary.NumInputs);
    Put32(record + 52, summary.NumSideChainInputs);
    Put32(record + 56, summary.FirstInputChannel);
    Put32(record + 60, summary.NumOutputs);
    Put32(record + 64, summary.FirstOutputChannel);
}
// The offsets above are written out by hand, so a change of the record size must stop the build
// here until they are adapted.
static_assert(cALGORITHM::GetProcessRecordSize() == 68);

}  // namespace

// Called with the slot lock and the process mutex held (SendProcessBuffers).
cALGORITHM::BUFFER_HEADER* DynamicChainerBaseAlg::PrepareProcessBuffers(uint8_t withoutChildren)
{
    if (!IsNative() && !IsNetShell())
        return nullptr;
    const int32_t recordSize = GetProcessRecordSize();
    int64_t count = 0;
    if (!withoutChildren)
        for (cPluginSlot* slot : m_rack)
            if (slot != nullptr && slot->HasElement())
                count += slot->GetElement()->GetInstanceKind() / recordSize;
    // The request runs against the current index: index 0 asks for buffer 2, index 1 for buffer 1.
    const MSExternalBuffer external = GetExternalBuffer(2 - m_external_buffer_index);
    // The buffer is never grown: a chain that does not fit is not described at all.
    if (count > external.m_capacity || external.m_capacity <= 0)
        return nullptr;
    // The size covers the whole capacity and not just the children found, because the unused tail
    // is written too. NewBuffer takes it in words, hence the division.
    const uint64_t bytes = uint64_t(recordSize) * uint64_t(external.m_capacity);
    BUFFER_HEADER* records =
        NewBuffer(100, GetBufferID(), 0, external.m_offset,
                  static_cast<uint32_t>(bytes / MPAPI_PROCESS_MEMORY::kWordSize), external.m_address);
    if (records == nullptr)
        return nullptr;
    uint8_t* at = records->GetData();
    BUFFER_HEADER* children = nullptr;
    if (!withoutChildren) {
        // Records are packed in rack order and empty slots leave no gap. With children in slots 0
        // and 2 only, they land at offsets 0 and 68, so a record's position is not a slot index.
        for (cPluginSlot* slot : m_rack) {
            CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
            if (element == nullptr)
                continue;
            int32_t chainOut = 0;
            const SElementIOSummary* summary = element->GetIOSummary(&chainOut);
            auto* hosted = dynamic_cast<CPlugInInstanceInfo*>(element);
            auto* utility = dynamic_cast<CMatrixUtilityFuncInstance*>(element);
            // A child without a summary still gets a record, filled from a default summary, so the
            // children after it keep their places.
            const SElementIOSummary none;
            FillProcessRecord(summary != nullptr ? *summary : none,
                              hosted != nullptr    ? &hosted->GetProcessMemoryResult()
                              : utility != nullptr ? &utility->GetProcessMemoryResult()
                                                   : nullptr,
                              at);
            at += recordSize;
        }
    }
    uint8_t* const end = records->GetData() + bytes;
    // Everything behind the last child is overwritten with empty records, so no child of an
    // earlier, longer chain stays described. With a capacity of 8 and 3 children, 5 empty records
    // follow; with withoutChildren set, all 8 are empty. The loop advances by what
    // WriteEmptyProcessRecord returns.
    while (at + recordSize <= end)
        at += WriteEmptyProcessRecord(at);
    return ChainBufs(children, ChainBufs(records, SwapCoefBuffer(1)));
}

// Builds and sends the records itself and returns null on each path. Callers that pass the result
// on, such as GetInitBufs, therefore hand over no buffers that still need sending.
cALGORITHM::BUFFER_HEADER* DynamicChainerBaseAlg::SendProcessBuffers(uint8_t withoutChildren)
{
    if (!IsNative() && !IsNetShell())
        return nullptr;
    // Lock order: slot lock first, process mutex second, released in reverse. Other code that
    // needs both must take them in this order or it can deadlock. Both stay held until the send
    // returns, so the rack that was described is the rack that was sent.
    m_slot_lock.obtain();
    GetProcessSemaphoreIDPtr()->obtain();
    SendAndFreeBuffers(PrepareProcessBuffers(withoutChildren), 0, true);
    GetProcessSemaphoreIDPtr()->release();
    m_slot_lock.release();
    return nullptr;
}

// The send happens inside SendProcessBuffers; the outer call only receives its null result.
void DynamicChainerBaseAlg::UpdateProcessBuffers() { SendAndFreeBuffers(SendProcessBuffers(0), 0, true); }

cALGORITHM::BUFFER_HEADER* DynamicChainerBaseAlg::GetInitBufs()
{
    // Sends only empty records first, so the process side is given no child of this rack while the
    // loop initialises them. The full chain follows at the end.
    SendProcessBuffers(1);
    for (cPluginSlot* slot : m_rack) {
        CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
        if (element == nullptr)
            continue;
        element->InitAlg();
        element->SetProcessActive(true);
        // The child's own bypass state is set again unchanged; what the call adds is the rack's
        // bypass as second argument.
        element->SetBypass(element->GetBypass(), IsRackBypassed() ? 1 : 0);
        element->InitAlg();
    }
    return SendProcessBuffers(0);
}

cALGORITHM::BUFFER_HEADER* DynamicChainerBaseAlg::GetUpdateAllBufs(int64_t, int64_t, int64_t)
{
    // Only marks the slot view as outdated; DoIdle does the refresh later on the main thread.
    m_slots_refresh_pending = 1;
    RefreshAllChildren();
    return SendProcessBuffers(0);
}

int32_t DynamicChainerBaseAlg::CallProcessSideAlloc()
{
    if (!IsNetShell())
        return 0;
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement())
            slot->ResetElementProcessMemory();
    return 0;
}

uint32_t DynamicChainerBaseAlg::QueryAlgInfoByIndex(uint32_t index, MCFixedStringBase& text)
{
    // Only index 3 writes to the text. Index 4 and anything above 5 also return 3 but leave the
    // text as the caller passed it.
    switch (index) {
    case 0: return 2;
    case 1:
    case 2: return 1;
    case 3: text = "30000"; return 3;
    case 5: return 0;
    default: return 3;
    }
}

int32_t DynamicChainerBaseAlg::ProcessMidiSelf(mvMIDI::MorvaMidiEvent& event)
{
    // Each child gets the same event object in rack order, so a change made by one is what the
    // next one sees.
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->ProcessMidi(event);
    return 0;
}

void DynamicChainerBaseAlg::ForwardHostInfoToChildren()
{
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->SetChildInfoMusp(&GetHostInfo());
}

int32_t DynamicChainerBaseAlg::NoiseRatioChanged()
{
    // Only hosted plug-ins receive the ratio. The cast gives null for an empty slot as well, so no
    // separate test for a child is needed.
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && dynamic_cast<CPlugInInstanceInfo*>(slot->GetElement()) != nullptr)
            slot->GetElement()->SetNoiseRatio(GetNoiseRatio());
    return 0;
}

// Each child switches between its own two setups, whichever it was in. The
// chainer's setup is the framework's own field, so there is nothing to copy.
void DynamicChainerBaseAlg::ApplyActiveSetupToChildren()
{
    for (cPluginSlot* slot : m_rack) {
        CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
        if (element == nullptr)
            continue;
        MCFourCC setup(MCFourCC::kUnknown);
        element->GetActiveSetupType(&setup);
        // Whatever is not setup A becomes A, including the unknown code the variable starts with
        // if the child leaves it unset. Only A leads to B.
        element->SetActiveSetupType(setup == kSetupCodeA ? kSetupCodeB : kSetupCodeA);
        element->UpdateAlg();
    }
    RefreshAllParams();
}

void DynamicChainerBaseAlg::CopySetup()
{
    CStandardGUI_X* gui = GetGUIPtr("Primary");
    // Without the "Primary" GUI nothing is copied, neither the chainer's own setup nor the
    // children's.
    if (gui == nullptr)
        return;
    cALGORITHM::CopySetup();
    CopyChildrenSetup();
}

uint64_t DynamicChainerBaseAlg::CopyChildrenSetup()
{
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->CopySetup();
    // The number of slots, empty ones included, not the number of children that copied.
    return GetNumSlots();
}

uint64_t DynamicChainerBaseAlg::RefreshAllChildren()
{
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->UpdateAlg();
    return GetNumSlots();
}

// Main thread.
int32_t DynamicChainerBaseAlg::DoIdle(int16_t argument)
{
    const int32_t result = cALGORITHM::DoIdle(argument);
    // The flag is cleared only once the container data was really marked. If the container or its
    // data does not exist yet, or refreshing is disabled, the request stays pending for a later
    // idle call.
    if (m_slots_refresh_pending && m_idle_refresh_enabled)
        if (MISlotsContainer* rack = GetSlotsContainer())
            if (MISlotsContainerData* data = rack->GetContainerData()) {
                data->MarkChanged();
                m_slots_refresh_pending = 0;
            }
    UpdateFloatingWindowRects(nullptr);
    return result;
}

// Main thread.
int32_t DynamicChainerBaseAlg::DoPeriodicTasks(int64_t a, int64_t b, int64_t c)
{
    const int32_t r = ApplyChainerWindowRect(a, b, c);
    int32_t result = r;
    // Slot windows are updated only if the chainer's own window is done (0) or pending; another
    // code is returned as it is. Pending on either side wins: r pending with s 0 gives pending, r
    // 0 with s 5 gives 5.
    if (r == 0 || r == kWindowsPending) {
        const int32_t s = UpdateSlotWindows();
        result = (s == kWindowsPending || r == kWindowsPending) ? kWindowsPending : s;
    }
    // Runs whatever the window result was, so children waiting for release do not depend on window
    // handling.
    ReleasePendingElements();
    return result;
}
