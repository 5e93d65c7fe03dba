// Steps of program tests that run Lumaro in the test's own process: the demo's lumsim heads, its arguments,
// its main loop until something holds, its first recording, and its close as the close button does it.
#pragma once

#include "app/application/AppLoop.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "program/Lumaro.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace progtest {

// A lumsim head as the demo's settings expect it (type 33, 256 beams, 1450 lines of 12 m), with the
// scene's own arguments after.
inline std::vector<std::string> DemoHeadArgs(const char* id, const char* addr, const char* rate,
                                             const std::vector<std::string>& scene)
{
    std::vector<std::string> args{"--id",    id,    "--addr",  addr,  "--type",  "33",     "--period", "50",
                                  "--form",  "lines", "--beams", "256", "--lines", "1450", "--rate",   rate};
    args.insert(args.end(), scene.begin(), scene.end());
    return args;
}

// Runs the main loop until done says so or the seconds are up; whether done holds.
inline bool LoopUntil(COruLoop& loop, const std::function<bool()>& done, double seconds)
{
    int code = 0;
    const double give = Sys::MonotonicSeconds() + seconds;
    while (!done() && Sys::MonotonicSeconds() < give)
        loop.Pass(code);
    return done();
}

// The program's arguments as main hands them on.
inline void SaveArgs(std::vector<std::string> args)
{
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept = std::move(args);
    argv.clear();
    for (std::string& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Sys::SaveArgs(int(kept.size()), argv.data());
}

// The first log file under a folder and its sub-folders.
inline std::string FirstLog(const std::filesystem::path& root)
{
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".ecd")
            return e.path().string();
    return {};
}

// Closes the program as its close button does (its settings are saved) and frees its workspace; the next
// program in this process starts as a new process would.
inline void Close(CLumaro& app, COruLoop& loop)
{
    Gui::PostClose(app.Wksp());
    int code = 0;
    for (int i = 0; i < 400 && !loop.Pass(code); ++i) {
    }
    app.FreeWorkspace();
    Gui::ClearQuit();
    Oru::oruClosing = 0;
}

} // namespace progtest
