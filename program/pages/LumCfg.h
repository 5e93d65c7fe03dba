// CLumCfg: the online configuration page of the Advanced page (the sonar task's set-up, the hub window, pan and tilt, and the application settings).
#pragma once

#include <memory>

#include "core/controls/OruWnd.h"
#include "program/pages/LumApplicationSettings.h"

class CPanAndTilt;
class CTskLumaro;

class CLumCfg : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumCfg)

public:
    CLumCfg();
    ~CLumCfg() override;

    // The sonar task a "Task" option names, null when it names none; the other pages share it.
    static CTskLumaro* TaskNamed(const std::string& name);

    // "Task": the sonar task; "SerComm": the hub window; "PanTilt" (any value): a pan-and-tilt unit.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    void OnInfoMsg(int id, void* p) override;

    CTskLumaro* m_task = nullptr;
    COruWnd* m_hubWnd = nullptr;
    int32_t m_selMode = 0;
    int32_t m_online = 0;
    CLumApplicationSettings m_appSettings;
    std::unique_ptr<CPanAndTilt> m_panTilt;

public:
    // ---- page itself: settings, messages, lists, layout (LumCfg.cpp) ----
    // ---- end of LumCfg.cpp ----

    // ---- device network settings and forced addresses (LumCfgAddress.cpp) ----
    // ---- end of LumCfgAddress.cpp ----

    // ---- mode change, factory defaults and reboot rows (LumCfgMode.cpp) ----
    // ---- end of LumCfgMode.cpp ----

    // ---- sonar selection and equipment positions (LumCfgSonars.cpp) ----
    // ---- end of LumCfgSonars.cpp ----

    // ---- acquisition, output and sonar unit controls (LumCfgAcq.cpp) ----
    // ---- end of LumCfgAcq.cpp ----

    // ---- digitisation, gates and automatic bottom tracking (LumCfgDigitise.cpp) ----
    // ---- end of LumCfgDigitise.cpp ----

protected:
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // LUMCFG_WM_FACTORY_DEFAULTS.
    void OnFactoryDefaults();

private:
    // LumCfg.cpp steps.
    // end of LumCfg.cpp steps

    // LumCfgAddress.cpp steps.
    // end of LumCfgAddress.cpp steps

    // LumCfgMode.cpp steps.
    // end of LumCfgMode.cpp steps

    // LumCfgSonars.cpp steps.
    // end of LumCfgSonars.cpp steps

    // LumCfgAcq.cpp steps.
    // end of LumCfgAcq.cpp steps

    // LumCfgDigitise.cpp steps.
    // end of LumCfgDigitise.cpp steps
};
