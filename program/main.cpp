// The Lumaro program: the sonar product's application object runs the framework's start-up and main loop.
#include "app/application/CmdLine.h"
#include "core/base/Oru.h"
#include "program/Lumaro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The program's one application object, made before main runs; it makes no window-system object.
CLumaro theApp;

// Takes one slash or exactly two dashes before the exact, case-sensitive name: "/help" and
// "--help" match "help", "-help" does not. The tests stop at the terminator, so an empty argument
// or a lone "-" is not read past its end.
bool Is(const char* arg, const char* name)
{
    return (arg[0] == '/' && !std::strcmp(arg + 1, name)) ||
           (arg[0] == '-' && arg[1] == '-' && !std::strcmp(arg + 2, name));
}

// The caller picks the stream: help that was asked for goes to standard output, the text after a
// refused argument to standard error.
void Usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: Lumaro [--help] [--version] [--seconds N] [SWITCH ...] [FILE.ecd]\n"
                 "  The sonar operator program. Switches start with \"/\" or \"--\":\n"
                 "  /el<digit>       user level (capped by \"Data\"/\"Max Level\" of the machine settings)\n"
                 "  /file PATH       the settings file to use instead of the mode's own\n"
                 "  /offline         start offline: no sonar network, replay only\n"
                 "  /online          start online (the default; undoes an earlier /offline)\n"
                 "  /noautoonline    do not go online by itself once the heads answer\n"
                 "  /autoonline      go online by itself once the heads answer\n"
                 "  /dizaraz1        the shark-detection edition's pictures\n"
                 "  /ip              reach the heads at their forced addresses instead of finding them\n"
                 "  /pantilt         pan-and-tilt controls on the online configuration page\n"
                 "  /vosk            the handheld pressure-sensor variant (not in the Q51 mode)\n"
                 "  /dev             development functions (where \"Max Level\" allows level 3)\n"
                 "  --demo           acquire from the two simulated heads of scripts/run --demo (ids 5 and 6\n"
                 "                   on 127.0.0.2 and 127.0.0.3) and go online once both answer\n"
                 "  --seconds N      close by itself after N whole seconds (0 to 86400), as its close button does\n"
                 "  FILE.ecd         a log file to replay\n"
                 "  A switch it does not know is listed on its console and on standard error. Data and\n"
                 "  settings go under $LUMARO_DATA, else the machine's \"Project Dir\", else ~/LumaroData.\n");
}

// Where the program can draw: a window system, or Qt's platform named outright (offscreen draws in memory).
// Without any, Qt aborts with a message about its plugins that says nothing of what to do.
bool CanDraw()
{
    // One variable is enough, and a variable set to an empty string counts as unset. Only the
    // environment is looked at; no connection to a display is tried.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

// Returns the exit code for a bad command line, so main can return the call itself. It stays apart
// from 1, which main returns when there is no display.
int Refuse(const char* why, const char* arg)
{
    std::fprintf(stderr, "Lumaro: %s '%s'\n", why, arg);
    Usage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Every argument is looked at before any is acted on, so a malformed one never half-starts the program.
    bool help = false, version = false;
    // Stays -1 without the switch, because 0 is itself an accepted number of seconds.
    int seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (Is(a, "help") || !std::strcmp(a, "-h")) {
            help = true;
        } else if (Is(a, "version")) {
            version = true;
        } else if (Is(a, "seconds")) {
            // Tested before argv[i + 1] is read; a switch in last place is refused by its own
            // name.
            if (i + 1 >= argc)
                return Refuse("a number of seconds must follow", a);
            if (!CCmdLine::ParseSeconds(argv[i + 1], seconds))
                return Refuse("not a whole number of seconds from 0 to 86400:", argv[i + 1]);
            // Steps over the number, which would otherwise be judged in the next round as a switch
            // or log file of its own.
            ++i;
        } else if (Is(a, "file")) {
            if (i + 1 >= argc)
                return Refuse("a settings file must follow", a);
            // Only the presence of a path is checked here, not whether the file exists or can be
            // read.
            ++i;
        } else if (!CCmdLine::IsSwitch(a) && !CCmdLine::IsLog(a)) {
            // With an error code the query does not throw. A path that can't be examined counts as
            // no folder, which changes only the wording, as the argument is refused either way.
            std::error_code ec;
            const bool folder = std::filesystem::is_directory(a, ec);
            return Refuse(folder ? "a folder, not a log file:" : "neither a switch nor a log file:", a);
        }
    }
    // Help wins when both switches are given. Both answers come before the display test, so they
    // work on a machine that can't draw.
    if (help) {
        Usage(stdout);
        return 0;
    }
    if (version) {
        std::printf("Lumaro %s (%s)\n", COruApp::BuildVersion().c_str(), Oru::swVer.c_str());
        return 0;
    }
    if (!CanDraw()) {
        std::fprintf(stderr,
                     "Lumaro: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): run it in a\n"
                     "desktop session, under Xvfb (xvfb-run -a -s \"-screen 0 1920x1080x24\" Lumaro), or drawn\n"
                     "in memory only (QT_QPA_PLATFORM=offscreen Lumaro --seconds 5)\n");
        return 1;
    }
    // Handed over before Main, which comes back only after the main loop has ended.
    theApp.CloseAfter(seconds);
    const int code = COruApp::Main(argc, argv);
    std::printf("Stopped.\n");
    return code;
}
