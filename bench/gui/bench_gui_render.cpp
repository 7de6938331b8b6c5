// Rendering the draw stream of a full rack window (820 x 520: sixteen slots
// with image, name, bypass and two meters, four knobs) against one blit of
// an opaque image of the window's size (a plain copy). Prints the stream per
// instruction and the whole window as ratios to the blit.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <memory>

#include "bench/BenchRatio.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CBaseSlotControl.h"
#include "gui/CSlotBypass.h"
#include "gui/CSlotImage.h"
#include "gui/CSlotText.h"
#include "gui/CSlotVU.h"
#include "platform/shell/MCGSCairoRenderer.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Builds one draw stream in memory by driving the slot controls themselves, then times replaying
// it through the cairo renderer and, separately, copying a surface of the same size. The stream is
// written once, on first use, and shared: the render benchmark replays its bytes and main divides
// by its instruction count. The two times reach main through the reporter under their benchmark
// names, so ratios are printed only when both benchmarks ran.
constexpr int kWidth = 820;
constexpr int kHeight = 520;

// The rack and the controls live only inside the constructor; what stays is the encoded stream and
// its record count, which nothing changes afterwards.
struct Window {
    std::vector<uint8_t> bytes;
    size_t instructions = 0;

    Window()
    {
        mvGS::MCVectorByteSink sink(bytes);
        mvGS::MCGraphicStreamBinaryWriter w(sink, 0);
        MCSlotsContainerData rack;
        // Sized before the loop takes references to its records and hands its address to the
        // controls.
        rack.GetItems().resize(16);
        w.FillRect(MURect<short>(0, 0, kHeight, kWidth), MCRGBAColor{28, 30, 34, 255});
        const char* names[] = {"Microphone Stomp", "Frequency Shifter", "Delay", "Mix 10"};
        for (uint32_t slot = 0; slot < 16; ++slot) {
            MCSlotsContainerItemData& record = rack.GetItems()[slot];
            // Slots 0, 5, 10 and 15 carry the flag, the others none.
            record.fFlags = slot % 5 == 0 ? 1024 : 0;
            // The two channels lie one step of 0.05 apart and the pattern wraps at 16: slot 15
            // gets 0.85 and 0.1.
            for (uint32_t c = 0; c < 2; ++c)
                record.fMeters[c] = 0.1 + 0.05 * ((slot + c) % 16);
            CSlotControl control(nullptr, nullptr, &rack);
            control.SetPosition(slot);
            CSlotImage image(nullptr, &control);
            CSlotText text(nullptr, &control);
            CSlotBypass bypass(nullptr, &control);
            CSlotVU left(nullptr, &control), right(nullptr, &control);
            SlotImageLayout il;
            for (size_t i = 0; i < SlotImageLayout::kNumImages; ++i)
                il.m_image_ids[i] = static_cast<uint16_t>(100 + i);
            // The order is top, left, bottom, right. The rects of the controls are the same for
            // every slot; only the row frame differs.
            il.m_rect = MURect<short>(2, 10, 34, 170);
            image.InitFromTemplate(il);
            SlotTextLayout tl;
            tl.m_rect = MURect<short>(8, 18, 28, 140);
            text.InitFromTemplate(tl);
            text.SetSlotDisplayName(names[slot % 4]);
            SlotBypassLayout bl;
            for (size_t i = 0; i < SlotBypassLayout::kNumLooks; ++i)
                bl.m_image_ids[i] = static_cast<uint16_t>(200 + i);
            bl.m_rect = MURect<short>(10, 148, 26, 164);
            bypass.InitFromTemplate(bl);
            SlotVULayout vl;
            vl.m_clip_on_id = 300, vl.m_signal_id = 302, vl.m_background_id = 303;
            vl.m_signal_rect = MURect<short>(37, 40, 43, 140);
            left.InitFromTemplate(vl);
            vl.m_signal_rect = MURect<short>(44, 40, 50, 140);
            right.InitFromTemplate(vl);
            right.SetChannel(1);
            // Two columns of eight: slot 9 is row 1 of column 1, so top = 4 + 56 = 60 and x = 4 +
            // 190 = 194. A row is 52 high, so the last one ends at 448, above the knobs at 460.
            const short top = static_cast<short>(4 + (slot % 8) * 56);
            const short x = static_cast<short>(4 + (slot / 8) * 190);
            // Lives to the end of this slot's iteration, so the frames of the five controls are
            // written while it is open.
            mvGS::MCStGSFrameStructWriter row(
                w, MURect<short>(top, x, static_cast<short>(top + 52), static_cast<short>(x + 180)));
            // The list order is the drawing order: the image comes first and the text, bypass and
            // meters land on top of it.
            for (CControl* c : std::initializer_list<CControl*>{&image, &text, &bypass, &left, &right}) {
                mvGS::MCStGSFrameStructWriter frame(w, c->GetDrawableRect());
                c->GetDrawInstructions(w);
            }
        }
        for (int k = 0; k < 4; ++k) {
            mvGS::MCStGSFrameStructWriter frame(
                w, MURect<short>(460, static_cast<short>(420 + 60 * k), 508, static_cast<short>(468 + 60 * k)));
            w.DrawPNG(static_cast<uint16_t>(400 + 20 * k), 0);
        }
        // Counting by reading the stream back includes the records the controls and frames wrote
        // themselves, not just the calls made here.
        mvGS::MCGraphicStreamReader reader(bytes.data(), bytes.size());
        for (mvGS::MSGraphicStreamRecord r; reader.Next(r);)
            ++instructions;
    }
};

// Built on the first call, which the render benchmark makes before its timed loop.
Window& TheWindow()
{
    static Window window;
    return window;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

void BM_RenderRackWindow(benchmark::State& state)
{
    Window& window = TheWindow();
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), &cairo_surface_destroy);
    MCGSResourceImages images(GUI_SKIN_RES);
    // Loaded once, as a window that draws again and again has them.
    MCGSCairoRenderer::Render(window.bytes.data(), window.bytes.size(), surface.get(), &images);
    for (auto _ : state) {
        const int32_t rc = MCGSCairoRenderer::Render(window.bytes.data(), window.bytes.size(), surface.get(), &images);
        benchmark::DoNotOptimize(rc);
    }
    state.counters["instructions"] = static_cast<double>(window.instructions);
}
BENCHMARK(BM_RenderRackWindow);

void BM_BlitWindow(benchmark::State& state)
{
    // The source is created and painted before the loop, so only the copy is timed.
    Surface source(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), &cairo_surface_destroy);
    Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), &cairo_surface_destroy);
    cairo_t* fill = cairo_create(source.get());
    cairo_set_source_rgb(fill, 0.2, 0.4, 0.6);
    cairo_paint(fill);
    cairo_destroy(fill);
    for (auto _ : state) {
        // A plain copy of the pixels (OVER of a translucent image would blend
        // every pixel, several copies' worth of work).
        cairo_t* cr = cairo_create(target.get());
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Finishes any pending drawing on the target inside the timed iteration.
        cairo_surface_flush(target.get());
    }
}
BENCHMARK(BM_BlitWindow);

}  // namespace

int main(int argc, char** argv)
{
    // Asked before Initialize, which removes the benchmark flags it recognises from argv.
    const bool filtered = morva_bench::IsFiltered(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    morva_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto render = reporter.times.find("BM_RenderRackWindow");
    const auto blit = reporter.times.find("BM_BlitWindow");
    // A benchmark left out by a filter has no entry, and a zero blit time could not be divided by.
    if (render != reporter.times.end() && blit != reporter.times.end() && blit->second > 0) {
        // The render benchmark ran, so this reads the existing window. With 200 instructions, a
        // render of 400 and a blit of 100, the lines print 0.020 and 4.000.
        const double instructions = static_cast<double>(TheWindow().instructions);
        std::printf("rack window render per instruction / window blit ratio: %.3f\n",
                    render->second / instructions / blit->second);
        std::printf("rack window render (%.0f instructions) / window blit ratio: %.3f\n", instructions,
                    render->second / blit->second);
        benchmark::Shutdown();
        return 0;
    }
    std::fprintf(stderr, "no ratio: the render or the blit did not run\n");
    benchmark::Shutdown();
    // Missing times are expected when a filter was given; without one they make the run fail.
    return filtered ? 0 : 1;
}
