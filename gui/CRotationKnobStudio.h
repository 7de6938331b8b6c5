#pragma once
// CRotationKnobStudio: the product's knob ("RotationKnobStudio"), drawn
// from a film strip: a first sequence of N0 images for its positions and an
// optional second one of N1 images that replaces the steps from the target
// step on while the control's graph data marks it. Main thread only.

#include <cstdint>

#include "platform/morvalib/CRotationKnob.h"

class CRotationKnobStudio : public mvMorvaV14_0_83_84::CRotationKnob {
public:
    explicit CRotationKnobStudio(mvMorvaV14_0_83_84::CStandardGUI_X* gui);
    CRotationKnobStudio(const CRotationKnobStudio& other);
    ~CRotationKnobStudio() override;

    uint64_t GetSequenceSteps(size_t sequence) const noexcept { return sequence < 2 ? m_steps[sequence] : 0; }
    uint64_t GetTargetStep() const noexcept { return m_target_step; }

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;

protected:
    int32_t FinishCreateSelf() override;
    int32_t ReadFromXMLWithAlgSelf(const pugi::xml_node& node) override;
    int32_t ReadFromXMLWithAlgSelf(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    int32_t WriteToXMLWithAlgSelf(pugi::xml_node node) override;
    int32_t WriteToXMLWithAlgSelf(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void UpdatePointerSelf() override;
    // Children other than "Image"; nothing in this knob.
    virtual void ReadOtherChild() {}

private:
    struct SequenceRead {
        int64_t steps = 0;
        bool hasTarget = false;
        int64_t target = 0;
    };
    // The images of both sequences from what was read; first ids come from
    // the sequence elements, counts are held so ids stay below 65535.
    template <typename Element>
    void BuildImages(const Element* sequences[2], const Element* alphas[2]);
    void TakeSequence(size_t sequence, const SequenceRead& read);

    uint64_t m_steps[2] = {0, 0};
    uint64_t m_target_step = 0;
};
