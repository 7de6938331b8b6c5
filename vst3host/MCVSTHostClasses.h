#pragma once
// The host context handed to every plug-in: the SDK's host application with
// our name.

#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace mvVSTKit {

class MCVSTHostClasses : public Steinberg::Vst::HostApplication {
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;

    // The one instance of the process; lives until the kit is unloaded.
    static MCVSTHostClasses& Shared();
};

}  // namespace mvVSTKit
