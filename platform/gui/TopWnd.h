// States of a top-level window that a captionless main window handles itself: maximised or minimised,
// and a close asked for as the window system asks (the window's OnClose runs from the event loop).
#pragma once

#include "platform/gui/Geom.h"

class CWnd;

namespace Gui {
bool IsMaximized(const CWnd* wnd);
bool IsMinimized(const CWnd* wnd);
// Queues a close of the window; its OnClose runs at the next pass of the event loop, as for the
// window system's close. False without a native window.
bool PostClose(CWnd* wnd);
// Moves a top-level window, keeping its size, so that its outer rectangle (GetWindowRect's, frame
// included) starts at the screen point: drags take their start from that rectangle. False for a child
// window or one without a native window.
bool MoveTopLevelTo(CWnd* wnd, CPoint screenTopLeft);
} // namespace Gui
