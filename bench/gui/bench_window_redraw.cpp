// One idle redraw of a chainer window with eight children in its slots (the
// idle call, then the window's draw instructions with the selected child's
// view spliced in) against rendering that stream once onto an image of the
// window's size. Prints the redraw as a ratio to the rendering.

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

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

constexpr int kSlots = 8;

// The window test module with ChildFull in slots 0 to 7, slot 0's view embedded.
struct Window {
    MShellHost host;
    MShellCommands commands{host};
    std::string root;

    Window()
    {
        char pattern[] = "/tmp/bench_window_XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mvThread::SetMainThread();
        std::string error;
        if (!host.Load(WINDOW_TEST_MODULE, MCFourCC("WTst"), error))
            return;
        MorvaComponentInfo& info = host.Instance().m_component_info;
        info.m_type_code = MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        commands.Run("create");
        commands.Run("init");
        for (int slot = 0; slot < kSlots; ++slot)
            commands.Run("text {command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: CFul}");
        commands.Run("text {command: select-child-plugin, slot: 0}");
        commands.Run("gui-create");
        commands.Run("gui-event activate");
        static_cast<DynamicChainerBaseAlg*>(host.Instance().m_algorithm)->ShowSlotGUI(0, true);
        commands.Run("idle 2");
    }
    ~Window() { std::filesystem::remove_all(root); }
    bool IsReady() const { return host.IsCreated() && host.IsGuiCreated(); }
    int32_t Redraw(Utils::MCStMemObj& stream)
    {
        stream.Clear();
        host.Exports().MP_DoIdleAlg(host.Instance());
        return host.Exports().MP_GetDrawInstructions(host.Instance(), stream);
    }
};

Window& TheWindow()
{
    static Window window;
    return window;
}

void BM_IdleRedraw(benchmark::State& state)
{
    Window& w = TheWindow();
    if (!w.IsReady()) {
        state.SkipWithError("the window test module did not open");
        return;
    }
    Utils::MCStMemObj stream;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.Redraw(stream));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IdleRedraw);

void BM_RenderStream(benchmark::State& state)
{
    Window& w = TheWindow();
    if (!w.IsReady()) {
        state.SkipWithError("the window test module did not open");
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
    for (auto _ : state)
        benchmark::DoNotOptimize(MCGSCairoRenderer::Render(stream.Data(), stream.Size(), surface.get(), nullptr));
}
BENCHMARK(BM_RenderStream);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(argc, argv,
                                      {{"idle redraw of the window per rendering", "BM_IdleRedraw", "BM_RenderStream"}});
}
