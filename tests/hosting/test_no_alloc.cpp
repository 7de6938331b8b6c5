// The exported-function road of a proxy call allocates nothing: this program
// counts every allocation by replacing the global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "hosting_test_support.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
}

// Memory that the sanitizer's own operator new handed out may reach the
// delete below (and the other way round): both ends are malloc underneath.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

void* operator new(size_t size)
{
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

using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildPath;
using hosting_test::OpenedChild;

namespace {

template <class F>
long AllocationsOf(F&& f)
{
    const long before = g_allocations.load();
    f();
    return g_allocations.load() - before;
}

TEST(ProxyExportRoad, AllocatesNothingOfItsOwn)
{
    {
        // This child's export allocates nothing either: the whole call must not.
        OpenedChild child(SCRIPTED_CHILD_PATH);
        ASSERT_EQ(child.create_rc, 0);
        EXPECT_EQ(AllocationsOf([&] {
                      for (int i = 0; i < 100; ++i)
                          child.proxy.GetPluginValue_int32_t("k", i);
                  }),
                  0);
    }
    {
        // The family's child journals every call; the proxy adds nothing to that.
        OpenedChild child(ChildPath("ChildFull"));
        ASSERT_EQ(child.create_rc, 0);
        auto direct = child.proxy.GetPluginLoader()->GetFuncPtrs().MP_SetControllerValue;
        ASSERT_NE(direct, nullptr);
        // Warm up, so that the child's journal has grown before either count.
        for (int i = 0; i < 100; ++i)
            direct(*child.proxy.GetInstanceRecord(), 1, 0.5);
        child.module->Clear();
        const long byExport = AllocationsOf([&] {
            for (int i = 0; i < 100; ++i)
                direct(*child.proxy.GetInstanceRecord(), 1, 0.5);
        });
        child.module->Clear();
        const long byProxy = AllocationsOf([&] {
            for (int i = 0; i < 100; ++i)
                child.proxy.SetControllerValue(1, 0.5);
        });
        child.module->Clear();
        EXPECT_EQ(byProxy, byExport);
        EXPECT_FALSE(child.proxy.IsAPI3FunctionSupported("SetControllerValue"));
    }
}

}  // namespace
