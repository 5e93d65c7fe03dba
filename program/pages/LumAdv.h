// CLumAdv: the engineering page of the Engineering page, bound to the sonar task and linked to the online configuration page.
#pragma once

#include "core/controls/OruWnd.h"
#include "platform/gui/GdiObject.h"

class CEBtn;
class CECtrl;
class CLumCfg;
class CTskLumaro;

class CLumAdv : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumAdv)

public:
    CLumAdv();
    ~CLumAdv() override;

    // "Task": the sonar task.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    // The task's screen-control list gives up this page's controls before they go.
    void ClearCtrls() override;
    // The sonar count, the image rate and the three acquisition counters.
    void OnInfoMsg(int id, void* p) override;

    // The online configuration page whose digitisation this page refreshes; the builder gives it,
    // null when the workspace has none.
    void SetCfg(CLumCfg* cfg) { m_cfg = cfg; }
    CLumCfg* Cfg() const { return m_cfg; }

    // Control callbacks.
    void OnScanRate();
    void OnChannelInhibit();
    void OnSetAllChannels();
    void OnClearAllChannels();
    void OnAmplitudeColour();
    void OnPhaseColour();

    // Category builders, each on wnd for task by the task's gain mode.
    static void AddGainCtrls(COruWnd* wnd, CTskLumaro* task);
    static void AddPostProcessingCtrls(COruWnd* wnd, CTskLumaro* task);
    static void AddBeamformCtrls(COruWnd* wnd, CTskLumaro* task);

    CTskLumaro* m_task = nullptr;
    int32_t m_validCount = 0;
    int32_t m_invalidCount = 0;

private:
    // SetupCtrls' steps.
    void AddHeading();
    void AddScanRateCtrls();
    void AddKel4Ctrls();
    void AddOptionCtrls();
    void AddChannelInhibitCtrls();
    void AddMultipleSonarCtrls();
    void AddDigitisationCtrls();
    // The channel handlers' common end: the change is counted under the channel lock, so that the
    // next ping sends the table once, however many changes came before it.
    void CountInhibitChange();
    void ReleaseScreenCtrls();
    void ShowCounts();
    void ChooseColour(uint32_t& colour, CBrush& brush, CEBtn* button, const char* caption);

    CLumCfg* m_cfg = nullptr;
    CECtrl* m_triggerText = nullptr;
    CECtrl* m_triggerCombo = nullptr;
    CECtrl* m_txText[4] = {};
    CEBtn* m_ampButton = nullptr;
    CEBtn* m_phaseButton = nullptr;
    CBrush m_ampBrush;
    CBrush m_phaseBrush;
    CECtrl* m_startGP = nullptr;
    CECtrl* m_endGP = nullptr;
};
