#pragma once
// What the editor's graph and slot view ask of the editor algorithm. The
// editor implements both; the views find it by casting their algorithm
// (the graph) or are handed it (the slot view). Main thread only.

#include <cstdint>
#include <vector>

#include "framework/MCPoint2D.h"
#include "framework/MURect.h"

class cPluginSlot;

// The law in edit, as the link-law graph edits it.
class Artist2GraphEditor {
public:
    virtual ~Artist2GraphEditor() = default;

    // The point of the law in edit for a source and a target value, in the
    // 0..1000 square.
    virtual void GetLawPoint(double source, double target, double& x, double& y) = 0;
    virtual void StorePresetLawState(uint32_t state) = 0;
    virtual void ResetLawCurveInEdit() = 0;
    virtual void SetSourceRangeMin(double value) = 0;
    virtual void SetSourceRangeMax(double value) = 0;
    virtual void SetTargetRangeMin(double value) = 0;
    virtual void SetTargetRangeMax(double value) = 0;
    // Whether the product control shown in the graph is a toggle.
    virtual bool IsGraphSourceToggle() const = 0;

    // A vertex of the graph parameter, in the 0..1000 square; a locked one
    // keeps its x.
    struct Vertex {
        double x = 0.0;
        double y = 0.0;
        bool locked = false;
        bool deletable = true;
    };
    // The graph parameter's vertices in order of x; none without a law in edit.
    virtual std::vector<Vertex> GetVertices() const { return {}; }
    // A gesture of the graph changed the vertices: the editor takes them
    // into the law in edit.
    virtual void VerticesEdited(const std::vector<Vertex>& /*vertices*/) {}
};

// The slots, their wiring and the editor state, as the slot view shows and
// changes them.
class Artist2WiringEditor {
public:
    static constexpr int32_t kChainerOutputs = 9002;
    static constexpr int32_t kChainerInputs = -10;
    static constexpr int32_t kChainerSideChain = -11;

    virtual ~Artist2WiringEditor() = default;

    // The chainer's slots.
    virtual uint32_t GetNumSlots() const = 0;
    virtual cPluginSlot* GetSlot(uint32_t index) const = 0;
    // The slot of the summer of chainer output k; negative or past the slots
    // for none.
    virtual int32_t GetSlotIndexRelativeToSummer(uint32_t output) const = 0;
    virtual uint32_t GetNumChainerInputs() const = 0;
    virtual uint32_t GetNumChainerOutputs() const = 0;
    virtual uint32_t GetNumChainerSideChainInputs() const = 0;
    virtual int32_t GetSelectedSlotIndex() const = 0;
    virtual void SetSlotSelected(uint32_t index, bool select) = 0;
    virtual void ShowSlotGUI(uint32_t index, bool show) = 0;
    virtual void ShowSlotPopupMenu(uint32_t index) = 0;
    virtual void ShowPasteMenu() = 0;

    // The wiring. A refused connection shows its alert and changes nothing.
    virtual int32_t ConnectSlotPins(int32_t source, int32_t sourceChannel, int32_t target, int32_t targetInput,
                                    bool pairing) = 0;
    // target: a slot or kChainerOutputs; output: the chainer output for
    // kChainerOutputs.
    virtual int32_t DisconnectSlotInput(int32_t target, int32_t input, int32_t output) = 0;
    virtual int32_t InsertSlotIntoConnections(int32_t existing, int32_t inserted, bool before) = 0;
    // Input j of the summer of chainer output k: its source and channel.
    virtual bool GetSummerInput(uint32_t output, uint32_t input, int32_t& source, int32_t& channel) const = 0;

    // Editor state: the origin of the editor view, the graph mode and the
    // pairing control.
    virtual mvMorvaV14_0_83_84::MCPoint2D<float> GetEditorOrigin() const = 0;
    virtual void SetEditorOrigin(const mvMorvaV14_0_83_84::MCPoint2D<float>& origin) = 0;
    virtual int32_t GetGraphMode() const = 0;
    virtual double GetPairingControlValue() const = 0;

    // The secondary window: whether it shows a slot's own view, and where.
    virtual bool IsShowingSlotView() const = 0;
    virtual mvMorvaV14_0_83_84::MURect<short> GetEmbeddedViewRect() const = 0;
    // A block was dragged: its new centre.
    virtual void SlotBlockMoved(uint32_t index, const mvMorvaV14_0_83_84::MCPoint2D<float>& centre) = 0;
};
