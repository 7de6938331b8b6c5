#include "MCVSTHostClasses.h"

namespace mvVSTKit {

Steinberg::tresult PLUGIN_API MCVSTHostClasses::getName(Steinberg::Vst::String128 name)
{
    if (name == nullptr)
        return Steinberg::kInvalidArgument;
    static constexpr char kName[] = "Morva Bencholt";
    size_t i = 0;
    for (; kName[i] != '\0' && i < 127; ++i)
        name[i] = static_cast<Steinberg::Vst::TChar>(kName[i]);
    name[i] = 0;
    return Steinberg::kResultOk;
}

MCVSTHostClasses& MCVSTHostClasses::Shared()
{
    // Plug-ins take and drop references; this one is never given back, so
    // the count never reaches 0 while the kit is loaded.
    static Steinberg::IPtr<MCVSTHostClasses> shared = Steinberg::owned(new MCVSTHostClasses);
    return *shared;
}

}  // namespace mvVSTKit
