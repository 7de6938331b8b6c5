#pragma once
// Where the component details of a child are cached, and the locked, safe
// reading and writing of those files.
//
// Cache file of a component: <cache root>/<module path>/Chainer_ComponentDetails/<type>/<sub-type>,
// every component below the root escaped (EscapePathComponent), so that no
// text of a child (its codes come from its "InfoXML") can name a place
// outside the cache root. Below the root no symlink is followed.
//
// Locks: an in-process reader/writer lock, or an inter-process file lock on
// one lock file in the cache root; which one is the caller's choice.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/morvalib/MorvaComponentInfo.h"

namespace boost {
class shared_mutex;
}

class MCComponentDetailsCacheKey {
public:
    static constexpr const char* kFolderName = "Chainer_ComponentDetails";

    MCComponentDetailsCacheKey() = default;
    explicit MCComponentDetailsCacheKey(const mvMorvaV14_0_83_84::MorvaComponentInfo& info);

    // The cache file, below the cache root in force now; empty when there is no root.
    std::string GetCacheFilePath() const;
    // Components below the root, escaped.
    const std::vector<std::string>& GetComponents() const noexcept { return m_components; }

private:
    std::vector<std::string> m_components;
};

namespace MCComponentDetailsCache {

// Bytes outside [A-Za-z0-9_-] become "%XX"; the empty text becomes "%".
// The result never holds "/" and is never "." or "..".
std::string EscapePathComponent(std::string_view text);

// The cache file as a document: found is false (and -1 returned) when no
// regular file lies there; otherwise 0 or a pugixml reader code, and
// fileTime is the file's last-write time in seconds.
int32_t ReadDocument(const MCComponentDetailsCacheKey& key, pugi::xml_document& doc, int64_t& fileTime, bool& found);
// Writes an unnamed temporary file beside the cache file, names it and
// renames it into place, after removing temporary files that dead processes
// left there; folders are made with mode 0700. 0 or PugiXML::kXMLFileError.
int32_t WriteDocument(const MCComponentDetailsCacheKey& key, const pugi::xml_node& doc);
// Removes the cache file if it is a regular file; never a folder, never
// through a symlink. 0 when nothing is left there.
int32_t DeleteFile(const MCComponentDetailsCacheKey& key);

// Last-write time of a file in seconds; false when it cannot be read.
bool GetFileLastWriteTime(const char* path, int64_t& seconds);

// The process-wide reader/writer lock.
boost::shared_mutex& InProcessLock();

// The lock file of the inter-process lock, in the cache root; one for all
// cache files. Its name starts with '.', which no escaped component does.
inline constexpr const char* kLockFileName = ".ComponentDetails.lock";
std::string InterProcessLockPath();

// How long a live holder is waited for. The lock is an flock on the lock
// file: the kernel releases it when its holder dies, so a dead holder costs
// no wait.
inline constexpr int32_t kInterProcessLockTimeoutMs = 3000;

// Holds the inter-process lock for its lifetime; the lock file and the cache
// root are made (0600, 0700) when absent. IsLocked is false when the file
// cannot be opened or the lock is still held after the timeout; both are
// logged with who (the child's name).
class InterProcessLock {
public:
    explicit InterProcessLock(std::string_view who, int32_t timeoutMs = kInterProcessLockTimeoutMs) noexcept;
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    bool IsLocked() const noexcept { return m_fd >= 0; }
    // Not locked because a live holder kept the lock past the timeout.
    bool TimedOut() const noexcept { return m_timed_out; }

private:
    int m_fd = -1;
    bool m_timed_out = false;
};

}  // namespace MCComponentDetailsCache
