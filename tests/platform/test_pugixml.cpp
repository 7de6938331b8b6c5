// The pugixml readers of the framework library: documents nested deeper than
// the DOM reader takes are refused by every reader, and leave no document.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// A root holding a shallow branch, then one branch of `depth` elements in
// all, counting the root; text and comments sit at every level.
std::string Nested(size_t depth)
{
    std::string text = "<root><shallow a=\"1\">t</shallow>";
    for (size_t i = 1; i < depth; ++i)
        text += "<e>x<!--c-->";
    for (size_t i = 1; i < depth; ++i)
        text += "</e>";
    return text + "<tail/></root>";
}

class PugiXMLDepth : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Every reader of the library on the same text.
    std::vector<std::pair<const char*, int32_t>> ReadAll(const std::string& text)
    {
        std::vector<std::pair<const char*, int32_t>> results;
        pugi::xml_document doc;
        auto read = [&](const char* reader, int32_t rc) {
            if (rc != PugiXML::kXMLOk) {
                EXPECT_FALSE(doc.first_child()) << reader << ": a refused document is left empty";
            }
            results.emplace_back(reader, rc);
        };
        read("string", PugiXML::read_xml_from_string(doc, text, PugiXML::kParseExact));
        read("buffer", PugiXML::read_xml_from_buffer(doc, text.data(), text.size()));
        Utils::MCStMemObj mem;
        mem.Assign(text.data(), text.size());
        read("mem_obj", PugiXML::read_xml_from_mem_obj(doc, mem));
        read("const mem_obj", PugiXML::read_xml_from_mem_obj(doc, Utils::MCStConstMemObj(mem)));
        read("in place", PugiXML::read_xml_from_mem_obj_inplace(doc, mem));
        const std::string path = (m_folder / "doc.xml").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        read("file", PugiXML::read_xml_from_file(doc, path.c_str()));
        return results;
    }

    std::filesystem::path m_folder = [] {
        std::string t = (std::filesystem::temp_directory_path() / "pugixml-depth-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(t.data()));
    }();
};

TEST_F(PugiXMLDepth, EveryReaderTakes512LevelsAndRefusesMore)
{
    static_assert(PugiXML::kMaxXMLDepth == 512);
    const struct {
        size_t depth;
        int32_t rc;
    } cases[] = {{1, PugiXML::kXMLOk},
                 {512, PugiXML::kXMLOk},
                 {513, PugiXML::kXMLParseError},
                 {200000, PugiXML::kXMLParseError}};
    for (const auto& c : cases)
        for (const auto& [reader, rc] : ReadAll(Nested(c.depth)))
            EXPECT_EQ(rc, c.rc) << reader << " at depth " << c.depth;
}

}  // namespace
