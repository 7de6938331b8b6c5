// The matrix chainer's channel space towards the process code (routing
// coefficients, start-up block) and in the rack state ("rack_bypass",
// "rack_mute", "io_routing_table"). Main thread.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chainer/MatrixChainerALG.h"
#include "framework/CXMLElement.h"
#include "framework/MCSafeAssert.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Carries the slots' channel routing to the process code and into and out of the rack state, which
// exists in two forms, CXMLElement and pugi. On the way to the process code, the base class's
// records are scanned for the highest channel they name; that figure, kept in m_record_channels,
// widens the bus count, which in turn goes out with the routing coefficients. In the rack state,
// routing is stored per slot index. Both readers let the base class read first, apply the lists
// with out-of-range channels turned into -1, then push the rack bypass to the children and rebuild
// the process buffers.
constexpr const char* kRackBypassElement = "rack_bypass";
constexpr const char* kRackMuteElement = "rack_mute";
constexpr const char* kRoutingTableElement = "io_routing_table";
constexpr const char* kSlotRoutingElement = "io_plugin_routing_table";
constexpr const char* kInputsElement = "inputs_routing";
constexpr const char* kOutputsElement = "outputs_routing";
constexpr const char* kIndexAttribute = "index";

// Routing coefficient indices c0 .. c5 and the bank coefficient.
constexpr uint32_t kFirstRoutingCoef = 1;
constexpr uint32_t kBusOffsetsCoef = 6;

// The cast turns an unrouted entry, 0xFFFFFFFF, into -1, which is how it appears in the rack state
// and what ClampRoutingValue lets through on the way back.
std::vector<int32_t> RoutingOf(const std::vector<SlotChannelEntry>& list)
{
    std::vector<int32_t> values;
    values.reserve(list.size());
    for (const SlotChannelEntry& e : list)
        values.push_back(static_cast<int32_t>(e.fChannel));
    return values;
}

// Accepts a decimal number only if it uses up the whole text and lies below count: with 8 slots
// "7" passes, while "8", "-1", "3x" and an empty text are refused. The index is written on success
// only, and callers use it to fetch a slot without a further range check.
bool ParseSlotIndex(const char* text, uint32_t count, uint32_t& index)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so a stale ERANGE would
    // refuse a good index.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || v < 0 || v >= count)
        return false;
    index = static_cast<uint32_t>(v);
    return true;
}

// A slot whose routing the rack state keeps: one with a child, and one whose
// stored child could not be created (a missing bundle), so that the child
// finds its routing again when it is back.
bool KeepsRouting(const cPluginSlot* slot)
{
    return slot != nullptr &&
           (slot->HasElement() || (slot->HasStatusText() && !slot->GetStoredChunk().fIdentity.IsDefault()));
}

}  // namespace

// The value -1 stands for "not routed". With a space of 12 channels, 11 is kept, while 12 and -5
// both become -1. The callers cast the result to unsigned, which makes -1 the 0xFFFFFFFF that the
// slots hold.
int32_t MatrixChainerALG::ClampRoutingValue(int64_t value) const
{
    return value >= -1 && value < static_cast<int64_t>(GetChannelSpaceSize()) ? static_cast<int32_t>(value) : -1;
}

// Stores the coefficients of the active setup in every case. With build set it also returns a
// buffer with a copy of them, which the caller has to send or chain; otherwise, or when the
// coefficients do not fit the table, it returns null. GetProcessBusCount reads m_record_channels,
// so that field must be up to date before the call.
MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::SendRoutingCoefficients(bool build)
{
    const uint32_t setup = GetActiveSetup();
    auto store = [&](uint32_t index, uint32_t value) {
        if (uint32_t* coef = GetPointerToCoef(setup, index))
            *coef = value;
    };
    // A divisor that has not been set counts as 1, which avoids a division by zero.
    const uint32_t divisor = m_bus_length_divisor != 0 ? m_bus_length_divisor : 1;
    store(kFirstRoutingCoef + 0, m_bus_length / divisor);
    store(kFirstRoutingCoef + 1, GetChainerNumInputs());
    store(kFirstRoutingCoef + 2, GetChainerNumOutputs());
    store(kFirstRoutingCoef + 3, GetProcessBusCount());
    store(kFirstRoutingCoef + 4, 0);
    // Bus k starts k bus lengths into the bank: with a length of 256 the offsets are 0, 256, 512
    // and so on.
    for (uint32_t k = 0; k < m_matrix_size; ++k)
        store(kBusOffsetsCoef + k, k * m_bus_length);
    if (!build)
        return nullptr;
    // Five fixed coefficients at indices 1 to 5 and one offset per bus from index 6 form a single
    // run, so one copy covers them. A matrix size of 8 gives 13 coefficients, indices 1 to 13.
    const uint32_t count = m_matrix_size + 5;
    const uint32_t* first = GetPointerToCoef(setup, kFirstRoutingCoef);
    if (first == nullptr || GetNumCoefs() < kFirstRoutingCoef + count)
        return nullptr;
    BUFFER_HEADER* buffer = NewBuffer(1, GetBufferID(), 1, kFirstRoutingCoef, count, nullptr);
    if (buffer != nullptr)
        std::memcpy(buffer->GetData(), first, size_t{count} * GetCoefSize());
    return buffer;
}

// Sends everything itself, hence the null result. The order is the start block, the process
// buffers with flag 1, the set-up of each child, and the process buffers again with flag 0 once
// the children have been initialised.
MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::GetInitBufs()
{
    BUFFER_HEADER* start = NewBuffer(0, GetBufferID(), 0, 0, 10, nullptr);
    if (start != nullptr) {
        const int32_t words[10] = {
            0, 0, 0, 4, 5, 6, GetRateFactor(), 0, GetRateFactor() - 1, m_resampling_buffer_index};
        // Words 0 and 1 are skipped and stay as NewBuffer left them. Each word is placed at a
        // stride of one coefficient.
        for (uint32_t k = 2; k < 10; ++k)
            std::memcpy(start->GetData() + k * GetCoefSize(), &words[k], GetCoefSize());
    }
    SendAndFreeBuffers(start, 0, true);
    SendProcessBuffers(1);
    for (cPluginSlot* slot : Slots())
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->InitAlg();
    SendProcessBuffers(0);
    return nullptr;
}

// The children update themselves before the process buffers are sent, so the records are built
// from their updated state. Nothing is left for the caller to send.
MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::GetUpdateAllBufs(int64_t, int64_t, int64_t)
{
    if (GetGUIPtr("Primary") != nullptr && GetSlotsContainer() != nullptr)
        if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData())
            data->MarkChanged();
    for (cPluginSlot* slot : Slots())
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->UpdateAlg();
    SendProcessBuffers(0);
    return nullptr;
}

// Normally the matrix size, but more when a record names channels beyond it. With 2 inputs, 2
// outputs and 8 buses the space ends at 12; a record that reaches 16 channels raises the count to
// 16 - 4 = 12 buses. The cap keeps ports and buses together within kMaxChannelSpace, and gives 0
// buses when the ports alone fill it.
uint32_t MatrixChainerALG::GetProcessBusCount() const
{
    const uint64_t ports = uint64_t{GetChainerNumInputs()} + GetChainerNumOutputs();
    uint64_t buses = GetMatrixSize();
    if (m_record_channels > ports + buses)
        buses = m_record_channels - ports;
    return static_cast<uint32_t>(std::min<uint64_t>(buses, kMaxChannelSpace > ports ? kMaxChannelSpace - ports : 0));
}

// Called with the slot lock and the process mutex held. The records name
// channels of the space, so the space's shape travels with them, sized to
// hold every channel a record names.
MatrixChainerALG::BUFFER_HEADER* MatrixChainerALG::PrepareProcessBuffers(uint8_t withoutChildren)
{
    BUFFER_HEADER* records = DynamicChainerBaseAlg::PrepareProcessBuffers(withoutChildren);
    if (records == nullptr)
        return nullptr;
    // One record per slot that holds an element, in slot order.
    struct Extent {
        size_t slot;
        uint64_t channels;
    };
    std::vector<Extent> extents;
    const uint8_t* at = records->GetData();
    const size_t recordSize = GetProcessRecordSize();
    const size_t available = records->GetByteSize() / recordSize;
    uint64_t highest = 0;
    // Records exist only for slots with an element, so the number of extents gathered so far is
    // also the index of the next record. Stopping at the available count keeps the reads inside
    // the buffer.
    for (size_t i = 0; i < Slots().Size() && extents.size() < available; ++i) {
        if (!Slots().At(i)->HasElement())
            continue;
        const uint8_t* r = at + extents.size() * recordSize;
        uint64_t function = 0;
        uint32_t f[5] = {};
        std::memcpy(&function, r, 8);
        std::memcpy(f, r + 48, sizeof f);
        // The record's extent is the larger of two ends, summed in 64 bits so that they cannot
        // wrap. For f = {2, 1, 4, 2, 8} the ends are 4 + 2 + 1 = 7 and 8 + 2 = 10, so the record
        // needs 10 channels. A record without a function needs none.
        const uint64_t channels = function == 0 ? 0 : std::max(uint64_t{f[2]} + f[0] + f[1], uint64_t{f[4]} + f[3]);
        extents.push_back({i, channels});
        // A record beyond the limit must not widen the space for the others; it is left to the
        // refusal check further down.
        if (channels <= kMaxChannelSpace)
            highest = std::max(highest, channels);
    }
    // Has to be set before GetProcessBusCount and SendRoutingCoefficients run below, as both take
    // the size of the space from it.
    m_record_channels = static_cast<uint32_t>(highest);
    // One word per record: how many times it runs at half the rate.
    BUFFER_HEADER* shifts = NewBuffer(101, GetBufferID(), 0, 0, static_cast<uint32_t>(available), nullptr);
    if (shifts != nullptr) {
        // Records for which no slot was read keep a shift of 0.
        std::memset(shifts->GetData(), 0, available * sizeof(uint32_t));
        MC_SAFE_ASSERT(extents.size() <= available);
        for (size_t r = 0; r < extents.size(); ++r) {
            const uint32_t shift = GetSlotRateShift(static_cast<uint32_t>(extents[r].slot));
            std::memcpy(shifts->GetData() + r * sizeof(uint32_t), &shift, sizeof shift);
        }
    }
    const uint64_t space = uint64_t{GetChainerNumInputs()} + GetChainerNumOutputs() + GetProcessBusCount();
    for (const Extent& e : extents) {
        if (e.channels <= space)
            continue;
        MC_SAFE_ASSERT(Slots().At(e.slot) != nullptr);  // taken from the list above
        CElementInstance* element = Slots().At(e.slot)->GetElement();
        const std::string name = element != nullptr ? element->GetName().c_str() : "";
        // emplace tells whether the entry is new, so the same refusal is not logged again each
        // time the buffers are rebuilt.
        if (m_logged_refusals.emplace(e.slot, name).second)
            MORVA_LOG(error, "slot " << e.slot << " (" << name.c_str() << ") names " << e.channels
                                     << " channels, more than the channel space of " << space
                                     << "; the process code leaves it out");
    }
    return ChainBufs(SendRoutingCoefficients(true), ChainBufs(records, shifts));
}

// Hands each child its own bypass value back unchanged and puts the rack's bypass in the second
// argument, so the child's own setting is kept apart from the rack's.
int32_t MatrixChainerALG::ApplyRackBypassToAllChildren()
{
    for (cPluginSlot* slot : Slots())
        if (slot != nullptr && slot->HasElement())
            slot->GetElement()->SetBypass(slot->GetElement()->GetBypass(), IsRackBypassed() ? 1 : 0);
    return 0;
}

// ---- rack state ----

void MatrixChainerALG::WriteRoutingTableXML(XML::CXMLElement* state)
{
    XML::CXMLElement* table = state->AddChild(kRoutingTableElement);
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (!KeepsRouting(slot))
            continue;
        XML::CXMLElement* entry = table->AddChild(kSlotRoutingElement);
        // Skipped slots leave gaps in the table, so the readers go by this index and not by the
        // position of the entry.
        entry->SetAttribute(kIndexAttribute, i);
        // An empty list gets no element at all, and a reader that finds none leaves that list of
        // the slot alone.
        if (!slot->GetInputChannelList().empty())
            XML::WriteToXML_Int_Vector(entry, kInputsElement, RoutingOf(slot->GetInputChannelList()));
        if (!slot->GetOutputChannelList().empty())
            XML::WriteToXML_Int_Vector(entry, kOutputsElement, RoutingOf(slot->GetOutputChannelList()));
    }
}

// Pugi counterpart of WriteRoutingTableXML. Both write the same elements under the same conditions
// and have to be changed together.
void MatrixChainerALG::WriteRoutingTablePugi(pugi::xml_node state)
{
    pugi::xml_node table = state.append_child(kRoutingTableElement);
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (!KeepsRouting(slot))
            continue;
        pugi::xml_node entry = table.append_child(kSlotRoutingElement);
        entry.append_attribute(kIndexAttribute).set_value(i);
        if (!slot->GetInputChannelList().empty())
            PugiXML::WriteToXML_Int_Vector(entry, kInputsElement, RoutingOf(slot->GetInputChannelList()));
        if (!slot->GetOutputChannelList().empty())
            PugiXML::WriteToXML_Int_Vector(entry, kOutputsElement, RoutingOf(slot->GetOutputChannelList()));
    }
}

int32_t MatrixChainerALG::WriteAlgStateToXML(XML::CXMLElement* state)
{
    // The base class gets its call even for a null state, and its result is returned whatever is
    // added after it.
    const int32_t rc = DynamicChainerBaseAlg::WriteAlgStateToXML(state);
    if (state == nullptr)
        return rc;
    state->AddChild(XML::CXMLElement(kRackBypassElement, IsRackBypassed()));
    state->AddChild(XML::CXMLElement(kRackMuteElement, m_rack_mute != 0));
    WriteRoutingTableXML(state);
    return rc;
}

int32_t MatrixChainerALG::WriteAlgStateToXMLNode(pugi::xml_node state)
{
    const int32_t rc = DynamicChainerBaseAlg::WriteAlgStateToXMLNode(state);
    if (!state)
        return rc;
    state.append_child(kRackBypassElement).text() = IsRackBypassed();
    state.append_child(kRackMuteElement).text() = m_rack_mute != 0;
    WriteRoutingTablePugi(state);
    return rc;
}

namespace {

// One slot's list from the rack state: resized while the slot is empty, set
// in place while it holds a child; values outside the space are not routed.
template <typename Resize, typename Set>
void ApplyRouting(const std::vector<int32_t>& values, Resize resize, Set set)
{
    // The length that resize reports limits the loop: if 6 values were stored and the slot answers
    // 4, the first 4 are set and the rest dropped.
    const uint32_t length = resize(static_cast<uint32_t>(values.size()));
    for (uint32_t k = 0; k < values.size() && k < length; ++k)
        set(k, values[k]);
}

}  // namespace

int32_t MatrixChainerALG::ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* root,
                                              uint32_t setup)
{
    const int32_t rc = DynamicChainerBaseAlg::ReadAlgStateFromXML(state, root, setup);
    // Routing belongs to the active setup; a read for another setup ends with the base class's
    // part and leaves slots, bypass and process buffers alone here.
    if (setup != GetActiveSetup() || state == nullptr)
        return rc;
    for (const auto& table : state->Children()) {
        if (!table->IsName(kRoutingTableElement))
            continue;
        for (const auto& entry : table->Children()) {
            uint32_t index = 0;
            // An entry with a foreign name or an unusable index is skipped by itself; the entries
            // after it are still read.
            if (!entry->IsName(kSlotRoutingElement) ||
                !ParseSlotIndex(entry->GetAttribute(kIndexAttribute), GetNumSlots(), index))
                continue;
            cPluginSlot* slot = GetSlot(index);
            for (const auto& list : entry->Children()) {
                std::vector<int32_t> values;
                const bool inputs = list->IsName(kInputsElement);
                if ((!inputs && !list->IsName(kOutputsElement)) || !XML::ReadFromXML_Int_Vector(list.get(), values))
                    continue;
                if (inputs)
                    ApplyRouting(
                        values, [&](uint32_t n) { return slot->ResizeInputChannels(n); },
                        [&](uint32_t k, int32_t v) {
                            slot->SetInputChannel(k, static_cast<uint32_t>(ClampRoutingValue(v)));
                        });
                else
                    ApplyRouting(
                        values, [&](uint32_t n) { return slot->ResizeOutputChannels(n); },
                        [&](uint32_t k, int32_t v) {
                            slot->SetOutputChannel(k, static_cast<uint32_t>(ClampRoutingValue(v)));
                        });
            }
        }
    }
    // The children may have come from the state just read, so the rack bypass is passed to them
    // again before the records are rebuilt with the new routing.
    ApplyRackBypassToAllChildren();
    UpdateProcessBuffers();
    return rc;
}

// Same steps as the CXMLElement reader, but child() yields the first match, so one routing table
// and one inputs and one outputs list per entry are used, where the other reader walks through all
// of them. A missing table gives a null node and the loop does not run.
int32_t MatrixChainerALG::ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup)
{
    const int32_t rc = DynamicChainerBaseAlg::ReadAlgStateFromXMLNode(state, root, setup);
    if (setup != GetActiveSetup() || !state)
        return rc;
    const pugi::xml_node table = state.child(kRoutingTableElement);
    for (pugi::xml_node entry = table.child(kSlotRoutingElement); entry;
         entry = entry.next_sibling(kSlotRoutingElement)) {
        uint32_t index = 0;
        if (!ParseSlotIndex(entry.attribute(kIndexAttribute).value(), GetNumSlots(), index))
            continue;
        cPluginSlot* slot = GetSlot(index);
        std::vector<int32_t> values;
        if (PugiXML::ReadFromXML_Int_Vector(entry.child(kInputsElement), values))
            ApplyRouting(
                values, [&](uint32_t n) { return slot->ResizeInputChannels(n); },
                [&](uint32_t k, int32_t v) { slot->SetInputChannel(k, static_cast<uint32_t>(ClampRoutingValue(v))); });
        // The vector is shared by both lists; clearing it keeps input channels from ending up
        // among the outputs.
        values.clear();
        if (PugiXML::ReadFromXML_Int_Vector(entry.child(kOutputsElement), values))
            ApplyRouting(
                values, [&](uint32_t n) { return slot->ResizeOutputChannels(n); },
                [&](uint32_t k, int32_t v) { slot->SetOutputChannel(k, static_cast<uint32_t>(ClampRoutingValue(v))); });
    }
    ApplyRackBypassToAllChildren();
    UpdateProcessBuffers();
    return rc;
}
