// The hosted child element on real children of the family: module loaded by
// the real loader through the element's own proxy, calls read back from the
// child's journal.

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCPluginInstanceProxy.h"
#include "loading/CChainerElementType.h"
#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"
#include "slots/CPlugInInstanceInfo.h"
#include "slots/ChunkDataStruct.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// CHILDREN_DIR is a string macro that has to come from the build.
std::string ChildPath(const char* variant) { return std::string(CHILDREN_DIR) + "/" + variant + ".so"; }

// The element type of one child component, as the loader's plug-in type
// would describe it.
class ChildType : public CMemoryManagedElementType {
public:
    // Registers the hosted element before CreateInstance can be called. This happens for each type
    // built, so the registration has to bear being repeated in one process.
    explicit ChildType(const std::string& path)
    {
        RegisterHostedChildElement();
        m_info.SetFilePath(path.c_str());
        m_info.m_manufacturer_code = mv::MCFourCC("Morv");
        m_info.m_type_code = mv::MCFourCC("raPI");
        m_info.SetPluginName("Child");
        m_req.NumInputs = 2;
        m_req.NumOutputs = 2;
    }
    void SetDisplayName(const mv::MCFixedStringBase&) override {}
    uint64_t SetFlag(uint32_t, bool) override { return 0; }
    uint16_t GetRelation() const override { return 0; }
    MCFourCC GetAlgType() const override { return MCFourCC::kUnknown; }
    const CategoryList& GetCategories() const override { return m_categories; }
    const MorvaComponentInfo& GetComponentInfo() const override { return m_info; }
    const SDSPReqRes& GetDSPResourcesReq() const override { return m_req; }
    SDSPReqRes& GetDSPResourcesReqForUpdate() override { return m_req; }
    // Hands out a bare pointer that the caller has to own; the tests put it into a unique_ptr.
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override
    {
        return CreateHostedChildInstance(this, a1, a2);
    }

    MorvaComponentInfo m_info;
    SDSPReqRes m_req;
    CategoryList m_categories;
};

// The child module's journal, reached in the copy the proxy loaded.
class Journal {
public:
    // RTLD_NOLOAD loads nothing: it gives a handle only if the module is already in the process,
    // so the journal read is that of the proxy's copy. The handle also counts as a reference and
    // keeps the module loaded until the destructor closes it.
    explicit Journal(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~Journal()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    bool IsLoaded() const { return m_handle != nullptr; }
    // Needs a loaded module, which the tests assert before they use the journal, as the symbol is
    // called without a check.
    std::vector<std::string> Lines() const
    {
        auto get = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_handle, "ChildTest_GetJournal"));
        // The first call, without a buffer, only asks for the length. The extra byte makes room
        // for the closing NUL and is cut off again afterwards.
        std::string text(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
        text.resize(text.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        // A line counts only once its line feed is there; text behind the last one is dropped.
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }
    void Clear() const { reinterpret_cast<void (*)()>(::dlsym(m_handle, "ChildTest_Clear"))(); }
    size_t Count(const std::string& prefix) const
    {
        const auto lines = Lines();
        // rfind with position 0 tests for a prefix without searching the rest of the line, so
        // arguments after the prefix may vary.
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

private:
    void* m_handle;
};

// Goes by size and not by a closing NUL, so chunks with any bytes compare in full.
std::string Bytes(const mv::Utils::MCStMemObj& m)
{
    return std::string(reinterpret_cast<const char*>(m.Data()), m.Size());
}

class HostedElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creating the element loads the module, so this must come before the Journal, which can
        // only find a module that is already there.
        m_element.reset(dynamic_cast<CPlugInInstanceInfo*>(m_type.CreateInstance(0, 0)));
        ASSERT_NE(m_element, nullptr);
        ASSERT_TRUE(m_element->IsInstanceCreated());
        m_journal = std::make_unique<Journal>(ChildPath("ChildFull"));
        ASSERT_TRUE(m_journal->IsLoaded());
        // Drops the calls made during creation, so the counts in the tests start from zero.
        m_journal->Clear();
    }
    void TearDown() override
    {
        // The slot lets go of the element before the element is destroyed. The journal's handle
        // goes in between, so it no longer holds the module when the element gives it up.
        m_slot.SetElement(nullptr);
        m_journal.reset();
        m_element.reset();
    }

    // Declared before m_element and so destroyed after it, as the element was created from a
    // pointer to this type.
    ChildType m_type{ChildPath("ChildFull")};
    std::unique_ptr<CPlugInInstanceInfo> m_element;
    std::unique_ptr<Journal> m_journal;
    cPluginSlot m_slot;
};

TEST_F(HostedElement, HandsOutItsChunkAndTakesItBack)
{
    // The element must be in the slot before the chunk is fetched: the role is added to the slot
    // and is expected back in the element's record.
    m_slot.SetElement(m_element.get());
    m_slot.AddRole("Lead");
    ChunkDataStruct record;
    ASSERT_EQ(m_element->GetPresetChunk(record), 0);
    const std::string chunk = Bytes(record.fChunk);
    EXPECT_NE(chunk.find("Gain="), std::string::npos);
    EXPECT_EQ(record.fRoles.count(mv::MCFixedString<63>("Lead")), 1u);
    EXPECT_EQ(m_journal->Count("MP_GetChunk XPst 1"), 1u);

    // Identical bytes: no chunk goes to the child, bypass still does.
    m_journal->Clear();
    record.fBypass = 1;
    m_element->SetPresetChunk(record, 0);
    EXPECT_EQ(m_journal->Count("MP_SetChunk"), 0u);
    EXPECT_EQ(m_journal->Count("MP_SetBypass 1"), 1u);
    EXPECT_EQ(m_element->GetBypass(), 1);

    // Changed bytes reach the child and come back from it.
    m_journal->Clear();
    const std::string changed = "Gain=250\nMix=50\nMode=1\n";
    record.fChunk.Assign(changed.data(), changed.size());
    record.fBypass = 0;
    // The second argument bypasses the child whatever the record says. The child is told 1, while
    // the element keeps the record's 0 and reports that.
    m_element->SetPresetChunk(record, 1);  // forced bypass
    EXPECT_EQ(m_journal->Count("MP_SetChunk XPst"), 1u);
    EXPECT_EQ(m_journal->Count("MP_SetBypass 1"), 1u);
    EXPECT_EQ(m_element->GetBypass(), 0);
    ChunkDataStruct again;
    ASSERT_EQ(m_element->GetPresetChunk(again), 0);
    // Only the first line, 9 bytes, is compared; what the child writes after it is left open.
    EXPECT_EQ(Bytes(again.fChunk).substr(0, 9), "Gain=250\n");
}

TEST_F(HostedElement, ComparesWithoutTheLastByteWhenTheStoredChunkLacksALineFeed)
{
    ChunkDataStruct record;
    ASSERT_EQ(m_element->GetPresetChunk(record), 0);
    // Makes sure that the byte taken off below is a line feed, or the test would show nothing
    // about that case.
    ASSERT_EQ(record.fChunk.Data()[record.fChunk.Size() - 1], '\n');
    EXPECT_FALSE(m_element->IsPresetChunkChanged(record));
    record.fChunk.Resize(record.fChunk.Size() - 1);  // the child's chunk less its last byte
    EXPECT_FALSE(m_element->IsPresetChunkChanged(record));
}

TEST_F(HostedElement, BypassAndSideChainReachTheChild)
{
    // The second argument is the forced bypass: the child hears 1, but the element's own state
    // stays at the first argument, 0.
    EXPECT_EQ(m_element->SetBypass(0, 1), 0);
    EXPECT_EQ(m_journal->Count("MP_SetBypass 1"), 1u);
    EXPECT_EQ(m_element->GetBypass(), 0);
    m_slot.SetElement(m_element.get());
    m_journal->Clear();
    m_element->SetSideChainEnabled(1);  // the slot offers no side-chain channels: 0 goes out
    const auto lines = m_journal->Lines();
    const bool sentZero = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("SetSideChainNum") != std::string::npos && l.find("\"num_sidechains\":0") != std::string::npos;
    });
    EXPECT_TRUE(sentZero);
}

TEST_F(HostedElement, OperationsAnswerAsTheChildAllows)
{
    int32_t out = 12;
    // The result is an error code, compared as unsigned; 12 was put in first to show that a
    // refused call leaves the output alone.
    EXPECT_EQ(static_cast<uint32_t>(m_element->GetControlCount(0, &out)), 0xFFFFFFFFu);
    EXPECT_EQ(out, 12);  // not written
    EXPECT_EQ(m_element->InsideWhichControl({5, 5}), -1);
    EXPECT_FALSE(m_element->IsToolbarControlUnderPoint({5, 5}));
    int32_t ctrl = 99;
    // The child may answer this or not, so only a refusal is checked. It sets the value to 0,
    // while the Selc call below must leave its 77 as it was.
    if (m_element->GetChildInfoCtrl(&ctrl) != 0) {
        EXPECT_EQ(ctrl, 0);
    }
    uint64_t selc = 77;
    if (m_element->GetChildInfoSelc(&selc) != 0) {
        EXPECT_EQ(selc, 77u);
    }
    EXPECT_EQ(m_element->GetThroughDelay(), 64);  // ChildFull's latency
    uint8_t record[16] = {};
    // The buffer has only 16 bytes while the size claims more than the maximum, so the refusal has
    // to come before the record is touched.
    EXPECT_LT(m_element->GetChildInfoCaui(record, CPlugInInstanceInfo::kMaxChildRecordSize + 1), 0);
}

TEST_F(HostedElement, SecondInitKeepsTheProxy)
{
    MCPluginInstanceProxy* proxy = m_element->GetProxy();
    // The instance goes first and then the module. The journal has to be dropped too, since its
    // handle would keep the module in the process and Init would not start from a fresh load.
    m_element->GetInstanceProxy()->DeleteInstance();
    m_element->GetInstanceProxy()->UnloadPlugin();
    m_journal.reset();
    EXPECT_EQ(m_element->Init(&m_type, 0, 0), 0);
    EXPECT_EQ(m_element->GetProxy(), proxy);
    EXPECT_TRUE(m_element->IsInstanceCreated());
}

TEST(HostedElementCreation, MissingModuleLeavesAnElementWithoutChild)
{
    ChildType type(ChildPath("NoSuchChild"));
    // The file does not exist, yet an element comes back: a failed load is reported by
    // IsInstanceCreated and not by a null pointer.
    std::unique_ptr<CElementInstance> element(type.CreateInstance(0, 0));
    ASSERT_NE(element, nullptr);  // only a thrown result code gives null
    EXPECT_FALSE(element->IsInstanceCreated());
}

}  // namespace

// The road the chainer takes: the loader's plug-in type obtains the child's
// details (probing once, cache in a temporary folder) and creates the hosted
// element, which opens the child through its own proxy.
TEST(HostedElementCreation, ThroughThePluginTypeOfTheLoader)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char pattern[] = "/tmp/slots-type-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    {
        // The inner block destroys the element, the type and the journal before the variables are
        // unset and the folder is removed.
        const std::string path = ChildPath("ChildFull");
        mv::MorvaComponentInfo info;
        info.SetFilePath(path.c_str());
        mv::RM::MCStResContainer container(path.c_str());
        mv::CMorvaInfo own(container.GetResContainerRef());
        // The module's own description is read from its resources and copied into info, which the
        // type needs complete when Init runs.
        ASSERT_EQ(own.ReadFromResource(mv::MCFixedString<31>("InfoXML"), 1000), 0);
        own.FillComponentInfo(info);

        RegisterHostedChildElement();
        CPlugInTypeInfo type;
        ASSERT_EQ(type.Init(info, nullptr, 0), 0);
        std::unique_ptr<CPlugInInstanceInfo> element(dynamic_cast<CPlugInInstanceInfo*>(type.CreateInstance(0, 0)));
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->IsInstanceCreated());
        Journal journal(path);
        ASSERT_TRUE(journal.IsLoaded());
        // At least one and not exactly one, as the journal is not cleared here and may hold calls
        // from before the element was created.
        EXPECT_GE(journal.Count("MP_CreateInstance"), 1u);
    }
    ::unsetenv("MORVA_CACHE");
    ::unsetenv("MORVA_HOME");
    // With an error_code, remove_all reports a failure there and does not throw, so a leftover
    // folder does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
