// CToWnd: base of the tool windows, which do a job for the whole workspace rather than show a display;
// CToTskSeq and CToTgMgr, tools made by class name that carry only their default names.
#pragma once

#include "core/controls/OruWnd.h"

// The window kind by which the workspace tells a tool from a pane or a display.
constexpr int kWndKindTool = 2;

class CToWnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CToWnd)

public:
    CToWnd();
    // A copy is a fresh tool: a window's identity, children and list places cannot be shared.
    CToWnd(const CToWnd&);
    CToWnd& operator=(const CToWnd&) { return *this; }
    ~CToWnd() override;
};

class CToTskSeq : public CToWnd {
    ORU_DECLARE_DYNCREATE(CToTskSeq)

public:
    CToTskSeq();
};

class CToTgMgr : public CToWnd {
    ORU_DECLARE_DYNCREATE(CToTgMgr)

public:
    CToTgMgr();
};
