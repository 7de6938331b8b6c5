#pragma once
// One instance of a plain matrix chainer (the factory of the chainer's test
// module) for the chainer's fuzz targets. The plug-ins folder holds the
// family's children: the rack's readers and commands reach them.

#include <cstdio>
#include <cstdlib>

#include "entry/MPExportsCommon.h"

namespace fuzz_chainer {

using namespace mvMorvaV14_0_83_84;

inline constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "chainer contract broken: %s\n", what);
    std::abort();
}

// A stereo instance of the module at `module` under the component code
// `code`; each driver makes one and keeps it for the whole run.
inline PluginInstance* MakeInstance(const char* module, const char* code)
{
    auto* source = new MTNativeDLLRefType;
    if (!source->SetModulePath(module))
        Fail("module path");
    auto* i = new PluginInstance;
    i->m_resource_source = source;
    i->m_component_info.m_component_code = MCFourCC(code);
    i->m_component_info.m_type_code = MCFourCC("raPI");
    i->m_component_info.m_proc_code_desc.m_num_inputs = 2;
    i->m_component_info.m_proc_code_desc.m_num_outputs = 2;
    if (MP_CreateInstance(*i) != 0)
        Fail("no instance");
    return i;
}

// The instance of the chainer's test module the chainer's drivers share.
inline PluginInstance& Instance()
{
    static PluginInstance* instance = MakeInstance(MORVA_CHAINER_MODULE, "CTst");
    return *instance;
}

// The instance still answers: its chunk is written and reads back.
inline void CheckStillRunning(PluginInstance& instance)
{
    Utils::MCStMemObj chunk;
    if (MP_GetChunk(instance, kChunkType, chunk, false) != 0)
        Fail("MP_GetChunk after the input");
    if (MP_SetChunk(instance, kChunkType, Utils::MCStConstMemObj(chunk)) != 0)
        Fail("the instance's own chunk does not read back");
}

inline void CheckStillRunning()
{
    CheckStillRunning(Instance());
}

}  // namespace fuzz_chainer
