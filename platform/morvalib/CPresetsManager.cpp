// The presets manager: clipboard, factory and external preset files
// loaded into an algorithm, and the safe writing of YAML preset files.

#include "platform/morvalib/CPresetsManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "platform/morvalib/MCStFileRead.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84::Preset {

namespace {

// Builds clipboard preset paths, keeps factory and external presets in memory, loads them into an
// algorithm and replaces preset files as a whole. Filling a list and loading from it by name are
// separate steps, so a list must be read before its presets can be found. Presets from both lists
// go through LoadChunk, which names the active setup and takes the name back on failure. This
// global passes a host's preset name to managers constructed later; it is not cleared after use,
// so successive managers start with the same name.
MCFixedString<127> gHostPresetForNextInstance;

// Keeps the result directly inside the data folder. The last test covers ".." anywhere, so "a..b"
// is refused as well.
bool IsPlainFileName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strstr(name, "..");
}

std::string PresetNameOfPath(const char* path)
{
    std::string name(path);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // "/p/Warm.Pad.xml" gives "Warm.Pad"; a name whose only dot comes first, such as ".warm",
    // stays whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts after the previous slash, so "/a/b" makes "/a" and then "/a/b".
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the end result is checked to be
    // a folder.
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    // write may take fewer bytes than asked, so the loop goes on with the rest. A result of 0
    // counts as failure, or the loop might never end.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int32_t CPresetsManager::CreatePathToClipboardPresetFile(cALGORITHM* /*algorithm*/, MCFixedStringBase& path,
                                                         const char* fileName) const
{
    // Cleared first, so a failing call leaves no former path in the caller's string.
    path.Clear();
    if (!IsPlainFileName(fileName))
        return kBadPresetFileName;
    const MCFixedString<1023> folder = MorvaFolders::GetDataFolder();
    if (folder.IsEmpty())
        return kNoDataFolder;
    FM::MCStPath full(folder);
    full.Append(fileName);
    if (full.GetErrorCode() != 0 || full.IsEmpty())
        return kBadPresetFileName;
    // A path too long for the caller's string is refused, as a shortened one would name another
    // file.
    if (std::strlen(full.c_str()) > path.Capacity())
        return kBadPresetFileName;
    path = full.c_str();
    return 0;
}

int32_t CPresetsManager::ReadFactoryPresetFromFile(cALGORITHM* algorithm, const char* path, bool, bool)
{
    if (!algorithm || !path)
        return kBadArgument;
    pugi::xml_document doc;
    if (!FM::MCStPath(path).IsFile() || !doc.load_file(path))
        return kPresetNotFound;
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "Presets") != 0)
        return kPresetNotFound;
    // Collected in a local list and swapped in at the end, so a file that is missing or has
    // another root leaves the earlier presets in place.
    std::vector<ExternalPreset> presets;
    for (pugi::xml_node node = root.child("Preset"); node; node = node.next_sibling("Preset")) {
        ExternalPreset preset;
        preset.name = node.attribute("Name").value();
        std::ostringstream text;
        // The chunk is the first child of "Preset" alone, printed without indentation; a "Preset"
        // without children gives an empty chunk.
        node.first_child().print(text, "", pugi::format_raw | pugi::format_no_declaration);
        preset.chunk = text.str();
        presets.push_back(std::move(preset));
    }
    m_factory_presets.swap(presets);
    return 0;
}

int32_t CPresetsManager::LoadFactoryPresetToPluginByName(cALGORITHM* algorithm, const char* name, bool)
{
    if (!algorithm || !name)
        return kBadArgument;
    // Presets read from a file take precedence over the algorithm's own, and the first of several
    // with equal names wins.
    for (const ExternalPreset& preset : m_factory_presets)
        if (preset.name == name)
            return LoadChunk(*algorithm, preset);
    return algorithm->LoadFactoryPresetByName(name);
}

int32_t CPresetsManager::ReadPresetFile(const char* path, ExternalPreset& preset)
{
    if (!path || !FM::MCStPath(path).IsFile())
        return kPresetNotFound;
    std::string bytes;
    const int32_t rc = FM::MCStFileRead::ReadToStdString(path, bytes);
    if (rc != 0)
        return rc;
    preset.name = PresetNameOfPath(path);
    preset.chunk.swap(bytes);
    return 0;
}

void SetHostPresetForNextInstance(const char* name) { gHostPresetForNextInstance = name != nullptr ? name : ""; }

CPresetsManager::CPresetsManager() { m_current.SetName(gHostPresetForNextInstance); }

// Records the preset as current and renames the active setup; it loads no preset data.
int32_t CPresetsManager::UpdatePluginSetup(cALGORITHM* algorithm, const CPresetInfo& info)
{
    if (algorithm == nullptr)
        return kBadArgument;
    m_current = info;
    algorithm->SetSetupName(algorithm->GetActiveSetup(), info.GetName().c_str());
    return 0;
}

int32_t CPresetsManager::LoadChunk(cALGORITHM& algorithm, const ExternalPreset& preset)
{
    // Named before the chunk is read: a reader that loads another preset
    // from inside names the setup after that one.
    const MCFixedString<127> before = algorithm.GetSetupName(algorithm.GetActiveSetup());
    algorithm.SetSetupName(algorithm.GetActiveSetup(), preset.name.c_str());
    CPresetInfo info;
    info.SetName(MCFixedString<127>(preset.name.c_str()));
    const int32_t rc = algorithm.LoadFromPreset(info, Utils::MCStConstMemObj(preset.chunk.data(), preset.chunk.size()));
    // A refused chunk must not leave the setup named after a preset that was not loaded.
    if (rc != 0)
        algorithm.SetSetupName(algorithm.GetActiveSetup(), before.c_str());
    return rc;
}

int32_t CPresetsManager::UserExternalPresetFile_Open(cALGORITHM* algorithm, const char* path)
{
    if (!algorithm || !path)
        return kBadArgument;
    ExternalPreset preset;
    const int32_t rc = ReadPresetFile(path, preset);
    if (rc != 0)
        return rc;
    // Path and list are kept even if the algorithm then refuses the chunk, while a failed read
    // changes neither.
    m_external_path = path;
    m_external_presets.assign(1, preset);
    return LoadChunk(*algorithm, preset);
}

// The path stays, so UserExternalPresetFile_LoadPresets can fill the list again.
void CPresetsManager::ClearUserExternalPresets() { m_external_presets.clear(); }

// Reads the remembered file again to refresh the list; nothing is loaded into the algorithm.
int32_t CPresetsManager::UserExternalPresetFile_LoadPresets(cALGORITHM* algorithm)
{
    if (!algorithm)
        return kBadArgument;
    if (m_external_path.empty())
        return kNoExternalFile;
    ExternalPreset preset;
    const int32_t rc = ReadPresetFile(m_external_path.c_str(), preset);
    if (rc != 0)
        return rc;
    m_external_presets.assign(1, preset);
    return 0;
}

int32_t CPresetsManager::LoadUserExternalPresetToPluginByName(cALGORITHM* algorithm, const char* name)
{
    if (!algorithm || !name)
        return kBadArgument;
    for (const ExternalPreset& preset : m_external_presets)
        if (preset.name == name)
            return LoadChunk(*algorithm, preset);
    return kPresetNotFound;
}

namespace {

// Temporary files of a preset write: ".<leaf>.<pid>.XXXXXX" beside the
// preset, so that those of processes killed while writing can be told from
// those being written. Older builds named them ".<leaf>.XXXXXX"; such a file
// that has not changed for a while is left over too.
void RemoveStaleTempFiles(const std::string& folder, const std::string& leaf)
{
    constexpr time_t kOldFormAgeSeconds = 600;
    const std::string prefix = "." + leaf + ".";
    DIR* d = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> stale;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char* rest = name + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(rest, &end, 10);
        // For the leaf "a.yaml", ".a.yaml.1234.Ab12Cd" has the process id 1234 followed by six
        // characters.
        if (end != rest && *end == '.' && std::strlen(end + 1) == 6 && pid > 0) {
            // Signal 0 delivers nothing and just tests whether the process exists; EPERM means
            // that it does, under another user. Files with this process's own id are spared, since
            // another thread may be writing one.
            if (pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
                continue;
        } else if (std::strlen(rest) == 6 && std::strchr(rest, '.') == nullptr) {
            // This form carries no process id, so age decides. Links are not followed, and
            // whatever is not a regular file is kept.
            struct stat st;
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                now - st.st_mtime < kOldFormAgeSeconds)
                continue;
        } else {
            continue;
        }
        // Names are gathered first and removed after the loop, so the folder does not change while
        // it is being read.
        stale.emplace_back(name);
    }
    for (const std::string& name : stale)
        ::unlinkat(::dirfd(d), name.c_str(), 0);
    ::closedir(d);
}

}  // namespace

// Writes to a temporary file in the target's own folder and renames it over the target, so a
// reader finds either the old file or the complete new one. A failure before the rename leaves the
// old file untouched.
int32_t CPresetAPI::WriteYAMLPresetFile(const char* path, const std::string& text)
{
    if (!path || !*path)
        return kBadPath;
    const std::string target(path);
    const size_t slash = target.rfind('/');
    // The path needs a slash and a file name after it: "a.yaml" and "/p/" are both refused.
    if (slash == std::string::npos || slash + 1 == target.size())
        return kBadPath;
    const std::string folder = target.substr(0, slash);
    if (!folder.empty() && !MakeFolders(folder))
        return kWriteFailed;
    const std::string leaf = target.substr(slash + 1);
    RemoveStaleTempFiles(folder, leaf);
    std::string temp = folder + "/." + leaf + "." + std::to_string(::getpid()) + ".XXXXXX";
    // mkstemp replaces the six X in place, so temp then holds the real name that rename and unlink
    // need.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return kWriteFailed;
    // Flushed before the rename, so that after a crash the target's name does not stand for data
    // that never reached the disk.
    const bool written = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    // Closed even after a failed write, so the descriptor is not leaked; an error reported by
    // close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return kWriteFailed;
    }
    return 0;
}

}  // namespace mvMorvaV14_0_83_84::Preset
