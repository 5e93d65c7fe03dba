// The framework window on a Qt widget: creation, geometry, input translation, painting and messages.
#include "platform/gui/Wnd.h"

#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/WndPrivate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Carries a window class with message-style handlers on Qt widgets. A Qt event enters through
// LWidget::event and Impl::Dispatch, which opens a DefaultScope and passes it to Deliver; that
// calls the matching virtual handler, and the handler reaches Qt's own processing through
// Default(). Painting takes its own way through Impl::Paint. Capture, last focus, event modifiers
// and the running modal loops are file-wide state shared by all windows. A handler may destroy its
// window or even delete the object, so code that goes on after a handler first looks at StillOwned
// or d->widget.
std::map<std::string, WndClassInfo>& Classes()
{
    // Allocated on first use and not deleted, so the table can still be read while other static
    // objects are destroyed at exit.
    static auto* classes = new std::map<std::string, WndClassInfo>;
    return *classes;
}

// The pointer leads into a map node, which stays in place when other classes are added. A window
// keeps this pointer as its cls, so registering the same name again changes the class of windows
// that already exist.
const WndClassInfo* FindClass(const std::string& name)
{
    auto& c = Classes();
    auto it = c.find(name);
    return it == c.end() ? nullptr : &it->second;
}

// The window holding the capture, kept apart from Qt's own grab: it is set even when nothing could
// be grabbed, as offscreen or while the window is hidden.
CWnd* s_capture = nullptr;
CWnd* s_focus = nullptr;         // the window that had the focus last, for OnSetFocus's argument
bool s_releasing = false;        // our own ReleaseCapture: Qt's ungrab notice is ours
int s_eventModifiers = -1;       // modifiers of the input event being delivered, -1 outside one
CWnd* s_mouseWnd = nullptr;      // the window whose mouse input is being delivered
bool s_mouseSeen = false;        // a mouse event reached one of our windows
QPoint s_mousePos;               // its global position
bool s_cursorSet = false;        // a handler chose the cursor during that delivery
std::vector<CWnd*> s_modalLoops; // windows in their modal loop, the innermost last
// Raised by the GuiPriv::ModalLoop constructor and not lowered when a loop ends, so comparing two
// readings tells whether a loop began in between, even one that is already over.
unsigned s_modalLoopsStarted = 0;
// Set on a top-level widget while the window system holds its input back for a modal window.
const char* const kBlockedProperty = "lumaroBlockedByModal";

// The offscreen platform can neither raise windows nor grab the mouse, and warns each time.
bool Offscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void Raise(QWidget* w)
{
    if (!Offscreen())
        w->raise();
}

// Letting go makes Qt send an UngrabMouse event, so callers raise s_releasing around a release;
// otherwise DeliverUngrab could take it for a capture lost from outside.
void Grab(QWidget* w, bool on)
{
    if (Offscreen())
        return;
    if (on)
        w->grabMouse();
    else
        w->releaseMouse();
}

// Qt hands out the number at run time, once for the process. It is therefore no constant, and
// Deliver has to test for it before its switch.
int MsgEventType()
{
    static int type = QEvent::registerEventType();
    return type;
}

// Carries a PostMessage call through the event queue. Deliver unpacks it into WindowProc and drops
// the result, since the poster has long gone on.
struct MsgEvent : QEvent {
    MsgEvent(uint32_t m, uintptr_t w, intptr_t l) : QEvent(QEvent::Type(MsgEventType())), msg(m), wParam(w), lParam(l)
    {}
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
};

// Ignores case, so "Edit" and "EDIT" name the same class. The length test comes first because the
// loop indexes both strings up to n; the casts keep negative char values away from tolower, which
// is undefined for them.
bool IEquals(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Holds the buttons as they are after the event: a left press with Shift gives MK_LBUTTON |
// MK_SHIFT, and its release gives MK_SHIFT alone.
uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    uint32_t f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Qt numbers the digit and letter keys by their ASCII codes, which are also the virtual key codes,
// so they pass unchanged. The keypad modifier splits keys that Qt reports alike: 5 on the keypad
// becomes VK_NUMPAD0 + 5, in the main row 0x35. A key not known here gives 0, and OnKeyDown is
// still called with it.
uint32_t VirtualKey(const QKeyEvent* e)
{
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + uint32_t(k - Qt::Key_0) : uint32_t(k);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return uint32_t(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + uint32_t(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0x38;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    default: return 0;
    }
}

// The character a key types, as WM_CHAR would carry it; 0 when it types none.
uint32_t KeyChar(const QKeyEvent* e)
{
    // These keys have fixed answers that do not depend on the text Qt attaches. Delete gives 0, so
    // DeliverKeyPress makes no OnChar call for it and leaves Default() open to OnKeyDown.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 0;
    default: break;
    }
    const QString t = e->text();
    if (t.isEmpty())
        return 0;
    // The conversion joins a surrogate pair into one code point, so a character beyond 16 bits
    // arrives whole. When a key yields longer text, only its first character is passed on.
    const uint32_t c = t.toUcs4().value(0);
    return c == 0x7F ? 0 : c;
}

} // namespace

// ---- the widget side ----

CWnd* GuiPriv::WndOf(const QWidget* w)
{
    // A cast across to the second base class. Null, a widget that is not one of ours and a widget
    // already detached from its object all give null, so callers need only one test.
    auto* owned = dynamic_cast<const WndOwned*>(w);
    return owned ? owned->owner : nullptr;
}

QWidget* GuiPriv::WidgetOf(const CWnd* w)
{
    return (w && w->impl()) ? w->impl()->widget : nullptr;
}

// There is a painter only while Impl::Paint runs for this window. At other times the result is
// null and area is left as it was.
QPainter* GuiPriv::PaintingPainter(CWnd* w, CRect* area)
{
    CWnd::Impl* d = w->impl();
    if (!d->painter)
        return nullptr;
    if (area)
        *area = d->paintArea;
    return d->painter;
}

void GuiPriv::SetEventModifiers(int mods)
{
    s_eventModifiers = mods;
}

int GuiPriv::EventModifiers()
{
    return s_eventModifiers;
}

// Lets a base function report such an event as handled without running Qt's processing. The wheel
// is not listed, because DeliverWheel lets an unhandled turn go on to the parent.
bool GuiPriv::InputGoesNowhere(const QEvent* e)
{
    // Input that a window leaves alone goes nowhere: Windows does not pass it to the parent.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return true;
    default: return false;
    }
}

// Covers a widget that Qt deletes by itself, for instance along with its parent: the object
// forgets it and will not touch it again. After DestroyWindow the owner is already null and
// nothing happens here.
WndOwned::~WndOwned()
{
    if (owner)
        owner->impl()->Detach();
}

namespace {

// A plain window: everything it draws comes from OnEraseBkgnd and OnPaint.
class LWidget : public QWidget, public WndOwned {
public:
    // QWidget stands first among the bases, so WndOwned is destroyed while the QWidget part still
    // exists; Detach needs that to stop the timers.
    LWidget(CWnd* o, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) { owner = o; }

    // The qualified call goes straight to QWidget. A virtual call would land in LWidget::event
    // again, and from there in Dispatch, without end.
    static bool BaseEvent(QWidget* w, QEvent* e)
    {
        return GuiPriv::InputGoesNowhere(e) || static_cast<LWidget*>(w)->QWidget::event(e);
    }

protected:
    bool event(QEvent* e) override
    {
        // Between Detach and the actual deletion the widget lives on without an owner; events
        // arriving then get Qt's plain processing.
        if (!owner)
            return QWidget::event(e);
        return CWnd::Impl::Dispatch(this, e, &LWidget::BaseEvent);
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (owner)
            owner->impl()->Paint(this, e->rect());
    }
    // Keeps Qt from moving the focus on Tab and Backtab, which reach OnKeyDown and OnChar like
    // other keys.
    bool focusNextPrevChild(bool) override { return false; }
};

} // namespace

CWnd::Impl::~Impl()
{
    delete windowDC;
    delete overlay;
}

// A null cursor leaves the present one standing. Remembering the last one set spares a setCursor
// call on each mouse move.
void CWnd::Impl::ShowCursor(HCURSOR c)
{
    if (widget && c && c != shown) {
        shown = c;
        widget->setCursor(GuiPriv::CursorOf(c));
    }
}

CPoint GetCursorPos()
{
    // Synthetic input and platforms without a pointer (offscreen) do not move QCursor; the last mouse
    // event our windows received knows better.
    if (s_mouseSeen)
        return CPoint(s_mousePos.x(), s_mousePos.y());
    if (!QApplication::instance())
        return CPoint(0, 0);
    const QPoint q = QCursor::pos();
    return CPoint(q.x(), q.y());
}

CWnd* GuiPriv::MouseEventWindow()
{
    return s_mouseWnd;
}

// Counts as the handler's choice only for the window whose mouse event is being delivered. It
// counts for a null cursor too: DeliverMouse then does not bring back the window or class cursor.
void GuiPriv::ShowCursorOn(CWnd* w, HCURSOR c)
{
    if (w == s_mouseWnd)
        s_cursorSet = true;
    if (w)
        w->impl()->ShowCursor(c);
}

// The overlay holds what is drawn outside a paint event; Paint lays it over the window's content.
// It has at least one pixel each way, since a QImage of zero size is a null image.
QImage* CWnd::Impl::Overlay()
{
    if (!widget)
        return nullptr;
    const QSize size = widget->size().expandedTo(QSize(1, 1));
    // After a resize the image is replaced only when no client drawing is open, because an open
    // one still draws on the old image.
    if (overlay && overlay->size() != size && clientDCs == 0) {
        delete overlay;
        overlay = nullptr;
    }
    if (!overlay) {
        overlay = new QImage(size, QImage::Format_ARGB32_Premultiplied);
        overlay->fill(Qt::transparent);
    }
    return overlay;
}

namespace GuiPriv {

// The use is counted only when there is an image. Without a widget the result is null, and the
// matching EndClientDraw must be told so through drew.
QImage* BeginClientDraw(CWnd* w)
{
    CWnd::Impl* d = w->impl();
    QImage* img = d->Overlay();
    if (img)
        ++d->clientDCs;
    return img;
}

// drew says whether BeginClientDraw gave an image, and so whether there is a use to give back. The
// update asks for the paint that brings the drawing to the screen.
void EndClientDraw(CWnd* w, bool drew)
{
    CWnd::Impl* d = w->impl();
    if (!drew)
        return;
    d->clientDCs = std::max(0, d->clientDCs - 1);
    if (d->widget)
        d->widget->update();
}

} // namespace GuiPriv

// Cuts object and widget apart in both directions, whichever of them goes first: both
// DestroyWindow and ~WndOwned come here.
void CWnd::Impl::Detach()
{
    if (widget) {
        for (auto& [id, qid] : timers)
            widget->killTimer(qid);
        if (auto* owned = dynamic_cast<WndOwned*>(widget))
            owned->owner = nullptr;
    }
    timers.clear();
    // Only asks the loop to end. RunModalLoop clears modal itself once exec has returned, and
    // hands on the -1.
    if (modal) {
        modalResult = -1;
        modal->exit(-1);
    }
    modalityOnHide = -1; // the widget hides modal as it goes
    widget = nullptr;
    painter = nullptr;
    // Without a current event, a handler that destroys its window and then calls Default() gets
    // nothing, instead of Qt processing on a widget that is going away.
    curEvent = nullptr;
    curBase = nullptr;
    if (s_capture == self)
        s_capture = nullptr;
    if (s_focus == self)
        s_focus = nullptr;
}

// Runs one paint event: background if one is due, then OnPaint, then the overlay on top. The
// painter is published in the object for that time, which is how PaintingPainter finds it.
void CWnd::Impl::Paint(QWidget* w, const QRect& area)
{
    QPainter p(w);
    painter = &p;
    // QRect's right and bottom are the last pixel inside, CRect's the first one outside. An area
    // at left 10 with width 5 has right() 14 and becomes 15 here.
    paintArea = CRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    // Both marks are cleared before the handlers run, so an Invalidate made inside one of them is
    // kept for the next paint.
    dirty = false;
    if (erase) {
        erase = false;
        CDC dc;
        GuiPriv::BindPainter(dc, &p, nullptr);
        self->OnEraseBkgnd(&dc);
        GuiPriv::Unbind(dc);
    }
    // OnEraseBkgnd may have destroyed the window, which leaves widget null.
    if (widget == w)
        self->OnPaint();
    if (overlay && widget == w) {
        // OnPaint may have left a clip, a transform or another composition mode on the painter;
        // the overlay has to cover the whole widget from its corner.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipping(false);
        p.resetTransform();
        p.drawImage(0, 0, *overlay);
        // The overlay lasts for one paint, and the next one shows only what OnPaint draws. While a
        // client drawing is open the image has to stay, as that drawing still points to it.
        if (clientDCs == 0) {
            delete overlay;
            overlay = nullptr;
        }
    }
    painter = nullptr;
}

// Asks the widget and not the object: after a handler the object may be deleted, while the widget
// that DestroyWindow gave up waits for the event loop to delete it.
bool CWnd::Impl::StillOwned(QWidget* w)
{
    auto* owned = dynamic_cast<WndOwned*>(w);
    return owned && owned->owner;
}

namespace {

// Default()'s state of the message being delivered: a nested delivery sets its own and gives the
// outer one back. A handler may destroy the window (and delete the object, from PostNcDestroy): then
// the widget has no owner any more and nothing of the object is touched again.
class DefaultScope {
public:
    // Takes the outer delivery's state before writing its own. If a press handler moves the focus,
    // the focus event gets its own scope, and Default() called later in the press handler acts on
    // the press again.
    DefaultScope(QWidget* w, CWnd::Impl* d, QEvent* e, CWnd::Impl::BaseFn base)
        : m_w(w), m_d(d), m_ev(d->curEvent), m_fn(d->curBase), m_allowed(d->defaultAllowed), m_done(d->defaultDone),
          m_mods(s_eventModifiers)
    {
        d->curEvent = e;
        d->curBase = base;
        d->defaultAllowed = true;
        d->defaultDone = false;
    }
    ~DefaultScope()
    {
        // The modifiers belong to the file and not to the object, so they are given back before
        // the test and even when the window is gone.
        s_eventModifiers = m_mods;
        if (!CWnd::Impl::StillOwned(m_w))
            return;
        m_d->curEvent = m_ev;
        m_d->curBase = m_fn;
        m_d->defaultAllowed = m_allowed;
        m_d->defaultDone = m_done;
    }
    DefaultScope(const DefaultScope&) = delete;
    DefaultScope& operator=(const DefaultScope&) = delete;

private:
    QWidget* m_w;
    CWnd::Impl* m_d;
    QEvent* m_ev;
    CWnd::Impl::BaseFn m_fn;
    bool m_allowed, m_done;
    // The outer event's modifiers, or -1 at the outermost level, which sends GetKeyState back to
    // asking Qt.
    int m_mods;
};

// The input a disabled window does not get, as on Windows (Qt would drop it in QWidget::event, which
// our dispatch comes before).
bool IsInput(int type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return true;
    default: return false;
    }
}

} // namespace

// Finds the object behind the widget, and gives a widget without one to its base function. The
// scope stays alive until Deliver has returned, so the whole delivery runs under it.
bool CWnd::Impl::Dispatch(QWidget* w, QEvent* e, BaseFn base)
{
    CWnd* wnd = GuiPriv::WndOf(w);
    if (!wnd)
        return base(w, e);
    Impl* d = wnd->impl();
    const DefaultScope scope(w, d, e, base);
    // Answering true ends the event here; otherwise Qt would offer input for a disabled child to
    // its parent.
    if (!w->isEnabled() && IsInput(e->type()))
        return true;
    return d->Deliver(w, e, base);
}

bool CWnd::Impl::Deliver(QWidget* w, QEvent* e, BaseFn base)
{
    if (e->type() == MsgEventType()) {
        auto* m = static_cast<MsgEvent*>(e);
        self->WindowProc(m->msg, m->wParam, m->lParam);
        return true;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return DeliverMouse(w, static_cast<QMouseEvent*>(e));
    case QEvent::Wheel: return DeliverWheel(static_cast<QWheelEvent*>(e));
    case QEvent::Enter:
    case QEvent::Leave: return DeliverHover(w, e, base);
    case QEvent::KeyPress: return DeliverKeyPress(w, static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease: return DeliverKeyRelease(static_cast<QKeyEvent*>(e));
    case QEvent::FocusIn: return DeliverFocusIn(w, e, base);
    case QEvent::FocusOut: return DeliverFocusOut(w, e, base);
    case QEvent::Timer: return DeliverTimer(w, static_cast<QTimerEvent*>(e), base);
    case QEvent::Resize:
    case QEvent::Move: return DeliverGeometry(w, e, base);
    case QEvent::UngrabMouse: return DeliverUngrab(w, e, base);
    case QEvent::Close: return DeliverClose(e);
    case QEvent::Hide: return DeliverHide(w, e, base);
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked: return DeliverBlocked(w, e, base);
    default: return base(w, e);
    }
}

bool CWnd::Impl::DeliverMouse(QWidget* w, QMouseEvent* me)
{
    // Noted before the handler runs, so that GetKeyState and GetCursorPos called in it describe
    // this event and not whatever the user has done since.
    s_eventModifiers = int(me->modifiers());
    s_mouseSeen = true;
    s_mousePos = me->globalPosition().toPoint();
    GuiPriv::NoteMouseEvent(me->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton,
                            (me->buttons() & Qt::LeftButton) != 0);
    // A handler may choose the cursor for this delivery; a nested delivery gives the outer one back.
    CWnd* outerMouse = s_mouseWnd;
    const bool outerSet = s_cursorSet;
    s_mouseWnd = self;
    s_cursorSet = false;
    CallMouseHandler(me);
    // Without a choice by the handler, the window's own cursor comes before the class's; when
    // there is neither, the cursor stays as it is. The owner test comes first because cursor and
    // cls are members of an object that may be gone.
    if (!s_cursorSet && StillOwned(w)) {
        HCURSOR def = cursor ? cursor : (cls ? cls->cursor : nullptr);
        if (def)
            ShowCursor(def);
    }
    s_mouseWnd = outerMouse;
    s_cursorSet = outerSet;
    me->accept();
    return true;
}

// A double click reaches the double-click handler only in a window whose class asks for them (and
// the middle button has none): otherwise it is a second press.
void CWnd::Impl::CallMouseHandler(QMouseEvent* me)
{
    using Handler = void (CWnd::*)(uint32_t, CPoint);
    struct Button {
        Qt::MouseButton button;
        Handler down, up, dblClk;
    };
    // Pointers to virtual members, so a call through them runs the derived class's override.
    static const Button kButtons[] = {
        {Qt::LeftButton, &CWnd::OnLButtonDown, &CWnd::OnLButtonUp, &CWnd::OnLButtonDblClk},
        {Qt::RightButton, &CWnd::OnRButtonDown, &CWnd::OnRButtonUp, &CWnd::OnRButtonDblClk},
        {Qt::MiddleButton, &CWnd::OnMButtonDown, &CWnd::OnMButtonUp, nullptr},
    };
    const CPoint p(int(me->position().x()), int(me->position().y()));
    const uint32_t flags = MouseFlags(me->buttons(), me->modifiers());
    if (me->type() == QEvent::MouseMove) {
        self->OnMouseMove(flags, p);
        return;
    }
    const bool dblClks = cls && (cls->style & CS_DBLCLKS);
    for (const Button& b : kButtons) {
        if (me->button() != b.button)
            continue;
        // Starts from the press and changes only for a release or a wanted double click. In a
        // class without CS_DBLCLKS two quick clicks therefore arrive as down, up, down, up.
        Handler h = b.down;
        if (me->type() == QEvent::MouseButtonRelease)
            h = b.up;
        else if (me->type() == QEvent::MouseButtonDblClick && dblClks && b.dblClk)
            h = b.dblClk;
        (self->*h)(flags, p);
        return;
    }
}

bool CWnd::Impl::DeliverWheel(QWheelEvent* we)
{
    s_eventModifiers = int(we->modifiers());
    GuiPriv::NoteMouseEvent(false, (we->buttons() & Qt::LeftButton) != 0);
    const QPointF g = we->globalPosition();
    // Qt counts 120 for one notch, the same unit as Windows. Only the vertical part is passed, so
    // a purely sideways turn arrives with delta 0. The point is in screen coordinates, unlike that
    // of the other mouse handlers.
    bool handled = self->OnMouseWheel(MouseFlags(we->buttons(), we->modifiers()), short(we->angleDelta().y()),
                                      CPoint(int(g.x()), int(g.y())));
    we->setAccepted(handled); // unhandled wheel turns go to the parent, as on Windows
    return handled;
}

bool CWnd::Impl::DeliverHover(QWidget* w, QEvent* e, BaseFn base)
{
    if (e->type() == QEvent::Enter)
        self->OnMouseEnter();
    else
        self->OnMouseLeave();
    return StillOwned(w) ? base(w, e) : true;
}

// One Qt key press becomes OnKeyDown and, when it types something, OnChar. For the A key OnKeyDown
// gets 0x41 with Default() blocked, then OnChar gets 97 with it open. For Left there is no
// character, so Default() works in OnKeyDown and OnChar is not called.
bool CWnd::Impl::DeliverKeyPress(QWidget* w, QKeyEvent* ke)
{
    s_eventModifiers = int(ke->modifiers());
    const uint32_t vk = VirtualKey(ke);
    const uint32_t ch = KeyChar(ke);
    // A key held down gives separate events, each with a count of 1; the 0x4000 bit marks the
    // repeats.
    const uint32_t repeat = 1, flags = ke->isAutoRepeat() ? 0x4000 : 0;
    // A key that types a character gets its default processing from OnChar's, as the edit control of
    // Windows types in WM_CHAR.
    defaultAllowed = (ch == 0);
    CWnd* wnd = self;
    wnd->OnKeyDown(vk, repeat, flags);
    if (ch && StillOwned(w)) {
        defaultAllowed = true;
        wnd->OnChar(ch, repeat, flags);
    }
    if (vk == VK_F1 && StillOwned(w)) {
        // Help climbs from the window with the key through its parents and stops at the first
        // whose OnHelpInfo returns true.
        for (CWnd* h = wnd; h; h = h->GetParent())
            if (h->OnHelpInfo())
                break;
    }
    ke->accept();
    return true;
}

bool CWnd::Impl::DeliverKeyRelease(QKeyEvent* ke)
{
    s_eventModifiers = int(ke->modifiers());
    self->OnKeyUp(VirtualKey(ke), 1, 0xC000);
    ke->accept();
    return true;
}

bool CWnd::Impl::DeliverFocusIn(QWidget* w, QEvent* e, BaseFn base)
{
    // s_focus is not cleared when the focus leaves, so this is the last of our windows that had
    // it. Coming back to the same window from another application gives null instead of the window
    // itself.
    CWnd* old = s_focus;
    s_focus = self;
    base(w, e);
    // Qt's processing has just run, so a Default() call inside OnSetFocus must not run it a second
    // time.
    defaultDone = true;
    self->OnSetFocus(old == self ? nullptr : old);
    return true;
}

// The other way round from DeliverFocusIn: the handler goes first, and Qt's processing follows
// only if the handler has not already run it through Default().
bool CWnd::Impl::DeliverFocusOut(QWidget* w, QEvent* e, BaseFn base)
{
    CWnd* next = GuiPriv::WndOf(QApplication::focusWidget());
    self->OnKillFocus(next == self ? nullptr : next);
    if (StillOwned(w) && !defaultDone) {
        defaultDone = true;
        base(w, e);
    }
    return true;
}

bool CWnd::Impl::DeliverTimer(QWidget* w, QTimerEvent* te, BaseFn base)
{
    const int qid = te->timerId();
    for (auto& [id, q] : timers)
        if (q == qid) {
            // Returns at once, because OnTimer may have set or killed timers, which would upset
            // the loop over the map, or destroyed the window.
            self->OnTimer(id);
            return true;
        }
    // Not a timer set through SetTimer, so it belongs to the widget itself.
    return base(w, te);
}

bool CWnd::Impl::DeliverGeometry(QWidget* w, QEvent* e, BaseFn base)
{
    base(w, e);
    ReportGeometry();
    return true;
}

bool CWnd::Impl::DeliverUngrab(QWidget* w, QEvent* e, BaseFn base)
{
    if (s_capture == self && !s_releasing) {
        // Qt took the grab away without our asking. The variable is cleared first, so the handler
        // sees no holder and may take the capture again.
        s_capture = nullptr;
        self->OnCaptureChanged(nullptr);
    }
    return base(w, e);
}

bool CWnd::Impl::DeliverClose(QEvent* e)
{
    // Keeps Qt from closing the window on its own; whether it goes is up to OnClose.
    e->ignore();
    self->OnClose();
    return true;
}

bool CWnd::Impl::DeliverHide(QWidget* w, QEvent* e, BaseFn base)
{
    // Hidden while still modal, the window has given the others their input back: now it may go modeless.
    if (modalityOnHide >= 0 && w == widget && w->isWindow()) {
        w->setWindowModality(Qt::WindowModality(modalityOnHide));
        modalityOnHide = -1;
    }
    // A hidden window gets no input, so one that kept the mouse would swallow every click after. Qt tells
    // each shown child of a window that hides, so a window hidden with its parent lets go as one hidden
    // itself does.
    if (w == widget && s_capture == self)
        CWnd::ReleaseCapture();
    return base(w, e);
}

bool CWnd::Impl::DeliverBlocked(QWidget* w, QEvent* e, BaseFn base)
{
    // Only top-level widgets carry the mark; BlockedByModal looks it up through window().
    if (w->isWindow())
        w->setProperty(kBlockedProperty, e->type() == QEvent::WindowBlocked);
    return base(w, e);
}

// Compares with what was last reported. MoveWindow reports at once, and when Qt's own event for
// the same change comes later it finds nothing new, so OnSize and OnMove are not called twice.
void CWnd::Impl::ReportGeometry()
{
    if (!widget)
        return;
    const QSize s = widget->size();
    const QPoint pos = widget->pos();
    if (s.width() != reportedSize.cx || s.height() != reportedSize.cy) {
        // Stored before the call, so a handler that sets the same size again does not bring on
        // another OnSize.
        reportedSize = CSize(s.width(), s.height());
        erase = true;
        uint32_t type = widget->isMinimized() ? SIZE_MINIMIZED : widget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        self->OnSize(type, s.width(), s.height());
    }
    // OnSize may have destroyed the window, hence the second look at widget.
    if (widget && (pos.x() != reportedPos.x || pos.y() != reportedPos.y)) {
        reportedPos = CPoint(pos.x(), pos.y());
        self->OnMove(pos.x(), pos.y());
    }
}

// ---- classes and keys ----

std::string AfxRegisterWndClass(uint32_t classStyle, HCURSOR cursor, CBrush* background, const void* icon)
{
    // The name is made from the arguments, so equal arguments give the same class. On a 64-bit
    // system it needs at most 7 + 8 + 3 + 3 * 18 = 72 characters and the end mark, which fits.
    char name[96];
    std::snprintf(name, sizeof name, "Lumaro:%x:%p:%p:%p", classStyle, static_cast<const void*>(cursor),
                  static_cast<const void*>(background), icon);
    RegisterWndClass(name, classStyle, cursor, background);
    return name;
}

void RegisterWndClass(const std::string& name, uint32_t classStyle, HCURSOR cursor, CBrush* background)
{
    Classes()[name] = WndClassInfo{classStyle, cursor, background};
}

// Inside an input event the modifiers come from that event, outside one from Qt's present state.
// Only the three modifier keys and the three mouse buttons are known; others read as up.
short GetKeyState(uint32_t vk)
{
    if (!QCoreApplication::instance())
        return 0;
    int mods = s_eventModifiers >= 0 ? s_eventModifiers : int(QGuiApplication::keyboardModifiers());
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = QGuiApplication::mouseButtons() & Qt::LeftButton; break;
    case VK_RBUTTON: down = QGuiApplication::mouseButtons() & Qt::RightButton; break;
    case VK_MBUTTON: down = QGuiApplication::mouseButtons() & Qt::MiddleButton; break;
    default: break;
    }
    // Only the top bit is used, which makes the value negative while the key is down. Toggle
    // states are not reported.
    return down ? short(0x8000) : 0;
}

// ---- CWnd ----

CWnd::CWnd() : d(std::make_unique<Impl>())
{
    d->self = this;
}

// By now the derived part of the object is gone, so its own OnDestroy and PostNcDestroy overrides
// do not run from here. A class that relies on them has to have its window destroyed earlier.
CWnd::~CWnd()
{
    if (d->widget)
        DestroyWindow();
}

HWND CWnd::GetSafeHwnd() const
{
    return reinterpret_cast<HWND>(d->widget);
}

CWnd* CWnd::FromHandle(HWND h)
{
    // The handle is simply the widget's address, so it must be null or belong to a widget that
    // still exists.
    return GuiPriv::WndOf(reinterpret_cast<QWidget*>(h));
}

bool CWnd::Create(const char* className, const char* windowName, uint32_t style, const CRect& rect, CWnd* parent,
                  uint32_t id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

// Makes the widget, tells OnCreate, reports the geometry and shows the window, in that order. It
// fails when the object already has a window, before the application exists, and for a child whose
// parent has no widget.
bool CWnd::CreateEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, const CRect& rect,
                    CWnd* parent, uint32_t id)
{
    if (d->widget || !QApplication::instance())
        return false;
    const bool child = style & WS_CHILD;
    QWidget* pw = parent ? parent->d->widget : nullptr;
    if (child && !pw)
        return false;
    d->className = className ? className : "";
    d->cls = FindClass(d->className);
    if (windowName)
        d->text = windowName;
    d->style = style;
    d->exStyle = exStyle;
    d->id = id;
    d->parent = parent;
    d->rect = rect;

    QWidget* w;
    // This class name, in any case, selects an edit widget; other names give a GL or a plain
    // widget. The same test elsewhere in the file decides where text and messages go, so the name
    // stays as it was set here.
    if (IEquals(d->className, "EDIT")) {
        w = GuiPriv::MakeEditWidget(this, child ? pw : nullptr, style);
        GuiPriv::SetEditText(w, d->text);
    } else {
        // For example, WS_POPUP gives a frameless tool window, WS_POPUP with WS_DISABLED a
        // frameless tooltip, and neither WS_POPUP nor WS_EX_TOOLWINDOW an ordinary window with a
        // frame.
        Qt::WindowFlags flags = Qt::Widget;
        if (!child) {
            flags =
                (style & WS_POPUP) || (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool | Qt::FramelessWindowHint : Qt::Window;
            // A disabled pop-up (tooltip, message bar) is never activated, on any platform.
            if ((style & WS_POPUP) && (style & WS_DISABLED))
                flags = Qt::ToolTip | Qt::FramelessWindowHint;
            if (exStyle & WS_EX_TOPMOST)
                flags |= Qt::WindowStaysOnTopHint;
        }
        if (d->gl)
            w = GuiPriv::MakeGLWidget(this, pw, int(flags));
        else
            w = new LWidget(this, pw, flags);
        // A click does not move the focus to such a window; it takes it when SetFocus is called.
        w->setFocusPolicy(Qt::NoFocus);
        // Tooltips and bars are disabled pop-ups: showing one must not take the focus from an edit field.
        if (!child && (style & WS_DISABLED))
            w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    }
    // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    w->setMouseTracking(true);
    if (!child)
        w->setWindowTitle(QString::fromStdString(d->text));
    if (d->font)
        w->setFont(GuiPriv::FontOf(d->font));
    d->widget = w;
    // A new widget has no cursor set yet. A value left from an earlier widget of this object would
    // make ShowCursor skip the call.
    d->shown = nullptr;
    d->ShowCursor(d->cursor ? d->cursor : (d->cls ? d->cls->cursor : nullptr));
    w->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    d->erase = true;

    // OnCreate can refuse with -1 or destroy the window itself; in the second case nothing is left
    // to destroy. The widget is stored before this call so that OnCreate can already work with it.
    if (OnCreate() == -1 || !d->widget) {
        if (d->widget)
            DestroyWindow();
        return false;
    }
    d->ReportGeometry();
    // A child made without WS_VISIBLE stays hidden when its parent is shown later (Qt would show it).
    if (d->widget && child && !(style & WS_VISIBLE))
        d->widget->hide();
    if (d->widget && (style & WS_DISABLED))
        d->widget->setEnabled(false);
    if (d->widget && (style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return d->widget != nullptr;
}

namespace {

// Lists a window before those inside it. It also walks through plain Qt widgets, whose children
// may be windows of ours, and finds pop-ups made with a parent, since they are children in Qt.
void CollectWindows(QWidget* w, std::vector<CWnd*>& out)
{
    if (CWnd* wnd = GuiPriv::WndOf(w))
        out.push_back(wnd);
    for (QObject* o : w->children())
        if (o->isWidgetType())
            CollectWindows(static_cast<QWidget*>(o), out);
}

} // namespace

// Takes the window down with everything inside it. OnDestroy runs while the widgets still work,
// then all objects are detached, and PostNcDestroy comes last.
bool CWnd::DestroyWindow()
{
    QWidget* w = d->widget;
    if (!w)
        return false;
    std::vector<CWnd*> wnds;
    CollectWindows(w, wnds);
    // Parents hear of it before their children, as WM_DESTROY goes.
    for (CWnd* wnd : wnds)
        if (wnd->d->widget)
            wnd->OnDestroy();
    // Has to come before Detach, after which WidgetOf could no longer find the widget to release.
    // s_capture is still set here, so s_releasing is what keeps DeliverUngrab quiet; Detach clears
    // s_capture afterwards.
    if (s_capture && std::find(wnds.begin(), wnds.end(), s_capture) != wnds.end()) {
        s_releasing = true;
        Grab(GuiPriv::WidgetOf(s_capture), false);
        s_releasing = false;
    }
    for (auto it = wnds.rbegin(); it != wnds.rend(); ++it)
        (*it)->d->Detach();
    w->hide();
    // Deleted by the event loop: the window may be destroyed from inside one of its own handlers.
    w->deleteLater();
    // Children first. An override may delete its object here, so nothing after this loop touches
    // the members.
    for (auto it = wnds.rbegin(); it != wnds.rend(); ++it)
        (*it)->PostNcDestroy();
    return true;
}

CWnd* CWnd::GetParent() const
{
    if (d->widget) {
        // A top-level window that is not a pop-up has no parent, whatever was passed to CreateEx;
        // a pop-up names the nearest window of ours above it.
        if (d->widget->isWindow() && !(d->style & WS_POPUP))
            return nullptr;
        for (QWidget* p = d->widget->parentWidget(); p; p = p->parentWidget())
            if (CWnd* wnd = GuiPriv::WndOf(p))
                return wnd;
        return nullptr;
    }
    return d->parent;
}

uint32_t CWnd::GetDlgCtrlID() const
{
    return d->id;
}
void CWnd::SetDlgCtrlID(uint32_t id)
{
    d->id = id;
}

uint32_t CWnd::GetStyle() const
{
    // These two bits are read from the widget, as Qt may have changed them. Both tests look at the
    // window's own setting: a shown child of a hidden parent still has WS_VISIBLE.
    uint32_t s = d->style & ~(WS_VISIBLE | WS_DISABLED);
    if (d->widget) {
        if (!d->widget->isHidden())
            s |= WS_VISIBLE;
        if (d->widget->testAttribute(Qt::WA_ForceDisabled))
            s |= WS_DISABLED;
        return s;
    }
    return d->style;
}

uint32_t CWnd::GetExStyle() const
{
    return d->exStyle;
}

// Bits in both masks end up set. Apart from an edit field, only the remembered style changes:
// adding WS_VISIBLE here does not show the window.
bool CWnd::ModifyStyle(uint32_t remove, uint32_t add)
{
    uint32_t old = d->style;
    d->style = (d->style & ~remove) | add;
    if (d->widget && IEquals(d->className, "EDIT"))
        GuiPriv::ApplyEditStyle(d->widget, d->style);
    return old != d->style;
}

const std::string& CWnd::GetClassName() const
{
    return d->className;
}

void CWnd::SetWindowText(const std::string& text)
{
    d->text = text;
    if (!d->widget)
        return;
    if (IEquals(d->className, "EDIT"))
        GuiPriv::SetEditText(d->widget, text);
    else if (d->widget->isWindow())
        d->widget->setWindowTitle(QString::fromStdString(text));
}

std::string CWnd::GetWindowText() const
{
    // The user may have typed since SetWindowText, so an edit field is asked itself instead of the
    // stored text.
    if (d->widget && IEquals(d->className, "EDIT"))
        return GuiPriv::EditText(d->widget);
    return d->text;
}

void CWnd::SetFont(CFont* font, bool redraw)
{
    // Keeps the pointer and reads the font again in CreateEx, so the font has to live as long as
    // it is set here.
    d->font = font;
    if (d->widget && font) {
        d->widget->setFont(GuiPriv::FontOf(font));
        if (redraw)
            d->widget->update();
    }
}

CFont* CWnd::GetFont() const
{
    return d->font;
}

void CWnd::MoveWindow(int x, int y, int w, int h, bool repaint)
{
    // Remembered even without a widget, since GetWindowRect and GetClientRect answer from it then.
    d->rect = CRect(x, y, x + w, y + h);
    if (!d->widget)
        return;
    d->widget->setGeometry(x, y, std::max(0, w), std::max(0, h));
    // WM_SIZE and WM_MOVE arrive before MoveWindow returns, also for hidden windows.
    d->ReportGeometry();
    if (repaint && d->widget)
        d->widget->update();
}

bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, uint32_t flags)
{
    CRect r;
    GetWindowRect(&r);
    // MoveWindow takes a child's place in its parent's coordinates, so the present rectangle is
    // converted before parts of it fill in for what the flags leave out. With SWP_NOSIZE, moving a
    // 100 by 50 window to 10, 20 becomes MoveWindow(10, 20, 100, 50).
    if (CWnd* p = GetParent(); p && (d->style & WS_CHILD))
        p->ScreenToClient(&r);
    if (flags & SWP_NOMOVE) {
        x = r.left;
        y = r.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = r.Width();
        cy = r.Height();
    }
    // True unless both flags are given: with SWP_NOMOVE alone the size still changes, at the old
    // place.
    if (!(flags & (SWP_NOMOVE | SWP_NOSIZE)) || !(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))
        MoveWindow(x, y, cx, cy, !(flags & SWP_NOREDRAW));
    if (d->widget && !(flags & SWP_NOZORDER))
        Raise(d->widget);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return d->widget != nullptr;
}

void CWnd::GetWindowRect(CRect* r) const
{
    if (!r)
        return;
    if (!d->widget) {
        *r = d->rect;
        return;
    }
    // A top-level window is measured with its frame. A child's geometry is relative to its parent,
    // so only its size is used and its corner is mapped to the screen.
    QRect g = d->widget->isWindow() ? d->widget->frameGeometry() : d->widget->geometry();
    QPoint tl = d->widget->isWindow() ? g.topLeft() : d->widget->mapToGlobal(QPoint(0, 0));
    *r = CRect(tl.x(), tl.y(), tl.x() + g.width(), tl.y() + g.height());
}

void CWnd::GetClientRect(CRect* r) const
{
    if (!r)
        return;
    if (d->widget)
        *r = CRect(0, 0, d->widget->width(), d->widget->height());
    else
        *r = CRect(0, 0, d->rect.Width(), d->rect.Height());
}

void CWnd::ClientToScreen(CPoint* p) const
{
    if (!p)
        return;
    if (d->widget) {
        QPoint g = d->widget->mapToGlobal(QPoint(p->x, p->y));
        *p = CPoint(g.x(), g.y());
        return;
    }
    // Without a widget the way up goes through the remembered rectangles. For a child at 10, 20 in
    // a window at 100, 100, the point 1, 1 becomes 11, 21 and then 111, 121.
    p->Offset(d->rect.left, d->rect.top);
    if ((d->style & WS_CHILD) && d->parent)
        d->parent->ClientToScreen(p);
}

void CWnd::ClientToScreen(CRect* r) const
{
    if (!r)
        return;
    CPoint tl = r->TopLeft();
    ClientToScreen(&tl);
    r->OffsetRect(tl.x - r->left, tl.y - r->top);
}

void CWnd::ScreenToClient(CPoint* p) const
{
    if (!p)
        return;
    // Finds where the client corner lies on the screen and subtracts it, so this stays the exact
    // reverse of ClientToScreen, with or without a widget.
    CPoint origin;
    ClientToScreen(&origin);
    *p = *p - origin;
}

void CWnd::ScreenToClient(CRect* r) const
{
    if (!r)
        return;
    CPoint origin;
    ClientToScreen(&origin);
    r->OffsetRect(-origin.x, -origin.y);
}

CWnd* CWnd::WindowFromPoint(CPoint screen)
{
    if (!QApplication::instance())
        return nullptr;
    for (QWidget* w = QApplication::widgetAt(QPoint(screen.x, screen.y)); w; w = w->parentWidget())
        if (CWnd* wnd = GuiPriv::WndOf(w))
            return wnd;
    return nullptr;
}

CWnd* CWnd::ChildWindowFromPoint(CPoint client) const
{
    if (!d->widget || !d->widget->rect().contains(QPoint(client.x, client.y)))
        return nullptr;
    // childAt gives the innermost widget, so the result may be a grandchild. The point being
    // inside but on no child gives this window, outside it null.
    for (QWidget* w = d->widget->childAt(QPoint(client.x, client.y)); w && w != d->widget; w = w->parentWidget())
        if (CWnd* wnd = GuiPriv::WndOf(w))
            return wnd;
    return const_cast<CWnd*>(this);
}

bool CWnd::ShowWindow(int cmd)
{
    if (cmd == SW_HIDE)
        d->style &= ~WS_VISIBLE;
    else
        d->style |= WS_VISIBLE;
    QWidget* w = d->widget;
    if (!w)
        return false;
    const bool was = !w->isHidden();
    const bool show = cmd != SW_HIDE;
    // Called before the change, and only when the shown state really changes. The handler may
    // destroy the window, so widget is looked at again afterwards.
    if (show != was)
        OnShowWindow(show, 0);
    if (!d->widget)
        return was;
    switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
    }
    if (show && w->isWindow() && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && !(d->style & WS_DISABLED)) {
        Raise(w);
        QApplication::setActiveWindow(w);
    }
    return was;
}

bool CWnd::IsWindowVisible() const
{
    // Needs the parents to be shown as well, unlike the WS_VISIBLE bit of GetStyle.
    return d->widget && d->widget->isVisible();
}

bool CWnd::EnableWindow(bool enable)
{
    if (enable)
        d->style &= ~WS_DISABLED;
    else
        d->style |= WS_DISABLED;
    if (!d->widget)
        return false;
    const bool wasDisabled = d->widget->testAttribute(Qt::WA_ForceDisabled);
    d->widget->setEnabled(enable);
    // One value means disabled and the other enabled, so being equal means a change: a disabled
    // window (true) being enabled (true), or an enabled one (false) being disabled (false).
    if (wasDisabled == enable)
        OnEnable(enable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const
{
    return d->widget && !d->widget->testAttribute(Qt::WA_ForceDisabled);
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    QWidget* w = d->widget;
    if (!w)
        return old;
    // Qt gives the keyboard only to a widget in the active window, so the top-level window is
    // activated first.
    QWidget* top = w->window();
    if (top->isVisible() && QApplication::activeWindow() != top)
        QApplication::setActiveWindow(top);
    w->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus()
{
    if (!QApplication::instance())
        return nullptr;
    return GuiPriv::WndOf(QApplication::focusWidget());
}

CWnd* CWnd::SetCapture()
{
    CWnd* old = s_capture;
    if (!d->widget)
        return old;
    if (old != this) {
        // Set before the old holder hears of it, so GetCapture in its OnCaptureChanged already
        // names the new one.
        s_capture = this;
        if (old) {
            s_releasing = true;
            if (QWidget* ow = GuiPriv::WidgetOf(old))
                Grab(ow, false);
            s_releasing = false;
            old->OnCaptureChanged(this);
        }
    }
    // OnCaptureChanged of the old holder may have destroyed this window. A hidden window holds the
    // capture by s_capture alone, since Qt does not grab for a widget that is not visible.
    if (d->widget && d->widget->isVisible())
        Grab(d->widget, true);
    return old;
}

CWnd* CWnd::GetCapture()
{
    return s_capture;
}

bool CWnd::ReleaseCapture()
{
    CWnd* old = s_capture;
    if (!old)
        return true;
    // Cleared before the handler is told, so a further ReleaseCapture from inside it returns at
    // once.
    s_capture = nullptr;
    s_releasing = true;
    if (QWidget* w = GuiPriv::WidgetOf(old))
        Grab(w, false);
    s_releasing = false;
    old->OnCaptureChanged(nullptr);
    return true;
}

void CWnd::SetCursor(HCURSOR cursor)
{
    // Remembered for DeliverMouse, which shows it after each mouse event without another choice.
    // With null the class cursor returns at the next mouse event.
    d->cursor = cursor;
    d->ShowCursor(cursor);
}

HCURSOR CWnd::GetShownCursor() const
{
    return d->widget ? d->shown : nullptr;
}

void CWnd::BringWindowToTop()
{
    if (d->widget)
        Raise(d->widget);
}

void CWnd::Invalidate(bool erase)
{
    if (!d->widget)
        return;
    // A pending erase is not lost when a later call asks for none.
    d->erase = d->erase || erase;
    d->dirty = true;
    d->widget->update();
}

void CWnd::InvalidateRect(const CRect* r, bool erase)
{
    if (!r) {
        Invalidate(erase);
        return;
    }
    if (!d->widget)
        return;
    d->erase = d->erase || erase;
    d->dirty = true;
    d->widget->update(QRect(r->left, r->top, r->Width(), r->Height()));
}

void CWnd::ValidateRect(const CRect*)
{
    // Qt keeps no update region we could shrink; the next paint covers what was invalidated.
}

void CWnd::UpdateWindow()
{
    // Paints now instead of at the event loop's turn, but only after Invalidate or InvalidateRect.
    // An update asked for by EndClientDraw does not set dirty and waits for the loop.
    if (d->widget && d->dirty)
        d->widget->repaint();
}

bool CWnd::RedrawWindow(const CRect* r, const void*, uint32_t flags)
{
    if (!d->widget)
        return false;
    if (flags & RDW_ERASE)
        d->erase = true;
    if (r)
        d->widget->repaint(QRect(r->left, r->top, r->Width(), r->Height()));
    else
        d->widget->repaint();
    return true;
}

void CWnd::ScrollWindow(int dx, int dy)
{
    if (d->widget)
        d->widget->scroll(dx, dy);
}

uintptr_t CWnd::SetTimer(uintptr_t id, uint32_t elapseMs, void*)
{
    if (!d->widget)
        return 0;
    // Setting a timer under an id in use replaces it, and the interval starts afresh.
    if (auto it = d->timers.find(id); it != d->timers.end()) {
        d->widget->killTimer(it->second);
        d->timers.erase(it);
    }
    // The interval is capped at the largest int, as a greater value would turn negative in the
    // conversion.
    int qid = d->widget->startTimer(int(std::min<uint32_t>(elapseMs, 0x7FFFFFFF)), Qt::PreciseTimer);
    if (qid == 0)
        return 0;
    d->timers[id] = qid;
    return id == 0 ? 1 : id;
}

bool CWnd::KillTimer(uintptr_t id)
{
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return false;
    if (d->widget)
        d->widget->killTimer(it->second);
    d->timers.erase(it);
    return true;
}

// A message still queued when the window is destroyed is not delivered, as its widget has no owner
// by then.
bool CWnd::PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (!d->widget)
        return false;
    // Through the main thread's own queue, so messages and posted jobs keep the order they were posted in.
    GuiPriv::PostEventInOrder(d->widget, new MsgEvent(msg, wParam, lParam));
    return true;
}

intptr_t CWnd::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (!d->widget)
        return 0;
    return WindowProc(msg, wParam, lParam);
}

intptr_t CWnd::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (d->widget && IEquals(d->className, "EDIT"))
        return GuiPriv::EditMessage(d->widget, msg, wParam, lParam);
    return 0;
}

void CWnd::Default()
{
    // Does nothing outside an event, while DeliverKeyPress blocks it, or when it has already run
    // for this event.
    if (!d->curEvent || !d->curBase || !d->defaultAllowed || d->defaultDone || !d->widget)
        return;
    d->defaultDone = true;
    d->curBase(d->widget, d->curEvent);
}

namespace {

// Raises a window and sends its stacking state again each time the window system maps it; see
// GuiPriv::RaiseWhenMapped. Each time, since an earlier mapping may still be on its way when the watch
// starts: the one that counts is the last.
class OnTopWhenMapped : public QObject {
public:
    // The window is the parent of this object and deletes it with itself; deleting it earlier ends
    // the watch.
    OnTopWhenMapped(QWindow* window, bool activate)
        : QObject(window), m_window(window), m_activate(activate), m_exposed(window->isExposed())
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Expose)
            return false;
        // Only the step from not exposed to exposed counts as a mapping. Further expose events of
        // a window already seen change nothing.
        const bool mapped = m_window->isExposed() && !m_exposed;
        m_exposed = m_window->isExposed();
        if (!mapped)
            return false;
        const Qt::WindowFlags flags = m_window->flags();
        if (flags & Qt::WindowStaysOnTopHint) {
            // Qt sends the state only when it changes.
            m_window->setFlags(flags & ~Qt::WindowStaysOnTopHint);
            m_window->setFlags(flags);
        }
        m_window->raise();
        if (m_activate)
            m_window->requestActivate();
        return false;
    }

private:
    QWindow* m_window;
    bool m_activate;
    bool m_exposed; // as the window was last seen
};

} // namespace

QObject* GuiPriv::RaiseWhenMapped(QWidget* w, bool activate)
{
    if (Offscreen())
        return nullptr;
    w->winId(); // the native window, whose mapping is watched
    QWindow* window = w->windowHandle();
    return window ? new OnTopWhenMapped(window, activate) : nullptr;
}

// Runs an event loop until EndModalLoop, or until the window is destroyed. It gives -1 without a
// window, when this window is already in a loop, and when nobody set a result.
int CWnd::RunModalLoop()
{
    if (!d->widget || d->modal)
        return -1;
    QEventLoop loop;
    d->modal = &loop;
    d->modalResult = -1;
    QWidget* w = d->widget;
    const bool top = w->isWindow();
    const Qt::WindowModality was = w->windowModality();
    QPointer<QObject> onTop;
    // Built before the window is shown again, so its transient owner is set by the time the window
    // is mapped. It lasts until the function returns.
    const GuiPriv::ModalLoop modal(w);
    if (top) {
        // Modality takes effect when the window is shown, so a shown window is shown again. That
        // races the window manager: it clears the window's state (its place among the topmost
        // windows) when it hears of the hide, which may be after the show has set that state again,
        // and then maps the window without it, under the topmost ones (openbox does).
        const bool visible = w->isVisible();
        if (visible)
            w->hide();
        w->setWindowModality(Qt::ApplicationModal);
        if (visible) {
            onTop = GuiPriv::RaiseWhenMapped(w, !(d->style & WS_DISABLED));
            w->show();
        }
    }
    s_modalLoops.push_back(this);
    loop.exec();
    s_modalLoops.erase(std::find(s_modalLoops.begin(), s_modalLoops.end(), this));
    delete onTop;
    d->modal = nullptr; // d outlives the loop: the object may not be deleted inside its own modal loop
    // The window may have been destroyed in the loop and w be a dead pointer, so it is compared
    // before it is used.
    if (top && d->widget == w) {
        // Made modeless while shown, a window would leave every other window without input for good,
        // after it has gone too: Qt hands the input back only when a window hides while modal.
        if (w->isVisible())
            d->modalityOnHide = int(was);
        else
            w->setWindowModality(was);
    }
    return d->modalResult;
}

void CWnd::EndModalLoop(int result)
{
    if (!d->modal)
        return;
    // Stored first, for RunModalLoop to return. The loop ends only after the running handler has
    // come back to it, and an outer loop only after those inside it.
    d->modalResult = result;
    d->modal->exit(result);
}

unsigned CWnd::ModalLoopsStarted()
{
    return s_modalLoopsStarted;
}

namespace {

// The window active now and the one active before it: a box may have been activated as it was shown.
QPointer<QWindow> s_activeNow, s_activeBefore;

QWidget* TopLevelOf(const QWindow* window)
{
    if (window)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return w;
    return nullptr;
}

// The window a box stands over: the window the operator is at, else the main window.
QWidget* OwnerFor(const QWidget* box)
{
    QWidget* active = TopLevelOf(s_activeNow);
    if (active == box)
        active = TopLevelOf(s_activeBefore);
    if (active && active != box && active->isVisible() && active->windowType() != Qt::ToolTip &&
        active->windowType() != Qt::Popup)
        return active;
    CWnd* main = Gui::GetMainWnd();
    QWidget* w = main ? GuiPriv::WidgetOf(main) : nullptr;
    return w && w->window() != box ? w->window() : nullptr;
}

// A window a modal box blocks was activated (clicked, chosen from the task bar): the box comes to the front
// with the keyboard, so it is never left blocking that window unseen behind it.
void FrontOnActivation(QWindow* activated)
{
    QWidget* box = QApplication::activeModalWidget();
    // Bringing the box forward activates it and leads back here; this test ends that second round.
    if (!activated || !box || box->windowHandle() == activated)
        return;
    if (QWidget* w = TopLevelOf(activated); w && GuiPriv::BlockedByModal(w)) {
        Raise(box);
        box->activateWindow();
    }
}

void OnActivation(QWindow* activated)
{
    // Null means that no window of ours is active any more. It is passed over, so s_activeNow
    // keeps the last one the user was at.
    if (!activated || activated == s_activeNow)
        return;
    s_activeBefore = s_activeNow;
    s_activeNow = activated;
    FrontOnActivation(activated);
}

} // namespace

void GuiPriv::WatchActivations()
{
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, &OnActivation);
}

GuiPriv::ModalLoop::ModalLoop(QWidget* box)
{
    ++s_modalLoopsStarted;
    // Transient for its owner, which the window manager keeps it above; Qt gives that only to a widget
    // with a parent, and a box's parent would own it too.
    if (box->isWindow() && !box->parentWidget())
        if (QWidget* owner = OwnerFor(box); owner && owner->windowHandle()) {
            // Asking for the id makes Qt create the native window, without which there is no
            // handle to set the owner on.
            box->winId();
            if (QWindow* handle = box->windowHandle())
                handle->setTransientParent(owner->windowHandle());
        }
    EnterModalPhases();
}

GuiPriv::ModalLoop::~ModalLoop()
{
    LeaveModalPhases();
}

bool GuiPriv::BlockedByModal(const QWidget* w)
{
    // A window that was never blocked has no such property, which reads as false.
    return w && w->window()->property(kBlockedProperty).toBool();
}

bool CWnd::IsInModalLoop() const
{
    return d->modal != nullptr;
}

bool GuiPriv::EndModalLoops()
{
    bool any = !s_modalLoops.empty();
    // Each loop is only asked to end and unwinds later, so the caller is still inside them when
    // this returns. The list is copied first, so changes to it cannot disturb the walk.
    for (CWnd* w : std::vector<CWnd*>(s_modalLoops))
        w->EndModalLoop(-1);
    // Qt's own dialogs (file, folder, colour, the error box) run theirs inside exec.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal()) {
            dialog->reject();
            any = true;
        }
    return any;
}

CDC* CWnd::GetDC()
{
    // One DC for each window: repeated calls share it, and the first ReleaseDC deletes it for all
    // of them. ~Impl deletes one that was not given back.
    if (!d->windowDC)
        d->windowDC = new CClientDC(this);
    return d->windowDC;
}

void CWnd::ReleaseDC(CDC* dc)
{
    if (dc && dc == d->windowDC) {
        delete d->windowDC;
        d->windowDC = nullptr;
    }
}

// ---- default handlers ----

int CWnd::OnCreate()
{
    return 0;
}
void CWnd::OnDestroy() {}
// The last call DestroyWindow makes on the object, so an override may delete it here.
void CWnd::PostNcDestroy() {}

bool CWnd::OnEraseBkgnd(CDC* dc)
{
    if (!d->cls || !d->cls->background || !dc)
        return false;
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, d->cls->background);
    return true;
}

void CWnd::OnPaint()
{
    CPaintDC dc(this);
}

void CWnd::OnSize(uint32_t, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnMouseMove(uint32_t, CPoint)
{
    // For a plain LWidget this ends in BaseEvent, which merely reports mouse and key events as
    // handled.
    Default();
}
void CWnd::OnLButtonDown(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnRButtonDblClk(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(uint32_t, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(uint32_t, CPoint)
{
    Default();
}
bool CWnd::OnMouseWheel(uint32_t, short, CPoint)
{
    // False leaves the turn unaccepted in DeliverWheel, so the parent is offered it.
    return false;
}
void CWnd::OnMouseEnter() {}
void CWnd::OnMouseLeave() {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnKeyDown(uint32_t, uint32_t, uint32_t)
{
    // Has no effect for a key that types a character; there the call in OnChar does the work.
    Default();
}
void CWnd::OnKeyUp(uint32_t, uint32_t, uint32_t)
{
    Default();
}
void CWnd::OnChar(uint32_t, uint32_t, uint32_t)
{
    Default();
}
// Needs no Default(), since DeliverFocusIn runs Qt's processing before this call.
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnTimer(uintptr_t) {}
void CWnd::OnShowWindow(bool, uint32_t) {}
void CWnd::OnEnable(bool) {}
bool CWnd::OnHelpInfo()
{
    return false;
}
void CWnd::OnClose()
{
    // An override that does not destroy the window keeps it open, because DeliverClose has already
    // refused Qt's own closing.
    DestroyWindow();
}
CBrush* CWnd::CtlColor(CDC*, uint32_t)
{
    return nullptr;
}
CBrush* CWnd::OnCtlColor(CDC*, CWnd*, uint32_t)
{
    return nullptr;
}
