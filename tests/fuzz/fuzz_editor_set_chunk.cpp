// libFuzzer driver of MP_SetChunk on the editor test module with the editor's
// window open: any bytes are read or refused with a result code, dynamic
// controls land only on free template parameters, nothing escapes the
// export, and the editor state the instance writes reads back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "entry/MPExportsCommon.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "editor contract broken: %s\n", what);
    std::abort();
}

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        auto* source = new MTNativeDLLRefType;
        if (!source->SetModulePath(MORVA_EDITOR_MODULE))
            Fail("module path");
        auto* i = new PluginInstance;
        i->m_resource_source = source;
        i->m_component_info.m_component_code = MCFourCC("ETst");
        i->m_component_info.m_type_code = MCFourCC("raPI");
        i->m_component_info.m_proc_code_desc.m_num_inputs = 2;
        i->m_component_info.m_proc_code_desc.m_num_outputs = 2;
        if (MP_CreateInstance(*i) != 0)
            Fail("no instance");
        if (MP_CreateGUI(*i) != 0 || MP_InitGUI(*i, true) != 0)
            Fail("no GUI");
        static_cast<Artist_Editor2Alg*>(i->m_algorithm)->CreateSecondaryGUI();
        return i;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& editor = *static_cast<Artist_Editor2Alg*>(Instance().m_algorithm);
    Artist_Editor2SecondaryGUI* window = editor.GetSecondaryGUI();
    if (window == nullptr)
        Fail("no editor window");
    MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(data, size));
    PluginViewManager::ClearAlerts();
    if (editor.GetDynamicControls().size() > 240)
        Fail("more dynamic controls than template parameters");
    for (const DynamicControlData& d : editor.GetDynamicControls())
        if (!editor.IsTemplateParam(d.ParamID))
            Fail("a dynamic control off the template pool");
    window->MarkEditorStateRequested();
    Utils::MCStMemObj chunk;
    if (MP_GetChunk(Instance(), kChunkType, chunk, false) != 0)
        Fail("MP_GetChunk after the input");
    if (MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(chunk)) != 0)
        Fail("the instance's own chunk does not read back");
    return 0;
}
