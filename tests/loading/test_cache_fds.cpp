// Every close in the cache code shuts a descriptor that was open: a number
// closed twice could shut a file that another thread opened in between. This
// program is linked with --wrap=close, so that every close is seen.

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "framework/MCFourCC.h"
#include "loading/MCComponentDetailsCache.h"
#include "test_details_support.h"

extern "C" int __real_close(int fd);

namespace {

std::atomic<int> gNotOpen{0};

}  // namespace

extern "C" int __wrap_close(int fd)
{
    const int r = __real_close(fd);
    if (r != 0 && errno == EBADF)
        gNotOpen.fetch_add(1);
    return r;
}

namespace {

using namespace details_test;
namespace Cache = MCComponentDetailsCache;

TEST_F(RootsFixture, TheCacheCodeClosesEachDescriptorOnce)
{
    MorvaComponentInfo info;
    info.SetFilePath((m_plugins / "Closed.so").c_str());
    info.m_type_code = mvMorvaV14_0_83_84::MCFourCC("raPI").Code();
    info.m_component_code = mvMorvaV14_0_83_84::MCFourCC("Cls1").Code();
    const MCComponentDetailsCacheKey key(info);
    pugi::xml_document doc;
    doc.append_child("ComponentDetails").append_child("GetDetailsOK").text().set(false);

    gNotOpen = 0;
    ASSERT_EQ(Cache::WriteDocument(key, doc), 0);  // makes the folders
    ASSERT_EQ(Cache::WriteDocument(key, doc), 0);  // replaces the file
    pugi::xml_document back;
    int64_t time = 0;
    bool found = false;
    EXPECT_EQ(Cache::ReadDocument(key, back, time, found), 0);
    EXPECT_TRUE(found);
    {
        Cache::InterProcessLock lock("Closed", 0);
        EXPECT_TRUE(lock.IsLocked());
    }
    EXPECT_EQ(Cache::DeleteFile(key), 0);
    EXPECT_EQ(gNotOpen.load(), 0);
    EXPECT_FALSE(fs::exists(key.GetCacheFilePath()));
}

}  // namespace
