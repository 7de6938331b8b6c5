// One idle redraw of the product's window ('QKB8' on its "Mid 7.1" preset,
// its rack's column of eight slots filled with children (the preset's
// output summers go on past it): the idle call, then the window's draw
// instructions with the rack and the knobs) against rendering that stream
// once, with the product's own images, onto an image of the window's size.
// Prints the redraw as a ratio to the rendering.

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kShownSlots = 8;

struct ProductWindow {
    MShellHost host;
    MShellCommands commands{host};
    std::string root;
    std::string error;
    uint32_t filled = 0;

    ProductWindow()
    {
        char pattern[] = "/tmp/bench_product_XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mvThread::SetMainThread();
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
    ~ProductWindow() { std::filesystem::remove_all(root); }
    bool IsReady() const { return error.empty() && host.IsCreated() && host.IsGuiCreated(); }
    int32_t Redraw(Utils::MCStMemObj& stream)
    {
        stream.Clear();
        host.Exports().MP_DoIdleAlg(host.Instance());
        return host.Exports().MP_GetDrawInstructions(host.Instance(), stream);
    }
};

ProductWindow& TheWindow()
{
    static ProductWindow window;
    return window;
}

void BM_ProductIdleRedraw(benchmark::State& state)
{
    ProductWindow& w = TheWindow();
    if (!w.IsReady()) {
        state.SkipWithError(("the product window did not open: " + w.error).c_str());
        return;
    }
    Utils::MCStMemObj stream;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.Redraw(stream));
        benchmark::ClobberMemory();
    }
    state.counters["slots"] = w.filled;
}
BENCHMARK(BM_ProductIdleRedraw);

void BM_ProductRenderStream(benchmark::State& state)
{
    ProductWindow& w = TheWindow();
    if (!w.IsReady()) {
        state.SkipWithError(("the product window did not open: " + w.error).c_str());
        return;
    }
    Utils::MCStMemObj stream;
    w.Redraw(stream);
    MURect<short> view;
    w.host.Exports().MP_GetViewRect(w.host.Instance(), &view);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, view.right - view.left),
                                   std::max(1, view.bottom - view.top)),
        &cairo_surface_destroy);
    MCGSResourceImages images(PRODUCT_RESOURCES);
    for (auto _ : state)
        benchmark::DoNotOptimize(MCGSCairoRenderer::Render(stream.Data(), stream.Size(), surface.get(), &images));
}
BENCHMARK(BM_ProductRenderStream);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"idle redraw of the product window per rendering", "BM_ProductIdleRedraw", "BM_ProductRenderStream"}});
}
