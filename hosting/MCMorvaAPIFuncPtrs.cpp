// Naming and resolving the entries of the current interface's export table.

#include "hosting/MCMorvaAPIFuncPtrs.h"

#include "hosting/MCExportTableDefinitions.h"

namespace mvMorvaV14_0_83_84 {

MC_DEFINE_EXPORT_TABLE(MCMorvaAPIFuncPtrs, MP_EXPORT_LIST, MPExports::kNames)

}  // namespace mvMorvaV14_0_83_84
