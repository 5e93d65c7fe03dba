// The private side of CWnd, shared by the layer's window and edit-field sources only.
#pragma once

#include "platform/gui/Wnd.h"

#include <map>

class QEvent;
class QEventLoop;
class QImage;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRect;
class QTimerEvent;
class QWheelEvent;
class QWidget;

class CBrush;

// A registered window class.
struct WndClassInfo {
    uint32_t style = 0;
    HCURSOR cursor = nullptr;
    CBrush* background = nullptr;
};

// Every widget made for a CWnd knows its window object (null once the window let go of it).
struct WndOwned {
    virtual ~WndOwned();
    CWnd* owner = nullptr;
};

struct CWnd::Impl {
    using BaseFn = bool (*)(QWidget*, QEvent*);

    CWnd* self = nullptr;
    QWidget* widget = nullptr;

    // What the window is, also before its native window exists.
    std::string className;
    const WndClassInfo* cls = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t id = 0;
    std::string text;
    CRect rect;
    CWnd* parent = nullptr;
    CFont* font = nullptr;
    HCURSOR cursor = nullptr;
    HCURSOR shown = nullptr; // the cursor last put on the widget

    // Painting.
    bool erase = true;
    bool dirty = false;
    QPainter* painter = nullptr;
    CRect paintArea;

    std::map<uintptr_t, int> timers; // our id -> Qt timer id
    QEventLoop* modal = nullptr;
    // What client DCs drew outside a paint, shown over the next paint.
    QImage* overlay = nullptr;
    int clientDCs = 0;
    CDC* windowDC = nullptr; // GetDC's

    bool gl = false; // the native window is an OpenGL surface (Gui::SetGLWindow)

    int modalResult = -1;
    // The modality a window whose modal loop ended while it was shown takes back when it hides (-1:
    // none waiting): Qt gives the other windows their input back only when a window hides while modal.
    int modalityOnHide = -1;
    CSize reportedSize{-1, -1};
    CPoint reportedPos{-1000000, -1000000};

    // The message being handled, for Default().
    QEvent* curEvent = nullptr;
    BaseFn curBase = nullptr;
    bool defaultAllowed = true;
    bool defaultDone = false;

    ~Impl();
    void ShowCursor(HCURSOR c);
    void Detach();
    QImage* Overlay();
    void Paint(QWidget* w, const QRect& area);
    // A paint of an OpenGL window: OnPaint with the window's context current, no erase, no painter.
    void PaintGL();
    void ReportGeometry();
    static bool Dispatch(QWidget* w, QEvent* e, BaseFn base);
    static bool StillOwned(QWidget* w);
    // The colours of an edit field: its own CtlColor, else its parent's OnCtlColor.
    static CBrush* AskColours(CWnd* wnd, CDC* dc);

private:
    // Dispatch's steps: the event to its family's delivery, one per family. A handler may destroy the
    // window (and this object); after one, a delivery touches the object only while StillOwned(w).
    bool Deliver(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverMouse(QWidget* w, QMouseEvent* me);
    void CallMouseHandler(QMouseEvent* me);
    bool DeliverWheel(QWheelEvent* we);
    bool DeliverHover(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverKeyPress(QWidget* w, QKeyEvent* ke);
    bool DeliverKeyRelease(QKeyEvent* ke);
    bool DeliverFocusIn(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverFocusOut(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverTimer(QWidget* w, QTimerEvent* te, BaseFn base);
    bool DeliverGeometry(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverUngrab(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverClose(QEvent* e);
    bool DeliverHide(QWidget* w, QEvent* e, BaseFn base);
    bool DeliverBlocked(QWidget* w, QEvent* e, BaseFn base);
};
