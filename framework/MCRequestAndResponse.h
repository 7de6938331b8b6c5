#pragma once
// One request to the framework's service client and its reply.

#include <string>

#include <nlohmann/json.hpp>

#include "framework/MUValidatable.h"

namespace mvMorvaV14_0_83_84::Tessel {

class MCRequestAndResponse : public MUValidatable {
public:
    MCRequestAndResponse() = default;
    explicit MCRequestAndResponse(std::string method) : fMethod(std::move(method)) {}

    // Members go in reverse order of declaration.
    ~MCRequestAndResponse() override = default;

    // The request's parameters ("params").
    nlohmann::json& Request() noexcept { return fRequest; }
    const nlohmann::json& Request() const noexcept { return fRequest; }
    const std::string& GetMethod() const noexcept { return fMethod; }
    void SetMethod(std::string method) { fMethod = std::move(method); }
    nlohmann::json& Response() noexcept { return fResponse; }
    const nlohmann::json& Response() const noexcept { return fResponse; }
    // Raw reply text, or the failure text.
    std::string& Text() noexcept { return fText; }
    const std::string& Text() const noexcept { return fText; }

private:
    nlohmann::json fRequest = nlohmann::json::object();
    std::string fMethod;
    nlohmann::json fResponse;
    std::string fText;
};

}  // namespace mvMorvaV14_0_83_84::Tessel
