// The control proxy bank: proxies by id, listed by mode in id order.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCControlProxyBank.h"

namespace {

std::vector<int32_t> Ids(const std::vector<MCControlProxy*>& list)
{
    std::vector<int32_t> ids;
    for (const MCControlProxy* p : list)
        ids.push_back(p->m_control_id);
    return ids;
}

// Mode 0 lists proxies whose flag is set, 1 those whose flag is zero, and 2 both. With 5 and 7
// flagged and 2 not, that gives {5, 7}, {2} and {2, 5, 7}. Other modes still answer 0, with an
// empty list.
TEST(ControlProxyBank, ListsTheSelectedProxiesInIdOrder)
{
    MCControlProxy seven{7, 1}, two{2, 0}, five{5, 1};
    MCControlProxyBank bank;
    for (MCControlProxy* p : {&seven, &two, &five})
        ASSERT_EQ(bank.AddProxy(p), 0);
    struct Case {
        int32_t mode;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {{2, {2, 5, 7}}, {0, {5, 7}}, {1, {2}}, {3, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<MCControlProxy*> out{&seven};  // emptied first
        EXPECT_EQ(bank.GetProxies(c.mode, out), 0);
        EXPECT_EQ(Ids(out), c.ids);
    }
    // The flag and the id are read at the call.
    two.m_flag = 1;
    // Added as 7, this proxy now comes first as 1, so the order follows the current field and not
    // the id it was added under.
    seven.m_control_id = 1;
    std::vector<MCControlProxy*> out;
    bank.GetProxies(0, out);
    EXPECT_EQ(Ids(out), (std::vector<int32_t>{1, 2, 5}));
}

TEST(ControlProxyBank, AnIdIsHeldOnceAndTheBankNeverOwnsItsProxies)
{
    auto first = std::make_unique<MCControlProxy>(MCControlProxy{4, 0});
    MCControlProxy second{4, 1};
    MCControlProxyBank bank;
    EXPECT_EQ(bank.AddProxy(first.get()), 0);
    EXPECT_EQ(bank.AddProxy(&second), -1);
    EXPECT_EQ(bank.AddProxy(nullptr), -1);
    EXPECT_EQ(bank.FindProxy(4), first.get());
    EXPECT_EQ(bank.FindProxy(9), nullptr);

    // The copy has its own list of the same pointers. Removing id 4 from it leaves the original
    // bank unchanged, and a second removal finds nothing and answers -1.
    MCControlProxyBank copy(bank);
    EXPECT_EQ(copy.RemoveProxy(4), 0);
    EXPECT_EQ(copy.RemoveProxy(4), -1);
    EXPECT_TRUE(bank.HasProxy(4));

    EXPECT_EQ(bank.ClearProxies(), 0);
    EXPECT_FALSE(bank.HasProxy(4));
    EXPECT_EQ(first->m_control_id, 4);  // still alive (ASan would tell otherwise)
}

}  // namespace
