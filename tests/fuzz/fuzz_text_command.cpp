// libFuzzer driver of MP_TextCommand on a matrix chainer: any text gets a
// result code, nothing escapes, and the instance keeps its chunk readable.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_chainer_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_chainer;
    const std::string text(reinterpret_cast<const char*>(data), size);
    MP_TextCommand(Instance(), text.c_str());
    CheckStillRunning();
    return 0;
}
