// Tests of the sonar task's bearing tables, gates and per-head settings against the real network library's devices and a vehicle's real head poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/GateGeometry.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// Head models by their type byte.
constexpr int kQ45 = GateGeometry::HEAD_Q45; // 130-degree aperture
constexpr int kQ49 = GateGeometry::HEAD_Q49; // 120-degree aperture, second generation
constexpr int kQ46 = GateGeometry::HEAD_Q46;
constexpr int kQ50 = 2; // imaging head, 130 degrees, sector not limited
// Beamformer firmware with and without the 512-beam tables of the second generation.
constexpr uint16_t kNewFirmware = 0x1403;
constexpr uint16_t kOldFirmware = 0x1302;

// A sonar task with one slot in use, selecting a library device of that model. Every test takes its
// own sonar id, so devices never carry over.
struct Rig {
    Rig(uint16_t sonarId, int headType) : id(sonarId)
    {
        task.NPings = 1;
        task.HeadType[0] = headType;
        task.SelectedId(1) = id;
        task.ConfiguredId(1) = id;
        LUMX_SetHeadType(id, headType);
    }
    ~Rig()
    {
        LUMX_DeleteSonarID(id);
        CTask::ClearLumStatus();
    }
    void Status(int type, uint16_t bfVersion)
    {
        CLumStatusLock st(id, 1);
        st->SonarType = uint8_t(type);
        st->BfVersion = bfVersion;
    }
    CTskPing& Slot() { return task.m_pings[0]; }
    void LibrarySpacing(float& start, float& end)
    {
        short mode = 0;
        LUMX_GetBeamSpacing(id, &mode, &start, &end);
    }
    CTskLumaro task;
    uint16_t id;
};

// A vehicle with one 720 kHz head 3 m below its reference point, pitched by pitchDeg (-90 looks
// down, +90 up, 0 ahead), and optionally a motion sensor "MRU" beside it.
struct HeadVehicle {
    explicit HeadVehicle(double pitchDeg, bool withMru = false, CV3 mruOffset = CV3())
    {
        xd = new CNdXd;
        xd->offset = CV3(0.0, 0.0, 3.0);
        xd->dPitch = pitchDeg;
        vh.crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        if (withMru) {
            mru = new CNode;
            mru->name = "MRU";
            mru->offset = mruOffset;
            vh.crp.AddChild(mru);
        }
        vh.crp.CalcRelMat();
    }
    // Slot 1 gets the head's nodes, and the main thread publishes their poses for the gates.
    void Bind(CTskLumaro& task)
    {
        CTskPing& slot = task.m_pings[0];
        slot.node[CTskPing::RX1] = xd->GetHead();
        slot.node[CTskPing::TX1] = xd->GetTail();
        task.PublishGatePoses();
    }
    CVehicle vh;
    CNdXd* xd = nullptr;
    CNode* mru = nullptr;
};

// A ping of slot 1 with the given bearings (radians), 0 to 12 m at 40 kHz and 1500 m/s.
void SetupPing(CPing& ping, const std::vector<double>& bearings)
{
    ping.PingID = 1;
    ping.SosAtXd = 1500.0f;
    ping.BaseMF = 40000;
    ping.StartRngM = 0.0f;
    ping.EndRngM = 12.0f;
    ping.TxAngle = 0.0f;
    ping.SetBearingTable(bearings.data(), int(bearings.size()));
    for (int b = 0; b < ping.NumBeams; ++b) {
        ping.GateStartL[b] = ping.GateEndL[b] = -7;
        ping.GateStartM[b] = ping.GateEndM[b] = -7.0;
    }
}

constexpr double kLine = 0.5 * 1500.0 / 40000.0;
const int kLastLine = GateGeometry::RangeLine(12.0, kLine);

} // namespace

TEST(BearingTable, SectorAndBeamSpacingPerHeadModel)
{
    struct Case {
        const char* what;
        int type;
        float start, end;
        int rollComp;
        float wantStart, wantEnd;   // the slot's sector afterwards
        float spacingLo, spacingHi; // what the library holds (lowest angle first)
    } cases[] = {
        {"clamped into 120 degrees", kQ49, -70.0f, 70.0f, 0, -60.0f, 60.0f, -60.0f, 60.0f},
        {"collapsed, then the whole aperture", kQ49, 80.0f, 90.0f, 0, -60.0f, 60.0f, -60.0f, 60.0f},
        // The head counts the other way round: the sector -30..20 is sent as 30, -20.
        {"negated for the head", kQ49, -30.0f, 20.0f, 0, -30.0f, 20.0f, -20.0f, 30.0f},
        {"roll compensation spreads to 65", kQ45, -30.0f, 20.0f, 1, -30.0f, 20.0f, -65.0f, 65.0f},
        // Models whose sector is not limited take the whole aperture and send no spacing: the
        // library keeps what it had (-10..10, set below).
        {"imaging head: whole aperture", kQ50, -30.0f, 20.0f, 0, -65.0f, 65.0f, -10.0f, 10.0f},
    };
    uint16_t id = 61;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(id++, c.type);
        LUMX_SetBeamSpacing(rig.id, 0, -10.0f, 10.0f);
        rig.Slot().bfStartAng = c.start;
        rig.Slot().bfEndAng = c.end;
        rig.task.RollCompensation = c.rollComp;
        // Returns false, whatever it did.
        EXPECT_FALSE(rig.task.GetBearingTable(1, true));
        EXPECT_EQ(rig.Slot().m_fullAperture, float(LUMX_GetLumaroAperture(rig.id)));
        EXPECT_EQ(rig.Slot().bfStartAng, c.wantStart);
        EXPECT_EQ(rig.Slot().bfEndAng, c.wantEnd);
        float lo = 0.0f, hi = 0.0f;
        rig.LibrarySpacing(lo, hi);
        EXPECT_NEAR(lo, c.spacingLo, 1e-4);
        EXPECT_NEAR(hi, c.spacingHi, 1e-4);
    }
}

TEST(BearingTable, HeadTableIsCopiedNegatedIntoPingAndSlot)
{
    Rig rig(71, kQ49);
    rig.Status(kQ49, kOldFirmware); // 256 beams, as the library's table
    const int n = LUMX_GetLumaroBeams(rig.id, nullptr);
    ASSERT_EQ(n, 256);
    std::vector<float> head(static_cast<size_t>(n));
    LUMX_GetLumaroBeams(rig.id, head.data());
    ASSERT_NE(head.front(), 0.0f);

    CPing ping;
    rig.task.UpdateBearingTable(rig.id, &ping, &rig.Slot());
    ASSERT_EQ(ping.NumBeams, n);
    ASSERT_EQ(rig.Slot().BearingCount(), n);
    for (int b : {0, 100, n - 1}) {
        EXPECT_EQ(ping.Bearings()[b], -double(head[size_t(b)]));
        EXPECT_EQ(rig.Slot().Bearings()[b], -double(head[size_t(b)]));
    }

    // Through the slot refresh: the task's own ping is rebuilt too.
    rig.task.GetBearingTable(1, true);
    EXPECT_EQ(rig.task.m_ping.NumBeams, n);
    EXPECT_EQ(rig.task.m_ping.Bearings()[5], -double(head[5]));
}

TEST(BearingTable, HeadsThatCannotGiveTheirModelsTableKeepTheirs)
{
    struct Case {
        const char* what;
        bool status;
        int type;
        uint16_t firmware;
    } cases[] = {
        {"no status record", false, kQ49, kOldFirmware},
        {"status without a type", true, 0, kOldFirmware},
        // New firmware of the second generation has 512 beams; the library still holds 256.
        {"beam count not the model's", true, kQ49, kNewFirmware},
    };
    uint16_t id = 81;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(id++, kQ49);
        if (c.status)
            rig.Status(c.type, c.firmware);
        const std::vector<double> before{0.1, 0.2, 0.3};
        CPing ping;
        ping.SetBearingTable(before.data(), 3);
        rig.Slot().SetBearingTable(before.data(), 3);
        rig.task.UpdateBearingTable(rig.id, &ping, &rig.Slot());
        EXPECT_EQ(ping.NumBeams, 3);
        EXPECT_EQ(ping.Bearings()[2], 0.3);
        EXPECT_EQ(rig.Slot().BearingCount(), 3);
        EXPECT_EQ(rig.Slot().Bearings()[1], 0.2);
    }
}

TEST(BearingTable, HeadWithFewerBeamsThanItsModelAndNoTableGetsTheBearingsItForms)
{
    // New firmware makes the model a 512-beam one while the library's head forms 256: without a table
    // its images would have no bearings and the fan would fold to a line.
    struct Case {
        const char* what;
        bool pingHasTable;
        bool slotHasTable;
    } cases[] = {
        {"neither has a table", false, false},
        {"only the slot lacks one", true, false},
        {"only the ping lacks one", false, true},
    };
    uint16_t id = 76;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(id++, kQ49);
        rig.Status(kQ49, kNewFirmware);
        const int n = LUMX_GetLumaroBeams(rig.id, nullptr);
        ASSERT_EQ(n, 256);
        std::vector<float> head(static_cast<size_t>(n));
        LUMX_GetLumaroBeams(rig.id, head.data());

        const std::vector<double> old{0.1, 0.2, 0.3};
        CPing ping;
        if (c.pingHasTable)
            ping.SetBearingTable(old.data(), 3);
        if (c.slotHasTable)
            rig.Slot().SetBearingTable(old.data(), 3);
        rig.task.UpdateBearingTable(rig.id, &ping, &rig.Slot());
        ASSERT_EQ(ping.NumBeams, n);
        ASSERT_EQ(rig.Slot().BearingCount(), n);
        for (int b : {0, n / 2, n - 1}) {
            EXPECT_EQ(ping.Bearings()[b], -double(head[size_t(b)]));
            EXPECT_EQ(rig.Slot().Bearings()[b], -double(head[size_t(b)]));
        }
        // The head keeps forming its own count: nothing asked it for its model's maximum.
        EXPECT_EQ(LUMX_GetLumaroBeams(rig.id, nullptr), n);
    }
}

TEST(BearingTable, RefreshOfAllSlotsRebuildsOnlyThoseWithoutAnImage)
{
    Rig rig(91, kQ49);
    rig.Status(kQ49, kOldFirmware);
    rig.task.NPings = 2;
    rig.task.HeadType[1] = kQ49;
    CTskPing& second = rig.task.m_pings[1];
    second.sonarId[CTskPing::RX1] = rig.id;
    rig.Slot().m_pCurImg = new CTgtImg; // slot 1 shows an image: its table stays
    const std::vector<double> mark{0.5};
    rig.Slot().SetBearingTable(mark.data(), 1);
    second.SetBearingTable(mark.data(), 1);

    rig.task.GetBearingTable(false);
    EXPECT_EQ(rig.Slot().BearingCount(), 1);
    EXPECT_EQ(second.BearingCount(), 256);

    rig.task.GetBearingTable(true);
    EXPECT_EQ(rig.Slot().BearingCount(), 256);
}

TEST(Gates, DepthGatesFromTheHeadsPose)
{
    const std::vector<double> bearings{0.0, ML::D2R(30.0), ML::D2R(-20.0)};
    struct Case {
        const char* what;
        double pitch;
        bool below; // the beams reach the window [5, 10] m below the reference point
    } cases[] = {{"looking down", -90.0, true}, {"looking up", 90.0, false}, {"looking ahead", 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(101, kQ45);
        HeadVehicle head(c.pitch);
        head.Bind(rig.task);
        rig.task.GateType = CTskLumaro::GATE_DEPTH;
        rig.task.MinZ = 5.0;
        rig.task.MaxZ = 10.0;
        CPing ping;
        SetupPing(ping, bearings);
        rig.task.GenGates(&ping);
        for (size_t b = 0; b < bearings.size(); ++b) {
            SCOPED_TRACE(b);
            if (c.below) {
                const double slant = 1.0 / std::cos(bearings[b]);
                EXPECT_NEAR(ping.GateStartL[b], GateGeometry::RangeLine(2.0 * slant, kLine), 1);
                EXPECT_NEAR(ping.GateEndL[b], GateGeometry::RangeLine(7.0 * slant, kLine), 1);
            } else {
                // No way down: both gates at the end range, 64 lines short of it.
                EXPECT_EQ(ping.GateStartL[b], kLastLine - GateGeometry::kFarLineMargin);
                EXPECT_EQ(ping.GateEndL[b], kLastLine - GateGeometry::kFarLineMargin);
            }
            // These gates have no distances.
            EXPECT_EQ(ping.GateStartM[b], -7.0);
        }
    }
}

// The gates are made on the acquisition thread from the poses the main thread last published, never
// from the nodes themselves, which the main thread may be moving at that moment.
TEST(Gates, GatesFollowTheLastPublishedPoseOfTheHead)
{
    const std::vector<double> bearings{0.0};
    Rig rig(141, kQ45);
    HeadVehicle head(-90.0);
    head.Bind(rig.task);
    rig.task.GateType = CTskLumaro::GATE_DEPTH;
    rig.task.MinZ = 5.0;
    rig.task.MaxZ = 10.0;
    CPing ping;
    SetupPing(ping, bearings);
    rig.task.GenGates(&ping);
    EXPECT_NEAR(ping.GateStartL[0], GateGeometry::RangeLine(2.0, kLine), 1);

    // The head goes 1 m deeper: its gates move once the new pose is published.
    head.xd->offset = CV3(0.0, 0.0, 4.0);
    head.vh.crp.CalcRelMat();
    rig.task.GenGates(&ping);
    EXPECT_NEAR(ping.GateStartL[0], GateGeometry::RangeLine(2.0, kLine), 1);
    rig.task.PublishGatePoses();
    rig.task.GenGates(&ping);
    EXPECT_NEAR(ping.GateStartL[0], GateGeometry::RangeLine(1.0, kLine), 1);
    EXPECT_NEAR(ping.GateEndL[0], GateGeometry::RangeLine(6.0, kLine), 1);
}

TEST(Gates, PingsAndHeadsWithoutGatesAreLeftAlone)
{
    struct Case {
        const char* what;
        int headType;
        int pingId;
        double sos;
    } cases[] = {
        {"imaging head", kQ50, 1, 1500.0},    {"second-generation head", kQ49, 1, 1500.0},
        {"ping of no slot", kQ45, 0, 1500.0}, {"ping of a slot not in use", kQ45, 2, 1500.0},
        {"no line range", kQ45, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(111, c.headType);
        rig.task.GateType = CTskLumaro::GATE_FIXED;
        CPing ping;
        SetupPing(ping, {0.0, 0.1});
        ping.PingID = uint8_t(c.pingId);
        ping.SosAtXd = float(c.sos);
        rig.task.GenGates(&ping);
        rig.task.GenGates(&ping, 0.0, 0.0);
        EXPECT_EQ(ping.GateStartL[1], -7);
        EXPECT_EQ(ping.GateEndL[0], -7);
        EXPECT_EQ(ping.GateEndM[0], -7.0);
    }
}

TEST(Gates, BottomTrackingWindowAndResult)
{
    Rig rig(121, GateGeometry::HEAD_Q52);
    HeadVehicle head(-90.0);
    head.Bind(rig.task);
    rig.task.GateType = CTskLumaro::GATE_DEPTH;
    rig.task.MinZ = 5.0;
    rig.task.MaxZ = 10.0;
    rig.task.m_ping.EndRngM = 12.0f;
    CPing ping;
    SetupPing(ping, {0.0, 0.2});

    // Without tracking the window is MinZ..MaxZ below the vehicle's frame (no motion sensor here).
    EXPECT_TRUE(rig.task.GenGates(&ping, 0.0, 0.0));
    EXPECT_NEAR(ping.GateStartM[0], 2.0, 0.02);
    EXPECT_NEAR(ping.GateEndM[0], 7.0, 0.02);

    // The detector's "nothing yet" value of 1.0 starts the detected window again from the task's.
    rig.task.AutoBottomTracking = 1;
    rig.task.DetectedEndRange = 1.0;
    rig.task.DetectedNear = rig.task.DetectedFar = 3.0;
    rig.task.DetectedState = 9.0;
    EXPECT_TRUE(rig.task.GenGates(&ping, 0.0, 0.0));
    EXPECT_EQ(rig.task.DetectedEndRange, 12.0);
    EXPECT_EQ(rig.task.DetectedNear, 5.0);
    EXPECT_EQ(rig.task.DetectedFar, 10.0);
    EXPECT_EQ(rig.task.DetectedState, 0.0);

    // A detected window: it becomes the task's and the pings' end range and depth window.
    rig.task.DetectedEndRange = 11.0;
    rig.task.DetectedNear = 6.0;
    rig.task.DetectedFar = 9.0;
    EXPECT_TRUE(rig.task.GenGates(&ping, 0.0, 0.0));
    EXPECT_EQ(ping.EndRngM, 11.0f);
    EXPECT_EQ(rig.task.m_ping.EndRngM, 11.0f);
    EXPECT_EQ(rig.task.MinZ, 6.0);
    EXPECT_EQ(rig.task.MaxZ, 9.0);
    EXPECT_NEAR(ping.GateStartM[0], 3.0, 0.02);
    EXPECT_NEAR(ping.GateEndM[0], 6.0, 0.02);

    // A window of no depth fails, though the gates are still filled.
    rig.task.DetectedNear = rig.task.DetectedFar = 8.0;
    SetupPing(ping, {0.0, 0.2});
    ping.EndRngM = 11.0f;
    EXPECT_FALSE(rig.task.GenGates(&ping, 0.0, 0.0));
    EXPECT_NEAR(ping.GateStartM[0], 5.0, 0.02);
    EXPECT_NEAR(ping.GateEndM[0], 5.0, 0.02);
    EXPECT_EQ(ping.GateStartL[0], ping.GateEndL[0]);
    EXPECT_NE(ping.GateStartL[1], -7);
}

TEST(Gates, BottomPlanesFollowTheMotionSensorAndRoll)
{
    const std::vector<double> bearings{0.0, ML::D2R(25.0), ML::D2R(-25.0)};
    Rig rig(131, kQ45);
    HeadVehicle head(-90.0, true, CV3(0.0, 0.0, 1.0));
    head.Bind(rig.task);
    rig.task.GateType = CTskLumaro::GATE_DEPTH;
    rig.task.MinZ = 5.0;
    rig.task.MaxZ = 10.0;
    rig.task.GateTilt = -3.0;
    CPing ping;
    SetupPing(ping, bearings);

    // The planes hang below the motion sensor, 1 m down: 6 and 11 m, from a head at 3 m.
    rig.task.GenGates(&ping, 0.25, -1.0);
    EXPECT_NEAR(ping.GateStartM[0], 3.0, 0.02);
    EXPECT_NEAR(ping.GateEndM[0], 8.0, 0.02);
    EXPECT_EQ(rig.task.GateTilt, -3.0);

    // Roll compensation: a level frame shifted by minus the sensor's offset, and the roll recorded.
    rig.task.RollCompensation = 1;
    rig.task.GenGates(&ping, 0.25, -1.0);
    EXPECT_NEAR(ping.GateStartM[0], 1.0, 0.02);
    EXPECT_NEAR(ping.GateEndM[0], 6.0, 0.02);
    EXPECT_EQ(rig.task.GateTilt, 0.25);

    // A tilted bottom, mirrored when the vehicle inverts its roll sign.
    rig.task.RollCompensation = 0;
    rig.task.BottomPlaneTilt = 15.0;
    CNdCrp::s_invertRoll = 1;
    rig.task.GenGates(&ping, 0.0, -1.0);
    const double inverted[] = {ping.GateStartM[1], ping.GateStartM[2]};
    CNdCrp::s_invertRoll = 0;
    rig.task.GenGates(&ping, 0.0, -1.0);
    CNdCrp::ResetStatics();
    EXPECT_NE(inverted[0], inverted[1]);
    EXPECT_NEAR(inverted[0], ping.GateStartM[2], 0.02);
    EXPECT_NEAR(inverted[1], ping.GateStartM[1], 0.02);
}

TEST(Gates, ABeamAlongTheBottomGivesTheEndRange)
{
    // A head looking ahead at 3 m: its centre beam runs level, parallel to a level bottom.
    Rig rig(141, kQ45);
    HeadVehicle head(0.0);
    head.Bind(rig.task);
    rig.task.GateType = CTskLumaro::GATE_DEPTH;
    CPing ping;
    SetupPing(ping, {0.0});
    rig.task.GenGates(&ping, 0.0, 0.0);
    EXPECT_EQ(ping.GateStartM[0], 12.0);
    EXPECT_EQ(ping.GateEndM[0], 12.0);
    EXPECT_EQ(ping.GateEndL[0], kLastLine - GateGeometry::kFarLineMargin);

    CV3 point(9, 9, 9);
    bool behind = true;
    CMat frame;
    EXPECT_EQ(CTskLumaro::GetLinePlaneIntersectionInMeters(CV3(), frame, frame, CV3(0, 0, 3), CV3(4, 0, 3), 5.0, 0.0,
                                                           &point, &behind),
              0.0);
    EXPECT_EQ(point, CV3(0, 0, 3));
    EXPECT_FALSE(behind);
}

TEST(HeadSettings, GainPresetsByModel)
{
    struct Case {
        int type;
        uint8_t advanced;
        uint16_t start, lr, sr, clamp;
    } cases[] = {
        {kQ46, 0, 6, 12, 30, 95},
        {kQ49, 0, 8, 14, 32, 99},
        {kQ45, 0, 1, 2, 3, 4},
        {kQ49, 1, 1, 2, 3, 4}, // other models and advanced users keep theirs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CTskLumaro task;
        task.Advanced = c.advanced;
        task.GainBoostStartL = 1;
        task.GainBoostLRL = 2;
        task.GainBoostSRL = 3;
        task.GainClamp = 4;
        task.UpdateGainClampParam(uint16_t(c.type));
        EXPECT_EQ(task.GainBoostStartL, c.start);
        EXPECT_EQ(task.GainBoostLRL, c.lr);
        EXPECT_EQ(task.GainBoostSRL, c.sr);
        EXPECT_EQ(task.GainClamp, c.clamp);
    }
}

TEST(HeadSettings, SurveyNetworkChangesAreCounted)
{
    CTskLumaro task;
    task.SetSurveyNetwork();
    task.SetSurveyNetwork();
    EXPECT_EQ(task.SurveyChangeCount, 2);
}

TEST(HeadSettings, RescaleCurveOnlyFromHeadsThatHaveOne)
{
    struct Case {
        const char* what;
        int type;
        int slot;
        bool copied;
    } cases[] = {
        {"second generation", kQ49, 1, true},
        {"first generation", kQ45, 1, false},
        {"slot not in use", kQ49, 2, false},
        {"no slot", kQ49, 0, false},
    };
    uint16_t id = 151;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(id++, c.type);
        // The head's curve follows its percent gain.
        LUMX_SetPercentGain(rig.id, 40);
        std::fill(std::begin(rig.task.RescaleCurve), std::end(rig.task.RescaleCurve), uint8_t(0xAA));
        rig.task.GetBMGRescaleCurve(c.slot);
        const int kept = int(std::count(std::begin(rig.task.RescaleCurve), std::end(rig.task.RescaleCurve), 0xAA));
        if (c.copied)
            EXPECT_LT(kept, 200);
        else
            EXPECT_EQ(kept, 256);
    }
}

TEST(HeadSettings, RangeCompressionOffOnlyForAdvancedUsersAskingForIt)
{
    struct Case {
        uint8_t advanced;
        uint32_t rngCompress;
        short wantCode, wantFlag;
    } cases[] = {
        {1, 0, 0, 0}, // switched off on every head in use
        {0, 0, 3, 1}, // the others leave the heads' compression to the ping configuration
        {1, 1, 3, 1},
        {1, 4, 3, 1},
    };
    uint16_t id = 161;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.advanced) << " " << c.rngCompress);
        Rig rig(id++, kQ49);
        LUMX_SetRangeCompression(rig.id, 3, 1);
        rig.task.Advanced = c.advanced;
        rig.task.RngCompress = c.rngCompress;
        rig.task.SetRangeCompression();
        short code = -1, flag = -1;
        LUMX_GetRangeCompression(rig.id, &code, &flag);
        EXPECT_EQ(code, c.wantCode);
        EXPECT_EQ(flag, c.wantFlag);
    }
}
