// The framework GUI base: loading "GUIXML" from a real resource folder,
// event bases, text entry of controls, registry creation and drawing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/RM.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;
using PluginViewManager::MCEventData;
namespace fs = std::filesystem;

namespace {

// Has a single parameter, Gain at index 0 with a range of 0 to 10, so any other index is out of
// range.
class GuiAlg : public cALGORITHM {
public:
    GuiAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM gain;
        gain.m_name = "Gain";
        gain.SetScaleLin(0.0, 10.0);
        AddParam(gain);
    }
    // Stays null until OnGUICreated runs, which lets a test compare the GUI announced to the
    // algorithm with the one in its map.
    CStandardGUI_X* m_created = nullptr;

    int32_t OnGUICreated(CStandardGUI_X* gui) override
    {
        m_created = gui;
        return 0;
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// Replaces two hooks of the base class to record what the base passes on to them: the count of
// mouse-down calls and the name of the XML root.
class RecordingGUI : public X_CStandardGUI_SubViews {
public:
    using X_CStandardGUI_SubViews::X_CStandardGUI_SubViews;
    int m_downs = 0;
    std::string m_root;

protected:
    int32_t MouseDownSelf(MCEventData& event) override
    {
        ++m_downs;
        // The special result at x 13 lets a test see that DoMouseDownBase returns the hook's code
        // unchanged.
        return event.m_x == 13 ? 5 : 0;
    }
    int32_t ReadGuiXML(const pugi::xml_node& root, bool) override
    {
        // An empty m_root afterwards means that no description reached this hook.
        m_root = root.name();
        return 0;
    }
};

// A module path in a fresh folder, with its resource folder beside it.
class GuiResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/morva_gui_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_TRUE(m_source.SetModulePath((m_dir / "TestPlugin.so").c_str()));
    }
    void TearDown() override
    {
        // The container is detached while its folder still exists; only then are the files
        // deleted.
        RM::DetachResContainer(m_container);
        fs::remove_all(m_dir);
    }
    // Stores the bytes as TestPlugin.res/type/id beside the module path, for example
    // TestPlugin.res/GUIXML/1000. The stream is a temporary and closes at the end of its
    // statement, so the file is complete when the function returns.
    void WriteResource(const char* type, int id, const std::string& bytes)
    {
        const fs::path folder = m_dir / "TestPlugin.res" / type;
        fs::create_directories(folder);
        std::ofstream(folder / std::to_string(id), std::ios::binary) << bytes;
    }
    // Call it once per test and use m_container for further GUIs, because TearDown detaches only
    // the container held in that member.
    MTResContainerType* Attach()
    {
        EXPECT_EQ(RM::AttachResContainer(&m_source, &m_container, 0), 0);
        return m_container;
    }

    fs::path m_dir;
    MTNativeDLLRefType m_source;
    MTResContainerType* m_container = nullptr;
};

TEST_F(GuiResources, InitGuiReadsGUIXML1000)
{
    WriteResource("GUIXML", 1000, "<GUITree Width=\"640\" Height=\"480\"><Control_List/></GUITree>");
    WriteResource("GUIXML", 1002, "<Secondary Width=\"10\" Height=\"20\"/>");
    GuiAlg alg;
    RecordingGUI gui(Attach(), "Primary");
    EXPECT_EQ(gui.InitGui(&alg, MCResKey("GUIXML", 1000)), 0);
    EXPECT_TRUE(gui.IsGuiLoaded());
    EXPECT_TRUE(gui.WereImagesLoaded());
    EXPECT_EQ(gui.m_root, "GUITree");
    EXPECT_EQ(gui.GetAlgorithm(), &alg);
    // Starts with ones so that a call that wrote nothing would be noticed. The expected order puts
    // height before width: 480 is the third value and 640 the fourth.
    MURect<short> rect(1, 1, 1, 1);
    EXPECT_EQ(gui.GetViewRect(&rect), 0);
    EXPECT_EQ(rect, MURect<short>(0, 0, 480, 640));
    EXPECT_EQ(gui.GetViewRect(nullptr), CStandardGUI_X::kGuiBadArgument);

    // A second GUI on the same container, with a different root element name: the root is passed
    // on whatever it is called.
    RecordingGUI other(m_container, "Other");
    EXPECT_EQ(other.InitGuiWithoutImages(&alg, MCResKey("GUIXML", 1002)), 0);
    EXPECT_FALSE(other.WereImagesLoaded());
    EXPECT_EQ(other.m_root, "Secondary");
}

TEST_F(GuiResources, MissingOrBrokenDescriptionIsRefused)
{
    // The inner element is never closed, so the resource is found but cannot be parsed. Id 1000 is
    // deliberately not written.
    WriteResource("GUIXML", 1001, "<GUITree><unclosed></GUITree>");
    GuiAlg alg;
    RecordingGUI gui(Attach(), "Primary");
    EXPECT_EQ(gui.InitGui(&alg, MCResKey("GUIXML", 1000)), RM::kResNotFound);
    EXPECT_EQ(gui.InitGui(&alg, MCResKey("GUIXML", 1001)), CStandardGUI_X::kGuiNotXML);
    // The type name would lead out of the resource folder. It is refused as a key, with a code of
    // its own, rather than reported as not found.
    EXPECT_EQ(gui.InitGui(&alg, MCResKey("../GUIXML", 1000)), RM::kResRefusedKey);
    EXPECT_FALSE(gui.IsGuiLoaded());
    EXPECT_TRUE(gui.m_root.empty());

    // Without a container there is nowhere to load from, and the call must answer a negative code
    // instead of dereferencing null.
    RecordingGUI detached(nullptr, "Primary");
    EXPECT_LT(detached.InitGui(&alg, MCResKey("GUIXML", 1000)), 0);
}

TEST_F(GuiResources, CreateGuiAndAddToMapRegistersAnInitialisedGUI)
{
    WriteResource("GUIXML", 1002, "<GUITree Width=\"100\" Height=\"50\"/>");
    GuiAlg alg;
    EXPECT_EQ(alg.CreateGuiAndAddToMap(Attach(), "Artist_Editor2SecondaryGUI", "GUIXML", 1002), 0);
    // The map and the OnGUICreated callback must refer to the same object, already initialised
    // from its XML.
    CStandardGUI_X* gui = alg.GetGUIPtr("Artist_Editor2SecondaryGUI");
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(alg.m_created, gui);
    EXPECT_STREQ(gui->GetName().c_str(), "Artist_Editor2SecondaryGUI");
    EXPECT_TRUE(gui->IsGuiLoaded());
    // A GUI whose resource is missing must not stay behind in the map half initialised.
    EXPECT_EQ(alg.CreateGuiAndAddToMap(m_container, "Nope", "GUIXML", 999), RM::kResNotFound);
    EXPECT_EQ(alg.GetGUIPtr("Nope"), nullptr);
}

TEST(GuiBase, EventBasesAndTouches)
{
    GuiAlg alg;
    RecordingGUI gui(nullptr, "Primary");
    EXPECT_EQ(gui.DoMouseDownBase(nullptr), CStandardGUI_X::kGuiBadArgument);
    EXPECT_EQ(gui.DoMouseMoveBase(nullptr), CStandardGUI_X::kGuiBadArgument);
    EXPECT_EQ(gui.DoMouseUpBase(nullptr), CStandardGUI_X::kGuiBadArgument);
    EXPECT_EQ(gui.DoMouseWheelBase(nullptr), CStandardGUI_X::kGuiBadArgument);
    MCEventData event;
    event.m_type = MCEventData::kMouseDown;
    // 13 is the position for which RecordingGUI returns 5. The mouse is captured even though the
    // hook's code is not zero, and the matching mouse-up releases it.
    event.m_x = 13;
    EXPECT_EQ(gui.DoMouseDownBase(&event), 5);
    EXPECT_EQ(gui.m_downs, 1);
    EXPECT_TRUE(gui.IsMouseCaptured());
    EXPECT_EQ(gui.DoMouseUpBase(&event), 0);
    EXPECT_FALSE(gui.IsMouseCaptured());
    // Starts as true, so the check below proves that DoKey itself writes false for a key nobody
    // used.
    bool handled = true;
    EXPECT_EQ(gui.DoKey(&event, handled), 0);
    EXPECT_FALSE(handled);

    // A made-up address that is only stored and compared; nothing may dereference it.
    auto* view = reinterpret_cast<MSPluginView*>(0x1234);
    gui.ActivateWindow(view);
    EXPECT_TRUE(gui.IsWindowActivated());
    EXPECT_EQ(gui.GetPluginView(), view);
    gui.DeactivateWindow();
    EXPECT_FALSE(gui.IsWindowActivated());

    // Builds one 16-byte record: the id at offset 0, x at 8, y at 10 and the phase at 12. Copying
    // field by field keeps struct padding out of the layout.
    auto touch = [](int64_t id, int16_t x, int16_t y, uint32_t phase) {
        uint8_t record[16];
        std::memcpy(record, &id, 8);
        std::memcpy(record + 8, &x, 2);
        std::memcpy(record + 10, &y, 2);
        std::memcpy(record + 12, &phase, 4);
        return std::string(reinterpret_cast<char*>(record), 16);
    };
    // Three records, 48 bytes in all. Touches 1 and 2 begin, then touch 1 ends with phase 2, so
    // only touch 2 is left.
    const std::string touches = touch(1, 10, 10, 0) + touch(2, 20, 20, 0) + touch(1, 11, 11, 2);
    Utils::MCStMemObj data(touches.data(), touches.size());
    EXPECT_EQ(gui.DoTouch(data, handled), 0);
    EXPECT_EQ(gui.GetNumTouchEvents(), 1u) << "touch 1 ended";
    EXPECT_EQ(gui.ClearTouchEventsMap(), 0);
    EXPECT_EQ(gui.GetNumTouchEvents(), 0u);
    // 15 bytes are one short of a whole record. The data is refused and no touch is added.
    Utils::MCStMemObj partial(touches.data(), 15);
    EXPECT_EQ(gui.DoTouch(partial, handled), CStandardGUI_X::kGuiBadArgument);
    EXPECT_EQ(gui.GetNumTouchEvents(), 0u);
}

TEST(GuiBase, SetControllerValueFromTextReportsAChange)
{
    GuiAlg alg;
    RecordingGUI gui(nullptr, "Primary");
    // Preset to the opposite of the expected answer, so the check shows that the out value is
    // written even when the call fails.
    ETranslateTextRetType kind = kTranslateTextChanged;
    EXPECT_EQ(gui.SetControllerValueFromText(0, MCFixedString<127>("5"), kind), CStandardGUI_X::kGuiBadArgument)
        << "no algorithm before InitGui";
    EXPECT_EQ(kind, kTranslateTextNoChange);
    (void)gui.InitGui(&alg, MCResKey("GUIXML", 1000));  // no resources: fails, keeps the algorithm

    EXPECT_EQ(gui.SetControllerValueFromText(0, MCFixedString<127>("5"), kind), 0);
    EXPECT_EQ(kind, kTranslateTextChanged);
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(0), 5.0);
    // Entering the same value again succeeds but reports no change, so a caller has to look at
    // kind and not only at the return code.
    EXPECT_EQ(gui.SetControllerValueFromText(0, MCFixedString<127>("5"), kind), 0);
    EXPECT_EQ(kind, kTranslateTextNoChange) << "same value";
    EXPECT_EQ(gui.SetControllerValueFromText(0, MCFixedString<127>("five"), kind), cALGORITHM::kBadArgument);
    EXPECT_EQ(kind, kTranslateTextNoChange);
    EXPECT_EQ(gui.SetControllerValueFromText(3, MCFixedString<127>("1"), kind), cALGORITHM::kParamOutOfRange);
    // Neither the text that is no number nor the bad index has touched the earlier value.
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(0), 5.0);
}

// A drawable that writes one record carrying its tag.
class TagDrawable : public CDrawable {
public:
    explicit TagDrawable(uint32_t tag) : m_tag(tag) {}
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override
    {
        // The tag is also the payload, and the writer's own code is returned so that a failed
        // write reaches the caller.
        return writer.Record(m_tag, &m_tag, sizeof m_tag);
    }

private:
    uint32_t m_tag;
};

TEST(GuiBase, SubViewsDrawInOrderIntoAMemoryObject)
{
    X_CStandardGUI_SubViews gui(nullptr, "Primary");
    gui.AddSubView(std::make_unique<TagDrawable>(1));
    // The GUI owns the drawable from here on. The raw pointer serves to hide it and later to name
    // it for removal.
    CDrawable* hidden = gui.AddSubView(std::make_unique<TagDrawable>(2));
    gui.AddSubView(std::make_unique<TagDrawable>(3));
    EXPECT_EQ(gui.AddSubView(nullptr), nullptr);
    hidden->Hide();
    EXPECT_EQ(gui.FinishCreate(), 0);

    Utils::MCStMemObj out;
    {
        MCStMemObjGraphicStreamWriter stream(out, 128);
        // The stream writer lives only in this inner scope, so it is destroyed before out is read
        // below.
        EXPECT_EQ(gui.GetDrawInstructions(stream.Writer()), 0);
    }
    mvGS::MCGraphicStreamReader reader(out.Data(), out.Size());
    mvGS::MSGraphicStreamRecord record;
    std::vector<uint32_t> tags;
    while (reader.Next(record))
        tags.push_back(record.tag);
    // The loop ends whenever Next returns false, so this check separates the normal end of the
    // stream from a record that was cut off.
    EXPECT_FALSE(reader.IsTruncated());
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 3}));

    EXPECT_TRUE(gui.RemoveSubView(hidden));
    // The second call receives a pointer the GUI no longer holds; it has to answer false and leave
    // the other sub-views alone.
    EXPECT_FALSE(gui.RemoveSubView(hidden));
    // Three were added and one removed. The null passed to AddSubView was never counted.
    EXPECT_EQ(gui.GetNumSubViews(), 2u);
    EXPECT_EQ(gui.RecordUndo("Delete Plug-in", 7), 0);
    EXPECT_EQ(gui.GetRecordedUndoNames(), std::vector<std::string>{"Delete Plug-in"});
}

}  // namespace
