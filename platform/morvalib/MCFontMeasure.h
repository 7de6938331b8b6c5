#pragma once
// The one font of the stand-in and its measurement. Every font name maps to
// DejaVu Sans (DejaVu Sans Bold for the bold weight), read from the files of
// fonts-dejavu-core, so that a text measured by a text object is exactly as
// wide as the renderer draws it, on every machine. Hinting is off for both.

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;

namespace mvMorvaV14_0_83_84::PluginViewManager {

// Sets the face, size and options of the font on a cairo context.
void SetCairoFont(cairo_t* context, bool bold, double size);

// The advance of the text in that font, rounded up; at most 65535.
uint16_t MeasureTextWidth(const char* text, size_t length, bool bold, double size);

// Texts are byte strings; cairo takes UTF-8 only. Bytes that do not form
// UTF-8 become U+FFFD.
std::string ToValidUTF8(const char* text, size_t length);

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
