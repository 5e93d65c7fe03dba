// The application object, the event loop and the process-wide services of the window system.
//
// Lumaro runs its own main loop: each pass pumps window events for at most a time budget, then
// runs its phases, then waits for events with a timeout instead of sleeping blind. App gives exactly
// that (PumpEvents, WaitEvents) on the one Qt application object, which must exist before any native
// window; objects of this layer built earlier (statics) hold plain values and make their Qt parts later.
// After the application object is made the numeric locale is "C" again (Qt sets it from the
// environment), so number formatting in files and on the wire stays locale-independent.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <functional>
#include <string>

class CWnd;

namespace Gui {

class App {
public:
    // Makes the application object; argc and argv must outlive it. Only one may exist.
    App(int& argc, char** argv);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Makes a process-wide application object when none exists yet (tests, tools). Never destroyed
    // before exit.
    static void Ensure();
    static bool Exists();

    // Delivers pending events (posted messages, input, paints, timers) for at most maxMs.
    static void PumpEvents(int maxMs);
    // Waits at most timeoutMs for an event and delivers what arrived (and what was pending).
    static void WaitEvents(int timeoutMs);

private:
    bool owns = false; // false for a refused second object
};

// Runs job on the main thread from the event loop; callable from any thread, also before the
// application object exists (the job then waits for it).
void PostToMain(std::function<void()> job);
bool IsMainThread();

// Shows a modal error box with an OK button (only when a display can show it) and writes the text to
// standard error. Used right before the process ends on a fatal error.
void FatalBox(const std::string& title, const std::string& text);

// Opens a document or web page (a file path or a URL) in the desktop's viewer, never through a shell.
bool OpenDocument(const std::string& pathOrUrl);

// The icon of every top-level window from now on: icon resource id ("icons/<id>.png" in the resource
// folder). False, with the icon unchanged, when the file is missing or no image.
bool SetAppIcon(uint32_t id);

// The program's main window, on which message boxes centre themselves. Set it once its native
// window exists; GetMainWnd gives it only while that window lives (null before and after).
void SetMainWnd(CWnd* wnd);
CWnd* GetMainWnd();

} // namespace Gui

// Screen metrics, GetSystemMetrics indices.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// The metric of the index (pixels of the primary screen, its available area for the FULLSCREEN ones,
// the bounding box of all screens for the VIRTUALSCREEN ones); 0 for unknown indices or without
// the application object.
int GetSystemMetrics(int index);

namespace Gui {
// The area the desktop's panels leave free on the screen that holds the point, or on the primary screen
// when none does; empty without the application object.
CRect ScreenWorkArea(CPoint at);
} // namespace Gui
