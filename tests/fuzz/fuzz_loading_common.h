#pragma once
// A child of the fuzz targets' plug-ins folder as discovery makes it, and the
// checks every loading target makes of a type that took its details.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"

namespace fuzz_loading {

namespace mv = mvMorvaV14_0_83_84;

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "loading contract broken: %s\n", what);
    std::abort();
}

// The plug-ins folder of the fuzz targets (MORVA_PLUGINS).
inline std::string PluginsFolder()
{
    const char* folder = std::getenv("MORVA_PLUGINS");
    if (folder == nullptr || *folder == '\0')
        Fail("MORVA_PLUGINS is not set");
    return folder;
}

// What discovery makes of a module: its path and its "InfoXML" identity.
inline mv::MorvaComponentInfo InfoOf(const std::string& module)
{
    mv::MorvaComponentInfo info;
    info.SetFilePath(module.c_str());
    mv::RM::MCStResContainer container(module.c_str());
    mv::CMorvaInfo own(container.GetResContainerRef());
    if (own.ReadFromResource(mv::MCFixedString<31>("InfoXML"), 1000) == 0)
        own.FillComponentInfo(info);
    return info;
}

// A type whose details were taken holds only counts a chain can be sized by.
inline void CheckAcceptedDetails(const CPlugInTypeInfo& type)
{
    const auto& request = type.GetDSPResourcesReq();
    if (!request.HasChannelCountsInRange())
        Fail("channel counts out of range accepted");
    if (!request.HasMemoryWordsInRange())
        Fail("memory words out of range accepted");
}

}  // namespace fuzz_loading
