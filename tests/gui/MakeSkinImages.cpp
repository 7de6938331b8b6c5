// Writes the images of the test skin into <folder>/PNG/<id>: slot state
// images, bypass looks, meter and clip images, a knob of 64 steps and its
// second sequence of 8, the arrow button. Drawn with Cairo, no text, so the
// pictures are the same on every machine.
//
//   100-114  slot images (160 x 32) by their layout index + 100
//   115-174  hot plug-in badges (12 x 12), layout index + 100
//   200-203  bypass: pushed, released, automated, has side chain (16 x 16)
//   300-305  meter: clip on, clip off (6 x 6), horizontal signal and
//            background (100 x 6), vertical signal and background (6 x 80)
//   400-463  knob steps (48 x 48); 500-507 its second sequence
//   600-601  arrow button pushed, released (12 x 12)

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Draws a fixed set of small pictures and saves each under its number. main stores the target
// folder here once, before the first Write, which builds its paths from it. Slot, Badge, Knob and
// the like only return drawing closures; nothing is drawn until Write runs one on a fresh,
// transparent surface of the stated size, so pixels a closure leaves alone stay transparent. main
// folds the result of each Write into the exit code.
std::string g_folder;

// The file name is the bare number, with no extension. Cairo objects carry their errors along, so
// a surface that could not be made shows up as a failed status from the PNG call.
bool Write(int id, int w, int h, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    draw(cr);
    cairo_destroy(cr);
    const std::string path = g_folder + "/PNG/" + std::to_string(id);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// Sets the source colour from 0xRRGGBB and paints nothing itself: 0x3A6EA5 gives 58, 110 and 165,
// each divided by 255.
void Rgb(cairo_t* cr, int rgb, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // cairo_arc draws a line from the current point to its start, which makes the straight sides;
    // the new sub-path keeps the first arc from being joined to an earlier point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// A slot body: fill, border; an optional diagonal cross.
std::function<void(cairo_t*)> Slot(int fill, int border, bool cross = false, double alpha = 1.0)
{
    // Captured by value, since the closure runs after Slot has returned and its parameters are
    // gone.
    return [=](cairo_t* cr) {
        // The half-pixel inset puts the 1 wide border on whole pixels: 0 to 1 on the left, 159 to
        // 160 on the right.
        RoundRect(cr, 0.5, 0.5, 159, 31, 4);
        Rgb(cr, fill, alpha);
        // The path must survive the fill because the border strokes it too; alpha affects the fill
        // only.
        cairo_fill_preserve(cr);
        Rgb(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (cross) {
            Rgb(cr, border);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, 4, 4), cairo_line_to(cr, 156, 28);
            cairo_move_to(cr, 156, 4), cairo_line_to(cr, 4, 28);
            cairo_stroke(cr);
        }
    };
}

std::function<void(cairo_t*)> Badge(int color, int dots)
{
    return [=](cairo_t* cr) {
        cairo_arc(cr, 6, 6, 5.5, 0, 2 * M_PI);
        Rgb(cr, color);
        cairo_fill(cr);
        Rgb(cr, 0xFFFFFF);
        // Four marks at most, the fourth ending at x 10, so badges asked for 4 to 12 dots look the
        // same.
        for (int d = 0; d < dots && d < 4; ++d) {
            cairo_rectangle(cr, 2 + d * 2.2, 5, 1.4, 2);
            cairo_fill(cr);
        }
    };
}

std::function<void(cairo_t*)> Knob(int step, int steps, int ring)
{
    return [=](cairo_t* cr) {
        // Step 0 points to -135 degrees and the last step to 135, clockwise from straight up;
        // steps must be above 1 for the division. Cairo measures from the right instead, so the
        // arc below takes off a quarter turn: step 63 of 64 ends at 45 degrees.
        const double angle = (-135.0 + 270.0 * step / (steps - 1)) * M_PI / 180.0;
        cairo_arc(cr, 24, 24, 20, 0, 2 * M_PI);
        Rgb(cr, 0x2B2F36);
        cairo_fill_preserve(cr);
        Rgb(cr, 0x101215);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The lit arc from the start to the step.
        cairo_arc(cr, 24, 24, 22, -225 * M_PI / 180.0, angle - M_PI / 2);
        Rgb(cr, ring);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_move_to(cr, 24 + 6 * std::sin(angle), 24 - 6 * std::cos(angle));
        cairo_line_to(cr, 24 + 17 * std::sin(angle), 24 - 17 * std::cos(angle));
        Rgb(cr, 0xF0F0F0);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    };
}

std::function<void(cairo_t*)> Gradient(int w, int h, bool vertical)
{
    return [=](cairo_t* cr) {
        // The vertical gradient runs from the bottom up, so green is the low end; at height 80 the
        // yellow stop lies at y 24.
        cairo_pattern_t* p =
            vertical ? cairo_pattern_create_linear(0, h, 0, 0) : cairo_pattern_create_linear(0, 0, w, 0);
        cairo_pattern_add_color_stop_rgb(p, 0.0, 0.1, 0.8, 0.2);
        cairo_pattern_add_color_stop_rgb(p, 0.7, 0.9, 0.85, 0.1);
        cairo_pattern_add_color_stop_rgb(p, 1.0, 0.95, 0.15, 0.1);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        // The context holds its own reference to the pattern, so this gives back only the one from
        // the create call.
        cairo_pattern_destroy(p);
    };
}

std::function<void(cairo_t*)> Fill(int color)
{
    return [=](cairo_t* cr) {
        Rgb(cr, color);
        cairo_paint(cr);
    };
}

std::function<void(cairo_t*)> Led(int color, bool ring)
{
    return [=](cairo_t* cr) {
        cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
        Rgb(cr, color);
        cairo_fill_preserve(cr);
        Rgb(cr, ring ? 0xFFFFFF : 0x000000, 0.6);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

std::function<void(cairo_t*)> Arrow(int color)
{
    return [=](cairo_t* cr) {
        cairo_move_to(cr, 2, 3), cairo_line_to(cr, 10, 3), cairo_line_to(cr, 6, 10);
        cairo_close_path(cr);
        Rgb(cr, color);
        cairo_fill(cr);
    };
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
        return 2;
    }
    g_folder = argv[1];
    std::error_code ec;
    // The error_code form does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(g_folder + "/PNG", ec);
    bool ok = !ec;
    // The &= operator evaluates its right side even after a failure, so one bad picture does not
    // keep the later ones from being written.
    ok &= Write(100, 160, 32, Slot(0x3A6EA5, 0x9CC6F0));              // selected
    ok &= Write(101, 160, 32, Slot(0x3B3F46, 0x5B616B));              // idle
    ok &= Write(102, 160, 32, Slot(0x4A3B22, 0x8A6A30));              // bypass
    ok &= Write(103, 160, 32, Slot(0x2E7D4F, 0x7CE0A8, false, 0.7));  // hovering for duplication
    ok &= Write(104, 160, 32, Slot(0x6A5ACD, 0xB8B0F0, false, 0.7));  // hovering for move
    ok &= Write(105, 160, 32, Slot(0x7A5A2D, 0xE0B070, false, 0.7));  // hovering for move bypass
    ok &= Write(106, 160, 32, Slot(0x4B4B4B, 0x8A8A8A, true));        // unavailable
    ok &= Write(107, 160, 32, Slot(0x8E1E1E, 0xF06060, true));        // error
    ok &= Write(108, 160, 32, Slot(0x26282C, 0x3A3D42));              // disabled
    // 109 is left out: the rack skin has no image type at index 9.
    ok &= Write(110, 160, 32, [](cairo_t* cr) {                       // drop zone
        RoundRect(cr, 1, 1, 158, 30, 4);
        Rgb(cr, 0xFFD23F, 0.25);
        cairo_fill_preserve(cr);
        Rgb(cr, 0xFFD23F);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    ok &= Write(111, 12, 12, Badge(0x2F9E44, 0));
    ok &= Write(112, 12, 12, Badge(0x69DB7C, 0));
    ok &= Write(113, 12, 12, Badge(0xE8590C, 0));
    ok &= Write(114, 12, 12, Badge(0xFFA94D, 0));
    const int groups[5] = {0xC2255C, 0x868E96, 0xF783AC, 0x5C940D, 0xA9E34B};
    // g 0 with n 1 gives 115, and g 4 with n 12 gives 174.
    for (int g = 0; g < 5; ++g)
        for (int n = 1; n <= 12; ++n)
            ok &= Write(114 + 12 * g + n, 12, 12, Badge(groups[g], n));
    ok &= Write(200, 16, 16, Led(0x2BD14B, true));
    ok &= Write(201, 16, 16, Led(0x1F2A22, false));
    ok &= Write(202, 16, 16, [](cairo_t* cr) {
        cairo_arc(cr, 13, 3, 2.5, 0, 2 * M_PI);
        Rgb(cr, 0x4DABF7);
        cairo_fill(cr);
    });
    ok &= Write(203, 16, 16, Led(0xF59F00, true));
    ok &= Write(300, 6, 6, Fill(0xF03E3E));
    ok &= Write(301, 6, 6, Fill(0x3B1414));
    ok &= Write(302, 100, 6, Gradient(100, 6, false));
    ok &= Write(303, 100, 6, Fill(0x15171A));
    ok &= Write(304, 6, 80, Gradient(6, 80, true));
    ok &= Write(305, 6, 80, Fill(0x15171A));
    for (int k = 0; k < 64; ++k)
        ok &= Write(400 + k, 48, 48, Knob(k, 64, 0x4DABF7));
    // Repeats steps 10 to 17 of the 64 in another ring colour, so the pointer angles match the
    // pictures these stand in for; the knob tests use the same 10 as TargetStep.
    for (int k = 0; k < 8; ++k)
        ok &= Write(500 + k, 48, 48, Knob(10 + k, 64, 0xF76707));
    ok &= Write(600, 12, 12, Arrow(0xFFFFFF));
    ok &= Write(601, 12, 12, Arrow(0x868E96));
    return ok ? 0 : 1;
}
