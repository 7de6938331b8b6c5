// Reading a whole file into a string.

#include "platform/morvalib/MCStFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::FM {

// Reads a regular file in blocks into a local string and hands it to the caller only when every
// step succeeded. Each failure after the open sets a code and falls through to the one close at
// the end, so the descriptor is released on every path.
int32_t MCStFileRead::ReadToStdString(const char* path, std::string& text) noexcept
{
    if (!path || !*path)
        return kFileOpenFailed;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kFileOpenFailed;
    int32_t rc = 0;
    struct stat st;
    // The check uses the open descriptor, so it concerns the very file that is read. A folder can
    // be opened read-only and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        rc = kFileOpenFailed;
    } else if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        rc = kFileTooLarge;
    } else {
        try {
            std::string bytes;
            char buffer[16384];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    rc = kFileReadFailed;
                    break;
                }
                if (n == 0)
                    break;
                // The limit is tested again because the file may grow after its size was taken.
                if (bytes.size() + static_cast<size_t>(n) > kMaxFileSize) {
                    rc = kFileTooLarge;
                    break;
                }
                bytes.append(buffer, static_cast<size_t>(n));
            }
            if (rc == 0)
                text.swap(bytes);
        } catch (const std::bad_alloc& e) {
            MORVA_LOG(error, "file not read: " << e.what());
            rc = kFileReadFailed;
        }
    }
    ::close(fd);
    return rc;
}

}  // namespace mvMorvaV14_0_83_84::FM
