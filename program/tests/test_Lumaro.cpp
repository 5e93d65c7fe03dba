// The Lumaro program: its settings file and title by mode, the real program started in a scratch
// data folder, closed by a termination signal as by its close button, with the workspace its builder
// made found in the settings it saved, and the machine's COM table in force once its settings are read.
#include "program/Lumaro.h"

#include "app/application/tests/ProgramRun.h"
#include "platform/sys/SerialPort.h"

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

// The program with the COM port of its "COM 1" noted when the settings, which open the ports, are read.
class CComProbe : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        m_com1 = CSerial::PortPath(1);
        CLumaro::PostLoadSettings(wksp);
    }
    std::string m_com1;
};

TEST(Lumaro, StartsWithTheMachinesComTableInForce)
{
    char tmpl[] = "/tmp/lumaro_com_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "machine");
    std::ofstream(dir / "machine/Lumaro.ini") << "[COM Ports]\r\nCOM1=/dev/ttyUSB7\r\n";
    setenv("LUMARO_DATA", (dir / "data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("LUMARO_MACHINE_CONFIG", (dir / "machine").c_str(), 1);
    ASSERT_EQ(CSerial::PortPath(1), "/dev/ttyS0");

    static char a0[] = "Lumaro", a1[] = "/offline";
    static char* argv[] = {a0, a1, nullptr};
    CComProbe app;
    app.CloseAfter(0);
    EXPECT_EQ(COruApp::Main(2, argv), 0);
    EXPECT_EQ(app.m_com1, "/dev/ttyUSB7");
    EXPECT_EQ(CSerial::PortPath(2), "/dev/ttyS1");

    for (const char* v : {"LUMARO_DATA", "XDG_CONFIG_HOME", "LUMARO_MACHINE_CONFIG"})
        unsetenv(v);
    fs::remove_all(dir);
}

} // namespace
