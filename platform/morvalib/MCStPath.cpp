// Making a path, appending a component, and asking what the path names on disk.

#include "platform/morvalib/MCStPath.h"

#include <sys/stat.h>
#include <cstring>

namespace mvMorvaV14_0_83_84::FM {

namespace {

// Holds a path as text and asks the disk about it anew at each query, with stat, so links are
// followed and nothing is cached. A failed stat and an empty path both count as not existing.
bool StatMode(const std::string& path, mode_t& mode)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

}  // namespace

MCStPath::MCStPath(const char* path)
{
    if (!path)
        return;
    size_t n = std::strlen(path);
    // The text is dropped, not cut, so the path is empty and carries an error code.
    if (n > kMaxNativeLength) {
        SetErrorCode(kPathTooLong);
        return;
    }
    m_path.assign(path, n);
}

MCStPath& MCStPath::Append(const char* component)
{
    // The first error sticks, so a chain of Append calls can be checked once at its end.
    if (GetErrorCode() != 0)
        return *this;
    if (!component || !*component || std::strchr(component, '/') || std::strcmp(component, ".") == 0) {
        SetErrorCode(kPathBadComponent);
        return *this;
    }
    // Joined in a copy, so a result that is too long leaves the path unchanged. "/a" and "/a/"
    // with "b" both give "/a/b"; an empty path gives "b".
    std::string next = m_path;
    if (!next.empty() && next.back() != '/')
        next += '/';
    next += component;
    if (next.size() > kMaxNativeLength) {
        SetErrorCode(kPathTooLong);
        return *this;
    }
    m_path = std::move(next);
    return *this;
}

bool MCStPath::IsExist() const noexcept
{
    mode_t mode;
    return StatMode(m_path, mode);
}

bool MCStPath::IsFile() const noexcept
{
    mode_t mode;
    return StatMode(m_path, mode) && S_ISREG(mode);
}

bool MCStPath::IsFolder() const noexcept
{
    mode_t mode;
    return StatMode(m_path, mode) && S_ISDIR(mode);
}

}  // namespace mvMorvaV14_0_83_84::FM
