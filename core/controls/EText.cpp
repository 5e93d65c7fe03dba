// CEText and CELabel drawing.
#include "core/controls/EText.h"

#include "core/controls/OruGfx.h"

// Draws captions and value labels in a common kind of box. Both Draw methods call DrawBox first,
// which paints the background and leaves the font, text colour and transparent mode set for the
// text that follows. The text is then fitted into the client area less its margins.
CEText::CEText()
{
    m_ctlType = ECT_TEXT;
    m_style = CEStyle::s_text;
}

void CEText::DrawBox(CECtrl* c, CDC* dc, const CRect& r)
{
    const CEStyle& st = c->m_style;
    // A loaded bitmap takes precedence over border and brush. With none of the three, the
    // background is left as it is.
    if (c->m_bmpLoaded) {
        dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &c->m_bmpDC, 0, 0, c->m_bmpW, c->m_bmpH, SRCCOPY);
    } else if (st.border) {
        if (st.brush)
            dc->SelectObject(st.brush);
        if (st.pen)
            dc->SelectObject(st.pen);
        dc->Rectangle(r);
        // Rectangle has filled the inside with whatever brush was selected; the bitmap covers
        // that, one pixel in so that the outline stays.
        if (!st.brush && Oru::txt.IsCreated())
            dc->StretchBlt(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, &Oru::txt, 0, 0, 12, 12, SRCCOPY);
    } else if (st.brush) {
        dc->FillRect(r, st.brush);
    }
    if (st.font)
        dc->SelectObject(st.font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(c->IsWindowEnabled() ? st.textCol : COLORREF(0x666666));
}

void CEText::Draw(CDC* dc)
{
    CRect r = Client();
    DrawBox(this, dc, r);
    r.left += 4;
    r.right -= 1;
    r.bottom -= 1;
    dc->DrawText(m_text, &r, m_style.format);
}

CELabel::CELabel()
{
    m_ctlType = ECT_LABEL;
    m_style = CEStyle::s_label;
}

void CELabel::Draw(CDC* dc)
{
    CRect r = Client();
    CEText::DrawBox(this, dc, r);
    r.left += m_marginL;
    r.top += m_marginT;
    r.right -= m_marginR;
    r.bottom -= m_marginB;
    dc->DrawText(GetText(1) + m_suffix, &r, m_style.format);
}

void CELabel::GetTip(std::string& tip)
{
    // The base class writes into a separate string, so the caller's tip survives when the control
    // has none of its own.
    std::string own;
    CECtrl::GetTip(own);
    if (!own.empty())
        tip = own;
}

void CELabel::OnLButtonDblClk(uint32_t, CPoint)
{
    Execute();
}
