#pragma once
// What the scanner program mp-scan does with one request: a module scan in
// this process, so that a module that crashes takes only the scanner down.
// Declared here, implemented by the VST3 host kit that mp-scan links.

#include <cstdint>
#include <string>

// The request's JSON text ({"method": ..., "params": {...}}); the line the
// scanner answers: {"result": N}, with "failures" naming each step that
// failed (step, path, class, the SDK's result code) when any did.
std::string MScanAnswerRequest(const std::string& requestJson) noexcept;
