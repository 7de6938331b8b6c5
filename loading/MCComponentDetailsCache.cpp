#include "loading/MCComponentDetailsCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace PX = mvMorvaV14_0_83_84::PugiXML;
namespace bip = boost::interprocess;

namespace {

// A cache file is a few kilobytes; anything far larger is not one of ours.
constexpr off_t kMaxCacheFileSize = 16 * 1024 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};

// mkdir -p of the cache root itself, 0700 for what is made.
bool MakeRoot(const std::string& root) {
    std::string part;
    size_t pos = 0;
    while (pos != std::string::npos) {
        size_t next = root.find('/', pos + 1);
        part = root.substr(0, next);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = next;
    }
    struct stat st;
    return ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds the cache file, opened without following any
// symlink below the root; made (0700) when create is set.
Fd OpenParentFolder(const MCComponentDetailsCacheKey& key, bool create) {
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    const auto& parts = key.GetComponents();
    if (root.IsEmpty() || parts.empty()) return Fd();
    if (create && !MakeRoot(root.c_str())) return Fd();
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; dir && i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        int fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir.get(), name, 0700) != 0 && errno != EEXIST) return Fd();
            fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        dir = Fd(fd);
    }
    return dir;
}

uint64_t Fnv1a64(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

// ---- key ----

MCComponentDetailsCacheKey::MCComponentDetailsCacheKey(const mv::MorvaComponentInfo& info) {
    char path[4 * mv::MorvaComponentInfo::kPathUnits];
    info.GetFilePath(path, sizeof path);
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) m_components.push_back(MCComponentDetailsCache::EscapePathComponent(part));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    m_components.push_back(kFolderName);
    m_components.push_back(MCComponentDetailsCache::EscapePathComponent(mv::FourCCToText(info.m_type_code)));
    m_components.push_back(
        MCComponentDetailsCache::EscapePathComponent(mv::FourCCToText(info.m_component_code)));
}

std::string MCComponentDetailsCacheKey::GetCacheFilePath() const {
    mv::MCFixedString<1023> root = mv::MorvaFolders::GetCacheRoot();
    if (root.IsEmpty()) return std::string();
    std::string path = root.c_str();
    for (const std::string& part : m_components) {
        path += '/';
        path += part;
    }
    return path;
}

namespace MCComponentDetailsCache {

std::string EscapePathComponent(std::string_view text) {
    if (text.empty()) return "%";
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

int32_t ReadDocument(const MCComponentDetailsCacheKey& key, pugi::xml_document& doc, int64_t& fileTime,
                     bool& found) {
    found = false;
    Fd dir = OpenParentFolder(key, false);
    if (!dir) return -1;
    Fd file(::openat(dir.get(), key.GetComponents().back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    found = true;
    fileTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    if (st.st_size > kMaxCacheFileSize) return PX::kXMLFileError;
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return PX::read_xml_from_string(doc, bytes);
}

int32_t WriteDocument(const MCComponentDetailsCacheKey& key, const pugi::xml_node& doc) {
    std::string text;
    // Compact: every element on one line, empty ones as "<Name/>".
    if (int32_t r = PX::write_xml_to_string(doc, text, "", pugi::format_raw)) return r;
    Fd dir = OpenParentFolder(key, true);
    if (!dir) return PX::kXMLFileError;
    static std::atomic<uint32_t> counter{0};
    char temp[96];
    std::snprintf(temp, sizeof temp, ".tmp.%ld.%u", static_cast<long>(::getpid()), counter.fetch_add(1));
    Fd file(::openat(dir.get(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return PX::kXMLFileError;
    size_t put = 0;
    bool ok = true;
    while (put < text.size()) {
        ssize_t n = ::write(file.get(), text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        put += static_cast<size_t>(n);
    }
    ok = ::close(file.get()) == 0 && ok;
    file = Fd();
    if (!ok || ::renameat(dir.get(), temp, dir.get(), key.GetComponents().back().c_str()) != 0) {
        ::unlinkat(dir.get(), temp, 0);
        return PX::kXMLFileError;
    }
    return PX::kXMLOk;
}

int32_t DeleteFile(const MCComponentDetailsCacheKey& key) {
    Fd dir = OpenParentFolder(key, false);
    if (!dir) return 0;
    const char* name = key.GetComponents().back().c_str();
    struct stat st;
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (!S_ISREG(st.st_mode)) return -1;
    return ::unlinkat(dir.get(), name, 0) == 0 || errno == ENOENT ? 0 : -1;
}

bool GetFileLastWriteTime(const char* path, int64_t& seconds) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

boost::shared_mutex& InProcessLock() {
    static boost::shared_mutex lock;
    return lock;
}

std::string InterProcessLockName(const MCComponentDetailsCacheKey& key) {
    char name[64];
    std::snprintf(name, sizeof name, "MorvaCD_%lu_%016llx", static_cast<unsigned long>(::getuid()),
                  static_cast<unsigned long long>(Fnv1a64(key.GetCacheFilePath())));
    return name;
}

struct InterProcessLock::Impl {
    std::string name;
    std::optional<bip::named_mutex> mutex;
};

InterProcessLock::InterProcessLock(const MCComponentDetailsCacheKey& key, int32_t timeoutMs) noexcept {
    try {
        auto impl = std::make_unique<Impl>();
        impl->name = InterProcessLockName(key);
        bip::permissions perm(0600);
        impl->mutex.emplace(bip::open_or_create, impl->name.c_str(), perm);
        auto until = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(timeoutMs);
        m_locked = impl->mutex->timed_lock(until);
        if (!m_locked) {
            // Held longer than any read or write takes: its owner died.
            // The next opener makes a fresh one.
            impl->mutex.reset();
            bip::named_mutex::remove(impl->name.c_str());
            return;
        }
        m_impl = impl.release();
    } catch (const bip::interprocess_exception&) {
        m_locked = false;
    } catch (const std::exception&) {
        m_locked = false;
    }
}

InterProcessLock::~InterProcessLock() {
    if (!m_impl) return;
    try {
        if (m_locked) m_impl->mutex->unlock();
    } catch (const std::exception&) {
    }
    delete m_impl;
}

}  // namespace MCComponentDetailsCache
