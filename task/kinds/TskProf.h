// CTskProf and CTskTgt: imaging tasks that add transmit-mode switching and their own control layouts to the task base, and detect nothing themselves.
#pragma once

#include <cstdint>

#include "task/framework/Task.h"
#include "vehicle/NdSelCB.h"

// A profile imaging task whose model origin lies half the range ahead of its receiver.
class CTskProf : public CTask {
    ORU_DECLARE_DYNCREATE(CTskProf)

public:
    // Transmit radius of the wide beam; 0 is the narrow beam.
    static constexpr float kWideRadius = 100.0f;

    CTskProf();
    ~CTskProf() override;

    int OnCreate() override;
    void SetupCtrls() override;
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;
    // Pose of slot 1's receiver now, the point half the range straight ahead of it, and the range;
    // 0 (outputs untouched) without a receiver or with a pose that is not finite.
    int GetMdlOrg(CMat& pose, CV3& origin, double& radius) override;

    // The ping's transmit radius follows WideBeam; the controls on WideBeam call it, loading does not.
    void SetWide();
    // The same for any task: kWideRadius when wide is non-zero, else 0, under the task's main mutex.
    static void ApplyWide(CTask& task, int32_t wide);

    CNdSelCB m_rxCombo, m_txCombo;
    int32_t WideBeam = 0; // 0 "Profile Imaging", 1 "Forward Looking"
};

// Two receivers and one transmitter on ping slot 1; its configuration controls are laid out when it is made.
class CTskTgt : public CTask {
    ORU_DECLARE_DYNCREATE(CTskTgt)

public:
    CTskTgt();
    ~CTskTgt() override;

    int OnCreate() override;
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;
    void SetWide();

    CNdSelCB m_rx1Combo, m_rx2Combo, m_txCombo;
    int32_t WideBeam = 0;
};
