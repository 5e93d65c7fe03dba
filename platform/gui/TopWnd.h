// What a captionless main window does itself that a title bar would do: know it is maximised, ask for a
// close as the window system does (the window's OnClose runs from the event loop), and be dragged.
#pragma once

#include "platform/gui/Geom.h"

class CWnd;

namespace Gui {
bool IsMaximized(const CWnd* wnd);
// Queues a close of the window; its OnClose runs at the next pass of the event loop, as for the
// window system's close. False without a native window.
bool PostClose(CWnd* wnd);
// Moves a top-level window, keeping its size, so that its outer rectangle (GetWindowRect's, frame
// included) starts at the screen point: drags take their start from that rectangle. False for a child
// window or one without a native window.
bool MoveTopLevelTo(CWnd* wnd, CPoint screenTopLeft);
} // namespace Gui
