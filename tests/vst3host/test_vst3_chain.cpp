// VST3 plug-ins in slot 0 of the plain matrix chainer, through the real shell:
// discovered in the VST3 path by the scanner program, added by class id, their
// gain heard in a rendered WAV, their state carried by the rack state into a
// fresh process, and the chooser listing them under "VST3".

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <sndfile.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/artist/RenderSupport.h"
#include "tests/chainer/ChainerTestHost.h"
#include "tests/chainer/shell_script_support.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTScan.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell_script::Quote;

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ChainPlugin {
    const char* bundle;
    const char* subcomp;
    const char* name;
    const char* vendor = "Morva Labs";
};

std::vector<ChainPlugin> ChainPlugins()
{
    std::vector<ChainPlugin> list = {{"MorvaGain", "VS2S", "Morva Gain"}, {"MorvaDPFGain", "VS0S", "Morva DPF Gain"}};
#ifdef MORVA_JUCE_TESTS
    list.push_back({"MorvaJuceGain", "VS0S", "Morva JUCE Gain"});
#endif
    return list;
}

std::string ClassId(const char* bundle)
{
    const mvMorvaV14_0_83_84::MorvaComponentInfo record = vst3_test::FirstAudioClassRecord(bundle);
    char text[64] = {};
    record.m_id.Encode(text, sizeof text);
    return text;
}

std::string AddCommand(const ChainPlugin& p, int slot = 0)
{
    return "text {command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: " + p.subcomp +
           ", VSTclassID: " + ClassId(p.bundle) + ", shortName: " + p.name + ", vendorName: " + p.vendor + "}";
}

class VST3Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vst3chain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "VST3ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        const fs::path info = m_dir / "module" / "VST3ChainerTest.res" / "InfoXML";
        fs::create_directories(info);
        std::ofstream(info / "1000") << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" "
                                        "ComponentCode=\"CTst\" Name=\"VST3ChainerTest\" ManufacturerName=\"Morva\"/>"
                                        "</MorvaInfo>";
        fs::create_directories(m_dir / "vst3");
        fs::create_directories(m_dir / "plugins");
        for (const ChainPlugin& p : ChainPlugins())
            fs::create_symlink(std::string(MORVA_VST3_DIR) + "/" + p.bundle + ".vst3",
                               m_dir / "vst3" / (std::string(p.bundle) + ".vst3"));
        // One second of a stereo sine, the right channel a third lower.
        SF_INFO sf{};
        sf.samplerate = 48000;
        sf.channels = 2;
        sf.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> samples(48000 * 2);
        for (size_t i = 0; i < 48000; ++i) {
            samples[2 * i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
            samples[2 * i + 1] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 660.0 * i / 48000.0));
        }
        SNDFILE* f = sf_open(File("in.wav").c_str(), SFM_WRITE, &sf);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, samples.data(), 48000);
        sf_close(f);
        int channels = 0;
        m_input = render_support::Interleaved(File("in.wav"), channels);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path File(const std::string& name) const { return m_dir / name; }

    // The shell over the module, the VST3 path of the test's bundles and the
    // environment given; the results after create and init.
    // The module's log goes to `log` when one is named.
    std::vector<json> Shell(const std::string& commands, const std::string& env = "", bool expectOk = true,
                            const fs::path& log = "/dev/null")
    {
        const std::string line =
            "MORVA_VST3_PATH=" + Quote(File("vst3").string()) + " " + env +
            " MORVA_HOME=" + Quote(File("home").string()) + " MORVA_CACHE=" + Quote(File("cache").string()) + " " +
            shell_script::kShell + " --module " + Quote(m_module.string()) + " --component CTst --plugins " +
            Quote(File("plugins").string()) + " -c " + Quote("create; init; " + commands) + " 2>" + Quote(log.string());
        std::vector<json> out = shell_lines::RunLines(line);
        if (out.size() >= 2)
            out.erase(out.begin(), out.begin() + 2);
        for (const json& j : out) {
            if (expectOk) {
                EXPECT_EQ(j["rc"], 0) << j.dump();
            }
        }
        return out;
    }
    std::string Process(const std::string& out) const
    {
        return "process " + File("in.wav").string() + " " + File(out).string();
    }
    std::vector<float> Output(const std::string& name)
    {
        int channels = 0;
        std::vector<float> s = render_support::Interleaved(File(name), channels);
        EXPECT_EQ(channels, 2);
        return s;
    }
    // The rack state of run 1 with slot 0 fed by the chainer's inputs and
    // feeding its outputs.
    void Route(const fs::path& from, const fs::path& to)
    {
        std::string chunk = ReadText(from);
        for (auto [was, now] : {std::pair<std::string, std::string>{"<inputs_routing>-1,-1", "<inputs_routing>0,1"},
                                {"<outputs_routing>-1,-1</outputs_routing>", "<outputs_routing>2,3</outputs_routing>"}})
            for (size_t at = chunk.find(was); at != std::string::npos; at = chunk.find(was, at + now.size()))
                chunk.replace(at, was.size(), now);
        std::ofstream(to, std::ios::binary) << chunk;
    }

    fs::path m_dir;
    fs::path m_module;
    std::vector<float> m_input;
};

TEST_F(VST3Chain, EachTestPluginInSlotZeroIsHeardAndItsStateReachesAFreshProcess)
{
    for (const ChainPlugin& p : ChainPlugins()) {
        SCOPED_TRACE(p.bundle);
        // Run 1: the plug-in starts at a factor of 0.5; its state goes into the rack.
        Shell(AddCommand(p) + "; chunk-get " + File("made.chunk").string(), "MORVA_VST3_TEST_GAIN=0.5");
        Route(File("made.chunk"), File("routed.chunk"));
        ASSERT_NE(ReadText(File("routed.chunk")).find("<outputs_routing>2,3"), std::string::npos);

        // Run 2, a fresh process whose plug-ins start at a factor of 1: the
        // state of run 1 is heard, bypass passes the input, and the rack saves
        // to the same bytes.
        Shell("chunk-set " + File("routed.chunk").string() + "; " + Process("gain.wav") + "; chunk-get " +
              File("again.chunk").string() + "; text {command: bypass-child-plugin, slot: 0, status: bypass}; " +
              Process("bypass.wav"));
        const std::vector<float> out = Output("gain.wav");
        ASSERT_EQ(out.size(), m_input.size());
        EXPECT_NEAR(render_support::Rms(out) / render_support::Rms(m_input), 0.5, 1e-3);
        for (size_t i = 0; i < out.size(); i += 4999)
            EXPECT_NEAR(out[i], 0.5f * m_input[i], 1e-4) << i;
        const std::vector<float> bypassed = Output("bypass.wav");
        ASSERT_EQ(bypassed.size(), m_input.size());
        EXPECT_NEAR(render_support::Rms(bypassed) / render_support::Rms(m_input), 1.0, 1e-3);
        EXPECT_EQ(ReadText(File("again.chunk")), ReadText(File("routed.chunk")));
    }
}

// The shell's discovery over every bundle of the build, and one that
// crashes whoever loads it: the host stands, and the good plug-ins are there.
TEST_F(VST3Chain, DiscoveryOverHostileBundlesLeavesTheShellStandingWithTheGoodOnes)
{
    fs::create_directories(File("crash"));
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/bad/MorvaGainCrash.vst3", File("crash/MorvaGainCrash.vst3"));
    const std::string path = "MORVA_VST3_PATH=" + Quote(std::string(MORVA_VST3_DIR) + ":" + File("crash").string());
    const auto r = Shell(AddCommand(ChainPlugins()[0]) + "; chunk-get " + File("all.chunk").string(), path);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(ReadText(File("all.chunk")).find("<plugin_name>Morva Gain</plugin_name>"), std::string::npos);
}

TEST_F(VST3Chain, AClassIdNoScanListedAddsNothing)
{
    const std::string unknown =
        "text {command: add-child-plugin, slot: 0, subcomp: VS2S, VSTclassID: 00000000000000000000000000000001, "
        "shortName: Morva Gain, vendorName: Morva Labs}";
    const auto r = Shell(unknown + "; chunk-get " + File("none.chunk").string(), "", false, File("log.txt"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["rc"], mvMorvaV14_0_83_84::kNoMatchingPluginType) << "an error, not a silent success";
    EXPECT_NE(ReadText(File("log.txt")).find("no plug-in type matches"), std::string::npos);
    EXPECT_EQ(ReadText(File("none.chunk")).find("Morva Gain"), std::string::npos);

    // Nothing to match at all: no VST3 folder.
    const auto empty = Shell(unknown, "MORVA_VST3_PATH=" + Quote(File("nowhere").string()), false);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["rc"], mvMorvaV14_0_83_84::kNoMatchingPluginType);
}

// A DPF plug-in that reads the time position plays the tempo on the left and
// the frame of every sample on the right: the shell's transport reaches it,
// block by block, whatever the block length.
TEST_F(VST3Chain, APluginThatReadsTheTimePositionHearsTheShellsTempoAndAnAdvancingPosition)
{
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaDPFTime.vst3", File("vst3/MorvaDPFTime.vst3"));
    const ChainPlugin time{"MorvaDPFTime", "VS0S", "Morva DPF Time"};
    Shell(AddCommand(time) + "; chunk-get " + File("made.chunk").string());
    Route(File("made.chunk"), File("routed.chunk"));
    for (const char* frames : {"512", "100"}) {
        SCOPED_TRACE(frames);
        Shell("chunk-set " + File("routed.chunk").string() + "; " + Process("time.wav") + " " + frames);
        const std::vector<float> out = Output("time.wav");
        ASSERT_EQ(out.size(), m_input.size());
        for (size_t i = 0; i < out.size() / 2; i += 97) {
            ASSERT_NEAR(out[2 * i], 0.120f, 1e-6) << "tempo at frame " << i;
            ASSERT_NEAR(out[2 * i + 1], static_cast<float>(i / 1e6), 1e-7) << "position at frame " << i;
        }
    }
}

// A class that names no vendor takes its factory's; a rack saved when such a
// plug-in was listed as "Other" still finds it.
TEST_F(VST3Chain, AClassWithoutAVendorIsListedUnderItsFactorysAndARackThatSaysOtherStillFindsIt)
{
    fs::remove(File("vst3/MorvaGain.vst3"));  // the same class with a vendor of its own
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaGainNoVendor.vst3", File("vst3/MorvaGainNoVendor.vst3"));
    const ChainPlugin plugin{"MorvaGainNoVendor", "VS2S", "Morva Gain", "Morva Factory"};
    Shell(AddCommand(plugin) + "; chunk-get " + File("made.chunk").string(), "MORVA_VST3_TEST_GAIN=0.5");
    std::string chunk = ReadText(File("made.chunk"));
    ASSERT_NE(chunk.find("Morva Factory"), std::string::npos);
    EXPECT_EQ(chunk.find(">Other<"), std::string::npos);
    const ChainPlugin other{"MorvaGainNoVendor", "VS2S", "Morva Gain", "Other"};
    EXPECT_EQ(Shell(AddCommand(other), "", false)[0]["rc"], 0) << "taken by the name it once had";

    for (size_t at = chunk.find("Morva Factory"); at != std::string::npos; at = chunk.find("Morva Factory", at))
        chunk.replace(at, 13, "Other");
    std::ofstream(File("other.chunk"), std::ios::binary) << chunk;
    Route(File("other.chunk"), File("routed.chunk"));
    Shell("chunk-set " + File("routed.chunk").string() + "; " + Process("gain.wav"));
    EXPECT_NEAR(render_support::Rms(Output("gain.wav")) / render_support::Rms(m_input), 0.5, 1e-3);
}

// Bundles below sub-folders of the VST3 path are found; a link that leads
// back up is not followed round.
TEST_F(VST3Chain, ABundleInASubFolderOfTheVST3PathIsFoundPastALinkLoop)
{
    fs::remove(File("vst3/MorvaGain.vst3"));
    fs::create_directories(File("vst3/Morva Labs/Effects"));
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaGain.vst3", File("vst3/Morva Labs/Effects/MorvaGain.vst3"));
    fs::create_directory_symlink(File("vst3"), File("vst3/Morva Labs/Effects/back"));
    Shell(AddCommand(ChainPlugins()[0]) + "; chunk-get " + File("made.chunk").string(), "MORVA_VST3_TEST_GAIN=0.5");
    Route(File("made.chunk"), File("routed.chunk"));
    Shell("chunk-set " + File("routed.chunk").string() + "; " + Process("gain.wav"));
    EXPECT_NEAR(render_support::Rms(Output("gain.wav")) / render_support::Rms(m_input), 0.5, 1e-3);
}

// Save, lose the bundle, load and save again, bring it back, load: the
// plug-in is heard as at first, from what the rack kept for it.
TEST_F(VST3Chain, ARackSavedWhileItsBundleIsMissingKeepsItsChildForTheBundlesReturn)
{
    Shell(AddCommand(ChainPlugins()[0]) + "; chunk-get " + File("made.chunk").string(), "MORVA_VST3_TEST_GAIN=0.5");
    Route(File("made.chunk"), File("routed.chunk"));
    fs::remove(File("vst3/MorvaGain.vst3"));
    Shell("chunk-set " + File("routed.chunk").string() + "; chunk-get " + File("missing.chunk").string(), "", false);
    EXPECT_EQ(ReadText(File("missing.chunk")), ReadText(File("routed.chunk")));
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaGain.vst3", File("vst3/MorvaGain.vst3"));
    Shell("chunk-set " + File("missing.chunk").string() + "; " + Process("gain.wav"));
    EXPECT_NEAR(render_support::Rms(Output("gain.wav")) / render_support::Rms(m_input), 0.5, 1e-3);
}

// A bundle whose scan hangs costs the scanner's timeout at one start: the
// failure is kept with the bundle's time, and later starts do not scan it
// again (and say so), while the good bundles are listed as ever.
TEST_F(VST3Chain, ABundleWhoseScanHangsIsNotScannedAgainAtTheNextStart)
{
    fs::create_directories(File("hang"));
    fs::copy(std::string(MORVA_VST3_DIR) + "/bad/MorvaGainHang.vst3", File("hang/MorvaGainHang.vst3"),
             fs::copy_options::recursive);
    const std::string env =
        "MORVA_LOG_LEVEL=info MORVA_VST3_PATH=" + Quote(File("vst3").string() + ":" + File("hang").string());
    Shell(AddCommand(ChainPlugins()[0]), env, true, File("first.txt"));
    const std::string first = ReadText(File("first.txt"));
    EXPECT_NE(first.find("[warning] MIXER/general vst3host/MCVSTScan.cpp:ScanBundleIntoList: VST3 scan of " +
                         File("hang/MorvaGainHang.vst3").string() + " failed: timeout"),
              std::string::npos)
        << first;
    Shell(AddCommand(ChainPlugins()[0]), env, true, File("second.txt"));
    const std::string second = ReadText(File("second.txt"));
    EXPECT_EQ(second.find("failed: timeout"), std::string::npos) << "warned once, at the failure: " << second;
    EXPECT_NE(second.find("MorvaGainHang.vst3 is not scanned: its last scan failed"), std::string::npos) << second;
}

// A bundle whose class fails in the scanner (its component's initialize
// answers kResultFalse) is reported once, with the step, its binary and the
// SDK's code; the record on disk keeps them, and later starts neither load
// it nor warn again, until the bundle changes.
TEST_F(VST3Chain, AClassThatFailsInItsScanIsKeptWithItsStepUntilTheBundleChanges)
{
    fs::create_directories(File("broken"));
    const fs::path bundle = File("broken/MorvaGainInitFails.vst3");
    fs::copy(std::string(MORVA_VST3_DIR) + "/MorvaGainInitFails.vst3", bundle, fs::copy_options::recursive);
    const std::string binary = mvVSTKit::ModuleBinaryPath(bundle.string());
    const std::string env = "MORVA_LOG_LEVEL=info MORVA_VST3_JOURNAL=" + Quote(File("journal").string()) +
                            " MORVA_VST3_PATH=" + Quote(File("broken").string());
    const std::string says =
        "[warning] MIXER/general vst3host/MCVSTScan.cpp:ScanBundleIntoList: VST3 scan of " + bundle.string() +
        " failed: class \"Morva Gain\" of " + binary +
        ": the component's initialize answered 0x00000001; it is not scanned again until it changes";
    const auto start = [&](const std::string& log) {
        const auto r = Shell(AddCommand({"MorvaGain", "VS2S", "Morva Gain"}), env, false, File(log));
        EXPECT_EQ(r.at(0)["rc"], mvMorvaV14_0_83_84::kNoMatchingPluginType) << "nothing of the bundle is listed";
        return ReadText(File(log));
    };
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    const std::string first = start("first.txt");
    EXPECT_NE(first.find(says), std::string::npos) << first;
    EXPECT_EQ(count(first, "the component's initialize"), 1u) << "said once, by the host: " << first;
    EXPECT_EQ(ReadText(File("journal")), "entry\nexit\n") << "loaded by the scanner alone";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((File("cache") / "VST3Scan" / "MorvaGainInitFails.vst3" / "SCAN_FAILED").c_str()));
    const pugi::xml_node record = doc.child("ScanFailed");
    EXPECT_EQ(std::string(record.attribute("path").as_string()), bundle.string());
    EXPECT_EQ(record.attribute("ModuleTime").as_llong(), mvVSTKit::ModuleTime(bundle.string()));
    const pugi::xml_node step = record.child("Failure");
    EXPECT_EQ(std::string(step.attribute("step").as_string()), "the component's initialize");
    EXPECT_EQ(std::string(step.attribute("path").as_string()), binary);
    EXPECT_EQ(std::string(step.attribute("class").as_string()), "Morva Gain");
    EXPECT_EQ(std::string(step.attribute("code").as_string()), "1") << "kResultFalse";

    const std::string second = start("second.txt");
    EXPECT_EQ(second.find("the component's initialize"), std::string::npos) << second;
    EXPECT_NE(second.find("MorvaGainInitFails.vst3 is not scanned: its last scan failed"), std::string::npos) << second;
    EXPECT_EQ(ReadText(File("journal")), "entry\nexit\n") << "not scanned again";

    fs::last_write_time(binary, fs::last_write_time(binary) + std::chrono::seconds(5));
    const std::string third = start("third.txt");
    EXPECT_NE(third.find(says), std::string::npos) << "the changed bundle is scanned again: " << third;
    EXPECT_EQ(ReadText(File("journal")), "entry\nexit\nentry\nexit\n");
}

// A bundle with a good class and one its factory cannot make: the good one
// is listed and heard, the other is reported with its step and code once,
// and the record keeps it without holding the bundle back.
TEST_F(VST3Chain, AClassThatFailsBesideAGoodOneIsReportedOnceAndTheGoodOneIsListed)
{
    fs::remove(File("vst3/MorvaGain.vst3"));
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaGainBrokenSibling.vst3",
                       File("vst3/MorvaGainBrokenSibling.vst3"));
    const std::string bundle = File("vst3/MorvaGainBrokenSibling.vst3").string();
    const std::string says = "[warning] MIXER/general vst3host/MCVSTScan.cpp:ScanBundleIntoList: VST3 bundle " +
                             bundle + ": classes not listed: class \"Morva Gain Broken\" of " +
                             mvVSTKit::ModuleBinaryPath(bundle) +
                             ": createInstance of the component answered 0x00000003";
    const ChainPlugin good{"MorvaGainBrokenSibling", "VS2S", "Morva Gain"};
    Shell(AddCommand(good) + "; chunk-get " + File("made.chunk").string(),
          "MORVA_LOG_LEVEL=info MORVA_VST3_TEST_GAIN=0.5", true, File("first.txt"));
    const std::string first = ReadText(File("first.txt"));
    EXPECT_NE(first.find(says), std::string::npos) << first;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((File("cache") / "VST3Scan" / "MorvaGainBrokenSibling.vst3" / "SCAN_FAILED").c_str()));
    EXPECT_TRUE(doc.child("ScanFailed").attribute("listed").as_bool());
    const pugi::xml_node step = doc.child("ScanFailed").child("Failure");
    EXPECT_EQ(std::string(step.attribute("step").as_string()), "createInstance of the component");
    EXPECT_EQ(std::string(step.attribute("class").as_string()), "Morva Gain Broken");
    EXPECT_EQ(std::string(step.attribute("code").as_string()), "3") << "kNotImplemented";

    Route(File("made.chunk"), File("routed.chunk"));
    Shell("chunk-set " + File("routed.chunk").string() + "; " + Process("gain.wav"), "MORVA_LOG_LEVEL=info", true,
          File("second.txt"));
    EXPECT_NEAR(render_support::Rms(Output("gain.wav")) / render_support::Rms(m_input), 0.5, 1e-3);
    const std::string second = ReadText(File("second.txt"));
    EXPECT_EQ(second.find("classes not listed:"), std::string::npos) << "warned once: " << second;
    EXPECT_NE(second.find("classes not listed, as before"), std::string::npos) << second;
}

namespace pvm = mvMorvaV14_0_83_84::PluginViewManager;

// The chooser's pages and their items.
std::map<std::string, std::vector<std::string>> Chooser(DynamicChainerBaseAlg& alg)
{
    pvm::MCPopupMenu* menu = nullptr;
    EXPECT_EQ(pvm::CreatePopupMenu(&menu), 0);
    alg.BuildPluginChooserMenu(0, false, menu, 0);
    std::map<std::string, std::vector<std::string>> pages;
    for (size_t i = 0; i < pvm::GetMenuItemCount(menu); ++i) {
        pvm::MCMenuItemInfo info;
        const pvm::MCPopupMenu* sub = nullptr;
        pvm::GetMenuItem(menu, i, info, &sub);
        std::vector<std::string>& names = pages[info.m_text.c_str()];
        for (size_t k = 0; sub != nullptr && k < pvm::GetMenuItemCount(sub); ++k) {
            pvm::MCMenuItemInfo item;
            pvm::GetMenuItem(sub, k, item);
            names.push_back(item.m_text.c_str());
        }
    }
    pvm::DisposeMenu(menu);
    return pages;
}

// In this process, from the caches the scanner program wrote.
TEST_F(VST3Chain, TheChooserListsTheScannedPluginsUnderVST3AndTakesThemByClassId)
{
    setenv("MORVA_VST3_PATH", File("vst3").c_str(), 1);
    setenv("MORVA_HOME", File("home").c_str(), 1);
    setenv("MORVA_CACHE", File("cache").c_str(), 1);
    setenv("MORVA_PLUGINS", File("plugins").c_str(), 1);
    mvMorvaV14_0_83_84::mvThread::SetMainThread();
    for (const ChainPlugin& p : ChainPlugins())
        ASSERT_EQ(mvVSTKit::RequestScan(File("vst3/" + std::string(p.bundle) + ".vst3").c_str(), MP_SCAN), 0);
    ChainerTest::Instance instance;
    ASSERT_EQ(instance.CreateResult(), 0);
    const auto pages = Chooser(instance.Alg());
    ASSERT_EQ(pages.count("VST3"), 1u) << "pages: " << pages.size();
    const std::vector<std::string>& names = pages.at("VST3");
    for (const ChainPlugin& p : ChainPlugins())
        EXPECT_NE(std::find(names.begin(), names.end(), p.name), names.end()) << p.name;

    const std::string command = AddCommand(ChainPlugins()[0]).substr(5);
    EXPECT_EQ(instance.Alg().TextCommand(command.c_str(), nullptr), 0);
    ASSERT_NE(instance.Alg().GetSlot(0), nullptr);
    CElementInstance* element = instance.Alg().GetSlot(0)->GetElement();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->IsInstanceCreated());
    EXPECT_EQ(element->GetComponentSubType(), mvMorvaV14_0_83_84::MCFourCC("VS2S").Code());
    EXPECT_EQ(element->GetNumInputs(), 4u);
    EXPECT_EQ(element->GetNumSideChainInputs(), 2u);
    uint32_t params = 0;
    element->GetParamCount(&params);
    EXPECT_EQ(params, 6u);
}

}  // namespace
