// CWkspOut: the output area's windows, its tab column and the choice of window.
#include "app/workspace/WkspOut.h"

#include "app/workspace/Pane.h"
#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/DC.h"

namespace {
// First tab's top and the left edge of the tab texts.
constexpr int kTabY0 = 4;
constexpr int kTextX = 8;
// The column's click rows start two pixels down, where the first tab's outline starts.
constexpr int kHitY0 = 2;
// Windows are first made below a strip this high; the first size message places them for good.
constexpr int kProvisionalTop = 22;
} // namespace

CWkspOut::~CWkspOut()
{
    while (COruWnd* w = RemoveHead())
        if (!(w->m_show & kWndFlagNotOwned))
            delete w;
    DestroyWindow();
}

void CWkspOut::AddWnd(COruWnd* w, int notOwned)
{
    if (!w)
        return;
    if (notOwned)
        w->m_show |= kWndFlagNotOwned;
    AddTail(w);
}

void CWkspOut::SelectPage(COruPtr* pos)
{
    for (COruPtr* p = GetHeadPos(); p; p = p->next) {
        COruWnd* w = GetAt(p);
        if (w->GetSafeHwnd())
            w->ShowWindow(p == pos ? SW_SHOW : SW_HIDE);
    }
    m_sel = pos;
    if (GetSafeHwnd())
        Invalidate(false);
}

COruPtr* CWkspOut::HitTest(CPoint p) const
{
    if (p.x >= kTabW)
        return nullptr;
    const int k = (p.y - kHitY0) / kTabStep;
    // The two pixels above the first tab's outline are the column's top edge: the division rounds
    // them toward zero into row 0, so a click there picks the first tab rather than nothing.
    return FindIndex(k);
}

int CWkspOut::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    if (!m_sel)
        m_sel = GetHeadPos();
    CRect r;
    GetClientRect(&r);
    r.top += kProvisionalTop;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next) {
        const uint32_t style = WS_CHILD | WS_CLIPCHILDREN | (pos == m_sel ? WS_VISIBLE : 0);
        GetAt(pos)->CreateEx(0, Oru::wndClass.c_str(), "Tool", style, r, this, kWndChildId);
    }
    return 0;
}

void CWkspOut::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next) {
        COruWnd* w = GetAt(pos);
        if (!w->GetSafeHwnd())
            continue;
        w->MoveWindow(kTabW, 0, cx - kTabW, cy);
        w->Invalidate(false);
    }
    Invalidate(false);
}

void CWkspOut::OnLButtonDown(uint32_t, CPoint p)
{
    if (COruPtr* pos = HitTest(p))
        SelectPage(pos);
}

void CWkspOut::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    OnLButtonDown(flags, p);
}

void CWkspOut::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.SetBkMode(TRANSPARENT);
    CRect col = c;
    if (!IsEmpty())
        col.right = kTabW;
    dc.FillRect(col, &Oru::backB);
    const int h = c.Height();
    struct Line {
        int x;
        CPen* pen;
    };
    for (const Line& l : {Line{74, &Oru::darkL}, Line{73, &Oru::blackL}, Line{72, &Oru::darkL}}) {
        dc.SelectObject(l.pen);
        dc.MoveTo(l.x, 0);
        dc.LineTo(l.x, h);
    }
    int y0 = kTabY0;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next, y0 += kTabStep) {
        COruWnd* w = GetAt(pos);
        if (pos == m_sel) {
            dc.SetTextColor(0xdddddd);
            dc.SelectObject(&Oru::boldF);
            dc.SelectObject(&Oru::blackB);
            const CPoint poly[] = {{72, y0 - 3}, {71, y0 - 2}, {4, y0 - 2},   {2, y0},
                                   {2, y0 + 18}, {4, y0 + 20}, {71, y0 + 20}, {72, y0 + 21}};
            dc.Polygon(poly, 8);
            dc.SelectObject(&Oru::blackL);
            dc.MoveTo(72, y0 - 2);
            dc.LineTo(72, y0 + 21);
            dc.TextOut(kTextX, y0 + 2, w->m_name);
        } else {
            dc.SetTextColor(0xcccccc);
            dc.SelectObject(&Oru::darkL);
            dc.SelectObject(&Oru::normalF);
            dc.TextOut(kTextX, y0 + 2, w->m_name);
            if (!pos->next || pos->next != m_sel) {
                dc.MoveTo(2, y0 + 20);
                dc.LineTo(70, y0 + 20);
            }
        }
    }
}

bool CWkspOut::OnEraseBkgnd(CDC*)
{
    return true;
}
