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
#include "tests/fuzz/fuzz_chainer_common.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using fuzz_chainer::Fail;
using fuzz_chainer::kChunkType;

PluginInstance& Instance()
{
    static PluginInstance* instance = [] {
        PluginInstance* i = fuzz_chainer::MakeInstance(MORVA_ARTIST_MODULE, "ATst");
        return i;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(data, size));
    PluginViewManager::ClearAlerts();
    fuzz_chainer::CheckStillRunning(Instance());
    return 0;
}
