// Synthetic mouse and keyboard input, delivered as the window system would deliver it (for tests).
//
// Mouse input goes to the window holding the mouse capture when there is one (the point converted to
// its client coordinates), else to the window given; points are in the given window's client
// coordinates. Keys go to the window given, or to the focus window when it is null. Buttons held by
// earlier calls stay held in later ones, so a drag is ButtonDown, MouseMove..., ButtonUp. Input for a
// window that a modal window blocks is dropped, as the window system drops it; a press there still
// activates that window, as a click does under a window manager.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <string>

class CWnd;

namespace Gui::Synth {

enum Button { Left = 1, Right = 2, Middle = 3 };

void MouseMove(CWnd* wnd, CPoint p);
void ButtonDown(CWnd* wnd, CPoint p, Button b = Left);
void ButtonUp(CWnd* wnd, CPoint p, Button b = Left);
// Down and up at one point.
void Click(CWnd* wnd, CPoint p, Button b = Left);
// Down, up, double click, up: what a quick second click delivers.
void DoubleClick(CWnd* wnd, CPoint p, Button b = Left);
// The pointer moved to a point of the window and clicked there, handed to Qt as the window system hands it
// over: into the top-level window under the pointer, whence Qt routes it to the widget at the point (a child
// covering the window there, the window holding the mouse grab) as it routes a real click.
void SystemClick(CWnd* wnd, CPoint p, Button b = Left);
// The mouse enters or leaves the window.
void Enter(CWnd* wnd, CPoint p);
void Leave(CWnd* wnd);
// One wheel turn at a point: delta in 120ths of a notch, positive away from the user. It goes to the
// window given (not the capture), and up to its parents while unhandled, as the window system sends it.
void Wheel(CWnd* wnd, CPoint p, int delta);

// A key press and release of a virtual key (VK_ value, letters and digits as upper-case ASCII).
void Key(CWnd* wnd, uint32_t vk, bool shift = false, bool ctrl = false);
// Types the text one character at a time (press and release each).
void Type(CWnd* wnd, const std::string& text);

} // namespace Gui::Synth
