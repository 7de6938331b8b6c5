// libFuzzer driver of a chainer window's event paths: a matrix chainer whose
// window is this build's MatrixChainerGUI, with ChildFull from the plug-ins
// folder embedded in it, gets any sequence of presses, moves, releases,
// wheel turns, keys, touch lists (whose claimed record count is the input's)
// and redraws. Every export answers, nothing escapes, and the window still
// draws afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chainer/MatrixChainerALG.h"
#include "entry/MPEntryFactory.h"
#include "entry/MPExportsCommon.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/mvThread.h"

namespace {

using namespace mvMorvaV14_0_83_84;
using Event = PluginViewManager::MCEventData;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "window contract broken: %s\n", what);
    std::abort();
}

struct ViewHandle {
    int m_unused = 0;
};

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        mvThread::SetMainThread();
        auto* source = new MTNativeDLLRefType;
        if (!source->SetModulePath(MORVA_WINDOW_MODULE))
            Fail("module path");
        auto* i = new PluginInstance;
        i->m_resource_source = source;
        i->m_component_info.m_component_code = MCFourCC("WTst");
        i->m_component_info.m_type_code = MCFourCC("raPI");
        i->m_component_info.m_proc_code_desc.m_num_inputs = 2;
        i->m_component_info.m_proc_code_desc.m_num_outputs = 2;
        if (MP_CreateInstance(*i) != 0)
            Fail("no instance");
        if (MP_TextCommand(*i, "{command: add-child-plugin, slot: 0, subcomp: CFul}") != 0)
            Fail("no child in slot 0");
        MP_TextCommand(*i, "{command: select-child-plugin, slot: 0}");
        MP_CreateGUI(*i);
        MP_InitGUI(*i, true);
        static ViewHandle view;
        MP_ActivateWindow(*i, reinterpret_cast<MSPluginView*>(&view));
        static_cast<DynamicChainerBaseAlg*>(i->m_algorithm)->ShowSlotGUI(0, true);
        MP_DoIdleAlg(*i);
        MP_DoIdleAlg(*i);
        return i;
    }();
    return *instance;
}

// One step: kind, button, clicks, modifiers, x, y (16-bit), then 4 bytes of
// a key code, a wheel step or a touch list's claimed count.
constexpr size_t kStep = 12;

cALGORITHM* CreateChainer(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    return new MatrixChainerALG(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateChainer};
    return factory;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PluginInstance& inst = Instance();
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        const uint8_t* s = data + at;
        Event e;
        e.m_button = s[1] % 3;
        e.m_click_count = s[2] % 4;
        e.m_modifiers = s[3];
        std::memcpy(&e.m_x, s + 4, 2);
        std::memcpy(&e.m_y, s + 6, 2);
        uint32_t extra = 0;
        std::memcpy(&extra, s + 8, 4);
        e.m_buttons[0] = s[3] & 0x10 ? 1 : 0;
        e.m_mouse_down[0] = static_cast<float>(e.m_x);
        e.m_mouse_down[1] = static_cast<float>(e.m_y);
        e.m_key_code = static_cast<int32_t>(extra % 8);
        e.m_wheel_dy = static_cast<float>(static_cast<int32_t>(extra) % 64);
        bool handled = false;
        switch (s[0] % 8) {
        case 0: MP_DoMouseDown(inst, &e); break;
        case 1: MP_DoMouseMove(inst, &e); break;
        case 2: MP_DoMouseUp(inst, &e); break;
        case 3: MP_DoMouseWheel(inst, &e); break;
        case 4: MP_DoKeyDown(inst, &e, handled); break;
        case 5: MP_DoKeyUp(inst, &e, handled); break;
        case 6: {
            // The rest of the input is the list's records, whatever count it claims.
            Utils::MCStMemObj list;
            const uint32_t reserved = 0;
            list.Append(&extra, sizeof extra);
            list.Append(&reserved, sizeof reserved);
            list.Append(data + at + kStep, size - at - kStep);
            MP_DoTouch(inst, list, handled);
            at = size;
            break;
        }
        default: {
            Utils::MCStMemObj stream;
            MP_GetDrawInstructions(inst, stream);
            break;
        }
        }
    }
    Utils::MCStMemObj stream;
    if (MP_GetDrawInstructions(inst, stream) != 0)
        Fail("the window no longer draws");
    return 0;
}
