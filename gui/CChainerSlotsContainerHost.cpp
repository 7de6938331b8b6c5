// The rack's host over a chainer: bypass, menus, selection, moves and copies become the chainer's slot actions.

#include "gui/CChainerSlotsContainerHost.h"

#include "slots/cPluginSlot.h"

using namespace mvMorvaV14_0_83_84;

bool CChainerSlotsContainerHost::HoldsChild(uint32_t position) const
{
    if (!m_chainer.IsValidSlotIndex(position))
        return false;
    const cPluginSlot* slot = m_chainer.GetSlot(position);
    return slot != nullptr && slot->HasElement();
}

void CChainerSlotsContainerHost::ToggleBypass(uint32_t position)
{
    if (HoldsChild(position))
        m_chainer.ToggleBypass(position);
}

void CChainerSlotsContainerHost::OpenSlotMenu(uint32_t position)
{
    // A disabled slot keeps its menu: it is how its plug-in is removed.
    const cPluginSlot* slot = m_chainer.IsValidSlotIndex(position) ? m_chainer.GetSlot(position) : nullptr;
    if (HoldsChild(position) || (slot != nullptr && slot->IsDisabled()))
        m_chainer.ShowSlotPopupMenu(position, m_gui.c_str());
}

void CChainerSlotsContainerHost::OpenMenuAtPoint(int16_t /*x*/, int16_t /*y*/)
{
    // The chooser of the first free slot, at the mouse position.
    for (uint32_t i = 0; i < m_chainer.GetNumSlots(); ++i)
        if (const cPluginSlot* slot = m_chainer.GetSlot(i); slot != nullptr && !slot->HasElement()) {
            m_chainer.ShowPasteMenu(i, m_gui.c_str());
            return;
        }
}

void CChainerSlotsContainerHost::SelectSlot(uint32_t position, bool open, bool /*undo*/)
{
    if (!HoldsChild(position))
        return;
    m_chainer.SelectSlot(position, open);
    // The child's view is embedded at the chainer's next periodic pass, in
    // the window whose rack asked for it.
    if (open) {
        // A slot that names no window of this instance (or one that is
        // gone) is shown here.
        if (cPluginSlot* slot = m_chainer.GetSlot(position);
            slot != nullptr && m_chainer.GetGUIPtr(slot->WindowRecord(1).fScreen.c_str()) == nullptr)
            slot->SetFloatingWindowScreen(m_gui.c_str(), 1);
        m_chainer.ShowSlotGUI(position, true);
    }
}

cPluginSlot* CChainerSlotsContainerHost::GetSlotRecord(uint32_t position)
{
    return m_chainer.IsValidSlotIndex(position) ? m_chainer.GetSlot(position) : nullptr;
}

int32_t CChainerSlotsContainerHost::MovePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target)
{
    if (!HoldsChild(source.m_position) || target.m_position > m_chainer.GetNumSlots())
        return DynamicChainerBaseAlg::kBadSlot;
    return m_chainer.MoveChildPlugin(source.m_position, target.m_position);
}

void CChainerSlotsContainerHost::DuplicatePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target)
{
    if (!HoldsChild(source.m_position) || !m_chainer.IsValidSlotIndex(target.m_position))
        return;
    const MCFixedString<255> file(DynamicChainerBaseAlg::kInternalClipboardFileName);
    m_chainer.CopyChildPlugin(source.m_position, file);
    // The copy goes in before the slot now at the target.
    if (m_chainer.MakeRoomAtSlot(target.m_position, m_chainer.GetLastSlotIndex()) != 0)
        return;
    m_chainer.PasteChildPlugin(target.m_position, file);
}

void CChainerSlotsContainerHost::AddUndoStep(int32_t /*value*/, int32_t code)
{
    m_chainer.SetUndoStepName(MCFixedString<63>(m_undo_name.c_str()), code);
}

std::unique_ptr<MISlotsContainerHost> CChainerSlotsContainerHost::Clone(MCSlotsContainerData& /*data*/)
{
    return std::make_unique<CChainerSlotsContainerHost>(m_chainer, m_gui.c_str());
}
