#pragma once
// The component details of one component of an older shell. Main thread (the
// one that discovers children); takes no cache lock.

#include <cstdint>

#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "loading/MCComponentDetails.h"

// Copies info into the details and, unless skip is set, collects everything
// from a temporary instance (0). When that is skipped or fails, reads at least
// the component's categories from the shell: -2011 when they were read (the
// details are usable but incomplete), else the failure of the category query
// or of its XML. The DSP request's channel counts come from info in every case.
int32_t ProbeMPAPI_1Plugin(MCComponentDetails& details, const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                           mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs* table, int32_t sampleRate,
                           mvMorvaV14_0_83_84::ExecCallBackType hostCallback, int64_t refcon, uint8_t skip);
