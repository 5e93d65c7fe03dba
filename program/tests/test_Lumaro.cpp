// The Lumaro program: its settings file and title by mode, the real program started in a scratch
// data folder, closed by a termination signal as by its close button, with the workspace its builder
// made found in the settings it saved, the machine's COM table in force once its settings are read, and the
// instrument set-up of an online start kept through a start offline.
#include "program/Lumaro.h"

#include "app/application/tests/ProgramRun.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/PrivateMounts.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBox.h"
#include "core/tests/ReportTap.h"
#include "data/SnsrInf.h"
#include "platform/gui/EventPump.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/UdpSocket.h"
#include "platform/sys/tests/TempDir.h"
#include "program/pages/LumCfg.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the program in this process, offline, as its command line would. An earlier run in this process
// left its quit message and its closing flag, which would end this run at once or keep its loop from
// triggering: both are cleared first.
int RunOffline()
{
    static char a0[] = "Lumaro", a1[] = "/offline";
    static char* argv[] = {a0, a1, nullptr};
    Gui::ClearQuit();
    Oru::oruClosing = 0;
    return COruApp::Main(2, argv);
}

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
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    // An earlier run's settings, which the save at close backs up.
    progtest::WriteEarlierSettings(dir / "data/Settings/Lumaro.xml");
    const pid_t pid = progtest::StartProgram(progtest::BuiltProgram("Lumaro"), dir, {"/offline"});
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(progtest::WaitUntilCatching(pid, SIGTERM)) << "Lumaro never took its termination signals";
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(pid, 120), 0);

    const fs::path settings = dir / "data/Settings/Lumaro.xml";
    ASSERT_TRUE(fs::is_regular_file(settings));
    const std::string text = progtest::FileText(settings);
    // What the builder made: the managers (the logger and the replay tool among them), the tools and the
    // imaging task's detect-and-track engine, the page's panes, the vessel's four mounts with their
    // transducers. The sequencer shows as its tab, whose settings go under the tab's own name.
    for (const char* name :
         {"\"Palette\"", "\"Speed of Sound\"", "\"Logger\"", "\"Reader\"", "\"Lumaro\"", "\"Seq Tab\"", "\"UserView\"",
          "\"Plan View\"", "\"Vessel\"", "\"Lumaro Movement Detection\""})
        EXPECT_NE(text.find(std::string("name=") + name), std::string::npos) << name;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(text.find("Mount" + std::to_string(n) + ","), std::string::npos) << n;
        EXPECT_NE(text.find("XD:" + std::to_string(n) + " [720kHz Lumaro]"), std::string::npos) << n;
    }
    EXPECT_TRUE(progtest::BackupSince(dir / "data/Settings", before));
}

// Started where nothing can show its windows, the program says how to start it instead of letting the
// window system abort it, and makes nothing under its data folder.
TEST(Lumaro, WithoutADisplayItSaysHowToStartIt)
{
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path err = dir / "stderr.txt";
    const pid_t pid = progtest::StartProgram(progtest::BuiltProgram("Lumaro"), dir, {"/offline"}, [&] {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
        if (!std::freopen(err.c_str(), "w", stderr))
            _exit(97);
    });
    ASSERT_GE(pid, 0);
    EXPECT_EQ(progtest::WaitExit(pid, 60), 1);
    const std::string text = progtest::FileText(err);
    for (const char* words : {"no display", "xvfb-run", "QT_QPA_PLATFORM=offscreen"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in: " << text;
    EXPECT_FALSE(fs::exists(dir / "data/Settings/Lumaro.xml"));
}

// Each window's settings go under a name of their own, so a second start gives every one back to its window;
// a window of the builder's or a helper that receives broadcasts without settings of its own saves none.
TEST(Lumaro, EveryWindowsSettingsAreSavedUnderANameOfTheirOwn)
{
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const pid_t pid = progtest::StartProgram(progtest::BuiltProgram("Lumaro"), dir, {"/offline", "--seconds", "1"});
    ASSERT_GE(pid, 0);
    ASSERT_EQ(progtest::WaitExit(pid, 120), 0);
    const std::string text = progtest::FileText(dir / "data/Settings/Lumaro.xml");
    const size_t begin = text.find("<Collection name=\"OruWnds\"");
    ASSERT_NE(begin, std::string::npos);
    const size_t end = text.find("</Collection>", begin);
    std::map<std::string, int> seen;
    const std::string tag = "<Object name=\"";
    for (size_t at = text.find(tag, begin); at < end; at = text.find(tag, at + 1)) {
        const size_t from = at + tag.size();
        const std::string name = text.substr(from, text.find('"', from) - from);
        EXPECT_EQ(++seen[name], 1) << "window settings \"" << name << "\" saved more than once";
    }
    EXPECT_EQ(seen.count("Default"), 0u) << "a window without a name saved its settings";
}

// What a program prints to standard output when started with args in dir (its working folder too), and how it
// ended.
std::pair<int, std::string> RunForOutput(const std::string& exe, const fs::path& dir, std::vector<std::string> args)
{
    const fs::path out = dir / "stdout.txt";
    const pid_t pid = progtest::StartProgram(exe, dir, std::move(args), [&] {
        if (chdir(dir.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout))
            _exit(97);
    });
    if (pid < 0)
        return {-1, ""};
    const int code = progtest::WaitExit(pid, 60);
    return {code, progtest::FileText(out)};
}

// --help says what each switch does, not only its name: an operator who meets "/ip" in a colleague's
// start-up script can find out what it changes without reading the code.
TEST(Lumaro, HelpSaysWhatEverySwitchDoes)
{
    TempDir scratch;
    const auto [code, text] = RunForOutput(progtest::BuiltProgram("Lumaro"), scratch.Dir(), {"--help"});
    ASSERT_EQ(code, 0) << text;
    for (const char* sw : {"/el", "/file", "/offline", "/online", "/noautoonline", "/autoonline", "/dizaraz1", "/ip",
                           "/pantilt", "/vosk", "/dev", "--demo", "--seconds"}) {
        const size_t at = text.find(std::string("\n  ") + sw);
        ASSERT_NE(at, std::string::npos) << sw << " in: " << text;
        const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        EXPECT_GT(line.size(), std::strlen(sw) + 20) << "no words for " << sw << ": " << line;
    }
}

// The palette writer, a build tool, takes --help as a request for its usage, never as the folder to write
// into; any other option-like argument is refused with its usage and exit code 2.
TEST(Lumaro, PaletteWriterAnswersHelpAndRefusesOptionsAsFolders)
{
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const std::string exe = progtest::BuiltProgram("lumaro_mkpal");
    const auto [help, usage] = RunForOutput(exe, dir, {"--help"});
    EXPECT_EQ(help, 0);
    EXPECT_NE(usage.find("Usage: lumaro_mkpal"), std::string::npos) << usage;
    EXPECT_EQ(RunForOutput(exe, dir, {"--force"}).first, 2);
    EXPECT_EQ(RunForOutput(exe, dir, {}).first, 2);
    EXPECT_FALSE(fs::exists(dir / "--help"));
    EXPECT_FALSE(fs::exists(dir / "--force"));
    fs::create_directory(dir / "pal");
    EXPECT_EQ(RunForOutput(exe, dir, {(dir / "pal").string()}).first, 0);
    EXPECT_TRUE(fs::exists(dir / "pal/Grey.clt"));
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
    const progtest::ScratchRun run;
    const fs::path dir = run.Dir();
    fs::create_directories(dir / "machine");
    std::ofstream(dir / "machine/Lumaro.ini") << "[COM Ports]\r\nCOM1=/dev/ttyUSB7\r\n";
    ASSERT_EQ(CSerial::PortPath(1), "/dev/ttyS0");

    CComProbe app;
    app.CloseAfter(0);
    EXPECT_EQ(RunOffline(), 0);
    EXPECT_EQ(app.m_com1, "/dev/ttyUSB7");
    EXPECT_EQ(CSerial::PortPath(2), "/dev/ttyS1");
}

// Clicks Record once the program runs, as the Record button does, then watches the message bar: what it
// said for the click, and how many times anything was shown on it again in the seconds after.
class CRecordClicker : public COruWnd {
public:
    CRecordClicker() { s_trigRx.AddTail(this); }
    ~CRecordClicker() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        if (!reader)
            return;
        if (!m_clicked) {
            m_clicked = true;
            reader->m_recording = 1;
            reader->OnRec();
            m_recording = reader->m_recording;
            if (Oru::msgBox) {
                m_said.assign(std::begin(Oru::msgBox->m_lines), std::end(Oru::msgBox->m_lines));
                Oru::msgBox->m_lines[0].clear();
            }
            return;
        }
        if (Oru::msgBox && !Oru::msgBox->m_lines[0].empty()) {
            ++m_again;
            Oru::msgBox->m_lines[0].clear();
        }
    }
    bool m_clicked = false;
    int m_recording = -1;
    int m_again = 0;
    std::vector<std::string> m_said;
};

class CRecordingLumaro : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        CLumaro::PostLoadSettings(wksp);
        m_clicker = std::make_unique<CRecordClicker>();
    }
    int ExitInstance(int code) override
    {
        m_result.m_clicked = m_clicker->m_clicked;
        m_result.m_recording = m_clicker->m_recording;
        m_result.m_again = m_clicker->m_again;
        m_result.m_said = m_clicker->m_said;
        m_clicker.reset();
        return CLumaro::ExitInstance(code);
    }
    std::unique_ptr<CRecordClicker> m_clicker;
    struct {
        bool m_clicked = false;
        int m_recording = -1, m_again = 0;
        std::vector<std::string> m_said;
    } m_result;
};

// Record on a full disk (a small tmpfs over the recordings folder, in a mount namespace of its own): the message
// bar says the recording could not start because the disk holding the recordings folder is full, once.
TEST(Lumaro, RecordOnAFullDiskSaysTheFreeSpaceOnce)
{
    if (!privatemounts::InPrivateMounts())
        return privatemounts::RerunInPrivateMounts();
    const progtest::ScratchRun run;
    const std::string data = (run.Dir() / "data").string();
    // The recordings' disk is full; the settings' has room for the save at close.
    const privatemounts::FullDisk full(data + "/DataA");
    CRecordingLumaro app;
    app.CloseAfter(4);
    const std::string dataDir = Oru::dataDir;
    Oru::dataDir = data + "/";
    RunOffline();
    Oru::dataDir = dataDir;
    ASSERT_TRUE(app.m_result.m_clicked) << "the program never triggered";
    EXPECT_EQ(app.m_result.m_recording, 0);
    ASSERT_EQ(app.m_result.m_said.size(), 4u);
    EXPECT_EQ(app.m_result.m_said[0], "Logging could not be started. ");
    EXPECT_EQ(app.m_result.m_said[1], "Disk space low (0MB free) on " + data + "/DataA");
    EXPECT_EQ(app.m_result.m_again, 0) << "the bar came back";
}

// Records a second of sensor data once the program runs, through Record as the button does, and notes where
// the logger put it and where Load opens.
class CRecorder : public COruWnd {
public:
    CRecorder() { s_trigRx.AddTail(this); }
    ~CRecorder() override { Unlink(); }
    void OnTrigger(double t, double) override
    {
        auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        if (!reader || !logger || m_done)
            return;
        if (!reader->m_recording) {
            reader->m_recording = 1;
            reader->OnRec();
        }
        CSnsrPos pos;
        pos.time = t;
        COruWnd::SnsrMsg(SNSR_POS, &pos);
        if (logger->m_logInf.m_snsrRecs >= 5) {
            m_file = logger->m_imgA.Path();
            m_loadFolder = reader->LoadFolder();
            reader->m_recording = 0;
            reader->OnRec();
            m_done = true;
        }
    }
    bool m_done = false;
    std::string m_file, m_loadFolder;
};

class CRecordingRun : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        CLumaro::PostLoadSettings(wksp);
        m_recorder = std::make_unique<CRecorder>();
    }
    int ExitInstance(int code) override
    {
        m_file = m_recorder->m_file;
        m_loadFolder = m_recorder->m_loadFolder;
        m_recorder.reset();
        return CLumaro::ExitInstance(code);
    }
    std::unique_ptr<CRecorder> m_recorder;
    std::string m_file, m_loadFolder;
};

// A first run (no settings yet) and a second one that reads what the first saved: both record into the data
// folder's DataA, and Load opens there.
TEST(Lumaro, RecordingsOfARunAndTheRunAfterItGoToTheFolderLoadOpens)
{
    const progtest::ScratchRun run;
    const std::string recordings = (run.Dir() / "data/DataA").string();
    const std::string dataDir = Oru::dataDir;
    Oru::dataDir = (run.Dir() / "data/").string();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CRecordingRun app;
        app.CloseAfter(3);
        EXPECT_EQ(RunOffline(), 0);
        ASSERT_FALSE(app.m_file.empty()) << "nothing was recorded";
        EXPECT_EQ(fs::path(app.m_file).parent_path().parent_path().string(), recordings);
        EXPECT_EQ(app.m_loadFolder, recordings);
        EXPECT_TRUE(fs::is_regular_file(app.m_file));
    }
    Oru::dataDir = dataDir;
}

// The data folder cannot be made at the start (a plain file has its name, as an empty mount point stands for a
// disk mounted later), so its lock is not taken; once the program runs it can be made (the file is gone): the
// first Record afterwards records there.
class CLateDataFolderRun : public CRecordingRun {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        m_folderAtStart = Sys::IsDir(Oru::dataDir);
        Sys::RemoveFile(Oru::dataDir.substr(0, Oru::dataDir.size() - 1));
        CRecordingRun::PostLoadSettings(wksp);
    }
    bool m_folderAtStart = true;
};

TEST(Lumaro, ADataFolderThatCanBeMadeOnlyAfterTheStartIsRecordedInto)
{
    const progtest::ScratchRun run;
    const fs::path data = run.Dir() / "data";
    std::ofstream(data) << "";
    const std::string dataDir = Oru::dataDir;
    Oru::dataDir = data.string() + "/";
    CLateDataFolderRun app;
    app.CloseAfter(3);
    RunOffline();
    Oru::dataDir = dataDir;
    EXPECT_FALSE(app.m_folderAtStart) << "the data folder was there at the start";
    ASSERT_FALSE(app.m_file.empty()) << "nothing was recorded";
    EXPECT_EQ(fs::path(app.m_file).parent_path().parent_path(), data / "DataA");
    EXPECT_TRUE(fs::is_regular_file(app.m_file));
}

// Set while the asker's box is open, for a thread that acts then.
std::atomic<bool> g_boxOpen{false};

// Asks the operator at its first trigger, as the replay asks whether to take over a file's sonar count.
class CAsker : public COruWnd {
public:
    CAsker() { s_trigRx.AddTail(this); }
    ~CAsker() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        if (m_asked)
            return;
        m_asked = true;
        g_boxOpen = true;
        m_answer = Oru::MsgBox(MB_MODAL | MB_YESNO_BTN | MB_ICON_WARNING,
                               "This file was recorded with %d sonars.\nUpdate the current settings to match?", 2);
    }
    bool m_asked = false;
    int m_answer = 0;
};

// The program with the asker on the trigger list ahead of everything its own start-up adds.
class CAskingLumaro : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        m_asker = std::make_unique<CAsker>();
        CLumaro::PostLoadSettings(wksp);
    }
    int ExitInstance(int code) override
    {
        m_asked = m_asker->m_asked;
        m_answer = m_asker->m_answer;
        m_asker.reset();
        return CLumaro::ExitInstance(code);
    }
    std::unique_ptr<CAsker> m_asker;
    bool m_asked = false;
    int m_answer = 0;
};

// Runs the asking program offline while a watchdog waits on it: once the box is open, the watchdog does
// what the case asks (nothing, or a signal); a program that never closes fails with stuck after a
// generous while instead of holding up the run. The run's code; the box was asked and left unanswered.
int RunAskingPastItsBox(CAskingLumaro& app, const std::function<void()>& onBoxOpen, const char* stuck)
{
    g_boxOpen = false;
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !g_boxOpen && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (g_boxOpen)
            onBoxOpen();
        for (int i = 0; i < 600 && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!ended) {
            std::fprintf(stderr, "%s\n", stuck);
            std::_Exit(1);
        }
    });
    const int code = RunOffline();
    ended = true;
    watchdog.join();
    EXPECT_TRUE(app.m_asked);
    EXPECT_NE(app.m_answer, MB_ANSWER_YES) << "an unanswered box changes nothing";
    return code;
}

TEST(Lumaro, SecondsCloseTheProgramPastAModalBoxLeftUnanswered)
{
    const progtest::ScratchRun run;
    CAskingLumaro app;
    app.CloseAfter(3);
    EXPECT_EQ(RunAskingPastItsBox(
                  app, [] {}, "Lumaro with --seconds 3 was still open after 60 s behind its modal box"),
              0);
}

// A service stop sends one signal and, when the program is still there after a while, kills it: the one
// signal must close the program past a box nobody will answer, by the close that saves the settings (the
// program's own SIGTERM test reads them back).
TEST(Lumaro, OneSignalClosesTheProgramPastAModalBox)
{
    const progtest::ScratchRun run;
    CAskingLumaro app;
    EXPECT_EQ(
        RunAskingPastItsBox(
            app, [] { kill(getpid(), SIGTERM); }, "Lumaro was still open 60 s after one SIGTERM behind its modal box"),
        0);
}

// The program noting, once its settings are read, whether its sonar task has a detect-and-track engine
// and hands it images.
class CEngineProbe : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        m_engine = task && task->m_md;
        m_detects = task && task->m_dtEnable;
        CLumaro::PostLoadSettings(wksp);
    }
    bool m_engine = false;
    bool m_detects = false;
};

// Runs the program in this process on the sonar ports, as its command line would with these switches.
int RunOnline(std::vector<std::string> switches)
{
    switches.insert(switches.begin(), "Lumaro");
    std::vector<char*> argv;
    for (std::string& a : switches)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Gui::ClearQuit();
    Oru::oruClosing = 0;
    return COruApp::Main(int(switches.size()), argv.data());
}

// The program with what its message bar and its online flag said once it was up, and again as it closed.
class CBarProbe : public CLumaro {
public:
    void PostLoadSettings(CWksp& wksp) override
    {
        CLumaro::PostLoadSettings(wksp);
        m_barAtStart = Bar();
        if (Oru::msgBox)
            m_linesAtStart.assign(std::begin(Oru::msgBox->m_lines), std::end(Oru::msgBox->m_lines));
        m_onlineAtStart = Oru::oruOnline;
        m_levelAtStart = Oru::oruLevel;
    }
    int ExitInstance(int code) override
    {
        m_barAtClose = Bar();
        m_barShownAtClose = Oru::msgBox && Oru::msgBox->GetSafeHwnd() && Oru::msgBox->IsWindowVisible();
        m_onlineAtClose = Oru::oruOnline;
        return CLumaro::ExitInstance(code);
    }
    static std::string Bar() { return Oru::msgBox ? Oru::msgBox->m_lines[0] : std::string(); }
    std::string m_barAtStart, m_barAtClose;
    bool m_barShownAtClose = false;
    std::vector<std::string> m_linesAtStart;
    int m_onlineAtStart = -1, m_onlineAtClose = -1, m_levelAtStart = -1;
};

// At level 0, where no console is on any page, a settings file cut in half loads what it holds before the cut
// and says so on the message bar and on standard error.
TEST(Lumaro, ASettingsFileCutInHalfIsSaidAtLevelZero)
{
    const progtest::ScratchRun run;
    const fs::path dir = run.Dir();
    const std::string whole = progtest::kEarlierSettings;
    const fs::path file = dir / "data/Settings/Lumaro.xml";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << whole.substr(0, whole.find("\t\t</Object>"));
    const fs::path err = dir / "stderr.txt";
    std::fflush(stderr);
    const int savedErr = dup(2);
    FILE* errFile = std::fopen(err.c_str(), "w");
    ASSERT_NE(errFile, nullptr);
    dup2(fileno(errFile), 2);
    CBarProbe app;
    app.CloseAfter(0);
    Oru::imgInd = 0;
    const std::string dataDir = Oru::dataDir;
    Oru::dataDir = (dir / "data/").string();
    const int code = RunOffline();
    Oru::dataDir = dataDir;
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    std::fclose(errFile);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.m_levelAtStart, 0);
    EXPECT_EQ(Oru::imgInd, 3) << "what the file holds before the cut is in force";
    ASSERT_EQ(app.m_linesAtStart.size(), 4u);
    EXPECT_EQ(app.m_linesAtStart[0], "The settings file Lumaro.xml is damaged");
    EXPECT_EQ(app.m_linesAtStart[1], "(it ends before its closing </Marlith>):");
    const std::string text = progtest::FileText(err);
    EXPECT_NE(text.find("the settings file " + file.string() + " is damaged (it ends before its closing </Marlith>)"),
              std::string::npos)
        << text;
}

// True once some process holds a whole-file lock on the folder (the data folder lock), as /proc/locks shows.
bool FolderLocked(const fs::path& folder)
{
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        fields >> number >> kind >> mode >> access >> pid >> device;
        if (kind == "FLOCK" && device.size() > inode.size() &&
            device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A second instance on the sonar ports of a first one that runs: it cannot have the ports, goes offline, and
// says so on its message bar, and once on the alarm console and standard error with the port, why and what to
// do. With a data folder of its own the bar keeps the offline message while it runs; on the first one's, the
// shared folder's message takes the bar and tells of the offline start too.
TEST(Lumaro, ASecondInstanceOnThePortsTheFirstHoldsSaysItRunsOffline)
{
    const struct {
        const char* what;
        std::vector<std::string> switches;
        bool sharedFolder;
    } cases[] = {{"no switches", {}, false}, {"the demo's", {"--demo"}, false}, {"the same data folder", {}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const progtest::ScratchRun run;
        const pid_t first = progtest::StartProgram(progtest::BuiltProgram("Lumaro"), run.Dir(), c.switches);
        ASSERT_GE(first, 0);
        // The first holds the ports once a socket of ours can no longer have the sonar port, and its data folder
        // (which it locks after it opened them) once the folder's lock shows.
        const fs::path firstData = run.Dir() / "data";
        const auto held = [&] {
            CUdpSocket probe;
            return probe.Open() && !probe.Bind(0, 52900) && FolderLocked(firstData);
        };
        ASSERT_TRUE(progtest::WaitUntilCatching(first, SIGTERM, held)) << "the first instance never took the ports";

        const fs::path err = run.Dir() / "stderr.txt";
        std::fflush(stderr);
        const int savedErr = dup(2);
        FILE* errFile = std::fopen(err.c_str(), "w");
        ASSERT_NE(errFile, nullptr);
        dup2(fileno(errFile), 2);
        std::vector<Oru::Report> alarms;
        CBarProbe second;
        {
            const TestReport::ReportTap tap;
            second.CloseAfter(3);
            const std::string dataDir = Oru::dataDir;
            Oru::dataDir = (c.sharedFolder ? firstData / "" : run.Dir() / "second/").string();
            EXPECT_EQ(RunOnline(c.switches), 0);
            Oru::dataDir = dataDir;
            alarms = tap.Alarms(Kel4Alarm::kNetworkOffline);
        }
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        std::fclose(errFile);
        ASSERT_EQ(kill(first, SIGTERM), 0);
        EXPECT_EQ(progtest::WaitExit(first, 120), 0);

        const std::string said = "This Lumaro Sonar Software is running offline";
        EXPECT_EQ(second.m_onlineAtStart, 0);
        EXPECT_EQ(second.m_onlineAtClose, 0);
        if (c.sharedFolder) {
            ASSERT_EQ(second.m_linesAtStart.size(), 4u);
            EXPECT_EQ(second.m_linesAtStart[0], "Another instance uses the data folder");
            EXPECT_EQ(second.m_linesAtStart[3], "It runs offline too: the sonar ports could not be opened.");
        } else {
            EXPECT_EQ(second.m_barAtStart, said);
            EXPECT_EQ(second.m_barAtClose, said);
            EXPECT_TRUE(second.m_barShownAtClose);
        }
        const std::string why = "Sonar network not started (UDP port 52900: Address already in use): running "
                                "offline. Another instance may hold the sonar ports: close it, or start with "
                                "/offline to replay";
        const std::string errText = progtest::FileText(err);
        EXPECT_EQ(Occurrences(errText, why), 1u) << errText;
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0].text, why);
    }
}

TEST(Lumaro, TheImagingTaskDetectsWithItsEngineAndTheProfilingTaskHasNone)
{
    const struct {
        OruMode mode;
        bool detects;
    } cases[] = {{OruMode::kImaging, true}, {OruMode::kProfiling, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const progtest::ScratchRun run;
        CSettingsStore(CSettingsStore::Scope::User, "Lumaro").SetInt("Options", "Mode", int(c.mode));
        CEngineProbe app;
        app.CloseAfter(0);
        EXPECT_EQ(RunOffline(), 0);
        EXPECT_EQ(app.m_engine, c.detects);
        EXPECT_EQ(app.m_detects, c.detects);
    }
    Oru::oruMode = OruMode::kImaging;
}

// The instrument set-up an online start keeps in its windows: a COM row's port and decoder, a hub port's
// decoder, the hub's id, and the online page's address for a head.
struct InstrumentSetup {
    int comPort = -1, comDecode = -1, hubDecode = -1, hubId = -1, headAddr = -1;
    bool operator==(const InstrumentSetup&) const = default;
};

std::ostream& operator<<(std::ostream& os, const InstrumentSetup& s)
{
    return os << "COM " << s.comPort << " decoder " << s.comDecode << ", hub decoder " << s.hubDecode << " id "
              << s.hubId << ", head address ." << s.headAddr;
}

// The first window of the workspace of class T, null when there is none.
template <class T> T* FirstWnd()
{
    for (COruWnd* w : COruWnd::s_wnds)
        if (auto* t = dynamic_cast<T*>(w))
            return t;
    return nullptr;
}

// The program that notes the instrument set-up its settings gave it, after setting it up first when asked to.
class CSetupProbe : public CLumaro {
public:
    explicit CSetupProbe(const InstrumentSetup* setUp = nullptr) : m_setUp(setUp) {}
    void PostLoadSettings(CWksp& wksp) override
    {
        auto* serial = FirstWnd<CSComm>();
        auto* hub = FirstWnd<CSerComm>();
        auto* cfg = FirstWnd<CLumCfg>();
        m_online = serial && hub && cfg;
        if (m_online && m_setUp) {
            CSPort& com = *serial->PcPort(0);
            com.m_commPort = m_setUp->comPort;
            com.m_port.m_decode = m_setUp->comDecode;
            com.m_port.SetDecode();
            hub->m_ports[0].m_decode = m_setUp->hubDecode;
            hub->m_ports[0].SetDecode();
            hub->m_hubId = uint16_t(m_setUp->hubId);
            cfg->m_newAddr[3] = uint8_t(m_setUp->headAddr);
        }
        if (m_online)
            m_found = {serial->PcPort(0)->m_commPort, serial->PcPort(0)->m_port.m_decode, hub->m_ports[0].m_decode,
                       hub->m_hubId, cfg->m_newAddr[3]};
        CLumaro::PostLoadSettings(wksp);
    }
    const InstrumentSetup* m_setUp;
    bool m_online = false;
    InstrumentSetup m_found;
};

// The text of a collection of a settings file, empty when it has none.
std::string CollectionText(const std::string& file, const std::string& name)
{
    const size_t at = file.find("<Collection name=\"" + name + "\">");
    return at == std::string::npos ? std::string() : file.substr(at, file.find("</Collection>", at) - at);
}

// A start offline makes neither the serial nor the hub windows nor the online page: its close writes back the
// set-up an online start saved, and the next online start has every port, decoder and the hub's id again.
TEST(Lumaro, AStartOfflineKeepsTheInstrumentSetUpOfTheOnlineStartBefore)
{
    const progtest::ScratchRun run;
    const std::string dataDir = Oru::dataDir;
    const int autoOnline = Oru::oruAutoOnline;
    Oru::dataDir = (run.Dir() / "data/").string();
    const fs::path file = run.Dir() / "data/Settings/Lumaro.xml";
    const InstrumentSetup setUp{40, 2, 3, 105, 77};
    std::string online;
    {
        CSetupProbe first(&setUp);
        first.CloseAfter(0);
        EXPECT_EQ(RunOnline({"/online", "/noautoonline"}), 0);
        ASSERT_TRUE(first.m_online) << "an online start without the serial and hub windows";
        ASSERT_EQ(first.m_found, setUp);
        online = progtest::FileText(file);
    }
    {
        CSetupProbe offline;
        offline.CloseAfter(0);
        EXPECT_EQ(RunOffline(), 0);
        EXPECT_FALSE(offline.m_online);
    }
    const std::string after = progtest::FileText(file);
    for (const char* col : {"SComm", "SerComm"}) {
        EXPECT_NE(CollectionText(online, col), "") << col;
        EXPECT_TRUE(CollectionText(after, col) == CollectionText(online, col)) << col << " is not as it was";
    }
    CSetupProbe again;
    again.CloseAfter(0);
    EXPECT_EQ(RunOnline({"/online", "/noautoonline"}), 0);
    Oru::dataDir = dataDir;
    Oru::oruAutoOnline = autoOnline;
    ASSERT_TRUE(again.m_online);
    EXPECT_EQ(again.m_found, setUp);
}

} // namespace
