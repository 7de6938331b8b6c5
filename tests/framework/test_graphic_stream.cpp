/*
 * Writes tagged records through the writer into a sink and parses the collected bytes with the
 * reader, so each end of the format checks the other. A record is a 12-byte header of tag, count
 * and payload size, followed by the unpadded payload. A sink with a byte budget makes the writer
 * fail at a chosen point, and shortened copies of a good stream do the same for the reader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/MCGraphicStreamBinaryWriter.h"

using namespace mvMorvaV14_0_83_84::mvGS;

namespace {

// Accepts bytes until its budget is spent; remembers reserve requests.
class LimitedSink final : public MIByteSink {
public:
    explicit LimitedSink(size_t budget) : fBudget(budget) {}
    bool Append(const void* data, size_t count) override
    {
        // A block that does not fit is refused whole and leaves the budget as it was.
        if (count > fBudget)
            return false;
        fBudget -= count;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    void Reserve(size_t count) override { reserved += count; }

    std::vector<uint8_t> bytes;
    size_t reserved = 0;

private:
    size_t fBudget;
};

std::vector<MSGraphicStreamRecord> ReadAll(const std::vector<uint8_t>& bytes, bool* truncated = nullptr)
{
    MCGraphicStreamReader reader(bytes.data(), bytes.size());
    std::vector<MSGraphicStreamRecord> out;
    MSGraphicStreamRecord rec;
    while (reader.Next(rec))
        out.push_back(rec);
    // Next returns false at a proper end and at a cut record alike; the flag, asked after the
    // loop, tells them apart.
    if (truncated != nullptr)
        *truncated = reader.IsTruncated();
    return out;
}

TEST(GraphicStream, RecordsHaveTheDocumentedLayoutAndReadBackInOrder)
{
    LimitedSink sink(1 << 20);
    MCGraphicStreamBinaryWriter writer(sink, 128);
    EXPECT_EQ(sink.reserved, 128u);

    const int32_t values[3] = {-1, 2, 0x01020304};
    EXPECT_EQ(writer.Data(0x41424344, 3, 4, values), 0);
    EXPECT_EQ(writer.Record(0x6364736F /* 'cdso' */, "abcde", 5), 0);
    EXPECT_EQ(writer.Data(7, 0, 4, nullptr), 0);  // an empty block is a record too
    EXPECT_EQ(writer.GetResult(), 0);
    EXPECT_EQ(writer.GetBytesWritten(), sink.bytes.size());

    // Header of the first record, little-endian.
    const uint8_t head[12] = {0x44, 0x43, 0x42, 0x41, 3, 0, 0, 0, 12, 0, 0, 0};
    // Three headers of 12 bytes and payloads of 12, 5 and 0 make 53, so nothing pads the 5-byte
    // payload.
    ASSERT_EQ(sink.bytes.size(), 12u + 12 + 12 + 5 + 12);
    EXPECT_EQ(std::memcmp(sink.bytes.data(), head, 12), 0);

    bool truncated = true;
    const auto recs = ReadAll(sink.bytes, &truncated);
    EXPECT_FALSE(truncated);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].tag, 0x41424344u);
    EXPECT_EQ(recs[0].count, 3u);
    ASSERT_EQ(recs[0].byteSize, 12u);
    EXPECT_EQ(std::memcmp(recs[0].payload, values, 12), 0);
    EXPECT_EQ(recs[1].tag, 0x6364736Fu);
    EXPECT_EQ(recs[1].count, 1u);
    ASSERT_EQ(recs[1].byteSize, 5u);
    EXPECT_EQ(std::memcmp(recs[1].payload, "abcde", 5), 0);
    EXPECT_EQ(recs[2].tag, 7u);
    EXPECT_EQ(recs[2].byteSize, 0u);
}

TEST(GraphicStream, BadArgumentsWriteNothingAndKeepTheStreamUsable)
{
    LimitedSink sink(1 << 20);
    MCGraphicStreamBinaryWriter writer(sink, 0);
    EXPECT_EQ(sink.reserved, 0u);
    const uint8_t byte = 1;
    // The product is 2^32, which would wrap to 0 in 32 bits and pass for an empty block. Only one
    // byte stands behind the pointer, so the refusal must come before the payload is read.
    EXPECT_EQ(writer.Data(1, 0x10000, 0x10000, &byte), MCGraphicStreamBinaryWriter::kBadArgument);  // 4 GiB
    EXPECT_EQ(writer.Data(1, 2, 4, nullptr), MCGraphicStreamBinaryWriter::kBadArgument);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(writer.Record(2, &byte, 1), 0);
    EXPECT_EQ(ReadAll(sink.bytes).size(), 1u);
}

TEST(GraphicStream, RefusedBytesFailTheStreamForGood)
{
    // The record needs 12 + 16 = 28 bytes: 0 has no room for a header, 12 fits a header alone, and
    // 20 leaves 8 of the 16 payload bytes.
    for (size_t budget : {size_t{0}, size_t{12}, size_t{20}}) {
        LimitedSink sink(budget);
        MCGraphicStreamBinaryWriter writer(sink, 128);
        const uint8_t payload[16] = {};
        EXPECT_EQ(writer.Data(1, 16, 1, payload), MCGraphicStreamBinaryWriter::kOutOfMemory) << budget;
        EXPECT_EQ(writer.GetResult(), MCGraphicStreamBinaryWriter::kOutOfMemory);
        // The first failure names its cause; later calls are turned away even with nothing to
        // store.
        EXPECT_EQ(writer.Record(2, nullptr, 0), MCGraphicStreamBinaryWriter::kStreamFailed);
        EXPECT_EQ(writer.GetBytesWritten(), sink.bytes.size());
    }
}

TEST(GraphicStream, ReaderStopsAtACutRecordWithoutReadingPastTheBlock)
{
    std::vector<uint8_t> bytes;
    MCVectorByteSink sink(bytes);
    MCGraphicStreamBinaryWriter writer(sink, 128);
    const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    writer.Data(1, 8, 1, payload);
    writer.Data(2, 8, 1, payload);

    // Each record takes 20 bytes, 40 in all. The cuts at 39, 25 and 32 fall one byte before the
    // end, inside the second header, and right after it.
    for (size_t cut : {bytes.size() - 1, size_t{20} + 5, size_t{20} + 12}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        bool truncated = false;
        EXPECT_EQ(ReadAll(part, &truncated).size(), 1u) << cut;
        EXPECT_TRUE(truncated) << cut;
    }

    // A header that claims more than the block holds.
    std::vector<uint8_t> lying(bytes.begin(), bytes.begin() + 20);
    // Bytes 8 to 11 hold the payload size, which becomes 0xFF0000FF while 8 bytes follow.
    lying[8] = 0xFF;
    lying[11] = 0xFF;
    bool truncated = false;
    EXPECT_TRUE(ReadAll(lying, &truncated).empty());
    EXPECT_TRUE(truncated);

    MCGraphicStreamReader none(nullptr, 100);
    MSGraphicStreamRecord rec;
    EXPECT_FALSE(none.Next(rec));
    EXPECT_FALSE(none.IsTruncated());
}

}  // namespace
