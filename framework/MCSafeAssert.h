#pragma once
// Debug check of an internal invariant. Without NDEBUG a false condition
// prints
//   assertion failure: "cond" in file F, line L
// to stderr and the code goes on (it never aborts); with NDEBUG the macro
// compiles to nothing and the condition is not evaluated. Any thread, but
// keep it off the process thread's hot path: it writes to stderr.
//
//   MC_SAFE_ASSERT(index < m_slots.size());

#ifdef NDEBUG
#define MC_SAFE_ASSERT(cond) \
    do {                     \
    } while (false)
#else
#include <cstdio>

namespace mvMorvaV14_0_83_84 {
inline void MCSafeAssertFailed(const char* condition, const char* file, int line) noexcept
{
    std::fprintf(stderr, "assertion failure: \"%s\" in file %s, line %d\n", condition, file, line);
    std::fflush(stderr);
}
}  // namespace mvMorvaV14_0_83_84

#define MC_SAFE_ASSERT(cond)                                                   \
    do {                                                                       \
        if (!(cond))                                                           \
            ::mvMorvaV14_0_83_84::MCSafeAssertFailed(#cond, __FILE__, __LINE__); \
    } while (false)
#endif
