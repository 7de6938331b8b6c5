// libFuzzer driver of MP_SetChunk on the artist test module: any bytes are
// read or refused with a result code (a state naming missing children
// included), nothing escapes the export, and the instance keeps writing a
// chunk that reads back. Its factory presets and the family's children in
// the plug-ins folder make the rack's readers reach real children.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "entry/MPExportsCommon.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "artist chainer contract broken: %s\n", what);
    std::abort();
}

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        auto* source = new MTNativeDLLRefType;
        if (!source->SetModulePath(MORVA_ARTIST_MODULE))
            Fail("module path");
        auto* i = new PluginInstance;
        i->m_resource_source = source;
        i->m_component_info.m_component_code = MCFourCC("ATst");
        i->m_component_info.m_type_code = MCFourCC("raPI");
        i->m_component_info.m_proc_code_desc.m_num_inputs = 2;
        i->m_component_info.m_proc_code_desc.m_num_outputs = 2;
        if (MP_CreateInstance(*i) != 0)
            Fail("no instance");
        return i;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(data, size));
    PluginViewManager::ClearAlerts();
    Utils::MCStMemObj chunk;
    if (MP_GetChunk(Instance(), kChunkType, chunk, false) != 0)
        Fail("MP_GetChunk after the input");
    if (MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(chunk)) != 0)
        Fail("the instance's own chunk does not read back");
    return 0;
}
