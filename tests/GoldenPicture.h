#pragma once
// A rendered picture compared pixel by pixel with its golden PNG.
// MORVA_UPDATE_GOLDENS=1 writes the golden instead. A pixel differs when a
// channel is off by more than kChannelTolerance; a picture matches when few
// enough pixels differ (text edges rasterise a little differently between
// library versions). A mismatch leaves the picture drawn in the temporary
// folder and names it.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace golden_picture {

inline constexpr int kChannelTolerance = 40;
inline constexpr double kDifferingShare = 0.01;

inline void ExpectMatches(cairo_surface_t* actual, const std::string& folder, const std::string& name)
{
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    const std::string golden = folder + "/" + name;
    if (std::getenv("MORVA_UPDATE_GOLDENS") != nullptr) {
        std::filesystem::create_directories(folder);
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

}  // namespace golden_picture
