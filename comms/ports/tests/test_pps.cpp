// Pulse-per-second monitors: edge selection, the age alarm shared by several monitors, and lamp changes.
#include "comms/ports/PulsePerSecond.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"

#include <gtest/gtest.h>

using CommsTest::ReportTap;

// Feeds monitors made-up edge times and level codes through NewEdge, then has SetDataAge judge the
// age at a chosen "now", so nothing here waits on a clock or a line. Return values and m_state
// show the lamp side, and a ReportTap collects the alarm side. The count of late monitors is
// static, so what one monitor reports can depend on the others.
TEST(Pps, EdgeSelectionPicksTheLevelCode)
{
    // The positive edge takes level 0 and the negative edge level 1; the opposite level changes
    // neither lamp nor times. Level 2 shows a fault even with no edge selected, and keeps no time.
    const struct {
        int sync;
        unsigned char level;
        int state;  // lamp after the record, from idle
        bool taken; // the edge's time was kept
    } cases[] = {
        {CPulsePerSecond::kEdgePositive, 0, CPulsePerSecond::kLampEdge, true},
        {CPulsePerSecond::kEdgePositive, 1, CPulsePerSecond::kLampIdle, false},
        {CPulsePerSecond::kEdgeNegative, 1, CPulsePerSecond::kLampEdge, true},
        {CPulsePerSecond::kEdgeNegative, 0, CPulsePerSecond::kLampIdle, false},
        {CPulsePerSecond::kEdgePositive, 2, CPulsePerSecond::kLampFault, false},
        {CPulsePerSecond::kEdgeNone, 0, CPulsePerSecond::kLampIdle, false},
        {CPulsePerSecond::kEdgeNone, 2, CPulsePerSecond::kLampFault, false},
    };
    for (const auto& c : cases) {
        CPulsePerSecond pps;
        pps.m_sync = c.sync;
        const int changed = pps.NewEdge(100.0, 5e6, c.level);
        EXPECT_EQ(pps.m_state, c.state) << "sync " << c.sync << " level " << int(c.level);
        // Each case starts from a fresh, idle monitor, so any other state must be returned as a
        // change.
        EXPECT_EQ(changed, c.state != CPulsePerSecond::kLampIdle);
        EXPECT_EQ(pps.m_lastTime, c.taken ? 100.0 : 0.0);
        EXPECT_EQ(pps.m_lastHubTime, c.taken ? 5e6 : 0.0);
    }
}

TEST(Pps, DefaultsFollowTheMode)
{
    // The constructor reads this global, so it is put back before the checks and later tests see
    // the mode they expect.
    const OruMode old = Oru::oruMode;
    Oru::oruMode = OruMode::kProfiling;
    CPulsePerSecond profiling;
    Oru::oruMode = OruMode::kImaging;
    CPulsePerSecond imaging;
    Oru::oruMode = old;
    EXPECT_EQ(profiling.m_sync, CPulsePerSecond::kEdgePositive);
    EXPECT_EQ(profiling.m_gps, 1);
    EXPECT_EQ(imaging.m_sync, CPulsePerSecond::kEdgeNone);
    EXPECT_EQ(imaging.m_gps, 0);
}

TEST(Pps, AgeAlarmRaisesAfterTheAlarmAgeAndClearsWithTheNextEdge)
{
    ReportTap tap;
    CPulsePerSecond pps;
    pps.m_sync = CPulsePerSecond::kEdgePositive;
    pps.NewEdge(1000.0, 0, 0);
    EXPECT_EQ(pps.SetDataAge(1001.9), 1);
    EXPECT_FALSE(pps.IsLate());
    EXPECT_EQ(pps.SetDataAge(1002.1), 1); // lamp back to idle
    EXPECT_EQ(pps.m_state, CPulsePerSecond::kLampIdle);
    EXPECT_EQ(pps.SetDataAge(1002.2), 0); // still late, nothing new to show or say
    auto alarms = tap.Alarms(CommsAlarm::kPpsAge);
    // Three calls give two reports: -1 while the age is 1.9 s, then 3 once 1002.1 - 1000.0 = 2.1 s
    // passes the 2.0 s limit.
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].state, -1);
    EXPECT_EQ(alarms[1].state, 3);
    EXPECT_EQ(alarms[1].text, "The PPS age of 2.0s has been exceeded. Age = 2.1s");

    // A "now" before the last edge keeps the age.
    pps.NewEdge(1003.0, 0, 0);
    EXPECT_EQ(pps.SetDataAge(1003.5), 1);
    // Plain subtraction would give 1002.0 - 1003.0 = -1.0 s; the 0.5 s from the call before
    // stands.
    EXPECT_EQ(pps.SetDataAge(1002.0), 1);
    EXPECT_DOUBLE_EQ(pps.m_age, 0.5);
    alarms = tap.Alarms(CommsAlarm::kPpsAge);
    EXPECT_EQ(alarms.back().state, -1);
}

TEST(Pps, AMonitorThatNeverHadAnEdgeSaysSoOnceInsteadOfAnAgeFromTimeZero)
{
    ReportTap tap;
    CPulsePerSecond pps;
    pps.m_sync = CPulsePerSecond::kEdgePositive;
    // With no edge kept, m_lastTime is still 0, and subtracting it would report an age of 1.5e9 s.
    for (double now : {1.5e9, 1.5e9 + 1.0, 1.5e9 + 2.0})
        pps.SetDataAge(now);
    const auto alarms = tap.Alarms(CommsAlarm::kPpsAge);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].text, "The PPS age of 2.0s has been exceeded: no pulse received");
    pps.NewEdge(1.5e9 + 2.5, 0, 0);
    pps.SetDataAge(1.5e9 + 2.6);
    EXPECT_EQ(tap.Alarms(CommsAlarm::kPpsAge).back().state, -1);
}

TEST(Pps, OneLateMonitorKeepsTheAlarmRaised)
{
    ReportTap tap;
    CPulsePerSecond hub, serial, off;
    hub.m_sync = serial.m_sync = CPulsePerSecond::kEdgePositive;
    hub.NewEdge(10.0, 0, 0);
    serial.NewEdge(10.0, 0, 0);
    hub.SetDataAge(13.0);    // late
    serial.SetDataAge(13.0); // late
    serial.NewEdge(13.0, 0, 0);
    serial.SetDataAge(13.5); // in time, but hub is still late
    off.SetDataAge(13.5);    // not watched: no say either way
    // A clear sent by serial alone would show up here as -1.
    for (const auto& a : tap.Alarms(CommsAlarm::kPpsAge))
        EXPECT_EQ(a.state, 3);
    // Only hub counts: serial left with its new edge, and off never joined.
    EXPECT_EQ(CPulsePerSecond::LateMonitors(), 1);

    hub.NewEdge(14.0, 0, 0);
    hub.SetDataAge(14.2);
    EXPECT_EQ(tap.Alarms(CommsAlarm::kPpsAge).back().state, -1);
    EXPECT_EQ(CPulsePerSecond::LateMonitors(), 0);
}

TEST(Pps, EnableShowsIdle)
{
    CPulsePerSecond pps;
    pps.m_sync = CPulsePerSecond::kEdgePositive;
    pps.NewEdge(1.0, 0, 0);
    // The edge just before lit kLampEdge, so idle afterwards is the work of Enable.
    pps.Enable(1);
    EXPECT_EQ(pps.m_state, CPulsePerSecond::kLampIdle);
}
