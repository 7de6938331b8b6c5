#pragma once
// Graphic stream: the draw instructions and graph data that leave the plug-in
// as one byte block.
//
// The stream is a plain sequence of records, nothing before, between or after
// them. Each record is
//
//     offset 0   uint32  tag          what the record is, e.g. 0x32746E70
//                                     (the bytes read "pnt2") for graph points
//     offset 4   uint32  count        number of elements in the payload
//     offset 8   uint32  byte size    payload length in bytes
//     offset 12  payload              byte size bytes, no padding
//
// All integers are little-endian (the native order of the platform). A
// record's byte size is count * element size for Data records; a reader skips
// records whose tag it does not know by their byte size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/MCPoint2D.h"
#include "framework/MCRGBAColor.h"
#include "framework/MURect.h"

namespace mvMorvaV14_0_83_84::mvGS {

// Where a writer puts its bytes. The platform adapts its memory object to it.
class MIByteSink {
public:
    // Appends count bytes; false when memory runs out (nothing is appended).
    virtual bool Append(const void* data, size_t count) = 0;
    // A hint; a sink may ignore it.
    virtual void Reserve(size_t /*count*/) {}

protected:
    ~MIByteSink() = default;
};

// A sink over a vector the caller owns.
class MCVectorByteSink final : public MIByteSink {
public:
    explicit MCVectorByteSink(std::vector<uint8_t>& out) noexcept : fOut(out) {}
    bool Append(const void* data, size_t count) override;
    void Reserve(size_t count) override;

private:
    std::vector<uint8_t>& fOut;
};

// One straight line of DrawLines.
struct MCGSLine {
    MCPoint2D<short> from;
    MCPoint2D<short> to;
    MCRGBAColor color;
};

class MCGraphicStreamBinaryWriter {
public:
    static constexpr size_t kHeaderSize = 12;

    // Result codes.
    static constexpr int kOk = 0;
    static constexpr int kBadArgument = -1;   // payload missing or larger than 4 GiB
    static constexpr int kOutOfMemory = -2;   // the sink refused bytes
    static constexpr int kStreamFailed = -3;  // an earlier record failed; the stream is cut

    // initialReserve: bytes the sink is asked to reserve up front.
    MCGraphicStreamBinaryWriter(MIByteSink& out, size_t initialReserve);
    MCGraphicStreamBinaryWriter(const MCGraphicStreamBinaryWriter&) = delete;
    MCGraphicStreamBinaryWriter& operator=(const MCGraphicStreamBinaryWriter&) = delete;

    // One record of count elements of elementSize bytes each.
    int Data(uint32_t tag, uint32_t count, uint32_t elementSize, const void* data);
    // One record holding a single element of size bytes.
    int Record(uint32_t tag, const void* payload, uint32_t size);

    // Draw instructions; MCGSDrawRecords.h gives their records. Texts and
    // names longer than kMaxDrawTextBytes are cut.
    int DrawPNG(uint16_t resId, uint32_t flags);
    int DrawPNGScaled(uint16_t resId, const MURect<short>& rect, uint32_t flags);
    int DrawPNGScaled(const char* pictureName, const MURect<short>& rect);
    int DrawPNGAtPositionClipped(uint16_t resId, MCPoint2D<short> point, const MURect<short>& clip, uint32_t flags);
    int FillRect(const MURect<short>& rect, const MCRGBAColor& color);
    int ClipRect(const MURect<short>& rect);
    int OpenFrame(const MURect<short>& rect);
    int CloseFrame();
    int DrawText(const MURect<short>& rect, const MCRGBAColor& color, uint16_t size, bool bold, uint32_t alignment,
                 const char* fontName, const char* text, size_t length);
    int DrawSelectionBitmap(const MURect<short>& rect, bool selected);
    // Straight lines, each in the colour of its start; more than
    // kMaxLinesPerRecord are cut.
    int DrawLines(const MCGSLine* lines, size_t count, float strokeWidth);
    // A rectangle's outline; pattern 65535 is a solid line.
    int DrawWireRect(const MURect<short>& rect, float strokeWidth, uint16_t pattern, const MCRGBAColor& color);
    // The pointers are the writer's process's own; no reader follows them.
    int DrawOldStylePlugin(const void* callback, const void* context);

    // For callers that hand the raw stream on (a child writes its own
    // records into it).
    MIByteSink& GetSink() noexcept { return fOut; }

    // kOk, or the first failure; after a failure the stream is incomplete and
    // every further write answers kStreamFailed.
    int GetResult() const noexcept { return fResult; }
    uint64_t GetBytesWritten() const noexcept { return fBytesWritten; }

private:
    MIByteSink& fOut;
    int fResult = kOk;
    uint64_t fBytesWritten = 0;
};

// A nested frame for the writer's lifetime: opened at a rectangle, closed
// when it goes.
class MCStGSFrameStructWriter {
public:
    MCStGSFrameStructWriter(MCGraphicStreamBinaryWriter& writer, const MURect<short>& rect) : fWriter(writer)
    {
        fWriter.OpenFrame(rect);
    }
    ~MCStGSFrameStructWriter() { fWriter.CloseFrame(); }
    MCStGSFrameStructWriter(const MCStGSFrameStructWriter&) = delete;
    MCStGSFrameStructWriter& operator=(const MCStGSFrameStructWriter&) = delete;

private:
    MCGraphicStreamBinaryWriter& fWriter;
};

struct MSGraphicStreamRecord {
    uint32_t tag = 0;
    uint32_t count = 0;
    uint32_t byteSize = 0;
    const uint8_t* payload = nullptr;  // into the reader's block
};

// Walks the records of a stream it does not own.
class MCGraphicStreamReader {
public:
    MCGraphicStreamReader(const void* data, size_t size) noexcept;

    // The next record; false at the end, or when the rest of the block is not
    // a whole record (IsTruncated then tells).
    bool Next(MSGraphicStreamRecord& record) noexcept;
    bool IsTruncated() const noexcept { return fTruncated; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
    bool fTruncated = false;
};

}  // namespace mvMorvaV14_0_83_84::mvGS
