// The algorithm's meters: adding them, storing and reading values and clips, and the read from the process side.

#include "platform/morvalib/MeterManager.h"

#include <cmath>
#include <cstring>
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84 {

// Keeps a list of meters, where a meter's index is its position at the time it was added, and
// passes values from a reader callback or a direct store to whoever polls them. ReadFromDSP drives
// the refresh: it asks the reader for a value per meter and stores it through SetMeterValue, which
// also latches the clip flag. The list and the reader share one mutex, and the methods here take
// it themselves, so none may be called with it held.
uint32_t MCMeterManager::AddMeter(const char* name, uint32_t channel, uint32_t kind, double clipLevel)
{
    auto meter = std::make_unique<Meter>();
    meter->m_info.m_kind = kind;
    meter->m_info.m_channel = channel;
    meter->m_info.m_flags = 1;
    meter->m_info.m_clip_level = clipLevel;
    // The info starts zeroed and at most 63 bytes are copied, so the name stays terminated.
    if (name != nullptr)
        std::strncpy(meter->m_info.m_name, name, sizeof(meter->m_info.m_name) - 1);
    std::lock_guard lock(m_mutex);
    m_meters.push_back(std::move(meter));
    return static_cast<uint32_t>(m_meters.size() - 1);
}

void MCMeterManager::RemoveAllMeters()
{
    std::lock_guard lock(m_mutex);
    m_meters.clear();
}

uint32_t MCMeterManager::GetNumMeters() const noexcept
{
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(m_meters.size());
}

int32_t MCMeterManager::SetMeterValue(uint32_t meter, double value) noexcept
{
    std::lock_guard lock(m_mutex);
    if (meter >= m_meters.size())
        return kBadMeter;
    // NaN and infinities are refused before the store, so the previous value survives.
    if (!std::isfinite(value))
        return kBadArgument;
    Meter& m = *m_meters[meter];
    m.m_value.store(value, std::memory_order_relaxed);
    // The sign is dropped: -1.2 clips against a level of 1.0 just as 1.2 does.
    if (std::fabs(value) > m.m_info.m_clip_level)
        m.m_clip.store(true, std::memory_order_relaxed);
    return 0;
}

void MCMeterManager::SetReader(Reader reader)
{
    std::lock_guard lock(m_mutex);
    m_reader = std::move(reader);
}

int32_t MCMeterManager::ReadFromDSP() noexcept
{
    try {
        // The reader is copied under the lock and called without it, so it may call back into this
        // manager without deadlock.
        Reader reader;
        uint32_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            reader = m_reader;
            count = static_cast<uint32_t>(m_meters.size());
        }
        if (!reader)
            return 0;
        int32_t result = 0;
        for (uint32_t i = 0; i < count; ++i) {
            double value = 0.0;
            // Seeds the reader with the stored value; if the meter has gone, the seed stays 0.0.
            GetMeterValue(i, &value, nullptr);
            int32_t rc = reader(i, value);
            // The reader runs unlocked: the list may have shrunk meanwhile.
            if (rc == 0)
                rc = SetMeterValue(i, value);
            // A failure does not stop the loop, so later meters are still refreshed.
            if (result == 0)
                result = rc;
        }
        return result;
    } catch (...) {
        static std::atomic<bool> logged{false};  // once: meters are read on every refresh
        if (!logged.exchange(true))
            MORVA_LOG(error, "meters not read: unknown exception");
        return kBadArgument;
    }
}

int32_t MCMeterManager::GetMeterInfo(uint32_t meter, MorvaMeterInfo& info) const noexcept
{
    std::lock_guard lock(m_mutex);
    if (meter >= m_meters.size())
        return kBadMeter;
    info = m_meters[meter]->m_info;
    return 0;
}

int32_t MCMeterManager::GetMeterValue(uint32_t meter, double* value, int32_t* clip) const noexcept
{
    std::lock_guard lock(m_mutex);
    if (meter >= m_meters.size())
        return kBadMeter;
    if (value != nullptr)
        *value = m_meters[meter]->m_value.load(std::memory_order_relaxed);
    if (clip != nullptr)
        *clip = m_meters[meter]->m_clip.load(std::memory_order_relaxed) ? 1 : 0;
    return 0;
}

int32_t MCMeterManager::ResetClip(uint32_t meter) noexcept
{
    std::lock_guard lock(m_mutex);
    if (meter >= m_meters.size())
        return kBadMeter;
    m_meters[meter]->m_clip.store(false, std::memory_order_relaxed);
    return 0;
}

}  // namespace mvMorvaV14_0_83_84
