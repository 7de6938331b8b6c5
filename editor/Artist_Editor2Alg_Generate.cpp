// "Generate": the product's GUI description and parameter description,
// written from the editor into files chosen in a save dialog. Main thread.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2ControlLists.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/FileSystemDialogs.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = PluginViewManager;

namespace {

// These ids come back as the chosen command. kNoChoice is the largest uint16_t and equals neither
// command, so it can mark the heading, the separator and a popup that was left without a choice.
constexpr uint16_t kGenerateGui = 0;
constexpr uint16_t kGenerateParam = 1;
constexpr uint16_t kNoChoice = 65535;

// The user data repeats the id, except that an entry marked kNoChoice carries 0 there. Its command
// id still stays 65535.
pvm::MCMenuItemInfo MenuItem(const char* text, uint16_t id, uint32_t flags)
{
    pvm::MCMenuItemInfo item;
    item.m_text = text;
    item.m_command_id = id;
    item.m_user_data = id == kNoChoice ? 0 : id;
    item.m_flags = flags;
    return item;
}

// The algorithm's name may hold anything: only letters, digits, blank, "_",
// "-" and "." (not first) stay, so that the name never leaves the folder it
// is put in.
std::string SafeFileName(const std::string& name)
{
    // The test on out, not on the position in name, is what bars a leading dot: "../a" becomes
    // "_._a", the first dot replaced and the second kept. Each byte is judged by itself, so a
    // two-byte UTF-8 letter turns into two underscores. An empty name stays empty.
    std::string out;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '_' || c == '-' || (c == '.' && !out.empty());
        out += plain ? c : '_';
    }
    return out;
}

// Every scale other than log and toggle is written as "lin", so a scale added to the enum ends up
// there too unless it gets a case of its own.
const char* ScaleName(MCParam_Base::EScale scale)
{
    switch (scale) {
    case MCParam_Base::EScale::kLog: return "log";
    case MCParam_Base::EScale::kToggle: return "toggle";
    default: return "lin";
    }
}

// Written beside the target and renamed over it, so that a failed write
// never leaves a cut file under the chosen name.
int32_t WriteDocumentAtomically(const pugi::xml_document& doc, const FM::MCStPath& path)
{
    // The temporary name extends the full target path, which keeps both in one folder, as rename
    // cannot move a file across file systems. mkstemp fills in the six X's in place, so temp
    // afterwards holds the real name used by every later step.
    std::string temp = std::string(path.c_str()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return PugiXML::kXMLFileError;
    // The temporary file's private mode would stay with the file: it gets
    // the mode any file the user makes gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    ::close(fd);
    int32_t rc = PugiXML::write_xml_to_file(doc, temp.c_str(), pugi::format_default);
    // The rename is tried only after a complete write. Until it succeeds, a file already at the
    // target keeps its old content.
    if (rc == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        rc = PugiXML::kXMLFileError;
    // Reached with an error from either the write or the rename; in both cases the temporary file
    // is removed.
    if (rc != 0)
        ::unlink(temp.c_str());
    return rc;
}

}  // namespace

// Returns 0 both when a file was written and when the user backed out or there was no window or
// menu, so a caller cannot tell these apart by the result.
int32_t Artist_Editor2Alg::GenerateFiles()
{
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (window == nullptr)
        return 0;
    pvm::MCMenuCreationOptions options;
    options.m_options |= 1u;
    pvm::MCPopupMenu* menu = nullptr;
    if (pvm::CreatePopupMenu(&menu, options) != 0 || menu == nullptr)
        return 0;
    pvm::AddMenuItem(menu, MenuItem("Generate Files:", kNoChoice, pvm::kMenuItemGreyed));
    AddMenuSeparator(menu, kNoChoice);
    pvm::AddMenuItem(menu, MenuItem("Generate Gui XML", kGenerateGui, 0));
    pvm::AddMenuItem(menu, MenuItem("Generate Param XML", kGenerateParam, 0));
    const pvm::MCEventData& event = window->GetCurrentEvent();
    pvm::MCMenuItemInfo chosen;
    // Set before the popup runs: if the popup leaves the item untouched, the id matches neither
    // command and the function returns without writing.
    chosen.m_command_id = kNoChoice;
    (void)pvm::ActivatePopup(menu, window->GetPluginView(), event.m_x, event.m_y, &chosen);
    pvm::DisposeMenu(menu);
    // The popup answers 0 for nothing chosen as for the first entry: only
    // the chosen item tells them apart.
    const uint16_t choice = chosen.m_command_id;
    if (choice != kGenerateGui && choice != kGenerateParam)
        return 0;

    MCFixedString<63> name = GetAlgName();
    name << (choice == kGenerateGui ? kGeneratedGuiSuffix : kGeneratedParamSuffix);
    FM::MCStPath path;
    ChooseGeneratedFile(name.c_str(), path);
    // A cancelled dialog leaves path as it was constructed, so this test is what ends the command
    // then.
    if (!path.IsValid())
        return 0;
    return choice == kGenerateGui ? WriteGeneratedGuiXML(path) : WriteGeneratedParamXML(path);
}

// Assigns out only after a valid reply. The default name matters only if the reply is a folder; a
// file the user named is taken as it stands.
void Artist_Editor2Alg::ChooseGeneratedFile(const char* defaultName, FM::MCStPath& out)
{
    const MCFileTypeInfo xmlFiles{MCFixedString<63>("XML Files"), MCFixedString<31>("xml"), MCFourCC("TEXT"),
                                  MCFourCC("TEXT")};
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    FM::MCFileSystemObjectReply reply = FM::SelectFileSystemObjectDialog(
        window != nullptr ? window->GetPluginView() : nullptr, 0, {xmlFiles}, "Save Xml Output File");
    if (!reply.IsValid())
        return;
    FM::MCStPath chosen = reply.GetPath();
    if (chosen.IsFolder()) {
        // The name is cleaned before it is appended, so a slash in it cannot add a path level:
        // "A/B" gives "A_B.xml" inside the chosen folder.
        const std::string file = SafeFileName(defaultName != nullptr ? defaultName : "") + ".xml";
        chosen.Append(file.c_str());
    }
    out = chosen;
}

int32_t Artist_Editor2Alg::WriteGeneratedParamXML(const FM::MCStPath& path)
{
    try {
        // The whole document is built in memory first, so running out of memory while filling it
        // happens before any file is created.
        pugi::xml_document doc;
        pugi::xml_node list = doc.append_child("Parameter_List");
        list.append_attribute("version") = "3";
        for (size_t i = 0; i < GetNumParams(); ++i) {
            const sCONTROL_PARAM* param = GetParam(i);
            pugi::xml_node p = list.append_child("Parameter");
            // The index is the parameter's position in the editor's list, so reordering the
            // parameters changes the numbers in the file.
            p.append_attribute("Index") = static_cast<unsigned>(i);
            p.append_attribute("Name") = param->m_name.c_str();
            p.append_attribute("Units") = param->m_units.c_str();
            p.append_attribute("Scale") = ScaleName(param->GetScale());
            p.append_attribute("Min") = param->GetMinRealWorld();
            p.append_attribute("Max") = param->GetMaxRealWorld();
            p.append_attribute("Step") = param->GetStep();
            // Only toggles carry "Steps"; a reader of the file has to expect it to be absent for
            // the other scales.
            if (param->GetScale() == MCParam_Base::EScale::kToggle)
                p.append_attribute("Steps") = param->GetScaleToggle();
            p.append_attribute("Default") = param->m_default_real;
            p.append_attribute("Display") = param->m_display_function.c_str();
            for (const std::string& state : param->m_state_names)
                p.append_child("State").text() = state.c_str();
        }
        return WriteDocumentAtomically(doc, path);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "parameter list " << path.c_str() << " not written: " << e.what());
        return PugiXML::kXMLOutOfMemory;
    }
}

int32_t Artist_Editor2Alg::WriteGeneratedGuiXML(const FM::MCStPath& path)
{
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (window == nullptr)
        return 0;
    try {
        const EditorControlLists lists = CollectControlLists(*window);
        pugi::xml_document doc;
        pugi::xml_node tree = doc.append_child("GUITree");
        tree.append_attribute("Name") = window->GetName().c_str();
        tree.append_attribute("Width") = lists.ViewRect.right - lists.ViewRect.left;
        // The rack's height is taken off the view: a view from 0 to 600 with a rack of 150 is
        // written as 450. The width is written in full.
        tree.append_attribute("Height") = lists.ViewRect.bottom - lists.ViewRect.top - lists.RackHeight;
        WriteControlLists(tree, lists);
        return WriteDocumentAtomically(doc, path);
    } catch (const std::bad_alloc& e) {
        // Only a failed allocation becomes a result code here; any other exception passes on to
        // the caller.
        MORVA_LOG(error, "GUI tree " << path.c_str() << " not written: " << e.what());
        return PugiXML::kXMLOutOfMemory;
    }
}
