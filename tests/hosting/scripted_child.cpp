// A child module whose JSON-RPC answers a test scripts byte for byte: replies
// that the family's children never give (empty, of the wrong type, not
// UTF-8). Its MP_GetPluginValueBinary answers 0 without writing anything.
// It can hand over, with every reply, a direct function that throws.

#include <cstring>
#include <string>

#include "platform/morvalib/MPExports.h"

using namespace mvMorvaV14_0_83_84;

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
    int32_t result = 0;
    std::string reply = "{\"result\":{}}";
    bool in_mem_obj = false;
    std::string last_request;
    int32_t calls = 0;
    bool hand_throwing_function = false;
};

Script& TheScript()
{
    static Script s;
    return s;
}

int32_t ThrowingDirectFunction(PluginInstance*) { throw 23; }

}  // namespace

SCRIPT_EXPORT int32_t MP_CreateInstance(PluginInstance&) { return 0; }
SCRIPT_EXPORT int32_t MP_DeleteInstance(PluginInstance&) { return 0; }
SCRIPT_EXPORT int32_t MP_GetPluginValueBinary(PluginInstance&, const char*, void*, size_t) { return 0; }

SCRIPT_EXPORT int32_t MP_PluginAPI3(API3CallParams* call)
{
    Script& s = TheScript();
    ++s.calls;
    s.last_request = call->m_request_c_str ? call->m_request_c_str : "";
    call->m_result = s.result;
    if (s.hand_throwing_function)
        call->m_direct_function = reinterpret_cast<void*>(&ThrowingDirectFunction);
    if (s.in_mem_obj) {
        call->m_reply_c_str[0] = '\0';
        call->m_mem_obj.Assign(s.reply.data(), s.reply.size());
    } else {
        const size_t n = std::min<size_t>(s.reply.size(), call->m_reply_capacity);
        std::memcpy(call->m_reply_c_str, s.reply.data(), n);
        call->m_reply_c_str[n] = '\0';
    }
    return s.result;
}

// The next replies: the child's code and the reply bytes (size given, so any
// bytes), in the reply buffer or in the side memory object.
SCRIPT_EXPORT void ChildTest_Script(int32_t result, const char* reply, size_t size, bool inMemObj)
{
    TheScript().result = result;
    TheScript().reply.assign(reply, size);
    TheScript().in_mem_obj = inMemObj;
}

SCRIPT_EXPORT void ChildTest_HandThrowingFunction(bool hand) { TheScript().hand_throwing_function = hand; }

SCRIPT_EXPORT int32_t ChildTest_Calls() { return TheScript().calls; }

SCRIPT_EXPORT size_t ChildTest_LastRequest(char* out, size_t capacity)
{
    const std::string& r = TheScript().last_request;
    if (out && capacity) {
        const size_t n = std::min(r.size(), capacity - 1);
        std::memcpy(out, r.data(), n);
        out[n] = '\0';
    }
    return r.size();
}
