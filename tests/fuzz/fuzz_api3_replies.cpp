// libFuzzer driver of the JSON-RPC replies of a family child: a child that
// takes every routed call by JSON-RPC answers each with the input's bytes
// while the rack writes and reads its state and runs slot commands. Nothing
// escapes, and with sound replies again the instance keeps its chunk
// readable.

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_chainer_common.h"

namespace {

using SetBehaviour = int32_t (*)(const char*, const char*);

SetBehaviour ChildAnswers()
{
    static const SetBehaviour set = [] {
        using namespace fuzz_chainer;
        if (MP_TextCommand(Instance(), "{command: add-child-plugin, slot: 0, subcomp: CRtd}") != 0)
            Fail("the routed child is not added");
        const char* folder = std::getenv("MORVA_PLUGINS");
        void* handle = ::dlopen((std::string(folder ? folder : "") + "/ChildAPI3Routed.so").c_str(),
                                RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            Fail("the routed child is not loaded");
        auto f = reinterpret_cast<SetBehaviour>(::dlsym(handle, "ChildTest_SetBehaviour"));
        if (f == nullptr)
            Fail("the routed child has no test functions");
        return f;
    }();
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_chainer;
    const SetBehaviour set = ChildAnswers();
    const std::string reply(reinterpret_cast<const char*>(data), size);
    set("api3_reply_text", reply.c_str());
    set("api3_reply", "text");
    Utils::MCStMemObj chunk;
    if (MP_GetChunk(Instance(), kChunkType, chunk, false) == 0)
        MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(chunk));
    MP_TextCommand(Instance(), "{command: bypass-child-plugin, slot: 0, status: toggle}");
    MP_TextCommand(Instance(), "{command: copy-child-plugin, slot: 0}");
    set("api3_reply", "");
    CheckStillRunning();
    // A slot the hostile replies emptied is filled again.
    MP_TextCommand(Instance(), "{command: add-child-plugin, slot: 0, subcomp: CRtd}");
    return 0;
}
