// lumfandemo: the sonar task "Lumaro" acquiring from sonar heads through the sequencer, shown in one sonar view whose ping slots draw one fan per head, as the operator's page will; it goes online by itself once every head has answered.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/report/OruInit.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"
#include "tools/demo/DemoArgs.h"
#include "tools/demo/FanDemo.h"

namespace {

// How long the heads get to answer before the demo gives up.
constexpr int kIdentifySeconds = 10;
constexpr int kWndW = 1100, kWndH = 720;

int Usage(const char* problem)
{
    return DemoArgs::Usage(
        "lumfandemo", problem,
        "Usage: lumfandemo --head ID:A.B.C.D [--head ID:A.B.C.D ...] [--seconds N] [--png FILE]\n"
        "Runs the sequencer and the sonar task \"Lumaro\" on up to four heads and shows them in one sonar\n"
        "view, one fan per head, until the window is closed. Needs a display (or Xvfb) for OpenGL.\n"
        "  --seconds N  stop after N seconds online (0: until the window is closed)\n"
        "  --png FILE   with --seconds: save the view as an image before stopping\n");
}

bool HasWindowSystem()
{
    // A variable that is set but empty counts as missing.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    DemoArgs::Run run;
    std::string png;
    // Returns false with i unmoved when the option is not --png or its file name is absent or
    // empty. On success i is left on the file name, the last argument consumed.
    const auto pngOption = [&](const std::string& a, int& i) {
        if (a != "--png" || i + 1 >= argc || !*argv[i + 1])
            return false;
        png = argv[++i];
        return true;
    };
    // A returned status ends the program at once with that exit code. The head limit is the task's
    // slot count, since FanDemo gives each head a slot of its own.
    if (const auto status =
            DemoArgs::Parse(argc, argv, Usage, "--seconds takes 0 to 86400 (0: until the window is closed)",
                            size_t(CTask::kSlots), run, pngOption))
        return *status;
    const std::vector<DemoArgs::Head>& heads = run.heads;
    const int seconds = run.seconds;
    // Without a time limit the loop ends only once the window is closed or hidden, so a timed
    // capture needs a duration.
    if (!png.empty() && seconds == 0)
        return Usage("--png needs --seconds");
    // Tested before the GUI application object is built, so a missing display ends in this message
    // and exit code 1.
    if (!HasWindowSystem()) {
        std::fprintf(stderr,
                     "lumfandemo: no display (DISPLAY and WAYLAND_DISPLAY are unset): the sonar view draws with\n"
                     "OpenGL, so run it in a desktop session or under Xvfb (xvfb-run -a lumfandemo ...)\n");
        return 1;
    }
    Gui::App app(argc, argv);
    Oru::Init();
    int rc = 0;
    {
        // The inner scope destroys the demo, which stops acquisition and closes its window, before
        // Oru::Exit runs.
        FanDemo demo(heads);
        demo.Open(true, kWndW, kWndH);
        Gui::SetMainWnd(&demo.View());
        if (!demo.GoOnline(kIdentifySeconds)) {
            std::fprintf(stderr, "lumfandemo: not every head answered within %d s\n", kIdentifySeconds);
            rc = 1;
        } else {
            // The clock starts after going online, so up to 10 s spent waiting for heads does not
            // shorten the run.
            const double end = FanDemo::Now() + seconds;
            // The handle is tested before visibility is asked for. With seconds at 0, end has
            // already passed, but the first half of the last test keeps the loop going.
            while (demo.View().GetSafeHwnd() && demo.View().IsWindowVisible() && (seconds == 0 || FanDemo::Now() < end))
                demo.Step();
            // The capture needs the view, so it is taken before the scope ends.
            if (!png.empty()) {
                CImage img;
                if (!demo.Capture(img, kWndW, kWndH) || !img.Save(png)) {
                    std::fprintf(stderr, "lumfandemo: could not save %s\n", png.c_str());
                    rc = 1;
                }
            }
        }
    }
    // Failures after Init set rc instead of returning, so this call is still reached.
    Oru::Exit();
    return rc;
}
