// The entry library over a test algorithm: what creation undoes when it
// fails, the order of deletion, and the texts that must end inside the
// caller's buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "entry/MPExportsCommon.h"
#include "platform/morvalib/RM.h"
#include "tests/entry/EntryTestAlgorithm.h"

using namespace mvMorvaV14_0_83_84;
using namespace EntryTest;

namespace {

// Gives each test a record with a resource source but no instance. Tests call MP_CreateInstance
// themselves, so they can choose how creation goes first.
class EntryLinked : public ::testing::Test {
protected:
    void SetUp() override
    {
        gObserved = Observed();
        ASSERT_TRUE(source->SetModulePath(MORVA_PRODUCT_MODULE));
        instance->m_resource_source = source.get();
    }
    void TearDown() override
    {
        // Also runs after a test that deleted its instance or failed to create one, so it relies
        // on deletion of an empty record being harmless. It precedes the reset so that this
        // destruction is not left in the counts.
        MP_DeleteInstance(*instance);
        gObserved = Observed();
    }
    std::unique_ptr<MTNativeDLLRefType> source = std::make_unique<MTNativeDLLRefType>();
    std::unique_ptr<PluginInstance> instance = std::make_unique<PluginInstance>();
};

TEST_F(EntryLinked, FailedCreationLeavesTheRecordAsItWas)
{
    // Only the kFinishCreateFails row expects a destruction, because an algorithm already exists
    // when that step fails. The other rows end without one.
    struct Case {
        ECreation creation;
        int32_t rc;
        int destroyed;
    } cases[] = {
        {ECreation::kFinishCreateFails, kFinishCreateCode, 1},
        {ECreation::kThrowsBadAlloc, MPEntry::kOutOfMemory, 0},
        {ECreation::kThrowsRuntimeError, MPEntry::kException, 0},
        {ECreation::kThrowsInt, MPEntry::kException, 0},
        {ECreation::kNull, MPEntry::kOutOfMemory, 0},
    };
    for (const Case& c : cases) {
        // The counts start again for each case, while the record is reused on purpose: every
        // failure must leave it fit for the next attempt.
        gObserved = Observed();
        gObserved.creation = c.creation;
        EXPECT_EQ(MP_CreateInstance(*instance), c.rc);
        EXPECT_EQ(instance->m_algorithm, nullptr);
        EXPECT_EQ(instance->m_reporter, nullptr);
        EXPECT_EQ(instance->m_alg_resources, nullptr);
        // A non-null pointer shows that creation got as far as having resources. The next check
        // then shows that the failure detached them again.
        EXPECT_NE(gObserved.resources, nullptr);
        EXPECT_FALSE(RM::IsAttached(gObserved.resources));
        EXPECT_EQ(gObserved.destroyed, c.destroyed);
        EXPECT_FALSE(gObserved.reporterHeldAlgorithmAtDestruction);
        // The failed record is no instance for JSON-RPC either.
        char reply[256];
        API3CallParams call;
        call.m_instance = instance.get();
        call.m_request_c_str = R"({"method":"GetViewRect","id":1})";
        call.m_reply_c_str = reply;
        call.m_reply_capacity = sizeof reply;
        EXPECT_EQ(MP_PluginAPI3(&call), -32603);
    }
    // And the same record then creates normally.
    gObserved = Observed();
    EXPECT_EQ(MP_CreateInstance(*instance), 0);
    EXPECT_EQ(gObserved.constructed, 1);
}

TEST_F(EntryLinked, ReporterForgetsTheAlgorithmBeforeItIsDeleted)
{
    ASSERT_EQ(MP_CreateInstance(*instance), 0);
    ASSERT_EQ(MP_DeleteInstance(*instance), 0);
    // Checked before TearDown deletes once more, so the single destruction comes from the explicit
    // call above.
    EXPECT_EQ(gObserved.destroyed, 1);
    EXPECT_FALSE(gObserved.reporterHeldAlgorithmAtDestruction);
}

TEST_F(EntryLinked, TranslatedTextEndsInsideTheBuffer)
{
    ASSERT_EQ(MP_CreateInstance(*instance), 0);
    // The expected text is taken from the algorithm itself, so the test depends on the cutting and
    // not on the wording.
    MCFixedString<127> full;
    instance->m_algorithm->TranslateController(0, 500.0, full);
    // More than 8 characters are needed so that the lengths 1, 2 and 8 really cut the text.
    ASSERT_GT(full.Length(), 8u);
    for (int length : {1, 2, 8, static_cast<int>(full.Length()), static_cast<int>(full.Length()) + 1, 120}) {
        char out[128];
        std::memset(out, 'Q', sizeof out);
        EXPECT_EQ(MP_TranslateController(*instance, 0, 500.0, out, length), 0) << length;
        // One byte is kept for the NUL: length 8 keeps 7 characters, a length equal to the text
        // loses its last character, and one more keeps it whole.
        const size_t kept = std::min(full.Length(), static_cast<size_t>(length - 1));
        EXPECT_EQ(std::string(out), std::string(full.c_str(), kept)) << length;
        // The rest of the given length must be zeroed, not just ended by a single NUL.
        for (int i = static_cast<int>(kept); i < length; ++i)
            EXPECT_EQ(out[i], '\0') << length << " at " << i;
        // The first byte past the given length still holds the fill. The longest length, 120,
        // stays inside the 128 bytes of out.
        EXPECT_EQ(out[length], 'Q') << length;
    }
}

TEST_F(EntryLinked, ControlNameEndsInsideTheBuffer)
{
    ASSERT_EQ(MP_CreateInstance(*instance), 0);
    const std::string name = "Ambience Trim Of The Left Surround Pair";
    // The name has 39 characters, so length 39 keeps 38 of them and length 40 is the first to keep
    // all.
    for (int length : {1, 5, static_cast<int>(name.size()), static_cast<int>(name.size()) + 1, 64}) {
        char storage[80];
        std::memset(storage, 'Q', sizeof storage);
        char* out = storage;
        EXPECT_EQ(MP_GetControlNameOfLength(*instance, 0, length, &out), 0) << length;
        // Reads storage and not out, so the text must have been written to the caller's buffer and
        // not merely pointed to.
        EXPECT_EQ(std::string(storage), name.substr(0, static_cast<size_t>(length - 1))) << length;
        EXPECT_EQ(storage[length], 'Q') << length;
    }
}

TEST_F(EntryLinked, ControllerValueFromText)
{
    ASSERT_EQ(MP_CreateInstance(*instance), 0);
    // The export answers -1 without a GUI, so one is created and initialised before any text is
    // set.
    ASSERT_EQ(MP_CreateGUI(*instance), 0);
    ASSERT_EQ(MP_InitGUI(*instance, true), 0);
    bool changed = false;
    EXPECT_EQ(MP_SetControllerValueFromText(*instance, 0, "12", &changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_DOUBLE_EQ(instance->m_algorithm->GetParamRealWorld(0), 12.0);
    // A null text is the empty text: no value, no change.
    MP_SetControllerValueFromText(*instance, 0, nullptr, &changed);
    // The flag was true from the call before, so false here shows that the call wrote it.
    EXPECT_FALSE(changed);
    EXPECT_EQ(MP_DisposeGUI(*instance), 0);
}

}  // namespace
