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

// A pixel differs when a channel is off by more than kChannelTolerance; a
// picture matches when few enough pixels differ (text edges rasterise a
// little differently between library versions).
constexpr int kChannelTolerance = 40;
constexpr double kDifferingShare = 0.01;

inline void ExpectMatchesGolden(cairo_surface_t* actual, const std::string& name)
{
    const std::string golden = std::string(GUI_GOLDEN_DIR) + "/" + name;
    if (std::getenv("MORVA_UPDATE_GOLDENS") != nullptr) {
        ASSERT_EQ(cairo_surface_write_to_png(actual, golden.c_str()), CAIRO_STATUS_SUCCESS);
        return;
    }
    Surface expected(cairo_image_surface_create_from_png(golden.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(expected.get()), CAIRO_STATUS_SUCCESS) << "no golden " << golden;
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    ASSERT_EQ(cairo_image_surface_get_width(expected.get()), w) << name;
    ASSERT_EQ(cairo_image_surface_get_height(expected.get()), h) << name;
    cairo_surface_flush(actual);
    const unsigned char* a = cairo_image_surface_get_data(actual);
    const unsigned char* e = cairo_image_surface_get_data(expected.get());
    const int sa = cairo_image_surface_get_stride(actual), se = cairo_image_surface_get_stride(expected.get());
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(a[y * sa + x * 4 + c] - e[y * se + x * 4 + c]) > kChannelTolerance) {
                    ++differing;
                    break;
                }
    if (differing > static_cast<int>(kDifferingShare * w * h)) {
        const std::string seen = (std::filesystem::temp_directory_path() / ("actual_" + name)).string();
        cairo_surface_write_to_png(actual, seen.c_str());
        ADD_FAILURE() << name << ": " << differing << " pixels differ; the picture drawn is " << seen;
    }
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
