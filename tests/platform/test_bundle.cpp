// Loading a real module with dlopen through the bundle and LoadDLL.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/morvalib/MCBundle.h"
#include "platform/morvalib/MCLogger.h"

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
using mv::Utils::MCBundle;

// The build passes this path in. Tests compare it with the module path the bundle stores, which is
// absolute, so this one has to be absolute too.
static const char* const kModule = MORVA_TEST_BUNDLE_PATH;

// Declared ahead of the std::string overload, which calls it. Without this line the call there
// would turn the pointer back into a std::string and recurse without end.
static bool IsModuleLoaded(const char* path);

static fs::path CopiesFolder()
{
    // The process id keeps test programs that run at the same time apart. Within one run the path
    // stays the same, so TearDown() finds what CopyOfModule() made.
    return fs::temp_directory_path() / ("morva_bundle_copies_" + std::to_string(::getpid()));
}

// Removes the copies when the program ends (a copy may still be mapped; that is fine).
struct RemoveCopies : ::testing::Environment {
    void TearDown() override { fs::remove_all(CopiesFolder()); }
};
// Registered during static initialisation, before the tests run. googletest takes ownership of the
// object, so nothing here deletes it.
static ::testing::Environment* const kRemoveCopies = ::testing::AddGlobalTestEnvironment(new RemoveCopies);

// A private copy, so that a test that leaves its module loaded leaves no trace for the others.
static std::string CopyOfModule(const char* name)
{
    fs::path dir = CopiesFolder();
    fs::create_directories(dir);
    // dlopen counts references per file, so a copy is a module of its own, and leaving it loaded
    // does not upset the check that kModule is gone. Use a different name in each test, or this
    // would overwrite a file that may still be mapped.
    fs::copy_file(kModule, dir / name, fs::copy_options::overwrite_existing);
    return (dir / name).string();
}

static bool IsModuleLoaded(const std::string& path) { return IsModuleLoaded(path.c_str()); }

static bool IsModuleLoaded(const char* path)
{
    // RTLD_NOLOAD gives a handle only if the module is already loaded, but that handle adds a
    // reference. dlclose() gives it back; otherwise the check itself would keep the module in
    // memory.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

TEST(MCBundle, LoadsResolvesAndUnloads)
{
    MCBundle bundle;
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_EQ(bundle.GetNativeDLLRef(), nullptr);
    EXPECT_EQ(bundle.GetFunctionPointerForName("MP_TestBundleAnswer"), nullptr);

    ASSERT_EQ(bundle.Load(kModule), 0);
    EXPECT_TRUE(bundle.IsValid());
    auto answer = reinterpret_cast<int (*)()>(bundle.GetFunctionPointerForName("MP_TestBundleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(bundle.GetFunctionPointerForName("HiddenTestBundleFunction"), nullptr);  // not exported
    EXPECT_EQ(bundle.GetFunctionPointerForName("MP_NotThere"), nullptr);

    mv::MTNativeDLLRefType* ref = bundle.GetNativeDLLRef();
    ASSERT_NE(ref, nullptr);
    fs::path module(kModule);
    EXPECT_EQ(fs::path(ref->m_module_path), module);
    // The resource folder sits beside the module, with .res in place of the extension: /a/Foo.so
    // gives /a/Foo.res.
    EXPECT_EQ(fs::path(ref->m_resource_folder), module.parent_path() / (module.stem().string() + ".res"));

    bundle.Unload();
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_FALSE(IsModuleLoaded(kModule));
    bundle.Unload();  // on an empty bundle too
}

TEST(MCBundle, KeptModuleStaysLoadedAfterUnload)
{
    std::string module = CopyOfModule("Kept.so");
    MCBundle bundle;
    // Set before Load(). Unload() then empties the bundle but leaves the module mapped in the
    // process, so this test works on a copy.
    bundle.SetReleaseAfterUser(false);
    ASSERT_EQ(bundle.Load(module.c_str()), 0);
    bundle.Unload();
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_TRUE(IsModuleLoaded(module));
}

TEST(MCBundle, RelativePathBecomesAbsolute)
{
    fs::path module(kModule);
    fs::path saved = fs::current_path();
    fs::current_path(module.parent_path());
    MCBundle bundle;
    int32_t rc = bundle.Load(module.filename().c_str());
    // The working folder belongs to the whole process, so it is put back before ASSERT_EQ, which
    // leaves the test on failure.
    fs::current_path(saved);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(fs::path(bundle.GetNativeDLLRef()->m_module_path), module);
    bundle.Unload();
}

TEST(MCBundle, FailuresGiveCodesAndLogTheReason)
{
    fs::path dir = fs::temp_directory_path() / ("morva_bundle_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before Load() tries it.
    std::ofstream(dir / "NotAModule.so") << "not an ELF file";

    mv::Logger::ELevel saved = mv::Logger::GetLevel();
    mv::Logger::SetLevel(mv::Logger::ELevel::warning);
    mv::MCLogCapture capture;

    struct Case {
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {"", mv::Utils::kBundleBadPath},
        {(dir / "Missing.so").string(), mv::Utils::kBundleNotFound},
        {(dir / "NotAModule.so").string(), mv::Utils::kBundleLoadFailed},
    };
    for (const Case& c : cases) {
        // A new bundle for each case, so the error code cannot be left over from the one before.
        MCBundle bundle;
        EXPECT_EQ(bundle.Load(c.path.c_str()), c.code) << c.path;
        EXPECT_EQ(bundle.GetErrorCode(), c.code);
        EXPECT_FALSE(bundle.IsLoaded());
        EXPECT_FALSE(bundle.IsValid());
    }
    MCBundle nullPath;
    EXPECT_EQ(nullPath.Load(nullptr), mv::Utils::kBundleBadPath);

    bool dlerrorLogged = false;
    for (const auto& r : capture.Records())
        dlerrorLogged |= r.level == mv::Logger::ELevel::error &&
                         std::string(r.text.c_str()).find("NotAModule.so") != std::string::npos;
    EXPECT_TRUE(dlerrorLogged);
    mv::Logger::SetLevel(saved);
    fs::remove_all(dir);
}

TEST(LoadDLL, WithAndWithoutAReference)
{
    std::string released = CopyOfModule("Released.so");
    mv::MTNativeDLLRefType* ref = nullptr;
    ASSERT_EQ(mv::Utils::LoadDLL(released.c_str(), &ref), 0);
    ASSERT_NE(ref, nullptr);
    EXPECT_NE(ref->m_handle, nullptr);
    mv::Utils::UnloadDLL(ref);
    EXPECT_FALSE(IsModuleLoaded(released));

    std::string kept = CopyOfModule("Dependency.so");
    // With no reference asked for, the caller has nothing to hand to UnloadDLL().
    EXPECT_EQ(mv::Utils::LoadDLL(kept.c_str(), nullptr), 0);  // stays loaded for the process
    EXPECT_TRUE(IsModuleLoaded(kept));

    ref = reinterpret_cast<mv::MTNativeDLLRefType*>(&ref);  // garbage in: replaced by null on failure
    EXPECT_EQ(mv::Utils::LoadDLL("/nonexistent/libdep.so", &ref), mv::Utils::kBundleNotFound);
    EXPECT_EQ(ref, nullptr);
    mv::Utils::UnloadDLL(nullptr);
}
