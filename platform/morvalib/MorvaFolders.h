#pragma once
// The folder roots. The environment is read on every call.
//
//   user root    MORVA_HOME, else $XDG_DATA_HOME/Morva, else $HOME/.local/share/Morva
//     System/       the system folder
//     Diagnostics/  the diagnostics switches: names of folders or files inside it
//     Data/         the data folder
//   cache root   MORVA_CACHE, else $XDG_CACHE_HOME/Morva, else $HOME/.cache/Morva
//   plug-ins     MORVA_PLUGINS, else "Plugins" beside the given module
//
// Only absolute values count; a relative or empty variable is passed over.
// Each getter gives the empty text when no root can be found or the path
// would not fit. Nothing is created.

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84 {

namespace MorvaFolders {

MCFixedString<1023> GetUserRoot() noexcept;
MCFixedString<1023> GetSystemFolder() noexcept;
MCFixedString<1023> GetDiagnosticsFolder() noexcept;
MCFixedString<1023> GetDataFolder() noexcept;
MCFixedString<1023> GetCacheRoot() noexcept;
MCFixedString<1023> GetPluginsFolder(const char* modulePath) noexcept;

}  // namespace MorvaFolders

// True when a folder or file of that plain name exists in the diagnostics
// folder; a name that is empty or ".", or holds "/" or "..", is false.
bool IsExistSpecificDiagnosticsFolder(const char* name) noexcept;
// The module path is not used: the switches are per user, not per module.
bool IsExistSpecificDiagnosticsFolder(const char* modulePath, const char* name) noexcept;

}  // namespace mvMorvaV14_0_83_84
