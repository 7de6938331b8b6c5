// The framework mutex (re-entrant for its holder) and the main-thread test.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/morvalib/mvThread.h"

namespace mvt = mvMorvaV14_0_83_84::mvThread;

// Probes a re-entrant mutex from a second thread while the test thread obtains and releases it,
// then checks the process-wide main-thread mark. The probe needs std::launch::async: a deferred
// call would run on the holder's own thread and succeed. It releases whatever it got, so the mutex
// is left as it was found.
static bool TryFromOtherThread(mvt::ThreadMutexInited& m)
{
    return std::async(std::launch::async,
                      [&m] {
                          bool got = m.try_obtain();
                          if (got)
                              m.release();
                          return got;
                      })
        .get();
}

TEST(ThreadMutexInited, ReentrantForTheHolderExclusiveForOthers)
{
    mvt::ThreadMutexInited m;
    ASSERT_EQ(m.obtain(), 0);
    ASSERT_EQ(m.obtain(), 0);  // the holder takes it again without waiting
    // A successful try counts as a third obtain, so three releases are needed before another
    // thread gets in.
    EXPECT_TRUE(m.tryobtain());
    EXPECT_FALSE(TryFromOtherThread(m));

    EXPECT_EQ(m.release(), 0);
    EXPECT_EQ(m.release(), 0);
    EXPECT_FALSE(TryFromOtherThread(m));  // still held once
    EXPECT_EQ(m.release(), 0);
    EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(ThreadMutexInited, ReleaseByAThreadThatDoesNotHoldItIsRefused)
{
    mvt::ThreadMutexInited m;
    EXPECT_LT(m.release(), 0);  // nobody holds it
    ASSERT_EQ(m.obtain(), 0);
    int otherRelease = std::async(std::launch::async, [&m] { return m.release(); }).get();
    EXPECT_LT(otherRelease, 0);
    EXPECT_FALSE(TryFromOtherThread(m));  // the holder still has it
    EXPECT_EQ(m.release(), 0);
}

TEST(ThreadMutexInited, WaiterGetsItAfterTheLastRelease)
{
    mvt::ThreadMutexInited m;
    ASSERT_EQ(m.obtain(), 0);
    ASSERT_EQ(m.obtain(), 0);
    std::atomic<bool> obtained{false};
    std::thread waiter([&] {
        m.obtain();
        obtained = true;
        m.release();
    });
    m.release();
    // Gives the waiter time to get in wrongly; a slow start can't fail the test, because the flag
    // then just stays false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(obtained);  // one obtain is still outstanding
    m.release();
    waiter.join();
    EXPECT_TRUE(obtained);
}

TEST(MainThread, LoadingThreadUntilAnotherIsMarked)
{
    // The test program's main thread loaded the library.
    EXPECT_TRUE(mvt::IsCurThreadMainThread());
    EXPECT_FALSE(std::async(std::launch::async, [] { return mvt::IsCurThreadMainThread(); }).get());

    // The mark outlives the thread that set it, so the test thread must mark itself again below or
    // later tests would see it as not main.
    std::thread other([] {
        mvt::SetMainThread();
        EXPECT_TRUE(mvt::IsCurThreadMainThread());
    });
    other.join();
    EXPECT_FALSE(mvt::IsCurThreadMainThread());
    mvt::SetMainThread();
    EXPECT_TRUE(mvt::IsCurThreadMainThread());
}
