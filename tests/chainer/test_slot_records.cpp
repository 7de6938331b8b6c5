// What a slot keeps of its child: the same plug-in added to its own slot
// keeps the element and the slot's record; a child that does not give its
// chunk keeps the chunk stored last in the saved rack.

#include "tests/chainer/cmds_test_support.h"

using namespace cmds_test;

namespace {

class SlotRecords : public RackTest {
protected:
    void SetBehaviour(const char* key, const char* value)
    {
        void* handle = ::dlopen((std::string(PLUGINS_DIR) + "/ChildFull.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto set = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(handle, "ChildTest_SetBehaviour"));
        ASSERT_NE(set, nullptr);
        set(key, value);
        ::dlclose(handle);
    }
};

TEST_F(SlotRecords, TheSamePluginAddedToItsBypassedSlotKeepsTheElementAndTheRecord)
{
    ASSERT_EQ(R().Add(2, "CFul"), 0);
    R().SetChildGain(2, 321);
    R().Alg().SetBypass(2, true);
    CElementInstance* element = R().Element(2);

    ASSERT_EQ(R().Add(2, "CFul"), 0);
    EXPECT_EQ(R().Element(2), element) << "the element stays";
    EXPECT_EQ(R().Slot(2).GetStoredChunk().fBypass, 1) << "the slot stays bypassed";
    EXPECT_EQ(R().Element(2)->GetBypass(), 1);
    EXPECT_NE(R().ChildChunk(2).find("Gain=321"), std::string::npos) << R().ChildChunk(2);
    // Another plug-in still takes the slot's place.
    ASSERT_EQ(R().Add(2, "CMin"), 0);
    EXPECT_EQ(R().Code(2), "CMin");
}

TEST_F(SlotRecords, AChildThatGivesNoChunkKeepsItsLastChunkInTheSavedRack)
{
    ASSERT_EQ(R().Add(1, "CFul"), 0);
    R().SetChildGain(1, 654);
    const std::string good = R().Chunk();
    ASSERT_NE(good.find("Gain=654"), std::string::npos);

    SetBehaviour("fail:MP_GetChunk", "-7");
    const std::string saved = R().Chunk();
    SetBehaviour("fail:MP_GetChunk", "");
    EXPECT_NE(saved.find("Gain=654"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("????"), std::string::npos) << saved;

    m_rack.reset();
    m_rack = std::make_unique<Rack>();
    ASSERT_EQ(R().CreateResult(), 0);
    ASSERT_EQ(R().SetChunk(saved), 0);
    EXPECT_NE(R().ChildChunk(1).find("Gain=654"), std::string::npos) << "the reload starts from the saved state";
}

// A child asking for the preset load source (selector 87, id 121313) gets
// where the last preset came from: 3 for one the user loaded by command.
TEST_F(SlotRecords, AChildAskingAfterAPresetLoadGetsItsSource)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    const fs::path preset = m_dir / "Rack One.xps";
    WriteFile(preset, R().Chunk());
    void* handle = ::dlopen((std::string(PLUGINS_DIR) + "/ChildFull.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto callHost = reinterpret_cast<int32_t (*)(mv::PluginInstance*, int32_t, intptr_t, intptr_t, intptr_t, int32_t*)>(
        ::dlsym(handle, "ChildTest_CallHost"));
    ASSERT_NE(callHost, nullptr);
    auto ask = [&] {
        int32_t source = -1, hostResult = 0;
        EXPECT_EQ(callHost(nullptr, 87, 121313, 0, reinterpret_cast<intptr_t>(&source), &hostResult), 0);
        return source;
    };
    EXPECT_EQ(ask(), 0) << "no preset loaded yet";
    ASSERT_EQ(R().Text("{command: load-preset-mainThread, input: {path: '" + preset.string() + "'}}"), 0);
    EXPECT_EQ(ask(), 3);
    ::dlclose(handle);
}

// A new child learns the framework's 'tfms' structure and 'utfm' flag.
TEST_F(SlotRecords, ANewChildIsHandedTheFrameworksTransformValues)
{
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    child.Clear();
    ASSERT_EQ(R().Add(4, "CFul"), 0);
    const std::string journal = child.Journal();
    EXPECT_NE(journal.find("MP_SetPluginInfo_struct tfms 1 0"), std::string::npos) << journal;
    EXPECT_NE(journal.find("MP_SetPluginInfo_bool utfm 0 0"), std::string::npos) << journal;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
