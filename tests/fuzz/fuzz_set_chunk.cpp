// libFuzzer driver of MP_SetChunk on a matrix chainer: any bytes are read or
// refused with a result code, and the instance keeps writing a chunk that
// reads back.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_chainer_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_chainer;
    MP_SetChunk(Instance(), kChunkType, Utils::MCStConstMemObj(data, size));
    CheckStillRunning();
    return 0;
}
