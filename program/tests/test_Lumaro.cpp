// The Lumaro program: its settings file and title by mode, and the real program started in a scratch
// data folder, closed by a termination signal as by its close button, with the workspace its builder
// made found in the settings it saved.
#include "program/Lumaro.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(Lumaro, SettingsFileAndTitleFollowTheModeAndAFileNamedOnTheCommandLineWins)
{
    struct Case {
        int mode;
        const char* userSet;
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {0, "", "/d/Settings/Lumaro.xml", "Lumaro Imaging Sonar"},
        {1, "", "/d/Settings/LumaroProfiler.xml", "Lumaro Profiling Sonar"},
        {2, "", "/d/Settings/LumaroQ51.xml", "Lumaro Q51"},
        {7, "", "/d/Settings/Lumaro.xml", "Lumaro"},
        {1, "/x/mine.xml", "/x/mine.xml", "Lumaro Profiling Sonar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLumaro::SettingsFile(c.mode, c.userSet, "/d/"), c.file) << c.mode;
        EXPECT_STREQ(CLumaro::Title(c.mode), c.title);
    }
}

bool Catches(pid_t pid, int sig)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);)
        if (l.rfind("SigCgt:", 0) == 0)
            return (std::stoull(l.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

int WaitExit(pid_t pid, int seconds)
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

TEST(Lumaro, SigtermClosesTheProgramWithItsSettingsAndBackupWritten)
{
    char tmpl[] = "/tmp/lumaro_prog_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const char* build = std::getenv("LUMARO_BUILD_DIR");
    const std::string exe = std::string(build ? build : ".") + "/bin/Lumaro";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("LUMARO_DATA", (dir / "data/").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("LUMARO_MACHINE_CONFIG", (dir / "machine").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(exe.c_str(), exe.c_str(), "/offline", static_cast<char*>(nullptr));
        _exit(98);
    }
    bool up = false;
    for (int i = 0; i < 2400 && !up; ++i) {
        up = Catches(pid, SIGTERM);
        if (!up)
            usleep(50000);
    }
    ASSERT_TRUE(up) << "Lumaro never took its termination signals";
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, 120), 0);

    const fs::path settings = dir / "data/Settings/Lumaro.xml";
    ASSERT_TRUE(fs::is_regular_file(settings));
    std::stringstream text;
    text << std::ifstream(settings).rdbuf();
    // What the builder made: the managers (the logger and the replay tool among them), the tools, the
    // page's panes, the vessel's four mounts with their transducers.
    for (const char* name : {"\"Palette\"", "\"Speed of Sound\"", "\"Logger\"", "\"Reader\"", "\"Lumaro\"", "\"Seq\"",
                             "\"UserView\"", "\"Plan View\"", "\"Vessel\""})
        EXPECT_NE(text.str().find(std::string("name=") + name), std::string::npos) << name;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(text.str().find("Mount" + std::to_string(n) + ","), std::string::npos) << n;
        EXPECT_NE(text.str().find("XD:" + std::to_string(n) + " [720kHz Lumaro]"), std::string::npos) << n;
    }
    bool backup = false;
    for (std::time_t t = before - 1; t <= std::time(nullptr) + 1 && !backup; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "%Y%m%d/Oru_%H%M%S.xml", &local);
        backup = fs::is_regular_file(dir / "data/Settings" / name);
    }
    EXPECT_TRUE(backup);
    fs::remove_all(dir);
}

} // namespace
