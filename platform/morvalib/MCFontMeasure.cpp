// The stand-in's two DejaVu faces, setting them on a cairo context, and measuring a text's width.

#include "platform/morvalib/MCFontMeasure.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace mvMorvaV14_0_83_84::PluginViewManager {

namespace {

constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The two faces live for the process; FreeType's library with them.
struct FontFaces {
    FT_Library library = nullptr;
    cairo_font_face_t* faces[2] = {nullptr, nullptr};

    FontFaces()
    {
        const bool haveLibrary = FT_Init_FreeType(&library) == 0;
        const char* files[2] = {kRegularFile, kBoldFile};
        for (int bold = 0; bold < 2; ++bold) {
            FT_Face face = nullptr;
            if (haveLibrary && FT_New_Face(library, files[bold], 0, &face) == 0) {
                // The cairo face uses the FT_Face without owning it, so the FT_Face must outlive
                // it; neither is released here.
                faces[bold] = cairo_ft_font_face_create_for_ft_face(face, 0);
            } else {
                // Without the files: the toy face, which fontconfig resolves.
                faces[bold] = cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            }
        }
    }
};

cairo_font_face_t* Face(bool bold)
{
    // Both faces are created on the first call. The caller borrows the result and must not destroy
    // it.
    static FontFaces faces;
    return faces.faces[bold ? 1 : 0];
}

// With hinting off, glyph advances are not rounded to whole pixels. Drawing and measuring share
// these options, so a measured width matches the drawn text.
cairo_font_options_t* Options()
{
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

}  // namespace

void SetCairoFont(cairo_t* context, bool bold, double size)
{
    cairo_set_font_face(context, Face(bold));
    cairo_set_font_size(context, size);
    cairo_set_font_options(context, Options());
}

uint16_t MeasureTextWidth(const char* text, size_t length, bool bold, double size)
{
    // Written as a negation so that a NaN size is refused too.
    if (text == nullptr || length == 0 || !(size > 0.0))
        return 0;
    // cairo puts a font into an error state on malformed UTF-8. The copy also supplies the closing
    // NUL, which text with an explicit length may lack.
    const std::string utf8 = ToValidUTF8(text, length);
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* font = cairo_scaled_font_create(Face(bold), &fontMatrix, &identity, Options());
    cairo_text_extents_t extents{};
    cairo_scaled_font_text_extents(font, utf8.c_str(), &extents);
    // A failed create still returns a font object that carries the error, so one check after
    // measuring covers both steps. It must come before the destroy.
    const bool ok = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS;
    cairo_scaled_font_destroy(font);
    if (!ok || !std::isfinite(extents.x_advance) || extents.x_advance <= 0.0)
        return 0;
    // Rounded up so that the text fits: 41.2 gives 42. The cap keeps the cast within 16 bits.
    return static_cast<uint16_t>(std::min(65535.0, std::ceil(extents.x_advance)));
}

// Copies well-formed sequences and puts U+FFFD in place of each bad byte. A NUL ends the text even
// before length.
std::string ToValidUTF8(const char* text, size_t length)
{
    std::string out;
    if (text == nullptr)
        return out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        size_t n = 0;
        uint32_t cp = 0;
        if (c == 0) {
            break;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only start overlong forms of ASCII. They, stray continuation bytes
            // and F5 upwards leave n at 0 and count as invalid.
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        }
        bool valid = n > 0;
        for (size_t k = 1; valid && k <= n; ++k) {
            // Each continuation byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC. A sequence cut
            // off by the end of the text is invalid.
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Right in shape but still refused: overlong forms (E0 80 80), surrogates (ED A0 80 is
        // 0xD800) and values past the last code point (F4 90 80 80 is 0x110000).
        if (valid &&
            ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(text + i, n + 1);
            i += n + 1;
        } else {
            out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so a good character after a broken lead survives: E2 41
            // gives U+FFFD and then A.
            ++i;
        }
    }
    return out;
}

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
