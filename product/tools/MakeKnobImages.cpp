// Draws the product's knob film strip into <folder>/PNG/<id>: 64 steps of
// 56 x 56 pixels, ids 1100 to 1163, from the knob at its lowest (pointer at
// seven o'clock) to its highest (five o'clock). The product's resources hold
// its output; run it again after a change of the look:
//
//   corvane3_knob_images product/resources

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kFirstId = 1100;
constexpr int kSteps = 64;
constexpr int kSide = 56;

void Rgb(cairo_t* cr, int rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

void DrawStep(cairo_t* cr, int step)
{
    const double c = kSide / 2.0;
    const double angle = (-135.0 + 270.0 * step / (kSteps - 1)) * M_PI / 180.0;
    // The unlit track, then the lit part from the start to the step.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, c, c, 25, -225 * M_PI / 180.0, 45 * M_PI / 180.0);
    Rgb(cr, 0x3A3F47);
    cairo_stroke(cr);
    cairo_arc(cr, c, c, 25, -225 * M_PI / 180.0, angle - M_PI / 2);
    Rgb(cr, 0x3BC9DB);
    cairo_stroke(cr);
    // The body.
    cairo_arc(cr, c, c, 20, 0, 2 * M_PI);
    Rgb(cr, 0x2B2F36);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    Rgb(cr, 0x0B0C0E);
    cairo_stroke(cr);
    // The pointer.
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, c + 7 * std::sin(angle), c - 7 * std::cos(angle));
    cairo_line_to(cr, c + 17 * std::sin(angle), c - 17 * std::cos(angle));
    Rgb(cr, 0xF1F3F5);
    cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "PNG";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = true;
    for (int step = 0; step < kSteps; ++step) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        DrawStep(cr, step);
        cairo_destroy(cr);
        const std::string path = (folder / std::to_string(kFirstId + step)).string();
        if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ok = false;
        }
        cairo_surface_destroy(s);
    }
    return ok ? 0 : 1;
}
