// Panes: creation of the child windows, grid cells, the tab strip and the splitters' sizing and bar drags.
#include "app/workspace/Pane.h"

#include <algorithm>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "core/display/Dsp.h"
#include "core/settings/ESet.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"

// Lays out child windows kept in each pane's own list, as grid cells, tabs or strips between bars.
// OnCreate makes the native child windows, and as a child may itself be a pane, creating the root
// creates the whole tree. OnSize places them again; in a splitter that goes through FitToLength,
// which settles the lengths in m_fixedSize, and then ArrangePanes, which moves the windows. Tabs
// and splitters pass over hidden children, so placing, drawing and hit testing must walk the list
// by the same rule or bars and tabs stop matching the windows.
ORU_IMPLEMENT_DYNCREATE(CPane, COruWnd)
ORU_IMPLEMENT_DYNCREATE(CPnGrid, CPane)
ORU_IMPLEMENT_DYNCREATE(CPnTab, CPane)
ORU_IMPLEMENT_DYNCREATE(CPnSplitH, CPane)
ORU_IMPLEMENT_DYNCREATE(CPnSplitV, CPane)

// ---------------------------------------------------------------- CPane

CPane::CPane()
{
    m_wndType = kWndKindPane;
}

CPane::~CPane()
{
    // Off the receiver lists before the children go, so no broadcast from another thread walks into a
    // half-torn pane.
    Unlink();
    // The native windows go first (children with them), so no child is deleted under a live parent
    // widget that still paints it.
    DestroyWindow();
    while (!IsEmpty()) {
        // Children marked as not owned only leave the list; whoever holds them deletes them. A
        // child pane deletes its own children in turn.
        COruWnd* child = RemoveHead();
        if (child && !(child->m_show & kWndFlagNotOwned))
            delete child;
    }
}

// Searches depth first in list order, so the first of two equal names wins. The pane's own name is
// not compared, which is why CPage::GetWnd checks the root itself.
COruWnd* CPane::GetWnd(const std::string& name)
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* child = GetNext(pos);
        if (child->m_name == name)
            return child;
        if (IsPane(child))
            if (COruWnd* w = static_cast<CPane*>(child)->GetWnd(name))
                return w;
    }
    return nullptr;
}

void CPane::Refresh()
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* child = GetNext(pos);
        if (IsPane(child))
            static_cast<CPane*>(child)->Refresh();
        else if (child->GetSafeHwnd())
            child->Invalidate();
    }
}

// The rectangle is in this pane's client coordinates. Displays need their own window class; other
// children share the common one. An invisible child still gets its native window, so showing it
// later needs no creation.
void CPane::CreateChild(COruWnd* child, const CRect& r, bool visible)
{
    const bool display = child->m_wndType == kWndKindDisplay;
    const std::string& cls = display ? CDsp::s_dspClass : Oru::wndClass;
    const uint32_t style = WS_CHILD | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
    child->CreateEx(0, cls.c_str(), display ? "Dsp" : "Wnd", style, r, this, kWndChildId);
}

int CPane::CountShown() const
{
    int n = 0;
    for (COruPtr* pos = GetHeadPos(); pos;)
        if (IsShown(GetNext(pos)))
            ++n;
    return n;
}

// ---------------------------------------------------------------- CPnGrid

CPnGrid::CPnGrid() = default;

int CPnGrid::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    // The 10 by 10 rectangle is only a placeholder; OnSize gives the children their cells.
    for (COruPtr* pos = GetHeadPos(); pos;)
        CreateChild(GetNext(pos), CRect(0, 0, 10, 10), true);
    return 0;
}

void CPnGrid::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // Also keeps the division by m_rows below from meeting a zero.
    if (m_cols < 1 || m_rows < 1)
        return;
    const int cw = CellW(cx), ch = CellH(cy);
    int k = 0;
    for (COruPtr* pos = GetHeadPos(); pos && k < m_cols * m_rows; ++k) {
        COruWnd* child = GetNext(pos);
        if (!child->GetSafeHwnd())
            continue;
        // Cells fill column by column: with 3 rows, child 4 lands in column 1, row 1. A child
        // without a native window still uses up its cell, as k counts on.
        const int c = k / m_rows, r = k % m_rows;
        child->MoveWindow((kBar + cw) * c, (kBar + ch) * r, cw, ch);
        child->Invalidate();
    }
    Invalidate();
}

void CPnGrid::Draw(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillRect(rc, &Oru::backB);
    const int cw = CellW(rc.Width()), ch = CellH(rc.Height());
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    CBrush* oldBrush = dc->SelectObject(&Oru::backB);
    // The bars reach one pixel past the window at both ends, so the short sides of their outlines
    // are never seen.
    for (int i = 1, x = cw; i < m_cols; ++i, x += kBar + cw)
        dc->Rectangle(x, -1, x + kBar, rc.bottom + 1);
    for (int j = 1, y = ch; j < m_rows; ++j, y += kBar + ch)
        dc->Rectangle(-1, y, rc.right + 1, y + kBar);
    // The vertical bars run through the horizontal ones.
    dc->SelectObject(&Oru::backL);
    // Paints only the inside of each vertical bar, wiping out the horizontal outlines at the
    // crossings and leaving the bar's own edges dark.
    for (int i = 1, x = cw; i < m_cols; ++i, x += kBar + cw)
        for (int k = x + 1; k < x + kBar - 1; ++k) {
            dc->MoveTo(k, 0);
            dc->LineTo(k, rc.bottom);
        }
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

// A grid keeps nothing between sessions.
void CPnGrid::Settings(CESetObj&) {}

// ---------------------------------------------------------------- CPnTab

CPnTab::CPnTab() = default;

int CPnTab::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    // A selection loaded by Settings before the window existed is kept; without one the first
    // child is selected.
    if (!m_sel)
        m_sel = GetHeadPos();
    CRect rc;
    GetClientRect(&rc);
    const CRect area(0, 0, rc.Width(), rc.Height() - kStripH);
    for (COruPtr* pos = GetHeadPos(); pos;) {
        // Must be worked out before GetNext moves pos on to the following child.
        const bool selected = pos == m_sel;
        CreateChild(GetNext(pos), area, selected);
    }
    return 0;
}

void CPnTab::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* child = GetNext(pos);
        if (!child->GetSafeHwnd())
            continue;
        // Hidden tabs are resized as well, so switching tabs only has to show one window and hide
        // the others.
        child->MoveWindow(0, 0, cx, cy - kStripH);
        child->Invalidate();
    }
    Invalidate();
}

// Called at each Draw, so a selected child that has since been hidden gives way to the first shown
// one. When none is shown the selection stays as it was.
void CPnTab::CheckPanes()
{
    m_nVis = CountShown();
    if (m_sel && IsShown(GetAt(m_sel)))
        return;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next)
        if (IsShown(GetAt(pos))) {
            SelectPane(pos);
            return;
        }
}

void CPnTab::SelectPane(COruPtr* pos)
{
    // HitTest returns null for a click beside the tabs, and the click handler passes that straight
    // in.
    if (!pos || pos == m_sel)
        return;
    m_sel = pos;
    for (COruPtr* p = GetHeadPos(); p; p = p->next) {
        COruWnd* child = GetAt(p);
        if (child->GetSafeHwnd())
            child->ShowWindow(p == m_sel ? SW_SHOW : SW_HIDE);
    }
    Invalidate();
}

// Leaves the measuring font selected in dc. Draw counts on this when it writes the unselected
// names, and its callers put the old font back when they are done. The selected tab is measured in
// bold, so changing the selection can shift the tabs after it.
int CPnTab::TabTextW(CDC* dc, COruWnd* child)
{
    dc->SelectObject(m_sel && child == GetAt(m_sel) ? &Oru::boldF : &Oru::normalF);
    return dc->GetTextExtent(child->m_name).cx;
}

// Walks the same offsets as Draw. With text widths 40 and 30 the first tab covers x 2 to 62 and
// the second 62 to 112; the shared pixel 62 goes to the first because the loop ends at a hit. With
// fewer than two shown children no tabs are drawn, so nothing can be hit.
COruPtr* CPnTab::HitTest(CPoint p)
{
    CRect rc;
    GetClientRect(&rc);
    if (CountShown() < 2 || p.y < rc.Height() - kStripH)
        return nullptr;
    CDC* dc = GetDC();
    if (!dc)
        return nullptr;
    CFont* oldFont = dc->GetCurrentFont();
    COruPtr* hit = nullptr;
    int x0 = 2;
    for (COruPtr* pos = GetHeadPos(); pos && !hit; pos = pos->next) {
        COruWnd* child = GetAt(pos);
        if (!IsShown(child))
            continue;
        const int w = TabTextW(dc, child);
        if (p.x >= x0 && p.x <= x0 + w + 20)
            hit = pos;
        x0 += w + 20;
    }
    dc->SelectObject(oldFont);
    ReleaseDC(dc);
    return hit;
}

void CPnTab::OnLButtonDown(uint32_t flags, CPoint p)
{
    SelectPane(HitTest(p));
    COruWnd::OnLButtonDown(flags, p);
}

void CPnTab::Draw(CDC* dc)
{
    // Comes first because m_nVis and m_sel are used below and may be out of date.
    CheckPanes();
    CRect rc;
    GetClientRect(&rc);
    const int width = rc.Width();
    // From here y is 0 at the top of the strip, so the old origin must be put back on both ways
    // out.
    const CPoint oldOrg = dc->SetViewportOrg(0, rc.Height() - kStripH);
    const CRect strip(0, 0, width, kStripH);
    if (m_nVis < 2) {
        dc->FillRect(strip, &Oru::backB);
        dc->SetViewportOrg(oldOrg);
        return;
    }
    CFont* oldFont = dc->GetCurrentFont();
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    CBrush* oldBrush = dc->SelectObject(&Oru::backB);
    dc->StretchBlt(0, 0, width, kStripH, &Oru::grad1, 0, 0, 44, 12, SRCCOPY);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkMode(TRANSPARENT);

    auto tab = [dc](int x0, int w, const std::string& name) {
        // The outline reaches w + 30 while the next tab starts w + 20 further on, so neighbouring
        // tabs overlap.
        const CPoint pts[4] = {{x0 + 2, 0}, {x0 + w + 30, 0}, {x0 + w + 22, 19}, {x0 + 10, 19}};
        dc->Polygon(pts, 4);
        dc->TextOut(x0 + 16, 4, name);
    };
    int x0 = 2, selX = -1, selW = 0;
    dc->SetTextColor(0xcccccc);
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next) {
        COruWnd* child = GetAt(pos);
        if (!IsShown(child))
            continue;
        const int w = TabTextW(dc, child);
        if (pos == m_sel) {
            selX = x0;
            selW = w;
        } else {
            tab(x0, w, child->m_name);
        }
        x0 += w + 20;
    }
    // The selected tab is drawn last to lie over both neighbours, and the line at y 2 is left open
    // along its top. selX is still -1 when no shown child is selected.
    if (selX >= 0) {
        dc->SelectObject(&Oru::blackB);
        dc->SelectObject(&Oru::boldF);
        dc->SetTextColor(0xdddddd);
        tab(selX, selW, GetAt(m_sel)->m_name);
        dc->MoveTo(0, 2);
        dc->LineTo(selX + 2, 2);
        dc->MoveTo(selX + selW + 30, 2);
        dc->LineTo(width, 2);
    }
    dc->MoveTo(0, 0);
    dc->LineTo(width, 0);
    dc->SelectObject(&Oru::blackL);
    dc->MoveTo(0, 1);
    dc->LineTo(width, 1);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldFont);
    dc->SetViewportOrg(oldOrg);
}

std::string CPnTab::GetTopic()
{
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    if (COruPtr* pos = HitTest(p))
        return GetAt(pos)->m_topic;
    return m_topic;
}

// Stores the selection as an index, since list positions mean nothing in another session. The
// children must be in the list before loading; if FindIndex gives null, OnCreate falls back to the
// first child.
void CPnTab::Settings(CESetObj& obj)
{
    int tab = m_sel ? GetIndex(m_sel) : -1;
    obj.Item("Tab", tab);
    if (obj.IsLoading())
        m_sel = FindIndex(tab);
}

// ---------------------------------------------------------------- splitters

CRect CPnSplit::Place(int at, int len) const
{
    // When m_vert is set the children are stacked from top to bottom, so "at" runs along y and
    // each one takes the full width.
    return m_vert ? CRect(0, at, m_cx, at + len) : CRect(at, 0, at + len, m_cy);
}

// Adds up the shown children and the bars between them: three children need two bars, a single one
// none.
int CPnSplit::GetUsedWidth() const
{
    int used = 0, n = 0;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        const COruWnd* child = GetNext(pos);
        if (!IsShown(child))
            continue;
        used += child->m_fixedSize;
        ++n;
    }
    return n > 1 ? used + (n - 1) * kBar : used;
}

int CPnSplit::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    if (IsEmpty())
        return 0;
    CRect rc;
    GetClientRect(&rc);
    m_cx = rc.Width();
    m_cy = rc.Height();
    const int n = CountShown();
    // An equal part of what the bars leave over; with no shown child the division is skipped.
    const int share = n > 0 ? (Length() - (n - 1) * kBar) / n : 0;
    int at = 0;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruWnd* child = GetNext(pos);
        if (!IsShown(child)) {
            // A hidden child gets a window of zero length, and the offset does not advance, so it
            // takes neither room nor a bar.
            CreateChild(child, Place(at, 0), true);
            continue;
        }
        // Only a length below 1 counts as not set; one given earlier is kept.
        if (child->m_fixedSize < 1)
            child->m_fixedSize = share;
        CreateChild(child, Place(at, child->m_fixedSize), true);
        at += child->m_fixedSize + kBar;
    }
    // A page made again after a child's fixed size changed (the Advanced page's tab pane of the other network
    // state) would otherwise keep the sizes of before and leave the rest of the length unpainted.
    FitToLength();
    return 0;
}

void CPnSplit::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    m_cx = cx;
    m_cy = cy;
    FitToLength();
}

// m_fixedSize is the current length of any child; m_fixed tells whether that length is locked. In
// user mode a single child, the Taker, absorbs the whole difference. Otherwise the children that
// are not locked share equally what locked ones and bars leave.
void CPnSplit::FitToLength()
{
    if (m_mode == kModeUser) {
        if (COruPtr* pos = Taker()) {
            COruWnd* child = GetAt(pos);
            // With length 500, 460 in use and a child of 120, the child becomes 160. A negative
            // result is replaced by 2.
            const int size = child->m_fixedSize + Length() - GetUsedWidth();
            child->m_fixedSize = size < 0 ? 2 : size;
        }
    } else {
        int fixed = 0, shown = 0, flexible = 0;
        for (COruPtr* pos = GetHeadPos(); pos;) {
            const COruWnd* child = GetNext(pos);
            if (!IsShown(child))
                continue;
            ++shown;
            if (child->m_fixed)
                fixed += child->m_fixedSize;
            else
                ++flexible;
        }
        if (shown > 1)
            fixed += (shown - 1) * kBar;
        if (flexible > 0) {
            // 501 pixels for two children give 250 each; ArrangePanes hands the odd pixel to the
            // last shown window.
            const int each = Length() - fixed < 0 ? 0 : (Length() - fixed) / flexible;
            for (COruPtr* pos = GetHeadPos(); pos;) {
                COruWnd* child = GetNext(pos);
                if (IsShown(child) && !child->m_fixed)
                    child->m_fixedSize = each;
            }
        }
    }
    ArrangePanes();
}

void CPnSplit::ArrangePanes()
{
    COruPtr* last = nullptr;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next)
        if (IsShown(GetAt(pos)))
            last = pos;
    int at = 0;
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next) {
        COruWnd* child = GetAt(pos);
        if (!IsShown(child))
            continue;
        // The last shown window runs to the end of the pane whatever its stored length. If the
        // offset has already passed the end, say 520 of 500, its length becomes 0 and not
        // negative.
        const int len = pos == last ? std::max(at, Length()) - at : child->m_fixedSize;
        if (child->GetSafeHwnd()) {
            child->MoveWindow(Place(at, len));
            child->Invalidate();
        }
        at += len + kBar;
    }
    if (GetSafeHwnd())
        Invalidate();
}

void CPnSplit::Draw(CDC* dc)
{
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    CBrush* oldBrush = dc->SelectObject(&Oru::backB);
    int at = 0, n = 0;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        const COruWnd* child = GetNext(pos);
        if (!IsShown(child))
            continue;
        // A bar stands before each shown child except the first. The offsets come from m_fixedSize
        // as in ArrangePanes; the stretched last window does not matter, as no bar follows it.
        if (n++ > 0) {
            const int from = at - kBar;
            dc->Rectangle(m_vert ? CRect(-1, from, Across() + 1, from + kBar)
                                 : CRect(from, -1, from + kBar, Across() + 1));
        }
        at += child->m_fixedSize + kBar;
    }
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

// Returns the child in front of the bar. The loop stops before the tail, which has no bar behind
// it. The catch area is a little wider than the bar: after a first child of 100 it begins at 99.
COruPtr* CPnSplit::HitTest(CPoint p)
{
    const int c = Along(p);
    int at = 0;
    for (COruPtr* pos = GetHeadPos(); pos && pos->next; pos = pos->next) {
        const COruWnd* child = GetAt(pos);
        if (!IsShown(child))
            continue;
        const int e = at + child->m_fixedSize;
        if (e - 2 < c && c < e + kBar + 2)
            return pos;
        at = e + kBar;
    }
    return nullptr;
}

void CPnSplit::OnLButtonDown(uint32_t flags, CPoint p)
{
    m_drag = HitTest(p);
    if (m_mode == kModeUser && m_drag) {
        // With the capture held, moves still arrive after the mouse has left the bar or the
        // window.
        SetCapture();
        ::SetCursor(LoadCursorById(BarCursor()));
        m_pressAt = Along(p);
        // Both lengths are kept from the press, so each move is worked out from the start and
        // cutting off a move cannot add up to a drift.
        m_firstStart = GetAt(m_drag)->m_fixedSize;
        m_secondStart = GetAt(m_drag->next)->m_fixedSize;
    }
    COruWnd::OnLButtonDown(flags, p);
}

void CPnSplit::OnMouseMove(uint32_t, CPoint p)
{
    if (m_mode != kModeUser)
        return;
    if (!m_drag) {
        if (HitTest(p))
            ::SetCursor(LoadCursorById(BarCursor()));
        return;
    }
    COruWnd* first = GetAt(m_drag);
    COruWnd* second = GetAt(m_drag->next);
    // A bar next to a locked child cannot be moved.
    if (first->m_fixed || second->m_fixed)
        return;
    // Each of the two keeps at least 2 pixels.
    int delta = std::min(Along(p) - m_pressAt, m_secondStart - 2);
    // From 100 and 50, a pull of 80 is cut to 48, giving 148 and 2; a pull of -120 is cut to -98,
    // giving 2 and 148. The sum stays the same, so the other children keep their places.
    delta = std::max(delta, 2 - m_firstStart);
    first->m_fixedSize = m_firstStart + delta;
    second->m_fixedSize = m_secondStart - delta;
    ::SetCursor(LoadCursorById(BarCursor()));
    ArrangePanes();
}

void CPnSplit::OnLButtonUp(uint32_t flags, CPoint p)
{
    // The same condition under which the press took the capture; m_drag is also set in the other
    // mode and is cleared in both.
    if (m_drag && m_mode == kModeUser)
        ReleaseCapture();
    m_drag = nullptr;
    COruWnd::OnLButtonUp(flags, p);
}

void CPnSplitH::SetOption(const std::string& key, const std::string& value)
{
    CPane::SetOption(key, value);
    if (key == "Option" && value == "Equal")
        m_mode = kModeEqual;
}

// The last child that is not locked. When all are locked it returns null, FitToLength then leaves
// the lengths alone, and ArrangePanes stretches only the last window.
COruPtr* CPnSplitH::Taker() const
{
    for (COruPtr* pos = GetTailPos(); pos; pos = pos->prev)
        if (!GetAt(pos)->m_fixed)
            return pos;
    return nullptr;
}

void CPnSplitV::SetOption(const std::string& key, const std::string& value)
{
    CPane::SetOption(key, value);
    if (key == "Option" && value == "Equal")
        m_mode = kModeEqual;
    else if (key == "Option" && value == "User")
        m_mode = kModeUser;
}

// Unlike the other splitter, this one gives the slack to the last child even when it is locked.
COruPtr* CPnSplitV::Taker() const
{
    return GetTailPos();
}
