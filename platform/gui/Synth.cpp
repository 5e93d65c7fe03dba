// Synthetic input as Qt events sent straight to the widgets of our windows.
#include "platform/gui/Synth.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

// Qt's door for the window system's mouse events, which its platform plugins and its test library feed.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace Gui::Synth {

namespace {

// Buttons down as of the last call, shared by all windows and both delivery paths. Callers change
// it before they send, so a press event already lists its button and a release event no longer
// does, as Qt reports real ones.
Qt::MouseButtons s_held;

Qt::MouseButton QtButton(Button b)
{
    return b == Right ? Qt::RightButton : b == Middle ? Qt::MiddleButton : Qt::LeftButton;
}

// Turns p into a screen point through wnd, then maps that back into whichever widget receives the
// event. With wnd at screen (100,100) and a capture window at (300,50), p (10,10) becomes
// (110,110) and arrives as (-190,60).
void SendMouse(CWnd* wnd, CPoint p, QEvent::Type type, Qt::MouseButton button)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return;
    // Taken before w may be replaced by the capture widget, since p is in wnd's coordinates and
    // not in the capture's.
    QPoint global = w->mapToGlobal(QPoint(p.x, p.y));
    if (CWnd* cap = CWnd::GetCapture())
        if (QWidget* cw = GuiPriv::WidgetOf(cap))
            w = cw;
    // Tested on the final receiver, so a capture window that is blocked drops the input even when
    // wnd itself is not.
    if (GuiPriv::BlockedByModal(w)) {
        // The window system activates the window a press lands on, blocked or not.
        if (type == QEvent::MouseButtonPress)
            w->window()->activateWindow();
        return;
    }
    QPoint local = w->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(global), button, s_held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// One event from the window system at a point of wnd's client area, stamped so that clicks are never taken
// for a double click.
void SendSystemMouse(CWnd* wnd, CPoint p, QEvent::Type type, Qt::MouseButton button)
{
    static int stamp = 0;
    QWidget* w = GuiPriv::WidgetOf(wnd);
    // A widget has no window handle until its native window exists; such input is dropped.
    QWindow* top = w ? w->window()->windowHandle() : nullptr;
    if (!top)
        return;
    // Only presses move the clock; moves and releases reuse the last stamp. With an interval of
    // 400 ms the presses are stamped 401, 802, 1203, so two of them lie further apart than a
    // double click allows.
    if (type == QEvent::MouseButtonPress)
        stamp += QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    const QPoint global = w->mapToGlobal(QPoint(p.x, p.y));
    qt_handleMouseEvent(top, QPointF(top->mapFromGlobal(global)), QPointF(global), s_held, button, type, Qt::NoModifier,
                        stamp);
}

// A null wnd falls back to the focus widget, which may itself be null; SendKey drops the key then.
QWidget* KeyTarget(CWnd* wnd)
{
    return wnd ? GuiPriv::WidgetOf(wnd) : QApplication::focusWidget();
}

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    if (!w || GuiPriv::BlockedByModal(w))
        return;
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    // The press may have moved the focus; the release goes where the press went, if it still exists.
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    // Looks for the pointer value among the living widgets without dereferencing w, which a
    // handler of the press may have deleted.
    if (QApplication::allWidgets().contains(w))
        QCoreApplication::sendEvent(w, &up);
}

} // namespace

void MouseMove(CWnd* wnd, CPoint p)
{
    // A move is caused by no button; those held travel in s_held, which is what makes the move a
    // drag.
    SendMouse(wnd, p, QEvent::MouseMove, Qt::NoButton);
}

void ButtonDown(CWnd* wnd, CPoint p, Button b)
{
    s_held |= QtButton(b);
    SendMouse(wnd, p, QEvent::MouseButtonPress, QtButton(b));
}

void ButtonUp(CWnd* wnd, CPoint p, Button b)
{
    // Removes this button alone, so others held by earlier calls stay down.
    s_held &= ~Qt::MouseButtons(QtButton(b));
    SendMouse(wnd, p, QEvent::MouseButtonRelease, QtButton(b));
}

void Click(CWnd* wnd, CPoint p, Button b)
{
    ButtonDown(wnd, p, b);
    ButtonUp(wnd, p, b);
}

void DoubleClick(CWnd* wnd, CPoint p, Button b)
{
    Click(wnd, p, b);
    // Set by hand because ButtonDown would send a plain press, whereas Qt reports the second press
    // of a double click as MouseButtonDblClick.
    s_held |= QtButton(b);
    SendMouse(wnd, p, QEvent::MouseButtonDblClick, QtButton(b));
    ButtonUp(wnd, p, b);
}

void SystemClick(CWnd* wnd, CPoint p, Button b)
{
    // Brings the pointer to the point before the press, as a real mouse gets there first. s_held
    // is kept by hand below because ButtonDown and ButtonUp send through SendMouse.
    SendSystemMouse(wnd, p, QEvent::MouseMove, Qt::NoButton);
    s_held |= QtButton(b);
    SendSystemMouse(wnd, p, QEvent::MouseButtonPress, QtButton(b));
    s_held &= ~Qt::MouseButtons(QtButton(b));
    SendSystemMouse(wnd, p, QEvent::MouseButtonRelease, QtButton(b));
}

// Goes straight to the widget of wnd; unlike SendMouse it asks neither for a capture nor for a
// blocking modal window.
void Enter(CWnd* wnd, CPoint p)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return;
    QPointF local(p.x, p.y);
    QEnterEvent e(local, local, QPointF(w->mapToGlobal(QPoint(p.x, p.y))));
    QCoreApplication::sendEvent(w, &e);
}

void Leave(CWnd* wnd)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return;
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

void Wheel(CWnd* wnd, CPoint p, int delta)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w || GuiPriv::BlockedByModal(w))
        return;
    // Qt passes an unaccepted turn up the parents only for events from the window system itself, so
    // the walk up is done here, as QApplication does it for those.
    QPointF local(p.x, p.y);
    // Stays the same for each parent tried, while local is shifted at every step up.
    const QPointF global(w->mapToGlobal(QPoint(p.x, p.y)));
    for (; w; w = w->parentWidget()) {
        QWheelEvent e(local, global, QPoint(), QPoint(0, delta), s_held, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A fresh event per widget, so one that a child ignored does not reach the parent already
        // marked as ignored.
        if (QCoreApplication::sendEvent(w, &e) && e.isAccepted())
            return;
        // The walk ends at the top-level window, so a dialog's unhandled turn does not scroll the
        // window that owns it.
        if (w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
            return;
        // pos() is the widget's place in its parent: point (5,5) in a child at (20,30) becomes
        // (25,35) for the parent.
        local += QPointF(w->pos());
    }
}

void Key(CWnd* wnd, uint32_t vk, bool shift, bool ctrl)
{
    Qt::KeyboardModifiers mods;
    if (shift)
        mods |= Qt::ShiftModifier;
    if (ctrl)
        mods |= Qt::ControlModifier;
    int key = Qt::Key_unknown;
    QString text;
    // For digits and upper-case letters the virtual key, the ASCII code and the Qt key share one
    // value.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        key = int(vk);
        const QChar c{char16_t(vk)};
        // Ctrl yields the control character: 'C' is 0x43, and 0x43 & 0x1F is 3. Shift affects
        // letters only; a shifted digit still sends the digit as its text.
        text = ctrl ? QString(QChar(char16_t(vk & 0x1F))) : QString(shift ? c : c.toLower());
    } else if (vk >= VK_F1 && vk <= VK_F12) {
        key = Qt::Key_F1 + int(vk - VK_F1);
    } else {
        switch (vk) {
        case VK_RETURN:
            key = Qt::Key_Return;
            text = QStringLiteral("\r");
            break;
        case VK_ESCAPE:
            key = Qt::Key_Escape;
            text = QStringLiteral("\x1b");
            break;
        case VK_TAB:
            // Qt reports Shift+Tab as a key of its own, which moves the focus backwards.
            key = shift ? Qt::Key_Backtab : Qt::Key_Tab;
            text = QStringLiteral("\t");
            break;
        case VK_BACK:
            key = Qt::Key_Backspace;
            text = QStringLiteral("\b");
            break;
        case VK_SPACE:
            key = Qt::Key_Space;
            text = QStringLiteral(" ");
            break;
        // From here on the keys carry no text, so an edit field acts on them without inserting
        // anything.
        case VK_DELETE: key = Qt::Key_Delete; break;
        case VK_INSERT: key = Qt::Key_Insert; break;
        case VK_LEFT: key = Qt::Key_Left; break;
        case VK_RIGHT: key = Qt::Key_Right; break;
        case VK_UP: key = Qt::Key_Up; break;
        case VK_DOWN: key = Qt::Key_Down; break;
        case VK_HOME: key = Qt::Key_Home; break;
        case VK_END: key = Qt::Key_End; break;
        case VK_PRIOR: key = Qt::Key_PageUp; break;
        case VK_NEXT: key = Qt::Key_PageDown; break;
        case VK_SHIFT: key = Qt::Key_Shift; break;
        case VK_CONTROL: key = Qt::Key_Control; break;
        // An unlisted key is still sent, as Key_unknown with empty text.
        default: break;
        }
    }
    SendKey(KeyTarget(wnd), key, mods, text);
}

void Type(CWnd* wnd, const std::string& text)
{
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Walks whole code points, so a character beyond 0xFFFF makes one key press carrying both its
    // UTF-16 halves.
    for (char32_t c : s.toUcs4()) {
        // Stays unknown for characters without a key below; the event's text still delivers them.
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers mods;
        if (c >= '0' && c <= '9')
            key = int(c);
        else if (c >= 'a' && c <= 'z')
            key = int(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') {
            // Upper case adds Shift, while lower case above uses the same key without it: 'b' and
            // 'B' both send key 'B' and differ in modifier and text.
            key = int(c);
            mods = Qt::ShiftModifier;
        } else if (c == '-')
            key = Qt::Key_Minus;
        else if (c == '+')
            key = Qt::Key_Plus;
        else if (c == '.')
            key = Qt::Key_Period;
        else if (c == ',')
            key = Qt::Key_Comma;
        else if (c == ' ')
            key = Qt::Key_Space;
        else if (c < 0x10000 && QChar(char16_t(c)).isPrint())
            key = int(QChar(char16_t(c)).toUpper().unicode());
        // The target is looked up per character, so with a null wnd the typing follows the focus
        // when a character moves it.
        SendKey(KeyTarget(wnd), key, mods, QString::fromUcs4(&c, 1));
    }
}

} // namespace Gui::Synth
