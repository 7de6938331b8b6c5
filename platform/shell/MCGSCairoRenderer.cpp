// The host's renderer of draw streams: checking records, drawing them onto
// a Cairo surface with the module's pictures, or listing them as text.

#include "platform/shell/MCGSCairoRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "framework/MCGSDrawRecords.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCFontMeasure.h"

namespace mvMorvaV14_0_83_84 {

namespace {

using mvGS::MSGraphicStreamRecord;

// 64 MiB, the largest picture file that Load passes on to the decoder.
constexpr uint64_t kMaxImageFileBytes = 64u << 20;

// Little-endian reads from a record's payload; the caller checked the size.
struct In {
    const uint8_t* p;
    size_t pos = 0;
    uint16_t U16() noexcept
    {
        // Builds the value byte by byte, so neither the alignment of the payload nor the byte
        // order of the machine matters: bytes 34 12 give 0x1234.
        const uint16_t v = static_cast<uint16_t>(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return v;
    }
    int16_t I16() noexcept { return static_cast<int16_t>(U16()); }
    uint32_t U32() noexcept
    {
        // The low half is read in its own statement because each read moves pos; inside one
        // expression the order of the two reads would not be fixed.
        const uint32_t lo = U16();
        return lo | (uint32_t{U16()} << 16);
    }
    uint8_t U8() noexcept { return p[pos++]; }
    MURect<short> Rect() noexcept
    {
        // Coordinates arrive as top, left, bottom, right. Separate declarators are evaluated from
        // left to right, whereas calls placed directly in the constructor's argument list could
        // run in another order and swap the sides.
        const short t = I16(), l = I16(), b = I16(), r = I16();
        return MURect<short>(t, l, b, r);
    }
    float F32() noexcept
    {
        const uint32_t bits = U32();
        float v = 0.0f;
        // Copies the bits instead of casting the pointer, which would break the aliasing rules.
        // NaN and infinity can come out of this, so widths go through StrokeWidth before drawing.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    MCRGBAColor Color() noexcept
    {
        MCRGBAColor c;
        c.r = U8(), c.g = U8(), c.b = U8(), c.a = U8();
        return c;
    }
};

// Smallest payload each known tag needs. Render and Dump compare it with byteSize before they read
// fields, and the unchecked reads of In and the subtractions in TextBytes and NameBytes depend on
// that. SIZE_MAX stands for an unknown tag, since 0 is a real size for closing a frame.
size_t MinimumSize(uint32_t tag) noexcept
{
    switch (tag) {
    case mvGS::kTagDrawPNG: return mvGS::kDrawPNGBytes;
    case mvGS::kTagDrawPNGScaled: return mvGS::kDrawPNGScaledBytes;
    case mvGS::kTagDrawPNGNamedScaled: return mvGS::kRectBytes;
    case mvGS::kTagDrawPNGAtPositionClipped: return mvGS::kDrawPNGClippedBytes;
    case mvGS::kTagFillRect: return mvGS::kFillRectBytes;
    case mvGS::kTagClipRect: return mvGS::kRectBytes;
    case mvGS::kTagFrameOpen: return mvGS::kRectBytes;
    case mvGS::kTagFrameClose: return 0;
    case mvGS::kTagText: return mvGS::kTextHeaderBytes;
    case mvGS::kTagSelectionBitmap: return mvGS::kSelectionBitmapBytes;
    case mvGS::kTagOldStylePlugin: return mvGS::kOldStylePluginBytes;
    case mvGS::kTagLines: return mvGS::kLinesHeaderBytes;
    case mvGS::kTagWireRect: return mvGS::kWireRectBytes;
    default: return SIZE_MAX;
    }
}

std::string TagText(uint32_t tag)
{
    char c[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                 static_cast<char>(tag)};
    // The highest byte is the first character. One unprintable byte is enough to switch the whole
    // tag to hexadecimal, which keeps control characters out of the listing.
    if (std::all_of(c, c + 4, [](char x) { return x >= 0x20 && x <= 0x7E; }))
        return std::string(c, 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", tag);
    return hex;
}

std::string RectText(const MURect<short>& r)
{
    std::ostringstream s;
    s << r.top << ',' << r.left << ',' << r.bottom << ',' << r.right;
    return s.str();
}

std::string Quoted(const uint8_t* bytes, size_t n)
{
    // Escapes quotes, backslashes and bytes outside printable ASCII, so a listed string stays on
    // one line: the letter A, a quote and a newline come out as "A\"\x0A".
    std::string out = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string FontName(const uint8_t* bytes)
{
    // The name sits in a field of fixed width and may fill it without a terminating zero, hence
    // the bounded length.
    const size_t n = strnlen(reinterpret_cast<const char*>(bytes), mvGS::kTextFontNameBytes);
    return Quoted(bytes, n);
}

size_t TextBytes(const MSGraphicStreamRecord& r) noexcept
{
    // The text runs from the header to the end of the record, capped so that a huge record cannot
    // bring huge text. byteSize must be at least kTextHeaderBytes, or the subtraction would wrap
    // around.
    return std::min<size_t>(r.byteSize - mvGS::kTextHeaderBytes, mvGS::kMaxDrawTextBytes);
}

size_t NameBytes(const MSGraphicStreamRecord& r) noexcept
{
    return std::min<size_t>(r.byteSize - mvGS::kRectBytes, mvGS::kMaxDrawTextBytes);
}

std::string DumpRecord(const MSGraphicStreamRecord& r)
{
    std::ostringstream s;
    In in{r.payload};
    switch (r.tag) {
    case mvGS::kTagDrawPNG: {
        const uint16_t id = in.U16();
        // Skips a 16-bit field that is not listed, so that the next read starts at the flags.
        in.U16();
        s << "png id=" << id << " flags=" << in.U32();
        break;
    }
    case mvGS::kTagDrawPNGScaled: {
        const uint16_t id = in.U16();
        in.U16();
        const MURect<short> rect = in.Rect();
        s << "png-scaled id=" << id << " rect=" << RectText(rect) << " flags=" << in.U32();
        break;
    }
    case mvGS::kTagDrawPNGNamedScaled: {
        const MURect<short> rect = in.Rect();
        s << "png-named " << Quoted(r.payload + mvGS::kRectBytes, NameBytes(r)) << " rect=" << RectText(rect);
        break;
    }
    case mvGS::kTagDrawPNGAtPositionClipped: {
        const uint16_t id = in.U16();
        in.U16();
        const short x = in.I16(), y = in.I16();
        const MURect<short> clip = in.Rect();
        s << "png-clipped id=" << id << " at=" << x << ',' << y << " clip=" << RectText(clip) << " flags=" << in.U32();
        break;
    }
    case mvGS::kTagFillRect: {
        const MURect<short> rect = in.Rect();
        const MCRGBAColor c = in.Color();
        s << "fill rect=" << RectText(rect) << " color=" << int{c.r} << ',' << int{c.g} << ',' << int{c.b} << ','
          << int{c.a};
        break;
    }
    case mvGS::kTagClipRect: s << "clip rect=" << RectText(in.Rect()); break;
    case mvGS::kTagFrameOpen: s << "frame rect=" << RectText(in.Rect()); break;
    case mvGS::kTagFrameClose: s << "end-frame"; break;
    case mvGS::kTagText: {
        const MURect<short> rect = in.Rect();
        const MCRGBAColor c = in.Color();
        const uint16_t size = in.U16();
        const uint8_t bold = in.U8();
        in.U8();
        const uint32_t align = in.U32();
        // After align has been read, in.pos stands at the font name, while the text starts at
        // kTextHeaderBytes. The fields were read into variables beforehand because the listing
        // shows them in another order than the record.
        s << "text " << Quoted(r.payload + mvGS::kTextHeaderBytes, TextBytes(r)) << " rect=" << RectText(rect)
          << " font=" << FontName(r.payload + in.pos) << " size=" << size << " bold=" << int{bold}
          << " color=" << int{c.r} << ',' << int{c.g} << ',' << int{c.b} << ',' << int{c.a}
          << " align=" << TagText(align);
        break;
    }
    case mvGS::kTagSelectionBitmap: {
        const MURect<short> rect = in.Rect();
        s << "selection rect=" << RectText(rect) << " selected=" << in.U32();
        break;
    }
    case mvGS::kTagOldStylePlugin: s << "old-style-plugin"; break;
    case mvGS::kTagLines: {
        s << "lines width=" << in.F32();
        // Whole segments only: leftover bytes too few for another line are dropped by the
        // division, and the count is capped.
        const size_t n = std::min((r.byteSize - mvGS::kLinesHeaderBytes) / mvGS::kLineBytes, mvGS::kMaxLinesPerRecord);
        for (size_t i = 0; i < n; ++i) {
            const short x0 = in.I16(), y0 = in.I16(), x1 = in.I16(), y1 = in.I16();
            const MCRGBAColor c = in.Color();
            s << ' ' << x0 << ',' << y0 << '-' << x1 << ',' << y1 << '@' << int{c.r} << ',' << int{c.g} << ','
              << int{c.b} << ',' << int{c.a};
        }
        break;
    }
    case mvGS::kTagWireRect: {
        const MURect<short> rect = in.Rect();
        const float width = in.F32();
        const uint16_t pattern = in.U16();
        in.U16();
        const MCRGBAColor c = in.Color();
        s << "wire-rect rect=" << RectText(rect) << " width=" << width << " pattern=" << pattern
          << " color=" << int{c.r} << ',' << int{c.g} << ',' << int{c.b} << ',' << int{c.a};
        break;
    }
    default: break;
    }
    return s.str();
}

// --- drawing ---

// A width from the stream, held to 0..64 (not a number: 0).
double StrokeWidth(float w) noexcept { return w >= 0.0f ? std::min(double(w), 64.0) : 0.0; }

struct Frame {
    double width;
    double height;
};

// Grey hatched box in place of something that cannot be drawn. The clip keeps the slanted lines
// inside the box, and save and restore keep clip, colour and line width from reaching later
// records.
void Placeholder(cairo_t* cr, double x, double y, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.35);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.8);
    cairo_set_line_width(cr, 1.0);
    // Each line rises to the right by h, so the first one starts h to the left of the box;
    // otherwise the upper left corner would stay empty. A box 100 wide and 20 high gets 15 lines,
    // with d running from -20 to 92.
    for (double d = -h; d < w; d += 8.0) {
        cairo_move_to(cr, x + d, y + h);
        cairo_line_to(cr, x + d + h, y);
    }
    cairo_stroke(cr);
    // Moved in by half a pixel so that the line of width 1 falls on whole pixels inside the clip.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1.0, h - 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawScaled(cairo_t* cr, cairo_surface_t* image, const MURect<short>& rect)
{
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    const int iw = cairo_image_surface_get_width(image);
    const int ih = cairo_image_surface_get_height(image);
    if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, w, h);
    // The clip is set in frame coordinates before the axes are moved and scaled. The scale then
    // maps the picture's size onto the rectangle: a picture 64 wide in a rectangle 128 wide is
    // stretched by 2.
    cairo_clip(cr);
    cairo_translate(cr, rect.left, rect.top);
    cairo_scale(cr, w / iw, h / ih);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void DrawText(cairo_t* cr, const MSGraphicStreamRecord& r)
{
    In in{r.payload};
    const MURect<short> rect = in.Rect();
    const MCRGBAColor c = in.Color();
    const uint16_t size = in.U16();
    const bool bold = in.U8() != 0;
    in.U8();
    const uint32_t align = in.U32();
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    const size_t n = TextBytes(r);
    if (size == 0 || n == 0 || w <= 0 || h <= 0)
        return;
    // Cairo expects UTF-8 and puts the context into a lasting error state when a string is
    // invalid. Render would then stop at this record, so the bytes are converted first.
    const std::string text =
        PluginViewManager::ToValidUTF8(reinterpret_cast<const char*>(r.payload + mvGS::kTextHeaderBytes), n);
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, w, h);
    cairo_clip(cr);
    // The font must be set before the measuring below, since both extents depend on it. The font
    // name in the record is not used for drawing.
    PluginViewManager::SetCairoFont(cr, bold, size);
    cairo_font_extents_t fe{};
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te{};
    cairo_text_extents(cr, text.c_str(), &te);
    double x = rect.left;
    // Other align values leave the text at the left edge. Centred text of advance 40 in a box 100
    // wide starts 30 in; text wider than the box starts left of it and is clipped on both sides.
    if (align == MCFourCC("hcnt"))
        x += (w - te.x_advance) / 2.0;
    else if (align == MCFourCC("hrgt"))
        x += w - te.x_advance;
    // Centres the line by the font's ascent and descent, not by the letters present, so the
    // baseline does not shift with the text. With height 20, ascent 12 and descent 4 the baseline
    // is 14 below the top, leaving 2 free above and below.
    const double y = rect.top + (h + fe.ascent - fe.descent) / 2.0;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

}  // namespace

MCGSResourceImages::MCGSResourceImages(std::string resourceFolder) : m_folder(std::move(resourceFolder)) {}

MCGSResourceImages::~MCGSResourceImages()
{
    // The cache owns the surfaces it handed out, so they must not be used after this object is
    // gone, and callers must not destroy them. Null entries stand for pictures that failed to
    // load.
    for (auto& [name, surface] : m_loaded)
        if (surface != nullptr)
            cairo_surface_destroy(surface);
}

cairo_surface_t* MCGSResourceImages::GetImage(uint16_t resId)
{
    if (resId == mvGS::kNoImage)
        return nullptr;
    // The file name is the decimal number without an extension, so id 128 reads PNG/128. A named
    // picture "128" shares that cache entry.
    return Load(std::to_string(resId));
}

cairo_surface_t* MCGSResourceImages::GetNamedImage(const std::string& name)
{
    // A plain file name only: the reads stay inside the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return nullptr;
    return Load(name);
}

cairo_surface_t* MCGSResourceImages::Load(const std::string& fileName)
{
    const auto found = m_loaded.find(fileName);
    if (found != m_loaded.end())
        return found->second;
    cairo_surface_t*& slot = m_loaded[fileName];
    // The null entry is stored before the file is opened, so each early return below leaves the
    // failure on record and the next request does not read the disk again. A picture file added
    // later is therefore not noticed by this object.
    slot = nullptr;
    if (m_folder.empty())
        return nullptr;
    std::ifstream in(m_folder + "/PNG/" + fileName, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> bytes;
    char buf[65536];
    // The last block is usually short: read then fails but gcount is above 0, so its bytes are
    // still taken, and the following pass ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (bytes.size() > kMaxImageFileBytes)
            return nullptr;
    }
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t pos;
    } reader{&bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
            auto* r = static_cast<Reader*>(closure);
            // Cairo asks for an exact number of bytes, so a file that ends early is reported as a
            // read error and not filled up. The reader can live on the stack because decoding
            // finishes before the create call returns.
            if (r->bytes->size() - r->pos < length)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->pos, length);
            r->pos += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    // Cairo returns an error surface rather than null when decoding fails, so the status has to be
    // asked. The slot stays null in that case.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    slot = surface;
    return surface;
}

int32_t MCGSCairoRenderer::Render(const void* stream, size_t size, cairo_surface_t* surface, MIGSImageSource* images,
                                  MSGSRenderStats* stats)
{
    MSGSRenderStats local;
    MSGSRenderStats& st = stats != nullptr ? *stats : local;
    // The counters start from zero even when the surface is refused, so a caller does not see
    // numbers from an earlier run.
    st = MSGSRenderStats{};
    // Image surfaces only, because the outermost frame takes its size from the image width and
    // height.
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return kRenderBadSurface;
    cairo_t* cr = cairo_create(surface);
    // The first entry is the surface itself and is never popped, so frames.back() is valid
    // throughout. Each further entry matches one cairo_save.
    std::vector<Frame> frames{
        {double(cairo_image_surface_get_width(surface)), double(cairo_image_surface_get_height(surface))}};
    int skippedDepth = 0;  // frames opened beyond the limit, not yet closed
    int32_t result = kRenderOk;

    mvGS::MCGraphicStreamReader reader(stream, size);
    MSGraphicStreamRecord r;
    while (reader.Next(r)) {
        ++st.m_records;
        // Unknown and undersized records are counted and passed over, and drawing goes on with the
        // next record. The cases below can therefore read their fixed fields without further
        // checks.
        const size_t minimum = MinimumSize(r.tag);
        if (minimum == SIZE_MAX) {
            ++st.m_unknown;
            continue;
        }
        if (r.byteSize < minimum) {
            ++st.m_malformed;
            continue;
        }
        // Inside a frame beyond the depth limit records are only counted. Opens and closes are
        // followed so that the matching close ends the skipping: open, open, close, close takes
        // skippedDepth through 1, 2, 1, 0, and the next record is drawn again.
        if (skippedDepth > 0) {
            ++st.m_too_deep;
            if (r.tag == mvGS::kTagFrameOpen)
                ++skippedDepth;
            else if (r.tag == mvGS::kTagFrameClose)
                --skippedDepth;
            continue;
        }
        In in{r.payload};
        switch (r.tag) {
        case mvGS::kTagDrawPNG: {
            const uint16_t id = in.U16();
            cairo_surface_t* image = images != nullptr ? images->GetImage(id) : nullptr;
            if (image == nullptr) {
                st.m_missing_images += id != mvGS::kNoImage;  // "no image" is not a missing one
                break;
            }
            // Drawn unscaled with its corner at the frame's origin; the current clip cuts off what
            // reaches beyond the frame.
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_paint(cr);
            break;
        }
        case mvGS::kTagDrawPNGScaled: {
            const uint16_t id = in.U16();
            in.U16();
            const MURect<short> rect = in.Rect();
            cairo_surface_t* image = images != nullptr ? images->GetImage(id) : nullptr;
            if (image == nullptr)
                st.m_missing_images += id != mvGS::kNoImage;
            else
                DrawScaled(cr, image, rect);
            break;
        }
        case mvGS::kTagDrawPNGNamedScaled: {
            const MURect<short> rect = in.Rect();
            const std::string name(reinterpret_cast<const char*>(r.payload + mvGS::kRectBytes), NameBytes(r));
            cairo_surface_t* image = images != nullptr ? images->GetNamedImage(name) : nullptr;
            // A missing named picture leaves a visible box, while a missing numbered one is only
            // counted.
            if (image == nullptr) {
                ++st.m_missing_images;
                Placeholder(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            } else {
                DrawScaled(cr, image, rect);
            }
            break;
        }
        case mvGS::kTagDrawPNGAtPositionClipped: {
            const uint16_t id = in.U16();
            in.U16();
            const short x = in.I16(), y = in.I16();
            const MURect<short> clip = in.Rect();
            cairo_surface_t* image = images != nullptr ? images->GetImage(id) : nullptr;
            if (image == nullptr) {
                st.m_missing_images += id != mvGS::kNoImage;
                break;
            }
            if (clip.right <= clip.left || clip.bottom <= clip.top)
                break;
            cairo_save(cr);
            cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
            cairo_clip(cr);
            // The picture's corner goes to x, y whatever the clip is, so a clip can pick out one
            // part of it: with y -64 and a clip from 0 to 32, picture rows 64 to 95 are shown.
            cairo_set_source_surface(cr, image, x, y);
            cairo_paint(cr);
            cairo_restore(cr);
            break;
        }
        case mvGS::kTagFillRect: {
            const MURect<short> rect = in.Rect();
            const MCRGBAColor c = in.Color();
            if (rect.right <= rect.left || rect.bottom <= rect.top)
                break;
            cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
            cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            cairo_fill(cr);
            break;
        }
        case mvGS::kTagClipRect: {
            const MURect<short> rect = in.Rect();
            // There is no save here, so the clip stays in force for the following records until
            // the enclosing frame closes. Cairo intersects it with the current clip, so it can
            // only shrink the area; an inverted rectangle becomes empty and hides what follows.
            cairo_rectangle(cr, rect.left, rect.top, std::max(0, rect.right - rect.left),
                            std::max(0, rect.bottom - rect.top));
            cairo_clip(cr);
            break;
        }
        case mvGS::kTagFrameOpen: {
            const MURect<short> rect = in.Rect();
            // frames also counts the surface, so exactly kMaxFrameDepth nested frames are allowed.
            // The refused frame makes no cairo_save, which is why its close must not reach the
            // restore below.
            if (static_cast<int>(frames.size()) > kMaxFrameDepth) {
                ++st.m_too_deep;
                skippedDepth = 1;
                break;
            }
            const double w = std::max(0, rect.right - rect.left);
            const double h = std::max(0, rect.bottom - rect.top);
            // Later coordinates are relative to this frame's corner. The save is undone by the
            // matching close, which brings back the origin and clip of the parent.
            cairo_save(cr);
            cairo_translate(cr, rect.left, rect.top);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_clip(cr);
            frames.push_back({w, h});
            break;
        }
        case mvGS::kTagFrameClose:
            // A close without its open is ignored.
            if (frames.size() > 1) {
                cairo_restore(cr);
                frames.pop_back();
            }
            break;
        case mvGS::kTagText: DrawText(cr, r); break;
        case mvGS::kTagSelectionBitmap: {
            const MURect<short> rect = in.Rect();
            if (in.U32() != 0 && rect.right - rect.left > 2 && rect.bottom - rect.top > 2) {
                cairo_set_source_rgba(cr, 1.0, 0.75, 0.1, 1.0);
                cairo_set_line_width(cr, 2.0);
                cairo_rectangle(cr, rect.left + 1, rect.top + 1, rect.right - rect.left - 2,
                                rect.bottom - rect.top - 2);
                cairo_stroke(cr);
            }
            break;
        }
        // This record carries no rectangle that is read, so the box fills the whole current frame.
        case mvGS::kTagOldStylePlugin: Placeholder(cr, 0, 0, frames.back().width, frames.back().height); break;
        case mvGS::kTagLines: {
            const double width = StrokeWidth(in.F32());
            const size_t n =
                std::min((r.byteSize - mvGS::kLinesHeaderBytes) / mvGS::kLineBytes, mvGS::kMaxLinesPerRecord);
            cairo_set_line_width(cr, width);
            // Round caps let a segment whose two ends coincide appear as a dot.
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            for (size_t i = 0; i < n; ++i) {
                const short x0 = in.I16(), y0 = in.I16(), x1 = in.I16(), y1 = in.I16();
                const MCRGBAColor c = in.Color();
                cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
                // The half pixel moves the line to pixel centres, so a horizontal or vertical line
                // of width 1 covers one row or column instead of blurring over two. Each segment
                // is stroked alone because it has its own colour.
                cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
                cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
                cairo_stroke(cr);
            }
            break;
        }
        case mvGS::kTagWireRect: {
            const MURect<short> rect = in.Rect();
            const double width = StrokeWidth(in.F32());
            // Steps over two 16-bit fields, the pattern and an unused one, so that the colour is
            // read from the right place.
            in.U32();
            const MCRGBAColor c = in.Color();
            if (rect.right <= rect.left || rect.bottom <= rect.top)
                break;
            cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
            cairo_set_line_width(cr, width);
            cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            cairo_stroke(cr);
            break;
        }
        default: break;
        }
        // A Cairo context keeps its first error and ignores later drawing, so going on would be
        // useless. This result takes precedence over truncation below.
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            result = kRenderCairoFailed;
            break;
        }
    }
    if (result == kRenderOk && reader.IsTruncated()) {
        st.m_truncated = true;
        result = kRenderTruncated;
    }
    // Frames still open at the end need no restore, since their saved states go with the context.
    // The surface remains the caller's; the flush completes pending drawing before its pixels are
    // read directly.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return result;
}

// Lists the stream one record per line without needing a surface or pictures. Unknown and
// undersized records get a line of their own, and frames beyond the depth limit are listed too,
// unlike in Render.
std::string MCGSCairoRenderer::Dump(const void* stream, size_t size)
{
    std::string out;
    int depth = 0;
    mvGS::MCGraphicStreamReader reader(stream, size);
    MSGraphicStreamRecord r;
    while (reader.Next(r)) {
        const size_t minimum = MinimumSize(r.tag);
        std::string line;
        if (minimum == SIZE_MAX) {
            line = "record tag=" + TagText(r.tag) + " count=" + std::to_string(r.count) +
                   " bytes=" + std::to_string(r.byteSize);
        } else if (r.byteSize < minimum) {
            line = "malformed tag=" + TagText(r.tag) + " bytes=" + std::to_string(r.byteSize);
        } else {
            line = DumpRecord(r);
            // Lowered before the line is written, so that "end-frame" lines up with its "frame". A
            // close without an open leaves the depth at 0.
            if (r.tag == mvGS::kTagFrameClose && depth > 0)
                --depth;
        }
        // Two spaces per level, with the indent capped so that a stream of endless opens cannot
        // make each line longer than the last.
        out.append(static_cast<size_t>(std::min(depth, kMaxFrameDepth)) * 2, ' ');
        out += line;
        out += '\n';
        // Raised after the line is written, so the frame's contents are indented but the frame
        // line is not.
        if (minimum != SIZE_MAX && r.byteSize >= minimum && r.tag == mvGS::kTagFrameOpen)
            ++depth;
    }
    if (reader.IsTruncated())
        out += "truncated\n";
    return out;
}

}  // namespace mvMorvaV14_0_83_84
