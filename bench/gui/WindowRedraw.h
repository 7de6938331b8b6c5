#pragma once
// What the window redraw benchmarks share: a module driven through the
// shell's host in a temporary home, its idle redraw and the rendering of the
// stream that redraw writes.

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/morvalib/mvThread.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

namespace window_redraw {

namespace mv = mvMorvaV14_0_83_84;

struct ShellWindow {
    mv::MShellHost host;
    mv::MShellCommands commands{host};
    std::string root;
    std::string error;

    ShellWindow()
    {
        char pattern[] = "/tmp/bench_window_XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
    }
    ~ShellWindow() { std::filesystem::remove_all(root); }
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    bool IsReady() const { return error.empty() && host.IsCreated() && host.IsGuiCreated(); }
    // The idle call, then the window's draw instructions.
    int32_t Redraw(mv::Utils::MCStMemObj& stream)
    {
        stream.Clear();
        host.Exports().MP_DoIdleAlg(host.Instance());
        return host.Exports().MP_GetDrawInstructions(host.Instance(), stream);
    }
};

inline void IdleRedraw(benchmark::State& state, ShellWindow& w)
{
    if (!w.IsReady()) {
        state.SkipWithError(("the window did not open: " + w.error).c_str());
        return;
    }
    mv::Utils::MCStMemObj stream;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.Redraw(stream));
        benchmark::ClobberMemory();
    }
}

// The stream of one redraw rendered onto an image of the window's size.
inline void RenderStream(benchmark::State& state, ShellWindow& w, mv::MCGSResourceImages* images)
{
    if (!w.IsReady()) {
        state.SkipWithError(("the window did not open: " + w.error).c_str());
        return;
    }
    mv::Utils::MCStMemObj stream;
    w.Redraw(stream);
    mv::MURect<short> view;
    w.host.Exports().MP_GetViewRect(w.host.Instance(), &view);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, view.right - view.left),
                                   std::max(1, view.bottom - view.top)),
        &cairo_surface_destroy);
    for (auto _ : state)
        benchmark::DoNotOptimize(mv::MCGSCairoRenderer::Render(stream.Data(), stream.Size(), surface.get(), images));
}

}  // namespace window_redraw
