// The product started through mp-shell over a hostile component-details
// cache and a cache lock that a live process holds.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include "tests/ShellLines.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using shell_lines::Quote;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ProductStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("product_start_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home" / "Data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    struct Outcome {
        std::vector<json> lines;
        std::string err;
        double seconds = 0;
    };
    // create and init of the product with its children; both streams kept.
    Outcome Start()
    {
        const std::string line = "MORVA_HOME=" + Quote((m_dir / "home").string()) +
                                 " MORVA_CACHE=" + Quote((m_dir / "cache").string()) + " " + SHELL_PROGRAM +
                                 " --module " + Quote(PRODUCT_MODULE) + " --component QHLS --plugins " + PLUGINS_DIR +
                                 " -c 'create; init; delete' > " + Quote((m_dir / "out").string()) + " 2> " +
                                 Quote((m_dir / "err").string());
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(line.c_str());
        Outcome o;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(m_dir / "err");
        std::istringstream in(ReadAll(m_dir / "out"));
        for (std::string l; std::getline(in, l);)
            o.lines.push_back(json::parse(l, nullptr, false));
        o.err = ReadAll(m_dir / "err");
        for (const json& j : o.lines)
            EXPECT_EQ(j.value("rc", -1), 0) << j.dump();
        return o;
    }
    std::vector<fs::path> CacheFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(m_dir / "cache"))
            if (e.is_regular_file() && e.path().parent_path().parent_path().filename() == "Chainer_ComponentDetails")
                files.push_back(e.path());
        return files;
    }
    fs::path m_dir;
};

// A cache file whose memory-word counts no process side could serve is
// refused and logged, the child is probed again and the file rewritten; the
// start after it is clean.
TEST_F(ProductStart, ACacheFileWithHugeMemoryWordsIsRefusedLoggedAndRewritten)
{
    Start();
    // Children that fail are never cached and are probed at every start.
    const size_t alwaysProbed = Count(Start().err, "probing child");
    const std::vector<fs::path> files = CacheFiles();
    ASSERT_FALSE(files.empty());
    for (const char* field : {"internalX", "internalY"}) {
        SCOPED_TRACE(field);
        const fs::path& file = files.front();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str()));
        pugi::xml_node words = doc.child("ComponentDetails").child("DSPResourcesReq").child(field);
        ASSERT_TRUE(words);
        const std::string probed = words.text().get();
        words.text().set("2147483647");
        ASSERT_TRUE(doc.save_file(file.c_str(), "", pugi::format_raw));

        const Outcome refused = Start();
        EXPECT_GE(Count(refused.err, "cache file ignored, memory words out of range: " + file.string()), 1u)
            << refused.err;
        pugi::xml_document again;
        ASSERT_TRUE(again.load_file(file.c_str()));
        EXPECT_EQ(std::string(again.child("ComponentDetails").child("DSPResourcesReq").child(field).text().get()),
                  probed);

        const Outcome clean = Start();
        EXPECT_EQ(Count(clean.err, "out of range"), 0u) << clean.err;
        EXPECT_EQ(Count(clean.err, "probing child"), alwaysProbed) << "the rewritten file was read: " << clean.err;
    }
}

// A live process that holds the inter-process cache lock costs one start a
// single timeout: after it the start goes on without the lock, says so once,
// and the product is made.
TEST_F(ProductStart, ALiveHolderOfTheCacheLockCostsOneTimeoutPerStart)
{
    fs::create_directories(m_dir / "home" / "Diagnostics" / "CachesReadWriteIsMultiProcessSafe");
    const Outcome first = Start();  // fills the cache, no holder
    const Outcome baseline = Start();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((m_dir / "cache" / ".ComponentDetails.lock").c_str(), O_RDWR | O_CREAT, 0600);
        const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'F';
        if (::write(ready[1], &c, 1) == 1)
            ::sleep(60);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'L');

    const Outcome held = Start();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    RecordProperty("seconds_without_holder", std::to_string(baseline.seconds));
    RecordProperty("seconds_with_holder", std::to_string(held.seconds));
    EXPECT_LT(held.seconds, baseline.seconds + 5.0) << held.err;
    EXPECT_EQ(Count(held.err, "this process goes on without it"), 1u) << held.err;
    (void)first;
}

}  // namespace
