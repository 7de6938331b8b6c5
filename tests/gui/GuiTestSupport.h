/*
 * Lets GUI tests check a slot control by comparing text. What the control asks of its rack reaches
 * a host that appends one line per logged call to a list kept by the rack, so a test can check
 * both the calls and their order. A test sets up the slot's single record, sends it mouse events
 * built here, and then reads that list. Drawing goes through a writer into a byte vector, which is
 * turned into a text listing on request.
 */
#pragma once
// What the GUI tests share: a rack whose actions are recorded, a slot
// control over it, and a draw stream with its text listing.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CBaseSlotControl.h"
#include "platform/shell/MCGSCairoRenderer.h"

namespace gui_test {

using mvMorvaV14_0_83_84::PluginViewManager::MCEventData;

// A host that writes down what the rack data asks of it.
class RecordingHost : public MISlotsContainerHost {
public:
    std::vector<std::string>& calls;
    // The answer to every GetSlotValue call, whatever its arguments; that query leaves no line in
    // the log.
    uint32_t slotValue = 0;

    explicit RecordingHost(std::vector<std::string>& log) : calls(log) {}

    // Selecting slot 0 to open it logs "SelectSlot 0 open". The last argument is not recorded, so
    // a test cannot tell its values apart.
    void SelectSlot(uint32_t p, bool open, bool) override { Log("SelectSlot", p, open ? " open" : " closed"); }
    void OpenSlotMenu(uint32_t p) override { Log("OpenSlotMenu", p); }
    void OpenMenuAtPoint(int16_t x, int16_t y) override
    {
        calls.push_back("OpenMenuAtPoint " + std::to_string(x) + "," + std::to_string(y));
    }
    void SlotModifiedClick(uint32_t p, int32_t) override { Log("SlotModifiedClick", p); }
    void SlotAltAction(uint32_t p) override { Log("SlotAltAction", p); }
    void ToggleBypass(uint32_t p) override { Log("ToggleBypass", p); }
    // Always answers true, so tests see only the course that follows an accepted press.
    bool BypassPressed(uint32_t p) override
    {
        Log("BypassPressed", p);
        return true;
    }
    void BypassReleased(uint32_t p) override { Log("BypassReleased", p); }
    // The value comes before the position: value 2 on slot 0 logs "ResetMeter 2 0".
    void ResetMeter(uint32_t value, uint32_t p) override { Log("ResetMeter " + std::to_string(value), p); }
    void ShowBypassPopup(uint32_t p) override { Log("ShowBypassPopup", p); }
    uint32_t GetSlotValue(std::vector<uint8_t>&, uint32_t, int32_t) override { return slotValue; }

private:
    void Log(const std::string& what, uint32_t p, const char* tail = "")
    {
        calls.push_back(what + " " + std::to_string(p) + tail);
    }
};

// Rack data over a recording host.
class RecordingRack : public MCSlotsContainerData {
public:
    std::vector<std::string> calls;
    RecordingHost* host;

    RecordingRack()
    {
        auto h = std::make_unique<RecordingHost>(calls);
        // The plain pointer is taken before the move, as the unique_ptr is empty afterwards. The
        // rack data owns the host; tests use this pointer only to reach it.
        host = h.get();
        SetHost(std::move(h));
    }
    std::vector<MCSlotsContainerItemData>& Records() { return GetItems(); }
};

// A slot at position 0 of a rack with one record.
class TestSlot : public CSlotControl {
public:
    RecordingRack rack;
    bool usable = true;

    // The rack is a member and does not exist yet while the base class is constructed, so it is
    // attached in the body. Its record is made first, so that position 0 has something to refer
    // to.
    TestSlot() : CSlotControl(nullptr, nullptr, nullptr)
    {
        rack.Records().resize(1);
        SetRackData(&rack);
        SetPosition(0);
        SetDrawableRect(mvMorvaV14_0_83_84::MURect<short>(0, 0, 40, 180));
    }
    MCSlotsContainerItemData& Record() { return rack.Records()[0]; }
    // The channel is not checked, so it must lie within the record's meter and clip arrays.
    void SetMeter(uint32_t channel, double level, bool clip)
    {
        Record().fMeters[channel] = level;
        Record().fClips[channel] = clip ? 1 : 0;
    }
    // Replaces the control's own status check, so a test can make the slot unusable by clearing
    // one flag.
    bool GetSlotStatus() const override { return usable; }
};

struct Stream {
    // These three are declared in the order they depend on each other: the sink is built on the
    // bytes and the writer on the sink.
    std::vector<uint8_t> bytes;
    mvMorvaV14_0_83_84::mvGS::MCVectorByteSink sink{bytes};
    mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter writer{sink, 0};

    // The renderer's listing, one instruction a line, without indentation.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(mvMorvaV14_0_83_84::MCGSCairoRenderer::Dump(bytes.data(), bytes.size()));
        // Only leading spaces are cut. Each line must hold some other character, because substr
        // throws when the search finds none.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(line.find_first_not_of(' ')));
        return lines;
    }
};

// With the position alone this is a single click of the first button without modifiers; fields not
// set here keep the event's defaults.
inline MCEventData Event(int16_t x, int16_t y, uint32_t button = SlotEvent::kFirstButton, uint32_t modifiers = 0,
                         uint32_t clicks = 1)
{
    MCEventData e;
    e.m_x = x;
    e.m_y = y;
    e.m_button = button;
    e.m_modifiers = modifiers;
    e.m_click_count = clicks;
    return e;
}

}  // namespace gui_test
