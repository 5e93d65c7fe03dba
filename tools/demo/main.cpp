// lumdemo: opens the control demo window and runs the system's main loop (pump, trigger, poll, wait) until it is closed.
#include "core/report/Console.h"
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "tools/demo/DemoWnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Usage(std::FILE* out)
{
    std::fprintf(out, "Usage: lumdemo [--help] [--png FILE]\n"
                      "  Opens a window with every control kind bound to live values, beside the console\n"
                      "  and the alarm console, until it is closed. Needs a display (or Xvfb).\n"
                      "  --png FILE  run a few loop passes, save the window as an image and exit\n");
}

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

int Refuse(const char* why, const char* arg)
{
    std::fprintf(stderr, "lumdemo: %s '%s'\n", why, arg);
    Usage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string png;
    int passes = -1;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--png") || !std::strcmp(argv[i], "/png")) {
            if (i + 1 >= argc || !*argv[i + 1])
                return Refuse("a file name must follow", argv[i]);
            png = argv[++i];
            passes = 60;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "/help") || !std::strcmp(argv[i], "-h")) {
            help = true;
        } else {
            return Refuse("unknown argument", argv[i]);
        }
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    // Without any display Qt gives up with an abort and a plugin message; say what to do instead.
    if (!HasDisplay()) {
        std::fprintf(stderr, "lumdemo: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): run it in a\n"
                             "desktop session, under Xvfb (xvfb-run -a lumdemo), or drawn in memory only\n"
                             "(QT_QPA_PLATFORM=offscreen lumdemo --png demo.png)\n");
        return 1;
    }
    Gui::App app(argc, argv);
    Oru::Init();

    auto* wnd = new CDemoWnd;
    wnd->SetupCtrls();
    wnd->CreateEx(0, Oru::wndClass.c_str(), "Lumaro control demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  CRect(60, 60, 60 + 470, 60 + 660), nullptr, 0);
    Gui::SetMainWnd(wnd);
    wnd->StartWorker();
    // The general console and the alarm console beside the demo, wide enough for the console's row
    // of filter boxes and its log button.
    Oru::csl->SetupCtrls();
    const int cslW = std::max(560, Oru::csl->GetCtrlWidth() + 5);
    Oru::csl->CreateEx(0, Oru::wndClass.c_str(), "Console", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                       CRect(540, 60, 540 + cslW, 60 + 300), nullptr, 0);
    Oru::alarm->CreateEx(0, Oru::wndClass.c_str(), "Alarms", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         CRect(540, 400, 540 + cslW, 400 + 200), nullptr, 0);
    Oru::Console(0, "Demo started");

    double last = Now(), lastPoll = last;
    while (!wnd->closed && passes != 0) {
        Gui::App::PumpEvents(10);
        const double t = Now();
        COruWnd::Trigger(t, t - last);
        last = t;
        if (t - lastPoll >= 0.1 || passes > 0) {
            COruWnd::Poll(t);
            lastPoll = t;
        }
        Gui::App::WaitEvents(passes > 0 ? 5 : 20);
        if (passes > 0) --passes;
    }
    int rc = 0;
    if (!png.empty()) {
        CImage img;
        if (!Gui::RenderWindow(wnd, img) || !img.Save(png)) {
            std::fprintf(stderr, "lumdemo: could not save %s\n", png.c_str());
            rc = 1;
        }
    }
    wnd->StopWorker();
    Oru::csl->DestroyWindow();
    Oru::alarm->DestroyWindow();
    delete wnd;
    Oru::Exit();
    return rc;
}
