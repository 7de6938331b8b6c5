// The editor's slot side: which generation of a child it offers (scan mode),
// its answers to the slot menu, replacing a slot's child, adding a slot from
// the secondary window, and keeping the slots in wiring order. Main thread.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "editor/CArtist2SlotsContainer.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/MCLogger.h"
#include "slots/CMatrixDelayElements.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

// Changes what the slots hold and in which order they stand. The ways of putting a child into a
// slot meet in ReplaceSlotPlugin, which checks the channel counts, retires the old child, creates
// the new one and restores the slot's chunk. Menu commands are sorted by number into bypass, role,
// delay and utility handling, and the rest go to the base class. Slot numbers are used by inputs
// and laws alike, so SortSlotsByInputs renumbers both after it moves slots, holding the slot, law
// and view locks in that order.
constexpr uint32_t kUpDownSamplingAlgType = MCFourCC("UDSR").Code();
// The one result of EvaluateUpDownSampling for which SetUpDownActive has to run before the bypass
// toggle instead of after it.
constexpr int32_t kUpDownSamplingBeforeBypass = 2;
constexpr uint32_t kToggleBypassCommand = 2;
constexpr uint32_t kSetBypassSlotCommand = 15;
constexpr uint32_t kSetDelaySlotCommand = 16;

// The highest source of the slot's inputs that names a slot of the list;
// the chainer's own inputs and sources beyond the list count as none.
int32_t HighestSlotSource(cPluginSlot& slot, size_t count)
{
    // -1 is below any slot index, so a slot that reads no other slot never counts as out of order.
    // With 4 slots, sources 0, 2 and 7 give 2.
    int32_t highest = -1;
    for (const ArtistInput& in : slot.GetArtistInputs())
        if (in.fSource >= 0 && static_cast<size_t>(in.fSource) < count)
            highest = std::max(highest, in.fSource);
    return highest;
}

}  // namespace

// ---- scan mode ----

void Artist_Editor2Alg::SetScanMode(uint32_t mode)
{
    if (mode == ScanMode)
        return;
    ScanMode = mode;
    // The list must be rebuilt before the loop, which looks up each child's counterpart in it.
    BuildAvailableTypes(mode);
    for (uint32_t k = 0; k < GetNumSlots(); ++k) {
        cPluginSlot* slot = GetSlot(k);
        if (slot == nullptr)
            continue;
        const uint32_t code = slot->GetComponentCode();
        // Internal utilities are recognised by their code and left as they are, whatever the mode.
        const bool utility = std::any_of(
            m_InternalPlugInTypeList.begin(), m_InternalPlugInTypeList.end(),
            [code](const CChainerElementType* t) { return t != nullptr && t->GetComponentSubType() == code; });
        if (utility)
            continue;
        auto found = std::find_if(AvailableTypes.begin(), AvailableTypes.end(), [code](const CChainerElementType* t) {
            return t != nullptr && t->GetComponentSubType() == code;
        });
        // Without a counterpart in the new list the slot keeps its present child.
        if (found == AvailableTypes.end()) {
            MORVA_LOG(warning, "plugin has not found after changing scan mode: " << FourCCToText(code).c_str());
            continue;
        }
        if (!slot->HasElement()) {
            // Nothing to carry over: the slot is emptied and left empty.
            ClearSlot(k, 0);
            continue;
        }
        // The chunk and bypass state are read before the replacement, because the old element
        // leaves the slot in it. GetElement is called anew afterwards for the same reason. If the
        // replacement is refused over channel counts, the old element simply receives its own
        // chunk back.
        ChunkDataStruct chunk;
        slot->GetElement()->GetPresetChunk(chunk);
        const uint8_t bypass = slot->IsElementGlobalBypass() ? 1 : 0;
        AddChildPluginOfType(k, *found);
        if (slot->HasElement())
            slot->GetElement()->SetPresetChunk(chunk, bypass);
    }
    SendAndFreeBuffers(GetUpdateAllBufs(0, 0, 0), 0, true);
}

// A request to show an artist version ends in an alert with nothing changed. Otherwise the base
// class acts first, then an open editor window swaps between rack and child view. Hiding, or
// showing an empty slot, turns refresh off for all children and brings the rack back.
void Artist_Editor2Alg::ShowSlotGUI(uint32_t index, bool show)
{
    cPluginSlot* slot = GetSlotIfValid(index);
    if (show && slot != nullptr && slot->HasElement() &&
        IsArtistComponentCode(slot->GetElement()->GetComponentInfo().m_flags)) {
        // The advice depends on the scan mode parameter: a nonzero value means there is no GUI to
        // offer, zero means that switching modes may help.
        ShowEditorAlert("Scan Mode", GetParamValue(kScanModeControl) != 0.0
                                         ? "There is no available child GUI: You have only artist (camouflage) "
                                           "version of this plugin"
                                         : "Switch to MPAPI scan mode to use the plugin GUI");
        return;
    }
    ArtistChainerBaseAlg::ShowSlotGUI(index, show);
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI()) {
        // The child's own view takes the rack's place in the editor's window.
        const bool shown = show && slot != nullptr && slot->HasElement();
        // Only the child shown draws into the window's viewer.
        for (uint32_t k = 0; k < GetNumSlots(); ++k)
            if (cPluginSlot* other = GetSlot(k); other != nullptr && other->HasElement())
                other->SetElementNeedsRefresh(shown && k == index ? 1 : 0);
        // shown implies a valid slot with an element, so the pointer needs no further check here.
        if (shown) {
            slot->GetElement()->ActivateWindow(window->GetPluginView());
            PlaceEditorSlotView(index);
        }
        window->SetChildGUIShown(shown ? 1 : 0);
        window->UpdateViewPanels();
    }
    RefreshSecondaryGUI();
}

// ---- slot commands ----

void Artist_Editor2Alg::HandleSlotMenuCommand(uint32_t index, uint32_t command)
{
    cPluginSlot* slot = GetSlotIfValid(index);
    if (slot == nullptr)
        return;
    if (command == kToggleBypassCommand) {
        const bool upDown = slot->HasElement() && slot->GetElement()->GetAlgType().Code() == kUpDownSamplingAlgType;
        if (!upDown) {
            ToggleBypassWithUndo(index);
            return;
        }
        // The index stays in the toggled set only while the shifts and the result are worked out,
        // so the evaluation runs ahead of the real toggle; the set is emptied before that toggle
        // happens.
        GetToggledSlots().insert(index);
        UpdateUpDownShifts();
        const int32_t r = EvaluateUpDownSampling();
        GetToggledSlots().clear();
        if (r != kUpDownSamplingBeforeBypass) {
            ToggleBypassWithUndo(index);
            SetUpDownActive(r);
        } else {
            SetUpDownActive(r);
            ToggleBypassWithUndo(index);
        }
        return;
    }
    if (command == kSetBypassSlotCommand || command == kSetDelaySlotCommand) {
        const bool bypass = command == kSetBypassSlotCommand;
        // A reference, so the assignment at the end of this branch updates the right one of the
        // two members.
        int32_t& marked = bypass ? MarkedBypassSlot : MarkedDelaySlot;
        // The old holder is cleared before the key is added. If the same slot is chosen again, the
        // reverse order would wipe the key just set. A negative value means no slot is marked.
        if (cPluginSlot* previous = marked >= 0 ? GetSlotIfValid(static_cast<uint32_t>(marked)) : nullptr)
            previous->ClearPrivateDataMap();
        slot->AddPrivateData(bypass ? kBypassSlotKey : kDelaySlotKey);
        marked = static_cast<int32_t>(index);
        return;
    }
    if (command >= static_cast<uint32_t>(kDelayRateCommandBase) &&
        command < static_cast<uint32_t>(kDelayRateCommandBase + kDelayRateRows)) {
        // The distance from the base is the row: base + 3 opens the entry for row 3, "96000".
        OpenDelayValueEntry(index, static_cast<int32_t>(command) - kDelayRateCommandBase);
        return;
    }
    // This range has no upper end: a number past the utility list is dropped below and does not
    // reach the base class.
    if (command >= kInternalUtilityBase) {
        const uint64_t r = command - kInternalUtilityBase;
        CChainerElementType* type = nullptr;
        {
            // The lock covers only the lookup in the list and is released before the slot is
            // changed.
            CatalogueReadLock discovery;
            if (r < m_InternalPlugInTypeList.size())
                type = m_InternalPlugInTypeList[r];
        }
        if (type == nullptr)
            return;
        // ReplaceSlotPlugin restores the slot's stored chunk into the new child, so an empty slot
        // must not pass on what an earlier child left there.
        if (!slot->HasElement())
            slot->GetStoredChunk().Clear();
        AddChildPluginOfType(index, type);
        return;
    }
    ArtistChainerBaseAlg::HandleSlotMenuCommand(index, command);
}

const char* Artist_Editor2Alg::GetDelayRateName(int32_t row) const
{
    // Static storage keeps the returned pointers valid after the call. The null result for a row
    // out of range doubles as the validity check in OpenDelayValueEntry.
    static const MCFixedString<63> kNames[kDelayRateRows] = {
        MCFixedString<63>("44100"),      MCFixedString<63>("48000"),  MCFixedString<63>("88200"),
        MCFixedString<63>("96000"),      MCFixedString<63>("192000"), MCFixedString<63>("44100n48000"),
        MCFixedString<63>("88200n96000")};
    return row >= 0 && row < kDelayRateRows ? kNames[row].c_str() : nullptr;
}

// The headless text box answers at once from the dialog queue; a cancel, or
// an empty queue, completes it with nothing typed.
void Artist_Editor2Alg::OpenDelayValueEntry(uint32_t index, int32_t row)
{
    if (GetDelayRateName(row) == nullptr)
        return;
    auto entry = std::make_unique<DelayValueEntry>();
    entry->slot = index;
    entry->row = row;
    pvm::MCGetUserTextCreateOpts box;
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    box.fView = window != nullptr ? window->GetPluginView() : nullptr;
    box.fAllowedChars = "1234567890.";
    box.fMaxLength = 88;
    box.fFlag1 = box.fFlag2 = 1;
    auto result = std::make_unique<TextBoxResult>();
    const int answer = pvm::ActivateWindowDialog(nullptr, box);
    // Kind 3 makes ApplyDelayValueEntry use the text; kind 0 only releases the entry.
    result->kind = pvm::IsDialogAccepted(answer) ? 3 : 0;
    result->text = box.fText.c_str();
    ApplyDelayValueEntry(result, this, entry);
}

// Both pointers are taken by reference: a result that is not final leaves them with the caller, a
// final one is consumed and both are reset, whether or not a value was applied.
void Artist_Editor2Alg::ApplyDelayValueEntry(std::unique_ptr<TextBoxResult>& result, Artist_Editor2Alg* alg,
                                             std::unique_ptr<DelayValueEntry>& entry)
{
    if (result == nullptr || entry == nullptr || !result->final)
        return;
    if (alg != nullptr && (result->kind == 3 || result->kind == 4)) {
        // strtol stops at the first character that is not a digit, so "12.7" gives 12; empty text
        // gives 0.
        const long value = std::strtol(result->text.c_str(), nullptr, 10);
        cPluginSlot* slot = alg->GetSlotIfValid(entry->slot);
        // The slot is looked up again by index, and the cast yields null if it is empty or holds
        // some other kind of child.
        auto* delay = slot != nullptr ? dynamic_cast<CMatrixSmoothDelayInstance*>(slot->GetElement()) : nullptr;
        // Negative values are ignored and large ones clamped: where long has 64 bits, 3000000000
        // becomes 2147483647.
        if (delay != nullptr && value >= 0)
            delay->SetDelayForRate(alg->GetDelayRateName(entry->row),
                                   static_cast<uint32_t>(std::min<long>(value, INT32_MAX)));
    }
    result.reset();
    entry.reset();
}

int32_t Artist_Editor2Alg::AddChildPluginOfType(uint32_t index, CChainerElementType* type)
{
    if (type == nullptr)
        return 0;
    const MCPluginUniqueID identity(MCFourCC(type->GetComponentInfo().m_component_code), "Morva", MC16BytesID(), "");
    // A type whose identity carries more than its code (the internal
    // utilities) is not found by the plain identity: the type given is used.
    CChainerElementType* found = FindPluginType(identity);
    return ReplaceSlotPlugin(index, found != nullptr ? found : type);
}

// The chunk argument is not used; the new child gets the slot's stored chunk. An identity that is
// not found gives a null type, for which nothing happens.
int32_t Artist_Editor2Alg::AddChildPlugin(uint32_t index, const MCPluginUniqueID& identity,
                                          const ChunkDataStruct* /*chunk*/)
{
    return ReplaceSlotPlugin(index, FindPluginType(identity));
}

// Returns 0 both on success and on refusal, so a caller who needs the outcome must look at the
// slot. All refusals come before the first change.
int32_t Artist_Editor2Alg::ReplaceSlotPlugin(uint32_t index, CChainerElementType* type)
{
    cPluginSlot* slot = GetSlotIfValid(index);
    if (slot == nullptr || type == nullptr)
        return 0;
    if (type->GetNumInputs() != slot->GetNumInputChannels() || type->GetNumOutputs() != slot->GetNumOutputChannels()) {
        ShowEditorAlert("Can't replace plugin",
                        "New plugin's Inputs and Outputs must match\nthe old plugin's Inputs and Outputs");
        return 0;
    }
    const auto k = static_cast<int32_t>(index);
    // Laws refer to the parameters of a particular plugin. A child with the same code, such as the
    // other generation picked by SetScanMode, keeps them; a different one loses its link and meter
    // laws.
    if (type->GetComponentSubType() != slot->GetComponentCode()) {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        if (CopiedLinkLaw != nullptr && CopiedLinkLaw->trg_slot_id == k)
            CopiedLinkLaw = nullptr;
        m_link_laws.RemoveLawsOfSlot(k);
        m_meter_laws.RemoveLawsOfSlot(k);
    }
    // The role keys stay with the slot: the artist chainer finds its bypass
    // and delay slots by them.
    SlotPrivateDataMap roles = slot->GetPrivateData();
    // Reset gives up ownership of the old child, which waits in the pending list until the new
    // child is in place and the queue call below passes it on.
    AddPendingChild(std::unique_ptr<CElementInstance>(slot->Reset(0, 0)));
    slot->GetPrivateData() = std::move(roles);
    InstantiateSlotChild(index, type);
    slot->SetPluginName(type->GetName().c_str());
    // Needs the instance created above, as the chunk is restored into it.
    slot->RestorePresetChunk(IsRackBypassed() ? 1 : 0, 0);
    QueuePendingChildrenForRelease();
    BuildIORouting();
    RefreshSecondaryGUI();
    return 0;
}

int32_t Artist_Editor2Alg::ShowPasteMenu(uint32_t /*index*/, const char* /*guiName*/)
{
    auto owned = std::make_unique<cPluginSlot>();
    owned->fSlotIndex = static_cast<int32_t>(GetNumSlots());
    // Ownership moves into the rack; the raw pointer is kept because the slot's index changes
    // later while its address is used to find it.
    cPluginSlot* slot = InsertSlot(static_cast<uint32_t>(GetNumSlots()), std::move(owned));
    slot->SetFloatingWindowScreen(Artist_Editor2SecondaryGUI::kGUIName, 1);
    // Looks the index up at the time of the call instead of relying on the one the slot was added
    // with.
    const auto takeOut = [this, slot] { RemoveSlot(IndexOfSlot(slot)); };
    const uint32_t added = static_cast<uint32_t>(slot->fSlotIndex);
    int32_t r = ArtistChainerBaseAlg::ShowPasteMenu(added, Artist_Editor2SecondaryGUI::kGUIName);
    // A chooser closed without a choice leaves the slot empty: it goes too.
    if (r == 0 && !slot->HasElement())
        r = pvm::kViewCancelled;
    if (r != 0) {
        if (slot->HasElement())
            ClearSlot(added, 0);
        takeOut();
        QueuePendingChildrenForRelease();
        return r;
    }
    if (HiddenSlotCount == -1)
        HiddenSlotCount = CountHiddenSlots();
    // The new slot goes behind the visible slots and before the hidden ones. With 3 visible and 2
    // hidden slots there are now 6, and 6 - 2 - 1 = 3 puts it at index 3.
    const int32_t wanted = static_cast<int32_t>(GetNumSlots()) - HiddenSlotCount - 1;
    const auto position = static_cast<uint32_t>(std::max(0, wanted));
    const auto ox = static_cast<short>(EditorOrigin[0]);
    const auto oy = static_cast<short>(EditorOrigin[1]);
    // Shifts the rectangle by the editor's origin: element 1 is the vertical offset, element 0 the
    // horizontal one.
    slot->fSlotRect.top = static_cast<short>(slot->fSlotRect.top - oy);
    slot->fSlotRect.bottom = static_cast<short>(slot->fSlotRect.bottom - oy);
    slot->fSlotRect.left = static_cast<short>(slot->fSlotRect.left - ox);
    slot->fSlotRect.right = static_cast<short>(slot->fSlotRect.right - ox);
    {
        mvThread::ThreadMutexLocker slotLock(GetSlotLock());
        mvThread::ThreadMutexLocker viewLock(GetRackViewLock());
        if (const uint32_t at = IndexOfSlot(slot); at != kNoSlot && position < GetNumSlots())
            MoveSlot(at, position);
        // Moving one slot shifts those between the two positions, so the stored indices are all
        // written again.
        for (uint32_t n = 0; n < GetNumSlots(); ++n)
            GetSlot(n)->fSlotIndex = static_cast<int32_t>(n);
    }
    // Position 0 means that no visible slot stands before it, so it takes the chainer's main
    // inputs.
    if (position == 0)
        WireFirstSlot();
    BuildIORouting();
    return 0;
}

// ---- wiring order ----

void Artist_Editor2Alg::SortSlotsByInputs()
{
    const size_t count = GetNumSlots();
    // A routing whose sources form a cycle has no order; the passes end
    // after as many as there are slots, with the order reached so far.
    const size_t passLimit = count + 1;
    // Bounds the moves within one pass, since a cycle could keep moving slots at the same
    // position. With 4 slots that is 17 moves in each of at most 5 passes.
    const size_t moveLimit = count * count + 1;
    bool moved = true;
    for (size_t pass = 0; moved && pass < passLimit; ++pass) {
        moved = false;
        std::vector<uint32_t> table(count);
        std::vector<int32_t> map(count);
        {
            // The rack's moves take the slot lock: it comes first.
            mvThread::ThreadMutexLocker slotLock(GetSlotLock());
            mvThread::ThreadMutexLocker lawLock(GetLawLock());
            mvThread::ThreadMutexLocker viewLock(GetRackViewLock());
            // During the moves fSlotIndex holds the number a slot had at the start of the pass.
            // The inputs still use those old numbers, so the two can be compared although
            // positions change.
            for (uint32_t n = 0; n < count; ++n)
                GetSlot(n)->fSlotIndex = static_cast<int32_t>(n);
            size_t moves = 0;
            // Example with slots A, B, C where A reads slot 2: at p = 0, h = 2 exceeds A's index 0
            // and A moves to the end, giving B, C, A. Position 0 is then looked at again, now
            // holding B.
            for (size_t p = count; p-- > 0 && moves < moveLimit;) {
                cPluginSlot* slot = GetSlot(static_cast<uint32_t>(p));
                const int32_t h = HighestSlotSource(*slot, count);
                if (h <= slot->fSlotIndex)
                    continue;
                // The slot goes before the one at h in the list without it.
                const size_t to = std::min(static_cast<size_t>(h), count - 1);
                MoveSlot(static_cast<uint32_t>(p), static_cast<uint32_t>(to));
                moved = true;
                ++moves;
                ++p;  // the same position once more
            }
            // Both tables map old number to new, unsigned for the inputs and signed for the laws.
            // For B, C, A they are {2, 0, 1}, so A's source 2 becomes 1.
            for (uint32_t n = 0; n < count; ++n) {
                const auto old = static_cast<size_t>(GetSlot(n)->fSlotIndex);
                table[old] = n;
                map[old] = static_cast<int32_t>(n);
            }
            for (uint32_t n = 0; n < count; ++n) {
                GetSlot(n)->RemapArtistInputSources(table);
                GetSlot(n)->fSlotIndex = static_cast<int32_t>(n);
            }
            m_preset_laws.RemapSlotIds(map);
            m_link_laws.RemapSlotIds(map);
            m_meter_laws.RemapSlotIds(map);
        }
        // Runs after the locks are released. The next pass then checks the renumbered slots, and
        // the loop ends with a pass that moved nothing.
        BuildIORouting();
    }
    // Still true here only if the pass limit ended the loop.
    if (moved)
        MORVA_LOG(warning, "the slots read each other in a cycle: their order is left as it is");
    RefreshSecondaryGUI();
}

void Artist_Editor2Alg::WireFirstSlot()
{
    cPluginSlot* first = GetSlotIfValid(0);
    if (first == nullptr)
        return;
    // The smallest of the four counts keeps every index below valid. A mono first slot in a stereo
    // chainer gives n = 1, and only channel 0 is wired.
    const uint32_t n = std::min({first->GetNumMainInputChannels(), GetChainerNumInputs(), first->GetNumOutputChannels(),
                                 GetChainerNumOutputs()});
    for (uint32_t i = 0; i < n; ++i)
        first->SetArtistInput(kMainInputSource, static_cast<int32_t>(i), i);
    // Source 0 is the first slot, so a summer that is itself the first slot is left out, or it
    // would read its own output.
    for (uint32_t i = 0; i < n; ++i)
        if (cPluginSlot* summer = SummerOfOutput(i); summer != nullptr && summer != first)
            summer->SetArtistInput(0, static_cast<int32_t>(i), 0);
}

void Artist_Editor2Alg::WireOutputsThrough()
{
    // Zero must be ruled out because inputs - 1 is unsigned and would wrap.
    const uint32_t inputs = GetNumNonSideChainInputs();
    if (inputs == 0)
        return;
    // Outputs beyond the last input share that input: with 2 inputs and 4 outputs, the outputs
    // read inputs 0, 1, 1 and 1.
    for (uint32_t o = 0; o < GetChainerNumOutputs(); ++o)
        if (cPluginSlot* summer = SummerOfOutput(o))
            summer->SetArtistInput(kMainInputSource, static_cast<int32_t>(std::min(o, inputs - 1)), 0);
}
