// CECtrl: registration, painting through an off-screen bitmap, bitmaps with greyed copies, window updates; CCtrlState.
#include "core/controls/ECtrl.h"

#include <algorithm>
#include <cmath>

#include "core/base/Oru.h"
#include "core/base/ReportCodes.h"
#include "core/controls/HandlerUnderWay.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"

std::list<CECtrl*> CECtrl::s_eCtrls;
CList_Ptr<CECtrl> CECtrl::s_eCtrlEvents;

CECtrl::CECtrl() : m_style(CEStyle::s_default)
{
    s_eCtrls.push_back(this);
    ++m_regs;
}

CECtrl::~CECtrl()
{
    if (m_bmpLoaded) {
        m_bmpDC.DeleteDC();
        m_greyDC.DeleteDC();
    }
    auto it = std::find(s_eCtrls.begin(), s_eCtrls.end(), this);
    if (it != s_eCtrls.end()) {
        s_eCtrls.erase(it);
        --m_regs;
    }
    // A control the caller deleted while its window still lists it.
    if (m_cat && m_cat->wnd) {
        m_cat->wnd->m_labels.Remove(this);
        if (m_flex)
            m_cat->wnd->ReleaseFlex(m_flex);
        std::erase(m_cat->ctrls, this);
    }
    // The framework's reader must never meet a deleted control in the queue.
    while (COruPtr* pos = s_eCtrlEvents.Find(this))
        s_eCtrlEvents.RemoveAt(pos);
    DestroyWindow();
}

CECtrl* CECtrl::GetCtrl(CPoint screen)
{
    CWnd* w = CWnd::WindowFromPoint(screen);
    if (!w)
        return nullptr;
    for (CECtrl* c : s_eCtrls)
        if (c == w)
            return c;
    return nullptr;
}

bool CECtrl::PassStrayPress(uint32_t flags, CPoint p)
{
    if (Client().PtInRect(p) || CWnd::GetCapture() != this)
        return false;
    CPoint screen = p;
    ClientToScreen(&screen);
    CWnd::ReleaseCapture();
    CECtrl* other = GetCtrl(screen);
    if (!other || other == this || !other->IsWindowEnabled())
        return true;
    CPoint q = screen;
    other->ScreenToClient(&q);
    // The move first, so the control sees the pointer arrive as it would have.
    other->OnMouseMove(flags, q);
    other->OnLButtonDown(flags, q);
    return true;
}

CECtrl* CECtrl::GetTip(CPoint screen, std::string& tip)
{
    CWnd* w = CWnd::WindowFromPoint(screen);
    if (!w)
        return nullptr;
    for (CECtrl* c : s_eCtrls) {
        if (c != w)
            continue;
        std::string t;
        c->GetTip(t);
        if (!t.empty()) {
            tip = t;
            return c;
        }
    }
    return nullptr;
}

void CECtrl::Update(int)
{
    if (!GetSafeHwnd())
        return;
    EnableWindow((m_flags & ECF_ENABLED) != 0);
    const bool vis = IsWindowVisible();
    if (vis && !(m_flags & ECF_SHOWN))
        ShowWindow(SW_HIDE);
    else if (!vis && (m_flags & ECF_SHOWN) && !(m_flags & ECF_HIDDEN))
        ShowWindow(SW_SHOW);
    Invalidate();
}

void CECtrl::Retreive()
{
    if (!GetSafeHwnd())
        return;
    const std::string text = GetWindowText();
    std::string err;
    if (IsValidText(text, err))
        SetText(text);
    else
        Oru::Alarm(OruAlarm::kCtrlValue, 1, "Unable to get value err=%s", err.c_str());
}

void CECtrl::GetTip(std::string& tip)
{
    tip = m_tip;
    const bool greyed = !(m_flags & ECF_ENABLED) || (GetSafeHwnd() && !IsWindowEnabled());
    if (greyed && !m_greyTip.empty())
        tip = tip.empty() ? m_greyTip : tip + "\n" + m_greyTip;
}

void CECtrl::LetGoOfMouse()
{
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
}

CECtrl::EAfterAction CECtrl::TakeMouseBack(unsigned modalLoopsBefore)
{
    // Only a live control can be asked about its window: the action may have closed the page it sat on.
    if (std::find(s_eCtrls.begin(), s_eCtrls.end(), this) == s_eCtrls.end())
        return EAfterAction::kGone;
    const bool canFollow = GetSafeHwnd() && IsWindowEnabled() && IsWindowVisible() && !CWnd::GetCapture() &&
                           CWnd::ModalLoopsStarted() == modalLoopsBefore;
    if (!canFollow)
        return EAfterAction::kLetGo;
    SetCapture();
    return EAfterAction::kTracking;
}

void CECtrl::OnEnable(bool enable)
{
    CWnd::OnEnable(enable);
    if (!enable)
        LetGoOfMouse();
}

void CECtrl::OnShowWindow(bool show, uint32_t status)
{
    CWnd::OnShowWindow(show, status);
    if (!show)
        LetGoOfMouse();
}

void CECtrl::Execute()
{
    // A window's callback may ask a question (a changed rate, a restart) and go on with its state after the
    // answer: the window waits there as one whose trigger opened a box would. A callback of another object (a
    // serial port's) holds its own state still, and its window's other work goes on behind the box.
    if (const auto* owner = dynamic_cast<const COruWnd*>(m_cbObj); owner && Gui::IsMainThread())
        RunHandlerUnderWay(owner, [this] { CEVal::Execute(); });
    else
        CEVal::Execute();
    if (Oru::oruSetToSnsr)
        s_eCtrlEvents.AddTail(this);
}

void CECtrl::Click()
{
    Oru::Snd(Oru::SND_CLICK);
}

void CECtrl::Hover()
{
    Oru::Snd(Oru::SND_HOVER);
}

CRect CECtrl::Client() const
{
    CRect r;
    GetClientRect(&r);
    return r;
}

COLORREF CECtrl::TextColour() const
{
    return IsWindowEnabled() ? m_style.textCol : COLORREF(0x666666);
}

void CECtrl::OnPaint()
{
    Oru::PaintBuffered(this, Client(), m_dblBuf, [this](CDC* dc) { Draw(dc); });
}

bool CECtrl::OnHelpInfo()
{
    Oru::SpawnHelpAt(this);
    return true;
}

void CECtrl::LoadBitmapW(int resourceId)
{
    if (!m_bmp.LoadBitmap(uint32_t(resourceId)) || !m_greyBmp.LoadBitmap(uint32_t(resourceId))) {
        Oru::Alarm(OruAlarm::kCtrlBitmap, 1, "Control bitmap %d is missing", resourceId);
        return;
    }
    if (!m_bmpDC.IsCreated())
        m_bmpDC.CreateCompatibleDC(nullptr);
    m_bmpDC.SelectObject(&m_bmp);

    // Everything but the transparent key colour (0, 22, 47) turns grey for the disabled look.
    const CSize sz = m_greyBmp.GetSize();
    if (uint8_t* px = m_greyBmp.Bits()) {
        for (int i = 0; i < sz.cx * sz.cy; ++i) {
            uint8_t* p = px + 4 * i;
            const int b = p[0], g = p[1], rd = p[2];
            const double dist = std::sqrt(double(rd * rd + (g - 22) * (g - 22) + (b - 47) * (b - 47)));
            if (dist > 10) {
                const uint8_t lvl = uint8_t(0.30 * rd + 0.59 * g + 0.11 * b);
                p[0] = p[1] = p[2] = lvl;
            }
        }
    }
    if (!m_greyDC.IsCreated())
        m_greyDC.CreateCompatibleDC(nullptr);
    m_greyDC.SelectObject(&m_greyBmp);

    m_rect.bottom = m_rect.top + sz.cy;
    m_bmpW = sz.cx;
    m_bmpH = sz.cy;
    m_bmpLoaded = 1;
}

void CCtrlState::SetState()
{
    for (COruPtr* p = on.GetHeadPos(); p;) {
        CECtrl* c = on.GetNext(p);
        c->SetFlag(ECF_ENABLED | ECF_SHOWN, true);
        c->Update(1);
    }
    for (COruPtr* p = off.GetHeadPos(); p;) {
        CECtrl* c = off.GetNext(p);
        c->SetFlag(ECF_ENABLED, false);
        c->SetFlag(ECF_SHOWN, true);
        c->Update(1);
    }
    for (COruPtr* p = hidden.GetHeadPos(); p;) {
        CECtrl* c = hidden.GetNext(p);
        c->SetFlag(ECF_ENABLED | ECF_SHOWN, false);
        c->Update(1);
    }
}
