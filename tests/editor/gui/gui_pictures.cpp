// The editor's window as its pieces draw it: the slot view with a three-slot
// rack and its wires beside the graph of a law, rendered by the shell's
// renderer from the GUI tests' skin images and compared with the golden
// under golden/ pixel by pixel. MORVA_UPDATE_GOLDENS=1 writes the golden.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include "editor/CArtist2SlotsContainer.h"
#include "editor/DrawLinkLawGraph.h"
#include "framework/MCGSDrawRecords.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "tests/GoldenPicture.h"
#include "tests/editor/gui/gui_EditorTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace editor_gui_test;
namespace fs = std::filesystem;

namespace {

using Rect = MURect<short>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

void ExpectMatchesGolden(cairo_surface_t* actual, const std::string& name)
{
    golden_picture::ExpectMatches(actual, EDITOR_GUI_GOLDEN_DIR, name);
}

TEST(EditorPictures, ThreeSlotRackBesideTheGraphOfALaw)
{
    constexpr short kWidth = 1300, kHeight = 400;
    TestEditor editor;
    editor.Add("Gain", Rect(60, 60, 120, 220));
    editor.Add("Compressor", Rect(60, 300, 120, 460));
    editor.Add("Stereo Width", Rect(220, 180, 280, 340)).SetSlotName("Lead");
    editor.AddSummers();
    for (auto& slot : editor.slots) {
        slot->ResizeInputChannels(2);
        slot->ResizeOutputChannels(2);
        for (uint32_t c = 0; c < 2; ++c) {
            slot->SetInputChannel(c, c);
            slot->SetOutputChannel(c, c);
        }
    }
    editor.slots[0]->GetArtistInputs() = {{-10, 0}, {-10, 1}};
    editor.slots[1]->GetArtistInputs() = {{0, 0}, {0, 1}};
    editor.slots[2]->GetArtistInputs() = {{1, 0}, {1, 1}};
    editor.summers[0]->GetArtistInputs()[0] = {2, 0};
    editor.summers[1]->GetArtistInputs()[0] = {2, 1};
    CStandardGUI_X gui(nullptr, "Artist_Editor2SecondaryGUI");
    CArtist2SlotsContainer view(&gui, &editor);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kViewSkin));
    view.ReadFromXMLWithAlgSelf(doc.document_element());
    view.SetDrawableRect(Rect(0, 0, kHeight, 700));
    view.FinishCreateSelf();

    DrawLinkLawGraph graph(nullptr);
    graph.SetGraphColor(MCRGBAColor{255, 200, 60, 255});
    graph.TextObject().SetColor(MCRGBAColor{220, 220, 220, 255});
    graph.SetDrawableRect(Rect(20, 730, 380, 1280));
    graph.UpdateLayout();
    graph.fResetBox = Rect(312, 735, 357, 815);
    graph.fAddMarkerBox = Rect(350, 900, 378, 1000);
    graph.fXValueBox = Rect(350, 1010, 378, 1130);
    graph.fYValueBox = Rect(350, 1140, 378, 1270);
    graph.SetTitle("Drive -> Gain: Input Gain");
    for (const char* t : {"0", "2.5", "5", "7.5", "10"})
        graph.fXLabels.push_back({{}, t});
    for (const char* t : {"-24 dB", "12 dB"})
        graph.fYLabels.push_back({{}, t});
    graph.LayoutAxisLabels();
    graph.fCurvePoints = {{0, 0}, {250, 500}, {600, 700}, {1000, 1000}};
    graph.fPointLabels = {"0 | -24", "2.5 | -6", "6 | 1.2", "10 | 12"};
    graph.fHoveredPoint = 2;

    Stream s;
    s.writer.FillRect(Rect(0, 0, kHeight, kWidth), MCRGBAColor{24, 26, 30, 255});
    ASSERT_EQ(view.GetDrawInstructions(s.writer), 0);
    {
        // As the window's graph control frames it: room above for the top Y
        // label and right of the plot for the last X label.
        Rect frameRect = graph.GetDrawableRect();
        graph.fRoomAbove = static_cast<short>(graph.TextHeight() / 2 + 2);
        frameRect.top = static_cast<short>(frameRect.top - graph.fRoomAbove);
        frameRect.right = static_cast<short>(frameRect.right + 20);
        mvGS::MCStGSFrameStructWriter frame(s.writer, frameRect);
        ASSERT_EQ(graph.GetDrawInstructions(s.writer), 0);
    }
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), &cairo_surface_destroy);
    MCGSResourceImages images(EDITOR_GUI_SKIN_RES);
    MSGSRenderStats stats;
    ASSERT_EQ(MCGSCairoRenderer::Render(s.bytes.data(), s.bytes.size(), surface.get(), &images, &stats), 0);
    EXPECT_EQ(stats.m_missing_images, 0u);
    ExpectMatchesGolden(surface.get(), "editor_rack_and_graph.png");
}

// Line and wire-rectangle records come from children's streams too: cut,
// padded, with widths that are no number, and more lines than a record may
// hold, they render without failing and are listed as they are.
TEST(EditorPictures, HostileLineRecordsRenderWithoutFailing)
{
    Stream s;
    const float widths[] = {std::numeric_limits<float>::quiet_NaN(), -3.0f, 1e30f};
    for (float w : widths) {
        const mvGS::MCGSLine line{{0, 0}, {32767, -32768}, {255, 0, 0, 255}};
        s.writer.DrawLines(&line, 1, w);
        s.writer.DrawWireRect(Rect(-5, -5, 32767, 32767), w, 0, MCRGBAColor{0, 255, 0, 255});
    }
    s.writer.DrawLines(nullptr, 5, 1.0f);
    std::vector<mvGS::MCGSLine> many(mvGS::kMaxLinesPerRecord + 10);
    s.writer.DrawLines(many.data(), many.size(), 1.0f);
    const uint8_t cut[3] = {1, 2, 3};
    s.writer.Data(mvGS::kTagLines, 3, 1, cut);
    const uint8_t odd[4 + 12 + 5] = {};
    s.writer.Data(mvGS::kTagLines, sizeof odd, 1, odd);
    s.writer.Data(mvGS::kTagWireRect, 8, 1, odd);
    ASSERT_EQ(s.writer.GetResult(), 0);

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64), &cairo_surface_destroy);
    MSGSRenderStats stats;
    EXPECT_EQ(MCGSCairoRenderer::Render(s.bytes.data(), s.bytes.size(), surface.get(), nullptr, &stats), 0);
    EXPECT_EQ(stats.m_malformed, 2u);
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "lines width=nan 0,0-32767,-32768@255,0,0,255");
    EXPECT_EQ(lines[6], "lines width=1");
    EXPECT_EQ(std::count(lines[7].begin(), lines[7].end(), '@'), static_cast<long>(mvGS::kMaxLinesPerRecord));
    EXPECT_EQ(lines[8], "malformed tag=line bytes=3");
    EXPECT_EQ(lines[9], "lines width=0 0,0-0,0@0,0,0,0");  // the padding after the last whole line is left
}

}  // namespace
