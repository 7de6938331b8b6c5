// The check that a text holds only characters a control can show.

#include "platform/morvalib/MUCharacters.h"

namespace mvMorvaV14_0_83_84 {

int MUIsAcceptableCharacters(const char* text) noexcept
{
    if (text == nullptr)
        return -1;
    for (int i = 0; text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E)
            return i + 1;
    }
    return 0;
}

}  // namespace mvMorvaV14_0_83_84
