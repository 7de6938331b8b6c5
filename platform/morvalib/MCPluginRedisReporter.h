#pragma once
// The framework's analytics reporter of one instance. The PluginInstance owns
// it; the algorithm keeps a second, non-owning pointer. The reporter's own
// pointer to the algorithm is cleared before the algorithm goes away.

#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;

class MCPluginRedisReporter {
public:
    explicit MCPluginRedisReporter(const MorvaComponentInfo& info) noexcept;
    virtual ~MCPluginRedisReporter();
    MCPluginRedisReporter(const MCPluginRedisReporter&) = delete;
    MCPluginRedisReporter& operator=(const MCPluginRedisReporter&) = delete;

    // Not owned; null until the instance is created and again before it is deleted.
    void set_alg(cALGORITHM* algorithm) noexcept { m_algorithm = algorithm; }
    cALGORITHM* get_alg() const noexcept { return m_algorithm; }

    uint32_t GetComponentCode() const noexcept { return m_component_code; }
    uint32_t GetTypeCode() const noexcept { return m_type_code; }

private:
    cALGORITHM* m_algorithm = nullptr;
    uint32_t m_type_code = 0;
    uint32_t m_component_code = 0;
};

}  // namespace mvMorvaV14_0_83_84
