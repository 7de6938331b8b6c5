// The editor's slot menus and the wiring of the slots' artist inputs: what
// the editor's slot views call when pins are connected, disconnected or a
// slot is put into existing connections. Main thread.

#include <algorithm>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "framework/MCFourCC.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

// BuildSlotContextMenu compares a slot's component code with this to decide whether to offer the
// sample-rate sub-menu.
constexpr uint32_t kDelayUtilityCode = MCFourCC("utSD").Code();
constexpr uint16_t kInternalUtilitiesItemId = 5600;
constexpr uint16_t kInternalUtilityItemId = 5800;

// How wide a source is when ConnectPins pairs channels. Mono needs one main input and one output:
// a child with one input and two outputs counts as a two-channel source, and one with two inputs
// and one output is neither mono nor two-channel.
struct SourceSize {
    uint32_t mainInputs = 0;
    uint32_t channels = 0;
    bool Mono() const noexcept { return mainInputs == 1 && channels == 1; }
};

// Builds an entry in the menu style's font. Headings and sub-menu titles pass a value of 0, while
// entries that run a command carry its number.
pvm::MCMenuItemInfo Item(const pvm::MCMenuCreationOptions& style, const char* text, uint64_t value, uint32_t flags = 0)
{
    pvm::MCMenuItemInfo item;
    item.m_text = text;
    item.m_font = style.m_font.c_str();
    item.m_font_size = style.m_font_size;
    item.SetUserData(value);
    item.m_flags = flags;
    return item;
}

uint32_t MainInputsOf(const cPluginSlot& slot) { return slot.GetNumMainInputChannels(); }

}  // namespace

// At least three main inputs and fewer than two outputs: four in and one out qualifies, two in and
// one out does not. ConnectPins wires such a slot one input at a time even when pairing is asked
// for.
bool Artist_Editor2Alg::IsSummingSlot(const cPluginSlot& slot) const
{
    return MainInputsOf(slot) >= 3 && slot.GetNumOutputChannels() < 2;
}

// Gives the slot whose inputs feed one chainer output, or null if the index is not valid.
// Connecting to an output means using an input of this slot.
cPluginSlot* Artist_Editor2Alg::SummerOfOutput(uint32_t output) const
{
    return GetSlotIfValid(GetSlotIndexRelativeToSummer(static_cast<int32_t>(output)));
}

// Changes only the slots' inputs; sorting and routing are left to the caller, so
// InsertSlotIntoConnections can make several connections and update once. An invalid source or
// target also returns 0. kNoFreeSummerInput is the only error value.
int32_t Artist_Editor2Alg::ConnectPins(int32_t source, int32_t channel, int32_t target, int32_t index, bool pairing)
{
    SourceSize size;
    if (source == kMainInputSource) {
        size.mainInputs = size.channels = GetNumNonSideChainInputs();
    } else if (source < 0) {
        size.mainInputs = size.channels = GetNumSideChainInputs();
    } else if (const cPluginSlot* slot = GetSlotIfValid(static_cast<uint32_t>(source))) {
        size.mainInputs = MainInputsOf(*slot);
        size.channels = slot->GetNumOutputChannels();
    } else {
        return 0;
    }
    const uint32_t outputs = GetChainerNumOutputs();

    if (target == kChainerOutputsTarget) {
        // Uses the first free input of the output's summer, so existing connections are kept.
        // Fails if there is no summer or no input is free.
        auto toSummer = [&](uint32_t output, int32_t sourceChannel) {
            cPluginSlot* summer = SummerOfOutput(output);
            const int32_t free = summer != nullptr ? summer->GetFirstFreeArtistInput() : -1;
            if (free < 0)
                return false;
            summer->SetArtistInput(source, sourceChannel, static_cast<uint32_t>(free));
            return true;
        };
        bool connected = true;
        if (!pairing) {
            connected = index >= 0 && toSummer(static_cast<uint32_t>(index), channel);
        } else if (size.Mono() && outputs == 2) {
            // A mono source goes only to the output that was picked, not to both.
            connected = index >= 0 && toSummer(static_cast<uint32_t>(index), 0);
        } else if (size.channels == 2 && outputs == 2) {
            // Both calls run before their results are combined, so a full first summer does not
            // keep the second channel from being tried.
            const bool first = toSummer(0, 0);
            const bool second = toSummer(1, 1);
            connected = first && second;
        } else {
            // toSummer stands to the left of && so that each channel is tried even after one has
            // failed.
            for (uint32_t m = 0; m < std::min(size.channels, outputs); ++m)
                connected = toSummer(m, static_cast<int32_t>(m)) && connected;
        }
        if (connected)
            return 0;
        ShowEditorAlert("Can't connect output connection",
                        "Maximum output connections reached\nUse additional summers");
        return kNoFreeSummerInput;
    }

    cPluginSlot* slot = target >= 0 ? GetSlotIfValid(static_cast<uint32_t>(target)) : nullptr;
    if (slot == nullptr || index < 0)
        return 0;
    // Exactly the given channel goes to the given input, replacing what that input read before.
    if (!pairing || IsSummingSlot(*slot)) {
        slot->SetArtistInput(source, channel, static_cast<uint32_t>(index));
        return 0;
    }
    const uint32_t targetMain = MainInputsOf(*slot);
    const uint32_t targetSide = slot->GetNumInputChannels() - targetMain;
    // From here on the channel argument is not used: pairing starts at channel 0 of the source,
    // and index only helps decide whether the side-chain inputs are meant.
    int32_t sourceChannel = 0;
    uint32_t input = 0;
    const bool sideChain = source == kSideChainSource && static_cast<uint32_t>(index) > targetMain;
    if (sideChain)
        input = targetMain;  // a side-chain source counts its channels from 0
    if (!size.Mono() && size.channels == 2 && targetMain == 2) {
        slot->SetArtistInput(source, sourceChannel, input);
        slot->SetArtistInput(source, sourceChannel + 1, input + 1);
    } else if (size.Mono() && targetMain == 2) {
        // A mono source feeds both inputs of a stereo slot from its one channel.
        slot->SetArtistInput(source, sourceChannel, input);
        slot->SetArtistInput(source, sourceChannel, input + 1);
    } else {
        // Otherwise channels are matched one to one up to the smaller count: six channels into two
        // main inputs connect two, and a single output of a slot with two main inputs fills just
        // the first.
        const uint32_t n =
            sideChain ? std::min(GetNumSideChainInputs(), targetSide) : std::min(size.channels, targetMain);
        for (uint32_t m = 0; m < n; ++m)
            slot->SetArtistInput(source, sourceChannel + static_cast<int32_t>(m), input + m);
    }
    return 0;
}

// The slots are sorted by their new inputs before the routing is built, and the GUI is refreshed
// last so that it shows the finished state. To be called after any change to artist inputs.
void Artist_Editor2Alg::UpdateAfterWiringChange()
{
    SortSlotsByInputs();
    BuildIORouting();
    RefreshSecondaryGUI();
}

// ConnectPins followed by the update, which is skipped if no summer input was free.
int32_t Artist_Editor2Alg::ConnectSlotPins(int32_t source, int32_t channel, int32_t target, int32_t index, bool pairing)
{
    const int32_t rc = ConnectPins(source, channel, target, index, pairing);
    if (rc == 0)
        UpdateAfterWiringChange();
    return rc;
}

// For the chainer's outputs, output picks the summer and input is an input of that summer. For an
// ordinary slot, output is ignored.
void Artist_Editor2Alg::DisconnectSlotInput(int32_t slot, int32_t input, int32_t output)
{
    cPluginSlot* s = slot == kChainerOutputsTarget
                         ? (output >= 0 ? SummerOfOutput(static_cast<uint32_t>(output)) : nullptr)
                     : slot >= 0 ? GetSlotIfValid(static_cast<uint32_t>(slot))
                                 : nullptr;
    if (s == nullptr || input < 0 || static_cast<size_t>(input) >= s->GetArtistInputs().size())
        return;
    s->ClearArtistInput(static_cast<uint32_t>(input));
    UpdateAfterWiringChange();
}

// With before set, the added slot takes over the source of the existing slot's first input and
// then feeds the existing slot. Otherwise the slots that read the existing one are made to read
// the added one, which then reads the existing one. A slot cannot be inserted next to itself.
// Sorting and routing are updated once, after the last connection succeeds.
int32_t Artist_Editor2Alg::InsertSlotIntoConnections(int32_t existing, int32_t added, bool before)
{
    cPluginSlot* a = existing >= 0 ? GetSlotIfValid(static_cast<uint32_t>(existing)) : nullptr;
    cPluginSlot* b = added >= 0 ? GetSlotIfValid(static_cast<uint32_t>(added)) : nullptr;
    if (a == nullptr || b == nullptr || a == b)
        return 0;
    int32_t rc = 0;
    if (before) {
        // Only the first input decides what the added slot will read. A slot with no inputs
        // supplies a default ArtistInput.
        const ArtistInput first = a->GetArtistInputs().empty() ? ArtistInput{} : a->GetArtistInputs().front();
        rc = ConnectPins(first.fSource, first.fChannel, added, 0, true);
        if (rc != 0)
            return rc;
        rc = ConnectPins(added, 0, existing, 0, true);
    } else {
        const auto bOutputs = static_cast<int32_t>(b->GetNumOutputChannels());
        const uint32_t firstSummer = GetSlotIndexRelativeToSummer(0);
        if (GetNumSlots() > 2) {
            // Leaves out the last two slots: with eight slots, j runs from 0 to 5. Writing j + 2
            // avoids an unsigned subtraction.
            for (uint32_t j = 0; j + 2 < GetNumSlots() && rc == 0; ++j) {
                cPluginSlot* slot = GetSlot(j);
                // The new slot never reads itself.
                if (slot == nullptr || slot == b)
                    continue;
                std::vector<ArtistInput>& inputs = slot->GetArtistInputs();
                for (uint32_t i = 0; i < inputs.size() && rc == 0; ++i) {
                    if (inputs[i].fSource != existing)
                        continue;
                    // In a summer an input's position says nothing about the channel, so the
                    // channel it read is kept; in other slots input i takes channel i. The result
                    // is then limited to the added slot's outputs: channel 3 with two outputs
                    // becomes 1, and with no outputs it becomes 0.
                    const int32_t wanted = j >= firstSummer ? inputs[i].fChannel : static_cast<int32_t>(i);
                    const int32_t ch = std::max(0, std::min(wanted, bOutputs - 1));
                    // If the added slot is a summing one, only input 0 of each reader is moved to
                    // it. Pairing is off so that just this one input is replaced.
                    if (i == 0 || !IsSummingSlot(*b))
                        rc = ConnectPins(added, ch, static_cast<int32_t>(j), static_cast<int32_t>(i), false);
                }
            }
            if (rc != 0)
                return rc;
        }
        rc = ConnectPins(existing, 0, added, 0, true);
    }
    if (rc == 0)
        UpdateAfterWiringChange();
    return rc;
}

// Returns false and leaves out untouched if the output has no summer or the input is out of range.
bool Artist_Editor2Alg::GetSummerInput(uint32_t output, uint32_t input, ArtistInput& out)
{
    cPluginSlot* summer = SummerOfOutput(output);
    if (summer == nullptr || input >= summer->GetArtistInputs().size())
        return false;
    out = summer->GetArtistInputs()[input];
    return true;
}

// ---- menus ----

void Artist_Editor2Alg::BuildSlotContextMenu(uint32_t index, MCPopupMenu* menu)
{
    if (menu == nullptr)
        return;
    const pvm::MCMenuCreationOptions& style = GetMenuCustomization();
    ChunkDataStruct clip;
    MCFourCC genericType{MCFourCC::kUnknown};
    CChainerElementType* clipType = nullptr;
    // The clipboard preset is loaded only to find the plug-in's name for the paste entry. If
    // loading or the type lookup fails, the entry reads just "Paste Preset".
    if (LoadChildPresetYAML(clip, genericType, nullptr, nullptr, MCFixedString<255>(kClipboardFileName), nullptr) == 0)
        clipType = FindPluginType(clip.fIdentity);
    // Filled here but attached further down, under the plug-in heading. If it cannot be created,
    // the menu simply lacks "Switch To:".
    MCPopupMenu* switchTo = nullptr;
    if (pvm::CreatePopupMenu(&switchTo, style) == 0 && switchTo != nullptr)
        BuildPluginChooserMenu(index, false, switchTo, 0);

    pvm::AddMenuItem(menu, Item(style, "Toggle Bypass", 2));
    AddMenuSeparator(menu, kNoSlotId);
    pvm::AddMenuItem(menu, Item(style, "Presets:", 0, pvm::kMenuItemGreyed));
    pvm::AddMenuItem(menu, Item(style, "Copy Preset", 9));
    const std::string paste =
        clipType != nullptr ? std::string("Paste '") + clipType->GetName().c_str() + "' Preset" : "Paste Preset";
    // The entry stays visible but greyed when CanPasteFromClipboard refuses this slot.
    pvm::AddMenuItem(menu, Item(style, paste.c_str(), 10, CanPasteFromClipboard(2, index) ? 0u : pvm::kMenuItemGreyed));
    AddMenuSeparator(menu, kNoSlotId);
    pvm::AddMenuItem(menu, Item(style, "Plug-in:", 0, pvm::kMenuItemGreyed));
    pvm::AddMenuItem(menu, Item(style, "Remove Plug-in", 4));
    pvm::AddMenuItem(menu, Item(style, "Copy Plug-in", 5));
    pvm::AddMenuItem(menu, Item(style, "Set Bypass Slot", 15));
    pvm::AddMenuItem(menu, Item(style, "Set Delay Slot", 16));
    AddMenuSeparator(menu, kNoSlotId);
    if (switchTo != nullptr)
        pvm::AddSubMenu(menu, Item(style, "Switch To:", 0), switchTo);
    cPluginSlot* slot = GetSlot(index);
    // Only a slot holding the delay utility gets the sample-rate sub-menu.
    if (slot != nullptr && slot->HasElement() && slot->GetComponentCode() == kDelayUtilityCode) {
        MCPopupMenu* rates = nullptr;
        if (pvm::CreatePopupMenu(&rates, style) == 0 && rates != nullptr) {
            BuildDelaySampleRateMenu(rates);
            pvm::AddSubMenu(menu, Item(style, "Delay SampleRate:", 0), rates);
        }
    }
}

// Lets the base class fill the menu first, then appends the internal plug-ins as a sub-menu of
// their own. If that sub-menu cannot be created, the base entries remain.
void Artist_Editor2Alg::BuildPluginChooserMenu(uint32_t index, bool insert, MCPopupMenu* menu, int32_t listFlag)
{
    ArtistChainerBaseAlg::BuildPluginChooserMenu(index, insert, menu, listFlag);
    if (menu == nullptr)
        return;
    const pvm::MCMenuCreationOptions& style = GetMenuCustomization();
    MCPopupMenu* utilities = nullptr;
    if (pvm::CreatePopupMenu(&utilities, style) != 0 || utilities == nullptr)
        return;
    const uint32_t used = CountUsedSlots();
    // Each entry's number is kInternalUtilityBase plus its position in m_InternalPlugInTypeList,
    // so the list's order must not change while the menu is open.
    for (size_t n = 0; n < m_InternalPlugInTypeList.size(); ++n)
        AddChildPluginMenuItem(m_InternalPlugInTypeList[n], utilities, index, kInternalUtilityBase + n, insert, used,
                               kInternalUtilityItemId);
    pvm::MCMenuItemInfo title = Item(style, "Internal Utilities", 0);
    title.m_command_id = kInternalUtilitiesItemId;
    pvm::AddSubMenu(menu, title, utilities);
}

// The entries are numbered 1000 plus their position in kRates, so "96000" is 1003. Reordering the
// table would change what each number means. All entries share the same m_command_id, and only the
// user value tells them apart.
void Artist_Editor2Alg::BuildDelaySampleRateMenu(MCPopupMenu* menu)
{
    static const char* const kRates[] = {"44100",  "48000",         "88200",        "96000",
                                         "192000", "44100 + 48000", "88200 + 96000"};
    const pvm::MCMenuCreationOptions& style = GetMenuCustomization();
    for (uint64_t n = 0; n < std::size(kRates); ++n) {
        pvm::MCMenuItemInfo item = Item(style, kRates[n], 1000 + n);
        item.m_command_id = 1;
        pvm::AddMenuItem(menu, item);
    }
}
