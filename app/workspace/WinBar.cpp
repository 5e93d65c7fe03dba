// CWinBar: window buttons and dragging of the captionless main window.
#include "app/workspace/WinBar.h"

#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/TopWnd.h"

// Stands in for the caption of the main window: four child buttons change the window's state, and
// a press on the bar moves it. A derived bar calls CreateButtons once its own window exists, then
// ShowSizeButtons there and again on each resize. BeginDrag records the starting point, the mouse
// moves shift the main window from it, and the button release ends the drag.
void CWinBar::MinApp()
{
    if (CWnd* main = Gui::GetMainWnd())
        main->ShowWindow(SW_MINIMIZE);
    m_minBtn.m_mouse = 0;
}

void CWinBar::MaxApp()
{
    CWnd* main = Gui::GetMainWnd();
    if (!main)
        return;
    // Our frame is never made a tool window, so only the caption and sizing border have to go.
    main->ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
    main->ShowWindow(SW_MAXIMIZE);
    InvalidateButtons();
}

void CWinBar::RestoreApp()
{
    CWnd* main = Gui::GetMainWnd();
    if (!main)
        return;
    // Only the sizing border comes back; the caption stays off, since this bar replaces it.
    main->ModifyStyle(0, WS_THICKFRAME);
    main->ShowWindow(SW_RESTORE);
}

void CWinBar::CloseApp()
{
    if (CWnd* main = Gui::GetMainWnd())
        Gui::PostClose(main);
}

void CWinBar::CreateButtons(const CBtnPlaces& at, const char* text)
{
    struct Button {
        CEBtn* btn;
        int x;
        uint32_t bmp;
        void (CWinBar::*press)();
    };
    // Maximise and restore get the same left edge and are both created visible, so ShowSizeButtons
    // must follow to hide one of them.
    const Button buttons[] = {{&m_closeBtn, at.closeX, kBmpClose, &CWinBar::CloseApp},
                              {&m_maxBtn, at.sizeX, kBmpMax, &CWinBar::MaxApp},
                              {&m_restoreBtn, at.sizeX, kBmpRestore, &CWinBar::RestoreApp},
                              {&m_minBtn, at.minX, kBmpMin, &CWinBar::MinApp}};
    for (const Button& b : buttons) {
        b.btn->Create(nullptr, text, WS_CHILD | WS_VISIBLE, CRect(b.x, 0, b.x + kBtnSize, kBtnSize), this, kBtnId);
        b.btn->LoadBitmapW(static_cast<int>(b.bmp));
        b.btn->SetCallback(this, static_cast<CEVal::Cb0>(b.press));
        SetupFlex(b.btn, CEFlex::s_sr);
    }
}

void CWinBar::ShowSizeButtons()
{
    CWnd* main = Gui::GetMainWnd();
    const bool maxed = main && Gui::IsMaximized(main);
    // A resize can arrive before the buttons have windows, hence the handle checks. With no main
    // window, maximise is the one shown.
    if (m_maxBtn.GetSafeHwnd())
        m_maxBtn.ShowWindow(maxed ? SW_HIDE : SW_SHOW);
    if (m_restoreBtn.GetSafeHwnd())
        m_restoreBtn.ShowWindow(maxed ? SW_SHOW : SW_HIDE);
}

void CWinBar::InvalidateButtons()
{
    for (CEBtn* b : {&m_minBtn, &m_maxBtn, &m_restoreBtn, &m_closeBtn})
        if (b->GetSafeHwnd())
            b->Invalidate(false);
}

void CWinBar::BeginDrag()
{
    CWnd* main = Gui::GetMainWnd();
    if (!main || Gui::IsMaximized(main))
        return;
    SetCapture();
    // Screen coordinates, because client ones would shift along with the window being dragged.
    m_dragFrom = GetCursorPos();
    main->GetWindowRect(&m_dragRect);
    m_dragging = 1;
    ::SetCursor(LoadCursorById(IDC_SIZEALL));
}

void CWinBar::OnMouseMove(uint32_t flags, CPoint p)
{
    if (m_dragging) {
        ::SetCursor(LoadCursorById(IDC_SIZEALL));
        if (CWnd* main = Gui::GetMainWnd()) {
            const CPoint now = GetCursorPos();
            // Each move is worked out from the start of the drag, so rounding or skipped moves
            // never add up: left edge 100, pressed at 300, pointer now at 340 gives 140.
            Gui::MoveTopLevelTo(main,
                                CPoint(m_dragRect.left + now.x - m_dragFrom.x, m_dragRect.top + now.y - m_dragFrom.y));
        }
    } else {
        ::SetCursor(LoadCursorById(IDC_ARROW));
    }
    COruWnd::OnMouseMove(flags, p);
}

void CWinBar::OnLButtonUp(uint32_t flags, CPoint p)
{
    if (m_dragging) {
        m_dragging = 0;
        ReleaseCapture();
        ::SetCursor(LoadCursorById(IDC_ARROW));
    }
    COruWnd::OnLButtonUp(flags, p);
}
