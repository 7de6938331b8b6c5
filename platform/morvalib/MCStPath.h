#pragma once
// A file-system path as the framework hands it around. An empty path is not
// valid and has error code 0; a path that would not fit the native form
// (1023 bytes) or a component that is not a plain name has kPathTooLong or
// kPathBadComponent as its error code.

#include <cstdint>
#include <string>

#include "framework/MCFixedString.h"
#include "framework/MCResultCodes.h"
#include "framework/MUValidatable.h"

namespace mvMorvaV14_0_83_84::FM {

enum : int32_t {
    kPathTooLong = mvMorvaV14_0_83_84::kPathTooLong,
    kPathBadComponent = mvMorvaV14_0_83_84::kPathBadComponent,
};

class MCStPath : public MUValidatable {
public:
    static constexpr size_t kMaxNativeLength = 1023;

    MCStPath() = default;
    MCStPath(const char* path);                                          // NOLINT: paths are handed around as texts
    MCStPath(const MCFixedStringBase& path) : MCStPath(path.c_str()) {}  // NOLINT

    // One component: "..", or a name without "/". A path with an error stays as it is.
    MCStPath& Append(const char* component);

    MCFixedString<1023> GetNativePathString() const noexcept { return MCFixedString<1023>(m_path.c_str()); }
    const char* c_str() const noexcept { return m_path.c_str(); }
    bool IsEmpty() const noexcept { return m_path.empty(); }

    bool IsExist() const noexcept;
    bool IsFile() const noexcept;  // an existing regular file (links followed)
    bool IsFolder() const noexcept;

    bool IsValidSelf() const override { return !m_path.empty(); }

private:
    std::string m_path;
};

}  // namespace mvMorvaV14_0_83_84::FM
