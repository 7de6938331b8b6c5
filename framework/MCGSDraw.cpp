// The draw instructions of MCGraphicStreamBinaryWriter.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/MCGSDrawRecords.h"
#include "framework/MCGraphicStreamBinaryWriter.h"

namespace mvMorvaV14_0_83_84::mvGS {

namespace {

// Little-endian payload builder over a fixed buffer.
class Payload {
public:
    // The builder borrows the buffer and does not check its end. Each caller sizes the buffer from
    // the constants in MCGSDrawRecords.h, so adding a field to a payload means raising its
    // constant as well.
    explicit Payload(uint8_t* out) noexcept : fOut(out) {}
    Payload& U8(uint8_t v) noexcept
    {
        fOut[fPos++] = v;
        return *this;
    }
    // Shifting puts the low byte first whatever the host's own order: 0x1234 goes out as 34 12.
    // The wider integers are built from this one, so they follow the same order.
    Payload& U16(uint16_t v) noexcept { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Payload& I16(int16_t v) noexcept { return U16(static_cast<uint16_t>(v)); }
    Payload& U32(uint32_t v) noexcept { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    Payload& U64(uint64_t v) noexcept { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
    Payload& Rect(const MURect<short>& r) noexcept { return I16(r.top).I16(r.left).I16(r.bottom).I16(r.right); }
    Payload& Color(const MCRGBAColor& c) noexcept { return U8(c.r).U8(c.g).U8(c.b).U8(c.a); }
    Payload& Bytes(const void* data, size_t count) noexcept
    {
        // DrawPNGScaled by name and DrawText can arrive here with a null pointer and count 0;
        // memcpy must not be given a null pointer even for zero bytes.
        if (count > 0)
            std::memcpy(fOut + fPos, data, count);
        fPos += count;
        return *this;
    }
    uint32_t Size() const noexcept { return static_cast<uint32_t>(fPos); }

private:
    uint8_t* fOut;
    size_t fPos = 0;
};

// The scan stops at the limit, so a name of 5000 characters gives 4096 and no byte past the limit
// is read. Null gives 0, which Bytes then skips.
size_t BoundedLength(const char* text) noexcept { return text != nullptr ? strnlen(text, kMaxDrawTextBytes) : 0; }

}  // namespace

int MCGraphicStreamBinaryWriter::DrawPNG(uint16_t resId, uint32_t flags)
{
    uint8_t buf[kDrawPNGBytes];
    Payload p(buf);
    // The zero word after resId keeps flags at offset 4; the fields add up to 2 + 2 + 4 = 8,
    // exactly kDrawPNGBytes.
    p.U16(resId).U16(0).U32(flags);
    return Record(kTagDrawPNG, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::DrawPNGScaled(uint16_t resId, const MURect<short>& rect, uint32_t flags)
{
    uint8_t buf[kDrawPNGScaledBytes];
    Payload p(buf);
    p.U16(resId).U16(0).Rect(rect).U32(flags);
    return Record(kTagDrawPNGScaled, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::DrawPNGScaled(const char* pictureName, const MURect<short>& rect)
{
    const size_t length = BoundedLength(pictureName);
    uint8_t buf[kRectBytes + kMaxDrawTextBytes];
    Payload p(buf);
    p.Rect(rect).Bytes(pictureName, length);
    // Data with element size 1 makes count the payload length, rectangle included: a
    // five-character name gives 8 + 5 = 13. No terminator is written, so a reader finds the name's
    // length as count - 8.
    return Data(kTagDrawPNGNamedScaled, p.Size(), 1, buf);
}

int MCGraphicStreamBinaryWriter::DrawPNGAtPositionClipped(uint16_t resId, MCPoint2D<short> point,
                                                          const MURect<short>& clip, uint32_t flags)
{
    uint8_t buf[kDrawPNGClippedBytes];
    Payload p(buf);
    p.U16(resId).U16(0).I16(point.x).I16(point.y).Rect(clip).U32(flags);
    return Record(kTagDrawPNGAtPositionClipped, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::FillRect(const MURect<short>& rect, const MCRGBAColor& color)
{
    uint8_t buf[kFillRectBytes];
    Payload p(buf);
    p.Rect(rect).Color(color);
    return Record(kTagFillRect, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::DrawLines(const MCGSLine* lines, size_t count, float strokeWidth)
{
    // A null array counts as no lines; the record is still written and then holds the stroke width
    // alone.
    if (lines == nullptr)
        count = 0;
    // The cap also bounds the allocation below, at 4 + 16384 * 12 = 196612 bytes.
    count = std::min(count, kMaxLinesPerRecord);
    std::vector<uint8_t> buf(kLinesHeaderBytes + count * kLineBytes);
    Payload p(buf.data());
    uint32_t width = 0;
    // Copies the float's bits instead of converting its value: 1.0f becomes 0x3F800000, where a
    // cast would give 1.
    std::memcpy(&width, &strokeWidth, sizeof width);
    p.U32(width);
    for (size_t i = 0; i < count; ++i)
        p.I16(lines[i].from.x).I16(lines[i].from.y).I16(lines[i].to.x).I16(lines[i].to.y).Color(lines[i].color);
    return Data(kTagLines, p.Size(), 1, buf.data());
}

int MCGraphicStreamBinaryWriter::DrawWireRect(const MURect<short>& rect, float strokeWidth, uint16_t pattern,
                                              const MCRGBAColor& color)
{
    uint8_t buf[kWireRectBytes];
    Payload p(buf);
    uint32_t width = 0;
    std::memcpy(&width, &strokeWidth, sizeof width);
    // 8 + 4 + 2 + 2 + 4 = 20 bytes; the zero word after the pattern keeps the colour on a
    // four-byte offset.
    p.Rect(rect).U32(width).U16(pattern).U16(0).Color(color);
    return Record(kTagWireRect, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::ClipRect(const MURect<short>& rect)
{
    uint8_t buf[kRectBytes];
    Payload p(buf);
    p.Rect(rect);
    return Record(kTagClipRect, buf, p.Size());
}

// Needs a matching CloseFrame, since later records are relative to this rectangle until then.
// MCStGSFrameStructWriter makes the pair by scope.
int MCGraphicStreamBinaryWriter::OpenFrame(const MURect<short>& rect)
{
    uint8_t buf[kRectBytes];
    Payload p(buf);
    p.Rect(rect);
    return Record(kTagFrameOpen, buf, p.Size());
}

// Zero count and element size give an empty payload, the one case in which Data accepts a null
// pointer; the record is just its 12-byte header.
int MCGraphicStreamBinaryWriter::CloseFrame() { return Data(kTagFrameClose, 0, 0, nullptr); }

int MCGraphicStreamBinaryWriter::DrawText(const MURect<short>& rect, const MCRGBAColor& color, uint16_t size, bool bold,
                                          uint32_t alignment, const char* fontName, const char* text, size_t length)
{
    length = text != nullptr ? std::min(length, kMaxDrawTextBytes) : 0;
    // The zero fill supplies the NUL padding. At most 31 bytes are copied over it, so the field
    // always ends in a NUL, even for a longer font name.
    char name[kTextFontNameBytes] = {};
    if (fontName != nullptr)
        std::memcpy(name, fontName, strnlen(fontName, kTextFontNameBytes - 1));
    uint8_t buf[kTextHeaderBytes + kMaxDrawTextBytes];
    Payload p(buf);
    p.Rect(rect)
        .Color(color)
        .U16(size)
        .U8(bold ? 1 : 0)
        .U8(0)
        .U32(alignment)
        .Bytes(name, sizeof name)
        .Bytes(text, length);
    // The text starts at offset 52 (8 + 4 + 4 + 4 + 32) and count covers header and text: "Hello"
    // gives 57. Its length is count - 52, as no terminator follows it.
    return Data(kTagText, p.Size(), 1, buf);
}

int MCGraphicStreamBinaryWriter::DrawSelectionBitmap(const MURect<short>& rect, bool selected)
{
    uint8_t buf[kSelectionBitmapBytes];
    Payload p(buf);
    p.Rect(rect).U32(selected ? 1 : 0);
    return Record(kTagSelectionBitmap, buf, p.Size());
}

int MCGraphicStreamBinaryWriter::DrawOldStylePlugin(const void* callback, const void* context)
{
    uint8_t buf[kOldStylePluginBytes];
    Payload p(buf);
    // Both pointers are widened to 64 bits, so the record has 24 bytes whatever the pointer size;
    // the last eight are zero.
    p.U64(reinterpret_cast<uintptr_t>(callback)).U64(reinterpret_cast<uintptr_t>(context)).U64(0);
    return Record(kTagOldStylePlugin, buf, p.Size());
}

}  // namespace mvMorvaV14_0_83_84::mvGS
