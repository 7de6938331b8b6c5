// The JSON-RPC request object (reply writing into the buffer or the memory
// object) and the framework handlers over a real algorithm.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MorvaAPI3Internal.h"
#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;
using Request = MCMorvaAPI3_PluginSide_RequestAndResponse;
using json = nlohmann::json;

namespace {

// The id in kPing is a number, and the reply echoes it. The expected text has its keys in
// alphabetical order, since nlohmann::json keeps the members of an object sorted, so the tests can
// compare whole strings.
constexpr const char* kPing = R"({"method":"Ping","id":7})";
constexpr const char* kPingReply = R"({"id":7,"method":"Ping","result":{"ping":"pong"}})";

// A reply buffer with guard bytes after its capacity.
struct Call {
    // The buffer is the capacity plus 16 guard bytes, filled with '#' so that an untouched byte
    // can be told from a written one. params points into this object's own vector and at the
    // caller's request text, so the text must outlive the Call, and helpers take the Call by
    // reference.
    explicit Call(const char* request, uint32_t capacity) : storage(capacity + 16, '#')
    {
        params.m_request_c_str = request;
        params.m_reply_c_str = storage.data();
        params.m_reply_capacity = capacity;
    }
    // Reads up to the first NUL, so it suits calls where a reply was written into the buffer. With
    // capacity 0 nothing is written, and the test looks at storage and MemObj() instead.
    std::string Reply() const { return std::string(storage.data()); }
    std::string MemObj() const
    {
        return std::string(reinterpret_cast<const char*>(params.m_mem_obj.Data()), params.m_mem_obj.Size());
    }
    // Looks from m_reply_capacity to the end of storage, so a write even one byte past the
    // capacity shows. The capacity in params must stay as the constructor set it.
    bool GuardsIntact() const
    {
        for (size_t i = params.m_reply_capacity; i < storage.size(); ++i)
            if (storage[i] != '#')
                return false;
        return true;
    }
    API3CallParams params;
    std::vector<char> storage;
};

// The result is only filled in here; the reply text goes out when request is destroyed at the
// closing brace. That is why callers look at the Call after this function, and why other tests
// give their Request a block of its own.
void AnswerPing(Call& call)
{
    Request request(&call.params);
    request.ParseRequest();
    request.GetResult()["ping"] = "pong";
}

TEST(API3Reply, FitsExactlyOrGoesIntoTheMemoryObject)
{
    // The ping reply is 49 characters long, so the capacities tried below are 50, 89, 49 and 30.
    // The first two hold the text and its NUL, the third lacks room for the NUL alone, and the
    // last is far too short.
    const uint32_t length = static_cast<uint32_t>(std::strlen(kPingReply));
    {
        Call call(kPing, length + 1);  // the text and its NUL
        AnswerPing(call);
        EXPECT_EQ(call.params.m_result, 0);
        EXPECT_EQ(call.Reply(), kPingReply);
        EXPECT_TRUE(call.params.m_mem_obj.IsEmpty());
        EXPECT_TRUE(call.GuardsIntact());
    }
    {
        Call call(kPing, length + 40);
        AnswerPing(call);
        EXPECT_EQ(call.Reply(), kPingReply);
        for (uint32_t i = length; i < length + 40; ++i)
            EXPECT_EQ(call.storage[i], '\0') << "the rest of the buffer is zeroed";
    }
    {
        Call call(kPing, length);  // one byte short: the whole text goes to the memory object
        AnswerPing(call);
        EXPECT_EQ(call.params.m_result, 0);
        // A reply that moves to the memory object leaves an empty string in the buffer, not a cut
        // piece of JSON. m_result is 0 in both cases, so the empty buffer is what tells a caller
        // where to look.
        EXPECT_EQ(call.Reply(), "");
        EXPECT_EQ(call.MemObj(), kPingReply);
        EXPECT_TRUE(call.GuardsIntact());
    }
    {
        Call call(kPing, 30);
        // Text already in the memory object is not overwritten, so the reply has no second place
        // to go. At capacity 30 the buffer then holds 29 characters and a NUL at index 29, which
        // is not complete JSON.
        call.params.m_mem_obj.AssignText("taken");
        AnswerPing(call);
        EXPECT_EQ(call.params.m_result, Request::kReplyDoesNotFit);
        EXPECT_EQ(call.MemObj(), "taken");
        EXPECT_EQ(call.Reply().size(), 29u) << "cut to the capacity, NUL inside it";
        EXPECT_EQ(call.storage[29], '\0');
        EXPECT_TRUE(call.GuardsIntact());
    }
    // The 500-character blob cannot fit into 400 bytes either, but a short error object can, so
    // here the buffer gets JSON that parses, with an error in place of the result.
    Call big(kPing, 400);
    big.params.m_mem_obj.AssignText("taken");
    {
        Request request(&big.params);
        request.ParseRequest();
        request.GetResult()["blob"] = std::string(500, 'x');
    }
    EXPECT_EQ(big.params.m_result, Request::kReplyDoesNotFit);
    const json reply = json::parse(big.Reply());
    EXPECT_EQ(reply["error"]["message"], Request::kReplyDoesNotFitText);
    // count() is used because operator[] on a const json requires the key to exist.
    EXPECT_EQ(reply.count("result"), 0u);
    EXPECT_TRUE(big.GuardsIntact());
}

TEST(API3Reply, ErrorRepliesCarryCodeAndMessage)
{
    Call call(R"({"method":"Nope","id":"a"})", 256);
    {
        Request request(&call.params);
        request.ParseRequest();
        // Code 0 is not an error: m_result stays 0 and the message is dropped, so the next call
        // sets the only error the reply carries.
        request.SetError(0, "ignored");
        EXPECT_EQ(call.params.m_result, 0);
        request.SetError(-32601, "method Nope is not implemented");
    }
    EXPECT_EQ(call.params.m_result, -32601);
    // The id comes back with the type it had in the request, here a string, and an error reply has
    // no result member.
    EXPECT_EQ(call.Reply(),
              R"({"error":{"code":-32601,"message":"method Nope is not implemented"},"id":"a","method":"Nope"})");

    Call none(R"({"id":1})", 256);
    {
        Request request(&none.params);
        request.ParseRequest();
        // A missing method does not make ParseRequest() throw. The name reads as "unknown", but
        // that word stays out of the reply, where method is null or absent; operator[] on a
        // non-const json gives null for both.
        EXPECT_STREQ(request.GetMethodName().c_str(), "unknown");
        request.SetError(-32601, "x");
    }
    EXPECT_EQ(json::parse(none.Reply())["method"], nullptr);

    // Held in a named string because Call points into it. GetMethodName() stops at 63 characters
    // while the reply repeats all 70 from the request, so the getter's text must not be taken for
    // the full name.
    const std::string longRequest = "{\"method\":\"" + std::string(70, 'm') + "\"}";
    Call longName(longRequest.c_str(), 512);
    {
        Request request(&longName.params);
        request.ParseRequest();
        EXPECT_EQ(request.GetMethodName().Length(), 63u);
    }
    EXPECT_EQ(json::parse(longName.Reply())["method"], std::string(70, 'm'));
}

TEST(API3Reply, TextThatIsNotUTF8NeverThrows)
{
    // A raw 0xFF byte inside a JSON string, and a message cut inside a
    // two-byte character.
    const std::string request = "{\"method\":\"bad\xFF\xFEname\",\"id\":1}";
    Call call(request.c_str(), 256);
    EXPECT_NO_THROW({
        Request r(&call.params);
        try {
            // Invalid UTF-8 may make the parser throw, and the inner catch then sets an error, as
            // Run() does further down. Either way the reply has to be non-empty, valid JSON.
            r.ParseRequest();
        } catch (const json::exception&) {
            r.SetError(-32700, "failed to parse request json");
        }
    });
    EXPECT_FALSE(call.Reply().empty());
    EXPECT_TRUE(json::accept(call.Reply()));

    Call cut(kPing, 256);
    // By default dump() of nlohmann::json throws on invalid UTF-8. The reply is written while r is
    // destroyed, where an escaping exception would end the program, so bad bytes have to be
    // replaced: the lone C3 becomes EF BF BD, which is U+FFFD. Setting the error also drops the
    // result text filled in before it.
    EXPECT_NO_THROW({
        Request r(&cut.params);
        r.ParseRequest();
        r.GetResult()["text"] = std::string("caf\xC3", 4);
        r.SetError(-1, "cut \xC3");
    });
    const json reply = json::parse(cut.Reply());
    EXPECT_EQ(reply["error"]["message"], "cut \xEF\xBF\xBD");
    EXPECT_EQ(reply.count("result"), 0u);
}

TEST(API3Reply, UnusableRecordsAreParseErrorsWithoutWriting)
{
    // Follows the path of a refused request: ParseRequest() throws, and SetError() must still work
    // on the same object. The reply is written as r leaves the lambda, so callers can check it
    // right afterwards.
    auto throwsParse = [](Call& call) {
        Request r(&call.params);
        EXPECT_THROW(r.ParseRequest(), json::exception);
        r.SetError(-32700, "failed to parse request json");
    };
    Call nullRequest(nullptr, 128);
    throwsParse(nullRequest);
    EXPECT_EQ(json::parse(nullRequest.Reply())["error"]["code"], -32700);

    // Capacity 0 is no refusal: the reply goes into the memory object alone.
    Call zero(kPing, 0);
    AnswerPing(zero);
    EXPECT_EQ(zero.params.m_result, 0);
    EXPECT_EQ(zero.MemObj(), kPingReply);
    EXPECT_EQ(zero.storage[0], '#') << "capacity 0: nothing written";

    // The request is good, but a null buffer with a capacity of 64 is refused, unlike capacity 0
    // above. Reply() is not checked, as params no longer points to storage.
    Call nullBuffer(kPing, 64);
    nullBuffer.params.m_reply_c_str = nullptr;
    throwsParse(nullBuffer);

    // Each text fails differently: no JSON, an array instead of an object, a method that is a
    // number, one that is null, and no text at all. A null method is refused although a missing
    // one is accepted. The expected reply has neither id nor method.
    for (const char* text : {"not json", "[1,2]", R"({"method":5})", R"({"method":null})", ""}) {
        Call call(text, 128);
        throwsParse(call);
        EXPECT_EQ(call.Reply(), R"({"error":{"code":-32700,"message":"failed to parse request json"}})") << text;
    }
    // With no params record there is nowhere to put a code or a reply, yet SetError() and the
    // destructor have to cope.
    EXPECT_NO_THROW({
        Request r(nullptr);
        r.SetError(-1, "x");
    });
}

// --- handlers ---

class API3Alg : public cALGORITHM {
public:
    // The order of the AddParam() calls fixes the indexes used in the tests: 0 is Gain, linear
    // from 0 to 10, and 1 is Mode, a toggle with the three states 0 to 2.
    API3Alg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM gain;
        gain.m_name = "Gain";
        gain.SetScaleLin(0.0, 10.0);
        AddParam(gain);
        sCONTROL_PARAM mode;
        mode.m_name = "Mode";
        mode.SetScaleToggle(3);
        AddParam(mode);
    }

protected:
    // Makes no buffers, so SetControllerValueBuf has a null chain to report.
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

class API3Handlers : public ::testing::Test {
protected:
    // m_alg is declared before m_instance and so outlives it. googletest builds a new fixture for
    // each test, so a test may clear this pointer without touching the others.
    void SetUp() override { m_instance.m_algorithm = &m_alg; }

    // Runs one handler as the entry does; the reply as JSON.
    json Run(MorvaAPI3Handler handler, const json& request, void* data = nullptr, uint32_t size = 0)
    {
        // Kept in a local because Call points into it. The handler is picked by the argument and
        // not by the method text, which is why many requests below just say "x".
        const std::string text = request.dump();
        Call call(text.c_str(), 4096);
        call.params.m_instance = &m_instance;
        call.params.m_data_ptr = data;
        call.params.m_data_size = size;
        {
            Request r(&call.params);
            try {
                r.ParseRequest();
                handler(r);
            } catch (const json::exception&) {
                // A handler that misses a parameter or finds one of the wrong type lets a
                // json::exception out. It ends here with the same code as text that does not
                // parse.
                r.SetError(-32700, "failed to parse request json");
            }
            // Read while r is alive, so this is the handler's own code and not one set while the
            // reply is written, such as kReplyDoesNotFit. The memory object and the reply text are
            // read after the block, once r has written them.
            m_result = call.params.m_result;
        }
        m_mem = call.MemObj();
        return json::parse(call.Reply());
    }

    API3Alg m_alg;
    PluginInstance m_instance;
    int32_t m_result = 0;
    std::string m_mem;
};

TEST_F(API3Handlers, ControlsByIndexAndName)
{
    // nlohmann::json turns a braced list into an object when every element is a pair that starts
    // with a string, so these nested braces are objects. The state runs from 0 to 1000 over the
    // parameter's range: 2.5 is a quarter of 0 to 10, hence 250.
    json reply = Run(MorvaAPI3Internal::ControlRealWorldToState,
                     {{"method", "ControlRealWorldToState"}, {"params", {{"control_index", 0}, {"readworld", 2.5}}}});
    EXPECT_EQ(m_result, 0);
    EXPECT_DOUBLE_EQ(reply["result"]["state"].get<double>(), 250.0);

    reply = Run(MorvaAPI3Internal::ControlRealWorldToState,
                {{"method", "ControlRealWorldToState"}, {"params", {{"control_index", 9}, {"readworld", 1}}}});
    EXPECT_EQ(m_result, cALGORITHM::kParamOutOfRange);

    reply = Run(MorvaAPI3Internal::ControlRealWorldToState, {{"method", "ControlRealWorldToState"}});
    EXPECT_EQ(m_result, -32700) << "required params missing";

    reply = Run(MorvaAPI3Internal::GetAutomationControlIndexByName,
                {{"method", "x"}, {"params", {{"control_name", "Mode"}}}});
    EXPECT_EQ(reply["result"]["control_index"], 1);
    Run(MorvaAPI3Internal::GetAutomationControlIndexByName, {{"method", "x"}, {"params", {{"control_name", "No"}}}});
    EXPECT_LT(m_result, 0);

    // Mode has three states, so the one after 2 is 0 again.
    reply = Run(MorvaAPI3Internal::GetNextToggleState,
                {{"method", "x"}, {"params", {{"param_index", 1}, {"current_toggle_state", 2}}}});
    EXPECT_EQ(reply["result"]["next_toggle_state"], 0);
    Run(MorvaAPI3Internal::GetNextToggleState,
        {{"method", "x"}, {"params", {{"param_index", 0}, {"current_toggle_state", 0}}}});
    EXPECT_LT(m_result, 0) << "not a toggle";

    // Starts at 1 so that a 0 afterwards proves the handler wrote the slot. The new value is a
    // state, not a real-world figure: 800 stands for 8.0 on Gain. The slot must hold eight bytes,
    // so the second call, which offers 4, is refused.
    uint64_t chain = 1;
    Run(MorvaAPI3Internal::SetControllerValueBuf,
        {{"method", "x"}, {"params", {{"control_index", 0}, {"new_value", 800.0}}}}, &chain, sizeof chain);
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(chain, 0u) << "this algorithm's change makes no buffers";
    EXPECT_DOUBLE_EQ(m_alg.GetParamState(0), 800.0);
    Run(MorvaAPI3Internal::SetControllerValueBuf,
        {{"method", "x"}, {"params", {{"control_index", 0}, {"new_value", 1.0}}}}, &chain, 4);
    EXPECT_EQ(m_result, MorvaAPI3Internal::kAPI3BadData) << "data slot too small";
}

TEST_F(API3Handlers, PluginValuesAndHostState)
{
    Run(MorvaAPI3Internal::SetPluginValue_bool, {{"method", "x"}, {"params", {{"key", "k"}, {"value", true}}}});
    // The fallback is false, so true can only come from the stored value.
    EXPECT_TRUE(m_alg.GetPluginValue_bool("k", false));
    Run(MorvaAPI3Internal::SetPluginValue_c_str, {{"method", "x"}, {"params", {{"key", "s"}, {"value", "text"}}}});
    json reply = Run(MorvaAPI3Internal::GetPluginValue_c_str, {{"method", "x"}, {"params", {{"key", "s"}}}});
    EXPECT_EQ(reply["result"]["value"], "text");
    Run(MorvaAPI3Internal::SetPluginValue_bool, {{"method", "x"}, {"params", {{"key", "k"}, {"value", "yes"}}}});
    EXPECT_EQ(m_result, -32700) << "a value of the wrong type";

    double value = 2.5;  // the default travels in the slot
    // Nothing is stored under this key, so the slot must keep the 2.5 it came with; further down
    // the stored 0.125 replaces it. Both numbers are exact in binary, so a plain EXPECT_EQ is
    // enough.
    Run(MorvaAPI3Internal::GetPluginValue_double, {{"method", "x"}, {"params", {{"key", "none"}}}}, &value,
        sizeof value);
    EXPECT_EQ(value, 2.5);
    Run(MorvaAPI3Internal::SetPluginValue_double, {{"method", "x"}, {"params", {{"key", "d"}, {"value", 0.125}}}});
    Run(MorvaAPI3Internal::GetPluginValue_double, {{"method", "x"}, {"params", {{"key", "d"}}}}, &value, sizeof value);
    EXPECT_EQ(value, 0.125);

    Run(MorvaAPI3Internal::TransportChange, {{"method", "x"}, {"params", {{"playing", true}}}});
    EXPECT_TRUE(m_alg.IsPlaying());
    Run(MorvaAPI3Internal::SetTrackName, {{"method", "x"}, {"params", {{"track_name", "Vox"}}}});
    EXPECT_STREQ(m_alg.GetHostState().m_track_name.c_str(), "Vox");

    reply = Run(MorvaAPI3Internal::PreparePresetChunkHack, {{"method", "x"}});
    EXPECT_EQ(m_result, 0);
    // rfind() from position 0 can match only at the start, so this is a prefix test. The chunk
    // travels in the memory object while the JSON reply still goes into the buffer.
    EXPECT_EQ(m_mem.rfind("<MorvaAlgChunk", 0), 0u);
}

TEST_F(API3Handlers, GUIMethodsNeedTheGUIAndTheAlgorithm)
{
    MURect<short> rect;
    // The request names no GUI, and the message shows that "Primary" is then the one looked for.
    // The rectangle comes back through the data slot, not in the JSON.
    json reply = Run(MorvaAPI3Internal::GetViewRect, {{"method", "GetViewRect"}}, &rect, sizeof rect);
    EXPECT_EQ(m_result, MorvaAPI3Internal::kAPI3NoGUI);
    EXPECT_EQ(reply["error"]["message"], "no GUI named Primary");

    auto* gui = new X_CStandardGUI_SubViews(nullptr, "Primary");
    gui->SetViewRect(MURect<short>(0, 0, 300, 400));
    m_alg.SetGUIPointer("Primary", gui);
    Run(MorvaAPI3Internal::GetViewRect, {{"method", "GetViewRect"}}, &rect, sizeof rect);
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(rect, MURect<short>(0, 0, 300, 400));
    reply = Run(MorvaAPI3Internal::GetGuiLimitRectByIndex,
                {{"method", "x"}, {"params", {{"gui_name", "Primary"}, {"limit_rect_index", 0}}}});
    // The third number of the rectangle comes back as h and the fourth as w, so MURect takes the
    // vertical extent before the horizontal one: 300 high, 400 wide.
    EXPECT_EQ(reply["result"], (json{{"h", 300.0}, {"w", 400.0}, {"x", 0.0}, {"y", 0.0}}));
    Run(MorvaAPI3Internal::UpdateDPIScalingFactor, {{"method", "x"}, {"params", {{"ScalingFactor", 2.0}}}});
    EXPECT_FLOAT_EQ(gui->GetScalingFactor(), 2.0f);

    reply = Run(MorvaAPI3Internal::FileDrop, {{"method", "FileDrop"}});
    EXPECT_EQ(m_result, kNotOffered);
    EXPECT_EQ(reply["error"]["message"], "FileDrop is not supported by this plug-in");

    // Cleared last, since the calls above need the algorithm. The handler must now report that it
    // is gone and not use the null pointer.
    m_instance.m_algorithm = nullptr;
    Run(MorvaAPI3Internal::GetDAEFlags, {{"method", "GetDAEFlags"}});
    EXPECT_EQ(m_result, MorvaAPI3Internal::kAPI3NoAlgorithm);
}

}  // namespace
