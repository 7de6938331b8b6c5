// gui-draw's writing of a draw stream as a PNG picture or a text listing, and its result line.

#include "platform/shell/MShellDraw.h"

#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/morvalib/MTNativeDLLRefType.h"
#include "platform/shell/MCGSCairoRenderer.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Bounds the memory of a picture: at 4 bytes a pixel, 8192 by 8192 already takes 256 MiB.
constexpr int kMaxPictureSide = 8192;

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    // The size test comes first so that the subtraction can't wrap, and it is strict, so a bare
    // ".png" with no name before it is refused. Case counts: "a.PNG" does not match.
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

bool IsDrawingPath(const std::string& path) { return EndsWith(path, ".png") || EndsWith(path, ".txt"); }

MSShellDrawResult WriteDrawing(const std::string& path, const Utils::MCStMemObj& stream, const MURect<short>& view,
                               const std::string& modulePath)
{
    MSShellDrawResult result;
    // Every path not ending in ".txt" falls through to the PNG branch, so IsDrawingPath has to be
    // asked beforehand.
    if (EndsWith(path, ".txt")) {
        const std::string text = MCGSCairoRenderer::Dump(stream.Data(), stream.Size());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open is caught here too, since the stream keeps its fail state through the
        // write and the flush.
        if (!out.flush()) {
            result.m_rc = -1;
            result.m_error = "cannot write " + path;
        }
        result.m_fields["lines"] = std::count(text.begin(), text.end(), '\n');
        return result;
    }

    // The subtraction is done in int, so extreme short edges can't overflow: 32767 - (-32768) =
    // 65535 becomes 8192, and an empty or inverted view becomes 1.
    const int width = std::clamp<int>(view.right - view.left, 1, kMaxPictureSide);
    const int height = std::clamp<int>(view.bottom - view.top, 1, kMaxPictureSide);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
    auto ref = std::make_unique<MTNativeDLLRefType>();
    // Stays empty when the module path is not accepted; drawing still goes ahead.
    std::string folder;
    if (ref->SetModulePath(modulePath.c_str()))
        folder = ref->m_resource_folder;
    MCGSResourceImages images(folder);
    MSGSRenderStats stats;
    const int32_t rc = MCGSCairoRenderer::Render(stream.Data(), stream.Size(), surface.get(), &images, &stats);
    result.m_fields["width"] = width;
    result.m_fields["height"] = height;
    result.m_fields["records"] = stats.m_records;
    if (stats.m_missing_images > 0)
        result.m_fields["missing_images"] = stats.m_missing_images;
    // A truncated stream still yields a picture, flagged below; any other code returns before the
    // file is written, keeping the size and record fields.
    if (rc != MCGSCairoRenderer::kRenderOk && rc != MCGSCairoRenderer::kRenderTruncated) {
        result.m_rc = rc;
        result.m_error = "the stream could not be drawn";
        return result;
    }
    if (rc == MCGSCairoRenderer::kRenderTruncated)
        result.m_fields["truncated"] = true;
    if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        result.m_rc = -1;
        result.m_error = "cannot write " + path;
    }
    return result;
}

nlohmann::json GuiDrawResult(int32_t rc, const Utils::MCStMemObj& draw, const std::string& path, PluginInstance& inst,
                             const MShellExports& exports, const std::string& modulePath, const char* gui)
{
    try {
        MURect<short> view;
        // A named GUI falls back to MP_GetViewRect when the module lacks the per-GUI export.
        if (gui != nullptr && exports.MP_GetViewRectForGui != nullptr)
            (void)exports.MP_GetViewRectForGui(inst, gui, &view);
        else if (exports.MP_GetViewRect != nullptr)
            (void)exports.MP_GetViewRect(inst, &view);
        MSShellDrawResult drawn = WriteDrawing(path, draw, view, modulePath);
        // The module's own code wins over the drawing's: 5 from the module and -1 from a failed
        // write give rc 5, with the write's error text added below.
        nlohmann::json out = {{"rc", rc != 0 ? rc : drawn.m_rc}, {"bytes", draw.Size()}};
        out.update(drawn.m_fields);
        if (drawn.m_rc != 0)
            out["error"] = drawn.m_error;
        return out;
    } catch (const std::exception& e) {
        return {{"rc", -1}, {"error", e.what()}};
    }
}

}  // namespace mvMorvaV14_0_83_84
