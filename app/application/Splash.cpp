// CESplash: showing, drawing and hiding the start-up window.
#include "app/application/Splash.h"

#include "app/base/SharedBitmaps.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"

bool CESplash::Show()
{
    // Static, so the window class is registered once, on the first Show, and its name stays valid
    // for later ones.
    static const std::string cls =
        AfxRegisterWndClass(CS_DROPSHADOW | CS_SAVEBITS, LoadCursorById(IDC_ARROW), &Oru::backB, nullptr);
    // On a 1920 by 1080 screen this gives x = 675 and y = 406.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls.c_str(), "", WS_POPUP | WS_VISIBLE,
                  CRect(x, y, x + kWidth, y + kHeight), nullptr, 0))
        return false;
    RedrawWindow();
    return true;
}

void CESplash::Draw(CDC* dc)
{
    dc->FillRect(Client(), &Oru::blackB);
    // With no splash bitmap loaded, the black fill is all that shows.
    if (CSharedBitmaps::s_splash.GetCurrentBitmap())
        dc->BitBlt(0, 0, kWidth, kHeight, &CSharedBitmaps::s_splash, 0, 0, SRCCOPY);
}

void CESplash::OnTimer(uintptr_t)
{
    ShowWindow(SW_HIDE);
    DestroyWindow(); // deletes this object (PostNcDestroy)
}

void CESplash::OnLButtonDown(uint32_t, CPoint)
{
    ShowWindow(SW_HIDE);
}

void CESplash::PostNcDestroy()
{
    // The object must therefore come from new, and nothing may touch it once the window is
    // destroyed.
    delete this;
}
