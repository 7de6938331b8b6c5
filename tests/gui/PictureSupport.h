#pragma once
// Pictures of draw streams: rendered by the shell's renderer from the test
// skin's images and compared with the goldens under golden/ pixel by pixel.
// MORVA_UPDATE_GOLDENS=1 writes the goldens instead.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell/MCGSCairoRenderer.h"
#include "tests/GoldenPicture.h"
#include "tests/gui/GuiTestSupport.h"

namespace gui_test {

using mvMorvaV14_0_83_84::MCGSCairoRenderer;
using mvMorvaV14_0_83_84::MCGSResourceImages;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

inline Surface Render(const Stream& s, int w, int h)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), &cairo_surface_destroy);
    MCGSResourceImages images(GUI_SKIN_RES);
    EXPECT_EQ(MCGSCairoRenderer::Render(s.bytes.data(), s.bytes.size(), surface.get(), &images), 0);
    return surface;
}

inline void ExpectMatchesGolden(cairo_surface_t* actual, const std::string& name)
{
    golden_picture::ExpectMatches(actual, GUI_GOLDEN_DIR, name);
}

// The rightmost column of rows [top, bottom) with a pixel drawn (alpha over
// 64), or -1: where a line of text in that band ends.
inline int InkRight(cairo_surface_t* surface, int top, int bottom)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int right = -1;
    for (int y = std::max(0, top); y < std::min(h, bottom); ++y)
        for (int x = right + 1; x < w; ++x)
            if (data[y * stride + x * 4 + 3] > 64)  // ARGB32: alpha is the high byte
                right = x;
    return right;
}

}  // namespace gui_test
