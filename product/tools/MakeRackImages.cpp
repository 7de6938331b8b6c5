// Draws the images of the product window's rack into <folder>/PNG/<id>:
//
//   1200-1203  a slot (176 x 36): idle, bypassed, disabled, selected
//   1204-1205  a slot meter (108 x 3): its signal and its background
//
// The product's resources hold its output; run it again after a change of
// the look:
//
//   corvane3_rack_images product/resources

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Draws the six rack images, each on its own cairo surface. main hands Write an id, a size and a
// drawing function; Write creates the surface, runs the function and stores the PNG. The slot
// states share one routine and differ in colours and hatching. The exit code is 0 only when every
// image was written.
constexpr int kSlotW = 176, kSlotH = 36;
constexpr int kMeterW = 108, kMeterH = 3;

void Rgb(cairo_t* cr, int rgb, double alpha = 1.0)
{
    // Splits 0xRRGGBB into the 0 to 1 parts cairo expects: 0x3BC9DB gives 59, 201 and 219 over
    // 255.
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Without a new sub-path, cairo would draw a line from an earlier current point to the first
    // arc. The arcs run clockwise from the top right, and cairo joins them with the straight
    // sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A slot's plate: its fill, its edge and a stripe on the left telling its state.
void Slot(cairo_t* cr, int fill, int edge, int stripe, bool hatched)
{
    // The inset of 1 keeps the 2-pixel edge, centred on the path, inside the image.
    RoundedRect(cr, 1, 1, kSlotW - 2, kSlotH - 2, 5);
    Rgb(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    Rgb(cr, edge);
    cairo_stroke(cr);
    if (hatched) {
        cairo_save(cr);
        // The stroke above consumed the path, so it is built again for the clip; the restore below
        // lifts the clip before the stripe is drawn.
        RoundedRect(cr, 1, 1, kSlotW - 2, kSlotH - 2, 5);
        cairo_clip(cr);
        cairo_set_line_width(cr, 1);
        Rgb(cr, 0x5A5F68, 0.5);
        // Starts one slot height left of the image so that the slanted lines also fill the left
        // corner.
        for (int x = -kSlotH; x < kSlotW; x += 8) {
            cairo_move_to(cr, x, kSlotH);
            cairo_line_to(cr, x + kSlotH, 0);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_rectangle(cr, 4, 6, 3, kSlotH - 12);
    Rgb(cr, stripe);
    cairo_fill(cr);
}

bool Write(const std::string& folder, int id, int w, int h, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    // The surface outlives its context and is still needed for the write.
    cairo_destroy(cr);
    const std::string path = folder + "/PNG/" + std::to_string(id);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder + "/PNG");
    bool ok = true;
    // The &= does not short-circuit, so the remaining images are still drawn after a failure.
    ok &= Write(folder, 1200, kSlotW, kSlotH, [](cairo_t* cr) { Slot(cr, 0x2B2F36, 0x3A3F47, 0x3BC9DB, false); });
    ok &= Write(folder, 1201, kSlotW, kSlotH, [](cairo_t* cr) { Slot(cr, 0x3A3326, 0x8A6D2B, 0xE8A33D, false); });
    ok &= Write(folder, 1202, kSlotW, kSlotH, [](cairo_t* cr) { Slot(cr, 0x23252A, 0x33363C, 0x5A5F68, true); });
    ok &= Write(folder, 1203, kSlotW, kSlotH, [](cairo_t* cr) { Slot(cr, 0x2F3A44, 0x3BC9DB, 0x3BC9DB, false); });
    ok &= Write(folder, 1204, kMeterW, kMeterH, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kMeterW, 0);
        cairo_pattern_add_color_stop_rgb(p, 0.0, 0.23, 0.79, 0.36);
        cairo_pattern_add_color_stop_rgb(p, 0.8, 0.91, 0.84, 0.24);
        cairo_pattern_add_color_stop_rgb(p, 1.0, 0.91, 0.30, 0.24);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        // The context holds its own reference; this releases ours.
        cairo_pattern_destroy(p);
    });
    ok &= Write(folder, 1205, kMeterW, kMeterH, [](cairo_t* cr) {
        Rgb(cr, 0x16181C);
        cairo_paint(cr);
    });
    return ok ? 0 : 1;
}
