// The JSON-RPC channel against a child whose replies the test scripts byte
// for byte (replies the family's children never give), loaded through the
// real loader by a real proxy.

#include <string>

#include <gtest/gtest.h>

#include "hosting_test_support.h"

using namespace mvMorvaV14_0_83_84;
using hosting_test::OpenedChild;

namespace {

// Opens the scripted child afresh for each test and keeps pointers to its test entries. Those
// pointers lead into the loaded library, so they are usable only while `child` lives. A test sets
// the next reply with Script(), calls the proxy, then checks the return code, the out-values and
// what the child received.
class ScriptedChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        child = std::make_unique<OpenedChild>(SCRIPTED_CHILD_PATH);
        // create_rc starts at -1 and is set only after a successful load, so this one check covers
        // both steps.
        ASSERT_EQ(child->create_rc, 0);
        script = child->module->Sym<void(int32_t, const char*, size_t, bool)>("ChildTest_Script");
        calls = child->module->Sym<int32_t()>("ChildTest_Calls");
        lastRequest = child->module->Sym<size_t(char*, size_t)>("ChildTest_LastRequest");
        ASSERT_TRUE(script && calls && lastRequest);
    }
    void Script(int32_t rc, const std::string& reply, bool inMemObj = false)
    {
        // The size goes along explicitly, so an empty reply or one with zero bytes inside arrives
        // unchanged.
        script(rc, reply.data(), reply.size(), inMemObj);
    }
    std::string LastRequest()
    {
        std::string text(lastRequest(nullptr, 0) + 1, '\0');
        lastRequest(text.data(), text.size());
        text.resize(text.size() - 1);
        return text;
    }
    MCPluginInstanceProxy& Proxy() { return child->proxy; }

    std::unique_ptr<OpenedChild> child;
    void (*script)(int32_t, const char*, size_t, bool) = nullptr;
    int32_t (*calls)() = nullptr;
    size_t (*lastRequest)(char*, size_t) = nullptr;
};

TEST_F(ScriptedChannelTest, RequestsAreCompactSortedAndAlwaysCarryParams)
{
    Script(0, R"({"result":{}})");
    EXPECT_EQ(Proxy().CallMethod("SetCanControlDAWMixer"), 0);
    const std::string request = LastRequest();
    // The id's value is left open; only its place at the front is checked.
    EXPECT_EQ(request.rfind("{\"id\":", 0), 0u) << request;
    EXPECT_NE(request.find(R"(,"jsonrpc":"2.0","method":"SetCanControlDAWMixer","params":{}})"), std::string::npos)
        << request;
    // The qualified name calls the base class's version even where the proxy overrides it. The
    // arguments are playing, recording, cycle, start and end, but the keys come out sorted, so
    // loop_end_samples precedes loop_start_samples.
    EXPECT_EQ(Proxy().MCMorvaAPI3InstanceProxy::TransportChange(true, true, false, 10, 20), 0);
    EXPECT_NE(LastRequest().find(R"("params":{"cycle_active":false,"loop_end_samples":20,"loop_start_samples":10,)"
                                 R"("playing":true,"recording":true}})"),
              std::string::npos)
        << LastRequest();
}

// Each bad reply: rejected, the diagnostic printed, an error code returned,
// the out-value untouched.
TEST_F(ScriptedChannelTest, BadRepliesAreRejectedWithAnErrorCode)
{
    struct Case {
        const char* what;
        int32_t childCode;
        std::string reply;
        bool inMemObj;
        int32_t expected;
        const char* diagnostic;
    };
    // A reply that cannot be used gives -1 when the child returned 0, but the child's own code
    // when it is nonzero, as with -7. The deep nesting is too long for the reply buffer and so
    // travels in the memory object. The last row differs: its JSON is well formed, so nothing is
    // printed and the code stays 0, yet the result beside the error is ignored.
    const Case cases[] = {
        {"empty", 0, "", false, -1, "json::exception "},
        {"empty in both", 0, "", true, -1, "json::exception "},
        {"not JSON", 0, "{\"result\": {", false, -1, "json::exception "},
        {"wrong type", 0, R"({"result":{"active_setup":5}})", false, -1, "type must be string, but is number"},
        {"result not an object", 0, R"({"result":[1,2]})", false, -1, "json::exception "},
        {"not UTF-8", 0, "{\"result\":{\"active_setup\":\"\xff\xfe\"}}", false, -1, "json::exception "},
        {"bad reply, child's code", -7, "garbage", false, -7, "json::exception "},
        {"nested too deep", 0,
         R"({"result":{"active_setup":"B___"},"x":)" + std::string(60000, '[') + std::string(60000, ']') + "}", true,
         -1, "nested deeper than 512"},
        {"error with result", 0, R"({"result":{"active_setup":"B___"},"error":{"code":1,"message":"m"}})", false, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        Script(c.childCode, c.reply, c.inMemObj);
        // A recognisable start value, so that a partial or default write to the out-value would
        // show.
        MCFourCC setup(0x01020304u);
        testing::internal::CaptureStdout();
        const int32_t rc = Proxy().MCMorvaAPI3InstanceProxy::GetActiveSetupType(&setup);
        // Capture ends before the checks, so that their failure messages are not swallowed with
        // the output.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.expected) << c.what;
        EXPECT_EQ(setup.Code(), 0x01020304u) << c.what;
        if (c.diagnostic)
            EXPECT_NE(out.find(c.diagnostic), std::string::npos) << c.what << ": " << out;
        else
            EXPECT_TRUE(out.empty()) << c.what << ": " << out;
    }
}

TEST_F(ScriptedChannelTest, AReplyOfTheFullCapacityIsReadWhole)
{
    std::string reply = R"({"result":{"param_text":")";
    // The opening part has 25 characters and the closing quote and braces 3, so pad is 1023 - 25 -
    // 3 = 995. With a smaller buffer the child would cut off the final brace and the reply would
    // no longer parse.
    const size_t pad = 1023 - reply.size() - 3;
    reply += std::string(pad, 't') + "\"}}";
    ASSERT_EQ(reply.size(), 1023u);
    Script(0, reply);
    MCFixedString<1023> text;
    EXPECT_EQ(Proxy().MCMorvaAPI3InstanceProxy::GetParamValueString(0, text), 0);
    EXPECT_EQ(text.Length(), pad);

    // Too long for the buffer: the reply rides in the side memory object.
    Script(0, R"({"result":{"param_text":"side"}})", true);
    // The same text object is used again, so this also shows that the earlier 995 characters are
    // replaced.
    EXPECT_EQ(Proxy().MCMorvaAPI3InstanceProxy::GetParamValueString(0, text), 0);
    EXPECT_EQ(text, "side");
}

TEST_F(ScriptedChannelTest, RequestsThatCannotBeSentWholeAreNotSent)
{
    Script(0, R"({"result":{}})");
    // Compared as a difference, since opening the child may already have made calls.
    const int32_t before = calls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Proxy().SetTrackName(std::string(2000, 'n').c_str()), -1);
    EXPECT_EQ(Proxy().SetTrackName("\xff\xfe"), -1);  // not UTF-8
    EXPECT_EQ(Proxy().SetTrackName(nullptr), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The child is scripted to succeed, so the unchanged count shows that the proxy itself refused
    // all three names.
    EXPECT_EQ(calls(), before);
    EXPECT_NE(out.find("json::exception "), std::string::npos) << out;
    // A name of 900 characters still goes through, so the refusals above leave the channel
    // working.
    EXPECT_EQ(Proxy().SetTrackName(std::string(900, 'n').c_str()), 0);
    EXPECT_EQ(calls(), before + 1);
}

TEST_F(ScriptedChannelTest, TheMethodListIsReplacedOnlyByAnAcceptedAnswer)
{
    Script(0, R"({"result":{"func-names":["b","SetControllerValue","a"]}})");
    EXPECT_EQ(Proxy().LoadAPI3FunctionNames(), 0);
    ASSERT_EQ(Proxy().GetAPI3FunctionNames().size(), 3u);
    // It arrived second but is listed first, which agrees with byte order, where capital letters
    // come before small ones.
    EXPECT_EQ(Proxy().GetAPI3FunctionNames()[0], "SetControllerValue");
    EXPECT_TRUE(Proxy().IsAPI3FunctionSupported("a"));
    EXPECT_FALSE(Proxy().IsAPI3FunctionSupported("c"));

    testing::internal::CaptureStdout();
    // "x" is valid and comes before the bad entry, so a list filled in place would already contain
    // it; the check for "x" below catches that.
    Script(0, R"({"result":{"func-names":["x",7,"y"]}})");  // fails half-way
    EXPECT_EQ(Proxy().LoadAPI3FunctionNames(), -1);
    Script(-3, R"({"error":{"code":-3,"message":"no"}})");
    EXPECT_EQ(Proxy().LoadAPI3FunctionNames(), -3);
    testing::internal::GetCapturedStdout();
    // Both failures, the malformed list and the child's own error, must leave the three earlier
    // names in place.
    ASSERT_EQ(Proxy().GetAPI3FunctionNames().size(), 3u);
    EXPECT_TRUE(Proxy().IsAPI3FunctionSupported("b"));
    EXPECT_FALSE(Proxy().IsAPI3FunctionSupported("x"));

    Script(0, R"({"result":{}})");  // no "func-names": an empty list, no error
    EXPECT_EQ(Proxy().LoadAPI3FunctionNames(), 0);
    EXPECT_TRUE(Proxy().GetAPI3FunctionNames().empty());
}

TEST_F(ScriptedChannelTest, WrappersReadTheirResultsAsTold)
{
    Script(0, R"({"result":{"x":10,"y":20,"w":30,"h":40}})");
    double rect[4] = {};
    EXPECT_EQ(Proxy().GetGuiLimitRectByIndex("Primary", 0, rect), 0);
    // The rectangle comes back as y, x, y + h, x + w: 20, 10, 20 + 40 = 60 and 10 + 30 = 40.
    EXPECT_EQ(rect[0], 20);
    EXPECT_EQ(rect[1], 10);
    EXPECT_EQ(rect[2], 60);
    EXPECT_EQ(rect[3], 40);

    Script(0, R"({"result":{"sub_comps":["QHLS","abc","toolong"]}})");
    // The 1 already in the vector must survive, as results are appended. "abc" and "toolong" are
    // not four characters long; each becomes kUnknown and keeps its place instead of being
    // skipped.
    std::vector<uint32_t> codes{1};
    EXPECT_EQ(Proxy().GetPresetCompatibleSubComps(codes), 0);
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, MCFourCC("QHLS").Code(), MCFourCC::kUnknown, MCFourCC::kUnknown}));

    Script(-4, R"({"error":{"code":-4,"message":"no"}})");
    // Unlike the setup type above, this out-value is overwritten on failure: it goes from 0 to
    // -1.0.
    double state = 0;
    EXPECT_EQ(Proxy().ControlRealWorldToState(0, 1.0, &state), -4);
    EXPECT_EQ(state, -1.0);
    // These two return a value rather than a status, so the child's -4 is not passed on: a failed
    // lookup gives -1 and a failed set gives 0.
    EXPECT_EQ(Proxy().GetAutomationControlIndexByName("Gain"), -1);
    EXPECT_EQ(Proxy().SetControllerValueBuf(0, 1.0), 0u);
}

}  // namespace
