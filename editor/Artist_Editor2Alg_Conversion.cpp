// The menu commands of the editor and the conversion of a loaded rack into
// the editor's layout. Main thread.

#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"

using namespace mvMorvaV14_0_83_84;

namespace {
constexpr const char* kConvertPresetCommand = "Convert Preset";
constexpr const char* kGenerateCommand = "Generate";
}  // namespace

void Artist_Editor2Alg::HandleMenuCommand(const char* command)
{
    if (command == nullptr)
        return;
    if (std::strcmp(command, kConvertPresetCommand) == 0) {
        (void)ConvertPresetLayout();
        MCArtistChainerLinkLawTable::Report report;
        m_meter_laws.RepairTargetControlNames(report);
        m_link_laws.RepairTargetControlNames(report);
        if (report.empty())
            return;
        std::string text;
        for (const auto& line : report)
            text.append(line.c_str()).append("\n\n");
        ShowEditorAlert("Link Laws Conversion", text.c_str());
        return;
    }
    if (std::strcmp(command, kGenerateCommand) == 0)
        (void)GenerateFiles();
    // Other commands are not the chainer's either.
}

int32_t Artist_Editor2Alg::ConvertPresetLayout()
{
    const uint32_t outputs = GetChainerNumOutputs();
    const uint32_t mainInputs = GetNumNonSideChainInputs();
    const uint32_t sideChains = GetNumSideChainInputs();
    const uint32_t firstSummer = GetSlotIndexRelativeToSummer(0);
    const uint32_t below = std::min<uint32_t>(firstSummer, static_cast<uint32_t>(GetNumSlots()));
    auto slotList = [this] {
        std::vector<const cPluginSlot*> list;
        for (uint32_t i = 0; i < GetNumSlots(); ++i)
            list.push_back(GetSlot(i));
        return list;
    };
    // 1: the children before the summers afresh with the chainer's channels;
    // the children they replace go to the release queue.
    for (uint32_t i = 0; i < below; ++i) {
        cPluginSlot* slot = GetSlot(i);
        CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
        CChainerElementType* type = child != nullptr ? child->GetType() : nullptr;
        if (type == nullptr)
            continue;
        MCFixedString<255> status;
        CChainerElementType* fresh = SelectTypeForChannels(type, outputs, outputs, status);
        if (fresh == nullptr)
            continue;
        ChunkDataStruct chunk;
        slot->GetPresetChunk(chunk);
        ClearSlot(i, 0);
        // Released, not reused: the slot gets a child made for the new channels.
        QueuePendingChildrenForRelease();
        LoadPluginTypeIntoSlot(i, fresh, &chunk, 0);
        if (CElementInstance* made = slot->GetElement())
            slot->SetPluginName(made->GetName().c_str());
    }
    for (uint32_t i = 0; i < below; ++i)
        if (cPluginSlot* slot = GetSlot(i))
            slot->BuildArtistInputs(mainInputs, sideChains, slotList());
    // 2: the summers of the further outputs mirror the first, a channel on.
    for (uint32_t k = 1; k < outputs; ++k) {
        cPluginSlot* previous = GetSlot(firstSummer + k - 1);
        cPluginSlot* summer = GetSlot(firstSummer + k);
        if (previous == nullptr || summer == nullptr)
            break;
        std::vector<ArtistInput> inputs = previous->GetArtistInputs();
        for (ArtistInput& in : inputs) {
            if (in.fSource < 0)
                continue;
            const cPluginSlot* source = GetSlot(static_cast<uint32_t>(in.fSource));
            if (source != nullptr && static_cast<int32_t>(source->GetNumOutputChannels()) > in.fChannel + 1)
                ++in.fChannel;
        }
        summer->GetArtistInputs() = inputs;
    }
    // 3: the utility slots after the summers are disconnected.
    const uint32_t bypass = GetBypassSlotIndex();
    for (uint32_t i = firstSummer + outputs; i < GetNumSlots() && i < bypass; ++i)
        if (cPluginSlot* slot = GetSlot(i))
            for (uint32_t j = 0; j < slot->GetArtistInputs().size(); ++j)
                slot->ClearArtistInput(j);
    // 4: a mono-in, stereo-out rack feeds its input slots anew.
    if (GetChainerNumInputs() == 1 && outputs == 2)
        for (uint32_t i = 0; i < GetNumSlots(); ++i)
            if (cPluginSlot* slot = GetSlot(i); slot != nullptr && !slot->GetArtistInputs().empty() &&
                                                slot->GetArtistInputs().front().fSource == kMainInputSource)
                slot->BuildArtistInputs(mainInputs, sideChains, slotList());
    // 5: the meters of channels the rack does not have.
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        if (GetChainerNumInputs() == 1)
            m_meter_laws.RemoveLawsOfSourceParam(1);
        if (outputs == 1)
            m_meter_laws.RemoveLawsOfSourceParam(3);
    }
    QueuePendingChildrenForRelease();
    AttachLawsToControls();
    BuildIORouting();
    RefreshSecondaryGUI();
    return 0;
}
