// Top-level window states and queued closes on Qt widgets.
#include "platform/gui/TopWnd.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace Gui {

bool IsMaximized(const CWnd* wnd)
{
    const QWidget* w = GuiPriv::WidgetOf(wnd);
    return w && w->window()->isMaximized();
}

bool PostClose(CWnd* wnd)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w) return false;
    QPointer<QWidget> target(w);
    // Queued, as a posted close is: the caller (a button's handler) finishes before the frame's
    // closing tears windows down.
    QMetaObject::invokeMethod(
        w, [target] { if (target) target->close(); }, Qt::QueuedConnection);
    return true;
}

bool MoveTopLevelTo(CWnd* wnd, CPoint screenTopLeft)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w || !w->isWindow()) return false;
    // A top-level widget's move places its frame, as its frame geometry reports it.
    w->move(screenTopLeft.x, screenTopLeft.y);
    return true;
}

} // namespace Gui
