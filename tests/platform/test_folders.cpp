// Folder roots from the environment, the plug-ins folder, and the
// diagnostics switches as names inside the diagnostics folder.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/morvalib/MorvaFolders.h"

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
namespace folders = mv::MorvaFolders;

// The environment belongs to the whole process, so each test starts with the variables cleared and
// puts the earlier values back at the end. A test therefore gives the same result whatever the
// user's own settings are.
class Folders : public ::testing::Test {
protected:
    // Only the names listed here are saved, cleared and restored. A test that sets another
    // variable must add it, or the value leaks into the tests that follow.
    static constexpr const char* kVars[] = {"MORVA_HOME",  "XDG_DATA_HOME",  "HOME",
                                            "MORVA_CACHE", "XDG_CACHE_HOME", "MORVA_PLUGINS"};
    void SetUp() override
    {
        for (const char* v : kVars) {
            const char* value = std::getenv(v);
            // The value is copied before unsetenv, since the pointer from getenv may not survive a
            // change of the environment. The optional keeps an unset variable apart from one set
            // to an empty string.
            saved[v] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(v);
        }
        // The process id keeps parallel runs apart, and the removal clears anything left by an
        // earlier process with the same id.
        root = fs::temp_directory_path() / ("morva_folders_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // A variable that was unset before is unset again rather than set to "", so code that tells
    // the two apart sees the original state.
    void TearDown() override
    {
        for (auto& [name, value] : saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        fs::remove_all(root);
    }
    static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

    std::map<std::string, std::optional<std::string>> saved;
    fs::path root;
};

TEST_F(Folders, RootsFollowTheirPrecedence)
{
    // A null pointer leaves the variable unset, while "" sets it to an empty value. The last two
    // members are the expected user and cache roots.
    struct Case {
        const char* morva;
        const char* xdg;
        const char* home;
        const char* user;
        const char* cache;
    };
    // An own root is used as it stands, an XDG root gets "/Morva" appended, and HOME gets the
    // default XDG subfolder as well. Empty values count as unset, so the fifth row ends at HOME
    // just as the third does. With nothing set, both roots are empty.
    const Case cases[] = {
        {"/m", "/x", "/h", "/m", "/m"},
        {nullptr, "/x", "/h", "/x/Morva", "/x/Morva"},
        {nullptr, nullptr, "/h", "/h/.local/share/Morva", "/h/.cache/Morva"},
        // Our own roots may be relative (to the working directory); the XDG ones may not.
        {nullptr, "also/relative", "/h", "/h/.local/share/Morva", "/h/.cache/Morva"},
        {"", "", "/h", "/h/.local/share/Morva", "/h/.cache/Morva"},
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // Clears what the row before has set; otherwise a null column would silently inherit the
        // previous value.
        for (const char* v : kVars)
            unsetenv(v);
        if (c.morva) {
            Set("MORVA_HOME", c.morva);
            Set("MORVA_CACHE", c.morva);
        }
        if (c.xdg) {
            Set("XDG_DATA_HOME", c.xdg);
            Set("XDG_CACHE_HOME", c.xdg);
        }
        if (c.home)
            Set("HOME", c.home);
        EXPECT_STREQ(folders::GetUserRoot().c_str(), c.user) << (c.morva ? c.morva : "-");
        EXPECT_STREQ(folders::GetCacheRoot().c_str(), c.cache) << (c.morva ? c.morva : "-");
    }
}

// A relative root or plug-ins folder is the one below the working
// directory, as the user who typed it meant, never silently $HOME's.
TEST_F(Folders, RelativeOwnRootsResolveAgainstTheWorkingDirectory)
{
    // The working directory is shared by the whole process. It is put back at the end of the test,
    // before TearDown deletes the folder it was moved to.
    const fs::path before = fs::current_path();
    fs::current_path(root);
    // Set so that a wrong fallback to HOME would show up as a path below /h.
    Set("HOME", "/h");
    struct Case {
        const char* value;
        std::string expected;
    };
    // A leading "./" is dropped and "." gives the directory without a trailing slash, but ".."
    // stays in the path as written instead of being resolved.
    const Case cases[] = {
        {"rack/home", (root / "rack/home").string()},
        {"./rack", (root / "rack").string()},
        {".", root.string()},
        {"../up", (root / "../up").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Set("MORVA_HOME", c.value);
        Set("MORVA_CACHE", c.value);
        Set("MORVA_PLUGINS", c.value);
        EXPECT_EQ(std::string(folders::GetUserRoot().c_str()), c.expected);
        EXPECT_EQ(std::string(folders::GetCacheRoot().c_str()), c.expected);
        EXPECT_EQ(std::string(folders::GetDataFolder().c_str()), c.expected + "/Data");
        // With MORVA_PLUGINS set, the module path passed in has no influence on the result.
        EXPECT_EQ(std::string(folders::GetPluginsFolder("/opt/morva/Corvane3.so").c_str()), c.expected);
    }
    fs::current_path(before);
}

TEST_F(Folders, FoldersUnderTheUserRootAndPluginsFolder)
{
    Set("MORVA_HOME", "/u");
    EXPECT_STREQ(folders::GetSystemFolder().c_str(), "/u/System");
    EXPECT_STREQ(folders::GetDiagnosticsFolder().c_str(), "/u/Diagnostics");
    EXPECT_STREQ(folders::GetDataFolder().c_str(), "/u/Data");

    // Without MORVA_PLUGINS the folder is "Plugins" beside the module, so the file name is cut
    // from /opt/morva/Corvane3.so first.
    EXPECT_STREQ(folders::GetPluginsFolder("/opt/morva/Corvane3.so").c_str(), "/opt/morva/Plugins");
    Set("MORVA_PLUGINS", "/children");
    EXPECT_STREQ(folders::GetPluginsFolder("/opt/morva/Corvane3.so").c_str(), "/children");

    // SetUp has already cleared HOME and the XDG variables, so removing this one leaves no source
    // for a root.
    unsetenv("MORVA_HOME");
    EXPECT_STREQ(folders::GetDataFolder().c_str(), "");  // no root at all: no folders under it
    Set("MORVA_HOME", "/" + std::string(1100, 'd'));
    EXPECT_STREQ(folders::GetUserRoot().c_str(), "");  // would not fit: empty, never cut
}

TEST_F(Folders, DiagnosticsSwitchesArePlainNamesInsideTheFolder)
{
    Set("MORVA_HOME", root.string());
    EXPECT_FALSE(mv::IsExistSpecificDiagnosticsFolder("suppress_alertbox"));  // no folder yet

    // One switch is made as a folder and the other as a plain file, since either kind of entry
    // turns a switch on.
    fs::create_directories(root / "Diagnostics" / "suppress_alertbox");
    std::ofstream(root / "Diagnostics" / "CachesReadWriteIsMultiProcessSafe") << "";
    // This file and sub/inner really exist, so "../outside" and "sub/inner" can only be refused
    // for the form of the name. "zero_seed" and "a..b" were never created.
    std::ofstream(root / "outside") << "";
    fs::create_directories(root / "Diagnostics" / "sub" / "inner");

    EXPECT_TRUE(mv::IsExistSpecificDiagnosticsFolder("suppress_alertbox"));
    EXPECT_TRUE(mv::IsExistSpecificDiagnosticsFolder("", "CachesReadWriteIsMultiProcessSafe"));
    for (const char* refused : {"", ".", "..", "../outside", "sub/inner", "zero_seed", "a..b"})
        EXPECT_FALSE(mv::IsExistSpecificDiagnosticsFolder(refused)) << refused;
    EXPECT_FALSE(mv::IsExistSpecificDiagnosticsFolder(nullptr));

    // Read on every call: moving the root moves the switches.
    Set("MORVA_HOME", (root / "elsewhere").string());
    EXPECT_FALSE(mv::IsExistSpecificDiagnosticsFolder("suppress_alertbox"));
}
