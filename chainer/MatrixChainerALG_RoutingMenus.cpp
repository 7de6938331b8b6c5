// The routing popup of a slot: one sub-menu per slot input and per slot
// output, listing the chainer's ports and the matrix buses the connector can
// use. Main thread (GUI events); no lock of its own.

#include <cmath>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

// Builds the routing popup of one slot and turns the chosen item into a changed connection. Each
// item carries one number, row * channel space size + channel + routing value offset, where the
// rows are the slot's inputs followed by its outputs. The two sub-menu builders compose that
// number and ApplyRoutingChoice takes it apart again, so their arithmetic has to stay in step.
// ShowRoutingMenu runs the whole course: create, fill, show, apply, dispose.
constexpr float kRoutingMenuFontSize = 14.0f;

void AddRoutingItem(MatrixChainerALG::MCPopupMenu* menu, const char* prefix, uint32_t number, uint64_t value,
                    uint16_t commandId, bool checked)
{
    MCFixedString<15> text(prefix);
    // Only the visible number is shifted by kFirstShownNumber; the value behind the item stays
    // zero-based.
    text << static_cast<int32_t>(MatrixChainerALG::kFirstShownNumber + number);
    pvm::MCMenuItemInfo item;
    item.m_text = text.c_str();
    item.SetUserData(value);
    item.m_command_id = commandId;
    item.m_flags = checked ? uint32_t{pvm::kMenuItemChecked} : 0u;
    pvm::AddMenuItem(menu, item);
}

}  // namespace

void MatrixChainerALG::BuildInputRoutingMenu(uint32_t index, MCPopupMenu* menu, uint32_t input, uint16_t commandId)
{
    const cPluginSlot* slot = GetSlotIfValid(index);
    if (slot == nullptr)
        return;
    const uint32_t nIn = GetChainerNumInputs();
    const uint32_t nOut = GetChainerNumOutputs();
    // The input is the row. Taking a space of 12 with 2 chainer inputs and 2 outputs, bus 3 for
    // slot input 1 becomes 12 * 1 + 2 + 2 + 3 = 19, plus the offset.
    const uint64_t base = uint64_t{GetChannelSpaceSize()} * input + GetRoutingValueOffset();
    const int32_t current = slot->GetInputChannel(input);
    // The tick compares with the mapped index because ApplyRoutingChoice stores the channel
    // through the same mapping.
    for (uint32_t k = 0; k < nIn; ++k)
        AddRoutingItem(menu, "Input ", k, base + k, commandId, current == MapRoutingIndex(static_cast<int32_t>(k)));
    // Buses lie behind both port groups in the channel space, so the chainer's outputs are stepped
    // over; they are not offered as a source for a slot input.
    for (uint32_t k = 0; k < GetMatrixSize(); ++k)
        AddRoutingItem(menu, "Matrix ", k, base + nOut + nIn + k, commandId,
                       current == MapRoutingIndex(static_cast<int32_t>(nOut + nIn + k)));
}

void MatrixChainerALG::BuildOutputRoutingMenu(uint32_t index, MCPopupMenu* menu, uint32_t output, uint16_t commandId)
{
    const cPluginSlot* slot = GetSlotIfValid(index);
    if (slot == nullptr)
        return;
    const uint32_t nIn = GetChainerNumInputs();
    const uint32_t nOut = GetChainerNumOutputs();
    // Output rows come after all input rows: for a slot with 2 inputs, output 1 is row 3. If the
    // slot's input count changes while the menu is open, the same number decodes to another
    // connector.
    const uint64_t base =
        uint64_t{GetChannelSpaceSize()} * (uint64_t{slot->GetNumInputChannels()} + output) + GetRoutingValueOffset();
    const int32_t current = slot->GetOutputChannel(output);
    for (uint32_t k = 0; k < nOut; ++k)
        AddRoutingItem(menu, "Output ", k, base + nIn + k, commandId,
                       current == MapRoutingIndex(static_cast<int32_t>(nIn + k)));
    for (uint32_t k = 0; k < GetMatrixSize(); ++k)
        AddRoutingItem(menu, "Matrix ", k, base + nIn + nOut + k, commandId,
                       current == MapRoutingIndex(static_cast<int32_t>(nIn + nOut + k)));
}

void MatrixChainerALG::BuildRoutingMenu(uint32_t index, MCPopupMenu* menu)
{
    // All items of one sub-menu share a command id, and each connector that gets a sub-menu moves
    // on to the next.
    uint16_t id = kFirstRoutingCommandID;
    auto addConnector = [&](const char* prefix, uint32_t j, bool input) {
        MCFixedString<15> title(prefix);
        title << static_cast<int32_t>(kFirstShownNumber + j);
        pvm::MCMenuItemInfo titleItem;
        titleItem.m_text = title.c_str();
        MCPopupMenu* made = nullptr;
        // A connector whose sub-menu cannot be created is left out, and the others are still
        // added.
        if (pvm::CreatePopupMenu(&made, pvm::MCMenuCreationOptions(kRoutingMenuFontSize)) != pvm::kViewOK)
            return;
        MCPopupMenu* const sub = made;
        if (input)
            BuildInputRoutingMenu(index, sub, j, id);
        else
            BuildOutputRoutingMenu(index, sub, j, id);
        // A sub-menu that could not be attached has no parent to dispose of it, so it is released
        // here.
        if (pvm::AddSubMenu(menu, titleItem, sub) != pvm::kViewOK)
            pvm::DisposeMenu(sub);
        ++id;
    };
    // The counts are read again after every step: a slot may change under a menu.
    for (uint32_t j = 0; GetSlotIfValid(index) != nullptr && j < GetSlotIfValid(index)->GetNumInputChannels(); ++j)
        addConnector("Input ", j, true);
    for (uint32_t j = 0; GetSlotIfValid(index) != nullptr && j < GetSlotIfValid(index)->GetNumOutputChannels(); ++j)
        addConnector("Output ", j, false);
}

// Reverses the builders' sum: with a space of 12, a value of 19 after the offset is taken off
// gives row 19 / 12 = 1 and channel 19 % 12 = 7. Picking the channel a connector already has
// disconnects it. Returns false when the slot or the value is refused.
bool MatrixChainerALG::ApplyRoutingChoice(uint32_t index, double value)
{
    cPluginSlot* slot = GetSlotIfValid(index);
    // NaN and values beyond any connector are refused before the conversion.
    if (slot == nullptr || !(value >= GetRoutingValueOffset()) || value > 2147483647.0)
        return false;
    // Rounds to the nearest whole number. Values below the offset were refused above, so neither
    // the row nor the channel can come out negative.
    const int64_t v = static_cast<int64_t>(std::floor(value + 0.5)) - GetRoutingValueOffset();
    const int64_t space = GetChannelSpaceSize();
    // The space is the divisor below.
    if (space <= 0)
        return false;
    const int64_t row = v / space;
    const int32_t channel = MapRoutingIndex(static_cast<int32_t>(v % space));
    const int64_t inputs = slot->GetNumInputChannels();
    if (row < inputs) {
        const auto j = static_cast<uint32_t>(row);
        slot->SetInputChannel(j, slot->GetInputChannel(j) == channel ? 0xFFFFFFFFu : static_cast<uint32_t>(channel));
    } else if (row - inputs < static_cast<int64_t>(slot->GetNumOutputChannels())) {
        const auto j = static_cast<uint32_t>(row - inputs);
        slot->SetOutputChannel(j, slot->GetOutputChannel(j) == channel ? 0xFFFFFFFFu : static_cast<uint32_t>(channel));
    }
    SendAndFreeBuffers(SendProcessBuffers(0), 0, true);
    return true;
}

int32_t MatrixChainerALG::ShowRoutingMenu(uint32_t index)
{
    if (!IsRoutingMenusEnabled())
        return 0;
    CStandardGUI_X* gui = GetGUIPtr("Primary");
    if (gui == nullptr)
        return kBadArgument;
    if (GetSlotIfValid(index) == nullptr)
        return kBadSlot;
    MCPopupMenu* menu = nullptr;
    const int32_t r = pvm::CreatePopupMenu(&menu, pvm::MCMenuCreationOptions(kRoutingMenuFontSize));
    if (menu != nullptr)
        BuildRoutingMenu(index, menu);
    const pvm::MCEventData& event = gui->GetCurrentEvent();
    const uint64_t chosen = pvm::ActivatePopup(menu, gui->GetPluginView(), event.m_x, event.m_y);
    if (r == pvm::kViewOK || r == pvm::kViewCancelled)
        gui->MarkCurrentEventHandled();
    // A value below the routing value offset is turned down by ApplyRoutingChoice and changes no
    // connection.
    if (r == pvm::kViewOK)
        ApplyRoutingChoice(index, static_cast<double>(chosen));
    if (menu != nullptr)
        pvm::DisposeMenu(menu);
    return r == pvm::kViewOK ? 0 : r;
}
