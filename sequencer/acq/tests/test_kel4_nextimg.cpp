// The sequencer's choice of the next image: the rotation through the tasks' ready ping slots within its step limit, which records of closed tasks do not use up, and the ping scheduler's slot of the coming interval with its sleep, lateness and skip, on a clock the test drives.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/OruMsg.h"
#include "data/ShadeCoeffs.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/Scheduler.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

namespace {

// A sonar task with nPings slots; slot k (0-based) receives on sonar id base + 2k and transmits on
// base + 2k + 1, whose status record exists when that slot is to be ready.
struct Task {
    CTskLumaro task;
    Task(int id, int nPings, uint16_t base, bool ready)
    {
        task.TaskID = id;
        task.NPings = nPings;
        for (int k = 0; k < nPings; ++k) {
            task.m_pings[k].Active = 1;
            task.m_pings[k].sonarId[CTskPing::RX1] = base + 2 * k;
            task.m_pings[k].sonarId[CTskPing::TX1] = base + 2 * k + 1;
            if (ready)
                CLumStatusLock(uint16_t(base + 2 * k + 1), 1);
        }
    }
};

class NextImg : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        // The registry keeps a record after its task is gone, as the workspace does until it closes;
        // the scheduled strategy takes the head record, so an earlier test's task would stand in
        // front of this test's own. No acquisition thread walks the registry here.
        for (COruPtr* pos = CTask::s_tasks.head; pos;) {
            COruPtr* at = pos;
            const CTskInf* inf = CTask::s_tasks.GetNext(pos);
            if (!inf || !inf->Owner())
                CTask::s_tasks.RemoveAt(at);
        }
    }
    void TearDown() override
    {
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }
    // Task id and ping id of the next image, (0, 0) for none.
    std::pair<int, int> Next()
    {
        CTgtImg* img = seq.GetNextTgtImg();
        if (!img)
            return {0, 0};
        std::pair<int, int> r{img->m_tgtRec.m_taskId, img->Ping()->PingID};
        CTgtImg::DelImg(img);
        return r;
    }

    CKel4Seq seq;
};

using Visit = std::pair<int, int>;

// A clock that advances only when the sequencer sleeps; each sleep overruns by lateMs.
class DrivenClock : public CKel4Seq::ISchedClock {
public:
    explicit DrivenClock(double now, int lateMs = 0) : m_now(now), m_late(lateMs) {}
    double Now() override { return m_now; }
    void SleepMs(uint32_t ms) override
    {
        sleeps.push_back(int(ms));
        m_now += (ms + m_late) / 1000.0;
    }
    std::vector<int> sleeps;

private:
    double m_now;
    int m_late;
};

} // namespace

TEST_F(NextImg, RotationVisitsEveryReadySlotInTurn)
{
    Task one(1, 2, 10, true), two(2, 2, 20, true);
    const std::vector<Visit> expected = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 1}};
    std::vector<Visit> seen;
    for (size_t i = 0; i < expected.size(); ++i)
        seen.push_back(Next());
    EXPECT_EQ(seen, expected);
}

TEST_F(NextImg, RotationPassesOverSlotsNotReadyWithinItsStepLimit)
{
    // Eight steps cover the first task's four silent slots and the move on, but not the second's.
    Task silent1(1, 4, 10, false), silent2(2, 4, 20, false), ready(3, 1, 30, true);
    EXPECT_EQ(Next(), Visit(0, 0)) << "the step limit ends the search";
    EXPECT_EQ(Next(), Visit(3, 1)) << "the next call goes on from where the last one stopped";

    // A task left out of acquisition, and a slot without transmitter, are passed over too.
    silent1.task.m_tskInf->Use.Set(0);
    silent2.task.m_pings[0].sonarId[CTskPing::TX1] = 0;
    CLumStatusLock(uint16_t(23), 1);
    EXPECT_EQ(Next(), Visit(2, 2));
}

TEST_F(NextImg, RecordsOfClosedTasksCostTheChoiceNoStepAndNeverStandForTheFirstTask)
{
    // More closed tasks than the search has steps stand in the registry ahead of the open one, as
    // after an operator has closed task windows during a session.
    for (int i = 0; i < 9; ++i)
        Task closed(100 + i, 1, uint16_t(40 + 2 * i), false);
    Task open(1, 1, 10, true);
    EXPECT_EQ(Next(), Visit(1, 1));
    EXPECT_EQ(Next(), Visit(1, 1)) << "the search wraps past them too";

    // The scheduled choice pings the first open task, not the record of a closed one.
    CScheduler sched;
    sched.m_intervals = 1;
    sched.m_interval = 125;
    seq.m_scheduler = &sched;
    DrivenClock clock(12.8125);
    seq.m_schedClock = &clock;
    CTgtImg* img = seq.GetNextScheduledTgtImg();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->m_tgtRec.m_taskId, 1);
    CTgtImg::DelImg(img);
    seq.m_schedClock = nullptr;
    seq.m_scheduler = nullptr;
}

// The scheduler window the sequencer found by name lets it go as it closes: the next choice runs without it.
TEST_F(NextImg, AClosedSchedulerWindowIsLetGo)
{
    Task open(1, 1, 10, true);
    auto sched = std::make_unique<CScheduler>();
    sched->m_name = "Ping Scheduler";
    seq.SetOption("Scheduler", "Ping Scheduler");
    ASSERT_EQ(seq.m_scheduler.load(), sched.get());
    sched.reset();
    EXPECT_EQ(seq.m_scheduler.load(), nullptr);
    EXPECT_EQ(Next(), Visit(1, 1));
}

TEST_F(NextImg, RotationWithoutTasksGivesNothing)
{
    EXPECT_EQ(Next(), Visit(0, 0));
}

TEST_F(NextImg, PreparedImageCarriesShadingAndRangeInLines)
{
    Task one(1, 1, 10, true);
    one.task.m_ping.EndRngM = 30.0f;
    one.task.m_ping.ModFreq = 50000;
    one.task.m_ping.Shading = 2;
    CTgtImg* img = seq.GetNextTgtImg();
    ASSERT_NE(img, nullptr);
    const CPing& ping = *img->Ping();
    EXPECT_EQ(ping.Aux1, 1);
    EXPECT_EQ(ping.bfInXd, 2);
    const int factor = LUMX_GetRequestedCompressionFactor(10);
    const int modFreq = LUMX_GetLumaroModFrequency(10) / (factor ? factor : 1);
    ASSERT_GT(modFreq, 0);
    EXPECT_EQ(ping.ModFreq, modFreq);
    EXPECT_DOUBLE_EQ(ping.SamplePeriod, 1.0 / modFreq);
    EXPECT_EQ(ping.EndRngL, int(std::floor(30.0 / (ping.SosAtXd * 0.5 / modFreq) + 0.5)));
    EXPECT_EQ(img->m_extra.size(), 768u);
    CTgtImg::DelImg(img);
}

TEST_F(NextImg, EachImageCarriesTheCoefficientsOfItsOwnShadingLevel)
{
    // The loop keeps the last level's coefficients between images: a change of level, and a
    // return to an earlier one, must still give the coefficients of the image's own level.
    Task one(1, 1, 10, true);
    one.task.m_ping.EndRngM = 30.0f;
    one.task.m_ping.ModFreq = 50000;
    for (int level : {2, 2, 5, 0, 2}) {
        SCOPED_TRACE(level);
        one.task.m_ping.Shading = int16_t(level);
        CTgtImg* img = seq.GetNextTgtImg();
        ASSERT_NE(img, nullptr);
        const CShadeCoeffs fresh(level, 96);
        ASSERT_EQ(img->m_extra.size(), 96 * sizeof(double));
        EXPECT_EQ(std::memcmp(img->m_extra.data(), fresh.m_pCoeffs, img->m_extra.size()), 0);
        CTgtImg::DelImg(img);
    }
}

TEST_F(NextImg, ScheduledSlotIsTheComingIntervalAndTheCallSleepsToItsStart)
{
    Task one(1, 4, 10, true);
    CScheduler sched;
    sched.m_intervals = 4;
    sched.m_interval = 125;
    sched.m_variance = 2;
    seq.m_scheduler = &sched;

    struct Case {
        const char* what;
        int lateMs;
        bool sent;
    };
    const Case cases[] = {{"on time", 0, true}, {"within the variance", 2, true}, {"3 ms late", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kel4Net::StatusTap status;
        // 12.8125 s lies 312 ms into a 500 ms cycle: 62 ms into slot 2, so slot 3 comes in 63 ms.
        DrivenClock clock(12.8125, c.lateMs);
        seq.m_schedClock = &clock;
        seq.m_cursorSlot = 2;
        CTgtImg* img = seq.GetNextScheduledTgtImg();
        EXPECT_EQ(clock.sleeps, std::vector<int>{63});
        const std::string line = status.Line(Kel4Status::kSchedulerSlot + 3);
        EXPECT_NE(line.find("Scheduler: 3 "), std::string::npos) << line;
        EXPECT_NE(line.find("Sleep:  63ms"), std::string::npos) << line;
        if (c.sent) {
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->Ping()->PingID, 4);
            EXPECT_NEAR(img->m_tgtRec.m_tm, 12.8125 + (63 + c.lateMs) / 1000.0, 1e-9);
            EXPECT_EQ(line.find("SKIPPED"), std::string::npos) << line;
            CTgtImg::DelImg(img);
        } else {
            EXPECT_EQ(img, nullptr);
            EXPECT_NE(line.find("(  3ms) SKIPPED"), std::string::npos) << line;
        }
    }
    seq.m_schedClock = nullptr;
    seq.m_scheduler = nullptr;
}

TEST_F(NextImg, ScheduledSlotNotReadyWaitsHalfTheRemainder)
{
    Task one(1, 2, 10, true); // slot 3 lies beyond the task's two pings
    CScheduler sched;
    sched.m_intervals = 4;
    sched.m_interval = 125;
    seq.m_scheduler = &sched;
    DrivenClock clock(12.8125);
    seq.m_schedClock = &clock;
    EXPECT_EQ(seq.GetNextScheduledTgtImg(), nullptr);
    EXPECT_EQ(clock.sleeps, std::vector<int>{31});

    // Without an enabled first task the call waits the inter-ping delay.
    one.task.m_tskInf->Use.Set(0);
    clock.sleeps.clear();
    EXPECT_EQ(seq.GetNextScheduledTgtImg(), nullptr);
    EXPECT_EQ(clock.sleeps, std::vector<int>{seq.m_interPingMs.Get()});
    seq.m_schedClock = nullptr;
    seq.m_scheduler = nullptr;
}

TEST_F(NextImg, ScheduledSlotOutOfTurnCountsAsMissedYetIsSent)
{
    Task one(1, 4, 10, true);
    CScheduler sched;
    sched.m_enabled.Set(1);
    sched.m_intervals = 4;
    sched.m_interval = 125;
    sched.m_variance = 2;
    seq.m_scheduler = &sched;
    struct Case {
        const char* what;
        int previous;
        double successRate;
    };
    // Slot 3 comes after slot 2; after slot 0 the two between were missed.
    const Case cases[] = {{"in turn", 2, CScheduler::kKept}, {"out of turn", 0, CScheduler::kMissed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sched.OnReset();
        DrivenClock clock(12.8125);
        seq.m_schedClock = &clock;
        seq.m_cursorSlot = c.previous;
        CTgtImg* img = seq.GetNextScheduledTgtImg();
        ASSERT_NE(img, nullptr);
        CTgtImg::DelImg(img);
        sched.OnPoll(0.0);
        EXPECT_DOUBLE_EQ(sched.SuccessRate(), c.successRate);
    }
    seq.m_schedClock = nullptr;
    seq.m_scheduler = nullptr;
}
