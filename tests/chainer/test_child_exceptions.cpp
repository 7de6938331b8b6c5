// A child that throws, in the plug-ins folder of the chainer: during the scan
// it fails only itself (every chainer instance and the other children keep
// working), and a child whose deletion throws does not stop the chainer from
// releasing the others.

#include <filesystem>

#include "platform/morvalib/MCLogger.h"
#include "tests/chainer/ChainerTestHost.h"

using namespace ChainerTest;
namespace fs = std::filesystem;

namespace {

// A plug-ins folder of its own with copies of two children, so that no other
// program's modules are the ones told to throw.
class ThrowingChildEnvironment : public ::testing::Environment {
public:
    // Runs once before the tests, as a global environment. The three variables have to be set
    // before a chainer instance is created, because the folder is found through them.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/chainer_throw_XXXXXX";
        m_root = ::mkdtemp(pattern);
        const fs::path plugins = m_root / "Plugins";
        fs::create_directories(plugins);
        // A child is a pair, the module and its .res folder with the same stem, and the folder is
        // copied with all its contents.
        for (const char* stem : {"ChildFull", "ChildMinimal"}) {
            fs::copy_file(fs::path(PLUGINS_DIR) / (std::string(stem) + ".so"), plugins / (std::string(stem) + ".so"));
            fs::copy(fs::path(PLUGINS_DIR) / (std::string(stem) + ".res"), plugins / (std::string(stem) + ".res"),
                     fs::copy_options::recursive);
        }
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", plugins.c_str(), 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Reads the folder back from the environment variable, so it has a value only after SetUp has
    // run.
    static fs::path Plugins() { return fs::path(::getenv("MORVA_PLUGINS")); }

private:
    fs::path m_root;
};

// A child of that folder, loaded before the chainer loads it (the same
// module then), reached for its test functions.
class Child {
public:
    // dlopen on a file that is loaded already returns the same module with its count raised, so a
    // behaviour set through this handle acts on the code the chainer calls. RTLD_LOCAL keeps the
    // equally named test functions of two children apart, and dlsym on the handle picks the right
    // one.
    explicit Child(const char* stem)
        : m_path((ThrowingChildEnvironment::Plugins() / (std::string(stem) + ".so")).string()),
          m_handle(::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << ::dlerror();
    }
    // The behaviour is reset while the module is still loaded; after dlclose the function might be
    // gone.
    ~Child()
    {
        SetBehaviour(m_thrown_key.c_str(), "");
        if (m_handle)
            ::dlclose(m_handle);
    }
    // Arms one export of the child, for example key "throw:MP_CreateInstance" with the value "17".
    // One key at a time is armed through a Child.
    void Throw(const std::string& exportName, const char* what)
    {
        // Has to come before m_thrown_key is overwritten, since it resets the export named by the
        // old key.
        StopThrowing();
        m_thrown_key = "throw:" + exportName;
        SetBehaviour(m_thrown_key.c_str(), what);
    }
    void StopThrowing() { SetBehaviour(m_thrown_key.c_str(), ""); }
    int32_t LiveInstances() const { return Sym<int32_t()>("ChildTest_GetLiveInstances")(); }
    const std::string& Path() const { return m_path; }

private:
    template <class F>
    F* Sym(const char* name) const
    {
        return reinterpret_cast<F*>(::dlsym(m_handle, name));
    }
    // Does nothing while the key is empty, which is the state before the first Throw, or when the
    // module did not load. That lets the destructor and StopThrowing run without checks of their
    // own.
    void SetBehaviour(const char* key, const char* value) const
    {
        if (m_handle && *key)
            Sym<int32_t(const char*, const char*)>("ChildTest_SetBehaviour")(key, value);
    }

    std::string m_path;
    void* m_handle;
    std::string m_thrown_key;
};

// All three conditions must hold for one and the same record: error level, the module's path and
// the export's name. Matches spread over several records do not count.
bool LoggedError(const mv::MCLogCapture& log, const std::string& module, const std::string& exportName)
{
    for (const mv::MCLogRecord& r : log.Records()) {
        const std::string text = r.text.c_str();
        if (r.level == mv::Logger::ELevel::error && text.find(module) != std::string::npos &&
            text.find(exportName) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST(ChainerChildExceptions, AChildThatThrowsDuringTheScanFailsOnlyItself)
{
    Child minimal("ChildMinimal");
    struct Case {
        const char* exportName;
        const char* what;
    } cases[] = {
        {"MP_CreateInstance", "17"},
        {"MP_GetPluginInfo_uint32_t", "std"},  // the meter count
        {"MP_DeleteInstance", "17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exportName) + " throws " + c.what);
        minimal.Throw(c.exportName, c.what);
        // Opened before the two instances are created, so their scan and their deletion both fall
        // within the capture.
        mv::MCLogCapture log;
        {
            // The inner block ends the life of both instances before the log and the live count
            // are examined.
            Instance a;
            Instance b;
            ASSERT_EQ(a.CreateResult(), 0);
            ASSERT_EQ(b.CreateResult(), 0);
            EXPECT_NE(a.Type("CFul"), nullptr);
            EXPECT_EQ(a.Type("CMin"), nullptr);
            EXPECT_NE(b.Type("CFul"), nullptr);
        }
        EXPECT_TRUE(LoggedError(log, minimal.Path(), c.exportName));
        // The count can still be read after the chainers are gone because minimal holds its own
        // handle on the module.
        EXPECT_EQ(minimal.LiveInstances(), 0) << "the probe's instance is gone";
    }
    minimal.StopThrowing();
    Instance again;
    ASSERT_EQ(again.CreateResult(), 0);
    EXPECT_NE(again.Type("CMin"), nullptr) << "scanned again, the child is back";
}

TEST(ChainerChildExceptions, AChildWhoseDeletionThrowsLetsTheChainerReleaseTheOthers)
{
    Child minimal("ChildMinimal");
    Child full("ChildFull");
    Instance chainer;
    ASSERT_EQ(chainer.CreateResult(), 0);
    // The child that will throw takes slot 0 and the one that must still be released takes slot 1.
    for (auto [slot, code] : {std::pair<uint32_t, const char*>{0, "CMin"}, {1, "CFul"}}) {
        CChainerElementType* type = chainer.Type(code);
        ASSERT_NE(type, nullptr) << code;
        chainer.Alg().LoadPluginTypeIntoSlot(slot, type, nullptr, 0);
        ASSERT_NE(chainer.Alg().GetSlot(slot)->GetElement(), nullptr) << code;
    }
    // Without these counts of one, the zeros after the deletion would prove nothing.
    ASSERT_EQ(minimal.LiveInstances(), 1);
    ASSERT_EQ(full.LiveInstances(), 1);

    // Armed only now, so that the scan and both creations ran undisturbed.
    minimal.Throw("MP_DeleteInstance", "std");
    mv::MCLogCapture log;
    // Deleted by hand because the log is declared after the chainer and would be destroyed before
    // it, missing the errors of the deletion.
    chainer.Delete();
    EXPECT_EQ(minimal.LiveInstances(), 0);
    EXPECT_EQ(full.LiveInstances(), 0);
    EXPECT_TRUE(LoggedError(log, minimal.Path(), "MP_DeleteInstance"));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ThrowingChildEnvironment);
    // The environment's SetUp runs before the first test and its TearDown after the last;
    // GoogleTest owns the object and deletes it.
    return RUN_ALL_TESTS();
}
