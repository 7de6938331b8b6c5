// Layouts of the records that cross module boundaries, the growable memory
// block, and the component record's text conversions.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "framework/StartupConstants.h"
#include "platform/morvalib/API3CallParams.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/PluginInstance.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::Utils::MCStMemObj;

// The numbers are written out rather than computed, so any change of layout fails here. An 8-byte
// field inserted before m_algorithm, for example, would move it from 1864 to 1872, and a module
// built with the old layout would then read a different field at 1864. Changing a number here
// means rebuilding every module that exchanges these records.
TEST(CoreRecordLayout, PositionsThatSeparatelyBuiltModulesShare)
{
    EXPECT_EQ(sizeof(mv::PluginInstance), 1920u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_component_info), 0u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_resource_source), 1856u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_algorithm), 1864u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_alg_resources), 1872u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_gui_resources), 1888u);
    EXPECT_EQ(offsetof(mv::PluginInstance, m_reporter), 1904u);
    EXPECT_EQ(sizeof(mv::MorvaComponentInfo), 1848u);
    EXPECT_EQ(sizeof(mv::API3CallParams), 88u);
    EXPECT_EQ(offsetof(mv::API3CallParams, m_mem_obj), 64u);
    EXPECT_EQ(sizeof(MCStMemObj), 24u);
    EXPECT_EQ(sizeof(mv::Utils::MCStConstMemObj), 24u);
}

// Takes the length from Size(), so zero bytes inside the block take part in comparisons.
static std::string Bytes(const MCStMemObj& m) { return std::string(reinterpret_cast<const char*>(m.Data()), m.Size()); }

TEST(MCStMemObj, GrowsKeepingItsBytes)
{
    MCStMemObj m;
    std::string expected;
    // One byte at a time makes the block grow repeatedly. The letters depend on the position, so
    // bytes lost or shifted during a move to a larger block show up in the comparison.
    for (int i = 0; i < 2000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(m.Append(&c, 1));
        expected += c;
    }
    EXPECT_EQ(Bytes(m), expected);
    EXPECT_GE(m.Capacity(), m.Size());

    // Grows from 2000 to 2010, so offsets 2000 to 2009 are the new ones.
    ASSERT_TRUE(m.Resize(2010));
    EXPECT_EQ(std::memcmp(m.Data() + 2000, std::string(10, '\0').data(), 10), 0);  // new bytes are zero

    uint64_t before = m.Size();
    EXPECT_FALSE(m.Reserve(uint64_t{1} << 50));  // refused, the block stays as it was
    EXPECT_EQ(m.Size(), before);
    // Only the first 2000 bytes are compared, because expected does not contain the ten zeros
    // added by Resize.
    EXPECT_EQ(Bytes(m).substr(0, 2000), expected);
}

TEST(MCStMemObj, CopiesAreIndependentAndMovesEmptyTheSource)
{
    MCStMemObj a("chunk", 5);
    MCStMemObj b(a);
    // Writing through the copy shows whether both objects share a block: if they did, a would read
    // "Chunk" as well.
    b.Data()[0] = 'C';
    EXPECT_EQ(Bytes(a), "chunk");
    EXPECT_EQ(Bytes(b), "Chunk");

    // The reference makes source and target the same object. An assignment that released its block
    // before copying would lose the bytes here.
    MCStMemObj& alias = a;
    a = alias;  // self-assignment keeps the bytes
    EXPECT_EQ(Bytes(a), "chunk");

    MCStMemObj c(std::move(b));
    EXPECT_EQ(Bytes(c), "Chunk");
    // A moved-from object must be empty with a null pointer, so that the block has a single owner
    // and is released once.
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(MCStMemObj, AppendsAndAssignsFromItself)
{
    MCStMemObj m("abcdefgh", 8);
    // Growing while reading its own bytes must not read freed memory.
    ASSERT_TRUE(m.Append(m.Data(), m.Size()));
    EXPECT_EQ(Bytes(m), "abcdefghabcdefgh");
    // The argument points into the block at offset 3, so the two bytes are "de". The pointer is
    // worked out before the call and would dangle if growth released the old block before copying.
    ASSERT_TRUE(m.Append(m.Data() + 3, 2));
    EXPECT_EQ(Bytes(m), "abcdefghabcdefghde");
    // Source and destination overlap: offsets 2 to 5 move to the front of the same block, giving
    // "cdef".
    ASSERT_TRUE(m.Assign(m.Data() + 2, 4));
    EXPECT_EQ(Bytes(m), "cdef");
}

// GoogleTest builds a new fixture for each test, so the record and the zeroed buffer carry nothing
// over from one test to the next.
class ComponentInfoText : public ::testing::Test {
protected:
    mv::MorvaComponentInfo info;
    char out[600] = {};
};

TEST_F(ComponentInfoText, RoundTripsMultiByteCharacters)
{
    const char* text = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E /x";  // é, €, and a character beyond 16 bits
    info.SetPluginName(text);
    info.GetPluginName(out, sizeof out);
    EXPECT_STREQ(out, text);
    // The text before the last character takes seven UTF-16 units, C a f é space € space, at
    // indexes 0 to 6. U+1D11E needs two units and so fills 7 and 8.
    EXPECT_EQ(info.m_plugin_name[7], 0xD834);  // the surrogate pair
    EXPECT_EQ(info.m_plugin_name[8], 0xDD1E);
}

TEST_F(ComponentInfoText, CutsAtCharacterBoundaries)
{
    // 62 ASCII characters then a surrogate pair: only one unit is left before the NUL.
    std::string name(62, 'n');
    // The 62 letters fill indexes 0 to 61. Index 62 could take only the first half of the pair, so
    // the whole character has to be dropped.
    name += "\xF0\x9D\x84\x9E";
    info.SetPluginName(name.c_str());
    EXPECT_EQ(info.m_plugin_name[62], 0);  // no lone high surrogate
    info.GetPluginName(out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(62, 'n'));

    // Back to UTF-8 into a buffer that ends inside the euro sign.
    info.SetPluginName("ab\xE2\x82\xAC");
    // "ab" plus the three bytes of the euro sign plus the NUL needs 6 bytes, one more than there
    // is. The character is left out whole and the result is still terminated.
    char small[5];
    info.GetPluginName(small, sizeof small);
    EXPECT_STREQ(small, "ab");
}

TEST_F(ComponentInfoText, EqualityIncludesTheFilePath)
{
    mv::MorvaComponentInfo a, b;
    // Iterates over pointers so that a and b themselves are filled in, not copies of them.
    for (auto* i : {&a, &b}) {
        i->m_component_code = 0x51484C53;
        i->SetPluginName("Corvane3");
        i->SetFilePath("/plugins/Corvane3.so");
    }
    EXPECT_TRUE(a == b);
    b.SetFilePath("/other/Corvane3.so");
    EXPECT_FALSE(a == b);
}

TEST(MCPluginUniqueID, DefaultClearAndTheIdentityOfACommand)
{
    mv::MCPluginUniqueID id;
    EXPECT_TRUE(id.IsDefault());
    EXPECT_EQ(id.getComponentSubType().Code(), mv::MCFourCC::kUnknown);

    // What "add-child-plugin" builds for a family child equals the identity of
    // the child's component record.
    mv::MCPluginUniqueID fromCommand(mv::MCFourCC("GnSt"), mv::kMakerName, mv::kDefaultID, mv::kEmptyName);
    mv::MorvaComponentInfo info;
    info.m_component_code = mv::MCFourCC("GnSt");
    info.SetManufacturerName("Morva");
    info.SetPluginName("Gain Stage");
    // The record is named "Gain Stage" while the command's identity was built with kEmptyName, so
    // equality here means that the plug-in name takes no part in the identity.
    EXPECT_TRUE(fromCommand == mv::MCPluginUniqueID(info));
    EXPECT_FALSE(fromCommand.IsDefault());

    fromCommand.clear();
    EXPECT_TRUE(fromCommand.IsDefault());
}

TEST(MCPluginUniqueID, EveryFieldTellsIdentitiesApartAsMapKeys)
{
    mv::MC16BytesID classId;
    classId.bytes[15] = 1;
    const mv::MCPluginUniqueID base(mv::MCFourCC("GnSt"), "Morva", mv::kDefaultID, "");
    // Each copy of base has exactly one field changed below, so a field forgotten in the
    // comparison is reported under its own index.
    mv::MCPluginUniqueID variants[4] = {base, base, base, base};
    variants[0].setComponentSubType(mv::MCFourCC("GnSu"));
    variants[1].setVendorName("Other");
    variants[2].setUniqueID(classId);
    variants[3].setShortName("Short");

    std::map<mv::MCPluginUniqueID, int> byId;
    byId[base] = -1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(variants[i] == base) << i;
        // Exactly one of the two directions may hold. If neither did, std::map would treat the two
        // identities as the same key.
        EXPECT_TRUE((variants[i] < base) != (base < variants[i])) << i;
        byId[variants[i]] = i;
    }
    // Base and four variants make five keys. A variant that compared equal to base would also have
    // overwritten its -1.
    EXPECT_EQ(byId.size(), 5u);
    EXPECT_EQ(byId.at(base), -1);
    // Looks up a key built anew from its parts, which must find the variant made with setUniqueID.
    EXPECT_EQ(byId.at(mv::MCPluginUniqueID(mv::MCFourCC("GnSt"), "Morva", classId, "")), 2);
}
