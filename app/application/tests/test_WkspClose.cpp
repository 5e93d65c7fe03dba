// The frame's close on real windows (offscreen): the closing broadcast comes before the settings are
// written, nothing reaches a window after the receiver lists are emptied, alarms raised on other
// threads meanwhile are safe (this program also runs under ThreadSanitizer), and settings that could not
// be saved are said in a box the person who closed the program answers.
#include "app/workspace/Wksp.h"

#include "app/application/OruApp.h"
#include "app/record/tests/PrivateMounts.h"
#include "app/workspace/WkspTool.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/report/Console.h"
#include "core/report/MsgBox.h"
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 14:03:07 on 11 January 2018, UTC.
constexpr std::time_t kStamp = 1515679387;

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Hears the broadcasts of every list; counts what arrives, from any thread.
struct Listener : COruWnd {
    Listener()
    {
        s_trigRx.AddTail(this);
        s_infoRx.AddTail(this);
        s_dataRx.AddTail(this);
        s_pollRx.AddTail(this);
        s_snsrRx.AddTail(this);
    }
    void OnInfoMsg(int id, void*) override
    {
        ++infos;
        if (id == ORUMSG_CLOSING) {
            closingSeen = true;
            settingsAtClosing = ReadFile(Oru::setFile);
            closingFlagAtClosing = Oru::oruClosing;
        }
    }
    void OnTrigger(double, double) override { ++others; }
    void OnPoll(double) override { ++others; }
    void OnDataMsg(int, void*) override { ++others; }
    void OnSnsrMsg(int, void*) override { ++others; }

    std::atomic<int> infos{0}, others{0};
    bool closingSeen = false;
    std::string settingsAtClosing;
    int closingFlagAtClosing = -1;
};

// Exposes the close the window system asks for.
struct Frame : CWksp {
    using CWksp::CWksp;
    using CWksp::OnClose;
};

class CloseApp : public COruApp {};

} // namespace

TEST(WkspClose, ClosesInOrderWritesSettingsAndBackupAndNothingIsHeardAfter)
{
    TempDir tmp;
    const std::string oldSetFile = Oru::setFile;
    Oru::setFile = (tmp.Dir() / "Settings" / "Lumaro.xml").string();
    fs::create_directories(tmp.Dir() / "Settings");
    // The settings of an earlier run, which the close backs up before it replaces them.
    const std::string earlier = "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n</Marlith>\r\n";
    std::ofstream(Oru::setFile, std::ios::binary) << earlier;

    Oru::InitConsoles();
    const uint32_t oldOptions = Oru::options;
    Oru::options |= Oru::OPT_MUTE_ALL;
    CloseApp app;
    app.m_clock = [] { return kStamp; };
    Listener ear;
    // Alarms keep coming from four threads while the main thread closes.
    std::atomic<bool> stop{false};
    std::atomic<int> raised{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&stop, &raised, i] {
            for (int n = 0; !stop.load(); ++n) {
                // Raised and cleared in turn, so every call changes the entry and is broadcast.
                Oru::Alarm(7000 + i, n % 2 ? 0 : 1, "Test alarm %d", i);
                ++raised;
                std::this_thread::yield();
            }
        });
    while (raised.load() < 40)
        std::this_thread::yield();

    {
        // Wired as the application wires its own frame.
        Frame ws([&app] { app.Save(Oru::setFile, 1); });
        auto* toolbar = new CWkspTool;
        ws.SetToolbar(toolbar);
        ASSERT_TRUE(ws.CreateFrame("Workspace"));
        Gui::SetMainWnd(&ws);
        ws.ShowWindow(SW_SHOW);
        // The system data panel is open when the close comes.
        toolbar->m_panelShown = 1;
        toolbar->m_panel.ShowWindow(SW_SHOW);
        Gui::App::PumpEvents(0);
        ASSERT_TRUE(toolbar->m_panel.IsWindowVisible());
        ws.OnClose();
        EXPECT_FALSE(toolbar->m_panel.IsWindowVisible());
        // The close destroys the frame and, as the main window, ends the run.
        EXPECT_EQ(ws.GetSafeHwnd(), nullptr);
        EXPECT_EQ(ws.m_aux->GetSafeHwnd(), nullptr);
        int code = -1;
        EXPECT_TRUE(Gui::QuitPosted(code));
        EXPECT_EQ(code, 0);
        Gui::ClearQuit();
    }
    const int heardAtClose = ear.infos.load();
    // The threads go on raising alarms a while after the lists are empty.
    const int raisedAtClose = raised.load();
    while (raised.load() < raisedAtClose + 40)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : threads)
        t.join();

    EXPECT_TRUE(ear.closingSeen);
    EXPECT_EQ(ear.settingsAtClosing, earlier) << "settings written before the closing broadcast";
    EXPECT_EQ(ear.closingFlagAtClosing, 0);
    EXPECT_EQ(Oru::oruClosing, 1);
    EXPECT_NE(ReadFile(Oru::setFile), earlier);
    EXPECT_EQ(ReadFile(COruApp::BackupName(Oru::setFile, kStamp)), earlier);

    COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
    COruWnd::Trigger(1.0, 0.05);
    COruWnd::Poll(1.0);
    COruWnd::DataMsg(1, nullptr);
    COruWnd::SnsrMsg(1, nullptr);
    EXPECT_EQ(ear.infos.load(), heardAtClose);
    EXPECT_EQ(ear.others.load(), 0);
    EXPECT_TRUE(COruWnd::s_infoRx.IsEmpty());
    EXPECT_TRUE(COruWnd::s_trigRx.IsEmpty());

    EXPECT_GT(heardAtClose, 1) << "no alarm reached the window before the close";
    Oru::options = oldOptions;
    Oru::oruClosing = 0;
    Oru::setFile = oldSetFile;
}

// The close-time box that report raises, as the person at the screen reads it, answered as they would; its
// four lines.
std::vector<std::string> ShownBy(const std::function<void()>& report)
{
    std::vector<std::string> shown;
    std::function<void()> answer = [&] {
        CEMsgBoxModal* box = CEMsgBoxModal::s_current;
        if (!box) {
            Gui::PostToMain(answer);
            return;
        }
        shown.assign(std::begin(box->m_lines), std::end(box->m_lines));
        box->OnCommand(MB_ANSWER_OK);
    };
    Gui::PostToMain(answer);
    report();
    return shown;
}

std::vector<std::string> ShownAtClose(CloseApp& app, int code, int& result)
{
    return ShownBy([&] { result = app.ReportUnsaved(code); });
}

TEST(WkspClose, SettingsThatCouldNotBeSavedAreSaidInABoxAndTheRunFails)
{
    TempDir tmp;
    const std::string path = (tmp.Dir() / "Lumaro.xml").string();
    fs::create_directories(path);
    CloseApp app;
    const uint32_t oldOptions = Oru::options;
    Oru::options |= Oru::OPT_MUTE_ALL;
    ASSERT_EQ(app.Save(path, 1), 0);
    Oru::options = oldOptions;

    int result = 0;
    // The file's name and the reason on lines of their own, so a long folder cut at the box's edge takes
    // neither with it.
    const std::vector<std::string> shown = ShownAtClose(app, 0, result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "The settings were not saved:");
    EXPECT_EQ(shown[1], "cannot write the settings file Lumaro.xml");
    EXPECT_EQ(shown[2], "(Is a directory)");
    EXPECT_EQ(shown[3], "in " + tmp.Dir().string() + "/");
    // A run that already failed keeps its own status.
    ShownAtClose(app, 3, result);
    EXPECT_EQ(result, 3);
}

// A file where the day's backup folder goes: the settings are saved all the same, and the close's box says
// that, and which backup could not be made and why.
TEST(WkspClose, SettingsSavedWithoutTheirBackupAreSaidSoInABox)
{
    TempDir tmp;
    const std::string path = (tmp.Dir() / "Lumaro.xml").string();
    const std::string earlier = "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n</Marlith>\r\n";
    std::ofstream(path, std::ios::binary) << earlier;
    const std::string backup = COruApp::BackupName(path, kStamp);
    const fs::path day = fs::path(backup).parent_path();
    std::ofstream(day) << "x";
    CloseApp app;
    app.m_clock = [] { return kStamp; };
    const uint32_t oldOptions = Oru::options;
    Oru::options |= Oru::OPT_MUTE_ALL;
    ASSERT_EQ(app.Save(path, 1), 1);
    Oru::options = oldOptions;
    EXPECT_NE(ReadFile(path), earlier);

    const std::vector<std::string> shown = ShownBy([&app] { app.ReportNoBackup(); });
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "The settings were saved; the old file was not backed up:");
    EXPECT_EQ(shown[1], "cannot write the settings backup " + fs::path(backup).filename().string());
    EXPECT_EQ(shown[2], "(Not a directory)");
    EXPECT_EQ(shown[3], "in " + day.string() + "/");
}

// On a full disk (a small tmpfs in a mount namespace of its own) the close says so, and the backup that
// could not be written leaves no empty dated folder behind.
TEST(WkspClose, AFullDiskIsTheReasonTheCloseGivesAndLeavesNoEmptyBackupFolder)
{
    if (!privatemounts::InPrivateMounts())
        return privatemounts::RerunInPrivateMounts();
    TempDir tmp;
    const std::string settings = (tmp.Dir() / "Settings").string();
    const privatemounts::FullDisk full(
        settings, {{"Lumaro.xml", "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n</Marlith>\r\n"}});
    CloseApp app;
    const uint32_t oldOptions = Oru::options;
    Oru::options |= Oru::OPT_MUTE_ALL;
    ASSERT_EQ(app.Save(settings + "/Lumaro.xml", 1), 0);
    Oru::options = oldOptions;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(settings))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Lumaro.xml", "filler"}));
    int result = 0;
    const std::vector<std::string> shown = ShownAtClose(app, 0, result);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], "cannot write the settings file Lumaro.xml");
    EXPECT_EQ(shown[2], "(No space left on device)");
}
