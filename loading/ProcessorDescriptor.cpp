// The tables of processor family and model names, and the lookups both ways.

#include "loading/ProcessorDescriptor.h"

#include <cstring>

namespace {

struct ModelName {
    const char* name;
    int32_t model;
};

// Readable aliases first where two texts give one model; writing uses the
// entry whose model equals its index (ModelNames below).
constexpr ModelName k56kModels[] = {{"Generic", 0}, {"Any56k", 0}, {"56000", 1}, {"56300", 2}};
constexpr ModelName kPPCModels[] = {{"Generic", 0}, {"AnyPPC", 0}, {"601", 1},  {"603", 2},
                                    {"603e", 3},    {"604", 4},    {"604e", 5}, {"750", 6}};
constexpr ModelName kX86Models[] = {{"Generic", 0}, {"Anyx86", 0},  {"386", 1},
                                    {"486", 2},     {"Pentium", 3}, {"PentiumPro", 4}};

constexpr const char* k56kNames[] = {"Generic", "56000", "56300"};
constexpr const char* kPPCNames[] = {"Generic", "601", "603", "603e", "604", "604e", "750"};
constexpr const char* kX86Names[] = {"Generic", "386", "486", "Pentium", "PentiumPro"};

constexpr const char* kUnknownFamily = "Unknown Processor family";

// Every name is far below the 63 characters a text is cut to before the
// comparison, so a whole comparison of the uncut text is the same.
bool Same(const char* text, const char* name) { return std::strcmp(text, name) == 0; }

template <size_t N>
int32_t Lookup(const ModelName (&table)[N], const char* text)
{
    for (const ModelName& m : table)
        if (Same(text, m.name))
            return m.model;
    return -1;
}

}  // namespace

int32_t ProcessorFamilyFromName(const char* name) noexcept
{
    const char* text = name ? name : "";
    if (Same(text, "56k"))
        return 1;
    if (Same(text, "PPC"))
        return 2;
    if (Same(text, "x86"))
        return 3;
    return 0;
}

int32_t ProcessorModelFromName(int32_t family, const char* name) noexcept
{
    const char* text = name ? name : "";
    switch (family) {
    case 1: return Lookup(k56kModels, text);
    case 2: return Lookup(kPPCModels, text);
    case 3: return Lookup(kX86Models, text);
    default: return -1;
    }
}

const char* ProcessorFamilyName(int32_t family) noexcept
{
    switch (family) {
    case 1: return "56k";
    case 2: return "PPC";
    case 3: return "x86";
    default: return kUnknownFamily;
    }
}

const char* ProcessorModelName(const SProcessorSpec& spec) noexcept
{
    auto pick = [&](const auto& names) -> const char* {
        constexpr int32_t n = static_cast<int32_t>(std::extent_v<std::remove_reference_t<decltype(names)>>);
        return spec.specific >= 0 && spec.specific < n ? names[spec.specific] : "Unknown";
    };
    switch (spec.family) {
    case 1: return pick(k56kNames);
    case 2: return pick(kPPCNames);
    case 3: return pick(kX86Names);
    default: return kUnknownFamily;
    }
}
