#pragma once
// Where the component details of a child are cached, and the locked, safe
// reading and writing of those files.
//
// Cache file of a component: <cache root>/<module path>/Chainer_ComponentDetails/<type>/<sub-type>,
// every component below the root escaped (EscapePathComponent), so that no
// text of a child (its codes come from its "InfoXML") can name a place
// outside the cache root. Below the root no symlink is followed.
//
// Locks: an in-process reader/writer lock, or a named inter-process mutex
// per cache file; which one is the caller's choice.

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
// Writes to a temporary file beside the cache file and renames it into
// place; folders are made with mode 0700. 0 or PugiXML::kXMLFileError.
int32_t WriteDocument(const MCComponentDetailsCacheKey& key, const pugi::xml_node& doc);
// Removes the cache file if it is a regular file; never a folder, never
// through a symlink. 0 when nothing is left there.
int32_t DeleteFile(const MCComponentDetailsCacheKey& key);

// Last-write time of a file in seconds; false when it cannot be read.
bool GetFileLastWriteTime(const char* path, int64_t& seconds);

// The process-wide reader/writer lock.
boost::shared_mutex& InProcessLock();

// The named mutex of one cache file: "MorvaCD_<uid>_<hash of the cache file path>".
std::string InterProcessLockName(const MCComponentDetailsCacheKey& key);

// How long a named mutex is waited for; then it counts as held by a process
// that died and is removed, and the waiter fails.
inline constexpr int32_t kInterProcessLockTimeoutMs = 3000;

// Holds the named mutex of a cache file for its lifetime. Creates it with
// mode 0600 when absent. IsLocked is false after any Boost.Interprocess error
// or a timeout.
class InterProcessLock {
public:
    explicit InterProcessLock(const MCComponentDetailsCacheKey& key,
                              int32_t timeoutMs = kInterProcessLockTimeoutMs) noexcept;
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    bool IsLocked() const noexcept { return m_locked; }

private:
    struct Impl;
    Impl* m_impl = nullptr;
    bool m_locked = false;
};

}  // namespace MCComponentDetailsCache
