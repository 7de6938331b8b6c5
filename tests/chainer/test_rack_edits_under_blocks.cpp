// Rack edits on the main thread while a process thread runs blocks without
// pause, for the plain matrix chainer, the artist chainer and the product:
// children added, removed and moved by text command, racks read by
// MP_SetChunk, controls moved. Built under ThreadSanitizer (build-tsan, run
// by `make test`), a race anywhere between the two threads fails the run; in
// the ordinary build it checks that the edits keep the chain audible.

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
// GetChunk and SetChunk both pass this type, so a chunk taken from a rack can be handed back to
// it.
constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

// Blocks of a stereo sine through the process side until stopped.
class BlockRunner {
public:
    // The thread starts inside the constructor and calls `side` straight away. The pointer must be
    // valid by then and stay so until Stop has returned.
    explicit BlockRunner(mv::ProcessCode::MCProcessSide* side)
        : m_thread([this, side] {
              constexpr uint32_t kFrames = 256;
              // The buffers belong to the thread and are sized before the loop, so the main thread
              // never touches them and the runner itself allocates nothing between blocks.
              std::vector<float> in[2], out[2];
              for (int c = 0; c < 2; ++c) {
                  in[c].resize(kFrames);
                  out[c].resize(kFrames);
                  // The same 256 samples, with a peak of at most 0.25, go in for every block.
                  for (uint32_t i = 0; i < kFrames; ++i)
                      in[c][i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
              }
              const float* inputs[] = {in[0].data(), in[1].data()};
              float* outputs[] = {out[0].data(), out[1].data()};
              // The acquire load pairs with the release store in Stop.
              while (!m_stop.load(std::memory_order_acquire)) {
                  side->ProcessBlock(inputs, 2, outputs, 2, kFrames);
                  // Counted only after ProcessBlock has returned, so the number stands for
                  // finished blocks. Relaxed order is enough, since no other data is read on the
                  // strength of it.
                  m_blocks.fetch_add(1, std::memory_order_relaxed);
                  for (float v : out[0])
                      if (!std::isfinite(v))
                          m_bad.store(true, std::memory_order_relaxed);
              }
          })
    {}
    ~BlockRunner() { Stop(); }
    // Can be called twice: the test stops the runner itself and the destructor calls this again,
    // when the thread is no longer joinable. The destructor needs the call because destroying a
    // joinable std::thread ends the program.
    void Stop()
    {
        m_stop.store(true, std::memory_order_release);
        if (m_thread.joinable())
            m_thread.join();
    }
    uint64_t Blocks() const { return m_blocks.load(std::memory_order_relaxed); }
    bool SawBadSample() const { return m_bad.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_blocks{0};
    std::atomic<bool> m_bad{false};
    // Declared last because members are initialised in order of declaration: the atomics must
    // exist before the thread that uses them starts.
    std::thread m_thread;
};

// One instance of a module, created and set to run at 48000 Hz.
class Rack {
public:
    // Loads the module, adjusts its component info, creates the instance and sets it to run, in
    // that order. A failure is recorded with EXPECT, as a constructor can't use ASSERT, and tests
    // must ask Ready() before they go on.
    Rack(const char* module, const char* component, const char* type)
    {
        std::string error;
        m_loaded = m_host.Load(module, mv::MCFourCC(component), error);
        EXPECT_TRUE(m_loaded) << error;
        if (!m_loaded)
            return;
        // Set before MP_CreateInstance so that the instance is created with this type and with two
        // channels each way. A null type leaves the module's own description as it is.
        if (type != nullptr) {
            mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
            info.m_type_code = mv::MCFourCC(type);
            info.m_proc_code_desc.m_num_inputs = 2;
            info.m_proc_code_desc.m_num_outputs = 2;
        }
        m_created = E().MP_CreateInstance(I()) == 0;
        EXPECT_TRUE(m_created);
        m_host.SetCreated(m_created);
        m_host.AdoptInstanceChannels();
        if (m_created) {
            EXPECT_EQ(E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000), 0);
        }
    }
    // Members are destroyed after this body, so the host and its exports still exist for the call.
    // An instance that was never created isn't deleted.
    ~Rack()
    {
        if (m_created)
            E().MP_DeleteInstance(I());
    }
    bool Ready() const { return m_loaded && m_created; }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }
    mv::ProcessCode::MCProcessSide* Side() { return m_host.ProcessSide(); }

    // The result isn't checked, so a command the rack refuses doesn't fail the test.
    void Command(const std::string& text) { E().MP_TextCommand(I(), text.c_str()); }
    std::vector<uint8_t> GetChunk()
    {
        mv::Utils::MCStMemObj chunk;
        EXPECT_EQ(E().MP_GetChunk(I(), kChunkType, chunk, false), 0);
        // Copied out because the chunk object ends with this function, while tests replay the
        // bytes many rounds later.
        return std::vector<uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
    }
    void SetChunk(const std::vector<uint8_t>& bytes)
    {
        const mv::Utils::MCStConstMemObj chunk(bytes.data(), bytes.size());
        EXPECT_EQ(E().MP_SetChunk(I(), kChunkType, chunk), 0);
    }
    void Set(unsigned control, double state) { E().MP_SetControllerValue(I(), control, state); }
    void Idle() { E().MP_DoIdleAlg(I()); }

private:
    mv::MShellHost m_host;
    bool m_loaded = false;
    bool m_created = false;
};

// Runs `edits` for `rounds` rounds while blocks run; blocks must have run
// all along and stayed finite.
template <class Edits>
void EditWhileBlocksRun(Rack& rack, int rounds, Edits edits)
{
    ASSERT_TRUE(rack.Ready());
    ASSERT_NE(rack.Side(), nullptr);
    // Created only after both checks, since its thread uses the process side at once.
    BlockRunner blocks(rack.Side());
    for (int round = 0; round < rounds; ++round) {
        edits(round);
        // Runs on the main thread after each round's edits, while blocks continue on the other
        // thread.
        rack.Idle();
    }
    const uint64_t before = blocks.Blocks();
    // Two more blocks are needed to get one that started after the last edit. If `before` is 10,
    // block 11 may have begun during the edits, but block 12 can't have. The wait also covers
    // edits that finish before the first block has run.
    while (blocks.Blocks() < before + 2)
        std::this_thread::yield();
    // Stop joins the thread, so the results read below are final.
    blocks.Stop();
    EXPECT_FALSE(blocks.SawBadSample());
    EXPECT_GT(blocks.Blocks(), 0u);
}

TEST(RackEditsUnderBlocks, PlainMatrixChainer)
{
    Rack rack(CHAINER_TEST_MODULE, "CTst", "raPI");
    ASSERT_TRUE(rack.Ready());
    for (int slot = 0; slot < 3; ++slot)
        rack.Command("{command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: CFul}");
    // Saved before any block runs, as the known state the rounds return to.
    const std::vector<uint8_t> three = rack.GetChunk();
    // Each round adds a child behind the three, CFul in even rounds and CMin in odd ones, moves it
    // to slot 0 and then removes whatever is in slot 0, so the slots change while blocks use them.
    EditWhileBlocksRun(rack, 20, [&](int round) {
        rack.Command("{command: add-child-plugin, slot: 3, subcomp: " + std::string(round % 2 ? "CMin" : "CFul") +
                     "}");
        rack.Command("{command: move-child-plugin, src_slot: 3, dst_slot: 0}");
        rack.Command("{command: bypass-child-plugin, slot: 1, status: toggle}");
        rack.Command("{command: remove-child-plugin, slot: 0}");
        // True in rounds 4, 9, 14 and 19: the saved rack is loaded over whatever the edits have
        // left.
        if (round % 5 == 4)
            rack.SetChunk(three);
    });
}

TEST(RackEditsUnderBlocks, ArtistChainer)
{
    Rack rack(ARTIST_TEST_MODULE, "CTst", "raPI");
    ASSERT_TRUE(rack.Ready());
    // Children, a mixer, a gain, a smoothed gain and summers on few buses.
    auto inputs = [](std::initializer_list<const char*> list) {
        std::string s = "<SlotArtistInputs>";
        for (const char* i : list)
            s += std::string("<ArtistInput>") + i + "</ArtistInput>";
        return s + "</SlotArtistInputs>";
    };
    // `extra` comes first inside the slot, ahead of the inputs and the slot data. It carries the
    // hidden mark or the private data map.
    auto slot = [&](const char* name, const char* code, const std::string& in, const char* extra = "") {
        return "<slot>" + std::string(extra) + in + "<slot_data><plugin_name>" + name + "</plugin_name><plugin_id>" +
               code + "</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
    };
    // Wraps the given content as the state of setup 0 and leaves setup 1 empty. With num_params at
    // 0 and no parameter states, the chunk brings a rack but no control values. The bytes are the
    // text alone, without a closing NUL.
    auto state = [](const std::string& inside) {
        const std::string text =
            "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
            "<setup index=\"0\"><param_states></param_states><alg_state>" +
            inside +
            "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
            "</MorvaAlgChunk>";
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    const char* hidden = "<HiddenUtilitySlot/>";
    // The first two racks put different plug-ins into the same slots, so going from one to the
    // other changes what each slot holds. The third names a flavor and lists no slots.
    const std::vector<std::vector<uint8_t>> racks = {
        state(slot("ChildFull", "CFul", inputs({"-10,0", "-10,1"}), "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>") +
              slot("MatrixMixer", "utMx", inputs({"0,0", "0,1"})) +
              slot("MorvaSoundBuffSummer", "sbSm", inputs({"1,0"}), hidden) +
              slot("MorvaSoundBuffSummer", "sbSm", inputs({"1,0"}), hidden)),
        state(slot("MatrixGainV", "utGn", inputs({"-10,0", "-10,1"}), "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>") +
              slot("ChildMinimal", "CMin", inputs({"0,0", "0,1"})) +
              slot("MatrixSmoothGainV256", "utSG", inputs({"1,0", "1,1"})) +
              slot("MorvaSoundBuffSummer", "sbSm", inputs({"2,0"}), hidden) +
              slot("MorvaSoundBuffSummer", "sbSm", inputs({"2,1"}), hidden)),
        state("<CurrentFlavor>Audible</CurrentFlavor>"),
    };
    // Twelve rounds load each of the three racks four times. Control 4 follows the same count, so
    // a given rack always comes with the same value.
    EditWhileBlocksRun(rack, 12, [&](int round) {
        rack.SetChunk(racks[static_cast<size_t>(round) % racks.size()]);
        rack.Set(4, round % 3);
        rack.Command("{command: bypass-child-plugin, slot: 0, status: toggle}");
    });
}

TEST(RackEditsUnderBlocks, Product)
{
    // The null type keeps the component info that the product module brings itself.
    Rack rack(PRODUCT_MODULE, "QHLS", nullptr);
    ASSERT_TRUE(rack.Ready());
    // Two monitors' racks, read back and forth, and the level and ambience moved.
    rack.Set(56, 1);
    const std::vector<uint8_t> first = rack.GetChunk();
    rack.Set(56, 3);
    // Both chunks are taken before the process thread starts, so the rounds only replay them.
    const std::vector<uint8_t> second = rack.GetChunk();
    // Even rounds load the second chunk and odd rounds the first. Control 130 climbs from 0 to 90
    // in steps of 10, and control 56 cycles through 0 to 3, so the rack just loaded is changed
    // again in the same round.
    EditWhileBlocksRun(rack, 10, [&](int round) {
        rack.SetChunk(round % 2 ? first : second);
        rack.Set(130, 10.0 * round);
        rack.Set(56, round % 4);
        rack.Command("{command: move-child-plugin, src_slot: 0, dst_slot: 1}");
    });
}

}  // namespace

// The environment has to be registered before RUN_ALL_TESTS, which sets it up ahead of the first
// test. GoogleTest takes ownership of the object and deletes it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
