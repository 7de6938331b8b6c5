// The child instance proxy on the family's real children, loaded through the
// real loader: creation, routing, missing exports, host values, analytics
// and children that answer badly.

#include <unistd.h>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCCallBackCommon.h"
#include "hosting_test_support.h"
#include "platform/morvalib/MCBIClient.h"

using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildPath;
using hosting_test::OpenedChild;

namespace {

std::vector<Tessel::MCBIEvent> EventsNamed(const char* name)
{
    std::vector<Tessel::MCBIEvent> found;
    for (auto& e : Tessel::MCBIClient::GetSentEvents())
        if (e.m_name == name)
            found.push_back(e);
    return found;
}

// "<head><digits><tail>": the id of a request is the address of its call record.
bool MatchesWithId(const std::string& line, const std::string& head, const std::string& tail)
{
    // A line shorter than head simply compares unequal here, so no length check is needed.
    if (line.compare(0, head.size(), head) != 0)
        return false;
    size_t i = head.size();
    // The address is printed as a signed number and can be negative.
    if (i < line.size() && line[i] == '-')
        ++i;
    const size_t digits = i;
    // The cast matters because isdigit is undefined for negative char values.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    // Wants at least one digit and then exactly tail, so extra text after the request fails too.
    return i > digits && line.substr(i) == tail;
}

class InstanceProxyTest : public ::testing::Test {
protected:
    // Sent events are recorded for the whole process, not per proxy. Without this, the counts
    // would include events from earlier tests.
    void SetUp() override { Tessel::MCBIClient::ClearSentEvents(); }
};

TEST_F(InstanceProxyTest, CreationTalksToTheChildInOrderAndReportsOpenAndClose)
{
    std::vector<std::string> journal;
    {
        // The inner scope destroys the child, which is what sends close_plugin. The journal is
        // copied out before that, because the module cannot be asked afterwards.
        OpenedChild child(ChildPath("ChildFull"));
        ASSERT_EQ(child.load_rc, 0);
        ASSERT_EQ(child.create_rc, 0);
        EXPECT_TRUE(child.proxy.IsInstanceCreated());
        journal = child.module->Journal();

        // A second creation calls nobody and reports nothing.
        EXPECT_EQ(child.proxy.CreateInstance(), 0);
        EXPECT_EQ(child.module->Journal().size(), journal.size());
        ASSERT_EQ(EventsNamed("open_plugin").size(), 1u);

        const auto open = EventsNamed("open_plugin")[0];
        ASSERT_EQ(open.m_values.size(), 2u);
        EXPECT_EQ(open.m_values[0].m_name, "instance");
        MCFixedString<127> instance;
        // The instance is reported as the address of its algorithm, written in decimal.
        instance << static_cast<long long>(reinterpret_cast<intptr_t>(child.proxy.GetInstanceRecord()->m_algorithm));
        EXPECT_EQ(open.m_values[0].m_value, instance);
        EXPECT_EQ(open.m_values[1].m_name, "process_name");
        ASSERT_EQ(open.m_properties.size(), 4u);
        EXPECT_EQ(open.m_properties[0].m_name, "plugin_name");
        EXPECT_EQ(open.m_properties[1].m_name, "version");
        EXPECT_EQ(open.m_properties[2].m_name, "SubComp");
        EXPECT_EQ(open.m_properties[2].m_value, "\"CFul\"");
        EXPECT_EQ(open.m_properties[3].m_name, "guid");
        // Property values carry their own quotation marks, which is why SubComp is compared with
        // the quotes included.
        for (const auto& p : open.m_properties) {
            EXPECT_EQ(p.m_value[0], '"') << p.m_name.c_str();
            EXPECT_TRUE(p.m_value.EndsWith("\"")) << p.m_name.c_str();
        }
        EXPECT_TRUE(EventsNamed("close_plugin").empty());
    }
    // The first four entries have a fixed order: the instance is created, the child adds its own
    // functions, the method list is fetched, and only then is the client name set. Further entries
    // are allowed.
    ASSERT_GE(journal.size(), 4u);
    EXPECT_EQ(journal[0], "MP_CreateInstance");
    EXPECT_NE(journal[1].find("\"method\":\"AddPluginSpecificAPI3Functions\""), std::string::npos) << journal[1];
    EXPECT_NE(journal[2].find("\"method\":\"GetAllMorvaAPI3FunctionNames\""), std::string::npos) << journal[2];
    EXPECT_NE(journal[3].find("\"method\":\"SetPluginValue_c_str\""), std::string::npos) << journal[3];
    EXPECT_NE(journal[3].find("\"key\":\"BIClientName\""), std::string::npos) << journal[3];

    const auto close = EventsNamed("close_plugin");
    ASSERT_EQ(close.size(), 1u);
    EXPECT_TRUE(close[0].m_values.empty());
    EXPECT_TRUE(close[0].m_properties.empty());
}

// CreateInstance answers 0 even with nothing loaded, so success alone does not mean that an
// instance exists; IsInstanceCreated tells. Deleting still sends one close event, though no open
// event came before it.
TEST_F(InstanceProxyTest, DeleteWithoutInstanceStillReportsClose)
{
    MCPluginInstanceProxy proxy;
    EXPECT_EQ(proxy.CreateInstance(), 0);  // nothing loaded: nothing created
    EXPECT_FALSE(proxy.IsInstanceCreated());
    EXPECT_EQ(proxy.DeleteInstance(), 0);
    EXPECT_EQ(EventsNamed("close_plugin").size(), 1u);
    EXPECT_TRUE(EventsNamed("open_plugin").empty());
}

// ChildFull does not list SetControllerValue among its JSON-RPC methods, so the proxy calls the
// export. ChildAPI3Routed lists it and gets a JSON-RPC request instead.
TEST_F(InstanceProxyTest, SetControllerValueTakesTheRoadTheChildAnnounced)
{
    {
        OpenedChild child(ChildPath("ChildFull"));
        ASSERT_EQ(child.create_rc, 0);
        EXPECT_FALSE(child.proxy.IsAPI3FunctionSupported("SetControllerValue"));
        // Forgets the calls made during creation, leaving only the one under test.
        child.module->Clear();
        EXPECT_EQ(child.proxy.SetControllerValue(1, 0.25), 0);
        EXPECT_EQ(child.module->Journal(), std::vector<std::string>{"MP_SetControllerValue 1 0.25"});
    }
    {
        OpenedChild child(ChildPath("ChildAPI3Routed"));
        ASSERT_EQ(child.create_rc, 0);
        EXPECT_TRUE(child.proxy.IsAPI3FunctionSupported("SetControllerValue"));
        child.module->Clear();
        EXPECT_EQ(child.proxy.SetControllerValue(1, 0.25), 0);
        const auto journal = child.module->Journal();
        ASSERT_EQ(journal.size(), 1u);
        // The id changes from run to run, so the line is matched around it instead of being
        // compared whole.
        EXPECT_TRUE(MatchesWithId(journal[0], R"(MP_PluginAPI3 {"id":)",
                                  R"(,"jsonrpc":"2.0","method":"SetControllerValue",)"
                                  R"("params":{"control_index":1,"new_value":0.25}})"))
            << journal[0];
    }
}

// Makes three calls in the order of methods, so journal entry k must belong to method k. Both
// variants must also give real results: state leaves its starting -5.0 and the text is not empty.
TEST_F(InstanceProxyTest, OperationsWithBothRoadsFollowTheMethodList)
{
    struct Case {
        const char* variant;
        bool byJsonRpc;
    };
    const char* const methods[] = {"CopySetup", "GetControlState", "TranslateController"};
    for (const Case& c : {Case{"ChildFull", false}, Case{"ChildAPI3Routed", true}}) {
        OpenedChild child(ChildPath(c.variant));
        ASSERT_EQ(child.create_rc, 0) << c.variant;
        child.module->Clear();
        double state = -5.0;
        MCFixedString<63> text;
        EXPECT_EQ(child.proxy.CopySetup(), 0) << c.variant;
        EXPECT_EQ(child.proxy.GetControlState(1, &state), 0) << c.variant;
        EXPECT_EQ(child.proxy.TranslateController(0, 0.5, text), 0) << c.variant;
        EXPECT_NE(state, -5.0) << c.variant;
        EXPECT_FALSE(text.IsEmpty()) << c.variant;
        const auto journal = child.module->Journal();
        ASSERT_EQ(journal.size(), 3u) << c.variant;
        for (size_t k = 0; k < 3; ++k) {
            const std::string expected =
                c.byJsonRpc ? std::string("\"method\":\"") + methods[k] + "\"" : std::string("MP_") + methods[k];
            EXPECT_NE(journal[k].find(expected), std::string::npos) << journal[k];
            // rfind with position 0 asks whether the entry starts with the JSON-RPC export. That
            // must be true for the routed child and false for the other.
            EXPECT_EQ(journal[k].rfind("MP_PluginAPI3", 0) == 0, c.byJsonRpc) << journal[k];
        }
    }
}

// A missing export answers -25 and leaves the caller's buffer alone. IsInstanceCreated also
// depends on the last result code, so false after a failed call does not mean that the instance is
// gone: the next SetControllerValue still works.
TEST_F(InstanceProxyTest, MissingExportsAnswerNotOfferedAndTheProxyStaysUsable)
{
    OpenedChild child(ChildPath("ChildMinimal"));
    ASSERT_EQ(child.create_rc, 0);
    float out[2] = {7.0f, 7.0f};
    const float freqs[2] = {100.0f, 1000.0f};
    EXPECT_EQ(child.proxy.GetEqCurveData(freqs, 2, out), -25);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(child.proxy.CreateGUI(), -25);
    EXPECT_FALSE(child.proxy.IsGUICreated());
    // The failed GUI is the last result code until something succeeds again.
    EXPECT_FALSE(child.proxy.IsInstanceCreated());
    EXPECT_EQ(child.proxy.SetControllerValue(0, 0.5), 0);
    EXPECT_EQ(child.proxy.InitGUI(false), 0);
    EXPECT_TRUE(child.proxy.IsInstanceCreated());
}

TEST_F(InstanceProxyTest, WithoutAHostTheChainerAnswersTheHostValues)
{
    OpenedChild child(ChildPath("ChildFull"));
    ASSERT_EQ(child.create_rc, 0);
    // Before InitAlgToHardware there is no callback to ask, so the answer is -1. Afterwards the
    // values are the defaults of a callback object without a host: 11, 3 and 2.
    EXPECT_EQ(child.proxy.GetHostValue100(), -1);
    MCCallBackCommon callback;  // no host callback of its own
    EXPECT_EQ(child.proxy.InitAlgToHardware(DispatchSelector, reinterpret_cast<int64_t>(&callback), 48000), 0);
    EXPECT_EQ(child.proxy.GetHostValue100(), 11);
    EXPECT_EQ(child.proxy.GetHostValue103(), 3);
    EXPECT_EQ(child.proxy.GetHostValue105(), 2);
}

// The fallback passed in each call differs from what the child would answer, so the source of a
// result is clear. Reading "gain" gives the stored 0.75 and not 2.5.
TEST_F(InstanceProxyTest, TypedGettersGiveTheDefaultUnlessTheChildAnswers)
{
    OpenedChild child(ChildPath("ChildFull"));
    ASSERT_EQ(child.create_rc, 0);
    EXPECT_EQ(child.proxy.GetPluginValue_int32_t("unknown", 17), 17);
    EXPECT_DOUBLE_EQ(child.proxy.GetPluginValue_double("unknown", 2.5), 2.5);
    EXPECT_EQ(child.proxy.SetPluginValue_double("gain", 0.75), 0);
    EXPECT_DOUBLE_EQ(child.proxy.GetPluginValue_double("gain", 2.5), 0.75);
    EXPECT_EQ(child.proxy.GetPluginValue_int32_t("samplerate:max", 0), 96000);
}

// A return code of zero does not prove that the child wrote a value. Each fallback here is nonzero
// or true, so a getter that trusted the code and returned a cleared variable would fail.
TEST(InstanceProxyScripted, AGetterWhoseChildAnswersZeroWithoutWritingGivesTheDefault)
{
    OpenedChild child(SCRIPTED_CHILD_PATH);
    ASSERT_EQ(child.create_rc, 0);
    EXPECT_EQ(child.proxy.GetPluginValue_int32_t("k", -3), -3);
    EXPECT_EQ(child.proxy.GetPluginValue_uint64_t("k", 42u), 42u);
    EXPECT_TRUE(child.proxy.GetPluginValue_bool("k", true));
    EXPECT_DOUBLE_EQ(child.proxy.GetPluginValue_double("k", 1.5), 1.5);
}

// Each way a child can answer badly: the caller keeps running, and gets an
// error code rather than success.
TEST_F(InstanceProxyTest, BadAnswersOfTheChildComeBackAsErrorCodes)
{
    struct Case {
        const char* mode;
        int32_t expected;
        bool diagnostic;
    };
    // An error reply hands the child's own code through; -32603 is the JSON-RPC code for an
    // internal error. A reply that cannot be parsed becomes -1. The last two modes are legal, so
    // they expect 0 from the setter.
    const Case cases[] = {
        {"error", -32603, false},
        {"invalid_json", -1, true},
        {"exact_capacity", 0, false},  // legal: 1023 characters, read whole
        {"overlong", 0, false},        // legal: the reply rides in the side memory object
    };
    OpenedChild child(ChildPath("ChildAPI3Routed"));
    ASSERT_EQ(child.create_rc, 0);
    for (const Case& c : cases) {
        child.module->SetBehaviour("api3_reply", c.mode);
        // The diagnostic is printed to standard output, so it has to be captured to be checked.
        testing::internal::CaptureStdout();
        // A known value, so that a write by a failing getter would be noticed.
        MCFourCC setup(0x11223344u);
        // The setter needs only a success, while the getter needs a field in the result. The same
        // legal reply therefore gives 0 here and -1 below.
        const int32_t setRc = child.proxy.SetControllerValue(0, 0.5);
        const int32_t getRc = child.proxy.GetActiveSetupType(&setup);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(setRc, c.expected) << c.mode;
        if (c.expected != 0)
            EXPECT_EQ(getRc, c.expected) << c.mode;
        else
            EXPECT_EQ(getRc, -1) << c.mode;  // a result without "active_setup" is rejected
        EXPECT_EQ(setup.Code(), 0x11223344u) << c.mode;
        // Text is expected for unparsable JSON, and for the two legal modes too, where the getter
        // rejects the result. A well-formed error reply prints none.
        EXPECT_EQ(out.find("json::exception ") != std::string::npos, c.diagnostic || c.expected == 0) << c.mode;
    }
    child.module->SetBehaviour("api3_reply", "");
    MCFourCC setup;
    // The bad replies left nothing behind in the proxy: the same call now succeeds and writes the
    // value.
    EXPECT_EQ(child.proxy.GetActiveSetupType(&setup), 0);
    EXPECT_EQ(setup.Code(), MCFourCC("A___").Code());
}

TEST_F(InstanceProxyTest, AFailedReloadOfTheMethodListKeepsTheOldList)
{
    OpenedChild child(ChildPath("ChildAPI3Routed"));
    ASSERT_EQ(child.create_rc, 0);
    const auto before = child.proxy.GetAPI3FunctionNames();
    ASSERT_TRUE(std::is_sorted(before.begin(), before.end()));
    for (const char* mode : {"error", "invalid_json"}) {
        child.module->SetBehaviour("api3_reply", mode);
        // Keeps the diagnostic for invalid JSON out of the test output; the text itself is not
        // checked here.
        testing::internal::CaptureStdout();
        EXPECT_NE(child.proxy.LoadAPI3FunctionNames(), 0) << mode;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(child.proxy.GetAPI3FunctionNames().size(), before.size()) << mode;
        EXPECT_TRUE(child.proxy.IsAPI3FunctionSupported("SetControllerValue")) << mode;
    }
}

TEST_F(InstanceProxyTest, AChildWithoutJsonRpcAnswersNotSupported)
{
    // With an empty method list SetTrackName has no way to the child and answers -25, while an
    // operation that has an export still works.
    OpenedChild child(ChildPath("ChildNoAPI3"));
    ASSERT_EQ(child.create_rc, 0);
    EXPECT_TRUE(child.proxy.GetAPI3FunctionNames().empty());
    EXPECT_EQ(child.proxy.SetTrackName("Vocals"), -25);
    EXPECT_EQ(child.proxy.SetControllerValue(0, 0.5), 0);  // by the export
}

TEST(InstanceProxyProduct, TheProductHostedAsAChildAnswersPing)
{
    namespace fs = std::filesystem;
    const fs::path built = PRODUCT_MODULE_PATH;
    // The product module may not have been built, which is a reason to skip and not to fail.
    if (!fs::exists(built))
        GTEST_SKIP() << "the product module is not built: " << built;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/morva-host-product-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::copy_file(built, root / "Corvane3.so");
    if (fs::exists(built.parent_path() / "Corvane3.res"))
        fs::copy(built.parent_path() / "Corvane3.res", root / "Corvane3.res", fs::copy_options::recursive);
    {
        // Set before the module is loaded, so that home, cache and plugin paths all lie in the
        // temporary directory that is removed at the end.
        setenv("MORVA_HOME", (root / "home").c_str(), 1);
        setenv("MORVA_CACHE", (root / "cache").c_str(), 1);
        setenv("MORVA_PLUGINS", (root / "Plugins").c_str(), 1);
        // Passing false leaves the instance uncreated, which gives the next line the chance to set
        // the component code before CreateInstance.
        OpenedChild child((root / "Corvane3.so").string(), false);
        child.proxy.GetComponentInfo()->m_component_code = MCFourCC("QHLS");
        ASSERT_EQ(child.load_rc, 0);
        EXPECT_EQ(child.proxy.CreateInstance(), 0);
        EXPECT_EQ(child.proxy.CallMethod("Ping"), 0);
    }
    // Runs after the scope above has destroyed the child, so the module's files are no longer in
    // use by it.
    fs::remove_all(root);
}

}  // namespace

// A child that claims billions of controls is asked about a bounded number.
TEST_F(InstanceProxyTest, AClaimedControlCountIsCapped)
{
    OpenedChild child(ChildPath("ChildFull"));
    ASSERT_EQ(child.create_rc, 0);
    // The largest uint32_t value. Without a limit the proxy would ask for more than four billion
    // records; only the size of the result is checked, not the return code.
    child.module->SetBehaviour("count:aCon", "4294967295");
    std::vector<SControlInfoRecord> records;
    child.proxy.GetControlInfoRecords(records);
    EXPECT_LE(records.size(), size_t{MCPluginInstanceProxy::kMaxControlInfoRecords});
    child.module->SetBehaviour("count:aCon", "");
}
