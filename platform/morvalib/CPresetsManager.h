#pragma once
// The presets manager of an algorithm (cALGORITHM::GetPresetsManager) and
// the preset file writer.
//
// Clipboard preset files lie in the user data folder (MorvaFolders). The
// user's external preset file holds one chunk of the algorithm; the preset
// it offers is named after the file, without folder and extension. Factory
// presets are the algorithm's own (cALGORITHM::LoadFactoryPresetByName).
// Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/CPresetInfo.h"
#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;

namespace Preset {

// The host's word on the preset it loads into the instance it creates next
// (its user's default preset, say): the presets manager made while that
// instance is created starts with it as its current preset. Empty or null:
// none. Main thread, around MP_CreateInstance.
void SetHostPresetForNextInstance(const char* name);

class CPresetsManager {
public:
    enum : int32_t {
        kPresetNotFound = -2401,     // no preset of that name
        kBadPresetFileName = -2402,  // not a plain file name (a path separator, "." or "..")
        kNoDataFolder = -2403,       // no user data folder can be found
        kBadArgument = -2404,
        kNoExternalFile = -2405,  // no external preset file was opened
    };

    // Its current preset is the host's for the next instance, or none.
    CPresetsManager();
    CPresetsManager(const CPresetsManager&) = delete;
    CPresetsManager& operator=(const CPresetsManager&) = delete;

    // The path of the clipboard file of that plain name into path; nothing
    // is created. 0, or an error with path emptied.
    int32_t CreatePathToClipboardPresetFile(cALGORITHM* algorithm, MCFixedStringBase& path, const char* fileName) const;

    // A factory preset file: <Presets><Preset Name="...">chunk</Preset>...</Presets>,
    // each chunk the algorithm's own chunk document. The file's presets
    // replace those read before; kPresetNotFound for a file that is missing
    // or not of that form.
    int32_t ReadFactoryPresetFromFile(cALGORITHM* algorithm, const char* path, bool replace, bool notifyHost);
    size_t GetNumFactoryPresets() const noexcept { return m_factory_presets.size(); }

    // A factory preset read from a file first, else the algorithm's own.
    // notifyHost is the framework's and not used by this stand-in.
    int32_t LoadFactoryPresetToPluginByName(cALGORITHM* algorithm, const char* name, bool notifyHost);

    // Opens the file as the external preset file and loads its preset into
    // the algorithm; only an existing regular file is read.
    int32_t UserExternalPresetFile_Open(cALGORITHM* algorithm, const char* path);
    void ClearUserExternalPresets();
    // Reads the presets of the external preset file opened last.
    int32_t UserExternalPresetFile_LoadPresets(cALGORITHM* algorithm);
    int32_t LoadUserExternalPresetToPluginByName(cALGORITHM* algorithm, const char* name);

    size_t GetNumUserExternalPresets() const noexcept { return m_external_presets.size(); }

    // The preset the host and the user see as loaded. Loading a preset
    // names the active setup after it but leaves this record alone.
    const CPresetInfo& GetCurrentPresetInfo() const noexcept { return m_current; }
    // The record becomes the current one and names the active setup.
    int32_t UpdatePluginSetup(cALGORITHM* algorithm, const CPresetInfo& info);

private:
    struct ExternalPreset {
        std::string name;
        std::string chunk;
    };
    static int32_t ReadPresetFile(const char* path, ExternalPreset& preset);
    static int32_t LoadChunk(cALGORITHM& algorithm, const ExternalPreset& preset);

    std::string m_external_path;
    std::vector<ExternalPreset> m_external_presets;
    std::vector<ExternalPreset> m_factory_presets;
    CPresetInfo m_current;
};

class CPresetAPI {
public:
    enum : int32_t {
        kWriteFailed = -2411,
        kBadPath = -2412,
    };
    // Written to a temporary file in the same folder (made when missing) and
    // renamed over path, so a reader sees the old file or the new one; the
    // temporary files of path that dead processes left are removed first.
    static int32_t WriteYAMLPresetFile(const char* path, const std::string& text);
};

}  // namespace Preset
}  // namespace mvMorvaV14_0_83_84
