// The slot's XML, both back-ends: written from the slot (partly through a
// SlotPresetInfo), read into a SlotPresetInfo and then applied.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::XML::CXMLElement;

namespace {

// Index of the last point of a control's curve. fCurve[0] and fCurve[kLast] are the two ends that
// are saved as minRange and maxRange, and the apply step drops point numbers above it.
constexpr int kLast = QuickKeyControl::kStates - 1;

// Fixed notation with ten decimals, so 0.5 becomes "0.5000000000" and never gets an exponent. A
// value smaller than about 1e-10 is therefore written as zero. snprintf cuts the text at 63
// characters, which leaves room for 52 characters before the decimal point.
std::string RangeText(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", 10, v);
    return text;
}

// Whole 32-bit numbers: a control id of 32768 and above stays what it is.
bool ParseInt32(const char* text, int64_t& out)
{
    // On failure out is left untouched, so callers can keep the default of the field they would
    // have filled.
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it found no digits. Text after the number is accepted:
    // "12abc" gives 12, while "abc" fails.
    if (end == text)
        return false;
    out = v;
    return true;
}

// Null, empty or non-numeric text gives the fallback instead of 0, so a damaged element can't
// silently turn a range into zero.
double ParseDouble(const char* text, double fallback)
{
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end == text ? fallback : v;
}

// Turns the numbers of one ArtistInput element into a pair of source and channel. {3, 1} gives (3,
// 1), {3, 1, 7} gives the same because extra numbers are ignored, and {3} is too short and gives
// the default.
ArtistInput ArtistInputFromVector(const std::vector<int32_t>& v)
{
    if (v.size() < 2)
        return ArtistInput();  // (-1, -1)
    return {v[0], v[1]};
}

// ---- quick-key reading, shared by both back-ends through small adapters ----

void ReadControlChild(QuickKeyControlInfo& c, const char* name, const char* text)
{
    // One row ties an element name to the member that takes the number and to the member that
    // records its presence. A new range needs a row here and a line in both WriteQuickKeyPart
    // versions.
    struct Range {
        const char* name;
        double QuickKeyControlInfo::*value;
        uint8_t QuickKeyControlInfo::*flag;
    };
    static constexpr Range kRanges[] = {
        {"minRange", &QuickKeyControlInfo::fMin, &QuickKeyControlInfo::fHasMin},
        {"maxRange", &QuickKeyControlInfo::fMax, &QuickKeyControlInfo::fHasMax},
        {"minRangeOriginal", &QuickKeyControlInfo::fBaseMin, &QuickKeyControlInfo::fHasBaseMin},
        {"maxRangeOriginal", &QuickKeyControlInfo::fBaseMax, &QuickKeyControlInfo::fHasBaseMax},
        {"minEffectiveRange", &QuickKeyControlInfo::fEffectiveMin, &QuickKeyControlInfo::fHasEffectiveMin},
        {"maxEffectiveRange", &QuickKeyControlInfo::fEffectiveMax, &QuickKeyControlInfo::fHasEffectiveMax},
    };
    for (const Range& r : kRanges) {
        if (std::strcmp(name, r.name) == 0) {
            // The current value is the fallback, so unreadable text keeps the default. The flag is
            // set all the same: the element counts as present once its name matches.
            c.*(r.value) = ParseDouble(text, c.*(r.value));
            c.*(r.flag) = 1;
            return;
        }
    }
    if (std::strcmp(name, "controlName") == 0) {
        c.fControlName = text;
        c.fHasControlName = 1;
    }
}

// Replaces the point numbers of a control. A negative number wraps in the cast, -1 becoming
// 4294967295, and is later dropped by the kLast check in ApplyPresetInfo. The flag is set for an
// empty list too.
void StatesFromInts(QuickKeyControlInfo& c, const std::vector<int32_t>& points)
{
    c.fStates.clear();
    for (int32_t p : points)
        c.fStates.push_back(static_cast<uint32_t>(p));
    c.fHasStates = 1;
}

}  // namespace

// ---- writing ----

bool cPluginSlot::WritesChunk(bool withChunk) const
{
    return withChunk && (m_element != nullptr || HasStatusText() || IsDisabled());
}

// Builds the chunk as it goes into the XML. RewritePresetChunk works on what GetPresetChunk has
// filled in, so the order matters, and the fDisabled override comes last so that neither call can
// undo it.
void cPluginSlot::ChunkForXML(ChunkDataStruct& copy)
{
    GetPresetChunk(copy);
    RewritePresetChunk(copy);
    // The slot with the missing-plugin text is stored as not disabled, whatever the chunk said.
    // The change is made in the copy that is being written.
    if (m_status_text == kMissingPluginText)
        copy.fDisabled = 0;
}

void cPluginSlot::FillWindowPart(SlotPresetInfo& info) const
{
    // A mode of 0 means docked. ApplyPresetInfo does the reverse mapping: docked gives 0, floating
    // gives 1.
    info.fDocked = m_window[1].fMode == 0;
    info.fIsShowing = m_window[0].fShowing;
    info.fPosX = m_window[0].fX;
    info.fPosY = m_window[0].fY;
    info.fAlwaysOnTop = m_window[0].fAlwaysOnTop;
    // All flags are raised, so WriteWindowPart emits the five child elements even where a value is
    // 0 or false.
    info.fHasWindow = info.fHasDocked = info.fHasIsShowing = info.fHasPosX = info.fHasPosY = info.fHasAlwaysOnTop = 1;
}

// Flattens the quick keys into the form shared by both writers. Earlier content of keys is
// discarded, and the result is empty when no quick key has a control, which callers use to leave
// out the whole list.
void cPluginSlot::FillQuickKeyPart(std::vector<QuickKeyInfo>& keys) const
{
    keys.clear();
    for (size_t q = 0; q < m_quick_keys.size(); ++q) {
        if (m_quick_keys[q].empty())
            continue;
        QuickKeyInfo key;
        // Empty quick keys are skipped, so the position in the output says nothing about the
        // number. With controls on quick keys 0 and 2 the result has two entries, numbered 0 and
        // 2.
        key.fNumber = static_cast<int32_t>(q);
        for (const QuickKeyControl& c : m_quick_keys[q]) {
            QuickKeyControlInfo info;
            info.fControlID = c.fControlID;
            info.fMin = c.fCurve[0];
            info.fMax = c.fCurve[kLast];
            info.fBaseMin = c.fBaseMin;
            info.fBaseMax = c.fBaseMax;
            info.fEffectiveMin = c.fEffectiveMin;
            info.fEffectiveMax = c.fEffectiveMax;
            info.fControlName = c.fControlName;
            for (int s = 0; s <= kLast; ++s) {
                // Both ends are stored in any case, a point between them just when it was set.
                // With point 5 as the one set point, fStates is {0, 5, kLast} and fValues holds
                // the three matching curve values. The two vectors run in parallel, and ascending
                // order matters because ApplyPresetInfo interpolates from each point to the next.
                if (s == 0 || s == kLast || c.fSet[s] == 1) {
                    info.fValues.push_back(c.fCurve[s]);
                    info.fStates.push_back(static_cast<uint32_t>(s));
                }
            }
            info.fHasMin = info.fHasMax = info.fHasBaseMin = info.fHasBaseMax = info.fHasEffectiveMin =
                info.fHasEffectiveMax = info.fHasControlName = info.fHasControlRanges = info.fHasValues =
                    info.fHasStates = 1;
            key.fControls.push_back(std::move(info));
        }
        keys.push_back(std::move(key));
    }
}

// Fills info with what WriteToXML would store, without any XML. Parts that are not asked for are
// left as they were in info, flags included, so pass a fresh object if old content must not show
// through. The return value is always 0.
int32_t cPluginSlot::CopyToPresetInfo(SlotPresetInfo& info, bool withChunk, bool withRect, bool withWindow,
                                      bool withQuickKeys)
{
    if (withRect) {
        info.fSlotRect = fSlotRect;
        info.fHasSlotRect = 1;
    }
    info.fArtistInputs = m_artist_inputs;
    info.fHasArtistInputs = 1;
    // The flag is the value here: there is no separate field, just as the XML has an empty
    // HiddenUtilitySlot element or none.
    info.fHasHiddenUtility = fHiddenUtility ? 1 : 0;
    if (WritesChunk(withChunk)) {
        ChunkForXML(info.fChunk);
        info.fHasChunk = 1;
        if (!m_private_data.empty()) {
            info.fPrivateData = m_private_data;
            info.fHasPrivateData = 1;
        }
        if (withQuickKeys) {
            FillQuickKeyPart(info.fQuickKeys);
            // The flag stays 0 for an empty list, in line with the writers, which then leave out
            // QuickKeysList.
            info.fHasQuickKeys = info.fQuickKeys.empty() ? 0 : 1;
        }
    }
    if (withWindow)
        FillWindowPart(info);
    return 0;
}

void cPluginSlot::WriteWindowPart(const SlotPresetInfo& info, CXMLElement* parent)
{
    // A missing parent is logged and nothing is written; the pugi version below returns silently.
    if (parent == nullptr) {
        MORVA_LOG(info, "pXMLToWrite was not initialized");
        return;
    }
    CXMLElement* w = parent->AddChild("slot_floating_window");
    // The comparison yields a bool, which selects the bool form of the element instead of a
    // number.
    if (info.fHasDocked)
        w->AddChild(CXMLElement("Docked", info.fDocked != 0));
    if (info.fHasIsShowing)
        w->AddChild(CXMLElement("IsShowing", info.fIsShowing != 0));
    if (info.fHasPosX)
        w->AddChild(CXMLElement("PosX", std::to_string(info.fPosX).c_str()));
    if (info.fHasPosY)
        w->AddChild(CXMLElement("PosY", std::to_string(info.fPosY).c_str()));
    if (info.fHasAlwaysOnTop)
        w->AddChild(CXMLElement("AlwaysOnTop", info.fAlwaysOnTop != 0));
}

void cPluginSlot::WriteWindowPart(const SlotPresetInfo& info, pugi::xml_node parent)
{
    if (!parent)
        return;
    pugi::xml_node w = parent.append_child("slot_floating_window");
    // Assigning a bool makes pugixml write "true" or "false". An integer would come out as a
    // digit.
    if (info.fHasDocked)
        w.append_child("Docked").text() = info.fDocked != 0;
    if (info.fHasIsShowing)
        w.append_child("IsShowing").text() = info.fIsShowing != 0;
    if (info.fHasPosX)
        w.append_child("PosX").text() = static_cast<int>(info.fPosX);
    if (info.fHasPosY)
        w.append_child("PosY").text() = static_cast<int>(info.fPosY);
    if (info.fHasAlwaysOnTop)
        w.append_child("AlwaysOnTop").text() = info.fAlwaysOnTop != 0;
}

// Writes QuickKeysList with one QuickKey per present entry and one ControlId per control. The list
// element is created before the entries are looked at, so an empty vector would leave an empty
// list; callers in this class check for that first.
void cPluginSlot::WriteQuickKeyPart(const std::vector<QuickKeyInfo>& keys, CXMLElement* parent)
{
    if (parent == nullptr) {
        MORVA_LOG(info, "XML Element is not initialized");
        return;
    }
    CXMLElement* list = parent->AddChild("QuickKeysList");
    for (const QuickKeyInfo& key : keys) {
        if (!key.fPresent)
            continue;
        CXMLElement* k = list->AddChild("QuickKey");
        k->SetAttribute("Index", static_cast<uint32_t>(key.fNumber));
        for (const QuickKeyControlInfo& c : key.fControls) {
            CXMLElement* e = k->AddChild("ControlId");
            // The id is written as a signed number. 40000 stays "40000", while 4294967295 becomes
            // "-1"; the readers go through 64 bits and cast to unsigned, which gives 4294967295
            // again.
            e->SetAttribute("Index", static_cast<int32_t>(c.fControlID));
            if (c.fHasMin)
                e->AddChild(CXMLElement("minRange", RangeText(c.fMin).c_str()));
            if (c.fHasMax)
                e->AddChild(CXMLElement("maxRange", RangeText(c.fMax).c_str()));
            if (c.fHasBaseMin)
                e->AddChild(CXMLElement("minRangeOriginal", RangeText(c.fBaseMin).c_str()));
            if (c.fHasBaseMax)
                e->AddChild(CXMLElement("maxRangeOriginal", RangeText(c.fBaseMax).c_str()));
            if (c.fHasEffectiveMin)
                e->AddChild(CXMLElement("minEffectiveRange", RangeText(c.fEffectiveMin).c_str()));
            if (c.fHasEffectiveMax)
                e->AddChild(CXMLElement("maxEffectiveRange", RangeText(c.fEffectiveMax).c_str()));
            if (c.fHasControlName)
                e->AddChild(CXMLElement("controlName", c.fControlName.c_str()));
            // Mind the names: the element "states" holds the curve values, and "points" holds the
            // state numbers they belong to. Entry k of one goes with entry k of the other.
            CXMLElement* ranges = e->AddChild("controlRanges");
            if (c.fHasValues)
                mv::XML::WriteToXML_Float_Vector(ranges, "states", c.fValues, 10);
            if (c.fHasStates) {
                // The XML helper takes signed numbers, so the unsigned state numbers are converted
                // into a temporary vector. They are at most kLast when they come from
                // FillQuickKeyPart.
                std::vector<int32_t> points(c.fStates.begin(), c.fStates.end());
                mv::XML::WriteToXML_Int_Vector(ranges, "points", points);
            }
        }
    }
}

// Same structure and element names as the CXMLElement version, since either reader must understand
// it. Keep the two in step when a field is added.
void cPluginSlot::WriteQuickKeyPart(const std::vector<QuickKeyInfo>& keys, pugi::xml_node parent)
{
    if (!parent)
        return;
    pugi::xml_node list = parent.append_child("QuickKeysList");
    for (const QuickKeyInfo& key : keys) {
        if (!key.fPresent)
            continue;
        pugi::xml_node k = list.append_child("QuickKey");
        k.append_attribute("Index") = static_cast<unsigned>(key.fNumber);
        for (const QuickKeyControlInfo& c : key.fControls) {
            pugi::xml_node e = k.append_child("ControlId");
            e.append_attribute("Index") = static_cast<int>(c.fControlID);
            // The double goes to pugixml directly, so small values are not cut to ten decimals as
            // RangeText does.
            if (c.fHasMin)
                e.append_child("minRange").text() = c.fMin;
            if (c.fHasMax)
                e.append_child("maxRange").text() = c.fMax;
            if (c.fHasBaseMin)
                e.append_child("minRangeOriginal").text() = c.fBaseMin;
            if (c.fHasBaseMax)
                e.append_child("maxRangeOriginal").text() = c.fBaseMax;
            if (c.fHasEffectiveMin)
                e.append_child("minEffectiveRange").text() = c.fEffectiveMin;
            if (c.fHasEffectiveMax)
                e.append_child("maxEffectiveRange").text() = c.fEffectiveMax;
            if (c.fHasControlName)
                e.append_child("controlName").text() = c.fControlName.c_str();
            pugi::xml_node ranges = e.append_child("controlRanges");
            if (c.fHasValues)
                mv::PugiXML::WriteToXML_Float_Vector(ranges, "states", c.fValues);
            if (c.fHasStates) {
                std::vector<int32_t> points(c.fStates.begin(), c.fStates.end());
                mv::PugiXML::WriteToXML_Int_Vector(ranges, "points", points);
            }
        }
    }
}

// Writes the slot as children of parent and returns parent, null included. Rectangle, chunk,
// window and quick keys depend on the arguments; artist inputs and the hidden-utility mark are
// written regardless. Unlike in CopyToPresetInfo, just the window and quick-key parts take the way
// through the preset structures.
CXMLElement* cPluginSlot::WriteToXML(CXMLElement* parent, bool withChunk, bool withRect, bool withWindow,
                                     bool withQuickKeys)
{
    if (parent == nullptr)
        return parent;
    if (withRect)
        mv::XML::WriteToXML_WURect(parent, "SlotRect", fSlotRect);
    // The container is written even with no inputs. On reading, its presence replaces the slot's
    // list, so an empty list is restored as empty instead of being taken for missing.
    CXMLElement* inputs = parent->AddChild("SlotArtistInputs");
    for (const ArtistInput& a : m_artist_inputs)
        mv::XML::WriteToXML_Int_Vector(inputs, "ArtistInput", {a.fSource, a.fChannel});
    if (fHiddenUtility)
        parent->AddChild("HiddenUtilitySlot");
    if (WritesChunk(withChunk)) {
        ChunkDataStruct copy;
        ChunkForXML(copy);
        if (!m_private_data.empty()) {
            CXMLElement* map = parent->AddChild("slot_PrivateDataMap");
            for (const auto& [key, object] : m_private_data) {
                // The key becomes the element name, and the readers take it back from there. It
                // must therefore be a valid XML name.
                CXMLElement* entry = map->AddChild(key.c_str());
                // A key without an object still gets its element, which stays empty.
                if (object)
                    object->WriteToXML(entry);
            }
        }
        copy.WriteToXML(parent->AddChild("slot_data"));
        if (withQuickKeys) {
            std::vector<QuickKeyInfo> keys;
            FillQuickKeyPart(keys);
            if (!keys.empty())
                WriteQuickKeyPart(keys, parent);
        }
    }
    if (withWindow) {
        SlotPresetInfo info;
        FillWindowPart(info);
        WriteWindowPart(info, parent);
    }
    return parent;
}

// The pugi counterpart of WriteToXML, with the same conditions and the same order of elements.
// Window and quick keys go through the static helpers below, which can also be called for a slot
// on their own.
pugi::xml_node cPluginSlot::WriteToPugiXML(pugi::xml_node parent, bool withChunk, bool withRect, bool withWindow,
                                           bool withQuickKeys)
{
    if (!parent)
        return parent;
    if (withRect)
        mv::PugiXML::WriteToXML_WURect(parent, "SlotRect", fSlotRect);
    pugi::xml_node inputs = parent.append_child("SlotArtistInputs");
    for (const ArtistInput& a : m_artist_inputs)
        mv::PugiXML::WriteToXML_Int_Vector(inputs, "ArtistInput", {a.fSource, a.fChannel});
    if (fHiddenUtility)
        parent.append_child("HiddenUtilitySlot");
    if (WritesChunk(withChunk)) {
        ChunkDataStruct copy;
        ChunkForXML(copy);
        if (!m_private_data.empty()) {
            pugi::xml_node map = parent.append_child("slot_PrivateDataMap");
            for (const auto& [key, object] : m_private_data) {
                pugi::xml_node entry = map.append_child(key.c_str());
                if (object)
                    object->WriteToXML(entry);
            }
        }
        copy.WriteToXML(parent.append_child("slot_data"));
        if (withQuickKeys)
            WriteQuickKeysToPugiXML(*this, parent);
    }
    if (withWindow)
        WriteFloatingWindowToPugiXML(*this, parent);
    return parent;
}

// parent is the element that receives slot_floating_window, not that element itself.
// ReadFloatingWindowFromPugiXML expects the inner element instead.
pugi::xml_node cPluginSlot::WriteFloatingWindowToPugiXML(const cPluginSlot& slot, pugi::xml_node parent)
{
    SlotPresetInfo info;
    slot.FillWindowPart(info);
    WriteWindowPart(info, parent);
    return parent;
}

pugi::xml_node cPluginSlot::WriteQuickKeysToPugiXML(const cPluginSlot& slot, pugi::xml_node parent)
{
    std::vector<QuickKeyInfo> keys;
    slot.FillQuickKeyPart(keys);
    // Without this check a slot with no assigned controls would get an empty QuickKeysList.
    if (!keys.empty())
        WriteQuickKeyPart(keys, parent);
    return parent;
}

// ---- reading ----

int32_t cPluginSlot::ReadDataFromXMLToPresetInfo(const CXMLElement* element, SlotPresetInfo& info, bool readRect,
                                                 const CSlotPrivateDataFactory* factory)
{
    if (element == nullptr)
        return 0;
    for (const auto& childPtr : element->Children()) {
        const CXMLElement* child = childPtr.get();
        const std::string& name = child->GetName();
        if (name == "slot_data") {
            info.fHasChunk = 1;
            info.fChunk.ReadFromXML(child);
        } else if (name == "SlotRect") {
            if (readRect) {
                info.fHasSlotRect = 1;
                mv::XML::ReadFromXML_MURect(child, info.fSlotRect);
            }
        } else if (name == "HiddenUtilitySlot") {
            // The element has no content that matters; being there is enough.
            info.fHasHiddenUtility = 1;
        } else if (name == "SlotArtistInputs") {
            info.fHasArtistInputs = 1;
            info.fArtistInputs.clear();
            for (const auto& in : child->Children()) {
                std::vector<int32_t> v;
                mv::XML::ReadFromXML_Int_Vector(in.get(), v);
                info.fArtistInputs.push_back(ArtistInputFromVector(v));
            }
        } else if (name == "plugin_frame_rect") {
            info.fHasFrameRect = 1;
            mv::XML::ReadFromXML_MURect(child, info.fFrameRect);
        } else if (name == "slot_PrivateDataMap") {
            // Without a factory the entries can't be turned into objects. The flag then stays as
            // it was, so ApplyPresetInfo doesn't replace the slot's private data with an empty
            // map.
            if (factory != nullptr) {
                info.fHasPrivateData = 1;
                info.fPrivateData.clear();
                for (const auto& entry : child->Children()) {
                    std::unique_ptr<CSlotPrivateData> object = factory->Create(entry.get());
                    // The factory gives no object for this entry, so the entry is dropped and the
                    // rest of the map is still read.
                    if (!object)
                        continue;
                    object->ReadFromXML(entry.get());
                    info.fPrivateData[CSlotPrivateData::Key(entry->GetName().c_str())] = std::move(object);
                }
            }
        } else if (name == "PluginAutomationList") {
            info.fHasAutomationList = 1;
            mv::XML::ReadFromXML_Int_Vector(child, info.fAutomationList);
        } else if (name == "slot_flags") {
            info.fHasSlotFlags = 1;
            mv::XML::ReadFromXML_Int(child, info.fSlotFlags);
        } else if (name == "slot_recall_safe") {
            info.fHasRecallSafe = 1;
            // Starts from the present value rather than false, so that a read which leaves v alone
            // changes nothing.
            bool v = info.fRecallSafe != 0;
            mv::XML::ReadFromXML_Bool(child, v);
            info.fRecallSafe = v;
        } else if (name == "slot_hot_plugin") {
            int32_t v = 0;
            mv::XML::ReadFromXML_Int(child, v);
            // The value is checked and then discarded. As v starts at 0, text that leaves it
            // unchanged is logged as unexpected too.
            if (v != -1)
                MORVA_LOG(info, "only -1 value is expected for backwards compatibility");
        } else if (name == "QuickKeysList") {
            info.fHasQuickKeys = 1;
            for (const auto& k : child->Children()) {
                if (k->GetName() != "QuickKey")
                    continue;
                QuickKeyInfo key;
                int64_t number = -1;
                // Without a usable number fNumber keeps its default. A negative number is stored
                // as it is and skipped in ApplyPresetInfo.
                if (ParseInt32(k->GetAttribute("Index"), number))
                    key.fNumber = static_cast<int32_t>(number);
                for (const auto& e : k->Children()) {
                    if (e->GetName() != "ControlId")
                        continue;
                    QuickKeyControlInfo c;
                    int64_t id = 0;
                    // The cast from 64 bits keeps ids of 32768 and above and turns the "-1"
                    // written for 4294967295 back into that id.
                    if (ParseInt32(e->GetAttribute("Index"), id))
                        c.fControlID = static_cast<uint32_t>(id);
                    for (const auto& item : e->Children()) {
                        if (item->GetName() == "controlRanges") {
                            c.fHasControlRanges = 1;
                            if (const CXMLElement* s = item->FindChild("states")) {
                                mv::XML::ReadFromXML_Float_Vector(s, c.fValues);
                                c.fHasValues = 1;
                            }
                            if (const CXMLElement* p = item->FindChild("points")) {
                                std::vector<int32_t> points;
                                mv::XML::ReadFromXML_Int_Vector(p, points);
                                StatesFromInts(c, points);
                            }
                        } else {
                            ReadControlChild(c, item->GetName().c_str(), item->GetText());
                        }
                    }
                    key.fControls.push_back(std::move(c));
                }
                // Keys are appended and not cleared first, unlike the artist inputs, so info
                // should start without quick keys.
                info.fQuickKeys.push_back(std::move(key));
            }
        } else if (name == "slot_floating_window") {
            info.fHasWindow = 1;
            for (const auto& w : child->Children()) {
                const std::string& wn = w->GetName();
                bool b = false;
                int32_t v = 0;
                // The read is part of the condition: a value that can't be read leaves its flag
                // unset, and ApplyPresetInfo then keeps the slot's setting.
                if (wn == "Docked" && mv::XML::ReadFromXML_Bool(w.get(), b)) {
                    info.fDocked = b;
                    info.fHasDocked = 1;
                } else if (wn == "PosX" && mv::XML::ReadFromXML_Int(w.get(), v)) {
                    // Positions are kept in 16 bits, so they must lie between -32768 and 32767.
                    info.fPosX = static_cast<int16_t>(v);
                    info.fHasPosX = 1;
                } else if (wn == "PosY" && mv::XML::ReadFromXML_Int(w.get(), v)) {
                    info.fPosY = static_cast<int16_t>(v);
                    info.fHasPosY = 1;
                } else if (wn == "AlwaysOnTop" && mv::XML::ReadFromXML_Bool(w.get(), b)) {
                    info.fAlwaysOnTop = b;
                    info.fHasAlwaysOnTop = 1;
                } else if (wn == "IsShowing" && mv::XML::ReadFromXML_Bool(w.get(), b)) {
                    info.fIsShowing = b;
                    info.fHasIsShowing = 1;
                }
            }
        } else if (name == "plugin_docked" || name == "slot_ExternalInsertID") {
            // obsolete
        } else {
            MORVA_LOG(trace, "unknown element" << name.c_str());
        }
    }
    return 0;
}

// Does the same job by looking up each known name, so the order of elements doesn't matter and
// unknown ones pass without a log entry.
int32_t cPluginSlot::ReadDataFromXMLToPresetInfo(const pugi::xml_node& node, SlotPresetInfo& info, bool readRect,
                                                 const CSlotPrivateDataFactory* factory)
{
    if (!node)
        return 0;
    if (pugi::xml_node n = node.child("slot_data")) {
        info.fHasChunk = 1;
        info.fChunk.ReadFromXML(n);
    }
    if (pugi::xml_node n = node.child("SlotRect"); n && readRect) {
        info.fHasSlotRect = 1;
        mv::PugiXML::ReadFromXML_MURect(n, info.fSlotRect);
    }
    if (node.child("HiddenUtilitySlot"))
        info.fHasHiddenUtility = 1;
    if (pugi::xml_node n = node.child("SlotArtistInputs")) {
        info.fHasArtistInputs = 1;
        info.fArtistInputs.clear();
        for (pugi::xml_node in : n.children()) {
            // children() can also return text and comment nodes. Without this test each of them
            // would add an input of (-1, -1).
            if (in.type() != pugi::node_element)
                continue;
            std::vector<int32_t> v;
            mv::PugiXML::ReadFromXML_Int_Vector(in, v);
            info.fArtistInputs.push_back(ArtistInputFromVector(v));
        }
    }
    if (pugi::xml_node n = node.child("plugin_frame_rect")) {
        info.fHasFrameRect = 1;
        mv::PugiXML::ReadFromXML_MURect(n, info.fFrameRect);
    }
    if (pugi::xml_node n = node.child("slot_PrivateDataMap"); n && factory != nullptr) {
        info.fHasPrivateData = 1;
        info.fPrivateData.clear();
        for (pugi::xml_node entry : n.children()) {
            // Keeps text and comment nodes away from the factory, which should see elements.
            if (entry.type() != pugi::node_element)
                continue;
            std::unique_ptr<CSlotPrivateData> object = factory->Create(entry);
            if (!object)
                continue;
            object->ReadFromXML(entry);
            info.fPrivateData[CSlotPrivateData::Key(entry.name())] = std::move(object);
        }
    }
    if (pugi::xml_node n = node.child("PluginAutomationList")) {
        info.fHasAutomationList = 1;
        mv::PugiXML::ReadFromXML_Int_Vector(n, info.fAutomationList);
    }
    if (pugi::xml_node n = node.child("slot_flags")) {
        info.fHasSlotFlags = 1;
        info.fSlotFlags = n.text().as_int(0);
    }
    if (pugi::xml_node n = node.child("slot_recall_safe")) {
        info.fHasRecallSafe = 1;
        // An empty element keeps the present value. as_bool on empty text would return false and
        // overwrite it.
        if (*n.text().get() != '\0')
            info.fRecallSafe = n.text().as_bool(false);
    }
    if (pugi::xml_node n = node.child("slot_hot_plugin")) {
        if (n.text().as_int(0) != -1)
            MORVA_LOG(info, "only -1 value is expected for backwards compatibility");
    }
    if (pugi::xml_node n = node.child("QuickKeysList")) {
        info.fHasQuickKeys = 1;
        // Iterating by name already skips other nodes, so no type test is needed at this level or
        // for ControlId.
        for (pugi::xml_node k : n.children("QuickKey")) {
            QuickKeyInfo key;
            key.fNumber = k.attribute("Index").as_int(0);
            for (pugi::xml_node e : k.children("ControlId")) {
                QuickKeyControlInfo c;
                c.fControlID = static_cast<uint32_t>(e.attribute("Index").as_llong(0));
                for (pugi::xml_node item : e.children()) {
                    if (item.type() != pugi::node_element)
                        continue;
                    if (std::strcmp(item.name(), "controlRanges") == 0) {
                        c.fHasControlRanges = 1;
                        if (pugi::xml_node s = item.child("states")) {
                            mv::PugiXML::ReadFromXML_Float_Vector(s, c.fValues);
                            c.fHasValues = 1;
                        }
                        if (pugi::xml_node p = item.child("points")) {
                            std::vector<int32_t> points;
                            mv::PugiXML::ReadFromXML_Int_Vector(p, points);
                            StatesFromInts(c, points);
                        }
                    } else {
                        // Double precision: a range does not drift on every save.
                        ReadControlChild(c, item.name(), item.text().get());
                    }
                }
                key.fControls.push_back(std::move(c));
            }
            info.fQuickKeys.push_back(std::move(key));
        }
    }
    if (pugi::xml_node n = node.child("slot_floating_window")) {
        info.fHasWindow = 1;
        // Here the flag follows from the element's presence: an empty Docked element reads as
        // false and counts as given.
        if (pugi::xml_node w = n.child("Docked")) {
            info.fDocked = w.text().as_bool(false);
            info.fHasDocked = 1;
        }
        if (pugi::xml_node w = n.child("PosX")) {
            info.fPosX = static_cast<int16_t>(w.text().as_int(0));
            info.fHasPosX = 1;
        }
        if (pugi::xml_node w = n.child("PosY")) {
            info.fPosY = static_cast<int16_t>(w.text().as_int(0));
            info.fHasPosY = 1;
        }
        if (pugi::xml_node w = n.child("AlwaysOnTop")) {
            info.fAlwaysOnTop = w.text().as_bool(false);
            info.fHasAlwaysOnTop = 1;
        }
        if (pugi::xml_node w = n.child("IsShowing")) {
            info.fIsShowing = w.text().as_bool(false);
            info.fHasIsShowing = 1;
        }
    }
    return 0;
}

// Reads in two steps. The XML is first gathered completely in a local SlotPresetInfo, then
// applied, so both back-ends share the rules in ApplyPresetInfo. readRect set to false keeps the
// slot's own rectangle.
int32_t cPluginSlot::ReadFromXML(const CXMLElement* element, bool readRect)
{
    SlotPresetInfo info;
    ReadDataFromXMLToPresetInfo(element, info, readRect, m_private_data_factory);
    return ApplyPresetInfo(info);
}

int32_t cPluginSlot::ReadFromPugiXML(const pugi::xml_node& node, bool readRect)
{
    SlotPresetInfo info;
    ReadDataFromXMLToPresetInfo(node, info, readRect, m_private_data_factory);
    return ApplyPresetInfo(info);
}

// Takes over the parts of info whose flags are set and leaves the others as they are in the slot.
// Quick keys are merged through AddQuickKey: nothing here removes a key or control that info
// doesn't list.
int32_t cPluginSlot::ApplyPresetInfo(SlotPresetInfo& info)
{
    if (info.fHasChunk) {
        PluginPresetItems items;
        info.fChunk.FillPresetItems(items);
        // The chunk is not assigned as a whole. It passes through PluginPresetItems, and the
        // plugin ID is then copied separately.
        m_chunk.ApplyPresetItems(items);
        m_chunk.fPluginID = info.fChunk.fPluginID;
    }
    if (info.fHasSlotRect)
        fSlotRect = info.fSlotRect;
    // The mark can be set here but not cleared: XML without the element leaves a hidden slot
    // hidden.
    if (info.fHasHiddenUtility)
        fHiddenUtility = 1;
    if (info.fHasArtistInputs)
        m_artist_inputs = info.fArtistInputs;
    if (info.fHasFrameRect)
        fFrameRect = info.fFrameRect;
    if (info.fHasPrivateData && m_private_data_factory != nullptr)
        m_private_data = info.fPrivateData;
    for (const QuickKeyInfo& key : info.fQuickKeys) {
        if (key.fNumber < 0)
            continue;  // not a quick key number
        const uint32_t q = static_cast<uint32_t>(key.fNumber);
        // Numbers beyond the slot's quick keys are skipped, which keeps the index into
        // m_quick_keys below in range.
        if (q >= m_quick_keys.size())
            continue;
        for (const QuickKeyControlInfo& c : key.fControls) {
            // Fields absent from the XML are replaced by fixed values: -1 for both range ends, 0
            // and 1000 for the original range, and null for the name.
            AddQuickKey(q, c.fControlID, c.fHasMin ? c.fMin : -1.0, c.fHasMax ? c.fMax : -1.0,
                        c.fHasBaseMin ? c.fBaseMin : 0.0, c.fHasBaseMax ? c.fBaseMax : 1000.0, 1, 0,
                        c.fHasControlName ? c.fControlName.c_str() : nullptr);
            auto& controls = m_quick_keys[q];
            // Looked up after AddQuickKey, because that call may change the vector and make an
            // earlier iterator invalid. If the control isn't there, its effective range and curve
            // are skipped.
            auto it = std::find_if(controls.begin(), controls.end(),
                                   [&](const QuickKeyControl& k) { return k.fControlID == c.fControlID; });
            if (it == controls.end())
                continue;
            it->fEffectiveMin = c.fHasEffectiveMin ? c.fEffectiveMin : 0.0;
            it->fEffectiveMax = c.fHasEffectiveMax ? c.fEffectiveMax : 1000.0;
            if (c.fHasControlRanges && c.fHasValues) {
                int previous = 0;
                // The lists may differ in length, and surplus entries have no partner. Values
                // without "points" give zero pairs, so the curve stays as AddQuickKey left it.
                const size_t pairs = std::min(c.fValues.size(), c.fStates.size());
                for (size_t k = 0; k < pairs; ++k) {
                    const uint32_t s = c.fStates[k];
                    if (s > static_cast<uint32_t>(kLast))
                        continue;
                    it->fCurve[s] = c.fValues[k];
                    it->fSet[s] = 1;
                    // The value must be in fCurve before this call, since it is one end of the
                    // stretch. For points {0, 5, kLast} the calls are (0, 0), (0, 5) and (5,
                    // kLast). A skipped point doesn't move previous, so the next valid one
                    // continues from the last point used.
                    it->Interpolate(previous, static_cast<int>(s));
                    previous = static_cast<int>(s);
                }
            }
        }
    }
    if (info.fHasWindow) {
        if (info.fHasDocked)
            m_window[1].fMode = info.fDocked ? 0 : 1;
        // X and Y are taken as a pair. With one of them missing the old position stays, so the
        // window doesn't land at a mix of old and new coordinates.
        if (info.fHasPosX && info.fHasPosY) {
            m_window[1].fX = info.fPosX;
            m_window[1].fY = info.fPosY;
        }
        if (info.fHasAlwaysOnTop)
            m_window[1].fAlwaysOnTop = info.fAlwaysOnTop;
        if (info.fHasIsShowing)
            m_window[1].fShowing = info.fIsShowing;
    }
    return 0;
}

// Sets the window state straight in the slot, without a SlotPresetInfo. node must be the
// slot_floating_window element itself, as its children are looked up directly. Elements that are
// missing leave their setting unchanged.
void cPluginSlot::ReadFloatingWindowFromPugiXML(cPluginSlot& slot, const pugi::xml_node& node)
{
    if (!node)
        return;
    FloatingWindowInfo& r1 = slot.m_window[1];
    if (pugi::xml_node w = node.child("Docked"))
        r1.fMode = w.text().as_bool(false) ? 0 : 1;
    if (pugi::xml_node w = node.child("AlwaysOnTop"))
        r1.fAlwaysOnTop = w.text().as_bool(false);
    if (pugi::xml_node w = node.child("IsShowing"))
        r1.fShowing = w.text().as_bool(false);
    pugi::xml_node x = node.child("PosX");
    pugi::xml_node y = node.child("PosY");
    // Same pair rule as in ApplyPresetInfo: both coordinates or neither.
    if (x && y) {
        r1.fX = static_cast<int16_t>(x.text().as_int(0));
        r1.fY = static_cast<int16_t>(y.text().as_int(0));
    }
}
