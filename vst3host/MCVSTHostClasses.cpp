// The shared host context and the name it gives plug-ins.

#include "vst3host/MCVSTHostClasses.h"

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
    // The SDK's host application counts no references (addRef and release
    // answer 1), so it is an object of the kit's own lifetime, freed when the
    // module that holds the kit unloads.
    static MCVSTHostClasses shared;
    return shared;
}

}  // namespace mvVSTKit
