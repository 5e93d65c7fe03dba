// CELed and CEBtn: drawing and mouse handling.
#include "core/controls/EBtn.h"

#include <cmath>

#include "core/controls/OruGfx.h"

// Draws a state lamp and a push button, and turns mouse input into the button's action. The button
// keeps held and hovered bits in m_mouse: the mouse handlers and Press set them, and Draw picks
// the look from them. A click acts on release inside the button, while Press shows the held look
// first and acts from a timer.
CELed::CELed()
{
    m_ctlType = ECT_LED;
}

void CELed::Draw(CDC* dc)
{
    const CRect r = Client();
    dc->FillRect(r, &Oru::backB);
    const int state = int(std::trunc(GetVal()));
    // The strip holds pictures 16 pixels apart, so 3.7 is cut to 3 and drawn from x 48. Values
    // outside 0 to 9 leave the bare background.
    if (state >= 0 && state < 10)
        dc->BitBlt(0, -1, 16, 15, &Oru::leds, 16 * state, 0, SRCCOPY);
}

CEBtn::CEBtn()
{
    m_ctlType = ECT_BTN;
    m_style.brush = nullptr;
}

void CEBtn::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (PassStrayPress(flags, p))
        return;
    SetFocus();
    CWnd::OnLButtonDown(flags, p);
    m_mouse |= MS_HELD;
    Invalidate();
}

void CEBtn::OnLButtonUp(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonUp(flags, p);
    // A release counts only if the press began here.
    if (m_mouse & MS_HELD) {
        if (Client().PtInRect(p)) {
            Click();
            const EAfterAction after = ActThenTrack([this] {
                if (m_inc != 0.0)
                    SetVal(GetVal() + m_inc);
                Execute();
            });
            // Nothing of the button may be touched on this path, not even m_mouse.
            if (after == EAfterAction::kGone)
                return;
            if (after == EAfterAction::kLetGo)
                m_mouse &= ~MS_OVER;
        } else {
            LetGoOfMouse();
        }
    }
    m_mouse &= ~MS_HELD;
    if (GetSafeHwnd())
        Invalidate();
}

void CEBtn::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    const bool inside = Client().PtInRect(p);
    if (inside) {
        if (!(m_mouse & MS_OVER)) {
            Hover();
            SetCapture();
            ::SetCursor(LoadCursorById(IDC_ARROW));
            m_mouse |= MS_OVER;
            Invalidate();
        }
        return;
    }
    if (m_mouse & MS_OVER) {
        m_mouse &= ~MS_OVER;
        if (!(m_mouse & MS_HELD))
            Invalidate();
    }
    // Capture, taken on entry, is what reports the mouse leaving. During a press it is kept, so a
    // release outside still arrives.
    if (!(m_mouse & MS_HELD))
        LetGoOfMouse();
}

void CEBtn::Press()
{
    m_mouse |= MS_HELD;
    if (GetSafeHwnd() && SetTimer(kPressTimer, 100)) {
        // Paints the held look at once, for the 100 ms until OnTimer acts.
        RedrawWindow();
        return;
    }
    // No window to time from: run at once.
    Execute();
    m_mouse &= ~MS_HELD;
}

void CEBtn::OnTimer(uintptr_t id)
{
    if (id != kPressTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A window timer repeats, so it is stopped before the action, which may run longer than one
    // period.
    KillTimer(kPressTimer);
    Execute();
    m_mouse &= ~MS_HELD;
    if (GetSafeHwnd())
        RedrawWindow();
}

void CEBtn::Draw(CDC* dc)
{
    const CRect r = Client();
    const bool enabled = IsWindowEnabled();
    if (m_bmpLoaded) {
        // The bitmap holds three looks side by side: for a button 60 wide, normal at 0, hovered or
        // selected at 60, held at 120.
        const int w = r.Width();
        int sx = 0;
        if (m_mouse & MS_HELD)
            sx = 2 * w;
        else if ((m_mouse & MS_OVER) || m_selected)
            sx = w;
        dc->BitBlt(0, 0, w, r.Height(), enabled ? &m_bmpDC : &m_greyDC, sx, 0, SRCCOPY);
    } else {
        CPen* pen = &Oru::darkL;
        // A brush set in the style wins over the state fills.
        CBrush* brush = m_style.brush ? m_style.brush : &Oru::blackB;
        if (m_mouse & MS_HELD) {
            if (!m_style.brush)
                brush = &Oru::blueB;
        } else if ((m_mouse & MS_OVER) || m_selected) {
            pen = &Oru::lightL;
            if (!m_style.brush)
                brush = &Oru::backB;
        }
        dc->SelectObject(pen);
        dc->SelectObject(brush);
        dc->Rectangle(r);
    }
    const std::string text = m_inc != 0.0 ? m_text : GetText(0);
    if (!text.empty()) {
        if (m_style.font)
            dc->SelectObject(m_style.font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(enabled ? m_style.textCol : COLORREF(0x666666));
        CRect tr(r.left + 2, r.top, r.right - 2, r.bottom);
        dc->DrawText(text, &tr, m_style.format);
    }
}
