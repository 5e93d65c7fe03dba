// CPgInd: page tabs, clock, title, window buttons and dragging of the main window.
#include "app/workspace/PgInd.h"

#include <ctime>

#include "app/base/SharedBitmaps.h"
#include "app/workspace/Page.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Locale.h"

namespace {
// Tab geometry along the bar: where the first tab starts, the advance past a tab's text, and the part
// of a tab that takes clicks.
constexpr int kTabX0 = 2;
constexpr int kTabAdvance = 20;
constexpr int kHitLeft = 7, kHitRight = 25;
constexpr size_t kClockMax = 128;
constexpr int kClockX = 450, kClockW = 170;
// Left edges of the window buttons in the catalogue's width; they keep their distance to the right edge.
constexpr int kCloseX = 654, kSizeX = 636, kMinX = 618;
} // namespace

CPgInd::CPgInd()
{
    m_name = kWndName;
    s_pollRx.AddTail(this);
    SetCtrlY(kBtnSize);
    SetPos(kClockX, 0);
    if (CECtrl* clock = InsCtrl(kClockW, ECT_LABEL, m_clock, &CEFlex::s_sr)) {
        clock->LoadBitmapW(kBmpClock);
        clock->m_style.format = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE;
    }
}

CPgInd::~CPgInd()
{
    Unlink();
}

std::string CPgInd::ClockText(long long unixSeconds, OruMode mode)
{
    const bool utc = mode == OruMode::kProfiling;
    std::string s = utc ? Sys::FormatUtcC(kClockUtc, unixSeconds) : Sys::FormatLocalC(kClockLocal, unixSeconds);
    if (s.size() > kClockMax)
        s.clear();
    return s;
}

void CPgInd::OnPoll(double)
{
    if (!GetSafeHwnd())
        return;
    m_clock = ClockText(static_cast<long long>(std::time(nullptr)), Oru::oruMode);
    UpdateCtrls();
}

int CPgInd::TabTextW(CDC* dc, COruPtr* pos)
{
    const bool cur = m_dsp && pos == m_dsp->CurrentPos();
    CFont* old = dc->SelectObject(cur ? &Oru::boldF : &Oru::normalF);
    const int w = dc->GetTextExtent(m_dsp->GetAt(pos)->Name()).cx;
    dc->SelectObject(old);
    return w;
}

COruPtr* CPgInd::HitTest(CPoint p)
{
    if (!m_dsp)
        return nullptr;
    CDC* dc = GetDC();
    if (!dc)
        return nullptr;
    COruPtr* hit = nullptr;
    int x0 = kTabX0;
    for (COruPtr* pos = m_dsp->GetHeadPos(); pos && !hit; pos = pos->next) {
        const int w = TabTextW(dc, pos);
        if (p.x >= x0 + kHitLeft && p.x <= x0 + w + kHitRight)
            hit = pos;
        x0 += w + kTabAdvance;
    }
    ReleaseDC(dc);
    return hit;
}

void CPgInd::Draw(CDC* dc)
{
    if (!m_dsp)
        return;
    CRect c;
    GetClientRect(&c);
    dc->SetBkMode(TRANSPARENT);
    dc->FillRect(c, &Oru::backB);
    dc->StretchBlt(0, 0, c.Width(), kBtnSize, &CSharedBitmaps::s_grad6, 0, 0, kBtnSize, kBtnSize, SRCCOPY);
    // A tab of text width w at x: its outline and its page's name, in the look given.
    auto tab = [dc](int x, int w, const std::string& name, COLORREF text, CBrush& fill, CFont& font) {
        dc->SetTextColor(text);
        dc->SelectObject(&Oru::darkL);
        dc->SelectObject(&fill);
        dc->SelectObject(&font);
        const CPoint poly[] = {{x + 2, 20}, {x + w + 30, 20}, {x + w + 22, 2}, {x + 10, 2}};
        dc->Polygon(poly, 4);
        dc->TextOut(x + 16, 4, name);
    };
    int x0 = kTabX0;
    int curX = -1, curW = 0;
    for (COruPtr* pos = m_dsp->GetHeadPos(); pos; pos = pos->next) {
        const int w = TabTextW(dc, pos);
        // The current tab is drawn last, over its neighbours.
        if (pos == m_dsp->CurrentPos()) {
            curX = x0;
            curW = w;
        } else {
            tab(x0, w, m_dsp->GetAt(pos)->Name(), 0xcccccc, Oru::backB, Oru::normalF);
        }
        x0 += w + kTabAdvance;
    }
    const int h = c.Height();
    if (curX >= 0) {
        tab(curX, curW, m_dsp->CurrentPage()->Name(), 0xdddddd, Oru::blackB, Oru::boldF);
        dc->MoveTo(0, h - 3);
        dc->LineTo(curX + 2, h - 3);
        dc->MoveTo(curX + curW + 30, h - 3);
        dc->LineTo(c.Width(), h - 3);
    }
    dc->SelectObject(&Oru::darkL);
    dc->MoveTo(0, h - 1);
    dc->LineTo(c.Width(), h - 1);
    dc->SelectObject(&Oru::blackL);
    dc->MoveTo(0, h - 2);
    dc->LineTo(c.Width(), h - 2);
    dc->SelectObject(&Oru::scrnF);
    const int titleW = dc->GetTextExtent(Oru::appTitle).cx;
    const int titleX = (c.Width() - titleW) / 2;
    if (x0 + 10 < titleX)
        dc->TextOut(titleX, 1, Oru::appTitle);
    // The window buttons are child windows: they paint over this in the same pass. Invalidating them here
    // would repaint the bar beneath them, and so on for ever, leaving the main thread no time for input.
}

std::string CPgInd::GetTopic()
{
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    if (COruPtr* pos = HitTest(p))
        if (COruWnd* root = m_dsp->GetAt(pos)->Root())
            return root->GetTopic();
    return m_topic;
}

int CPgInd::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    SetWidth(kCatWidth);
    CreateButtons({kCloseX, kSizeX, kMinX}, "");
    ShowSizeButtons();
    return 0;
}

void CPgInd::OnSize(uint32_t type, int cx, int cy)
{
    COruWnd::OnSize(type, cx, cy);
    ShowSizeButtons();
}

void CPgInd::OnLButtonDown(uint32_t flags, CPoint p)
{
    COruPtr* hit = HitTest(p);
    if (hit && m_dsp && hit != m_dsp->CurrentPos()) {
        m_dsp->SelectPage(hit, 0);
        Invalidate(false);
        return;
    }
    BeginDrag();
    (void)flags;
}

void CPgInd::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    if (HitTest(p)) {
        OnLButtonDown(flags, p);
        return;
    }
    CWnd* main = Gui::GetMainWnd();
    if (main && Gui::IsMaximized(main))
        RestoreApp();
    else
        MaxApp();
}
