// CLumOffline: the configuration page of the Advanced page when no live sonar runs (mode choice, sonar count, the application settings).
#pragma once

#include "core/controls/OruWnd.h"
#include "program/pages/LumApplicationSettings.h"

class CTskLumaro;

class CLumOffline : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumOffline)

public:
    CLumOffline();
    ~CLumOffline() override;

    // "Task": the sonar task.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    void OnInfoMsg(int id, void* p) override;

    CTskLumaro* m_task = nullptr;
    int32_t m_selMode = 0;
    CLumApplicationSettings m_appSettings;

protected:
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // LUMCFG_WM_FACTORY_DEFAULTS.
    void OnFactoryDefaults();
};
