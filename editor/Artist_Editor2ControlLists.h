#pragma once
// The four control lists of the editor's window in the product's GUI
// description: toolbar controls, controls, control order and view rectangle,
// written for a product window that has no slot rack. Editor controls are
// left out and every control below the rack moves up by the rack's height.
// Writers and readers exist for the framework DOM and for pugixml. Main
// thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/CXMLElement.h"
#include "framework/MCFourCC.h"
#include "framework/MURect.h"

class Artist_Editor2SecondaryGUI;

// One control of the window as the lists see it.
struct EditorListControl {
    std::string Name;
    std::string ClassName;
    mvMorvaV14_0_83_84::MURect<short> Rect;  // drawable rectangle in the window
    int32_t ParamID = -1;
};

// The window at the time of writing.
struct EditorControlLists {
    std::vector<EditorListControl> Controls;  // in list order, dynamic controls last
    std::vector<EditorListControl> ToolbarControls;
    mvMorvaV14_0_83_84::MURect<short> ViewRect;
    short RackHeight = 0;
    mvMorvaV14_0_83_84::MCFourCC SubComp;
};

// What a reader found: the controls (positions as written), the order
// entries ("Dummy" for a placeholder), the toolbar, the view rectangle.
struct EditorControlListsRead {
    std::vector<EditorListControl> Controls;
    std::vector<EditorListControl> ToolbarControls;
    std::vector<std::string> Order;
    std::string SubComp;
    mvMorvaV14_0_83_84::MURect<short> ViewRect;
    bool HasViewRect = false;
};

inline constexpr const char* kPlaceholderControlName = "Dummy";
inline constexpr const char* kPluginSpecificButtonClass = "X_CPluginSpecificButton";
// More entries than this in one list make the document refused.
inline constexpr size_t kMaxControlListEntries = 4096;
inline constexpr int32_t kControlListsBadDocument = -2301;  // no list element of ours, or an entry without a name
inline constexpr int32_t kControlListsTooManyEntries = -2302;

// "Slots Container", "Link Law Graph", "Graph Marker", "Scroll X", "Scroll Y", "View Mode".
bool IsEditorControlName(const std::string& name) noexcept;

// The window's lists now: its rack (height and view rectangle) and its
// dynamic controls; the sub-component code is the algorithm's.
EditorControlLists CollectControlLists(Artist_Editor2SecondaryGUI& window);

// Each writer appends its list element as the last child of parent and
// returns parent. The DOM writers of the toolbar, control and order lists
// append nothing for an empty list; the pugixml writers always do.
mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML_ToolbarList(mvMorvaV14_0_83_84::XML::CXMLElement* parent,
                                                             const EditorControlLists& lists);
pugi::xml_node WriteToXML_ToolbarList(pugi::xml_node parent, const EditorControlLists& lists);
mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML_ControlsList(mvMorvaV14_0_83_84::XML::CXMLElement* parent,
                                                              const EditorControlLists& lists);
pugi::xml_node WriteToXML_ControlsList(pugi::xml_node parent, const EditorControlLists& lists);
mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML_ControlOrderList(mvMorvaV14_0_83_84::XML::CXMLElement* parent,
                                                                  const EditorControlLists& lists);
pugi::xml_node WriteToXML_ControlOrderList(pugi::xml_node parent, const EditorControlLists& lists);
mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML_ViewRect_List(mvMorvaV14_0_83_84::XML::CXMLElement* parent,
                                                               const EditorControlLists& lists);
pugi::xml_node WriteToXML_ViewRect_List(pugi::xml_node parent, const EditorControlLists& lists);
// All four, in that order.
void WriteControlLists(mvMorvaV14_0_83_84::XML::CXMLElement* parent, const EditorControlLists& lists);
void WriteControlLists(pugi::xml_node parent, const EditorControlLists& lists);

// Read the lists below parent (either back-end's form). 0, or one of the
// codes above; on failure out is left empty. Missing lists read as empty.
int32_t ReadControlLists(const pugi::xml_node& parent, EditorControlListsRead& out);
int32_t ReadControlLists(const mvMorvaV14_0_83_84::XML::CXMLElement* parent, EditorControlListsRead& out);
