#pragma once
// Whole-file reads of the framework's file layer.

#include <cstdint>
#include <string>

namespace mvMorvaV14_0_83_84::FM {

class MCStFileRead {
public:
    enum : int32_t {
        kFileOpenFailed = -2301,  // missing, unreadable, or not a regular file
        kFileReadFailed = -2302,
        kFileTooLarge = -2303,
    };
    static constexpr uint64_t kMaxFileSize = 64u << 20;

    // The whole file replaces text; on failure text is left as it was.
    static int32_t ReadToStdString(const char* path, std::string& text) noexcept;
};

}  // namespace mvMorvaV14_0_83_84::FM
