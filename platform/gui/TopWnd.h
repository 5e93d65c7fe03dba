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
// The close of a window that no user may be there to answer for (a time limit, a termination signal):
// after delayMs, every modal box and dialog then open ends as if cancelled, and the window's OnClose
// runs from the main loop once none is left, never from inside a modal loop whose caller still waits
// below it. False without a native window.
bool PostCloseOverModal(CWnd* wnd, int delayMs = 0);
// Moves a top-level window, keeping its size, so that its outer rectangle (GetWindowRect's, frame
// included) starts at the screen point: drags take their start from that rectangle. False for a child
// window or one without a native window.
bool MoveTopLevelTo(CWnd* wnd, CPoint screenTopLeft);

// Where CentreOverMain puts a window down the main window: level with its top, or halfway down.
enum class OverMain { Top, Middle };
// Moves a popup, at its client size, over the main window wherever that stands now: centred across
// its outer rectangle (frame included) and placed down it as down says, so a progress window opens
// over the program and not where the screen's middle happens to be. False, the popup left where it
// was, without a native window or without a main window.
bool CentreOverMain(CWnd* wnd, OverMain down);
} // namespace Gui
