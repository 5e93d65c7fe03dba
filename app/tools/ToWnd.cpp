// CToWnd, CToTskSeq, CToTgMgr: tool kind and default names.
#include "app/tools/ToWnd.h"

ORU_IMPLEMENT_DYNCREATE(CToWnd, COruWnd)
ORU_IMPLEMENT_DYNCREATE(CToTskSeq, CToWnd)
ORU_IMPLEMENT_DYNCREATE(CToTgMgr, CToWnd)

CToWnd::CToWnd()
{
    // Set in the base constructor, so each derived tool has the kind before its own constructor
    // body runs.
    m_wndType = kWndKindTool;
}

// Delegates to the default constructor and reads nothing from the source.
CToWnd::CToWnd(const CToWnd&) : CToWnd() {}

CToWnd::~CToWnd() = default;

CToTskSeq::CToTskSeq()
{
    m_name = "Task Sequencer";
}

CToTgMgr::CToTgMgr()
{
    m_name = "Trigger Control";
}
