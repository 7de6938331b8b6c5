// The graphic stream's byte sink, the writer of its records and the reader that walks them.

#include "framework/MCGraphicStreamBinaryWriter.h"

#include <new>
#include <stdexcept>
#include "framework/MCSafeAssert.h"

namespace mvMorvaV14_0_83_84::mvGS {

namespace {

// Low byte first, whatever the host's order: the tag 0x32746E70 goes out as 70 6E 74 32, which
// reads "pnt2".
void PutU32(uint8_t* out, uint32_t v) noexcept
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* in) noexcept
{
    // Each byte is widened to uint32_t before its shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

}  // namespace

bool MCVectorByteSink::Append(const void* data, size_t count)
{
    if (count == 0)
        return true;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        fOut.insert(fOut.end(), bytes, bytes + count);
        return true;
    } catch (const std::bad_alloc&) {
        // framework/ sits below the logger: the result is the whole report.
        return false;
    } catch (const std::length_error&) {
        // Thrown when the total would pass the vector's max_size; the caller sees the same refusal
        // as for exhausted memory.
        return false;
    }
}

void MCVectorByteSink::Reserve(size_t count)
{
    try {
        fOut.reserve(fOut.size() + count);
    } catch (...) {
        // only a hint
    }
}

MCGraphicStreamBinaryWriter::MCGraphicStreamBinaryWriter(MIByteSink& out, size_t initialReserve) : fOut(out)
{
    if (initialReserve > 0)
        fOut.Reserve(initialReserve);
}

int MCGraphicStreamBinaryWriter::Data(uint32_t tag, uint32_t count, uint32_t elementSize, const void* data)
{
    // Once a record is cut, a reader would take any later bytes for its missing payload, so
    // nothing more is written.
    if (fResult != kOk)
        return kStreamFailed;
    // Multiplied in 64 bits: 65536 elements of 65536 bytes give 4294967296 and are refused, where
    // 32 bits would wrap to 0. This refusal leaves fResult at kOk, so later records can still be
    // written.
    const uint64_t size = uint64_t{count} * elementSize;
    if (size > UINT32_MAX || (size > 0 && data == nullptr))
        return kBadArgument;  // nothing written, the stream stays whole

    uint8_t header[kHeaderSize];
    PutU32(header, tag);
    PutU32(header + 4, count);
    PutU32(header + 8, static_cast<uint32_t>(size));
    if (!fOut.Append(header, sizeof header)) {
        fResult = kOutOfMemory;
        return fResult;
    }
    // Counted after each successful append, so the total still matches the sink's bytes when the
    // payload then fails.
    fBytesWritten += sizeof header;
    if (size > 0) {
        if (!fOut.Append(data, static_cast<size_t>(size))) {
            fResult = kOutOfMemory;  // the header is out; the stream is cut
            return fResult;
        }
        fBytesWritten += size;
    }
    return kOk;
}

int MCGraphicStreamBinaryWriter::Record(uint32_t tag, const void* payload, uint32_t size)
{
    return Data(tag, 1, size, payload);
}

// A null block is treated as empty, so Next reports a normal end and not a truncated stream.
MCGraphicStreamReader::MCGraphicStreamReader(const void* data, size_t size) noexcept
    : fData(static_cast<const uint8_t*>(data)), fSize(data != nullptr ? size : 0)
{}

bool MCGraphicStreamReader::Next(MSGraphicStreamRecord& record) noexcept
{
    if (fTruncated || fPos == fSize)
        return false;
    MC_SAFE_ASSERT(fPos < fSize);  // every step below stops at the end
    const size_t left = fSize - fPos;
    if (left < MCGraphicStreamBinaryWriter::kHeaderSize) {
        fTruncated = true;
        return false;
    }
    const uint8_t* p = fData + fPos;
    const uint32_t byteSize = GetU32(p + 8);
    // Subtracting from left, known to be at least 12, cannot wrap, whereas adding 12 to a huge
    // byteSize could with a 32-bit size_t. With 20 bytes left, a payload of up to 8 fits.
    if (byteSize > left - MCGraphicStreamBinaryWriter::kHeaderSize) {
        fTruncated = true;
        return false;
    }
    // The record is filled only after both length checks, so it keeps its former contents when
    // Next returns false. The payload points into the caller's block and lives as long as that
    // does.
    record.tag = GetU32(p);
    record.count = GetU32(p + 4);
    record.byteSize = byteSize;
    record.payload = p + MCGraphicStreamBinaryWriter::kHeaderSize;
    fPos += MCGraphicStreamBinaryWriter::kHeaderSize + byteSize;
    return true;
}

}  // namespace mvMorvaV14_0_83_84::mvGS
