// The product's window: its fixed rack host, the head-tracker preference in its plug-in
// menu, the children's windows opened on activation, and the idle call before drawing.

#include "product/CCorvane3GUI.h"

#include <string>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CChainerSlotsContainerHost.h"
#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/MCTesselClient.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = PluginViewManager;

namespace {

constexpr const char* kGetMethod = "jedis.get";
constexpr const char* kSetMethod = "jedis.set";
// The reader compares with this exact text, so "on" or "1" in the store count as off.
constexpr const char* kOn = "ON";
constexpr const char* kOff = "OFF";
constexpr const char* kSeparatorText = "Separator";
constexpr MCRGBAColor kBackground{24, 26, 31, 255};

// The chainer's rack host without the gestures that move children between
// slots: selecting, the menus and bypass stay.
class CFixedSlotsHost final : public CChainerSlotsContainerHost {
public:
    using CChainerSlotsContainerHost::CChainerSlotsContainerHost;

    // Refusing the drag here keeps a slot move from starting with the mouse; MovePlugin and
    // DuplicatePlugin below cover the calls that would carry one out.
    bool CanStartDrag(const MCEventData& /*event*/) override { return false; }
    int32_t MovePlugin(const MCSlotsDropRecord& /*source*/, const MCSlotsDropRecord& /*target*/) override
    {
        // Reports a bad slot without touching either record, so the caller sees a failed move.
        return DynamicChainerBaseAlg::kBadSlot;
    }
    void DuplicatePlugin(const MCSlotsDropRecord& /*source*/, const MCSlotsDropRecord& /*target*/) override {}
    std::unique_ptr<MISlotsContainerHost> Clone(MCSlotsContainerData& /*data*/) override
    {
        // The copy has to be of this class too, or the rack made from it would lose the overrides
        // above. It shares the same chainer and GUI name.
        return std::make_unique<CFixedSlotsHost>(Chainer(), GUIName());
    }
};

}  // namespace

// Works as a chain of checks in which each failure means off. A reply of {"results": ["ON"]} gives
// true; {"results": []}, a number in place of the text or a reply without "results" gives false.
bool IsTrackerAutoLaunchOn()
{
    try {
        Tessel::MCTesselClient& client = Tessel::MCTesselClient::GetMLSClient();
        if (!client.is_connected())
            return false;
        Tessel::MCRequestAndResponse request(kGetMethod);
        request.Request()["args"] = nlohmann::json::array({CCorvane3GUI::kTrackerKey});
        // Both the send itself and the error code held by the request must be zero before the
        // reply is looked at.
        if (client.send_and_recv(request) != 0 || request.GetErrorCode() != 0)
            return false;
        // Only compared: whatever the service holds is never used as anything else.
        const nlohmann::json& reply = request.Response();
        if (!reply.is_object() || !reply.contains("results"))
            return false;
        const nlohmann::json& results = reply["results"];
        if (!results.is_array() || results.empty() || !results[0].is_string())
            return false;
        // get_ref throws if the value is not a string, so the is_string test above has to come
        // first.
        return results[0].get_ref<const std::string&>() == kOn;
    } catch (...) {
        MORVA_LOG(warning, "tracker auto-launch setting not read: unknown exception");
        return false;
    }
}

// Reads the stored value first and sends the opposite as args [key, text]. A read that fails
// counts as off, so "ON" is sent in that case.
void ToggleTrackerAutoLaunch()
{
    try {
        Tessel::MCRequestAndResponse request(kSetMethod);
        nlohmann::json args = nlohmann::json::array({CCorvane3GUI::kTrackerKey});
        args.push_back(IsTrackerAutoLaunchOn() ? kOff : kOn);
        request.Request()["args"] = std::move(args);
        Tessel::MCTesselClient::GetMLSClient().send_and_ignore_recv(request);
    } catch (...) {
        MORVA_LOG(error, "tracker auto-launch setting not changed: unknown exception");
        // Fire and forget: the next read shows what the service holds.
    }
}

CCorvane3GUI::CCorvane3GUI(MTResContainerType* resources, const char* name) : Artist_Editor2GUI(resources, name) {}

CCorvane3GUI::~CCorvane3GUI() = default;

void CCorvane3GUI::ActivateWindow(MSPluginView* view)
{
    // The base class activates this window before the children are asked to open theirs.
    Artist_Editor2GUI::ActivateWindow(view);
    // With an algorithm of another class the activation ends with what the base did.
    auto* alg = dynamic_cast<MatrixChainerALG*>(GetAlgorithm());
    if (alg == nullptr)
        return;
    CStandardGUI_X* primary = alg->GetGUIPtr("Primary");
    MSPluginView* primaryView = primary != nullptr ? primary->GetPluginView() : nullptr;
    // Slots that are not valid or hold no element are passed over. The view handed on is null when
    // there is no GUI named "Primary".
    for (uint32_t i = 0; i < alg->GetNumSlots(); ++i)
        if (cPluginSlot* slot = alg->GetSlotIfValid(i); slot != nullptr && slot->GetElement() != nullptr)
            slot->GetElement()->OpenWindow(primaryView, 0);
}

void CCorvane3GUI::AddPluginSpecificMenuItems(pvm::MCPopupMenu* menu)
{
    // One item object serves for both entries; AddMenuItem is called for each before the object is
    // changed.
    pvm::MCMenuItemInfo item;
    item.Reset();
    item.m_text = kSeparatorText;
    item.m_flags |= pvm::kMenuItemSeparator;
    pvm::AddMenuItem(menu, item);
    // Clears the separator flag, which would otherwise carry over to the command entry.
    item.Reset();
    item.m_text = kTrackerMenuText;
    item.SetUserData(kTrackerCommandId);
    // The check mark is worked out from the service each time the menu is built, so a change made
    // elsewhere shows at the next opening.
    if (IsTrackerAutoLaunchOn())
        item.m_flags |= pvm::kMenuItemChecked;
    else
        item.m_flags &= ~static_cast<uint32_t>(pvm::kMenuItemChecked);
    pvm::AddMenuItem(menu, item);
    // The base class adds its entries last, which puts them below the two made here.
    Artist_Editor2GUI::AddPluginSpecificMenuItems(menu);
}

int32_t CCorvane3GUI::HandlePluginSpecificMenuItem(int32_t commandId)
{
    // The id is the one AddPluginSpecificMenuItems stored as user data. Other ids belong to the
    // base class.
    if (commandId == kTrackerCommandId) {
        ToggleTrackerAutoLaunch();
        return 0;
    }
    return Artist_Editor2GUI::HandlePluginSpecificMenuItem(commandId);
}

std::unique_ptr<MISlotsContainerHost> CCorvane3GUI::CreateSlotsRackHost(DynamicChainerBaseAlg& chainer)
{
    return std::make_unique<CFixedSlotsHost>(chainer, GetName().c_str());
}

int CCorvane3GUI::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The link law of control 57 names the child: with trg_slot_id 3, slot 3 gets the idle call. A
    // missing law, a negative slot or an empty slot just skips it, and drawing goes on.
    if (auto* alg = dynamic_cast<ArtistChainerBaseAlg*>(GetAlgorithm()))
        if (const MCArtistChainerLinkLaw* law = alg->GetLinkLawTable().FindLawBySourceParam(kIdleSourceControl))
            if (law->trg_slot_id >= 0)
                if (cPluginSlot* slot = alg->GetSlotIfValid(static_cast<uint32_t>(law->trg_slot_id));
                    slot != nullptr && slot->GetElement() != nullptr)
                    slot->GetElement()->DoIdleAlg();
    // The window's own background under the rack, the child's view and the knobs.
    MURect<short> view;
    CStandardGUI_X::GetViewRect(&view);
    // The fill goes in before the base's instructions so that it lies beneath them. A non-zero
    // code ends the drawing here and is passed to the caller.
    if (const int r = writer.FillRect(view, kBackground); r != 0)
        return r;
    // Named explicitly, so an override in Artist_Editor2GUI would not be run.
    return MCDynamicChainerGUI::GetDrawInstructions(writer);
}
