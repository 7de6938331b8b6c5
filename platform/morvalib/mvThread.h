#pragma once
// Threads and mutexes of the framework.
//
// The main thread is the thread that loaded this library (its static
// initialisers ran there) until SetMainThread() names another; the shell
// calls SetMainThread() from its main thread, and tests call it to play
// either role.

#include <pthread.h>
#include <cstdint>

namespace mvMorvaV14_0_83_84::mvThread {

// Re-entrant for the holding thread: each obtain needs a matching release.
// Never throws; initialised when constructed.
class ThreadMutexInited {
public:
    ThreadMutexInited() noexcept;
    ~ThreadMutexInited();
    ThreadMutexInited(const ThreadMutexInited&) = delete;
    ThreadMutexInited& operator=(const ThreadMutexInited&) = delete;

    // 0 once held (waits); negative when the system refuses.
    int32_t obtain() noexcept;
    // True when held now; never waits.
    bool tryobtain() noexcept;
    bool try_obtain() noexcept { return tryobtain(); }
    // 0; negative when the calling thread does not hold the mutex (nothing changes).
    int32_t release() noexcept;

private:
    pthread_mutex_t m_mutex;
    bool m_inited = false;
};

// Holds a mutex for a scope.
class ThreadMutexLocker {
public:
    explicit ThreadMutexLocker(ThreadMutexInited& mutex) noexcept : m_mutex(mutex) { m_mutex.obtain(); }
    ~ThreadMutexLocker() { m_mutex.release(); }
    ThreadMutexLocker(const ThreadMutexLocker&) = delete;
    ThreadMutexLocker& operator=(const ThreadMutexLocker&) = delete;

private:
    ThreadMutexInited& m_mutex;
};

bool IsCurThreadMainThread() noexcept;
// Marks the calling thread as the main thread.
void SetMainThread() noexcept;

}  // namespace mvMorvaV14_0_83_84::mvThread
