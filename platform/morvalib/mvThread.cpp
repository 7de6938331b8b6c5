// The main thread's identity and the framework's re-entrant mutex.

#include "platform/morvalib/mvThread.h"

#include <atomic>
#include <thread>

namespace mvMorvaV14_0_83_84::mvThread {

namespace {

std::atomic<std::thread::id>& MainThreadId()
{
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}

// Runs on the loading thread, so the main thread is known before any call.
const bool kMainThreadRecorded = (MainThreadId(), true);

}  // namespace

ThreadMutexInited::ThreadMutexInited() noexcept
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return;
    // The recursive kind also checks the owner on unlock (EPERM otherwise).
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0)
        m_inited = pthread_mutex_init(&m_mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
}

ThreadMutexInited::~ThreadMutexInited()
{
    if (m_inited)
        pthread_mutex_destroy(&m_mutex);
}

int32_t ThreadMutexInited::obtain() noexcept
{
    if (!m_inited)
        return -1;
    return pthread_mutex_lock(&m_mutex) == 0 ? 0 : -1;
}

bool ThreadMutexInited::tryobtain() noexcept { return m_inited && pthread_mutex_trylock(&m_mutex) == 0; }

int32_t ThreadMutexInited::release() noexcept
{
    if (!m_inited)
        return -1;
    return pthread_mutex_unlock(&m_mutex) == 0 ? 0 : -1;
}

bool IsCurThreadMainThread() noexcept
{
    (void)kMainThreadRecorded;
    return MainThreadId().load() == std::this_thread::get_id();
}

void SetMainThread() noexcept { MainThreadId().store(std::this_thread::get_id()); }

}  // namespace mvMorvaV14_0_83_84::mvThread
