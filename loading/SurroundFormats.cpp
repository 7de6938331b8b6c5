#include "loading/SurroundFormats.h"

namespace {

// One case label per ordered pair of ids.
constexpr int64_t Pair(SurroundFormatId source, SurroundFormatId target)
{
    return (int64_t{source} << 32) | int64_t{static_cast<uint32_t>(target)};
}

// Row lookup: indexes past the row (and negative ones) stay as they are.
template <int32_t N>
constexpr int32_t Row(const int32_t (&row)[N], int32_t index)
{
    return index >= 0 && index < N ? row[index] : index;
}

// Like Row, but an index the layouts do not share gives -1.
template <int32_t N>
constexpr int32_t StrictRow(const int32_t (&row)[N], int32_t index)
{
    return index >= 0 && index < N ? row[index] : -1;
}

}  // namespace

SurroundFormatId SurroundFormatForChannelCount(int32_t channelCount) noexcept
{
    switch (channelCount) {
    case 1: return 100;
    case 2: return 101;
    case 4: return 103;
    case 5: return 105;
    case 6: return 106;
    case 8: return 110;
    default: return 0;
    }
}

bool HasChannelIndexMapping(SurroundFormatId source, SurroundFormatId target) noexcept
{
    if (source == target)
        return true;
    switch (Pair(source, target)) {
    case Pair(105, 111):
    case Pair(105, 121):
    case Pair(106, 112):
    case Pair(106, 122):
    case Pair(106, 123):
    case Pair(107, 117):
    case Pair(108, 118):
    case Pair(110, 116):
    case Pair(110, 124):
    case Pair(110, 132):
    case Pair(111, 105):
    case Pair(111, 121):
    case Pair(112, 106):
    case Pair(112, 122):
    case Pair(112, 123):
    case Pair(115, 119):
    case Pair(116, 110):
    case Pair(116, 120):
    case Pair(116, 124):
    case Pair(117, 107):
    case Pair(118, 108):
    case Pair(119, 115):
    case Pair(120, 116):
    case Pair(120, 124):
    case Pair(121, 105):
    case Pair(121, 111):
    case Pair(122, 106):
    case Pair(122, 112):
    case Pair(122, 123):
    case Pair(123, 106):
    case Pair(123, 112):
    case Pair(123, 122):
    case Pair(124, 110):
    case Pair(124, 116):
    case Pair(124, 120):
    case Pair(132, 110):
    case Pair(135, 138): return true;
    default: return false;
    }
}

int32_t MapChannelIndex(SurroundFormatId source, SurroundFormatId target, int32_t i) noexcept
{
    if (source == target)
        return i;
    switch (Pair(source, target)) {
    case Pair(105, 111): {
        static constexpr int32_t r[] = {0, 2, 1, 3, 4};
        return Row(r, i);
    }
    case Pair(105, 121): {
        static constexpr int32_t r[] = {0, 4, 1, 2, 3};
        return Row(r, i);
    }
    case Pair(106, 112): {
        static constexpr int32_t r[] = {0, 2, 1, 3, 4, 5};
        return Row(r, i);
    }
    case Pair(106, 122): {
        static constexpr int32_t r[] = {0, 4, 1, 2, 3, 5};
        return Row(r, i);
    }
    case Pair(106, 123): {
        static constexpr int32_t r[] = {0, 2, 1, 4, 5, 3};
        return Row(r, i);
    }
    case Pair(110, 116): {
        static constexpr int32_t r[] = {0, 5, 2, 6, 1, 3, 4, 7};
        return Row(r, i);
    }
    case Pair(110, 124): {
        static constexpr int32_t r[] = {0, 2, 1, 4, 5, 6, 7, 3};
        return Row(r, i);
    }
    case Pair(110, 132): {
        static constexpr int32_t r[] = {0, 6, 2, 7, 1, 4, 5, 3};
        return StrictRow(r, i);
    }
    case Pair(111, 105): {
        static constexpr int32_t r[] = {0, 2, 1, 3, 4};
        return Row(r, i);
    }
    case Pair(111, 121): {
        static constexpr int32_t r[] = {0, 1, 4, 2, 3};
        return Row(r, i);
    }
    case Pair(112, 106): {
        static constexpr int32_t r[] = {0, 2, 1, 3, 4, 5};
        return Row(r, i);
    }
    case Pair(112, 122): {
        static constexpr int32_t r[] = {0, 1, 4, 2, 3, 5};
        return Row(r, i);
    }
    case Pair(112, 123): {
        static constexpr int32_t r[] = {0, 1, 2, 4, 5, 3};
        return Row(r, i);
    }
    case Pair(116, 110): {
        static constexpr int32_t r[] = {0, 4, 2, 5, 6, 1, 3, 7};
        return Row(r, i);
    }
    case Pair(121, 105): {
        static constexpr int32_t r[] = {0, 2, 3, 4, 1};
        return Row(r, i);
    }
    case Pair(121, 111): {
        static constexpr int32_t r[] = {0, 1, 3, 4, 2};
        return Row(r, i);
    }
    case Pair(122, 106): {
        static constexpr int32_t r[] = {0, 2, 3, 4, 1, 5};
        return Row(r, i);
    }
    case Pair(122, 112): {
        static constexpr int32_t r[] = {0, 1, 3, 4, 2, 5};
        return Row(r, i);
    }
    case Pair(122, 123): {
        static constexpr int32_t r[] = {0, 1, 4, 5, 2, 3};
        return Row(r, i);
    }
    case Pair(123, 106): {
        static constexpr int32_t r[] = {0, 2, 1, 5, 3, 4};
        return Row(r, i);
    }
    case Pair(123, 112): {
        static constexpr int32_t r[] = {0, 1, 2, 5, 3, 4};
        return Row(r, i);
    }
    case Pair(123, 122): {
        static constexpr int32_t r[] = {0, 1, 4, 5, 2, 3};
        return Row(r, i);
    }
    case Pair(124, 110): {
        static constexpr int32_t r[] = {0, 4, 2, 7, 5, 6, 1, 3};
        return Row(r, i);
    }
    case Pair(124, 116): {
        static constexpr int32_t r[] = {0, 1, 2, 7, 3, 4, 5, 6};
        return Row(r, i);
    }
    case Pair(132, 110): {
        static constexpr int32_t r[] = {0, 4, 2, 7, 5, 6, 1, 3};
        return StrictRow(r, i);
    }
    // Same order, other name.
    case Pair(107, 117):
    case Pair(117, 107):
    case Pair(108, 118):
    case Pair(118, 108):
    case Pair(115, 119):
    case Pair(119, 115):
    case Pair(120, 116):
    case Pair(135, 138): return i;
    // Layouts without a common order: no channel carries over.
    case Pair(116, 120):
    case Pair(116, 124):
    case Pair(120, 124):
    case Pair(124, 120): return -1;
    default: return i;
    }
}

int32_t ConvertChannelIndexBetweenFormats(SurroundFormatId source, SurroundFormatId target, int32_t channelIndex,
                                          int32_t newChannelCount, int32_t oldChannelCount) noexcept
{
    if (newChannelCount >= 5 && oldChannelCount >= 5 && newChannelCount != oldChannelCount) {
        if (source >= 105 && source <= 107)
            source = 100 + newChannelCount;
        else if (source >= 111 && source <= 113)
            source = 106 + newChannelCount;
        else if (source >= 121 && source <= 122)
            source = 116 + newChannelCount;
        else
            source = -100;
    }
    if (!HasChannelIndexMapping(source, target))
        return channelIndex;
    return MapChannelIndex(source, target, channelIndex);
}
