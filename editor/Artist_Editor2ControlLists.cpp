// Collecting, writing and reading the four control lists of the editor's window, for the framework DOM and pugixml.

#include "editor/Artist_Editor2ControlLists.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "editor/CArtist2Graph.h"
#include "editor/CArtist2SlotsContainer.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Carries the window's control layout out to XML and back. Collecting turns live controls into
// plain entries, and twin writers put these into either the framework DOM or pugixml. The editor's
// own views are left out there and the rack's height is taken off, so the written layout looks as
// if the rack were absent. Reading uses two thin node adapters and one set of templates, so both
// back-ends follow the same rules. It fills a local result and hands it over when all went well.
constexpr const char* kToolbarList = "ToolBarControl_List";
constexpr const char* kControlList = "Control_List";
constexpr const char* kControlOrderList = "ControlOrder_List";
constexpr const char* kViewRectList = "ViewRect_List";
constexpr const char* kController = "cCONTROLLER";
// The two back-ends name the element around the order differently, and the reader accepts both
// names. "Control" is also the name of a single entry inside it, in both.
constexpr const char* kDOMOrder = "ControlOrder";
constexpr const char* kPugiOrder = "Control";
constexpr const char* kControlRect = "ControlRect";

bool IsPlaceholder(const EditorListControl& c) { return c.Name == kPlaceholderControlName; }
// Placeholders and the editor's views stay in the collected list but get no controller entry.
// Placeholders do appear in the order list, where they hold their place.
bool IsWritten(const EditorListControl& c) { return !IsEditorControlName(c.Name) && !IsPlaceholder(c); }

// A control below the rack is written as if the rack were not there.
MURect<short> WrittenRect(const EditorListControl& c, short rackHeight)
{
    MURect<short> r = c.Rect;
    // The height is saved before the top moves, so the size stays the same. With a rack of 200, a
    // control from 250 to 280 is written as 50 to 80. One whose top is exactly 200 stays where it
    // is.
    if (r.top > rackHeight) {
        const short height = static_cast<short>(r.bottom - r.top);
        r.top = static_cast<short>(r.top - rackHeight);
        r.bottom = static_cast<short>(r.top + height);
    }
    return r;
}

std::string SubCompText(MCFourCC code)
{
    const uint32_t c = code.Code();
    std::string text(4, '?');
    // The highest byte comes first, with shifts of 24, 16, 8 and 0: 0x41424344 becomes "ABCD", and
    // 0x41420043 ends up as "AB?C".
    for (int i = 0; i < 4; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>(c >> (24 - 8 * i));
    // The text must stay a valid attribute: bytes outside printable ASCII
    // would break the document.
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E)
            ch = '?';
    return text;
}

void FillController(XML::CXMLElement* e, const EditorListControl& c, const MURect<short>& rect)
{
    e->SetAttribute("Name", c.Name.c_str());
    e->SetAttribute("Class", c.ClassName.c_str());
    e->SetAttribute("ParamID", c.ParamID);
    XML::WriteToXML_WURect(e, kControlRect, rect);
}

// A pugixml node is a light handle, so this copy still writes into the caller's document.
void FillController(pugi::xml_node e, const EditorListControl& c, const MURect<short>& rect)
{
    e.append_attribute("Name") = c.Name.c_str();
    e.append_attribute("Class") = c.ClassName.c_str();
    e.append_attribute("ParamID") = c.ParamID;
    PugiXML::WriteToXML_WURect(e, kControlRect, rect);
}

MURect<short> ViewRectWithoutRack(const EditorControlLists& lists)
{
    MURect<short> r = lists.ViewRect;
    // The rack's height comes off the bottom of a copy: a view of 800 with a rack of 200 is
    // written as 600. The collected lists keep the full rectangle.
    r.bottom = static_cast<short>(r.bottom - lists.RackHeight);
    return r;
}

// --- reading, one shape for both back-ends ---

struct PugiNode {
    pugi::xml_node n;
    std::string Name() const { return n.name(); }
    const char* Attr(const char* a) const
    {
        // pugixml would give an empty text for a missing attribute. Null is returned instead, so
        // the reader can tell missing from empty in the same way for both back-ends.
        pugi::xml_attribute at = n.attribute(a);
        return at ? at.value() : nullptr;
    }
    template <class F>
    bool EachChild(F&& f) const
    {
        // Comments and text are siblings of the elements in pugixml and are skipped. The callback
        // stops the walk by returning false, and that false is passed on to the caller.
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !f(PugiNode{c}))
                return false;
        return true;
    }
    bool Rect(const char* name, MURect<short>& r) const
    {
        pugi::xml_node c = n.child(name);
        return c && PugiXML::ReadFromXML_MURect(c, r);
    }
    explicit operator bool() const { return static_cast<bool>(n); }
    PugiNode Child(const char* name) const { return PugiNode{n.child(name)}; }
};

struct DOMNode {
    // The node is borrowed from the document. The other methods follow this pointer without a
    // test, so the bool operator has to be asked first, as the reader does for each list.
    const XML::CXMLElement* n = nullptr;
    std::string Name() const { return n->GetName(); }
    const char* Attr(const char* a) const { return n->GetAttribute(a); }
    template <class F>
    bool EachChild(F&& f) const
    {
        for (const auto& c : n->Children())
            if (!f(DOMNode{c.get()}))
                return false;
        return true;
    }
    bool Rect(const char* name, MURect<short>& r) const
    {
        const XML::CXMLElement* c = n->FindChild(name);
        return c != nullptr && XML::ReadFromXML_MURect(c, r);
    }
    explicit operator bool() const { return n != nullptr; }
    DOMNode Child(const char* name) const { return DOMNode{n->FindChild(name)}; }
};

template <class Node>
int32_t ReadControllers(const Node& list, std::vector<EditorListControl>& out)
{
    // The walk can report just stop or go on, so the reason for a stop is kept in this variable,
    // which the callback sets.
    int32_t rc = 0;
    list.EachChild([&](const Node& e) {
        // The test comes before the entry is read, so exactly kMaxControlListEntries entries fit
        // and the next one ends the reading with an error.
        if (out.size() >= kMaxControlListEntries) {
            rc = kControlListsTooManyEntries;
            return false;
        }
        const char* name = e.Attr("Name");
        // A name is required. Class, parameter number and rectangle may be missing, and the entry
        // then keeps its defaults for them.
        if (name == nullptr) {
            rc = kControlListsBadDocument;
            return false;
        }
        EditorListControl c;
        c.Name = name;
        if (const char* cls = e.Attr("Class"))
            c.ClassName = cls;
        // strtol stops at the first character that is no digit: "12abc" gives 12, and text without
        // digits gives 0.
        if (const char* param = e.Attr("ParamID"))
            c.ParamID = static_cast<int32_t>(std::strtol(param, nullptr, 10));
        (void)e.Rect(kControlRect, c.Rect);
        out.push_back(std::move(c));
        return true;
    });
    return rc;
}

template <class Node>
int32_t ReadLists(const Node& parent, EditorControlListsRead& out)
{
    // Everything is collected here first, so the caller's object never holds half of a document.
    EditorControlListsRead read;
    bool any = false;
    int32_t rc = 0;
    if (Node toolbar = parent.Child(kToolbarList)) {
        any = true;
        rc = ReadControllers(toolbar, read.ToolbarControls);
    }
    // Once a list has failed, the remaining ones are skipped and the first error is the one
    // returned.
    if (Node controls = parent.Child(kControlList); rc == 0 && controls) {
        any = true;
        rc = ReadControllers(controls, read.Controls);
    }
    if (Node order = parent.Child(kControlOrderList); rc == 0 && order) {
        any = true;
        order.EachChild([&](const Node& inner) {
            // An unknown element is no error: true lets the walk go on to the next one.
            if (inner.Name() != kDOMOrder && inner.Name() != kPugiOrder)
                return true;
            if (const char* sub = inner.Attr("SubComp"))
                read.SubComp = sub;
            // The inner result is returned to the outer walk, so an error inside one order element
            // also ends the search for further ones.
            return inner.EachChild([&](const Node& e) {
                if (read.Order.size() >= kMaxControlListEntries) {
                    rc = kControlListsTooManyEntries;
                    return false;
                }
                // A placeholder is known by its element name and needs no attribute, so this test
                // comes before the one for a name.
                if (e.Name() == kPlaceholderControlName) {
                    read.Order.emplace_back(kPlaceholderControlName);
                    return true;
                }
                const char* name = e.Attr("Name");
                if (name == nullptr) {
                    rc = kControlListsBadDocument;
                    return false;
                }
                read.Order.emplace_back(name);
                return true;
            });
        });
    }
    if (Node view = parent.Child(kViewRectList); rc == 0 && view) {
        any = true;
        // A list without a readable rectangle is not an error; HasViewRect stays false and tells
        // the caller so.
        read.HasViewRect = view.Rect("Rect", read.ViewRect);
    }
    // One list of the four is enough, even an empty one. A parent with none of them is not taken
    // for a control document.
    if (rc == 0 && !any)
        rc = kControlListsBadDocument;
    if (rc == 0)
        out = std::move(read);
    else
        out = EditorControlListsRead();
    return rc;
}

const char* ClassOfTemplate(const std::string& templateName)
{
    if (templateName == "Toggle Template")
        return "Toggle";
    if (templateName == "RotationKnob Template")
        return "RotationKnob";
    if (templateName == "Meter Template")
        return "RotationKnobMeter";
    // Any template name not matched above is treated as a text knob.
    return "TextKnob";
}

}  // namespace

bool IsEditorControlName(const std::string& name) noexcept
{
    static constexpr std::array<const char*, 6> kNames = {"Slots Container", "Link Law Graph", "Graph Marker",
                                                          "Scroll X",        "Scroll Y",       "View Mode"};
    // The names must match exactly, including case and spaces. A control renamed to one of these
    // would be left out of the written lists.
    for (const char* n : kNames)
        if (name == n)
            return true;
    return false;
}

EditorControlLists CollectControlLists(Artist_Editor2SecondaryGUI& window)
{
    EditorControlLists lists;
    (void)window.GetViewRect(&lists.ViewRect);
    if (const cALGORITHM* alg = window.GetAlgorithm())
        lists.SubComp = alg->GetAlgSubType();
    // The window's own controls of its description, placeholders and the
    // editor's views included, each with its own rectangle; the list's
    // writers leave out what the product does not get.
    const auto first = static_cast<size_t>(std::max(window.GetFirstDynamicControl(), 0));
    for (size_t i = 0; i < window.GetNumGUIControllers() && i < first; ++i) {
        const CEditorTemplateControl* control = window.GetControl(i);
        if (control == nullptr)
            continue;
        EditorListControl c;
        c.Name = control->GetName().c_str();
        c.ClassName = control->GetClassName().c_str();
        c.ParamID = control->GetParamIndex();
        c.Rect = control->GetDrawableRect();
        // This height is the fallback from the description. The live rack, when there is one,
        // replaces it further down.
        if (c.Name == "Slots Container")
            lists.RackHeight = static_cast<short>(c.Rect.bottom - c.Rect.top);
        lists.Controls.push_back(std::move(c));
    }
    if (const CArtist2SlotsContainer* rack = window.GetSlotRack())
        lists.RackHeight = static_cast<short>(rack->GetDrawableRect().bottom - rack->GetDrawableRect().top);
    const auto* editor = dynamic_cast<const Artist_Editor2Alg*>(window.GetAlgorithm());
    // An algorithm that is not this editor has no dynamic controls, and the loop then runs over
    // this empty list.
    const std::vector<DynamicControlData> none;
    for (const DynamicControlData& record : editor != nullptr ? editor->GetDynamicControls() : none) {
        const CEditorTemplateControl* control = record.Control;
        if (control == nullptr)
            continue;
        EditorListControl c;
        c.Name = control->GetName().c_str();
        // The written class comes from the template that the control was made from, not from the
        // control's own class name as in the loop above.
        c.ClassName = ClassOfTemplate(control->GetTemplateName().c_str());
        c.ParamID = control->GetParamIndex();
        // Where the developer put it (without the editor's scroll), at its own size.
        const MURect<short> drawn = control->GetDrawableRect();
        const auto x = static_cast<short>(control->GetX());
        const auto y = static_cast<short>(control->GetY());
        // The position comes from the control and the size from what is drawn. With x 40, y 60 and
        // a drawn size of 80 by 30, the result is top 60, left 40, bottom 90, right 120.
        c.Rect = MURect<short>(y, x, static_cast<short>(y + drawn.bottom - drawn.top),
                               static_cast<short>(x + drawn.right - drawn.left));
        lists.Controls.push_back(std::move(c));
    }
    return lists;
}

XML::CXMLElement* WriteToXML_ToolbarList(XML::CXMLElement* parent, const EditorControlLists& lists)
{
    if (parent == nullptr)
        return parent;
    // The list is built apart from the document and attached at the end if it has an entry. An
    // unattached one is freed on return.
    auto list = std::make_unique<XML::CXMLElement>(kToolbarList);
    for (const EditorListControl& c : lists.ToolbarControls)
        if (c.ClassName != kPluginSpecificButtonClass)
            FillController(list->AddChild(kController), c, c.Rect);
    if (list->GetNumChildren() > 0)
        parent->AddChild(std::move(list));
    return parent;
}

pugi::xml_node WriteToXML_ToolbarList(pugi::xml_node parent, const EditorControlLists& lists)
{
    // Here the list is appended before its entries are known, so it is present even when empty,
    // unlike in the DOM twin.
    pugi::xml_node list = parent.append_child(kToolbarList);
    for (const EditorListControl& c : lists.ToolbarControls)
        if (c.ClassName != kPluginSpecificButtonClass)
            FillController(list.append_child(kController), c, c.Rect);
    return parent;
}

XML::CXMLElement* WriteToXML_ControlsList(XML::CXMLElement* parent, const EditorControlLists& lists)
{
    if (parent == nullptr)
        return parent;
    auto list = std::make_unique<XML::CXMLElement>(kControlList);
    for (const EditorListControl& c : lists.Controls)
        if (IsWritten(c))
            FillController(list->AddChild(kController), c, WrittenRect(c, lists.RackHeight));
    if (list->GetNumChildren() > 0)
        parent->AddChild(std::move(list));
    return parent;
}

pugi::xml_node WriteToXML_ControlsList(pugi::xml_node parent, const EditorControlLists& lists)
{
    // As with the toolbar, pugixml gets this element even when no control qualifies, and ReadLists
    // still counts it as a list found.
    pugi::xml_node list = parent.append_child(kControlList);
    for (const EditorListControl& c : lists.Controls)
        if (IsWritten(c))
            FillController(list.append_child(kController), c, WrittenRect(c, lists.RackHeight));
    return parent;
}

XML::CXMLElement* WriteToXML_ControlOrderList(XML::CXMLElement* parent, const EditorControlLists& lists)
{
    if (parent == nullptr)
        return parent;
    auto list = std::make_unique<XML::CXMLElement>(kControlOrderList);
    XML::CXMLElement* inner = list->AddChild(kDOMOrder);
    inner->SetAttribute("SubComp", SubCompText(lists.SubComp).c_str());
    // The order written is the order of the collected list: the window's own controls first, then
    // the dynamic ones.
    for (const EditorListControl& c : lists.Controls) {
        if (IsPlaceholder(c))
            inner->AddChild(kPlaceholderControlName);
        else if (!IsEditorControlName(c.Name))
            inner->AddChild(kPugiOrder)->SetAttribute("Name", c.Name.c_str());
    }
    // The inner element is the one counted, because the outer list has had a child since the
    // start. Its SubComp attribute alone does not get the list written.
    if (inner->GetNumChildren() > 0)
        parent->AddChild(std::move(list));
    return parent;
}

pugi::xml_node WriteToXML_ControlOrderList(pugi::xml_node parent, const EditorControlLists& lists)
{
    // Both levels are created in one step, and the handle that is kept is the inner one, so the
    // attribute and the entries below land there.
    pugi::xml_node inner = parent.append_child(kControlOrderList).append_child(kPugiOrder);
    inner.append_attribute("SubComp") = SubCompText(lists.SubComp).c_str();
    for (const EditorListControl& c : lists.Controls) {
        if (IsPlaceholder(c))
            inner.append_child(kPlaceholderControlName);
        else if (!IsEditorControlName(c.Name))
            inner.append_child(kPugiOrder).append_attribute("Name") = c.Name.c_str();
    }
    return parent;
}

XML::CXMLElement* WriteToXML_ViewRect_List(XML::CXMLElement* parent, const EditorControlLists& lists)
{
    if (parent == nullptr)
        return parent;
    // The view rectangle has no condition of its own: it is written for any parent, even when the
    // other lists are empty.
    XML::WriteToXML_WURect(parent->AddChild(kViewRectList), "Rect", ViewRectWithoutRack(lists));
    return parent;
}

pugi::xml_node WriteToXML_ViewRect_List(pugi::xml_node parent, const EditorControlLists& lists)
{
    PugiXML::WriteToXML_WURect(parent.append_child(kViewRectList), "Rect", ViewRectWithoutRack(lists));
    return parent;
}

void WriteControlLists(XML::CXMLElement* parent, const EditorControlLists& lists)
{
    // Each of these writers tests the parent itself, so a null parent passes through all four
    // without effect.
    WriteToXML_ToolbarList(parent, lists);
    WriteToXML_ControlsList(parent, lists);
    WriteToXML_ControlOrderList(parent, lists);
    WriteToXML_ViewRect_List(parent, lists);
}

void WriteControlLists(pugi::xml_node parent, const EditorControlLists& lists)
{
    WriteToXML_ToolbarList(parent, lists);
    WriteToXML_ControlsList(parent, lists);
    WriteToXML_ControlOrderList(parent, lists);
    WriteToXML_ViewRect_List(parent, lists);
}

// Any failure leaves the result empty, not as it was before the call. Running out of memory is
// logged and returned as too many entries; other exceptions pass on to the caller.
int32_t ReadControlLists(const pugi::xml_node& parent, EditorControlListsRead& out)
{
    try {
        if (!parent) {
            out = EditorControlListsRead();
            return kControlListsBadDocument;
        }
        return ReadLists(PugiNode{parent}, out);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "control lists not read: " << e.what());
        out = EditorControlListsRead();
        return kControlListsTooManyEntries;
    }
}

int32_t ReadControlLists(const XML::CXMLElement* parent, EditorControlListsRead& out)
{
    try {
        // The pointer is tested here because the node adapter follows it without a test. The
        // outcome for a missing parent is the same as with pugixml.
        if (parent == nullptr) {
            out = EditorControlListsRead();
            return kControlListsBadDocument;
        }
        return ReadLists(DOMNode{parent}, out);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "control lists not read: " << e.what());
        out = EditorControlListsRead();
        return kControlListsTooManyEntries;
    }
}
