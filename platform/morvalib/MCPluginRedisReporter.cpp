// The analytics reporter's construction and destruction.

#include "platform/morvalib/MCPluginRedisReporter.h"

namespace mvMorvaV14_0_83_84 {

MCPluginRedisReporter::MCPluginRedisReporter(const MorvaComponentInfo& info) noexcept
    : m_type_code(info.m_type_code), m_component_code(info.m_component_code)
{}

MCPluginRedisReporter::~MCPluginRedisReporter() = default;

}  // namespace mvMorvaV14_0_83_84
