#pragma once
// Internal to hosting/: the characters of a four-character code up to its
// first NUL.

#include <cstdint>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84::hosting_internal {

inline MCFixedString<4> CodeText(uint32_t code)
{
    MCFixedString<4> text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c == '\0')
            break;
        text << c;
    }
    return text;
}

}  // namespace mvMorvaV14_0_83_84::hosting_internal
