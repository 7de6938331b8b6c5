// Module resources: attaching a resource container, resolving a resource inside its folder, and reading it.

#include "platform/morvalib/RM.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::RM {

namespace {

// Turns a module's resource folder plus a type and id into file bytes, in two stages. Attaching
// copies the module and folder paths into a heap container and enters its pointer in one
// process-wide set guarded by a mutex; the other calls look a pointer up there before they read
// through it. A resource is then resolved to its real path, checked to lie under the folder, and
// read into memory. MCStResContainer ties attach and detach to an object's lifetime, while MCStRes
// copies the folder and key, so it no longer needs the container once constructed.
struct Registry {
    std::mutex mutex;
    std::set<const MTResContainerType*> live;
};

// Built on first use, so attaching works even from another file's static initialiser.
Registry& Containers()
{
    static Registry registry;
    return registry;
}

bool IsSafeType(const MCFixedStringBase& type)
{
    const char* t = type.c_str();
    // The length comes from the string object and not from strlen, so a NUL in the middle is
    // found; the strcmp calls below would stop at it. "A/B" and ".." are refused, "..x" passes.
    size_t n = type.Length();
    if (n == 0 || std::memchr(t, '\0', n) || std::memchr(t, '/', n))
        return false;
    return std::strcmp(t, ".") != 0 && std::strcmp(t, "..") != 0;
}

// The real path of <folder>/<type>/<id>, checked to lie inside the folder.
int32_t ResolveResource(const char* folder, const MCResKey& key, std::string& resolved)
{
    if (!IsSafeType(key.m_type))
        return kResRefusedKey;
    if (!folder || !*folder)
        return kResNotFound;
    char realFolder[PATH_MAX];
    if (!::realpath(folder, realFolder))
        return kResNotFound;
    // The id is written in plain decimal without padding: type GUIXML and id 1000 give
    // "<folder>/GUIXML/1000".
    std::string candidate = std::string(realFolder) + "/" + key.m_type.c_str() + "/" + std::to_string(key.m_id);
    char realFile[PATH_MAX];
    if (!::realpath(candidate.c_str(), realFile))
        return errno == ENOENT || errno == ENOTDIR ? kResNotFound : kResReadFailed;
    // Both paths have their symlinks resolved, so a text comparison is enough. The closing slash
    // matters: without it "/m/A.res2/T/1" would pass as lying inside "/m/A.res".
    std::string prefix = std::string(realFolder) + "/";
    if (std::strncmp(realFile, prefix.c_str(), prefix.size()) != 0)
        return kResOutsideFolder;
    struct stat st;
    if (::stat(realFile, &st) != 0)
        return kResNotFound;
    if (!S_ISREG(st.st_mode))
        return kResNotAFile;
    resolved = realFile;
    return kResOK;
}

// Appends to out, which may hold part of the file when this fails, so callers pass a scratch
// object. Once the file is open, errors only set rc, so that the one close below is reached.
int32_t ReadWholeFile(const std::string& path, Utils::MCStMemObj& out)
{
    // O_NOFOLLOW: the path was resolved, so a symlink here was swapped in since.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kResReadFailed;
    int32_t rc = kResOK;
    struct stat st;
    // Type and size are taken from the open descriptor, so they describe the file that is read.
    // O_NONBLOCK keeps the open from waiting on a FIFO, which is then refused here.
    if (::fstat(fd, &st) != 0)
        rc = kResReadFailed;
    else if (!S_ISREG(st.st_mode))
        rc = kResNotAFile;
    else if (static_cast<uint64_t>(st.st_size) > kMaxResourceSize)
        rc = kResTooLarge;
    else if (!out.Reserve(static_cast<uint64_t>(st.st_size)))
        rc = kResNoMemory;
    uint8_t buffer[65536];
    // The size from fstat only reserves room; the end is a read of 0 bytes. The cap is tested
    // again before each append: 16777216 bytes in total are accepted, one more gives kResTooLarge.
    while (rc == kResOK) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            rc = kResReadFailed;
        else if (n == 0)
            break;
        else if (out.Size() + static_cast<uint64_t>(n) > kMaxResourceSize)
            rc = kResTooLarge;  // grew while read
        else if (!out.Append(buffer, static_cast<uint64_t>(n)))
            rc = kResNoMemory;
    }
    ::close(fd);
    return rc;
}

}  // namespace

int32_t AttachResContainer(const MTNativeDLLRefType* source, MTResContainerType** out, int32_t /*flags*/) noexcept
{
    if (!out)
        return kResBadArgument;
    // The old value of *out is read, so the caller must have set it to null or to a container
    // before the call.
    DetachResContainer(*out);
    *out = nullptr;
    if (!source || !source->m_module_path[0])
        return kResNotAttached;
    auto* container = new (std::nothrow) MTResContainerType;
    if (!container)
        return kResNoMemory;
    std::memcpy(container->m_module_path, source->m_module_path, sizeof container->m_module_path);
    std::memcpy(container->m_resource_folder, source->m_resource_folder, sizeof container->m_resource_folder);
    container->m_module_path[sizeof container->m_module_path - 1] = '\0';
    container->m_resource_folder[sizeof container->m_resource_folder - 1] = '\0';
    // The insert allocates and can throw. The container is then freed and *out stays null, so no
    // unregistered container gets out.
    try {
        std::lock_guard<std::mutex> lock(Containers().mutex);
        Containers().live.insert(container);
    } catch (...) {
        MORVA_LOG(error, "resource container not registered: unknown exception");
        delete container;
        return kResNoMemory;
    }
    *out = container;
    return kResOK;
}

int32_t DetachResContainer(MTResContainerType* container) noexcept
{
    if (!container)
        return kResOK;
    {
        // The erase decides who frees: of two calls with the same pointer only one sees a count of
        // 1. The pointer is compared, not followed, so an already detached one can be passed.
        std::lock_guard<std::mutex> lock(Containers().mutex);
        if (Containers().live.erase(container) == 0)
            return kResOK;  // not ours to free
    }
    delete container;
    return kResOK;
}

bool IsAttached(const MTResContainerType* container) noexcept
{
    if (!container)
        return false;
    std::lock_guard<std::mutex> lock(Containers().mutex);
    return Containers().live.count(container) != 0;
}

int32_t GetContainerPath(const MTResContainerType* container, MCFixedStringBase& out) noexcept
{
    if (!IsAttached(container))
        return kResNotAttached;
    const char* path = container->m_module_path;
    const char* slash = std::strrchr(path, '/');
    // "/opt/x/a.so" has its last slash at 6 and gives "/opt/x"; "/a.so" gives "/"; "a.so" has no
    // slash and gives ".".
    size_t n = slash ? static_cast<size_t>(slash - path) : 0;
    if (slash == path)
        n = 1;  // a module in "/"
    if (n > out.Capacity())
        return kResBadArgument;
    if (n == 0)
        out = ".";
    else
        out.Assign(path, n);
    return kResOK;
}

int32_t GetPathToActualFile(const MTResContainerType* container, const MCResKey& key, MCFixedStringBase& out) noexcept
{
    if (!IsAttached(container))
        return kResNotAttached;
    try {
        std::string resolved;
        int32_t rc = ResolveResource(container->m_resource_folder, key, resolved);
        if (rc != kResOK)
            return rc;
        // A path that does not fit is refused, not cut, since a cut path would name another file.
        if (resolved.size() > out.Capacity())
            return kResBadArgument;
        out = resolved.c_str();
        return kResOK;
    } catch (...) {
        MORVA_LOG(error, "resource path not resolved: unknown exception");
        return kResNoMemory;
    }
}

MCStResContainer::MCStResContainer(const char* modulePath, int32_t flags, int32_t /*reserved*/) noexcept
{
    if (!modulePath || !*modulePath)
        return;  // not valid, error code 0
    MTNativeDLLRefType source;
    if (!source.SetModulePath(modulePath)) {
        SetErrorCode(kResBadArgument);
        return;
    }
    // m_container is null here through its member initialiser, as AttachResContainer needs. On
    // failure it stays null, so the object is not valid and the error code tells why.
    SetErrorCode(AttachResContainer(&source, &m_container, flags));
}

MCStResContainer::MCStResContainer(const MTNativeDLLRefType* source, int32_t flags) noexcept
{
    if (!source)
        return;
    SetErrorCode(AttachResContainer(source, &m_container, flags));
}

MCStResContainer::~MCStResContainer() { DetachResContainer(m_container); }

// The checks run from cheap to costly, and the first that fails sets the error code. The resolved
// path is dropped; only the result of looking for the file is kept.
MCStRes::MCStRes(const MTResContainerType* container, const MCResKey& key) noexcept : m_key(key)
{
    if (!IsSafeType(key.m_type)) {  // before the copy, which would stop at a NUL
        SetErrorCode(kResRefusedKey);
        return;
    }
    if (!IsAttached(container)) {
        SetErrorCode(kResNotAttached);
        return;
    }
    if (std::strlen(container->m_resource_folder) > m_folder.Capacity()) {
        SetErrorCode(kResBadArgument);
        return;
    }
    m_folder = container->m_resource_folder;
    try {
        std::string resolved;
        SetErrorCode(ResolveResource(m_folder.c_str(), m_key, resolved));
    } catch (...) {
        MORVA_LOG(error, "resource path not resolved: unknown exception");
        SetErrorCode(kResNoMemory);
    }
}

int32_t MCStRes::CopyResourceToMCStMemObj(Utils::MCStMemObj& dest) const noexcept
{
    // A refusal at construction is final: a file that appears later needs a new MCStRes.
    if (GetErrorCode() != kResOK)
        return GetErrorCode();
    try {
        std::string resolved;
        int32_t rc = ResolveResource(m_folder.c_str(), m_key, resolved);
        if (rc != kResOK)
            return rc;
        // Read into a local first and moved only after success, which is what keeps dest unchanged
        // on failure.
        Utils::MCStMemObj bytes;
        rc = ReadWholeFile(resolved, bytes);
        if (rc != kResOK)
            return rc;
        dest = std::move(bytes);
        return kResOK;
    } catch (...) {
        MORVA_LOG(error, "resource not read: unknown exception");
        return kResNoMemory;
    }
}

}  // namespace mvMorvaV14_0_83_84::RM
