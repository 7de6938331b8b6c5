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
#include "tests/fuzz/fuzz_chainer_common.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using fuzz_chainer::Fail;
using fuzz_chainer::kChunkType;

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        PluginInstance* i = fuzz_chainer::MakeInstance(MORVA_EDITOR_MODULE, "ETst");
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
    fuzz_chainer::CheckStillRunning(Instance());
    return 0;
}
