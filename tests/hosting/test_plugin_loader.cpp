// The plug-in loader on real child modules, copied with their resources into
// fresh temporary folders (every test its own paths: the dependency map lives
// as long as the process).

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "hosting/MCPluginLoader.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

// Tests copy children out of this folder and load only the copies, so each test has module and
// dependency paths of its own.
const fs::path kChildren = CHILDREN_DIR;

// Builds an "InfoXML" that names one dependency. The name goes in unescaped, so it must not hold
// quotes, ampersands or angle brackets.
std::string InfoXML(const std::string& dependency, uint32_t parentSteps = 0)
{
    return "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" Name=\"T\"/>"
           "<DependencyLibrary Name=\"" +
           dependency + "\" ParentSteps=\"" + std::to_string(parentSteps) + "\"/></MorvaInfo>";
}

// Handle of a library that is loaded already, or null; the extra reference is dropped.
void* LoadedHandle(const fs::path& path)
{
    // RTLD_NOLOAD does not bring the library in. It yields a handle, with one more reference, only
    // if the library is already in the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    // The reference is already given back, so callers may compare this with null but must not use
    // it as a handle.
    return handle;
}

// Asks the library itself how often it was initialised: 0 means it is not loaded, -1 that it is
// loaded but lacks the counting function.
int32_t DependencyInitCount(const fs::path& library)
{
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    auto count = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "ChildDep_GetInitCount"));
    // Called before the dlclose below, while this function's own reference still keeps the code
    // mapped.
    int32_t n = count ? count() : -1;
    ::dlclose(handle);
    return n;
}

// Gives each test an empty folder and helpers that lay out a child the way the loader expects it:
// <stem>.so beside <stem>.res/InfoXML/1000, with dependencies placed where the test needs them.
class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morva-loader-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    // Dependencies may still be loaded at this point. On Linux a mapped library keeps working
    // after its file is deleted.
    void TearDown() override { fs::remove_all(m_root); }

    // Copies a built child into folder as <stem>.so with its resources; the
    // "InfoXML" is replaced when info is given.
    fs::path InstallChild(const fs::path& folder, const std::string& variant, const std::string& stem,
                          const std::string* info = nullptr)
    {
        // Also creates folder itself; neither the copies nor the stream below would do that.
        fs::create_directories(folder / (stem + ".res") / "InfoXML");
        fs::copy_file(kChildren / (variant + ".so"), folder / (stem + ".so"));
        fs::path infoFile = folder / (stem + ".res") / "InfoXML" / "1000";
        if (info)
            std::ofstream(infoFile) << *info;
        else
            fs::copy_file(kChildren / (variant + ".res") / "InfoXML" / "1000", infoFile);
        return folder / (stem + ".so");
    }
    // Copies the one built dependency under any name and returns its path for later lookups.
    // copy_file throws if the target exists, so a name can be installed only once per folder.
    fs::path InstallDependency(const fs::path& folder, const std::string& name = "libChildDep.so")
    {
        fs::create_directories(folder);
        fs::copy_file(kChildren / "libChildDep.so", folder / name);
        return folder / name;
    }

    fs::path m_root;
};

void ExpectAllEntriesNull(const MCMorvaAPIFuncPtrs& table)
{
    for (size_t i = 0; i < MCMorvaAPIFuncPtrs::kNumEntries; ++i)
        EXPECT_EQ(table.GetEntry(i), nullptr) << MCMorvaAPIFuncPtrs::GetEntryName(i);
}

TEST_F(PluginLoaderTest, NewLoaderHoldsNothing)
{
    MCPluginLoader loader;
    EXPECT_EQ(loader.GetStatus(), kLoaderNothingLoaded);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.GetNativeDLLRef(), nullptr);
    EXPECT_EQ(loader.GetFlags(), 3u);
    // The name map is full while nothing is loaded. Loading ChildFull empties it, and Unload fills
    // it again.
    EXPECT_EQ(loader.GetFuncPtrs().GetNameMap().size(), 159u);
    ExpectAllEntriesNull(loader.GetFuncPtrs());
    // Unload without a loaded module is a success that changes nothing, so callers need not check
    // first.
    EXPECT_EQ(loader.Unload(), 0);
    EXPECT_EQ(loader.GetStatus(), kLoaderNothingLoaded);
}

TEST_F(PluginLoaderTest, EveryEntryIsTheModulesAddressOfItsName)
{
    fs::path module = InstallChild(m_root, "ChildFull", "ChildFull");
    MCPluginLoader loader;
    ASSERT_EQ(loader.Load(module.c_str()), 0);
    ASSERT_TRUE(loader.IsLoaded());
    MTNativeDLLRefType* ref = loader.GetNativeDLLRef();
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->m_module_path, module.c_str());
    EXPECT_TRUE(loader.GetFuncPtrs().GetNameMap().empty());
    for (size_t i = 0; i < MCMorvaAPIFuncPtrs::kNumEntries; ++i) {
        void* symbol = ::dlsym(ref->m_handle, MCMorvaAPIFuncPtrs::GetEntryName(i));
        // Without this check a name that the module lacks would compare null with null below and
        // pass.
        ASSERT_NE(symbol, nullptr) << MCMorvaAPIFuncPtrs::GetEntryName(i);
        EXPECT_EQ(reinterpret_cast<void*>(loader.GetFuncPtrs().GetEntry(i)), symbol) << i;
    }
    // The loop reaches entries by index; this ties a named member to the same table, so a member
    // out of order with the names would show.
    EXPECT_EQ(reinterpret_cast<void*>(loader.GetFuncPtrs().MP_SetControllerValue),
              ::dlsym(ref->m_handle, "MP_SetControllerValue"));
    loader.Unload();
}

// A child that lacks names loads; exactly those entries are null.
TEST_F(PluginLoaderTest, MissingExportsLeaveNullEntries)
{
    struct Case {
        const char* variant;
        std::vector<std::string> missing;
    } cases[] = {
        {"ChildNoAPI3", {"MP_PluginAPI3"}},
        {"ChildMinimal", {"MP_GetEqCurveData", "MP_CreateGUI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        MCPluginLoader loader;
        // The path returned by InstallChild lives until the whole expression ends, so its c_str()
        // stays valid during Load.
        ASSERT_EQ(loader.Load(InstallChild(m_root, c.variant, c.variant).c_str()), 0);
        for (size_t i = 0; i < MCMorvaAPIFuncPtrs::kNumEntries; ++i) {
            std::string name = MCMorvaAPIFuncPtrs::GetEntryName(i);
            bool missing = std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
            // Comparing two booleans checks both directions: a listed name must be null and an
            // unlisted one must not be.
            EXPECT_EQ(loader.GetFuncPtrs().GetEntry(i) == nullptr, missing) << name;
        }
        loader.Unload();
    }
}

TEST_F(PluginLoaderTest, UnloadNullsTheTableAndReloadResolvesAnew)
{
    // Must come before the first Load, because a failed dependency is remembered and would fail
    // the later loads too.
    InstallDependency(m_root);
    fs::path module = InstallChild(m_root, "ChildDepA", "ChildDepA");
    MCPluginLoader loader;
    ASSERT_EQ(loader.Load(module.c_str()), 0);
    ASSERT_EQ(loader.Unload(), 0);
    EXPECT_EQ(loader.GetStatus(), kLoaderNothingLoaded);
    EXPECT_EQ(loader.GetNativeDLLRef(), nullptr);
    // The module has really left the process, so the next Load maps it again and may place it at
    // other addresses.
    EXPECT_EQ(LoadedHandle(module), nullptr);
    ExpectAllEntriesNull(loader.GetFuncPtrs());
    EXPECT_EQ(loader.GetFuncPtrs().GetNameMap().size(), 159u);

    ASSERT_EQ(loader.Load(module.c_str()), 0);
    EXPECT_EQ(reinterpret_cast<void*>(loader.GetFuncPtrs().MP_CreateInstance),
              ::dlsym(loader.GetNativeDLLRef()->m_handle, "MP_CreateInstance"));
    // Still 1 after two loads of the child: the dependency stayed in the process across the Unload
    // and was not initialised again.
    EXPECT_EQ(DependencyInitCount(m_root / "libChildDep.so"), 1);
    loader.Unload();
}

// A second Load on a loaded loader releases the first module and resolves the second.
TEST_F(PluginLoaderTest, LoadOnALoadedLoaderUnloadsFirst)
{
    fs::path full = InstallChild(m_root, "ChildFull", "ChildFull");
    fs::path minimal = InstallChild(m_root, "ChildMinimal", "ChildMinimal");
    MCPluginLoader loader;
    ASSERT_EQ(loader.Load(full.c_str()), 0);
    ASSERT_EQ(loader.Load(minimal.c_str()), 0);
    EXPECT_EQ(LoadedHandle(full), nullptr);
    // ChildFull exports this function and ChildMinimal does not. An entry kept from the first load
    // would point into a module that is no longer mapped.
    EXPECT_EQ(loader.GetFuncPtrs().MP_GetEqCurveData, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(loader.GetFuncPtrs().MP_CreateInstance),
              ::dlsym(loader.GetNativeDLLRef()->m_handle, "MP_CreateInstance"));
    EXPECT_STREQ(loader.GetPath().c_str(), minimal.c_str());

    // A failed load after a good one leaves nothing callable behind.
    ASSERT_NE(loader.Load((m_root / "absent.so").c_str()), 0);
    EXPECT_FALSE(loader.IsLoaded());
    // Even a Load that fails costs the loader its previous module; it does not fall back to it.
    EXPECT_EQ(LoadedHandle(minimal), nullptr);
    ExpectAllEntriesNull(loader.GetFuncPtrs());
}

TEST_F(PluginLoaderTest, SharedDependencyIsLoadedOncePerProcess)
{
    fs::path library = InstallDependency(m_root);
    fs::path a = InstallChild(m_root, "ChildDepA", "ChildDepA");
    fs::path b = InstallChild(m_root, "ChildDepB", "ChildDepB");
    MCPluginLoader first;
    ASSERT_EQ(first.Load(a.c_str()), 0);
    EXPECT_EQ(DependencyInitCount(library), 1);

    // The second child finds the remembered result: no new attempt, which
    // would now fail.
    fs::remove(library);
    // A separate loader object, so the remembered result must belong to the process and not to one
    // loader.
    MCPluginLoader second;
    EXPECT_EQ(second.Load(b.c_str()), 0);
    // A count of 1 shows that the second child shares the library already in memory, although its
    // file is gone.
    EXPECT_EQ(DependencyInitCount(library), 1);
    first.Unload();
    second.Unload();
    EXPECT_NE(LoadedHandle(library), nullptr);  // dependencies stay loaded
}

TEST_F(PluginLoaderTest, MissingDependencyFailsTheChildAndIsRemembered)
{
    fs::path module = InstallChild(m_root, "ChildDepMissing", "ChildDepMissing");
    MCPluginLoader loader;
    // The dependency's failure becomes the result of the child's own Load, and the child module
    // does not stay loaded.
    EXPECT_EQ(loader.Load(module.c_str()), Utils::kBundleNotFound);
    EXPECT_EQ(loader.GetStatus(), Utils::kBundleNotFound);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.GetNativeDLLRef(), nullptr);
    EXPECT_EQ(LoadedHandle(module), nullptr);
    ExpectAllEntriesNull(loader.GetFuncPtrs());

    // The library is in place now, yet the path was already recorded as failed, so a new loader
    // gets the same answer without trying it. This is why tests must not share dependency paths.
    InstallDependency(m_root, "libChildDepMissing.so");
    MCPluginLoader later;
    EXPECT_EQ(later.Load(module.c_str()), Utils::kBundleNotFound);
    EXPECT_EQ(LoadedHandle(m_root / "libChildDepMissing.so"), nullptr);
}

// Each case has a loadable library where an unchecked name would lead, so
// only the check keeps it from being loaded.
TEST_F(PluginLoaderTest, DependencyNamesMustBePlainFileNames)
{
    struct Case {
        const char* name;
        std::string dependency;
        uint32_t parentSteps;
        const char* plant;  // where a library is put, relative to the case folder
        int32_t expected;
    } cases[] = {
        {"parent", "../x", 0, "../x", kLoaderBadDependency},
        {"subfolder", "a/b", 0, "a/b", kLoaderBadDependency},
        {"dotdot", "..", 0, nullptr, kLoaderBadDependency},
        {"too-many-steps", "libChildDep.so", MCPluginLoader::kMaxDependencyParentSteps + 1, nullptr,
         kLoaderBadDependency},
        {"one-step", "libChildDep.so", 1, "../libChildDep.so", 0},
        {"no-dependency", "", 0, nullptr, 0},
        {"folder", "sub", 0, nullptr, kLoaderDependencyNotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder above "plugins" to itself, so "../x" of the case "parent" lands
        // in m_root/parent/x and cannot meet another case's library.
        fs::path folder = m_root / c.name / "plugins";
        // The case "folder" names this directory as its dependency: the name is plain and the path
        // exists, but it is not a file.
        fs::create_directories(folder / "sub");
        // For "a/b" this creates plugins/a and puts the library there as b; for the case
        // "one-step" it goes into the folder above "plugins", where one parent step leads.
        if (c.plant)
            InstallDependency((folder / c.plant).parent_path(), fs::path(c.plant).filename());
        std::string info = InfoXML(c.dependency, c.parentSteps);
        fs::path module = InstallChild(folder, "ChildFull", "Child", &info);
        MCPluginLoader loader;
        EXPECT_EQ(loader.Load(module.c_str()), c.expected);
        EXPECT_EQ(loader.IsLoaded(), c.expected == 0);
        // The accepted case is left out because its dependency stays loaded. The path is
        // normalised, so plugins/../x is looked up as the plain path beside "plugins".
        if (c.plant && c.expected != 0) {
            EXPECT_EQ(LoadedHandle((folder / c.plant).lexically_normal()), nullptr);
        }
        loader.Unload();
    }
}

// Two dependency paths that agree in their first 255 characters are two libraries.
TEST_F(PluginLoaderTest, DependencyMapKeysThePathWhole)
{
    fs::path deep = m_root;
    // Short components keep each folder name within the file system's limit while the whole path
    // grows. The 24 characters of m_root plus six times 46 give 300, so "one" and "two" differ
    // only after that.
    while (deep.native().size() < 300)
        deep /= "a-long-folder-name-to-pass-the-old-key-length";
    fs::path withLibrary = deep / "one";
    fs::path without = deep / "two";
    // Guards the premise: with a shorter path the test would pass without showing anything about
    // long keys.
    ASSERT_GT(withLibrary.native().size(), 255u);
    InstallDependency(withLibrary);
    fs::path a = InstallChild(withLibrary, "ChildDepA", "ChildDepA");
    fs::path b = InstallChild(without, "ChildDepA", "ChildDepA");
    MCPluginLoader first, second;
    EXPECT_EQ(first.Load(a.c_str()), 0);
    // A key cut at 255 characters would be equal for both folders, and this load would wrongly
    // find the first one's success.
    EXPECT_EQ(second.Load(b.c_str()), Utils::kBundleNotFound);
    first.Unload();
}

// A module path given relative to the working folder still names its
// dependency by one absolute key.
TEST_F(PluginLoaderTest, RelativeModulePathGivesTheSameDependencyKey)
{
    fs::path library = InstallDependency(m_root);
    InstallChild(m_root, "ChildDepA", "ChildDepA");
    fs::path b = InstallChild(m_root, "ChildDepB", "ChildDepB");
    // The working folder belongs to the whole process, so it is changed only around the one Load
    // that needs it.
    fs::path previous = fs::current_path();
    fs::current_path(m_root);
    MCPluginLoader first;
    int32_t rc = first.Load("./ChildDepA.so");
    // Restored before the result is asserted; otherwise a failure would leave later tests in a
    // folder that TearDown deletes.
    fs::current_path(previous);
    ASSERT_EQ(rc, 0);
    // With the file gone, the second child can load only if the absolute path finds the entry that
    // the relative load recorded.
    fs::remove(library);
    MCPluginLoader second;
    EXPECT_EQ(second.Load(b.c_str()), 0);
    first.Unload();
    second.Unload();
}

}  // namespace
