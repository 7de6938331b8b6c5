// The slot: its window records, quick keys, element, channel maps,
// artist inputs, meters, chunks, names, roles and private data.

#include "slots/cPluginSlot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosting/MCPageTable.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MeterManager.h"

namespace mv = mvMorvaV14_0_83_84;

// ---- window records ----

bool FloatingWindowInfo::operator==(const FloatingWindowInfo& o) const noexcept
{
    return fShowing == o.fShowing && fDocked == o.fDocked && fFourthFlag == o.fFourthFlag && fMode == o.fMode &&
           fX == o.fX && fY == o.fY && fWidth == o.fWidth && fHeight == o.fHeight && fScale == o.fScale &&
           fWindowHandle == o.fWindowHandle && fAlwaysOnTop == o.fAlwaysOnTop && fTrailingFlag == o.fTrailingFlag;
}

void FloatingWindowInfo::Reset() noexcept
{
    // Clearing fMode as well makes the record read as docked for IsDockPending, although fDocked
    // is 0.
    fShowing = fAlwaysOnTop = fDocked = fFourthFlag = 0;
    fMode = 0;
    fX = fY = 0;
    fWidth = 0;
    fScreen = "Primary";
    fTrailingFlag = 0;
    fScale = 1.0;
}

// ---- quick keys ----

QuickKeyControl::QuickKeyControl()
{
    // The curve starts as the identity, state 250 giving 250.0, which matches the default range
    // pair of 0 to 1000.
    for (int i = 0; i < kStates; ++i)
        fCurve[i] = i;
}

// Both end values must be in the curve before the call. With 20 at state 0 and 70 at state 1000
// the step is 0.05, so state 1 gets 20.05 and state 500 about 45. The end value itself is not
// rewritten, so rounding from the repeated additions does not reach it.
void QuickKeyControl::Interpolate(int a, int b) noexcept
{
    // Besides bad indices this turns away a reversed or equal pair, where the division below would
    // fail, and neighbours, which have no state between them.
    if (a < 0 || b >= kStates || b - a <= 1)
        return;
    const double step = (fCurve[b] - fCurve[a]) / (b - a);
    for (int s = a + 1; s < b; ++s)
        fCurve[s] = fCurve[s - 1] + step;
}

// Works as a switch: the first call for a control adds it to the key, and a second call with the
// same control ID takes it off again, whatever the other arguments say. The keys must exist
// already through SetNumQuickKeys; an index beyond them is ignored.
void cPluginSlot::AddQuickKey(uint32_t q, uint32_t controlID, double min, double max, double baseMin, double baseMax,
                              uint8_t highlight, int32_t mode, const char* name)
{
    if (q >= m_quick_keys.size())
        return;
    std::vector<QuickKeyControl>& key = m_quick_keys[q];
    auto held =
        std::find_if(key.begin(), key.end(), [&](const QuickKeyControl& c) { return c.fControlID == controlID; });
    if (held != key.end()) {
        // The highlight is turned off under the same conditions that turn it on below, so a caller
        // has to pass the same mode and highlight for both calls.
        if (highlight && mode == 1 && m_element != nullptr)
            m_element->SetControlHighlightInfo(controlID, true, false);
        key.erase(held);
        return;
    }
    // One control takes about 9 KB, from 1001 doubles and 1001 flag bytes, so it is built on the
    // heap rather than in the stack frame.
    auto control = std::make_unique<QuickKeyControl>();
    control->fBaseMin = baseMin;
    control->fBaseMax = baseMax;
    control->fControlID = controlID;
    if (name != nullptr)
        control->fControlName = name;
    if (mode == 1 && m_element != nullptr && highlight)
        m_element->SetControlHighlightInfo(controlID, true, true);
    // A -1 in either limit means that no range was given, and the whole base range is used. With
    // min -1, max 0.8 and a base of 0 to 1 the curve runs from 0 to 1; the 0.8 has no effect.
    if (min == -1.0 || max == -1.0) {
        control->fCurve[0] = baseMin;
        control->fCurve[QuickKeyControl::kStates - 1] = baseMax;
    } else {
        control->fCurve[0] = min;
        control->fCurve[QuickKeyControl::kStates - 1] = max;
        control->fRangePair[0] = control->fRangePair[1] = -1.0;
    }
    // The two end states are set by now; this fills states 1 to 999 between them.
    control->Interpolate(0, QuickKeyControl::kStates - 1);
    key.push_back(*control);
}

// ---- construction ----

cPluginSlot::cPluginSlot()
    : m_page_table(std::make_unique<MCPageTableForPluginProxy>()),
      m_private_data_factory(&CSlotPrivateDataFactory::Default())
{}

// An element that outlives the slot must not keep a pointer to it, so its back pointer is cleared
// first.
cPluginSlot::~cPluginSlot()
{
    if (m_element != nullptr) {
        m_element->SetSlot(nullptr);
        m_element = nullptr;
    }
}

// ---- element ----

void cPluginSlot::ResizeChannelMaps()
{
    // The counts come from the element when there is one, so m_element has to be set before this
    // call. Entries that survive keep their channels, and new ones start as unassigned. The artist
    // inputs cover the side-chain inputs too.
    m_inputs.resize(GetNumInputChannels());
    m_outputs.resize(GetNumOutputChannels());
    m_artist_inputs.resize(GetNumInputChannels());
}

// Installs, swaps or, with null, removes the element. The new pointer is stored first because the
// channel counts used further down are asked of it. The caller gets the old element back and has
// to release it; null means there was none or that the same element was passed again.
CElementInstance* cPluginSlot::SetElement(CElementInstance* element)
{
    CElementInstance* previous = m_element;
    if (previous == element)
        return nullptr;  // nothing changes hands
    m_element = element;
    // If the old element has already been given to another slot, its back pointer belongs to that
    // slot and must stay.
    if (previous != nullptr && previous->GetSlot() == this)
        previous->SetSlot(nullptr);
    if (element != nullptr) {
        // Has to precede AssignMeterIndices, which uses this count to tell main inputs from
        // side-chain inputs.
        m_side_chain_input_count = element->GetNumSideChainInputs();
        m_plugin_name = element->GetName();
        element->SetSlot(this);
        element->SetSlotAccess(this);
        // The maps need their new size before meters are assigned, since the meter indices are
        // stored in their entries.
        ResizeChannelMaps();
        AssignMeterIndices();
    } else {
        // Removal drops the meter indices but keeps the channel assignments and the map sizes, so
        // the routing is still there for the next element.
        for (SlotChannelEntry& e : m_outputs)
            e.fMeterIndex = 0xFFFFFFFFu;
        // The main count is an unsigned difference. With an empty map and one reserved input it is
        // 0 - 1 = 0xFFFFFFFF, and the minimum brings it back to 0.
        const uint32_t mainInputs =
            std::min<uint32_t>(GetNumMainInputChannels(), static_cast<uint32_t>(m_inputs.size()));
        for (uint32_t i = 0; i < mainInputs; ++i)
            m_inputs[i].fMeterIndex = 0xFFFFFFFFu;
        m_plugin_name.Clear();
    }
    return previous;
}

// Moves the element but copies the other data, so the other slot keeps its chunk, texts and
// private data.
cPluginSlot& cPluginSlot::CopyFrom(cPluginSlot& other)
{
    if (&other == this)
        return *this;
    // The element changes hands: this slot's previous element goes to the
    // other slot, so that no element sits in two slots and none is lost.
    CElementInstance* incoming = other.m_element;
    // The element has to leave the other slot before it enters this one, otherwise its back
    // pointer would name one slot while two hold it.
    other.SetElement(nullptr);
    CElementInstance* previous = SetElement(incoming);
    if (previous != nullptr)
        other.SetElement(previous);
    // Each slot owns its component info alone, so a new object is made; sharing the pointer would
    // delete it twice.
    m_component_info.reset(other.m_component_info ? new MorvaComponentInfo(*other.m_component_info) : nullptr);
    fRecords16 = other.fRecords16;
    m_plugin_name = other.m_plugin_name;
    // By now the other slot's name has been cleared or taken from the element it got in exchange,
    // so the name is asked of the incoming element itself.
    if (incoming != nullptr)
        m_plugin_name = incoming->GetName();
    m_status_text = other.m_status_text;
    m_chunk = other.m_chunk;
    m_quick_keys.insert(m_quick_keys.end(), other.m_quick_keys.begin(), other.m_quick_keys.end());
    m_control_overrides = other.m_control_overrides;
    fFrameRect = other.fFrameRect;
    m_private_data.clear();
    // The objects are cloned, so that a later change in one slot does not show in the other.
    // Entries without an object are not carried over.
    for (const auto& [key, object] : other.m_private_data)
        if (object)
            m_private_data[key] = std::shared_ptr<CSlotPrivateData>(object->Clone());
    return *this;
}

// True for at least three inputs beyond the reserved ones and at most one output. With one
// side-chain input, 4 inputs and 1 output qualify, while 3 inputs do not. It reads the maps, so it
// also works for an empty slot.
bool cPluginSlot::IsSummingSlot() const
{
    return m_inputs.size() >= m_side_chain_input_count + 3 && m_outputs.size() < 2;
}

// A status text keeps an empty slot from counting as free, so the place of a child whose module is
// missing is not given away.
bool cPluginSlot::IsFree() const { return m_element == nullptr && !IsDisabled() && m_status_text.IsEmpty(); }

// Not the opposite of IsFree: a disabled slot, or one with a status text, is neither free nor
// occupied and visible.
bool cPluginSlot::IsOccupiedAndVisible() const
{
    return m_element != nullptr && !IsDisabled() && m_status_text.IsEmpty();
}

bool cPluginSlot::IsElementGlobalBypass() const { return m_element != nullptr && m_element->IsGlobalBypass(); }

// Looks at the name in the stored chunk, not at m_plugin_name, and takes the literal name "empty"
// as no name.
bool cPluginSlot::HasPluginName() const { return !m_chunk.fPluginName.IsEmpty() && !(m_chunk.fPluginName == "empty"); }

// This test and the next two (1 to 2, 1 to 1 and 2 to 2 channels) exclude one another. An empty
// slot or another layout, such as 6 to 6, fails all three.
bool cPluginSlot::IsMonoToStereoElement() const
{
    return m_element != nullptr && m_element->GetNumMainInputs() == 1 && m_element->GetNumOutputs() == 2;
}

bool cPluginSlot::IsMonoInElement() const
{
    return m_element != nullptr && m_element->GetNumMainInputs() == 1 && m_element->GetNumOutputs() == 1;
}

bool cPluginSlot::IsStereoElement() const
{
    return m_element != nullptr && m_element->GetNumMainInputs() == 2 && m_element->GetNumOutputs() == 2;
}

int32_t cPluginSlot::GetElementInputsStem() const { return m_element ? m_element->GetInputsStem() : 0; }
int32_t cPluginSlot::GetElementOutputsStem() const { return m_element ? m_element->GetOutputsStem() : 0; }
int32_t cPluginSlot::GetElementSideChainInputsStem() const
{
    return m_element ? m_element->GetSideChainInputsStem() : 0;
}

// With keep 0x05 the chunk and the status text stay, while the records, the requested window and
// the quick-key contents go. Keeping the chunk also keeps the private data, because
// ClearPresetChunk drops both. Overrides, roles and the element go whatever the bits say, and the
// caller receives the element for release.
CElementInstance* cPluginSlot::Reset(uint32_t keep, int32_t)
{
    if (!(keep & 0x01))
        ClearPresetChunk();
    if (!(keep & 0x02))
        fRecords16.clear();
    if (!(keep & 0x04))
        m_status_text.Clear();
    // Record 0 is left alone. If its window is showing, the two records now differ and
    // IsClosePending reports the window that still has to be closed.
    if (!(keep & 0x08))
        m_window[1].Reset();
    // Empties each key but keeps the number of keys, so that AddQuickKey still accepts the same
    // indices.
    if (!(keep & 0x10))
        for (auto& key : m_quick_keys)
            key.clear();
    m_control_overrides.clear();
    m_roles.clear();
    return SetElement(nullptr);
}

void cPluginSlot::ClearPresetChunk()
{
    m_chunk.Clear();
    m_private_data.clear();
}

// The result is the element's own, or 0 when there was nothing to send. Roles are taken over even
// when the chunk has no bytes, but an empty stored set does not wipe the present roles.
int32_t cPluginSlot::RestorePresetChunk(uint8_t bypass, uint8_t keepRoles)
{
    if (m_element == nullptr)
        return 0;
    if (!keepRoles && !m_chunk.fRoles.empty())
        m_roles = m_chunk.fRoles;
    if (m_chunk.fChunk.IsEmpty())
        return 0;
    return m_element->SetPresetChunk(m_chunk, bypass);
}

// A child that does not answer keeps the chunk stored last for it: a
// saved rack never loses a child's state to one failed question.
static bool ReadElementChunk(CElementInstance& element, const ChunkDataStruct& stored, ChunkDataStruct& out)
{
    const int32_t rc = element.GetPresetChunk(out);
    if (rc == 0)
        return true;
    MORVA_LOG(warning, "the child \"" << stored.fPluginName.c_str() << "\" did not give its chunk (" << rc
                                      << "); the chunk stored last is kept");
    return false;
}

void cPluginSlot::UpdatePresetChunkFromElement()
{
    // The side-chain flag is the slot's setting; it is put aside because the child's answer may
    // replace the whole structure.
    const uint8_t sideChain = m_chunk.fSideChain;
    if (m_element != nullptr) {
        // The child writes into a copy, so a failed call that has already filled part of it leaves
        // the stored chunk as it was.
        ChunkDataStruct fresh = m_chunk;
        if (ReadElementChunk(*m_element, m_chunk, fresh))
            m_chunk = fresh;
    }
    m_chunk.fSideChain = sideChain;
    // Makes the stored roles equal to the present ones, so HaveRolesChanged is false afterwards.
    m_chunk.fRoles = m_roles;
}

bool cPluginSlot::HaveRolesChanged() const { return m_roles != m_chunk.fRoles; }

// Carries the window mode and position from the stored chunk into the requested record, not the
// other way round. Nothing is in force until CommitFloatingWindowState copies that record.
void cPluginSlot::StoreFloatingWindowPosition()
{
    if (m_element == nullptr)
        return;
    m_window[1].fMode = static_cast<int32_t>(m_chunk.fWindowMode);
    SetFloatingWindowPosition(m_chunk.fWindowPosition, 1);
}

// The slot takes ownership and deletes the info it held before; null just drops the old one.
void cPluginSlot::SetComponentInfo(MorvaComponentInfo* info) { m_component_info.reset(info); }

// ---- channel maps ----

void cPluginSlot::SetInputChannel(uint32_t index, uint32_t channel)
{
    if (index >= m_inputs.size())
        return;
    m_inputs[index].fChannel = channel;
    // The element is told after the map has changed, so when it reads back through GetInputChannel
    // it finds the new channel.
    if (m_element != nullptr)
        m_element->OnInputChannelChanged(index);
}

// The array must hold one entry for each input of the map, since no count is passed. The element
// gets a single notice after all of them are set.
void cPluginSlot::SetInputChannels(const uint32_t* channels)
{
    for (size_t i = 0; i < m_inputs.size(); ++i)
        m_inputs[i].fChannel = channels[i];
    if (m_element != nullptr)
        m_element->OnInputChannelsChanged();
}

// Resets the meter indices together with the channels, and does not notify the element.
void cPluginSlot::ClearInputChannels()
{
    for (SlotChannelEntry& e : m_inputs)
        e = SlotChannelEntry();
}

void cPluginSlot::SetOutputChannel(uint32_t index, uint32_t channel)
{
    if (index >= m_outputs.size())
        return;
    m_outputs[index].fChannel = channel;
    if (m_element != nullptr)
        m_element->OnOutputChannelChanged(index);
}

// Needs one array entry per output of the map, and like its input counterpart notifies the element
// once at the end.
void cPluginSlot::SetOutputChannels(const uint32_t* channels)
{
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i].fChannel = channels[i];
    if (m_element != nullptr)
        m_element->OnOutputChannelsChanged();
}

void cPluginSlot::ClearOutputChannels()
{
    for (SlotChannelEntry& e : m_outputs)
        e = SlotChannelEntry();
}

// The result is -1 for an index outside the map as well as for an unassigned output, because
// 0xFFFFFFFF becomes -1 in the cast.
int32_t cPluginSlot::GetOutputChannel(uint32_t index) const
{
    return index < m_outputs.size() ? static_cast<int32_t>(m_outputs[index].fChannel) : -1;
}

int32_t cPluginSlot::GetInputChannel(uint32_t index) const
{
    return index < m_inputs.size() ? static_cast<int32_t>(m_inputs[index].fChannel) : -1;
}

// An installed element decides its own channel count, so the wish is then ignored. Callers should
// go on with the returned count, not with the one they asked for.
uint32_t cPluginSlot::ResizeOutputChannels(uint32_t count)
{
    if (m_element == nullptr)
        m_outputs.resize(count);
    return GetNumOutputChannels();
}

uint32_t cPluginSlot::ResizeInputChannels(uint32_t count)
{
    if (m_element == nullptr)
        m_inputs.resize(count);
    return GetNumInputChannels();
}

uint32_t cPluginSlot::GetNumOutputChannels() const
{
    return m_element ? m_element->GetNumOutputs() : static_cast<uint32_t>(m_outputs.size());
}

// The element's answer comes before the map size. The two can differ until ResizeChannelMaps runs,
// which is why loops over a map are also bounded by its size.
uint32_t cPluginSlot::GetNumInputChannels() const
{
    return m_element ? m_element->GetNumInputs() : static_cast<uint32_t>(m_inputs.size());
}

bool cPluginSlot::IsElementWindowOpen() const { return m_element != nullptr && m_element->IsWindowOpen(); }

// The wish is stored even without an element or side-chain channels, so a later RefreshSideChain
// can still apply it.
void cPluginSlot::SetSideChainEnabled(uint8_t enable)
{
    m_chunk.fSideChain = enable;
    RefreshSideChain();
}

// The element's side chain runs only when it is wanted and has channels: flag 1 with 0 channels
// sends 0. Call this after SetSideChainChannelCount, which only stores its number.
void cPluginSlot::RefreshSideChain()
{
    if (m_element != nullptr)
        m_element->SetSideChainEnabled(m_chunk.fSideChain && m_side_chain_channel_count != 0 ? 1 : 0);
}

uint8_t cPluginSlot::GetElementNeedsRefresh() const { return m_element ? m_element->GetNeedsRefresh() : 0; }
void cPluginSlot::SetElementNeedsRefresh(uint8_t v)
{
    if (m_element != nullptr)
        m_element->SetNeedsRefresh(v);
}

// ---- artist inputs ----

int32_t cPluginSlot::GetHighestArtistInputSource() const
{
    // The codes -10 and -11 lie below the starting value and never win, so {-10, 2, 5} gives 5 and
    // {-10, -11} gives -1, meaning that no slot is a source.
    int32_t highest = -1;
    for (const ArtistInput& a : m_artist_inputs)
        highest = std::max(highest, a.fSource);
    return m_artist_inputs.empty() ? -1 : highest;
}

int32_t cPluginSlot::GetFirstFreeArtistInput() const
{
    for (size_t i = 0; i < m_artist_inputs.size(); ++i)
        if (m_artist_inputs[i].fSource == -1)
            return static_cast<int32_t>(i);
    return -1;
}

void cPluginSlot::SetArtistInput(int32_t source, int32_t channel, uint32_t index)
{
    if (index < m_artist_inputs.size())
        m_artist_inputs[index] = {source, channel};
}

void cPluginSlot::ClearArtistInput(uint32_t index)
{
    if (index < m_artist_inputs.size())
        m_artist_inputs[index] = ArtistInput();
}

// The table is indexed by the old slot index and holds the new one: with {0, 2, 1} source 1
// becomes 2 and source 2 becomes 1. Negative codes and indices beyond the table stay as they are.
// The result counts the artist inputs, not the changes.
uint32_t cPluginSlot::RemapArtistInputSources(const std::vector<uint32_t>& table)
{
    for (ArtistInput& a : m_artist_inputs)
        if (a.fSource >= 0 && static_cast<size_t>(a.fSource) < table.size())
            a.fSource = static_cast<int32_t>(table[static_cast<size_t>(a.fSource)]);
    return static_cast<uint32_t>(m_artist_inputs.size());
}

// Gives each main input the source that the first artist input had, and leaves the inputs after
// them unassigned. With 2 main inputs, 1 side-chain input, source -11 and 3 inputs in the map the
// result is {-11, 0}, {-11, 0}, {-1, -1}.
void cPluginSlot::BuildArtistInputs(uint32_t mainInputs, uint32_t sideChainInputs,
                                    std::vector<const cPluginSlot*>&& slots)
{
    // Has to be read before the list is cleared, as it is the only part of the old list that is
    // carried on.
    const int32_t s = m_artist_inputs.empty() ? -1 : m_artist_inputs.front().fSource;
    const std::vector<const cPluginSlot*> list = std::move(slots);
    m_artist_inputs.clear();
    const int32_t A = static_cast<int32_t>(mainInputs);
    const int32_t B = static_cast<int32_t>(sideChainInputs);
    for (int32_t i = 0; i < static_cast<int32_t>(m_inputs.size()); ++i) {
        if (i >= A) {
            m_artist_inputs.push_back(ArtistInput());
            continue;
        }
        int32_t channel = i;
        if (s == -10)
            channel = std::min(i, A - 1);
        else if (s == -11)
            channel = std::min(i, B - 1);
        if (s >= 1 && static_cast<size_t>(s) < list.size() && list[static_cast<size_t>(s)] != nullptr) {
            const int32_t outputs = static_cast<int32_t>(list[static_cast<size_t>(s)]->GetNumOutputChannels());
            // A source slot with a single output feeds its channel 0 to both inputs of a stereo
            // slot: min(1, 0) is 0.
            channel = std::min(i, outputs - 1);
        }
        m_artist_inputs.push_back({s, channel});
    }
}

// 0 means nothing to refresh, 1 a refresh while no window is requested, and 2 a refresh with a
// window requested.
int32_t cPluginSlot::GetRefreshMode() const
{
    if (m_element == nullptr || !m_element->GetNeedsRefresh())
        return 0;
    return m_window[1].fShowing ? 2 : 1;
}

int32_t cPluginSlot::GetInputMeterIndex(uint32_t index) const
{
    return index < m_inputs.size() ? static_cast<int32_t>(m_inputs[index].fMeterIndex) : -1;
}

void cPluginSlot::SetInputMeterIndex(uint32_t index, uint32_t value)
{
    if (index < m_inputs.size())
        m_inputs[index].fMeterIndex = value;
}

int32_t cPluginSlot::GetOutputMeterIndex(uint32_t index) const
{
    return index < m_outputs.size() ? static_cast<int32_t>(m_outputs[index].fMeterIndex) : -1;
}

void cPluginSlot::SetOutputMeterIndex(uint32_t index, uint32_t value)
{
    if (index < m_outputs.size())
        m_outputs[index].fMeterIndex = value;
}

// The element fills the page table that belongs to this slot; without an element the caller gets
// the no-table code.
int32_t cPluginSlot::UpdatePageTable(int32_t a, void* b)
{
    if (m_element == nullptr || m_page_table == nullptr)
        return CElementInstance::kNoPageTable;
    return m_element->GetPageTable(*m_page_table, a, b);
}

int32_t cPluginSlot::ResetElementProcessMemory()
{
    return m_element != nullptr ? m_element->ResetProcessMemory(0, 0, 0) : 0;
}

// ---- meters ----

int32_t cPluginSlot::AssignMeterIndices()
{
    // An empty slot loses its meter indices on side-chain inputs too, unlike the case with an
    // element below.
    if (m_element == nullptr) {
        for (SlotChannelEntry& e : m_inputs)
            e.fMeterIndex = 0xFFFFFFFFu;
        for (SlotChannelEntry& e : m_outputs)
            e.fMeterIndex = 0xFFFFFFFFu;
        return -1;
    }
    uint32_t count = 0;
    if (m_element->GetPluginInfoUInt32ByCode(mv::MCFourCC("Metr"), count, 0) != 0)
        count = 0;
    count = std::min<uint32_t>(count, 1024);  // a child may claim any number
    // The maps sort the meters by channel number, and emplace keeps the first meter of a channel,
    // so a later one for the same channel is ignored. If meter 0 is on channel 5 and meter 1 on
    // channel 2, output 0 gets meter 1 and output 1 gets meter 0.
    std::map<uint32_t, uint32_t> outputs;
    std::map<uint32_t, uint32_t> inputs;
    for (uint32_t i = 0; i < count; ++i) {
        mv::MorvaMeterInfo info;
        info.m_kind = 0xFFFFFFFFu;  // untouched by a child that fills nothing
        if (m_element->MetersGetInfo(i, info) != 0)
            continue;
        if (info.m_channel == 0)
            continue;
        // Kind 1 goes to the outputs and kind 0 to the inputs; meters of other kinds are skipped.
        if (info.m_kind == 1)
            outputs.emplace(info.m_channel, i);
        else if (info.m_kind == 0)
            inputs.emplace(info.m_channel, i);
    }
    uint32_t k = 0;
    const uint32_t numOutputs = std::min<uint32_t>(GetNumOutputChannels(), static_cast<uint32_t>(m_outputs.size()));
    for (auto it = outputs.begin(); it != outputs.end() && k < numOutputs; ++it, ++k)
        m_outputs[k].fMeterIndex = it->second;
    // k carries on from the loop above, so outputs left without a meter lose the index of an
    // earlier assignment.
    for (; k < m_outputs.size(); ++k)
        m_outputs[k].fMeterIndex = 0xFFFFFFFFu;
    k = 0;
    // Covers the main inputs alone; meter indices of side-chain inputs stay untouched here.
    const uint32_t numMain = std::min<uint32_t>(GetNumMainInputChannels(), static_cast<uint32_t>(m_inputs.size()));
    for (auto it = inputs.begin(); it != inputs.end() && k < numMain; ++it, ++k)
        m_inputs[k].fMeterIndex = it->second;
    for (; k < numMain; ++k)
        m_inputs[k].fMeterIndex = 0xFFFFFFFFu;
    return 0;
}

// Both results are cleared first, so a caller that ignores the return value reads 0.0 and no
// change. The -1 covers an empty slot, an output outside the map and an output without a meter.
int32_t cPluginSlot::ReadMeterValue(uint32_t output, double& value, uint8_t& changed)
{
    value = 0.0;
    changed = 0;
    const int32_t meter = GetOutputMeterIndex(output);
    if (m_element == nullptr || meter == -1)
        return -1;
    int32_t flag = 0;
    const int32_t rc = m_element->MetersGetValue(static_cast<uint32_t>(meter), &value, &flag);
    changed = flag != 0;
    return rc;
}

double cPluginSlot::GetGUIScalingFactor(int32_t mode)
{
    if (m_element == nullptr)
        return 1.0;
    auto app = [&] { return m_element->GetPluginValueDouble("GUI_application_scaling_factor", 1.0); };
    auto gui = [&] { return m_element->GetPluginValueDouble("Primary:GUI_scaling_factor", 1.0); };
    switch (mode) {
    case 0: return app();
    case 1: return gui();
    case 2: return app() * gui();
    default: return 1.0;
    }
}

void cPluginSlot::SetApplicationScalingFactor(double factor)
{
    // The comparison turns away zero, negative numbers and NaN.
    if (factor > 0 && m_element != nullptr)
        m_element->SetPluginValueDoubleByKey("GUI_application_scaling_factor", factor);
}

// ---- chunks and names ----

int32_t cPluginSlot::GetPresetChunk(ChunkDataStruct& out)
{
    if (m_element != nullptr) {
        // The stored fields go in before the child is asked, so what the child leaves alone keeps
        // its stored value.
        out.CopyWithoutBytes(m_chunk);
        out.fWindowMode = m_chunk.fWindowMode;
        out.fWindowPosition = m_chunk.fWindowPosition;
        if (ReadElementChunk(*m_element, m_chunk, out)) {
            // Only the bytes and the current setup go back into the stored chunk; its other fields
            // stay as the slot has them.
            m_chunk.fChunk = out.fChunk;
            m_chunk.fCurrentSetup = out.fCurrentSetup;
        } else {
            out = m_chunk;
        }
    } else {
        out = m_chunk;
    }
    // The slot's own flag is written last, so it wins over anything the child put there.
    out.fSideChain = m_chunk.fSideChain;
    return 0;
}

// With an element the chunk goes straight to the child, and the stored chunk takes just the
// side-chain flag; its bytes follow when the child is next read. Without one the chunk is stored
// for a later RestorePresetChunk.
void cPluginSlot::SetPresetChunk(const ChunkDataStruct& chunk, uint8_t bypass)
{
    if (m_element == nullptr) {
        // GetStoredChunk hands out a reference to this very chunk, so a caller may pass it back.
        if (&chunk != &m_chunk)
            m_chunk = chunk;
        return;
    }
    m_element->SetPresetChunk(chunk, bypass);
    m_chunk.fSideChain = chunk.fSideChain;
}

// Falls back to the identity in the stored chunk, so a slot whose child is not loaded can still
// say which component belongs in it.
uint32_t cPluginSlot::GetComponentCode()
{
    return m_element ? m_element->GetComponentSubType() : m_chunk.fIdentity.getComponentSubType().Code();
}

mv::MCFixedString<63> cPluginSlot::GetVendorName() const
{
    return m_element ? m_element->GetComponentIdText() : m_chunk.fIdentity.getVendorName();
}

// When the slot has no name of its own, out is left untouched and the caller's default survives.
bool cPluginSlot::GetSlotName(MCFixedStringBase& out) const
{
    if (m_slot_name.IsEmpty())
        return false;
    out = m_slot_name;
    return true;
}

uint32_t cPluginSlot::GetFloatingWindowPosition(int32_t w) const
{
    const FloatingWindowInfo& r = WindowRecord(w);
    // X sits in the low 16 bits and Y in the high ones: x = -5 and y = 10 give 0x000AFFFB. Without
    // the cast to uint16_t the sign bits of a negative x would overwrite y.
    return static_cast<uint16_t>(r.fX) | (static_cast<uint32_t>(static_cast<uint16_t>(r.fY)) << 16);
}

void cPluginSlot::SetFloatingWindowPosition(uint32_t xy, int32_t w)
{
    // The casts to int16_t bring back the sign, so 0xFFFB is -5 again.
    WindowRecord(w).fX = static_cast<int16_t>(xy & 0xFFFF);
    WindowRecord(w).fY = static_cast<int16_t>(xy >> 16);
}

// Packed like the position but unsigned: 0x01900280 is 640 wide and 400 high.
void cPluginSlot::SetFloatingWindowSize(uint32_t wh, int32_t w)
{
    WindowRecord(w).fWidth = static_cast<uint16_t>(wh & 0xFFFF);
    WindowRecord(w).fHeight = static_cast<uint16_t>(wh >> 16);
}

void cPluginSlot::GetFloatingWindowRecords(FloatingWindowInfo& r0, FloatingWindowInfo& r1) const
{
    r0 = m_window[0];
    r1 = m_window[1];
}

void cPluginSlot::AddRole(const char* name)
{
    if (name != nullptr)
        m_roles.insert(mv::MCFixedString<63>(name));
}

// The pointer belongs to the map; it can dangle once ClearPrivateDataMap, ClearPresetChunk or
// CopyFrom has emptied it.
CSlotPrivateData* cPluginSlot::AddPrivateData(const char* key)
{
    // The lookup inserts an empty entry for a new key, which the next lines fill, so no null
    // object is left behind.
    auto& object = m_private_data[CSlotPrivateData::Key(key)];
    if (!object)
        object = std::make_shared<CSlotPrivateData>();
    return object.get();
}

CSlotPrivateData* cPluginSlot::FindPrivateData(const char* key) const
{
    // Uses find rather than the index operator, so that asking for an unknown key does not add an
    // entry.
    auto it = m_private_data.find(CSlotPrivateData::Key(key));
    return it != m_private_data.end() ? it->second.get() : nullptr;
}
