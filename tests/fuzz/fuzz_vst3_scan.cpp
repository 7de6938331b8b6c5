// libFuzzer driver of the VST3 scan's outside inputs: the input, cut at its
// first NUL byte, is a module's two scan caches (COMP_INFO, CATEGORIES) and
// the last line a scanner program answers the host with. The caches are read
// into a list or refused; the answer gives a result code and the steps that
// failed, which go through the failed-scan record and back. Nothing escapes.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/morvalib/MCPluginScanner.h"
#include "vst3host/MCVSTScan.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("fuzz_vst3_scan_" + std::to_string(::getpid()));
        fs::create_directories(f / "Hostile.vst3");
        // A scanner that answers with what the input says.
        Write(f / "scanner", "#!/bin/sh\ncat \"" + (f / "answer").string() + "\"\n");
        ::chmod((f / "scanner").c_str(), 0700);
        return f;
    }();
    const std::string module = (folder / "Hostile.vst3").string();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string caches = input.substr(0, cut);
    const std::string answer = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const size_t split = caches.find("\n--\n");
    std::string cacheFolder;
    if (mvVSTKit::ModuleCacheFolder(module, cacheFolder)) {
        fs::create_directories(cacheFolder);
        Write(fs::path(cacheFolder) / "COMP_INFO", caches.substr(0, split));
        Write(fs::path(cacheFolder) / "CATEGORIES",
              split == std::string::npos ? std::string() : caches.substr(split + 4));
        MCMorvaComponentInfoList list;
        mvVSTKit::ReadScanCaches(module.c_str(), list);
    }
    Write(folder / "answer", answer);
    std::vector<mvVSTKit::MCVSTFailure> failures;
    const int32_t rc = mvVSTKit::RequestScan(module.c_str(), (folder / "scanner").c_str(), 5000, nullptr, &failures);
    mvVSTKit::RecordFailedScan(module.c_str(), mvVSTKit::FailuresText(failures), failures, rc == 0);
    mvVSTKit::HasFailedScan(module.c_str());
    mvVSTKit::FailedScanSteps(module.c_str());
    mvVSTKit::ScanReplyLine(rc, failures);
    return 0;
}
