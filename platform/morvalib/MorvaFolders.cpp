// The folder roots from the environment, the folders below them, the plug-ins folder and the diagnostics switches.

#include "platform/morvalib/MorvaFolders.h"

#include <sys/stat.h>
#include <unistd.h>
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

// One of our own variables: an absolute path as it stands, a relative one
// against the working directory (as a user who typed it means it); empty
// when unset or empty. The XDG and HOME variables stay absolute-only, as
// their own rules say.
Path OwnEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return Path();
    if (value[0] == '/')
        return Join(value, "");
    char cwd[1024];
    if (!::getcwd(cwd, sizeof cwd))
        return Path();
    const char* rest = value;
    while (rest[0] == '.' && rest[1] == '/')
        rest += 2;
    if (rest[0] == '.' && rest[1] == '\0')
        ++rest;
    const size_t nc = std::strlen(cwd), nr = std::strlen(rest);
    if (nc + 1 + nr > Path().Capacity())
        return Path();
    Path joined(cwd);
    if (nr > 0 && !(nc == 1 && cwd[0] == '/'))
        joined << "/";
    joined << rest;
    return joined;
}

Path RootFrom(const char* own, const char* xdg, const char* homeSuffix)
{
    if (Path v = OwnEnv(own); !v.IsEmpty())
        return v;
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
    if (Path v = OwnEnv("MORVA_PLUGINS"); !v.IsEmpty())
        return v;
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
