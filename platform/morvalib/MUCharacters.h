#pragma once
// The framework's check of a text before it is shown in a control.

namespace mvMorvaV14_0_83_84 {

// 0 when every character of `text` can be shown (printable ASCII, space
// included); otherwise the 1-based position of the first that cannot; -1 for
// no text.
int MUIsAcceptableCharacters(const char* text) noexcept;

}  // namespace mvMorvaV14_0_83_84
