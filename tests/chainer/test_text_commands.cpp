// Text commands through MP_TextCommand: what each command does to the rack,
// its result code, and the documents and values that must never get past
// the handler.

#include "framework/MCResultCodes.h"
#include "tests/chainer/cmds_test_support.h"

using namespace cmds_test;

namespace {

// The tests send a document with R().Text, check its result code and then look at the slots
// directly, because several commands answer 0 without doing anything.
class TextCommands : public RackTest {};

TEST_F(TextCommands, AddCreatesTheChildOfTheCodeAndRefusesWhatNamesNoPlugin)
{
    EXPECT_EQ(R().Add(0, "CFul"), 0);
    EXPECT_EQ(R().Code(0), "CFul");
    EXPECT_EQ(R().Text(R"({"command": "add-child-plugin", "slot": 2, "subcomp": "CMin"})"), 0) << "JSON too";
    EXPECT_EQ(R().Code(2), "CMin");

    // What names no plug-in answers an error and adds nothing.
    EXPECT_EQ(R().Add(1, "abc"), mvMorvaV14_0_83_84::kNoMatchingPluginType) << "a code of three characters";
    // CFull begins with the valid code CFul, so shortening it to four characters would wrongly
    // find a plug-in.
    EXPECT_EQ(R().Add(1, "CFull"), mvMorvaV14_0_83_84::kNoMatchingPluginType);
    EXPECT_TRUE(R().Slot(1).IsFree());
    // A missing code is treated differently from a wrong one: the command answers 0 and the slot
    // stays free.
    EXPECT_EQ(R().Text("{command: add-child-plugin, slot: 1}"), 0);
    EXPECT_TRUE(R().Slot(1).IsFree());
    EXPECT_EQ(R().Text("{command: add-child-plugin, slot: 88, subcomp: CFul}"), -1);
    // CMin was found above without a vendor, so it is the vendor name that makes this match fail.
    // The refusal must come before slot 0 is emptied, or its child would be lost.
    EXPECT_EQ(R().Text("{command: add-child-plugin, slot: 0, subcomp: CMin, vendorName: Other}"),
              mvMorvaV14_0_83_84::kNoMatchingPluginType);
    EXPECT_EQ(R().Code(0), "CFul") << "another vendor is another plug-in";
}

TEST_F(TextCommands, BypassStatusIsComparedInLowerCaseAndAnythingElseIsRefused)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    ASSERT_EQ(R().Element(0)->GetBypass(), 0);
    // The three commands take the bypass from 0 to 1, to 0 and to 1 again. Each one changes the
    // state, so a command that is ignored shows up at once.
    EXPECT_EQ(R().Text("{command: bypass-child-plugin, slot: 0, status: TOGGLE}"), 0);
    EXPECT_EQ(R().Element(0)->GetBypass(), 1);
    EXPECT_EQ(R().Slot(0).GetStoredChunk().fBypass, 1);
    EXPECT_EQ(R().Text("{command: bypass-child-plugin, slot: 0, status: Not-Bypass}"), 0);
    EXPECT_EQ(R().Element(0)->GetBypass(), 0);
    EXPECT_EQ(R().Text("{command: bypass-child-plugin, slot: 0, status: bypass}"), 0);
    EXPECT_EQ(R().Element(0)->GetBypass(), 1);

    // Bypass is 1 before each of these documents, so a toggle carried out by mistake would show as
    // 0.
    for (const char* doc : {"{command: bypass-child-plugin, slot: 0}", "{command: bypass-child-plugin, status: toggle}",
                            "{command: bypass-child-plugin, slot: 0, status: sideways}",
                            "{command: bypass-child-plugin, slot: 500, status: toggle}"}) {
        EXPECT_EQ(R().Text(doc), -1) << doc;
        EXPECT_EQ(R().Element(0)->GetBypass(), 1) << doc;
    }
}

TEST_F(TextCommands, SlotNumbersPastTheListAreRefusedAndChangeNothing)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    ASSERT_EQ(R().Add(1, "CMin"), 0);
    // 88 is the first number past the list. 4294967295 is the largest unsigned 32-bit value, and
    // adding one to it would wrap to 0 and pass for a valid slot.
    for (const char* doc :
         {"{command: move-child-plugin, src_slot: 0, dst_slot: 100000}",
          "{command: move-child-plugin, src_slot: 88, dst_slot: 0}", "{command: remove-child-plugin, slot: 88}",
          "{command: enable-child-plugin, slot: 88}", "{command: disable-child-plugin, slot: 4294967295}",
          "{command: select-child-plugin, slot: 88}", "{command: hide-child-plugin, slot: 88}",
          "{command: copy-child-plugin, slot: 88}", "{command: paste-child-plugin, slot: 88}"}) {
        EXPECT_EQ(R().Text(doc), -1) << doc;
        EXPECT_EQ(R().Code(0), "CFul") << doc;
        EXPECT_EQ(R().Code(1), "CMin") << doc;
    }
    // Taking the child out of slot 0 moves the others down by one, so CMin goes from 1 to 0. The
    // child put before place 88 ends in the last slot, 87.
    EXPECT_EQ(R().Text("{command: move-child-plugin, src_slot: 0, dst_slot: 88}"), 0) << "the end is a place";
    EXPECT_EQ(R().Code(0), "CMin");
    EXPECT_EQ(R().Code(87), "CFul");
    EXPECT_EQ(R().Text("{command: remove-child-plugin}"), 0) << "no slot: nothing to do";
    EXPECT_EQ(R().Text("{command: no-such-command, slot: 0}"), 0);
    // The long name begins with a real command and carries valid arguments. Slot 3 staying free
    // shows that a matching beginning is not enough.
    EXPECT_EQ(R().Text("{command: add-child-plugin-with-a-name-longer-than-sixty-three-characters-xxxxxxxxxx, "
                       "slot: 3, subcomp: CFul}"),
              0);
    EXPECT_TRUE(R().Slot(3).IsFree());
}

TEST_F(TextCommands, MalformedDocumentsAnswerNegativeAndLeaveTheInstanceRunning)
{
    struct Case {
        const char* doc;
        int32_t rc;
    };
    // A wrong shape or a value of the wrong type answers -7860, while a well-formed number outside
    // the list answers -1 in the tests above. The cases go from text that is not YAML, through
    // roots that are no map and a missing command, to single values: -1 and 1.5 do not convert to
    // a slot number, and lists or maps stand where text is expected.
    const Case cases[] = {
        {"{command: [add", -7860},  // not YAML
        {"[1, 2, 3]", -7860},
        {"just a scalar", -7860},
        {"{slot: 0, subcomp: CFul}", -7860},
        {"{command: [add-child-plugin]}", -7860},
        {"{command: {a: b}}", -7860},
        {"{command: add-child-plugin, slot: -1, subcomp: CFul}", -7860},
        {"{command: add-child-plugin, slot: 1.5, subcomp: CFul}", -7860},
        {"{command: add-child-plugin, slot: 0, subcomp: [C, F]}", -7860},
        {"{command: add-child-plugin, slot: 0, subcomp: CFul, shortName: {x: 1}}", -7860},
        {"{command: remove-child-plugin, slot: abc}", -7860},
        {"{command: move-child-plugin, src_slot: 0, dst_slot: [1]}", -7860},
        {"{command: bypass-child-plugin, slot: 0, status: [toggle]}", -7860},
        {"{command: load-preset-mainThread, input: {path: [1]}}", -7860},
        {"{command: load-preset-mainThread, input: {type: FactoryPreset, name: {n: 1}}}", -7860},
    };
    // Many of the documents name slot 0, so a child placed there beforehand shows whether any of
    // them was carried out in part.
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(R().Text(c.doc), c.rc) << c.doc;
        EXPECT_EQ(R().Code(0), "CFul") << c.doc;
    }
    EXPECT_EQ(R().Add(1, "CMin"), 0) << "still running";
    EXPECT_EQ(R().Code(1), "CMin");
}

TEST_F(TextCommands, LoadPresetReadsOnlyAnExistingFileAndAnswersNothingLoaded)
{
    ASSERT_EQ(R().Add(4, "CFul"), 0);
    // The chunk is taken while slot 4 is filled, and the slot is emptied afterwards. A child in
    // slot 4 is then the sign that a preset was loaded.
    const std::string chunk = R().Chunk();
    const fs::path preset = m_dir / "Rack One.chunk";
    WriteFile(preset, chunk);
    ASSERT_EQ(R().Text("{command: remove-child-plugin, slot: 4}"), 0);
    ASSERT_TRUE(R().Slot(4).IsFree());

    struct Case {
        std::string input;
        bool negative;
    };
    const Case nothing[] = {
        {"", true},
        {", input: 7", true},
        {", input: {type: LoadedPreset}", true},
        {", input: {type: Other, name: x}", true},
        {", input: {path: " + m_dir.string() + "}", true},  // a folder
        {", input: {path: " + (m_dir / "missing").string() + "}", true},
        {", input: {type: LoadedPreset, name: " + preset.string() + "}", true},  // a name is not a path
    };
    // The input text is pasted in behind the command name, so the empty first case gives a
    // document without any input key.
    for (const Case& c : nothing) {
        EXPECT_EQ(R().Text("{command: load-preset-mainThread" + c.input + "}"), -1) << c.input;
        EXPECT_TRUE(R().Slot(4).IsFree()) << c.input;
    }
    EXPECT_EQ(
        R().Text("{command: load-preset-mainThread, input: {type: Other, name: x, path: '" + preset.string() + "'}}"),
        0)
        << "the path wins";
    EXPECT_EQ(R().Code(4), "CFul");

    // Slot 4 is emptied again so that its child can come back only through this second load.
    // Loading by name depends on the load by path above: that file, Rack One.chunk, now offers its
    // preset as Rack One.
    ASSERT_EQ(R().Text("{command: remove-child-plugin, slot: 4}"), 0);
    EXPECT_EQ(R().Text("{command: load-preset-mainThread, input: {type: LoadedPreset, name: Rack One}}"), 0)
        << "the file opened last offers its preset by name";
    EXPECT_EQ(R().Code(4), "CFul");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A failed expectation does not stop the other tests, but it makes this result non-zero.
    return RUN_ALL_TESTS();
}
