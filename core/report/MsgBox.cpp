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

constexpr int kW = CMsgLayout::kLeastW, kH = CMsgLayout::kLeastH;
constexpr int kButtonW = 100, kButtonH = 35;
// Rows break at blanks, and a word too long for a row breaks too: every character of a file name shows.
constexpr uint32_t kRowFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_NOCLIP;

// The point a box centres on: the middle of the main window's client area, or of the screen without one.
CPoint Centre()
{
    CWnd* main = Gui::GetMainWnd();
    if (!main)
        return CPoint(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    CRect client;
    main->GetClientRect(&client);
    main->ClientToScreen(&client);
    return client.CenterPoint();
}

// A box of the size centred on the point, kept inside the free area of the screen there.
CRect Placed(CSize size, CPoint c)
{
    const CRect area = Gui::ScreenWorkArea(c);
    const int x = std::max(int(area.left), std::min(c.x - int(size.cx) / 2, int(area.right - size.cx)));
    const int y = std::max(int(area.top), std::min(c.y - int(size.cy) / 2, int(area.bottom - size.cy)));
    return CRect(x, y, x + size.cx, y + size.cy);
}

// The lines laid out for a box centred on the point, in the free area of the screen there.
CMsgLayout LayoutAt(const std::string lines[4], CPoint c)
{
    return CMsgLayout::Of(lines, Gui::ScreenWorkArea(c).Size());
}

// The lines laid out in a box of the width, growing down as far as they need.
CMsgLayout Fit(CDC& dc, const std::string lines[4], int width)
{
    CMsgLayout l;
    l.size.cx = width;
    l.textRight = width - (kW - l.textRight);
    l.shift = (width - kW) / 2;
    CRect row(0, 0, 100, 0);
    dc.DrawText("A", &row, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int leastBottom = l.lineTop[3] + row.Height(); // the fourth line's bottom, one row high
    int bottom = 0;
    for (int i = 0; i < 4; ++i) {
        l.lineTop[i] = std::max(l.lineTop[i], bottom);
        CRect r(CMsgLayout::kTextLeft, l.lineTop[i], l.textRight, l.lineTop[i]);
        dc.DrawText(lines[i], &r, DT_CALCRECT | kRowFormat);
        bottom = r.bottom;
    }
    const int grown = std::max(0, bottom - leastBottom);
    l.size.cy += grown;
    l.buttonTop += grown;
    return l;
}

// The bar's one button, under the text at 235 across in the least box, moving with the box as it grows.
CRect BarButton(const CMsgLayout& l)
{
    const int left = 235 + l.shift;
    return CRect(left, l.buttonTop, left + kButtonW, l.buttonTop + kButtonH);
}

// The background in nine pieces: corners as they are, edges and middle stretched, so a grown box keeps the
// least box's frame and the rule above its buttons.
void DrawBack(CDC* dc, CSize size)
{
    if (size == CSize(kW, kH)) {
        dc->BitBlt(0, 0, kW, kH, &Oru::msgBack, 0, 0, SRCCOPY);
        return;
    }
    constexpr int kEdge = 20, kFoot = 88; // the foot holds the rule and the buttons' row
    struct Piece {
        int from, length, to, toLength;
    };
    const int w = size.cx, h = size.cy;
    const Piece cols[3] = {
        {0, kEdge, 0, kEdge}, {kEdge, kW - 2 * kEdge, kEdge, w - 2 * kEdge}, {kW - kEdge, kEdge, w - kEdge, kEdge}};
    const Piece rows[3] = {{0, kEdge, 0, kEdge},
                           {kEdge, kH - kEdge - kFoot, kEdge, h - kEdge - kFoot},
                           {kH - kFoot, kFoot, h - kFoot, kFoot}};
    for (const Piece& r : rows)
        for (const Piece& c : cols)
            dc->StretchBlt(c.to, r.to, c.toLength, r.toLength, &Oru::msgBack, c.from, r.from, c.length, r.length,
                           SRCCOPY);
}

} // namespace

CMsgLayout CMsgLayout::Of(const std::string lines[4], CSize room)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&Oru::scrnF);
    const int widest = std::max(kLeastW, int(room.cx)), highest = std::max(kLeastH, int(room.cy));
    CMsgLayout l = Fit(dc, lines, kLeastW);
    for (int w = kLeastW; l.size.cy > highest && w < widest;) {
        w = std::min(widest, w + kLeastW / 2);
        l = Fit(dc, lines, w);
    }
    // Lines that would not fit even so are cut at the foot of the screen, never the buttons.
    const int over = std::max(0, int(l.size.cy) - highest);
    l.size.cy -= over;
    l.buttonTop -= over;
    return l;
}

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

void DrawMsgFace(CDC* dc, const CRect& client, int flags, const std::string lines[4], const CMsgLayout& layout)
{
    dc->FillRect(client, &Oru::blackB);
    DrawBack(dc, layout.size);
    CDC* icons[] = {&Oru::msgInfo, &Oru::msgWarn, &Oru::msgStop};
    if ((flags & MB_ICON_MASK) != MB_ICON_NONE)
        dc->BitBlt(35, 84, 100, 100, icons[flags & MB_ICON_MASK], 0, 0, SRCCOPY);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    dc->SelectObject(&Oru::scrnF);
    for (int i = 0; i < 4; ++i) {
        CRect r(CMsgLayout::kTextLeft, layout.lineTop[i], layout.textRight, layout.size.cy);
        dc->DrawText(lines[i], &r, kRowFormat);
    }
}

// ---- the bar ----

void CEMsgBox::EnsureWindow()
{
    if (GetSafeHwnd())
        return;
    CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, Oru::ctlClass.c_str(), "Message", WS_POPUP,
             Placed(m_layout.size, Centre()), nullptr, 0);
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
    // Over the main window wherever it stands now; without one, where the bar last stood.
    CPoint centre = Centre();
    if (!Gui::GetMainWnd() && GetSafeHwnd()) {
        CRect stood;
        GetWindowRect(&stood);
        centre = stood.CenterPoint();
    }
    m_layout = LayoutAt(m_lines, centre);
    EnsureWindow();
    if (!GetSafeHwnd())
        return;
    MoveWindow(Placed(m_layout.size, centre), false);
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
    const CRect button = BarButton(m_layout);
    if (p.x >= button.left && p.x <= button.right && p.y >= button.top && p.y <= button.bottom) {
        HideMessage();
        m_shown = 0;
        m_ticks = 0;
    }
}

void CEMsgBox::Draw(CDC* dc)
{
    DrawMsgFace(dc, Client(), m_flags, m_lines, m_layout);
    const CRect button = BarButton(m_layout);
    dc->BitBlt(button.left, button.top, kButtonW, kButtonH, &Oru::msgYesBtn, 0, 0, SRCCOPY);
    const char* label = (m_flags & MB_OK_BTN) ? "OK" : (m_flags & MB_YES_BTN) ? "Yes" : "";
    // The label centred on (297, 219) of the least box.
    const CPoint c(button.left + 62, button.top + 19);
    dc->DrawText(label, CRect(c.x - 50, c.y - 17, c.x + 50, c.y + 17), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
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
        const int x = b[i].x + m_layout.shift, y = m_layout.buttonTop;
        btns[i]->Create(Oru::ctlClass.c_str(), b[i].text, WS_CHILD | WS_VISIBLE,
                        CRect(x, y, x + kButtonW, y + kButtonH), this, uint32_t(b[i].id));
    }
    return 0;
}

void CEMsgBoxModal::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    DrawMsgFace(&dc, r, m_flags, m_lines, m_layout);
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
    const CPoint centre = Centre();
    m_layout = LayoutAt(m_lines, centre);
    if (!CreateEx(WS_EX_TOPMOST, Oru::ctlClass.c_str(), "Message", WS_POPUP | WS_VISIBLE, Placed(m_layout.size, centre),
                  nullptr, 0))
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
