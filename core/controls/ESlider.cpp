// CESlider: position mapping, stepping, mouse handling and the three drawing styles.
#include "core/controls/ESlider.h"

#include <algorithm>
#include <cmath>

#include "core/controls/OruGfx.h"
#include "platform/gui/Cursor.h"

namespace {
// Over the full bar the exponent is 100 * 0.04605 = 4.605, about ln(100), so the exponential runs
// from 1 to 100. Subtracting 1 and dividing by 99 turns that into 0 to 1.
constexpr double kLogK = 0.04605; // two decades over the bar

CRect Inset(const CRect& r, int dx, int dy)
{
    return CRect(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);
}

// A position on the bar to its pixel; one that is no number, or off the bar, stays at the bar's ends.
int BarPixel(double x, const CRect& bar)
{
    // The negated comparison is also true for NaN, which must not reach the conversion to int.
    if (!(x >= bar.left))
        return bar.left;
    if (x >= bar.right)
        return bar.right;
    return int(std::floor(x + 0.5));
}
} // namespace

// The limits are read through the three pointers, which have no initial value in the class. They
// must be set here, before the mapping or drawing methods are used, and they address the control's
// own fields until DynRange redirects them.
CESlider::CESlider()
{
    m_ctlType = ECT_SLIDER;
    m_min = 0.0;
    m_max = 100.0;
    m_origin = 0.0;
    m_scale = 1.0;
    m_unit = EUnits::NONE;
    m_suffix.clear();
    m_pMin = &m_min;
    m_pMax = &m_max;
    m_pOrg = &m_origin;
}

// Copies the limits and points back to the control's own fields, which ends an earlier DynRange
// binding.
void CESlider::SetRange(double min, double max, double origin)
{
    m_min = min;
    m_max = max;
    m_origin = origin;
    m_pMin = &m_min;
    m_pMax = &m_max;
    // An origin below the minimum is replaced by the minimum: SetRange(10, 100, 0) puts the origin
    // at 10. This also meets the condition UseLog sets for the logarithmic scale.
    m_pOrg = origin < min ? &m_min : &m_origin;
}

// Binds the limits to outside variables that are read afresh at each use, so they must stay alive
// as long as the slider uses them. A null argument selects the control's own field for that limit.
void CESlider::DynRange(double* min, double* max, double* origin)
{
    m_pMin = min ? min : &m_min;
    m_pMax = max ? max : &m_max;
    m_pOrg = origin ? origin : &m_origin;
}

void CESlider::SetupLabel(int boxWidth, double scale, int decimals, int unit, const std::string& suffix)
{
    m_showVal = 1;
    m_valW = boxWidth;
    m_scale = scale;
    m_decimals = decimals;
    m_unit = unit;
    m_suffix = suffix;
}

void CESlider::SetupTicks(const double* values, int count)
{
    if (count <= 0 || !values)
        m_ticks.clear();
    else
        m_ticks.assign(values, values + count);
}

// The logarithmic scale counts from the minimum, so it applies only when the origin lies exactly
// there. With another origin the slider stays linear even if m_log is set.
bool CESlider::UseLog() const
{
    return m_log != 0.0 && *m_pMin == *m_pOrg;
}

// Maps a pixel to a value and is the inverse of GetSliderX. Halfway along a 0 to 100 bar the
// linear scale gives 50, while the logarithmic one gives (10 - 1) / 99 * 100, about 9.1.
double CESlider::GetValueX(int x, const CRect& bar) const
{
    const double m0 = *m_pMin, m1 = *m_pMax;
    // The ends return the limits exactly, without rounding from the exponential. Past both tests
    // the bar is at least two pixels wide, so the division is sound.
    if (x <= bar.left)
        return m0;
    if (x >= bar.right)
        return m1;
    const double f = double(x - bar.left) / double(bar.right - bar.left);
    if (UseLog())
        return m0 + (std::exp(kLogK * 100.0 * f) - 1.0) / 99.0 * (m1 - m0);
    return m0 + f * (m1 - m0);
}

int CESlider::GetSliderX(double v, const CRect& bar) const
{
    const double m0 = *m_pMin, m1 = *m_pMax;
    // NaN lands here and is shown at the left end. Once this test and the next are passed, m1 is
    // greater than m0, so an empty range never reaches the divisions below.
    if (!(v > m0))
        return bar.left;
    if (v >= m1)
        return bar.right;
    double x;
    if (UseLog()) {
        // Undoes the exponential of GetValueX: 9.1 on a 0 to 100 range gives q of about 10, and
        // ln(10) / 4.605 is half the bar.
        const double q = 1.0 + (v - m0) / (m1 - m0) * 99.0;
        x = bar.left + std::log(q) / kLogK / 100.0 * (bar.right - bar.left);
    } else {
        x = bar.left + (v - m0) / (m1 - m0) * (bar.right - bar.left);
    }
    return BarPixel(x, bar);
}

int CESlider::BtnW() const
{
    // Style 1 has bitmap buttons of fixed width; the other styles draw square ones as wide as the
    // control is high.
    return m_sliderStyle == 1 ? 14 : Client().Height();
}

// Takes the buttons, value box and title off the client area. The amounts must equal those Draw
// subtracts, or the mouse would work on a different bar from the one on screen.
void CESlider::GetSliderRect(CRect& r) const
{
    r = Client();
    if (m_showBtns)
        r.right -= 2 * BtnW() + 2;
    if (m_showVal)
        r.right -= m_valW + 2;
    if (m_showTitle)
        r.left += m_titleW + 1;
}

// Style 1 draws its bar with a larger vertical inset, but the horizontal one is the same, and the
// mouse code uses only the x positions.
CRect CESlider::MouseBar() const
{
    CRect r;
    GetSliderRect(r);
    return Inset(r, 1, 1);
}

// Moves the value by one step for the buttons and for StepInc and StepDec. The value is stored
// before Execute, so the callbacks read the new one.
void CESlider::Step(int dir)
{
    if (!m_showBtns || m_step == 0.0)
        return;
    // Without a window the slider counts as enabled, so stepping works before the window is made.
    if (GetSafeHwnd() && !IsWindowEnabled())
        return;
    // The value is first rounded to a multiple of the step, so stepping returns an odd value to
    // the grid. With a step of 5, 12 goes up to 15, while 13 counts as 15 and goes up to 20.
    const double n = std::floor(GetVal() / m_step + 0.5);
    double v = n * m_step + dir * m_step;
    // Only the limit in the direction of travel is applied.
    if (dir > 0)
        v = std::min(v, *m_pMax);
    else
        v = std::max(v, *m_pMin);
    SetVal(v);
    if (GetSafeHwnd())
        Invalidate();
    Execute();
}

void CESlider::OnLButtonDown(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDown(flags, p);
    if (m_drag < 0)
        return;
    const CRect c = Client();
    const int bw = BtnW();
    if (m_showBtns && p.x > c.right - bw) {
        Step(+1);
        m_btnState |= 0x40;
        return;
    }
    // The increase button has been ruled out above, so this test needs only the left edge of the
    // decrease button, which includes the one-pixel gap between them.
    if (m_showBtns && p.x > c.right - 2 * bw - 1) {
        Step(-1);
        m_btnState |= 0x20;
        return;
    }
    const CRect bar = MouseBar();
    // A drag starts only within four pixels of the thumb. A single press elsewhere on the bar
    // leaves the value alone; a double click is what jumps there.
    if (std::abs(p.x - GetSliderX(GetVal(), bar)) <= 4) {
        m_drag = 1;
        ::SetCursor(LoadCursorById(IDC_SIZEWE));
        // Capture keeps the moves and the release coming when the pointer leaves the control
        // during a drag.
        if (GetSafeHwnd())
            SetCapture();
    }
}

void CESlider::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    if (m_drag < 0)
        return;
    const CRect bar = MouseBar();
    if (m_drag == 1) {
        ::SetCursor(LoadCursorById(IDC_SIZEWE));
        // Positions beyond the bar give the limits, so dragging past an end holds the value there.
        SetVal(GetValueX(p.x, bar));
        if (GetSafeHwnd())
            Invalidate();
        // With m_execOnRelease set, the value still follows the mouse, but the callbacks wait for
        // the button to come up.
        if (!m_execOnRelease)
            Execute();
    } else if (std::abs(p.x - GetSliderX(GetVal(), bar)) <= 4) {
        Hover();
        ::SetCursor(LoadCursorById(IDC_SIZEWE));
    }
}

void CESlider::OnLButtonUp(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonUp(flags, p);
    if (m_drag < 0)
        return;
    if (m_drag == 1) {
        m_drag = 0;
        // The capture may have passed to another window meanwhile, so it is released only if this
        // control still holds it.
        if (CWnd::GetCapture() == this)
            CWnd::ReleaseCapture();
        if (m_execOnRelease)
            Execute();
    }
    if (m_btnState & 0x60) {
        m_btnState &= ~0x60;
        if (GetSafeHwnd())
            Invalidate();
    }
}

void CESlider::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDblClk(flags, p);
    if (m_drag < 0)
        return;
    ::SetCursor(LoadCursorById(IDC_SIZEWE));
    // Takes the value straight from the pointer position, and the callbacks run at once whatever
    // m_execOnRelease says.
    SetVal(GetValueX(p.x, MouseBar()));
    if (GetSafeHwnd())
        Invalidate();
    Execute();
}

void CESlider::DrawBar(CDC* dc, CRect bar, double fillTo, bool style1)
{
    const bool enabled = !GetSafeHwnd() || IsWindowEnabled();
    // The fill starts at the origin, placed linearly.
    const double m0 = *m_pMin, m1 = *m_pMax;
    double fx = bar.left;
    // An empty range has no place for the origin, so the fill then starts at the left end. The min
    // and max around the limits keep the bounds of clamp in order even if an outside range is
    // reversed.
    if (m1 != m0)
        fx = bar.left + (std::clamp(*m_pOrg, std::min(m0, m1), std::max(m0, m1)) - m0) / (m1 - m0) * bar.Width();
    const int x0 = BarPixel(fx, bar);
    const int xf = GetSliderX(fillTo, bar);
    dc->FillRect(bar, style1 ? &Oru::darkB : &Oru::blackB);
    const int a = std::min(x0, xf), b = std::max(x0, xf);
    if (b > a) {
        // The gradient is scaled to the side of the origin being filled. With the origin at 1, the
        // bar's right end at 201 and the fill up to 101, 100 of 200 pixels are filled and 16 of
        // the 32 columns are used, so the full colour appears only at the end.
        const int span = xf >= x0 ? bar.right - x0 : x0 - bar.left;
        const int cols = span > 0 ? std::max(1, 32 * (b - a) / span) : 32;
        dc->StretchBlt(a, bar.top, b - a, bar.Height(), enabled ? &Oru::grGrad : &Oru::greyGrad, 0, 0, cols, 14,
                       SRCCOPY);
    }
    const int xt = GetSliderX(GetVal(), bar);
    // Green marks a fill of zero length at the origin. In style 1 this is left out when the origin
    // is the minimum, and the thumb stays blue there.
    CBrush* thumb = !enabled ? &Oru::darkB : (xf == x0 && (!style1 || *m_pOrg != m0)) ? &Oru::greenB : &Oru::blueB;
    dc->SelectObject(&Oru::darkL);
    dc->SelectObject(thumb);
    if (style1)
        dc->Rectangle(xt - 3, bar.top - 2, xt + 4, bar.bottom + 2);
    else
        dc->Rectangle(xt - 1, bar.top, xt + 2, bar.bottom);
}

void CESlider::Draw(CDC* dc)
{
    if (m_sliderStyle < 0 || m_sliderStyle > 2)
        return;
    const bool style1 = m_sliderStyle == 1;
    const bool enabled = !GetSafeHwnd() || IsWindowEnabled();
    CRect c = Client();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(enabled ? 0xCCCCCC : 0x666666);
    dc->SelectObject(style1 ? &Oru::scrnF : (m_style.font ? m_style.font : &Oru::normalF));
    if (style1)
        dc->FillRect(c, &Oru::backB);
    CRect bar = c;
    const int bw = BtnW();
    if (m_showBtns) {
        if (style1) {
            // A held button is drawn one pixel down and to the right, and the disabled pictures
            // start 28 pixels further along the bitmap.
            const int sx = enabled ? 0 : 28, d = (m_btnState & 0x40) ? 1 : 0, e = (m_btnState & 0x20) ? 1 : 0;
            dc->BitBlt(c.right - 14 + d, c.top + d, 14, 18, &Oru::right, sx, 0, SRCCOPY);
            dc->BitBlt(c.right - 29 + e, c.top + e, 14, 18, &Oru::left, sx, 0, SRCCOPY);
        } else {
            dc->SelectObject(&Oru::darkL);
            dc->SelectObject(&Oru::blackB);
            // These rectangles must agree with the hit tests in OnLButtonDown.
            const CRect inc(c.right - bw, c.top, c.right, c.bottom),
                dec(c.right - 2 * bw - 1, c.top, c.right - bw - 1, c.bottom);
            dc->Rectangle(inc);
            dc->Rectangle(dec);
            dc->DrawText("+", inc, 0x25);
            dc->DrawText("-", dec, 0x25);
        }
        bar.right -= 2 * bw + 2;
    }
    if (m_showVal) {
        const CRect box(bar.right - m_valW, c.top, bar.right, c.bottom);
        if (!style1) {
            // The light text needs the dark box, also when no button drawing selected its brush.
            dc->SelectObject(&Oru::darkL);
            dc->SelectObject(&Oru::blackB);
            dc->Rectangle(box);
        }
        dc->DrawText(GetText(1) + m_suffix, box, style1 ? 0x25 : (m_style.format | 0x24));
        bar.right -= m_valW + 2;
    }
    if (m_showTitle) {
        dc->DrawText(m_title, CRect(c.left + (style1 ? 4 : 0), c.top, c.left + m_titleW, c.bottom), 0x24);
        bar.left += m_titleW + 1;
    }
    // Taken before the inset, so the border surrounds the title and the bar but not the value box
    // or the buttons.
    const CRect outline = CRect(c.left, c.top, bar.right, c.bottom);
    bar = style1 ? Inset(bar, 1, 6) : Inset(bar, 1, 1);
    // In style 2 the fill can follow a separate measured variable, while the thumb stays at the
    // value that was set.
    const double fillTo = (m_sliderStyle == 2 && m_actual) ? *m_actual : GetVal();
    DrawBar(dc, bar, fillTo, style1);
    if (!style1) {
        dc->SelectObject(m_selected ? &Oru::whiteL : &Oru::darkL);
        CEStyle::Brdr1(dc, outline);
    }
    dc->SelectObject(&Oru::greenL);
    for (double t : m_ticks) {
        // Ticks use the same mapping as the thumb, so they follow the logarithmic scale, and those
        // outside the range gather at the ends.
        const int x = GetSliderX(t, bar);
        const CPoint top[] = {{x - 1, 0}, {x + 1, 0}, {x, 2}};
        const CPoint bot[] = {{x - 1, c.bottom - 1}, {x + 1, c.bottom - 1}, {x, c.bottom - 3}};
        dc->Polygon(top, 3);
        dc->Polygon(bot, 3);
    }
}
