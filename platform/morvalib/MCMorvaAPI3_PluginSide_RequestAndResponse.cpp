// One JSON-RPC call on the child's side: parsing the request with a bound
// on its nesting, and writing the reply or the error into the call record.

#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// nlohmann offers no public way to make its parse error; parsing nothing does.
[[noreturn]] void ThrowParseError()
{
    const nlohmann::json never = nlohmann::json::parse(std::string_view{});
    throw std::logic_error(never.dump());
}

// True when no point of the text has more than limit arrays and objects
// open, counting brackets outside strings. The parser fails at the first
// byte that is not JSON, and up to there both read the text alike, so the
// parser never goes deeper than this count.
bool NestsWithin(std::string_view text, size_t limit) noexcept
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

nlohmann::json ParseBoundedJson(std::string_view text)
{
    if (!NestsWithin(text, kMaxJsonDepth))
        throw nlohmann::json::parse_error::create(101, 0,
                                                  "syntax error while parsing value - nested deeper than " +
                                                      std::to_string(kMaxJsonDepth) + " arrays and objects",
                                                  nullptr);
    return nlohmann::json::parse(text);
}

MCMorvaAPI3_PluginSide_RequestAndResponse::MCMorvaAPI3_PluginSide_RequestAndResponse(API3CallParams* call) noexcept
    : m_call_params(call), m_reply(nlohmann::json::object())
{}

MCMorvaAPI3_PluginSide_RequestAndResponse::~MCMorvaAPI3_PluginSide_RequestAndResponse() { WriteReply(); }

void MCMorvaAPI3_PluginSide_RequestAndResponse::ParseRequest()
{
    // Capacity 0 is a call whose reply goes to the memory object alone.
    if (m_call_params == nullptr || m_call_params->m_request_c_str == nullptr ||
        (m_call_params->m_reply_c_str == nullptr && m_call_params->m_reply_capacity != 0))
        ThrowParseError();
    m_request = ParseBoundedJson(m_call_params->m_request_c_str);
    if (!m_request.is_object())
        (void)m_request.at("method");  // throws the library's type error for a non-object
    const auto method = m_request.find("method");
    if (method == m_request.end())
        m_method = "unknown";
    else
        m_method = method->get_ref<const std::string&>().c_str();
    // The whole name is echoed, not the cut one.
    m_reply["method"] = method == m_request.end() ? nlohmann::json() : *method;
    const auto id = m_request.find("id");
    m_reply["id"] = id == m_request.end() ? nlohmann::json() : *id;
    m_reply["result"] = nlohmann::json::object();
}

void MCMorvaAPI3_PluginSide_RequestAndResponse::SetError(int32_t code, const char* text) noexcept
{
    if (code == 0 || m_call_params == nullptr)
        return;
    m_call_params->m_result = code;
    m_error_text.Clear();
    if (text != nullptr)
        m_error_text = text;
}

const nlohmann::json& MCMorvaAPI3_PluginSide_RequestAndResponse::GetParams() const { return m_request.at("params"); }

cALGORITHM* MCMorvaAPI3_PluginSide_RequestAndResponse::GetAlgorithm() const noexcept
{
    if (m_call_params == nullptr || m_call_params->m_instance == nullptr)
        return nullptr;
    return m_call_params->m_instance->m_algorithm;
}

std::string MCMorvaAPI3_PluginSide_RequestAndResponse::Serialise(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void MCMorvaAPI3_PluginSide_RequestAndResponse::CopyIntoBuffer(const std::string& text) noexcept
{
    char* buffer = m_call_params->m_reply_c_str;
    const size_t capacity = m_call_params->m_reply_capacity;
    if (buffer == nullptr || capacity == 0)
        return;
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    std::memset(buffer + n, 0, capacity - n);
}

void MCMorvaAPI3_PluginSide_RequestAndResponse::WriteReply() noexcept
{
    if (m_call_params == nullptr)
        return;
    if (m_call_params->m_result == 0) {
        try {
            const std::string text = Serialise(m_reply);
            if (m_call_params->m_reply_c_str != nullptr && text.size() < m_call_params->m_reply_capacity) {
                CopyIntoBuffer(text);
                return;
            }
            if (m_call_params->m_mem_obj.IsEmpty() && m_call_params->m_mem_obj.Assign(text.data(), text.size())) {
                CopyIntoBuffer(std::string());
                return;
            }
        } catch (...) {
            MORVA_LOG(error, "reply not serialised: unknown exception");
            // out of memory: answered as a reply that did not fit
        }
        SetError(kReplyDoesNotFit, kReplyDoesNotFitText);
    }
    WriteErrorReply();
}

void MCMorvaAPI3_PluginSide_RequestAndResponse::WriteErrorReply() noexcept
{
    try {
        if (!m_reply.is_object())
            m_reply = nlohmann::json::object();
        nlohmann::json& error = m_reply["error"];
        if (!error.is_object())
            error = nlohmann::json::object();
        error["code"] = m_call_params->m_result;
        error["message"] = std::string(m_error_text.c_str(), m_error_text.Length());
        m_reply.erase("result");
        CopyIntoBuffer(Serialise(m_reply));
    } catch (...) {
        MORVA_LOG(error, "error reply not written: unknown exception");
        // no memory for the error reply: leave the buffer empty but terminated
        if (m_call_params->m_reply_c_str != nullptr && m_call_params->m_reply_capacity > 0)
            m_call_params->m_reply_c_str[0] = '\0';
    }
}

}  // namespace mvMorvaV14_0_83_84
