// The Lumaro program. Until the workspace exists it starts the platform core headless: folders,
// settings file, and the clock-synchronisation thread with its status lines on standard output.
#include "core/settings/ESet.h"
#include "core/base/Oru.h"
#include "core/report/OruReport.h"
#include "core/time/TmSync.h"
#include "platform/sys/Clock.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

bool IsSwitch(const char* arg, const char* name)
{
    // Switches match whole arguments, with "/" or "--" in front.
    if (arg[0] == '/')
        return std::strcmp(arg + 1, name) == 0;
    if (arg[0] == '-' && arg[1] == '-')
        return std::strcmp(arg + 2, name) == 0;
    return false;
}

void Usage()
{
    std::printf("Usage: Lumaro [--version] [--seconds N]\n"
                "  Starts the platform core and shows its clock status each second until Ctrl-C\n"
                "  (or for N seconds). Windows and sonars come with later releases.\n");
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = -1;
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], "version")) {
            std::printf("Lumaro %s\n", Oru::swVer.c_str());
            return 0;
        }
        if (IsSwitch(argv[i], "help") || !std::strcmp(argv[i], "-h")) {
            Usage();
            return 0;
        }
        if (IsSwitch(argv[i], "seconds") && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "Lumaro: unknown argument '%s'\n", argv[i]);
        Usage();
        return 2;
    }

    Oru::appTitle = "Lumaro";
    // Status lines are the core's view of its clock; show them on the terminal.
    Oru::SetReportHook([](const Oru::Report& r) {
        switch (r.kind) {
        case Oru::ReportKind::Alarm:
            if (r.state >= 0)
                std::fprintf(stderr, "Alarm %u: %s\n", r.code, r.text.c_str());
            break;
        case Oru::ReportKind::Status:
            if (r.state >= 0)
                std::printf("  [%u] %s\n", r.code, r.text.c_str());
            break;
        default:
            std::printf("%s\n", r.text.c_str());
            break;
        }
        std::fflush(stdout);
    });

    std::printf("Lumaro %s\n", Oru::swVer.c_str());
    std::printf("Program folder: %s\n", Oru::projDir.c_str());
    std::printf("Data folder:    %s\n", Oru::dataDir.c_str());
    CESet set(0);
    if (set.Load(Oru::setFile))
        std::printf("Settings file:  %s (loaded)\n", Oru::setFile.c_str());
    else
        std::printf("Settings file:  %s (none yet; defaults in use)\n", Oru::setFile.c_str());

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    TmSync::Init();
    std::printf("Clock synchronisation running; Ctrl-C stops.\n");
    for (int waited = 0; !g_stop && (seconds < 0 || waited < seconds * 10); ++waited)
        Sys::SleepMs(100);
    TmSync::Exit();
    std::printf("Stopped.\n");
    return 0;
}
