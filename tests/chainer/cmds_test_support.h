#pragma once
// Helpers of the text-command, slot-action, rack-state and preset tests: an
// instance of ChainerTest.so (ChainerTestHost.h) with a fresh user root per
// test, the family's children, and the rack read back through the chainer's
// virtual operations.

#include <fstream>
#include <sstream>
#include <string>

#include "tests/chainer/ChainerTestHost.h"

namespace cmds_test {

namespace fs = std::filesystem;
namespace mv = mvMorvaV14_0_83_84;
using ChainerTest::ChildModule;
using ChainerTest::CountOf;

inline constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

inline mv::MCPluginUniqueID ChildId(const char* code)
{
    return mv::MCPluginUniqueID(mv::MCFourCC(code), "Morva", mv::MC16BytesID{}, "");
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Chunk hand-overs to a child, by export or by JSON-RPC.
inline size_t SetChunkCalls(const std::string& journal)
{
    return CountOf(journal, "MP_SetChunk ") + CountOf(journal, "\"SetChunk\"");
}

class Rack : public ChainerTest::Instance {
public:
    int32_t Text(const std::string& doc) { return E().MP_TextCommand(I(), doc.c_str()); }
    cPluginSlot& Slot(uint32_t index) { return *Alg().GetSlot(index); }
    CElementInstance* Element(uint32_t index) { return Slot(index).GetElement(); }
    // The child's sub-type code as text, "" without child.
    std::string Code(uint32_t index)
    {
        CElementInstance* e = Element(index);
        if (e == nullptr)
            return "";
        const uint32_t c = e->GetComponentSubType();
        return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    }
    int32_t Add(uint32_t index, const char* code)
    {
        return Text("{command: add-child-plugin, slot: " + std::to_string(index) + ", subcomp: " + code + "}");
    }
    std::string Chunk()
    {
        mv::Utils::MCStMemObj mem;
        if (E().MP_GetChunk(I(), kChunkType, mem, false) != 0)
            return {};
        return std::string(reinterpret_cast<const char*>(mem.Data()), static_cast<size_t>(mem.Size()));
    }
    int32_t SetChunk(const std::string& bytes)
    {
        return E().MP_SetChunk(I(), kChunkType, mv::Utils::MCStConstMemObj(bytes.data(), bytes.size()));
    }
    // The child's own chunk (its control states as "Name=value" lines).
    std::string ChildChunk(uint32_t index)
    {
        mv::Utils::MCStMemObj mem;
        ChunkDataStruct& stored = Slot(index).GetStoredChunk();
        if (CElementInstance* e = Element(index)) {
            e->GetPresetChunk(stored);
        }
        mem = stored.fChunk;
        return std::string(reinterpret_cast<const char*>(mem.Data()), static_cast<size_t>(mem.Size()));
    }
    // Sets the child's "Gain" state through a chunk of its own.
    void SetChildGain(uint32_t index, int state)
    {
        ChunkDataStruct& stored = Slot(index).GetStoredChunk();
        const std::string text = "Gain=" + std::to_string(state) + "\n";
        stored.fChunk.Assign(text.data(), text.size());
        ASSERT_NE(Element(index), nullptr);
        ASSERT_EQ(Element(index)->SetPresetChunk(stored, 0), 0);
    }
};

// Fresh user and cache roots for each test; the plug-ins folder stays.
class RackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_cmds_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::setenv("MORVA_HOME", (m_dir / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_dir / "cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
        m_rack = std::make_unique<Rack>();
        ASSERT_EQ(m_rack->CreateResult(), 0);
        ASSERT_NE(m_rack->Type("CFul"), nullptr) << "no children in " PLUGINS_DIR;
    }
    void TearDown() override
    {
        m_rack.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path DataFolder() const { return m_dir / "home" / "Data"; }
    fs::path Clipboard() const { return DataFolder() / "Preset-Clipboard.yps"; }
    Rack& R() { return *m_rack; }

    fs::path m_dir;
    std::unique_ptr<Rack> m_rack;
};

}  // namespace cmds_test
