// Top-level window states and queued closes on Qt widgets.
#include "platform/gui/TopWnd.h"

#include "platform/gui/App.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace Gui {

namespace {

// How soon a close that ended modal loops looks again: their callers return in the meantime.
constexpr int kRecheckMs = 20;

void CloseOnceNoModalLoop(const QPointer<QWidget>& target)
{
    if (!target)
        return;
    // A box opened by the caller of the one just ended is ended in its turn.
    if (GuiPriv::EndModalLoops() || GuiPriv::LoopLevel() > 0) {
        QTimer::singleShot(kRecheckMs, QCoreApplication::instance(), [target] { CloseOnceNoModalLoop(target); });
        return;
    }
    target->close();
}

} // namespace

bool IsMaximized(const CWnd* wnd)
{
    const QWidget* w = GuiPriv::WidgetOf(wnd);
    return w && w->window()->isMaximized();
}

bool PostClose(CWnd* wnd)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return false;
    QPointer<QWidget> target(w);
    // Queued, as a posted close is: the caller (a button's handler) finishes before the frame's
    // closing tears windows down.
    QMetaObject::invokeMethod(
        w,
        [target] {
            if (target)
                target->close();
        },
        Qt::QueuedConnection);
    return true;
}

bool PostCloseOverModal(CWnd* wnd, int delayMs)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return false;
    QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(),
                       [target = QPointer<QWidget>(w)] { CloseOnceNoModalLoop(target); });
    return true;
}

bool MoveTopLevelTo(CWnd* wnd, CPoint screenTopLeft)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w || !w->isWindow())
        return false;
    // A top-level widget's move places its frame, as its frame geometry reports it.
    w->move(screenTopLeft.x, screenTopLeft.y);
    return true;
}

bool CentreOverMain(CWnd* wnd, OverMain down)
{
    CWnd* main = GetMainWnd();
    if (!wnd || !wnd->GetSafeHwnd() || !main)
        return false;
    CRect client, over;
    wnd->GetClientRect(&client);
    main->GetWindowRect(&over);
    const int x = over.left + (over.Width() - client.Width()) / 2;
    const int y = down == OverMain::Top ? over.top : over.top + (over.Height() - client.Height()) / 2;
    wnd->MoveWindow(x, y, client.Width(), client.Height());
    return true;
}

} // namespace Gui
