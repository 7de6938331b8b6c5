// Chunk framing of cALGORITHM: a test algorithm's state goes through
// GetChunk and SetChunk in both XML back-ends.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/CXMLElement.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;
using BackEnd = cALGORITHM::EChunkXMLBackEnd;

namespace {

// Keeps one text per setup; its writers do not know the setup, so the text
// written is the one of the setup being asked for in turn.
class ChunkAlg : public cALGORITHM {
public:
    // The order of the AddParam calls fixes the parameter indexes: Gain is 0 and Mode is 1. The
    // tests address both by number, so adding another parameter ahead of them would redirect every
    // check.
    ChunkAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM gain;
        gain.m_name = "Gain";
        gain.SetScaleLin(-60.0, 12.0);
        AddParam(gain);
        sCONTROL_PARAM mode;
        mode.m_name = "Mode";
        mode.SetScaleToggle(3);
        AddParam(mode);
    }

    // The text both writers emit. It is one value for the whole algorithm, so a chunk carries the
    // same blob for setup A and for setup B.
    std::string m_blob;
    // The setups handed to the readers, in call order. An empty list proves that no reader ran,
    // which is how the refusal tests see that a bad chunk never reached the algorithm.
    std::vector<uint32_t> m_read_setups;
    // Indexed directly by the setup number a reader receives, so only 0 and 1 are valid.
    std::string m_read_blob[2];

    // Passes pointer and size, so the length does not depend on a terminator.
    int32_t WriteAlgStateToXML(XML::CXMLElement* state) override
    {
        state->AddChild(XML::CXMLElement("blob", m_blob.data(), m_blob.size()));
        return 0;
    }
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override
    {
        // c_str() ends at the first NUL, so m_blob must not contain one; AwkwardText leaves that
        // byte out.
        state.append_child("blob").append_child(pugi::node_cdata).set_value(m_blob.c_str());
        state.append_attribute("blob") = m_blob.c_str();  // escaped, not CDATA
        return 0;
    }
    // A missing blob element becomes the text "<missing>", so it shows up as a failed comparison
    // in the test instead of a null dereference here.
    int32_t ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* root, uint32_t setup) override
    {
        EXPECT_NE(root, nullptr);
        m_read_setups.push_back(setup);
        const XML::CXMLElement* blob = state->FindChild("blob");
        m_read_blob[setup] = blob != nullptr ? blob->Text() : "<missing>";
        return 0;
    }
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override
    {
        EXPECT_TRUE(root);
        m_read_setups.push_back(setup);
        EXPECT_TRUE(PugiXML::ReadFromXML_Text(state.child("blob"), m_read_blob[setup]));
        // Only the pugi writer adds this attribute. When the DOM back-end wrote the chunk, the
        // check is skipped and the child element alone carries the text.
        if (state.attribute("blob")) {
            EXPECT_EQ(m_read_blob[setup], std::string(state.attribute("blob").value()));
        }
        return 0;
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// Every byte but NUL, with the sequences XML handles specially.
std::string AwkwardText()
{
    // "]]>" would end a CDATA section early, and an XML parser normally turns "\r\n" and a lone
    // "\r" into "\n", so each of these is lost unless the writer encodes it. The closing "]]"
    // leaves a half-finished terminator in front of the bytes that follow.
    std::string s = "]]> <&'\"\r\n\r\t ]]";
    // The counter is an int because an 8-bit one could never reach 256. The range takes in control
    // characters that XML 1.0 forbids and bytes that are not valid UTF-8 on their own.
    for (int c = 1; c < 256; ++c)
        s += static_cast<char>(c);
    return s + "\xC3";  // a cut UTF-8 sequence at the end
}

// Copies the bytes out, since the memory object dies with this function. A failing GetChunk is
// reported here, yet the caller still gets whatever bytes there are.
std::vector<uint8_t> ChunkOf(ChunkAlg& alg)
{
    Utils::MCStMemObj mem;
    EXPECT_EQ(alg.GetChunk(0, mem, false), 0);
    return std::vector<uint8_t>(mem.Data(), mem.Data() + mem.Size());
}

// Hands over pointer and size without adding a terminator and returns SetChunk's code unchecked,
// so callers can expect success or refusal.
int32_t SetChunkBytes(cALGORITHM& alg, const std::vector<uint8_t>& bytes)
{
    return alg.SetChunk(0, Utils::MCStConstMemObj(bytes.data(), bytes.size()));
}

// Writer and reader are chosen separately so that a chunk from one back-end can be fed to the
// other.
struct BackEnds {
    BackEnd writer;
    BackEnd reader;
};

class ChunkRoundTrip : public ::testing::TestWithParam<BackEnds> {};

TEST_P(ChunkRoundTrip, StateOfBothSetupsSurvives)
{
    ChunkAlg source;
    source.SetChunkXMLBackEnd(GetParam().writer);
    source.m_blob = AwkwardText();
    source.UpdateParamRealWorld(0, -6.5);
    source.UpdateParamState(1, 2.0, false);
    // Parameter updates go to the active setup, so the values above belong to A and those below to
    // B. B stays active while the chunk is taken, which means the target has to restore the active
    // setup as well as the values.
    ASSERT_EQ(source.ChangeActiveSetup(kSetupB), 0);
    source.UpdateParamRealWorld(0, 3.25);
    source.UpdateParamState(1, 1.0, false);

    const std::vector<uint8_t> chunk = ChunkOf(source);
    ASSERT_FALSE(chunk.empty());
    // No NUL, so the chunk can travel as text inside a parent's state.
    EXPECT_EQ(std::memchr(chunk.data(), 0, chunk.size()), nullptr);
    // The size query must agree with the bytes really produced, because a host may allocate from
    // it before asking for the chunk.
    size_t size = 0;
    ASSERT_EQ(source.GetChunkSize(0, false, size), 0);
    EXPECT_EQ(size, chunk.size());

    ChunkAlg target;
    target.SetChunkXMLBackEnd(GetParam().reader);
    ASSERT_EQ(SetChunkBytes(target, chunk), 0);

    // Each setup is read exactly once, A before B.
    EXPECT_EQ(target.m_read_setups, (std::vector<uint32_t>{kSetupA, kSetupB}));
    EXPECT_EQ(target.m_read_blob[kSetupA], source.m_blob);
    EXPECT_EQ(target.m_read_blob[kSetupB], source.m_blob);
    // B is checked first because it should be active right after SetChunk; A's values become
    // visible only after the switch below.
    EXPECT_EQ(target.GetActiveSetup(), kSetupB);
    EXPECT_DOUBLE_EQ(target.GetParamRealWorld(0), 3.25);
    EXPECT_DOUBLE_EQ(target.GetParamState(1), 1.0);
    ASSERT_EQ(target.ChangeActiveSetup(kSetupA), 0);
    EXPECT_DOUBLE_EQ(target.GetParamRealWorld(0), -6.5);
    EXPECT_DOUBLE_EQ(target.GetParamState(1), 2.0);
}

// The first two pairs stay within one back-end. The two crossed pairs prove that both share one
// format, so a chunk saved with either loads with the other.
INSTANTIATE_TEST_SUITE_P(BackEnds, ChunkRoundTrip,
                         ::testing::Values(BackEnds{BackEnd::kDOM, BackEnd::kDOM},
                                           BackEnds{BackEnd::kPugiXML, BackEnd::kPugiXML},
                                           BackEnds{BackEnd::kDOM, BackEnd::kPugiXML},
                                           BackEnds{BackEnd::kPugiXML, BackEnd::kDOM}));

// The bytes are a std::string, not a C string, because one case holds a NUL in the middle. The
// label is printed when a case fails.
struct BadChunk {
    const char* what;
    std::string bytes;
};

class ChunkRefused : public ::testing::TestWithParam<BackEnd> {};

TEST_P(ChunkRefused, BadBytesGiveANegativeCodeAndChangeNothing)
{
    ChunkAlg source;
    source.SetChunkXMLBackEnd(GetParam());
    source.m_blob = "x";
    const std::vector<uint8_t> good = ChunkOf(source);
    const std::string text(good.begin(), good.end());

    // Changes only the first match. A pattern that is not found fails the test, because the
    // unchanged text would be a valid chunk and the case would no longer test what its label says.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Every case but the first and the "other root" one is derived from a good chunk, so a single
    // defect is the only reason for refusal. The NUL case gives the length 7 explicitly; without
    // it the string would stop after "<set".
    const std::vector<BadChunk> cases = {
        {"garbage", "\x01\x02garbage\xff"},
        {"truncated", text.substr(0, text.size() / 2)},
        {"one byte short", text.substr(0, text.size() - 1)},
        {"other root", "<Preset version=\"1\"/>"},
        {"other version", replaced("version=\"1\"", "version=\"2\"")},
        {"setup B missing", replaced("index=\"1\"", "index=\"7\"")},
        {"bad active setup", replaced("active_setup=\"0\"", "active_setup=\"5\"")},
        {"states not numbers", replaced("<param_states>", "<param_states>x,")},
        {"NUL inside", replaced("<setup", std::string("<set\0up", 7))},
    };
    for (const BadChunk& c : cases) {
        ChunkAlg target;
        target.SetChunkXMLBackEnd(GetParam());
        // The source never sets 7.0, so a chunk applied in part before being refused would show up
        // as a changed gain.
        target.UpdateParamRealWorld(0, 7.0);
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_LT(SetChunkBytes(target, bytes), 0) << c.what;
        // Refusal has to come before any algorithm state is read. A defect in setup B must
        // therefore be found before setup A is handed over.
        EXPECT_TRUE(target.m_read_setups.empty()) << c.what;
        EXPECT_DOUBLE_EQ(target.GetParamRealWorld(0), 7.0) << c.what;
    }
    ChunkAlg target;
    EXPECT_LT(target.SetChunk(0, Utils::MCStConstMemObj()), 0);
}

// The reader takes exactly the bytes it is given: none past the size, and a
// shorter size is a truncated chunk even when the bytes after it are right.
TEST_P(ChunkRefused, ReadsExactlyTheGivenBytes)
{
    ChunkAlg source;
    source.SetChunkXMLBackEnd(GetParam());
    const std::vector<uint8_t> good = ChunkOf(source);

    std::vector<uint8_t> exact(good);  // no terminator after the last byte
    ChunkAlg a;
    a.SetChunkXMLBackEnd(GetParam());
    EXPECT_EQ(SetChunkBytes(a, exact), 0);

    std::vector<uint8_t> padded(good);
    padded.insert(padded.end(), {0, 0});
    ChunkAlg b;
    b.SetChunkXMLBackEnd(GetParam());
    EXPECT_EQ(SetChunkBytes(b, padded), 0) << "trailing NUL bytes are ignored";

    // The pointer still leads to the full chunk and only the size is 3 smaller, so a reader that
    // ran past the size would find valid bytes and wrongly succeed.
    ChunkAlg c;
    c.SetChunkXMLBackEnd(GetParam());
    EXPECT_LT(c.SetChunk(0, Utils::MCStConstMemObj(good.data(), good.size() - 3)), 0);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ChunkRefused, ::testing::Values(BackEnd::kDOM, BackEnd::kPugiXML));

// The source has two parameters and the target three, so the chunk says nothing about index 2.
// Loading must succeed all the same, without resetting or refusing the extra control.
TEST(Chunk, ControlsAddedSinceTheChunkKeepTheirValues)
{
    ChunkAlg source;
    source.UpdateParamRealWorld(0, 1.0);
    const std::vector<uint8_t> chunk = ChunkOf(source);

    ChunkAlg target;
    sCONTROL_PARAM extra;
    extra.m_name = "Extra";
    // Index 2 is expected to hold this default both before and after the chunk is loaded.
    extra.m_default_real = 0.75;
    target.AddParam(extra);
    ASSERT_EQ(SetChunkBytes(target, chunk), 0);
    EXPECT_DOUBLE_EQ(target.GetParamRealWorld(0), 1.0);
    EXPECT_DOUBLE_EQ(target.GetParamRealWorld(2), 0.75);
    EXPECT_EQ(target.GetNumChunks(), 1u);
}

}  // namespace
