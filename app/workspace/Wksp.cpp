// The workspace frame: creation of its areas and extra frames, layout, bar drags, persistence and the
// orderly close of the program.
#include "app/workspace/Wksp.h"

#include "app/workspace/WkspTool.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/display/MdlPos.h"
#include "core/settings/ESet.h"
#include "core/time/TmSync.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/Caption.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/gui/EventPump.h"

#include <utility>

// ---------------------------------------------------------------- CAuxFrame

bool CAuxFrame::CreateFrame(const char* title, const CRect& rect)
{
    if (!CreateEx(0, nullptr, title, WS_OVERLAPPED | WS_CLIPCHILDREN, rect, nullptr, 0))
        return false;
    Gui::SetCaptionless(this, true);
    return true;
}

// ---------------------------------------------------------------- CWksp

CWksp::CWksp(std::function<void()> saveSettings)
    : m_aux2(new CAuxFrame), m_aux(new CAuxFrame), m_saveSettings(std::move(saveSettings))
{
    m_dsp.m_link = &m_auxDsp;
    // Both displays have a page index: the second saves its settings under a name of its own.
    m_auxDsp.m_pgInd.m_saveAs = "Aux Page Index";
}

CWksp::~CWksp()
{
    // The acquisition thread would otherwise go on reading the speed of sound, the task and the
    // vehicle while the areas free them.
    StopWorkers();
    // The windows first (the extra frames' with the frame's own), so nothing is deleted under a live
    // native window.
    DestroyWindow();
    delete m_aux2Wnd;
    delete m_aux;
    delete m_aux2;
    delete m_toolbar;
}

void CWksp::SetToolbar(CWkspTool* toolbar)
{
    m_toolbar = toolbar;
    if (toolbar)
        toolbar->SetOwner(this);
}

bool CWksp::CreateFrame(const char* title)
{
    // No minimise or maximise boxes: the page indicator carries the window buttons.
    const uint32_t style = WS_OVERLAPPED | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (!CreateEx(0, Oru::wndClass.c_str(), title, style, CRect(0, 0, kInitW, kInitH), nullptr, 0))
        return false;
    Gui::SetCaptionless(this, true);
    return true;
}

int CWksp::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    const char* cls = Oru::wndClass.c_str();
    const uint32_t hidden = WS_CHILD | WS_CLIPCHILDREN;
    const CRect provisional(0, 0, 100, 100);
    m_mgr.CreateEx(0, cls, "Manager", hidden, provisional, this, kIdManager);
    m_output.CreateEx(0, cls, "Output", hidden, provisional, this, kIdOutput);
    m_dsp.CreateEx(0, cls, "Displays", hidden, provisional, this, kIdDisplays);
    m_tools.CreateEx(0, cls, "Tools", hidden, provisional, this, kIdTools);
    if (m_toolbar)
        m_toolbar->CreateEx(0, cls, "Toolbar", hidden, provisional, this, kIdToolbar);

    CRect home;
    GetWindowRect(&home);
    m_aux->CreateFrame("Aux Display", home);
    if (m_aux->GetSafeHwnd())
        m_auxDsp.CreateEx(0, cls, "Aux", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, provisional, m_aux, kIdAuxDisplay);
    m_aux2->CreateFrame("Aux Display (2)", home);
    if (m_aux2Wnd && m_aux2->GetSafeHwnd())
        m_aux2Wnd->CreateEx(0, cls, "Aux2", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, provisional, m_aux2, kIdAux2);

    m_aux->UpdateWindow();
    m_auxDsp.SelectPage(m_auxDsp.CurrentPos(), 1);
    m_aux2->UpdateWindow();

    // Shown now; the first layout hides what is switched off.
    m_mgr.ShowWindow(SW_SHOW);
    m_output.ShowWindow(SW_SHOW);
    m_dsp.ShowWindow(SW_SHOW);
    m_tools.ShowWindow(SW_SHOW);
    if (m_toolbar)
        m_toolbar->ShowWindow(SW_SHOW);
    return 0;
}

void CWksp::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RepositionBars();
}

void CWksp::ShowIf(CWnd& w, int shown)
{
    const bool is = (w.GetStyle() & WS_VISIBLE) != 0;
    if (is != (shown != 0))
        w.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CWksp::Place(CWnd& w, const CRect& r, int shown)
{
    if (!w.GetSafeHwnd())
        return;
    w.MoveWindow(r);
    ShowIf(w, shown);
}

void CWksp::RepositionBars()
{
    if (!GetSafeHwnd())
        return;
    CRect c;
    GetClientRect(&c);
    const int W = c.Width(), H = c.Height();
    const int top = Top(), out = OutputBand();

    Place(m_mgr, CRect(0, top, mgrX, H - out), mgrVis);
    Place(m_output, CRect(0, H - outputY, W, H), outputVis);
    const int left = mgrVis ? mgrX + s_sBar : 0;
    const int right = toolsVis ? toolsX + s_sBar : 0;
    Place(m_dsp, CRect(left, top, W - right, H - out), 1);
    if (m_toolbar && m_toolbar->GetSafeHwnd())
        m_toolbar->MoveWindow(CRect(0, 0, W, top));
    Place(m_tools, CRect(W - toolsX, top, W, H - out), toolsVis);

    // The extra frames stand on the monitor to the right of the main window, one above the other when
    // both are shown.
    CRect screen;
    GetWindowRect(&screen);
    screen.OffsetRect(screen.Width(), 0);
    CRect auxR = screen, aux2R = screen;
    if (auxVis && aux2Vis) {
        auxR.bottom = screen.bottom / 2;
        aux2R.top = auxR.bottom + 1;
    }
    if (m_aux->GetSafeHwnd()) {
        m_aux->MoveWindow(auxR);
        CRect ac;
        m_aux->GetClientRect(&ac);
        if (m_auxDsp.GetSafeHwnd())
            m_auxDsp.MoveWindow(ac);
        ShowIf(*m_aux, auxVis);
    }
    if (m_aux2->GetSafeHwnd()) {
        m_aux2->MoveWindow(aux2R);
        CRect ac;
        m_aux2->GetClientRect(&ac);
        if (m_aux2Wnd && m_aux2Wnd->GetSafeHwnd())
            m_aux2Wnd->MoveWindow(ac);
        ShowIf(*m_aux2, aux2Vis);
    }
    Invalidate();
}

bool CWksp::OnEraseBkgnd(CDC*)
{
    return true;
}

void CWksp::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    const int W = c.Width(), H = c.Height();
    const int top = Top(), out = OutputBand();
    const int yb = top - 1, ye = H - out + 1;
    CPen* oldPen = dc.SelectObject(&Oru::darkL);
    CBrush* oldBrush = dc.SelectObject(&Oru::backB);
    if (mgrVis)
        dc.Rectangle(mgrX, yb, mgrX + s_sBar, ye);
    if (toolsVis)
        dc.Rectangle(W - toolsX - s_sBar, yb, W - toolsX, ye);
    if (outputVis)
        dc.Rectangle(-1, H - out, W + 1, H - out + s_sBar);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

int CWksp::HitTest(CPoint p)
{
    CRect c;
    GetClientRect(&c);
    const int W = c.Width(), H = c.Height();
    if (p.y <= Top())
        return BAR_NONE;
    if (outputVis && p.y >= H - outputY - s_sBar)
        return p.y <= H - outputY ? BAR_OUTPUT : BAR_NONE;
    if (mgrVis && mgrX <= p.x && p.x <= mgrX + s_sBar)
        return BAR_MANAGER;
    if (toolsVis && W - toolsX - s_sBar <= p.x && p.x <= W - toolsX)
        return BAR_TOOLS;
    return BAR_NONE;
}

void CWksp::SetTrackCursor(int bar)
{
    if (bar == BAR_MANAGER || bar == BAR_TOOLS)
        ::SetCursor(LoadCursorById(kCursorSizeWE));
    else if (bar == BAR_OUTPUT)
        ::SetCursor(LoadCursorById(kCursorSizeNS));
}

void CWksp::OnLButtonDown(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDown(flags, p);
    m_drag = HitTest(p);
    if (m_drag == BAR_NONE)
        return;
    SetTrackCursor(m_drag);
    SetCapture();
}

void CWksp::OnMouseMove(uint32_t flags, CPoint p)
{
    (void)flags;
    if (m_drag == BAR_NONE) {
        SetTrackCursor(HitTest(p));
        return;
    }
    SetTrackCursor(m_drag);
    CRect c;
    GetClientRect(&c);
    const int W = c.Width(), H = c.Height();
    // A point outside a bar's limits leaves its size alone, so no area can be dragged shut.
    switch (m_drag) {
    case BAR_MANAGER:
        if (11 <= p.x && p.x < W - toolsX - 22)
            mgrX = p.x - 2;
        break;
    case BAR_TOOLS:
        if (mgrX + 22 < p.x && p.x < W - 10)
            toolsX = W - p.x - 2;
        break;
    case BAR_OUTPUT:
        if (Top() + 22 < p.y && p.y < H - 10)
            outputY = H - p.y - 2;
        break;
    }
    RepositionBars();
}

void CWksp::OnLButtonUp(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonUp(flags, p);
    if (m_drag == BAR_NONE)
        return;
    m_drag = BAR_NONE;
    ReleaseCapture();
}

void CWksp::OpenAlarmData()
{
    if (!outputVis) {
        outputVis = 1;
        RepositionBars();
    }
    for (COruPtr* pos = m_output.GetHeadPos(); pos; pos = pos->next)
        if (m_output.GetAt(pos)->m_name == "Alarms") {
            m_output.SelectPage(pos);
            return;
        }
}

void CWksp::SaveSet(CESet& set)
{
    CESetObj* obj = set.AddCol("Workspace")->AddObj("Settings", "No Data");
    Settings(*obj);
    set.AddCol("Windows");
}

void CWksp::LoadSet(CESet& set)
{
    CESetCol* col = set.GetCol("Workspace");
    CESetObj* obj = col ? col->GetObj("Settings") : nullptr;
    if (obj)
        Settings(*obj);
}

void CWksp::Settings(CESetObj& obj)
{
    int page = m_dsp.CurrentPos() ? m_dsp.GetIndex(m_dsp.CurrentPos()) : -1;
    int auxPg = m_auxDsp.CurrentPos() ? m_auxDsp.GetIndex(m_auxDsp.CurrentPos()) : -1;
    int outputPg = m_output.SelPos() ? m_output.GetIndex(m_output.SelPos()) : -1;
    obj.Item("AuxVis", auxVis);
    obj.Item("Aux2Vis", aux2Vis);
    obj.Item("ToolsVis", toolsVis);
    obj.Item("MgrVis", mgrVis);
    obj.Item("OutputVis", outputVis);
    obj.Item("OutputY", outputY, 0, kMostArea);
    obj.Item("MgrX", mgrX, 0, kMostArea);
    obj.Item("ToolsX", toolsX, 0, kMostArea);
    obj.Item("Page", page);
    obj.Item("AuxPg", auxPg);
    obj.Item("OutputPg", outputPg);
    if (!obj.IsLoading())
        return;

    const bool open = m_dsp.GetSafeHwnd() != nullptr;
    if (open && m_dsp.CurrentPage())
        m_dsp.CurrentPage()->ClosePage();
    // A saved index that no longer matches the pages opens the first page.
    COruPtr* cur = firstPage ? nullptr : m_dsp.FindIndex(page);
    m_dsp.SetCurrentPos(cur ? cur : m_dsp.GetHeadPos());
    m_auxDsp.SetCurrentPos(m_auxDsp.FindIndex(auxPg));
    m_output.SetSelPos(m_output.FindIndex(outputPg));
    if (open && m_dsp.CurrentPage()) {
        m_dsp.CurrentPage()->OpenPage();
        m_dsp.InvalidateIndicator();
    }
}

void CWksp::StopWorkers()
{
    if (m_workersStopped)
        return;
    m_workersStopped = true;
    COruWnd::InfoMsg(ORUMSG_CLOSING, nullptr);
}

void CWksp::OnClose()
{
    // Before any list goes.
    StopWorkers();
    TmSync::Exit();
    if (m_saveSettings)
        m_saveSettings();
    // From here on no broadcast reaches any window; the windows themselves stay.
    COruWnd::s_trigRx.RemoveAll();
    COruWnd::s_infoRx.RemoveAll();
    COruWnd::s_dataRx.RemoveAll();
    COruWnd::s_pollRx.RemoveAll();
    COruWnd::s_snsrRx.RemoveAll();
    CTgtImg::CleanupStatic();
    CMdlPos::s_mdlPos.RemoveAll();
    Oru::oruClosing = 1;
    // The system data panel is a window of its own: it would stay on screen after the frame.
    if (m_toolbar && m_toolbar->m_panelShown && m_toolbar->m_panel.GetSafeHwnd())
        m_toolbar->m_panel.ShowWindow(SW_HIDE);
    CWnd::OnClose();
}

void CWksp::OnDestroy()
{
    // The extra frames are the frame's, though not its children: they go with it rather than outlive
    // the event loop.
    m_aux2->DestroyWindow();
    m_aux->DestroyWindow();
    // The program's run ends with its main window.
    if (Gui::GetMainWnd() == this)
        Gui::PostQuit(0);
    CWnd::OnDestroy();
}
