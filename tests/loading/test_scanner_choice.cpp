// The scanner the scan of older shells runs, chosen by the marker file in the
// system folder of a fresh user root.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "framework/MCResultCodes.h"
#include "loading/PluginScannerHolder.h"
#include "platform/morvalib/MorvaFolders.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

// Gives each test its own user root on disk, so that a marker file left by one test can't change
// the scanner chosen in another.
class ScannerChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/morva-scanner-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_PLUGINS", (m_root / "plugins").c_str(), 1);
        // Asked for only after MORVA_HOME is set, so that the folder lies below the new root.
        m_system = MorvaFolders::GetSystemFolder().c_str();
        fs::create_directories(m_system);
    }
    void TearDown() override
    {
        ::unsetenv("MORVA_PLUGINS");
        fs::remove_all(m_root);
    }

    fs::path m_root;
    fs::path m_system;
    MSC::MCMorvaPluginFolderScanner m_folder{"/nonexistent/Corvane3.so"};
};

// Runs the choice twice with the same arguments, first without and then with the marker, so the
// file alone explains the different scanner type.
TEST_F(ScannerChoice, TheMarkerFileForcesTheGUIScannerWhateverItHolds)
{
    PluginScannerHolder holder;
    CreatePluginScanner(holder, nullptr, m_folder, 1005);
    EXPECT_EQ(holder.scanner_value, 1005);
    ASSERT_NE(holder.scanner, nullptr);
    EXPECT_EQ(dynamic_cast<MSC::MCMorvaPluginScannerWithGUI*>(holder.scanner.get()), nullptr);
    MSC::MCPluginDiskScannerResults results;
    EXPECT_EQ(RunPluginScanner(holder, results), 0);

    // Its contents are never a path or a command: only its existence counts.
    const fs::path witness = m_root / "touched";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the next call looks for it.
    std::ofstream(m_system / kForceGUIScannerMarker) << witness.string() << "\n$(touch " << witness.string() << ")\n";
    // The holder is used again without a release; the new scanner takes the place of the old one.
    CreatePluginScanner(holder, nullptr, m_folder, 1005);
    auto* gui = dynamic_cast<MSC::MCMorvaPluginScannerWithGUI*>(holder.scanner.get());
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->IsForceGUI());
    EXPECT_EQ(RunPluginScanner(holder, results), 0);
    // The witness would exist if the command in the marker had been run or its first line used as
    // a file to create.
    EXPECT_FALSE(fs::exists(witness));
}

// A holder is in the same state before its first scanner and after a release, so running it gives
// the same code in both cases.
TEST_F(ScannerChoice, AHolderWithoutAScannerAnswersMinusSevenAndReleasesHarmlessly)
{
    PluginScannerHolder holder;
    MSC::MCPluginDiskScannerResults results;
    EXPECT_EQ(RunPluginScanner(holder, results), kNoPluginScanner);
    CreatePluginScanner(holder, nullptr, m_folder, 1005);
    ReleasePluginScanner(holder);
    EXPECT_EQ(holder.scanner, nullptr);
    // Releasing an empty holder changes nothing.
    ReleasePluginScanner(holder);
    EXPECT_EQ(RunPluginScanner(holder, results), kNoPluginScanner);
}

}  // namespace
