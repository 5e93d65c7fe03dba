// Captionless top-level windows on Qt widgets, and the sizing border such a window keeps while restored.
#include "platform/gui/Caption.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace Gui {

namespace {

// A captionless window with the sizing-border style has no border of the window system's to drag:
// the band of this many pixels along its edges stands for it, whatever child lies under the pointer.
constexpr int kSizingBand = 5;

// Sizes captionless windows that keep the sizing-border style and are neither maximised nor full
// screen. It sees every mouse event of the application first; a press inside the band of such a
// window starts a sizing, which then takes the moves and the release until the button comes up.
class CEdgeSizer : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: return Begin(target, static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return m_window && Follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        case QEvent::MouseButtonRelease:
            if (!m_window || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            Follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            m_window = nullptr;
            return true;
        default: return false;
        }
    }

private:
    static bool Sizable(const QWidget* w)
    {
        const CWnd* wnd = GuiPriv::WndOf(w);
        return wnd && (wnd->GetStyle() & WS_THICKFRAME) && w->windowFlags().testFlag(Qt::FramelessWindowHint) &&
               !w->isMaximized() && !w->isFullScreen();
    }

    bool Begin(QObject* target, QMouseEvent* e)
    {
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget || e->button() != Qt::LeftButton)
            return false;
        QWidget* w = widget->window();
        if (!Sizable(w))
            return false;
        const QPoint p = e->globalPosition().toPoint();
        const QRect r = w->frameGeometry();
        m_left = p.x() < r.left() + kSizingBand;
        m_right = p.x() > r.right() - kSizingBand;
        m_top = p.y() < r.top() + kSizingBand;
        m_bottom = p.y() > r.bottom() - kSizingBand;
        if (!(m_left || m_right || m_top || m_bottom))
            return false;
        m_window = w;
        m_start = p;
        m_startRect = w->geometry();
        return true;
    }

    bool Follow(QPoint p)
    {
        if (!QApplication::allWidgets().contains(m_window)) {
            m_window = nullptr;
            return false;
        }
        const int dx = p.x() - m_start.x(), dy = p.y() - m_start.y();
        const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize()).expandedTo(QSize(1, 1));
        QRect r = m_startRect;
        if (m_left)
            r.setLeft(std::min(r.left() + dx, r.right() + 1 - least.width()));
        if (m_right)
            r.setRight(std::max(r.right() + dx, r.left() - 1 + least.width()));
        if (m_top)
            r.setTop(std::min(r.top() + dy, r.bottom() + 1 - least.height()));
        if (m_bottom)
            r.setBottom(std::max(r.bottom() + dy, r.top() - 1 + least.height()));
        // Through the window layer, so the window hears of its new size as from any other move.
        if (r != m_window->geometry())
            if (CWnd* wnd = GuiPriv::WndOf(m_window))
                wnd->MoveWindow(r.x(), r.y(), r.width(), r.height());
        return true;
    }

    QWidget* m_window = nullptr;
    QPoint m_start;
    QRect m_startRect;
    bool m_left = false, m_right = false, m_top = false, m_bottom = false;
};

// One sizer for the application, installed with the first captionless window.
void InstallEdgeSizer()
{
    // Gone with the application object it belongs to; a later one gets its own.
    static QPointer<CEdgeSizer> sizer;
    if (sizer || !qApp)
        return;
    sizer = new CEdgeSizer;
    sizer->setParent(qApp);
    qApp->installEventFilter(sizer);
}

} // namespace

bool SetCaptionless(CWnd* wnd, bool captionless)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w || !w->isWindow())
        return false;
    if (captionless)
        InstallEdgeSizer();
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint) == captionless)
        return true;
    // Qt hides a window whose flags change; the window keeps its place and state.
    const bool shown = w->isVisible();
    const QRect geometry = w->geometry();
    const Qt::WindowStates states = w->windowState();
    w->setWindowFlag(Qt::FramelessWindowHint, captionless);
    w->setGeometry(geometry);
    w->setWindowState(states);
    if (shown)
        w->show();
    return true;
}

bool IsCaptionless(const CWnd* wnd)
{
    const QWidget* w = GuiPriv::WidgetOf(wnd);
    return w && w->isWindow() && w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace Gui
