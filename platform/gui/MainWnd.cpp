// Which window is the program's main window.
#include "platform/gui/App.h"

#include "platform/gui/GuiPrivate.h"

#include <QPointer>
#include <QWidget>

namespace {

// Held by its native window, guarded: a destroyed main window reads back as none, never dangling.
QPointer<QWidget> s_main;

} // namespace

namespace Gui {

void SetMainWnd(CWnd* wnd)
{
    s_main = GuiPriv::WidgetOf(wnd);
}

CWnd* GetMainWnd()
{
    return s_main.isNull() ? nullptr : GuiPriv::WndOf(s_main.data());
}

} // namespace Gui
