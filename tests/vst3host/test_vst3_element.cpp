// The VST3 element on its own: its preset files (names escaped, listed and
// read only inside the preset folder, stepped through), its chunk, and its
// process function reading the coefficient block, hostile blocks included.

#include <fstream>

#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/ChunkDataStruct.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTPluginType.h"
#include "vst3host/MCVSTState.h"

using namespace vst3_test;
namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;

namespace {

// Each test gets its own temporary home, a plug-in type initialised from the gain's record, and
// helpers that make elements and preset files. The gain's factor is its parameter 0 in steps
// divided by 500, so 100 steps give 0.2, 250 give 0.5 and 900 give 1.8; the expected samples below
// follow from that.
class VST3Element : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into this array, so it has to be writable and not a
        // string literal.
        char pattern[] = "/tmp/vst3element-XXXXXX";
        m_home = mkdtemp(pattern);
        // Preset folders are resolved below HOME, so this has to be set before an element looks
        // for its files; otherwise the tests would read the user's own presets.
        setenv("HOME", m_home.c_str(), 1);
        setenv("MORVA_CACHE", (m_home / "cache").c_str(), 1);
        m_record = GainRecord();
        m_record.m_component_code = mv::MCFourCC("VS2S").Code();
        // The vendor has to agree with the one in Folder(), or the files a test writes there would
        // not be the ones the element lists.
        m_record.SetManufacturerName("Morva Labs");
        ASSERT_EQ(m_type.Init(m_record, nullptr, 0), 0);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }
    std::unique_ptr<MCVSTPluginInstance> Element()
    {
        // CreateInstance hands over a raw pointer that the caller owns; it can be null, as with a
        // binary that does not exist.
        std::unique_ptr<MCVSTPluginInstance> e(static_cast<MCVSTPluginInstance*>(m_type.CreateInstance(0, 0)));
        EXPECT_TRUE(e && e->IsInstanceCreated());
        return e;
    }
    // A preset file of the gain at a number of steps.
    static std::string PresetBytes(double steps)
    {
        PreparedGain g;
        mvVSTKit::SetParamValue(g.plugin.get(), 0, steps);
        // The block carries the parameter change to the processor before the state is taken.
        g.Run(64);
        mv::Utils::MCStMemObj text;
        mvVSTKit::GetState(g.plugin.get(), text);
        // GetState gives Base64 text, while a preset file holds the raw bytes.
        const auto bytes = mvVSTKit::Base64Decode(reinterpret_cast<const char*>(text.Data()), text.Size());
        return std::string(bytes.begin(), bytes.end());
    }
    fs::path Folder() const { return MCVSTPluginInstance::PresetFolder("Morva Labs", "Morva Gain"); }

    fs::path m_home;
    mv::MorvaComponentInfo m_record;
    MCVSTPluginType m_type;
};

// Runs the element's process function over four chainer channels: inputs
// 0 and 1 at 0.8, outputs 2 and 3; the coefficient block as the element
// writes it, with the channels the test gives.
float RunBlock(MCVSTPluginInstance& e)
{
    // Eight words: two for the plug-in's address, two for the channel counts and four for the
    // channel indices. The address is copied with memcpy because the vector is only aligned for
    // 32-bit words.
    std::vector<uint32_t> coefs(8);
    mvVSTKit::MCVSTPlugin* plugin = e.GetPlugin();
    std::memcpy(coefs.data(), &plugin, 8);
    // Two inputs and two outputs, then the input channels 0 and 1, then the output channels 2 and
    // 3.
    const int32_t header[] = {2, 2, 0, 1, 2, 3};
    std::memcpy(coefs.data() + 2, header, sizeof header);
    std::vector<float> channels[4];
    float* table[4];
    for (int i = 0; i < 4; ++i) {
        channels[i].assign(256, i < 2 ? 0.8f : 0.0f);
        table[i] = channels[i].data();
    }
    mv::ProcessCode::MSProcessCall call;
    call.channels = table;
    call.numChannels = 4;
    call.frames = 256;
    call.coefs = coefs.data();
    call.numCoefs = static_cast<uint32_t>(coefs.size());
    // The process function is given nothing but the call, so it finds its plug-in through the
    // address in the coefficient block.
    reinterpret_cast<mv::ProcessCode::ProcessFunction>(e.LoadProcessFunction())(&call);
    // A sample of the second output. It started at zero, so a block that was skipped returns 0 and
    // not the input's 0.8.
    return channels[3][200];
}

// Makes an element ready for RunBlock. A failed preparation shows in ReadChildFlags, which must
// therefore be read after InitAlgToHardware.
std::unique_ptr<MCVSTPluginInstance> Prepared(std::unique_ptr<MCVSTPluginInstance> e)
{
    e->InitAlgToHardware(nullptr, 0, 48000, nullptr);
    EXPECT_EQ(e->ReadChildFlags(), 0);
    return e;
}

TEST(VST3ElementNames, NamesBecomeOneSafePathComponentEach)
{
    // Separators of both kinds and leading dots each become one underscore, while dots further in
    // stay. In "../../etc" the first two dots and the slash give three underscores, the next two
    // dots are kept, and the second slash gives one more. An empty name still yields a component.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Morva Labs", "Morva Labs"},
        {"Morva/Labs", "Morva_Labs"},
        {"..", "__"},
        {".", "_"},
        {".hidden", "_hidden"},
        {"", "_"},
        {"a..b", "a..b"},
        {"../../etc", "___.._etc"},
        {"back\\slash", "back_slash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCVSTPluginInstance::EscapePathComponent(c.in), c.out) << c.in;
    // This stays set for the process; the fixture sets HOME again before each of its own tests.
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(MCVSTPluginInstance::PresetFolder("../..", "../x").string(), "/home/u/.vst3/presets/___../___x");
}

TEST_F(VST3Element, PresetFilesAreListedByExtensionInAnyCaseAndFoldersAreNot)
{
    // A folder with a preset's extension, which must not be counted as a file.
    fs::create_directories(Folder() / "c.vstpreset");
    const std::string quiet = PresetBytes(100), loud = PresetBytes(900);
    std::ofstream(Folder() / "A.vstpreset", std::ios::binary) << quiet;
    std::ofstream(Folder() / "b.VSTPRESET", std::ios::binary) << loud;
    std::ofstream(Folder() / "d.vstpreset", std::ios::binary) << quiet;
    std::ofstream(Folder() / "notes.txt") << "not a preset";
    // A preset outside the folder, reached by a link from inside it.
    std::ofstream(m_home / "outside.vstpreset", std::ios::binary) << PresetBytes(600);
    // Were this link listed, the count below would be 4.
    fs::create_symlink(m_home / "outside.vstpreset", Folder() / "e.vstpreset");

    auto e = Prepared(Element());
    ASSERT_EQ(e->GetNumPresetFiles(), 3u);
    mv::MCFixedString<127> name;
    // With files present but none chosen the call succeeds with an empty name; without files it
    // fails and leaves the name alone.
    EXPECT_TRUE(e->GetCurrentPresetName(name));
    EXPECT_TRUE(name.IsEmpty()) << "none chosen yet";

    EXPECT_EQ(e->LoadPresetByIndex(0), 0);
    ASSERT_TRUE(e->GetCurrentPresetName(name));
    EXPECT_STREQ(name.c_str(), "A");
    EXPECT_NEAR(RunBlock(*e), 0.8f * 0.2f, 1e-4);
    // Down from the first wraps to the last, up from the last to the first.
    EXPECT_EQ(e->StepPreset(false, name), 0);
    EXPECT_EQ(e->GetCurrentPresetIndex(), 2);
    EXPECT_STREQ(name.c_str(), "d");
    EXPECT_EQ(e->StepPreset(true, name), 0);
    EXPECT_EQ(e->GetCurrentPresetIndex(), 0);
    EXPECT_EQ(e->StepPreset(true, name), 0);
    EXPECT_STREQ(name.c_str(), "b");
    EXPECT_NEAR(RunBlock(*e), 0.8f * 1.8f, 1e-4);
    // The list has indices 0 to 2. A refused index leaves the current one at 1.
    EXPECT_EQ(e->LoadPresetByIndex(3), -1) << "past the list";
    EXPECT_EQ(e->GetCurrentPresetIndex(), 1);

    namespace pvm = mv::PluginViewManager;
    pvm::MCPopupMenu* menu = nullptr;
    ASSERT_EQ(e->ShowPresetMenu(menu), 0);
    ASSERT_EQ(pvm::GetMenuItemCount(menu), 3u);
    for (size_t i = 0; i < 3; ++i) {
        pvm::MCMenuItemInfo item;
        pvm::GetMenuItem(menu, i, item);
        EXPECT_STREQ(item.m_text.c_str(), std::string(1, "Abd"[i]).c_str());
        // The item's user data is its index in the list, the same number LoadPresetByIndex takes.
        EXPECT_EQ(item.GetUserData(), i);
        EXPECT_EQ(item.m_flags, i == 1 ? 24u : 16u) << "the current preset is checked";
    }
    pvm::DisposeMenu(menu);

    // A listed file replaced by a link out of the folder is not read.
    fs::remove(Folder() / "d.vstpreset");
    fs::create_symlink(m_home / "outside.vstpreset", Folder() / "d.vstpreset");
    // Index 2 still stands for "d", so the check has to happen at loading and not just at listing.
    // Had the link been followed, its 600 steps would give 0.96 instead of 1.44.
    EXPECT_EQ(e->LoadPresetByIndex(2), -1);
    EXPECT_NEAR(RunBlock(*e), 0.8f * 1.8f, 1e-4) << "the plug-in keeps what it had";
}

TEST_F(VST3Element, WithoutPresetsNothingIsChosenOrLoaded)
{
    auto e = Prepared(Element());
    ASSERT_EQ(e->GetNumPresetFiles(), 0u);
    mv::MCFixedString<127> name("unchanged");
    EXPECT_FALSE(e->GetCurrentPresetName(name));
    // Stepping through an empty list is no error: it answers 0 and changes neither index nor name.
    EXPECT_EQ(e->StepPreset(false, name), 0);
    EXPECT_EQ(e->StepPreset(true, name), 0);
    EXPECT_EQ(e->GetCurrentPresetIndex(), -1);
    EXPECT_STREQ(name.c_str(), "unchanged");
    mv::PluginViewManager::MCPopupMenu* menu = nullptr;
    ASSERT_EQ(e->ShowPresetMenu(menu), 0);
    EXPECT_EQ(mv::PluginViewManager::GetMenuItemCount(menu), 0u) << "an empty menu";
    mv::PluginViewManager::DisposeMenu(menu);
    EXPECT_DOUBLE_EQ(e->GetGainReductionFactor(), 1.0) << "no gain reduction offered: 0 dB";
    // Untouched, the gain starts at a factor of 1.
    EXPECT_NEAR(RunBlock(*e), 0.8f, 1e-4);
}

TEST_F(VST3Element, TheChunkCarriesStateAndPresetNameIntoAnotherElement)
{
    fs::create_directories(Folder());
    std::ofstream(Folder() / "Quiet.vstpreset", std::ios::binary) << PresetBytes(100);
    ChunkDataStruct chunk;
    {
        // This element is gone before the next one is made, so the chunk is the only thing that
        // joins them.
        auto first = Prepared(Element());
        ASSERT_EQ(first->LoadPresetByIndex(0), 0);
        // Moves the gain away from the preset's 100 steps, so that the two sources can be told
        // apart: the state gives 0.4, the file would give 0.16.
        first->SetControllerValue(0, 250.0);
        EXPECT_NEAR(RunBlock(*first), 0.4f, 1e-4);
        ASSERT_EQ(first->GetPresetChunk(chunk), 0);
        EXPECT_STREQ(chunk.fPresetName.c_str(), "Quiet");
    }
    auto second = Prepared(Element());
    ASSERT_EQ(second->SetPresetChunk(chunk, 0), 0);
    // The index is found again by looking up the chunk's preset name among the files.
    EXPECT_EQ(second->GetCurrentPresetIndex(), 0);
    EXPECT_NEAR(RunBlock(*second), 0.4f, 1e-4) << "the state, not the preset file";

    // A name that matches no file leaves the index but still loads the state.
    auto third = Prepared(Element());
    chunk.fPresetName = "Gone";
    ASSERT_EQ(third->SetPresetChunk(chunk, 0), 0);
    EXPECT_EQ(third->GetCurrentPresetIndex(), -1);
    EXPECT_NEAR(RunBlock(*third), 0.4f, 1e-4);
    // A state that cannot be read is an error, unlike a preset name that cannot be found.
    chunk.fChunk.AssignText("garbage");
    EXPECT_EQ(third->SetPresetChunk(chunk, 0), -1);
}

TEST_F(VST3Element, TheProcessFunctionSkipsBlocksThatDoNotHoldWhatTheyPromise)
{
    auto e = Prepared(Element());
    e->SetControllerValue(0, 250.0);
    // Shows that the plug-in halves what it is given. Without this, an unchanged channel below
    // could also mean that a block ran at a factor of 1.
    EXPECT_NEAR(RunBlock(*e), 0.4f, 1e-4);
    uint32_t address[2];
    mvVSTKit::MCVSTPlugin* plugin = e->GetPlugin();
    std::memcpy(address, &plugin, 8);
    std::vector<float> channel(64, 0.25f);
    float* table[1] = {channel.data()};
    // The word count given to the function includes the two address words. Counts of 2 and 2 need
    // 2 + 2 + 4 = 8 words, so 6 are too few; counts of 1 and 1 need exactly 6, so the last case
    // fails on its channel indices alone.
    struct Case {
        std::vector<int32_t> words;  // after the address
        uint32_t numCoefs;
    } cases[] = {
        {{2, 2, 0, 0, 0, 0}, 3},  // shorter than its header
        {{2, 2, 0, 0}, 6},        // counts past the words
        {{1 << 20, 1, 0, 0}, 6},  // a huge count
        {{-3, 1, 0, 0}, 6},       // a negative one
        {{1, 1, 7, -9}, 6},       // channels outside the space
    };
    for (const Case& c : cases) {
        // The vector is longer than numCoefs says, with zeros at its end. A function that ignored
        // numCoefs would read channel 0 there and process it, which the sample check would notice.
        std::vector<uint32_t> coefs(2 + c.words.size() + 4, 0);
        std::memcpy(coefs.data(), address, 8);
        std::memcpy(coefs.data() + 2, c.words.data(), c.words.size() * 4);
        mv::ProcessCode::MSProcessCall call;
        call.channels = table;
        call.numChannels = 1;
        call.frames = 64;
        call.coefs = coefs.data();
        call.numCoefs = c.numCoefs;
        reinterpret_cast<mv::ProcessCode::ProcessFunction>(e->LoadProcessFunction())(&call);
    }
    // One block run over channel 0 would have left 0.125.
    EXPECT_NEAR(channel[10], 0.25f, 1e-6) << "nothing ran";
    // The one sound block: in place, at the factor of 0.5.
    std::vector<uint32_t> coefs(6, 0);
    std::memcpy(coefs.data(), address, 8);
    const int32_t words[] = {1, 1, 0, 0};
    std::memcpy(coefs.data() + 2, words, sizeof words);
    mv::ProcessCode::MSProcessCall call;
    call.channels = table;
    call.numChannels = 1;
    call.frames = 64;
    call.coefs = coefs.data();
    call.numCoefs = 6;
    reinterpret_cast<mv::ProcessCode::ProcessFunction>(e->LoadProcessFunction())(&call);
    EXPECT_NEAR(channel[10], 0.125f, 1e-6);
    // A call left at its defaults and a null call only have to return; there is no result to
    // check.
    mv::ProcessCode::MSProcessCall empty;
    reinterpret_cast<mv::ProcessCode::ProcessFunction>(e->LoadProcessFunction())(&empty);
    reinterpret_cast<mv::ProcessCode::ProcessFunction>(e->LoadProcessFunction())(nullptr);
}

TEST_F(VST3Element, AnElementWhosePluginCannotBePreparedLosesIt)
{
    auto e = Element();
    e->InitAlgToHardware(nullptr, 0, 0, nullptr);  // a rate of 0 is refused
    EXPECT_NE(e->ReadChildFlags(), 0);
    EXPECT_FALSE(e->IsInstanceCreated());
    // Every kit-backed operation answers its fallback now.
    uint32_t params = 99;
    // The count starts at 99, so the 0 shows that the call writes its output even without a
    // plug-in.
    e->GetParamCount(&params);
    EXPECT_EQ(params, 0u);
    EXPECT_FALSE(e->IsGlobalBypass());
    ChunkDataStruct chunk;
    EXPECT_EQ(e->GetPresetChunk(chunk), mvVSTKit::kKitNoObject);

    mv::MorvaComponentInfo missing = m_record;
    missing.SetFilePath("/nonexistent/x.so");
    MCVSTPluginType type;
    // Init does not need the binary to exist; the missing file shows when an instance is made.
    ASSERT_EQ(type.Init(missing, nullptr, 0), 0);
    EXPECT_EQ(type.CreateInstance(0, 0), nullptr);
}

TEST_F(VST3Element, TheEditorOpensOnTheGivenViewAndClosesWithTheElement)
{
    // Probe() is read after the element has been destroyed, which needs the module still in
    // memory.
    PreparedGain keepLoaded;  // the module stays loaded after the element goes
    auto e = Prepared(Element());
    int view = 0;
    EXPECT_EQ(e->OpenWindow(reinterpret_cast<mv::MSPluginView*>(&view), 0), 0);
    EXPECT_TRUE(e->IsWindowOpen());
    mv::MURect<short> rect;
    EXPECT_EQ(e->GetViewRect(&rect), 0);
    EXPECT_EQ(rect.Width(), 400);
    // Reading the flag clears it, so one change of size is reported once.
    EXPECT_TRUE(e->TakeViewSizeChanged());
    EXPECT_FALSE(e->TakeViewSizeChanged());
    // A null view is refused, but only after the open editor has been closed.
    EXPECT_EQ(e->OpenWindow(nullptr, 0), -1);
    EXPECT_FALSE(e->IsWindowOpen()) << "closed before a new open";
    EXPECT_EQ(e->OpenWindow(reinterpret_cast<mv::MSPluginView*>(&view), 0), 0);
    // Taken just before the element goes, since the earlier close has already been counted; the
    // difference of 1 belongs to the destructor.
    const int32_t removed = Probe()->view_removed;
    e.reset();
    EXPECT_EQ(Probe()->view_removed, removed + 1);
}

}  // namespace

namespace {

TEST_F(VST3Element, ThePluginsOwnEditsReachTheCallbackObjectTheElementIsGiven)
{
    auto e = Prepared(Element());
    auto* callback = new RecordingCallback;  // the element owns it
    e->SetMemoryObject(callback);
    uint32_t params = 0;
    e->GetParamCount(&params);
    ASSERT_EQ(params, 6u);
    // Gives parameter 0 the reference 41, which the callback then receives in place of the index.
    e->SetAutomationRefCons(0, 41, 0);
    EXPECT_EQ(PluginEdit(kMorvaGainParam, 0.25), Steinberg::kResultOk);
    // One edit arrives as three calls. The value is passed on in steps and not normalized: 0.25 of
    // 1000 steps is 250.
    ASSERT_EQ(callback->calls.size(), 3u);
    EXPECT_EQ(callback->calls[0].selector, 17);
    EXPECT_EQ(callback->calls[0].a, 41);
    EXPECT_EQ(callback->calls[1].selector, 16);
    EXPECT_DOUBLE_EQ(callback->calls[1].value, 250.0);
    // The processor's own changes reach the controller in the element's idle.
    EXPECT_NEAR(RunBlock(*e), 0.4f, 1e-4);
    // Counted after the block and before the idle call, so that the increase can only come from
    // DoIdleAlg.
    const int32_t before = Probe()->echo_sets;
    EXPECT_EQ(e->DoIdleAlg(), 0);
    EXPECT_GT(Probe()->echo_sets, before);
}

}  // namespace
