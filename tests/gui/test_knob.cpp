// The image-sequence knob over a real algorithm control: step choice from
// the control's value, the second sequence while the graph data marks it,
// resource numbering, hostile sequence counts, and its XML.

#include <gtest/gtest.h>

#include <memory>

#include "framework/CXMLElement.h"
#include "framework/MCGraphData.h"
#include "framework/MCPoint2D.h"
#include "gui/CRotationKnobStudio.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/cALGORITHM.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// Takes one knob through reading, drawing and writing, with a one-parameter algorithm behind it.
// The parameter carries a graph of a single point, and the algorithm and the test share that
// object, so MarkAlternate can switch the knob to its second sequence from outside. In the
// fixture, Read has to come before DrawnAt, which sets a controller value, updates the knob and
// finds the image id in the draw stream. Tests that try several descriptions make a new knob for
// each on the same GUI.
class KnobAlg : public cALGORITHM {
public:
    std::shared_ptr<MCGraphData<MCPoint2D<short>>> graph;

    KnobAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM level;
        level.m_name = "Level";
        level.SetScaleLin(0.0, 1.0);
        graph = std::make_shared<MCGraphData<MCPoint2D<short>>>(nullptr);
        graph->ResizeGraph(1);
        level.SetGraphDataObject(graph);
        AddParam(level);
    }
    // The first 16-bit value of the control's graph data.
    void MarkAlternate(bool on) { static_cast<MCPoint2D<short>*>(graph->GetData())->x = on ? 1 : 0; }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// The knob is built with a pointer to gui, and gui is given one to alg, so the members are
// declared in that order and destroyed in reverse.
class KnobTest : public ::testing::Test {
protected:
    KnobAlg alg;
    CStandardGUI_X gui{nullptr, "Primary"};
    std::unique_ptr<CRotationKnobStudio> knob = std::make_unique<CRotationKnobStudio>(&gui);

    void SetUp() override
    {
        // No description to load; the GUI keeps its algorithm all the same.
        gui.InitGui(&alg, MCResKey("GUIXML", 1000));
        // The result of InitGui is not checked, as there is no description to find; what the knob
        // needs is the algorithm.
        ASSERT_EQ(gui.GetAlgorithm(), &alg);
    }

    void Read(const char* xml)
    {
        pugi::xml_document doc;
        // A failed ASSERT leaves Read only; the calling test carries on with the knob as it is.
        ASSERT_TRUE(doc.load_string(xml));
        ASSERT_EQ(knob->ReadFromXMLWithAlg(doc.document_element()), 0);
        ASSERT_EQ(knob->FinishCreate(), 0);
    }

    // The step image drawn at a value of the control; -1 for none.
    int DrawnAt(double value)
    {
        EXPECT_EQ(alg.SetControllerValue(0, value), 0);
        // Has to come between the change of value and the drawing, so that the step drawn belongs
        // to the new value.
        knob->UpdatePointer();
        Stream s;
        EXPECT_EQ(knob->GetDrawInstructions(s.writer), 0);
        // The first image line decides. The prefix is 7 characters long, and stoi stops at the
        // first character after the number.
        for (const std::string& line : s.Lines())
            if (line.rfind("png id=", 0) == 0)
                return std::stoi(line.substr(7));
        return -1;
    }
};

// The second sequence covers main steps 10 to 17. Its images follow the first 64 in the knob's
// list, at indexes 64 to 71.
constexpr const char* kTwoSequences = R"(<Knob ControlID="0"><ControlRect>0 0 48 48</ControlRect>
    <Image ResID="400" SequenceSteps="64"/><Image ResID="500" SequenceSteps="8" TargetStep="10"/></Knob>)";

TEST_F(KnobTest, ValuePicksTheStep)
{
    Read(kTwoSequences);
    EXPECT_EQ(knob->GetStepCount(), 64u);
    EXPECT_EQ(DrawnAt(500), 400 + 32);  // 31.5 rounds away from zero
    EXPECT_EQ(DrawnAt(1000), 400 + 63);
    EXPECT_EQ(DrawnAt(0), 400);
    EXPECT_EQ(DrawnAt(5000), 400 + 63);  // larger values stay at the last step
    EXPECT_EQ(DrawnAt(-50), 400);
    // Step 12 inside the second sequence's range: image 66 (id 502) while marked.
    const double step12 = 12.0 / 63.0 * 1000.0;
    EXPECT_EQ(DrawnAt(step12), 400 + 12);
    alg.MarkAlternate(true);
    EXPECT_EQ(DrawnAt(step12), 502);
    // The current step counts through both sequences: 64 for the first plus 12 - 10 in the second.
    EXPECT_EQ(knob->GetCurrentStep(), 66u);
    // The mark is still set here; 18 is the first step past 10 + 8, so the main image returns.
    EXPECT_EQ(DrawnAt(18.0 / 63.0 * 1000.0), 418);  // outside 10 to 17
}

TEST_F(KnobTest, SequenceResourceIdsRunOnFromTheFirst)
{
    Read(R"(<Knob ControlID="0"><Image ResID="200" SequenceSteps="64"/></Knob>)");
    const MCBaseImageVector& images = knob->GetStepImages();
    // Fatal on purpose, as the loop below indexes all 64 images.
    ASSERT_EQ(images.GetCount(), 64u);
    for (size_t k = 0; k < 64; ++k)
        EXPECT_EQ(images.GetByIndex(k)->GetResID(), 200 + k);
}

TEST_F(KnobTest, WithoutAFirstSequenceOnlyTheSelectionIsDrawn)
{
    for (const char* xml : {
             R"(<Knob ControlID="0"><ControlRect>0 0 48 48</ControlRect></Knob>)",
             // a second sequence alone must not stand in for the first
             R"(<Knob ControlID="0"><ControlRect>0 0 48 48</ControlRect><Image ResID="400" SequenceSteps="0"/>
                <Image ResID="500" SequenceSteps="8" TargetStep="0"/></Knob>)",
         }) {
        SCOPED_TRACE(xml);
        // A new knob, so that no sequence is left over from the description before.
        knob = std::make_unique<CRotationKnobStudio>(&gui);
        Read(xml);
        // The hardest case for the second description: with the mark set and TargetStep 0, value 0
        // falls inside the second sequence, and still nothing may be drawn.
        alg.MarkAlternate(true);
        for (double value : {0.0, 500.0, 1000.0}) {
            EXPECT_EQ(DrawnAt(value), -1);
            EXPECT_EQ(knob->GetCurrentStep(), 0u);
        }
        Stream s;
        knob->GetDrawInstructions(s.writer);
        // The parentheses around the vector keep the macro from splitting its arguments at the
        // commas.
        EXPECT_EQ(s.Lines(), (std::vector<std::string>{"frame rect=0,0,48,48", "selection rect=0,0,48,48 selected=0",
                                                       "end-frame"}));
    }
}

TEST_F(KnobTest, SequenceCountsFromTheSkinAreHeldToTheIdsThereAre)
{
    // The highest id in use is 65534, so a first id of 65530 leaves room for 5 steps however many
    // are asked for. A negative count, or one too long for a number, gives none instead of being
    // cut to the room left.
    struct Case {
        const char* xml;
        uint64_t steps;
    } cases[] = {
        {R"(<Knob ControlID="0"><Image ResID="65530" SequenceSteps="1000000"/></Knob>)", 5},  // ids 65530 to 65534
        {R"(<Knob ControlID="0"><Image ResID="65535" SequenceSteps="64"/></Knob>)", 0},       // no image
        {R"(<Knob ControlID="0"><Image ResID="70000" SequenceSteps="64"/></Knob>)", 0},
        {R"(<Knob ControlID="0"><Image ResID="0" SequenceSteps="-3"/></Knob>)", 0},
        {R"(<Knob ControlID="0"><Image ResID="1" SequenceSteps="99999999999999999999999"/></Knob>)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        knob = std::make_unique<CRotationKnobStudio>(&gui);
        Read(c.xml);
        EXPECT_EQ(knob->GetSequenceSteps(0), c.steps);
        EXPECT_EQ(knob->GetStepImages().GetCount(), c.steps);
        // The last step shows id 65530 + 5 - 1 = 65534. Only the first case has any steps, so its
        // first id can stand here.
        EXPECT_EQ(DrawnAt(1000), c.steps == 0 ? -1 : static_cast<int>(65530 + c.steps - 1));
    }
}

TEST_F(KnobTest, WritesOneImagePerSequenceInBothBackEnds)
{
    Read(kTwoSequences);
    pugi::xml_document out;
    pugi::xml_node node = out.append_child("Knob");
    ASSERT_EQ(knob->WriteToXMLWithAlg(node), 0);
    std::vector<std::string> images;
    // pugixml returns an empty string for a missing attribute, hence the empty last part of the
    // first entry.
    for (const pugi::xml_node image : node.children("Image"))
        images.push_back(std::string(image.attribute("ResID").value()) + "/" +
                         image.attribute("SequenceSteps").value() + "/" + image.attribute("TargetStep").value());
    EXPECT_EQ(images, (std::vector<std::string>{"400/64/", "500/8/10"}));
    // The default of -1 tells a missing attribute from a written 0.
    EXPECT_EQ(node.attribute("ControlID").as_int(-1), 0);

    XML::CXMLElement dom("Knob");
    ASSERT_EQ(knob->WriteToXMLWithAlg(&dom), 0);
    CRotationKnobStudio again(&gui);
    // The round trip goes through the other back end into a knob that has read nothing yet.
    ASSERT_EQ(again.ReadFromXMLWithAlg(&dom), 0);
    again.FinishCreate();
    EXPECT_EQ(again.GetSequenceSteps(0), 64u);
    EXPECT_EQ(again.GetSequenceSteps(1), 8u);
    EXPECT_EQ(again.GetTargetStep(), 10u);
    // Index 71 is the last image of all, the eighth of the second sequence: 500 + 7.
    EXPECT_EQ(again.GetStepImages().GetByIndex(64 + 7)->GetResID(), 507);
    // Copying must carry over the second sequence as well as the first.
    CRotationKnobStudio copy(again);
    EXPECT_EQ(copy.GetSequenceSteps(1), 8u);
}

}  // namespace
