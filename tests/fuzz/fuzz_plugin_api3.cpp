// libFuzzer driver of MP_PluginAPI3. An input is two bytes of reply capacity,
// one byte of record flags, then the request text. Every call must leave the
// bytes past the capacity alone, end a reply inside the buffer, and keep the
// record's result code in step with the return value.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry/MPExportsCommon.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kMaxCapacity = 2048;
constexpr size_t kGuardBytes = 64;
constexpr char kGuard = '\x5A';

enum : uint8_t {
    kLiveInstance = 1 << 0,  // else a stranger record, or null with kNullInstance
    kNullInstance = 1 << 1,
    kNullRequest = 1 << 2,
    kNullReplyBuffer = 1 << 3,
    kResultPointer = 1 << 4,
    kMemObjTaken = 1 << 5,
};

MTNativeDLLRefType* gSource = nullptr;
PluginInstance* gInstance = nullptr;
PluginInstance* gStranger = nullptr;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "MP_PluginAPI3 contract broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gSource = new MTNativeDLLRefType;
    if (!gSource->SetModulePath(MORVA_PRODUCT_MODULE))
        Fail("module path");
    gInstance = new PluginInstance;
    gInstance->m_resource_source = gSource;
    gInstance->m_component_info.m_component_code = MCFourCC("QHLS");
    // The family's type: discovery finds the children in the plug-ins folder.
    gInstance->m_component_info.m_type_code = MCFourCC("raPI");
    if (MP_CreateInstance(*gInstance) != 0)
        Fail("no instance");
    gStranger = new PluginInstance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t capacity = (uint32_t{data[0]} | uint32_t{data[1]} << 8) % kMaxCapacity;
    const uint8_t flags = data[2];
    const std::string request(reinterpret_cast<const char*>(data + 3), size - 3);

    std::vector<char> buffer(capacity + kGuardBytes, kGuard);
    double result = 0.0;
    API3CallParams call;
    call.m_instance = (flags & kLiveInstance) ? gInstance : (flags & kNullInstance) ? nullptr : gStranger;
    call.m_request_c_str = (flags & kNullRequest) ? nullptr : request.c_str();
    call.m_reply_c_str = (flags & kNullReplyBuffer) ? nullptr : buffer.data();
    call.m_reply_capacity = capacity;
    if (flags & kResultPointer) {
        call.m_data_ptr = &result;
        call.m_data_size = sizeof result;
    }
    if (flags & kMemObjTaken)
        call.m_mem_obj.AssignText("taken");

    const int32_t rc = MP_PluginAPI3(&call);

    for (size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != kGuard)
            Fail("wrote past the capacity");
    if (call.m_reply_c_str != nullptr && capacity > 0 && std::memchr(buffer.data(), '\0', capacity) == nullptr)
        Fail("reply not terminated inside the buffer");
    if ((rc == 0) != (call.m_result == 0))
        Fail("return value and result code disagree");
    // A null buffer with room claimed is refused; capacity 0 sends the whole
    // reply to the memory object, so a success must have left it there.
    if (call.m_reply_c_str == nullptr && capacity > 0 && rc != -32700)
        Fail("a null reply buffer with a capacity is not a parse error");
    if (capacity == 0 && rc == 0 && call.m_mem_obj.IsEmpty())
        Fail("a reply of capacity 0 reached no memory object");
    return 0;
}
