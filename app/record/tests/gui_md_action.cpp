// Tests of the detect-and-track engine's action with the real data logger and replay tool: one recording around valid targets and its countdown, recordings of others left alone, data folders low or unset on small tmpfs mounts of a private mount namespace, the replay paused at a real probable target and stopped.
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/LogTestUtil.h"
#include "app/record/tests/PrivateMounts.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "tools/detectkit/InfoRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kStartLogging = 2;
constexpr int kPausePlayer = 1;

using privatemounts::FullDisk;
using privatemounts::InPrivateMounts;
using privatemounts::RerunInPrivateMounts;

// ---- the engine with the logger ----

// Every recording below root.
std::vector<std::string> Recordings(const std::string& root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".ecd")
            out.push_back(it->path().string());
    return out;
}

// The engine of a running blob's task, detection on, beside the real data logger, which writes its events
// into the engine's log; the data folders set through the broadcasts both follow.
class MdAction : public ::testing::Test {
protected:
    MdAction() : rig(RunningBlobScene()), md(*rig.md)
    {
        rig.task.COruWnd::m_name = "Lumaro Action";
        log.m_task = &rig.task;
        md.MD_Action = kStartLogging;
        md.MD_LogTime = 120;
        // The event log writes only into folders that exist, as on a drive the operator chose.
        fs::create_directories(data / "A");
        fs::create_directories(data / "B");
    }

    // The data folders as the application announces them: engine and logger take them.
    static void Folders(std::string first, std::string second)
    {
        COruWnd::InfoMsg(ORUMSG_DATA_DIR, &first);
        COruWnd::InfoMsg(ORUMSG_DATA_DIR2, &second);
    }
    // One second of the main loop: an image of the sonar, then the poll.
    void Second()
    {
        rig.Feed(m_frame++);
        m_time += 1.0;
        md.OnPoll(m_time);
        log.OnPoll(m_time);
    }
    // The seconds until the logger stops recording, at most limit (limit + 1: it never stopped).
    int SecondsUntilStopped(int limit)
    {
        for (int s = 1; s <= limit; ++s) {
            Second();
            if (!log.m_logInf.m_logging)
                return s;
        }
        return limit + 1;
    }
    // The payloads of one request as broadcast, in order.
    std::vector<intptr_t> Sent(int id) const
    {
        std::vector<intptr_t> out;
        for (const CInfoCopy& c : rig.rec.Heard(id))
            out.push_back(c.raw);
        return out;
    }
    static int Count(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    TempDir data; // the data folders "A/" and "B/" below it
    EngineRig rig;
    CLumMD& md;
    CToLogger log;
    int m_frame = 0;
    double m_time = CSynthScene::kStartTime;
};

} // namespace

// ---- recording around valid targets ----

TEST_F(MdAction, TwoTargetsTenSecondsApartMakeOneRecordingThatEndsTheFullTimeAfterTheSecond)
{
    Folders(data / "A/", "");
    md.Action();
    for (int s = 0; s < 10; ++s)
        Second();
    md.Action();
    ASSERT_TRUE(log.m_logInf.m_logging);
    EXPECT_EQ(SecondsUntilStopped(200), 120);
    EXPECT_EQ(Sent(ORUMSG_LOG), (std::vector<intptr_t>{1, 0}));

    const std::vector<std::string> files = Recordings(data / "A/");
    ASSERT_EQ(files.size(), 1u);
    logtest::Collect c;
    logtest::ReadFile(files[0], c);
    EXPECT_EQ(c.imgs.size(), 130u) << "every image from the first target to the stop";
    const std::vector<std::string> events = EngineEvents(data / "A/");
    EXPECT_EQ(Count(events, "MD: LOG:AUTO ON"), 1);
    EXPECT_EQ(Count(events, "MD: LOG:AUTO OFF"), 1);
    EXPECT_EQ(Count(events, "MD: LOG:FILE "), 1) << "the engine heard the logger open one file";
}

TEST_F(MdAction, ALowerRecordingTimeEndsTheRecordingSoonerAtOnce)
{
    Folders(data / "A/", "");
    md.Action();
    for (int s = 0; s < 5; ++s)
        Second();
    md.MD_LogTime = 30;
    md.OnActionChange();
    EXPECT_EQ(SecondsUntilStopped(200), 30);
    EXPECT_EQ(Recordings(data / "A/").size(), 1u);
}

TEST_F(MdAction, WhileSomeoneElseRecordsValidTargetsChangeNothing)
{
    Folders(data / "A/", "");
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    for (int s = 0; s < 20; ++s) {
        md.Action();
        Second();
    }
    EXPECT_EQ(SecondsUntilStopped(200), 201) << "no countdown of the engine's";
    EXPECT_EQ(Sent(ORUMSG_LOG), (std::vector<intptr_t>{1})) << "only the operator's start";
    EXPECT_EQ(Recordings(data / "A/").size(), 1u);
}

// ---- data folders ----

// The logger records on its first folder alone: a full second folder is the operator's to see, once in the
// event log, and recording goes on in one file.
TEST_F(MdAction, AFullSecondFolderIsReportedOnceAndStopsNothing)
{
    if (!InPrivateMounts())
        return RerunInPrivateMounts();
    const FullDisk full(data / "B/");
    Folders(data / "A/", data / "B/");
    for (int image = 0; image < 25; ++image) {
        md.Action();
        Second();
    }
    EXPECT_EQ(Sent(ORUMSG_LOG), (std::vector<intptr_t>{1})) << "no stop from the engine";
    EXPECT_LE(Sent(ORUMSG_LOG_REQUEST).size(), 1u) << "at most the logger's own report of its second folder";
    EXPECT_TRUE(log.m_logInf.m_logging);
    EXPECT_EQ(Recordings(data / "A/").size(), 1u);
    const std::vector<std::string> events = EngineEvents(data / "A/");
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT"), 1);
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT Disk Space Low (0MB free) on " + data / "B/"), 1);
    ASSERT_NE(Oru::msgBox, nullptr);
    // The engine's bar is followed at once by the logger's own, which names the folder its copies go to.
    EXPECT_EQ(Oru::msgBox->m_lines[0], "Disk Space Low (0MB free) on " + data / "B/DataA.");
}

// A first folder without room, full or unset, refuses recording at every valid target: the engine asks the
// recording off and nothing is written; the event log (its second folder has room) has it once.
TEST_F(MdAction, AFullFirstFolderAsksRecordingOffAtEveryTarget)
{
    if (!InPrivateMounts())
        return RerunInPrivateMounts();
    const FullDisk full(data / "A/");
    Folders(data / "A/", data / "B/");
    for (int image = 0; image < 3; ++image) {
        md.Action();
        Second();
    }
    EXPECT_EQ(Sent(ORUMSG_LOG), (std::vector<intptr_t>{0, 0, 0}));
    EXPECT_EQ(Sent(ORUMSG_LOG_REQUEST), (std::vector<intptr_t>{0, 0, 0}));
    EXPECT_FALSE(log.m_logInf.m_logging);
    EXPECT_TRUE(Recordings(data / "A/").empty());
    EXPECT_TRUE(Recordings(data / "B/").empty());
    const std::vector<std::string> events = EngineEvents(data / "B/");
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT"), 1);
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT Disk Space Low (0MB free) on " + data / "A/"), 1);
}

TEST_F(MdAction, AnUnsetFirstFolderAsksRecordingOffWithMinusOneGigabyteAndNoName)
{
    Folders("", data / "B/");
    for (int image = 0; image < 3; ++image) {
        md.Action();
        Second();
    }
    EXPECT_EQ(Sent(ORUMSG_LOG), (std::vector<intptr_t>{0, 0, 0}));
    EXPECT_EQ(Sent(ORUMSG_LOG_REQUEST), (std::vector<intptr_t>{0, 0, 0}));
    EXPECT_FALSE(log.m_logInf.m_logging);
    EXPECT_TRUE(Recordings(data.path()).empty());
    const std::vector<std::string> events = EngineEvents(data / "B/");
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT"), 1);
    EXPECT_EQ(Count(events, "MD: ALM:SYSFAULT Disk Space Low (an unknown amount free) on "), 1);
    ASSERT_NE(Oru::msgBox, nullptr);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "No folder to record into is set: recording around targets stopped.");
}

// ---- the replay ----

// A recording of the running blob replayed into the engine: at the first probable image the replay tool
// pauses; the operator's stop then clears the engine's lists and leaves its tracker off.
// A recording asked for through the replay tool leaves a line in the event log that tells whether the
// program was live or replaying at the time.
TEST_F(MdAction, ARecordingRequestIsLoggedWithTheOnlineState)
{
    Folders(data / "A/", "");
    CToFileRdr rdr;
    rdr.SetOption("Task", rig.task.COruWnd::m_name);
    ASSERT_EQ(rdr.m_task, &rig.task);
    for (int online : {1, 0}) {
        COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(online));
        COruWnd::InfoMsg(ORUMSG_LOG_REQUEST, COruWnd::IntPayload(0));
    }
    const std::vector<std::string> events = EngineEvents(data / "A/");
    EXPECT_EQ(Count(events, "FileRDR: m_online: 1"), 1);
    EXPECT_EQ(Count(events, "FileRDR: m_online: 0"), 1);
}

TEST_F(MdAction, PausePlayerPausesTheRealReplayAtTheFirstProbableTarget)
{
    // A replay, not live sonar: the tool takes freezes only then.
    struct Offline {
        int saved = Oru::oruOnline;
        Offline() { Oru::oruOnline = 0; }
        ~Offline() { Oru::oruOnline = saved; }
    } offline;
    Folders(data / "A/", "");
    md.MD_Action = 0;
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    for (int s = 0; s < 30; ++s)
        Second();
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    const std::vector<std::string> files = Recordings(data / "A/");
    ASSERT_EQ(files.size(), 1u);

    FollowRunningBlob(rig);
    md.MD_Action = kPausePlayer;
    CToFileRdr rdr;
    rdr.SetOption("Task", rig.task.COruWnd::m_name);
    ASSERT_EQ(rdr.m_task, &rig.task);
    rdr.LoadFiles({files[0]});
    for (int i = 0; i < 6000 && (rdr.GetSize() < 30 || rdr.m_ldr.m_loading.Get()); ++i) {
        rdr.FlushPreBuffer();
        Sys::SleepMs(10);
    }
    ASSERT_EQ(rdr.GetSize(), 30u);
    rig.rec.Clear();
    int probableAt = 0;
    for (int i = 0; i < 2000 && rdr.m_playInf.m_play; ++i) {
        rdr.OnTrigger(0.0, 0.05);
        if (!probableAt && md.m_iTgtCounts[TGT_PROBABLE] > 0)
            probableAt = rdr.Rec();
    }
    ASSERT_GT(probableAt, 0) << "the replayed blob never became probable";
    EXPECT_LT(probableAt, 30);
    EXPECT_EQ(rdr.State(), kPlayerStopped);
    EXPECT_EQ(rdr.Rec(), probableAt) << "paused at the image that held it";
    EXPECT_EQ(Sent(ORUMSG_FREEZE), (std::vector<intptr_t>{0}));
    for (int i = 0; i < 20; ++i)
        rdr.OnTrigger(0.0, 0.05);
    EXPECT_EQ(rdr.Rec(), probableAt) << "a pause stays a pause";

    rdr.OnStop();
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_EQ(md.m_tracker, nullptr) << "the tracker was off and stays off";
    EXPECT_EQ(Count(EngineEvents(data / "A/"), "Stop()"), 1);
}
