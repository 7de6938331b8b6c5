// Discovery runs once per process and again after the last chainer is gone;
// the catalogue answers the information query 6 and the category lists.

#include <cstring>

#include "tests/chainer/ChainerTestHost.h"

using namespace ChainerTest;

namespace {

// Keeps the module loaded between instances, as a host that keeps it would.
class ModulePin {
public:
    // dlopen counts references, so the module stays mapped until this handle is closed too,
    // whatever the instances do with theirs.
    ModulePin() : m_handle(::dlopen(CHAINER_TEST_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
    ~ModulePin() { ::dlclose(m_handle); }

private:
    void* m_handle;
};

// Puts the word together byte by byte, lowest first, so neither alignment nor the host's byte
// order matters: 0C 00 00 00 reads as 12. The caller must make sure that at + 3 lies inside the
// buffer.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The NUL-separated entries of a category list, up to the empty one.
std::vector<std::string> Entries(const mv::Utils::MCStMemObj& list)
{
    std::vector<std::string> out;
    const char* p = reinterpret_cast<const char*>(list.Data());
    size_t at = 0;
    // For the six bytes "A", NUL, "BC", NUL, NUL, the position goes 0, 2, 5 and stops there, and 5
    // + 1 is the size. A list without entries must therefore still hold one NUL.
    while (at < list.Size() && p[at] != '\0') {
        out.emplace_back(p + at);
        at += out.back().size() + 1;
    }
    EXPECT_EQ(at + 1, list.Size()) << "one empty entry ends the list";
    return out;
}

}  // namespace

TEST(ChainerDiscovery, TwoInstancesScanOnceAndTheNextScansAgainAfterBoth)
{
    // Declared first, so it is destroyed last, after every instance of this test.
    ModulePin pin;
    // Counts are compared with this start value, because other tests in the same process may
    // already have caused scans.
    const uint64_t before = mv::MSC::GetScanCount();
    size_t typesSeen = 0;
    {
        // Both instances end with this block, so the one made after it finds no chainer left.
        Instance a;
        ASSERT_EQ(a.CreateResult(), 0);
        Instance b;
        ASSERT_EQ(b.CreateResult(), 0);
        EXPECT_EQ(mv::MSC::GetScanCount(), before + 1);
        typesSeen = a.Alg().GetChildPluginsTypeList().size();
        EXPECT_GT(typesSeen, 0u);
        // Compares addresses: both instances must hand out the same list object, not equal copies.
        EXPECT_EQ(&a.Alg().GetChildPluginsTypeList(), &b.Alg().GetChildPluginsTypeList());
        EXPECT_NE(a.Type("CFul"), nullptr);
        EXPECT_EQ(a.Alg().DiscoverChildComponents(), 0) << "a registered instance does not scan again";
        EXPECT_EQ(mv::MSC::GetScanCount(), before + 1);
    }
    Instance c;
    ASSERT_EQ(c.CreateResult(), 0);
    EXPECT_EQ(mv::MSC::GetScanCount(), before + 2);
    EXPECT_EQ(c.Alg().GetChildPluginsTypeList().size(), typesSeen);
}

TEST(ChainerDiscovery, InfoStructListsEveryTypeInCatalogueOrder)
{
    Instance chainer;
    ASSERT_EQ(chainer.CreateResult(), 0);
    DynamicChainerBaseAlg& alg = chainer.Alg();
    const auto& types = alg.GetChildPluginsTypeList();
    const size_t n = types.size();

    EXPECT_EQ(alg.GetInfoStruct(5, nullptr, nullptr), 0) << "other selectors are not answered";
    EXPECT_EQ(alg.GetInfoStruct(6, nullptr, nullptr), DynamicChainerBaseAlg::kInfoNoSize);
    int32_t size = 0;
    // A null buffer with a size pointer is a size query. The reply is an 8-byte header plus 12
    // bytes per type, so three types need 44.
    ASSERT_EQ(alg.GetInfoStruct(6, nullptr, &size), 0);
    ASSERT_EQ(size, static_cast<int32_t>(n * 12 + 8));

    // The 0xAB fill makes a stray write visible when the call below is offered one byte too few.
    std::vector<uint8_t> buffer(size, 0xAB);
    int32_t tooSmall = size - 1;
    EXPECT_EQ(alg.GetInfoStruct(6, buffer.data(), &tooSmall), DynamicChainerBaseAlg::kReplyDoesNotFit);
    EXPECT_EQ(buffer[0], 0xAB) << "nothing written into a buffer that is too small";

    ASSERT_EQ(alg.GetInfoStruct(6, buffer.data(), &size), 0);
    // The header holds the record size, then the count. Record i starts at 8 + 12 * i, so the
    // three words of record 1 lie at 20, 24 and 28.
    EXPECT_EQ(ReadU32(buffer, 0), 12u);
    EXPECT_EQ(ReadU32(buffer, 4), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(ReadU32(buffer, 8 + 12 * i), types[i]->GetComponentSubType());
        EXPECT_EQ(ReadU32(buffer, 12 + 12 * i), static_cast<uint32_t>(types[i]->GetAlgType()));
        EXPECT_EQ(ReadU32(buffer, 16 + 12 * i), types[i]->GetRelation());
    }
    // Sorted by name, case ignored.
    for (size_t i = 1; i < n; ++i)
        EXPECT_LE(strcasecmp(types[i - 1]->GetName().c_str(), types[i]->GetName().c_str()), 0);
}

TEST(ChainerDiscovery, CategoryListsNameEachChildOnceUnderItsCategory)
{
    Instance chainer;
    ASSERT_EQ(chainer.CreateResult(), 0);
    DynamicChainerBaseAlg& alg = chainer.Alg();

    mv::Utils::MCStMemObj names;
    ASSERT_EQ(alg.GetPluginCategoryNames(names), 0);
    std::vector<std::string> categories;
    // This list has no closing empty entry: one would be read as an additional, empty category and
    // upset the count below.
    for (size_t at = 0; at < names.Size(); at += categories.back().size() + 1)
        categories.emplace_back(reinterpret_cast<const char*>(names.Data()) + at);
    ASSERT_EQ(categories.size(), 18u);
    EXPECT_EQ(categories.front(), "Dynamics");
    EXPECT_EQ(categories.back(), "VST3");

    // Joins the lists of all categories, so a child filed under two of them would be counted
    // twice.
    auto listAll = [&] {
        std::vector<std::string> all;
        for (const std::string& c : categories) {
            mv::Utils::MCStMemObj in(c.c_str(), c.size() + 1), out;
            EXPECT_EQ(alg.GetPluginsOfCategory(0, in, out), 0);
            for (std::string& e : Entries(out))
                all.push_back(std::move(e));
        }
        return all;
    };
    std::vector<std::string> all = listAll();
    EXPECT_EQ(std::count(all.begin(), all.end(), "CFulChildFull"), 1);

    // Above the child's highest rate the entry says so.
    ASSERT_EQ(chainer.E().MP_ChangeSampleRate(chainer.I(), 192000), 0);
    all = listAll();
    EXPECT_EQ(std::count(all.begin(), all.end(), "CFulChildFull (unsupported sample rate)"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "CFulChildFull"), 0);
}

// GoogleTest takes ownership of the environment and deletes it, so it must come from the heap.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
