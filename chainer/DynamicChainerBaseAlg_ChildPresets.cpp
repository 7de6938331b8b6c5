// Child preset files and the clipboards: one child, with its chunk, identity
// and the slot's own data, as a YAML file ("yps") in the clipboard folder of
// the presets manager. Main thread; no chainer lock is taken here, the slot
// operations called take their own.

#include <cstring>
#include <exception>
#include <string>

#include <yaml-cpp/yaml.h>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "loading/CChainerElementType.h"
#include "loading/CElementInstance.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStFileRead.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/cPluginSlot.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Saves one child of the rack as YAML text and brings such a file back into a slot. Copying takes
// the slot's chunk, builds the whole text in memory and only then asks the presets manager for a
// path and writes. Pasting goes the other way through LoadChildPresetYAML, which fills records
// owned by the caller, so the slot is touched only once the file has been read. The key names are
// the contract between WriteChildPresetYAML and LoadChildPresetYAML, and must be changed in both
// together. CanPasteFromClipboard uses the same reader but throws the records away after its test.
constexpr const char* kBinaryTag = "tag:yaml.org,2002:binary";

std::string XMLText(const pugi::xml_node& node)
{
    std::string text;
    PugiXML::write_xml_to_string(node, text, " ", pugi::format_indent);
    return text;
}

// Takes the sequence length from the lead byte, gathers the code point from the continuation
// bytes, then checks its range. An empty string counts as valid.
bool IsValidUTF8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // For C3 A9 the lead byte gives n = 1 and cp = 3; the next byte adds its low six bits,
            // (3 << 6) | 0x29 = 0xE9, which passes the range test below.
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            // A sequence cut off by the end of the string is refused here, before the read goes
            // past the end.
            if (i + k >= s.size())
                return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values above 0x10FFFF are refused. C0 80 decodes to 0,
        // which is below 0x80 for n = 1; ED A0 80 decodes to 0xD800, the first surrogate.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Chunk bytes stay a literal block where that block reads back as the same
// bytes; bytes that it cannot carry (a NUL, bytes that are not UTF-8, other
// control characters, a first line that starts with a blank, line ends that
// YAML folds) are written as !!binary, which the reader also takes.
bool LiteralKeepsBytes(const std::string& bytes)
{
    if (!IsValidUTF8(bytes))
        return false;
    // Newline and tab are the two control characters let through. A carriage return (0x0D) fails
    // here, so text with CR LF line ends goes out as binary.
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return false;
    // The probe writes the bytes as a map value, the same position they have in the preset, and
    // reads them back; the comparison decides, so the emitter's and parser's rules need not be
    // repeated here.
    YAML::Emitter probe;
    probe << YAML::BeginMap << YAML::Key << "k" << YAML::Value << YAML::Literal << bytes << YAML::EndMap;
    if (!probe.good())
        return false;
    // Bytes that make the parser throw are simply unfit for a literal; the exception must not
    // reach the caller, which has the binary form to fall back on.
    try {
        const YAML::Node back = YAML::Load(probe.c_str());
        return back["k"].IsScalar() && back["k"].Scalar() == bytes;
    } catch (const YAML::Exception& e) {
        MORVA_LOG(info, "preset bytes do not survive a YAML literal: " << e.what());
        return false;
    }
}

// Emits exactly one scalar, so the caller must have sent the key and YAML::Value first. The choice
// between the two forms needs no extra key: the binary form carries its own tag, which
// ReadChunkBytes looks for.
void EmitChunkBytes(YAML::Emitter& out, const Utils::MCStMemObj& bytes)
{
    const std::string text(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Size()));
    if (LiteralKeepsBytes(text))
        out << YAML::Literal << text;
    else
        out << YAML::Binary(bytes.Data(), static_cast<size_t>(bytes.Size()));
}

bool ReadChunkBytes(const YAML::Node& value, Utils::MCStMemObj& bytes)
{
    // The parser expands !!binary to the full tag held in kBinaryTag, so the short form would not
    // match here. Text that does not decode makes as<> throw, which LoadChildPresetYAML turns into
    // kYAMLError.
    if (value.Tag() == kBinaryTag) {
        const YAML::Binary binary = value.as<YAML::Binary>();
        return bytes.Assign(binary.data(), binary.size());
    }
    const std::string& text = value.Scalar();
    return bytes.Assign(text.data(), text.size());
}

}  // namespace

// ---- writing ----

std::string DynamicChainerBaseAlg::WriteChildPresetYAML(cPluginSlot& slot, const ChunkDataStruct& chunk,
                                                        MCFourCC genericType)
{
    const MCPluginUniqueID& id = chunk.fIdentity;
    // One byte more than the text length leaves room for the terminator that the std::string made
    // from classID below depends on.
    char classID[MC16BytesID::kTextLength + 1] = {};
    id.getUniqueID().Encode(classID, sizeof classID);

    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "GenericType" << YAML::Value << FourCCToText(genericType);
    out << YAML::Key << "PluginName" << YAML::Value << std::string(chunk.fPluginName.c_str());
    out << YAML::Key << "PluginSubComp" << YAML::Value << FourCCToText(id.getComponentSubType());
    out << YAML::Key << "VendorName" << YAML::Value << std::string(id.getVendorName().c_str());
    out << YAML::Key << "ActiveSetup" << YAML::Value << FourCCToText(chunk.fCurrentSetup);
    // The flags are stored as true or false, so a nonzero value other than 1 comes back from
    // LoadChildPresetYAML as 1.
    out << YAML::Key << "PluginBypass" << YAML::Value << (chunk.fBypass != 0);
    out << YAML::Key << "PluginDisabled" << YAML::Value << (chunk.fDisabled != 0);
    out << YAML::Key << "PluginSideChain" << YAML::Value << (chunk.fSideChain != 0);
    out << YAML::Key << "IgnoreLatency" << YAML::Value << (chunk.fIgnoreLatency != 0);
    out << YAML::Key << "VSTClassID" << YAML::Value << std::string(classID);

    out << YAML::Key << "PrivateDataMap" << YAML::Value;
    const SlotPrivateDataMap& privateData = slot.GetPrivateData();
    // An empty map is written as {}, which the reader still sees as a map and walks zero times.
    if (privateData.empty()) {
        out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
    } else {
        out << YAML::BeginMap;
        for (const auto& [key, object] : privateData) {
            pugi::xml_document doc;
            // The key is also the name of the XML root element. LoadChildPresetYAML looks the
            // element up under that name and skips the entry if the two differ.
            pugi::xml_node root = doc.append_child(key.c_str());
            // A null object still yields an entry, with an empty root element.
            if (object)
                object->WriteToXML(root);
            out << YAML::Key << std::string(key.c_str()) << YAML::Value << YAML::Literal << XMLText(doc);
        }
        out << YAML::EndMap;
    }

    pugi::xml_document slotData;
    pugi::xml_node root = slotData.append_child("SlotData");
    cPluginSlot::WriteQuickKeysToPugiXML(slot, root);
    cPluginSlot::WriteFloatingWindowToPugiXML(slot, root);
    out << YAML::Key << "SlotData" << YAML::Value << YAML::Literal << XMLText(slotData);

    out << YAML::Key << "ChunkData" << YAML::Value;
    EmitChunkBytes(out, chunk.fChunk);
    out << YAML::EndMap;
    // The emitter records an error and carries on instead of throwing, so its state is checked
    // once at the end. The exception keeps a half-built document from being written;
    // CopyChildPlugin catches it.
    if (!out.good())
        throw YAML::EmitterException(out.GetLastError());
    return std::string(out.c_str(), out.size());
}

DynamicChainerBaseAlg::MCPluginUniqueID DynamicChainerBaseAlg::CopyChildPlugin(uint32_t index,
                                                                               const MCFixedString<255>& fileName)
{
    // The identity returned says which child was found, not that a file was written: a failure in
    // building the text, finding the path or writing still returns it. A default identity means
    // the slot is missing or free.
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || slot->IsFree())
        return MCPluginUniqueID();
    ChunkDataStruct chunk;
    slot->GetPresetChunk(chunk);
    CElementInstance* element = slot->GetElement();
    // A slot that is in use but has no element is saved with kUnknown, which makes
    // PasteChildPlugin clear an occupied target slot.
    const MCFourCC genericType = element != nullptr ? element->GetAlgType() : MCFourCC(MCFourCC::kUnknown);

    std::string text;
    // The text is complete before a path is requested, so a chunk that cannot be written as YAML
    // leaves the previous clipboard file as it was.
    try {
        text = WriteChildPresetYAML(*slot, chunk, genericType);
    } catch (const std::exception& e) {
        MORVA_LOG(warning, "child preset of slot " << index << " not written: " << e.what());
        return chunk.fIdentity;
    }
    Preset::CPresetsManager* presets = GetPresetsManager();
    MCFixedString<1023> path;
    if (presets == nullptr)
        return chunk.fIdentity;
    const int32_t rcPath = presets->CreatePathToClipboardPresetFile(this, path, fileName.c_str());
    if (rcPath != 0) {
        MORVA_LOG(warning, "no clipboard file \"" << fileName.c_str() << "\" (" << rcPath << ")");
        return chunk.fIdentity;
    }
    const int32_t rcWrite = Preset::CPresetAPI::WriteYAMLPresetFile(path.c_str(), text);
    if (rcWrite != 0)
        MORVA_LOG(warning, "clipboard file " << path.c_str() << " not written (" << rcWrite << ")");
    return chunk.fIdentity;
}

DynamicChainerBaseAlg::MCPluginUniqueID DynamicChainerBaseAlg::CopyChildPluginById(uint16_t id,
                                                                                   const MCFixedString<255>& fileName)
{
    return CopyChildPlugin(SlotIdToIndex(id), fileName);
}

void DynamicChainerBaseAlg::CopyChildPluginToClipboard(uint32_t index)
{
    CopyChildPlugin(index, MCFixedString<255>(kClipboardFileName));
}

// ---- reading ----

int32_t DynamicChainerBaseAlg::LoadChildPresetYAML(ChunkDataStruct& chunk, MCFourCC& genericType,
                                                   const CSlotPrivateDataFactory* factory,
                                                   SlotPrivateDataMap* privateData, const MCFixedString<255>& fileName,
                                                   pugi::xml_document* slotData)
{
    // A return of 0 does not mean that a child was read: a missing file or a root that is not a
    // map also gives 0 and leaves the chunk as it came in. Callers therefore pass a fresh chunk
    // and test its identity for the default.
    Preset::CPresetsManager* presets = GetPresetsManager();
    if (presets == nullptr)
        return Preset::CPresetsManager::kBadArgument;
    MCFixedString<1023> path;
    const int32_t rcPath = presets->CreatePathToClipboardPresetFile(this, path, fileName.c_str());
    if (rcPath != 0)
        return rcPath;
    if (!FM::MCStPath(path).IsFile())
        return 0;
    std::string text;
    const int32_t rcRead = FM::MCStFileRead::ReadToStdString(path.c_str(), text);
    if (rcRead != 0)
        return rcRead;
    // Reset only once the file has been read, so the earlier returns leave the caller's value
    // alone; callers set it to kUnknown beforehand.
    genericType = MCFourCC::kUnknown;

    // Values go straight into the caller's records as they are met. An error part way leaves them
    // partly filled, so they must be dropped when the result is not 0.
    try {
        const YAML::Node root = YAML::Load(text);
        if (!root.IsMap())
            return 0;
        // Set last, so that the keys may come in any order.
        bool hasName = false;
        for (const auto& entry : root) {
            const YAML::Node& value = entry.second;
            if (!entry.first.IsScalar())
                continue;
            const std::string& key = entry.first.Scalar();
            if (key == "PrivateDataMap") {
                if (!value.IsMap())
                    continue;
                // CanPasteFromClipboard passes null for both, which skips the building of private
                // data objects.
                if (factory == nullptr || privateData == nullptr)
                    continue;
                for (const auto& item : value) {
                    if (!item.first.IsScalar() || !item.second.IsScalar())
                        continue;
                    const MCFixedString<15> cut(item.first.Scalar().c_str());
                    pugi::xml_document doc;
                    if (PugiXML::read_xml_from_string(doc, item.second.Scalar()) != 0)
                        continue;
                    const pugi::xml_node node = doc.child(cut.c_str());
                    if (!node)
                        continue;
                    // The factory chooses the object from the XML node. An entry it does not know
                    // is left out and the other entries are still read.
                    std::unique_ptr<CSlotPrivateData> object = factory->Create(node);
                    if (!object)
                        continue;
                    // The object reads its XML before it is moved into the map, so the map holds
                    // no entry that has yet to be filled.
                    object->ReadFromXML(node);
                    (*privateData)[CSlotPrivateData::Key(cut.c_str())] = std::move(object);
                }
                continue;
            }
            // From here on values must be scalars. A key with nothing after it is a null node, not
            // a scalar, so an empty PluginName leaves hasName false. Unknown keys match no branch
            // below and are ignored.
            if (!value.IsScalar())
                continue;
            if (key == "GenericType") {
                genericType = MCFourCC(value.Scalar().c_str());
            } else if (key == "PluginName") {
                chunk.fPluginName = value.Scalar().c_str();
                hasName = true;
            } else if (key == "PluginSubComp") {
                chunk.fIdentity.setComponentSubType(MCFourCC(value.Scalar().c_str()));
            } else if (key == "VendorName") {
                chunk.fIdentity.setVendorName(value.Scalar().c_str());
            } else if (key == "ActiveSetup") {
                chunk.fCurrentSetup = MCFourCC(value.Scalar().c_str());
            } else if (key == "PluginBypass") {
                // Text that YAML does not take as a boolean, such as "maybe", throws here and
                // fails the whole load with kYAMLError, not just this key.
                chunk.fBypass = value.as<bool>() ? 1 : 0;
            } else if (key == "PluginDisabled") {
                chunk.fDisabled = value.as<bool>() ? 1 : 0;
            } else if (key == "PluginSideChain") {
                chunk.fSideChain = value.as<bool>() ? 1 : 0;
            } else if (key == "IgnoreLatency") {
                chunk.fIgnoreLatency = value.as<bool>() ? 1 : 0;
            } else if (key == "VSTClassID") {
                MC16BytesID id;
                id.Decode(value.Scalar().c_str());
                chunk.fIdentity.setUniqueID(id);
            } else if (key == "SlotData") {
                // Null when the caller has no use for the slot's own data, as in
                // PasteChildPluginFromClipboard.
                if (slotData != nullptr)
                    PugiXML::read_xml_from_string(*slotData, value.Scalar());
            } else if (key == "ChunkData") {
                if (!ReadChunkBytes(value, chunk.fChunk))
                    return Preset::CPresetsManager::kBadArgument;
            }
        }
        // The name is the short name of a VST3 identity only: the family's
        // own children have an empty one, and their types would not match.
        if (hasName && !chunk.fIdentity.getUniqueID().IsDefault())
            chunk.fIdentity.setShortName(chunk.fPluginName.c_str());
    } catch (const YAML::Exception& e) {
        MORVA_LOG(warning, "child preset " << path.c_str() << " not read: " << e.what());
        return kYAMLError;
    }
    return 0;
}

// ---- pasting ----

void DynamicChainerBaseAlg::PasteChildPlugin(uint32_t index, const MCFixedString<255>& fileName)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // Read into a record of our own: a file that fails to read changes nothing.
    ChunkDataStruct chunk;
    MCFourCC genericType{MCFourCC::kUnknown};
    SlotPrivateDataMap privateData;
    pugi::xml_document slotData;
    const int32_t rc =
        LoadChildPresetYAML(chunk, genericType, slot->GetPrivateDataFactory(), &privateData, fileName, &slotData);
    if (rc != 0) {
        MORVA_LOG(warning, "paste into slot " << index << " stopped: " << fileName.c_str() << " (" << rc << ")");
        return;
    }
    // A missing file ends up here too, as a default identity. A preset saved as disabled is not
    // pasted on this path, whereas PasteChildPluginFromClipboard does not look at that flag.
    if (chunk.fIdentity.IsDefault() || chunk.fDisabled)
        return;

    // The bit stays set during the slot operations below and is cleared near the end. A return
    // added in between would leave it set.
    m_rack_options |= kRackOptionPasting;
    if (!slot->IsFree()) {
        CElementInstance* element = slot->GetElement();
        // An occupied slot without an element counts as kUnknown and is cleared in either case: an
        // unknown preset type meets the first half of the test, a known one the second.
        const uint32_t current = element != nullptr ? uint32_t(element->GetAlgType()) : MCFourCC::kUnknown;
        // With equal, known types the child stays and merely gets the new chunk; otherwise the
        // slot is emptied so that the load below builds the right child.
        if (genericType == MCFourCC::kUnknown || genericType != current)
            ClearSlot(index, 0);
    }
    // Fetched again because ClearSlot may have run. The private data goes in after the clearing
    // and before the child is loaded; keys that the file lacks are not touched by this loop.
    slot = GetSlot(index);
    for (auto& [key, object] : privateData)
        slot->GetPrivateData()[key] = std::move(object);
    const bool rackData = GetSlotsContainer() != nullptr && GetSlotsContainer()->GetContainerData() != nullptr;
    if (slot->IsFree()) {
        // If no installed type has this identity, the null type makes LoadPluginTypeIntoSlot
        // return at once and the slot stays empty.
        LoadPluginTypeIntoSlot(index, FindPluginType(chunk.fIdentity), &chunk, 0);
        if (rackData && (m_rack_options & kRackOptionUndoPasteLoad))
            SetUndoStepName("Enable/Disable Plug-in", 0);
    } else {
        slot->SetPresetChunk(chunk, IsRackBypassed() ? 1 : 0);
        if (CElementInstance* element = slot->GetElement())
            element->UpdateAlg();
        if (rackData && (m_rack_options & kRackOptionUndoPasteChunk))
            SetUndoStepName("Enable/Disable Plug-in", 0);
    }
    // The window state is applied last, once the load has settled what the slot holds. A preset
    // without the slot_floating_window node leaves the window as it is.
    slot = GetSlot(index);
    if (slot != nullptr)
        if (pugi::xml_node window = slotData.child("SlotData").child("slot_floating_window"))
            cPluginSlot::ReadFloatingWindowFromPugiXML(*slot, window);
    m_rack_options &= ~kRackOptionPasting;
    UpdateProcessBuffers();
    if (rackData)
        GetSlotsContainer()->GetContainerData()->MarkChanged();
}

void DynamicChainerBaseAlg::PasteChildPluginFromClipboardFile(uint32_t index)
{
    PasteChildPlugin(index, MCFixedString<255>(kClipboardFileName));
}

void DynamicChainerBaseAlg::PasteChildPluginFromInternalClipboard(uint32_t index)
{
    PasteChildPlugin(index, MCFixedString<255>(kInternalClipboardFileName));
}

void DynamicChainerBaseAlg::PasteChildPluginFromInternalClipboardById(uint16_t id)
{
    PasteChildPluginFromInternalClipboard(SlotIdToIndex(id));
}

int32_t DynamicChainerBaseAlg::PasteChildPluginFromClipboard(uint32_t index)
{
    // Unlike PasteChildPlugin, this path compares no generic types, does not restore the floating
    // window, and returns a code to the caller. An absent file gives 0, the same as a load with
    // nothing to do.
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    ChunkDataStruct chunk;
    MCFourCC genericType{MCFourCC::kUnknown};
    SlotPrivateDataMap privateData;
    const int32_t rc = LoadChildPresetYAML(chunk, genericType, slot->GetPrivateDataFactory(), &privateData,
                                           MCFixedString<255>(kClipboardFileName), nullptr);
    if (rc != 0) {
        MORVA_LOG(warning, "paste into slot " << index << " stopped (" << rc << ")");
        return rc;
    }
    if (chunk.fIdentity.IsDefault())
        return 0;
    // No chunk is passed along; it is applied below, after the private data has been put into the
    // slot.
    const int32_t added = AddChildPlugin(index, chunk.fIdentity, nullptr);
    slot = GetSlot(index);
    for (auto& [key, object] : privateData)
        slot->GetPrivateData()[key] = std::move(object);
    // The slot takes the chunk even when no child came up, and then shows the missing plug-in text
    // instead of staying silent.
    slot->SetPresetChunk(chunk, IsRackBypassed() ? 1 : 0);
    if (CElementInstance* element = slot->GetElement())
        element->UpdateAlg();
    else
        slot->SetStatusText(cPluginSlot::kMissingPluginText);
    UpdateProcessBuffers();
    if (GetSlotsContainer() != nullptr)
        if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData())
            data->MarkChanged();
    // This is AddChildPlugin's result; the steps above have run whatever its value.
    return added;
}

bool DynamicChainerBaseAlg::CanPasteFromClipboard(int32_t mode, uint32_t index)
{
    // Reads and parses the clipboard file on every call. Without a file the identity stays
    // default, so modes 0 and 1 answer false.
    ChunkDataStruct chunk;
    MCFourCC genericType{MCFourCC::kUnknown};
    if (LoadChildPresetYAML(chunk, genericType, nullptr, nullptr, MCFixedString<255>(kClipboardFileName), nullptr) != 0)
        return false;
    // Mode 0 asks whether another child can be added, so the rack needs room and must accept the
    // type. Mode 1 only needs a preset with an identity. Mode 2 asks about the child at index,
    // which must be present, enabled and of the same type; index plays no part in the other modes.
    switch (mode) {
    case 0: return !chunk.fIdentity.IsDefault() && !IsRackFull() && AcceptsPastedGenericType(genericType);
    case 1: return !chunk.fIdentity.IsDefault();
    case 2: {
        cPluginSlot* slot = GetSlot(index);
        if (slot == nullptr || !slot->HasElement() || slot->IsDisabled())
            return false;
        return uint32_t(slot->GetElement()->GetAlgType()) == uint32_t(genericType) && AcceptsPastedChunk(index, chunk);
    }
    default: return false;
    }
}
