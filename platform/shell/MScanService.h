#pragma once
// What the scanner program mp-scan does with one request: a module scan in
// this process, so that a module that crashes takes only the scanner down.
// Declared here, implemented by the VST3 host kit that mp-scan links.

#include <cstdint>
#include <string>

// The request's JSON text ({"method": ..., "params": {...}}); the result the
// scanner reports.
int32_t MScanAnswerRequest(const std::string& requestJson) noexcept;
