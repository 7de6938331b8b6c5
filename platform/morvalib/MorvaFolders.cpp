#include "platform/morvalib/MorvaFolders.h"

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>

namespace mvMorvaV14_0_83_84 {

namespace {

using Path = MCFixedString<1023>;

const char* AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

// base + suffix, or empty when it would not fit.
Path Join(const char* base, const char* suffix)
{
    if (!base || !*base)
        return Path();
    size_t nb = std::strlen(base), ns = std::strlen(suffix);
    if (nb + ns > Path().Capacity())
        return Path();
    return Path(base, suffix);
}

Path RootFrom(const char* own, const char* xdg, const char* homeSuffix)
{
    if (const char* v = AbsoluteEnv(own))
        return Join(v, "");
    if (const char* v = AbsoluteEnv(xdg))
        return Join(v, "/Morva");
    if (const char* v = AbsoluteEnv("HOME"))
        return Join(v, homeSuffix);
    return Path();
}

Path Under(const Path& root, const char* leaf) { return root.IsEmpty() ? Path() : Join(root.c_str(), leaf); }

}  // namespace

namespace MorvaFolders {

MCFixedString<1023> GetUserRoot() noexcept { return RootFrom("MORVA_HOME", "XDG_DATA_HOME", "/.local/share/Morva"); }
MCFixedString<1023> GetSystemFolder() noexcept { return Under(GetUserRoot(), "/System"); }
MCFixedString<1023> GetDiagnosticsFolder() noexcept { return Under(GetUserRoot(), "/Diagnostics"); }
MCFixedString<1023> GetDataFolder() noexcept { return Under(GetUserRoot(), "/Data"); }
MCFixedString<1023> GetCacheRoot() noexcept { return RootFrom("MORVA_CACHE", "XDG_CACHE_HOME", "/.cache/Morva"); }

MCFixedString<1023> GetPluginsFolder(const char* modulePath) noexcept
{
    if (const char* v = AbsoluteEnv("MORVA_PLUGINS"))
        return Join(v, "");
    if (!modulePath || !*modulePath)
        return Path();
    const char* slash = std::strrchr(modulePath, '/');
    if (!slash)
        return Path("Plugins");
    Path dir;
    size_t n = static_cast<size_t>(slash - modulePath);
    if (n + 8 > dir.Capacity())
        return Path();
    dir.Assign(modulePath, n);
    dir << "/Plugins";
    return dir;
}

}  // namespace MorvaFolders

bool IsExistSpecificDiagnosticsFolder(const char* name) noexcept
{
    if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..") || !std::strcmp(name, "."))
        return false;
    Path folder = MorvaFolders::GetDiagnosticsFolder();
    if (folder.IsEmpty())
        return false;
    Path entry = Join(folder.c_str(), "/");
    entry = Join(entry.c_str(), name);
    if (entry.IsEmpty())
        return false;
    struct stat st;
    return ::stat(entry.c_str(), &st) == 0;
}

bool IsExistSpecificDiagnosticsFolder(const char* /*modulePath*/, const char* name) noexcept
{
    return IsExistSpecificDiagnosticsFolder(name);
}

}  // namespace mvMorvaV14_0_83_84
