#pragma once
// Surround format ids (channel layouts) and the conversion of a channel
// index between the orders of two layouts. Pure functions, any thread.

#include <cstdint>

using SurroundFormatId = int32_t;  // 0: no format

// The default layout for a channel count; 0 for a count without one.
SurroundFormatId SurroundFormatForChannelCount(int32_t channelCount) noexcept;

// The index in targetFormat's order of the channel at channelIndex in
// sourceFormat's order. The counts are -1 when not known; when both are
// known, at least 5 and different, the source is first re-derived for the
// new count within its family.
int32_t ConvertChannelIndexBetweenFormats(SurroundFormatId sourceFormat, SurroundFormatId targetFormat,
                                          int32_t channelIndex, int32_t newChannelCount = -1,
                                          int32_t oldChannelCount = -1) noexcept;

bool HasChannelIndexMapping(SurroundFormatId sourceFormat, SurroundFormatId targetFormat) noexcept;
// For a pair without a mapping the result is meaningless; -1 marks a channel
// that the target layout does not hold.
int32_t MapChannelIndex(SurroundFormatId sourceFormat, SurroundFormatId targetFormat, int32_t channelIndex) noexcept;
