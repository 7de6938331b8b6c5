// libFuzzer driver of the law readers: any document is read into the link-law,
// meter and presets tables by both XML back-ends, the laws are run (with no
// rack behind them) and written again, and what was written reads back to as
// many laws.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "artist/MCArtistChainerLinkLaw.h"
#include "artist/MCArtistChainerMeterLaw.h"
#include "artist/MCArtistChainerPresetLaw.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/PugiXML.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;

// The count compared by the callers is taken after this has run, so the tables written are ones
// whose laws were applied, reset and remapped, not just ones freshly read.
template <typename Table>
void Run(Table& table)
{
    // The branch is chosen at compile time, so the presets table needs no per-control, per-slot or
    // per-target methods to be built here.
    if constexpr (!std::is_same_v<Table, MCArtistChainerPresetsTable>) {
        table.ApplyAllLaws(nullptr);
        table.ApplyLawsOfControl(0);
        table.ReadTargetsOfSlot(0);
        for (size_t i = 0; i < table.GetNumLaws(); ++i) {
            // Even laws are reset with true and odd ones with false, so a document with two laws
            // reaches both ways.
            table.ResetLawPoints(*table.GetLaw(i), i % 2 == 0, -1);
            table.GetTargetRealValueByIndex(i);
        }
        table.RemapSlotIds({1, 0});
    } else {
        table.ApplyAllLaws(nullptr);
        table.RemapSlotIds({1, 0});
    }
}

// The group element of the table under the root, else the root itself.
template <typename Table>
void ReadWriteDOM(const mv::XML::CXMLElement& root)
{
    Table table;
    // A document whose root is itself the group is read as well, which lets shorter inputs reach
    // the laws.
    const mv::XML::CXMLElement* group = root.FindChild(table.GetXMLElementName());
    table.ReadFromXML(group != nullptr ? group : &root);
    Run(table);
    mv::XML::CXMLElement state("state");
    table.WriteToXML(&state);
    std::string text;
    if (state.ToText(text) != 0)
        std::abort();
    mv::XML::CXMLElement again;
    if (again.Parse(text) != 0)
        std::abort();
    // A fresh table, so its count comes from the written text alone and not from laws left by the
    // first read.
    Table back;
    back.ReadFromXML(again.FindChild(table.GetXMLElementName()));
    if (back.GetNumLaws() != table.GetNumLaws())
        std::abort();
}

template <typename Table>
void ReadWritePugi(const pugi::xml_node& root)
{
    Table table;
    // A missing child is an empty node that tests false, so the root takes its place.
    pugi::xml_node group = root.child(table.GetXMLElementName());
    table.ReadFromXML(group ? group : root);
    Run(table);
    pugi::xml_document doc;
    table.WriteToXML(doc.append_child("state"));
    std::string text;
    if (mv::PugiXML::write_xml_to_string(doc.first_child(), text) != 0)
        std::abort();
    pugi::xml_document again;
    if (mv::PugiXML::read_xml_from_string(again, text) != 0)
        std::abort();
    Table back;
    back.ReadFromXML(again.first_child().child(table.GetXMLElementName()));
    if (back.GetNumLaws() != table.GetNumLaws())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each back-end parses the bytes on its own: one may refuse what the other takes, and the
    // tables behind the other still run.
    mv::XML::CXMLElement root;
    if (root.Parse(reinterpret_cast<const char*>(data), size) == 0) {
        ReadWriteDOM<MCArtistChainerLinkLawTable>(root);
        ReadWriteDOM<MCArtistChainerMeterTable>(root);
        ReadWriteDOM<MCArtistChainerPresetsTable>(root);
    }
    pugi::xml_document doc;
    if (mv::PugiXML::read_xml_from_buffer(doc, data, size) == 0) {
        ReadWritePugi<MCArtistChainerLinkLawTable>(doc.document_element());
        ReadWritePugi<MCArtistChainerMeterTable>(doc.document_element());
        ReadWritePugi<MCArtistChainerPresetsTable>(doc.document_element());
    }
    return 0;
}
