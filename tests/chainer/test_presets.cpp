// Child preset files and clipboards: the YAML file that a copy writes, what
// a paste does with it, the chunk bytes that must come back exactly, and
// the files and names that must stop a paste.

#include <yaml-cpp/yaml.h>

#include "tests/chainer/cmds_test_support.h"

using namespace cmds_test;

namespace {

// The tests drive one rack, R(), through a copy that writes the clipboard file and then either a
// paste or ReadClipboard, which parses the file without creating a child. The parse lands in the
// stored chunk of slot 87, away from the slots under test, so reading the clipboard can't disturb
// what a paste is checked against.
class Presets : public RackTest {
protected:
    // Reads the clipboard file into the stored chunk of a spare slot.
    int32_t ReadClipboard(mv::MCFourCC& type, const char* name = "Preset-Clipboard.yps")
    {
        // The parse writes straight into the slot through this reference, so ReadResult sees it
        // afterwards and each further read replaces it.
        ChunkDataStruct& out = R().Slot(87).GetStoredChunk();
        return R().Alg().LoadChildPresetYAML(out, type, nullptr, nullptr, mv::MCFixedString<255>(name), nullptr);
    }
    ChunkDataStruct& ReadResult() { return R().Slot(87).GetStoredChunk(); }
};

TEST_F(Presets, CopyWritesTheKeysInOrderAndPasteCreatesTheSameChildWithItsChunk)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    R().SetChildGain(0, 321);
    ASSERT_EQ(R().Text("{command: copy-child-plugin, slot: 0}"), 0);
    const std::string text = ReadFile(Clipboard());
    const YAML::Node file = YAML::Load(text);
    std::vector<std::string> keys;
    // Iterating the parsed map gives the keys in file order, so the comparison below checks their
    // order as well as their presence.
    for (const auto& entry : file)
        keys.push_back(entry.first.as<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"GenericType", "PluginName", "PluginSubComp", "VendorName", "ActiveSetup",
                                              "PluginBypass", "PluginDisabled", "PluginSideChain", "IgnoreLatency",
                                              "VSTClassID", "PrivateDataMap", "SlotData", "ChunkData"}));
    EXPECT_EQ(file["PluginSubComp"].as<std::string>(), "CFul");
    EXPECT_EQ(file["PluginName"].as<std::string>(), "ChildFull");
    EXPECT_EQ(file["ChunkData"].as<std::string>(), R().ChildChunk(0));
    // This looks at the raw text because a parser returns the same string for a quoted scalar and
    // for a literal block.
    EXPECT_NE(text.find("ChunkData: |"), std::string::npos) << "clean text stays a literal block:\n" << text;
    EXPECT_NE(text.find("PrivateDataMap: {}"), std::string::npos);
    EXPECT_NE(file["SlotData"].as<std::string>().find("slot_floating_window"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(DataFolder()))
        EXPECT_EQ(entry.path().filename(), "Preset-Clipboard.yps") << "no temporary file is left behind";

    ASSERT_EQ(R().Text("{command: paste-child-plugin, slot: 1}"), 0);
    EXPECT_EQ(R().Code(1), "CFul");
    // A different element with the same code shows that the paste made a second child instead of
    // sharing the first.
    EXPECT_NE(R().Element(1), R().Element(0));
    // The gain of 321 was set before the copy, so finding it here shows that the chunk was applied
    // and not just the type.
    EXPECT_NE(R().ChildChunk(1).find("Gain=321"), std::string::npos) << R().ChildChunk(1);
}

TEST_F(Presets, PasteOntoTheSameTypeKeepsTheChildAndHandsItTheChunkOnce)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    R().SetChildGain(0, 250);
    ASSERT_EQ(R().Add(1, "CFul"), 0);
    // Kept only to compare identity: a paste that replaced the child would leave another pointer
    // in slot 1.
    CElementInstance* target = R().Element(1);
    R().Alg().CopyChildPluginToClipboard(0);
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    // The journal is cleared after both adds and the copy, so the one set-chunk call counted below
    // can only come from the paste.
    child.Clear();
    R().Alg().PasteChildPluginFromClipboardFile(1);
    EXPECT_EQ(R().Element(1), target);
    EXPECT_EQ(SetChunkCalls(child.Journal()), 1u) << child.Journal();
    EXPECT_NE(R().ChildChunk(1).find("Gain=250"), std::string::npos);

    mv::MCFourCC type;
    ASSERT_EQ(ReadClipboard(type), 0);
    // The second argument is the slot: 1 holds a child, 5 is free. The first picks the kind of
    // paste: 0 and 1 accept the free slot, 2 needs a child there, and 3 is refused even on the
    // occupied slot.
    EXPECT_TRUE(R().Alg().CanPasteFromClipboard(0, 5));
    EXPECT_TRUE(R().Alg().CanPasteFromClipboard(1, 5));
    EXPECT_TRUE(R().Alg().CanPasteFromClipboard(2, 1));
    EXPECT_FALSE(R().Alg().CanPasteFromClipboard(2, 5)) << "no child to paste onto";
    EXPECT_FALSE(R().Alg().CanPasteFromClipboard(3, 1));
}

TEST_F(Presets, FilesThatMustNotBePastedChangeNothing)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    R().Alg().CopyChildPluginToClipboard(0);
    const std::string good = ReadFile(Clipboard());
    // Edits the first match in a fresh copy of the good file. The searched text must be present,
    // since replace() throws when find() returns npos.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string file;
        int32_t readResult;
    };
    // A case with -7860 can't be read at all. A case with 0 reads without error, yet the paste by
    // file must still create no child from it.
    const Case cases[] = {
        {with("PluginBypass: false", "PluginBypass: sideways"), -7860},
        {with("PluginDisabled: false", "PluginDisabled: true"), 0},
        {"GenericType: [unclosed", -7860},
        {with("PluginSubComp: CFul", "PluginSubComp: ''"), 0},  // an unknown code: no plug-in
    };
    for (const Case& c : cases) {
        WriteFile(Clipboard(), c.file);
        mv::MCFourCC type;
        EXPECT_EQ(ReadClipboard(type), c.readResult) << c.file;
        // Slot 3 takes the paste that is judged by its effect alone; slot 4 takes the one that
        // also returns the read result.
        R().Alg().PasteChildPluginFromClipboardFile(3);
        EXPECT_EQ(R().Alg().PasteChildPluginFromClipboard(4), c.readResult) << c.file;
        EXPECT_TRUE(R().Slot(3).IsFree()) << c.file;
        if (c.readResult != 0) {
            EXPECT_TRUE(R().Slot(4).IsFree()) << c.file;
            EXPECT_FALSE(R().Alg().CanPasteFromClipboard(1, 4)) << c.file;
        }
        // Slot 4 is only required to be free after a failed read, so it is cleared here to give
        // the next case a free slot.
        R().Alg().ClearSlot(4, 0);
    }

    // Keys in another order read the same.
    const YAML::Node file = YAML::Load(good);
    std::string reversed;
    std::vector<std::string> keys;
    for (const auto& entry : file)
        keys.push_back(entry.first.as<std::string>());
    // Each key goes out as a map of its own, and the pieces joined by line ends form one block map
    // with the keys reversed.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        YAML::Emitter out;
        out << YAML::BeginMap << YAML::Key << *it << YAML::Value << file[*it] << YAML::EndMap;
        reversed += std::string(out.c_str()) + "\n";
    }
    WriteFile(Clipboard(), reversed);
    R().Alg().PasteChildPluginFromClipboardFile(3);
    EXPECT_EQ(R().Code(3), "CFul") << reversed;
}

TEST_F(Presets, ChunkBytesComeBackExactlyWhateverTheyHold)
{
    // The cases are contents that YAML text tends to alter: leading blanks count as indentation,
    // CR LF is normalised, final line ends are clipped, and NUL or invalid UTF-8 can't stand in
    // plain text. "a\0b" needs its length of 3, or the string would end at the NUL.
    const std::string cases[] = {
        std::string("Gain=1\nMix=2\n"),
        std::string("no line end"),
        std::string("a\0b", 3),
        std::string("\xff\xfe not UTF-8\n"),
        std::string("  leading blanks\nx\n"),
        std::string("windows\r\nline ends\r\n"),
        std::string("two line ends\n\n"),
        std::string("\n"),
        std::string("caf\xc3\xa9 \xe2\x82\xac\n"),
    };
    // A disabled slot is copied from its stored chunk, so any bytes can be put there.
    cPluginSlot& slot = R().Slot(2);
    slot.GetStoredChunk().fIdentity = ChildId("CFul");
    slot.SetDisabled(1);
    for (const std::string& bytes : cases) {
        slot.GetStoredChunk().fChunk.Assign(bytes.data(), bytes.size());
        R().Alg().CopyChildPlugin(2, mv::MCFixedString<255>("Preset-Clipboard.yps"));
        mv::MCFourCC type;
        ASSERT_EQ(ReadClipboard(type), 0) << ReadFile(Clipboard());
        const mv::Utils::MCStMemObj& back = ReadResult().fChunk;
        // Built from pointer and size, so a NUL or a lost line end shows up in the comparison.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Data()), static_cast<size_t>(back.Size())), bytes)
            << ReadFile(Clipboard());
        EXPECT_EQ(uint32_t(type), mv::MCFourCC::kUnknown) << "no child: an unknown generic type";
    }
}

TEST_F(Presets, ClipboardNamesArePlainFileNamesAndAFreeSlotWritesNothing)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    // "a..b.yps" has no separator, yet it is refused too: two dots in a row are enough.
    for (const char* name : {"../escape.yps", "sub/dir.yps", "..", "a..b.yps"}) {
        R().Alg().CopyChildPlugin(0, mv::MCFixedString<255>(name));
        mv::MCFourCC type;
        EXPECT_LT(ReadClipboard(type, name), 0) << name;
    }
    EXPECT_FALSE(fs::exists(m_dir / "home" / "escape.yps"));
    // Must come before the valid copy below, which creates the folder. A refused name doesn't even
    // get that far.
    EXPECT_FALSE(fs::exists(DataFolder()));

    R().Alg().CopyChildPluginToClipboard(0);
    const std::string before = ReadFile(Clipboard());
    EXPECT_TRUE(R().Alg().CopyChildPlugin(5, mv::MCFixedString<255>("Preset-Clipboard.yps")).IsDefault());
    EXPECT_EQ(ReadFile(Clipboard()), before) << "copying a free slot leaves the clipboard as it was";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
