// "Generate" in the editor test module: the generate menu and save dialog
// answered from the queue, the files written into a temporary folder and
// read back with pugixml.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/morvalib/FileSystemDialogs.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;
namespace fs = std::filesystem;

namespace {

// Runs the "Generate" command end to end: answers for the menu and the save dialog are queued, the
// command consumes them in that order, and the resulting files are parsed and compared with the
// live editor. Each test gets its own temporary folder, so a listing of that folder shows exactly
// what was written. The answers must be queued before the command, and leftovers are cleared
// because the queue outlives the fixture.
class EditorGenerate : public ::testing::Test {
protected:
    void SetUp() override
    {
        PVM::ClearAnswers();
        mv::FM::ClearFileDialogs();
        // A writable array, because mkdtemp replaces the X characters in place to make a unique
        // folder name.
        char pattern[] = "/tmp/editor_generate_XXXXXX";
        m_dir = ::mkdtemp(pattern);
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
    }
    void TearDown() override
    {
        PVM::ClearAnswers();
        fs::remove_all(m_dir);
    }

    // Directory order is unspecified, so the result suits counting or comparing a single file, not
    // a list of several.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(m_dir))
            out.push_back(e.path());
        return out;
    }
    std::string AlgName() { return Editor(m_i).GetAlgName().c_str(); }
    // The first answer picks the menu entry, 0 for the GUI file and 1 for the parameter file. The
    // second answers the save dialog with the folder alone, which leaves the file name to the
    // default.
    void Generate(int64_t choice)
    {
        PVM::PushAnswerValue(choice);
        PVM::PushAnswerText(m_dir.c_str());
        Editor(m_i).HandleMenuCommand("Generate");
    }

    Instance m_i;
    fs::path m_dir;
};

TEST_F(EditorGenerate, ParamFileHoldsEveryParameterInOrderUnderVersionThree)
{
    Generate(1);
    const fs::path file = m_dir / (AlgName() + "_Generated_Param.xml");
    ASSERT_EQ(Files(), std::vector<fs::path>{file}) << "one file under the default name, no temporary left";

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    const pugi::xml_node list = doc.child("Parameter_List");
    EXPECT_STREQ(list.attribute("version").value(), "3");
    const Artist_Editor2Alg& e = Editor(m_i);
    size_t n = 0;
    for (pugi::xml_node p : list.children("Parameter")) {
        // Checked before the index is used, so that a surplus element ends the test instead of
        // reading past the parameters. The count after the loop catches a file with too few.
        ASSERT_LT(n, e.GetNumParams());
        EXPECT_EQ(p.attribute("Index").as_uint(), n);
        EXPECT_STREQ(p.attribute("Name").value(), e.GetParam(n)->m_name.c_str()) << n;
        EXPECT_DOUBLE_EQ(p.attribute("Max").as_double(), e.GetParam(n)->GetMaxRealWorld()) << n;
        ++n;
    }
    EXPECT_EQ(n, e.GetNumParams());

    const auto dialogs = mv::FM::GetFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_STREQ(dialogs[0].m_title.c_str(), "Save Xml Output File");
    ASSERT_EQ(dialogs[0].m_filters.size(), 1u);
    EXPECT_STREQ(dialogs[0].m_filters[0].description.c_str(), "XML Files");
    EXPECT_STREQ(dialogs[0].m_filters[0].extension.c_str(), "xml");
    EXPECT_EQ(dialogs[0].m_filters[0].type, mv::MCFourCC("TEXT"));
}

TEST_F(EditorGenerate, GuiFileListsTheWindowsControlsAtTheirOwnRectanglesAndNotTheEditorsOwn)
{
    Artist_Editor2SecondaryGUI* window = Editor(m_i).GetSecondaryGUI();
    DynamicControlData drive;
    // Takes a free template parameter, so the new control does not collide with one in use. The
    // expected text below is built from the same number.
    drive.ParamID = Editor(m_i).FindFreeTemplateParam();
    drive.ControlName = "Drive";
    // Position 0 is x and 1 is y, while the written rectangle starts with the top. Hence 40 and
    // 420 come out as 420,40,460,160, a control 40 high and 120 wide.
    drive.ControlPosition[0] = 40.0f;
    drive.ControlPosition[1] = 420.0f;
    ASSERT_NE(window->AddDynamicControl(drive, false), nullptr);

    Generate(0);
    const fs::path file = m_dir / (AlgName() + "_Generated_Gui.xml");
    ASSERT_EQ(Files(), std::vector<fs::path>{file});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    const pugi::xml_node tree = doc.child("GUITree");
    std::vector<std::string> controls;
    for (pugi::xml_node c : tree.child("Control_List").children())
        controls.push_back(std::string(c.name()) + " " + c.attribute("Name").value() + " " +
                           c.attribute("ParamID").value() + " " + c.child_value("ControlRect"));
    // The window's own controls with their own rectangles, those below the
    // rack (600 high) moved up by it, and the dynamic control at its size.
    const std::string param = std::to_string(drive.ParamID);
    EXPECT_EQ(controls, (std::vector<std::string>{"cCONTROLLER Input VU Left 0 10,440,40,560",
                                                  "cCONTROLLER Sensitivity Led 15 10,1200,40,1300",
                                                  "cCONTROLLER UpDownSampling Warning -1 260,20,290,400",
                                                  "cCONTROLLER Drive " + param + " 420,40,460,160"}));
    const pugi::xml_node order = tree.child("ControlOrder_List").child("Control");
    EXPECT_STREQ(order.attribute("SubComp").value(), "CTst");
    std::vector<std::string> names;
    // The leading Dummy entry has no name. Pugixml gives an empty string for a missing attribute,
    // which leaves "Dummy " with its trailing space.
    for (pugi::xml_node c : order.children())
        names.push_back(std::string(c.name()) + " " + c.attribute("Name").value());
    EXPECT_EQ(names, (std::vector<std::string>{"Dummy ", "Control Input VU Left", "Control Sensitivity Led",
                                               "Control UpDownSampling Warning", "Control Drive"}));
    // The file gets the mode any file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions() & fs::perms::all),
              static_cast<unsigned>(0666 & ~mask));
    EXPECT_TRUE(tree.child("ViewRect_List").child("Rect")) << "the window's rectangle is written";
    EXPECT_TRUE(tree.child("ToolBarControl_List"));
}

// The popup answers 0 when nothing is chosen, the id of "Generate Gui XML".
TEST_F(EditorGenerate, NothingIsWrittenWithoutAChoice)
{
    // The dialog count tells how far each row got: 0 means that it ended at the menu, 1 that the
    // save dialog was opened and gave no usable path.
    struct Case {
        const char* what;
        void (*answers)(const char* dir);
        size_t dialogs;
    };
    // A closed menu and the GUI entry both read as 0, so the command has to tell them apart by
    // more than the value. The last row answers the dialog with a number where a path is expected.
    const Case cases[] = {
        {"menu closed", [](const char*) { PVM::PushAnswerCancel(); }, 0},
        {"no answer at all", [](const char*) {}, 0},
        {"an id the menu does not have", [](const char*) { PVM::PushAnswerValue(7); }, 0},
        {"dialog cancelled",
         [](const char*) {
             PVM::PushAnswerValue(1);
             PVM::PushAnswerCancel();
         },
         1},
        {"dialog answered with a value",
         [](const char*) {
             PVM::PushAnswerValue(0);
             PVM::PushAnswerValue(3);
         },
         1},
    };
    for (const Case& c : cases) {
        // An answer left over from one row would otherwise be taken as the menu choice of the
        // next.
        PVM::ClearAnswers();
        mv::FM::ClearFileDialogs();
        c.answers(m_dir.c_str());
        Editor(m_i).HandleMenuCommand("Generate");
        EXPECT_TRUE(Files().empty()) << c.what;
        EXPECT_EQ(mv::FM::GetFileDialogs().size(), c.dialogs) << c.what;
    }
}

TEST_F(EditorGenerate, AHostileAlgorithmNameStaysInsideTheChosenFolder)
{
    auto& info = const_cast<mv::MorvaComponentInfo&>(Editor(m_i).GetCD());
    // The name goes into the default file name, so its slash and dots could lead out of the
    // folder. The checks below require one file inside it, with the usual ending and no leading
    // dot.
    info.SetPluginName("../escape/x:y*");
    Generate(1);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_NE(name.rfind("_Generated_Param.xml"), std::string::npos) << name;
    EXPECT_FALSE(fs::exists(m_dir.parent_path() / "escape"));
    EXPECT_NE(name.front(), '.') << "never a hidden file or a parent folder";
}

TEST_F(EditorGenerate, AChosenFileIsReplacedWholeAndAMissingFolderWritesNothing)
{
    const fs::path target = m_dir / "params.xml";
    {
        // Fills the target with 100000 bytes that are not XML. If any of them stayed behind the
        // new content, the parse below would fail.
        FILE* f = std::fopen(target.c_str(), "w");
        std::fputs(std::string(100000, 'x').c_str(), f);
        std::fclose(f);
    }
    PVM::PushAnswerValue(1);
    // Here the dialog is answered with a full file path, which is used as it stands instead of the
    // default name.
    PVM::PushAnswerText(target.c_str());
    Editor(m_i).HandleMenuCommand("Generate");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(target.c_str())) << "nothing of the old content is left";
    EXPECT_EQ(Files().size(), 1u);

    PVM::PushAnswerValue(1);
    PVM::PushAnswerText((m_dir / "missing" / "p.xml").c_str());
    // Called directly and not through the menu command, so that the error code can be seen. The
    // file count afterwards shows that nothing was added to the folder.
    EXPECT_EQ(Editor(m_i).GenerateFiles(), mv::PugiXML::kXMLFileError);
    EXPECT_EQ(Files().size(), 1u);
}

// The windows are not opened here. The queued answer must still be pending afterwards, which
// proves that the menu was never asked.
TEST(EditorGenerateWithoutWindow, AsksNothing)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    PVM::ClearAnswers();
    PVM::PushAnswerValue(1);
    Editor(i).HandleMenuCommand("Generate");
    EXPECT_EQ(PVM::GetPendingAnswerCount(), 1u);
    PVM::ClearAnswers();
}

}  // namespace

// Registers the shared environment before the run; googletest owns and deletes it. The result of
// the run becomes the exit code.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
