#pragma once
// Shared by the export sources: the declarations of the export list, the
// codes the entry answers on its own, and the guard that keeps exceptions
// inside every export.

#include <cstdint>
#include <new>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/MCLogger.h"

MP_EXPORT_LIST(MP_DECLARE_EXPORT)

namespace MPEntry {

using namespace mvMorvaV14_0_83_84;

enum : int32_t {
    kNoObject = -1,     // no algorithm or GUI in the record, or a null out-pointer
    kOutOfMemory = -2,  // an allocation failed inside the export
    kException = -3,    // any other exception met inside the export
};

inline constexpr const char* kPrimaryGUIName = "Primary";

// Runs body and turns whatever it throws into a result code.
template <typename Body>
int32_t Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "exported call failed: " << e.what());
        return kOutOfMemory;
    } catch (...) {
        MORVA_LOG(error, "exported call failed: unknown exception");
        return kException;
    }
}

// Frees a process-buffer chain that an export does not hand on.
void DropBuffers(MPAPI_PROCESS_MEMORY::BUFFER_HEADER* chain) noexcept;

}  // namespace MPEntry
