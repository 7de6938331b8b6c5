// Headless menus, alerts and dialogs answering from the process-wide queue.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/morvalib/PluginViewManager.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pvm = mv::PluginViewManager;

// Gives each test the same small menu and an empty answer queue. Tests push answers first and then
// open a popup, alert or dialog, which takes the next answer instead of waiting for a user. The
// queue and the list of alerts belong to the process, so both are cleared before and after each
// test to keep one from feeding the next.
class ViewManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        pvm::ClearAnswers();
        pvm::ClearAlerts();
        ASSERT_EQ(pvm::CreatePopupMenu(&menu, pvm::MCMenuCreationOptions(14)), 0);
        ASSERT_NE(menu, nullptr);
        // "Bypass" (2), a greyed "Disable Plug-in" (3), a separator, and a
        // sub-menu holding one plug-in item (100).
        Add(menu, "Bypass", 2, pvm::kMenuItemChecked);
        Add(menu, "Disable Plug-in", 3, pvm::kMenuItemGreyed);
        Add(menu, "", 0, pvm::kMenuItemSeparator);
        pvm::MCPopupMenu* sub = nullptr;
        ASSERT_EQ(pvm::CreatePopupMenu(&sub), 0);
        Add(sub, "Gain", 100, 0);
        pvm::MCMenuItemInfo title;
        title.m_text = "Plug - in list";
        title.m_flags = pvm::kMenuItemTitle;
        // The title carries a value like a real item, which lets the popup test show that
        // answering with it chooses nothing.
        title.SetUserData(14);
        // From here the parent owns the sub-menu, so TearDown disposes of the parent only.
        ASSERT_EQ(pvm::AddSubMenu(menu, title, sub), 0);
        this->sub = sub;
    }
    void TearDown() override
    {
        EXPECT_EQ(pvm::DisposeMenu(menu), 0);  // also frees the sub-menu
        pvm::ClearAnswers();
        pvm::ClearAlerts();
    }
    // The assertion needs a function returning void, and a failure leaves only this helper, not
    // the test that called it.
    static void Add(pvm::MCPopupMenu* m, const char* text, uint64_t value, uint32_t flags)
    {
        pvm::MCMenuItemInfo item;
        item.m_text = text;
        item.SetUserData(value);
        item.m_flags = flags;
        ASSERT_EQ(pvm::AddMenuItem(m, item), 0);
    }
    pvm::MCPopupMenu* menu = nullptr;
    // Not owned here: it is valid only as long as the parent menu is.
    pvm::MCPopupMenu* sub = nullptr;
};

TEST_F(ViewManager, PopupTakesQueuedChoicesInOrder)
{
    // Each popup uses up one answer even when that answer can't be chosen, so the order of these
    // pushes fixes the result of every call below.
    pvm::PushAnswerValue(100);  // inside the sub-menu
    pvm::PushAnswerValue(3);    // greyed: not selectable
    pvm::PushAnswerValue(14);   // the sub-menu's title: not an item to choose
    pvm::PushAnswerValue(77);   // no such item
    pvm::PushAnswerCancel();
    pvm::PushAnswerText("Bypass");
    pvm::PushAnswerValue(2);

    pvm::MCMenuItemInfo chosen;
    EXPECT_EQ(pvm::ActivatePopup(menu, nullptr, 10, 20, &chosen), 100u);
    EXPECT_STREQ(chosen.m_text.c_str(), "Gain");
    // Covers answers 2 to 6: the greyed item, the title, the unknown value, the cancel and the
    // text. A text answer chooses nothing in a popup even though it matches a label.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pvm::ActivatePopup(menu), 0u) << "answer " << i + 2;
    // The checked item can still be chosen; only the greyed flag blocks it.
    EXPECT_EQ(pvm::ActivatePopup(menu), 2u);
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 0u);
    EXPECT_EQ(pvm::ActivatePopup(menu), 0u);  // empty queue: nothing chosen
}

TEST_F(ViewManager, MenusCanBeReadBackAndOwnershipIsChecked)
{
    // Separators and sub-menu titles count as entries, but the items inside a sub-menu don't,
    // which gives four here.
    ASSERT_EQ(pvm::GetMenuItemCount(menu), 4u);
    pvm::MCMenuItemInfo item;
    const pvm::MCPopupMenu* itemSub = nullptr;
    ASSERT_EQ(pvm::GetMenuItem(menu, 3, item, &itemSub), 0);
    EXPECT_STREQ(item.m_text.c_str(), "Plug - in list");
    EXPECT_EQ(itemSub, sub);
    EXPECT_EQ(pvm::GetMenuItemCount(itemSub), 1u);
    ASSERT_EQ(pvm::GetMenuItem(menu, 1, item), 0);
    EXPECT_EQ(item.m_flags, pvm::kMenuItemGreyed);
    // The default command id, as the fixture never sets one.
    EXPECT_EQ(item.m_command_id, 65535);
    // Valid indexes run from 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(pvm::GetMenuItem(menu, 4, item), pvm::kViewBadArgument);

    EXPECT_EQ(pvm::DisposeMenu(sub), pvm::kViewUnknownMenu);  // owned by its parent now
    EXPECT_EQ(pvm::DisposeMenu(nullptr), pvm::kViewUnknownMenu);
    pvm::MCMenuItemInfo title;
    EXPECT_EQ(pvm::AddSubMenu(sub, title, menu), pvm::kViewBadArgument);  // a menu inside itself
    EXPECT_EQ(pvm::AddSubMenu(menu, title, sub), pvm::kViewUnknownMenu);  // attached already
    EXPECT_EQ(pvm::AddMenuItem(nullptr, title), pvm::kViewUnknownMenu);
    EXPECT_EQ(pvm::CreatePopupMenu(nullptr), pvm::kViewBadArgument);

    pvm::MCPopupMenu* other = nullptr;
    ASSERT_EQ(pvm::CreatePopupMenu(&other), 0);
    ASSERT_EQ(pvm::DisposeMenu(other), 0);
    EXPECT_EQ(pvm::DisposeMenu(other), pvm::kViewUnknownMenu);  // disposed twice
    pvm::PushAnswerValue(2);
    EXPECT_EQ(pvm::ActivatePopup(other), 0u);  // a dead menu shows nothing and takes no answer
    // The answer is still waiting for the next live menu; TearDown clears it.
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 1u);
}

TEST_F(ViewManager, AlertsAreRecordedWithTheirDefaults)
{
    pvm::MCGetUserTextCreateOpts opts;
    opts.fTitle = "Alert";
    opts.fMessage =
        "Morva 'Corvane3' is missing some files. \nPlease re-install the plug-in or contact Morva Tech Support";
    // An alert with nothing queued returns 0 straight away but is still recorded.
    EXPECT_EQ(pvm::AlertBox(opts), 0);  // no answer queued
    pvm::PushAnswerValue(1);
    opts.fTitle = "Second";
    EXPECT_EQ(pvm::AlertBox(opts), 1);
    pvm::PushAnswerCancel();
    EXPECT_EQ(pvm::AlertBox(opts), pvm::kViewCancelled);

    auto alerts = pvm::GetAlerts();
    // All three are kept, including the unanswered and the cancelled one.
    ASSERT_EQ(alerts.size(), 3u);
    // The options were given a new title after this alert, so the record must hold its own copy of
    // the text.
    EXPECT_STREQ(alerts[0].m_title.c_str(), "Alert");
    EXPECT_STREQ(alerts[0].m_message.c_str(), opts.fMessage.c_str());
    EXPECT_STREQ(alerts[1].m_title.c_str(), "Second");
    pvm::ClearAlerts();
    EXPECT_TRUE(pvm::GetAlerts().empty());
}

// The kind of answer decides the outcome. A text is stored in the options and gives 0, a cancel
// gives kDialogCancelled, and a value is returned as the result. The last two leave the text as it
// was.
TEST_F(ViewManager, DialogAcceptsCancelsAndNeverLoopsForever)
{
    pvm::MCGetUserTextCreateOpts opts;
    opts.fText = "initial";
    pvm::PushAnswerText("My Preset");
    EXPECT_EQ(pvm::ActivateWindowDialog(nullptr, opts), 0);
    EXPECT_STREQ(opts.fText.c_str(), "My Preset");

    pvm::PushAnswerCancel();
    EXPECT_EQ(pvm::ActivateWindowDialog(nullptr, opts), pvm::kDialogCancelled);
    EXPECT_STREQ(opts.fText.c_str(), "My Preset");

    pvm::PushAnswerValue(5);
    EXPECT_EQ(pvm::ActivateWindowDialog(nullptr, opts), 5);
    EXPECT_STREQ(opts.fText.c_str(), "My Preset");

    // A caller that asks again while the text is empty ends once the queue runs dry.
    pvm::PushAnswerText("");
    pvm::PushAnswerText("");
    // Two empty answers each lead to another showing. The third finds the queue empty and reports
    // a cancel, which ends the loop at 3. The limit of 100 only keeps a broken version from
    // hanging.
    int shown = 0, result;
    do {
        opts.fText.Clear();
        result = pvm::ActivateWindowDialog(nullptr, opts);
        ++shown;
    } while (pvm::ShouldShowDialogAgain(result, opts) && shown < 100);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(result, pvm::kDialogCancelled);
}

TEST_F(ViewManager, DialogTextKeepsToTheBoxLimits)
{
    pvm::MCGetUserTextCreateOpts opts;
    // The limit counts bytes. "abc" takes 3 and the euro sign 3 more, so a cut at 4 would leave a
    // lone first byte; the whole character is dropped instead.
    opts.fMaxLength = 4;
    pvm::PushAnswerText("abc\xE2\x82\xAC");  // the euro sign would be cut in two
    ASSERT_EQ(pvm::ActivateWindowDialog(nullptr, opts), 0);
    EXPECT_STREQ(opts.fText.c_str(), "abc");

    // Zero means no limit, so only the allowed characters matter in this half.
    opts.fMaxLength = 0;
    opts.fAllowedChars = "0123456789";
    // Characters that aren't allowed are dropped one by one and the rest is kept, turning "12a3/4"
    // into "1234".
    pvm::PushAnswerText("12a3/4");
    ASSERT_EQ(pvm::ActivateWindowDialog(nullptr, opts), 0);
    EXPECT_STREQ(opts.fText.c_str(), "1234");
}

TEST_F(ViewManager, QueueIsSafeAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i)
                pvm::PushAnswerValue(2);
        });
    // The count is exact only once all four threads have finished: 4 times 250 pushes.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 1000u);
    std::vector<std::thread> takers;
    // Atomic because the four takers add to it at the same time.
    std::atomic<int> chosen{0};
    for (int t = 0; t < 4; ++t)
        takers.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                chosen += pvm::ActivatePopup(menu) == 2u;
        });
    for (auto& th : takers)
        th.join();
    // There are as many takes as answers, so each answer must go to exactly one popup. If one were
    // lost or an extra one removed, some popup would find the queue empty, return 0 and leave the
    // total short.
    EXPECT_EQ(chosen, 1000);
}
