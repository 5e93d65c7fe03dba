// CECheck and CERadio: toggling, mouse tracking and drawing.
#include "core/controls/ECheck.h"

#include <cmath>

#include "core/controls/OruGfx.h"

namespace {

// The whole value as the unsigned 32-bit word the bit operations act on.
uint32_t Word(double v)
{
    return uint32_t(int64_t(std::trunc(v)));
}

} // namespace

CECheck::CECheck()
{
    m_ctlType = ECT_CHECK;
}

void CECheck::Toggle()
{
    const double v = GetVal();
    double nv;
    if (m_radio) {
        nv = m_radioVal;
    } else if (m_states > 2) {
        int s = int(std::trunc(v)) + 1;
        if (s >= m_states || s < 0)
            s = 0;
        nv = s;
    } else {
        uint32_t w = Word(v);
        const uint32_t mask = uint32_t(m_mask);
        w = (w & mask) == mask ? (w & ~mask) : (w | mask);
        nv = w;
    }
    SetVal(nv);
    Click();
    Execute();
    if (GetSafeHwnd())
        Invalidate();
}

bool CECheck::IsChecked() const
{
    const double v = GetVal();
    if (m_radio)
        return m_radioVal == std::trunc(v);
    if (m_states <= 2)
        return (Word(v) & uint32_t(m_mask)) == uint32_t(m_mask);
    return int(std::trunc(v)) != 0;
}

int CECheck::State() const
{
    if (m_states > 2 && !m_radio)
        return int(std::trunc(GetVal()));
    return IsChecked() ? 1 : 0;
}

void CECheck::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (PassStrayPress(flags, p))
        return;
    CWnd::OnLButtonDown(flags, p);
    if (ActThenTrack([this] { Toggle(); }) == EAfterAction::kLetGo)
        m_mouse &= ~1;
}

void CECheck::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    const bool inside = Client().PtInRect(p);
    if (inside && !(m_mouse & 1)) {
        Hover();
        SetCapture();
        m_mouse |= 1;
        Invalidate();
    } else if (!inside && (m_mouse & 1)) {
        m_mouse &= ~1;
        Invalidate();
        LetGoOfMouse();
    }
}

void CECheck::Draw(CDC* dc)
{
    const CRect r = Client();
    const bool enabled = IsWindowEnabled();
    const int state = State();
    const bool over = (m_mouse & 1) != 0;
    dc->SelectObject(&Oru::blackB);
    dc->SelectObject(&Oru::darkL);
    if (m_style.font)
        dc->SelectObject(m_style.font);
    dc->SetTextColor(state ? m_style.textCol : COLORREF(0xCCCCCC));
    dc->SetBkMode(TRANSPARENT);
    dc->FillRect(r, &Oru::blackB);
    if (m_bmpLoaded) {
        int index = state;
        if (m_hoverImgs && over)
            index = state + m_states;
        const int w = r.Width();
        dc->BitBlt(0, 0, w, r.Height(), enabled ? &m_bmpDC : &m_greyDC, index * w, 0, SRCCOPY);
        if ((over && !m_hoverImgs) || m_selected) {
            dc->SelectObject(&Oru::lightL);
            CEStyle::Brdr2(dc, r);
        }
    } else {
        if (over || m_selected)
            dc->SelectObject(&Oru::lightL);
        if (m_toggleLook) {
            dc->StretchBlt(0, 0, r.Width(), r.Height(), &Oru::toggle, state ? 14 : 0, 0, 14, 14, SRCCOPY);
            if (over || m_selected)
                CEStyle::Brdr2(dc, r);
        } else {
            if (state) {
                const int w = std::min(r.Width(), 20);
                dc->StretchBlt(0, 0, r.Width(), r.Height(), &Oru::check, enabled ? 0 : 20, 0, w, 14, SRCCOPY);
            }
            CEStyle::Brdr2(dc, r);
        }
    }
    if (!m_text.empty()) {
        dc->SetTextColor(enabled ? (state ? m_style.textCol : COLORREF(0xCCCCCC)) : COLORREF(0x666666));
        CRect tr(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        dc->DrawText(m_text, &tr, 0x8025);
    }
}

CERadio::CERadio()
{
    m_ctlType = ECT_RADIO;
}

int CERadio::RowAt(int y) const
{
    if (m_texts.empty())
        return 0;
    int row = (y - 2) / 16;
    if (y < 2)
        row = 0;
    return std::min(row, int(m_texts.size()) - 1);
}

void CERadio::Changed()
{
    Click();
    Execute();
    if (GetSafeHwnd())
        Invalidate();
}

void CERadio::Toggle(int index)
{
    if (index < 0 || index >= int(m_texts.size()))
        return;
    if (m_bitMode)
        SetVal(double(Word(GetVal()) ^ (1u << (index & 31))));
    else
        SetVal(index);
    Changed();
}

void CERadio::Prev()
{
    const uint32_t n = uint32_t(m_texts.size());
    if (!n)
        return;
    SetVal(double((n + Word(GetVal()) - 1) % n));
    Changed();
}

void CERadio::Next()
{
    const uint32_t n = uint32_t(m_texts.size());
    if (!n)
        return;
    SetVal(double((Word(GetVal()) + 1) % n));
    Changed();
}

void CERadio::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (PassStrayPress(flags, p))
        return;
    CWnd::OnLButtonDown(flags, p);
    const int row = RowAt(p.y);
    if (ActThenTrack([this, row] { Toggle(row); }) == EAfterAction::kLetGo)
        m_mouse &= ~1;
}

void CERadio::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    const bool inside = Client().PtInRect(p);
    if (inside) {
        const int row = RowAt(p.y);
        if (!(m_mouse & 1) || row != m_hoverRow) {
            m_hoverRow = row;
            Hover();
            SetCapture();
            m_mouse |= 1;
            Invalidate();
        }
    } else if (m_mouse & 1) {
        m_mouse &= ~1;
        Invalidate();
        LetGoOfMouse();
    }
}

void CERadio::Draw(CDC* dc)
{
    const CRect r = Client();
    dc->SelectObject(&Oru::greyB);
    dc->SelectObject(m_selected ? &Oru::lightL : &Oru::darkL);
    dc->Rectangle(r);
    for (int i = 0; i < int(m_texts.size()); ++i)
        DrawBtn(dc, CRect(r.left + 2, 2 + 16 * i, r.right - 2, 16 + 16 * i), i);
}

void CERadio::DrawBtn(CDC* dc, const CRect& row, int index)
{
    const uint32_t w = Word(GetVal());
    const bool checked = m_bitMode ? ((w >> (index & 31)) & 1) != 0 : int64_t(w) == index;
    const bool enabled = IsWindowEnabled();
    const bool hover = (m_mouse & 1) && m_hoverRow == index;
    dc->SelectObject(&Oru::blackB);
    dc->SelectObject(&Oru::darkL);
    if (m_style.font)
        dc->SelectObject(m_style.font);
    dc->SetTextColor(checked ? m_style.textCol : COLORREF(0xCCCCCC));
    dc->SetBkMode(TRANSPARENT);
    dc->FillRect(row, &Oru::blackB);
    if (m_bmpLoaded) {
        dc->BitBlt(row.left, row.top, row.Width(), row.Height(), enabled ? &m_bmpDC : &m_greyDC,
                   checked ? row.Width() : 0, 0, SRCCOPY);
        if (hover) {
            dc->SelectObject(&Oru::lightL);
            CEStyle::Brdr2(dc, row);
        }
    } else {
        if (checked)
            dc->StretchBlt(row.left, row.top, row.Width(), row.Height(), &Oru::check, enabled ? 0 : 20, 0, 20, 14,
                           SRCCOPY);
        dc->SelectObject(hover ? &Oru::lightL : &Oru::darkL);
        CEStyle::Brdr2(dc, row);
    }
    const std::string& text = m_texts[size_t(index)];
    if (!text.empty()) {
        if (!enabled)
            dc->SetTextColor(0x666666);
        CRect tr(row.left + 1, row.top + 2, row.right - 1, row.bottom);
        dc->DrawText(text, &tr, 0x8029);
    }
}
