// A hosted plug-in's state as text and its editor view, against the test
// plug-ins: the state is heard after a restore, the text's line breaks and
// decoding, and what the headless editor window and the view are told.

#include <cmath>
#include <cstring>

#include "platform/morvalib/MCStMemObj.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTEditor.h"
#include "vst3host/MCVSTState.h"

using namespace vst3_test;
using mvMorvaV14_0_83_84::Utils::MCStMemObj;

namespace {

// The size is passed explicitly because the state text in a memory object need not end in a zero;
// a zero byte inside would be kept too.
std::string Text(const MCStMemObj& m) { return std::string(reinterpret_cast<const char*>(m.Data()), m.Size()); }

// Fills a repeatable pattern, the value wrapping at 256: Bytes(3) is 11, 48, 85. As 37 is odd, the
// first 256 values all differ, so a lost or swapped byte shows in a comparison. Separate calls
// with the same size compare equal.
std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

TEST(VST3StateText, LineFeedsFollowTheFirstGroupAndEveryNineteenthAfterIt)
{
    // The temporary vector lives until the end of the full statement, so the pointer stays valid
    // for the whole call.
    const std::string three = mvVSTKit::Base64Encode(Bytes(3).data(), 3);
    EXPECT_EQ(three.size(), 5u);
    EXPECT_EQ(three[4], '\n');

    // Sixty bytes make twenty groups of four characters: one group, a feed, nineteen groups (76
    // characters), a feed.
    const std::string sixty = mvVSTKit::Base64Encode(Bytes(60).data(), 60);
    std::vector<size_t> feeds;
    for (size_t i = 0; i < sixty.size(); ++i)
        if (sixty[i] == '\n')
            feeds.push_back(i);
    // After characters 4 and 80 of the text (the feeds themselves not counted).
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0], 4u);
    // The 80 characters and the first feed come before it, so it sits at index 81 and ends the
    // text.
    EXPECT_EQ(feeds[1], 81u);
    EXPECT_EQ(sixty.size(), 80u + 2u);
}

TEST(VST3StateText, DecodingSkipsForeignCharactersAndPadsAShortLastGroup)
{
    // 100 is 33 groups of three and one byte over, so the text also ends in a padded group.
    const std::vector<uint8_t> bytes = Bytes(100);
    std::string text = mvVSTKit::Base64Encode(bytes.data(), bytes.size());
    // Foreign characters anywhere are skipped.
    text.insert(7, " \r\t*#\x01");
    // Plain char is signed on x86-64 Linux, so 0xff arrives as a negative value; a decoder that
    // used it directly as a table index would read in front of the table.
    text.insert(0, "\xff\n");
    EXPECT_EQ(mvVSTKit::Base64Decode(text.data(), text.size()), bytes);

    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"TWE", {'M', 'a', 0}},  // three characters: the fourth counts as 'A'
        {"TQ", {'M', 0, 0}},     // a final group of two: three bytes, the last two 0
        {"TQ==", {'M'}},        {"TWE=", {'M', 'a'}}, {"", {}}, {"\n\n!!", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mvVSTKit::Base64Decode(c.text, std::strlen(c.text)), c.bytes) << c.text;
}

TEST(VST3StateText, DecodingAnyTextStaysInsideWhatItReturns)
{
    // Fills and letters in every order and length; the sanitizer watches the writes.
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text.push_back("A=B/+=\n="[(i * 7919) % 8]);
    // 97 leaves 1 when divided by 8 or by 4, so successive lengths cut the eight-character pattern
    // at a new place each time. The first length is 0.
    for (size_t n = 0; n < text.size(); n += 97) {
        const std::vector<uint8_t> out = mvVSTKit::Base64Decode(text.data(), n);
        // This bound suits these prefixes and is no general rule: "TQ" above turns two characters
        // into three bytes.
        EXPECT_LE(out.size(), n);
    }
    MCStMemObj memory(text.data(), text.size());
    EXPECT_TRUE(mvVSTKit::Base64DecodeInPlace(memory));
    MCStMemObj round(Bytes(10).data(), 10);
    ASSERT_TRUE(mvVSTKit::Base64EncodeInPlace(round));
    // Ten bytes fill four groups, the last one padded. The in-place encoder adds no line feed,
    // whereas Base64Encode puts one after the first group.
    EXPECT_EQ(Text(round).size(), 16u);
    EXPECT_EQ(Text(round).find('\n'), std::string::npos);
    ASSERT_TRUE(mvVSTKit::Base64DecodeInPlace(round));
    EXPECT_EQ(std::vector<uint8_t>(round.Data(), round.Data() + round.Size()), Bytes(10));
}

// The gain of each test plug-in at 250 of its 1000 steps: a factor of 0.5.
struct StatePlugin {
    const char* bundle;
    int32_t gainIndex;
};

// The JUCE bundle joins the list only in builds that define MORVA_JUCE_TESTS, so a test looping
// over this list covers two or three plug-ins.
std::vector<StatePlugin> StatePlugins()
{
    std::vector<StatePlugin> list = {{"MorvaGain", 0}, {"MorvaDPFGain", 0}};
#ifdef MORVA_JUCE_TESTS
    list.push_back({"MorvaJuceGain", 0});
#endif
    return list;
}

// Runs one stretch with both inputs at 0.8 and returns a late frame of the first output channel,
// samples[2]. Frame 1000 must stay below the 1024 frames run. The run also has a side effect the
// state tests need: it hands waiting parameter edits to the processor.
float OutputAfterRun(PreparedGain& g)
{
    g.FillInputs(0.8f, 0.8f);
    g.Run(1024);
    return g.samples[2][1000];
}

TEST(VST3State, ARestoredStateIsHeardAndSavesToTheSameText)
{
    for (const StatePlugin& sp : StatePlugins()) {
        SCOPED_TRACE(sp.bundle);
        const MorvaComponentInfo record = FirstAudioClassRecord(sp.bundle);
        MCStMemObj saved;
        {
            // The inner scope destroys this instance before the next one is created, so only the
            // saved text can carry the gain across.
            PreparedGain first(record);
            ASSERT_TRUE(first.plugin);
            ASSERT_EQ(first.prepare_rc, 0);
            mvVSTKit::SetParamValue(first.plugin.get(), sp.gainIndex, 250.0);
            // 0.8 times 0.5 gives 0.4. This run has to come before GetState, as the processor
            // takes the edit with a block.
            EXPECT_NEAR(OutputAfterRun(first), 0.4f, 1e-4);
            ASSERT_EQ(mvVSTKit::GetState(first.plugin.get(), saved), 0);
        }
        PreparedGain fresh(record);
        ASSERT_TRUE(fresh.plugin);
        // Without this check, a gain left over from the first instance would make the restore
        // below look successful.
        EXPECT_NEAR(OutputAfterRun(fresh), 0.8f, 1e-4) << "a fresh plug-in starts at a factor of 1";
        ASSERT_EQ(mvVSTKit::SetState(fresh.plugin.get(), saved), 0);
        EXPECT_NEAR(OutputAfterRun(fresh), 0.4f, 1e-4);
        mvVSTKit::MCControlDescription d;
        // FillParamInfo takes the parameter to describe from m_index, so it is set before the
        // call.
        d.m_index = sp.gainIndex;
        mvVSTKit::FillParamInfo(fresh.plugin.get(), d);
        EXPECT_NEAR(d.m_current_steps, 250.0, 0.5) << "the controller took the state too";
        MCStMemObj again;
        ASSERT_EQ(mvVSTKit::GetState(fresh.plugin.get(), again), 0);
        EXPECT_EQ(Text(again), Text(saved));
    }
}

TEST(VST3State, TheControllersOwnStateTravelsToo)
{
    MCStMemObj saved;
    {
        PreparedGain first;
        // No run is needed before saving, unlike with the gain, because this value does not pass
        // through the processor.
        mvVSTKit::SetParamValue(first.plugin.get(), 2, 2.0);  // mode, a controller-only value
        ASSERT_EQ(mvVSTKit::GetState(first.plugin.get(), saved), 0);
    }
    PreparedGain fresh;
    ASSERT_EQ(mvVSTKit::SetState(fresh.plugin.get(), saved), 0);
    // Step 2 reads back as 2/3, so the mode's normalized range spans three steps.
    EXPECT_DOUBLE_EQ(fresh.plugin->GetController()->getParamNormalized(kMorvaModeParam), 2.0 / 3.0);
}

TEST(VST3State, TextThatIsNoPresetOfThisClassIsRefused)
{
    PreparedGain gain;
    MCStMemObj other;
    {
        // Gives a well-formed state that belongs to another class, so the refusal cannot be put
        // down to damaged text.
        PreparedGain dpf(FirstAudioClassRecord("MorvaDPFGain"));
        ASSERT_EQ(mvVSTKit::GetState(dpf.plugin.get(), other), 0);
    }
    const std::string noise = "this is not a preset at all";
    // Forty characters include the feed at index 4, leaving 39 that decode to fewer than 30 bytes.
    const std::string truncated = Text(other).substr(0, 40);
    for (const std::string& text : {Text(other), noise, truncated, std::string()}) {
        MCStMemObj m(text.data(), text.size());
        EXPECT_EQ(mvVSTKit::SetState(gain.plugin.get(), m), -1) << text;
    }
    // Four refused texts must leave the processor at its starting factor of 1.
    EXPECT_NEAR(OutputAfterRun(gain), 0.8f, 1e-4);
    MCStMemObj untouched;
    untouched.AssignText("keep");
    // With no plug-in the call fails and leaves the caller's memory as it was.
    EXPECT_EQ(mvVSTKit::GetState(nullptr, untouched), mvVSTKit::kKitNoObject);
    EXPECT_EQ(Text(untouched), "keep");
}

TEST(VST3State, APresetFileLoadsAndAMissingOneIsRefused)
{
    MCStMemObj saved;
    PreparedGain gain;
    mvVSTKit::SetParamValue(gain.plugin.get(), 0, 100.0);
    OutputAfterRun(gain);  // the processor takes the edit with a block
    ASSERT_EQ(mvVSTKit::GetState(gain.plugin.get(), saved), 0);
    // The state is Base64 text but a preset file holds the raw bytes, so it is decoded before
    // writing.
    const std::vector<uint8_t> bytes =
        mvVSTKit::Base64Decode(reinterpret_cast<const char*>(saved.Data()), saved.Size());
    char pattern[] = "/tmp/vst3preset-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array.
    const std::string folder = mkdtemp(pattern);
    const std::string file = folder + "/Quiet.vstpreset";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is loaded.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PreparedGain fresh;
    EXPECT_EQ(mvVSTKit::LoadPresetFile(fresh.plugin.get(), file.c_str()), 0);
    // 250 steps give 0.5, so 100 steps give 0.2 and the output is 0.16.
    EXPECT_NEAR(OutputAfterRun(fresh), 0.8f * 0.2f, 1e-4);
    EXPECT_EQ(mvVSTKit::LoadPresetFile(fresh.plugin.get(), (folder + "/none.vstpreset").c_str()), -1);
    // On Linux a folder can often be opened for reading and fails only when read, so a successful
    // open proves nothing.
    EXPECT_EQ(mvVSTKit::LoadPresetFile(fresh.plugin.get(), folder.c_str()), -1) << "a folder is no preset";
    std::filesystem::remove_all(folder);
}

// ---- the editor ----

int32_t ViewResize(int32_t w, int32_t h)
{
    // RTLD_NOLOAD yields a handle only if the bundle is already loaded, so call this while a
    // MorvaGain plug-in is alive. The dlclose gives back just this extra reference; the plug-in
    // keeps the code loaded for the call that follows.
    void* handle = dlopen(BundleBinary("MorvaGain").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto f = reinterpret_cast<MorvaVST3TestViewResizeFunc>(dlsym(handle, "MorvaVST3Test_ViewResize"));
    dlclose(handle);
    return f ? f(w, h) : -1000;
}

TEST(VST3Editor, TheViewOpensOnTheParentWindowAndIsToldItsSize)
{
    PreparedGain gain;
    auto* p = gain.plugin.get();
    // Probe() returns null until the bundle is loaded, so the plug-in has to be created first. The
    // reference shows live values, while the copy below freezes the counters so that differences
    // can be checked.
    MorvaVST3Probe& probe = *Probe();
    const MorvaVST3Probe before = probe;
    mvVSTKit::MCViewRect16 rect;
    EXPECT_EQ(mvVSTKit::GetViewRect(p, rect), -1) << "no editor yet";
    EXPECT_FALSE(mvVSTKit::IsEditorOpen(p));

    int parentWindow = 0;  // any address stands for the chainer's native view
    ASSERT_EQ(mvVSTKit::OpenEditor(p, reinterpret_cast<intptr_t>(&parentWindow)), 0);
    EXPECT_TRUE(mvVSTKit::IsEditorOpen(p));
    EXPECT_EQ(probe.view_attached, before.view_attached + 1);
    EXPECT_EQ(probe.view_frames_set, before.view_frames_set + 1);
    const mvVSTKit::MCHeadlessChildWindow& window = p->GetEditor()->GetChildWindow();
    EXPECT_EQ(window.m_parent, reinterpret_cast<intptr_t>(&parentWindow));
    EXPECT_EQ(probe.view_parent, static_cast<const void*>(&window)) << "attached to the child window, not the parent";
    EXPECT_EQ(window.m_width, 400);
    EXPECT_EQ(window.m_height, 300);
    // The child window starts below the header strip, so its height of 300 is the view's alone.
    EXPECT_EQ(window.m_y, mvVSTKit::MCVSTEditor::kHeaderHeight);
    EXPECT_TRUE(window.m_parent_resizable);

    ASSERT_EQ(mvVSTKit::GetViewRect(p, rect), 0);
    EXPECT_EQ(rect.m_right - rect.m_left, 400);
    EXPECT_EQ(rect.m_bottom - rect.m_top, 300);

    // The plug-in resizes itself: the window follows, and a resize from
    // inside onSize is refused.
    const int32_t messagesBefore = window.m_parent_messages;
    EXPECT_EQ(ViewResize(500, 200), Steinberg::kResultOk);
    EXPECT_EQ(window.m_width, 500);
    EXPECT_EQ(window.m_height, 200);
    EXPECT_EQ(probe.view_width, 500);
    EXPECT_EQ(probe.view_resize_in_on_size, Steinberg::kResultFalse);
    // One resize by the plug-in sends the parent exactly one message; the refused nested attempt
    // adds none.
    EXPECT_EQ(window.m_parent_messages, messagesBefore + 1);
    ASSERT_EQ(mvVSTKit::GetViewRect(p, rect), 0);
    EXPECT_EQ(rect.m_right - rect.m_left, 500);

    mvVSTKit::CloseEditor(p);
    EXPECT_FALSE(mvVSTKit::IsEditorOpen(p));
    EXPECT_EQ(probe.view_removed, before.view_removed + 1);
    EXPECT_EQ(mvVSTKit::GetViewRect(p, rect), -1);
    EXPECT_EQ(rect.m_right - rect.m_left, 500) << "the rectangle seen last stays";
}

TEST(VST3Editor, SizeConstraintsKeepTheHeaderStripOutOfTheView)
{
    PreparedGain gain;
    auto* p = gain.plugin.get();
    int parent = 0;
    // The third value is the bottom and the fourth the right edge, so this is 325 high and 600
    // wide.
    mvVSTKit::MCViewRect16 rect{0, 0, 325, 600};  // 300 for the view, 25 of header
    EXPECT_FALSE(mvVSTKit::CheckViewSizeConstraint(p, rect)) << "no editor";
    ASSERT_EQ(mvVSTKit::OpenEditor(p, reinterpret_cast<intptr_t>(&parent)), 0);
    EXPECT_TRUE(mvVSTKit::CheckViewSizeConstraint(p, rect));
    // On success the header is added back: 325 - 25 = 300 is checked, and 325 is returned.
    EXPECT_EQ(rect.m_bottom, 325);
    mvVSTKit::MCViewRect16 tooSmall{0, 0, 60, 600};  // 35 for the view: refused
    EXPECT_FALSE(mvVSTKit::CheckViewSizeConstraint(p, tooSmall));
    EXPECT_EQ(tooSmall.m_bottom, 35) << "comes back without the header";

    // The view gets 425 - 25 = 400 in height, and the width of 700 passes unchanged.
    mvVSTKit::MCViewRect16 bigger{0, 0, 425, 700};
    EXPECT_EQ(mvVSTKit::ResizeView(p, bigger), 0);
    EXPECT_EQ(p->GetEditor()->GetChildWindow().m_height, 400);
    EXPECT_EQ(p->GetEditor()->GetChildWindow().m_width, 700);
    mvVSTKit::MCViewRect16 refused{0, 0, 2000, 700};
    // The result is 0 even for a refused size, so a caller learns of the refusal only from the
    // window's size.
    EXPECT_EQ(mvVSTKit::ResizeView(p, refused), 0);
    EXPECT_EQ(p->GetEditor()->GetChildWindow().m_height, 400) << "a refused size changes nothing";
}

TEST(VST3Editor, KeysReachTheViewWithTheirCodesAndModifiers)
{
    PreparedGain gain;
    auto* p = gain.plugin.get();
    int parent = 0;
    EXPECT_EQ(mvVSTKit::HandleKeyDown(p, 9, true, false, false), 1) << "no editor: not handled";
    ASSERT_EQ(mvVSTKit::OpenEditor(p, reinterpret_cast<intptr_t>(&parent)), 0);
    MorvaVST3Probe& probe = *Probe();
    // Each row pairs a Windows key code with what the view must receive. Shift is 1, Alt 2 and
    // Ctrl 4. Letters arrive in lower case with code 0, F1 has a code but no character, and the
    // pad's 9 has both.
    struct Case {
        int32_t vk;
        bool shift, ctrl, alt;
        int32_t code, modifiers, character;
    } cases[] = {
        {9, true, false, false, 2, 1, 9},        // Shift+Tab
        {'A', false, true, false, 0, 4, 'a'},    // Ctrl is its own modifier, not the Windows key's
        {'C', false, false, true, 0, 2, 'c'},    // Alt
        {'9', false, false, false, 0, 0, '9'},   // the digit types itself, it is no '=' key
        {187, false, false, false, 57, 0, '='},  // the '=' key
        {112, false, false, false, 40, 0, 0},    // F1
        {105, false, false, false, 33, 0, '9'},  // numeric pad 9
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mvVSTKit::HandleKeyDown(p, c.vk, c.shift, c.ctrl, c.alt), Steinberg::kResultOk) << c.vk;
        EXPECT_EQ(probe.view_key_code, c.code) << c.vk;
        EXPECT_EQ(probe.view_key_modifiers, c.modifiers) << c.vk;
        EXPECT_EQ(probe.view_key_char, c.character) << c.vk;
    }
    EXPECT_EQ(mvVSTKit::HandleKeyDown(p, 255, false, false, false), 1) << "a key with no code and no character";
}

TEST(VST3Editor, APluginWithoutAViewOpensNoWindow)
{
    PreparedGain dpf(FirstAudioClassRecord("MorvaDPFGain"));
    ASSERT_TRUE(dpf.plugin);
    int parent = 0;
    // OpenEditor reports kKitNoObject here while CreateEditor reports -1, so callers should not
    // expect one shared failure code.
    EXPECT_EQ(mvVSTKit::OpenEditor(dpf.plugin.get(), reinterpret_cast<intptr_t>(&parent)), mvVSTKit::kKitNoObject);
    EXPECT_FALSE(mvVSTKit::IsEditorOpen(dpf.plugin.get()));
    EXPECT_EQ(mvVSTKit::CreateEditor(dpf.plugin.get()), -1);
    EXPECT_FALSE(mvVSTKit::IsContentScaleSupported(dpf.plugin.get()));
}

}  // namespace
