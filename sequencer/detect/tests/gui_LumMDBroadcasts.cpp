// Tests of the engine's info broadcasts and poll on a real sonar task: replay and recording state, list clean-ups, automatic logging's end, the sonar link log over real status records, the daily report's second, and a lost link from another thread; event lines read back from the engine's files.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/PlayInf.h"
#include "core/math/EUnits.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/InfoRecorder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
constexpr int kSonarId = 33;

// The system time the poll is given, of a Unix time.
double Poll(double unixTime)
{
    return unixTime - Sys::kUnixTo1980;
}

// A sonar task that counts the runs of its tidal-flow override handler.
class CountingTask : public CTskLumaro {
public:
    void OnButtonOverrideTidalFlowChange() override
    {
        ++overrides;
        CTskLumaro::OnButtonOverrideTidalFlowChange();
    }
    int overrides = 0;
};

// A working engine made through the task's option, detection on, one configured sonar beside an empty
// slot; its event lines under a scratch data folder, stamped by a pinned PC clock in UTC.
class Broadcasts : public ::testing::Test {
protected:
    void SetUp() override
    {
        task.NPings = 2;
        task.SelectedId(1) = kSonarId;
        task.SelectedId(2) = 0;
        task.SetOption("MD", "LumMD");
        md = CLumMD::Of(task);
        ASSERT_NE(md, nullptr);
        md->MD_Enable = 1;
        rec = std::make_unique<CInfoRecorder>();
        Mark();
    }
    void TearDown() override
    {
        rec.reset();
        task.SetOption("MD", "");
        Flush();
    }
    static void Flush() { ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }
    // Forgets the lines written so far.
    void Mark()
    {
        Flush();
        std::error_code ec;
        fs::remove_all(root.Dir() / "Tidora", ec);
    }
    // The texts of the lines written since the last mark, sorted: the log's workers keep no order.
    std::vector<std::string> Events()
    {
        Flush();
        std::vector<std::string> out;
        const std::string file = root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt");
        for (size_t at = 0; at < file.size();) {
            size_t end = file.find("\r\n", at);
            if (end == std::string::npos)
                end = file.size();
            std::string line = file.substr(at, end - at);
            // "hh:mm:ss R/Tx hh:mm:ss: text"; a text's own new line leaves an empty line.
            const size_t stamp = line.find(" R/Tx ");
            if (stamp != std::string::npos && line.size() >= stamp + 16)
                line = line.substr(stamp + 16);
            out.push_back(line);
            at = end + 2;
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    int Count(const std::vector<std::string>& events, const std::string& text)
    {
        return int(std::count(events.begin(), events.end(), text));
    }
    void Info(int id, void* payload) { COruWnd::InfoMsg(id, payload); }

    EngineScratch scratch{Utc(2026, 6, 1, 14, 3, 7)};
    const TempDir& root = scratch.Dir();
    ScopedZone zone{"UTC"};
    CountingTask task;
    CLumMD* md = nullptr;
    std::unique_ptr<CInfoRecorder> rec;
};

// ---- the table of messages ----

TEST_F(Broadcasts, MessagesWithoutTheirRecordAndUnknownIdsChangeNothing)
{
    md->m_tgtList.push_back(std::make_shared<CLumTgt>());
    md->m_sLogTo_loc0_MD = root.path();
    md->MD_TrackingMode = 2;
    md->OnTrackingModeChange();
    md->m_logFilePending = true;
    Mark();
    // Every id whose payload is a record, a text or an int pointer, sent without it.
    for (int id : {ORUMSG_REPLAY_LOADED, ORUMSG_DATA_DIR, ORUMSG_REPLAY_NEXT_FILE, ORUMSG_DATA_DIR2, ORUMSG_EVENT_TEXT,
                   ORUMSG_LOG_STATUS, ORUMSG_PLAY_STATUS, ORUMSG_REPLAY_RESTART, ORUMSG_REPLAY_PLAYING,
                   ORUMSG_REPLAY_REC, ORUMSG_PIPE_DRAWN, ORUMSG_REPLAY_STEP, ORUMSG_COMMS_ENABLE, 99999})
        Info(id, nullptr);
    EXPECT_EQ(md->m_bReplay, 0);
    EXPECT_EQ(md->m_tgtList.size(), 1u);
    EXPECT_EQ(md->m_sLogTo_loc0_MD, root.path());
    EXPECT_EQ(md->MD_TrackingMode, 2);
    EXPECT_EQ(md->m_iLastPipeDrawn, 0);
    EXPECT_TRUE(md->m_logFilePending) << "only the logger's answer ends the hand-over";
    EXPECT_EQ(rec->Count(ORUMSG_PIPE_DATA), 0);
    EXPECT_TRUE(Events().empty());

    Info(ORUMSG_LOG_FILES, nullptr);
    EXPECT_FALSE(md->m_logFilePending);
}

TEST_F(Broadcasts, WhileTheEngineSendsOnlyALostLinkIsHeard)
{
    md->m_bSending = 1;
    Info(ORUMSG_FREEZE, COruWnd::IntPayload(1));
    Info(ORUMSG_LOG, COruWnd::IntPayload(1));
    std::string name = "a.ecd";
    Info(ORUMSG_REPLAY_LOADED, &name);
    Info(ORUMSG_LINK_LOST, nullptr);
    md->m_bSending = 0;
    EXPECT_EQ(md->m_bReplay, 0);
    EXPECT_EQ(md->m_logman, 0);
    EXPECT_EQ(Events(), std::vector<std::string>{"LOGGER: Lumaro link lost"});
}

// Each step's message, then the replay flag it leaves.
TEST_F(Broadcasts, TheReplayFlagFollowsFreezeLoadOnlineAndRecording)
{
    std::string file = "/data/Logs/2026_06_01_120000.ecd";
    struct Step {
        const char* what;
        int id;
        void* payload;
        int replay;
    } steps[] = {
        {"freeze 0 changes nothing", ORUMSG_FREEZE, COruWnd::IntPayload(0), 0},
        {"freeze", ORUMSG_FREEZE, COruWnd::IntPayload(1), 1},
        {"freeze 0 keeps the frozen state", ORUMSG_FREEZE, COruWnd::IntPayload(0), 1},
        {"online", ORUMSG_ONLINE, COruWnd::IntPayload(1), 0},
        {"a loaded file", ORUMSG_REPLAY_LOADED, &file, 1},
        {"recording started", ORUMSG_LOG, COruWnd::IntPayload(1), 0},
        {"freeze again", ORUMSG_FREEZE, COruWnd::IntPayload(1), 1},
        {"recording stopped", ORUMSG_LOG, COruWnd::IntPayload(0), 0},
    };
    for (const Step& s : steps) {
        Info(s.id, s.payload);
        EXPECT_EQ(md->m_bReplay, s.replay) << s.what;
    }
    const std::vector<std::string> events = Events();
    EXPECT_EQ(Count(events, "RDR: m_online: 1"), 1);
    EXPECT_EQ(Count(events, "MD: ACQ:ON ID 33"), 1) << "the slot without a sonar says nothing";
    EXPECT_EQ(Count(events, "RDR: OnLoad(): " + file), 1);
    EXPECT_EQ(Count(events, "MD: MANUAL ON"), 1);
    EXPECT_EQ(Count(events, "MD: MANUAL OFF"), 1);
    EXPECT_EQ(Count(events, "LUMMD: OnInfoMsg: ORUMSG_LOG m_logman: 0"), 1);
    EXPECT_EQ(md->m_logman, 0);
}

TEST_F(Broadcasts, EventTextsAreWrittenAsTheyCameAndOnlyWithDetectionOn)
{
    const std::string odd = "50% of %s at %n %d";
    std::string text = odd;
    Info(ORUMSG_EVENT_TEXT, &text);
    Info(ORUMSG_APP_STARTED, COruWnd::IntPayload(0));
    Info(ORUMSG_CLOSING, nullptr);
    CLogInf log;
    log.m_file = "2026_06_01_140300 %s";
    log.m_mainStatus = 1;
    Info(ORUMSG_LOG_STATUS, &log);
    log.m_dataRecs = 3;
    Info(ORUMSG_LOG_STATUS, &log);
    log.m_dataRecs = 0;
    log.m_mainStatus = 4; // opening
    Info(ORUMSG_LOG_STATUS, &log);
    CPlayInf play;
    play.m_status = "Playing %s %d";
    Info(ORUMSG_REPLAY_NEXT_FILE, &play);
    Info(ORUMSG_REPLAY_RESTART, &play);
    md->m_bTidoraMode = 1;
    md->m_dTime_MD = 1234.5;
    Info(ORUMSG_LOG, COruWnd::IntPayload(1));
    const std::vector<std::string> events = Events();
    EXPECT_EQ(Count(events, odd), 1);
    EXPECT_EQ(Count(events, "MD: APP:START Lumaro " + Oru::appVer), 1);
    EXPECT_EQ(Count(events, "MD: APP:CLOSE"), 1);
    EXPECT_EQ(Count(events, "MD: LOG:FILE 2026_06_01_140300 %s"), 1) << "only a file just opened";
    EXPECT_EQ(Count(events, "Playing %s %d"), 1);
    EXPECT_EQ(Count(events, "Playing %s %d CleanLists()"), 1);
    // The PC's time in seconds since 1980, then the image's.
    const double pc1980 = g_pcNow.load() - Sys::kUnixTo1980;
    EXPECT_EQ(Count(events, Oru::Format("MD: EXT TIME: SYS//m_dTime_MD: %f//%f", pc1980, 1234.5)), 1);

    md->MD_Enable = 0;
    Mark();
    Info(ORUMSG_EVENT_TEXT, &text);
    Info(ORUMSG_APP_STARTED, COruWnd::IntPayload(0));
    Info(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    Info(ORUMSG_LOG, COruWnd::IntPayload(0));
    log.m_mainStatus = 1;
    Info(ORUMSG_LOG_STATUS, &log);
    const std::vector<std::string> off = Events();
    EXPECT_EQ(Count(off, odd), 0);
    EXPECT_EQ(Count(off, "MD: ACQ:OFF ID 33"), 0);
    EXPECT_EQ(Count(off, "MD: MANUAL OFF"), 0);
    EXPECT_EQ(Count(off, "RDR: m_online: 0"), 1) << "whether detection is on or not";
    EXPECT_EQ(Count(off, "LUMMD: OnInfoMsg: ORUMSG_LOG m_logman: 0"), 1);
    EXPECT_EQ(Count(off, "MD: UpdateDailyReportsOnStatusChange()"), 1) << "the stop's report";
    EXPECT_EQ(off.size(), 4u) << "with the Tidora mode's time line";
}

TEST_F(Broadcasts, ListsAreEmptiedWhenAReplayJumpsFurtherThanATargetLives)
{
    auto fill = [&] {
        md->m_tgtList.assign(2, std::make_shared<CLumTgt>());
        md->m_staticTgtList.assign(1, std::make_shared<CLumTgt>());
    };
    fill();
    Info(ORUMSG_REPLAY_SEND, COruWnd::IntPayload(md->m_iPersistFramesCtrl));
    EXPECT_EQ(md->m_tgtList.size(), 2u) << "a jump as long as a target lives keeps the lists";
    Info(ORUMSG_REPLAY_STEP, COruWnd::IntPayload(0));
    EXPECT_EQ(md->m_staticTgtList.size(), 1u);
    Info(ORUMSG_REPLAY_STEP, COruWnd::IntPayload(1));
    EXPECT_TRUE(md->m_staticTgtList.empty()) << "the replay's time jumped";
    EXPECT_EQ(md->m_tgtList.size(), 2u);
    Info(ORUMSG_REPLAY_SEND, COruWnd::IntPayload(md->m_iPersistFramesCtrl + 1));
    EXPECT_TRUE(md->m_tgtList.empty());

    CPlayInf play;
    for (int id : {ORUMSG_REPLAY_NEXT_FILE, ORUMSG_REPLAY_RESTART}) {
        fill();
        Info(id, &play);
        EXPECT_TRUE(md->m_tgtList.empty()) << id;
    }
    fill();
    Info(ORUMSG_REPLAY_PLAYING, &play);
    Info(ORUMSG_REPLAY_REC, &play);
    EXPECT_EQ(md->m_tgtList.size(), 2u);
    Info(ORUMSG_REPLAY_STOPPED, COruWnd::IntPayload(1));
    EXPECT_TRUE(md->m_bNewFile) << "the next image clears them";
}

// The task hears the player's status before its engine: the state changes once, and so does the handler run.
TEST_F(Broadcasts, ThePlayerStateReachesTheTaskWithOneOverrideRunPerChange)
{
    CPlayInf play;
    play.m_play = 1;
    play.m_file = "b.ecd";
    play.m_dataPos = 120;
    play.m_status = "Playing b.ecd";
    const int before = task.overrides;
    Info(ORUMSG_PLAY_STATUS, &play);
    EXPECT_EQ(task.overrides, before + 1);
    EXPECT_EQ(task.LastPlayState, 1);
    EXPECT_EQ(task.ReplayFile, "b.ecd");
    EXPECT_EQ(md->m_bReplay, 1);
    EXPECT_EQ(md->m_iReplayFrame, 120);
    const auto range = rec->Last(ORUMSG_PIPE_DATA);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->values, std::vector<double>{double(task.m_ping.EndRngM)});

    Info(ORUMSG_REPLAY_PLAYING, &play);
    EXPECT_EQ(task.overrides, before + 1) << "no change, no run";
    // Messages the task does not hear itself: the engine hands the change over.
    play.m_play = 0;
    play.m_file = "c.ecd";
    Info(ORUMSG_REPLAY_PLAYING, &play);
    EXPECT_EQ(task.overrides, before + 2);
    EXPECT_EQ(task.LastPlayState, 0);
    EXPECT_EQ(task.ReplayFile, "c.ecd");
    EXPECT_EQ(md->m_bReplay, 0);
    play.m_play = 1;
    Info(ORUMSG_REPLAY_RESTART, &play);
    Info(ORUMSG_REPLAY_RESTART, &play);
    EXPECT_EQ(task.overrides, before + 3);
    EXPECT_EQ(md->m_bReplay, 1);
}

TEST_F(Broadcasts, FoldersUnitsAndThePipeViewAreTakenOver)
{
    std::string first = "/data/one/", second = "/data/two/";
    Info(ORUMSG_DATA_DIR, &first);
    Info(ORUMSG_DATA_DIR2, &second);
    EXPECT_EQ(md->m_sLogTo_loc0_MD, first);
    EXPECT_EQ(md->m_sLogTo_loc1_MD, second);
    md->m_sLogTo_loc0_MD = root.path();
    md->m_sLogTo_loc1_MD.clear();

    const int oldSystem = EUnits::system;
    EUnits::system = EUnits::IMPERIAL;
    Info(ORUMSG_UNITS, COruWnd::IntPayload(1));
    EXPECT_EQ(md->m_sUnits, EUnits::Get(0));
    EUnits::system = oldSystem;
    Info(ORUMSG_UNITS, COruWnd::IntPayload(oldSystem));
    EXPECT_EQ(md->m_sUnits, EUnits::Get(0));

    md->m_dTime_MD = 99.0;
    Info(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    EXPECT_EQ(md->m_dOnlineTime, 99.0);
    EXPECT_EQ(md->m_online, 0);

    // A gate drawn on the pipe view switches the engine to pipe tracking from any mode.
    md->MD_TrackingMode = 2;
    md->OnTrackingModeChange();
    int drawn = 1;
    Info(ORUMSG_PIPE_DRAWN, &drawn);
    EXPECT_EQ(md->m_iLastPipeDrawn, 1);
    EXPECT_EQ(md->MD_TrackingMode, 4);
    EXPECT_TRUE(md->PipeTracking());
    EXPECT_TRUE(task.Tracking().pipeTracking);
}

// ---- the poll ----

TEST_F(Broadcasts, RecordingStartedByHandEndsAutomaticLogging)
{
    md->m_iLogTimeLeft = 30;
    Info(ORUMSG_LOG, COruWnd::IntPayload(1));
    EXPECT_EQ(md->m_iLogTimeLeft, 0);
    EXPECT_EQ(md->m_logman, 1);
    rec->Clear();
    md->OnPoll(Poll(g_pcNow));
    EXPECT_EQ(rec->Count(ORUMSG_LOG), 0) << "nothing left to stop";
}

TEST_F(Broadcasts, AutomaticLoggingStopsRecordingOnceAtItsLastSecond)
{
    md->m_logman = 1;
    md->m_iLogTimeLeft = 3;
    for (int poll = 1; poll <= 5; ++poll) {
        md->OnPoll(Poll(g_pcNow) + poll);
        EXPECT_EQ(rec->Count(ORUMSG_LOG), poll >= 3 ? 1 : 0) << poll;
    }
    const auto stop = rec->Last(ORUMSG_LOG);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->raw, 0);
    EXPECT_EQ(md->m_iLogTimeLeft, 0);
    EXPECT_EQ(md->m_logman, 1) << "its own stop is not heard back";
    EXPECT_EQ(md->m_bSending, 0);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(Count(events, "MD: LOG:AUTO OFF"), 1);
    EXPECT_EQ(Count(events, "LUMMD: OnInfoMsg: ORUMSG_LOG m_logman: 0"), 0);
}

// A status record made the way the sequencer makes them, with a link of its own.
void PutStatus(int id, uint16_t version, uint16_t flags, uint16_t quality, double up, double down)
{
    CLumStatusLock st(uint16_t(id), 1);
    ASSERT_TRUE(st);
    st->BfVersion = version;
    st->LinkFlags = flags;
    st->LinkQuality = quality;
    st->LinkSpeeds[0] = up;
    st->LinkSpeeds[1] = down;
    st->LinkCount2 = 1000;
    st->Dropped = 4;
    st->Resent = 7;
}

bool StatusListFree()
{
    bool free = false;
    std::thread([&] {
        free = CTask::s_lumStLock.TryLock();
        if (free)
            CTask::s_lumStLock.Unlock();
    }).join();
    return free;
}

TEST_F(Broadcasts, APolledSonarLinkIsLoggedWhenItComesAndWhenItsRecordGoes)
{
    double t = Poll(g_pcNow);
    md->OnPoll(++t);
    EXPECT_EQ(md->m_linkStats.qualityCount, 0) << "no record, nothing gathered";

    PutStatus(kSonarId, 0x1403, CLumStatus::LINK_VDSL | CLumStatus::LINK_NEGOTIATING, 80, 50.0, 20.0);
    md->OnPoll(++t);
    EXPECT_TRUE(StatusListFree());
    PutStatus(kSonarId, 0x1403, CLumStatus::LINK_VDSL, 60, 40.0, 30.0);
    md->OnPoll(++t);
    std::vector<std::string> events = Events();
    EXPECT_EQ(Count(events, "MD: COM:ON ID 33 Ver 14.03"), 1);
    const CLumMD::CLinkStats& s = md->m_linkStats;
    EXPECT_EQ(s.qualityCount, 2);
    EXPECT_EQ(s.qualityMin, 60);
    EXPECT_EQ(s.qualityMax, 80);
    EXPECT_EQ(s.qualitySum, 140.0);
    EXPECT_EQ(s.speedMin[0], 40.0);
    EXPECT_EQ(s.speedMax[0], 50.0);
    EXPECT_EQ(s.speedMin[1], 20.0);
    EXPECT_EQ(s.speedMax[1], 30.0);
    EXPECT_EQ(s.speedCount[1], 2);
    EXPECT_EQ(std::string(s.type), "VDSL");
    EXPECT_EQ(s.packets, 1000u);
    EXPECT_EQ(s.dropped, 4u);
    EXPECT_EQ(s.resent, 7u);
    PutStatus(kSonarId, 0x1403, 0, 60, 100.0, 100.0);
    md->OnPoll(++t);
    EXPECT_EQ(std::string(s.type), "Ethernet");

    // The record gone, the link lives five polls more.
    Mark();
    CTask::ClearLumStatus();
    for (int poll = 1; poll <= 7; ++poll) {
        md->OnPoll(++t);
        EXPECT_EQ(md->m_sLastEvent == "MD: COM:OFF ID 33", poll >= 5) << poll;
    }
    events = Events();
    EXPECT_EQ(Count(events, "MD: COM:OFF ID 33"), 1);
    PutStatus(kSonarId, 0x0207, 0, 50, 100.0, 100.0);
    md->OnPoll(++t);
    EXPECT_EQ(md->m_sLastEvent, "MD: COM:ON ID 33 Ver 02.07");

    md->InitLinkLogVars();
    EXPECT_EQ(md->m_linkStats.qualityCount, 0);
    EXPECT_EQ(std::string(md->m_linkStats.type), "");
}

TEST_F(Broadcasts, WithDetectionOffThePollLooksAtNoLink)
{
    md->MD_Enable = 0;
    PutStatus(kSonarId, 0x1403, 0, 80, 100.0, 100.0);
    md->OnPoll(Poll(g_pcNow));
    EXPECT_EQ(md->m_linkStats.qualityCount, 0);
    EXPECT_EQ(md->m_sonars[0].m_nLinkLife, 0);
}

// Poll times as offsets in seconds from the report's local time, and how many reports they ask for.
TEST_F(Broadcasts, TheDailyReportIsAskedForOnceWhenItsSecondPassesBetweenPolls)
{
    struct Case {
        const char* what;
        const char* zone;
        std::vector<double> polls;
        int reports;
        const char* at; // the local time of the poll that asked
    } cases[] = {
        {"a poll each second", "UTC", {-2, -1, 0, 1, 2}, 1, "02:30:15"},
        {"the second inside a 2 s gap", "UTC", {-1.2, 0.8, 1.8}, 1, "02:30:15"},
        {"two polls in the second", "UTC", {-0.5, 0.1, 0.9, 1.1}, 1, "02:30:15"},
        {"the first poll at the second", "UTC", {0.3}, 1, "02:30:15"},
        {"the first poll after it", "UTC", {1.0, 2.0}, 0, ""},
        {"a gap of hours", "UTC", {-3600, 7200}, 1, "04:30:15"},
        {"the clock set back over it", "UTC", {-1, 3, -2, 0, 4}, 1, "02:30:18"},
        {"one each day", "UTC", {-1, 0, 86399, 86400}, 2, "02:30:15"},
        {"local time, not UTC", "Europe/Berlin", {-1, 1}, 1, "02:30:16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedZone zone(c.zone);
        // A new engine for each case: the previous poll is part of what decides.
        CLumMD fresh(&task);
        fresh.m_sLogTo_loc0_MD = root.path();
        fresh.m_iReportHour = 2;
        fresh.m_iReportMinute = 30;
        fresh.m_iReportSecond = 15;
        Mark();
        // 02:30:15 local on 1 June 2026; Berlin is then two hours ahead of UTC.
        const double report = Utc(2026, 6, 1, 2, 30, 15) - (std::string(c.zone) == "UTC" ? 0 : 2 * 3600);
        for (double offset : c.polls)
            fresh.OnPoll(Poll(report + offset));
        const std::vector<std::string> events = Events();
        EXPECT_EQ(int(std::count_if(events.begin(), events.end(),
                                    [](const std::string& e) { return e.rfind("MD: Write report at time:", 0) == 0; })),
                  c.reports);
        EXPECT_EQ(Count(events, std::string("MD: Write report at time: local.tm_hour ") + c.at), c.reports);
    }
}

// ---- threads ----

// A lost link comes on the acquisition thread while the main thread polls, hears its own messages and keeps the
// tracking mode's switch (which the event log reads on the acquisition thread).
TEST_F(Broadcasts, ALostLinkFromAnotherThreadIsLoggedBesideTheMainThread)
{
    constexpr int kLosses = 50;
    PutStatus(kSonarId, 0x1403, 0, 80, 100.0, 100.0);
    std::atomic<bool> go{false}, done{false};
    std::thread acquisition([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kLosses; ++i)
            COruWnd::InfoMsg(ORUMSG_LINK_LOST, COruWnd::IntPayload(0));
        done = true;
    });
    go = true;
    // The main thread works for as long as the losses come, and a while before and after.
    double t = Poll(g_pcNow);
    int polls = 0;
    for (; polls < kLosses || !done; ++polls) {
        md->m_iLogTimeLeft = 1; // every poll stops recording, the engine broadcasting meanwhile
        SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking,
                        false); // what a change to any mode but pipe tracking writes
        md->OnPoll(++t);
        Info(ORUMSG_FREEZE, COruWnd::IntPayload(polls & 1));
        Info(ORUMSG_LOG, COruWnd::IntPayload(1));
    }
    acquisition.join();
    const std::vector<std::string> events = Events();
    EXPECT_EQ(Count(events, "LOGGER: Lumaro link lost"), kLosses);
    EXPECT_EQ(Count(events, "MD: LOG:AUTO OFF"), polls);
    EXPECT_EQ(rec->Count(ORUMSG_LINK_LOST), kLosses);
}

} // namespace
