// What the main loop needs of the event queue beyond App::PumpEvents: the quit message, a callback per
// mouse event our windows received, the left button's asynchronous state, its phases run from inside
// modal loops, and the process's termination signals turned into a call on the main thread.
#pragma once

#include <functional>

namespace Gui {

// Posts the quit message: the next TakeQuit sees it. Any thread.
void PostQuit(int code);
// True once the quit message was posted (its code in code); the message stays until ClearQuit.
bool QuitPosted(int& code);
void ClearQuit();

// Delivers waiting events for at most maxMs milliseconds (-1: until none waits), then calls onMouse
// once for each mouse event (move, button, double click, wheel) our windows received since the
// previous call, wherever it came from. True when the quit message was posted.
bool PumpEventsWithMouse(int maxMs, const std::function<void()>& onMouse, int& code);

// Waits at most timeoutMs for an event and delivers what arrived, on a precise timer: a coarse one
// may end the wait early, and the loop's phases, due strictly after their period, would then
// slip a whole cycle.
void WaitEventsPrecise(int timeoutMs);

// Non-zero when the left button is down, or was pressed since the previous call.
int LeftButtonAsync();

// The main loop's phases (trigger, redraw, poll) for the time a modal box or dialog holds the main thread
// in its own event loop, below which the main loop waits for the box's answer: every modal loop of this
// layer calls phases at once and then again after the milliseconds it returns, for as long as a modal loop
// is in progress, so acquisition, recording and the windows behind the box go on. A box the phases open
// themselves runs them on from its own loop. Null takes them away; returns the phases set before.
std::function<int()> SetModalPhases(std::function<int()> phases);

// Whether a modal box or dialog of this layer holds the main thread in its own event loop now.
bool ModalLoopUp();
// Runs job on the main thread, from its event queue, at a moment no modal loop is in progress: posted at once
// when none is, else kept until the last one ends, and kept again should another be up by the time it comes
// due. Jobs run in the order they were given. For work that would destroy or rebuild what a box's owner, still
// waiting for the box's answer below it, goes on using afterwards. Main thread only.
void PostWhenNoModalLoop(std::function<void()> job);

// From now on SIGTERM, SIGINT and SIGHUP call onSignal on the main thread, from the event loop; a
// second signal while the first is being handled ends the process at once (exit status 128 + the
// signal). Requires the application object. A later call replaces the callback.
void OnTerminationSignal(std::function<void(int sig)> onSignal);

} // namespace Gui
