// The shell's renderer of draw streams: its text listing of every record,
// pixels of real skin images, and streams from a hostile module (cut,
// malformed, nested without end, pointers in old-style records, random).

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <random>

#include "framework/MCGSDrawRecords.h"
#include "platform/morvalib/MCTextObject.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Returns a surface that frees itself, w pixels wide and h high. Cairo starts an image surface at
// zero, fully transparent, so a pixel that reads 0 in these tests was not drawn on. Mind the
// order: width comes first here, while MURect takes top, left, bottom, right.
Surface MakeSurface(int w, int h)
{
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), &cairo_surface_destroy);
}

// ARGB of one pixel (premultiplied, as cairo keeps it).
uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
    // Cairo may hold back drawing, so it has to be flushed before the memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The row step is the stride, which may exceed four bytes times the width. CAIRO_FORMAT_ARGB32
    // is one 32-bit number in the machine's byte order, so alpha is the top byte. Nothing checks x
    // and y: callers must stay inside the surface.
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
}

// Opens the skin's images anew for every call, so no image state passes from one call to the next.
// Without stats the caller learns only the return code.
int32_t Render(const std::vector<uint8_t>& bytes, cairo_surface_t* surface, MSGSRenderStats* stats = nullptr)
{
    MCGSResourceImages images(GUI_SKIN_RES);
    return MCGSCairoRenderer::Render(bytes.data(), bytes.size(), surface, &images, stats);
}

TEST(Renderer, ListsEveryInstructionOneALine)
{
    Stream s;
    s.writer.OpenFrame(MURect<short>(1, 2, 3, 4));
    s.writer.DrawPNG(7, 0);
    s.writer.DrawPNGScaled(8, MURect<short>(0, 0, 10, 20), 1);
    // The quotes inside the name test the escaping: the listing writes each as a backslash and a
    // quote, so that a name cannot end its own field.
    s.writer.DrawPNGScaled("icon \"x\".png", MURect<short>(0, 0, 5, 5));
    s.writer.DrawPNGAtPositionClipped(9, MCPoint2D<short>(3, -4), MURect<short>(0, 0, 6, 50), 0);
    s.writer.FillRect(MURect<short>(0, 0, 2, 2), MCRGBAColor{1, 2, 3, 4});
    s.writer.ClipRect(MURect<short>(-1, -2, 3, 4));
    // The text is four bytes, three letters and 0xFF, which is not valid UTF-8. The listing shows
    // that byte as an escape instead of passing it through.
    s.writer.DrawText(MURect<short>(0, 0, 20, 100), MCRGBAColor{24, 24, 24, 255}, 12, false, MCFourCC("hlft"),
                      "DejaVu Sans", "Mic\xFF", 4);
    s.writer.DrawSelectionBitmap(MURect<short>(0, 0, 48, 48), true);
    // The listing names this record without its two pointers, so the expected text holds no
    // addresses.
    s.writer.DrawOldStylePlugin(reinterpret_cast<const void*>(0x1234), reinterpret_cast<const void*>(0x5678));
    s.writer.CloseFrame();
    // A tag the listing has no name for still gets a line, with its tag, count and size. It comes
    // after the frame is closed, so it is not indented.
    s.writer.Record(MCFourCC("pnt2"), "abcd", 4);
    const std::string dump = MCGSCairoRenderer::Dump(s.bytes.data(), s.bytes.size());
    EXPECT_EQ(dump,
              "frame rect=1,2,3,4\n"
              "  png id=7 flags=0\n"
              "  png-scaled id=8 rect=0,0,10,20 flags=1\n"
              "  png-named \"icon \\\"x\\\".png\" rect=0,0,5,5\n"
              "  png-clipped id=9 at=3,-4 clip=0,0,6,50 flags=0\n"
              "  fill rect=0,0,2,2 color=1,2,3,4\n"
              "  clip rect=-1,-2,3,4\n"
              "  text \"Mic\\xFF\" rect=0,0,20,100 font=\"DejaVu Sans\" size=12 bold=0 color=24,24,24,255 align=hlft\n"
              "  selection rect=0,0,48,48 selected=1\n"
              "  old-style-plugin\n"
              "end-frame\n"
              "record tag=pnt2 count=1 bytes=4\n");
}

TEST(Renderer, DrawsSkinImagesInFramesScaledAndClipped)
{
    auto surface = MakeSurface(200, 40);
    Stream s;
    {
        // The frame record is opened here and closed when the block ends, so the closing brace
        // must come before rendering. The frame starts at x 10, y 10, and the positions written
        // inside it count from there.
        mvGS::MCStGSFrameStructWriter frame(s.writer, MURect<short>(10, 10, 40, 200));
        s.writer.DrawPNG(300, 0);  // 6 x 6 red
        // The clip is top 20, left 0, bottom 26, right 50 in the frame's coordinates, so of this
        // image only the first 50 columns may show.
        s.writer.DrawPNGAtPositionClipped(302, MCPoint2D<short>(0, 20), MURect<short>(20, 0, 26, 50), 0);
        s.writer.DrawPNG(mvGS::kNoImage, 0);  // a control without a picture: nothing is missing
        s.writer.DrawPNG(9999, 0);            // not in the skin
    }
    MSGSRenderStats stats;
    ASSERT_EQ(Render(s.bytes, surface.get(), &stats), 0);
    // Six records are the frame's open, four pictures and the frame's close. Records that draw
    // nothing count too.
    EXPECT_EQ(stats.m_records, 6u);
    // Only id 9999 is missing; kNoImage is a valid way to say that there is no picture.
    EXPECT_EQ(stats.m_missing_images, 1u);
    EXPECT_EQ(Pixel(surface.get(), 12, 12), 0xFFF03E3Eu);  // the clip-on image, moved by the frame
    EXPECT_EQ(Pixel(surface.get(), 5, 5), 0u);
    // In the frame this is column 45, row 22: within the 50 columns and between rows 20 and 26.
    // The next check uses column 55 of the same row.
    EXPECT_NE(Pixel(surface.get(), 10 + 45, 10 + 22), 0u);  // inside the uncovered 50
    EXPECT_EQ(Pixel(surface.get(), 10 + 55, 10 + 22), 0u);  // past it
}

TEST(Renderer, HostileStreamsDrawWhatIsWholeAndSayWhatWasNot)
{
    // Each case writes a stream, names the return code it must give and checks the counters. Only
    // streams that end too early return kRenderTruncated; malformed, unknown or missing items are
    // counted and the code stays 0.
    struct Case {
        const char* what;
        std::function<void(Stream&)> write;
        int32_t rc;
        std::function<void(const MSGSRenderStats&)> check;
    } cases[] = {
        {"cut inside a header",
         [](Stream& s) {
             // One whole record, then five zero bytes, too few for another header. The whole
             // record is still counted as drawn.
             s.writer.FillRect(MURect<short>(0, 0, 4, 4), MCRGBAColor{});
             s.bytes.resize(s.bytes.size() + 5, 0);
         },
         MCGSCairoRenderer::kRenderTruncated, [](const MSGSRenderStats& st) { EXPECT_EQ(st.m_records, 1u); }},
        {"payload longer than the stream",
         [](Stream& s) {
             s.writer.DrawPNG(300, 0);
             // Changes the header in place, after the writer has finished it, so that it announces
             // more payload than the stream holds.
             s.bytes[8] = 0xFF;
         },
         MCGSCairoRenderer::kRenderTruncated, [](const MSGSRenderStats& st) { EXPECT_TRUE(st.m_truncated); }},
        {"records shorter than their kind",
         [](Stream& s) {
             // These three records fit in the stream, but their payloads are too short for what
             // their tags need. Each is skipped and counted, and reading goes on with the next.
             s.writer.Record(mvGS::kTagFrameOpen, "ab", 2);
             s.writer.Record(mvGS::kTagText, "abc", 3);
             s.writer.Record(mvGS::kTagOldStylePlugin, "12345678", 8);
         },
         0, [](const MSGSRenderStats& st) { EXPECT_EQ(st.m_malformed, 3u); }},
        {"frames nested without end, closes without opens",
         [](Stream& s) {
             // The 100000 opens go past the depth the renderer follows, which m_too_deep shows.
             // With 100010 closes, ten have no open to match. The fill after them must still be
             // read: 100000 + 100010 + 1 gives the 200011 records expected.
             for (int i = 0; i < 100000; ++i)
                 s.writer.OpenFrame(MURect<short>(1, 1, 100, 100));
             for (int i = 0; i < 100010; ++i)
                 s.writer.CloseFrame();
             s.writer.FillRect(MURect<short>(0, 0, 4, 4), MCRGBAColor{255, 0, 0, 255});
         },
         0,
         [](const MSGSRenderStats& st) {
             EXPECT_GT(st.m_too_deep, 0u);
             EXPECT_EQ(st.m_records, 200011u);
         }},
        {"texts and names beyond any size, not UTF-8",
         [](Stream& s) {
             // 0xC3 begins a two-byte UTF-8 character and needs a continuation byte after it, so a
             // run of them has no valid character.
             std::vector<uint8_t> payload(mvGS::kTextHeaderBytes + 100000, 0xC3);
             // The numbers are 16 bits, low byte first: the rectangle is 0, 0, 32, 64, the whole
             // of the test's surface, so the text is not skipped for lack of room.
             const uint8_t header[14] = {0, 0, 0, 0, 32, 0, 64, 0, 0, 0, 0, 255, 12, 0};  // rect, colour, size 12
             std::copy(std::begin(header), std::end(header), payload.begin());
             s.writer.Data(mvGS::kTagText, static_cast<uint32_t>(payload.size()), 1, payload.data());
             std::vector<uint8_t> name(100000, '/');
             // The payload is slashes throughout, so its rectangle is made of them as well as its
             // name. No such picture is found, which counts as one missing image.
             s.writer.Data(mvGS::kTagDrawPNGNamedScaled, static_cast<uint32_t>(name.size()), 1, name.data());
         },
         0, [](const MSGSRenderStats& st) { EXPECT_EQ(st.m_missing_images, 1u); }},
        {"a named picture outside the folder",
         [](Stream& s) { s.writer.DrawPNGScaled("../../../../etc/passwd", MURect<short>(0, 0, 4, 4)); }, 0,
         [](const MSGSRenderStats& st) { EXPECT_EQ(st.m_missing_images, 1u); }},
        {"unknown tags", [](Stream& s) { s.writer.Record(0x01020304, "xyz", 3); }, 0,
         [](const MSGSRenderStats& st) { EXPECT_EQ(st.m_unknown, 1u); }},
    };
    // Each case has its own stream, surface and counters, so the exact counts hold whatever the
    // order of the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        c.write(s);
        auto surface = MakeSurface(64, 32);
        MSGSRenderStats stats;
        EXPECT_EQ(Render(s.bytes, surface.get(), &stats), c.rc);
        c.check(stats);
        // The listing reads the same bytes by its own path, so it has to get through each of these
        // streams too.
        EXPECT_FALSE(MCGSCairoRenderer::Dump(s.bytes.data(), s.bytes.size()).empty());
    }
}

TEST(Renderer, OldStylePluginRecordsArePlaceholdersWhosePointersAreNeverFollowed)
{
    Stream s;
    {
        // The frame covers x 8 to 40 and y 8 to 24. The pixel checks below take one point inside
        // it, one before its top left corner and one past its bottom right.
        mvGS::MCStGSFrameStructWriter frame(s.writer, MURect<short>(8, 8, 24, 40));
        // Pointers that lead nowhere, as any read stream may carry.
        s.writer.DrawOldStylePlugin(reinterpret_cast<const void*>(uintptr_t{0xDEAD0000}),
                                    reinterpret_cast<const void*>(uintptr_t{1}));
    }
    auto surface = MakeSurface(48, 32);
    ASSERT_EQ(Render(s.bytes, surface.get()), 0);
    EXPECT_NE(Pixel(surface.get(), 20, 15), 0u);  // the placeholder fills the frame
    EXPECT_EQ(Pixel(surface.get(), 4, 4), 0u);
    EXPECT_EQ(Pixel(surface.get(), 44, 28), 0u);
    EXPECT_EQ(s.Lines().at(1), "old-style-plugin");
}

TEST(Renderer, RandomStreamsOfEveryKindOfRecord)
{
    const uint32_t tags[] = {
        mvGS::kTagDrawPNG,  mvGS::kTagDrawPNGScaled,   mvGS::kTagDrawPNGNamedScaled, mvGS::kTagDrawPNGAtPositionClipped,
        mvGS::kTagFillRect, mvGS::kTagClipRect,        mvGS::kTagFrameOpen,          mvGS::kTagFrameClose,
        mvGS::kTagText,     mvGS::kTagSelectionBitmap, mvGS::kTagOldStylePlugin,     0x70746E32};
    // A fixed seed gives the same sequence with every standard library, so a failing round can be
    // repeated.
    std::mt19937 random(20261227);
    auto surface = MakeSurface(64, 64);
    // The images and the surface serve all rounds, unlike in the Render helper, so whatever one
    // stream leaves behind is met by the next.
    MCGSResourceImages images(GUI_SKIN_RES);
    for (int round = 0; round < 1500; ++round) {
        Stream s;
        const int records = static_cast<int>(random() % 40);
        for (int r = 0; r < records; ++r) {
            std::vector<uint8_t> payload(random() % 64);
            for (uint8_t& b : payload)
                b = static_cast<uint8_t>(random());
            // Ids of the skin now and then, so that real images are drawn.
            if (payload.size() >= 2 && random() % 2 == 0) {
                // Gives ids 300 to 305, stored low byte first: 300 is 0x012C, so payload[0] is
                // 0x2C and payload[1] is 0x01.
                const uint16_t id = static_cast<uint16_t>(300 + random() % 6);
                payload[0] = static_cast<uint8_t>(id);
                payload[1] = static_cast<uint8_t>(id >> 8);
            }
            // The tag is drawn independently of the payload, whose 0 to 63 bytes may be too short
            // or too long for it.
            s.writer.Data(tags[random() % std::size(tags)], static_cast<uint32_t>(payload.size()), 1, payload.data());
        }
        // About one stream in four is cut at a random byte. The check for an empty stream also
        // keeps the remainder below from dividing by zero.
        if (random() % 4 == 0 && !s.bytes.empty())
            s.bytes.resize(random() % s.bytes.size());
        const int32_t rc = MCGSCairoRenderer::Render(s.bytes.data(), s.bytes.size(), surface.get(), &images);
        // Random bytes may end early but must not produce any other code. What was malformed
        // inside the stream does not show here.
        ASSERT_TRUE(rc == 0 || rc == MCGSCairoRenderer::kRenderTruncated) << rc;
        (void)MCGSCairoRenderer::Dump(s.bytes.data(), s.bytes.size());
    }
}

TEST(Renderer, RefusesWhatIsNoImageSurface)
{
    Stream s;
    s.writer.DrawPNG(300, 0);
    // The stream is valid, so the code can only come from the null surface.
    EXPECT_EQ(MCGSCairoRenderer::Render(s.bytes.data(), s.bytes.size(), nullptr, nullptr),
              MCGSCairoRenderer::kRenderBadSurface);
    auto surface = MakeSurface(4, 4);
    // A null stream counts as empty whatever length is given with it, and the images may be null
    // as well.
    EXPECT_EQ(MCGSCairoRenderer::Render(nullptr, 100, surface.get(), nullptr), 0);
}

}  // namespace

namespace {

// A fitted name stays inside its width in the picture: the renderer draws
// with the font the text object measured with.
TEST(Renderer, TextIsDrawnNoWiderThanItWasMeasured)
{
    for (const char* text : {"Dely", "Mic Stmp", "Frq Frequency", "WWWW", "iiii"}) {
        SCOPED_TRACE(text);
        PluginViewManager::MCTextObject object;
        object.SetText(text);
        const uint16_t width = object.GetTextWidth(text);
        ASSERT_GT(width, 0);
        // The rectangle and the surface are 40 pixels wider than the text, so text drawn too wide
        // shows up as ink and is not cut off at the edge.
        object.SetRect(MURect<short>(0, 0, 20, static_cast<short>(width + 40)));
        object.SetColor(MCRGBAColor{255, 255, 255, 255});
        Stream s;
        object.GetDrawInstructions(s.writer);
        auto surface = MakeSurface(width + 40, 20);
        ASSERT_EQ(Render(s.bytes, surface.get()), 0);
        // Stays -1 if nothing is drawn, which fails the first check below. Columns are visited
        // from left to right, so the last one stored is the rightmost with any alpha.
        int inkRight = -1;
        for (int x = 0; x < width + 40; ++x)
            for (int y = 0; y < 20; ++y)
                if ((Pixel(surface.get(), x, y) >> 24) > 0)
                    inkRight = x;
        EXPECT_GT(inkRight, width / 2);
        // Allows a little ink past the measured width: for a width of 30 the rightmost ink may be
        // in column 31, though the picture has 70 columns. The check before it makes sure that a
        // blank or nearly blank picture does not pass.
        EXPECT_LE(inkRight, width + 1);
    }
}

}  // namespace
