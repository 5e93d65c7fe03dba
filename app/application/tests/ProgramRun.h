// Helpers of the tests that start the real program, in a child process or in their own: its folders in a
// scratch folder, a settings file of an earlier run, starting it, waiting until it handles a signal,
// waiting for its end, and finding the settings backup it wrote.
#pragma once

#include "platform/sys/tests/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace progtest {

// The folders a run reads and writes, below its scratch folder: data, settings and machine data.
struct Folder {
    const char* variable;
    const char* below;
};
constexpr Folder kFolders[] = {
    {"LUMARO_DATA", "data/"}, {"XDG_CONFIG_HOME", "config"}, {"LUMARO_MACHINE_CONFIG", "machine"}};

// In the child before exec: data, settings and machine data under dir, windows offscreen.
inline void ScratchEnvironment(const std::filesystem::path& dir)
{
    for (const Folder& f : kFolders)
        setenv(f.variable, (dir / f.below).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A run of the program inside the test's own process: its folders under a scratch folder for the scope,
// the variables as they were and the folder gone after it.
class ScratchRun {
public:
    ScratchRun()
    {
        for (size_t i = 0; i < std::size(kFolders); ++i)
            m_env[i].emplace(kFolders[i].variable, (Dir() / kFolders[i].below).c_str());
    }
    std::filesystem::path Dir() const { return m_dir.Dir(); }

private:
    TempDir m_dir;
    std::optional<ScopedEnv> m_env[std::size(kFolders)];
};

// The program built beside the tests: bin/<name> below LUMARO_BUILD_DIR, or below the working folder.
inline std::string BuiltProgram(const std::string& name)
{
    const char* build = std::getenv("LUMARO_BUILD_DIR");
    return std::string(build ? build : ".") + "/bin/" + name;
}

// Starts exe with the arguments in a child process with the scratch environment under dir; inChild runs in
// the child just before exec (more environment, its output elsewhere). The child's id, or -1.
inline pid_t StartProgram(const std::string& exe, const std::filesystem::path& dir, std::vector<std::string> args,
                          const std::function<void()>& inChild = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    ScratchEnvironment(dir);
    if (inChild)
        inChild();
    std::string path = exe;
    std::vector<char*> argv{path.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(98);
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

// True once the process handles the signal and ready (when given) holds; false after two minutes. A
// signal sent before the program handles it would end it without its close.
inline bool WaitUntilCatching(pid_t pid, int sig, const std::function<bool()>& ready = {})
{
    for (int i = 0; i < 2400; ++i) {
        if (Catches(pid, sig) && (!ready || ready()))
            return true;
        usleep(50000);
    }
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
