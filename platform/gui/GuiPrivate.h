// Hooks shared by the layer's own sources (never included outside platform/gui).
//
// Qt types are only named here, never included: each source that uses one includes Qt itself.
#pragma once

#include "platform/gui/Cursor.h"
#include "platform/gui/Geom.h"

#include <cstdint>
#include <string>

class QColor;
class QCursor;
class QDialog;
class QEvent;
class QFont;
class QImage;
class QObject;
class QPainter;
class QWidget;

class CBitmap;
class CDC;
class CFont;
class CWnd;

namespace GuiPriv {

// The main thread's own queue (App.cpp): jobs of PostToMain and window messages, in the order they
// were posted. A pump in progress gives it a budget: the queue runs jobs until the budget is spent and
// leaves the rest, in order, to the next pump, so a flood of posts cannot hold up the main loop.
// Nested event loops (a modal box) started inside the pump run their jobs without it.
class PumpBudget {
public:
    // maxMs < 0: no budget (run what waits).
    explicit PumpBudget(int maxMs);
    ~PumpBudget();
    PumpBudget(const PumpBudget&) = delete;
    PumpBudget& operator=(const PumpBudget&) = delete;

private:
    bool m_set;
    long long m_end;
    int m_level;
};
// Posts an event to receiver through that queue; it is dropped when receiver is gone by then.
void PostEventInOrder(QWidget* receiver, QEvent* event);
// How many event loops run nested on this thread: 0 in the main loop, which pumps without one; a
// modal box or dialog runs one.
int LoopLevel();
// Ends every modal loop in progress as if cancelled: our windows' (RunModalLoop gives -1) and Qt's
// dialogs' (rejected). False when none was open. The loops return once control gets back to them.
bool EndModalLoops();

// A modal loop of the layer (RunModalLoop's, a Qt dialog's exec) for as long as it lives (Wnd.cpp): counted
// for CWnd::ModalLoopsStarted; its window, when a top-level one of no parent, stands over the window the
// operator is at (the active one, else the main window), which keeps it above that window, and it comes to
// the front whenever a window it blocks is activated; and the main loop's phases run from inside it
// (Gui::SetModalPhases), so nothing behind the box stands still. Made before the box is shown.
class ModalLoop {
public:
    explicit ModalLoop(QWidget* box);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
};
// Follows which window is active, for the boxes' owners, from the application object's making (Wnd.cpp).
void WatchActivations();
// The main loop's phases from inside modal loops: they run while at least one is in progress (EventPump.cpp).
void EnterModalPhases();
void LeaveModalPhases();
// Whether the window system holds back the input of w's window because a modal window blocks it
// (synthetic input is held back as the window system's is; Wnd.cpp).
bool BlockedByModal(const QWidget* w);

// A mouse event reached one of our windows (counted for the main loop's tooltips; EventPump.cpp).
void NoteMouseEvent(bool leftPressed, bool leftDown);

QColor Colour(COLORREF c);
COLORREF ColourRef(const QColor& c);

// The pixels of a bitmap (format ARGB32 premultiplied), null while empty.
QImage* ImageOf(const CBitmap* bm);
// A bitmap forgets the DCs it is selected into when it dies, and they let go of it.
void BitmapSelected(CBitmap* bm, CDC* dc);
void BitmapReleased(CBitmap* bm, CDC* dc);
void DropBitmap(CDC* dc, CBitmap* bm);

// The realised Qt font of a font (the default font for null); rotation in tenths of a degree.
const QFont& FontOf(const CFont* f);
int FontEscapement(const CFont* f);
// Drop every realised Qt font and cursor (the application object is going away).
void ReleaseFonts();
void ReleaseCursors();
// Ends the OpenGL contexts still alive (their handles stay, and can no longer be made current).
void ReleaseGL();

QCursor CursorOf(HCURSOR c);

// A DC drawing through a painter that someone else owns (a window's paint), or into an image.
void BindPainter(CDC& dc, QPainter* painter, QImage* image);
void Unbind(CDC& dc);

// Window bridge.
// The window whose mouse input is being delivered (null outside one), and the cursor shown over a
// window: a handler that sets one keeps it, else the window's own or its class's returns after the
// handler, as Windows' WM_SETCURSOR does.
CWnd* MouseEventWindow();
void ShowCursorOn(CWnd* w, HCURSOR c);
// Client DCs draw into an overlay of the window that its next paint shows; Begin returns it (null
// without a native window), End with drew = true when Begin returned one.
QImage* BeginClientDraw(CWnd* w);
void EndClientDraw(CWnd* w, bool drew);
// The painter of a window inside its paint (and the area being painted), else null.
QPainter* PaintingPainter(CWnd* w, CRect* area);
QWidget* WidgetOf(const CWnd* w);
CWnd* WndOf(const QWidget* w);
// Input that the base handling of our widgets swallows (the window left it alone).
bool InputGoesNowhere(const QEvent* e);
// Makes the native OpenGL surface for a window marked with Gui::SetGLWindow.
QWidget* MakeGLWidget(CWnd* owner, QWidget* parent, int qtWindowFlags);
// Makes the native edit field for a window of class "EDIT".
QWidget* MakeEditWidget(CWnd* owner, QWidget* parent, uint32_t style);
void ApplyEditStyle(QWidget* edit, uint32_t style);
void SetEditText(QWidget* edit, const std::string& text);
std::string EditText(const QWidget* edit);
// EM_ messages sent to an edit field.
intptr_t EditMessage(QWidget* edit, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Each time the window system maps w (a modal box or dialog), sends its stacking state again, raises
// it and, with activate, gives it the keyboard: a window manager may have mapped it under the topmost
// windows. The watch ends with the window or when the object returned is deleted (null on the
// offscreen platform).
QObject* RaiseWhenMapped(QWidget* w, bool activate);
// Runs a Qt dialog modally above every window of ours, the topmost ones (held bars, tooltips)
// included, as a modal box of ours is; Dialogs.cpp.
int ExecOnTop(QDialog& dialog);
// Keyboard modifiers of the event being delivered (synthetic events do not update Qt's own state).
void SetEventModifiers(int qtModifiers);
int EventModifiers();

} // namespace GuiPriv
