// The library that some children name in their "InfoXML" as a dependency.
// It counts how often it was initialised in this process, so a test can tell
// whether the loader loaded it once.

#include <atomic>
#include <cstdint>

namespace {

std::atomic<int32_t> g_init_count{0};

__attribute__((constructor)) void CountInit() { ++g_init_count; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ChildDep_GetInitCount() { return g_init_count.load(); }
