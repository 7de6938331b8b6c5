// The channel maps between surround layouts: one table that both the
// question "is there a mapping" and the conversion itself read.
#include "loading/SurroundFormats.h"

#include <array>
#include <cstddef>

namespace {

// Translates a channel's index from the order of one surround layout to that of another through a
// constant table of layout pairs. The conversion first re-derives the source layout if the channel
// count has changed, then looks the pair up and applies the entry's kind. Entries work in one
// direction, so the way back needs an entry of its own. A pair without an entry leaves the index
// as it is, which differs from an entry of kind None.
enum class MapKind : uint8_t {
    Row,        // the row gives the new index; indexes past it stay as they are
    StrictRow,  // like Row, but an index past the row is a channel the target lacks (-1)
    Same,       // the same order under another name
    None,       // no common order: no channel carries over
};

// The position in row is the source index and the value there is the target index. Entries from
// count on are zero filler and must not be read as mappings.
struct ChannelMap {
    SurroundFormatId source, target;
    MapKind kind;
    int8_t count;  // entries of row used
    std::array<int8_t, 8> row;
};

// Example: 105 to 121 has 4 at position 1, so channel 1 moves to 4; the entry 121 to 105 has 1 at
// position 4 and brings it back.
constexpr ChannelMap kChannelMaps[] = {
    {105, 111, MapKind::Row, 5, {0, 2, 1, 3, 4}},
    {105, 121, MapKind::Row, 5, {0, 4, 1, 2, 3}},
    {106, 112, MapKind::Row, 6, {0, 2, 1, 3, 4, 5}},
    {106, 122, MapKind::Row, 6, {0, 4, 1, 2, 3, 5}},
    {106, 123, MapKind::Row, 6, {0, 2, 1, 4, 5, 3}},
    {107, 117, MapKind::Same, 0, {}},
    {108, 118, MapKind::Same, 0, {}},
    {110, 116, MapKind::Row, 8, {0, 5, 2, 6, 1, 3, 4, 7}},
    {110, 124, MapKind::Row, 8, {0, 2, 1, 4, 5, 6, 7, 3}},
    {110, 132, MapKind::StrictRow, 8, {0, 6, 2, 7, 1, 4, 5, 3}},
    {111, 105, MapKind::Row, 5, {0, 2, 1, 3, 4}},
    {111, 121, MapKind::Row, 5, {0, 1, 4, 2, 3}},
    {112, 106, MapKind::Row, 6, {0, 2, 1, 3, 4, 5}},
    {112, 122, MapKind::Row, 6, {0, 1, 4, 2, 3, 5}},
    {112, 123, MapKind::Row, 6, {0, 1, 2, 4, 5, 3}},
    {115, 119, MapKind::Same, 0, {}},
    {116, 110, MapKind::Row, 8, {0, 4, 2, 5, 6, 1, 3, 7}},
    {116, 120, MapKind::None, 0, {}},
    {116, 124, MapKind::None, 0, {}},
    {117, 107, MapKind::Same, 0, {}},
    {118, 108, MapKind::Same, 0, {}},
    {119, 115, MapKind::Same, 0, {}},
    {120, 116, MapKind::Same, 0, {}},
    {120, 124, MapKind::None, 0, {}},
    {121, 105, MapKind::Row, 5, {0, 2, 3, 4, 1}},
    {121, 111, MapKind::Row, 5, {0, 1, 3, 4, 2}},
    {122, 106, MapKind::Row, 6, {0, 2, 3, 4, 1, 5}},
    {122, 112, MapKind::Row, 6, {0, 1, 3, 4, 2, 5}},
    {122, 123, MapKind::Row, 6, {0, 1, 4, 5, 2, 3}},
    {123, 106, MapKind::Row, 6, {0, 2, 1, 5, 3, 4}},
    {123, 112, MapKind::Row, 6, {0, 1, 2, 5, 3, 4}},
    {123, 122, MapKind::Row, 6, {0, 1, 4, 5, 2, 3}},
    {124, 110, MapKind::Row, 8, {0, 4, 2, 7, 5, 6, 1, 3}},
    {124, 116, MapKind::Row, 8, {0, 1, 2, 7, 3, 4, 5, 6}},
    {124, 120, MapKind::None, 0, {}},
    {132, 110, MapKind::StrictRow, 8, {0, 4, 2, 7, 5, 6, 1, 3}},
    {135, 138, MapKind::Same, 0, {}},
};

const ChannelMap* FindChannelMap(SurroundFormatId source, SurroundFormatId target) noexcept
{
    for (const ChannelMap& m : kChannelMaps)
        if (m.source == source && m.target == target)
            return &m;
    return nullptr;
}

}  // namespace

SurroundFormatId SurroundFormatForChannelCount(int32_t channelCount) noexcept
{
    // Counts such as 3 and 7 have no default layout and give 0.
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
    // An entry of kind None counts as a mapping too. The conversion thus gives -1 for 116 to 120,
    // but hands the index back for an unlisted pair.
    return source == target || FindChannelMap(source, target) != nullptr;
}

int32_t MapChannelIndex(SurroundFormatId source, SurroundFormatId target, int32_t i) noexcept
{
    // Equal layouts have no table entry, so they are answered before the search.
    if (source == target)
        return i;
    const ChannelMap* m = FindChannelMap(source, target);
    if (!m)
        return i;
    switch (m->kind) {
    case MapKind::Same: return i;
    case MapKind::None: return -1;
    case MapKind::Row:
    case MapKind::StrictRow:
        // From 105 to 111 index 1 becomes 2, while 5 or -1 comes back unchanged. From 110 to 132,
        // a StrictRow, index 8 becomes -1.
        if (i >= 0 && i < m->count)
            return m->row[std::size_t(i)];
        return m->kind == MapKind::Row ? i : -1;
    }
    return i;
}

int32_t ConvertChannelIndexBetweenFormats(SurroundFormatId source, SurroundFormatId target, int32_t channelIndex,
                                          int32_t newChannelCount, int32_t oldChannelCount) noexcept
{
    // Unknown counts of -1 fail this test and keep the source. With source 106, 6 old and 5 new
    // channels, the source becomes 105, so for target 111 index 1 gives 2. The value -100 is in no
    // table entry, so a source outside the three ranges normally ends with the index unchanged.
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
