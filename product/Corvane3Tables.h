#pragma once
// The product's fixed tables: channel layouts, monitor groups, headphone
// models, the linked control pairs and the latencies, all chosen by the
// component's four-character sub-type code. Pure functions; any thread.

#include <cstdint>
#include <map>

#include "framework/MCFixedString.h"

namespace Corvane3 {

struct Layout {
    uint32_t inputs;
    uint32_t outputs;
    int32_t input_format;  // stream-format ids: 101 stereo, 106 5.1, 124 7.1, 135 7.1.2, 136 7.1.4
    int32_t output_format;
};

// False for a code of no row (out untouched).
bool FindLayout(uint32_t code, Layout& out) noexcept;

// Three names; a missing one is "". Null for a code of no row.
using MonitorGroup = const char* const[3];
const MonitorGroup* FindMonitorGroup(uint32_t code) noexcept;
// The group's name at value truncated toward zero; "" outside 0 .. 2.
const char* MonitorName(const MonitorGroup& group, double value) noexcept;

int32_t ComponentVariant(uint32_t code) noexcept;
bool IsKFamily(uint32_t code) noexcept;
// The Y, J, H and U families: every code of those families in the layouts.
bool HasDelayCompensation(uint32_t code) noexcept;

// Models 1 to 12; null outside.
const char* HeadphoneModel(int32_t value) noexcept;

// Key control -> partner control, in key order.
const std::map<uint64_t, uint64_t>& LinkedPairs();
bool IsPairKey(uint64_t control);
bool IsPairPartner(uint64_t control);

// Samples for the code's family at that rate; false for a code or a rate
// class the table has no entry for.
bool TableLatency(uint32_t code, uint32_t rate, int32_t& out) noexcept;

}  // namespace Corvane3
