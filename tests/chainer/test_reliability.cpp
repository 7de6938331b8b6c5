// The chainer under hostile use and long sessions: a child that hangs in its
// process function while it is removed, memory over many child replacements,
// a huge malformed JSON-RPC request, temporary clipboard files of dead
// processes, and relative roots given to the shell.

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/ProcessCode.h"
#include "tests/chainer/cmds_test_support.h"
#include "tests/chainer/shell_script_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVA_TEST_ASAN 1
#endif
#if defined(MORVA_TEST_ASAN)
// The sanitizer runtime's count of the bytes its allocations hold.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace cmds_test;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// A test function of a loaded child module.
template <typename F>
F ChildFunction(const char* stem, const char* name)
{
    void* handle = ::dlopen((std::string(PLUGINS_DIR) + "/" + stem + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    F f = handle != nullptr ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
    if (handle != nullptr)
        ::dlclose(handle);  // the chainer's own reference keeps it loaded
    return f;
}

class Reliability : public RackTest {};

// The process thread hangs inside a child: removing that child answers an
// error within a bounded time, names the child, keeps it loaded while the
// process thread is inside it, and the host keeps answering. Once the child
// comes back, the next release frees it.
TEST_F(Reliability, RemovingAChildHungInItsProcessFunctionAnswersInBoundedTime)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    ASSERT_EQ(R().Add(1, "CFul"), 0);
    mv::ProcessCode::MCProcessSide* side = R().Host().ProcessSide();
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->GetStats().entries, 2u);
    auto behave = ChildFunction<int32_t (*)(const char*, const char*)>("ChildFull", "ChildTest_SetBehaviour");
    auto hangs = ChildFunction<int32_t (*)()>("ChildFull", "ChildTest_ProcessHangs");
    ASSERT_NE(behave, nullptr);
    ASSERT_NE(hangs, nullptr);

    std::vector<float> left(64, 0.5f), right(64, 0.5f), outL(64), outR(64);
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outL.data(), outR.data()};
    ASSERT_EQ(behave("hang_in_process", "1"), 0);
    std::atomic<bool> stop{false};
    std::thread process([&] {
        while (!stop.load())
            side->ProcessBlock(in, 2, out, 2, 64);
    });
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!hangs() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(hangs()) << "the process thread never reached the child";

    const mv::Logger::ELevel level = mv::Logger::GetLevel();
    mv::Logger::SetLevel(mv::Logger::ELevel::warning);
    std::vector<mv::MCLogRecord> records;
    const auto start = Clock::now();
    int32_t removed = 0;
    {
        mv::MCLogCapture log;
        removed = R().Text("{command: remove-child-plugin, slot: 0}");
        records = log.Records();
    }
    const auto took = Clock::now() - start;
    EXPECT_EQ(removed, mv::kProcessThreadHeld);
    EXPECT_LT(took, std::chrono::seconds(3 * mv::ProcessCode::MCProcessSide::kRetireWaitMs / 1000 + 5));
    bool named = false;
    for (const mv::MCLogRecord& r : records)
        named = named || (std::string(r.text.c_str()).find("ChildFull") != std::string::npos &&
                          std::string(r.text.c_str()).find(PLUGINS_DIR) != std::string::npos);
    EXPECT_TRUE(named) << "no warning names the child and its module";
    EXPECT_TRUE(R().Code(0).empty());

    // The host keeps answering, and quickly: the wait is spent once.
    const auto next = Clock::now();
    EXPECT_EQ(R().Add(2, "CFul"), 0);
    EXPECT_EQ(R().Code(2), "CFul");
    EXPECT_EQ(R().Text("{command: remove-child-plugin, slot: 2}"), mv::kProcessThreadHeld);
    EXPECT_LT(Clock::now() - next, std::chrono::seconds(5));
    EXPECT_EQ(R().Chunk().empty(), false);
    EXPECT_TRUE(ChildModule("ChildFull").IsLoaded());

    // The child comes back; the process thread runs on, and the next
    // removal releases everything that waited.
    ASSERT_EQ(behave("hang_in_process", ""), 0);
    stop.store(true);
    process.join();
    EXPECT_EQ(R().Text("{command: remove-child-plugin, slot: 1}"), 0);
    R().Alg().ReleasePendingElements();
    ChildModule child("ChildFull");
    EXPECT_EQ(child.LiveInstances(), 0) << "the children that waited were freed once the process thread left";
    mv::Logger::SetLevel(level);
}

// Bytes the program's allocations hold now: the sanitizer's count where it
// runs (its resident memory is mostly shadow and quarantine), else malloc's.
size_t LiveHeapBytes()
{
#if defined(MORVA_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Replacing the child of a slot over and over keeps memory flat: the
// journals of sent buffers and of the children's calls are bounded by bytes.
TEST_F(Reliability, ResidentMemoryStaysFlatOverManyChildReplacements)
{
    // 12,000 in place of a long session's 60,000 keeps the sanitizer build's
    // run short; the journals are full long before the first 1,000.
    constexpr int kFirst = 1000, kTotal = 12000;
    const char* codes[] = {"CFul", "CMin"};
    ASSERT_NE(R().Type("CMin"), nullptr);
    long afterFirst = 0;
    size_t heapAtHalf = 0;
    for (int i = 0; i < kTotal; ++i) {
        ASSERT_EQ(R().Add(0, codes[i % 2]), 0) << "replacement " << i;
        if (i % 256 == 0)
            R().Alg().ReleasePendingElements();
        if (i + 1 == kFirst) {
            R().Alg().ReleasePendingElements();
            afterFirst = ResidentKiB();
        }
        if (i + 1 == kTotal / 2)
            heapAtHalf = LiveHeapBytes();
    }
    R().Alg().ReleasePendingElements();
    const long afterAll = ResidentKiB();
    const size_t heapAfterAll = LiveHeapBytes();
    std::printf("resident after %d replacements: %ld KiB, after %d: %ld KiB; allocated after %d: %zu bytes, after "
                "%d: %zu bytes\n",
                kFirst, afterFirst, kTotal, afterAll, kTotal / 2, heapAtHalf, kTotal, heapAfterAll);
    RecordProperty("rss_kib_after_1000", std::to_string(afterFirst));
    RecordProperty("rss_kib_after_all", std::to_string(afterAll));
    ASSERT_GT(afterFirst, 0);
    EXPECT_LE(afterAll, 2 * afterFirst) << "resident memory grew from " << afterFirst << " KiB to " << afterAll
                                        << " KiB";
    // The sanitizer's shadow and quarantine hide a slow leak in the resident
    // figure; what the allocations hold must have stopped growing by half way.
    EXPECT_LE(heapAfterAll, heapAtHalf + heapAtHalf / 2)
        << "allocations grew from " << heapAtHalf << " to " << heapAfterAll << " bytes";
    EXPECT_LE(R().Alg().GetBufferJournal().Entries().size(),
              mv::MPAPI_PROCESS_MEMORY::MCProcessBufferJournal::kMaxEntries);
}

class ShellReliability : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_reliable_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The test module beside its information record: a chainer of the
        // family's type lists the family's children.
        m_module = m_dir / "module" / "ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        WriteFile(m_dir / "module" / "ChainerTest.res" / "InfoXML" / "1000",
                  "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" "
                  "Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // mp-shell over a script file, run in the test's folder; both streams kept.
    struct Outcome {
        std::vector<json> lines;
        std::string out, err;
    };
    Outcome Shell(const std::string& script, const std::string& env, const std::string& options)
    {
        WriteFile(m_dir / "script", script);
        const std::string line = "cd " + shell_script::Quote(m_dir.string()) + " && " + env + " " +
                                 shell_script::kShell + " --module " + m_module.string() + " --component CTst " +
                                 options + " script > out 2> err";
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        Outcome o;
        o.out = ReadFile(m_dir / "out");
        o.err = ReadFile(m_dir / "err");
        std::istringstream in(o.out);
        for (std::string l; std::getline(in, l);)
            o.lines.push_back(json::parse(l, nullptr, false));
        return o;
    }
    std::string Roots() const
    {
        return "MORVA_HOME=" + shell_script::Quote((m_dir / "home").string()) +
               " MORVA_CACHE=" + shell_script::Quote((m_dir / "cache").string());
    }
    fs::path m_dir;
    fs::path m_module;
};

// A megabyte of malformed JSON-RPC adds a few hundred characters to what the
// module prints, not the request.
TEST_F(ShellReliability, AHugeMalformedRequestAddsLittleToTheLog)
{
    const std::string plugins = std::string("--plugins ") + PLUGINS_DIR;
    const Outcome small = Shell("create\ninit\nrpc {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":\"a\\q\"}\n",
                                Roots(), plugins);
    const std::string huge = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":\"" +
                             std::string(1 << 20, 'a') + "\\q\"}";
    const Outcome big = Shell("create\ninit\nrpc " + huge + "\n", Roots(), plugins);
    ASSERT_EQ(big.lines.size(), 3u) << big.out.substr(0, 400);
    EXPECT_NE(big.lines[2]["rc"], 0);
    const size_t smallBytes = small.out.size() + small.err.size(), bigBytes = big.out.size() + big.err.size();
    EXPECT_LT(bigBytes, smallBytes + 1024) << big.err.substr(0, 600);
    EXPECT_NE(big.err.find("(" + std::to_string(huge.size()) + " bytes)"), std::string::npos)
        << "the log gives the request's length: " << big.err.substr(0, 600);
}

// Relative roots and plug-ins folder are those below the working directory.
TEST_F(ShellReliability, RelativeRootsAndPluginsFolderResolveAgainstTheWorkingDirectory)
{
    fs::create_directory_symlink(PLUGINS_DIR, m_dir / "plug");
    const Outcome o = Shell(
        "create\ninit\ntext {command: add-child-plugin, slot: 0, subcomp: CFul}\n"
        "text {command: copy-child-plugin, slot: 0}\n",
        "HOME=/nonexistent MORVA_HOME=home MORVA_CACHE=./cache", "--plugins plug");
    ASSERT_EQ(o.lines.size(), 4u) << o.out;
    for (const json& j : o.lines)
        EXPECT_EQ(j["rc"], 0) << j.dump();
    EXPECT_TRUE(fs::is_regular_file(m_dir / "home/Data/Preset-Clipboard.yps"));
    bool cached = false;
    for (const auto& e : fs::recursive_directory_iterator(m_dir / "cache"))
        cached = cached || e.path().filename() == "CFul";
    EXPECT_TRUE(cached) << "no component-details cache file below ./cache";
}

// A copy that was killed half-way left its temporary file; the next copy
// removes those of dead processes and keeps those of live ones.
TEST_F(ShellReliability, ACopyRemovesTemporaryClipboardFilesOfDeadProcesses)
{
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const fs::path data = m_dir / "home" / "Data";
    const std::string deadTemp = ".Preset-Clipboard.yps." + std::to_string(dead) + ".a1B2c3";
    const std::string liveTemp = ".Preset-Clipboard.yps." + std::to_string(::getpid()) + ".d4E5f6";
    const std::string olderTemp = ".Preset-Clipboard.yps.g7H8i9";  // named by an older build, long ago
    const std::string recentTemp = ".Preset-Clipboard.yps.j0K1l2";  // ... or just now
    for (const std::string& name : {deadTemp, liveTemp, olderTemp, recentTemp})
        WriteFile(data / name, "GenericType: 1\nPlugin");
    fs::last_write_time(data / olderTemp, fs::file_time_type::clock::now() - std::chrono::hours(2));
    const Outcome o = Shell(
        "create\ninit\ntext {command: add-child-plugin, slot: 0, subcomp: CFul}\n"
        "text {command: copy-child-plugin, slot: 0}\n",
        Roots(), std::string("--plugins ") + PLUGINS_DIR);
    ASSERT_EQ(o.lines.size(), 4u) << o.out;
    EXPECT_EQ(o.lines[3]["rc"], 0);
    EXPECT_TRUE(fs::is_regular_file(data / "Preset-Clipboard.yps"));
    EXPECT_FALSE(fs::exists(data / deadTemp));
    EXPECT_FALSE(fs::exists(data / olderTemp));
    EXPECT_TRUE(fs::exists(data / liveTemp));
    EXPECT_TRUE(fs::exists(data / recentTemp));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
