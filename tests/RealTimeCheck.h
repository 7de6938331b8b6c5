#pragma once
// The process thread's discipline, checked in a forked copy of the test:
// across its blocks it allocates nothing and takes no lock, and, where the
// kernel lets a thread install a seccomp filter that kills on any system
// call, it makes none. Include in one source file of a test program only:
// it wraps the program's allocator and its mutex lock.

#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVA_TEST_ASAN 1
#endif
#if defined(MORVA_TEST_ASAN)
// The sanitizer runtime's allocation hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

thread_local bool tCounting = false;
std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gLocks{0};

void CountAllocation()
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(MORVA_TEST_ASAN)
extern "C" void OnMalloc(const volatile void*, size_t) { CountAllocation(); }
extern "C" void OnFree(const volatile void*) {}
#else
// Without the sanitizer's hooks the C library's allocator is wrapped: every
// allocation of the program, C++ ones included, passes here.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* malloc(size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    CountAllocation();
    return __libc_realloc(p, size);
}
}
#endif

// Every lock of the program (std::mutex, the framework's mutexes) passes here.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (tCounting)
        gLocks.fetch_add(1, std::memory_order_relaxed);
    static auto real = reinterpret_cast<int (*)(pthread_mutex_t*)>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real(mutex);
}

namespace realtime_check {

// Kills the process on any system call of this thread but its own exit.
bool ForbidSystemCalls()
{
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// In the forked copy: 0 when every block ran clean, else a code naming why.
enum : int { kClean = 0, kAllocated = 10, kLocked = 11, kNotRun = 12, kNoFilter = 13 };

// Runs `blocks` on a thread of a forked copy, with and without the filter;
// kClean when every block ran clean. A kill by the filter is a signal.
struct MSResult {
    bool signalled = false;
    int code = kNotRun;
};
template <class Blocks>
MSResult RunForked(bool seccomp, Blocks blocks)
{
    MSResult r;
    const pid_t pid = ::fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        static std::atomic<int> done{0};
        static std::atomic<bool> noFilter{false};
#if defined(MORVA_TEST_ASAN)
        __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
#endif
        std::thread process([&] {
            if (seccomp && !ForbidSystemCalls()) {
                // Nothing ran under the filter: that is a result, not a pass.
                noFilter.store(true, std::memory_order_relaxed);
                done.store(1, std::memory_order_release);
                ::syscall(SYS_exit, 0);
            }
            tCounting = true;
            blocks();
            tCounting = false;
            done.store(1, std::memory_order_release);
            // Leaves without the library's exit path, which may call the kernel.
            ::syscall(SYS_exit, 0);
        });
        process.detach();
        const timespec pause{0, 1000000};
        for (int waited = 0; done.load(std::memory_order_acquire) == 0 && waited < 20000; ++waited)
            ::nanosleep(&pause, nullptr);
        int code = done.load() == 0           ? kNotRun
                   : noFilter.load()          ? kNoFilter
                   : gAllocations.load() != 0 ? kAllocated
                   : gLocks.load() != 0       ? kLocked
                                              : kClean;
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return r;
    r.signalled = WIFSIGNALED(status);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
    return r;
}

inline constexpr uint32_t kMaxCheckedFrames = 4096;

// A thousand stereo blocks of `frames` frames (256 by default, at most
// kMaxCheckedFrames) of a sine through the process side, in a forked copy
// without and then with the filter: no block may allocate, wait on a lock or
// call the kernel. A kernel that refuses the filter fails the test.
template <class Side>
void ExpectCleanStereoBlocks(Side* side, uint32_t frames = 256)
{
    ASSERT_LE(frames, kMaxCheckedFrames);
    for (const bool seccomp : {false, true}) {
        const MSResult r = RunForked(seccomp, [side, frames] {
            static float in[2][kMaxCheckedFrames], out[2][kMaxCheckedFrames];
            for (uint32_t i = 0; i < frames; ++i)
                in[0][i] = in[1][i] = std::sin(0.05f * static_cast<float>(i));
            const float* inputs[] = {in[0], in[1]};
            float* outputs[] = {out[0], out[1]};
            for (int block = 0; block < 1000; ++block)
                side->ProcessBlock(inputs, 2, outputs, 2, frames);
        });
        ASSERT_FALSE(r.signalled) << "the process thread made a system call";
        ASSERT_NE(r.code, kNoFilter) << "the kernel refused the system-call filter: the leg without system calls "
                                        "cannot be checked here";
        EXPECT_EQ(r.code, kClean) << (seccomp ? "with" : "without") << " the filter, " << frames << " frames";
    }
}

}  // namespace realtime_check
