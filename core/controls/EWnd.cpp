// The owner-drawn child control, the direction picker and the dotted address field.
#include "core/controls/EWnd.h"

#include <algorithm>
#include <cmath>

#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "platform/gui/Cursor.h"

// ---- CEWnd ----

void CEWnd::SetTarget(COruWnd* wnd)
{
    m_target = wnd;
    // A null wnd clears both members, and Draw then paints nothing. The member pointer is
    // converted to the CObject form, which holds only because m_target is this same COruWnd.
    m_drawCb = wnd ? static_cast<DrawCb>(&COruWnd::DrawEWnd) : nullptr;
}

void CEWnd::Draw(CDC* dc)
{
    // The callback takes the rectangle by reference, so it gets a local copy it may change freely.
    CRect r = Client();
    if (m_target && m_drawCb)
        (m_target->*m_drawCb)(this, dc, r);
}

// ---- CERadius ----

CERadius::CERadius()
{
    m_ctlType = ECT_RADIUS;
    LoadBitmapW(16005);
}

// The dome is a square set in the top left corner, its side the shorter client edge; a wider or
// taller client leaves the rest unused.
int CERadius::Size() const
{
    const CRect c = Client();
    return std::min(c.Width(), c.Height());
}

// Turns the clockwise-from-up bearing into the counter-clockwise-from-right angle of cos and sin.
// Bearing 0 gives pi/2, so (0, 1, 0), straight up; bearing pi/2 gives 0, so (1, 0, 0), to the
// right. Adding 4 pi keeps the fmod argument positive for bearings of several turns. The slope's
// sign is dropped.
CV3 CERadius::ShownVector() const
{
    const double r = std::cos(std::fabs(m_slope));
    const double a = std::fmod(4 * ML::pi - m_brg + ML::pi / 2, 2 * ML::pi);
    return CV3(std::cos(a) * r, std::sin(a) * r, std::sin(std::fabs(m_slope)));
}

// Projects the vector onto the square, with y negated because pixels count downwards. Size 100
// with bearing 0 and slope 0 gives (50, 0), the top of the rim.
CPoint CERadius::HandlePos() const
{
    const int half = Size() / 2;
    const CV3 v = ShownVector();
    return CPoint(int(std::floor(half + half * v.x + 0.5)), int(std::floor(half - half * v.y + 0.5)));
}

int CERadius::OnHandle(CPoint p) const
{
    const CPoint h = HandlePos();
    return std::abs(p.x - h.x) <= 5 && std::abs(p.y - h.y) <= 5 ? 1 : 0;
}

void CERadius::Draw(CDC* dc)
{
    const int size = Size();
    if (m_bmpLoaded)
        dc->StretchBlt(0, 0, size, size, &m_bmpDC, 0, 0, 100, 100, MERGECOPY);
    // Recomputed at each paint, so a bearing or slope set from outside takes effect on the next
    // draw.
    m_vec = ShownVector();
    const int half = size / 2;
    const CPoint h = HandlePos();
    dc->SelectObject(&Oru::tealL);
    dc->SelectObject(&Oru::greenB);
    dc->MoveTo(half, half);
    dc->LineTo(h.x, h.y);
    dc->RoundRect(h.x - 4, h.y - 4, h.x + 4, h.y + 4, 8, 8);
}

void CERadius::OnLButtonDown(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDown(flags, p);
    if (!OnHandle(p))
        return;
    ::SetCursor(LoadCursorById(IDC_HAND));
    // Capture keeps the moves and the button release coming here after the pointer leaves the
    // control.
    SetCapture();
    m_dragging = 1;
}

void CERadius::OnMouseMove(uint32_t flags, CPoint p)
{
    CWnd::OnMouseMove(flags, p);
    if (!m_dragging) {
        if (OnHandle(p))
            ::SetCursor(LoadCursorById(IDC_HAND));
        return;
    }
    ::SetCursor(LoadCursorById(IDC_HAND));
    // Halved as an integer, to match the centre HandlePos uses. A size of 0 or 1 gives 0, which
    // would divide by zero below.
    const double half = Size() / 2;
    if (half <= 0)
        return;
    const double x = (p.x - half) / half, y = (half - p.y) / half;
    const double d = std::sqrt(x * x + y * y);
    // Inside the circle, z lifts the point onto the unit dome: with size 100, a pointer at (80,
    // 50) gives x 0.6, y 0 and z 0.8. Outside, the point is pulled back to the rim with z 0, which
    // also keeps the square root's argument from going negative.
    m_vec = d >= 1 ? CV3(x / d, y / d, 0) : CV3(x, y, std::sqrt(1 - x * x - y * y));
    m_brg = m_vec.Brg();
    m_slope = m_vec.Slope();
    // Runs the callbacks on each move of the drag, not just at its end.
    Execute();
    Invalidate();
}

void CERadius::OnLButtonUp(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonUp(flags, p);
    if (!m_dragging)
        return;
    m_dragging = 0;
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
    Execute();
}

// ---- CEAddr ----

void CEAddrPart::Execute()
{
    CEEdit::Execute();
    if (m_owner)
        m_owner->CtrlUpd();
}

CEAddr::CEAddr(int readOnly) : m_readOnly(readOnly ? 1 : 0)
{
    m_ctlType = readOnly ? ECT_ADDR1 : ECT_ADDR;
    // The parts hold addresses inside this object (their byte, their neighbours, their owner), so
    // the field must stay where it was constructed.
    for (int i = 0; i < 4; ++i) {
        CEAddrPart& f = m_fields[i];
        f.Init(&m_bytes[i]);
        f.SetLinkChrs(0, '.');
        f.SetLinks(i > 0 ? &m_fields[i - 1] : nullptr, i < 3 ? &m_fields[i + 1] : nullptr);
        f.m_owner = this;
    }
}

// Bytes 1, 2, 3, 4 give 0x04030201. Each byte is widened before its shift, so a fourth byte of 128
// or more cannot overflow a signed int.
uint32_t CEAddr::Value() const
{
    return uint32_t(m_bytes[0]) | uint32_t(m_bytes[1]) << 8 | uint32_t(m_bytes[2]) << 16 | uint32_t(m_bytes[3]) << 24;
}

void CEAddr::LoadBound()
{
    if (!IsBound())
        return;
    if (m_type == EVT_UCHAR) {
        // All four bytes are copied under one lock, so a writer using the same mutex cannot leave
        // a half-changed address here.
        Guarded([&](void* p) { std::copy_n(static_cast<const uint8_t*>(p), 4, m_bytes); });
    } else if (m_type == EVT_ULONG || m_type == EVT_UINT) {
        const uint32_t v = Read<uint32_t>();
        for (int i = 0; i < 4; ++i)
            m_bytes[i] = uint8_t(v >> (8 * i));
    }
}

void CEAddr::StoreBound()
{
    if (!IsBound())
        return;
    if (m_type == EVT_UCHAR)
        Guarded([&](void* p) { std::copy_n(m_bytes, 4, static_cast<uint8_t*>(p)); });
    else if (m_type == EVT_ULONG || m_type == EVT_UINT)
        Write<uint32_t>(Value());
}

int CEAddr::OnCreate()
{
    if (CECtrl::OnCreate() == -1)
        return -1;
    // Loaded before the parts are created, since they are bound to m_bytes and refresh from it
    // below.
    LoadBound();
    CRect c;
    GetClientRect(&c);
    const int w = c.Width(), h = c.Height();
    const uint32_t style = m_readOnly ? (WS_CHILD | WS_VISIBLE | WS_DISABLED | ES_READONLY | ES_AUTOHSCROLL | ES_CENTER)
                                      : (WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_CENTER);
    for (int i = 0; i < 4; ++i) {
        CEAddrPart& f = m_fields[i];
        f.m_style = m_style;
        f.m_text = m_text;
        f.m_tip = m_tip;
        // Four parts of 3/16 of the width, with gaps of 1/16 and margins of 1/32. A width of 320
        // puts them at 10, 90, 170 and 250, each 60 wide. OnSize and Draw repeat this arithmetic
        // and must change with it.
        const int x = w / 32 + i * (w / 16 + 3 * w / 16);
        f.CWnd::Create("EDIT", "", style, CRect(x, 0, x + 3 * w / 16, h), this, uint32_t(m_id + i));
        if (f.m_style.font)
            f.SetFont(f.m_style.font, true);
        f.Update(1);
    }
    return 0;
}

void CEAddr::OnSize(uint32_t type, int cx, int cy)
{
    CECtrl::OnSize(type, cx, cy);
    // A size message may come before the parts have windows, hence the handle check.
    for (int i = 0; i < 4; ++i)
        if (m_fields[i].GetSafeHwnd())
            m_fields[i].MoveWindow(cx / 32 + i * (cx / 16 + 3 * cx / 16), 0, 3 * cx / 16, cy);
}

void CEAddr::Draw(CDC* dc)
{
    const CRect c = Client();
    const int w = c.Width();
    dc->FillRect(c, &Oru::backB);
    const bool enabled = (m_flags & ECF_ENABLED) && !m_readOnly;
    dc->SetTextColor(m_readOnly ? 0x808080 : enabled ? m_style.textCol : 0x666666);
    dc->SetBkMode(TRANSPARENT);
    if (m_style.font)
        dc->SelectObject(m_style.font);
    // The dots go into the three gaps between parts: at width 320 these begin at 70, 150 and 230.
    for (int k = 0; k < 3; ++k) {
        const int x = w / 32 + 3 * w / 16 + k * (w / 16 + 3 * w / 16);
        const CRect gap(x + 2 - 2, c.top, x + w / 16 - 2 + 4, c.bottom);
        if (m_style.brush)
            dc->FillRect(gap, m_style.brush);
        dc->DrawText(".", gap, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CEAddr::Update(int refresh)
{
    // Comes first, so that the parts refresh from the variable's current value.
    LoadBound();
    CECtrl::Update(refresh);
    for (CEAddrPart& f : m_fields) {
        f.m_flags = m_flags;
        if (m_readOnly)
            f.m_flags &= ~ECF_ENABLED;
        f.Update(refresh);
    }
}

// The parts go first: StoreBound copies m_bytes outwards, so it must run after they have taken in
// their text.
void CEAddr::Retreive()
{
    for (CEAddrPart& f : m_fields)
        f.Retreive();
    StoreBound();
}

void CEAddr::CtrlUpd()
{
    if (m_readOnly)
        return;
    // Stored before the callbacks run, so that a callback reading the variable finds the new
    // address.
    StoreBound();
    Execute();
}
