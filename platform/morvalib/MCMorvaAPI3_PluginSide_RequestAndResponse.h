#pragma once
// One JSON-RPC call of MP_PluginAPI3, from the parsed request to the reply
// written into the call record. Lives on the caller's stack for one call.
//
//   MCMorvaAPI3_PluginSide_RequestAndResponse call(params);   // never throws
//   try { call.ParseRequest(); ... run the handler ... }       // JSON errors throw
//   catch (...) { call.SetError(code, text); }
//   int32_t rc = params->m_result;
//   // the destructor writes the reply
//
// Reply writing (destructor), by the record's result code:
//  - 0: the compact reply, when shorter than the buffer, goes into the reply
//    buffer with the rest zeroed; otherwise into the side memory object when
//    that is empty (the buffer then holds the empty string); otherwise the
//    call fails with -4005 and an error reply is written.
//  - not 0: "error" gets "code" and "message", "result" is removed, and the
//    reply is cut to fit the buffer with its NUL.
// Texts that are not valid UTF-8 are written with U+FFFD in place of the
// bad bytes; nothing is written past the capacity, and with a buffer every
// reply ends with a NUL inside it.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/MCFixedString.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/API3CallParams.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;

class MCMorvaAPI3_PluginSide_RequestAndResponse {
public:
    static constexpr int32_t kReplyDoesNotFit = mvMorvaV14_0_83_84::kReplyDoesNotFit;
    static constexpr const char* kReplyDoesNotFitText =
        "no room for reply in m_call_params.m_reply_c_str and m_call_params.m_mem_obj is already full";

    // Keeps the record; the reply starts as an empty object. A null record
    // makes every later step a no-op.
    explicit MCMorvaAPI3_PluginSide_RequestAndResponse(API3CallParams* call) noexcept;
    ~MCMorvaAPI3_PluginSide_RequestAndResponse();
    MCMorvaAPI3_PluginSide_RequestAndResponse(const MCMorvaAPI3_PluginSide_RequestAndResponse&) = delete;
    MCMorvaAPI3_PluginSide_RequestAndResponse& operator=(const MCMorvaAPI3_PluginSide_RequestAndResponse&) = delete;

    // Parses the request text and copies "method" and "id" into the reply,
    // which gets an empty "result". Throws nlohmann::json::exception for a
    // request that is not a JSON object or nests deeper than kMaxJsonDepth, a
    // "method" that is not a string, a null record or request text, and a null
    // reply buffer with a capacity other than 0.
    void ParseRequest();

    // With a code other than 0: the record's result code and the error text
    // (cut at 255 characters; null leaves it empty). With 0 nothing happens.
    void SetError(int32_t code, const char* text) noexcept;

    API3CallParams* GetCallParams() const noexcept { return m_call_params; }
    const nlohmann::json& GetRequest() const noexcept { return m_request; }
    // The request's "params"; throws a JSON exception when it is absent.
    const nlohmann::json& GetParams() const;
    nlohmann::json& GetReply() noexcept { return m_reply; }
    // The reply's "result" object.
    nlohmann::json& GetResult() { return m_reply["result"]; }
    const MCFixedString<63>& GetMethodName() const noexcept { return m_method; }
    const MCFixedString<255>& GetErrorText() const noexcept { return m_error_text; }
    int32_t GetResultCode() const noexcept { return m_call_params != nullptr ? m_call_params->m_result : 0; }
    // The algorithm of the record's instance, or null.
    cALGORITHM* GetAlgorithm() const noexcept;

    // The reply as it would be written now (compact, bad UTF-8 replaced).
    static std::string Serialise(const nlohmann::json& value);

private:
    void WriteReply() noexcept;
    void WriteErrorReply() noexcept;
    void CopyIntoBuffer(const std::string& text) noexcept;

    API3CallParams* m_call_params = nullptr;
    nlohmann::json m_request;
    MCFixedString<63> m_method;
    nlohmann::json m_reply;
    API3CallParams m_own_call_params;  // for calls made on behalf of this one
    MCFixedString<255> m_error_text;
    std::vector<std::string> m_list_a;
    std::vector<std::string> m_list_b;
    bool m_flag = false;
};

// JSON from outside (requests, children's replies) is refused past this many
// arrays and objects open at once: copying and writing a value recurse once
// per level, so a deeper value would overflow the stack.
inline constexpr size_t kMaxJsonDepth = 512;

// nlohmann::json::parse of the whole text, with a value nested deeper than
// kMaxJsonDepth thrown as the library's parse error.
nlohmann::json ParseBoundedJson(std::string_view text);

// An integer parameter that fits T. A number out of T's range (or not
// finite) throws the JSON library's type error, as a wrong shape does,
// instead of wrapping into some other valid value.
template <typename T>
T JsonInteger(const nlohmann::json& value)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    bool fits = true;
    if (value.is_number_float()) {
        const double d = value.get<double>();
        const double top = std::ldexp(1.0, std::numeric_limits<T>::digits);
        fits = std::is_signed_v<T> ? d >= -top && d < top : d > -1.0 && d < top;
    } else if (value.is_number_unsigned()) {
        fits = std::in_range<T>(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        fits = std::in_range<T>(value.get<int64_t>());
    }
    if (!fits)
        throw nlohmann::json::type_error::create(302, "number out of range", &value);
    return value.get<T>();
}

// The member key of object as JsonInteger, or fallback when it is absent.
template <typename T>
T JsonInteger(const nlohmann::json& object, const char* key, T fallback)
{
    if (!object.is_object())
        return object.value(key, fallback);  // throws the library's error for a non-object
    const auto it = object.find(key);
    return it == object.end() ? fallback : JsonInteger<T>(*it);
}

}  // namespace mvMorvaV14_0_83_84
