/*
 * Gives the GUI tests a chainer editor that needs no plug-ins. TestEditor keeps real slot objects,
 * writes connections straight into their artist inputs and logs the calls a view makes on it, so a
 * test can check both the wiring and the log. Slots and summers share one index range, slots
 * first, and several methods depend on that order. A test therefore adds its slots, sets their
 * counts, and then adds the summers. SlotTemplate() and kViewSkin describe the same slot block,
 * once as a struct and once as skin XML.
 */
#pragma once
// What the editor's GUI tests share: slots whose counts a test sets (as a
// child would answer them), an editor over them that wires by writing the
// slots' artist inputs and records its calls, and the draw stream.

#include <memory>
#include <string>
#include <vector>

#include "editor/Artist2EditorViewHost.h"
#include "editor/CArtist2SlotControl.h"
#include "slots/cPluginSlot.h"
#include "tests/gui/GuiTestSupport.h"

namespace editor_gui_test {

namespace mv = mvMorvaV14_0_83_84;
using gui_test::Event;
using gui_test::Stream;
using mv::PluginViewManager::MCEventData;

// A slot answering the channel counts that its child would give.
class CountedSlot : public cPluginSlot {
public:
    // A test may change these at any time, but the artist inputs keep their old size until
    // SyncInputs() runs again.
    uint32_t inputs = 2, outputs = 2, sideChain = 0;

    CountedSlot(int32_t index, const char* name, const mv::MURect<short>& rect)
    {
        fSlotIndex = index;
        SetPluginName(name);
        fSlotRect = rect;
        SyncInputs();
    }
    uint32_t GetNumInputChannels() const override { return inputs; }
    uint32_t GetNumOutputChannels() const override { return outputs; }
    uint32_t GetReservedInputCount() const override { return sideChain; }
    // One artist input per input pin (bounded like the pins).
    void SyncInputs() { GetArtistInputs().resize(std::min(inputs, CArtist2SlotControl::kMaxPins)); }
};

// The editor: real slots, wiring written into their artist inputs; chainer
// output k is summed by the summer slot kSummerBase + k.
class TestEditor : public Artist2WiringEditor {
public:
    // Held by pointer so that the reference Add() returns stays valid when the vector grows.
    std::vector<std::unique_ptr<CountedSlot>> slots;
    std::vector<std::unique_ptr<CountedSlot>> summers;
    std::vector<std::string> calls;
    // AddSummers() reads chainerOutputs once, so set it before that call.
    uint32_t chainerInputs = 2, chainerOutputs = 2, chainerSide = 0;
    mv::MCPoint2D<float> origin;
    int32_t graphMode = 0;
    double pairingControl = 1.0;
    bool slotView = false;
    int32_t selected = -1;
    // When true, ConnectSlotPins() still logs the attempt but returns -1 and leaves the wiring as
    // it was.
    bool refuse = false;

    // Call this before AddSummers(). A summer's stored index counts the slots present when it was
    // made, so a slot added later shifts the summer's place in GetSlot() but not its fSlotIndex.
    CountedSlot& Add(const char* name, const mv::MURect<short>& rect)
    {
        slots.push_back(std::make_unique<CountedSlot>(static_cast<int32_t>(slots.size()), name, rect));
        return *slots.back();
    }
    void AddSummers()
    {
        for (uint32_t k = 0; k < chainerOutputs; ++k) {
            auto summer = std::make_unique<CountedSlot>(static_cast<int32_t>(slots.size() + summers.size()), "Summer",
                                                        mv::MURect<short>());
            summer->fHiddenUtility = 1;
            // The constructor sized the artist inputs for the default of 2, hence the second
            // SyncInputs() after this change.
            summer->inputs = 4;
            summer->SyncInputs();
            summers.push_back(std::move(summer));
        }
    }

    uint32_t GetNumSlots() const override { return static_cast<uint32_t>(slots.size() + summers.size()); }
    // With 3 slots and 2 summers, index 4 becomes 4 - 3 = 1, the second summer, while index 5
    // becomes 2 and gives null.
    cPluginSlot* GetSlot(uint32_t i) const override
    {
        if (i < slots.size())
            return slots[i].get();
        i -= static_cast<uint32_t>(slots.size());
        return i < summers.size() ? summers[i].get() : nullptr;
    }
    // The -1 for an unknown output becomes a huge unsigned index at the callers, which GetSlot()
    // answers with null.
    int32_t GetSlotIndexRelativeToSummer(uint32_t k) const override
    {
        return k < summers.size() ? static_cast<int32_t>(slots.size() + k) : -1;
    }
    uint32_t GetNumChainerInputs() const override { return chainerInputs; }
    uint32_t GetNumChainerOutputs() const override { return chainerOutputs; }
    uint32_t GetNumChainerSideChainInputs() const override { return chainerSide; }
    int32_t GetSelectedSlotIndex() const override { return selected; }
    // Only logged: the value GetSelectedSlotIndex() returns changes when the test sets it itself.
    void SetSlotSelected(uint32_t i, bool s) override { Log("SetSlotSelected " + N(i) + (s ? " 1" : " 0")); }
    void ShowSlotGUI(uint32_t i, bool s) override { Log("ShowSlotGUI " + N(i) + (s ? " 1" : " 0")); }
    void ShowSlotPopupMenu(uint32_t i) override { Log("ShowSlotPopupMenu " + N(i)); }
    void ShowPasteMenu() override { Log("ShowPasteMenu"); }

    // For kChainerOutputs, i is the chainer output, and the connection takes the first free input
    // of that output's summer. For any other target, i is the slot's input, and a source already
    // there is replaced.
    int32_t ConnectSlotPins(int32_t s, int32_t c, int32_t t, int32_t i, bool pairing) override
    {
        Log("Connect " + N(s) + "," + N(c) + " -> " + N(t) + "," + N(i) + (pairing ? " paired" : ""));
        if (refuse)
            return -1;
        cPluginSlot* target = t == kChainerOutputs ? GetSlot(static_cast<uint32_t>(GetSlotIndexRelativeToSummer(i)))
                                                   : GetSlot(static_cast<uint32_t>(t));
        if (target == nullptr)
            return -1;
        auto& inputs = target->GetArtistInputs();
        // The casts make a negative index very large, so the size check below rejects it as well
        // as a full or too short list.
        const uint32_t at =
            t == kChainerOutputs ? static_cast<uint32_t>(target->GetFirstFreeArtistInput()) : static_cast<uint32_t>(i);
        if (at >= inputs.size())
            return -1;
        inputs[at] = {s, c};
        return 0;
    }
    // For kChainerOutputs, output picks the summer and input is the place in its artist inputs.
    // For other targets output is only logged. The result is 0 even when there is no such slot.
    int32_t DisconnectSlotInput(int32_t t, int32_t input, int32_t output) override
    {
        Log("Disconnect " + N(t) + "," + N(input) + "," + N(output));
        cPluginSlot* target = t == kChainerOutputs
                                  ? GetSlot(static_cast<uint32_t>(GetSlotIndexRelativeToSummer(output)))
                                  : GetSlot(static_cast<uint32_t>(t));
        if (target != nullptr)
            target->ClearArtistInput(static_cast<uint32_t>(input));
        return 0;
    }
    // Records the request without touching any wiring, so tests check the log and not the artist
    // inputs.
    int32_t InsertSlotIntoConnections(int32_t existing, int32_t inserted, bool before) override
    {
        Log("Insert " + N(inserted) + (before ? " before " : " after ") + N(existing));
        return 0;
    }
    // On false, s and c keep the caller's values. An input that exists but is unconnected still
    // returns true with whatever source it holds.
    bool GetSummerInput(uint32_t k, uint32_t j, int32_t& s, int32_t& c) const override
    {
        if (k >= summers.size() || j >= summers[k]->GetArtistInputs().size())
            return false;
        s = summers[k]->GetArtistInputs()[j].fSource;
        c = summers[k]->GetArtistInputs()[j].fChannel;
        return true;
    }
    mv::MCPoint2D<float> GetEditorOrigin() const override { return origin; }
    void SetEditorOrigin(const mv::MCPoint2D<float>& o) override { origin = o; }
    int32_t GetGraphMode() const override { return graphMode; }
    double GetPairingControlValue() const override { return pairingControl; }
    bool IsShowingSlotView() const override { return slotView; }
    mv::MURect<short> GetEmbeddedViewRect() const override { return mv::MURect<short>(0, 0, 100, 100); }
    // Not logged, so moving a block leaves calls unchanged.
    void SlotBlockMoved(uint32_t, const mv::MCPoint2D<float>&) override {}

private:
    template <typename I>
    static std::string N(I v)
    {
        return std::to_string(v);
    }
    void Log(std::string s) { calls.push_back(std::move(s)); }
};

// The editor slot template of the tests: a 160 x 60 block, pins 12 x 12 in
// rows of 16, a meter 6 x 40 below the texts.
inline Artist2SlotTemplate SlotTemplate()
{
    Artist2SlotTemplate t;
    t.m_idle_id = 101;
    t.m_bypass_id = 102;
    t.m_disabled_id = 108;
    // Rectangles are given as top, left, bottom, right: this one is 60 high and 160 wide. The ids
    // and rectangles here are repeated in kViewSkin, so change both together.
    t.m_rect = mv::MURect<short>(0, 0, 60, 160);
    t.m_text.m_rect = mv::MURect<short>(4, 16, 16, 140);
    t.m_text.m_color = mv::MCRGBAColor{230, 230, 230, 255};
    t.m_meter.m_signal_id = 302;
    t.m_meter.m_background_id = 303;
    // From 50 to 56 down and 20 to 60 across, so the meter lies flat, 6 high and 40 wide.
    t.m_meter.m_signal_rect = mv::MURect<short>(50, 20, 56, 60);
    t.m_input_pin_id = 111;
    t.m_output_pin_id = 113;
    t.m_side_pin_id = 112;
    t.m_pin_rect = mv::MURect<short>(4, 0, 16, 12);
    return t;
}

}  // namespace editor_gui_test

namespace editor_gui_test {

// The slot view's skin: the editor slot template of SlotTemplate(), the
// chainer's pins 12 x 12 and a background.
inline constexpr const char* kViewSkin = R"(<SlotsContainer>
  <Image Type="BackgroundImage" ResID="303"/>
  <EditorSlotControl>
    <SlotImage><Image Type="SlotIdleImage" ResID="101"/><Image Type="SlotBypassImage" ResID="102"/>
      <Image Type="SlotDisabledImage" ResID="108"/></SlotImage>
    <ControlRect>0 0 60 160</ControlRect>
    <SlotText><ControlRect>4 16 16 140</ControlRect><Font><Name>DejaVu Sans</Name><Size>10</Size><Color>230 230 230</Color></Font></SlotText>
    <SlotVU><Image Type="SignalImage" ResID="302"/><Image Type="SignalBK" ResID="303"/>
      <SignalRect>50 20 56 60</SignalRect></SlotVU>
    <InOutNodesData><Image Type="InConnectionImage" ResID="111"/><Image Type="OutConnectionImage" ResID="113"/>
      <Image Type="SideConnectionImage" ResID="112"/><ControlRect>4 0 16 12</ControlRect></InOutNodesData>
  </EditorSlotControl>
  <InOutNodesData><Image Type="InConnectionImage" ResID="111"/><Image Type="OutConnectionImage" ResID="113"/>
    <Image Type="SideConnectionImage" ResID="112"/><ControlRect>0 0 12 12</ControlRect></InOutNodesData>
</SlotsContainer>)";

}  // namespace editor_gui_test
