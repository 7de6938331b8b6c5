#pragma once
// A hosted plug-in's state as text: the bytes of a preset file (class id,
// component state, controller state) in base64, as it travels inside the
// chainer's child chunk. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mvMorvaV14_0_83_84::Utils {
class MCStMemObj;
}

namespace mvVSTKit {

class MCVSTPlugin;

// Standard alphabet, '=' fill; a line feed after the first four characters
// and then after every 76 (after each group whose first byte's index is a
// multiple of 57).
std::string Base64Encode(const uint8_t* bytes, size_t length);
// Skips every character outside the alphabet and '='; a last group missing
// characters counts them as 'A'. Never writes past what it returns.
std::vector<uint8_t> Base64Decode(const char* text, size_t length);
// In place, without line feeds: 4 x ceil(n / 3) characters.
bool Base64EncodeInPlace(mvMorvaV14_0_83_84::Utils::MCStMemObj& memory);
bool Base64DecodeInPlace(mvMorvaV14_0_83_84::Utils::MCStMemObj& memory);

// 0, or -1 with the memory object untouched.
int32_t GetState(MCVSTPlugin* plugin, mvMorvaV14_0_83_84::Utils::MCStMemObj& memory);
// 0, or -1 when the text is no preset of this class; what the plug-in took
// before a failure stays.
int32_t SetState(MCVSTPlugin* plugin, const mvMorvaV14_0_83_84::Utils::MCStMemObj& memory);
// A ".vstpreset" file: 0 or -1.
int32_t LoadPresetFile(MCVSTPlugin* plugin, const char* path);

}  // namespace mvVSTKit
