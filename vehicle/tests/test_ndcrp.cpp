// Common reference point: ready and latest times, samples from fixes, orientation, heave, depth modes, course and speed made good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/ML.h"
#include "core/base/OruReport.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/VehicleReportCodes.h"

namespace {

// Collects the status lines of the tide code.
struct StatusTap {
    StatusTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Status && r.code == VehicleStatus::kTideSelection) lines.push_back(r.text);
        });
    }
    ~StatusTap() { Oru::SetReportHook(prev); }
    std::vector<std::string> lines;
    Oru::ReportHook prev;
};

template <class N>
N* Add(CNdCrp& root)
{
    N* n = new N;
    root.AddChild(n);
    return n;
}

void Fix(CNdCrp& root, double t, double east, double north)
{
    CSnsrPos p;
    p.time = t;
    p.local = CV3(east, north, 0.001);  // a non-zero local position is kept as given
    root.CheckSensor(&p);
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
    pos->offset = CV3(0.0, 5.0, 0.0);  // antenna 5 m forward
    auto* gyro = Add<CNdGyro>(root);
    root.CalcRelMat();
    root.posNode = pos;
    root.gyroNode = gyro;
    CSnsrGyro g;
    g.heading = 90.0f;  // heading east: forward is east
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
    struct Case { const char* what; int samples; double dx, dy; double course, speed; };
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
