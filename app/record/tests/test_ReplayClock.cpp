// Tests of the replay clock driven by scripted triggers: pace, skips, backward steps, end of file,
// video stepping, and the rules beside it (sensor records, continuity, frame times, capture names).
#include "app/record/ReplayClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Act = CReplayClock::EAct;

std::vector<double> Spaced(int n, double step, double start = 100.0)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
        t.push_back(start + i * step);
    return t;
}

// Plays times as the replay tool does: triggers every dt, records made current by kAdvance (after
// feeding the skipped records of other sonars) and kRestart. Records what reached the tasks.
struct Player {
    std::vector<double> times;
    int speed = 100;
    int maxSlot = 1;
    bool repeat = false;
    bool video = false;
    CReplayClock clock;
    int rec = 0; // the loader sets 0 when it starts reading
    std::vector<int> sent, fed;
    std::vector<int> sentAtTrigger;
    int loadNext = 0;

    void Run(int triggers, double dt)
    {
        for (int k = 0; k < triggers && loadNext == 0; ++k) {
            const auto s = clock.Step(rec, times, dt, speed, video, repeat, false);
            switch (s.act) {
            case Act::kAdvance: {
                const auto [first, end] = SkippedFeed(rec, s.rec, maxSlot);
                for (int f = first; f < end; ++f)
                    fed.push_back(f);
                rec = s.rec;
                sent.push_back(rec);
                sentAtTrigger.push_back(k);
                break;
            }
            case Act::kRestart:
                rec = 1;
                clock.Rewind();
                sent.push_back(rec);
                sentAtTrigger.push_back(k);
                break;
            case Act::kLoadNext: {
                // The last queued file ends with its last record on show, fed like any advance.
                const int n = static_cast<int>(times.size());
                if (rec != n) {
                    const auto [first, end] = SkippedFeed(rec, n, maxSlot);
                    for (int f = first; f < end; ++f)
                        fed.push_back(f);
                    rec = n;
                    sent.push_back(rec);
                    sentAtTrigger.push_back(k);
                }
                ++loadNext;
                break;
            }
            default: break;
            }
        }
    }
};

TEST(ReplayClock, RealTimeSendsARecordEveryFourthTriggerWhenRecordsAreFourTriggersApart)
{
    Player p;
    p.times = Spaced(20, 0.2);
    p.Run(60, 0.05);
    ASSERT_GE(p.sent.size(), 10u);
    for (size_t k = 0; k < p.sent.size(); ++k)
        EXPECT_EQ(p.sent[k], static_cast<int>(k) + 1) << "no record is skipped in real time";
    // Rounding of 0.05 steps may move one change by a trigger, never the pace.
    for (size_t k = 2; k < p.sentAtTrigger.size(); ++k) {
        const int gap = p.sentAtTrigger[k] - p.sentAtTrigger[k - 1];
        EXPECT_GE(gap, 3) << k;
        EXPECT_LE(gap, 5) << k;
    }
    EXPECT_NEAR(p.sentAtTrigger.back() - p.sentAtTrigger[1], 4.0 * (p.sent.size() - 2), 1.0);
    // Five record changes per second of file time.
    EXPECT_EQ(p.clock.m_fps, 5);
}

TEST(ReplayClock, FastPlaySkipsRecordsButFeedsTheOtherSonarsLatestImage)
{
    // Two sonars interleaved; speed 500 passes 1.25 records per trigger.
    for (int maxSlot : {1, 2}) {
        Player p;
        p.times = Spaced(40, 0.2);
        p.speed = 500;
        p.maxSlot = maxSlot;
        p.Run(100, 0.05);
        EXPECT_EQ(p.loadNext, 1);
        std::set<int> reached(p.sent.begin(), p.sent.end());
        reached.insert(p.fed.begin(), p.fed.end());
        if (maxSlot == 1) {
            EXPECT_LT(p.sent.size(), 39u) << "records are skipped at five times real time";
            EXPECT_TRUE(p.fed.empty());
        } else {
            // Every record reached the tasks once, in order: skipped ones just before the new one.
            std::vector<int> order;
            size_t f = 0;
            for (int s : p.sent) {
                while (f < p.fed.size() && p.fed[f] < s)
                    order.push_back(p.fed[f++]);
                order.push_back(s);
            }
            std::vector<int> all;
            for (int r = 1; r <= 40; ++r)
                all.push_back(r);
            EXPECT_EQ(order, all);
        }
        for (size_t k = 1; k < p.sent.size(); ++k)
            EXPECT_GT(p.sent[k], p.sent[k - 1]);
    }
}

struct SearchCase {
    const char* what;
    std::vector<double> times;
    int rec;
    double clock;
    double dt;
    Act act;
    int newRec;
};

TEST(ReplayClock, SearchStopsAtBackwardStepsPassesEqualTimesAndMeetsTheEnd)
{
    const std::vector<SearchCase> cases = {
        {"due record just passed", {0, 1, 2, 3, 4}, 1, 0.0, 1.5, Act::kAdvance, 2},
        {"not yet due runs on", {0, 1, 2, 3, 4}, 1, 0.0, 0.5, Act::kRunOn, 1},
        {"exactly due is not passed", {0, 1, 2, 3, 4}, 1, 0.0, 1.0, Act::kRunOn, 1},
        {"several passed at once", {0, 1, 2, 3, 4}, 1, 0.0, 2.5, Act::kAdvance, 3},
        {"backward step stops the search", {0, 1, 2, 1.5, 4, 5}, 1, 0.0, 10.0, Act::kAdvance, 2},
        {"equal times pass", {0, 1, 2, 2, 2, 9}, 1, 0.0, 1.5, Act::kAdvance, 4},
        {"the clock offset counts", {0, 1, 2, 3, 4}, 1, 0.75, 0.5, Act::kAdvance, 2},
        {"first trigger of a file", {0, 1, 2}, 0, 0.0, 0.05, Act::kAdvance, 1},
        {"all passed: the last but one first", {0, 1, 2}, 1, 0.0, 5.0, Act::kAdvance, 2},
        {"all passed: then the last", {0, 1, 2}, 2, 0.0, 5.0, Act::kAdvance, 3},
        {"the last on show ends the file", {0, 1, 2}, 3, 0.0, 0.05, Act::kLoadNext, 3},
        {"nothing loaded", {}, 0, 0.0, 0.05, Act::kNothing, 0},
    };
    for (const auto& c : cases) {
        CReplayClock clock;
        clock.m_clock = c.clock;
        const auto s = clock.Step(c.rec, c.times, c.dt, 100, false, false, false);
        EXPECT_EQ(s.act, c.act) << c.what;
        if (s.act == Act::kAdvance || s.act == Act::kRunOn) {
            EXPECT_EQ(s.rec, c.newRec) << c.what;
        }
    }
}

// Two sonars' images are filed as they completed, so the file's times step back by tenths of a second
// wherever the other sonar's image came in late; a restarted recording steps back by much more. Neither
// may stop the replay: every record is sent in order, at the file's pace.
TEST(ReplayClock, BackwardStepsInTimeNeverStopTheReplay)
{
    struct StepCase {
        const char* what;
        std::vector<double> times;
        double seconds; // play time from the first record to the last
    };
    const std::vector<StepCase> cases = {
        // Times of a real two-head recording (10 and 5 pings a second), in file order.
        {"interleaved sonars",
         {0.000, 0.269, 0.246, 0.288, 0.386, 0.511, 0.486, 0.586, 0.669, 0.686, 0.786,
          0.869, 0.886, 1.073, 0.986, 1.085, 1.186, 1.273, 1.286, 1.474, 1.385},
         1.474},
        {"one step back right after the first", {0.0, 0.3, 0.2, 0.4, 0.6, 0.8}, 0.8},
        // A restart: the records after it play at their own pace from the first of them.
        {"a restarted recording", {10.0, 10.2, 10.4, 2.0, 2.2, 2.4, 2.6}, 0.4 + 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        p.times = c.times;
        p.maxSlot = 2;
        const double dt = 0.01;
        p.Run(static_cast<int>(10.0 / dt), dt);
        ASSERT_EQ(p.loadNext, 1) << "the replay stood still at record " << p.rec;
        std::vector<int> reached = p.sent;
        reached.insert(reached.end(), p.fed.begin(), p.fed.end());
        std::sort(reached.begin(), reached.end());
        std::vector<int> all;
        for (int r = 1; r <= static_cast<int>(c.times.size()); ++r)
            all.push_back(r);
        EXPECT_EQ(reached, all) << "a record was passed over or sent twice";
        // The last record is shown one trigger after the last but one, which waits for no successor.
        const double played = (p.sentAtTrigger.back() - p.sentAtTrigger.front()) * dt;
        EXPECT_NEAR(played, c.seconds, 0.1);
    }
}

TEST(ReplayClock, ContinuityIsJudgedAgainstTheSameSonarsPreviousImage)
{
    struct Sent {
        int slot;
        double time;
        bool continuous;
    };
    const std::vector<Sent> replay = {
        {1, 100.00, false},                     // the first image of a replay
        {2, 100.05, true},                      // another sonar's first image, just after
        {1, 100.10, true},  {2, 100.04, false}, // its own sonar's image went back: a jump back
        {2, 100.30, true},  {1, 100.20, true},  // earlier than the image sent before, later than its own sonar's last
        {1, 101.30, false},                     // a gap of over a second in its own sonar's images
        {9, 101.35, true},                      // a slot beyond those kept is judged against the last image of any
    };
    CReplayContinuity continuity;
    for (const auto& s : replay)
        EXPECT_EQ(continuity.Take(s.slot, s.time), s.continuous) << s.slot << " " << s.time;
}

TEST(ReplayClock, AnAdvanceCarriesTheRemainderIntoTheNextTrigger)
{
    CReplayClock clock;
    const std::vector<double> t = {0, 1, 2, 3, 4};
    auto s = clock.Step(1, t, 1.25, 100, false, false, false);
    ASSERT_EQ(s.act, Act::kAdvance);
    ASSERT_EQ(s.rec, 2);
    // The play time 2.25 lies 0.25 past element 2; record 3 becomes current once it passes 3.0.
    EXPECT_DOUBLE_EQ(clock.m_clock, 0.25);
    EXPECT_EQ(clock.Step(2, t, 0.5, 100, false, false, false).act, Act::kRunOn);
    s = clock.Step(2, t, 0.5, 100, false, false, false);
    EXPECT_EQ(s.act, Act::kAdvance);
    EXPECT_EQ(s.rec, 3);
}

TEST(ReplayClock, EndOfFileRestartsOnlyWithRepeatAndNeverWhileAVideoRunsOrTheLoaderReads)
{
    struct EndCase {
        bool repeat, video, loading;
        Act act;
    };
    const std::vector<EndCase> cases = {
        {false, false, false, Act::kLoadNext}, {true, false, false, Act::kRestart}, {true, true, false, Act::kLoadNext},
        {true, false, true, Act::kWaitLoad},   {false, true, true, Act::kWaitLoad},
    };
    const std::vector<double> t = {0, 1, 2};
    for (const auto& c : cases) {
        CReplayClock clock;
        EXPECT_EQ(clock.Step(3, t, 0.05, 100, c.video, c.repeat, c.loading).act, c.act)
            << c.repeat << c.video << c.loading;
    }
    // Repeat plays the whole file round again from its first record, the last records included.
    Player p;
    p.times = Spaced(5, 0.2);
    p.repeat = true;
    p.Run(60, 0.05);
    EXPECT_EQ(p.loadNext, 0);
    const std::vector<int> round = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
    ASSERT_GE(p.sent.size(), round.size());
    EXPECT_EQ(std::vector<int>(p.sent.begin(), p.sent.begin() + 10), round);
    // A single pass shows every record once.
    Player once;
    once.times = Spaced(12, 0.2);
    once.Run(200, 0.05);
    EXPECT_EQ(once.loadNext, 1);
    EXPECT_EQ(once.sent, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(ReplayClock, AVideoAdvancesOneRecordPerTriggerWhateverTheSpeedAndGaps)
{
    for (int speed : {1, 100, 500}) {
        Player p;
        p.times = {0, 0.2, 0.4, 3.4, 3.4, 3.6};
        p.video = true;
        p.speed = speed;
        p.repeat = true;
        p.Run(20, 0.05);
        EXPECT_EQ(p.sent, (std::vector<int>{1, 2, 3, 4, 5, 6})) << speed;
        EXPECT_EQ(p.loadNext, 1) << "repeat is ignored while a video runs";
    }
}

TEST(ReplayClock, SensorRecordsFollowTheImageAndAJumpBackResendsTheLastTwoSeconds)
{
    const std::vector<double> snsr = {10.0, 10.5, 11.0, 11.5, 12.0, 12.5, 13.0, 14.0, 15.0};
    struct SnsrCase {
        const char* what;
        int cursor;
        double imgTime;
        std::vector<int> sent;
        int newCursor;
    };
    const std::vector<SnsrCase> cases = {
        {"first image of a file", kSnsrCursorStart, 11.0, {0, 1, 2}, 3},
        {"forward from the cursor", 3, 12.6, {3, 4, 5}, 6},
        {"nothing new yet", 3, 11.2, {}, 3},
        {"rewound sends the first record again", kSnsrCursorStart, 10.0, {0}, 1},
        {"jump back resends the last 2 s only", 9, 13.0, {3, 4, 5, 6}, 7},
        {"jump back to the start", 7, 10.2, {0}, 1},
        {"image before every record", 5, 9.0, {}, 0},
        {"past the last record", 8, 99.0, {8}, 9},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        const int cur = SnsrDue(snsr, c.cursor, c.imgTime, [&](int k) { got.push_back(k); });
        EXPECT_EQ(got, c.sent) << c.what;
        EXPECT_EQ(cur, c.newCursor) << c.what;
    }
    std::vector<int> none;
    EXPECT_EQ(SnsrDue({}, 4, 12.0, [&](int k) { none.push_back(k); }), 4);
    EXPECT_TRUE(none.empty());
}

TEST(ReplayClock, SkippedRecordsFedOnlyWithInterleavedSonars)
{
    struct FeedCase {
        int rec, target, maxSlot, first, end;
    };
    const std::vector<FeedCase> cases = {
        {3, 4, 2, 4, 4},                     // the next record: nothing skipped
        {3, 6, 2, 5, 6},                     // two sonars: the record before the new one
        {3, 10, 4, 7, 10},                   // four sonars: the last three
        {3, 10, 1, 10, 10}, {8, 3, 4, 3, 3}, // backwards: nothing to feed
    };
    for (const auto& c : cases) {
        const auto [first, end] = SkippedFeed(c.rec, c.target, c.maxSlot);
        EXPECT_EQ(first, c.first) << c.rec << "->" << c.target;
        EXPECT_EQ(end, c.end) << c.rec << "->" << c.target;
    }
}

TEST(ReplayClock, ContinuityAndVideoInterval)
{
    EXPECT_TRUE(IsContinuous(100.0, 100.2));
    EXPECT_FALSE(IsContinuous(100.0, 101.0));
    EXPECT_FALSE(IsContinuous(100.0, 100.0));
    EXPECT_FALSE(IsContinuous(100.0, 99.9));
    EXPECT_FALSE(IsContinuous(0.0, 100.0)) << "the first image of a replay";

    EXPECT_EQ(VideoInterval(100.0, 104.0, 20), 200);
    EXPECT_EQ(VideoInterval(100.0, 100.0, 1), 150);
    EXPECT_EQ(VideoInterval(0.0, 0.0, 0), 150);
}

// Each case feeds image times in order; the milliseconds each frame stands for (0: no frame).
TEST(ReplayClock, VideoFramesLandAtTheirRecordTimes)
{
    struct PaceCase {
        const char* what;
        std::vector<double> times;
        std::vector<unsigned> ms;
    };
    const std::vector<PaceCase> cases = {
        {"recorded spacing", {100.0, 100.2, 100.4}, {150, 200, 200}},
        {"a second is still kept", {100.0, 101.0}, {150, 1000}},
        {"two heads a few ms apart: the second of each pair waits for the next frame",
         {100.0, 100.003, 100.067, 100.069, 100.133, 100.134},
         {150, 0, 70, 0, 60, 0}},
        {"the same time", {100.0, 100.0, 100.2}, {150, 0, 200}},
        {"a pause of 3 s is kept", {100.0, 100.2, 103.2, 103.4}, {150, 200, 3000, 200}},
        {"a gap of 12 s lasts one default frame, and the spacing after it is kept",
         {100.0, 100.2, 112.2, 112.4},
         {150, 200, 150, 200}},
        {"a step back between heads waits for the next frame", {100.0, 100.2, 100.1, 100.4}, {150, 200, 0, 200}},
        {"back by over a second", {100.0, 98.0, 98.2}, {150, 150, 200}},
        {"days: no overflow", {100.0, 1.0e9}, {150, 150}},
    };
    for (const PaceCase& c : cases) {
        CVideoPace pace;
        pace.Start();
        std::vector<unsigned> got;
        for (double t : c.times)
            got.push_back(pace.Take(t));
        EXPECT_EQ(got, c.ms) << c.what;
    }
    // 26 s of two heads at 15 records a second: the frames add up to the recording's time.
    CVideoPace pace;
    pace.Start();
    uint64_t total = 0;
    for (int i = 0; i < 26 * 15; ++i)
        total += pace.Take(1000.0 + (i / 2) * (2.0 / 15.0) + (i % 2) * 0.004);
    EXPECT_NEAR(double(total) / 1000.0, 26.0 + 0.15, 0.2);
}

TEST(ReplayClock, CaptureSidesAreEvenAndFallBackToTheScreen)
{
    struct SideCase {
        int side, screen, fallback, want;
    };
    const std::vector<SideCase> cases = {
        {1279, 1920, kFallbackCaptureW, 1278}, {721, 1080, kFallbackCaptureH, 720},
        {0, 1920, kFallbackCaptureW, 1920},    {-3, 1920, kFallbackCaptureW, 1920},
        {5, 1080, kFallbackCaptureH, 4},       {1, 1080, kFallbackCaptureH, 1080},
        {0, 0, kFallbackCaptureW, 1638},       {2560, 1920, kFallbackCaptureW, 2560},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureSide(c.side, c.screen, c.fallback), c.want) << c.side;
}

TEST(ReplayClock, CaptureNamesNumberTakenNamesFromOne)
{
    std::set<std::string> taken;
    auto exists = [&](const std::string& n) { return taken.count(n) != 0; };
    const std::string a = NextCaptureName("/d/", "2024-03-05-142233", ".jpg", exists);
    EXPECT_EQ(a, "/d/Lumaro_2024-03-05-142233.jpg");
    taken.insert(a);
    const std::string b = NextCaptureName("/d/", "2024-03-05-142233", ".jpg", exists);
    EXPECT_EQ(b, "/d/Lumaro_2024-03-05-142233(1).jpg");
    taken.insert(b);
    EXPECT_EQ(NextCaptureName("/d/", "2024-03-05-142233", ".jpg", exists), "/d/Lumaro_2024-03-05-142233(2).jpg");
    EXPECT_EQ(NextCaptureName("/d/", "2024-03-05-142233", ".png", exists), "/d/Lumaro_2024-03-05-142233.png");
}

} // namespace
