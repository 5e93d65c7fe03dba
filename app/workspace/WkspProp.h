// CWkspProp: the application's versions, folders and global option switches.
#pragma once

#include "core/controls/OruWnd.h"

class CWkspProp : public COruWnd {
    ORU_DECLARE_DYNCREATE(CWkspProp)

public:
    void SetupCtrls() override;
};
