// CLumOffline: the configuration page of the Advanced page when no live sonar runs (mode choice, sonar count, the application settings, the image filters).
#pragma once

#include "core/controls/OruWnd.h"
#include "program/pages/LumApplicationSettings.h"

class CEText;
class CTskLumaro;

class CLumOffline : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumOffline)

public:
    CLumOffline();
    ~CLumOffline() override;

    // "Task": the sonar task.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    // A loaded settings file and a changed sonar count.
    void OnInfoMsg(int id, void* p) override;
    // The bottom logo shows only where the controls leave it room.
    void LayoutWnd(int quiet) override;
    using COruWnd::LayoutWnd;

    // Callback of "Sonar Type": a confirmed change restarts the program in the chosen mode.
    void OnSonarTypeChanged();
    // Every synchronised view of a profiling or Q51 run draws its targets and no gates.
    static void ResetTaskWindowDraw();

    CTskLumaro* m_task = nullptr;
    int32_t m_selMode = 0;
    CEText* m_topLogo = nullptr; // owned by the page's catalogue
    CEText* m_bottomLogo = nullptr;
    CLumApplicationSettings m_appSettings;

protected:
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // LUMCFG_WM_FACTORY_DEFAULTS.
    void OnFactoryDefaults();

private:
    // SetupCtrls' steps.
    void AddSonarChoice();
};
