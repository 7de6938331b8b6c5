#pragma once
// ArtistChainerBaseAlg: the matrix chainer whose own controls drive the
// children's controls through link laws, whose meters follow the children's
// meters through meter laws and whose stepped controls load children's
// presets through preset laws. The three law tables are members; each is
// given this algorithm right after construction.

#include "artist/MCArtistChainerLinkLaw.h"
#include "artist/MCArtistChainerMeterLaw.h"
#include "artist/MCArtistChainerPresetLaw.h"
#include "chainer/MatrixChainerALG.h"

class ArtistChainerBaseAlg : public MatrixChainerALG {
public:
    static constexpr int32_t kLawLockBusy = -6;

    ArtistChainerBaseAlg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                         mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~ArtistChainerBaseAlg() override;

    virtual MCArtistChainerLinkLawTable& GetLinkLawTable() { return m_link_laws; }
    virtual MCArtistChainerMeterTable& GetMeterTable() { return m_meter_laws; }
    virtual MCArtistChainerPresetsTable& GetPresetsTable() { return m_preset_laws; }

    // Loads the chunk of the source control's state into the law's child;
    // with fullPass, then the link-law table's full pass.
    virtual void ApplyPresetLaw(MCArtistChainerPresetLaw& law, bool fullPass);
    // The linear value of one chainer meter; 0.0 without a law or a child.
    virtual double GetMeterLawValue(const MCArtistChainerMeterLaw* law);
    // Any thread. Only tries the law lock: kLawLockBusy (out untouched) when
    // another thread holds it; 0 otherwise, out set when the meter has a law.
    virtual int32_t ReadMeterByID(int32_t id, int32_t ignored, double& out);

protected:
    MCArtistChainerLinkLawTable m_link_laws;
    MCArtistChainerMeterTable m_meter_laws;
    MCArtistChainerPresetsTable m_preset_laws;
    // Set once the chainer's meters travel through the send and receive path.
    bool m_meters_read_through_send = false;
};
