// Module resources read from a real folder "<Stem>.res/<Type>/<id>" in a
// temporary directory, and the refusal of every way out of that folder.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/morvalib/MTNativeDLLRefType.h"
#include "platform/morvalib/RM.h"

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
namespace RM = mv::RM;
using mv::MCResKey;
using mv::MTResContainerType;
using mv::Utils::MCStMemObj;

// Creates the missing parent folders first, because std::ofstream doesn't create directories and
// would otherwise just fail to open. Binary mode keeps the bytes on disk equal to the text.
static void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Copies by size rather than up to a NUL, so a comparison also catches extra or missing bytes at
// the end.
static std::string Text(const MCStMemObj& m) { return std::string(reinterpret_cast<const char*>(m.Data()), m.Size()); }

// Each test gets its own folder tree with one good resource, type GUIXML and id 1000, and a file
// outside the resource folder that the refusal tests aim at. SetUp attaches a container to it,
// Read goes through that container, and TearDown detaches before deleting the files.
class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests running at the same time out of each other's
        // folders. Leftovers under the same name are removed before anything is written.
        root = fs::temp_directory_path() / ("morva_res_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The resource folder sits next to the module and shares its stem. The .so file itself is
        // never created, so attaching has to work from the path alone.
        resFolder = root / "Plugins" / "Corvane3.res";
        WriteFile(resFolder / "GUIXML" / "1000", "<GUI/>");
        WriteFile(root / "secret" / "1000", "outside");
        ASSERT_TRUE(source.SetModulePath((root / "Plugins" / "Corvane3.so").c_str()));
        ASSERT_EQ(RM::AttachResContainer(&source, &container, 0), 0);
        ASSERT_NE(container, nullptr);
    }
    void TearDown() override
    {
        // Frees whichever container the member points to at the end, which is the replacement in
        // the test that attaches twice.
        EXPECT_EQ(RM::DetachResContainer(container), 0);
        fs::remove_all(root);
    }
    // Reading has two stages that can each fail: opening checks the key and finds the file, then
    // copying reads it. The caller gets the code of the first stage that fails, or 0.
    int32_t Read(const MCResKey& key, MCStMemObj& out)
    {
        RM::MCStRes res(container, key);
        if (!res.IsValid())
            return res.GetErrorCode();
        return res.CopyResourceToMCStMemObj(out);
    }

    fs::path root, resFolder;
    mv::MTNativeDLLRefType source;
    MTResContainerType* container = nullptr;
};

TEST_F(Resources, ReadsAResourceWhole)
{
    MCStMemObj out;
    ASSERT_EQ(Read(MCResKey("GUIXML", 1000), out), 0);
    EXPECT_EQ(Text(out), "<GUI/>");

    // A symlink that stays inside the folder is followed.
    fs::create_directory_symlink(resFolder / "GUIXML", resFolder / "Alias");
    // A fresh object, so the text compared below can't be left over from the first read.
    MCStMemObj alias;
    EXPECT_EQ(Read(MCResKey("Alias", 1000), alias), 0);
    EXPECT_EQ(Text(alias), "<GUI/>");
}

// A resource past the cap is refused and the destination left as it was; a
// sparse file makes the size without the disk.
TEST_F(Resources, AResourceLargerThanTheCapIsNotRead)
{
    const fs::path big = resFolder / "Presets" / "1050";
    WriteFile(big, "");
    // The cap is inclusive: a file of exactly kMaxResourceSize bytes is read in full, and one byte
    // more is refused.
    fs::resize_file(big, RM::kMaxResourceSize);
    MCStMemObj out;
    ASSERT_TRUE(out.AssignText("kept"));
    ASSERT_EQ(Read(MCResKey("Presets", 1050), out), 0);
    EXPECT_EQ(out.Size(), RM::kMaxResourceSize);

    fs::resize_file(big, RM::kMaxResourceSize + 1);
    // Refilled because the successful read replaced the earlier text; without this the check below
    // couldn't show that a refusal leaves the destination alone.
    ASSERT_TRUE(out.AssignText("kept"));
    EXPECT_EQ(Read(MCResKey("Presets", 1050), out), RM::kResTooLarge);
    EXPECT_EQ(Text(out), "kept");
}

TEST_F(Resources, RefusesEveryWayOutOfTheFolder)
{
    // The links have well-formed names, so the key check lets them through and the refusal has to
    // come from where they lead.
    fs::create_symlink(root / "secret" / "1000", resFolder / "GUIXML" / "1001");
    fs::create_directory_symlink(root / "secret", resFolder / "Escape");
    // A directory where the resource file should be: the key is fine and the path exists, but
    // there is nothing to read.
    fs::create_directories(resFolder / "Dir" / "1000");

    struct Case {
        MCResKey key;
        int32_t code;
    };
    // The first six keys are refused for their text alone, before any lookup.
    // "GUIXML/../../../secret" would climb to the root and reach the real file secret/1000, while
    // "a/b" names nothing on disk, yet both give kResRefusedKey rather than kResNotFound.
    const Case cases[] = {
        {MCResKey("../secret", 1000), RM::kResRefusedKey},
        {MCResKey("GUIXML/../../../secret", 1000), RM::kResRefusedKey},
        {MCResKey("a/b", 1000), RM::kResRefusedKey},
        {MCResKey("..", 1000), RM::kResRefusedKey},
        {MCResKey(".", 1000), RM::kResRefusedKey},
        {MCResKey("", 1000), RM::kResRefusedKey},
        {MCResKey("GUIXML", 1001), RM::kResOutsideFolder},  // file symlink pointing out
        {MCResKey("Escape", 1000), RM::kResOutsideFolder},  // type folder symlink pointing out
        {MCResKey("Dir", 1000), RM::kResNotAFile},
        {MCResKey("GUIXML", 2000), RM::kResNotFound},
        {MCResKey("Presets", 1050), RM::kResNotFound},
    };
    for (const Case& c : cases) {
        MCStMemObj out("keep", 4);
        EXPECT_EQ(Read(c.key, out), c.code) << "type '" << c.key.m_type.c_str() << "' id " << c.key.m_id;
        EXPECT_EQ(Text(out), "keep");  // the destination is left as it was
        mv::MCFixedString<1023> path;
        // Asking for the path must give the same code as reading, so a caller can't get a path to
        // something Read refuses.
        EXPECT_EQ(RM::GetPathToActualFile(container, c.key, path), c.code);
    }

    // A type with a NUL inside (a copy would stop at it; the key itself is refused).
    MCResKey withNul;
    // The 20 bytes are 6 for "GUIXML", 1 for the NUL and 13 for "/../../secret". They are copied
    // straight into the buffer and the length is set by hand, so that the part after the NUL
    // counts.
    std::memcpy(withNul.m_type.Buffer(), "GUIXML\0/../../secret", 20);
    withNul.m_type.SetLength(20);
    withNul.m_id = 1000;
    // If the length stopped at the NUL, the key would be plain GUIXML with id 1000, which exists,
    // and the checks below would test nothing.
    ASSERT_EQ(withNul.m_type.Length(), 20u);
    EXPECT_EQ(RM::MCStRes(container, withNul).GetErrorCode(), RM::kResRefusedKey);
    mv::MCFixedString<1023> path;
    EXPECT_EQ(RM::GetPathToActualFile(container, withNul, path), RM::kResRefusedKey);
}

TEST_F(Resources, FileSwappedForASymlinkAfterTheCheckIsRefused)
{
    // Opening succeeds while the file is still genuine. The swap comes after that, so the copy
    // must check the file again instead of relying on the earlier result.
    RM::MCStRes res(container, MCResKey("GUIXML", 1000));
    ASSERT_TRUE(res.IsValid());
    fs::remove(resFolder / "GUIXML" / "1000");
    fs::create_symlink(root / "secret" / "1000", resFolder / "GUIXML" / "1000");
    MCStMemObj out;
    EXPECT_EQ(res.CopyResourceToMCStMemObj(out), RM::kResOutsideFolder);
    EXPECT_EQ(out.Size(), 0u);
}

TEST_F(Resources, PathsOfTheContainer)
{
    mv::MCFixedString<1023> path;
    ASSERT_EQ(RM::GetPathToActualFile(container, MCResKey("GUIXML", 1000), path), 0);
    // The expected path is canonical because the returned one has its links resolved, and the
    // temporary directory may itself be reached through a link.
    EXPECT_EQ(fs::path(path.c_str()), fs::canonical(resFolder / "GUIXML" / "1000"));
    ASSERT_EQ(RM::GetContainerPath(container, path), 0);
    // The container path is the folder holding the module, not the .res folder inside it.
    EXPECT_EQ(fs::path(path.c_str()), root / "Plugins");
    // Far too short for the path, whose folder name alone exceeds 15 characters. The call reports
    // an error instead of handing back a cut path.
    mv::MCFixedString<15> tooSmall;
    EXPECT_EQ(RM::GetContainerPath(container, tooSmall), RM::kResBadArgument);
}

TEST_F(Resources, NullAndUnattachedContainersAreAccepted)
{
    EXPECT_EQ(RM::DetachResContainer(nullptr), 0);
    MTResContainerType neverAttached;  // on the stack: detaching must not free it
    EXPECT_EQ(RM::DetachResContainer(&neverAttached), 0);
    EXPECT_FALSE(RM::IsAttached(&neverAttached));

    MCStMemObj out;
    EXPECT_EQ(RM::MCStRes(nullptr, MCResKey("GUIXML", 1000)).GetErrorCode(), RM::kResNotAttached);
    EXPECT_EQ(RM::MCStRes(&neverAttached, MCResKey("GUIXML", 1000)).GetErrorCode(), RM::kResNotAttached);

    // Starts out non-null so that the check below proves a failed attach clears the caller's
    // pointer.
    MTResContainerType* fromNull = &neverAttached;
    EXPECT_EQ(RM::AttachResContainer(nullptr, &fromNull, 0), RM::kResNotAttached);
    EXPECT_EQ(fromNull, nullptr);
    EXPECT_EQ(RM::AttachResContainer(&source, nullptr, 0), RM::kResBadArgument);

    // Detaching twice: the second call finds nothing to free.
    MTResContainerType* second = nullptr;
    // A container of its own, so that the fixture's stays attached for TearDown.
    ASSERT_EQ(RM::AttachResContainer(&source, &second, 0), 0);
    EXPECT_EQ(RM::DetachResContainer(second), 0);
    EXPECT_EQ(RM::DetachResContainer(second), 0);
}

TEST_F(Resources, AttachingOverAnAttachedContainerReplacesIt)
{
    // Keeps the old pointer, since attaching overwrites the member.
    MTResContainerType* first = container;
    ASSERT_EQ(RM::AttachResContainer(&source, &container, 0), 0);  // the first one is detached, not leaked
    // The new container may be given the address of the freed one. The old pointer may therefore
    // count as attached only when it equals the new one.
    EXPECT_FALSE(RM::IsAttached(first) && first != container);
    EXPECT_TRUE(RM::IsAttached(container));
}

TEST_F(Resources, ContainerObjectFromAModulePath)
{
    RM::MCStResContainer opened((root / "Plugins" / "Corvane3.so").c_str(), 0, 0);
    ASSERT_TRUE(opened.IsValid());
    MCStMemObj out;
    // The temporary resource lives until the end of the full expression, long enough for the copy
    // to finish.
    EXPECT_EQ(RM::MCStRes(opened.GetResContainerRef(), MCResKey("GUIXML", 1000)).CopyResourceToMCStMemObj(out), 0);
    EXPECT_EQ(Text(out), "<GUI/>");

    RM::MCStResContainer empty("", 0, 0);  // not valid, and no error
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetErrorCode(), 0);
    EXPECT_EQ(empty.GetResContainerRef(), nullptr);
}
