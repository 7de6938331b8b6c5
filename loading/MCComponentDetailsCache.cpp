// The cache key and file path, the safe reading, writing and
// deleting of cache files below the root, and the cache locks.

#include "loading/MCComponentDetailsCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace PX = mvMorvaV14_0_83_84::PugiXML;

namespace {

// A cache file is a few kilobytes; anything far larger is not one of ours.
constexpr off_t kMaxCacheFileSize = 16 * 1024 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Gives the descriptor up, for a caller that closes it itself.
    int release() noexcept
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// mkdir -p of the cache root itself, 0700 for what is made.
bool MakeRoot(const std::string& root)
{
    std::string part;
    size_t pos = 0;
    while (pos != std::string::npos) {
        size_t next = root.find('/', pos + 1);
        part = root.substr(0, next);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        pos = next;
    }
    struct stat st;
    return ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds the cache file, opened without following any
// symlink below the root; made (0700) when create is set.
Fd OpenParentFolder(const MCComponentDetailsCacheKey& key, bool create)
{
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    const auto& parts = key.GetComponents();
    if (root.IsEmpty() || parts.empty())
        return Fd();
    if (create && !MakeRoot(root.c_str()))
        return Fd();
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; dir && i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        int fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir.get(), name, 0700) != 0 && errno != EEXIST)
                return Fd();
            fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        dir = Fd(fd);
    }
    return dir;
}

// The cache file opened read-only in one step from the root: no symlink
// below the root is followed, nothing outside it is reached. An invalid
// holder with errno ENOSYS (or EPERM, from some seccomp filters) where
// openat2 is missing; the caller then walks the folders itself.
Fd OpenCacheFileBelowRoot(const MCComponentDetailsCacheKey& key)
{
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    const auto& parts = key.GetComponents();
    if (root.IsEmpty() || parts.empty()) {
        errno = ENOENT;
        return Fd();
    }
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return Fd();
    std::string relative;
    for (const std::string& part : parts) {
        if (!relative.empty())
            relative += '/';
        relative += part;
    }
    struct open_how how {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return Fd(static_cast<int>(::syscall(SYS_openat2, dir.get(), relative.c_str(), &how, sizeof how)));
}

// Temporary files: ".tmp.<pid>.<n>". An escaped component never starts
// with '.', so no cache file or folder has such a name.
constexpr char kTempPrefix[] = ".tmp.";

bool WriteAll(int fd, const std::string& text)
{
    size_t put = 0;
    while (put < text.size()) {
        ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

// Gives an O_TMPFILE file a name in dir. AT_EMPTY_PATH needs a privilege on
// older kernels; /proc names the open file for everyone else.
bool LinkUnnamed(int fd, int dir, const char* name)
{
    if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
        return true;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

// Removes the temporary files that processes no longer running left in dir
// (killed between writing and renaming, or by an older build that wrote
// them named).
void RemoveStaleTempFiles(int dir)
{
    Fd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    DIR* d = ::fdopendir(listing.get());
    if (!d)
        return;
    listing.release();  // closedir closes it
    std::vector<std::string> stale;
    const size_t prefix = sizeof kTempPrefix - 1;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, kTempPrefix, prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(e->d_name + prefix, &end, 10);
        if (pid <= 0 || *end != '.' || pid == static_cast<long>(::getpid()))
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
            continue;
        stale.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : stale)
        ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

// ---- key ----

MCComponentDetailsCacheKey::MCComponentDetailsCacheKey(const mv::MorvaComponentInfo& info)
{
    char path[4 * mv::MorvaComponentInfo::kPathUnits];
    info.GetFilePath(path, sizeof path);
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty())
            m_components.push_back(MCComponentDetailsCache::EscapePathComponent(part));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    m_components.push_back(kFolderName);
    m_components.push_back(MCComponentDetailsCache::EscapePathComponent(mv::FourCCToText(info.m_type_code)));
    m_components.push_back(MCComponentDetailsCache::EscapePathComponent(mv::FourCCToText(info.m_component_code)));
}

std::string MCComponentDetailsCacheKey::GetCacheFilePath() const
{
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    if (root.IsEmpty())
        return std::string();
    std::string path = root.c_str();
    for (const std::string& part : m_components) {
        path += '/';
        path += part;
    }
    return path;
}

namespace MCComponentDetailsCache {

std::string EscapePathComponent(std::string_view text)
{
    if (text.empty())
        return "%";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

int32_t ReadDocument(const MCComponentDetailsCacheKey& key, pugi::xml_document& doc, int64_t& fileTime, bool& found)
{
    found = false;
    Fd file = OpenCacheFileBelowRoot(key);
    if (!file && (errno == ENOSYS || errno == EPERM)) {
        Fd dir = OpenParentFolder(key, false);
        if (!dir)
            return -1;
        file =
            Fd(::openat(dir.get(), key.GetComponents().back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    }
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    found = true;
    fileTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    if (st.st_size > kMaxCacheFileSize)
        return PX::kXMLFileError;
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return PX::read_xml_from_string(doc, bytes);
}

int32_t WriteDocument(const MCComponentDetailsCacheKey& key, const pugi::xml_node& doc)
{
    std::string text;
    // Compact: every element on one line, empty ones as "<Name/>".
    if (int32_t r = PX::write_xml_to_string(doc, text, "", pugi::format_raw))
        return r;
    Fd dir = OpenParentFolder(key, true);
    if (!dir)
        return PX::kXMLFileError;
    RemoveStaleTempFiles(dir.get());
    static std::atomic<uint32_t> counter{0};
    char temp[96];
    std::snprintf(temp, sizeof temp, "%s%ld.%u", kTempPrefix, static_cast<long>(::getpid()), counter.fetch_add(1));
    // Written unnamed, so that a process killed while writing leaves nothing;
    // a file system without O_TMPFILE gets a named temporary file.
    Fd file(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = static_cast<bool>(file);
    if (!unnamed)
        file = Fd(::openat(dir.get(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return PX::kXMLFileError;
    bool ok = WriteAll(file.get(), text);
    bool named = !unnamed;
    if (ok && unnamed)
        named = ok = LinkUnnamed(file.get(), dir.get(), temp);
    // Closed here, not by the holder: a close that fails is a failed write.
    ok = ::close(file.release()) == 0 && ok;
    if (!ok || ::renameat(dir.get(), temp, dir.get(), key.GetComponents().back().c_str()) != 0) {
        if (named)
            ::unlinkat(dir.get(), temp, 0);
        return PX::kXMLFileError;
    }
    return PX::kXMLOk;
}

int32_t DeleteFile(const MCComponentDetailsCacheKey& key)
{
    Fd dir = OpenParentFolder(key, false);
    if (!dir)
        return 0;
    const char* name = key.GetComponents().back().c_str();
    struct stat st;
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISREG(st.st_mode))
        return -1;
    return ::unlinkat(dir.get(), name, 0) == 0 || errno == ENOENT ? 0 : -1;
}

bool GetFileLastWriteTime(const char* path, int64_t& seconds)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

boost::shared_mutex& InProcessLock()
{
    static boost::shared_mutex lock;
    return lock;
}

std::string InterProcessLockPath()
{
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    if (root.IsEmpty())
        return std::string();
    return std::string(root.c_str()) + "/" + kLockFileName;
}

InterProcessLock::InterProcessLock(std::string_view who, int32_t timeoutMs) noexcept
{
    try {
        const std::string path = InterProcessLockPath();
        if (path.empty())
            return;
        constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
        Fd file(::open(path.c_str(), kFlags, 0600));
        if (!file && errno == ENOENT && MakeRoot(path.substr(0, path.rfind('/'))))
            file = Fd(::open(path.c_str(), kFlags, 0600));
        if (!file) {
            MORVA_LOG(warning, "component-details cache: cannot open " << path.c_str() << " (" << std::strerror(errno)
                                                                       << "), for " << std::string(who).c_str());
            return;
        }
        // Each holder opens the file itself, so that threads of one process
        // exclude each other too (flock belongs to the open file).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                MORVA_LOG(warning, "component-details cache: cannot lock " << path.c_str() << " ("
                                                                           << std::strerror(errno) << "), for "
                                                                           << std::string(who).c_str());
                return;
            }
            if (std::chrono::steady_clock::now() >= until) {
                MORVA_LOG(warning, "component-details cache: lock held by a live process for over "
                                       << timeoutMs << " ms, for " << std::string(who).c_str());
                m_timed_out = true;
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        m_fd = file.release();
    } catch (const std::exception& e) {
        MORVA_LOG(error, "component details cache not locked: " << e.what());
        m_fd = -1;
    }
}

InterProcessLock::~InterProcessLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the lock
}

}  // namespace MCComponentDetailsCache
