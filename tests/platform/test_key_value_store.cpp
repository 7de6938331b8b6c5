// The key/value store of the local-services client on a full disk: the set
// answers an error, the old store stays as it was, no temporary file is left.
// The full disk is a small tmpfs in a mount namespace of a forked copy of the
// test where the kernel lets it mount one, else a file-size limit; where
// neither can be had the test says so and is skipped, never passed.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCTesselClient.h"

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
using mv::Tessel::MCRequestAndResponse;
using mv::Tessel::MCTesselClient;

namespace {

int32_t Set(const std::string& key, const std::string& value)
{
    MCRequestAndResponse request("jedis.set");
    request.Request() = {{"args", {key, value}}};
    return MCTesselClient::GetMLSClient().send_and_recv(request);
}

std::string Get(const std::string& key)
{
    MCRequestAndResponse request("jedis.get");
    request.Request() = {{"args", {key}}};
    if (MCTesselClient::GetMLSClient().send_and_recv(request) != 0)
        return "<error>";
    const auto& v = request.Response()["results"][0];
    return v.is_string() ? v.get<std::string>() : "<null>";
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the file system of folder to the last byte.
void FillDisk(const fs::path& folder)
{
    FILE* f = std::fopen((folder / "filler").c_str(), "wb");
    if (f == nullptr)
        return;
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}

enum class FullDisk { kTmpfs = 't', kFileSizeLimit = 'l', kNone = 'n' };

// In the forked copy: the old store, then the full disk, then the set. The
// byte written to out says how the disk was made full and what was seen.
[[noreturn]] void RunOnAFullDisk(const fs::path& root, int out)
{
    FullDisk how = FullDisk::kNone;
    const fs::path home = root / "home";
    fs::create_directories(home);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0)
        how = FullDisk::kTmpfs;
    ::setenv("MORVA_HOME", home.c_str(), 1);
    const fs::path store = home / "Data" / MCTesselClient::kStoreFolder / MCTesselClient::kStoreFile;
    bool ok = Set("tracker", "old value") == 0;
    const std::string before = ReadAll(store);
    if (how == FullDisk::kTmpfs) {
        FillDisk(store.parent_path());
    } else {
        // Any write past the old store's size fails with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 16, before.size() + 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0)
            how = FullDisk::kFileSizeLimit;
    }
    // Small enough for a stream buffer: only a checked flush and close see it fail.
    const int32_t rc = Set("tracker", std::string(1000, 'n'));
    bool tempLeft = false;
    for (const auto& e : fs::directory_iterator(store.parent_path()))
        tempLeft = tempLeft || e.path().filename().string().rfind(std::string(MCTesselClient::kStoreFile) + ".tmp", 0) == 0;
    const bool intact = ReadAll(store) == before && Get("tracker") == "old value";
    const char report[5] = {static_cast<char>(how), ok ? '1' : '0', rc == mv::kServiceStoreWriteFailed ? '1' : '0',
                            intact ? '1' : '0', tempLeft ? '0' : '1'};
    ::_exit(::write(out, report, sizeof report) == sizeof report ? 0 : 1);
}

TEST(KeyValueStore, ASetOnAFullDiskAnswersAnErrorAndKeepsTheOldStore)
{
    const fs::path root = fs::temp_directory_path() / ("morva_kv_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        RunOnAFullDisk(root, pipe[1]);
    }
    ::close(pipe[1]);
    char report[5] = {};
    const ssize_t got = ::read(pipe[0], report, sizeof report);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(root);
    ASSERT_EQ(got, 5) << "the forked copy reported nothing";
    const auto how = static_cast<FullDisk>(report[0]);
    if (how == FullDisk::kNone)
        GTEST_SKIP() << "SKIPPED: neither a tmpfs nor a file-size limit could make the disk full here";
    const char* made = how == FullDisk::kTmpfs ? "a full 64 KiB tmpfs" : "a file-size limit";
    std::printf("full disk made with %s\n", made);
    RecordProperty("full_disk", made);
    EXPECT_EQ(report[1], '1') << "the first set failed";
    EXPECT_EQ(report[2], '1') << "the set on the full disk did not answer kServiceStoreWriteFailed";
    EXPECT_EQ(report[3], '1') << "the old store was not kept";
    EXPECT_EQ(report[4], '1') << "a temporary file was left";
}

}  // namespace
