#pragma once
// The rack's host over a chainer: the rack's gestures become the chainer's
// slot actions, and its undo steps the chainer's. Reaches the chainer only
// through its virtual operations. A gesture that names a slot without a
// child changes nothing. Main thread only.

#include <string>

#include "gui/MCSlotsContainerData.h"

class CChainerSlotsContainerHost : public MISlotsContainerHost {
public:
    // chainer: not owned; it outlives the rack. gui: the window the chainer
    // shows its menus in.
    explicit CChainerSlotsContainerHost(DynamicChainerBaseAlg& chainer, const char* gui = "Primary")
        : m_chainer(chainer), m_gui(gui != nullptr ? gui : "")
    {}

    void ToggleBypass(uint32_t position) override;
    void OpenSlotMenu(uint32_t position) override;
    void OpenMenuAtPoint(int16_t x, int16_t y) override;
    void SelectSlot(uint32_t position, bool open, bool undo) override;
    cPluginSlot* GetSlotRecord(uint32_t position) override;
    int32_t MovePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target) override;
    void DuplicatePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target) override;
    void SetUndoStepName(const char* name) override { m_undo_name = name != nullptr ? name : ""; }
    void AddUndoStep(int32_t value, int32_t code) override;
    std::unique_ptr<MISlotsContainerHost> Clone(MCSlotsContainerData& data) override;

protected:
    DynamicChainerBaseAlg& Chainer() const noexcept { return m_chainer; }
    const char* GUIName() const noexcept { return m_gui.c_str(); }

private:
    // The slot at the position when it holds a child.
    bool HoldsChild(uint32_t position) const;

    DynamicChainerBaseAlg& m_chainer;
    std::string m_gui;
    std::string m_undo_name;
};
