#pragma once
// Processor descriptors: the names of the processor families and models a
// component's process code runs on. The records themselves (SProcessorSpec,
// the DSP resource request) are shared with children and live in
// platform/morvalib/ProcessMemory.h.

#include <cstdint>

#include "platform/morvalib/ProcessMemory.h"

// Names compare whole and case-sensitively; a null text reads as empty.
int32_t ProcessorFamilyFromName(const char* name) noexcept;
int32_t ProcessorModelFromName(int32_t family, const char* name) noexcept;
// Constant texts.
const char* ProcessorFamilyName(int32_t family) noexcept;
const char* ProcessorModelName(const SProcessorSpec& spec) noexcept;
