#pragma once
// Meter laws: one meter of the chainer follows one or two meters of the child
// in one slot, optionally reshaped through a curve in dB (child dB in
// trg_real_values, chainer dB in src_real_values). src_param is the
// chainer meter's id.

#include "artist/MCArtistChainerLinkLaw.h"

class MCArtistChainerMeterLaw : public MCArtistChainerLinkLaw {
public:
    void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* parent) const override;
    void WriteToXML(pugi::xml_node parent) const override;
    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    void Clear() override;

    int32_t m_right_param = -1;  // from the older "right_prm" only; never written
    float m_position2_x = kNoPosition;
    float m_position2_y = kNoPosition;
    int32_t left_meter_index = -1;
    int32_t right_meter_index = -1;  // below 0: none
};

class MCArtistChainerMeterTable : public MCArtistChainerLinkLawTable {
public:
    int32_t RepairTargetControlNames(Report&) override { return 0; }
    const char* GetXMLElementName() const override { return "meter_laws_table"; }
    // A meter law's lists are dB curves, not values of the chainer's or the
    // child's controls: converting them through a control would rewrite the
    // curve, so the meter table keeps them as read.
    void UpdateStateValuesFromRealValues(Law&) override {}
    void UpdateRealValuesFromStateValues(Law&) override {}

    virtual void RemoveMeterLawsOfSourceParam(int32_t meter);
    // Takes the law; it replaces the laws of its meter.
    virtual void AddMeterLaw(std::unique_ptr<MCArtistChainerMeterLaw> law);
    virtual void SetLeftMeter(int32_t meter, int32_t childMeter, float x, float y);
    virtual void SetRightMeter(int32_t meter, int32_t childMeter, float x, float y);

    MCArtistChainerMeterLaw* FindMeterLawBySourceParam(int32_t meter);

protected:
    std::unique_ptr<Law> MakeLaw() const override { return std::make_unique<MCArtistChainerMeterLaw>(); }
};
