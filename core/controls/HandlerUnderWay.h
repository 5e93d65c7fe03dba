// A window's handler marked as under way on the main thread, as the broadcasts mark their own (OruWnd.cpp).
#pragma once

#include <functional>

class COruWnd;

// Runs one of w's handlers that the broadcasts do not make (a control's callback on w) as under way: a box it opens is
// waited for as the broadcasts' own are, and the main loop's triggers and polls pass w over meanwhile. Main thread.
void RunHandlerUnderWay(const COruWnd* w, const std::function<void()>& handler);
