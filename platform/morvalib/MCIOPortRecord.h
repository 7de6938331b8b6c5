#pragma once
// One port of an algorithm as the process code reads it: two 32-bit words,
// the channel at which the port sits and a word whose meaning belongs to
// the process code.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

struct MCIOPortRecord {
    int32_t m_channel = 0;
    int32_t m_stream_word = 0;
};
static_assert(sizeof(MCIOPortRecord) == 8);

}  // namespace mvMorvaV14_0_83_84
