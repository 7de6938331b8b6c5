#pragma once
// The C record of one JSON-RPC call handed to a module's MP_PluginAPI3.
// Fixed byte for byte: 88 bytes, little-endian, 8-byte alignment.

#include <cstddef>
#include <cstdint>

#include "platform/morvalib/MCStMemObj.h"

namespace mvMorvaV14_0_83_84 {

struct PluginInstance;

struct API3CallParams {
    uint32_t m_version = 1;
    int32_t m_result = 0;
    PluginInstance* m_instance = nullptr;
    const char* m_request_c_str = nullptr;
    char* m_reply_c_str = nullptr;
    uint32_t m_reply_capacity = 0;
    uint32_t m_padding_36 = 0;
    void* m_data_ptr = nullptr;  // per method: a caller's buffer, or a value written back
    uint32_t m_data_size = 0;
    uint32_t m_padding_52 = 0;
    void* m_direct_function = nullptr;  // out: a function of the instance to call directly
    Utils::MCStMemObj m_mem_obj;        // side channel; a reply too long for the buffer
};

static_assert(sizeof(API3CallParams) == 88);
static_assert(offsetof(API3CallParams, m_result) == 4);
static_assert(offsetof(API3CallParams, m_instance) == 8);
static_assert(offsetof(API3CallParams, m_request_c_str) == 16);
static_assert(offsetof(API3CallParams, m_reply_c_str) == 24);
static_assert(offsetof(API3CallParams, m_reply_capacity) == 32);
static_assert(offsetof(API3CallParams, m_data_ptr) == 40);
static_assert(offsetof(API3CallParams, m_data_size) == 48);
static_assert(offsetof(API3CallParams, m_direct_function) == 56);
static_assert(offsetof(API3CallParams, m_mem_obj) == 64);

}  // namespace mvMorvaV14_0_83_84
