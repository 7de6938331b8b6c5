// Text commands: a YAML (or JSON) mapping whose "command" names the action.
// Runs on the thread that calls the framework's text-command entry, the
// shell's main thread. The result code is the only answer.

#include <cctype>
#include <exception>
#include <string>

#include <yaml-cpp/yaml.h>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/StartupConstants.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCPluginRedisReporter.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Throws the YAML library's conversion error for anything but an unsigned 32-bit number.
uint32_t ReadSlotNumber(const YAML::Node& node) { return node.as<uint32_t>(); }

// A list or a mapping in place of a text throws the library's conversion error, which
// HandleTextCommand turns into kYAMLError.
std::string ReadText(const YAML::Node& node) { return node.as<std::string>(); }

}  // namespace

// Keeps exceptions from reaching the framework's entry: what the checked method throws becomes a
// log line and a result code. YAML::Exception derives from std::exception, so its handler has to
// come first, or a badly written value would be reported as kTextCommandFailed.
int32_t DynamicChainerBaseAlg::HandleTextCommand(const YAML::Node& command)
{
    try {
        return HandleTextCommandChecked(command);
    } catch (const YAML::Exception& e) {
        MORVA_LOG(warning, "text command not read: " << e.what());
        return kYAMLError;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "text command failed: " << e.what());
        return kTextCommandFailed;
    }
}

int32_t DynamicChainerBaseAlg::HandleTextCommandChecked(const YAML::Node& command)
{
    // The mapping test comes first because looking up a key in a plain value throws. On a const
    // node a missing key gives a node that tests false and adds nothing to the command.
    if (!command.IsMap() || !command["command"]) {
        MORVA_LOG(warning, "text command without \"command\"");
        return kYAMLError;
    }
    const MCFixedString<63> name(ReadText(command["command"]).c_str());
    const YAML::Node slotNode = command["slot"];
    // The commands that act on one slot: 0 without "slot", kBadSlot for one past the list.
    auto withSlot = [&](auto&& action) -> int32_t {
        if (!slotNode)
            return 0;
        // Throws for text such as "two" or for a negative number, so the action has not started
        // when the command is refused.
        const uint32_t index = ReadSlotNumber(slotNode);
        if (!IsValidSlotIndex(index))
            return kBadSlot;
        action(index);
        return 0;
    };

    // Needs both the slot and the sub-type; without either it does nothing and answers 0.
    if (name == "add-child-plugin") {
        const YAML::Node subcomp = command["subcomp"];
        if (!slotNode || !subcomp)
            return 0;
        const MCFourCC code(ReadText(subcomp).c_str());
        const uint32_t index = ReadSlotNumber(slotNode);
        if (!IsValidSlotIndex(index))
            return kBadSlot;
        // Starts from the sub-type and default values, and each optional key that is present then
        // replaces one part: class id, short name or vendor name.
        MCPluginUniqueID identity(code, kMakerName, kDefaultID, kEmptyName);
        if (const YAML::Node id = command["VSTclassID"]) {
            MC16BytesID classID;
            classID.Decode(ReadText(id).c_str());
            identity.setUniqueID(classID);
        }
        if (const YAML::Node shortName = command["shortName"])
            identity.setShortName(MCFixedString<63>(ReadText(shortName).c_str()).c_str());
        if (const YAML::Node vendorName = command["vendorName"])
            identity.setVendorName(MCFixedString<63>(ReadText(vendorName).c_str()).c_str());
        // Looked up here as well because AddChildPlugin answers 0 for an unknown type. The check
        // also comes before the slot's stored chunk is cleared, so a failed command leaves the
        // slot unchanged.
        if (FindPluginType(identity) == nullptr) {
            char id[64] = {};
            identity.getUniqueID().Encode(id, sizeof id);
            MORVA_LOG(warning, "add-child-plugin: no plug-in type matches sub-type '"
                                   << FourCCToText(identity.getComponentSubType().Code()).c_str() << "', class id "
                                   << id << ", name \"" << identity.getShortName() << "\", vendor \""
                                   << identity.getVendorName() << "\" ("
                                   << static_cast<int>(GetChildPluginsTypeList().size()) << " types known)");
            return kNoMatchingPluginType;
        }
        cPluginSlot* slot = GetSlot(index);
        if (!slot->HasElement()) {
            // The new child starts from its own defaults.
            slot->GetStoredChunk().Clear();
            slot->ClearPrivateDataMap();
        }
        // No chunk is passed, so a child that replaces another does not take over its state.
        return AddChildPlugin(index, identity, nullptr);
    }
    if (name == "remove-child-plugin") {
        // withSlot reports just on the slot number and drops what the action returns. The captured
        // variable brings out RemoveChildPlugin's own code, such as kProcessThreadHeld.
        int32_t removed = 0;
        const int32_t rc = withSlot([&](uint32_t i) { removed = RemoveChildPlugin(i); });
        return rc != 0 ? rc : removed;
    }
    if (name == "move-child-plugin") {
        const YAML::Node src = command["src_slot"];
        const YAML::Node dst = command["dst_slot"];
        if (!src || !dst)
            return 0;
        const uint32_t from = ReadSlotNumber(src);
        const uint32_t to = ReadSlotNumber(dst);
        // The destination is a gap, so it may equal the slot count: in a rack of 8, dst_slot 8
        // moves the child to the end. MoveChildPlugin makes the same test, which is why its result
        // need not be looked at.
        if (!IsValidSlotIndex(from) || to > GetNumSlots())
            return kBadSlot;
        MoveChildPlugin(from, to);
        return 0;
    }
    // Enabling an enabled child changes nothing, and likewise for disabling below, so a sender may
    // repeat either command.
    if (name == "enable-child-plugin")
        return withSlot([&](uint32_t i) { EnableChildPlugin(i); });
    if (name == "disable-child-plugin")
        return withSlot([&](uint32_t i) { DisableChildPlugin(i); });
    if (name == "select-child-plugin")
        return withSlot([&](uint32_t i) { SelectSlot(i, true); });
    if (name == "hide-child-plugin")
        return withSlot([&](uint32_t i) { HideChildPlugin(i); });
    if (name == "copy-child-plugin")
        return withSlot([&](uint32_t i) { CopyChildPlugin(i, MCFixedString<255>(kClipboardFileName)); });
    if (name == "paste-child-plugin")
        return withSlot([&](uint32_t i) { PasteChildPlugin(i, MCFixedString<255>(kClipboardFileName)); });
    if (name == "bypass-child-plugin") {
        const YAML::Node statusNode = command["status"];
        // Unlike the commands that go through withSlot, a missing key is an error here.
        if (!slotNode || !statusNode)
            return kBadSlot;
        const uint32_t index = ReadSlotNumber(slotNode);
        MCFixedString<15> status(ReadText(statusNode).c_str());
        // Makes the comparison ignore case, so "Toggle" works like "toggle". The cast to unsigned
        // char is needed because tolower is undefined for negative values other than EOF, which a
        // plain char can hold.
        for (char* p = status.Buffer(); *p != '\0'; ++p)
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // Both values have been read by now, so an unreadable one answers kYAMLError even when the
        // slot is also out of range.
        if (!IsValidSlotIndex(index))
            return kBadSlot;
        if (status == "bypass")
            SetBypass(index, true);
        else if (status == "not-bypass")
            SetBypass(index, false);
        else if (status == "toggle")
            ToggleBypass(index);
        else
            return kBadSlot;
        return 0;
    }
    // The one command whose arguments sit in a nested mapping. A missing "input" is dealt with in
    // LoadPresetFromCommand.
    if (name == "load-preset-mainThread")
        return LoadPresetFromCommand(command["input"]);
    // An unknown command name does nothing and answers 0, the same as a command that was carried
    // out.
    return 0;
}

int32_t DynamicChainerBaseAlg::LoadPresetFromCommand(const YAML::Node& input)
{
    constexpr int32_t kNothingLoaded = -1;
    if (!input || !input.IsMap())
        return kNothingLoaded;
    // The reporter is valid while it points back at this algorithm.
    MCPluginRedisReporter* reporter = GetReporter();
    if (reporter == nullptr || reporter->get_alg() != this)
        return kNothingLoaded;
    Preset::CPresetsManager* presets = GetPresetsManager();
    if (presets == nullptr)
        return kNothingLoaded;

    int32_t result = kNothingLoaded;
    {
        // Held from setting the load source to the end of the load, so that the source set here
        // belongs to this load. The block releases it before the coefficients are sent below.
        mvThread::ThreadMutexLocker lock(GetPresetLoadMutex());
        const YAML::Node path = input["path"];
        const YAML::Node type = input["type"];
        const YAML::Node name = input["name"];
        // Children made or asked while the preset loads learn where it came from.
        if (path || (type && name)) {
            // The source carries the path when there is one, otherwise the preset name, in the
            // same preference as the load itself.
            Preset::CPresetInfo loading;
            loading.SetName(MCFixedString<127>(path ? ReadText(path).c_str() : ReadText(name).c_str()));
            SetPresetLoadSource(loading);
        }
        // A path wins when the command also has a type and a name. With neither form complete, the
        // result stays at kNothingLoaded.
        if (path) {
            result = presets->UserExternalPresetFile_Open(this, ReadText(path).c_str());
        } else if (type && name) {
            const std::string kind = ReadText(type);
            const std::string preset = ReadText(name);
            // A kind other than these two loads nothing and so counts as not loaded.
            if (kind == "FactoryPreset") {
                result = presets->LoadFactoryPresetToPluginByName(this, preset.c_str(), false);
            } else if (kind == "LoadedPreset") {
                // The list of external presets is emptied and read again before the lookup, so the
                // name is searched in a fresh list and not in one left from an earlier command.
                presets->ClearUserExternalPresets();
                presets->UserExternalPresetFile_LoadPresets(this);
                result = presets->LoadUserExternalPresetToPluginByName(this, preset.c_str());
            }
        }
    }
    if (result == 0) {
        // The child and rack values have changed with the preset, so the coefficients are computed
        // again and sent. A failed load skips this and leaves the windows' modified marks alone.
        SendAndFreeBuffers(UpdateDSPCoefs(true), 0, true);
        for (const std::string& gui : GetGUINames())
            if (CStandardGUI_X* view = GetGUIPtr(gui.c_str()))
                view->PresetModifiedReset(-1);
    }
    // Whatever the presets manager's reason, the command tells only loaded or not.
    return result == 0 ? 0 : kNothingLoaded;
}
