#pragma once
// What the rack tests share: the test skin's rack element, a rack that runs
// on a clock of the test's own, a host that writes down what the rack asks
// of it, and gestures in window coordinates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "gui/CSlotsContainer.h"
#include "tests/gui/GuiTestSupport.h"

namespace gui_test {

// A slot is 180 x 52: image, name over it, bypass on its right, left and
// right meters below, up to 12 narrow channel meters on the right, and an
// arrow button on the left.
inline std::string SlotControlSkin()
{
    std::string channels;
    for (int c = 0; c < 12; ++c)
        channels += "<SlotVUChannel ID=\"" + std::to_string(c) + "\"><Image Type=\"SignalImage\" ResID=\"304\"/>" +
                    "<Image Type=\"SignalBK\" ResID=\"305\"/><SignalRect>36 " + std::to_string(124 + 4 * c) + " 50 " +
                    std::to_string(127 + 4 * c) + "</SignalRect><Direction>vertical</Direction></SlotVUChannel>";
    std::string images;
    for (int i = 0; i < 75; ++i) {
        static const char* const kTypes[] = {"SlotSelectedImage",        "SlotIdleImage",
                                             "SlotBypassImage",          "SlotHoveringForDuplicationImage",
                                             "SlotHoveringForMoveImage", "SlotHoveringForMoveBypassImage",
                                             "SlotUnavailableImage",     "SlotErrorImage",
                                             "SlotDisabledImage",        nullptr,
                                             "SlotDropZoneImage"};
        if (i < 11 && kTypes[i] != nullptr)
            images += std::string("<Image Type=\"") + kTypes[i] + "\" ResID=\"" + std::to_string(100 + i) + "\"/>";
    }
    return "<SlotControl><ControlRect>0 0 52 180</ControlRect>"
           "<SlotArrowButton><Image Type=\"Pushed\" ResID=\"600\"/><Image Type=\"Released\" ResID=\"601\"/>"
           "<ControlRect>12 0 24 12</ControlRect></SlotArrowButton>"
           "<SlotImage><ControlRect>2 10 34 170</ControlRect>" +
           images +
           "</SlotImage>"
           "<SlotText><ControlRect>8 18 28 140</ControlRect><Font><Color>235 235 235 255</Color></Font></SlotText>"
           "<SlotBypass><ControlRect>10 148 26 164</ControlRect><Image Type=\"Pushed\" ResID=\"200\"/>"
           "<Image Type=\"Released\" ResID=\"201\"/><Image Type=\"Automated\" ResID=\"202\"/>"
           "<Image Type=\"HasSideChain\" ResID=\"203\"/></SlotBypass>"
           "<SlotVULeft><SignalRect>37 20 43 120</SignalRect><Image Type=\"ClipOn\" ResID=\"300\"/>"
           "<Image Type=\"SignalImage\" ResID=\"302\"/><Image Type=\"SignalBK\" ResID=\"303\"/></SlotVULeft>"
           "<SlotVURight><SignalRect>44 20 50 120</SignalRect><Image Type=\"ClipOn\" ResID=\"300\"/>"
           "<Image Type=\"SignalImage\" ResID=\"302\"/><Image Type=\"SignalBK\" ResID=\"303\"/></SlotVURight>" +
           channels + "</SlotControl>";
}

// A rack element: rectangle, direction ("vertical": columns of 8) and extras.
inline std::string RackSkin(const char* rect, const char* direction, const std::string& extra = "")
{
    return std::string("<SlotsContainer><ControlRect>") + rect + "</ControlRect><Direction>" + direction +
           "</Direction>" + SlotControlSkin() + extra + "</SlotsContainer>";
}

// What the rack asks of its host, one line each.
class RackHost : public MISlotsContainerHost {
public:
    std::vector<std::string>& log;
    int64_t rackId = 0;
    bool recordUndo = true;
    bool dropHandled = false;
    MCSlotsDropRecord dropTarget;  // answered by GetDropTarget

    explicit RackHost(std::vector<std::string>& l) : log(l) {}

    int32_t MovePlugin(const MCSlotsDropRecord& s, const MCSlotsDropRecord& t) override
    {
        log.push_back("move " + std::to_string(s.m_position) + " " + std::to_string(t.m_position));
        return 0;
    }
    void DuplicatePlugin(const MCSlotsDropRecord& s, const MCSlotsDropRecord& t) override
    {
        log.push_back("copy " + std::to_string(s.m_position) + " " + std::to_string(t.m_position));
    }
    void SlotReleased(uint32_t p) override { log.push_back("released " + std::to_string(p)); }
    void SetUndoStepName(const char* name) override { log.push_back(std::string("undo ") + name); }
    void AddUndoStep(int32_t v, int32_t code) override
    {
        log.push_back("step " + std::to_string(v) + " " + std::to_string(code));
    }
    bool ShouldRecordUndo(int32_t) override { return recordUndo; }
    void ToggleBypass(uint32_t p) override { log.push_back("bypass " + std::to_string(p)); }
    bool BypassPressed(uint32_t) override { return true; }
    void SelectSlot(uint32_t p, bool, bool) override { log.push_back("select " + std::to_string(p)); }
    void ArrowPressed(uint32_t p, int32_t code) override
    {
        log.push_back("arrow " + std::to_string(p) + " " + std::to_string(code));
    }
    int64_t GetRackId() override { return rackId; }
    void GetDropTarget(MCSlotsDropRecord& out, const mvMorvaV14_0_83_84::MURect<short>&) override { out = dropTarget; }
    bool IsDropHandledByHost() override { return dropHandled; }
    std::unique_ptr<MISlotsContainerHost> Clone(MCSlotsContainerData&) override
    {
        return std::make_unique<RackHost>(log);
    }
};

// A rack whose clock the test moves.
template <typename Base = CSlotsContainer>
class ClockedRack : public Base {
public:
    uint64_t now = 1'000'000;

    ClockedRack() : Base(nullptr) {}
    void Advance(uint64_t ms) { now += ms * 1000; }

protected:
    uint64_t NowMicroseconds() const override { return now; }
};

template <typename Rack>
void LoadRack(Rack& rack, const std::string& skin)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(skin.c_str()));
    rack.ReadFromXML(doc.document_element());
}

// Records for count slots, each holding a plug-in named "P<k>" with 2 outputs.
inline void FillRecords(MCSlotsContainerData& data, uint32_t count)
{
    data.GetItems().assign(count, MCSlotsContainerItemData{});
    for (uint32_t k = 0; k < count; ++k) {
        MCSlotsContainerItemData& item = data.GetItems()[k];
        item.fText = ("P" + std::to_string(k)).c_str();
        item.fFlags = MCSlotsContainerItemData::kHoldsPlugin;
        item.fOutputs = 2;
    }
}

inline MCEventData At(int x, int y, uint32_t modifiers = 0)
{
    return Event(static_cast<int16_t>(x), static_cast<int16_t>(y), SlotEvent::kFirstButton, modifiers, 1);
}

// A press at from, moves in steps of at most 4 pixels, a release at to.
template <typename Rack>
void Drag(Rack& rack, int fx, int fy, int tx, int ty, uint32_t modifiers = 0)
{
    auto down = At(fx, fy, modifiers);
    rack.MouseDown(down);
    int x = fx, y = fy;
    while (x != tx || y != ty) {
        x += std::max(-4, std::min(4, tx - x));
        y += std::max(-4, std::min(4, ty - y));
        auto move = At(x, y, modifiers);
        rack.MouseDrag(move);
    }
    auto up = At(tx, ty, modifiers);
    rack.MouseUp(up);
}

}  // namespace gui_test
