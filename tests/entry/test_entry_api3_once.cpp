// The once-only extension of the method table: the first instance's
// algorithm extends it, a throw leaves it pending, later calls do nothing.
// Its own program: the extension is process-wide.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "entry/MPExportsCommon.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "tests/entry/EntryTestAlgorithm.h"

using namespace mvMorvaV14_0_83_84;
using namespace EntryTest;

namespace {

// Has the signature the method table stores. Filling the result and returning 0 is what later
// produces the reply {"added":true} for id 4.
int32_t EntryTestMethod(MCMorvaAPI3_PluginSide_RequestAndResponse& request)
{
    request.GetResult()["added"] = true;
    return 0;
}

// The constructor body runs after both members are built, and the destructor body runs before
// either is freed, so the record and its source outlive MP_DeleteInstance.
struct Instance {
    Instance()
    {
        EXPECT_TRUE(source->SetModulePath(MORVA_PRODUCT_MODULE));
        record->m_resource_source = source.get();
        EXPECT_EQ(MP_CreateInstance(*record), 0);
    }
    ~Instance() { MP_DeleteInstance(*record); }

    // Buffer and parameter record are local to the call, so several threads can call through one
    // Instance at once.
    int32_t Call(const std::string& request, std::string* reply = nullptr)
    {
        std::vector<char> buffer(1u << 16);
        API3CallParams call;
        call.m_instance = record.get();
        call.m_request_c_str = request.c_str();
        call.m_reply_c_str = buffer.data();
        call.m_reply_capacity = static_cast<uint32_t>(buffer.size());
        const int32_t rc = MP_PluginAPI3(&call);
        // Copies up to the NUL. The reader threads pass no string, so only the main thread writes
        // to the shared reply.
        if (reply != nullptr)
            *reply = buffer.data();
        return rc;
    }

    std::unique_ptr<MTNativeDLLRefType> source = std::make_unique<MTNativeDLLRefType>();
    std::unique_ptr<PluginInstance> record = std::make_unique<PluginInstance>();
};

TEST(EntryAPI3Once, FirstInstanceExtendsTheTableOnceRetryingAfterAThrow)
{
    int calls = 0;
    gObserved.addFunctions = [&](MorvaAPI3MethodTable& table) -> int32_t {
        // The first call throws before touching the table, and the second one adds the method. So
        // calls shows how often the extension was really attempted.
        if (++calls == 1)
            throw std::runtime_error("not yet");
        table["EntryTestMethod"] = &EntryTestMethod;
        return 0;
    };
    Instance first;
    Instance second;
    const std::string add = R"({"method":"AddPluginSpecificAPI3Functions","id":1})";

    std::string reply;
    EXPECT_EQ(first.Call(add, &reply), -32603);
    EXPECT_EQ(nlohmann::json::parse(reply)["error"]["message"],
              "std::exception while handling methos AddPluginSpecificAPI3Functions; not yet");
    // The answer is still "not implemented": the failed attempt left no entry behind.
    EXPECT_EQ(first.Call(R"({"method":"EntryTestMethod","id":2})"), -32601);

    // Lookups from other threads while the table is extended.
    std::vector<std::thread> readers;
    // Four threads send 200 pings each, 800 lookups that may overlap the extension made below by
    // the main thread.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                EXPECT_EQ(second.Call(R"({"method":"Ping","id":3})"), 0);
        });
    EXPECT_EQ(first.Call(add, &reply), 0);
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(reply, R"({"id":1,"method":"AddPluginSpecificAPI3Functions","result":{}})");
    EXPECT_EQ(calls, 2);

    // Either instance may ask again and gets 0, but the callback is not entered, so calls stays at
    // 2.
    EXPECT_EQ(second.Call(add), 0);
    EXPECT_EQ(first.Call(add), 0);
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(second.Call(R"({"method":"EntryTestMethod","id":4})", &reply), 0);
    EXPECT_EQ(reply, R"({"id":4,"method":"EntryTestMethod","result":{"added":true}})");
    EXPECT_EQ(first.Call(R"({"method":"GetAllMorvaAPI3FunctionNames","id":5})", &reply), 0);
    // The 58 names of the table before extension plus EntryTestMethod.
    EXPECT_EQ(nlohmann::json::parse(reply)["result"]["func-names"].size(), 59u);
    // The callback holds a reference to the local variable calls, so it must not outlive this
    // test.
    gObserved.addFunctions = nullptr;
}

}  // namespace
