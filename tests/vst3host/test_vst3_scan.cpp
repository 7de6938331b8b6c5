// VST3 modules described as component records: the sub-type codes, the scan
// of the test bundles and its cache files (hostile ones too), and the scanner
// program mp-scan, which a module that crashes or hangs takes down alone.

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include <pugixml.hpp>

#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PugiXML.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTPluginType.h"
#include "vst3host/MCVSTScan.h"

using namespace vst3_test;
namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
using mv::MCFourCC;

namespace {

std::string Bundle(const std::string& name) { return std::string(MORVA_VST3_DIR) + "/" + name + ".vst3"; }
std::string BadBundle(const std::string& name) { return std::string(MORVA_VST3_DIR) + "/bad/" + name + ".vst3"; }

// Keeps the order of the type's list, so comparisons with the result check order as well as
// content.
std::vector<int> CategoryCodes(const CChainerElementType& type)
{
    std::vector<int> codes;
    for (const auto& c : type.GetCategories())
        codes.push_back(c.Code());
    return codes;
}

// Fresh user and cache roots for each test.
class VST3Scan : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vst3scan-XXXXXX";
        m_root = mkdtemp(pattern);
        setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        // The sub-category map is shared by the whole process and outlives a test; entries left by
        // an earlier one would add categories to the types made here.
        mvVSTKit::SubCategoriesById().clear();
    }
    void TearDown() override
    {
        // With an error code the removal reports failure without throwing, so a folder that cannot
        // be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Reads the module's caches and copies the records out, since the list ends with this call.
    // Reading also deletes the cache files unless SaveCaches was called, so a second call without
    // it finds nothing and fails its own check. Tests that expect no cache call ReadScanCaches
    // directly.
    static std::vector<mv::MorvaComponentInfo> Records(const std::string& module)
    {
        mv::MCMorvaComponentInfoList list;
        EXPECT_EQ(mvVSTKit::ReadScanCaches(module.c_str(), list), 0);
        std::vector<mv::MorvaComponentInfo> out;
        for (size_t i = 0; i < list.GetNumComponents(); ++i)
            out.push_back(*list.GetMorvaComponentInfo(i));
        return out;
    }
    // Spells each component code from its top byte down and puts a space after it, so two records
    // read "VS2S VS1M " with the last space included. One string compares the number, order and
    // layout of the records together.
    static std::string Codes(const std::vector<mv::MorvaComponentInfo>& records)
    {
        std::string s;
        for (const auto& r : records) {
            for (int shift = 24; shift >= 0; shift -= 8)
                s.push_back(static_cast<char>((r.m_component_code >> shift) & 0xFF));
            s += " ";
        }
        return s;
    }
    // Works out the folder only; tests that write their own cache files create it first.
    fs::path CacheFolder(const std::string& module) const
    {
        std::string folder;
        EXPECT_TRUE(mvVSTKit::ModuleCacheFolder(module, folder));
        return folder;
    }
    // The folder's presence is the switch that lets caches survive being read, so call this before
    // the first read whose files must stay.
    void SaveCaches() const
    {
        fs::create_directories(fs::path(mv::MorvaFolders::GetDiagnosticsFolder().c_str()) / "SaveVST3ScanCaches");
    }

    fs::path m_root;
};

// The edge lies between 9, the last count that fits one digit, and 10. A negative count is refused
// in the same way.
TEST(VST3SubType, TheCodeHoldsTheSideChainCountAsOneDigitAndTheLayout)
{
    struct Case {
        int32_t aux;
        char letter;
        const char* code;
    } cases[] = {
        {0, 'S', "VS0S"},
        {2, 'X', "VS2X"},
        {0, 'M', "VS0M"},
        {9, 'S', "VS9S"},
        // A count one digit cannot hold gives the unknown code, never a
        // code of other digits without its letter.
        {10, 'S', "????"},
        {12, 'X', "????"},
        {-1, 'M', "????"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mvVSTKit::MakeSubTypeCode(c.aux, c.letter), MCFourCC(c.code).Code()) << c.aux << c.letter;
}

// The inputs include the side chain: VS2X has one main channel and two of side chain, so 3 in and
// 2 out, while VS2S has 2 + 2 = 4 in. An `x` where the digit belongs, or a layout letter such as
// Q, makes Init answer -1.
TEST(VST3SubType, ATypesChannelsComeFromItsSubTypeCode)
{
    struct Case {
        const char* code;
        int32_t init;
        uint32_t inputs, sideChain, outputs;
    } cases[] = {
        {"VS0S", 0, 2, 0, 2},  {"VS2X", 0, 3, 2, 2},  {"VS0M", 0, 1, 0, 1},  {"VS2S", 0, 4, 2, 2},
        {"VSxS", -1, 0, 0, 0}, {"VS0Q", -1, 0, 0, 0}, {"????", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts from a real record and swaps only the code, so the outcome depends on the code
        // alone.
        mv::MorvaComponentInfo info = GainRecord();
        info.m_component_code = MCFourCC(c.code).Code();
        MCVSTPluginType type;
        ASSERT_EQ(type.Init(info, nullptr, 0), c.init) << c.code;
        if (c.init != 0)
            continue;
        EXPECT_EQ(type.GetNumInputs(), c.inputs) << c.code;
        EXPECT_EQ(type.GetNumSideChainInputs(), c.sideChain) << c.code;
        EXPECT_EQ(type.GetNumOutputs(), c.outputs) << c.code;
        EXPECT_EQ(type.GetMaxSampleRate(), 196000u);
        // Code 15 is present even with no sub-category; codes from sub-categories come after it.
        EXPECT_EQ(CategoryCodes(type), std::vector<int>{15}) << "no sub-categories known";
    }
}

// Set against MorvaGain, which yields VS1X as well, this class shows that a refused layout costs
// only its own record. The digit is 2 for stereo and 1 for mono because the side chain is as wide
// as the main bus.
TEST_F(VST3Scan, AClassRefusingMonoToStereoYieldsAStereoAndAMonoRecord)
{
    const std::string module = Bundle("MorvaGainSameWidth");
    ASSERT_EQ(mvVSTKit::ScanModule(module.c_str()), 0);
    const auto records = Records(module);
    ASSERT_EQ(records.size(), 2u) << Codes(records);
    EXPECT_EQ(Codes(records), "VS2S VS1M ") << "the side chain follows the main bus's width";
    char text[256];
    const mv::MorvaComponentInfo& r = records[0];
    EXPECT_EQ(r.m_kind, 2u);
    EXPECT_EQ(r.m_type_code, mvVSTKit::kVST3ComponentType);
    r.GetPluginName(text, sizeof text);
    EXPECT_STREQ(text, "Morva Gain");
    r.GetManufacturerName(text, sizeof text);
    EXPECT_STREQ(text, "Morva Labs");
    r.GetFilePath(text, sizeof text);
    // A record names the binary inside the bundle, not the bundle folder. Reading the caches
    // relies on this path to tell a module's own records from others.
    EXPECT_EQ(std::string(text), BundleBinary("MorvaGainSameWidth"));
    EXPECT_EQ(mv::MCPluginUniqueID(r).getShortName(), "Morva Gain");
    mv::MC16BytesID id;
    id.Decode("4D6F7276614761696E50726F63000001");
    EXPECT_EQ(r.m_id, id);
}

// The expected strings fix the order of the layouts too: stereo, then mono, then mono to stereo. A
// bundle that takes only stereo without a side chain gives the single record VS0S.
TEST_F(VST3Scan, EveryPluginOfTheTestSetIsDescribedInEachLayoutItTakes)
{
    struct Case {
        const char* bundle;
        const char* codes;
    } cases[] = {
        {"MorvaGain", "VS2S VS1M VS1X "},
        {"MorvaDPFGain", "VS0S "},
#ifdef MORVA_JUCE_TESTS
        {"MorvaJuceGain", "VS0S "},  // its channel configurations are stereo only
#endif
    };
    for (const Case& c : cases) {
        ASSERT_EQ(mvVSTKit::ScanModule(Bundle(c.bundle).c_str()), 0) << c.bundle;
        EXPECT_EQ(Codes(Records(Bundle(c.bundle))), c.codes) << c.bundle;
    }
    // Sub-categories reach the element type's categories.
    mv::MorvaComponentInfo gain;
    // The loop's reading removed this bundle's caches, so it has to be scanned again before a
    // record can be taken.
    ASSERT_EQ(mvVSTKit::ScanModule(Bundle("MorvaGain").c_str()), 0);
    gain = Records(Bundle("MorvaGain"))[0];
    MCVSTPluginType type;
    // Init is handed the record alone; the sub-categories reach it through the shared map, so the
    // scan and the reading must come first.
    ASSERT_EQ(type.Init(gain, nullptr, 0), 0);
    EXPECT_EQ(CategoryCodes(type), (std::vector<int>{15, 14})) << "\"Fx\" is Effect";
}

// Follows one set of caches through its life: written by the scan, used up by the first reading,
// then absent. The second half repeats this with the switch on, where two readings in a row give
// the same three records.
TEST_F(VST3Scan, CachesReadWithoutTheSwitchAreRemovedAndThenAnswerNoCache)
{
    const std::string module = Bundle("MorvaGain");
    ASSERT_EQ(mvVSTKit::ScanModule(module.c_str()), 0);
    const fs::path folder = CacheFolder(module);
    EXPECT_TRUE(fs::is_regular_file(folder / "COMP_INFO"));
    EXPECT_TRUE(fs::is_regular_file(folder / "CATEGORIES"));
    EXPECT_EQ(Records(module).size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "COMP_INFO"));
    EXPECT_FALSE(fs::exists(folder / "CATEGORIES"));
    // Read directly and not through Records, which expects success. No cache has its own answer,
    // and the list stays empty.
    mv::MCMorvaComponentInfoList list;
    EXPECT_EQ(mvVSTKit::ReadScanCaches(module.c_str(), list), mvVSTKit::kScanNoCache);
    EXPECT_EQ(list.GetNumComponents(), 0u);

    SaveCaches();
    ASSERT_EQ(mvVSTKit::ScanModule(module.c_str()), 0);
    EXPECT_EQ(Records(module).size(), 3u);
    EXPECT_EQ(Records(module).size(), 3u) << "kept under the switch";
}

TEST_F(VST3Scan, AClassWithoutAVendorIsRecordedUnderTheFactorysVendor)
{
    const std::string module = Bundle("MorvaGainNoVendor");
    ASSERT_EQ(mvVSTKit::ScanModule(module.c_str()), 0);
    const auto records = Records(module);
    // An empty list would let the loop below pass without checking a vendor.
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        char vendor[256];
        r.GetManufacturerName(vendor, sizeof vendor);
        EXPECT_STREQ(vendor, "Morva Factory");
    }
}

// A copy of a bundle of the build in the test's folder, whose file times the
// test may change.
fs::path CopyBundle(const fs::path& root, const std::string& from, const std::string& sub = "copy")
{
    // Keeps the bundle's own folder name below `sub`, so copies made with different values of
    // `sub` are namesakes at different paths. Only the parent is created here; the recursive copy
    // makes the bundle folder itself.
    const fs::path to = root / sub / fs::path(from).filename();
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
    return to;
}

// Moves the binary's time five seconds on from its own value, not to the present. The step is
// large enough to show even where times are kept in whole seconds. Use it on copies only, as the
// build's bundles are shared by other tests.
void Touch(const fs::path& bundle)
{
    const fs::path binary = mvVSTKit::ModuleBinaryPath(bundle.string());
    fs::last_write_time(binary, fs::last_write_time(binary) + std::chrono::seconds(5));
}

TEST_F(VST3Scan, KeptCachesOfABundleThatChangedSinceItsScanAreNotBelieved)
{
    // With the switch on, reading alone does not remove the caches, so the "no cache" answer after
    // Touch can only come from the changed time.
    SaveCaches();
    const fs::path bundle = CopyBundle(m_root, Bundle("MorvaGain"));
    ASSERT_EQ(mvVSTKit::ScanModule(bundle.c_str()), 0);
    EXPECT_EQ(Records(bundle).size(), 3u);
    EXPECT_EQ(Records(bundle).size(), 3u) << "kept, and the bundle did not change";
    Touch(bundle);
    mv::MCMorvaComponentInfoList list;
    EXPECT_EQ(mvVSTKit::ReadScanCaches(bundle.c_str(), list), mvVSTKit::kScanNoCache);
    EXPECT_EQ(list.GetNumComponents(), 0u);
    // The switch protects caches from being read away, not from being out of date.
    EXPECT_FALSE(fs::exists(CacheFolder(bundle) / "COMP_INFO")) << "stale caches go";
    ASSERT_EQ(mvVSTKit::ScanModule(bundle.c_str()), 0);
    EXPECT_EQ(Records(bundle).size(), 3u) << "scanned again, believed again";
}

// The failure of a scan that hung is kept with the bundle's time: the bundle
// is left alone until it changes; another bundle of the same name is not.
TEST_F(VST3Scan, AFailedScanIsKeptUntilTheBundleChanges)
{
    // A copy, because Touch changes the binary's time later on.
    const fs::path bundle = CopyBundle(m_root, BadBundle("MorvaGainHang"));
    EXPECT_FALSE(mvVSTKit::HasFailedScan(bundle.c_str()));
    std::string failure;
    EXPECT_EQ(mvVSTKit::RequestScan(bundle.c_str(), MP_SCAN, 1000, &failure), -1);
    EXPECT_EQ(failure, "timeout");
    // The test writes the record itself from the reason RequestScan gave; from here on
    // HasFailedScan answers from that record.
    mvVSTKit::RecordFailedScan(bundle.c_str(), failure);
    EXPECT_TRUE(mvVSTKit::HasFailedScan(bundle.c_str()));
    // Same bundle name under another parent folder: the record counts for a path, not for a name.
    const fs::path namesake = CopyBundle(m_root, BadBundle("MorvaGainHang"), "other");
    EXPECT_FALSE(mvVSTKit::HasFailedScan(namesake.c_str()));
    Touch(bundle);
    EXPECT_FALSE(mvVSTKit::HasFailedScan(bundle.c_str()));

    // The text is cleared before each request, so what is checked afterwards was set by that
    // request and not left from the one before.
    failure.clear();
    EXPECT_EQ(mvVSTKit::RequestScan(BadBundle("MorvaGainCrash").c_str(), MP_SCAN, 5000, &failure), -1);
    // Asks only that the text starts with "crash"; what follows may vary.
    EXPECT_EQ(failure.rfind("crash", 0), 0u) << failure;
    failure.clear();
    EXPECT_EQ(mvVSTKit::RequestScan(Bundle("MorvaGain").c_str(), MP_SCAN, 5000, &failure), 0);
    EXPECT_TRUE(failure.empty()) << failure;
}

// What fails inside the scanner comes back in its answer: the step, the
// module file, the class and the SDK's result code (a module that did not
// load names the loader's step). The record keeps them with the bundle's
// time and holds the bundle back; a scan that worked leaves nothing.
TEST_F(VST3Scan, TheScannersAnswerNamesTheStepThatFailedAndTheRecordKeepsIt)
{
    // The first two modules load and fail at a class, so the class name and an SDK code come back.
    // The third fails at its entry, before any class is reached, so it has neither. The last is
    // the control that works.
    struct Case {
        const char* bundle;
        int32_t rc;
        const char* step;  // none: nothing failed
        bool hasCode;
        int32_t code;
        const char* className;
    } cases[] = {
        {"MorvaGainInitFails", -1, "the component's initialize", true, Steinberg::kResultFalse, "Morva Gain"},
        {"MorvaGainNoController", -1, "createInstance of the controller", true, Steinberg::kNoInterface, "Morva Gain"},
        {"MorvaGainEntryFails", -1, "ModuleEntry", false, 0, ""},
        {"MorvaGain", 0, nullptr, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const fs::path bundle = CopyBundle(m_root, Bundle(c.bundle));
        std::string failure;
        std::vector<mvVSTKit::MCVSTFailure> failures;
        // Two separate outputs: `failure` tells how the scanner program itself ended, such as a
        // timeout or crash, and `failures` lists the steps it reported. Here the program answers
        // properly even when the module fails, so the first stays empty while the result is -1.
        EXPECT_EQ(mvVSTKit::RequestScan(bundle.c_str(), MP_SCAN, 5000, &failure, &failures), c.rc);
        EXPECT_EQ(failure, "") << "the scanner itself answered";
        if (c.step == nullptr) {
            EXPECT_TRUE(failures.empty());
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        const mvVSTKit::MCVSTFailure& f = failures[0];
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.path, mvVSTKit::ModuleBinaryPath(bundle.string()));
        EXPECT_EQ(f.className, c.className);
        EXPECT_EQ(f.hasCode, c.hasCode);
        EXPECT_EQ(f.code, c.code);

        // Writes the list and reads it back field by field, so a field lost on the way to the file
        // or back is noticed.
        mvVSTKit::RecordFailedScan(bundle.c_str(), mvVSTKit::FailuresText(failures), failures);
        EXPECT_TRUE(mvVSTKit::HasFailedScan(bundle.c_str()));
        const std::vector<mvVSTKit::MCVSTFailure> kept = mvVSTKit::FailedScanSteps(bundle.c_str());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].Text(), f.Text());
        EXPECT_EQ(kept[0].path, f.path);
        EXPECT_EQ(kept[0].className, f.className);
        EXPECT_EQ(kept[0].hasCode, f.hasCode);
        EXPECT_EQ(kept[0].code, f.code);
        Touch(bundle);
        EXPECT_FALSE(mvVSTKit::HasFailedScan(bundle.c_str()));
        EXPECT_TRUE(mvVSTKit::FailedScanSteps(bundle.c_str()).empty()) << "the record is of another time";
    }
}

// Records written before the steps were kept (no "Failure", no mark) still
// hold their bundle back; a record of classes that failed beside listed
// ones does not; hostile records give what makes sense.
TEST_F(VST3Scan, FailedScanRecordsOldAndNewAndHostileAreReadSafely)
{
    const fs::path bundle = CopyBundle(m_root, Bundle("MorvaGain"));
    // The hand-written records carry the bundle's present time and path; otherwise they would be
    // set aside as belonging to another state of the bundle and their content would go untested.
    const std::string time = std::to_string(mvVSTKit::ModuleTime(bundle.string()));
    const fs::path file = CacheFolder(bundle.string()) / "SCAN_FAILED";
    // Replaces the whole record each time. The stream is a temporary, closed at the end of the
    // statement, so the file is complete before the next query reads it.
    const auto write = [&](const std::string& inner, const std::string& attributes = "") {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<ScanFailed path=\"" << bundle.string() << "\" ModuleTime=\"" << time
                            << "\" reason=\"timeout\"" << attributes << ">" << inner << "</ScanFailed>";
    };
    write("");
    EXPECT_TRUE(mvVSTKit::HasFailedScan(bundle.c_str())) << "an older record";
    EXPECT_TRUE(mvVSTKit::FailedScanSteps(bundle.c_str()).empty());

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "<Failure step=\"s\" code=\"" + std::to_string(i) + "\"/>";
    // The first two elements have no step text and are dropped, so index 0 is "x", 1 is "y" and 2
    // is the long run of z. The hundred that follow push the list past its limit, where it is cut
    // to kMaxScanFailures.
    write(
        "<Failure/><Failure step=\"\"/><Failure step=\"x\" code=\"99999999999\"/><Failure step=\"y\" code=\"no\"/>"
        "<Failure step=\"" +
        std::string(5000, 'z') + "\" code=\"-1\"/>" + many);
    const std::vector<mvVSTKit::MCVSTFailure> hostile = mvVSTKit::FailedScanSteps(bundle.c_str());
    ASSERT_EQ(hostile.size(), mvVSTKit::kMaxScanFailures);
    EXPECT_FALSE(hostile[0].hasCode) << "a code out of range is no code";
    EXPECT_FALSE(hostile[1].hasCode);
    // 5000 characters went in; the step is kept but shortened to the limit.
    EXPECT_EQ(hostile[2].step.size(), mvVSTKit::kMaxFailureText);
    EXPECT_TRUE(hostile[2].hasCode);
    EXPECT_EQ(hostile[2].code, -1);

    const mvVSTKit::MCVSTFailure one{"the component's initialize", "/x.so", "Morva Gain", true, 1, ""};
    // The last argument marks a record whose bundle also has classes that worked. Such a record
    // still answers FailedScanSteps but no longer holds the bundle back.
    mvVSTKit::RecordFailedScan(bundle.c_str(), "r", {one}, true);
    EXPECT_FALSE(mvVSTKit::HasFailedScan(bundle.c_str())) << "its good classes are listed: scanned as ever";
    ASSERT_EQ(mvVSTKit::FailedScanSteps(bundle.c_str()).size(), 1u);
    // The code is shown as eight hex digits, so 1 becomes 0x00000001.
    EXPECT_EQ(mvVSTKit::FailedScanSteps(bundle.c_str())[0].Text(), "the component's initialize answered 0x00000001");
}

// Answers of a scanner program that says odd things about what failed: the
// result stands, the failures are taken as far as they make sense.
TEST_F(VST3Scan, OddFailuresInTheScannersAnswerAreTakenAsFarAsTheyMakeSense)
{
    const fs::path scanner = m_root / "scanner";
    const fs::path answer = m_root / "answer";
    std::ofstream(scanner) << "#!/bin/sh\ncat \"" << answer.string() << "\"\n";
    // The script has to be executable, or no case would get an answer at all.
    fs::permissions(scanner, fs::perms::owner_all);
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += std::string(i ? "," : "") + "{\"step\":\"s\"}";
    // An entry counts only if it is an object with a non-empty text as its step. A code counts
    // only if it is a whole number that fits 32 bits: 4294967296 is two to the 32nd and too large,
    // 1.5 is not whole, "1" is text, and -2147483648 is the smallest that fits. A bad code loses
    // the code, not the entry.
    struct Case {
        std::string answer;
        int32_t rc;
        size_t failures;
    } cases[] = {
        {"{\"result\":-1}", -1, 0},
        {"{\"result\":-1,\"failures\":\"x\"}", -1, 0},
        {"{\"result\":-1,\"failures\":{\"step\":\"s\"}}", -1, 0},
        {"{\"result\":-1,\"failures\":[1,null,[],{\"path\":\"p\"},{\"step\":7},{\"step\":\"\"}]}", -1, 0},
        {"{\"result\":-1,\"failures\":[{\"step\":\"s\",\"code\":\"1\"},{\"step\":\"t\",\"code\":4294967296},"
         "{\"step\":\"u\",\"code\":1.5},{\"step\":\"v\",\"code\":-2147483648}]}",
         -1, 4},
        {"{\"result\":0,\"failures\":[" + hundred + "]}", 0, mvVSTKit::kMaxScanFailures},
        {"{\"result\":-1,\"failures\":[{\"step\":\"" + std::string(5000, 'a') + "\"}]}", -1, 1},
        {"{\"result\":-1,\"failures\":[{\"step\":\"" + std::string(70000, 'a') + "\"}]}", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 200));
        std::ofstream(answer, std::ios::trunc) << c.answer << "\n";
        std::vector<mvVSTKit::MCVSTFailure> failures;
        const int32_t rc =
            mvVSTKit::RequestScan(Bundle("MorvaGain").c_str(), scanner.c_str(), 5000, nullptr, &failures);
        // Only the row with 70000 characters passes 65536 bytes. It fails as a whole, so its
        // listed failure count is not compared.
        if (c.answer.size() > 65536) {
            EXPECT_EQ(rc, -1) << "an answer past what is read is no answer";
            continue;
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(failures.size(), c.failures);
        // The count also serves to pick the row: four failures occur only in the row about codes,
        // and one only in the row with 5000 characters. A new row with either count would run
        // these checks too.
        if (c.failures == 4) {
            EXPECT_FALSE(failures[0].hasCode || failures[1].hasCode || failures[2].hasCode);
            EXPECT_TRUE(failures[3].hasCode);
            EXPECT_EQ(failures[3].code, std::numeric_limits<int32_t>::min());
        }
        if (c.failures == 1) {
            EXPECT_EQ(failures[0].step.size(), mvVSTKit::kMaxFailureText) << "cut";
        }
    }
}

// Covers modules that load without giving a usable class, a path that does not exist and a plain
// folder that is no bundle. Each answers -1 and leaves no COMP_INFO that a later reading could
// take for a result.
TEST_F(VST3Scan, ModulesWithoutAUsableClassWriteNoCache)
{
    for (const std::string& module :
         {Bundle("MorvaGainMaker"), Bundle("MorvaGainEntryFails"), Bundle("NoSuch"), std::string(MORVA_VST3_DIR)}) {
        EXPECT_EQ(mvVSTKit::ScanModule(module.c_str()), -1) << module;
        std::string folder;
        // A path may give no cache folder at all, and then there is nothing to look for.
        if (mvVSTKit::ModuleCacheFolder(module, folder)) {
            EXPECT_FALSE(fs::exists(fs::path(folder) / "COMP_INFO")) << module;
        }
    }
    EXPECT_EQ(mvVSTKit::ScanModule(nullptr), -1);
    std::string folder;
    // None of these ends in a name that can serve as a folder; ".." would even lead out of the
    // cache root.
    for (const char* leaf : {"/tmp/..", "/tmp/.", "", "/"})
        EXPECT_FALSE(mvVSTKit::ModuleCacheFolder(leaf, folder)) << leaf;
}

TEST_F(VST3Scan, CategoryCodesFollowTheSubCategoriesInOrder)
{
    const mv::MorvaComponentInfo record = GainRecord();
    const mv::MCPluginUniqueID id(record);
    mvVSTKit::SubCategoriesById()[id] = {"Fx", "Modulation", "Unknown", "fx"};
    // The codes are added to what the vector already holds, so the 15 stays in front. Of the four
    // names, the last, "fx", adds nothing.
    std::vector<int32_t> codes{15};
    mvVSTKit::SubCategoriesToCategoryCodes(id, codes);
    EXPECT_EQ(codes, (std::vector<int32_t>{15, 14, 6, 10}));
    mvVSTKit::SubCategoriesById()[id] = {"EQ", "Dynamics", "Pitch Shift", "Reverb", "Delay", "Distortion", "Mastering"};
    codes.clear();
    mvVSTKit::SubCategoriesToCategoryCodes(id, codes);
    // Seven names give eight codes, so at least one name stands for more than one category.
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9}));
}

TEST_F(VST3Scan, HostileCategoryFilesAreReadAsFarAsTheyMakeSense)
{
    pugi::xml_document doc;
    // The first element has a code one character too long, and a child of another name whose text
    // is still taken as a category. The second has no categories element and is dropped. The third
    // has an unreadable class ID and an empty categories element, yet still enters the map, which
    // makes two.
    doc.load_string(
        "<Category><SubType>VS0SX</SubType><VendorName>V</VendorName><ShortName>N</ShortName>"
        "<Categories><Category>Fx</Category><Other>EQ</Other></Categories></Category>"
        "<Category><VendorName>only a vendor</VendorName></Category>"
        "<Category><SubType>VS2X</SubType><VST_class_ID>not hex</VST_class_ID><Categories/></Category>");
    mvVSTKit::SubCategoryMap map;
    mvVSTKit::ReadCategoriesXML(map, doc);
    ASSERT_EQ(map.size(), 2u) << "an element without categories enters nothing";
    const mv::MCPluginUniqueID five(MCFourCC::kUnknown, "V", mv::MC16BytesID{}, "N");
    ASSERT_EQ(map.count(five), 1u) << "five characters give the unknown code";
    EXPECT_EQ(map[five], (std::vector<std::string>{"Fx", "EQ"}));

    // Written and read back, the map is the same.
    pugi::xml_document out;
    // The map compared here includes the odd entries, so writing must also cope with the unknown
    // code and an empty category list.
    mvVSTKit::WriteCategoriesXML(map, out);
    mvVSTKit::SubCategoryMap again;
    mvVSTKit::ReadCategoriesXML(again, out);
    EXPECT_EQ(again, map);

    // A file nested past the XML reader's bound, one of huge counts, and
    // one that is no XML: the reader survives them all.
    const fs::path folder = CacheFolder(Bundle("MorvaGain"));
    // No scan has run in this test, so the folder is not there yet.
    fs::create_directories(folder);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<Category>";
    std::string many = "<CompList>";
    // Each of these records names a binary outside the module, so all 20000 are passed over.
    for (int i = 0; i < 20000; ++i)
        many += "<Comp kind=\"9\" path=\"/elsewhere/evil.so\" subtype=\"VS0S\" id=\"00\"/>";
    many += "</CompList>";
    for (const std::string& text : {deep, many, std::string("\x01\x02 not xml")}) {
        // Written anew for each text, because the reading below removes the files.
        std::ofstream(folder / "COMP_INFO") << text;
        std::ofstream(folder / "CATEGORIES") << text;
        mv::MCMorvaComponentInfoList list;
        // The answer is 0 and not kScanNoCache: the files are there, they just hold nothing
        // usable.
        EXPECT_EQ(mvVSTKit::ReadScanCaches(Bundle("MorvaGain").c_str(), list), 0);
        EXPECT_EQ(list.GetNumComponents(), 0u);
    }
}

// The real caches of the test plug-ins, mutated at random: the reader takes
// what parses, never a record of another module, and never fails hard.
TEST_F(VST3Scan, MutatedCachesOfRealPluginsAreReadSafely)
{
    SaveCaches();
    std::mt19937 random(20261227);
    for (const char* bundle : {"MorvaGain", "MorvaDPFGain"}) {
        const std::string module = Bundle(bundle);
        ASSERT_EQ(mvVSTKit::ScanModule(module.c_str()), 0);
        const fs::path folder = CacheFolder(module);
        std::string files[2];
        const char* names[2] = {"COMP_INFO", "CATEGORIES"};
        for (int f = 0; f < 2; ++f) {
            std::ifstream in(folder / names[f], std::ios::binary);
            // The originals stay in memory and every round starts from them. Otherwise the damage
            // would pile up and soon nothing would parse.
            files[f].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ASSERT_FALSE(files[f].empty());
        }
        for (int round = 0; round < 300; ++round) {
            for (int f = 0; f < 2; ++f) {
                std::string text = files[f];
                const int edits = 1 + static_cast<int>(random() % 8);
                // Erasing or cutting can leave the text empty, and the remainder by its size below
                // would then divide by zero.
                for (int e = 0; e < edits && !text.empty(); ++e) {
                    const size_t at = random() % text.size();
                    // Overwrites a byte, erases up to 15, inserts up to 63 copied from the text
                    // itself, or cuts the rest off. Copied pieces keep valid markup in play, which
                    // gets past the parser more often than random bytes would.
                    switch (random() % 4) {
                    case 0: text[at] = static_cast<char>(random()); break;
                    case 1: text.erase(at, random() % 16); break;
                    case 2: text.insert(at, text.substr(random() % text.size(), random() % 64)); break;
                    default: text.resize(at); break;
                    }
                }
                std::ofstream(folder / names[f], std::ios::binary) << text;
            }
            // A module time the edits changed says the caches are stale.
            pugi::xml_document doc;
            // The test parses the damaged file with the project's XML reader to work out which
            // answer to expect. Text that does not parse, or a root without ModuleTime, is not
            // stale: it reads as 0, with whatever records remain.
            const bool readable = mv::PugiXML::read_xml_from_file(doc, (folder / names[0]).c_str()) == 0;
            const pugi::xml_attribute time = doc.document_element().attribute("ModuleTime");
            const bool stale = readable && time && time.as_llong(-2) != mvVSTKit::ModuleTime(module);
            mv::MCMorvaComponentInfoList list;
            EXPECT_EQ(mvVSTKit::ReadScanCaches(module.c_str(), list), stale ? mvVSTKit::kScanNoCache : 0);
            for (size_t i = 0; i < list.GetNumComponents(); ++i) {
                char path[2048];
                list.GetMorvaComponentInfo(i)->GetFilePath(path, sizeof path);
                // Holds for each record that survives, however the edits changed its path or kind:
                // a foreign path is dropped and the kind is 2.
                EXPECT_EQ(std::string(path), BundleBinary(bundle));
                EXPECT_EQ(list.GetMorvaComponentInfo(i)->m_kind, 2u);
            }
        }
    }
}

TEST_F(VST3Scan, ACacheRecordNamingAnotherModuleIsNotTaken)
{
    const std::string module = Bundle("MorvaGain");
    const fs::path folder = CacheFolder(module);
    fs::create_directories(folder);
    char id[] = "4D6F7276614761696E50726F63000001";
    // Both records carry the same class ID and differ in path, so the path alone decides. The root
    // has no ModuleTime, which does not make the file stale.
    std::ofstream(folder / "COMP_INFO") << "<CompList><Comp path=\"/tmp/evil.so\" subtype=\"VS0S\" id=\"" << id
                                        << "\"/><Comp path=\"" << BundleBinary("MorvaGain")
                                        << "\" subtype=\"VS2S\" name=\"Morva Gain\" id=\"" << id << "\"/></CompList>";
    const auto records = Records(module);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_component_code, MCFourCC("VS2S").Code());
    // The file gives no kind; the reader supplies it.
    EXPECT_EQ(records[0].m_kind, 2u);
}

TEST_F(VST3Scan, TheScannerProgramScansInItsOwnProcess)
{
    Journal journal;
    const std::string module = Bundle("MorvaGain");
    ASSERT_EQ(mvVSTKit::RequestScan(module.c_str(), MP_SCAN), 0);
    EXPECT_NE(journal.Text().find("entry"), std::string::npos) << "the scanner loaded the module";
    // This process lists the plug-ins from the caches without loading a module.
    const auto records = Records(module);
    EXPECT_EQ(Codes(records), "VS2S VS1M VS1X ");
    // The records came from files the other process wrote, so the module's binary was never mapped
    // here.
    EXPECT_FALSE(IsLoaded(BundleBinary("MorvaGain")));
    const std::string lines = journal.Text();
    // Counted after the caches were read: the two lines come from the scanner's run, and loading
    // the module here would have added more.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

TEST_F(VST3Scan, AModuleThatCrashesOrHangsFailsItsScanAndLeavesTheHostStanding)
{
    EXPECT_EQ(mvVSTKit::RequestScan(BadBundle("MorvaGainCrash").c_str(), MP_SCAN), -1);
    // A shorter limit, because a module that hangs uses up the whole of it.
    EXPECT_EQ(mvVSTKit::RequestScan(BadBundle("MorvaGainHang").c_str(), MP_SCAN, 1500), -1);
    for (const char* name : {"MorvaGainCrash", "MorvaGainHang"}) {
        mv::MCMorvaComponentInfoList list;
        // A scan that died must not leave a half-written result for the next reading to accept.
        EXPECT_EQ(mvVSTKit::ReadScanCaches(BadBundle(name).c_str(), list), mvVSTKit::kScanNoCache) << name;
    }
    // Still standing: the next scan works.
    EXPECT_EQ(mvVSTKit::RequestScan(Bundle("MorvaGain").c_str(), MP_SCAN), 0);
}

// The two failure values tell the paths apart: kScanNoCache means refused before the program was
// started, -1 means the request went ahead and failed. The refused paths are a binary inside a
// bundle, one under /opt/MorvShell, an extension in another case, and a path without a name.
TEST_F(VST3Scan, RequestsForOtherModulesAreRefusedWithoutAsking)
{
    // A scanner that does not exist would fail with -1: these never reach it.
    for (const std::string& path : {BundleBinary("MorvaGain"), std::string("/opt/MorvShell/x.vst3"),
                                    std::string("/tmp/x.Vst3"), std::string("/tmp/..")})
        EXPECT_EQ(mvVSTKit::RequestScan(path.c_str(), "/nonexistent/mp-scan"), mvVSTKit::kScanNoCache) << path;
    // A proper bundle path passes the check and so meets the scanner that does not exist.
    EXPECT_EQ(mvVSTKit::RequestScan(Bundle("MorvaGain").c_str(), "/nonexistent/mp-scan"), -1);
    EXPECT_EQ(mvVSTKit::RequestScan(Bundle("MorvaGain").c_str(), nullptr), -1);
    // What the scanner itself takes: only its method, only a VST3 module.
    EXPECT_EQ(mvVSTKit::AnswerScanRequest("{\"method\":\"other\",\"params\":{}}"), -1);
    EXPECT_EQ(mvVSTKit::AnswerScanRequest("not json"), -1);
    // Nested this deep, the text would exhaust the stack of a parser that recursed without a
    // bound.
    EXPECT_EQ(mvVSTKit::AnswerScanRequest(std::string(100000, '[')), -1);
    // Method and form are right here, so only the path, a binary and not a bundle, can cause the
    // refusal.
    EXPECT_EQ(mvVSTKit::AnswerScanRequest("{\"method\":\"scanner.scan.vst3\",\"params\":{\"plugin_path\":\"" +
                                          BundleBinary("MorvaGain") + "\"}}"),
              mvVSTKit::kScanNoCache);
}

TEST_F(VST3Scan, TheFolderScanListsTheBundlesOfTheVST3Path)
{
    const fs::path a = m_root / "a", b = m_root / "b";
    fs::create_directories(a);
    fs::create_directories(b / "NotABundle.vst3x");
    fs::create_symlink(Bundle("MorvaGain"), a / "MorvaGain.vst3");
    fs::create_symlink(Bundle("MorvaDPFGain"), b / "MorvaDPFGain.vst3");
    std::ofstream(b / "file.vst3") << "a file is no bundle";
    // Sub-folders are searched, not a bundle's own, and a link back up only once.
    fs::create_directories(b / "Vendor" / "Deeper");
    fs::create_symlink(Bundle("MorvaGainSameWidth"), b / "Vendor" / "Deeper" / "MorvaGainSameWidth.vst3");
    fs::create_directory_symlink(b, b / "Vendor" / "Deeper" / "up");
    // The folder's extension is only close to a bundle's, so it is searched like any other and the
    // bundle inside is found.
    fs::create_directories(b / "MorvaDPFGain.vst3x" / "Inner.vst3");
    fs::path deep = b / "d";
    // Eleven folders named "d" below b, deeper than the search goes, so TooDeep.vst3 must not be
    // listed.
    for (int i = 0; i < 10; ++i)
        deep /= "d";
    fs::create_directories(deep / "TooDeep.vst3");
    // The empty entry between the two colons is dropped, while a folder that does not exist stays
    // in the list and does no harm to the scan.
    setenv("MORVA_VST3_PATH", (a.string() + "::" + b.string() + ":/nonexistent").c_str(), 1);
    EXPECT_EQ(mv::MSC::GetVST3Folders(), (std::vector<std::string>{a.string(), b.string(), "/nonexistent"}));

    std::vector<std::string> seen;
    // The scanner hook takes a plain function, and a lambda that captures cannot become one; it
    // reaches the local vector through this static pointer.
    static std::vector<std::string>* s_seen = nullptr;
    s_seen = &seen;
    auto previous = mv::MSC::SetVST3BundleScanner(
        [](const char* path, mv::MCMorvaComponentInfoList&) { s_seen->push_back(fs::path(path).filename()); });
    mv::MSC::MCMorvaPluginFolderScanner folder("/nonexistent/module.so");
    mv::MSC::MCPluginScannerWithScanView scanner(nullptr, folder, 1001);
    mv::MSC::MCPluginDiskScannerResults results;
    EXPECT_EQ(scanner.ScanForComponents(results), 0);
    EXPECT_TRUE(seen.empty()) << "a filter without 'VST3' lists no bundle";
    // The same scanner is asked again with the type added, so the filter alone makes the
    // difference.
    scanner.GetPluginScanFilter().AddComponentType(mvVSTKit::kVST3ComponentType);
    EXPECT_EQ(scanner.ScanForComponents(results), 0);
    // The order is fixed: the path's folders in turn, then within b its own bundle before those in
    // sub-folders. MorvaDPFGain.vst3 appears once although the link "up" leads back to b.
    EXPECT_EQ(seen, (std::vector<std::string>{"MorvaGain.vst3", "MorvaDPFGain.vst3", "Inner.vst3",
                                              "MorvaGainSameWidth.vst3"}));
    // The hook is shared by the process and the lambda's target ends with this test, so the
    // earlier one is put back.
    mv::MSC::SetVST3BundleScanner(previous);

    // With the variable unset the defaults apply: the user's folder first, built from HOME, then
    // the two system folders.
    unsetenv("MORVA_VST3_PATH");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(mv::MSC::GetVST3Folders(),
              (std::vector<std::string>{"/home/someone/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}));
}

}  // namespace

namespace {

// Every bundle the build makes, hostile ones included, scanned by the
// scanner program: each scan answers, and the host goes on.
TEST_F(VST3Scan, EveryTestBundleScannedOutOfProcessAnswersAndTheHostGoesOn)
{
    std::vector<std::string> bundles;
    for (const fs::path& dir : {fs::path(MORVA_VST3_DIR), fs::path(MORVA_VST3_DIR) / "bad"})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".vst3")
                bundles.push_back(entry.path().string());
    // Guards against an empty or wrong folder, where the loop would pass without scanning
    // anything.
    ASSERT_GE(bundles.size(), 10u);
    for (const std::string& bundle : bundles) {
        const int32_t rc = mvVSTKit::RequestScan(bundle.c_str(), MP_SCAN, 3000);
        // kScanNoCache is not accepted: every path here is a proper bundle, so none may be refused
        // before the scanner runs.
        EXPECT_TRUE(rc == 0 || rc == -1) << bundle << ": " << rc;
        mv::MCMorvaComponentInfoList list;
        const int32_t read = mvVSTKit::ReadScanCaches(bundle.c_str(), list);
        // Checked both ways: a scan that worked must leave readable caches, and one that failed
        // must leave none.
        EXPECT_EQ(read == 0, rc == 0) << bundle << ": caches exactly when the scan worked";
        for (size_t i = 0; i < list.GetNumComponents(); ++i)
            EXPECT_NE(list.GetMorvaComponentInfo(i)->m_component_code, MCFourCC::kUnknown) << bundle;
    }
}

}  // namespace
