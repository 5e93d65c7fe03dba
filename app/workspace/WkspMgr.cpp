// CWkspMgr, CMgrGrp, CMgrTab: groups and tabs of the side areas, their layout, drawing, clicks and settings.
#include "app/workspace/WkspMgr.h"

#include "app/base/SharedBitmaps.h"
#include "app/workspace/Pane.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "platform/gui/DC.h"

namespace {
// Label geometry of a tab's header: where the first label starts, the advance past a label's text,
// and the part of a label that takes clicks.
constexpr int kLabelX0 = 14;
constexpr int kLabelAdvance = 20;
// Measured from a label's x0, the right end past its text width. With a 50 pixel text the first
// label takes x 21 to 89 and the next, whose x0 is 84, takes from 91, so neighbours never claim
// the same pixel.
constexpr int kHitLeft = 7, kHitRight = 25;
// Only a rectangle to create windows with: they start hidden, and Layout gives them their real
// place before showing them.
const CRect kProvisional(0, 0, 100, 100);
// The tab face bitmaps: left and right ends kept, the middle stretched under the label; red is clear.
constexpr int kFaceEnd = 5, kFaceMid = 4;
constexpr COLORREF kFaceKey = 0x0000ff;

// Copies src's (sx, sy, sw, sh) to dst's (x, y, w, h), nearest pixel, leaving the key colour's pixels
// out. Labels are a few hundred pixels, so going pixel by pixel costs nothing worth a raster operation.
void KeyedCopy(CDC* dst, int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Whole-number scaling: 4 source columns stretched to 64 repeat 16 times each, so i =
            // 20 reads column 1.
            const COLORREF c = src->GetPixel(sx + i * sw / w, sy + j * sh / h);
            if (c != kFaceKey && c != CLR_INVALID)
                dst->SetPixel(x + i, y + j, c);
        }
}

// A label's background from a tab face: both ends as they are, the middle stretched to the text.
void TabFace(CDC* dc, CDC* face, int x0, int w, int h)
{
    // The three parts join without a gap: x0 + 4 to x0 + 8, x0 + 9 to x0 + w + 22, then five more
    // pixels. The last is x0 + w + 27, while the next label's face starts at x0 + w + 24, so
    // neighbouring faces overlap by four pixels and the drawing order decides which lies on top.
    KeyedCopy(dc, x0 + 4, 1, kFaceEnd, h, face, 0, 0, kFaceEnd, h);
    KeyedCopy(dc, x0 + 9, 1, w + 14, h, face, kFaceEnd, 0, kFaceMid, h);
    KeyedCopy(dc, x0 + w + 23, 1, kFaceEnd, h, face, kFaceEnd + kFaceMid, 0, kFaceEnd, h);
}
} // namespace

// ---- group ----

CMgrGrp::~CMgrGrp()
{
    while (CMgrTab* t = RemoveHead())
        delete t;
}

CMgrTab* CMgrGrp::GetTab(const std::string& name)
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CMgrTab* t = GetNext(pos);
        if (t->m_name == name)
            return t;
    }
    auto* t = new CMgrTab;
    t->m_name = name;
    // The tab takes its manager's name as its caption; its own settings (open, chosen) go under another.
    t->m_saveAs = name + " Tab";
    AddTail(t);
    return t;
}

// A tab's place depends on the heights above it: with a 100 high window open in the first tab, the
// second header goes to y = 120. Windows not yet created still count in the sum.
void CMgrGrp::Layout(int width)
{
    int y = 0;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CMgrTab* tab = GetNext(pos);
        if (tab->GetSafeHwnd()) {
            tab->MoveWindow(0, y, width, CMgrTab::s_tabY);
            tab->ShowWindow(SW_SHOW);
            tab->Invalidate(false);
        }
        y += CMgrTab::s_tabY;
        COruWnd* sel = tab->GetSelWnd();
        if (tab->Expanded() && sel) {
            const int h = sel->GetMgrY();
            if (sel->GetSafeHwnd()) {
                sel->MoveWindow(0, y, width, h);
                sel->ShowWindow(SW_SHOW);
                sel->UpdateCtrls();
                sel->Invalidate(false);
            }
            y += h;
            // Loading settings changes the selection without SelectWnd, so the windows not
            // selected are hidden here too.
            for (COruPtr* w = tab->GetHeadPos(); w; w = w->next)
                if (w != tab->SelPos() && tab->GetAt(w)->GetSafeHwnd())
                    tab->GetAt(w)->ShowWindow(SW_HIDE);
        } else {
            tab->HideAll();
        }
    }
}

// ---- tab ----

CMgrTab::CMgrTab()
{
    s_infoRx.AddTail(this);
}

CMgrTab::~CMgrTab()
{
    Unlink();
}

void CMgrTab::HideAll()
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* w = GetNext(pos);
        if (w->GetSafeHwnd())
            w->ShowWindow(SW_HIDE);
    }
}

// Leaves the layout to the caller, since the new window may ask for another height. On a collapsed
// tab the window shown here is hidden again by that layout.
void CMgrTab::SelectWnd(COruPtr* pos)
{
    HideAll();
    m_sel = pos;
    if (COruWnd* w = GetAt(pos); w && w->GetSafeHwnd()) {
        w->ShowWindow(SW_SHOW);
        w->UpdateCtrls();
        w->Invalidate(false);
    }
}

// Settles the default choice on first use and keeps it in m_sel, which Draw and the click handlers
// read directly. A tab without windows keeps a null m_sel.
COruWnd* CMgrTab::GetSelWnd()
{
    if (!m_sel)
        m_sel = GetHeadPos();
    return GetAt(m_sel);
}

int CMgrTab::GetHeight()
{
    COruWnd* w = GetSelWnd();
    return w ? w->GetMgrY() : 0;
}

// Measures in the font Draw writes labels with, so clicks and drawing agree, and puts the caller's
// font back.
int CMgrTab::LabelW(CDC* dc, COruWnd* w)
{
    CFont* old = dc->SelectObject(&Oru::normalF);
    const int cx = dc->GetTextExtent(w->m_name).cx;
    dc->SelectObject(old);
    return cx;
}

// Walks the labels with the same start and advance as Draw; the two have to change together.
COruPtr* CMgrTab::HitTest(CPoint p)
{
    CDC* dc = GetDC();
    if (!dc)
        return nullptr;
    COruPtr* hit = nullptr;
    int x0 = kLabelX0;
    for (COruPtr* pos = GetHeadPos(); pos && !hit; pos = pos->next) {
        const int w = LabelW(dc, GetAt(pos));
        if (p.x >= x0 + kHitLeft && p.x <= x0 + w + kHitRight)
            hit = pos;
        x0 += w + kLabelAdvance;
    }
    ReleaseDC(dc);
    return hit;
}

void CMgrTab::ToggleExpanded()
{
    m_expanded = !m_expanded;
}

// Posted rather than sent, so the area moves this tab only after the mouse handler has returned;
// CWkspMgr::WindowProc turns the message into OnSized.
void CMgrTab::PostSized()
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(ORUWM_LAYOUT);
}

void CMgrTab::OnLButtonDown(uint32_t, CPoint p)
{
    if (p.x >= kArrowX0 && p.x < kArrowX1) {
        ToggleExpanded();
        Invalidate(false);
        PostSized();
        return;
    }
    COruPtr* hit = HitTest(p);
    if (hit && hit != m_sel) {
        SelectWnd(hit);
        Invalidate(false);
        PostSized();
    }
}

// The first press has already gone through OnLButtonDown and selected the label under it, so a
// double click on a label normally finds it selected and expands or collapses the tab.
void CMgrTab::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    COruPtr* hit = HitTest(p);
    if (hit && hit != m_sel)
        SelectWnd(hit);
    else
        ToggleExpanded();
    Invalidate(false);
    PostSized();
    OnLButtonDown(flags, p);
}

// p must be the window's COruWnd address, as it is compared with the list's pointer. Other
// windows' highlights need no repaint: only the selected label has a highlighted face.
void CMgrTab::OnInfoMsg(int id, void* p)
{
    if (id == ORUMSG_HIGHLIGHT && p && p == GetAt(m_sel) && GetSafeHwnd())
        Invalidate(false);
}

std::string CMgrTab::GetTopic()
{
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    if (COruPtr* pos = HitTest(p))
        return GetAt(pos)->GetTopic();
    return m_topic;
}

void CMgrTab::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("_State", m_expanded);
    // Stored as an index, since a list position means nothing in the next run. The tab's windows
    // have to be added before loading: an index that finds none, such as 3 with two windows, falls
    // back to the first.
    int sel = m_sel ? GetIndex(m_sel) : -1;
    obj.Item("_Sel", sel);
    if (obj.IsLoading()) {
        COruPtr* pos = FindIndex(sel);
        m_sel = pos ? pos : GetHeadPos();
    }
}

void CMgrTab::Draw(CDC* dc)
{
    CRect c;
    GetClientRect(&c);
    dc->SetBkMode(TRANSPARENT);
    dc->FillRect(c, &Oru::backB);
    dc->StretchBlt(0, 0, c.Width(), 16, &CSharedBitmaps::s_grad6, 0, 0, 16, 16, SRCCOPY);
    dc->SelectObject(&Oru::normalF);
    dc->SelectObject(&Oru::lightL);
    const int t = c.top;
    // Four lines, each shorter at both ends, fill a triangle that points down for an open tab and
    // right for a collapsed one. LineTo leaves out its end point, so the first row down covers x 2
    // to 9 and the last 5 and 6.
    if (m_expanded) {
        for (int i = 0; i < 4; ++i) {
            dc->MoveTo(2 + i, t + 7 + i);
            dc->LineTo(10 - i, t + 7 + i);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            dc->MoveTo(4 + i, t + 5 + i);
            dc->LineTo(4 + i, t + 13 - i);
        }
    }
    int x0 = kLabelX0;
    // Stays -1 when no window is selected, and then the selected face and the base lines are left
    // out. The selected label waits until after the loop so that its face lies over its
    // neighbours' ends.
    int selX = -1, selW = 0;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next) {
        COruWnd* w = GetAt(pos);
        const int cx = LabelW(dc, w);
        if (pos == m_sel) {
            selX = x0;
            selW = cx;
        } else {
            TabFace(dc, &CSharedBitmaps::s_tabOff, x0, cx, 16);
            dc->SetTextColor(0xaaaaaa);
            dc->TextOut(x0 + 16, 3, w->m_name);
        }
        x0 += cx + kLabelAdvance;
    }
    const int h = c.Height();
    if (selX >= 0) {
        COruWnd* w = GetAt(m_sel);
        const bool hlt = IsHlt(w) != nullptr;
        TabFace(dc, hlt ? &CSharedBitmaps::s_tabHigh : &CSharedBitmaps::s_tabOn, selX, selW, 17);
        dc->SetTextColor(0xdddddd);
        dc->TextOut(selX + 16, 5, w->m_name);
        // The line under the labels breaks at the selected one: with selX 14 and selW 50 it covers
        // x 0 to 18 and goes on from 91, so the face runs into the two rows below.
        dc->SelectObject(&Oru::darkL);
        dc->MoveTo(0, h - 3);
        dc->LineTo(selX + 5, h - 3);
        dc->MoveTo(selX + selW + 27, h - 3);
        dc->LineTo(c.Width(), h - 3);
        dc->SelectObject(hlt ? &Oru::tealL : &Oru::backL);
        dc->MoveTo(0, h - 2);
        dc->LineTo(c.Width(), h - 2);
        dc->MoveTo(0, h - 1);
        dc->LineTo(c.Width(), h - 1);
    }
}

// ---- area ----

CWkspMgr::CWkspMgr() = default;

CWkspMgr::~CWkspMgr()
{
    // Tabs go before the windows they list; then the area's windows.
    m_grps.RemoveAll();
    RemoveAll();
    DestroyWindow();
}

CMgrGrp* CWkspMgr::GetGrp(const std::string& name)
{
    for (COruPtr* pos = m_grps.GetHeadPos(); pos;) {
        CMgrGrp* g = m_grps.GetNext(pos);
        if (g->m_name == name)
            return g;
    }
    COruPtr* pos = m_grps.AddTail(new CMgrGrp(name));
    // Set just once, and the area lays out only the selected group, so it leaves the tabs of later
    // groups hidden.
    if (!m_selGrp)
        m_selGrp = pos;
    return m_grps.GetAt(pos);
}

// Windows have to be added before the area is created: OnCreate walks the lists once, so it does
// not create one added later. A null w makes neither group nor tab.
COruWnd* CWkspMgr::AddWnd(const std::string& group, const std::string& tab, COruWnd* w)
{
    if (!w)
        return nullptr;
    GetGrp(group)->GetTab(tab)->AddTail(w);
    AddTail(w);
    return w;
}

int CWkspMgr::OnSized()
{
    CRect c;
    GetClientRect(&c);
    if (CMgrGrp* g = GetSelGrp())
        g->Layout(c.Width());
    Invalidate(false);
    return 1;
}

intptr_t CWkspMgr::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == ORUWM_LAYOUT)
        return OnSized();
    return CWnd::WindowProc(msg, wParam, lParam);
}

int CWkspMgr::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    const uint32_t style = WS_CHILD | WS_CLIPCHILDREN;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* w = GetNext(pos);
        w->CreateEx(0, Oru::wndClass.c_str(), "MgrWnd", style, kProvisional, this, kWndChildId);
    }
    for (COruPtr* g = m_grps.GetHeadPos(); g; g = g->next)
        for (COruPtr* t = m_grps.GetAt(g)->GetHeadPos(); t; t = t->next)
            m_grps.GetAt(g)->GetAt(t)->CreateEx(0, Oru::wndClass.c_str(), "TabWnd", style, kProvisional, this,
                                                kWndChildId);
    return 0;
}

void CWkspMgr::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (CMgrGrp* g = GetSelGrp(); g && GetSafeHwnd())
        g->Layout(cx);
}

void CWkspMgr::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillRect(c, &Oru::backB);
}

bool CWkspMgr::OnEraseBkgnd(CDC*)
{
    return true;
}
