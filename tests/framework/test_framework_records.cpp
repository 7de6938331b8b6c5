/*
 * Checks small data holders and base classes: their defaults, whether a copy stands apart from its
 * source, and what base methods do when no subclass overrides them. Records are built, changed,
 * copied and read back, with the source often changed after the copy or compared by address. The
 * base-class tests call the hooks directly or through a small subclass that supplies an answer of
 * its own. The tests build their own objects, so they share no state and need no fixed order.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "framework/CDrawable.h"
#include "framework/CPresetInfo.h"
#include "framework/CXMLElement.h"
#include "framework/CXMLable.h"
#include "framework/MCAutomationControl.h"
#include "framework/MCGSArrays.h"
#include "framework/MCGetUserTextCreateOpts.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "framework/MCNeighborable.h"
#include "framework/MCRequestAndResponse.h"
#include "framework/MUValidatable.h"
#include "framework/PresetDataEntry.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// --- records ---

TEST(UserTextOptions, DefaultAlertHasOkAndCancelOnly)
{
    PluginViewManager::MCGetUserTextCreateOpts opts;
    EXPECT_STREQ(opts.fButton1, "Ok");
    EXPECT_STREQ(opts.fButton2, "Cancel");
    EXPECT_TRUE(opts.fButton3.IsEmpty());
    EXPECT_EQ(opts.fView, nullptr);
    EXPECT_TRUE(opts.fTitle.IsEmpty());
    EXPECT_TRUE(opts.fMessage.IsEmpty());
    EXPECT_TRUE(opts.fText.IsEmpty());
    EXPECT_EQ(opts.fMaxLength, 0u);
    EXPECT_EQ(opts.fFlag1, 0);
    EXPECT_EQ(opts.fFlag2, 0);
    EXPECT_EQ(opts.fReserved1, 0xFF);
    EXPECT_EQ(opts.fReserved2, 0xFF);
    EXPECT_EQ(opts.fValue, -1);
    EXPECT_EQ(opts.fMessage.Capacity(), 2047u);
    EXPECT_EQ(opts.fTitle.Capacity(), 127u);
}

// One dialog outcome. The result code and the entered text go in; the two flags are the answers
// expected from IsDialogAccepted and ShouldShowDialogAgain.
struct DialogCase {
    int result;
    const char* text;
    bool accepted;
    bool showAgain;
};

class DialogResult : public ::testing::TestWithParam<DialogCase> {};

// Only 0 accepts; an accepted empty text asks again; every other result ends
// the dialog, so a box that keeps failing is not shown in a loop.
TEST_P(DialogResult, FollowsTheRule)
{
    const DialogCase& c = GetParam();
    PluginViewManager::MCGetUserTextCreateOpts opts;
    opts.fText = c.text;
    EXPECT_EQ(PluginViewManager::IsDialogAccepted(c.result), c.accepted);
    EXPECT_EQ(PluginViewManager::ShouldShowDialogAgain(c.result, opts), c.showAgain);
}

// Empty text appears with 0, -2, -1 and -25, so asking again must depend on result 0 together with
// the empty text, not on the text alone. The 1 shows that a positive result refuses just as the
// negative ones do.
INSTANTIATE_TEST_SUITE_P(Results, DialogResult,
                         ::testing::Values(DialogCase{0, "name", true, false}, DialogCase{0, "", true, true},
                                           DialogCase{-2, "name", false, false}, DialogCase{-2, "", false, false},
                                           DialogCase{-1, "", false, false}, DialogCase{1, "name", false, false},
                                           DialogCase{-25, "", false, false}));

TEST(ControlNames, SetNameCutsAt127Characters)
{
    const MCFixedString<255> longName(std::string(200, 'n').append("").c_str());
    // The source must really hold all 200 characters, or the 127 below would not show that SetName
    // did the cutting.
    ASSERT_EQ(longName.Length(), 200u);
    MCBaseControl control;
    control.SetName(longName);
    EXPECT_EQ(std::string(control.GetName().c_str()), std::string(127, 'n'));

    Preset::CPresetInfo preset;
    preset.SetName(longName);
    EXPECT_EQ(preset.GetName().Length(), 127u);

    // A short name from a string of another capacity must replace the long one completely; a
    // missing terminator would leave n characters after Gain.
    control.SetName(MCFixedString<31>("Gain"));
    EXPECT_STREQ(control.GetName(), "Gain");
}

TEST(AutomationControl, DefaultsAndCopiesKeepEveryMember)
{
    MCAutomationControl control;
    const int32_t defaults[5] = {-1, -1, 0, -1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(control.GetValue(i), defaults[i]) << i;
    EXPECT_EQ(control.fWide[0], 0u);
    EXPECT_EQ(control.fWide[1], 0u);
    EXPECT_EQ(control.fFlags[0], 0);
    EXPECT_EQ(control.fFlags[1], 0);
    EXPECT_TRUE(control.fMap.empty());

    control.SetName(MCFixedString<31>("Level"));
    // The slots get 10 to 14, all different, so a copy that skips or swaps a slot is noticed.
    for (int i = 0; i < 5; ++i)
        control.SetValue(i, 10 + i);
    control.fWide[1] = 77;
    control.fFlags[0] = 1;
    control.fMap[3] = 9;

    MCAutomationControl copy(control);
    // Calling Clone through the base shows that the derived class builds the copy. A clone of the
    // base part alone would make the dynamic_cast below give null. The caller owns the returned
    // object, hence the unique_ptr.
    std::unique_ptr<MCBaseControl> clone(static_cast<const MCBaseControl&>(control).Clone());
    auto* cloned = dynamic_cast<MCAutomationControl*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    for (const MCAutomationControl* c :
         {static_cast<const MCAutomationControl*>(&copy), static_cast<const MCAutomationControl*>(cloned)}) {
        EXPECT_STREQ(c->GetName(), "Level");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->GetValue(i), 10 + i);
        EXPECT_EQ(c->fWide[1], 77u);
        EXPECT_EQ(c->fFlags[0], 1);
        EXPECT_EQ(c->fMap, control.fMap);
    }
}

TEST(GSArrays, DefaultsAndDeepCopy)
{
    mvGS::MCGSArrays arrays;
    EXPECT_TRUE(arrays.GetPoints().empty());
    EXPECT_TRUE(arrays.GetColors().empty());
    EXPECT_EQ(arrays.fColor, 0xFF000000u);
    EXPECT_EQ(arrays.fMode, 1);
    EXPECT_EQ(arrays.fStrokeWidth, 1.0f);
    EXPECT_EQ(arrays.fIndex, -1);

    // Start sets the stroke width and empties the points, as the end of this test shows, so it has
    // to come before the first point is added.
    arrays.Start(2.0f);
    arrays.AddPoint_2Ds(1, 2);
    arrays.AddColor_4ub(1, 2, 3, 75);
    mvGS::MCGSArrays copy(arrays);
    // Added after the copy was taken: if both objects shared one array, the copy would now hold
    // two points instead of one.
    arrays.AddPoint_2Ds(3, 4);
    ASSERT_EQ(copy.GetPoints().size(), 1u);
    EXPECT_EQ(copy.GetPoints()[0], MCPoint2D<short>(1, 2));
    EXPECT_EQ(copy.GetColors()[0], (MCRGBAColor{1, 2, 3, 75}));
    EXPECT_EQ(copy.GetStrokeWidth(), 2.0f);
    copy.Start(1.5f);
    EXPECT_TRUE(copy.GetPoints().empty());
}

TEST(RequestAndResponse, HoldsJsonAndIsValidUntilAnErrorIsSet)
{
    Tessel::MCRequestAndResponse request("jedis.get");
    EXPECT_TRUE(request.IsValid());
    // Request has to return a reference. With a returned value this assignment would change a
    // temporary, and the dump below would not show the arguments.
    request.Request()["args"] = nlohmann::json::array({"mv:prefs:headtracker_launch"});
    EXPECT_EQ(request.Request().dump(), R"({"args":["mv:prefs:headtracker_launch"]})");
    EXPECT_EQ(request.GetMethod(), "jedis.get");
    request.SetErrorCode(-3);
    EXPECT_FALSE(request.IsValid());
}

TEST(PresetDataEntryRecord, CopyTakesEveryField)
{
    PresetDataEntry entry;
    entry.fFlags[2] = 1;
    entry.fValue = -1;
    entry.fName = "Gain";
    const int32_t values[7] = {0, 5, 6, -1, -1, -1, -1};
    std::copy(values, values + 7, entry.fValues);
    // The entry reaches the vector through an initializer list, so the copy constructor is what
    // gets tested here.
    std::vector<PresetDataEntry> list{entry};
    const PresetDataEntry& copy = list[0];
    EXPECT_EQ(copy.fFlags[2], 1);
    EXPECT_EQ(copy.fValue, -1);
    EXPECT_STREQ(copy.fName, "Gain");
    // The text must lie in the copy's own buffer. A pointer taken over from the source would
    // dangle once the source is gone.
    EXPECT_NE(copy.fName.c_str(), entry.fName.c_str());
    EXPECT_TRUE(std::equal(values, values + 7, copy.fValues));
}

// --- base-class defaults ---

class Validatable : public MUValidatable {
public:
    // Sets the full 64-bit word, so a test can reach bits that GetErrorCode does not return.
    void SetWord(int64_t w) { fError = w; }
    bool selfOk = true;
    bool IsValidSelf() const override { return selfOk; }
};

TEST(BaseDefaults, IsValidNeedsSelfTestAndTheWholeWordZero)
{
    Validatable v;
    EXPECT_TRUE(v.IsValid());
    // Bit 40 lies above the low 32 bits, so the code reads 0 while the word is not 0. An IsValid
    // built on GetErrorCode alone would wrongly answer true.
    v.SetWord(int64_t{1} << 40);  // outside the 32-bit code
    EXPECT_EQ(v.GetErrorCode(), 0);
    EXPECT_FALSE(v.IsValid());
    // With the word back at 0, only the self test can still make the object invalid.
    v.SetWord(0);
    v.selfOk = false;
    EXPECT_FALSE(v.IsValid());
    EXPECT_TRUE(MUValidatable().IsValidSelf());
}

TEST(BaseDefaults, XMLableReadsNothingAndHandsBackWhatItWasGiven)
{
    CXMLable xmlable;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("node");
    // Comparing two pugixml handles compares the nodes they refer to, so equality means the same
    // node came back, not one that looks alike.
    EXPECT_EQ(xmlable.WriteToXML(node), node);
    EXPECT_FALSE(node.first_child());
    EXPECT_FALSE(node.first_attribute());

    XML::CXMLElement el("el");
    el.SetText("t");
    EXPECT_EQ(xmlable.WriteToXML(&el), &el);
    xmlable.ReadFromXML(&el);
    xmlable.ReadFromXML(node);
    EXPECT_EQ(el.GetNumChildren(), 0u);
    EXPECT_EQ(el.Text(), "t");
}

TEST(BaseDefaults, MCXMLableHookForwardsToSerializeXML)
{
    // Keeps the arguments it receives and answers 42. The base answers 0, so a 42 from Serialize
    // can only have come through this override.
    struct Recorder : XML::MCXMLable {
        int SerializeXML(XML::CXMLElement* element, bool writing) override
        {
            seen = element;
            wrote = writing;
            return 42;
        }
        XML::CXMLElement* seen = nullptr;
        bool wrote = false;
    } recorder;
    XML::CXMLElement el("el");
    EXPECT_EQ(recorder.Serialize(&el, true), 42);
    EXPECT_EQ(recorder.seen, &el);
    EXPECT_TRUE(recorder.wrote);
    EXPECT_EQ(XML::MCXMLable().Serialize(&el, false), 0);

    XML::MCXMLable plain;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("n");
    EXPECT_EQ(plain.WriteToXML(node), node);
    EXPECT_EQ(plain.WriteToXML(&el), &el);
    EXPECT_EQ(plain.ReadFromXML(&el), 0);
}

TEST(BaseDefaults, NeighborsClearToNull)
{
    int a = 0;
    int b = 0;
    MCNeighborable<int*> n;
    for (auto d : {MCNeighborable<int*>::kLeft, MCNeighborable<int*>::kTop, MCNeighborable<int*>::kRight,
                   MCNeighborable<int*>::kBottom})
        EXPECT_EQ(n.GetNeighbor(d), nullptr);
    // Two different directions are set, so ClearNeighbors has to reset more than a single slot.
    n.SetNeighbor(MCNeighborable<int*>::kLeft, &a);
    n.SetNeighbor(MCNeighborable<int*>::kBottom, &b);
    n.ClearNeighbors();
    EXPECT_EQ(n.GetNeighbor(MCNeighborable<int*>::kLeft), nullptr);
    EXPECT_EQ(n.GetNeighbor(MCNeighborable<int*>::kBottom), nullptr);
}

TEST(BaseDefaults, DrawableDrawsNothingAndFollowsHideShow)
{
    CDrawable drawable;
    std::vector<uint8_t> bytes;
    mvGS::MCVectorByteSink sink(bytes);
    mvGS::MCGraphicStreamBinaryWriter writer(sink, 128);
    EXPECT_EQ(drawable.GetDrawInstructions(writer), 0);
    EXPECT_TRUE(bytes.empty());

    drawable.SetDrawableRect(MURect<short>(1, 2, 30, 40));
    EXPECT_EQ(drawable.GetDynamicDrawableRect(), MURect<short>(1, 2, 30, 40));
    EXPECT_TRUE(drawable.IsDrawable());
    // IsDrawable was true before this call, so the change to false and back shows that Hide and
    // Show both take effect.
    drawable.Hide();
    EXPECT_FALSE(drawable.IsDrawable());
    drawable.Show();
    EXPECT_TRUE(drawable.IsDrawable());
}

}  // namespace
