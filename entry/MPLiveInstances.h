#pragma once
// The records of this module that hold a live algorithm: added when
// MP_CreateInstance succeeds, removed by MP_DeleteInstance. Lets a JSON-RPC
// call tell a real instance handle from a stale or foreign one. Any thread.

namespace mvMorvaV14_0_83_84 {
struct PluginInstance;
}

namespace MPLiveInstances {

// False when memory runs out (the record is then not live).
bool Add(mvMorvaV14_0_83_84::PluginInstance* instance) noexcept;
void Remove(mvMorvaV14_0_83_84::PluginInstance* instance) noexcept;
bool IsLive(const mvMorvaV14_0_83_84::PluginInstance* instance) noexcept;

}  // namespace MPLiveInstances
