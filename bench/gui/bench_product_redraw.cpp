// One idle redraw of the product's window ('QKB8' on its "Mid 7.1" preset,
// its rack's column of eight slots filled with children (the preset's
// output summers go on past it): the idle call, then the window's draw
// instructions with the rack and the knobs) against rendering that stream
// once, with the product's own images, onto an image of the window's size.
// Prints the redraw as a ratio to the rendering.

#include <string>

#include "bench/BenchRatio.h"
#include "bench/gui/WindowRedraw.h"
#include "chainer/DynamicChainerBaseAlg.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kShownSlots = 8;

struct ProductWindow : window_redraw::ShellWindow {
    uint32_t filled = 0;

    ProductWindow()
    {
        if (!host.Load(PRODUCT_MODULE, MCFourCC("QKB8"), error))
            return;
        for (const char* c : {"create", "init", "gui-create", "gui-event activate", "idle 2"})
            if (commands.Run(c)["rc"] != 0) {
                error = std::string(c) + " failed";
                return;
            }
        const auto* alg = static_cast<const DynamicChainerBaseAlg*>(host.Instance().m_algorithm);
        for (uint32_t k = 0; k < alg->GetNumSlots(); ++k)
            filled += alg->GetSlot(k) != nullptr && alg->GetSlot(k)->HasElement() ? 1 : 0;
        if (filled < kShownSlots)
            error = "the preset filled only " + std::to_string(filled) + " slots";
    }
};

ProductWindow& TheWindow()
{
    static ProductWindow window;
    return window;
}

void BM_ProductIdleRedraw(benchmark::State& state)
{
    window_redraw::IdleRedraw(state, TheWindow());
    state.counters["slots"] = TheWindow().filled;
}
BENCHMARK(BM_ProductIdleRedraw);

void BM_ProductRenderStream(benchmark::State& state)
{
    MCGSResourceImages images(PRODUCT_RESOURCES);
    window_redraw::RenderStream(state, TheWindow(), &images);
}
BENCHMARK(BM_ProductRenderStream);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"idle redraw of the product window per rendering", "BM_ProductIdleRedraw", "BM_ProductRenderStream"}});
}
