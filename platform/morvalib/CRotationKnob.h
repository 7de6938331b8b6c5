#pragma once
// CRotationKnob: the framework's rotation knob, drawn from a list of step
// images; the control's value picks the step. Derived knobs fill the image
// lists from their XML and choose the step in UpdatePointerSelf. Main thread.
//
// XML of the knob: attribute "ControlID" (the algorithm's control it shows),
// child "ControlRect"; everything else is the derived knob's.
//
// Gestures: a press of the first button inside the knob takes the gesture;
// dragging up turns the control up, kDragPixelsForRange pixels over its
// whole range from the state it had at the press. The wheel turns it by
// kWheelStepsForRange-th of its range per unit of vertical wheel delta
// (positive up), a control of states by one state per unit.

#include <cstdint>

#include <pugixml.hpp>

#include "platform/morvalib/MCBaseImage.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"

namespace mvMorvaV14_0_83_84 {

class cALGORITHM;
struct sCONTROL_PARAM;

namespace XML {
class CXMLElement;
}

// The parameter a control is registered for.
class MCParamRegistrationData {
public:
    MCParamRegistrationData(cALGORITHM* algorithm, int32_t control) noexcept
        : m_algorithm(algorithm), m_control(control)
    {}
    cALGORITHM* GetAlgorithm() const noexcept { return m_algorithm; }
    int32_t GetControlID() const noexcept { return m_control; }
    // The control's state in the active setup in thousandths of its range:
    // a continuous control's state, the states of a toggle spread evenly
    // over 0 to 1000. 0 without an algorithm or for a control it lacks.
    double GetValue() const noexcept;

private:
    cALGORITHM* m_algorithm;
    int32_t m_control;
};

class CRotationKnob : public MCGUIControl {
public:
    // Image flags.
    static constexpr uint32_t kImagesFromSequences = 4;
    static constexpr uint32_t kHasAlphaImages = 8;
    // Flag word bit: the selection bitmap is drawn over the step image.
    static constexpr uint64_t kSelectionAboveImage = uint64_t{1} << 33;
    static constexpr double kDragPixelsForRange = 200.0;
    static constexpr double kWheelStepsForRange = 100.0;

    // gui: the window the knob sits in (not owned; may be null).
    explicit CRotationKnob(CStandardGUI_X* gui);
    CRotationKnob(const CRotationKnob& other);
    CRotationKnob& operator=(const CRotationKnob&) = delete;
    ~CRotationKnob() override;

    // Reads "ControlID" and "ControlRect", then the derived knob's XML.
    int32_t ReadFromXMLWithAlg(const pugi::xml_node& node) override;
    int32_t ReadFromXMLWithAlg(const XML::CXMLElement* element);
    int32_t WriteToXMLWithAlg(pugi::xml_node node);
    int32_t WriteToXMLWithAlg(XML::CXMLElement* element);
    int32_t FinishCreate() override { return FinishCreateSelf(); }
    // Run when the control's value changed.
    void UpdatePointer() { UpdatePointerSelf(); }
    // The window runs it before each drawing.
    void UpdateFromParam() override { UpdatePointer(); }

    bool MouseDown(const MCEventData& event) override;
    void MouseDrag(const MCEventData& event) override;
    void MouseUp(const MCEventData& event) override;
    bool MouseWheel(const MCEventData& event) override;

    MCParamRegistrationData GetRegistrationData() const noexcept;
    int32_t GetControlID() const noexcept { return m_control_id; }
    void SetControlID(int32_t control) noexcept { m_control_id = control; }
    size_t GetCurrentStep() const noexcept { return m_current_step; }
    uint16_t GetAlternateFlag() const noexcept { return m_alternate_flag; }
    uint32_t GetImageFlags() const noexcept { return m_image_flags; }
    uint64_t GetStepCount() const noexcept { return m_step_count; }
    uint64_t GetFlagWord() const noexcept { return m_flag_word; }
    void SetFlagWord(uint64_t flags) noexcept { m_flag_word = flags; }
    bool IsSelected() const noexcept { return m_selected; }
    void SetSelected(bool selected) noexcept { m_selected = selected; }
    const MCBaseImageVector& GetStepImages() const noexcept { return m_step_images; }
    const MCBaseImageVector& GetAlphaImages() const noexcept { return m_alpha_images; }

    // The frame of selection drawn over the knob's area (at the frame's origin).
    int GetDrawInstructionsSelectionBitmap(mvGS::MCGraphicStreamBinaryWriter& writer);

protected:
    virtual int32_t FinishCreateSelf() { return 0; }
    virtual int32_t ReadFromXMLWithAlgSelf(const pugi::xml_node& /*node*/) { return 0; }
    virtual int32_t ReadFromXMLWithAlgSelf(const XML::CXMLElement* /*element*/) { return 0; }
    // The knob's own XML; a derived knob writes its part first and calls it.
    virtual int32_t WriteToXMLWithAlgSelf(pugi::xml_node node);
    virtual int32_t WriteToXMLWithAlgSelf(XML::CXMLElement* element);
    virtual void UpdatePointerSelf() {}

    CStandardGUI_X* m_gui;
    int32_t m_control_id = -1;
    MCBaseImageVector m_step_images;
    MCBaseImageVector m_alpha_images;
    size_t m_current_step = 0;
    uint16_t m_alternate_flag = 0;
    uint32_t m_image_flags = 0;
    uint64_t m_step_count = 0;
    uint64_t m_flag_word = 0;
    bool m_selected = false;

private:
    // The knob's control when the algorithm has it, else null.
    const sCONTROL_PARAM* Param() const noexcept;
    // Sets the control's state and shows it.
    void TurnTo(double state);

    bool m_tracking = false;
    int16_t m_press_y = 0;
    double m_press_state = 0.0;
};

}  // namespace mvMorvaV14_0_83_84
