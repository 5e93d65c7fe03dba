// CEProcess drawing: the band moves while the value changes and fades out once it stands still.
#include "core/controls/EProcess.h"

#include "core/controls/OruGfx.h"

// Draws a bar that fills in proportion to the bound value or, in the other modes, shows a moving
// band as a sign of activity. Draw compares the value with the one it saw last time and advances
// the animation itself, so the band's speed and fading depend on how often the control is drawn,
// not on elapsed time. SetupLabel turns on a value box, which takes its width from the right end
// of the bar.
CEProcess::CEProcess()
{
    m_ctlType = ECT_PROCESS;
}

void CEProcess::SetupLabel(int boxWidth, double scale, int decimals, int unitType, const std::string& suffix)
{
    m_boxShown = 1;
    m_boxW = boxWidth;
    m_scale = scale;
    m_decimals = decimals;
    m_unit = unitType;
    m_suffix = suffix;
}

void CEProcess::Draw(CDC* dc)
{
    const double v = GetVal();
    const CRect r = Client();
    dc->FillRect(r, &Oru::blackB);
    dc->SetTextColor(0xCCCCCC);
    dc->SetBkMode(TRANSPARENT);
    if (m_style.font)
        dc->SelectObject(m_style.font);

    int barRight = r.right;
    if (m_boxShown) {
        CRect box(r.right - m_boxW, r.top, r.right, r.bottom);
        barRight = r.right - m_boxW - 2;
        dc->SelectObject(&Oru::darkL);
        dc->SelectObject(&Oru::blackB);
        dc->Rectangle(box);
        dc->DrawText(GetText(1) + m_suffix, &box, m_style.format | 0x24);
    }
    const int barLeft = r.left + 1;
    const int span = barRight - r.left;
    // A value box as wide as the control leaves no span, and the remainder by zero must not be
    // reached.
    if (span > 0) {
        if (v == m_last) {
            m_pos = m_pos % span;
            // Ten is added per draw, so a band at full strength is gone after 26 draws with an
            // unchanged value.
            m_fade = std::min(255, m_fade + 10);
        } else {
            m_fade = 0;
            m_pos = (m_pos + 4) % span;
        }
    }
    const int barH = r.bottom - 1 - (r.top + 1);
    // With a zero maximum there is nothing to divide by, and the control falls through to the
    // band.
    if (m_mode == 2 && m_max != 0.0) {
        const double frac = v / m_max;
        const int w = int(frac * (barRight - barLeft - 1));
        if (w > 0 && Oru::slider.IsCreated())
            dc->StretchBlt(barLeft, r.top + 1, w, barH, &Oru::slider, 0, 0, std::max(1, int(frac * 100)), 18, SRCCOPY);
    } else if (m_fade < 255 && Oru::process.IsCreated()) {
        // The band is drawn in the bar's own clip: what runs past the right end comes back at the left.
        dc->SaveDC();
        dc->IntersectClipRect(barLeft, r.top + 1, barRight, r.bottom - 1);
        BLENDFUNCTION bf;
        bf.SourceConstantAlpha = uint8_t(255 - m_fade);
        bf.AlphaFormat = AC_SRC_ALPHA;
        const int sx = m_mode == 0 ? 0 : 200;
        const int x = m_pos - 100;
        dc->AlphaBlend(x, r.top + 1, 200, 20, &Oru::process, sx, 0, 200, 20, bf);
        // The second copy lies one bar width to the left. With a bar from 1 to 301 and m_pos 250,
        // the band covers 150 to 350, and the copy at -150 shows the 49 cut-off pixels at the left
        // end.
        if (x + 200 > barRight)
            dc->AlphaBlend(x - (barRight - barLeft), r.top + 1, 200, 20, &Oru::process, sx, 0, 200, 20, bf);
        // Lifts the clip again, so that the outline below is drawn whole.
        dc->RestoreDC(-1);
    }
    dc->SelectObject(&Oru::darkL);
    dc->MoveTo(0, 0);
    dc->LineTo(barRight - 1, 0);
    dc->LineTo(barRight - 1, r.bottom - 1);
    dc->LineTo(0, r.bottom - 1);
    dc->LineTo(0, 0);
    m_last = v;
}
