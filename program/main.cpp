// The Lumaro program. Until the workspace exists it starts the platform core headless: folders,
// settings file, and the clock-synchronisation thread with its status lines on standard output.
#include "core/settings/ESet.h"
#include "core/base/Oru.h"
#include "core/report/OruReport.h"
#include "core/time/TmSync.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"

#include <atomic>
#include <csignal>
#include <cstdio>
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

void Usage(std::FILE* out)
{
    std::fprintf(out, "Usage: Lumaro [--help] [--version] [--seconds N]\n"
                      "  Starts the platform core and shows its clock status each second until Ctrl-C\n"
                      "  (or for N whole seconds, 0 to 86400). Windows and sonars come with later releases.\n"
                      "  Switches may start with \"--\" or \"/\". The data folder is $LUMARO_DATA, else ~/LumaroData.\n");
}

// A whole number of seconds: digits only, nothing after them, at most a day.
bool ParseSeconds(const char* text, int& out)
{
    if (!text || !*text)
        return false;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > 86400)
            return false;
    }
    out = int(v);
    return true;
}

int Refuse(const char* why, const char* arg)
{
    std::fprintf(stderr, "Lumaro: %s '%s'\n", why, arg);
    Usage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Every argument is checked before any is acted on, so a bad one never half-starts the program.
    int seconds = -1;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], "version")) {
            version = true;
        } else if (IsSwitch(argv[i], "help") || !std::strcmp(argv[i], "-h")) {
            help = true;
        } else if (IsSwitch(argv[i], "seconds")) {
            if (i + 1 >= argc)
                return Refuse("a number of seconds must follow", argv[i]);
            if (!ParseSeconds(argv[i + 1], seconds))
                return Refuse("not a whole number of seconds from 0 to 86400:", argv[i + 1]);
            ++i;
        } else {
            return Refuse("unknown argument", argv[i]);
        }
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    if (version) {
        std::printf("Lumaro %s\n", Oru::swVer.c_str());
        return 0;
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

    // COM port numbers name devices through the machine's table before any port opens.
    const int comPaths = CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::Machine));
    std::printf("COM ports:      %d set in \"COM Ports\", others COMn = /dev/ttyS<n-1>\n", comPaths);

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
