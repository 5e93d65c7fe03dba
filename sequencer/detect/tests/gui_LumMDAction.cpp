// Tests of the engine's action on a valid target on a real sonar task: the requests each choice sends and never hears back, automatic recording's countdown, an unset first data folder, a real target that starts recording, and the end of replay with the real tracker kit.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "platform/sys/Clock.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "sequencer/targets/LumTgt.h"
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"

namespace {

constexpr int kStartLogging = 2;
constexpr int kPausePlayer = 1;

CSynthScene QuietScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(5, o, {SynthSonar{}});
}

// A request as the recorder heard it: id and payload.
using Request = std::pair<int, intptr_t>;

// The engine of a quiet scene's task, detection on, its first data folder the rig's, which has room; the
// event lines stamped by a pinned PC clock in UTC.
class Action : public ::testing::Test {
protected:
    Action() : rig(QuietScene()), md(*rig.md)
    {
        md.SetDataFolder(0, rig.dir.Dir().path());
        md.MD_Action = kStartLogging;
        md.MD_LogTime = 120;
    }
    // The recording and freeze requests heard since the last clear, in order.
    std::vector<Request> Requests() const
    {
        std::vector<Request> out;
        for (const CInfoCopy& c : rig.rec.Heard())
            if (c.id == ORUMSG_LOG || c.id == ORUMSG_FREEZE || c.id == ORUMSG_LOG_REQUEST)
                out.emplace_back(c.id, c.raw);
        return out;
    }
    int Events(const std::string& text) const
    {
        const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
        return int(std::count(all.begin(), all.end(), text));
    }
    // What the message bar shows, emptied for the next look.
    static std::string TakeBar()
    {
        if (!Oru::msgBox)
            return {};
        std::string shown = Oru::msgBox->m_lines[0];
        Oru::msgBox->m_lines[0].clear();
        return shown;
    }
    // Whole seconds of the poll, as the main loop gives them.
    void Poll(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            md.OnPoll(++m_pollTime);
    }

    EngineRig rig;
    CLumMD& md;
    PinnedPcClock clock{Utc(2026, 6, 1, 14, 3, 7)};

private:
    double m_pollTime = Utc(2026, 6, 1, 14, 3, 7) - Sys::kUnixTo1980;
};

} // namespace

// ---- the choices ----

// Each choice on an image with a valid target: what goes out, what the replay flag becomes. The engine
// never takes its own requests for someone else's.
TEST_F(Action, EachChoiceSendsItsRequestAndTheEngineDoesNotHearItBack)
{
    struct Case {
        const char* what;
        int action;
        std::vector<Request> sent;
        int replay;
    };
    const Case cases[] = {
        {"do nothing", 0, {}, 0},
        {"an unknown choice", 3, {}, 0},
        {"a negative choice", -1, {}, 0},
        {"pause player: the replay tool's play state 0", kPausePlayer, {{ORUMSG_FREEZE, 0}}, 1},
        {"start logging", kStartLogging, {{ORUMSG_LOG, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_bReplay = c.replay ? 0 : 1;
        md.m_iLogTimeLeft = 0;
        rig.rec.Clear();
        md.MD_Action = c.action;
        md.Action();
        EXPECT_EQ(Requests(), c.sent);
        EXPECT_EQ(md.m_bSending, 0);
        EXPECT_EQ(md.m_logman, 0) << "its own start is not heard as the operator's";
        if (c.action == kPausePlayer || c.action == kStartLogging) {
            EXPECT_EQ(md.m_bReplay, c.replay);
        }
    }
    EXPECT_EQ(md.m_iLogTimeLeft, 120);
    EXPECT_EQ(Events("MD: LOG:AUTO ON"), 1);
    EXPECT_EQ(Events("MD: MANUAL ON"), 0);
}

TEST_F(Action, ARecordingSomeoneElseStartedIsLeftAloneWithoutACountdown)
{
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    ASSERT_EQ(md.m_logman, 1);
    rig.rec.Clear();
    md.m_bReplay = 1;
    for (int i = 0; i < 3; ++i)
        md.Action();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(md.m_iLogTimeLeft, 0);
    EXPECT_EQ(md.m_bReplay, 0);
    Poll(200);
    EXPECT_TRUE(Requests().empty()) << "nothing of ours to stop";
    EXPECT_EQ(Events("MD: LOG:AUTO ON"), 0);
}

// ---- automatic recording's time ----

TEST_F(Action, TwoTargetsTenSecondsApartRecordOnceUntilTheFullTimeAfterTheSecond)
{
    md.Action();
    Poll(10);
    md.Action();
    EXPECT_EQ(Requests(), (std::vector<Request>{{ORUMSG_LOG, 1}})) << "one start";
    Poll(119);
    EXPECT_EQ(Requests().size(), 1u) << "still recording a second before the end";
    Poll(1);
    EXPECT_EQ(Requests(), (std::vector<Request>{{ORUMSG_LOG, 1}, {ORUMSG_LOG, 0}}));
    Poll(200);
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Events("MD: LOG:AUTO ON"), 1);
    EXPECT_EQ(Events("MD: LOG:AUTO OFF"), 1);

    // The next valid target starts a new recording.
    md.Action();
    EXPECT_EQ(Requests().back(), Request(ORUMSG_LOG, 1));
}

// The action's or the time's change handler, with automatic recording running or not.
TEST_F(Action, ChangingTheTimeCutsTheCountdownAndAnotherChoiceEndsIt)
{
    struct Case {
        const char* what;
        int action, logTime, leftBefore;
        int leftAfter;
        bool stops;
    };
    const Case cases[] = {
        {"a shorter time cuts at once", kStartLogging, 30, 100, 30, false},
        {"a longer time waits for the next target", kStartLogging, 300, 100, 100, false},
        {"a time out of range counts as its limit", kStartLogging, 0, 100, 1, false},
        {"do nothing ends automatic recording", 0, 120, 100, 0, true},
        {"pause player ends it too", kPausePlayer, 120, 5, 0, true},
        {"nothing running, nothing to end", 0, 120, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.rec.Clear();
        md.MD_Action = c.action;
        md.MD_LogTime = c.logTime;
        md.m_iLogTimeLeft = c.leftBefore;
        md.OnActionChange();
        EXPECT_EQ(md.m_iLogTimeLeft, c.leftAfter);
        const std::vector<Request> stop = {{ORUMSG_LOG, 0}};
        EXPECT_EQ(Requests(), c.stops ? stop : std::vector<Request>());
        EXPECT_EQ(md.m_bSending, 0);
    }
    EXPECT_EQ(Events("MD: LOG:AUTO OFF"), 2);
    EXPECT_EQ(Events("MD: MANUAL OFF"), 0) << "its own stop is not heard back";

    // A reset to the defaults chooses "Do Nothing": automatic recording ends with it.
    md.MD_Action = kStartLogging;
    md.m_iLogTimeLeft = 60;
    rig.rec.Clear();
    md.ResetToDefaults();
    EXPECT_EQ(md.m_iLogTimeLeft, 0);
    EXPECT_EQ(Requests(), (std::vector<Request>{{ORUMSG_LOG, 0}}));
}

// ---- data folders ----

// Unset, the first folder reads -1.0 GB with no name: recording is stopped and asked off at every image;
// the operator is told once, in words, and the event log has it once until the folder has room or a reset.
TEST_F(Action, AnUnsetFirstFolderStopsRecordingAtEveryImageAndIsSaidOnce)
{
    md.Action();
    ASSERT_EQ(md.m_iLogTimeLeft, 120) << "automatic recording running";
    md.SetDataFolder(0, "");
    rig.rec.Clear();
    TakeBar();
    const std::vector<Request> refused = {{ORUMSG_LOG, 0}, {ORUMSG_LOG_REQUEST, 0}};
    for (int image = 0; image < 3; ++image) {
        SCOPED_TRACE(image);
        md.Action();
        EXPECT_EQ(TakeBar(), image == 0 ? "No folder to record into is set: recording around targets stopped." : "")
            << "said once, not at every image";
        EXPECT_EQ(Oru::msgBox->m_flags, MB_OK_BTN | MB_HOLD | MB_ICON_WARNING) << "the bar, never a modal box";
    }
    std::vector<Request> sent;
    for (int image = 0; image < 3; ++image)
        sent.insert(sent.end(), refused.begin(), refused.end());
    EXPECT_EQ(Requests(), sent);
    EXPECT_EQ(md.m_iLogTimeLeft, 0) << "the stop ended automatic recording";
    EXPECT_EQ(md.m_bSending, 0);
    EXPECT_EQ(Events("MD: ALM:SYSFAULT Disk Space Low (an unknown amount free) on "), 1);
    EXPECT_EQ(Events("MD:m_sLogTo_loc0_MD not valid "), 3);
    EXPECT_EQ(Events("MD: LOG:AUTO OFF"), 1);
    EXPECT_EQ(Events("MD: MANUAL OFF"), 0);
    Poll(200);
    EXPECT_EQ(Requests().size(), sent.size()) << "no countdown left to stop anything";

    // Set again, the folder takes the next recording.
    md.SetDataFolder(0, rig.dir.Dir().path());
    rig.rec.Clear();
    md.Action();
    EXPECT_EQ(Requests(), (std::vector<Request>{{ORUMSG_LOG, 1}}));

    // Unset once more: a new spell, said again.
    md.SetDataFolder(0, "");
    md.Action();
    EXPECT_EQ(TakeBar(), "No folder to record into is set: recording around targets stopped.");
    EXPECT_EQ(Events("MD: ALM:SYSFAULT Disk Space Low (an unknown amount free) on "), 2);
    md.SetDataFolder(0, rig.dir.Dir().path());
    md.Action();

    // A reset clears the flags: the next shortage is logged again.
    md.ResetToDefaults();
    md.MD_Action = kStartLogging;
    md.SetDataFolder(0, "");
    md.Action();
    EXPECT_EQ(Events("MD: ALM:SYSFAULT Disk Space Low (an unknown amount free) on "), 3);
}

// ---- through the task ----

// A real probable target: the evaluation pass acts on it at once and at every later image, and recording
// starts once.
TEST(ActionOnTheTask, AProbableTargetStartsRecordingOnce)
{
    EngineRig rig(RunningBlobScene());
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    FollowRunningBlob(rig);
    md.SetDataFolder(0, rig.dir.Dir().path());
    md.MD_Action = kStartLogging;
    int firstProbable = -1;
    for (int frame = 0; frame < 30; ++frame) {
        rig.Feed(frame);
        if (firstProbable < 0 && md.m_iTgtCounts[TGT_PROBABLE] > 0)
            firstProbable = frame;
        if (firstProbable < 0) {
            EXPECT_EQ(rig.rec.Count(ORUMSG_LOG), 0) << frame;
        }
    }
    ASSERT_GE(firstProbable, 0) << "the blob never became probable";
    ASSERT_LT(firstProbable, 25) << "too few probable images to show one start";
    const std::vector<CInfoCopy> log = rig.rec.Heard(ORUMSG_LOG);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw, 1);
    EXPECT_EQ(md.m_iLogTimeLeft, 120);
}

// ---- the end of replay ----

// The replay tool's stop: range changes, lists and, by the tracker's state, a fresh tracker or none. The
// real tracker kit counts its frames from 1 again when it is made anew.
TEST(ActionStop, TheEndOfReplayClearsTheListsAndRestartsOnlyARunningTracker)
{
    if (!CLumMD::TrackerKit().m_bAvailable)
        GTEST_SKIP() << "the tracker kit is not built";
    struct Case {
        const char* what;
        bool start;       // the tracker was started through the panel
        int enabledAfter; // SB_Enabled as Stop finds it
        bool restarted;
    };
    const Case cases[] = {
        {"off", false, 0, false},
        {"enabled but never started", false, 1, false},
        {"running, its switch off", true, 0, false},
        {"running", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig(QuietScene());
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        CTgtImg img = rig.Image(0);
        if (c.start) {
            md.SB_Enabled = 1;
            md.OnBnEnableRezIdorMD();
            ASSERT_NE(md.m_tracker, nullptr);
            md.RezIdorTrack(&img);
            // The processing thread takes the image within its wait; generous for a loaded machine.
            for (int i = 0; i < 6000; ++i) {
                {
                    CMutexLock hold(md.m_tracker->m_lock);
                    if (md.m_tracker->m_frame > 1)
                        break;
                }
                Sys::SleepMs(10);
            }
            CMutexLock hold(md.m_tracker->m_lock);
            ASSERT_EQ(md.m_tracker->m_frame, 2u) << "the kit processed the image";
        }
        md.SB_Enabled = c.enabledAfter;
        md.m_tgtList.push_back(std::make_shared<CLumTgt>());
        std::fill(std::begin(md.m_nLastRngs), std::end(md.m_nLastRngs), 400);

        COruWnd::InfoMsg(ORUMSG_REPLAY_STOP, nullptr);

        EXPECT_TRUE(md.m_tgtList.empty());
        for (int n : md.m_nLastRngs)
            EXPECT_EQ(n, 0);
        const std::vector<std::string> events = EngineEvents(rig.dir.Dir().path());
        EXPECT_EQ(std::count(events.begin(), events.end(), "Stop()"), 1);
        if (!c.start) {
            EXPECT_EQ(md.m_tracker, nullptr) << "no tracker was made";
            continue;
        }
        ASSERT_NE(md.m_tracker, nullptr);
        CMutexLock hold(md.m_tracker->m_lock);
        EXPECT_NE(md.m_tracker->m_tracker, nullptr);
        EXPECT_EQ(md.m_tracker->m_frame, c.restarted ? 1u : 2u);
        md.SB_Enabled = 0;
    }
}
