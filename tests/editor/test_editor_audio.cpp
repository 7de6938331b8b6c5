// A rack built in an editor session, saved with chunk-get, renders the same
// audio in a fresh instance of the module: through the shell's commands and
// its process code.

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor/CArtist2SlotsContainer.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/shell/MShellCommands.h"
#include "tests/artist/RenderSupport.h"
#include "tests/editor/EditorShell.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/gui/gui_EditorTestSupport.h"

using namespace EditorTest;

namespace {

using Shell = EditorShell;

// Left at half and right at a quarter of full scale.
void WriteSine(const std::string& path)
{
    // The frequency is chosen so the phase moves 0.03 radians per sample whatever the rate: one
    // period is 2π / 0.03, about 209 samples, and 9600 samples hold nearly 46 of them.
    const double hz = 0.03 * render_support::kRate / (2 * M_PI);
    // The channels differ in level so that a swapped or doubled channel shows up when the output
    // is compared with the input sample by sample.
    render_support::WriteWav(path, render_support::Sine(hz, 9600, 0.5f), render_support::Sine(hz, 9600, 0.25f));
}

}  // namespace

// Session a loads the rack, gains a link law, renders and saves; session b only loads what a
// saved. Its render must match a's, so anything the saved state loses shows up as a different
// slot, law or sample.
TEST(EditorAudio, ASavedEditorRackRendersTheSameInAFreshInstance)
{
    // mkdtemp writes the chosen name back into its argument, so the pattern is a writable array
    // and the path is copied only after the call.
    char pattern[] = "/tmp/editor_audio_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::vector<float> tone = render_support::Sine(0.03 * render_support::kRate / (2 * M_PI), 9600, 0.5f);
    render_support::WriteWav(dir + "/in.wav", tone, tone);
    {
        // The inner scope closes the stream, so the whole rack is on disk before chunk-set reads
        // it.
        std::ofstream rack(dir + "/rack.xml");
        // The first child's "Gain" all the way down: -24 dB.
        std::string full = Slot("ChildFull", "CFul");
        // "<slot_data>" is 11 characters long, so the preset lands just inside the opening tag.
        full.insert(full.find("<slot_data>") + 11, "<plugin_preset><![CDATA[Gain=0\nMix=1000\n]]></plugin_preset>");
        // The third slot reads the first child's channels crossed (1, then 0), an order that the
        // later comparison of slot 2's inputs would find lost or reset.
        rack << Chunk(full + Slot("ChildMinimal", "CMin", "0,0|0,1") + Slot("ChildMinimal", "CMin", "0,1|0,0") +
                      Slot("ChildMinimal", "CMin") + Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>"));
    }

    Shell a;
    ASSERT_EQ(a.Run("gui-create")["rc"], 0);
    a.Editor().CreateSecondaryGUI();
    ASSERT_NE(a.Editor().GetSecondaryGUI(), nullptr);
    ASSERT_EQ(a.Run("chunk-set " + dir + "/rack.xml")["rc"], 0);
    // The control has to exist first, because the law below takes its parameter, 41, as the
    // source.
    ASSERT_EQ(a.Editor().GetDynamicControls().size(), 1u);
    // A law from the knob to the first child's "Gain" travels with the rack.
    ASSERT_EQ(a.Editor().CreateLinkLaw(41, 0, 0, 0, 0), 0);
    {
        const auto processed = a.Run("process " + dir + "/in.wav " + dir + "/a.wav");
        ASSERT_EQ(processed["rc"], 0);
        EXPECT_EQ(processed["refused_records"], 0) << "every record of the editor's rack runs";
    }
    a.Editor().GetSecondaryGUI()->MarkEditorStateRequested();
    ASSERT_EQ(a.Run("chunk-get " + dir + "/saved.xml")["rc"], 0);

    // Session b gets no law and no control by hand, so whatever it holds came out of saved.xml.
    Shell b;
    ASSERT_EQ(b.Run("chunk-set " + dir + "/saved.xml")["rc"], 0);
    // The count is asserted before slots 0 to 3 are dereferenced below.
    ASSERT_EQ(b.Editor().GetNumSlots(), 4u);
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(ChildName(b.Editor(), n), ChildName(a.Editor(), n));
    EXPECT_EQ(b.Editor().GetSlot(2)->GetArtistInputs(), a.Editor().GetSlot(2)->GetArtistInputs());
    ASSERT_EQ(b.Editor().GetLinkLawTable().GetNumLaws(), 1u);
    {
        const auto processed = b.Run("process " + dir + "/in.wav " + dir + "/b.wav");
        ASSERT_EQ(processed["rc"], 0);
        EXPECT_EQ(processed["refused_records"], 0) << "every record of the editor's rack runs";
    }

    const std::vector<float> in = render_support::Interleaved(dir + "/in.wav");
    const std::vector<float> outA = render_support::Interleaved(dir + "/a.wav");
    const std::vector<float> outB = render_support::Interleaved(dir + "/b.wav");
    // Both lengths are asserted against the input first, since the loop below indexes the two
    // renders together.
    ASSERT_EQ(outA.size(), in.size());
    ASSERT_EQ(outB.size(), in.size());
    // Two silent renders would also agree with each other, so a's output must carry sound. The
    // input tone's own RMS is 0.5 / √2, about 0.35.
    EXPECT_GT(render_support::Rms(outA), 0.1);
    for (size_t i = 0; i < outA.size(); ++i)
        ASSERT_NEAR(outA[i], outB[i], 1e-6) << "sample " << i;
    std::filesystem::remove_all(dir);
}

// A wire drawn in the editor's slot view, from an output pin of one block to
// an input pin of another, is heard: the quiet child had no input before.
TEST(EditorAudio, AWireDrawnInTheSlotViewIsHeard)
{
    char pattern[] = "/tmp/editor_wire_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    WriteSine(dir + "/in.wav");
    {
        // Slot 0 passes the inputs; slot 1, "Gain" all the way down (-24 dB),
        // reads nothing; slots 2 and 3 sum slot 1 into the outputs; slot 4 is
        // the bypass slot.
        std::string quiet = Slot("ChildFull", "CFul", "-1,-1|-1,-1");
        quiet.insert(quiet.find("<slot_data>") + 11, "<plugin_preset><![CDATA[Gain=0\nMix=1000\n]]></plugin_preset>");
        // The temporary stream is destroyed, and the file closed, at the end of this statement,
        // before chunk-set opens it.
        std::ofstream(dir + "/rack.xml") << Chunk(
            Slot("ChildMinimal", "CMin") + quiet + Slot("ChildMinimal", "CMin", "1,0|-1,-1") +
            Slot("ChildMinimal", "CMin", "1,1|-1,-1") + Slot("ChildMinimal", "CMin"));
    }
    Shell shell;
    ASSERT_EQ(shell.Run("chunk-set " + dir + "/rack.xml")["rc"], 0);
    Artist_Editor2Alg& e = shell.Editor();
    ASSERT_EQ(e.GetNumSlots(), 5u);
    // The rack loads these two as ordinary children. They become hidden summers only here, so the
    // routing has to be built again afterwards.
    for (uint32_t s : {2u, 3u}) {
        e.GetSlot(s)->fHiddenUtility = 1;
        e.GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
    }
    // The rectangles are top, left, bottom, right: both blocks span rows 40 to 100, one from x 40
    // to 200 and the other from 300 to 460, so they don't overlap and a press on a pin can mean
    // only one block.
    e.GetSlot(0)->fSlotRect = mv::MURect<short>(40, 40, 100, 200);
    e.GetSlot(1)->fSlotRect = mv::MURect<short>(40, 300, 100, 460);
    e.BuildIORouting();
    // No idle call: the slots know their places from the routing the rack read built.
    {
        // This render, taken before the wire exists, is the silent baseline.
        const auto processed = shell.Run("process " + dir + "/in.wav " + dir + "/before.wav");
        ASSERT_EQ(processed["rc"], 0);
        EXPECT_EQ(processed["refused_records"], 0) << "every record of the editor's rack runs";
    }

    mv::CStandardGUI_X gui{nullptr, "Artist_Editor2SecondaryGUI"};
    CArtist2SlotsContainer view(&gui, e.GetWiringEditor());
    pugi::xml_document skin;
    ASSERT_TRUE(skin.load_string(editor_gui_test::kViewSkin));
    ASSERT_EQ(view.ReadFromXMLWithAlgSelf(skin.document_element()), 0);
    view.SetDrawableRect(mv::MURect<short>(0, 0, 400, 700));
    view.FinishCreateSelf();
    // The view is drawn before its blocks are read, and again after the wiring before its
    // connections are read.
    const auto draw = [&view] {
        editor_gui_test::Stream stream;
        EXPECT_EQ(view.GetDrawInstructions(stream.writer), 0);
    };
    draw();
    // The list is indexed by slot, with a null entry where a slot has no block, so it has five
    // entries for five slots.
    const std::vector<CArtist2SlotControl*> blocks = view.GetBlocks();
    ASSERT_EQ(blocks.size(), 5u);
    ASSERT_NE(blocks[0], nullptr);
    ASSERT_NE(blocks[1], nullptr);
    EXPECT_EQ(blocks[2], nullptr) << "the summers have no block";
    ASSERT_EQ(blocks[0]->GetOutputPins().size(), 2u);
    ASSERT_EQ(blocks[1]->GetInputPins().size(), 2u);
    // The press goes straight to the view, not through the shell, with the pin's centre cut to
    // whole pixels.
    const auto press = [&view](const mv::MCPoint2D<float>& at, uint32_t modifiers) {
        auto event = editor_gui_test::Event(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), 0, modifiers);
        view.MouseDownSelf(event);
    };
    // Pairing: the fourth modifier asks for it while the pairing control is 0.
    const uint32_t paired =
        e.GetWiringEditor()->GetPairingControlValue() == 0.0 ? CArtist2SlotsContainer::kFourthModifier : 0;
    // The first press leaves a connection pending from the output pin; the second, on an input
    // pin, completes it and clears the pending state.
    press(blocks[0]->GetOutputPins()[0].centre, paired);
    ASSERT_NE(view.GetPendingConnection(), nullptr);
    press(blocks[1]->GetInputPins()[0].centre, 0);
    EXPECT_EQ(view.GetPendingConnection(), nullptr);
    const std::vector<ArtistInput> wired = e.GetSlot(1)->GetArtistInputs();
    ASSERT_EQ(wired.size(), 2u);
    EXPECT_EQ(wired[0].fSource, 0);
    EXPECT_EQ(wired[0].fChannel, 0);
    EXPECT_EQ(wired[1].fSource, 0) << "the stereo pair is wired at once";
    EXPECT_EQ(wired[1].fChannel, 1);
    draw();
    size_t wires = 0;
    // Each match adds 1, and the wires from slot 1 into the summers are not counted.
    for (const Artist2Connection& c : view.GetConnections())
        wires += c.source == 0 && c.target == 1;
    EXPECT_EQ(wires, 2u) << "the view draws the new wires";

    {
        const auto processed = shell.Run("process " + dir + "/in.wav " + dir + "/after.wav");
        ASSERT_EQ(processed["rc"], 0);
        EXPECT_EQ(processed["refused_records"], 0) << "every record of the editor's rack runs";
    }
    const std::vector<float> in = render_support::Interleaved(dir + "/in.wav");
    const std::vector<float> before = render_support::Interleaved(dir + "/before.wav");
    const std::vector<float> after = render_support::Interleaved(dir + "/after.wav");
    ASSERT_EQ(before.size(), in.size());
    ASSERT_EQ(after.size(), in.size());
    EXPECT_LT(render_support::Rms(before), 1e-6) << "no wire, no sound";
    // -24 dB is a factor of about 0.063, so the left peak falls from 0.5 to about 0.032 and the
    // right from 0.25 to about 0.016. Swapped channels would miss by about 0.016, well over the
    // 1e-3 allowed.
    const double gain = std::pow(10.0, -24.0 / 20.0);
    double worst = 0.0;
    for (size_t n = 0; n < in.size(); ++n)
        worst = std::max(worst, std::fabs(after[n] - gain * in[n]));
    EXPECT_LT(worst, 1e-3) << "each channel through the quiet child";
    std::filesystem::remove_all(dir);
}

// The environment is registered before the tests run, and GoogleTest takes ownership of the
// pointer.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
