// Setting a module reference's path and the resource folder beside it.

#include "platform/morvalib/MTNativeDLLRefType.h"

#include <cstring>
#include <string>

namespace mvMorvaV14_0_83_84 {

// Turns a module's path into the pair of strings that the record stores, the path itself and a
// resource folder beside the module. Both strings are built and measured before either member is
// written, so a refused path leaves the earlier contents in place.
bool MTNativeDLLRefType::SetModulePath(const char* modulePath)
{
    if (!modulePath || !*modulePath)
        return false;
    std::string path(modulePath);
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/a/b/Foo.so" the stem is "Foo" and the folder "/a/b/Foo.res"; "Foo.so" alone gives
    // "./Foo.res".
    std::string stem = file.substr(0, file.rfind('.'));
    if (stem.empty())
        stem = file;
    std::string res = dir + "/" + stem + ".res";
    // The terminating NUL needs a byte too, so 4095 characters is the longest that fits.
    if (path.size() >= kPathCapacity || res.size() >= kPathCapacity)
        return false;
    std::memcpy(m_module_path, path.c_str(), path.size() + 1);
    std::memcpy(m_resource_folder, res.c_str(), res.size() + 1);
    return true;
}

}  // namespace mvMorvaV14_0_83_84
