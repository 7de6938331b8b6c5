// MP_PluginAPI3 of the real Corvane3.so: the exact replies, the bounds of the
// reply buffer, the side memory object and the handles it refuses.

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/entry/EntryTestHost.h"

using namespace mvMorvaV14_0_83_84;
using EntryTest::ProductHost;
using nlohmann::json;

namespace {

constexpr char kGuard = '\x5A';
constexpr size_t kGuardBytes = 32;

class EntryAPI3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Loaded());
        ASSERT_EQ(host.E().MP_CreateInstance(host.Instance()), 0);
    }

    struct Answer {
        int32_t rc = 0;
        int32_t recordResult = 0;
        std::string reply;        // the buffer up to its NUL
        std::string memObj;       // the side memory object
        bool terminated = false;  // a NUL inside the capacity
        bool guardIntact = true;  // nothing written past the capacity
    };

    Answer Call(const char* request, uint32_t capacity = 4096, PluginInstance* instance = nullptr,
                bool useDefaultInstance = true, const char* memObjBefore = nullptr)
    {
        std::vector<char> buffer(capacity + kGuardBytes, kGuard);
        API3CallParams call;
        call.m_instance = useDefaultInstance ? &host.Instance() : instance;
        call.m_request_c_str = request;
        call.m_reply_c_str = buffer.data();
        call.m_reply_capacity = capacity;
        if (memObjBefore != nullptr)
            call.m_mem_obj.AssignText(memObjBefore);
        Answer a;
        a.rc = host.E().MP_PluginAPI3(&call);
        a.recordResult = call.m_result;
        a.terminated = std::memchr(buffer.data(), '\0', capacity) != nullptr;
        if (a.terminated)
            a.reply = buffer.data();
        for (size_t i = capacity; i < buffer.size(); ++i)
            a.guardIntact = a.guardIntact && buffer[i] == kGuard;
        a.memObj.assign(reinterpret_cast<const char*>(call.m_mem_obj.Data()), call.m_mem_obj.Size());
        return a;
    }

    ProductHost host;
};

TEST_F(EntryAPI3, RepliesAnswerExactly)
{
    const std::string longName(70, 'x');
    const std::string longRequest = R"({"method":")" + longName + R"(","id":1})";
    struct Case {
        std::string request;
        int32_t rc;
        std::string reply;
    } cases[] = {
        {R"({"method":"Ping","id":7})", 0, R"({"id":7,"method":"Ping","result":{"ping":"pong"}})"},
        {R"({"method":"NoSuchMethod","id":"a"})", -32601,
         R"({"error":{"code":-32601,"message":"method NoSuchMethod is not implemented"},"id":"a","method":"NoSuchMethod"})"},
        {R"({"id":[1,2]})", -32601,
         R"({"error":{"code":-32601,"message":"method unknown is not implemented"},"id":[1,2],"method":null})"},
        {R"({"method":"unknown","id":2})", -32601,
         R"({"error":{"code":-32601,"message":"method unknown is not implemented"},"id":2,"method":"unknown"})"},
        {"not json", -32700, R"({"error":{"code":-32700,"message":"failed to parse request json"}})"},
        {"[1,2]", -32700, R"({"error":{"code":-32700,"message":"failed to parse request json"}})"},
        {R"({"method":5})", -32700, R"({"error":{"code":-32700,"message":"failed to parse request json"}})"},
        {R"({"method":"TranslateTextToControlState","id":3})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":3,"method":"TranslateTextToControlState"})"},
        {R"({"method":"TranslateTextToControlState","params":[1],"id":3})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":3,"method":"TranslateTextToControlState"})"},
        {R"({"method":"TranslateTextToControlState","params":{},"id":4})", -19,
         R"({"error":{"code":-19,"message":"TranslateTextToControlState returned error"},"id":4,"method":"TranslateTextToControlState"})"},
        // Numbers that do not fit the parameter are of the wrong shape; they
        // never wrap into another control.
        {R"({"method":"TranslateTextToControlState","params":{"control_index":4294967296},"id":5})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":5,"method":"TranslateTextToControlState"})"},
        {R"({"method":"TranslateTextToControlState","params":{"control_index":1e300},"id":6})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":6,"method":"TranslateTextToControlState"})"},
        {R"({"method":"GetMIDIControlID","params":{"control_index":-1e300},"id":8})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":8,"method":"GetMIDIControlID"})"},
        {R"({"method":"SetMIDIControlID","params":{"control_index":0,"midi_control_id":4294967297},"id":9})", -32700,
         R"({"error":{"code":-32700,"message":"failed to parse request json"},"id":9,"method":"SetMIDIControlID"})"},
        {longRequest, -32601,
         R"({"error":{"code":-32601,"message":"method )" + longName.substr(0, 63) +
             R"( is not implemented"},"id":1,"method":")" + longName + R"("})"},
    };
    for (const Case& c : cases) {
        const Answer a = Call(c.request.c_str());
        EXPECT_EQ(a.rc, c.rc) << c.request;
        EXPECT_EQ(a.reply, c.reply) << c.request;
    }
}

TEST_F(EntryAPI3, FunctionNamesListEveryHandledMethod)
{
    const Answer a = Call(R"({"method":"GetAllMorvaAPI3FunctionNames","id":1})", 1u << 16);
    ASSERT_EQ(a.rc, 0);
    const json names = json::parse(a.reply)["result"]["func-names"];
    ASSERT_TRUE(names.is_array());
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(names.size(), 58u);
    EXPECT_EQ(unique.size(), 58u);
    EXPECT_EQ(unique.count("unknown"), 0u);
    for (const char* own : {"AddPluginSpecificAPI3Functions", "GetAllMorvaAPI3FunctionNames", "Ping",
                            "TranslateTextToControlState", "GetViewRect", "UpdateHostTrackState"})
        EXPECT_EQ(unique.count(own), 1u) << own;
}

TEST_F(EntryAPI3, RepliesStayInsideTheCapacity)
{
    const std::string ping = R"({"id":7,"method":"Ping","result":{"ping":"pong"}})";
    // A success reply as long as the buffer or longer goes whole into the
    // memory object, also when there is no buffer at all.
    for (uint32_t capacity : {static_cast<uint32_t>(ping.size()), 8u, 1u, 0u}) {
        const Answer a = Call(R"({"method":"Ping","id":7})", capacity);
        EXPECT_EQ(a.rc, 0) << capacity;
        EXPECT_EQ(a.reply, "") << capacity;
        EXPECT_EQ(a.memObj, ping) << capacity;
        EXPECT_TRUE(a.guardIntact) << capacity;
    }
    const Answer fits = Call(R"({"method":"Ping","id":7})", static_cast<uint32_t>(ping.size() + 1));
    EXPECT_EQ(fits.reply, ping);
    EXPECT_EQ(fits.memObj, "");

    // Neither buffer nor memory object: the call fails.
    const Answer full = Call(R"({"method":"Ping","id":7})", 30, nullptr, true, "taken");
    EXPECT_EQ(full.rc, -4005);
    EXPECT_EQ(full.recordResult, -4005);
    EXPECT_EQ(full.memObj, "taken");
    EXPECT_EQ(full.reply, std::string(R"({"error":{"code":-4005,"message":"no room)").substr(0, 29));
    EXPECT_TRUE(full.guardIntact);

    // An error reply is cut to the buffer and ends inside it.
    for (uint32_t capacity : {1u, 2u, 17u, 40u}) {
        const Answer a = Call(R"({"method":"NoSuchMethod","id":1})", capacity);
        EXPECT_EQ(a.rc, -32601) << capacity;
        EXPECT_TRUE(a.terminated) << capacity;
        EXPECT_TRUE(a.guardIntact) << capacity;
        EXPECT_LT(a.reply.size(), capacity);
    }
}

TEST_F(EntryAPI3, BadRecordsAreParseErrorsThatWriteNothingOutside)
{
    EXPECT_EQ(host.E().MP_PluginAPI3(nullptr), -32700);

    const Answer noRequest = Call(nullptr);
    EXPECT_EQ(noRequest.rc, -32700);
    EXPECT_TRUE(noRequest.terminated);

    // A capacity without a buffer is refused; no capacity and no buffer is a
    // reply to the memory object alone.
    API3CallParams call;
    call.m_instance = &host.Instance();
    call.m_request_c_str = R"({"method":"Ping","id":7})";
    call.m_reply_capacity = 64;
    EXPECT_EQ(host.E().MP_PluginAPI3(&call), -32700);
    EXPECT_TRUE(call.m_mem_obj.IsEmpty());

    API3CallParams memOnly;
    memOnly.m_instance = &host.Instance();
    memOnly.m_request_c_str = R"({"method":"Ping","id":7})";
    EXPECT_EQ(host.E().MP_PluginAPI3(&memOnly), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memOnly.m_mem_obj.Data()), memOnly.m_mem_obj.Size()),
              R"({"id":7,"method":"Ping","result":{"ping":"pong"}})");
}

std::string Nested(size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Copying and writing a value recurse once per level: a request nested
// deeper than 512 is a parse error before anything copies it.
TEST_F(EntryAPI3, ValuesNestedTooDeepAreParseErrors)
{
    const std::string parseError = R"({"error":{"code":-32700,"message":"failed to parse request json"}})";
    for (size_t depth : {512u, 3000u, 60000u}) {
        const std::string request = R"({"method":"Ping","id":)" + Nested(depth) + "}";
        testing::internal::CaptureStdout();
        const Answer a = Call(request.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(a.rc, -32700) << depth;
        EXPECT_EQ(a.reply, parseError) << depth;
    }
    // The request object itself is a level: an id of 511 levels is the deepest taken.
    const std::string deepest = Nested(511);
    const Answer at = Call((R"({"method":"Ping","id":)" + deepest + "}").c_str());
    EXPECT_EQ(at.rc, 0);
    EXPECT_EQ(at.reply, R"({"id":)" + deepest + R"(,"method":"Ping","result":{"ping":"pong"}})");
    // Brackets inside strings are text, however many.
    const std::string text = R"(\")" + Nested(60000);
    const Answer inString = Call((R"({"method":"Ping","id":")" + text + R"("})").c_str(), 1u << 18);
    EXPECT_EQ(inString.rc, 0);
    EXPECT_EQ(inString.reply, R"({"id":")" + text + R"(","method":"Ping","result":{"ping":"pong"}})");
}

TEST_F(EntryAPI3, TextThatIsNotUtf8StillGetsAReply)
{
    // A name whose 63rd byte starts a two-byte character: the cut lands inside it.
    const std::string name = std::string(62, 'a') + "\xC3\xA9" + "tail";
    const std::string request = R"({"method":")" + name + R"(","id":1})";
    const Answer a = Call(request.c_str());
    EXPECT_EQ(a.rc, -32601);
    ASSERT_TRUE(a.terminated);
    const json reply = json::parse(a.reply);
    EXPECT_EQ(reply["error"]["code"], -32601);
    EXPECT_EQ(reply["method"], name);

    const Answer raw = Call("{\"method\":\"Pi\xFFng\",\"id\":1}");
    EXPECT_EQ(raw.rc, -32700);
    EXPECT_TRUE(raw.terminated);
}

// Handlers that reach the instance refuse a handle of no live instance; the
// two that need no instance answer whatever the handle.
TEST_F(EntryAPI3, HandlesOfNoLiveInstanceAreRefusedWhereAnInstanceIsNeeded)
{
    PluginInstance stranger;  // a record this module never created
    PluginInstance* handles[] = {nullptr, &stranger};
    for (PluginInstance* handle : handles) {
        for (const char* method : {"GetViewRect", "TranslateTextToControlState", "AddPluginSpecificAPI3Functions"}) {
            const std::string request = std::string(R"({"method":")") + method + R"(","id":1,"params":{}})";
            const Answer a = Call(request.c_str(), 4096, handle, false);
            EXPECT_EQ(a.rc, -32603) << method;
            const json reply = json::parse(a.reply);
            EXPECT_EQ(reply["error"]["code"], -32603) << method;
            EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind(
                          std::string("std::exception while handling methos ") + method + "; ", 0),
                      0u)
                << method;
            EXPECT_FALSE(reply.contains("result")) << method;
        }
        const Answer ping = Call(R"({"method":"Ping","id":1})", 4096, handle, false);
        EXPECT_EQ(ping.rc, 0);
        EXPECT_EQ(ping.reply, R"({"id":1,"method":"Ping","result":{"ping":"pong"}})");
        const Answer names = Call(R"({"method":"GetAllMorvaAPI3FunctionNames","id":1})", 1u << 16, handle, false);
        EXPECT_EQ(names.rc, 0);
        EXPECT_EQ(json::parse(names.reply)["result"]["func-names"].size(), 58u);
    }
    // A deleted instance is no longer live.
    ASSERT_EQ(host.E().MP_DeleteInstance(host.Instance()), 0);
    EXPECT_EQ(Call(R"({"method":"GetViewRect","id":1})").rc, -32603);
    EXPECT_EQ(Call(R"({"method":"Ping","id":1})").rc, 0);
    // Unknown methods still answer as such.
    EXPECT_EQ(Call(R"({"method":"Nope","id":1})").rc, -32601);
}

}  // namespace
