// The framework window: a C++ object that exists before, during and after its native window.
//
// What our windows expect of the framework window, and how it maps here:
// - Construction creates no native window and touches no Qt; text, position, style, font and cursor
//   may be set before Create, and Create/CreateEx applies them. DestroyWindow ends the native window
//   (children first lose theirs) and the object may Create again. GetSafeHwnd is null without one.
// - Messages arrive as virtual handlers with the framework's names and arguments (OnCreate, OnPaint,
//   OnSize, OnLButtonDown, OnChar, OnTimer, ...). A handler that does nothing but call the base
//   class's handler gets the default behaviour (for a CEdit, typing into the field).
// - Painting: OnEraseBkgnd (filled with the class background by default) then OnPaint, in which a
//   CPaintDC draws. Invalidate schedules a paint; UpdateWindow and RedrawWindow paint at once.
// - Double clicks reach OnLButtonDblClk only for a window class with CS_DBLCLKS, as on Windows;
//   otherwise the second click is another button-down.
// - Mouse capture: SetCapture sends all mouse input to this window; OnCaptureChanged tells the window
//   that lost it (to another window, to ReleaseCapture, or to the window system). Hover enter and leave arrive
//   as OnMouseEnter and OnMouseLeave; mouse moves are delivered without buttons held.
// - Keys: OnKeyDown with a virtual-key code (VK_ values, letters and digits as their upper-case ASCII),
//   then OnChar with the character (Enter 13, Escape 27, Tab 9, Backspace 8, other text as its Unicode
//   code point). Tab and Shift+Tab are delivered like any other key: there is no automatic focus chain.
// - Posted messages (PostMessage, e.g. 5225 to a parent) are queued and delivered by the event loop to
//   WindowProc; SendMessage calls WindowProc at once. A message posted to a window destroyed before
//   delivery is dropped.
// Everything here runs on the main thread; other threads use Gui::PostToMain (App.h).
#pragma once

#include "platform/gui/Cursor.h"
#include "platform/gui/Geom.h"

#include <cstdint>
#include <memory>
#include <string>

class CDC;
class CFont;
class CBrush;
class CWnd;

struct HWND__;
using HWND = HWND__*;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// Edit styles (CEdit).
constexpr uint32_t ES_LEFT = 0x0;
constexpr uint32_t ES_CENTER = 0x1;
constexpr uint32_t ES_RIGHT = 0x2;
constexpr uint32_t ES_PASSWORD = 0x20;
constexpr uint32_t ES_AUTOHSCROLL = 0x80;
constexpr uint32_t ES_READONLY = 0x800;
constexpr uint32_t CTLCOLOR_EDIT = 1;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x1;
constexpr uint32_t CS_HREDRAW = 0x2;
constexpr uint32_t CS_DBLCLKS = 0x8;
constexpr uint32_t CS_SAVEBITS = 0x800;
constexpr uint32_t CS_BYTEALIGNWINDOW = 0x2000;
constexpr uint32_t CS_DROPSHADOW = 0x20000;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr uint32_t SWP_NOSIZE = 0x1;
constexpr uint32_t SWP_NOMOVE = 0x2;
constexpr uint32_t SWP_NOZORDER = 0x4;
constexpr uint32_t SWP_NOREDRAW = 0x8;
constexpr uint32_t SWP_NOACTIVATE = 0x10;
constexpr uint32_t SWP_SHOWWINDOW = 0x40;
constexpr uint32_t SWP_HIDEWINDOW = 0x80;

// OnSize types.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// Mouse flags of the mouse handlers.
constexpr uint32_t MK_LBUTTON = 0x1;
constexpr uint32_t MK_RBUTTON = 0x2;
constexpr uint32_t MK_SHIFT = 0x4;
constexpr uint32_t MK_CONTROL = 0x8;
constexpr uint32_t MK_MBUTTON = 0x10;

// RedrawWindow flags (all accepted; the window is painted at once).
constexpr uint32_t RDW_INVALIDATE = 0x1;
constexpr uint32_t RDW_ERASE = 0x4;
constexpr uint32_t RDW_UPDATENOW = 0x100;
constexpr uint32_t RDW_ALLCHILDREN = 0x80;

// Virtual keys.
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t VK_OEM_PLUS = 0xBB;
constexpr uint32_t VK_OEM_COMMA = 0xBC;
constexpr uint32_t VK_OEM_MINUS = 0xBD;
constexpr uint32_t VK_OEM_PERIOD = 0xBE;

// Registers a window class: class style, cursor, background brush (null: the window erases nothing)
// and icon (ignored). Returns its name, as AfxRegisterWndClass does; the same arguments give the same
// name. The brush must live as long as windows of the class.
std::string AfxRegisterWndClass(uint32_t classStyle, HCURSOR cursor = nullptr, CBrush* background = nullptr,
                                const void* icon = nullptr);
// Registers a class under a name of the caller's choice (replacing an earlier one of that name).
void RegisterWndClass(const std::string& name, uint32_t classStyle, HCURSOR cursor, CBrush* background);

// Pressed state of a virtual key (VK_SHIFT, VK_CONTROL, VK_MENU, mouse buttons): negative while down,
// as GetKeyState's high bit.
short GetKeyState(uint32_t vk);

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creation. A null or unknown class name gives a plain window (no double clicks, arrow cursor,
    // nothing erased). Rect is in the parent's client coordinates (screen for a top-level window).
    virtual bool Create(const char* className, const char* windowName, uint32_t style, const CRect& rect, CWnd* parent,
                        uint32_t id);
    virtual bool CreateEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                          const CRect& rect, CWnd* parent, uint32_t id);
    virtual bool DestroyWindow();
    HWND GetSafeHwnd() const;
    bool IsWindowCreated() const { return GetSafeHwnd() != nullptr; }
    // The window object of a handle made by this layer, else null.
    static CWnd* FromHandle(HWND h);

    // Relations.
    CWnd* GetParent() const;
    uint32_t GetDlgCtrlID() const;
    void SetDlgCtrlID(uint32_t id);
    uint32_t GetStyle() const;
    uint32_t GetExStyle() const;
    bool ModifyStyle(uint32_t remove, uint32_t add);
    const std::string& GetClassName() const;

    // Text and font.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetFont(CFont* font, bool redraw = true);
    CFont* GetFont() const;

    // Geometry. Window rectangles are in screen coordinates; client rectangles start at (0, 0).
    void MoveWindow(int x, int y, int w, int h, bool repaint = true);
    void MoveWindow(const CRect& r, bool repaint = true) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }
    bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags);
    void GetWindowRect(CRect* r) const;
    void GetClientRect(CRect* r) const;
    void ClientToScreen(CPoint* p) const;
    void ClientToScreen(CRect* r) const;
    void ScreenToClient(CPoint* p) const;
    void ScreenToClient(CRect* r) const;
    // The window at a screen point (the innermost of this layer's windows), or null.
    static CWnd* WindowFromPoint(CPoint screen);
    // The child of this window at a client point, or this window, or null outside.
    CWnd* ChildWindowFromPoint(CPoint client) const;

    // State.
    bool ShowWindow(int cmd);
    bool IsWindowVisible() const;
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static bool ReleaseCapture();
    // The window's own cursor (instead of its class's). Over a window, the global ::SetCursor made in
    // a mouse handler holds until the next mouse message; otherwise this one or the class's shows.
    void SetCursor(HCURSOR cursor);
    // The cursor shown over the window (null without a native window or cursor).
    HCURSOR GetShownCursor() const;
    void BringWindowToTop();

    // Painting.
    void Invalidate(bool erase = true);
    void InvalidateRect(const CRect* r, bool erase = true);
    void ValidateRect(const CRect* r);
    // Paints the pending invalid area at once.
    void UpdateWindow();
    // Invalidates (the rectangle or all) and paints at once.
    bool RedrawWindow(const CRect* r = nullptr, const void* region = nullptr, uint32_t flags = RDW_INVALIDATE);
    // A DC of the client area outside a paint (measuring, or drawing that shows at once over the
    // window's content, until its next paint); released with ReleaseDC. Without a native window it
    // measures and draws nothing.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);
    // Moves the client contents by (dx, dy) and invalidates what is uncovered; children move along.
    void ScrollWindow(int dx, int dy);

    // Timers: OnTimer(id) every elapse ms until KillTimer. Zero without a native window.
    uintptr_t SetTimer(uintptr_t id, uint32_t elapseMs, void* unused = nullptr);
    bool KillTimer(uintptr_t id);

    // Messages.
    bool PostMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    virtual intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // Asks for the default processing of the message being handled (what calling the base handler does).
    void Default();

    // Runs a nested event loop until EndModalLoop (or, with result -1, the window's destruction or a
    // close nobody answers for: Gui::PostCloseOverModal); a top-level window takes all input of the
    // application meanwhile. Returns EndModalLoop's result.
    // The window stays modal until it hides: a window still shown when its loop ends lets the others
    // have their input back as it hides (both our boxes are destroyed as soon as their loop ends).
    int RunModalLoop();
    void EndModalLoop(int result);
    bool IsInModalLoop() const;
    // How many modal loops have started on the main thread so far, our windows' and the platform's
    // dialogs' (file, folder, colour, the error box): compared around a call, it tells whether the call
    // opened a modal box.
    static unsigned ModalLoopsStarted();

    struct Impl;
    Impl* impl() const { return d.get(); }

protected:
    friend struct Impl;
    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void PostNcDestroy();
    virtual bool OnEraseBkgnd(CDC* dc);
    virtual void OnPaint();
    virtual void OnSize(uint32_t type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnMouseMove(uint32_t flags, CPoint p);
    virtual void OnLButtonDown(uint32_t flags, CPoint p);
    virtual void OnLButtonUp(uint32_t flags, CPoint p);
    virtual void OnLButtonDblClk(uint32_t flags, CPoint p);
    virtual void OnRButtonDown(uint32_t flags, CPoint p);
    virtual void OnRButtonUp(uint32_t flags, CPoint p);
    virtual void OnRButtonDblClk(uint32_t flags, CPoint p);
    virtual void OnMButtonDown(uint32_t flags, CPoint p);
    virtual void OnMButtonUp(uint32_t flags, CPoint p);
    virtual bool OnMouseWheel(uint32_t flags, short delta, CPoint screen);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual void OnCaptureChanged(CWnd* newCapture);
    virtual void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags);
    virtual void OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags);
    virtual void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnTimer(uintptr_t id);
    virtual void OnShowWindow(bool show, uint32_t status);
    virtual void OnEnable(bool enable);
    // F1 (help), offered to the window and then its parents until one returns true.
    virtual bool OnHelpInfo();
    // The user closes a top-level window; the default destroys it.
    virtual void OnClose();
    // Colours of a native edit field, asked before each paint: first the field's own CtlColor (the
    // reflected message), then, when that returns null, its parent's OnCtlColor. Set the text and
    // background colours on dc and return the brush that fills the field, or null to pass.
    virtual CBrush* CtlColor(CDC* dc, uint32_t ctlColor);
    virtual CBrush* OnCtlColor(CDC* dc, CWnd* child, uint32_t ctlColor);

    std::unique_ptr<Impl> d;
};
