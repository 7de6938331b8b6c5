// One idle redraw of a chainer window with eight children in its slots (the
// idle call, then the window's draw instructions with the selected child's
// view spliced in) against rendering that stream once onto an image of the
// window's size. Prints the redraw as a ratio to the rendering.

#include <string>

#include "bench/BenchRatio.h"
#include "bench/gui/WindowRedraw.h"
#include "chainer/DynamicChainerBaseAlg.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr int kSlots = 8;

// The window test module with ChildFull in slots 0 to 7, slot 0's view embedded.
struct Window : window_redraw::ShellWindow {
    Window()
    {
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
};

Window& TheWindow()
{
    static Window window;
    return window;
}

void BM_IdleRedraw(benchmark::State& state) { window_redraw::IdleRedraw(state, TheWindow()); }
BENCHMARK(BM_IdleRedraw);

void BM_RenderStream(benchmark::State& state) { window_redraw::RenderStream(state, TheWindow(), nullptr); }
BENCHMARK(BM_RenderStream);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv, {{"idle redraw of the window per rendering", "BM_IdleRedraw", "BM_RenderStream"}});
}
