// Tests of the replay tool on real recorded files: every image reaches its task and the windows once, in
// order, with the sensor records up to its time; the queue's order; transport and online switching; the
// player bars' control sets on real windows (offscreen).
#include "app/base/AppReportCodes.h"
#include "app/record/LogStream.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/LogTestUtil.h"
#include "app/record/tests/PrivateMounts.h"

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/report/MsgBox.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "kits/sharedata/ShareData.h"
#include "kits/sharedata/tests/ReadInChild.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskPing.h"
#include "task/view/TskWnd.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ReplayTask : public CTask {
public:
    explicit ReplayTask(int id)
    {
        COruWnd::m_name = "Sonar " + std::to_string(id);
        TaskID = id;
        NPings = 1;
    }
    void Digitise(CTgtImg* img) override { digitised.push_back(img->m_tgtRec.m_tm); }
    void CalcTgts(CTgtRec*) override {}
    std::vector<double> digitised;
};

// Hears what every window hears.
class Ear : public COruWnd {
public:
    Ear()
    {
        s_dataRx.AddTail(this);
        s_snsrRx.AddTail(this);
        s_infoRx.AddTail(this);
    }
    ~Ear() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id == ORUMSG_IMAGE)
            images.push_back(static_cast<CTgtImg*>(p)->m_tgtRec.m_tm);
    }
    void OnSnsrMsg(int, void* p) override { sensors.push_back(static_cast<CSnsrInf*>(p)->time); }
    // Alarms come from the loader's thread too, as they are raised.
    void OnInfoMsg(int id, void* p) override
    {
        std::lock_guard<std::mutex> l(m_infoMx);
        m_infos.emplace_back(id, COruWnd::PayloadInt(p));
    }
    int Count(int id) const
    {
        int n = 0;
        for (const auto& [i, p] : Infos())
            n += i == id;
        return n;
    }
    std::vector<std::pair<int, int>> Infos() const
    {
        std::lock_guard<std::mutex> l(m_infoMx);
        return m_infos;
    }
    void ClearInfos()
    {
        std::lock_guard<std::mutex> l(m_infoMx);
        m_infos.clear();
    }
    std::vector<double> images, sensors;

private:
    mutable std::mutex m_infoMx;
    std::vector<std::pair<int, int>> m_infos;
};

constexpr int16_t kRecordedMainGain = 1234;
// Every pixel of recorded image i, different from image to image, so a picture that lost its data
// or had another's blended into it shows.
int RecordedPixel(int i)
{
    return 40 + 20 * (i % 8);
}

// The small image every test recording is made of: 16 lines of 8 beams of the given task.
void ShapeRecordedImage(CTgtImg& img, int taskId)
{
    img.Ping()->SetNumBeams(8);
    img.Alloc(16, 8);
    img.m_nEndRng = 16;
    img.m_nEndBrg = 8;
    img.m_tgtRec.m_taskId = int16_t(taskId);
}

// A recording of one sonar: images 0.2 s apart from t0, a position record every 0.1 s from t0.
// With several sonars the images take slots 1, 2, ... in turn.
std::string Record(const fs::path& path, double t0, int images, int taskId = 1, int sonars = 1)
{
    CLogStream s;
    s.m_rleThresh = 0;
    EXPECT_TRUE(s.Open(path.string(), "Main Data"));
    CTgtImg img;
    ShapeRecordedImage(img, taskId);
    img.m_tgtRec.m_slot = 1;
    img.Ping()->MainGain = kRecordedMainGain;
    CSnsrPos pos;
    for (int i = 0; i < images; ++i) {
        for (int k = 0; k < 2; ++k) {
            pos.time = t0 + 0.2 * i + 0.1 * k;
            s.AddSnsr(&pos);
        }
        img.m_tgtRec.m_tm = t0 + 0.2 * i + 0.05;
        img.m_tgtRec.m_slot = int16_t(i % sonars + 1);
        std::fill_n(img.m_pData, img.m_nDataSize, uint8_t(RecordedPixel(i)));
        s.AddTgtImg(&img);
    }
    s.Close();
    return s.Path();
}

// A recording of images of the given slots at the given times, in that order, without sensor records.
std::string RecordSlots(const fs::path& path, const std::vector<std::pair<int, double>>& images)
{
    CLogStream s;
    s.m_rleThresh = 0;
    EXPECT_TRUE(s.Open(path.string(), "Main Data"));
    CTgtImg img;
    ShapeRecordedImage(img, 1);
    for (const auto& [slot, t] : images) {
        img.m_tgtRec.m_slot = int16_t(slot);
        img.m_tgtRec.m_tm = t;
        s.AddTgtImg(&img);
    }
    s.Close();
    return s.Path();
}

// Waits for the loader to hand over every image of the file.
void WaitLoaded(CToFileRdr& rdr, unsigned images)
{
    for (int i = 0; i < 1000; ++i) {
        rdr.FlushPreBuffer();
        if (rdr.GetSize() >= images && !rdr.m_ldr.m_loading.Get())
            return;
        Sys::SleepMs(10);
    }
    FAIL() << "the loader handed over " << rdr.GetSize() << " of " << images << " images";
}

// Triggers every 50 ms of play time until the replay stops (or the limit).
void PlayOut(CToFileRdr& rdr, int limit = 2000)
{
    for (int i = 0; i < limit && rdr.m_playInf.m_play; ++i)
        rdr.OnTrigger(0.0, 0.05);
}

// The sonar view's status line as the operator reads it: every text it shows on a replay status, in order.
class StatusLine : public COruWnd {
public:
    explicit StatusLine(CTask& task)
    {
        m_view.ParseOptions(", Task = " + task.COruWnd::m_name);
        m_view.SetupCtrls();
        // After the view on the list: it reads the line the view has just written.
        s_infoRx.AddTail(this);
    }
    ~StatusLine() override { Unlink(); }
    void OnInfoMsg(int id, void*) override
    {
        if (id == ORUMSG_PLAY_STATUS)
            seen.push_back(m_view.m_statusText);
    }
    bool EverPlaying() const
    {
        return std::any_of(seen.begin(), seen.end(), [](const std::string& t) { return t.rfind("Playing", 0) == 0; });
    }
    const std::string& Text() const { return m_view.m_statusText; }
    COLORREF Colour() const { return m_view.m_statusCtrl->m_style.textCol; }

    CTskWnd m_view;
    std::vector<std::string> seen;
};

constexpr COLORREF kReasonRed = 0x0000FF;

// Triggers as the main loop does, letting the loader work between them, until the replay stops.
void TriggerUntilStopped(CToFileRdr& rdr)
{
    for (int i = 0; i < 2000 && rdr.m_playInf.m_play; ++i) {
        rdr.OnTrigger(0.0, 0.05);
        Sys::SleepMs(5);
    }
}

std::vector<double> Times(double t0, int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
        t.push_back(t0 + 0.2 * i + 0.05);
    return t;
}

class ToFileRdrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedOnline = Oru::oruOnline;
        m_savedLog = Oru::userLog;
    }
    void TearDown() override
    {
        Oru::oruOnline = m_savedOnline;
        Oru::userLog = m_savedLog;
    }
    TempDir tmp;
    int m_savedOnline = 0;
    std::string m_savedLog;
};

TEST_F(ToFileRdrTest, ARecordingPlaysEveryImageOnceInOrderWithItsSensorRecords)
{
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    ASSERT_EQ(rdr.m_task, &task);
    Ear ear;
    const std::string file = Record(tmp.Dir() / "run.ecd", 1000.0, 12);
    rdr.LoadFiles({file});
    EXPECT_EQ(rdr.State(), kPlayerPlaying);
    WaitLoaded(rdr, 12);
    PlayOut(rdr);
    EXPECT_EQ(task.digitised, Times(1000.0, 12));
    EXPECT_EQ(ear.images, Times(1000.0, 12));
    // Every sensor record up to the last image, in order, once (the last one comes after it).
    std::vector<double> snsr;
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 2; ++k)
            snsr.push_back(1000.0 + 0.2 * i + 0.1 * k);
    snsr.pop_back();
    EXPECT_EQ(ear.sensors, snsr);
    EXPECT_EQ(rdr.State(), kPlayerStopped);
    EXPECT_EQ(rdr.Rec(), 12) << "the last record stays on show";
    EXPECT_EQ(ear.Count(ORUMSG_REPLAY_NEXT_FILE), 1);
    EXPECT_EQ(task.Slot(1)->m_pCurImg != nullptr, true);
    // The task shows the gain the images were recorded with.
    EXPECT_EQ(task.m_ping.MainGain, kRecordedMainGain);
    EXPECT_EQ(task.m_ping.PercentGain, rdr.GetAt(11)->Ping()->PercentGain);

    // Play at the end starts again from the first record and its first sensor record.
    ear.images.clear();
    ear.sensors.clear();
    rdr.m_playInf.m_play = 1;
    rdr.OnPlay();
    EXPECT_EQ(rdr.Rec(), 1);
    PlayOut(rdr);
    EXPECT_EQ(ear.images, Times(1000.0, 12)) << "record 1 is shown again, then the rest";
    ASSERT_FALSE(ear.sensors.empty());
    EXPECT_EQ(ear.sensors.front(), 1000.0);
}

// Triggers five seconds apart stand for a machine far behind the file's pace.
TEST_F(ToFileRdrTest, ReplayAllFramesShowsEveryRecordInTurnHoweverLateTheTriggersCome)
{
    constexpr double kLateDt = 5.0;
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    Ear ear;
    rdr.LoadFiles({Record(tmp.Dir() / "all.ecd", 1000.0, 12)});
    WaitLoaded(rdr, 12);
    task.m_bReplayAllFrames = 1;
    for (int k = 1; k <= 12; ++k) {
        rdr.OnTrigger(0.0, kLateDt);
        EXPECT_EQ(rdr.Rec(), k) << "one record per trigger";
    }
    rdr.OnTrigger(0.0, kLateDt);
    EXPECT_EQ(rdr.m_playInf.m_play, 0) << "the file ends after its last record";
    EXPECT_EQ(task.digitised, Times(1000.0, 12));
    EXPECT_EQ(ear.images, Times(1000.0, 12));

    // Without it the player keeps the file's pace and passes over what it cannot show in time.
    task.m_bReplayAllFrames = 0;
    ear.images.clear();
    rdr.m_playInf.m_play = 1;
    rdr.OnPlay();
    for (int k = 0; k < 12 && rdr.m_playInf.m_play; ++k)
        rdr.OnTrigger(0.0, kLateDt);
    EXPECT_EQ(rdr.m_playInf.m_play, 0);
    EXPECT_LT(ear.images.size(), 12u);
}

TEST_F(ToFileRdrTest, ChosenFilesPlayInOrderOfTheirExactNames)
{
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    Ear ear;
    const std::string b = Record(tmp.Dir() / "b.ecd", 3000.0, 3);
    const std::string A = Record(tmp.Dir() / "A.ecd", 1000.0, 3);
    const std::string a = Record(tmp.Dir() / "a.ecd", 2000.0, 3);
    rdr.LoadFiles({b, A, a});
    EXPECT_EQ(rdr.m_playInf.m_file, A);
    EXPECT_EQ(rdr.Queue(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(rdr.m_dir, tmp.path());
    std::vector<std::string> played;
    for (int i = 0; i < 3000 && rdr.m_playInf.m_play; ++i) {
        rdr.FlushPreBuffer();
        // Each file is read by the loader's worker before it plays.
        if (rdr.m_ldr.m_loading.Get() || rdr.GetSize() == 0) {
            Sys::SleepMs(2);
            continue;
        }
        const size_t before = ear.images.size();
        rdr.OnTrigger(0.0, 0.05);

        if (ear.images.size() != before && (played.empty() || played.back() != rdr.m_playInf.m_file))
            played.push_back(rdr.m_playInf.m_file);
    }
    EXPECT_EQ(played, (std::vector<std::string>{A, a, b}));
    std::vector<double> all = Times(1000.0, 3);
    for (double t0 : {2000.0, 3000.0})
        for (double t : Times(t0, 3))
            all.push_back(t);
    EXPECT_EQ(ear.images, all);
}

// The logger numbers a recording whose name was taken ("_1" before "_IMG.ecd"), as when a lost link
// rolls over within the second: it plays after the one that took the name, not before it.
TEST_F(ToFileRdrTest, ARecordingNumberedBecauseItsNameWasTakenPlaysAfterTheOneThatTookIt)
{
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    fs::create_directories(tmp.Dir() / "LD20240305");
    const std::string first = Record(tmp.Dir() / "LD20240305/142233_IMG.ecd", 1000.0, 3);
    const std::string second = Record(tmp.Dir() / "LD20240305/142233_1_IMG.ecd", 2000.0, 3);
    rdr.LoadFiles({second, first});
    EXPECT_EQ(rdr.m_playInf.m_file, first);
    EXPECT_EQ(rdr.Queue(), std::vector<std::string>{second});
}

TEST_F(ToFileRdrTest, ACancelledDialogOnlyReportsAndLeavesTheLoadedFile)
{
    CToFileRdr rdr;
    Ear ear;
    const std::string file = Record(tmp.Dir() / "one.ecd", 1000.0, 4);
    rdr.LoadFiles({file});
    WaitLoaded(rdr, 4);
    rdr.m_clock.m_rateCount = 7;
    rdr.m_clock.m_prevRec = 3;
    ear.ClearInfos();
    rdr.LoadFiles({});
    EXPECT_EQ(ear.Count(ORUMSG_REPLAY_PLAYING), 1);
    EXPECT_EQ(ear.Count(ORUMSG_REPLAY_STOPPED), 1);
    EXPECT_EQ(ear.Count(ORUMSG_REPLAY_LOADED), 0);
    EXPECT_EQ(rdr.m_clock.m_rateCount, 0);
    EXPECT_EQ(rdr.m_clock.m_prevRec, 0);
    EXPECT_EQ(rdr.m_playInf.m_file, file);
    EXPECT_EQ(rdr.GetSize(), 4u);
}

TEST_F(ToFileRdrTest, SteppingStaysInsideTheFileAndAJumpSaysHowFar)
{
    CToFileRdr rdr;
    Ear ear;
    rdr.OnFwd();
    rdr.OnRev();
    EXPECT_TRUE(ear.images.empty()) << "nothing loaded: stepping does nothing";
    rdr.LoadFiles({Record(tmp.Dir() / "step.ecd", 1000.0, 6)});
    WaitLoaded(rdr, 6);
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    EXPECT_EQ(rdr.State(), kPlayerStopped);
    struct StepCase {
        void (CToFileRdr::*op)();
        int from, to;
    };
    const std::vector<StepCase> steps = {
        {&CToFileRdr::OnRev, 1, 1},
        {&CToFileRdr::OnFwd, 1, 2},
        {&CToFileRdr::OnFwd, 6, 6},
        {&CToFileRdr::OnRev, 6, 5},
    };
    for (const auto& s : steps) {
        rdr.m_playInf.m_dataPos = s.from;
        (rdr.*s.op)();
        EXPECT_EQ(rdr.Rec(), s.to) << s.from;
    }
    // The frame slider jumps back four records within the file: the size goes out, and the sensor
    // records of the last two seconds before the image are sent again.
    ear.ClearInfos();
    ear.sensors.clear();
    rdr.m_playInf.m_dataPos = 1;
    rdr.OnRecordChange();
    bool told = false;
    for (const auto& [id, p] : ear.Infos())
        told = told || (id == ORUMSG_REPLAY_SEND && p == 4);
    EXPECT_TRUE(told);
    EXPECT_EQ(ear.sensors, (std::vector<double>{1000.0}));
    // Past the end the slider is held at the last record.
    rdr.m_playInf.m_dataPos = 99;
    rdr.OnRecordChange();
    EXPECT_EQ(rdr.Rec(), 6);
}

TEST_F(ToFileRdrTest, GoingOnlineStopsAndRewindsAReplayAndReleasesItsRecords)
{
    CToFileRdr rdr;
    Ear ear;
    rdr.LoadFiles({Record(tmp.Dir() / "live.ecd", 1000.0, 8)});
    WaitLoaded(rdr, 8);
    for (int i = 0; i < 10; ++i)
        rdr.OnTrigger(0.0, 0.05);
    ASSERT_GT(rdr.Rec(), 1);
    COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(rdr.Rec(), 1);
    EXPECT_EQ(rdr.m_playInf.m_play, 0);
    EXPECT_EQ(rdr.State(), kPlayerOnline);
    // The Online control going offline again: state 0, recording asked off.
    rdr.m_online = 0;
    rdr.OnOnline();
    EXPECT_EQ(rdr.State(), kPlayerOffline);
    EXPECT_EQ(rdr.GetSize(), 0u);
}

TEST_F(ToFileRdrTest, AStartUpLogIsLoadedByTheFirstPollAndKeepsTheToolOffline)
{
    ReplayTask task(1);
    Oru::userLog = Record(tmp.Dir() / "start.ecd", 1000.0, 3);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.OnPoll(0.0);
    EXPECT_EQ(rdr.m_playInf.m_file, Oru::userLog);
    EXPECT_EQ(rdr.m_dir, tmp.path());
    EXPECT_EQ(rdr.State(), kPlayerPlaying);
    for (int i = 0; i < 10; ++i)
        rdr.OnPoll(i + 1.0);
    EXPECT_EQ(rdr.m_online, 0);
    WaitLoaded(rdr, 3);
}

// A log named on the command line that cannot be replayed never shows as playing: the status line
// says why in red, in the words of the alarm where one was raised.
TEST_F(ToFileRdrTest, ALogThatCannotBeReplayedSaysWhyAndNeverPlaying)
{
    ReplayTask task(1);
    const fs::path dir = tmp.Dir();
    logtest::WriteAll(dir / "empty.ecd", {});
    const std::string text = "these are not the bytes of a log\n";
    logtest::WriteAll(dir / "garbage.ecd", logtest::Bytes(text.begin(), text.end()));
    fs::create_directory(dir / "folder.ecd");
    {
        CLogStream s;
        ASSERT_TRUE(s.Open((dir / "noimages.ecd").string(), "Main Data"));
        CSnsrPos pos;
        pos.time = 1000.0;
        s.AddSnsr(&pos);
        s.Close();
    }
    // A recorder killed while it wrote its first image: the sensor records and a broken image record.
    const logtest::Bytes whole = logtest::ReadAll(Record(dir / "whole.ecd", 1000.0, 1));
    logtest::WriteAll(dir / "cutfirst.ecd", logtest::Bytes(whole.begin(), whole.end() - 40));
    struct Case {
        const char* name;
        uint32_t alarm; // 0: none raised
        const char* why;
    };
    const Case cases[] = {
        {"missing.ecd", AppAlarm::kLoaderOpen, "cause = The file could not be located"},
        {"empty.ecd", AppAlarm::kReadVersion, "cause = empty file"},
        {"garbage.ecd", AppAlarm::kReadVersion, "cause = not correct version"},
        {"folder.ecd", AppAlarm::kLoaderOpen, "cause = The file could not be accessed."},
        {"noimages.ecd", 0, "cause = no images to replay"},
        {"cutfirst.ecd", AppAlarm::kReadArchive, "Reader : "},
    };
    // One view for the task: its controls live with the task's.
    StatusLine line(task);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        logtest::AlarmTap alarms;
        Oru::userLog = path;
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        line.seen.clear();
        rdr.OnPoll(0.0);
        TriggerUntilStopped(rdr);
        EXPECT_EQ(rdr.m_playInf.m_play, 0) << "it goes on playing a file with nothing to play";
        EXPECT_EQ(rdr.GetSize(), 0u);
        EXPECT_NE(line.Text().find(c.why), std::string::npos) << line.Text();
        if (c.alarm) {
            ASSERT_EQ(alarms.Count(c.alarm), 1);
            for (const Oru::Report& r : alarms.got) {
                if (r.code == c.alarm) {
                    EXPECT_EQ(line.Text(), r.text);
                }
            }
        } else {
            EXPECT_NE(line.Text().find(path), std::string::npos) << line.Text();
        }
        EXPECT_EQ(line.Colour(), kReasonRed);
        EXPECT_FALSE(line.EverPlaying());
        // Play tries the file again and says why again.
        rdr.m_playInf.m_play = 1;
        rdr.OnPlay();
        TriggerUntilStopped(rdr);
        EXPECT_NE(line.Text().find(c.why), std::string::npos) << line.Text();
        EXPECT_FALSE(line.EverPlaying());
    }
}

// A queue passes over a file that cannot be played: a console line names it and says why, and the
// next file plays. Only the last file of a queue stops the replay with its reason.
TEST_F(ToFileRdrTest, AQueueGoesOnPastAFileThatCannotBePlayed)
{
    ReplayTask task(1);
    const fs::path dir = tmp.Dir();
    const std::string text = "these are not the bytes of a log\n";
    logtest::WriteAll(dir / "b_garbage.ecd", logtest::Bytes(text.begin(), text.end()));
    const std::string garbage = (dir / "b_garbage.ecd").string();
    const std::string missing = (dir / "c_missing.ecd").string();
    const std::string first = Record(dir / "a.ecd", 1000.0, 3);
    const std::string last = Record(dir / "d.ecd", 2000.0, 3);
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> passed; // file, why
        std::vector<double> t0s;                                 // the recordings that play, in turn
    };
    const Case cases[] = {
        {"two in the middle",
         {first, garbage, missing, last},
         {{garbage, "not correct version"}, {missing, "could not be located"}},
         {1000.0, 2000.0}},
        {"the first", {garbage, last}, {{garbage, "not correct version"}}, {2000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Console lines come from the loader's worker too.
        std::mutex mx;
        std::vector<std::string> lines;
        const Oru::ReportHook prev = Oru::SetReportHook([&](const Oru::Report& r) {
            std::lock_guard<std::mutex> l(mx);
            if (r.kind == Oru::ReportKind::Console)
                lines.push_back(r.text);
        });
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        Ear ear;
        rdr.LoadFiles(c.files);
        TriggerUntilStopped(rdr);
        rdr.m_ldr.Join();
        Oru::SetReportHook(prev);
        std::vector<double> want;
        for (double t0 : c.t0s)
            for (double t : Times(t0, 3))
                want.push_back(t);
        EXPECT_EQ(ear.images, want);
        EXPECT_EQ(rdr.m_playInf.m_file, last);
        EXPECT_TRUE(rdr.Queue().empty());
        for (const auto& [file, why] : c.passed) {
            const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind("RDR: " + file + " cannot be played", 0) == 0 && l.find(why) != std::string::npos;
            });
            EXPECT_TRUE(said) << file;
        }
    }
}

// The sonar models word is the replay's while files play, each file's own, and the live one again
// when the tool goes online, however many files the queue held.
TEST_F(ToFileRdrTest, GoingOnlineAfterAQueueBringsBackTheLiveModelsWord)
{
    ReplayTask task(1);
    task.LumModels = CTask::LUM_MODELS_MK2;
    const std::string a = Record(tmp.Dir() / "a.ecd", 1000.0, 3);
    const std::string b = Record(tmp.Dir() / "b.ecd", 2000.0, 3);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    Ear ear;
    rdr.LoadFiles({a, b});
    TriggerUntilStopped(rdr);
    rdr.m_ldr.Join();
    ASSERT_EQ(ear.images.size(), 6u);
    EXPECT_EQ(task.LumModels, 0) << "the recordings, without ping extensions, tell no models";
    rdr.m_online = 1;
    rdr.OnOnline();
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK2);
}

// A recording whose recorder was killed, between two records or inside one, plays every image it holds
// whole and then says it ended early; Play starts it again as a file that plays.
TEST_F(ToFileRdrTest, ACutLogPlaysItsWholeRecordsThenSaysItEndedEarly)
{
    ReplayTask task(1);
    const logtest::Bytes whole = logtest::ReadAll(Record(tmp.Dir() / "whole.ecd", 1000.0, 12));
    // The first images of a recording are written as those of a shorter one: cuts fall at their ends.
    const size_t nine = logtest::ReadAll(Record(tmp.Dir() / "nine.ecd", 1000.0, 9)).size() - 2;
    const size_t ten = logtest::ReadAll(Record(tmp.Dir() / "ten.ecd", 1000.0, 10)).size() - 2;
    struct Cut {
        const char* what;
        size_t keep;
        int images;
    };
    StatusLine line(task);
    for (const Cut& c : {Cut{"between records", nine, 9}, Cut{"inside a record", (nine + ten) / 2, 9},
                         Cut{"before the final end word", whole.size() - 2, 12}}) {
        SCOPED_TRACE(c.what);
        const fs::path path = tmp.Dir() / "cut.ecd";
        logtest::WriteAll(path, logtest::Bytes(whole.begin(), whole.begin() + long(c.keep)));
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        line.seen.clear();
        Ear ear;
        rdr.LoadFiles({path.string()});
        TriggerUntilStopped(rdr);
        EXPECT_EQ(ear.images, Times(1000.0, c.images));
        EXPECT_TRUE(line.EverPlaying());
        EXPECT_EQ(line.Text(), "\"cut.ecd\" ended early: Reader : The end of file was reached. ");
        EXPECT_EQ(line.Colour(), kReasonRed);
        EXPECT_EQ(rdr.Rec(), c.images) << "the last whole record stays on show";
        rdr.m_playInf.m_play = 1;
        rdr.OnPlay();
        EXPECT_EQ(line.Text().rfind("Playing \"cut.ecd\"", 0), 0u) << line.Text();
    }
}

TEST_F(ToFileRdrTest, WithASonarOfTheModeSeenTheToolGoesOnlineByItselfAtTheSixthPoll)
{
    const int savedAuto = Oru::oruAutoOnline;
    const OruMode savedMode = Oru::oruMode;
    Oru::oruAutoOnline = 1;
    Oru::oruOnline = 1;
    Oru::oruMode = OruMode::kImaging;
    Oru::userLog.clear();
    CTask::ClearLumStatus();
    {
        // One imaging head in the status list, as the packet handler leaves it.
        CLumStatusLock st(7, 1);
        st->SonarType = 0;
    }
    {
        CTskLumaro task;
        task.COruWnd::m_name = "Lumaro Task";
        CToFileRdr rdr;
        rdr.SetOption("Task", "Lumaro Task");
        ASSERT_EQ(rdr.m_task, &task);
        Ear ear;
        for (int poll = 1; poll <= 5; ++poll) {
            rdr.OnPoll(poll);
            EXPECT_EQ(ear.Count(ORUMSG_ONLINE), 0) << poll;
        }
        rdr.OnPoll(6.0);
        EXPECT_EQ(ear.Count(ORUMSG_ONLINE), 1);
        // Live operation holds only when the task validates its heads; this head answers no
        // commands, so the tool says so and falls back offline.
        EXPECT_EQ(rdr.State(), rdr.m_online ? kPlayerOnline : kPlayerOffline);
        EXPECT_EQ(rdr.m_firstPolls, 0);
        rdr.OnPoll(7.0);
        EXPECT_EQ(ear.Count(ORUMSG_ONLINE), 1) << "only once";
    }
    CTask::ClearLumStatus();
    Oru::oruAutoOnline = savedAuto;
    Oru::oruMode = savedMode;
}

TEST_F(ToFileRdrTest, AFileOfMoreSonarsThanTheTaskHasSetsItsSlotsOrSaysItCannotBePlayed)
{
    struct SonarCase {
        int sonars, taskSlots, wantSlots;
    };
    // A task without slots takes the file's count without asking; beyond four sonars nothing changes.
    for (const SonarCase& c : {SonarCase{2, 0, 2}, SonarCase{5, 1, 1}}) {
        ReplayTask task(1);
        task.NPings = c.taskSlots;
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        Ear ear;
        rdr.LoadFiles({Record(tmp.Dir() / ("s" + std::to_string(c.sonars) + ".ecd"), 1000.0, 10, 1, c.sonars)});
        WaitLoaded(rdr, 10);
        rdr.OnTrigger(0.0, 0.05);
        EXPECT_EQ(task.NPings, c.wantSlots) << c.sonars;
        EXPECT_EQ(ear.Count(ORUMSG_SONARS_CHANGED), c.wantSlots != c.taskSlots ? 1 : 0) << c.sonars;
        if (c.sonars > CTask::kSlots) {
            ASSERT_NE(Oru::msgBox, nullptr);
            EXPECT_EQ(Oru::msgBox->m_lines[0], "This file was recorded with 5 sonars,");
        }
        // The trigger after the check is skipped; the one after it plays, and the check is not repeated.
        rdr.OnTrigger(0.0, 0.05);
        EXPECT_TRUE(ear.images.empty()) << c.sonars;
        rdr.OnTrigger(0.0, 0.05);
        EXPECT_EQ(ear.images.size(), 1u) << c.sonars;
    }
}

// Settings of fewer sonars than a file bound no transducers to the slots the file adds: when they take
// the file's count, each takes the arrays of the head that recorded it, found by its id and array rows,
// so its fan lies where that head is mounted; a slot bound already keeps its arrays.
TEST_F(ToFileRdrTest, SlotsAFileAddsTakeTheArraysOfTheHeadsThatRecordedThem)
{
    CVehicle vehicle;
    CNdXd* heads[3] = {};
    for (int i = 0; i < 3; ++i) {
        heads[i] = new CNdXd;
        vehicle.crp.AddChild(heads[i]);
        heads[i]->SetXdType("720kHz Lumaro");
        heads[i]->SetId(5 + i);
    }
    const auto rx = [&](int i) { return heads[i]->GetHead(); };
    const auto tx = [&](int i) { return heads[i]->GetTail(); };
    ReplayTask task(1);
    task.SetVehicle(&vehicle);
    // Slot 1 was bound by the settings, to the third head; slot 2 had none. A task without slots takes
    // the file's count without asking.
    task.NPings = 1;
    task.Slot(1)->key[CTskPing::RX1] = rx(2)->key;
    task.Slot(1)->key[CTskPing::TX1] = tx(2)->key;
    task.BindSlots();
    task.NPings = 0;

    // Heads 5 and 6 in slots 1 and 2, in turn.
    const fs::path path = tmp.Dir() / "two.ecd";
    {
        CLogStream s;
        ASSERT_TRUE(s.Open(path.string(), "Main Data"));
        CTgtImg img;
        img.Ping()->SetNumBeams(8);
        img.Alloc(16, 8);
        img.m_tgtRec.m_taskId = 1;
        for (int i = 0; i < 6; ++i) {
            const int head = i % 2;
            img.m_tgtRec.m_slot = int16_t(head + 1);
            img.m_tgtRec.m_tm = 1000.0 + 0.1 * i;
            img.Ping()->RX1_ID = img.Ping()->TX1_ID = int16_t(5 + head);
            img.Ping()->Rx1 = uint8_t(CTskPing::NodeArrayIndex(rx(head)));
            img.Ping()->Tx1 = uint8_t(CTskPing::NodeArrayIndex(tx(head)));
            s.AddTgtImg(&img);
        }
        s.Close();
    }
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({path.string()});
    WaitLoaded(rdr, 6);
    rdr.OnTrigger(0.0, 0.05);
    ASSERT_EQ(task.NPings, 2);
    EXPECT_EQ(task.Slot(1)->Rx1Node(), rx(2)) << "a bound slot keeps its arrays";
    EXPECT_EQ(task.Slot(1)->Tx1Node(), tx(2));
    EXPECT_EQ(task.Slot(2)->Rx1Node(), rx(1));
    EXPECT_EQ(task.Slot(2)->Tx1Node(), tx(1));
    task.SetVehicle(nullptr);
}

// The reason comes from the logger, which knows the folder it records into, whatever the tool's own
// "RootA" says.
TEST_F(ToFileRdrTest, ARecordingTheLoggerRefusesSaysWhy)
{
    CToLogger logger;
    CToFileRdr rdr;
    rdr.m_rootA.clear();
    struct RecCase {
        std::string folder, secondLine;
    };
    for (const RecCase& c :
         {RecCase{"", "Primary logging directory is not set."},
          RecCase{"/proc/lumaro_no_folder", "Primary logging directory /proc/lumaro_no_folder cannot be made."}}) {
        logger.m_logInf.m_folderA = c.folder;
        rdr.m_recording = 1;
        rdr.OnRec();
        EXPECT_EQ(rdr.m_recording, 0) << c.folder;
        ASSERT_NE(Oru::msgBox, nullptr);
        EXPECT_EQ(Oru::msgBox->m_lines[0], "Logging could not be started. ") << c.folder;
        EXPECT_EQ(Oru::msgBox->m_lines[1], c.secondLine) << c.folder;
    }
}

// A recording whose file cannot be made (a plain file where its day's folder goes) records nothing: the Record
// button shows it out, lit again once the logger's poll finds a file can be made and the next image opens it.
// Clicked while out, it asks for a recording afresh, which says why it cannot start; and a replay loaded
// meanwhile ends the recording still waiting to go on.
TEST_F(ToFileRdrTest, TheRecordButtonShowsARecordingThatRecordsNothingOut)
{
    CToLogger logger;
    CToFileRdr rdr;
    const fs::path folder = tmp.Dir() / "DataA";
    logger.m_logInf.m_folderA = folder.string();
    logger.m_freeSpace = [](const std::string&) { return 100.0; };
    // Noon on 5 March 2024 UTC, in system time, names the day's folder.
    const ScopedEnv utc("TZ", "UTC");
    tzset();
    const double noon = 1709640000.0 - Sys::kUnixTo1980;
    logger.m_clock = [noon] { return noon; };
    const fs::path day = folder / "LD20240305";
    const auto blockDay = [&] {
        fs::remove_all(day);
        fs::create_directories(folder);
        std::ofstream(day) << "";
    };
    const auto unblockDay = [&] { fs::remove(day); };
    CTgtImg img;
    logtest::FillImg(img, 3, 8, 8);
    img.m_tgtRec.m_tm = noon;
    const auto image = [&] { logger.OnDataMsg(ORUMSG_IMAGE, &img); };

    blockDay();
    rdr.m_recording = 1;
    rdr.OnRec();
    ASSERT_EQ(logger.m_logInf.m_logging, 1);
    image();
    EXPECT_EQ(logger.m_logInf.m_mainStatus, CToLogger::DEST_FAILED);
    EXPECT_EQ(rdr.m_recording, 0) << "nothing is recorded";
    logger.OnPoll(1.0);
    EXPECT_EQ(rdr.m_recording, 0);
    unblockDay();
    logger.OnPoll(2.0);
    image();
    EXPECT_EQ(logger.m_logInf.m_mainStatus, CToLogger::DEST_ON);
    EXPECT_EQ(rdr.m_recording, 1) << "lit again as a file takes the recording";

    // Out again, and clicked while the folder is still blocked.
    logger.OnInfoMsg(ORUMSG_LINK_LOST, nullptr);
    blockDay();
    image();
    ASSERT_EQ(rdr.m_recording, 0);
    fs::remove_all(folder);
    std::ofstream(folder) << "";
    rdr.m_recording = 1;
    rdr.OnRec();
    EXPECT_EQ(logger.m_logInf.m_logging, 0);
    EXPECT_EQ(rdr.m_recording, 0);
    ASSERT_NE(Oru::msgBox, nullptr);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "Logging could not be started. ");
    EXPECT_EQ(Oru::msgBox->m_lines[1], "Primary logging directory " + folder.string() + " cannot be made.");

    // Shown out while it waits: a replay loaded then ends it.
    fs::remove(folder);
    rdr.m_recording = 1;
    rdr.OnRec();
    blockDay();
    image();
    ASSERT_EQ(rdr.m_recording, 0);
    rdr.LoadFiles({Record(tmp.Dir() / "run.ecd", 1000.0, 2)});
    EXPECT_EQ(logger.m_logInf.m_logging, 0) << "the recording waiting to go on ended with the replay";
}

// An automatic start (the sonar task going online with auto-logging on) that the logger refuses is said
// as a refused Record click is, whichever of the two hears the message first, and the Record button shows
// no recording; a start that goes ahead says nothing.
TEST_F(ToFileRdrTest, AnAutomaticStartTheLoggerRefusesSaysWhy)
{
    struct Case {
        bool loggerFirst;
        double freeGB;
        const char* secondLine; // null: no message
    };
    for (const Case& c :
         {Case{true, 0.0, "Disk space low (0MB free) on /proc/lumaro_no_folder"},
          Case{false, 0.0, "Disk space low (0MB free) on /proc/lumaro_no_folder"}, Case{false, 100.0, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "logger first " << c.loggerFirst << ", " << c.freeGB << " GB");
        std::optional<CToLogger> logger;
        if (c.loggerFirst)
            logger.emplace();
        CToFileRdr rdr;
        if (!c.loggerFirst)
            logger.emplace();
        const std::string folder = c.freeGB > 0.0 ? (tmp.Dir() / "DataA").string() : "/proc/lumaro_no_folder";
        logger->m_logInf.m_folderA = folder;
        logger->m_freeSpace = [&c](const std::string&) { return c.freeGB; };
        rdr.m_rootA = folder;
        if (Oru::msgBox)
            for (std::string& line : Oru::msgBox->m_lines)
                line.clear();
        logtest::AlarmTap alarms;
        COruWnd::InfoMsg(ORUMSG_AUTO_LOG, COruWnd::IntPayload(1));
        rdr.OnPoll(0.0);
        rdr.OnPoll(1.0);
        EXPECT_EQ(logger->m_logInf.m_logging, c.secondLine ? 0 : 1);
        EXPECT_EQ(rdr.m_recording, logger->m_logInf.m_logging) << "the Record button shows what the logger does";
        // Nobody clicked: the refusal stays on the alarm console (and its log) as well, said once.
        EXPECT_EQ(alarms.Count(AppAlarm::kLogRefused), c.secondLine ? 1 : 0);
        if (c.secondLine) {
            EXPECT_EQ(alarms.Last(), std::string("Automatic recording could not be started: ") + c.secondLine);
            ASSERT_NE(Oru::msgBox, nullptr);
            EXPECT_EQ(Oru::msgBox->m_lines[0], "Logging could not be started. ");
            EXPECT_EQ(Oru::msgBox->m_lines[1], c.secondLine);
        } else if (Oru::msgBox) {
            EXPECT_EQ(Oru::msgBox->m_lines[0], "");
        }
        COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    }
}

// On a full disk (a small tmpfs in a mount namespace of its own) Record says how much room there is, once:
// the logger and the tool then stay quiet through polls and triggers while nothing records.
TEST_F(ToFileRdrTest, RecordOnAFullDiskSaysTheFreeSpaceOnce)
{
    if (!privatemounts::InPrivateMounts())
        return privatemounts::RerunInPrivateMounts();
    const std::string data = (tmp.Dir() / "data").string();
    const privatemounts::FullDisk full(data);
    CToLogger logger;
    CToFileRdr rdr;
    std::string folder = data;
    COruWnd::InfoMsg(ORUMSG_DATA_DIR, &folder);
    ASSERT_EQ(logger.m_logInf.m_folderA, data + "/DataA");
    rdr.m_recording = 1;
    rdr.OnRec();
    EXPECT_EQ(rdr.m_recording, 0);
    ASSERT_NE(Oru::msgBox, nullptr);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "Logging could not be started. ");
    EXPECT_EQ(Oru::msgBox->m_lines[1], "Disk space low (0MB free) on " + data + "/DataA");
    for (std::string& line : Oru::msgBox->m_lines)
        line.clear();
    for (int second = 1; second <= 5; ++second) {
        logger.OnPoll(second);
        rdr.OnPoll(second);
        rdr.OnTrigger(second, 0.05);
    }
    EXPECT_EQ(Oru::msgBox->m_lines[0], "") << "said once";
}

// Two heads' images are filed as they completed, so the file's times step back by hundredths between heads:
// each head is judged against its own last image, and only the replay's first image and a head's return after
// a silence of over a second reset the receivers.
TEST_F(ToFileRdrTest, InterleavedHeadsResetTheReceiversOnlyAtTheStartAndAfterAHeadsSilence)
{
    ReplayTask task(1);
    task.NPings = 2;
    // The first two images in time order (a head's first image is judged against the image before it of
    // any head); then each of head 1's images is filed before head 2's earlier one.
    std::vector<std::pair<int, double>> images = {{1, 1000.0}, {2, 1000.01}};
    for (int i = 1; i < 20; ++i) {
        images.push_back({1, 1000.0 + 0.2 * i + 0.03});
        // Head 2 is silent for two seconds in the middle of the file.
        if (i < 5 || i >= 15)
            images.push_back({2, 1000.0 + 0.2 * i});
    }
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({RecordSlots(tmp.Dir() / "two.ecd", images)});
    WaitLoaded(rdr, unsigned(images.size()));
    Ear ear;
    // Up to the last image: the end of the replay shows it once more, which is no continuation.
    for (int i = 0; i < 2000 && ear.images.size() < images.size(); ++i)
        rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(ear.images.size(), images.size());
    EXPECT_EQ(ear.Count(ORUMSG_REPLAY_RESTART), 2) << "the first image, and head 2 back after two seconds";
}

// A head lost while recording: once the replay is past the time a live head counts as lost, its fan says
// "No Data" instead of holding its last picture; when its images come again the fan shows them.
TEST_F(ToFileRdrTest, AHeadSilentInTheRecordingIsNoDataOnItsFan)
{
    ReplayTask task(1);
    task.NPings = 2;
    std::vector<std::pair<int, double>> images;
    for (int i = 0; i < 100; ++i) {
        images.push_back({1, 1000.0 + 0.2 * i});
        // Head 2 is silent from 4 s to 14 s.
        if (i < 20 || i >= 70)
            images.push_back({2, 1000.0 + 0.2 * i + 0.01});
    }
    StatusLine line(task);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({RecordSlots(tmp.Dir() / "lost.ecd", images)});
    WaitLoaded(rdr, unsigned(images.size()));
    // Plays in steps of one trigger; the view polls as the main loop does, once a second of play.
    auto playUntil = [&](double t) {
        for (int i = 0; i < 4000 && rdr.m_playInf.m_play; ++i) {
            const CTgtImg* img = task.m_pings[0].m_pCurImg;
            if (img && img->m_tgtRec.m_tm >= t)
                break;
            rdr.OnTrigger(0.0, 0.05);
        }
        line.m_view.OnPoll(t);
    };
    struct Moment {
        double t;
        bool stale;
    };
    for (const Moment& m : {Moment{1002.0, false}, Moment{1005.0, false}, Moment{1008.0, true}, Moment{1013.5, true},
                            Moment{1015.0, false}}) {
        playUntil(m.t);
        EXPECT_EQ(line.m_view.m_stale[1], m.stale) << m.t;
        EXPECT_FALSE(line.m_view.m_stale[0]) << m.t;
    }
    // The frame slider taken back to the start: head 2's later picture is no lost head.
    rdr.m_playInf.m_dataPos = 2;
    rdr.OnRecordChange();
    line.m_view.OnPoll(1016.0);
    EXPECT_FALSE(line.m_view.m_stale[0]);
    EXPECT_FALSE(line.m_view.m_stale[1]);
}

// "Persist - Accumulate" after a jump back to before a head's first image: its running images start afresh
// from the images played after the jump, nothing of those from later in the file blended in.
TEST_F(ToFileRdrTest, AJumpBackBeforeAHeadsFirstImageStartsItsPersistMinusAccumulateAfresh)
{
    ReplayTask task(1);
    task.NPings = 2;
    task.AccImg = 3;
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    // Images of heads 1 and 2 in turn: head 2's first is record 2, its second record 4.
    rdr.LoadFiles({Record(tmp.Dir() / "two.ecd", 1000.0, 8, 1, 2)});
    WaitLoaded(rdr, 8);
    PlayOut(rdr);
    ASSERT_NE(task.m_pings[1].m_pAccImg, nullptr) << "the whole file played into head 2's running images";

    for (int rec = 1; rec <= 4; ++rec) {
        rdr.m_playInf.m_dataPos = rec;
        rdr.OnRecordChange();
    }
    // Its second image starts both running images from itself: the picture is that image less its own
    // weighted share.
    const CTgtImg* shown = task.m_pings[1].m_pCurImg;
    ASSERT_NE(shown, nullptr);
    const int pixel = RecordedPixel(3);
    EXPECT_EQ(int(shown->m_pData[0]), int(pixel - pixel * task.SctVal));
}

// A head lost while recording ends the file (the next begins without it): a replay started at a later file of the
// recording finds the head's last picture in the files before it and says "No Data" on its fan once it is past
// that picture by the time a head counts as lost, as a replay from the first file does, until the head is back.
// A file of another recording before it (a break in the times) lends it nothing: the fan stays empty, as at a
// recording's start.
TEST_F(ToFileRdrTest, AReplayStartedAtALaterFileSaysNoDataForAHeadLostBeforeIt)
{
    using Images = std::vector<std::pair<int, double>>;
    constexpr double kNever = 1e9;
    // Head 1 from t0 to end; head 2 beside it up to its last picture at lost and again from back on.
    const auto heads = [](double t0, double lost, double back, double end) {
        Images images;
        for (double t = t0; t < end; t += 0.2) {
            images.push_back({1, t});
            if (t <= lost || t >= back)
                images.push_back({2, t + 0.01});
        }
        return images;
    };
    enum Fan { kEmpty, kPicture, kNoData };
    struct Case {
        const char* name;
        std::vector<Images> files; // the recording's files in playing order; the replay starts at the last
        Fan fan[3];                // head 2's fan at 1005.4, 1007.0 and 1011.0
    };
    const Images lostAt3 = heads(1000.0, 1003.5, kNever, 1005.0);
    const Case cases[] = {
        {"lost in the file before", {lostAt3, heads(1005.2, 0.0, kNever, 1012.0)}, {kPicture, kNoData, kNoData}},
        {"lost two files back",
         {lostAt3, heads(1005.2, 0.0, kNever, 1006.0), heads(1006.2, 0.0, kNever, 1012.0)},
         {kPicture, kNoData, kNoData}},
        {"back later in the file", {lostAt3, heads(1005.2, 0.0, 1010.0, 1012.0)}, {kPicture, kNoData, kPicture}},
        {"another recording before it",
         {heads(-2600.0, -2597.0, kNever, -2595.0), heads(1005.2, 0.0, 1010.0, 1012.0)},
         {kEmpty, kEmpty, kPicture}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = tmp.Dir() / c.name / "LD20240305";
        fs::create_directories(folder);
        std::string start;
        for (size_t f = 0; f < c.files.size(); ++f)
            start = RecordSlots(folder / ("14223" + std::to_string(f) + "_IMG.ecd"), c.files[f]);
        ReplayTask task(1);
        task.NPings = 2;
        StatusLine line(task);
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        rdr.LoadFiles({start});
        WaitLoaded(rdr, unsigned(c.files.back().size()));
        // Paused until the files before it have been read, so the moments below do not hang on the machine.
        rdr.m_playInf.m_play = 0;
        rdr.OnPlay();
        for (int i = 0; i < 2000 && (rdr.LookingBack() || rdr.m_awaitedLoad); ++i) {
            rdr.OnTrigger(0.0, 0.05);
            Sys::SleepMs(5);
        }
        ASSERT_FALSE(rdr.LookingBack());
        rdr.m_playInf.m_play = 1;
        rdr.OnPlay();
        const double moments[] = {1005.4, 1007.0, 1011.0};
        for (int m = 0; m < 3; ++m) {
            for (int i = 0; i < 4000 && rdr.m_playInf.m_play; ++i) {
                const CTgtImg* img = task.m_pings[0].m_pCurImg;
                if (img && img->m_tgtRec.m_tm >= moments[m])
                    break;
                rdr.OnTrigger(0.0, 0.05);
            }
            line.m_view.OnPoll(moments[m]);
            const Fan fan = line.m_view.m_stale[1] ? kNoData : task.m_pings[1].m_pCurImg ? kPicture : kEmpty;
            EXPECT_EQ(fan, c.fan[m]) << moments[m];
            EXPECT_FALSE(line.m_view.m_stale[0]) << moments[m];
        }
        EXPECT_EQ(task.NPings, 2) << "the recording's two heads are no one-head file";
    }
}

// A file before the replay's first that is no recording is read only for its heads, which it does not have: the
// operator, who did not load it, hears nothing of it.
TEST_F(ToFileRdrTest, AFileBeforeTheFirstThatIsNoRecordingIsPassedOverInSilence)
{
    const fs::path folder = tmp.Dir() / "LD20240305";
    fs::create_directories(folder);
    std::ofstream(folder / "142230_IMG.ecd") << "not a recording";
    std::vector<std::pair<int, double>> images;
    for (int i = 0; i < 30; ++i) {
        images.push_back({1, 1000.0 + 0.2 * i});
        if (i >= 20) // head 2 only after four seconds: the files before are looked at
            images.push_back({2, 1000.01 + 0.2 * i});
    }
    const std::string start = RecordSlots(folder / "142231_IMG.ecd", images);
    std::vector<Oru::Report> alarms;
    Oru::ReportHook prev = Oru::SetReportHook([&](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Alarm)
            alarms.push_back(r);
    });
    ReplayTask task(1);
    task.NPings = 2;
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({start});
    WaitLoaded(rdr, unsigned(images.size()));
    bool lookedBack = false;
    for (int i = 0; i < 2000 && (rdr.LookingBack() || rdr.m_awaitedLoad); ++i) {
        rdr.OnTrigger(0.0, 0.05);
        lookedBack = lookedBack || rdr.LookingBack();
        Sys::SleepMs(5);
    }
    Oru::SetReportHook(prev);
    EXPECT_TRUE(lookedBack);
    for (const Oru::Report& r : alarms)
        ADD_FAILURE() << r.code << ": " << r.text;
}

TEST_F(ToFileRdrTest, ClosingStopsALoadAndWaitsForItsWorker)
{
    const std::string file = Record(tmp.Dir() / "long.ecd", 1000.0, 9000);
    for (int delayMs : {0, 2}) {
        CToFileRdr rdr;
        rdr.LoadFiles({file});
        for (int i = 0; i < 1000 && !rdr.m_ldr.m_loading.Get(); ++i)
            Sys::SleepMs(1);
        Sys::SleepMs(delayMs);
        COruWnd::InfoMsg(ORUMSG_CLOSING, nullptr);
        EXPECT_EQ(rdr.m_ldr.m_loading.Get(), 0) << delayMs;
        EXPECT_EQ(rdr.m_playInf.m_play, 0) << delayMs;
        rdr.FlushPreBuffer();
        EXPECT_LT(rdr.GetSize(), 9000u) << "the load stopped before its end";
    }
}

TEST_F(ToFileRdrTest, APausedReplayRedrawsItsPictureOnceWhenTheGainAssistChanges)
{
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({Record(tmp.Dir() / "pause.ecd", 1000.0, 6)});
    WaitLoaded(rdr, 6);
    for (int i = 0; i < 8; ++i)
        rdr.OnTrigger(0.0, 0.05);
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    ASSERT_EQ(rdr.State(), kPlayerStopped);
    Ear ear;
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_TRUE(ear.images.empty()) << "nothing changed";
    task.m_ping.GainAssist = task.m_ping.GainAssist ? 0 : 1;
    rdr.OnTrigger(0.0, 0.05);
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(ear.images.size(), 1u);
    EXPECT_EQ(task.Slot(1)->m_pCurImg->Ping()->GainAssist, task.m_ping.GainAssist);
    // Live operation draws its own pictures.
    task.m_ping.GainAssist = task.m_ping.GainAssist ? 0 : 1;
    rdr.m_online = 1;
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(ear.images.size(), 1u);
}

// The operator's gain while replaying, in the task's gain mode: a load clears it, so a recording plays at
// its recorded gains; once set, the task keeps it and every image shown, skipped sonars' images too, is
// drawn at it.
TEST_F(ToFileRdrTest, TheOperatorsGainOverridesTheRecordedOneUntilTheNextLoad)
{
    struct ModeCase {
        const char* name;
        uint16_t mode;
        int16_t CPing::*override;
        int16_t CPing::*gain;
    };
    const ModeCase cases[] = {{"percent", 0, &CPing::Aux8, &CPing::PercentGain},
                              {"percent (second kind)", 2, &CPing::Aux8, &CPing::PercentGain},
                              {"dB", 1, &CPing::Aux9, &CPing::bfGain}};
    // Hears the gain fields of every image shown.
    struct GainEar : COruWnd {
        explicit GainEar(int16_t CPing::*f) : field(f) { s_dataRx.AddTail(this); }
        ~GainEar() override { Unlink(); }
        void OnDataMsg(int id, void* p) override
        {
            if (id == ORUMSG_IMAGE)
                seen.push_back(static_cast<CTgtImg*>(p)->Ping()->*field);
        }
        int16_t CPing::*field;
        std::vector<int16_t> seen;
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayTask task(1);
        task.NPings = 2;
        task.m_ping.GainMode = c.mode;
        task.m_ping.*c.override = 40; // left from an earlier replay
        task.m_ping.*c.gain = 40;
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        const std::string file = Record(tmp.Dir() / (std::string("gain") + c.name + ".ecd"), 1000.0, 40, 1, 2);
        rdr.LoadFiles({file});
        EXPECT_EQ(task.m_ping.Aux8, -1);
        EXPECT_EQ(task.m_ping.Aux9, -1);
        WaitLoaded(rdr, 40);
        const int16_t recorded = rdr.GetAt(0)->Ping()->*c.gain;
        for (int i = 0; i < 10; ++i)
            rdr.OnTrigger(0.0, 0.05);
        EXPECT_EQ(task.m_ping.*c.gain, recorded) << "no override: the task shows the recorded gain";

        // The operator's gain; at five times the speed several records pass per trigger, so images of
        // the other sonar are fed as skipped ones.
        task.m_ping.*c.gain = task.m_ping.*c.override = 55;
        rdr.m_playInf.m_speed = 500;
        GainEar ear(c.override);
        PlayOut(rdr);
        ASSERT_GT(ear.seen.size(), 4u);
        EXPECT_EQ(ear.seen, std::vector<int16_t>(ear.seen.size(), 55));
        EXPECT_EQ(task.m_ping.*c.gain, 55) << "the task keeps the operator's gain";

        // A new load plays at the recorded gains again.
        rdr.LoadFiles({file});
        EXPECT_EQ(task.m_ping.*c.override, -1);
        WaitLoaded(rdr, 40);
        rdr.m_playInf.m_speed = 100;
        rdr.OnTrigger(0.0, 0.05);
        rdr.OnTrigger(0.0, 0.05);
        EXPECT_EQ(task.m_ping.*c.gain, recorded);
    }
}

// While paused, an override the operator sets redraws every slot's picture once at it; taking it away
// (a negative value) redraws nothing, the picture stays at the last one.
TEST_F(ToFileRdrTest, APausedReplayRedrawsItsPicturesOnceAtANewGainOverride)
{
    ReplayTask task(1);
    task.NPings = 2;
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    rdr.LoadFiles({Record(tmp.Dir() / "pausegain.ecd", 1000.0, 8, 1, 2)});
    WaitLoaded(rdr, 8);
    for (int i = 0; i < 10; ++i)
        rdr.OnTrigger(0.0, 0.05);
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    ASSERT_EQ(rdr.State(), kPlayerStopped);
    Ear ear;
    task.m_ping.Aux8 = 60;
    rdr.OnTrigger(0.0, 0.05);
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(ear.images.size(), 2u) << "one redraw per slot";
    for (int slot : {1, 2})
        EXPECT_EQ(task.Slot(slot)->m_pCurImg->Ping()->Aux8, 60) << slot;
    task.m_ping.Aux8 = -1;
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(ear.images.size(), 2u);
    EXPECT_EQ(task.Slot(1)->m_pCurImg->Ping()->Aux8, 60);
}

// A task that drops image data, or hands its post-processed picture back in the record, writes into
// the record it is given, as it may live; the loaded file keeps its pixels: a second task of the same
// id and the next pass see the recorded pictures.
TEST_F(ToFileRdrTest, ATaskWritingIntoItsRecordsLeavesTheLoadedRecordsWhole)
{
    struct Case {
        const char* what;
        int32_t getImgData, usePP, accImg;
        int firstPixel; // of the writing task's picture after the last image
    };
    // Accumulating at 0.5: ((40 + 60) / 2 + 80) / 2 = 65, then (65 + 100) / 2.
    const Case cases[] = {{"drops image data", 0, 0, 0, 0}, {"hands back accumulated pixels", 1, 1, 1, 82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayTask writing(1), keeping(1);
        writing.GetImgData = c.getImgData;
        writing.UsePP = c.usePP;
        writing.AccImg = c.accImg;
        CToFileRdr rdr;
        rdr.SetOption("Task", writing.COruWnd::m_name);
        rdr.LoadFiles({Record(tmp.Dir() / "write.ecd", 1000.0, 4)});
        WaitLoaded(rdr, 4);
        PlayOut(rdr);
        const auto firstPixel = [](CTask& t) { return int(t.Slot(1)->m_pCurImg->m_pData[0]); };
        ASSERT_NE(writing.Slot(1)->m_pCurImg, nullptr);
        ASSERT_NE(keeping.Slot(1)->m_pCurImg, nullptr);
        EXPECT_NEAR(firstPixel(writing), c.firstPixel, 1);
        EXPECT_EQ(firstPixel(keeping), RecordedPixel(3)) << "the task after it got a written record";
        for (unsigned i = 0; i < rdr.GetSize(); ++i)
            EXPECT_EQ(int(rdr.GetAt(i)->m_pData[0]), RecordedPixel(int(i))) << "loaded record " << i;
    }
}

TEST_F(ToFileRdrTest, EachTriggerSharesTheTasksTextAndStatusWithOtherProcessesWhileSharingIsOn)
{
    ShareData_SetSegment("/lumaro_rdr_test_" + std::to_string(getpid()));
    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    task.m_shareText = "Range 30 m";
    task.m_shareList = {"T1 tracked", "T2 lost"};
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(sharedatatest::ReadInChild(), "-") << "sharing is off";
    task.m_share = 1;
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(sharedatatest::ReadInChild(), "Range 30 m| T1 tracked T2 lost");
    // An empty list leaves the last status line; the text follows the task.
    task.m_shareText = "Range 50 m";
    task.m_shareList.clear();
    rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(sharedatatest::ReadInChild(), "Range 50 m| T1 tracked T2 lost");
    ShareData_Remove();
    ShareData_SetSegment(ShareData::kDefaultSegment);
}

TEST_F(ToFileRdrTest, PlayWithNothingLoadedLoadsTheFileTheSettingsNamed)
{
    const std::string file = Record(tmp.Dir() / "named.ecd", 1000.0, 5);
    for (const std::string& named : {std::string("No File"), file}) {
        CToFileRdr rdr;
        rdr.m_playInf.m_file = named;
        Ear ear;
        rdr.m_playInf.m_play = 1;
        rdr.OnPlay();
        EXPECT_EQ(ear.Count(ORUMSG_REPLAY_PLAYING), 1) << named;
        if (named == file) {
            WaitLoaded(rdr, 5);
            EXPECT_EQ(rdr.m_playInf.m_loaded, 1);
        } else {
            EXPECT_EQ(rdr.m_playInf.m_loaded, 0);
            EXPECT_EQ(ear.Count(ORUMSG_REPLAY_RESTART), 0);
        }
    }
}

// A load whose worker has started but not begun (held here before it takes the counters) is a load
// under way: a second Play must not start another one into the same lists.
TEST_F(ToFileRdrTest, PlayWhileALoadWaitsToBeginStartsNoSecondLoad)
{
    class HeldRdr : public CToFileRdr {
    public:
        void LdrResetCounters() override
        {
            ++resets;
            std::unique_lock<std::mutex> l(m_mx);
            m_cv.wait(l, [this] { return m_open; });
            CToFileRdr::LdrResetCounters();
        }
        void Open()
        {
            {
                std::lock_guard<std::mutex> l(m_mx);
                m_open = true;
            }
            m_cv.notify_all();
        }
        std::atomic<int> resets{0};

    private:
        std::mutex m_mx;
        std::condition_variable m_cv;
        bool m_open = false;
    };
    const std::string file = Record(tmp.Dir() / "held.ecd", 1000.0, 5);
    HeldRdr rdr;
    rdr.m_playInf.m_file = file;
    rdr.m_playInf.m_play = 1;
    rdr.OnPlay();
    for (int i = 0; i < 1000 && rdr.resets.load() == 0; ++i)
        Sys::SleepMs(2);
    EXPECT_EQ(rdr.resets.load(), 1);
    EXPECT_EQ(rdr.m_ldr.m_loading.Get(), 0) << "the worker had begun: the test shows nothing";
    rdr.OnPlay();
    EXPECT_EQ(rdr.State(), kPlayerPlaying);
    rdr.Open();
    rdr.m_ldr.Join();
    rdr.FlushPreBuffer();
    EXPECT_EQ(rdr.resets.load(), 1) << "a second load was started";
    EXPECT_EQ(rdr.GetSize(), 5u) << "the file was fed more than once";
    PlayOut(rdr);
    EXPECT_EQ(rdr.Rec(), 5);
}

// Space in a view broadcasts a freeze. While the sonars are live it pauses that view alone: the tool
// loads nothing, starts no replay and leaves the task free to identify its heads. Offline, a pause
// with nothing loaded loads nothing either; only a play loads the file the settings named.
TEST_F(ToFileRdrTest, AFreezeStartsNoReplayWhileOnlineAndAPauseNeverLoads)
{
    ReplayTask task(1);
    const std::string file = Record(tmp.Dir() / "last.ecd", 1000.0, 5);
    struct Case {
        int online;
        int freeze;
        int loads;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{1, 0, 0}, Case{0, 0, 0}, Case{0, 1, 1}}) {
        CToFileRdr rdr;
        rdr.SetOption("Task", task.COruWnd::m_name);
        rdr.m_playInf.m_file = file;
        if (c.online)
            COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        task.m_replay = 0;
        COruWnd::InfoMsg(ORUMSG_FREEZE, COruWnd::IntPayload(c.freeze));
        const std::string what = "online " + std::to_string(c.online) + ", freeze " + std::to_string(c.freeze);
        EXPECT_EQ(rdr.m_playInf.m_loaded, c.loads) << what;
        // Counted when the worker is started: a small file may be read whole before the next line.
        EXPECT_EQ(rdr.m_ldr.Started(), uint64_t(c.loads)) << what;
        if (c.online) {
            EXPECT_EQ(task.m_replay, 0) << what;
            EXPECT_EQ(rdr.State(), kPlayerOnline) << what;
        }
        if (c.loads)
            WaitLoaded(rdr, 5);
        rdr.m_ldr.Join();
        EXPECT_EQ(rdr.GetSize(), c.loads ? 5u : 0u) << what;
    }
}

// A recording whose third image record lies about its line count replays every other image, and the
// alarm console says a damaged record was skipped in it.
TEST_F(ToFileRdrTest, ARecordThatLiesAboutItsLinesCostsOnlyItsImage)
{
    const fs::path path = tmp.Dir() / "lying.ecd";
    Record(path, 1000.0, 12);
    logtest::Bytes bytes = logtest::ReadAll(path.string());
    // Where each image record starts (type and tag words), and where its line count lies: after its
    // target record, content flags and bytes per pixel.
    const uint8_t start[] = {ECD_TGTIMG, 0, ECD_TGTIMG_TAG & 0xFF, ECD_TGTIMG_TAG >> 8};
    std::vector<size_t> records;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), start, start + 4)) != bytes.end(); ++at)
        records.push_back(size_t(at - bytes.begin()));
    ASSERT_EQ(records.size(), 12u);
    CTgtRec rec;
    logtest::Bytes recBytes;
    {
        CArchive ar(recBytes, CArchive::store);
        rec.Serialize(ar);
    }
    const size_t lines = records[2] + 4 + recBytes.size() + 5;
    ASSERT_EQ(bytes[lines], 16) << "the line count the recording wrote";
    bytes[lines] = 200;
    logtest::WriteAll(path.string(), bytes);

    ReplayTask task(1);
    CToFileRdr rdr;
    rdr.SetOption("Task", task.COruWnd::m_name);
    Ear ear;
    logtest::AlarmTap alarms;
    rdr.LoadFiles({path.string()});
    WaitLoaded(rdr, 11);
    PlayOut(rdr);
    std::vector<double> want = Times(1000.0, 12);
    want.erase(want.begin() + 2);
    EXPECT_EQ(ear.images, want);
    ASSERT_EQ(alarms.got.size(), 1u);
    EXPECT_NE(alarms.Last().find(path.string() + ", cause = 1 damaged record skipped"), std::string::npos)
        << alarms.Last();
}

// A log kept from an earlier build replays image for image as a plain reading of it finds them.
TEST_F(ToFileRdrTest, AStoredLogReplaysEveryImageAReadingFinds)
{
    const char* src = std::getenv("LUMARO_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const std::string file = std::string(src) + "/fuzz/corpus/log_reader/packed.ecd";
    logtest::Collect read;
    logtest::ReadFile(file, read);
    ASSERT_FALSE(read.imgs.empty());
    ReplayTask task(read.imgs.front()->m_tgtRec.m_taskId);
    CToFileRdr rdr;
    Ear ear;
    rdr.LoadFiles({file});
    WaitLoaded(rdr, static_cast<unsigned>(read.imgs.size()));
    PlayOut(rdr);
    std::vector<double> want;
    for (const CTgtImg* img : read.imgs)
        want.push_back(img->m_tgtRec.m_tm);
    EXPECT_EQ(ear.images, want);
    ASSERT_EQ(rdr.GetSize(), read.imgs.size());
    for (unsigned i = 0; i < rdr.GetSize(); ++i) {
        const CTgtImg& got = *rdr.GetAt(i);
        ASSERT_EQ(got.m_nDataSize, read.imgs[i]->m_nDataSize) << i;
        EXPECT_TRUE(std::equal(got.m_pData, got.m_pData + got.m_nDataSize, read.imgs[i]->m_pData)) << i;
    }
}

// The tool makes its loader's window, which shows while a file loads; its Cancel ends the load before
// the next record. The load is held inside its first hand-over until the click has been made.
TEST_F(ToFileRdrTest, TheLoaderWindowShowsDuringALoadAndItsCancelEndsIt)
{
    class HeldRdr : public CToFileRdr {
    public:
        bool LdrTakeImage(CTgtImg* img) override
        {
            if (++taken == 1) {
                held = true;
                std::unique_lock<std::mutex> l(m_mx);
                m_cv.wait(l, [this] { return m_open; });
            }
            return CToFileRdr::LdrTakeImage(img);
        }
        void Open()
        {
            {
                std::lock_guard<std::mutex> l(m_mx);
                m_open = true;
            }
            m_cv.notify_all();
        }
        std::atomic<int> taken{0};
        std::atomic<bool> held{false};

    private:
        std::mutex m_mx;
        std::condition_variable m_cv;
        bool m_open = false;
    };
    // The loader's thread shows the window through a posted job: wait for it by the clock, generously,
    // since a pump with nothing to deliver returns at once.
    auto pumpUntil = [](const std::function<bool()>& done) {
        const double give = Sys::MonotonicSeconds() + 60.0;
        while (!done() && Sys::MonotonicSeconds() < give)
            Gui::App::WaitEvents(10);
        return done();
    };
    const std::string big = Record(tmp.Dir() / "big.ecd", 1000.0, 3000);
    HeldRdr rdr;
    ASSERT_NE(rdr.m_ldr.GetSafeHwnd(), nullptr) << "the tool made no loader window";
    EXPECT_FALSE(rdr.m_ldr.IsWindowVisible());
    CECtrl* cancel = nullptr;
    for (CECtrl* c : rdr.m_ldr.ctrls)
        if (c->m_text == "Cancel")
            cancel = c;
    ASSERT_NE(cancel, nullptr);
    rdr.LoadFiles({big});
    EXPECT_TRUE(pumpUntil([&] { return rdr.held.load() && rdr.m_ldr.IsWindowVisible(); }));
    Gui::Synth::MouseMove(cancel, CPoint(5, 5));
    Gui::Synth::MouseMove(cancel, CPoint(5, 5));
    Gui::Synth::Click(cancel, CPoint(5, 5));
    EXPECT_EQ(rdr.m_ldr.m_cancel.Get(), 1);
    rdr.Open();
    rdr.m_ldr.Join();
    rdr.FlushPreBuffer();
    EXPECT_EQ(rdr.GetSize(), 1u) << "the load read on past the cancel";
    EXPECT_TRUE(pumpUntil([&] { return !rdr.m_ldr.IsWindowVisible(); }));
}

// ---------------------------------------------------------------- player bars

bool Enabled(const CECtrl* c)
{
    return (c->m_flags & ECF_ENABLED) != 0;
}
bool Shown(const CECtrl* c)
{
    return (c->m_flags & ECF_SHOWN) != 0;
}

CECtrl* ByTip(const COruWnd& host, const std::string& tip)
{
    for (CECtrl* c : host.ctrls)
        if (c->m_tip == tip)
            return c;
    return nullptr;
}

TEST_F(ToFileRdrTest, TheFullBarSwitchesItsControlsWithThePlayerState)
{
    Oru::oruOnline = 1;
    CToFileRdr rdr;
    COruWnd host;
    rdr.AddPlayerCtrls(&host);
    const std::vector<std::string> tips = {"Play/Pause",     "Stop",         "Repeat",        "Load",
                                           "Capture Screen", "Record Video", "Record Number", "Playback Speed"};
    // Per state: enabled (E), disabled (d) or hidden (h), in the order of tips.
    const std::vector<std::pair<int, std::string>> table = {
        {kPlayerOffline, "dddEEdhh"}, {kPlayerOnline, "ddddEEhh"}, {kPlayerStopped, "EEEEEEEE"},
        {kPlayerPlaying, "EEEdEEEE"}, {kPlayerVideo, "dddddEdh"},
    };
    for (const auto& [state, want] : table) {
        rdr.SetState(state);
        for (size_t i = 0; i < tips.size(); ++i) {
            const CECtrl* c = ByTip(host, tips[i]);
            ASSERT_NE(c, nullptr) << tips[i];
            const char got = !Shown(c) ? 'h' : Enabled(c) ? 'E' : 'd';
            EXPECT_EQ(got, want[i]) << "state " << state << ": " << tips[i];
        }
    }
    // Our bitmaps load at the control's size: four cells for checks, three for push buttons.
    const std::vector<std::pair<std::string, int>> cells = {
        {"Online/Offline", 4 * 120}, {"Record", 4 * 40}, {"Play/Pause", 4 * 40},     {"Stop", 3 * 40},
        {"Repeat", 4 * 40},          {"Load", 3 * 40},   {"Capture Screen", 3 * 40}, {"Record Video", 4 * 40},
    };
    for (const auto& [tip, width] : cells) {
        const CECtrl* c = ByTip(host, tip);
        ASSERT_NE(c, nullptr) << tip;
        EXPECT_TRUE(c->m_bmpLoaded) << tip;
        EXPECT_EQ(c->m_bmpW, width) << tip;
        EXPECT_EQ(c->m_bmpH, 40) << tip;
    }
    // Online and Record belong to no set: usable in every state.
    EXPECT_TRUE(Enabled(ByTip(host, "Online/Offline")));
    EXPECT_TRUE(Enabled(ByTip(host, "Record")));
}

TEST_F(ToFileRdrTest, WithoutLiveOperationTheFullBarHasNoOnlineControlAndStartsFurtherLeft)
{
    int recordX[2] = {};
    for (int online : {1, 0}) {
        Oru::oruOnline = online;
        CToFileRdr rdr;
        COruWnd host;
        rdr.AddPlayerCtrls(&host);
        EXPECT_EQ(ByTip(host, "Online/Offline") != nullptr, online == 1);
        recordX[online] = ByTip(host, "Record")->m_rect.left;
    }
    // The 120-pixel control, its 10-pixel gap and the catalogue's own spacing.
    EXPECT_EQ(recordX[1] - recordX[0], 120 + 10 + 2);
}

// The full bar shares a sonar view with the view's own panel: at the 600 x 400 design size, in each
// mode that has the bar, none of its controls lies on another control, of the bar or of the panel.
TEST_F(ToFileRdrTest, TheFullBarLeavesTheViewsPanelClearAtTheDesignSize)
{
    const OruMode savedMode = Oru::oruMode;
    Oru::oruOnline = 1;
    auto name = [](const CECtrl* c) { return !c->m_tip.empty() ? c->m_tip : c->m_text; };
    for (OruMode mode : {OruMode::kImaging, OruMode::kProfiling}) {
        Oru::oruMode = mode;
        // A task keeps the screen controls of the views made on it: one task per view.
        ReplayTask task(1);
        CTskWnd view;
        view.ParseOptions("Task=" + task.COruWnd::m_name);
        view.SetupCtrls();
        const size_t panel = view.ctrls.size();
        ASSERT_GT(panel, 10u) << "the view made no panel";
        CToFileRdr rdr;
        rdr.AddPlayerCtrls(&view);
        ASSERT_GT(view.ctrls.size(), panel);
        for (size_t i = panel; i < view.ctrls.size(); ++i) {
            const CRect& a = view.ctrls[i]->m_rect;
            EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= CTskWnd::kDesignW && a.bottom <= CTskWnd::kDesignH)
                << name(view.ctrls[i]);
            for (size_t j = 0; j < i; ++j) {
                const CRect& b = view.ctrls[j]->m_rect;
                const bool overlap = std::max(a.left, b.left) < std::min(a.right, b.right) &&
                                     std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
                EXPECT_FALSE(overlap) << "mode " << int(mode) << ": " << name(view.ctrls[i]) << " on "
                                      << name(view.ctrls[j]) << " (" << b.left << ", " << b.top << ", " << b.right
                                      << ", " << b.bottom << ")";
            }
        }
    }
    Oru::oruMode = savedMode;
}

TEST_F(ToFileRdrTest, EveryBarFollowsTheToolsOwnPlayControl)
{
    CToFileRdr rdr;
    COruWnd full, simple;
    rdr.AddPlayerCtrls(&full);
    rdr.AddSimplePlayerCtrls(&simple);
    // Both bars' controls are in the one set of the state.
    rdr.SetState(kPlayerStopped);
    int enabledPlays = 0;
    for (COruWnd* host : {&full, &simple})
        for (CECtrl* c : host->ctrls)
            if (c->m_tip == "Play/Pause" || c->m_text == "Play/Pause")
                enabledPlays += Enabled(c);
    EXPECT_EQ(enabledPlays, 2);
    rdr.SetState(kPlayerOffline);
    for (CECtrl* c : simple.ctrls) {
        if (c->m_tip == "Record Number" || c->m_tip == "Playback Speed") {
            EXPECT_FALSE(Shown(c)) << c->m_tip;
        }
    }
}

} // namespace
