// libFuzzer driver of the slot rack: the input's first bytes give the rack
// records (count, flags, channel counts past any room) and a few gestures;
// the rest is read as the rack's skin element by both XML back-ends. The
// rack is built, driven, drawn and written again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CSlotsContainer.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;

// Past the end of the input, reads give 0 instead of failing, so a short input still drives a
// complete run. The meaning of a byte rests on the order of the reads in Drive.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Next() { return at < size ? data[at++] : 0; }
    uint32_t Next32()
    {
        // The first byte read ends up highest: 01 02 03 04 gives 0x01020304, and an input that
        // ends after 01 02 gives 0x01020000.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Next();
        return v;
    }
};

class Host : public MISlotsContainerHost {
public:
    explicit Host(uint32_t seed) : m_seed(seed) {}
    int64_t GetRackId() override { return m_seed & 1; }
    bool IsDropHandledByHost() override { return (m_seed & 2) != 0; }
    void GetDropTarget(MCSlotsDropRecord& out, const mv::MURect<short>&) override
    {
        // Bits 2 and 3 give a value from -1 to 2 and the bits from 4 up the second field: seed
        // 0x5C gives 2 and 5, seed 0 gives -1 and 0.
        out = {static_cast<int64_t>(m_seed >> 2 & 3) - 1, static_cast<uint16_t>(m_seed >> 4)};
    }

private:
    uint32_t m_seed;
};

class Rack : public CSlotsContainer {
public:
    Rack() : CSlotsContainer(nullptr) {}
    // The rack's clock stands still unless Drive moves it, so an input that failed once meets the
    // same times when it is run again.
    uint64_t now = 0;

protected:
    uint64_t NowMicroseconds() const override { return now; }
};

// Expects a rack whose skin was already read, or refused. The head feeds 6 bytes to the host and
// the two counts, 15 to each record and 8 to each step. With a full head of 64 bytes, three
// records leave room for one whole step; from four on the step count itself reads as 0.
void Drive(Rack& rack, Bytes& in)
{
    rack.GetContainerData()->SetHost(std::make_unique<Host>(in.Next32()));
    rack.GetContainerData()->SetMaxSlotCount(in.Next());
    auto& items = rack.GetContainerData()->GetItems();
    // The record count, 0 to 39, is drawn apart from the maximum set above, so the rack may hold
    // more records than that maximum.
    items.resize(in.Next() % 40);
    for (MCSlotsContainerItemData& item : items) {
        item.fFlags = static_cast<uint16_t>(in.Next() << 8 | in.Next());
        item.fOutputs = in.Next32();
        item.fHotPlugin = in.Next32();
        // By C++17 rules the right side is evaluated first: four bytes make the level, then one
        // picks the meter.
        item.fMeters[in.Next() % 8] = static_cast<double>(in.Next32()) / 1000.0;
        item.fText = "slot";
    }
    rack.FinishCreateSelf();
    rack.SetDragTolerance((in.Next() & 1) != 0);
    std::vector<uint8_t> bytes;
    mv::mvGS::MCVectorByteSink sink(bytes);
    mv::mvGS::MCGraphicStreamBinaryWriter writer(sink, 0);
    for (uint32_t step = 0, n = in.Next() % 24; step < n; ++step) {
        mv::PluginViewManager::MCEventData e;
        e.m_x = static_cast<int16_t>(in.Next() << 8 | in.Next());
        e.m_y = static_cast<int16_t>(in.Next() << 8 | in.Next());
        e.m_button = in.Next() % 3;
        e.m_modifiers = in.Next() & 15;
        e.m_click_count = in.Next() % 5;
        switch (in.Next() % 6) {
        case 0: rack.MouseDown(e); break;
        case 1: rack.MouseDrag(e); break;
        case 2: rack.MouseUp(e); break;
        case 3: rack.MouseOver(e); break;
        case 4: rack.GetContainerData()->MarkChanged(); break;
        // A tenth of a second passes. Gestures with no such step between them happen at the same
        // instant.
        default: rack.now += 100'000; break;
        }
        // Each gesture is followed by a draw, so a state it leaves behind is met at once; clearing
        // keeps only the latest drawing.
        bytes.clear();
        rack.GetDrawInstructions(writer);
    }
    // Both back-ends write the rack, whichever one read its skin.
    pugi::xml_document out;
    rack.WriteToXML(out.append_child("SlotsContainer"));
    mv::XML::CXMLElement dom("SlotsContainer");
    rack.WriteToXML(&dom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t head = size < 64 ? size : 64;
    const std::string text(reinterpret_cast<const char*>(data) + head, size - head);
    {
        Rack rack;
        pugi::xml_document doc;
        // Text that does not parse leaves the rack without a skin, and it is driven all the same.
        if (doc.load_buffer(text.data(), text.size()))
            rack.ReadFromXML(doc.document_element());
        Bytes first{data, head};
        Drive(rack, first);
    }
    {
        Rack rack;
        mv::XML::CXMLElement dom;
        if (dom.Parse(text) == 0)
            rack.ReadFromXML(&dom);
        // A new reader starts at byte 0 again, so this rack gets the same records and gestures as
        // the first.
        Bytes first{data, head};
        Drive(rack, first);
    }
    return 0;
}
