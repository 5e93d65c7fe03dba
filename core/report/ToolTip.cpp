// The tooltip window: its lines, size and placement near the mouse, and drawing.
#include "core/report/ToolTip.h"

#include <algorithm>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"

namespace Oru {
// Turns a tip text into a small pop-up beside the mouse. SetText fills m_lines, UpdateSize
// measures them and sets m_rect, and Show makes the window visible; Draw later paints from the
// same m_lines and font. Create has to run before anything can appear: until then the text and
// rectangle are still worked out, but showing, moving and hiding are skipped.
CEToolTip* toolTip = nullptr;
} // namespace Oru

namespace {
const char* const kClass = "EToolTip";
} // namespace

void CEToolTip::Create()
{
    if (GetSafeHwnd())
        return;
    RegisterWndClass(kClass, 0x20800, LoadCursorById(IDC_ARROW), &Oru::backB);
    CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, "", WS_POPUP | WS_DISABLED, CRect(0, 0, 200, 20), nullptr, 0);
}

void CEToolTip::SetText(const std::string& text, int atCursor, const CECtrl* owner)
{
    m_lines.clear();
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        std::string piece = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        std::replace(piece.begin(), piece.end(), '\t', ' ');
        if (lf == std::string::npos) {
            // Only the piece after the last line feed can be dropped: "a\n\n" gives "a" and " ",
            // and an empty text gives no lines.
            if (!piece.empty())
                m_lines.push_back(piece);
            break;
        }
        m_lines.push_back(piece.empty() ? std::string(" ") : piece);
        start = lf + 1;
    }
    UpdateSize(atCursor, owner);
    if (GetSafeHwnd())
        Invalidate();
    // Comes after UpdateSize, so the window is already in its new place when it appears.
    if (atCursor)
        Show();
}

namespace {

CRect ScreenRect(const CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

// Whether a tip at r would cover a shown control of the owner's window other than the owner.
bool CoversNeighbour(const CRect& r, const CECtrl& owner)
{
    const CWnd* parent = owner.GetParent();
    for (const CECtrl* c : CECtrl::s_eCtrls) {
        if (c == &owner || !c->GetSafeHwnd() || c->GetParent() != parent || !c->IsWindowVisible())
            continue;
        CRect both;
        if (both.IntersectRect(r, ScreenRect(*c)))
            return true;
    }
    return false;
}

} // namespace

void CEToolTip::UpdateSize(int atCursor, const CECtrl* owner)
{
    CDC mem;
    // A memory DC lets the text be measured before the window exists.
    mem.CreateCompatibleDC(nullptr);
    // Must be the font Draw selects, or the measured size won't fit the drawn text.
    if (m_style.font)
        mem.SelectObject(m_style.font);
    int tw = 0, th = 0;
    for (const std::string& l : m_lines) {
        const CSize sz = mem.GetTextExtent(l);
        tw = std::max(tw, int(sz.cx));
        th += sz.cy;
    }
    CRect wr;
    if (GetSafeHwnd())
        GetWindowRect(&wr);
    // With atCursor zero the window keeps its top left corner and just changes size.
    int x = wr.left, y = wr.top;
    if (atCursor) {
        const CPoint m = GetCursorPos();
        const int sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
        x = m.x + 16;
        y = m.y + 16;
        // Beyond the screen's size the mouse is on another monitor: no limit there.
        if (m.x < sw)
            x = std::min(x, sw - tw - 18);
        if (m.y < sh)
            y = std::min(y, sh - th - 2);
    }
    m_rect = CRect(x, y, x + tw + 16, y + th + 4);
    if (atCursor && owner && owner->GetSafeHwnd() && CoversNeighbour(m_rect, *owner)) {
        // Beside the control, level with it, then above it; below the mouse when both cover others too.
        const CRect o = ScreenRect(*owner);
        const CSize size = m_rect.Size();
        // The first place that fits wins; if neither does, m_rect stays as set from the mouse.
        for (const CPoint at : {CPoint(o.right + 4, o.top), CPoint(m_rect.left, o.top - size.cy - 2)}) {
            const CRect r(at, size);
            if (r.left >= 0 && r.top >= 0 && !CoversNeighbour(r, *owner)) {
                m_rect = r;
                break;
            }
        }
    }
    if (GetSafeHwnd())
        MoveWindow(m_rect);
}

void CEToolTip::Show()
{
    // SW_SHOWNA shows the window without activating it, so the keyboard focus stays where it was.
    if (GetSafeHwnd())
        ShowWindow(SW_SHOWNA);
}

void CEToolTip::Hide()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

void CEToolTip::Draw(CDC* dc)
{
    // Also keeps the division by the line count below from dividing by zero.
    if (m_lines.empty())
        return;
    const CRect c = Client();
    dc->SelectObject(&Oru::darkL);
    dc->SelectObject(&Oru::backB);
    dc->Rectangle(c);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xCCCCCC);
    if (m_style.font)
        dc->SelectObject(m_style.font);
    // Undoes the 4 pixels UpdateSize added: three 16-pixel lines make a height of 52, and (52 - 4)
    // / 3 is 16 again.
    const int h = (c.Height() - 4) / int(m_lines.size());
    int y = 2;
    for (const std::string& l : m_lines) {
        dc->DrawText(l, CRect(8, y, c.Width() - 8, y + h), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        y += h;
    }
}
