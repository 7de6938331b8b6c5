// Pictures of a rack of four slots: at rest, with one slot selected, one
// bypassed and one that failed to load; and while slot 0 is dragged over
// slot 2, which shows the drop zone under the picture.

#include <gtest/gtest.h>

#include "tests/gui/PictureSupport.h"
#include "tests/gui/RackTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

TEST(RackPictures, RackAtRestAndWhileASlotIsDragged)
{
    using Item = MCSlotsContainerItemData;
    ClockedRack<> rack;
    LoadRack(rack, RackSkin("0 0 208 180", "vertical"));
    std::vector<std::string> log;
    rack.GetContainerData()->SetHost(std::make_unique<RackHost>(log));
    MCSlotsContainerData& data = *rack.GetContainerData();
    FillRecords(data, 4);
    const char* names[] = {"Microphone Stomp", "Frequency Shifter", "Delay", "Mix 10"};
    for (uint32_t k = 0; k < 4; ++k) {
        Item& item = data.GetItems()[k];
        item.fText = names[k];
        item.fOutputs = k + 1;
        for (uint32_t c = 0; c < 4; ++c)
            item.fMeters[c] = 0.2 * (k + c + 1);
    }
    data.GetItems()[1].fFlags |= Item::kSelected;
    data.GetItems()[2].fFlags |= Item::kBypassed;
    data.GetItems()[3].fFlags |= Item::kLoadFailure;
    data.GetItems()[3].fClips[0] = 1;
    data.SetMaxSlotCount(8);
    rack.FinishCreateSelf();

    const auto picture = [&](const char* golden) {
        Stream s;
        s.writer.FillRect(MURect<short>(0, 0, 208, 180), MCRGBAColor{28, 30, 34, 255});
        rack.GetDrawInstructions(s.writer);
        Surface surface = Render(s, 180, 208);
        ExpectMatchesGolden(surface.get(), golden);
    };
    picture("rack_at_rest.png");

    auto down = At(90, 20);
    rack.MouseDown(down);
    for (int y : {26, 40, 60, 80, 100, 120}) {
        auto move = At(100, y);
        rack.MouseDrag(move);
    }
    ASSERT_TRUE(rack.IsDragging());
    picture("rack_dragging.png");
    EXPECT_EQ(rack.GetSlotControl(2)->GetState() & CBaseSlotControl::kDropHighlight, CBaseSlotControl::kDropHighlight);
}

}  // namespace
