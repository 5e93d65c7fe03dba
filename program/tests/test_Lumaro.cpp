// The Lumaro program: its settings file and title by mode, and the real program started in a scratch
// data folder, closed by a termination signal as by its close button, with the workspace its builder
// made found in the settings it saved.
#include "program/Lumaro.h"

#include "app/application/tests/ProgramRun.h"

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
        OruMode mode;
        const char* userSet;
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {OruMode::kImaging, "", "/d/Settings/Lumaro.xml", "Lumaro Imaging Sonar"},
        {OruMode::kProfiling, "", "/d/Settings/LumaroProfiler.xml", "Lumaro Profiling Sonar"},
        {OruMode::kQ51, "", "/d/Settings/LumaroQ51.xml", "Lumaro Q51"},
        {OruMode(7), "", "/d/Settings/Lumaro.xml", "Lumaro"},
        {OruMode::kProfiling, "/x/mine.xml", "/x/mine.xml", "Lumaro Profiling Sonar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLumaro::SettingsFile(c.mode, c.userSet, "/d/"), c.file) << int(c.mode);
        EXPECT_STREQ(CLumaro::Title(c.mode), c.title);
    }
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
        progtest::ScratchEnvironment(dir);
        execl(exe.c_str(), exe.c_str(), "/offline", static_cast<char*>(nullptr));
        _exit(98);
    }
    bool up = false;
    for (int i = 0; i < 2400 && !up; ++i) {
        up = progtest::Catches(pid, SIGTERM);
        if (!up)
            usleep(50000);
    }
    ASSERT_TRUE(up) << "Lumaro never took its termination signals";
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(pid, 120), 0);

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
    EXPECT_TRUE(progtest::BackupSince(dir / "data/Settings", before));
    fs::remove_all(dir);
}

} // namespace
