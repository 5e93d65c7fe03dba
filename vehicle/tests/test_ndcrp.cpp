// Common reference point: ready and latest times, samples from fixes and which of them are ready, orientation, heave, depth modes, course and speed made good.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/VehicleReportCodes.h"

namespace {

// Collects the status lines of the tide code.
struct StatusTap {
    StatusTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Status && r.code == VehicleStatus::kTideSelection)
                lines.push_back(r.text);
        });
    }
    ~StatusTap() { Oru::SetReportHook(prev); }
    std::vector<std::string> lines;
    Oru::ReportHook prev;
};

template <class N> N* Add(CNdCrp& root)
{
    N* n = new N;
    root.AddChild(n);
    return n;
}

void Fix(CNdCrp& root, double t, double east, double north)
{
    CSnsrPos p;
    p.time = t;
    p.local = CV3(east, north, 0.001); // a non-zero local position is kept as given
    root.CheckSensor(&p);
}

struct Flag {
    double time;
    int ready;
    bool operator==(const Flag& o) const { return time == o.time && ready == o.ready; }
};

std::ostream& operator<<(std::ostream& os, const Flag& f)
{
    return os << f.time << (f.ready ? "r" : "-");
}

std::vector<Flag> Flags(CNdCrp& root)
{
    std::vector<Flag> flags;
    for (COruPtr* p = root.crpBuf.GetHeadPos(); p; p = p->next) {
        auto* s = static_cast<CSnsrCrp*>(p->data);
        flags.push_back({s->time, s->ready});
    }
    return flags;
}

// Hands rec to the root and checks that the samples made ready are those a walk over the whole buffer
// finds: from the newest sample back to the first ready one, every sample the ready time has reached.
void FeedAndCompare(CNdCrp& root, CSnsrInf& rec)
{
    std::map<const void*, int> before;
    for (COruPtr* p = root.crpBuf.GetHeadPos(); p; p = p->next)
        before[p->data] = static_cast<CSnsrCrp*>(p->data)->ready;
    root.CheckSensor(&rec);
    std::vector<Flag> expect;
    for (COruPtr* p = root.crpBuf.GetHeadPos(); p; p = p->next) {
        auto it = before.find(p->data);
        expect.push_back({static_cast<CSnsrCrp*>(p->data)->time, it == before.end() ? 0 : it->second});
    }
    const double ready = root.GetReadyTime();
    for (size_t i = expect.size(); i-- > 0;) {
        if (expect[i].ready)
            break;
        if (expect[i].time <= ready)
            expect[i].ready = 1;
    }
    EXPECT_EQ(Flags(root), expect) << "after a record at " << rec.time;
}

} // namespace

TEST(NdCrp, WithoutSourcesThePoseIsNeutralInEveryMode)
{
    CNdCrp root;
    EXPECT_EQ(root.name, "CRP");
    EXPECT_EQ(root.GetReadyTime(), -1.0);
    EXPECT_EQ(root.GetLatestTime(), -1.0);
    StatusTap tap;
    for (int mode = CRPZ_NONE; mode <= CRPZ_POS_DATUM; ++mode) {
        root.zType = mode;
        CMat m;
        double heave = 1.0;
        root.GetMatAtTime(10.0, m, heave, true);
        EXPECT_EQ(m.Org(), CV3()) << mode;
        EXPECT_NEAR(m.Heading(), 0.0, 1e-12) << mode;
        EXPECT_EQ(heave, 0.0);
    }
    // Only the modes that need a table say that none is chosen.
    EXPECT_EQ(tap.lines, (std::vector<std::string>{"No tide selection", "No tide selection"}));
}

TEST(NdCrp, ReadyTimeTakesTheSlowestSourceAfterLatencies)
{
    CNdCrp root;
    auto* pos = Add<CNdPos>(root);
    auto* gyro = Add<CNdGyro>(root);
    root.CalcRelMat();
    root.posNode = pos;
    root.gyroNode = gyro;
    gyro->latency = 0.2;
    CSnsrGyro g;
    g.time = 100.0;
    root.CheckSensor(&g);
    // A selected position source without records holds the ready time at 0.
    EXPECT_EQ(root.GetReadyTime(), 0.0);
    Fix(root, 100.5, 0, 0);
    EXPECT_NEAR(root.GetReadyTime(), 99.795, 1e-9);
    EXPECT_EQ(root.GetLatestTime(), 100.5);

    // The same fix again makes no second sample.
    Fix(root, 100.5, 0, 0);
    EXPECT_EQ(root.crpBuf.count, 1);

    // Deleting the gyro leaves no source behind and the heading falls back to 0.
    root.ClearNode(gyro);
    EXPECT_EQ(root.gyroNode, nullptr);
    EXPECT_EQ(root.posNode, pos);
}

TEST(NdCrp, SamplesTakeOffTheAntennaLeverTurnedByTheHeading)
{
    CNdCrp root;
    auto* pos = Add<CNdPos>(root);
    pos->offset = CV3(0.0, 5.0, 0.0); // antenna 5 m forward
    auto* gyro = Add<CNdGyro>(root);
    root.CalcRelMat();
    root.posNode = pos;
    root.gyroNode = gyro;
    CSnsrGyro g;
    g.heading = 90.0f; // heading east: forward is east
    for (double t : {9.0, 10.0, 11.0, 12.0}) {
        g.time = t;
        root.CheckSensor(&g);
    }
    // A sample is finished once every source has data past it.
    Fix(root, 10.0, 1000.0, 2000.0);
    EXPECT_EQ(root.crpBuf.GetNewest()->ready, 0);
    Fix(root, 11.0, 1000.0, 2000.0);
    const CSnsrCrp* first = root.crpBuf.GetOldest();
    EXPECT_EQ(first->ready, 1);
    EXPECT_EQ(root.crpBuf.GetNewest()->ready, 0);
    EXPECT_NEAR(first->position.x, 995.0, 1e-9);
    EXPECT_NEAR(first->position.y, 2000.0, 1e-9);

    CMat m;
    double heave;
    root.GetMatAtTime(10.5, m, heave, true);
    EXPECT_NEAR(m.X(), 995.0, 1e-9);
    EXPECT_NEAR(m.Y(), 2000.0, 1e-9);
    EXPECT_NEAR(m.Heading(), 90.0 * ML::d2r, 1e-9);
}

TEST(NdCrp, ReadySamplesAreThoseAWalkOverTheWholeBufferFinds)
{
    CNdCrp root;
    CNdPos* antenna[3];
    for (int i = 0; i < 3; ++i) {
        antenna[i] = Add<CNdPos>(root);
        antenna[i]->sensorId = i;
    }
    CNdGyro* gyro[2];
    for (int i = 0; i < 2; ++i) {
        gyro[i] = Add<CNdGyro>(root);
        gyro[i]->sensorId = i;
    }
    root.CalcRelMat();
    root.crpBuf.SetPeriod(10);
    root.posNode = antenna[0];
    root.gyroNode = gyro[0];

    // What happens next: a position fix of an antenna, a heading of a gyro, or a change of source.
    struct Step {
        const char* what;
        enum { FIX, HEADING, POS_SOURCE, GYRO_SOURCE } kind;
        int id;
        std::vector<double> times;
    };
    const Step steps[] = {
        {"fixes while the chosen gyro is silent", Step::FIX, 0, {1, 2, 3, 4, 5, 6}},
        {"the gyro speaks: the samples it reaches", Step::HEADING, 0, {3.5}},
        {"fixes and heading move on together", Step::FIX, 0, {7, 8}},
        {"", Step::HEADING, 0, {8}},
        {"a silent gyro chosen", Step::GYRO_SOURCE, 1, {}},
        {"the newest ready sample ages out of the buffer", Step::FIX, 0, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18.5, 19}},
        {"the second gyro speaks", Step::HEADING, 1, {18.9}},
        {"a late fix of another antenna falls behind the ready samples", Step::POS_SOURCE, 1, {}},
        {"", Step::FIX, 1, {17.5}},
        // The buffer starts again at 8 s and keeps 10 s: 18.5 and 19 go, the late fix is the newest left.
        {"a fix far in the past purges the newer samples", Step::POS_SOURCE, 2, {}},
        {"", Step::FIX, 2, {8.2}},
        {"the first antenna again", Step::POS_SOURCE, 0, {}},
        {"", Step::FIX, 0, {20, 21}},
        {"", Step::HEADING, 1, {25}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const uint64_t looksBefore = root.readyLooks;
        if (s.kind == Step::POS_SOURCE)
            root.posNode = antenna[s.id];
        if (s.kind == Step::GYRO_SOURCE)
            root.gyroNode = gyro[s.id];
        for (double t : s.times) {
            if (s.kind == Step::FIX) {
                CSnsrPos p;
                p.time = t;
                p.sensorId = uint8_t(s.id);
                p.local = CV3(100.0 + t, 200.0, 0.001);
                FeedAndCompare(root, p);
            } else {
                CSnsrGyro g;
                g.time = t;
                g.sensorId = uint8_t(s.id);
                FeedAndCompare(root, g);
            }
        }
        // While the gyro is silent every fix waits for it: the walk looks at the first waiting sample and
        // stops, where a walk over the buffer would look at each waiting sample again at every fix.
        if (&s == &steps[0]) {
            EXPECT_LE(root.readyLooks - looksBefore, s.times.size());
        }
    }
    // The walk had work to do: the early samples are ready, the late fix behind them never.
    const std::vector<Flag> end = Flags(root);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back(), (Flag{21, 0}));
    EXPECT_EQ(end[end.size() - 2], (Flag{20, 1}));
}

TEST(NdCrp, HeaveOfALeverArmAndTheRollSwitch)
{
    CNdCrp root;
    auto* mru = Add<CNdMru>(root);
    mru->offset = CV3(0.0, 10.0, 0.0);
    root.CalcRelMat();
    root.mruNode = mru;
    CSnsrMru r;
    r.pitch = 1.0f;
    for (double t : {4.0, 5.0}) {
        r.time = t;
        root.CheckSensor(&r);
    }
    // The mean is already known for this record: 1 degree above it.
    root.lastAvgTime = 5.0;
    root.avgPitch = 0.0;
    CMat m;
    double heave, pitch, roll;
    root.GetOrientAtTime(4.5, m, heave, pitch, roll, true);
    EXPECT_NEAR(heave, -0.1745, 1e-4);

    // "RollInvert" 0 turns a roll of +5 into the pose a roll of -5 gives with the switch set.
    r.time = 6.0;
    r.pitch = 0.0f;
    r.roll = 5.0f;
    root.CheckSensor(&r);
    // Between 5 (pitch 1, roll 0) and 6 the interpolation would mix the two: ask at 6's own second only
    // after a second record of the same attitude.
    r.time = 6.5;
    root.CheckSensor(&r);
    CMat inverted, plain;
    CNdCrp::s_invertRoll = 0;
    root.GetOrientAtTime(6.25, inverted, heave, pitch, roll, true);
    CNdCrp::s_invertRoll = 1;
    r.roll = -5.0f;
    for (double t : {7.0, 8.0}) {
        r.time = t;
        root.CheckSensor(&r);
    }
    root.GetOrientAtTime(7.5, plain, heave, pitch, roll, true);
    EXPECT_NEAR(inverted.Roll(), plain.Roll(), 1e-9);
    EXPECT_NE(inverted.Roll(), 0.0);
}

TEST(NdCrp, CourseAndSpeedMadeGood)
{
    struct Case {
        const char* what;
        int samples;
        double dx, dy;
        double course, speed;
    };
    const Case cases[] = {
        {"east", 6, 1.0, 0.0, 90.0, 1.0},
        {"north", 6, 0.0, 1.0, 0.0, 1.0},
        {"still", 6, 0.0, 0.0, 90.0, 0.0},
        {"two samples", 2, 1.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        CNdCrp root;
        for (int i = 0; i < c.samples; ++i) {
            auto* s = new CSnsrCrp;
            s->time = 100.0 + i;
            s->position = CV3(c.dx * i, c.dy * i, 0.0);
            root.crpBuf.Add(s);
        }
        double course = -1, speed = -1;
        root.CalcCSOG(course, speed);
        EXPECT_NEAR(course, c.course, 1e-9) << c.what;
        EXPECT_NEAR(speed, c.speed, 1e-9) << c.what;
    }
    CNdCrp empty;
    double course = 7, speed = 8;
    empty.CalcCSOG(course, speed);
    EXPECT_EQ(course, 7);
    EXPECT_EQ(speed, 8);
}
