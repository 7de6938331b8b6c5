#pragma once
// The record the shell owns for one instance and hands to every MP_* function.
// Its byte positions are an interface between separately built modules.

#include <cstddef>
#include <cstdint>

#include "platform/morvalib/MTNativeDLLRefType.h"
#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;
class MCPluginRedisReporter;
struct MTResContainerType;

struct PluginInstance {
    MorvaComponentInfo m_component_info;  // filled by the shell
    uint64_t m_reserved_1848 = 0;
    MTNativeDLLRefType* m_resource_source = nullptr;  // filled by the shell
    cALGORITHM* m_algorithm = nullptr;                // owned from create to delete
    MTResContainerType* m_alg_resources = nullptr;
    uint64_t m_reserved_1880 = 0;
    MTResContainerType* m_gui_resources = nullptr;
    uint64_t m_reserved_1896 = 0;
    MCPluginRedisReporter* m_reporter = nullptr;  // owned by the record
    uint64_t m_reserved_1912 = 0;
};

static_assert(sizeof(PluginInstance) == 1920);
static_assert(offsetof(PluginInstance, m_resource_source) == 1856);
static_assert(offsetof(PluginInstance, m_algorithm) == 1864);
static_assert(offsetof(PluginInstance, m_alg_resources) == 1872);
static_assert(offsetof(PluginInstance, m_gui_resources) == 1888);
static_assert(offsetof(PluginInstance, m_reporter) == 1904);

}  // namespace mvMorvaV14_0_83_84
