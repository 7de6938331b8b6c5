/*
 * Tests how a graph of points is resized, copied, written to XML and written to a binary stream.
 * The XML carries only the number of points, in a DataSize child, so reading it back gives that
 * many zero points, while an unusable size leaves the graph as it was. Most XML cases run through
 * both back-ends, which must agree. The stream, by contrast, carries the coordinates themselves.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/CXMLElement.h"
#include "framework/MCGraphData.h"
#include "framework/MCGraphicStreamBinaryWriter.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using Point = MCPoint2D<short>;
using Graph = MCGraphData<Point>;

// Which XML back-end a case goes through.
enum class Backend { kDOM, kPugi };

class GraphData : public ::testing::Test {
protected:
    // A graph holding (1,2), (3,4), (5,6).
    void SetUp() override
    {
        ASSERT_TRUE(graph.ResizeGraph(3));
        // For i = 2 this gives (5,6). The member named original repeats these values by hand and
        // must change together with this loop.
        for (short i = 0; i < 3; ++i)
            graph.GetPoints()[i] = Point(static_cast<short>(2 * i + 1), static_cast<short>(2 * i + 2));
    }

    std::vector<Point> Points() const
    {
        // An empty graph has no data, so it is answered apart instead of building a range from its
        // pointer.
        return graph.GetSize() == 0 ? std::vector<Point>{}
                                    : std::vector<Point>(graph.GetPoints(), graph.GetPoints() + graph.GetSize());
    }

    // Reads an element "graph" with one child "DataSize" holding text (or none).
    void ReadDataSize(Backend backend, const char* text)
    {
        // Null text leaves the child out, while empty text still adds a DataSize child; the cases
        // further down test both.
        if (backend == Backend::kDOM) {
            XML::CXMLElement el("graph");
            if (text != nullptr)
                el.AddChild(XML::CXMLElement("DataSize", text));
            graph.ReadFromXML(&el);
        } else {
            pugi::xml_document doc;
            pugi::xml_node node = doc.append_child("graph");
            if (text != nullptr)
                node.append_child("DataSize").text() = text;
            graph.ReadFromXML(node);
        }
    }

    Graph graph{nullptr};
    const std::vector<Point> original{Point(1, 2), Point(3, 4), Point(5, 6)};
};

TEST_F(GraphData, EmptyGraphWritesDataSizeZeroInBothBackends)
{
    Graph empty(nullptr);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetDataSizeInBytes(), 0u);

    XML::CXMLElement el("graph");
    EXPECT_EQ(empty.WriteToXML(&el), &el);
    ASSERT_EQ(el.GetNumChildren(), 1u);
    EXPECT_EQ(el.GetChild(0)->GetName(), "DataSize");
    EXPECT_EQ(el.GetChild(0)->Text(), "0");

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("graph");
    EXPECT_EQ(empty.WriteToXML(node), node);
    EXPECT_STREQ(node.child("DataSize").text().get(), "0");
    // Exactly one child: no nodes for points are written beside the size.
    EXPECT_EQ(std::distance(node.begin(), node.end()), 1);

    EXPECT_EQ(empty.WriteToXML(static_cast<XML::CXMLElement*>(nullptr)), nullptr);
    EXPECT_FALSE(empty.WriteToXML(pugi::xml_node()));
}

TEST_F(GraphData, WritesItsSizeOnlyAndReadingGivesThatManyZeroPoints)
{
    // The DOM branch goes through text and a fresh parse, while the pugixml branch reads the tree
    // it has just written.
    for (Backend backend : {Backend::kDOM, Backend::kPugi}) {
        std::string text;
        if (backend == Backend::kDOM) {
            XML::CXMLElement el("graph");
            graph.WriteToXML(&el);
            ASSERT_EQ(el.ToText(text), XML::CXMLElement::kOk);
            XML::CXMLElement back;
            ASSERT_EQ(back.Parse(text), XML::CXMLElement::kOk);
            Graph copy(nullptr);
            copy.ReadFromXML(&back);
            EXPECT_EQ(copy.GetSize(), 3u);
        } else {
            pugi::xml_document doc;
            graph.WriteToXML(doc.append_child("graph"));
            Graph copy(nullptr);
            copy.ReadFromXML(doc.child("graph"));
            EXPECT_EQ(copy.GetSize(), 3u);
            // The source holds (5,6) here, so the zero shows that coordinates do not travel
            // through the XML.
            EXPECT_EQ(copy.GetPoints()[2], Point(0, 0));
        }
    }

    for (Backend backend : {Backend::kDOM, Backend::kPugi}) {
        // The first pass ends with an empty graph, so the points are filled in again by hand.
        // Starting from nonzero points shows that the read really clears them.
        SetUp();
        ReadDataSize(backend, "5");
        EXPECT_EQ(Points(), std::vector<Point>(5, Point(0, 0)));
        // Five points of two shorts each: 5 * 4 = 20 bytes.
        EXPECT_EQ(graph.GetDataSizeInBytes(), 20u);
        ReadDataSize(backend, "0");
        EXPECT_EQ(graph.GetData(), nullptr);
    }
}

TEST_F(GraphData, DOMReaderTakesEveryDataSizeInOrder)
{
    XML::CXMLElement el("graph");
    el.AddChild(XML::CXMLElement("DataSize", "2"));
    el.AddChild(XML::CXMLElement("Other", "9"));
    el.AddChild(XML::CXMLElement("DataSize", "4"));
    // With 2 and then 4 the graph ends at 4, so a later DataSize wins over an earlier one.
    graph.ReadFromXML(&el);
    EXPECT_EQ(graph.GetSize(), 4u);
}

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
struct KeepCase {
    const char* label;
    const char* text;  // null: no "DataSize" at all
};

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in a second Test base.
class GraphDataKeeps : public GraphData, public ::testing::WithParamInterface<KeepCase> {};

// Missing, negative, absurd or unreadable sizes leave the points alone.
TEST_P(GraphDataKeeps, PointsAsTheyWere)
{
    for (Backend backend : {Backend::kDOM, Backend::kPugi}) {
        ReadDataSize(backend, GetParam().text);
        EXPECT_EQ(Points(), original) << (backend == Backend::kDOM ? "DOM" : "pugixml");
    }
}

// Cut to 32 bits, -4294967291 and 4294967301 both become 5, so the range has to be checked before
// narrowing. The huge value does not fit in 64 bits either, and 5x must be refused whole although
// it starts with a digit.
INSTANTIATE_TEST_SUITE_P(Sizes, GraphDataKeeps,
                         ::testing::Values(KeepCase{"missing", nullptr}, KeepCase{"negative", "-1"},
                                           KeepCase{"negative_wraps_to_5", "-4294967291"},
                                           KeepCase{"wraps_to_5", "4294967301"}, KeepCase{"above_limit", "1048577"},
                                           KeepCase{"huge", "99999999999999999999"}, KeepCase{"garbage", "abc"},
                                           KeepCase{"empty", ""}, KeepCase{"trailing", "5x"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GraphData, LimitIsInclusiveAndResizeAboveItIsRefused)
{
    EXPECT_FALSE(graph.ResizeGraph(Graph::kMaxPoints + 1));
    EXPECT_EQ(Points(), original);
    ReadDataSize(Backend::kPugi, std::to_string(Graph::kMaxPoints).c_str());
    EXPECT_EQ(graph.GetSize(), Graph::kMaxPoints);
}

TEST_F(GraphData, CopyAndCloneTakeBaseAndPoints)
{
    graph.SetGraphColor(MCRGBAColor{10, 20, 30, 40});
    graph.SetDrawableRect(MURect<short>(1, 2, 3, 4));

    std::unique_ptr<Graph> clone(graph.Clone());
    ASSERT_NE(clone, nullptr);
    Graph copy(graph);
    for (Graph* g : {clone.get(), &copy}) {
        ASSERT_EQ(g->GetSize(), 3u);
        // Different addresses show that each copy has its own buffer; the write to the clone below
        // confirms that the source stays unchanged.
        EXPECT_NE(g->GetPoints(), graph.GetPoints());
        EXPECT_EQ(std::vector<Point>(g->GetPoints(), g->GetPoints() + 3), original);
        MCRGBAColor c;
        g->GetGraphColor(c);
        EXPECT_EQ(c, (MCRGBAColor{10, 20, 30, 40}));
        EXPECT_EQ(g->GetDrawableRect(), MURect<short>(1, 2, 3, 4));
    }
    clone->GetPoints()[0] = Point(-7, -7);
    EXPECT_EQ(Points(), original);
}

TEST_F(GraphData, StreamHoldsOneBlockOfPointsTaggedPnt2)
{
    std::vector<uint8_t> bytes;
    mvGS::MCVectorByteSink sink(bytes);
    {
        mvGS::MCGraphicStreamBinaryWriter writer(sink, 128);
        // A negative value and the largest short show that sign and full range survive the stream.
        graph.GetPoints()[1] = Point(-3, 32767);
        EXPECT_EQ(graph.GetGraphDataAsGraphicStream(writer), 0);
        // An empty graph still writes a record, with count 0, which the reader must find second.
        Graph empty(nullptr);
        EXPECT_EQ(empty.GetGraphDataAsGraphicStream(writer), 0);
    }
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), "pnt2", 4), 0);

    mvGS::MCGraphicStreamReader reader(bytes.data(), bytes.size());
    mvGS::MSGraphicStreamRecord rec;
    ASSERT_TRUE(reader.Next(rec));
    // The bytes p, n, t, 2 are 70 6E 74 32, which read as a little-endian number give 0x32746E70.
    EXPECT_EQ(rec.tag, 0x32746E70u);
    EXPECT_EQ(rec.count, 3u);
    // Three points of 4 bytes make 12. The test must stop on any other size, because the memcpy
    // below copies exactly 12 bytes.
    ASSERT_EQ(rec.byteSize, 12u);
    std::vector<Point> points(3);
    std::memcpy(points.data(), rec.payload, 12);
    EXPECT_EQ(points, (std::vector<Point>{Point(1, 2), Point(-3, 32767), Point(5, 6)}));

    ASSERT_TRUE(reader.Next(rec));
    EXPECT_EQ(rec.tag, Graph::kStreamTag);
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(rec.byteSize, 0u);
    EXPECT_FALSE(reader.Next(rec));
    EXPECT_FALSE(reader.IsTruncated());
}

TEST(GraphDataDefaults, DrawsNothingAndAnswersZeroAmplitude)
{
    Graph graph(nullptr);
    // Two points make sure that the empty output is not merely due to an empty graph.
    graph.ResizeGraph(2);
    std::vector<uint8_t> bytes;
    mvGS::MCVectorByteSink sink(bytes);
    mvGS::MCGraphicStreamBinaryWriter writer(sink, 128);
    EXPECT_EQ(graph.GetDrawInstructions(writer), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(graph.GetAmpOfFreq(1000.0), 0.0);

    // Subtraction works per coordinate: 5 - 7 = -2 and -3 - 4 = -7.
    EXPECT_EQ(Point(5, -3) - Point(7, 4), Point(-2, -7));
}

}  // namespace
