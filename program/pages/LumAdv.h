// CLumAdv: the engineering page of the Engineering page, bound to the sonar task and linked to the online configuration page.
#pragma once

#include "core/controls/OruWnd.h"

class CLumCfg;
class CTskLumaro;

class CLumAdv : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumAdv)

public:
    CLumAdv();
    ~CLumAdv() override;

    // "Task": the sonar task.
    void SetOption(const std::string& key, const std::string& value) override;

    // The online configuration page whose digitisation this page refreshes; the builder gives it,
    // null when the workspace has none.
    void SetCfg(CLumCfg* cfg) { m_cfg = cfg; }
    CLumCfg* Cfg() const { return m_cfg; }

    CTskLumaro* m_task = nullptr;
    int32_t m_validCount = 0;
    int32_t m_invalidCount = 0;

private:
    CLumCfg* m_cfg = nullptr;
};
