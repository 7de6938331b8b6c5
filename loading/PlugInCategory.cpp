// The category names, stepping through categories, and the category codes and lists children report.

#include "loading/PlugInCategory.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

using mvMorvaV14_0_83_84::MCFixedString;

// Names categories, steps through them, and takes in the codes and code lists that children
// report. The name is found by using the category as an index, so the table must follow the order
// of the enumerators. Child codes have a numbering of their own and become categories only through
// PlugInCategoryFromCode; the two list readers return the numbers unmapped.
MCFixedString<31> PlugInCategoryName(PlugInCategory category)
{
    static constexpr const char* kNames[] = {"None",        "Dynamics",        "EQ",
                                             "Reverb",      "Modulation",      "Delay",
                                             "Sound Field", "Pitch Shift",     "GTR",
                                             "Harmonic",    "Noise Reduction", "Dither",
                                             "Hardware",    "Instrument",      "Wrapped plug-ins",
                                             "Effect",      "Other",           "Internal",
                                             "VST3",        "Undefined"};
    // A category added without a name stops the build here, but only the count is checked, not the
    // order.
    static_assert(std::size(kNames) == kPlugInCategory_End);
    if (category < kPlugInCategory_None || category >= kPlugInCategory_End)
        return MCFixedString<31>();
    return MCFixedString<31>(kNames[category]);
}

PlugInCategory& PlugInCategoryIncrement(PlugInCategory& category) noexcept
{
    // Stepping halts at kPlugInCategory_End, so a loop up to that value ends and further calls
    // change nothing.
    if (category < kPlugInCategory_End)
        category = static_cast<PlugInCategory>(category + 1);
    return category;
}

// Advances the caller's variable too, and returns its new value.
PlugInCategory PlugInCategoryNext(PlugInCategory& category) noexcept { return PlugInCategoryIncrement(category); }

PlugInCategory PlugInCategoryFromCode(int32_t code) noexcept
{
    // Code 0, negative codes and codes above 17 all give kPlugInCategory_Other, not
    // kPlugInCategory_None.
    switch (code) {
    case 1: return kPlugInCategory_EQ;
    case 2: return kPlugInCategory_Dynamics;
    case 3: return kPlugInCategory_PitchShift;
    case 4: return kPlugInCategory_Reverb;
    case 5: return kPlugInCategory_Delay;
    case 6: return kPlugInCategory_Modulation;
    case 7: return kPlugInCategory_Harmonic;
    case 8: return kPlugInCategory_NoiseReduction;
    case 9: return kPlugInCategory_Dither;
    case 10: return kPlugInCategory_SoundField;
    case 11: return kPlugInCategory_Hardware;
    case 12: return kPlugInCategory_Instrument;
    case 13: return kPlugInCategory_Wrapped;
    case 14: return kPlugInCategory_Effect;
    case 15: return kPlugInCategory_VST3;  // a VST3 child's code
    case 16: return kPlugInCategory_Internal;
    case 17: return kPlugInCategory_Undefined;
    default: return kPlugInCategory_Other;
    }
}

namespace mvMorvaV14_0_83_84 {

std::vector<PlugInCategory_type> PlugInCategory_type::Convert(const void* values, size_t count)
{
    std::vector<PlugInCategory_type> out;
    if (!values)
        return out;
    out.resize(count);
    // Copied as bytes, so values needs no particular alignment but must hold count whole entries.
    std::memcpy(out.data(), values, count * sizeof(PlugInCategory_type));
    return out;
}

std::vector<PlugInCategory_type> PlugInCategory_type::ReadCategoriesFromXML(const pugi::xml_node& node)
{
    std::vector<PlugInCategory_type> out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char* text = c.child_value();
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an older error would reject a good
        // number.
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        // The whole text must be one number: "12" passes, while "", "12a" and "12 " are skipped
        // without ending the loop.
        if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
            continue;
        // A negative code keeps its 32-bit pattern: -1 is stored as 4294967295.
        out.push_back({static_cast<uint32_t>(static_cast<int32_t>(v))});
    }
    return out;
}

}  // namespace mvMorvaV14_0_83_84
