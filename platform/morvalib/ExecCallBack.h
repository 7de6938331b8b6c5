#pragma once
// The framework's execution callback: how a module calls its host (the shell, or
// the chainer for its children). Arguments a selector does not use are 0.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

using ExecCallBackType = int32_t (*)(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);

}  // namespace mvMorvaV14_0_83_84
