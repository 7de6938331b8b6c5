// The words the plain matrix chainer hands the process code when the host
// initialises it: the start-up block, the routing coefficients and the
// coefficient bank, read from the buffers as they were sent.

#include <cstring>
#include <vector>

#include "chainer/MatrixChainerALG.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
using Entry = mv::MPAPI_PROCESS_MEMORY::MSBufferJournalEntry;

std::vector<int32_t> Words(const Entry& e)
{
    std::vector<int32_t> words(e.m_bytes.size() / 4);
    std::memcpy(words.data(), e.m_bytes.data(), words.size() * 4);
    return words;
}

class MatrixProcessWords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_rack.CreateResult(), 0); }
    // The sent buffers of one kind, memory type and first word, in order.
    std::vector<std::vector<int32_t>> Sent(int32_t kind, int32_t memoryType, uint32_t offset)
    {
        std::vector<std::vector<int32_t>> out;
        for (const Entry& e : m_rack.Alg().GetBufferJournal().Entries())
            if (e.m_event == Entry::EEvent::kSent && e.m_kind == kind && e.m_memory_type == memoryType &&
                e.m_offset == offset)
                out.push_back(Words(e));
        return out;
    }
    Instance m_rack;
};

TEST_F(MatrixProcessWords, InitialisingSendsTheStartUpBlockAndTheChannelSpace)
{
    m_rack.Alg().GetBufferJournal().Clear();
    ASSERT_EQ(m_rack.E().MP_InitAlg(m_rack.I()), 0);

    const auto startUp = Sent(0, 0, 0);
    ASSERT_EQ(startUp.size(), 1u);
    EXPECT_EQ(startUp[0], (std::vector<int32_t>{0, 0, 0, 4, 5, 6, 1, 0, 0, -1}));

    std::vector<int32_t> routing = {512, 2, 2, 40, 0};
    for (int32_t k = 0; k < 40; ++k)
        routing.push_back(k * 512);
    const auto coefs = Sent(1, 1, 1);
    ASSERT_FALSE(coefs.empty());
    for (const auto& words : coefs)
        EXPECT_EQ(words, routing);
}

// Every send of the records flips the bank, so two sends give the first
// value back.
TEST_F(MatrixProcessWords, EachSendOfTheRecordsFlipsTheBank)
{
    auto& m = static_cast<MatrixChainerALG&>(m_rack.Alg());
    m.GetBufferJournal().Clear();
    m.UpdateProcessBuffers();
    m.UpdateProcessBuffers();
    m.UpdateProcessBuffers();
    const auto banks = Sent(1, 1, 0);
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[0][0], 1 - banks[1][0]);
    EXPECT_EQ(banks[2][0], banks[0][0]);
    EXPECT_EQ(static_cast<int32_t>(*m.GetPointerToCoef(m.GetActiveSetup(), 0)), banks[2][0]);
}

// Slots past the list are none; removing every child empties the whole list.
TEST_F(MatrixProcessWords, RemovingAllChildrenEmptiesEverySlot)
{
    auto& m = static_cast<MatrixChainerALG&>(m_rack.Alg());
    for (const char* slot : {"0", "3", "87"})
        ASSERT_EQ(
            m_rack.E().MP_TextCommand(
                m_rack.I(), (std::string("{command: add-child-plugin, slot: ") + slot + ", subcomp: CFul}").c_str()),
            0);
    EXPECT_NE(m.GetSlotIfValid(87), nullptr);
    EXPECT_EQ(m.GetSlotIfValid(88), nullptr);
    EXPECT_EQ(m.GetSlotIfValid(MatrixChainerALG::kNoSlot), nullptr);
    m.RemoveAllChildPlugins();
    for (uint32_t i = 0; i < m.GetNumSlots(); ++i)
        EXPECT_FALSE(m.GetSlot(i)->HasElement()) << i;
    EXPECT_EQ(m.GetNumSlots(), 88u);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment);
    return RUN_ALL_TESTS();
}
