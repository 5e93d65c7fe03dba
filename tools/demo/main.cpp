// lumdemo: opens the control demo window, or with --live the live heads and their fans, and runs the system's main loop (pump, trigger, poll, wait) until it is closed.
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "core/report/Console.h"
#include "core/report/OruInit.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "tools/demo/DemoWnd.h"
#include "tools/demo/LiveFeed.h"
#include "tools/demo/LiveWnd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How long a live capture waits for every head's first ping.
constexpr int kLivePngSeconds = 30;

// Steady rather than wall-clock time, so a change of the system clock cannot stretch or shrink the
// loops' intervals. The origin is arbitrary: only differences between two calls mean anything.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The stream is a parameter because --help prints to standard output while Refuse prints the same
// text to standard error. The wait limit is filled in from kLivePngSeconds, so the text must keep
// exactly one %d.
void Usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: lumdemo [--help] [--png FILE]\n"
                 "       lumdemo --live [--head ID:A.B.C.D ...] [--png FILE]\n"
                 "  Opens a window with every control kind bound to live values, beside the console\n"
                 "  and the alarm console, until it is closed. Needs a display (or Xvfb).\n"
                 "  --png FILE  run a few loop passes, save the window as an image and exit\n"
                 "  --live      start the sonar network for the heads instead, keep them pinging, and show\n"
                 "              each head's status and counts and its latest ping as a fan (OpenGL: a desktop\n"
                 "              session or Xvfb). Only one program can hold the network's ports.\n"
                 "  --head ID:A.B.C.D  a head by id (0-65535) and the address it is reached at; may be\n"
                 "              repeated (default 5:127.0.0.2, as tools/lumsim plays it)\n"
                 "  --png FILE  with --live: wait until every head has sent a ping (at most %d s), save\n"
                 "              the fans as an image and exit; status 1 when a head sent none\n",
                 kLivePngSeconds);
}

// A variable that is set but empty counts as unset. QT_QPA_PLATFORM counts too, so offscreen runs
// without a window system get past this check.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

// Leaves out QT_QPA_PLATFORM on purpose: with only QT_QPA_PLATFORM=offscreen set, HasDisplay is
// true and this is false, which is how main turns --live away.
bool HasWindowSystem()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

// Returns 2 so that main can return the call itself. Status 2 marks a bad command line, 1 a
// failure while starting or running.
int Refuse(const char* why, const char* arg)
{
    std::fprintf(stderr, "lumdemo: %s '%s'\n", why, arg);
    Usage(stderr);
    return 2;
}

// "ID:A.B.C.D" into a head; false when either part is bad.
bool ParseHead(const char* text, CLiveHead& head)
{
    const char* colon = std::strchr(text, ':');
    if (!colon || colon == text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good id.
    errno = 0;
    const long id = std::strtol(text, &end, 10);
    if (end != colon || errno || id < 0 || id > 65535)
        return false;
    // The id is stored before the address is checked, so on false the head may be half filled and
    // the caller must drop it.
    head.id = uint16_t(id);
    return CLiveFeed::ParseAddress(colon + 1, head.address);
}

// The live heads: the feed, its control window and its fans, until a window is closed or, with a
// capture asked for, until every head has sent a ping.
int RunLive(std::vector<CLiveHead> heads, const std::string& png)
{
    // The feed is created before the two windows that refer to it and goes out of scope after both
    // have been deleted below.
    CLiveFeed feed(std::move(heads));
    if (!feed.Start()) {
        std::fprintf(stderr, "lumdemo: the sonar network could not start: another program (Lumaro, a test of the\n"
                             "library, lumclient) may hold its ports\n");
        return 1;
    }
    const size_t count = feed.Snapshot().size();
    auto* wnd = new CLiveWnd(feed);
    wnd->SetupCtrls();
    // At least 600 wide, more when the controls need it.
    const int wndW = std::max(600, wnd->GetCtrlWidth() + 20);
    wnd->CreateEx(0, Oru::wndClass.c_str(), "Lumaro live heads", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  CRect(60, 60, 60 + wndW, 60 + 150 + 20 * int(count)), nullptr, 0);
    Gui::SetMainWnd(wnd);
    auto* fans = new CFanWnd(feed);
    // Each head gets 420 pixels of width, so two heads give 840. The window's top moves down by 20
    // per head, as the bottom of the control window does: with two heads that one ends at 250 and
    // the fans start at 300, and the gap stays 50 for any count.
    const int fanW = 420 * int(count);
    fans->CreateEx(0, Oru::wndClass.c_str(), "Lumaro live pings", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                   CRect(60, 260 + 20 * int(count), 60 + fanW, 260 + 20 * int(count) + 260), nullptr, 0);
    Oru::Console(0, "Live demo started for %zu head(s)", count);

    const double start = Now();
    double last = start, lastPoll = start;
    // Serial 0 means that no ping of that head has reached the fans' pictures yet, so one such
    // head is enough to keep the capture waiting.
    auto allPinged = [&] {
        for (const CLivePicture& p : fans->Pictures())
            if (p.serial == 0)
                return false;
        return true;
    };
    // Closing either window ends the run: the control window is followed by its closed flag, the
    // fans by their window handle.
    while (!wnd->closed && fans->GetSafeHwnd()) {
        Gui::App::PumpEvents(10);
        const double t = Now();
        COruWnd::Trigger(t, t - last);
        last = t;
        // Trigger runs on every pass with the time since the last one, while polling and
        // refreshing the fans happen at most ten times a second.
        if (t - lastPoll >= 0.1) {
            COruWnd::Poll(t);
            lastPoll = t;
            // Repaints only when Refresh reports something new.
            if (fans->Refresh())
                fans->Invalidate(false);
        }
        // Without a file name this never ends the loop. With one, the first pass that finds every
        // head pinged ends it, or the first after the time limit.
        if (!png.empty() && (allPinged() || t - start > kLivePngSeconds))
            break;
        Gui::App::WaitEvents(20);
    }
    int rc = 0;
    if (!png.empty()) {
        CImage img;
        // A missing head sets the status to 1 but does not stop the capture: the image is still
        // saved with the fans that did arrive.
        if (!allPinged()) {
            std::fprintf(stderr, "lumdemo: not every head sent a ping within %d s\n", kLivePngSeconds);
            rc = 1;
        }
        if (!fans->CaptureTo(img, 420 * int(count), 260) || !img.Save(png)) {
            std::fprintf(stderr, "lumdemo: could not save %s\n", png.c_str());
            rc = 1;
        }
    }
    // The network stops before the windows that show it go.
    feed.Stop();
    // The user may have closed this window already, which is one way out of the loop, so the
    // handle is checked first. The object itself is still there and is deleted here in either
    // case.
    if (fans->GetSafeHwnd())
        fans->DestroyWindow();
    delete fans;
    if (wnd->GetSafeHwnd())
        wnd->DestroyWindow();
    delete wnd;
    Oru::Exit();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    std::string png;
    // Loop passes left in the control demo: -1 runs until the window is closed, 60 is set by
    // --png. The live mode does not use it.
    int passes = -1;
    bool help = false, live = false;
    std::vector<CLiveHead> heads;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--png") || !std::strcmp(argv[i], "/png")) {
            // An empty name is refused because an empty png means further down that no capture was
            // asked for.
            if (i + 1 >= argc || !*argv[i + 1])
                return Refuse("a file name must follow", argv[i]);
            png = argv[++i];
            passes = 60;
        } else if (!std::strcmp(argv[i], "--live")) {
            live = true;
        } else if (!std::strcmp(argv[i], "--head")) {
            CLiveHead h;
            if (i + 1 >= argc)
                return Refuse("ID:A.B.C.D (id 0-65535, dotted IPv4) must follow", argv[i]);
            if (!ParseHead(argv[i + 1], h))
                return Refuse("--head wants ID:A.B.C.D (id 0-65535, dotted IPv4 of four decimal octets), not",
                              argv[i + 1]);
            ++i;
            heads.push_back(h);
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "/help") || !std::strcmp(argv[i], "-h")) {
            // Only noted here, so the remaining arguments are still checked: "--help --foo" is
            // refused with status 2.
            help = true;
        } else {
            return Refuse("unknown argument", argv[i]);
        }
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    // Tested after the whole command line is read, so --head may stand before --live.
    if (!heads.empty() && !live)
        return Refuse("only the live mode takes", "--head");
    if (live && heads.empty()) {
        CLiveHead h;
        h.id = 5;
        CLiveFeed::ParseAddress("127.0.0.2", h.address);
        heads.push_back(h);
    }
    // Without any display Qt gives up with an abort and a plugin message; say what to do instead.
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "lumdemo: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): run it in a\n"
                     "desktop session, under Xvfb (xvfb-run -a lumdemo), or drawn in memory only\n"
                     "(QT_QPA_PLATFORM=offscreen lumdemo --png demo.png)\n");
        return 1;
    }
    // The fans need OpenGL, which Qt's in-memory platform does not have.
    if (live && !HasWindowSystem()) {
        std::fprintf(stderr,
                     "lumdemo: --live draws with OpenGL and needs a window system (DISPLAY or WAYLAND_DISPLAY):\n"
                     "run it in a desktop session or under Xvfb (xvfb-run -a lumdemo --live)\n");
        return 1;
    }
    // Qt needs its application object before any widget is made, so this precedes Oru::Init and
    // all windows, and follows the display checks that would otherwise end in Qt's abort.
    Gui::App app(argc, argv);
    Oru::Init();
    if (live)
        return RunLive(std::move(heads), png);

    auto* wnd = new CDemoWnd;
    wnd->SetupCtrls();
    wnd->CreateEx(0, Oru::wndClass.c_str(), "Lumaro control demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  CRect(60, 60, 60 + 470, 60 + 660), nullptr, 0);
    Gui::SetMainWnd(wnd);
    wnd->StartWorker();
    // The general console and the alarm console beside the demo, wide enough for the console's row
    // of filter boxes and its log button.
    Oru::csl->SetupCtrls();
    // The demo window ends at x 530, so both consoles start at 540 beside it. They share one
    // width, and the alarm console starts 40 below the bottom of the general one.
    const int cslW = std::max(560, Oru::csl->GetCtrlWidth() + 5);
    Oru::csl->CreateEx(0, Oru::wndClass.c_str(), "Console", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                       CRect(540, 60, 540 + cslW, 60 + 300), nullptr, 0);
    Oru::alarm->CreateEx(0, Oru::wndClass.c_str(), "Alarms", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         CRect(540, 400, 540 + cslW, 400 + 200), nullptr, 0);
    Oru::Console(0, "Demo started");

    double last = Now(), lastPoll = last;
    // The count only goes down while positive, so -1 never reaches 0 and that run ends by the
    // closed flag alone.
    while (!wnd->closed && passes != 0) {
        Gui::App::PumpEvents(10);
        const double t = Now();
        COruWnd::Trigger(t, t - last);
        last = t;
        // A capture run polls on every pass: its 60 passes are short, and with the 0.1 s gate only
        // few of them would update the controls before the picture is taken.
        if (t - lastPoll >= 0.1 || passes > 0) {
            COruWnd::Poll(t);
            lastPoll = t;
        }
        Gui::App::WaitEvents(passes > 0 ? 5 : 20);
        if (passes > 0)
            --passes;
    }
    int rc = 0;
    if (!png.empty()) {
        CImage img;
        if (!Gui::RenderWindow(wnd, img) || !img.Save(png)) {
            std::fprintf(stderr, "lumdemo: could not save %s\n", png.c_str());
            rc = 1;
        }
    }
    // The worker is stopped before the window it was started from is deleted.
    wnd->StopWorker();
    // The two consoles are reached through Oru and only lose their windows here. The demo window
    // was made with new above, so it is deleted here.
    Oru::csl->DestroyWindow();
    Oru::alarm->DestroyWindow();
    delete wnd;
    Oru::Exit();
    return rc;
}
