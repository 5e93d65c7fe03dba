// The combo and its pop-up list (choosing, opening, drawing) and the grid picker.
#include "core/controls/EList.h"

#include <algorithm>
#include <cmath>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"

namespace {

bool Enabled(const CWnd* w)
{
    return !w->GetSafeHwnd() || w->IsWindowEnabled();
}

// An open list: its rectangle, and how its entries run in lines.
struct ListShape {
    CRect rect;
    int perLine;
    int lineSize;
};

// Where a run of len pixels starts when it would start at start but must stay inside lo to hi.
int KeepInside(int start, int len, int lo, int hi)
{
    return std::max(lo, std::min(start, hi - len));
}

// Start of the list along its lines: after the combo when it fits, else before it, else as near after
// it as the area allows (against the area's far edge when the combo is inside it).
int StartAlong(int comboLo, int comboHi, int len, int areaLo, int areaHi)
{
    const int after = comboHi - 1, before = comboLo + 1 - len;
    if (after >= areaLo && after + len <= areaHi)
        return after;
    if (before >= areaLo && before + len <= areaHi)
        return before;
    return KeepInside(after, len, areaLo, areaHi);
}

// Lines are as long as the area allows, and as many as the entries need; their thickness is the
// combo's, thinned only when the lines would not fit side by side.
ListShape ShapeList(int n, bool columns, const CRect& c, const CRect& area)
{
    const int pitch = columns ? CEList::kColumnW : c.Height() + 4;
    const int room = columns ? area.Width() : area.Height();
    const int perLine = std::max(1, std::min(n, room / std::max(1, pitch)));
    const int lines = std::max(1, (n + perLine - 1) / perLine);
    const int thick = columns ? std::min(c.Height(), area.Height() / lines) : std::min(c.Width(), area.Width() / lines);
    const int lineSize = std::max(1, thick);
    const int len = std::min(n, perLine) * pitch, across = lines * lineSize;
    if (columns) {
        const int x = StartAlong(c.left, c.right, len, area.left, area.right);
        const int y = KeepInside(c.top, across, area.top, area.bottom);
        return {CRect(x, y, x + len, y + across), perLine, lineSize};
    }
    const int y = StartAlong(c.top, c.bottom, len, area.top, area.bottom);
    const int x = KeepInside(c.left, across, area.left, area.right);
    return {CRect(x, y, x + across, y + len), perLine, lineSize};
}

// Where a pop-up list may go. On the primary screen that is the area the desktop's panels leave free;
// the metrics give its size but not its corner, so the list keeps clear of a panel on any edge. A combo
// on another monitor has the whole desktop.
CRect ListArea(const CRect& combo)
{
    const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const int freeW = GetSystemMetrics(SM_CXFULLSCREEN), freeH = GetSystemMetrics(SM_CYFULLSCREEN);
    if (screen.PtInRect(combo.CenterPoint()) && 2 * freeW > screen.right && 2 * freeH > screen.bottom)
        return CRect(screen.right - freeW, screen.bottom - freeH, freeW, freeH);
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return CRect(x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

} // namespace

// ---- CEList ----

CEList::CEList()
{
    m_ctlType = ECT_LIST;
}

int CEList::SelFromStr(const std::string& text) const
{
    for (size_t i = 0; i < m_ents.size(); ++i)
        if (m_ents[i].m_text == text)
            return int(i);
    return -1;
}

int CEList::SelFromPtr(const void* p) const
{
    for (size_t i = 0; i < m_ents.size(); ++i)
        if (m_ents[i].m_ptr == p)
            return int(i);
    return -1;
}

int CEList::SelFromVal(double v) const
{
    for (size_t i = 0; i < m_ents.size(); ++i)
        if (m_ents[i].m_val == v)
            return int(i);
    return -1;
}

int CEList::PerLine() const
{
    return m_perLine > 0 ? m_perLine : std::max(1, GetCount());
}

int CEList::LineSize() const
{
    if (m_lineSize > 0)
        return m_lineSize;
    const CRect c = m_combo ? m_combo->m_rect : Client();
    return std::max(1, m_horiz ? c.Height() : c.Width());
}

int CEList::Pitch() const
{
    return m_horiz ? kColumnW : (m_combo ? m_combo->m_rect.Height() + 4 : 18);
}

CRect CEList::EntryRect(int i) const
{
    const int per = PerLine(), line = i / per, k = i % per, size = LineSize(), pitch = Pitch();
    if (m_horiz)
        return CRect(1 + pitch * k, line * size, 1 + pitch * (k + 1), (line + 1) * size);
    return CRect(line * size, 1 + pitch * k, (line + 1) * size, 1 + pitch * (k + 1));
}

int CEList::EntryAt(CPoint p) const
{
    if (!m_combo || p.x < 0 || p.y < 0)
        return -1;
    // The entry drawn under the point; the one-pixel edge before the first entry counts as the first.
    const int along = std::max(0, (m_horiz ? p.x : p.y) - 1) / Pitch();
    const int line = (m_horiz ? p.y : p.x) / LineSize();
    const int i = line * PerLine() + along;
    return along < PerLine() && i < GetCount() ? i : -1;
}

void CEList::CloseList()
{
    if (m_combo)
        m_combo->m_mouse &= ~4;
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
    DestroyWindow();
    if (m_combo && m_combo->GetSafeHwnd())
        m_combo->Invalidate();
}

void CEList::OnLButtonDown(uint32_t, CPoint p)
{
    const int e = Client().PtInRect(p) ? EntryAt(p) : -1;
    if (Client().PtInRect(p))
        Click();
    CloseList();
    if (e >= 0 && m_combo)
        m_combo->Choose(e);
}

void CEList::OnRButtonDown(uint32_t, CPoint)
{
    CloseList();
}

void CEList::OnMouseMove(uint32_t, CPoint p)
{
    if (!Client().PtInRect(p))
        return;
    const int e = EntryAt(p);
    if (e >= 0 && e != m_hl) {
        m_hl = e;
        RedrawWindow();
    }
}

void CEList::Draw(CDC* dc)
{
    const CRect c = Client();
    dc->FillRect(c, &Oru::backB);
    dc->SelectObject(&Oru::darkL);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(m_horiz ? &Oru::vertF
                             : (m_combo && m_combo->m_style.font ? m_combo->m_style.font : &Oru::normalF));
    for (int i = 0; i < GetCount(); ++i) {
        const CRect row = EntryRect(i);
        if (m_drawObj && m_drawCb) {
            (m_drawObj->*m_drawCb)(dc, row, m_ents[size_t(i)], 1);
            continue;
        }
        const bool hl = i == m_hl;
        if (hl) {
            dc->FillRect(row, &Oru::lightB);
            if (m_horiz) {
                dc->SelectObject(&Oru::blackL);
                for (int k = 0; k < 3; ++k)
                    dc->FrameRect(CRect(row.left + k, row.top + k, row.right - k, row.bottom - k), &Oru::blackB);
            }
        }
        dc->SetTextColor(hl ? 0x000000 : 0xCCCCCC);
        if (m_horiz)
            dc->TextOut(row.left, row.top + 5, m_ents[size_t(i)].m_text);
        else
            dc->TextOut(row.left + 5, hl ? row.top + 1 : row.top, m_ents[size_t(i)].m_text);
    }
}

// ---- CECombo ----

CECombo::CECombo()
{
    m_ctlType = ECT_COMBO;
    m_list.m_combo = this;
}

int CECombo::AddString(const std::string& text, void* ptr)
{
    m_list.m_ents.emplace_back(text, ptr);
    return GetCount() - 1;
}

int CECombo::AddValue(const std::string& text, double value)
{
    m_list.m_ents.emplace_back(text, value);
    m_values = 1;
    return GetCount() - 1;
}

void CECombo::InsertString(unsigned index, const std::string& text, void* ptr)
{
    if (index >= unsigned(GetCount())) {
        AddString(text, ptr);
        return;
    }
    // The entries from index on move up; the value at index stays where it was.
    auto& v = m_list.m_ents;
    v.push_back(v.back());
    for (size_t i = v.size() - 2; i > index; --i)
        v[i] = v[i - 1];
    v[index].m_text = text;
    v[index].m_ptr = ptr;
}

void CECombo::SetItemData(unsigned index, void* ptr)
{
    if (index < unsigned(GetCount()))
        m_list.m_ents[index].m_ptr = ptr;
}

void* CECombo::GetItemData(unsigned index) const
{
    return index < unsigned(GetCount()) ? m_list.m_ents[index].m_ptr : nullptr;
}

void CECombo::ResetContent()
{
    m_list.m_ents.clear();
    SetVal(-1);
}

void CECombo::LoadIndex(int n)
{
    for (int i = 1; i <= n; ++i)
        m_list.m_ents.emplace_back(Oru::Format("%d", i));
}

void CECombo::LoadSList(const std::list<std::string>& texts)
{
    for (const std::string& t : texts)
        m_list.m_ents.emplace_back(t, static_cast<void*>(nullptr));
}

void CECombo::SetListCallback(CObject* obj, ListCb cb)
{
    m_lcObj = obj;
    m_lcCb = cb;
    Refill();
}

void CECombo::Refill()
{
    if (!m_lcObj || !m_lcCb)
        return;
    m_list.m_ents.clear();
    (m_lcObj->*m_lcCb)(m_list, nullptr);
}

int CECombo::Chosen() const
{
    int e;
    if (m_values)
        e = m_list.SelFromVal(GetVal());
    else if (m_type == EVT_TEXT)
        e = m_list.SelFromStr(IsBound() ? Read<std::string>() : m_text);
    else if (m_type == EVT_PTR)
        e = IsBound() ? m_list.SelFromPtr(Read<void*>()) : -1;
    else
        e = int(std::trunc(GetVal()));
    return e >= 0 && e < GetCount() ? e : -1;
}

std::string CECombo::GetSel() const
{
    const int e = Chosen();
    return e < 0 ? std::string("Err") : m_list.m_ents[size_t(e)].m_text;
}

void CECombo::Choose(int e)
{
    if (e < 0 || e >= GetCount())
        return;
    const CELEnt& ent = m_list.m_ents[size_t(e)];
    if (m_values) {
        if (ent.m_val != std::trunc(GetVal()))
            SetVal(ent.m_val);
    } else if (m_type == EVT_TEXT) {
        if (IsBound())
            Write<std::string>(ent.m_text);
    } else if (m_type == EVT_PTR) {
        if (IsBound())
            Write<void*>(ent.m_ptr);
    } else if (double(e) != std::trunc(GetVal())) {
        SetVal(e);
    }
    m_list.m_hl = e;
    if (GetSafeHwnd())
        Invalidate();
    Execute();
}

CRect CECombo::ListRect(const CRect& combo, const CRect& area) const
{
    return ShapeList(GetCount(), InColumns(), combo, area).rect;
}

CRect CECombo::ListRect(const CRect& combo, int screenW, int screenH) const
{
    return ListRect(combo, CRect(0, 0, screenW, screenH));
}

void CECombo::OnLButtonDown(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDown(flags, p);
    if (!Client().PtInRect(p))
        return;
    m_mouse |= 4;
    Refill();
    CRect me;
    GetWindowRect(&me);
    const ListShape shape = ShapeList(GetCount(), InColumns(), me, ListArea(me));
    const CRect& r = shape.rect;
    m_list.m_hl = Chosen();
    m_list.m_horiz = InColumns() ? 1 : 0;
    m_list.m_perLine = shape.perLine;
    m_list.m_lineSize = shape.lineSize;
    m_list.m_rect = r;
    if (!m_list.GetSafeHwnd())
        m_list.CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, Oru::wndClass.c_str(), "List", WS_POPUP, r, nullptr, 0);
    m_list.MoveWindow(r);
    m_list.ShowWindow(SW_SHOW);
    m_list.SetCapture();
}

void CECombo::OnLButtonUp(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonUp(flags, p);
    m_mouse &= ~4;
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
}

void CECombo::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    const bool inside = Client().PtInRect(p);
    if (!(m_mouse & 1)) {
        if (!inside)
            return;
        Hover();
        SetCapture();
        ::SetCursor(LoadCursorById(IDC_ARROW));
        m_mouse |= 1;
        Invalidate();
    } else if (!(m_mouse & 4) && !inside) {
        if (CWnd::GetCapture() == this)
            CWnd::ReleaseCapture();
    }
}

void CECombo::OnCaptureChanged(CWnd* newCapture)
{
    CWnd::OnCaptureChanged(newCapture);
    m_mouse &= ~1;
    if (GetSafeHwnd())
        Invalidate();
}

void CECombo::Draw(CDC* dc)
{
    if (m_layout < 0 || m_layout > 3)
        return;
    const bool enabled = Enabled(this);
    const bool vert = m_layout >= 2;
    CRect c = Client();
    dc->SelectObject(&Oru::blackB);
    dc->SelectObject(&Oru::darkL);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(enabled ? 0xCCCCCC : 0x666666);
    dc->SelectObject(vert ? &Oru::vertF : (m_style.font ? m_style.font : &Oru::normalF));
    const int side = vert ? c.Width() : c.Height();
    const CRect btn =
        vert ? CRect(c.left, c.bottom - side, c.right, c.bottom) : CRect(c.right - side, c.top, c.right, c.bottom);
    CRect text = vert ? CRect(c.left, c.top, c.right, btn.top + 1) : CRect(c.left, c.top, btn.left + 1, c.bottom);
    if (m_mouse & 4)
        dc->SelectObject(&Oru::blueB);
    else if ((m_mouse & 1) || m_selected) {
        dc->SelectObject(&Oru::lightL);
        dc->SelectObject(&Oru::backB);
    }
    dc->Rectangle(btn);
    dc->StretchBlt(btn.left + 1, btn.top + 1, btn.Width() - 2, btn.Height() - 2, &Oru::check, enabled ? 0 : 20, 0, 12,
                   12, SRCCOPY);
    dc->SelectObject(&Oru::darkL);
    dc->FillRect(text, &Oru::blackB);
    if (vert)
        CEStyle::Brdr1(dc, text);
    if (m_lcObj && m_lcCb && GetCount() < 2)
        Refill();
    const int e = Chosen();
    const CRect inner(text.left + 1, text.top + 1, text.right - 1, text.bottom - 1);
    if (e >= 0 && m_list.m_drawObj && m_list.m_drawCb) {
        CObject* obj = m_list.m_drawObj;
        const CEList::DrawCb cb = m_list.m_drawCb;
        (obj->*cb)(dc, inner, m_list.m_ents[size_t(e)], 0);
        return;
    }
    if (e < 0 && DrawUnlisted(dc, inner))
        return;
    const std::string s = e >= 0 ? m_list.m_ents[size_t(e)].m_text : std::string("Err");
    dc->DrawText(s, CRect(text.left + 6, text.top, text.right - 1, text.bottom), vert ? 0x4 : 0x8024);
}

// ---- CEGrid ----

CEGrid::CEGrid()
{
    m_ctlType = ECT_GRID;
}

void CEGrid::CfgGrd(const std::string& name1, int count1, int& index1, const std::string& name2, int count2,
                    int& index2)
{
    m_nameI = name1;
    m_countI = count1;
    m_pI = &index1;
    m_nameJ = name2;
    m_countJ = count2;
    m_pJ = &index2;
}

void CEGrid::Layout()
{
    const CRect c = Client();
    int w = c.Width(), h = c.Height();
    m_labels = m_countI * 5 + 14 < w && m_countJ * 5 + 14 < h && !m_nameI.empty() && !m_nameJ.empty();
    if (m_labels) {
        w -= 14;
        h -= 14;
    }
    const int a = m_countI > 0 ? w / m_countI : w, b = m_countJ > 0 ? h / m_countJ : h;
    m_cell = std::max(1, std::min(a, b));
}

CPoint CEGrid::CellAt(CPoint p)
{
    Layout();
    const int x = m_labels ? p.x - 14 : p.x;
    if (x < 0 || p.y < 0)
        return CPoint(-1, -1);
    const int i = x / m_cell, j = p.y / m_cell;
    if (i >= m_countI || j >= m_countJ)
        return CPoint(-1, -1);
    return CPoint(i, j);
}

void CEGrid::Toggle(int col, int row)
{
    if (col < 0 || row < 0 || col >= m_countI || row >= m_countJ || !m_pI || !m_pJ)
        return;
    *m_pI = col;
    *m_pJ = row;
    Click();
    Execute();
    if (GetSafeHwnd())
        Invalidate();
}

void CEGrid::Moved(int* var, int delta, int count)
{
    if (!var || count <= 0)
        return;
    const int n = *var + delta;
    if (n < 0 || n >= count)
        return;
    *var = n;
    Click();
    Execute();
    if (GetSafeHwnd())
        Invalidate();
}

void CEGrid::PrevI()
{
    Moved(m_pI, -1, m_countI);
}
void CEGrid::NextI()
{
    Moved(m_pI, +1, m_countI);
}
void CEGrid::PrevJ()
{
    Moved(m_pJ, -1, m_countJ);
}
void CEGrid::NextJ()
{
    Moved(m_pJ, +1, m_countJ);
}

void CEGrid::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (PassStrayPress(flags, p))
        return;
    CWnd::OnLButtonDown(flags, p);
    Layout();
    const int x = m_labels ? p.x - 14 : p.x;
    if (ActThenTrack([this, x, p] { Toggle(x / m_cell, p.y / m_cell); }) == EAfterAction::kLetGo) {
        m_hoverI = m_hoverJ = -1;
        m_mouse &= ~1;
    }
}

void CEGrid::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    const CPoint cell = Client().PtInRect(p) ? CellAt(p) : CPoint(-1, -1);
    if (cell.x >= 0) {
        if (cell.x != m_hoverI || cell.y != m_hoverJ) {
            m_hoverI = cell.x;
            m_hoverJ = cell.y;
            Hover();
            SetCapture();
            m_mouse |= 1;
            Invalidate();
        }
    } else if (m_hoverI >= 0 || (m_mouse & 1)) {
        m_hoverI = m_hoverJ = -1;
        m_mouse &= ~1;
        Invalidate();
        if (CWnd::GetCapture() == this)
            CWnd::ReleaseCapture();
    }
}

std::string CEGrid::AxisLabel(const std::string& name, const double* vals, int index, int count) const
{
    const std::string unit = EUnits::Get(m_unit) + m_suffix;
    if (!vals || index < 0 || index >= count)
        return name + unit;
    return Oru::Format("%s: %lg%s", name.c_str(), vals[index], unit.c_str());
}

void CEGrid::GetTip(std::string& tip)
{
    if (!m_valsI || !m_valsJ || !GetSafeHwnd())
        return;
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    const CPoint cell = CellAt(p);
    if (cell.x < 0)
        return;
    const std::string unit = EUnits::Get(m_unit) + m_suffix;
    tip = Oru::Format("%s:%lg%s %s:%lg%s", m_nameI.c_str(), m_valsI[cell.x], unit.c_str(), m_nameJ.c_str(),
                      m_valsJ[cell.y], unit.c_str());
}

void CEGrid::Draw(CDC* dc)
{
    Layout();
    const CRect c = Client();
    dc->FillRect(c, &Oru::blackB);
    dc->SelectObject(m_selected ? &Oru::lightL : &Oru::darkL);
    CEStyle::Brdr1(dc, c);
    const int ox = m_labels ? 14 : 0, cell = m_cell;
    if (m_labels) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0xFFFFFF);
        const uint32_t oldAlign = dc->SetTextAlign(TA_BOTTOM);
        dc->SelectObject(&Oru::vertF);
        dc->TextOut(14, m_countJ * cell - 2, AxisLabel(m_nameJ, m_valsJ, m_pJ ? *m_pJ : -1, m_countJ));
        dc->SelectObject(&Oru::normalF);
        dc->TextOut(cell + 4, m_countJ * cell + 14, AxisLabel(m_nameI, m_valsI, m_pI ? *m_pI : -1, m_countI));
        dc->SetTextAlign(oldAlign);
    }
    if (m_pI && m_pJ && *m_pI >= 0 && *m_pJ >= 0 && *m_pI < m_countI && *m_pJ < m_countJ)
        dc->BitBlt(ox + *m_pI * cell, *m_pJ * cell, cell, cell, &Oru::check, 0, 0, SRCCOPY);
    dc->SelectObject(&Oru::darkL);
    for (int i = 0; i <= m_countI; ++i) {
        dc->MoveTo(ox + i * cell, 0);
        dc->LineTo(ox + i * cell, m_countJ * cell);
    }
    for (int j = 1; j <= m_countJ; ++j) {
        dc->MoveTo(ox, j * cell);
        dc->LineTo(ox + m_countI * cell, j * cell);
    }
    if (m_hoverI >= 0 && m_hoverJ >= 0) {
        dc->SelectObject(&Oru::lightL);
        dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(ox + m_hoverI * cell, m_hoverJ * cell, ox + (m_hoverI + 1) * cell + 1, (m_hoverJ + 1) * cell + 1);
    }
}
