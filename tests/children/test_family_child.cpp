// The family's child modules, loaded with dlopen: what each variant exports,
// and the answers the hosting tests rely on.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/morvalib/MPExports.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;

namespace {

const std::string kChildren = CHILDREN_DIR;

// Owns the handle of one loaded module and finds its functions by name. The journal and the
// behaviours are reached through the module and not through an instance, so instances of the same
// Child share them. An Instance deletes itself through this handle, so the Child has to be
// declared first and destroyed last.
struct Child {
    explicit Child(const std::string& variant)
    {
        // RTLD_NOW resolves the module's function references here, so a missing one fails the load
        // and not a later call. RTLD_LOCAL keeps its names out of the lookup for other modules,
        // which matters because the variants export the same names. On failure the handle stays
        // null and the test has to check it.
        handle = ::dlopen((kChildren + "/" + variant + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            Test<void()>("ChildTest_Clear")();
    }
    ~Child()
    {
        if (handle)
            ::dlclose(handle);
    }
    // F is a function type such as void(), and the result is a pointer to it. It is null for a
    // name the module does not export, so callers ask only for functions their variant has.
    template <typename F>
    F* Test(const char* name) const
    {
        return reinterpret_cast<F*>(::dlsym(handle, name));
    }
    std::string Journal() const
    {
        auto get = Test<size_t(char*, size_t)>("ChildTest_GetJournal");
        // The first call, with no buffer, only asks for the length. The second fills a string one
        // longer, which leaves room for the closing NUL that pop_back then removes: a journal of
        // 10 characters needs 11 bytes and comes back as 10.
        std::string text(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
        text.pop_back();
        return text;
    }
    int32_t Behaviour(const char* key, const char* value) const
    {
        // A behaviour stays set for later calls, whichever instance makes them, until another
        // value replaces it. An empty value ends it.
        return Test<int32_t(const char*, const char*)>("ChildTest_SetBehaviour")(key, value);
    }
    void* handle = nullptr;
};

// An instance record with the child's instance created in it.
struct Instance {
    // Only a reference to the child is kept, because the destructor needs the module once more to
    // delete the instance.
    explicit Instance(const Child& c) : child(c)
    {
        create = child.Test<MPExports::MP_CreateInstance_t>("MP_CreateInstance");
        rc = create(record);
    }
    ~Instance()
    {
        // When creation fails and leaves no algorithm in the record, there is nothing to delete.
        if (record.m_algorithm)
            child.Test<MPExports::MP_DeleteInstance_t>("MP_DeleteInstance")(record);
    }
    const Child& child;
    MPExports::MP_CreateInstance_t* create = nullptr;
    PluginInstance record;
    int32_t rc = -1;
};

// One JSON-RPC call as a host makes it; the reply text comes from the buffer
// or, when that is empty, the side memory object.
struct Call {
    Call(const Child& child, Instance* instance, const json& request)
    {
        // The parameters hold bare pointers to the request and the reply, so both are members and
        // live as long as params. A temporary string from dump() would be gone before the call.
        text = request.dump();
        params.m_instance = instance ? &instance->record : nullptr;
        params.m_request_c_str = text.c_str();
        params.m_reply_c_str = reply;
        // The buffer has 1024 bytes but only 1023 are offered. The last one keeps its initial
        // zero, so the text still ends when the child fills the whole capacity.
        params.m_reply_capacity = 1023;
        rc = child.Test<MPExports::MP_PluginAPI3_t>("MP_PluginAPI3")(&params);
    }
    std::string ReplyText() const
    {
        // A NUL after some text marks a reply in the buffer: for {} it is found at offset 2 and
        // two characters are returned. No NUL within the capacity, or one at the very start, means
        // that the text is in the memory object.
        const void* nul = std::memchr(reply, 0, 1023);
        if (nul && nul != reply)
            return std::string(reply, static_cast<const char*>(nul));
        return std::string(reinterpret_cast<const char*>(params.m_mem_obj.Data()), params.m_mem_obj.Size());
    }
    std::string text;
    char reply[1024] = {};
    API3CallParams params;
    int32_t rc = 0;
};

// The id can be the same for every request, because each call gets its reply before the next one
// is made. Request("Ping") carries an empty object as params.
json Request(const char* method, json params = json::object())
{
    return {{"id", 1}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

TEST(FamilyChild, EachVariantExportsItsNamesAndTheTestEntries)
{
    struct Case {
        const char* variant;
        std::vector<std::string> missing;
    } cases[] = {
        {"ChildFull", {}},
        {"ChildAPI3Routed", {}},
        {"ChildDepA", {}},
        {"ChildNoAPI3", {"MP_PluginAPI3"}},
        {"ChildMinimal", {"MP_GetEqCurveData", "MP_CreateGUI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Child child(c.variant);
        ASSERT_NE(child.handle, nullptr) << ::dlerror();
        for (const auto& e : MPExports::kNames) {
            // The comparison works both ways: a listed name must be absent, and every other name
            // in kNames must be there. An export too many fails just like one too few.
            bool missing = std::find(c.missing.begin(), c.missing.end(), e.name) != c.missing.end();
            EXPECT_EQ(::dlsym(child.handle, e.name) == nullptr, missing) << e.name;
        }
        for (const char* name :
             {"ChildTest_GetJournal", "ChildTest_Clear", "ChildTest_SetBehaviour", "ChildTest_CallHost"})
            EXPECT_NE(::dlsym(child.handle, name), nullptr) << name;
        // This is the mangled name of a C++ destructor, standing for the module's internals, which
        // must not be visible from outside.
        EXPECT_EQ(::dlsym(child.handle, "_ZN18mvMorvaV14_0_83_8411MCStMemObjD1Ev"), nullptr);  // nothing else leaks out
    }
}

// Only the routed variant announces the methods a host could send either way.
TEST(FamilyChild, MethodListDecidesTheRoute)
{
    for (const char* variant : {"ChildFull", "ChildAPI3Routed"}) {
        SCOPED_TRACE(variant);
        Child child(variant);
        Instance instance(child);
        ASSERT_EQ(instance.rc, 0);
        Call call(child, &instance, Request("GetAllMorvaAPI3FunctionNames"));
        ASSERT_EQ(call.rc, 0);
        json names = json::parse(call.ReplyText()).at("result").at("func-names");
        auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        EXPECT_TRUE(has("Ping"));
        EXPECT_TRUE(has("SetPluginValue_c_str"));
        // Ping and SetPluginValue_c_str are offered by both variants. Only these two names differ,
        // and a host can use them to choose its route.
        bool routed = std::string(variant) == "ChildAPI3Routed";
        EXPECT_EQ(has("SetControllerValue"), routed);
        EXPECT_EQ(has("CreateGUI"), routed);

        // Either road sets the same control; the journal tells which was taken.
        Call set(child, &instance, Request("SetControllerValue", {{"control_index", 1}, {"new_value", 250.0}}));
        EXPECT_EQ(set.rc, 0);
        double state = -1;
        EXPECT_EQ(child.Test<MPExports::MP_GetControlState_t>("MP_GetControlState")(instance.record, 1, state), 0);
        EXPECT_EQ(state, 250.0);
        // The journal is searched for the exact text that was sent. The next check makes sure that
        // the request was not also passed on through the direct export.
        EXPECT_NE(child.Journal().find("MP_PluginAPI3 " + set.text), std::string::npos);
        EXPECT_EQ(child.Journal().find("MP_SetControllerValue"), std::string::npos);
    }
}

TEST(FamilyChild, BadRepliesOnRequest)
{
    Child child("ChildFull");
    Instance instance(child);
    // error fails with a code but still replies in JSON, and invalid_json succeeds with text that
    // does not parse. exact_capacity fills all 1023 bytes without a NUL, so ReplyText turns to the
    // memory object and finds nothing that parses. overlong also counts as an empty buffer, but
    // there the memory object holds a complete reply.
    struct Case {
        const char* mode;
        int32_t rc;
        bool bufferEmpty;  // no NUL among the first 1023 bytes, or an empty text
        bool parses;
    } cases[] = {
        {"error", -32603, false, true},
        {"invalid_json", 0, false, false},
        {"exact_capacity", 0, true, false},
        {"overlong", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        child.Behaviour("api3_reply", c.mode);
        Call call(child, &instance, Request("Ping"));
        EXPECT_EQ(call.rc, c.rc);
        EXPECT_EQ(call.params.m_result, c.rc);
        EXPECT_EQ(std::memchr(call.reply, 0, 1023) == nullptr || call.reply[0] == 0, c.bufferEmpty);
        if (std::string(c.mode) == "exact_capacity") {
            // strlen stops at the 1024th byte, which the child was never offered and which is
            // still zero.
            EXPECT_EQ(std::strlen(call.reply), 1023u);
        }
        EXPECT_EQ(json::accept(call.ReplyText()), c.parses);
    }
    // Limited to one method, other methods answer well.
    child.Behaviour("api3_reply", "error");
    // The method name narrows the error mode set just before: Ping answers well again while the
    // named method fails.
    child.Behaviour("api3_reply_method", "GetAllMorvaAPI3FunctionNames");
    EXPECT_EQ(Call(child, &instance, Request("Ping")).rc, 0);
    EXPECT_EQ(Call(child, &instance, Request("GetAllMorvaAPI3FunctionNames")).rc, -32603);
    // An unknown method fails as "not offered".
    child.Behaviour("api3_reply", "");
    EXPECT_EQ(Call(child, &instance, Request("NoSuchMethod")).rc, -25);
}

TEST(FamilyChild, ChunkRoundTripsTheControlsAndValuesAnswer)
{
    Child child("ChildFull");
    // Both instances come from one module, so a value that shows up in b can be traced to the
    // chunk, provided the module keeps its controls per instance.
    Instance a(child), b(child);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(child.Test<MPExports::MP_SetControllerValue_t>("MP_SetControllerValue")(a.record, 0, 1000.0), 0);
    EXPECT_EQ(child.Test<MPExports::MP_SetControllerValue_t>("MP_SetControllerValue")(a.record, 2, 2.0), 0);
    Utils::MCStMemObj chunk;
    ASSERT_EQ(child.Test<MPExports::MP_GetChunk_t>("MP_GetChunk")(a.record, 0, chunk, false), 0);
    auto setChunk = child.Test<MPExports::MP_SetChunk_t>("MP_SetChunk");
    ASSERT_EQ(setChunk(b.record, 0, Utils::MCStConstMemObj(chunk)), 0);
    char text[256] = {};
    auto translate = child.Test<MPExports::MP_TranslateController_t>("MP_TranslateController");
    double state = 0;
    // The state is read from b, where only the chunk can have put it. Control 2 was set to 2.0 in
    // a and reads as Hot in b.
    child.Test<MPExports::MP_GetControlState_t>("MP_GetControlState")(b.record, 2, state);
    EXPECT_EQ(translate(b.record, 2, state, text, 255), 0);
    EXPECT_STREQ(text, "Hot");
    EXPECT_EQ(translate(b.record, 0, 1000.0, text, 255), 0);
    EXPECT_STREQ(text, "12.0 dB");
    // A chunk that does not parse changes nothing.
    const char bad[] = "Gain=oops\n";
    // The size leaves out the closing NUL, as a chunk is counted bytes and not a C string. Control
    // 0 of b must still hold the 1000.0 from the good chunk, so a failed parse may not leave a
    // partial result.
    EXPECT_NE(setChunk(b.record, 0, Utils::MCStConstMemObj(bad, sizeof bad - 1)), 0);
    child.Test<MPExports::MP_GetControlState_t>("MP_GetControlState")(b.record, 0, state);
    EXPECT_EQ(state, 1000.0);

    // The highest rate and the latency come from the variant's "InfoXML".
    int32_t value = 0;
    auto get = child.Test<MPExports::MP_GetPluginValueBinary_t>("MP_GetPluginValueBinary");
    // The value is written into the caller's memory, and its size goes along with the pointer. An
    // unknown key has to fail, so the 64 left from the call before cannot be taken for its answer.
    EXPECT_EQ(get(a.record, "samplerate:max", &value, sizeof value), 0);
    EXPECT_EQ(value, 96000);
    EXPECT_EQ(get(a.record, "through_delay", &value, sizeof value), 0);
    EXPECT_EQ(value, 64);
    EXPECT_NE(get(a.record, "unknown", &value, sizeof value), 0);
    int index = -1;
    // The name travels as an integer-sized pointer and the index comes back by reference. It
    // starts at -1, so the 1 can only have been written by this call.
    EXPECT_EQ(child.Test<MPExports::MP_GetPluginInfo_int32_t_t>("MP_GetPluginInfo_int32_t")(
                  a.record, MCFourCC("IfrN"), index, reinterpret_cast<intptr_t>("Mix")),
              0);
    EXPECT_EQ(index, 1);
}

// The host callback is a plain function pointer and cannot carry captured state, so what it
// receives is kept in globals for the test to read.
int32_t g_selector = -1;
int64_t g_refcon = 0;
int32_t RecordingHost(int32_t selector, int64_t refcon, intptr_t, intptr_t, intptr_t a3)
{
    g_selector = selector;
    g_refcon = refcon;
    // Returning the last argument lets the test see that it reached the host and that the host's
    // answer came back.
    return static_cast<int32_t>(a3);
}

TEST(FamilyChild, CallsItsHostBackAndFailsOnRequest)
{
    Child child("ChildMinimal");
    Instance instance(child);
    auto callHost =
        child.Test<int32_t(PluginInstance*, int32_t, intptr_t, intptr_t, intptr_t, int32_t*)>("ChildTest_CallHost");
    int32_t answer = 0;
    // The child learns its host in MP_InitAlgToHardware, so a call back before that has nobody to
    // reach and gives -1.
    EXPECT_EQ(callHost(&instance.record, 50, 0, 0, 0, &answer), -1);  // no host yet
    ASSERT_EQ(child.Test<MPExports::MP_InitAlgToHardware_t>("MP_InitAlgToHardware")(instance.record, RecordingHost, 77,
                                                                                    48000),
              0);
    // Two results are kept apart here: 0 says that the call was made, and answer holds what the
    // host returned, the 42 passed as the last argument. The 77 given at initialisation comes back
    // as the refcon.
    EXPECT_EQ(callHost(&instance.record, 87, 1, 2, 42, &answer), 0);
    EXPECT_EQ(g_selector, 87);
    EXPECT_EQ(g_refcon, 77);
    EXPECT_EQ(answer, 42);

    // The part after the colon names the export that has to fail, and the value is the code it
    // returns. The journal still records the failed call.
    child.Behaviour("fail:MP_InitGUI", "-7");
    EXPECT_EQ(child.Test<MPExports::MP_InitGUI_t>("MP_InitGUI")(instance.record, false), -7);
    EXPECT_NE(child.Journal().find("MP_InitGUI"), std::string::npos);
}

}  // namespace

// A request nested past the JSON depth limit is a parse error for the child,
// answered without copying or echoing the value (which would recurse per level).
TEST(FamilyChild, RequestsNestedTooDeepAreParseErrors)
{
    Child child("ChildFull");
    ASSERT_NE(child.handle, nullptr);
    Instance instance(child);
    ASSERT_EQ(instance.rc, 0);
    for (size_t depth : {3000u, 60000u}) {
        // The nested value is the id, which a JSON-RPC reply normally repeats, so an error reply
        // built the usual way would have to copy it. A depth of 3 would give [[[]]]. The request
        // is put together as text and does not go through Call, since that takes a json value and
        // dump() recurses once for each level.
        const std::string request =
            R"({"jsonrpc":"2.0","method":"Ping","id":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
        char reply[1024] = {};
        API3CallParams params;
        params.m_instance = &instance.record;
        params.m_request_c_str = request.c_str();
        params.m_reply_c_str = reply;
        params.m_reply_capacity = 1023;
        child.Test<MPExports::MP_PluginAPI3_t>("MP_PluginAPI3")(&params);
        EXPECT_EQ(params.m_result, -32700) << depth;
        // The reply is read straight from the buffer: with the id left out, the error is short
        // enough to fit whatever the depth of the request.
        EXPECT_EQ(json::parse(reply)["error"]["code"], -32700) << depth;
    }
}
