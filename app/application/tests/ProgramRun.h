// Helpers of the tests that start the real program in a child process: its environment in a scratch
// folder, a settings file of an earlier run, waiting until it handles a signal, waiting for its end, and
// finding the settings backup it wrote.
#pragma once

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace progtest {

// In the child before exec: data, settings and machine data under dir, windows offscreen.
inline void ScratchEnvironment(const std::filesystem::path& dir)
{
    setenv("LUMARO_DATA", (dir / "data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("LUMARO_MACHINE_CONFIG", (dir / "machine").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A small settings file as an earlier run left it, so that the next save has a file to back up.
inline const std::string kEarlierSettings = "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n"
                                            "\t<Collection name=\"OruOptions\">\r\n"
                                            "\t\t<Object name=\"Options\" type=\"No Data\">\r\n"
                                            "\t\t\t<ImgInd val=\"3\"/>\r\n\t\t</Object>\r\n"
                                            "\t</Collection>\r\n</Marlith>\r\n";

inline void WriteEarlierSettings(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << kEarlierSettings;
}

// True once the process handles the signal (its caught-signal mask has it).
inline bool Catches(pid_t pid, int sig)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);)
        if (l.rfind("SigCgt:", 0) == 0)
            return (std::stoull(l.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// The exit status, 128 + the signal that ended it, or -1 when it had to be killed after the time.
inline int WaitExit(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The settings backup stamped between before and now (local time, a folder per day) in the settings
// folder, empty when there is none.
inline std::filesystem::path BackupPathSince(const std::filesystem::path& settingsDir, std::time_t before)
{
    for (std::time_t t = before - 1; t <= std::time(nullptr) + 1; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "%Y%m%d/Oru_%H%M%S.xml", &local);
        if (std::filesystem::is_regular_file(settingsDir / name))
            return settingsDir / name;
    }
    return {};
}

inline bool BackupSince(const std::filesystem::path& settingsDir, std::time_t before)
{
    return !BackupPathSince(settingsDir, before).empty();
}

inline std::string FileText(const std::filesystem::path& file)
{
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace progtest
