// Pictures: the knob at three values and a slot in its states, drawn as a
// slot control draws its sub-controls (each in a frame at its rectangle),
// rendered by the shell's renderer from the test skin's images and compared
// with the goldens under golden/ pixel by pixel. MORVA_UPDATE_GOLDENS=1
// writes the goldens instead. And gui-draw through the real mp-shell.

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "gui/CRotationKnobStudio.h"
#include "gui/CSlotBypass.h"
#include "gui/CSlotImage.h"
#include "gui/CSlotText.h"
#include "gui/CSlotVU.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "tests/ShellLines.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PictureSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;
namespace fs = std::filesystem;

namespace {

// An algorithm with a single parameter at index 0, linear from 0.0 to 1.0. The ControlID="0" in
// the knob's XML refers to it, so both indexes must change together.
class KnobAlg : public cALGORITHM {
public:
    KnobAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM level;
        level.m_name = "Level";
        level.SetScaleLin(0.0, 1.0);
        AddParam(level);
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

TEST(Pictures, KnobAtThreeValues)
{
    // The declaration order matters: the knob holds a pointer to the window, and the window one to
    // the algorithm. Locals are destroyed in reverse, so neither pointer outlives its target.
    KnobAlg alg;
    CStandardGUI_X gui(nullptr, "Primary");
    gui.InitGui(&alg, MCResKey("GUIXML", 1000));
    CRotationKnobStudio knob(&gui);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<Knob ControlID="0"><ControlRect>0 0 48 48</ControlRect>
        <Image ResID="400" SequenceSteps="64"/></Knob>)"));
    knob.ReadFromXMLWithAlg(doc.document_element());
    knob.FinishCreate();
    // Each value has a golden of its own: knob_0.png, knob_500.png and knob_1000.png. The trace
    // adds the value to a failure's message.
    for (int value : {0, 500, 1000}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(alg.SetControllerValue(0, value), 0);
        // Nothing else in the loop tells the knob that the controller value changed, so this comes
        // between the setting and the drawing.
        knob.UpdatePointer();
        // A fresh stream per value keeps the earlier drawings out of this picture.
        Stream s;
        knob.GetDrawInstructions(s.writer);
        Surface picture = Render(s, 48, 48);
        ExpectMatchesGolden(picture.get(), "knob_" + std::to_string(value) + ".png");
    }
}

// One slot as a slot control lays it out: image, name over it, bypass on
// its right, left and right meters below.
struct SlotPicture {
    static constexpr short kWidth = 180;
    static constexpr short kHeight = 52;

    // Declared before the controls because they take its address: members are built in this order
    // and destroyed in reverse, so the slot outlives them.
    TestSlot slot;
    CSlotImage image{nullptr, &slot};
    CSlotText name{nullptr, &slot};
    CSlotBypass bypass{nullptr, &slot};
    CSlotVU left{nullptr, &slot};
    CSlotVU right{nullptr, &slot};

    // Rectangles are top, left, bottom, right, relative to the row. The image at (2, 10, 34, 170)
    // is thus 160 wide and 32 high, and the meters at 37 to 43 and 44 to 50 fit below it within
    // the 52 of kHeight.
    SlotPicture()
    {
        SlotImageLayout il;
        for (size_t i = 0; i < SlotImageLayout::kNumImages; ++i)
            il.m_image_ids[i] = static_cast<uint16_t>(100 + i);
        il.m_rect = MURect<short>(2, 10, 34, 170);
        image.InitFromTemplate(il);
        SlotTextLayout tl;
        tl.m_rect = MURect<short>(8, 18, 28, 140);
        tl.m_color = MCRGBAColor{235, 235, 235, 255};
        name.InitFromTemplate(tl);
        SlotBypassLayout bl;
        for (size_t i = 0; i < SlotBypassLayout::kNumLooks; ++i)
            bl.m_image_ids[i] = static_cast<uint16_t>(200 + i);
        bl.m_rect = MURect<short>(10, 148, 26, 164);
        bypass.InitFromTemplate(bl);
        SlotVULayout vl;
        vl.m_clip_on_id = 300, vl.m_clip_off_id = 301, vl.m_signal_id = 302, vl.m_background_id = 303;
        vl.m_signal_rect = MURect<short>(37, 40, 43, 140);
        left.InitFromTemplate(vl);
        // The right meter reuses the left one's image ids and differs only in its rectangle, one
        // pixel further down, and its channel.
        vl.m_signal_rect = MURect<short>(44, 40, 50, 140);
        right.InitFromTemplate(vl);
        right.SetChannel(1);
    }

    // The row frame lasts for the whole call and each control's frame for one pass of the loop, so
    // control rectangles nest in the row. With top 104, the image's top edge at 2 lands at 106.
    void Draw(mvGS::MCGraphicStreamBinaryWriter& w, short top)
    {
        mvGS::MCStGSFrameStructWriter row(w, MURect<short>(top, 0, static_cast<short>(top + kHeight), kWidth));
        // Drawing order is stacking order: the name and the bypass lie inside the image's
        // rectangle, so the image must come first.
        for (CControl* c : std::initializer_list<CControl*>{&image, &name, &bypass, &left, &right}) {
            mvGS::MCStGSFrameStructWriter frame(w, c->GetDrawableRect());
            c->GetDrawInstructions(w);
        }
    }
};

TEST(Pictures, SlotInItsStates)
{
    // The clip flag applies to the left meter only; the right one is always set without it. The
    // level 1.5 tests a value above 1.0.
    struct Row {
        const char* name;
        uint32_t state;
        uint32_t flags;
        double leftLevel, rightLevel;
        bool clip;
    } rows[] = {
        {"Microphone Stomp", 0, 0, 0.5, 0.3, false},
        {"Frequency Frequency", 0, 1024, 0.8, 0.75, false},
        {"Delay", 0, 1, 0.0, 0.0, false},
        {"Mix 10", 0, 4, 0.2, 0.2, false},
        {"Compressor", 0, 256 | 16, 1.5, 0.95, true},
        {"", 4 | 8, 0, 0.0, 0.0, false},
    };
    Stream s;
    // The background goes in first so that the rows paint over it. The 6 here and in the Render
    // call must match the number of rows: 6 times 52 gives a picture 312 high.
    s.writer.FillRect(MURect<short>(0, 0, 6 * SlotPicture::kHeight, SlotPicture::kWidth), MCRGBAColor{28, 30, 34, 255});
    short top = 0;
    for (const Row& r : rows) {
        // A new slot and controls per row, so no state, flags or meter level carries over from the
        // row before.
        SlotPicture p;
        p.slot.SetState(r.state);
        p.slot.Record().fFlags = r.flags;
        p.slot.SetMeter(0, r.leftLevel, r.clip);
        p.slot.SetMeter(1, r.rightLevel, false);
        p.name.SetSlotDisplayName(r.name);
        p.Draw(s.writer, top);
        top = static_cast<short>(top + SlotPicture::kHeight);
    }
    Surface picture = Render(s, SlotPicture::kWidth, 6 * SlotPicture::kHeight);
    ExpectMatchesGolden(picture.get(), "slot_states.png");
}

TEST(Pictures, GuiDrawWritesThePictureAndTheListingThroughTheShell)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("gui_draw_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string png = (dir / "gui.png").string(), txt = (dir / "gui.txt").string();
    const std::string home = (dir / "home").string();
    // Home and cache point into the temporary folder, away from the user's own data. Quoting keeps
    // the command list one argument; otherwise the outer shell would split it at the semicolons.
    const std::string command =
        "MORVA_HOME=" + home + " MORVA_CACHE=" + home + "/cache " + MP_SHELL_PATH + " --module " PRODUCT_MODULE " -c " +
        shell_lines::Quote("create; gui-create; gui-draw " + png + "; gui-draw " + txt) + " 2>/dev/null";
    const shell_lines::Printed printed = shell_lines::RunLine(command);
    ASSERT_EQ(printed.exitCode, 0) << printed.text;
    const std::vector<nlohmann::json>& lines = printed.lines;
    // One line per command, so index 2 is the picture's answer and 3 the listing's. The assertion
    // guards the indexing below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2]["rc"], 0);
    EXPECT_EQ(lines[2]["width"], 820);
    EXPECT_EQ(lines[2]["height"], 520);
    EXPECT_EQ(lines[3]["rc"], 0);
    // The listing has one line per record of the drawing, so both outputs must agree on the count.
    EXPECT_EQ(lines[3]["lines"], lines[2]["records"]);
    Surface picture(cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    // Cairo reports a missing or broken file through the surface's status, not a null pointer.
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 820);
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 520);
    EXPECT_TRUE(fs::exists(txt));
    fs::remove_all(dir);
}

}  // namespace
