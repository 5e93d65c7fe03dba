// The pop-up menu: building, measuring, popping up, drawing, clicking and closing the chain.
#include "core/controls/EMenu.h"

#include <algorithm>
#include <cmath>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/Cursor.h"

// Builds, shows and closes a chain of pop-up menus. Popup() measures the entries, creates the
// window and takes the mouse capture, so the innermost open menu receives the mouse and hands
// points outside its area to its parent. A click opens a submenu, or acts on the entry and calls
// Close(), which climbs to the root; the root deletes itself and, through its entries, the
// submenus. A root that closes this way must come from new and must not be used afterwards.
std::string CEMenu::s_class;
int CEMenu::s_live = 0;

// ---- CEMEnt ----

CEMEnt::~CEMEnt()
{
    delete m_sub;
}

bool CEMEnt::IsMarked() const
{
    if (!IsBound())
        return false;
    if (m_kind == CHECK) {
        // The step through int64_t keeps the low 32 bits of a negative value, where a direct cast
        // to unsigned would be undefined. With mask 6, value 7 is marked and 4 is not.
        const uint32_t v = uint32_t(int64_t(std::trunc(GetVal())));
        return (v & m_mask) == m_mask;
    }
    if (m_kind != RADIO)
        return false;
    if (m_type == EVT_PTR)
        return Read<void*>() == m_ptrVal;
    if (m_type == EVT_TEXT)
        return Read<std::string>() == m_valText;
    return GetVal() == m_val;
}

// Calls the first callback set, in the order no argument, int, double, pointer; the int form gets
// m_val cut to an int.
void CEMEnt::RunCommand()
{
    CObject* obj = m_cbObj;
    if (!obj)
        return;
    const Cb0 f0 = m_cb0;
    const CbI fi = m_cbI;
    const CbD fd = m_cbD;
    const CbP fp = m_cbP;
    if (f0)
        (obj->*f0)();
    else if (fi)
        (obj->*fi)(int(m_val));
    else if (fd)
        (obj->*fd)(m_val);
    else if (fp)
        (obj->*fp)(m_ptrVal);
}

void CEMEnt::Clicked()
{
    if (m_kind == CHECK && IsBound()) {
        uint32_t v = uint32_t(int64_t(std::trunc(GetVal())));
        // A partly set mask is completed before it is cleared: with mask 6, value 4 becomes 6 and
        // the next click makes it 0. Bits outside the mask stay.
        v = (v & m_mask) == m_mask ? (v & ~m_mask) : (v | m_mask);
        SetVal(double(v));
    } else if (m_kind == RADIO && IsBound()) {
        // Pointer and text variables take their radio value too, so their dot moves like the others'.
        if (m_type == EVT_PTR)
            Write<void*>(m_ptrVal);
        else if (m_type == EVT_TEXT)
            Write<std::string>(m_valText);
        else
            SetVal(m_val);
    }
    Oru::Snd(Oru::SND_CLICK);
    if (m_kind == CMD) {
        RunCommand();
        return;
    }
    Execute();
}

// ---- CEMenu ----

CEMenu::~CEMenu()
{
    // Set before the window goes, so a Close() during destruction cannot delete the menu a second
    // time.
    m_deleting = true;
    if (m_popped) {
        m_popped = 0;
        if (CWnd::GetCapture() == this)
            CWnd::ReleaseCapture();
        if (!m_parent)
            --s_live;
    }
    DestroyWindow();
    m_ents.clear();
}

CEMEnt* CEMenu::Add(int kind, const std::string& text)
{
    // Each entry has its own allocation, so the returned pointer stays valid when the vector
    // grows.
    m_ents.push_back(std::make_unique<CEMEnt>());
    CEMEnt* e = m_ents.back().get();
    e->m_kind = kind;
    e->m_label = text;
    return e;
}

void CEMenu::AddSep()
{
    Add(CEMEnt::SEP, "");
}

CEMenu* CEMenu::AddSubMenu(const std::string& text)
{
    CEMEnt* e = Add(CEMEnt::SUB, text);
    e->m_sub = new CEMenu;
    e->m_sub->m_parent = this;
    return e->m_sub;
}

// Also sets m_rowH, which drawing and hit testing rely on. A widest label of 50 by 14 pixels gives
// 16-pixel rows and a width of 50 + 4 + 32 = 86.
CSize CEMenu::GetMenuSize()
{
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    mem.SelectObject(m_style.font ? m_style.font : &Oru::normalF);
    int w = 0, h = 0;
    for (auto& e : m_ents) {
        const CSize sz = mem.GetTextExtent(e->m_label.empty() ? std::string(" ") : e->m_label);
        w = std::max(w, int(sz.cx));
        h = std::max(h, int(sz.cy));
    }
    m_rowH = std::max(16, h + 2);
    return CSize(w + 4 + 2 * m_rowH, m_rowH * Count());
}

void CEMenu::Popup(CPoint pt)
{
    if (s_class.empty()) {
        s_class = "EMenu";
        RegisterWndClass(s_class, 0x20800, LoadCursorById(IDC_ARROW), &Oru::backB);
    }
    if (m_popped)
        return;
    // A submenu ignores pt and opens at its parent's right edge, level with the hovered row:
    // parent top 100, row 2 and 16-pixel rows give 132.
    if (m_parent && m_parent->GetSafeHwnd()) {
        CRect pr;
        m_parent->GetWindowRect(&pr);
        pt = CPoint(pr.right, pr.top + m_parent->m_hover * m_parent->m_rowH);
    }
    const CSize sz = GetMenuSize();
    const CRect r(pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy);
    m_rect = r;
    if (!GetSafeHwnd() && !CreateEx(WS_EX_TOPMOST, s_class.c_str(), "EMENU", WS_POPUP | WS_CLIPCHILDREN, r, nullptr, 0))
        return;
    MoveWindow(r);
    ShowWindow(SW_SHOW);
    SetCapture();
    // Keys come here while the menu is open, so Escape can close it.
    SetFocus();
    m_popped = 1;
    if (!m_parent)
        ++s_live;
}

// Works from the deepest menu up and destroys the windows but keeps the CEMenu objects, so a
// submenu can open again.
void CEMenu::CloseChildren()
{
    for (auto& e : m_ents) {
        CEMenu* sub = e->m_sub;
        if (!sub || !sub->m_popped)
            continue;
        sub->CloseChildren();
        sub->DestroyWindow();
        sub->m_popped = 0;
    }
}

void CEMenu::Close()
{
    if (!m_popped)
        return;
    // Cleared first, so a nested call returns at the check above and s_live drops once.
    m_popped = 0;
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
    if (m_parent) {
        // The root deletes the chain, this menu included: nothing of it may be touched afterwards.
        if (m_parent->m_popped)
            m_parent->Close();
        else
            DestroyWindow();
        return;
    }
    --s_live;
    DestroyWindow();
    if (!m_deleting)
        delete this;
}

CPoint CEMenu::ToParent(CPoint p) const
{
    ClientToScreen(&p);
    m_parent->ScreenToClient(&p);
    return p;
}

bool CEMenu::IsHighlighted(int row) const
{
    return row == m_hover && row >= 0 && row < Count() && m_ents[size_t(row)]->m_kind != CEMEnt::SEP;
}

void CEMenu::OnMouseMove(uint32_t flags, CPoint p)
{
    if (Client().PtInRect(p)) {
        const int row = p.y / m_rowH;
        if (row != m_hover) {
            m_hover = row;
            Invalidate();
        }
    } else if (m_parent && m_parent->GetSafeHwnd()) {
        // The submenu holds the capture, so movement is passed back for the parent's highlight to
        // follow.
        m_parent->OnMouseMove(flags, ToParent(p));
    }
}

void CEMenu::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (!Client().PtInRect(p)) {
        // The parent's handler may delete the whole chain, so nothing here is touched after
        // forwarding.
        if (m_parent && m_parent->GetSafeHwnd())
            m_parent->OnLButtonDown(flags | 0x1000, ToParent(p));
        else
            Close();
        return;
    }
    const int row = p.y / m_rowH;
    if (CEMEnt* e = Entry(row)) {
        // Must precede Popup(), which places the submenu by this row.
        m_hover = row;
        if (e->m_kind == CEMEnt::SUB && e->m_sub) {
            // Also closes this entry's own submenu if it is open, since Popup() does nothing on a
            // popped menu.
            CloseChildren();
            e->m_sub->Popup(CPoint(0, 0));
            return;
        }
        if (e->m_kind != CEMEnt::SEP)
            e->Clicked();
    }
    // Stays last, because it may delete this menu.
    Close();
}

void CEMenu::OnRButtonDown(uint32_t, CPoint)
{
    Close();
}

void CEMenu::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags)
{
    if (vk == VK_ESCAPE)
        Close();
    else
        CECtrl::OnKeyDown(vk, repeat, flags);
}

void CEMenu::Draw(CDC* dc)
{
    const CRect c = Client();
    const int w = c.Width(), h = m_rowH;
    dc->SelectObject(m_style.font ? m_style.font : &Oru::normalF);
    dc->SelectObject(&Oru::backB);
    dc->SelectObject(&Oru::darkL);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->Rectangle(c);
    for (int row = 0; row < Count(); ++row) {
        const CEMEnt& e = *m_ents[size_t(row)];
        const bool hl = IsHighlighted(row);
        const int y = row * h;
        if (hl) {
            dc->SelectObject(&Oru::darkL);
            dc->SelectObject(&Oru::lightB);
            dc->Rectangle(0, y + 1, w, y + h - 1);
            dc->SetTextColor(0x000000);
            dc->TextOut(20, y + 2, e.m_label);
        } else {
            dc->SelectObject(&Oru::lightL);
            dc->SetTextColor(0xCCCCCC);
            dc->TextOut(20, y + 1, e.m_label);
            if (e.m_kind == CEMEnt::SEP) {
                dc->MoveTo(5, y + 8);
                dc->LineTo(w - 5, y + 8);
            }
        }
        // Marks are 14-pixel cells, the plain one followed by the highlighted one: a check is read
        // from x = 28, or 42 when highlighted.
        const int my = hl ? y + 2 : y + 1, cell = hl ? 14 : 0;
        if (e.m_kind == CEMEnt::SUB)
            dc->BitBlt(w - 16, my, 14, 14, &Oru::menuMarks, 0 + cell, 0, SRCCOPY);
        else if (e.m_kind == CEMEnt::CHECK && e.IsMarked())
            dc->BitBlt(2, my, 14, 14, &Oru::menuMarks, 28 + cell, 0, SRCCOPY);
        else if (e.m_kind == CEMEnt::RADIO && e.IsMarked())
            dc->BitBlt(2, my, 14, 14, &Oru::menuMarks, 56 + cell, 0, SRCCOPY);
    }
}
