// The kit's process path allocates nothing and takes no mutex once the
// plug-in is prepared: this program counts every allocation by replacing the
// global operator new, and every mutex lock by standing in for
// pthread_mutex_lock, while one thread runs blocks.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/morvalib/cALGORITHM.h"
#include "vst3_test_support.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};
thread_local bool t_counting = false;
}  // namespace

extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

void* operator new(size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using LockFunc = int (*)(pthread_mutex_t*);
    static const auto real = reinterpret_cast<LockFunc>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (t_counting)
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return real(mutex);
}

using namespace vst3_test;

namespace {

TEST(VST3ProcessThread, BlocksWithChangesAndEventsAllocateNothingAndLockNothing)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    gain.DescribeAll();
    gain.FillInputs(0.5f, 0.5f);
    gain.transport.m_flags = mvVSTKit::kTransportPlaying;
    mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent note;
    note.m_bytes[0] = 0x90;
    note.m_bytes[1] = 60;
    note.m_bytes[2] = 100;

    // The counting is checked to work at all before it is trusted.
    std::mutex mutex;
    t_counting = true;
    delete new int(1);
    mutex.lock();
    mutex.unlock();
    t_counting = false;
    ASSERT_EQ(g_allocations.exchange(0), 1);
    ASSERT_EQ(g_locks.exchange(0), 1);

    for (int round = 0; round < 50; ++round) {
        // main thread: edits, events and the processor's changes back
        mvVSTKit::SetParamValue(gain.plugin.get(), 0, 100 + round);
        mvVSTKit::SetParamValue(gain.plugin.get(), 2, round % 4);
        mvVSTKit::ProcessMidiEvent(gain.plugin.get(), note);
        mvVSTKit::Idle(gain.plugin.get());
        // process thread
        t_counting = true;
        for (int32_t frames : {64, 512, 1500})
            gain.Run(frames);
        t_counting = false;
    }
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(g_locks.load(), 0);
    EXPECT_NE(gain.samples[2][0], 0.0f);
}

}  // namespace
