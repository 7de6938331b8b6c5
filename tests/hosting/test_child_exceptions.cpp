// Children that throw: whatever a child throws from an export, or from a
// function it handed over, stays in the proxy, is logged with the child's
// module, and the call answers an error. Also the reply that the proxy writes
// for a child without JSON-RPC, into a buffer of exactly the capacity given.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosting_test_support.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildPath;
using hosting_test::OpenedChild;

namespace {

constexpr int32_t kChildThrew = MCPluginInstanceProxy::kChildThrew;

// A record that names the module, the call and what was thrown.
bool Logged(const MCLogCapture& log, const std::string& module, const std::string& call, const std::string& thrown)
{
    for (const MCLogRecord& r : log.Records()) {
        const std::string text = r.text.c_str();
        if (r.level == Logger::ELevel::error && text.find(module) != std::string::npos &&
            text.find(call) != std::string::npos && text.find(thrown) != std::string::npos)
            return true;
    }
    return false;
}

struct ThrowCase {
    const char* exportName;
    bool created;  // the instance exists before the child starts throwing
    std::function<int32_t(MCPluginInstanceProxy&)> call;
    std::optional<int32_t> again;  // the same call once the child behaves
};

TEST(ChildExceptions, AnExportThatThrowsAnswersAnErrorAndNamesTheChild)
{
    const ThrowCase cases[] = {
        {"MP_CreateInstance", false, [](MCPluginInstanceProxy& p) { return p.CreateInstance(); }, 0},
        {"MP_DeleteInstance", true, [](MCPluginInstanceProxy& p) { return p.DeleteInstance(); }, std::nullopt},
        {"MP_GetPluginInfo_uint32_t", true,
         [](MCPluginInstanceProxy& p) {
             uint32_t count = 0;
             return p.GetPluginInfo_uint32_t(MCFourCC("Metr"), count, 0);
         },
         0},
        {"MP_GetPluginInfo_struct", true,
         [](MCPluginInstanceProxy& p) {
             std::vector<SControlInfoRecord> records;
             return p.GetControlInfoRecords(records);
         },
         0},
        {"MP_SetControllerValue", true, [](MCPluginInstanceProxy& p) { return p.SetControllerValue(0, 0.5); }, 0},
        {"MP_PluginAPI3", true, [](MCPluginInstanceProxy& p) { return p.CallMethod("Ping"); }, 0},
    };
    const std::pair<const char*, const char*> thrown[] = {{"17", "the integer 17"}, {"std", "std::exception"}};
    const std::string path = ChildPath("ChildFull");
    for (const ThrowCase& c : cases) {
        for (const auto& [what, described] : thrown) {
            SCOPED_TRACE(std::string(c.exportName) + " throws " + what);
            OpenedChild child(path, c.created);
            ASSERT_EQ(child.load_rc, 0);
            if (c.created) {
                ASSERT_EQ(child.create_rc, 0);
            }
            const std::string key = std::string("throw:") + c.exportName;
            child.module->SetBehaviour(key.c_str(), what);
            MCLogCapture log;
            EXPECT_EQ(c.call(child.proxy), kChildThrew);
            EXPECT_TRUE(Logged(log, path, c.exportName, described));
            child.module->SetBehaviour(key.c_str(), "");
            if (c.again) {
                EXPECT_EQ(c.call(child.proxy), *c.again) << "the proxy stays usable";
            } else {
                EXPECT_FALSE(child.proxy.IsInstanceCreated()) << "an instance whose deletion threw is gone";
            }
        }
    }
}

// The channel calls the function a child handed over (for idle time and
// meter reads) directly once it has it.
TEST(ChildExceptions, AHandedOverFunctionThatThrowsAnswersAnError)
{
    OpenedChild child(SCRIPTED_CHILD_PATH, false);
    ASSERT_EQ(child.load_rc, 0);
    auto script = child.module->Sym<void(int32_t, const char*, size_t, bool)>("ChildTest_Script");
    auto hand = child.module->Sym<void(bool)>("ChildTest_HandThrowingFunction");
    ASSERT_TRUE(script && hand);
    const std::string reply = R"({"result":{"func-names":["DoIdleAlg","MetersReadFromDSP"]}})";
    script(0, reply.data(), reply.size(), false);
    hand(true);
    ASSERT_EQ(child.proxy.CreateInstance(), 0);
    ASSERT_TRUE(child.proxy.IsAPI3FunctionSupported("DoIdleAlg"));
    child.proxy.SetProcessingReady();

    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"DoIdleAlg", [&] { return child.proxy.DoIdleAlg(); }},
        {"MetersReadFromDSP", [&] { return child.proxy.MetersReadFromDSP(); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name << ": by the channel, which takes the function";
        MCLogCapture log;
        EXPECT_EQ(call(), kChildThrew) << name;
        EXPECT_TRUE(Logged(log, SCRIPTED_CHILD_PATH, name, "the integer 23")) << name;
    }
    hand(false);
}

TEST(OlderInterfaceReply, StaysInsideABufferOfTheCapacityGiven)
{
    OpenedChild child(ChildPath("ChildNoAPI3"));
    ASSERT_EQ(child.create_rc, 0);
    const std::string whole =
        R"({"error":{"code":-25,"message":"MorvaAPI3 is not supported"},"id":1,"jsonrpc":"2.0","method":"Ping","params":{}})";
    for (uint32_t capacity : {1u, 16u, static_cast<uint32_t>(whole.size()), 4096u}) {
        // Exactly capacity bytes, so that one byte past them is outside.
        auto buffer = std::make_unique<char[]>(capacity);
        API3CallParams params;
        params.m_request_c_str = R"({"id":1,"jsonrpc":"2.0","method":"Ping","params":{}})";
        params.m_reply_c_str = buffer.get();
        params.m_reply_capacity = capacity;
        EXPECT_EQ(child.proxy.CallPluginAPI3(&params), -25) << capacity;
        EXPECT_EQ(params.m_result, -25);
        const size_t length = strnlen(buffer.get(), capacity);
        ASSERT_LT(length, capacity) << "terminated inside the buffer";
        EXPECT_EQ(std::string(buffer.get(), length), whole.substr(0, std::min<size_t>(whole.size(), capacity - 1)));
    }
}

}  // namespace
