// The message bar, the modal message box and Oru::MsgBox (posted to the main thread when called from another).
#include "core/report/MsgBox.h"

#include <cstdarg>
#include <future>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"

namespace Oru {
CEMsgBox* msgBox = nullptr;
} // namespace Oru

CEMsgBoxModal* CEMsgBoxModal::s_current = nullptr;

namespace {

constexpr int kW = 570, kH = 268;

// A 570 x 268 rectangle in screen coordinates, centred on the main window's client area, or on the
// screen while the program has no main window.
CRect Centred()
{
    if (CWnd* main = Gui::GetMainWnd()) {
        CRect client;
        main->GetClientRect(&client);
        main->ClientToScreen(&client);
        const CPoint c = client.CenterPoint();
        return CRect(c.x - kW / 2, c.y - kH / 2, c.x - kW / 2 + kW, c.y - kH / 2 + kH);
    }
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int x = std::max(0, (sw - kW) / 2), y = std::max(0, (sh - kH) / 2);
    return CRect(x, y, x + kW, y + kH);
}

} // namespace

void SplitMsgLines(const std::string& text, std::string lines[4])
{
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        if (start > text.size()) {
            lines[i].clear();
            continue;
        }
        const size_t lf = i < 3 ? text.find('\n', start) : std::string::npos;
        lines[i] = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        start = lf == std::string::npos ? text.size() + 1 : lf + 1;
    }
}

void DrawMsgFace(CDC* dc, const CRect& client, int flags, const std::string lines[4])
{
    dc->FillRect(client, &Oru::blackB);
    dc->BitBlt(0, 0, kW, kH, &Oru::msgBack, 0, 0, SRCCOPY);
    CDC* icons[] = {&Oru::msgInfo, &Oru::msgWarn, &Oru::msgStop};
    if ((flags & MB_ICON_MASK) != MB_ICON_NONE)
        dc->BitBlt(35, 84, 100, 100, icons[flags & MB_ICON_MASK], 0, 0, SRCCOPY);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    dc->SelectObject(&Oru::scrnF);
    const int ys[] = {85, 109, 134, 159};
    for (int i = 0; i < 4; ++i)
        dc->TextOut(150, ys[i], lines[i]);
}

// ---- the bar ----

void CEMsgBox::EnsureWindow()
{
    if (GetSafeHwnd())
        return;
    CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, Oru::ctlClass.c_str(), "Message", WS_POPUP, Centred(), nullptr, 0);
    SetTimer(kTimer, 1000);
}

void CEMsgBox::DisplayMsg(int flags, const std::string& text, int duration)
{
    m_duration = duration;
    m_flags = flags;
    m_shown = 1;
    m_hold = (flags & MB_HOLD) ? 1 : 0;
    // Every message gets its full time, also one that replaces a message still showing.
    m_ticks = 0;
    SplitMsgLines(text, m_lines);
    EnsureWindow();
    if (!GetSafeHwnd())
        return;
    // Over the main window wherever it stands now; without one, where the bar last stood.
    if (Gui::GetMainWnd())
        MoveWindow(Centred(), false);
    ShowWindow(SW_SHOWNA);
    BringWindowToTop();
    RedrawWindow();
}

void CEMsgBox::HideMessage()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

void CEMsgBox::Tick()
{
    if (!m_shown || m_hold)
        return;
    if (++m_ticks >= m_duration) {
        HideMessage();
        m_shown = 0;
        m_ticks = 0;
    }
}

void CEMsgBox::OnTimer(uintptr_t id)
{
    if (id == kTimer)
        Tick();
    else
        CECtrl::OnTimer(id);
}

void CEMsgBox::OnLButtonDown(uint32_t, CPoint p)
{
    if (p.x >= 235 && p.x <= 335 && p.y >= 200 && p.y <= 235) {
        HideMessage();
        m_shown = 0;
        m_ticks = 0;
    }
}

void CEMsgBox::Draw(CDC* dc)
{
    DrawMsgFace(dc, Client(), m_flags, m_lines);
    dc->BitBlt(235, 200, 100, 35, &Oru::msgYesBtn, 0, 0, SRCCOPY);
    const char* label = (m_flags & MB_OK_BTN) ? "OK" : (m_flags & MB_YES_BTN) ? "Yes" : "";
    dc->DrawText(label, CRect(297 - 50, 219 - 17, 297 + 50, 219 + 17), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---- the modal box ----

void CEMsgBtn::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    if (m_face)
        dc.BitBlt(0, 0, 100, 35, m_face, 0, 0, SRCCOPY);
    const std::string text = GetWindowText();
    if (text.empty())
        return;
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(&Oru::scrnF);
    dc.SetTextColor(IsWindowEnabled() ? 0xFFFFFF : 0x808080);
    const CSize sz = dc.GetTextExtent(text);
    const int off = m_pressed ? 1 : 0;
    dc.TextOut(r.Width() / 2 - sz.cx / 2 + 12 + off, r.Height() / 2 - sz.cy / 2 + 2 + off, text);
}

void CEMsgBtn::OnLButtonDown(uint32_t, CPoint)
{
    m_pressed = 1;
    SetCapture();
    Invalidate();
}

void CEMsgBtn::OnLButtonUp(uint32_t, CPoint p)
{
    if (!m_pressed)
        return;
    m_pressed = 0;
    ReleaseCapture();
    Invalidate();
    CRect r;
    GetClientRect(&r);
    if (r.PtInRect(p))
        if (auto* box = dynamic_cast<CEMsgBoxModal*>(GetParent()))
            box->OnCommand(int(GetDlgCtrlID()));
}

void CEMsgBoxModal::DisplayMsg(int flags, const std::string& text)
{
    m_flags = flags;
    SplitMsgLines(text, m_lines);
}

int CEMsgBoxModal::OnCreate()
{
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
    struct Btn {
        const char* text;
        int id, x;
        CDC* face;
    };
    Btn b[2] = {};
    int n = 0;
    if (m_flags & MB_OK_BTN)
        b[n++] = {"OK", MB_ANSWER_OK, 235, &Oru::msgYesBtn};
    else if (m_flags & MB_OKCANCEL_BTN) {
        b[n++] = {"OK", MB_ANSWER_OK, 150, &Oru::msgYesBtn};
        b[n++] = {"Cancel", MB_ANSWER_CANCEL, 320, &Oru::msgNoBtn};
    } else if (m_flags & MB_YES_BTN)
        b[n++] = {"Yes", MB_ANSWER_YES, 235, &Oru::msgYesBtn};
    else if (m_flags & MB_YESNO_BTN) {
        b[n++] = {"Yes", MB_ANSWER_YES, 150, &Oru::msgYesBtn};
        b[n++] = {"No", MB_ANSWER_NO, 320, &Oru::msgNoBtn};
    }
    CEMsgBtn* btns[2] = {&m_btn1, &m_btn2};
    for (int i = 0; i < n; ++i) {
        btns[i]->m_face = b[i].face;
        btns[i]->Create(Oru::ctlClass.c_str(), b[i].text, WS_CHILD | WS_VISIBLE, CRect(b[i].x, 200, b[i].x + 100, 235),
                        this, uint32_t(b[i].id));
    }
    return 0;
}

void CEMsgBoxModal::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    DrawMsgFace(&dc, r, m_flags, m_lines);
}

void CEMsgBoxModal::OnKeyDown(uint32_t vk, uint32_t, uint32_t)
{
    if (vk == VK_RETURN)
        OnCommand(MB_ANSWER_OK);
    else if (vk == VK_ESCAPE)
        OnCommand(MB_ANSWER_CANCEL);
}

void CEMsgBoxModal::OnCommand(int id)
{
    if (id == MB_ANSWER_OK || id == MB_ANSWER_CANCEL || id == MB_ANSWER_YES || id == MB_ANSWER_NO)
        EndModalLoop(id);
}

int CEMsgBoxModal::DoModal()
{
    if (!CreateEx(WS_EX_TOPMOST, Oru::ctlClass.c_str(), "Message", WS_POPUP | WS_VISIBLE, Centred(), nullptr, 0))
        return MB_ANSWER_CANCEL;
    BringWindowToTop();
    SetFocus();
    CEMsgBoxModal* outer = s_current;
    s_current = this;
    const int result = RunModalLoop();
    s_current = outer;
    DestroyWindow();
    return result;
}

namespace Oru {

namespace {

int ShowOnMain(int flags, const std::string& text)
{
    if (flags & MB_MODAL) {
        CEMsgBoxModal box;
        box.DisplayMsg(flags, text);
        return box.DoModal();
    }
    if (!msgBox)
        msgBox = new CEMsgBox;
    msgBox->DisplayMsg(flags, text, 5);
    return MB_ANSWER_OK;
}

} // namespace

int MsgBox(int flags, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = VFormat(fmt, ap);
    va_end(ap);
    if (Gui::IsMainThread())
        return ShowOnMain(flags, text);
    // Windows belong to the main thread: the box is shown there, and a modal call waits here for the
    // answer while the main loop keeps running.
    if (!(flags & MB_MODAL)) {
        Gui::PostToMain([flags, text] { ShowOnMain(flags, text); });
        return MB_ANSWER_OK;
    }
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    Gui::PostToMain([flags, text, answer] { answer->set_value(ShowOnMain(flags, text)); });
    return result.get();
}

} // namespace Oru
