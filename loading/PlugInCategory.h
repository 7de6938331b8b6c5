#pragma once
// The chainer's plug-in categories, and the category codes children report.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"

enum PlugInCategory : int32_t {
    kPlugInCategory_None = 0,
    kPlugInCategory_Dynamics = 1,
    kPlugInCategory_EQ = 2,
    kPlugInCategory_Reverb = 3,
    kPlugInCategory_Modulation = 4,
    kPlugInCategory_Delay = 5,
    kPlugInCategory_SoundField = 6,
    kPlugInCategory_PitchShift = 7,
    kPlugInCategory_GTR = 8,
    kPlugInCategory_Harmonic = 9,
    kPlugInCategory_NoiseReduction = 10,
    kPlugInCategory_Dither = 11,
    kPlugInCategory_Hardware = 12,
    kPlugInCategory_Instrument = 13,
    kPlugInCategory_Wrapped = 14,
    kPlugInCategory_Effect = 15,
    kPlugInCategory_Other = 16,
    kPlugInCategory_Internal = 17,
    kPlugInCategory_VST3 = 18,
    kPlugInCategory_Undefined = 19,
    kPlugInCategory_End = 20,  // no name
};

// Empty for any value outside None..Undefined.
mvMorvaV14_0_83_84::MCFixedString<31> PlugInCategoryName(PlugInCategory category);
// Both advance by one and stop at the end.
PlugInCategory& PlugInCategoryIncrement(PlugInCategory& category) noexcept;
PlugInCategory PlugInCategoryNext(PlugInCategory& category) noexcept;
// A child's category code onto the chainer's category; unknown codes are "Other".
PlugInCategory PlugInCategoryFromCode(int32_t code) noexcept;

namespace mvMorvaV14_0_83_84 {

// A category code as a child reports it: 4 bytes, the code in the low 16 bits.
struct PlugInCategory_type {
    uint32_t value = 0;

    int16_t Code() const noexcept { return static_cast<int16_t>(value & 0xFFFFu); }

    // The first `count` 32-bit values of `values` as categories.
    static std::vector<PlugInCategory_type> Convert(const void* values, size_t count);
    // One category per child element of node whose text is an integer (a
    // "Categories" element as children write it); other children are skipped.
    static std::vector<PlugInCategory_type> ReadCategoriesFromXML(const pugi::xml_node& node);
};
static_assert(sizeof(PlugInCategory_type) == 4);

}  // namespace mvMorvaV14_0_83_84
