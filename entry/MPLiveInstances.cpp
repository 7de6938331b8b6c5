// The registry of live instance records: adding, removing and asking whether a handle is live.

#include "entry/MPLiveInstances.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/MCLogger.h"

using mvMorvaV14_0_83_84::PluginInstance;

namespace MPLiveInstances {
namespace {

// The set holds plain pointers and owns no record. Changes take the mutex exclusively, lookups
// share it.
struct Registry {
    std::shared_mutex mutex;
    std::unordered_set<const PluginInstance*> live;
};

Registry& Instances()
{
    // Built on first use, which C++ makes safe across threads.
    static Registry registry;
    return registry;
}

}  // namespace

bool Add(PluginInstance* instance) noexcept
{
    try {
        Registry& r = Instances();
        std::unique_lock lock(r.mutex);
        // Adding a record twice keeps one entry and still gives true, so one Remove is enough.
        r.live.insert(instance);
        return true;
    } catch (...) {
        MORVA_LOG(error, "instance not registered: unknown exception");
        return false;
    }
}

// An unknown record is ignored.
void Remove(PluginInstance* instance) noexcept
{
    Registry& r = Instances();
    std::unique_lock lock(r.mutex);
    r.live.erase(instance);
}

bool IsLive(const PluginInstance* instance) noexcept
{
    if (instance == nullptr)
        return false;
    Registry& r = Instances();
    std::shared_lock lock(r.mutex);
    // The order matters: the pointer is followed only once it is found in the set, so a stale
    // handle is compared but never read.
    return r.live.count(instance) != 0 && instance->m_algorithm != nullptr;
}

}  // namespace MPLiveInstances
