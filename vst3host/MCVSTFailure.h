#pragma once
// Why a plug-in of a VST3 module could not be made: the step that failed,
// the module file, the class, and the SDK's result code when the step
// answered one. Values; any thread.

#include <cstdint>
#include <cstdio>
#include <string>

namespace mvVSTKit {

struct MCVSTFailure {
    // "dlopen", "ModuleEntry", "GetPluginFactory" (the module's load),
    // "class lookup", "createInstance of the component", "the component's
    // initialize", "createInstance of the controller", "the controller's
    // initialize", "scan"; empty when nothing failed.
    std::string step;
    std::string path;       // the module binary
    std::string className;  // empty for a step of the module itself
    bool hasCode = false;   // the step answered an SDK result code
    int32_t code = 0;       // that code (tresult)
    std::string detail;     // what else is known (the loader's message)

    bool Failed() const noexcept { return !step.empty(); }
    // "<step> answered 0x00000001", else the detail, else the step.
    std::string Text() const
    {
        if (hasCode) {
            char text[48];
            std::snprintf(text, sizeof text, " answered 0x%08X", static_cast<unsigned>(code));
            return step + text;
        }
        return detail.empty() ? step : detail;
    }
};

}  // namespace mvVSTKit
