// The editor window's control lists written and read in both XML back-ends,
// each read by both readers through the real pugixml and DOM text forms;
// hostile documents refused with a code.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "editor/Artist_Editor2ControlLists.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::MURect;
using mv::XML::CXMLElement;

namespace {

// The rectangle is given as top, left, bottom, right. The class matters only to the tests that
// name one.
EditorListControl Control(const char* name, MURect<short> rect, const char* cls = "TextKnob")
{
    EditorListControl c;
    c.Name = name;
    c.ClassName = cls;
    c.Rect = rect;
    return c;
}

// A window with its rack 300 high: "Drive" sits exactly at the rack's
// bottom, "Mix" one pixel lower.
EditorControlLists Window()
{
    // The rack height is the threshold and also the shift: controls below it move up by 300, and
    // the view's bottom goes from 800 to 500.
    EditorControlLists w;
    w.RackHeight = 300;
    w.ViewRect = MURect<short>(0, 0, 800, 1200);
    w.SubComp = mv::MCFourCC("CTst");
    // "Slots Container", "View Mode" and "Scroll X" belong to the editor and must not come back,
    // although two of them lie below the rack. A "Dummy" is a placeholder that survives only in
    // the order list.
    w.Controls = {Control("Slots Container", {0, 0, 300, 1200}, "SlotsContainer"),
                  Control("Dummy", {0, 0, 0, 0}),
                  Control("Drive", {300, 10, 340, 60}),
                  Control("View Mode", {310, 0, 330, 40}),
                  Control("Dummy", {0, 0, 0, 0}),
                  Control("Mix", {301, 70, 341, 120}, "RotationKnob"),
                  Control("Scroll X", {700, 0, 710, 1200})};
    // Of these two only "Save" is read back; the plug-in specific button is left out.
    w.ToolbarControls = {Control("Save", {0, 0, 20, 20}, "Button"),
                         Control("Plug", {0, 30, 20, 50}, "X_CPluginSpecificButton")};
    return w;
}

// Written by one back-end, serialised, parsed and read by the other (or the same).
struct Trip {
    // True selects the CXMLElement form, false the pugixml one, for each side separately.
    bool writeDOM;
    bool readDOM;
};

// Returns the reader's code for the caller to check. The steps before it use EXPECT because ASSERT
// needs a function that returns void. The XML text is handed out only when a string is passed.
int32_t WriteAndRead(const EditorControlLists& w, Trip t, EditorControlListsRead& out, std::string* text = nullptr)
{
    std::string xml;
    if (t.writeDOM) {
        CXMLElement root("GUITree");
        WriteControlLists(&root, w);
        EXPECT_EQ(root.ToText(xml), 0);
    } else {
        // With pugixml the root is a child of the document, while the DOM form is the root element
        // itself; both serialise to a text with GUITree at the top.
        pugi::xml_document doc;
        WriteControlLists(doc.append_child("GUITree"), w);
        EXPECT_EQ(mv::PugiXML::write_xml_to_string(doc, xml), 0);
    }
    if (text != nullptr)
        *text = xml;
    if (t.readDOM) {
        CXMLElement root;
        EXPECT_EQ(root.Parse(xml), 0);
        return ReadControlLists(&root, out);
    }
    pugi::xml_document doc;
    EXPECT_EQ(mv::PugiXML::read_xml_from_string(doc, xml), 0);
    return ReadControlLists(doc.document_element(), out);
}

class ControlListsTrip : public ::testing::TestWithParam<Trip> {};

// Runs once for each of the four writer and reader pairs, so the two back-ends must agree on the
// text and not just on their own round trip.
TEST_P(ControlListsTrip, LeavesOutTheEditorsControlsAndMovesThoseBelowTheRackUp)
{
    const EditorControlLists w = Window();
    EditorControlListsRead r;
    ASSERT_EQ(WriteAndRead(w, GetParam(), r), 0);

    ASSERT_EQ(r.Controls.size(), 2u);
    EXPECT_EQ(r.Controls[0].Name, "Drive");
    EXPECT_EQ(r.Controls[0].Rect, (MURect<short>(300, 10, 340, 60))) << "top equal to the rack height stays";
    EXPECT_EQ(r.Controls[1].Name, "Mix");
    EXPECT_EQ(r.Controls[1].ClassName, "RotationKnob");
    // Top and bottom drop by the rack height, 301 - 300 = 1 and 341 - 300 = 41, while left and
    // right stay. "Drive" at 300 is not greater than 300, so it keeps its place.
    EXPECT_EQ(r.Controls[1].Rect, (MURect<short>(1, 70, 41, 120))) << "one pixel lower moves up by the rack";
    // Seven entries less the three editor controls leave four, in window order with both
    // placeholders in position.
    EXPECT_EQ(r.Order, (std::vector<std::string>{"Dummy", "Drive", "Dummy", "Mix"}));
    EXPECT_EQ(r.SubComp, "CTst");
    ASSERT_EQ(r.ToolbarControls.size(), 1u);
    EXPECT_EQ(r.ToolbarControls[0].Name, "Save");
    ASSERT_TRUE(r.HasViewRect);
    EXPECT_EQ(r.ViewRect, (MURect<short>(0, 0, 500, 1200)));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ControlListsTrip,
                         ::testing::Values(Trip{true, true}, Trip{true, false}, Trip{false, true}, Trip{false, false}),
                         [](const auto& info) {
                             // Gives names such as "DOMReadPugi". GoogleTest needs them unique
                             // within the suite and made of letters, digits or underscores.
                             return std::string(info.param.writeDOM ? "DOM" : "Pugi") + "Read" +
                                    (info.param.readDOM ? "DOM" : "Pugi");
                         });

TEST(ControlLists, AWindowOfEditorControlsAndPlaceholdersWritesNoControlListInTheDOMForm)
{
    EditorControlLists w = Window();
    // "Slots Container" carries the default class here and is still left out, so its name is
    // enough to exclude it.
    w.Controls = {Control("Slots Container", {0, 0, 300, 1200}), Control("Dummy", {}), Control("Link Law Graph", {}),
                  Control("Dummy", {})};
    w.ToolbarControls.clear();

    CXMLElement dom("GUITree");
    WriteControlLists(&dom, w);
    EXPECT_EQ(dom.FindChild("Control_List"), nullptr);
    EXPECT_EQ(dom.FindChild("ToolBarControl_List"), nullptr);
    const CXMLElement* order = dom.FindChild("ControlOrder_List");
    ASSERT_NE(order, nullptr);
    const CXMLElement* inner = order->FindChild("ControlOrder");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetNumChildren(), 2u);
    // In the order list a placeholder is an element whose tag is itself "Dummy", with nothing
    // inside.
    for (const auto& c : inner->Children()) {
        EXPECT_EQ(c->GetName(), "Dummy");
        EXPECT_EQ(c->GetNumChildren(), 0u);
    }

    // The two forms differ when nothing is left to write: the DOM form omits the list, pugixml
    // writes an empty one. A reader has to accept both.
    pugi::xml_document doc;
    pugi::xml_node tree = doc.append_child("GUITree");
    WriteControlLists(tree, w);
    ASSERT_TRUE(tree.child("Control_List")) << "the pugixml form keeps its empty list";
    EXPECT_FALSE(tree.child("Control_List").first_child());
    EXPECT_TRUE(tree.child("ToolBarControl_List"));

    // Editor controls alone: the DOM form drops the order list too.
    w.Controls = {Control("Scroll Y", {}), Control("Graph Marker", {})};
    // A fresh root is used because the writers append, and the lists from the first write are
    // still under the other one.
    CXMLElement bare("GUITree");
    WriteControlLists(&bare, w);
    EXPECT_EQ(bare.FindChild("ControlOrder_List"), nullptr);
    ASSERT_NE(bare.FindChild("ViewRect_List"), nullptr);
}

// Each writer returns the parent it was given. The "Before" child is there so that being last
// proves the list was appended, not merely that it is the only child.
TEST(ControlLists, EachWriterAppendsItsListLast)
{
    pugi::xml_document doc;
    pugi::xml_node tree = doc.append_child("GUITree");
    tree.append_child("Before");
    EXPECT_EQ(WriteToXML_ControlOrderList(tree, Window()), tree);
    EXPECT_STREQ(tree.last_child().name(), "ControlOrder_List");
    CXMLElement dom("GUITree");
    dom.AddChild("Before");
    EXPECT_EQ(WriteToXML_ViewRect_List(&dom, Window()), &dom);
    EXPECT_EQ(dom.GetChild(dom.GetNumChildren() - 1)->GetName(), "ViewRect_List");
    // The cast picks the CXMLElement overload; a null parent is handed back as null.
    EXPECT_EQ(WriteToXML_ControlsList(static_cast<CXMLElement*>(nullptr), Window()), nullptr);
}

// Hostile documents, read by both readers.
TEST(ControlLists, HostileDocumentsAreRefusedWithACode)
{
    auto repeat = [](const std::string& entry, size_t n) {
        std::string xml;
        for (size_t i = 0; i < n; ++i)
            xml += entry;
        return xml;
    };
    auto entries = [&](const std::string& list, const std::string& entry, size_t n) {
        return "<GUITree><" + list + ">" + repeat(entry, n) + "</" + list + "></GUITree>";
    };
    // 400 levels stay within what both parsers accept, so the document reaches the readers, which
    // still take the entry as one control.
    std::string deepInEntry = "<GUITree><Control_List><cCONTROLLER Name=\"Deep\">";
    for (int i = 0; i < 400; ++i)
        deepInEntry += "<a>";
    for (int i = 0; i < 400; ++i)
        deepInEntry += "</a>";
    deepInEntry += "</cCONTROLLER></Control_List></GUITree>";

    // Each case gives the code expected from both readers and the number of controls left in the
    // result, which is 0 for every refusal.
    struct Case {
        const char* what;
        std::string xml;
        int32_t rc;
        size_t controls;
    };
    // The limit is inclusive: exactly kMaxControlListEntries entries are read, one more is
    // refused, and this holds for the order and toolbar lists too. A malformed rectangle does not
    // refuse the document; its control is still counted.
    const Case cases[] = {
        {"huge control list", entries("Control_List", "<cCONTROLLER Name=\"x\"/>", kMaxControlListEntries + 1),
         kControlListsTooManyEntries, 0},
        {"control list at the limit", entries("Control_List", "<cCONTROLLER Name=\"x\"/>", kMaxControlListEntries), 0,
         kMaxControlListEntries},
        {"huge order list",
         "<GUITree><ControlOrder_List><Control>" + repeat("<Dummy/>", kMaxControlListEntries + 1) +
             "</Control></ControlOrder_List></GUITree>",
         kControlListsTooManyEntries, 0},
        {"huge toolbar", entries("ToolBarControl_List", "<b Name=\"t\"/>", kMaxControlListEntries + 1),
         kControlListsTooManyEntries, 0},
        {"an entry without a name", entries("Control_List", "<cCONTROLLER/>", 1), kControlListsBadDocument, 0},
        {"an order entry without a name",
         "<GUITree><ControlOrder_List><Control><Control/></Control></ControlOrder_List></GUITree>",
         kControlListsBadDocument, 0},
        {"no list of ours", "<GUITree><Other/></GUITree>", kControlListsBadDocument, 0},
        {"deep nesting inside an entry", deepInEntry, 0, 1},
        {"a rectangle that is no rectangle",
         entries("Control_List", "<cCONTROLLER Name=\"r\"><ControlRect>1,2,x,99999999999</ControlRect></cCONTROLLER>",
                 1),
         0, 1},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        // Parsing has to succeed here, so that a refusal below comes from the reader and not from
        // the parser.
        ASSERT_EQ(mv::PugiXML::read_xml_from_string(doc, c.xml), 0) << c.what;
        EditorControlListsRead fromPugi;
        // The result starts with an old entry, so an empty order after a refusal shows that the
        // reader cleared it.
        fromPugi.Order = {"stale"};
        EXPECT_EQ(ReadControlLists(doc.document_element(), fromPugi), c.rc) << c.what;
        EXPECT_EQ(fromPugi.Controls.size(), c.controls) << c.what;
        if (c.rc != 0) {
            EXPECT_TRUE(fromPugi.Order.empty()) << c.what << ": nothing half-read is kept";
        }

        CXMLElement dom;
        ASSERT_EQ(dom.Parse(c.xml), 0) << c.what;
        EditorControlListsRead fromDOM;
        EXPECT_EQ(ReadControlLists(&dom, fromDOM), c.rc) << c.what;
        EXPECT_EQ(fromDOM.Controls.size(), c.controls) << c.what;
    }

    // Nested past the parsers' bound: neither back-end hands it to a reader.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<Control_List>";
    pugi::xml_document doc;
    EXPECT_NE(mv::PugiXML::read_xml_from_string(doc, deep), 0);
    CXMLElement dom;
    EXPECT_NE(dom.Parse(deep), 0);
    EditorControlListsRead none;
    // An empty node and a null element get the same code as a document without any known list.
    EXPECT_EQ(ReadControlLists(pugi::xml_node(), none), kControlListsBadDocument);
    EXPECT_EQ(ReadControlLists(static_cast<const CXMLElement*>(nullptr), none), kControlListsBadDocument);
}

TEST(ControlLists, TheSubComponentCodeIsAlwaysAValidAttribute)
{
    EditorControlLists w = Window();
    // NUL cannot appear in XML at all, and a raw line feed in an attribute is read back as a
    // space. Each becomes '?', so the code keeps its four characters.
    w.SubComp = mv::MCFourCC(0x41000A42u);  // 'A', NUL, LF, 'B'
    EditorControlListsRead r;
    ASSERT_EQ(WriteAndRead(w, Trip{false, true}, r), 0);
    EXPECT_EQ(r.SubComp, "A??B");
}

}  // namespace
