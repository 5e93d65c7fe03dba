// Captionless top-level windows on Qt widgets.
#include "platform/gui/Caption.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QWidget>

namespace Gui {

bool SetCaptionless(CWnd* wnd, bool captionless)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w || !w->isWindow()) return false;
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint) == captionless) return true;
    // Qt hides a window whose flags change; the window keeps its place and state.
    const bool shown = w->isVisible();
    const QRect geometry = w->geometry();
    const Qt::WindowStates states = w->windowState();
    w->setWindowFlag(Qt::FramelessWindowHint, captionless);
    w->setGeometry(geometry);
    w->setWindowState(states);
    if (shown) w->show();
    return true;
}

bool IsCaptionless(const CWnd* wnd)
{
    const QWidget* w = GuiPriv::WidgetOf(wnd);
    return w && w->isWindow() && w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace Gui
