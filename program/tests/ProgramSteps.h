// Steps of program tests that run Lumaro in the test's own process: the demo's lumsim heads and arguments,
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
#include "tools/lumsim/LumSimClient.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace progtest {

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

// The demo's two lumsim heads as its settings expect them (type 33, 256 beams, 1450 lines of 12 m): 5 on
// 127.0.0.2 at 10 Hz and 6 on 127.0.0.3 at 5 Hz, each with the scene arguments scene gives for its id.
// The program's arguments are the demo's from here on.
struct DemoHeads {
    using Scene = std::vector<std::string> (*)(const char* id);

    DemoHeads(Scene scene, const char* lumsim)
        : five(Args("5", "127.0.0.2", "10", scene), lumsim), six(Args("6", "127.0.0.3", "5", scene), lumsim)
    {
        SaveArgs({"Lumaro", "--demo"});
    }
    bool Ready() const { return five.Ready() && six.Ready(); }

    CLumSimClient five, six;

private:
    static std::vector<std::string> Args(const char* id, const char* addr, const char* rate, Scene scene)
    {
        std::vector<std::string> args{"--id",   id,      "--addr",  addr,  "--type",  "33",   "--period", "50",
                                      "--form", "lines", "--beams", "256", "--lines", "1450", "--rate",   rate};
        const std::vector<std::string> drawn = scene(id);
        args.insert(args.end(), drawn.begin(), drawn.end());
        return args;
    }
};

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
