// Classification on a real sonar task and engine: the order of the type tests, persistence over images, the daily counts, overlapping targets, mount points, static targets, the pipe's position report and its gate states.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"
#include "vehicle/Node.h"

namespace {

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
// The expected names of the probable lists below, such as 20260601_1200 in UTC, follow from this
// time, so moving the scene's start breaks them.
constexpr double kT0 = CSynthScene::kStartTime;

// With noise and seabed switched off the image serves as plain geometry, and the targets are the
// boxes that the tests build by hand.
CSynthScene QuietScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(5, o, {SynthSonar{}});
}

// A target of sonar 1 with a box in cells, classified against the tidal flow as the pass sets it up.
CLumTgtPtr Target(int rMin, int rMax, int bMin, int bMax)
{
    // The constructor takes the two lower bounds, near line and first beam; the upper bounds are
    // filled in afterwards.
    auto t = std::make_shared<CLumTgt>(rMin, bMin);
    t->m_nRMax = uint32_t(rMax);
    t->m_nBMax = uint32_t(bMax);
    // Sonars are numbered from 1 here, so this one belongs to the first mount node, MountNode[0],
    // which the mount test relies on.
    t->m_nSonar = 1;
    t->m_nRefMode = 0;
    return t;
}

// The engine on a quiet scene's task, the scene's first image giving the ping geometry (400 lines over
// 10 m, 128 beams over 120 degrees); the tidal flow pinned across the fan.
class Classify : public ::testing::Test {
protected:
    Classify() : rig(QuietScene()), img(rig.Image(0)), ping(img.Ping()), md(*rig.md)
    {
        // The override makes the engine work with the flow given here. A target that drifts
        // towards higher beams then runs with the tide, and one that moves straight out in lines
        // runs across it.
        rig.task.Override = 1;
        rig.task.TidalFlow = CV3(1.0, 0.0, 0.0);
        md.m_dTime_MD = kT0;
        // The previous image lies 0.1 s back, so the first classification already has a positive
        // image interval, the same step the track test uses.
        md.m_dPrevTime = kT0 - 0.1;
        md.m_sLogTo_loc0_MD = rig.dir.Dir().path();
    }

    // The first sonar's entry is passed even when a test gives the target another sonar number, so
    // a difference in placing can come only from the target's own m_nSonar.
    eTargetType Status(const CLumTgtPtr& t) { return md.DetermineTargetStatus(&img, t, &md.m_sonars[0], ping); }
    // Keeps the order in which messages were heard and any repeats, so comparing the result with a
    // list checks sequence and count together.
    std::vector<int> HeardIds(std::initializer_list<int> ids)
    {
        std::vector<int> out;
        for (const CInfoCopy& c : rig.rec.Heard())
            if (std::find(ids.begin(), ids.end(), c.id) != ids.end())
                out.push_back(c.id);
        return out;
    }

    // Members are initialised in this order, whatever the constructor's list says: the rig makes
    // the image, the image gives the ping, and md refers to the engine held by the rig. Moving one
    // above its source would read an object not yet built.
    EngineRig rig;
    CTgtImg img;
    CPing* ping;
    CLumMD& md;
};

// ---- the cascade ----

TEST_F(Classify, TheFirstTestThatClaimsATargetDecidesItsType)
{
    // The box measured once: the limits of each case are set about its sizes.
    double first = 0.0, second = 0.0;
    // Measuring the box keeps the cases independent of the exact geometry. The checks that follow
    // ensure that with the loop's normal limits the plain box is neither too small nor too large
    // and can fall through to TGT_POSSIBLE.
    Target(200, 220, 60, 68)->GetSizeM(first, second, ping);
    ASSERT_GT(first, 0.3);
    ASSERT_LT(second, 3.5);
    ASSERT_LT(first, second);

    struct Case {
        const char* what;
        std::function<void(CLumMD&, CLumTgt&)> setUp;
        eTargetType type;
    };
    // Each row departs from the normal settings just enough to reach one test. The tidal rows work
    // on the mean direction, the sum over the steps: 2.7 over 3 steps is 0.9, above the threshold
    // of 0.8 and so tidal, while 4.0 over 5 steps is exactly 0.8 and is not. With 11 steps and a
    // mean of 0.9 a target has steps enough to be probable, yet the tide claims it.
    const Case cases[] = {
        {"nothing claims it", [](CLumMD&, CLumTgt&) {}, TGT_POSSIBLE},
        {"grouped with groups off keeps its own type", [](CLumMD&, CLumTgt& t) { t.m_bGrouped = 1; }, TGT_POSSIBLE},
        {"grouped and small with groups on",
         [&](CLumMD& m, CLumTgt& t) {
             t.m_bGrouped = 1;
             m.m_bUseGroups = 1;
             // The box is now too small as well, so getting TGT_GROUP rather than TGT_SMALL proves
             // that the group test comes first.
             m.MD_TgtSzMin0 = first + 0.01;
         },
         TGT_GROUP},
        {"first size below the minimum", [&](CLumMD& m, CLumTgt&) { m.MD_TgtSzMin0 = first + 0.01; }, TGT_SMALL},
        {"second size above the maximum", [&](CLumMD& m, CLumTgt&) { m.MD_TgtSzMax1 = second - 0.01; }, TGT_LARGE},
        {"first size above three maxima, second within three",
         [&](CLumMD& m, CLumTgt&) {
             m.MD_TgtSzMax1 = second - 0.01;
             // For a first size of 0.6 m the maximum becomes 0.19 m, and three times that is 0.57
             // m, just under the size. The second size is above its maximum too, which by itself
             // gives TGT_LARGE, so the row also shows that extra large wins.
             m.MD_TgtSzMax0 = first / 3.0 - 0.01;
         },
         TGT_EXTRA_LARGE},
        {"second size above three maxima", [&](CLumMD& m, CLumTgt&) { m.MD_TgtSzMax1 = second / 3.0 - 0.01; },
         TGT_EXTRA_LARGE},
        {"stored sizes about square and both above the maximum",
         [](CLumMD&, CLumTgt& t) { t.m_dSizeR = 4.0, t.m_dSizeB = 5.0; }, TGT_RAY},
        {"stored sizes half apart", [](CLumMD&, CLumTgt& t) { t.m_dSizeR = 7.5, t.m_dSizeB = 5.0; }, TGT_POSSIBLE},
        {"stored width below the maximum", [](CLumMD&, CLumTgt& t) { t.m_dSizeR = 3.0, t.m_dSizeB = 2.9; },
         TGT_POSSIBLE},
        {"no stored width", [](CLumMD&, CLumTgt& t) { t.m_dSizeR = 4.0; }, TGT_POSSIBLE},
        {"exactly the persistence in steps: potential, not probable",
         [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 10; }, TGT_POTENTIAL},
        {"one step more: probable", [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 11; }, TGT_PROBABLE},
        {"steady with the tide for long: not probable, not potential, tidal",
         [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 11, t.m_hist.m_dDirSum = 11 * 0.9; }, TGT_TIDAL},
        {"persistence 1, one step: potential",
         [](CLumMD& m, CLumTgt& t) { m.m_iPersistFramesCtrl = 1, t.m_hist.m_nSamples = 1, t.m_hist.m_dDirSum = 0.7; },
         TGT_POTENTIAL},
        {"persistence 1, no step", [](CLumMD& m, CLumTgt&) { m.m_iPersistFramesCtrl = 1; }, TGT_POSSIBLE},
        {"no life left is never probable or potential",
         [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 11, t.m_iLife = 0; }, TGT_POSSIBLE},
        {"with the tide", [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 3, t.m_hist.m_dDirSum = 2.7; }, TGT_TIDAL},
        {"a direction sum of 0 is never tidal",
         [](CLumMD& m, CLumTgt& t) { t.m_hist.m_nSamples = 3, m.m_dTidalThresh = -1.0; }, TGT_POSSIBLE},
        {"a mean at the tidal threshold is not tidal",
         [](CLumMD&, CLumTgt& t) { t.m_hist.m_nSamples = 5, t.m_hist.m_dDirSum = 4.0; }, TGT_POSSIBLE},
        {"pipe tracking skips the tide",
         [](CLumMD& m, CLumTgt& t) {
             // Steps and direction sum are those of the row "with the tide", so the flag alone
             // turns TGT_TIDAL into TGT_POSSIBLE.
             SetTrackingFlag(*m.m_pTask, &TrackingFlags::pipeTracking, true), t.m_hist.m_nSamples = 3,
                                                                              t.m_hist.m_dDirSum = 2.7;
         },
         TGT_POSSIBLE},
        {"selected stays selected whatever it is",
         [&](CLumMD& m, CLumTgt& t) {
             // The type is set before classification and must survive it, even with the group flag
             // and the group setting both on.
             t.m_nType = TGT_SELECTED;
             t.m_bGrouped = 1;
             m.m_bUseGroups = 1;
         },
         TGT_SELECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one engine and one task, and the set-up functions change both. Limits,
        // persistence, thresholds and the tracking flag are therefore put back before each case; a
        // setting added to a case must be restored here as well, or it leaks into the rows after
        // it.
        md.MD_TgtSzMin0 = 0.3, md.MD_TgtSzMin1 = 0.35, md.MD_TgtSzMax0 = 3.0, md.MD_TgtSzMax1 = 3.5;
        md.m_bUseGroups = 0, md.m_iPersistFramesCtrl = 10;
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
        md.m_dTidalThresh = 0.8, md.m_dOtherThresh = 0.6;
        // A new target for each case, because classification leaves its type, history and flags on
        // the target.
        CLumTgtPtr t = Target(200, 220, 60, 68);
        c.setUp(md, *t);
        EXPECT_EQ(Status(t), c.type);
    }
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
}

TEST_F(Classify, ARayIsMarkedAndAProbableTargetFlaggedAndListed)
{
    CLumTgtPtr ray = Target(200, 220, 60, 68);
    // The box is the usual one, so it is the stored sizes, square and 4 m each way, that make this
    // a ray.
    ray->m_dSizeR = 4.0, ray->m_dSizeB = 4.0;
    EXPECT_EQ(Status(ray), TGT_RAY);
    EXPECT_EQ(ray->m_nType, uint32_t(TGT_RAY));
    EXPECT_EQ(ray->m_bRay, 1);

    // The probable list is a file a minute of local sonar time. An id after 21:28 is above the largest
    // int: the list still shows it as the id it is.
    struct Zone {
        const char* tz;
        const char* file;
    };
    // Berlin is two hours ahead of UTC in June, so the same image time of 12:00 UTC belongs in the
    // 14:00 file there.
    const Zone zones[] = {
        {"UTC", "Tidora/TidoraLog/2026/06/20260601_1200_probs.txt"},
        {"Europe/Berlin", "Tidora/TidoraLog/2026/06/20260601_1400_probs.txt"},
    };
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.tz);
        ScopedZone zone(z.tz);
        // A new directory for each zone, so a list found in it was written during this pass and
        // not the one before.
        TempDir root;
        md.m_sLogTo_loc0_MD = root.path();
        CLumTgtPtr probable = Target(200, 220, 60, 68);
        // Read as a signed 32-bit number this id would be printed as -1935377295, which the search
        // for the text below would not find.
        probable->m_nID = 2359590001u;
        probable->m_hist.m_nSamples = 11;
        EXPECT_EQ(Status(probable), TGT_PROBABLE);
        EXPECT_EQ(probable->m_bProbable, 1);
        // Lines may still be waiting in the writer, so the file is read only once the flush has
        // succeeded.
        ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
        EXPECT_NE(root.Read(z.file).find("Prob : Pref child: 2359590001,"), std::string::npos);
    }
    // The directory of the last pass ended with the loop, so the log path goes back to the rig's
    // own, which lasts as long as the test.
    md.m_sLogTo_loc0_MD = rig.dir.Dir().path();
}

TEST_F(Classify, TheRecordingJoinsTheTargetOnce)
{
    const std::string log = "/data/logs/2026_06_01_120000_long_recording_name.ecd";
    // The task is given the address of a local string, not a copy, so the link has to be cleared
    // before the string goes out of scope.
    rig.task.m_link = &log;
    CLumTgtPtr t = Target(200, 220, 60, 68);
    Status(t);
    // A second image from the same recording: the list must still hold a single entry.
    md.m_dTime_MD = kT0 + 0.1;
    Status(t);
    rig.task.m_link = nullptr;
    EXPECT_EQ(t->m_sLogFile, log);
    // The target keeps the full path of the recording in m_sLogFile, while the list holds the
    // shortened name that LumLogNameTail returns.
    EXPECT_EQ(t->m_logFiles, std::list<std::string>{LumLogNameTail(log)});
}

// Real tracks: the type follows the steps counted from image to image, and each kind is counted into the
// day's totals once per target.
TEST_F(Classify, TracksBecomePotentialThenProbableOrTidalAndAreCountedOnce)
{
    struct Track {
        const char* what;
        int linesPerImage, beamsPerImage;
        std::vector<eTargetType> types; // by image
    };
    const auto repeat = [](eTargetType t, int n) { return std::vector<eTargetType>(size_t(n), t); };
    // The index of an image equals the steps counted so far: 0 to 5 steps are possible, 6 to 10
    // potential, and from 11 on the target is probable.
    std::vector<eTargetType> outward = repeat(TGT_POSSIBLE, 6);
    for (eTargetType t : repeat(TGT_POTENTIAL, 5))
        outward.push_back(t);
    for (eTargetType t : repeat(TGT_PROBABLE, 4))
        outward.push_back(t);
    // The first image gives a place but no step, so there is no direction yet and the target is
    // merely possible. From the first step on it runs with the tide and stays tidal, for 15 images
    // in all, as many as the outward track has.
    std::vector<eTargetType> across = {TGT_POSSIBLE};
    for (eTargetType t : repeat(TGT_TIDAL, 14))
        across.push_back(t);
    const Track tracks[] = {
        {"straight out, across the tide", 1, 0, outward},
        {"across the fan, with the tide", 0, 1, across},
    };
    // The expected totals run on over both tracks, since the engine and its day record are not
    // reset between them.
    int possible = 0, potential = 0, probable = 0;
    for (const Track& tr : tracks) {
        SCOPED_TRACE(tr.what);
        CLumTgtPtr t = Target(150, 170, 40, 48);
        for (size_t k = 0; k < tr.types.size(); ++k) {
            SCOPED_TRACE(k);
            md.m_dTime_MD = kT0 + 0.1 * double(k);
            const int dl = tr.linesPerImage * int(k), db = tr.beamsPerImage * int(k);
            // The whole box moves and keeps its size. One line is 10 m / 400 = 0.025 m, or 0.25
            // m/s at ten images a second; one beam is 120 / 128, about 0.94 degrees.
            t->m_nRMin = uint32_t(150 + dl), t->m_nRMax = uint32_t(170 + dl);
            t->m_nBMin = uint32_t(40 + db), t->m_nBMax = uint32_t(48 + db);
            EXPECT_EQ(Status(t), tr.types[k]);
            // Steps lie between images, so image 0 has none and image k has k.
            EXPECT_EQ(t->m_hist.m_nSamples, k);
        }
        // Gives 1 however many images show the type, because a target adds to a day's total once
        // and not again with each image.
        const auto seen = [&](eTargetType type) {
            return std::count(tr.types.begin(), tr.types.end(), type) > 0 ? 1 : 0;
        };
        possible += seen(TGT_POSSIBLE);
        potential += seen(TGT_POTENTIAL);
        probable += seen(TGT_PROBABLE);
        EXPECT_EQ(md.m_dayRecord.m_nPossible, possible);
        EXPECT_EQ(md.m_dayRecord.m_nPotential, potential);
        EXPECT_EQ(md.m_dayRecord.m_nProbable, probable);
    }
    // Both tracks begin as possible; the tidal one never becomes potential or probable, so it adds
    // nothing to those two totals.
    EXPECT_EQ(possible, 2);
    EXPECT_EQ(potential, 1);
    EXPECT_EQ(probable, 1);
}

// Pipe sizes follow the pipe's diameter, and in pipe tracking a probable target is one that does not jump.
TEST_F(Classify, InPipeTrackingSizesFollowTheDiameterAndProbableNeedsAPlausibleSpeed)
{
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, true);
    // This target serves only to measure the width from which the diameters in the table are
    // derived.
    CLumTgtPtr probe = Target(200, 220, 60, 68);
    double range = 0.0, width = 0.0;
    probe->GetSizeRBm(range, width, ping);
    ASSERT_GT(width, 0.0);
    struct Case {
        const char* what;
        double diameterMm;
        double speed; // m/s of the target's velocity
        eTargetType type;
    };
    // The lower limit is 0.075 m for each 100 mm of diameter. For a width of 0.9 m the first row
    // gives 1212 mm and a limit of 0.909 m, just too much for the target. The last two rows give
    // 600 mm and a limit of 0.45 m, which it clears easily.
    const Case cases[] = {
        {"narrower than the pipe allows", width * 1.01 / 0.075 * 100.0, 0.0, TGT_SMALL},
        {"wider than the pipe allows", width * 0.99 * 0.075 * 100.0, 0.0, TGT_EXTRA_LARGE},
        {"within the limits and slow", width / 0.075 * 100.0 * 0.5, 0.0, TGT_PROBABLE},
        {"within the limits and too fast for the image interval", width / 0.075 * 100.0 * 0.5, 0.2, TGT_POTENTIAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_pipeMask.m_dDiameter = c.diameterMm;
        CLumTgtPtr t = Target(200, 220, 60, 68);
        // One step more than the persistence, so the target has the steps it needs to be probable
        // and the size and speed tests decide.
        t->m_hist.m_nSamples = 11;
        t->m_hist.m_dDirSum = 11.0; // the tide plays no part
        // The last two rows differ in this value alone: at rest the target is probable, at 0.2 m/s
        // it falls back to potential.
        t->m_vVel = CV3(0.0, c.speed, 0.0);
        EXPECT_EQ(Status(t), c.type);
    }
    EXPECT_EQ(md.m_dayRecord.m_nProbable, 0) << "pipe tracking counts no probable targets";
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
}

// Click-and-track's target is published when nothing is, so the page shows it at once.
TEST_F(Classify, ASelectedTargetIsPublishedOnlyWhileNothingIs)
{
    CLumTgtPtr t = Target(200, 220, 60, 68);
    t->m_nType = TGT_SELECTED;
    // Works out the front range and bearing beforehand, as these two make up the published
    // position.
    t->GetCentreFrontMD(ping);
    // A zero position stands for nothing published, which is the state in which the selected
    // target may fill it in.
    md.m_trackedPos = CV3();
    EXPECT_EQ(Status(t), TGT_SELECTED);
    EXPECT_EQ(md.m_trackedPos, CV3(t->m_dFrontRange, t->m_dFrontBrg, 0.0));
    const CV3 other(7.0, -3.0, 0.0);
    md.m_trackedPos = other;
    EXPECT_EQ(Status(t), TGT_SELECTED);
    EXPECT_EQ(md.m_trackedPos, other);
}

// ---- mount points ----

TEST_F(Classify, PositionsArePlacedFromTheMountOfTheTargetsSonar)
{
    // Classified without a mount node, this target gives the positions from which the shifts below
    // are measured.
    CLumTgtPtr plain = Target(200, 220, 60, 68);
    Status(plain);
    const CV3 base = plain->m_vCentre;
    // With a base of zero, the rows without a shift would also pass for a target that was never
    // placed.
    ASSERT_FALSE(base.IsZero());

    CNode mount;
    // Only x and y reach the target: the 0.5 in z is dropped, which is why the expected shift has
    // z 0 and the centre's z is checked to be exactly 0.
    mount.offset = CV3(2.0, -1.0, 0.5);
    mount.CalcRelMat();
    struct Case {
        const char* what;
        bool node;
        uint32_t sonar;
        CV3 shift;
    };
    const Case cases[] = {
        {"the sonar's mount", true, 1, CV3(2.0, -1.0, 0.0)}, {"no mount node", false, 1, CV3()},
        {"a sonar without a mount", true, 2, CV3()},         {"sonar 0", true, 0, CV3()},
        {"no sonar", true, CLumTgt::kNoSonar, CV3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nodes are held from index 0 and sonars count from 1, so this node serves sonar 1 alone.
        // Sonar 2 has no node of its own, and sonar 0 and kNoSonar must give no shift instead of
        // being turned into an index.
        rig.task.MountNode[0] = c.node ? &mount : nullptr;
        CLumTgtPtr t = Target(200, 220, 60, 68);
        t->m_nSonar = c.sonar;
        Status(t);
        EXPECT_NEAR(t->m_vCentre.x, base.x + c.shift.x, 1e-9);
        EXPECT_NEAR(t->m_vCentre.y, base.y + c.shift.y, 1e-9);
        EXPECT_EQ(t->m_vCentre.z, 0.0);
        // The overlap pass places a box not yet placed from the same mount.
        CLumTgtPtr box = Target(200, 220, 60, 68);
        // This box never goes through Status, so its corners can come only from the overlap pass.
        box->m_nSonar = c.sonar;
        md.m_tgtList = {box};
        md.ProcessOverlappingTargets(ping);
        EXPECT_NEAR(box->m_vNL.x, plain->m_vNL.x + c.shift.x, 1e-9);
        EXPECT_NEAR(box->m_vFR.y, plain->m_vFR.y + c.shift.y, 1e-9);
    }
    // The task holds a pointer to the local node, so it is cleared before the node ends.
    rig.task.MountNode[0] = nullptr;
    md.m_tgtList.clear();
}

// ---- overlapping targets ----

TEST_F(Classify, OverlapsGroupOrKeepTheOlderPipeTrackWithoutSkippingAnyTarget)
{
    struct Box {
        int rMin, rMax, bMin, bMax;
        // In pipe tracking the target with more steps counts as the older and survives. A box with
        // 5 steps, life 2 and TGT_POTENTIAL that meets one with 3 steps, life 4 and TGT_PROBABLE
        // stays in the list, but takes over life 4 and TGT_PROBABLE.
        uint32_t steps;
        int life;
        eTargetType type;
    };
    struct After {
        size_t index; // into the boxes
        uint8_t grouped;
        int life;
        eTargetType type;
    };
    struct Case {
        const char* what;
        int pipe;
        std::vector<Box> boxes;
        std::vector<After> listed;   // the list afterwards, in order
        std::vector<size_t> dropped; // left with life 1
    };
    // The pass counts on a list sorted by near line: box 105 to 112 overlaps box 100 to 110, but
    // is not found when a box at 300 stands between them. In the row about the target after a
    // removed one, box 104 to 116 replaces box 100 to 110. Box 118 to 125 is out of reach of the
    // removed box, 110 + 4 = 114, but within 116 + 4 = 120, so it is dropped only if the survivor
    // gets a scan of its own.
    const Case cases[] = {
        {"overlaps are grouped, a far target is not",
         0,
         {{100, 110, 50, 55, 0, 4, TGT_NONE}, {108, 118, 58, 60, 0, 4, TGT_NONE}, {300, 310, 50, 55, 0, 4, TGT_NONE}},
         {{0, 1, 4, TGT_NONE}, {1, 1, 4, TGT_NONE}, {2, 0, 4, TGT_NONE}},
         {}},
        {"lines beyond the margin do not overlap",
         0,
         {{100, 110, 50, 55, 0, 4, TGT_NONE}, {115, 118, 50, 55, 0, 4, TGT_NONE}},
         {{0, 0, 4, TGT_NONE}, {1, 0, 4, TGT_NONE}},
         {}},
        {"a target without a box takes no part",
         0,
         {{100, 110, int(CLumTgt::kNoBox), 55, 0, 4, TGT_NONE}, {100, 110, 50, 55, 0, 4, TGT_NONE}},
         {{0, 0, 4, TGT_NONE}, {1, 0, 4, TGT_NONE}},
         {}},
        {"nor as the later one",
         0,
         {{100, 110, 50, 55, 0, 4, TGT_NONE}, {100, 110, int(CLumTgt::kNoBox), 55, 0, 4, TGT_NONE}},
         {{0, 0, 4, TGT_NONE}, {1, 0, 4, TGT_NONE}},
         {}},
        {"the scan of a target stops at the first target beyond its reach",
         0,
         {{100, 110, 50, 55, 0, 4, TGT_NONE}, {300, 310, 50, 55, 0, 4, TGT_NONE}, {105, 112, 50, 55, 0, 4, TGT_NONE}},
         {{0, 0, 4, TGT_NONE}, {1, 0, 4, TGT_NONE}, {2, 0, 4, TGT_NONE}},
         {}},
        {"in pipe tracking the older keeps the longer life and its type",
         1,
         {{100, 110, 50, 55, 5, 2, TGT_POTENTIAL},
          {104, 112, 52, 56, 3, 4, TGT_PROBABLE},
          {300, 310, 50, 55, 1, 4, TGT_SMALL},
          {305, 315, 50, 55, 2, 3, TGT_POSSIBLE}},
         {{0, 0, 4, TGT_PROBABLE}, {3, 0, 4, TGT_SMALL}},
         {1, 2}},
        {"the older keeps its own life when it is longer; a removed first target hands on to the next",
         1,
         {{100, 110, 50, 55, 1, 4, TGT_POTENTIAL},
          {104, 112, 52, 56, 3, 2, TGT_PROBABLE},
          {300, 310, 50, 55, 2, 4, TGT_SMALL},
          {305, 315, 50, 55, 2, 3, TGT_POSSIBLE}},
         {{1, 0, 4, TGT_POTENTIAL}, {2, 0, 4, TGT_SMALL}},
         {0, 3}},
        {"the target after a removed one is scanned in its turn",
         1,
         {{100, 110, 50, 55, 1, 4, TGT_POSSIBLE},
          {104, 116, 52, 56, 3, 4, TGT_PROBABLE},
          {118, 125, 52, 56, 1, 4, TGT_SMALL}},
         {{1, 0, 4, TGT_PROBABLE}},
         {0, 2}},
        {"equal steps keep the first",
         1,
         {{100, 110, 50, 55, 2, 4, TGT_POSSIBLE},
          {101, 111, 50, 55, 2, 4, TGT_PROBABLE},
          {102, 112, 50, 55, 2, 4, TGT_SMALL}},
         {{0, 0, 4, TGT_POSSIBLE}},
         {1, 2}},
    };
    md.m_iRangeOverlap = 2; // a margin of 4 lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        // Keeps a hold on the boxes by index, because dropped ones leave the engine's list and
        // their life is still checked afterwards.
        std::vector<CLumTgtPtr> made;
        md.m_tgtList.clear();
        for (const Box& b : c.boxes) {
            CLumTgtPtr t = Target(b.rMin, b.rMax, b.bMin, b.bMax);
            t->m_hist.m_nSamples = b.steps;
            t->m_iLife = b.life;
            t->m_nType = b.type;
            made.push_back(t);
            md.m_tgtList.push_back(t);
        }
        md.ProcessOverlappingTargets(ping);
        // This has to stop the test on a mismatch: the loop below steps through the list once per
        // expected entry and would run past the end of a shorter one.
        ASSERT_EQ(md.m_tgtList.size(), c.listed.size());
        auto it = md.m_tgtList.begin();
        for (const After& a : c.listed) {
            SCOPED_TRACE(a.index);
            // Compares the pointers, so the survivor must be the very same target and not another
            // with equal values.
            EXPECT_EQ(*it, made[a.index]);
            EXPECT_EQ((*it)->m_bGrouped, a.grouped);
            EXPECT_EQ((*it)->m_iLife, a.life);
            EXPECT_EQ((*it)->m_nType, uint32_t(a.type));
            ++it;
        }
        for (size_t d : c.dropped)
            EXPECT_EQ(made[d]->m_iLife, 1) << d;
    }
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
    md.m_tgtList.clear();
}

// ---- static targets ----

TEST_F(Classify, AStaticTargetStaysInItsBoxAndIsListedOnce)
{
    // A box 2 m square about (0, 5) and steps at the given places.
    const auto boxed = [](std::vector<CV3> at, CV3 velSum) {
        CLumTgtPtr t = Target(190, 210, 60, 68);
        // The corners are written by hand, in metres, and bound the area in which the steps have
        // to stay.
        t->m_vNL = CV3(-1.0, 4.0, 0.0), t->m_vNR = CV3(1.0, 4.0, 0.0);
        t->m_vFR = CV3(1.0, 6.0, 0.0), t->m_vFL = CV3(-1.0, 6.0, 0.0);
        for (const CV3& p : at) {
            CLumTgtStep s;
            s.m_vPos = p;
            t->m_hist.m_steps.push_back(s);
        }
        t->m_hist.m_nSamples = uint32_t(at.size());
        // The mean speed is this sum over the number of steps. For five steps, (2, 0) gives 0.4
        // and is too fast, while (0.5, 0.5) gives (0.1, 0.1), a speed of about 0.14.
        t->m_hist.m_vVelSum = velSum;
        return t;
    };
    const std::vector<CV3> inside(5, CV3(0.2, 5.1, 0.0));
    std::vector<CV3> oneOut = inside;
    // The right edge of the box is at x = 1, so 1.2 is just outside. It is the middle step, so a
    // test of the first and last steps alone would miss it.
    oneOut[2] = CV3(1.2, 5.0, 0.0);
    struct Case {
        const char* what;
        std::vector<CV3> steps;
        CV3 velSum;
        bool isStatic;
    };
    const Case cases[] = {
        {"slow and inside", inside, CV3(0.5, 0.5, 0.0), true},
        {"one step outside", oneOut, CV3(0.5, 0.5, 0.0), false},
        {"a mean speed above 0.3", inside, CV3(2.0, 0.0, 0.0), false},
        {"only as many steps as the persistence", std::vector<CV3>(4, CV3(0.2, 5.1, 0.0)), CV3(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_staticTgtList.clear();
        CLumTgtPtr t = boxed(c.steps, c.velSum);
        EXPECT_EQ(md.IsTargetStatic(t), c.isStatic);
        // Asked a second time on purpose: the answer must not change, and the target must not be
        // entered in the list again.
        EXPECT_EQ(md.IsTargetStatic(t), c.isStatic);
        EXPECT_EQ(md.m_staticTgtList.size(), c.isStatic ? 1u : 0u);
    }

    // A new target over the static one is flagged; a target with a track of its own or elsewhere is not.
    md.m_staticTgtList.clear();
    ASSERT_TRUE(md.IsTargetStatic(boxed(inside, CV3())));
    CLumTgtPtr fresh = Target(200, 215, 62, 70);
    CLumTgtPtr tracked = Target(200, 215, 62, 70);
    // A single step already counts as a track of its own, so the same box is no longer flagged.
    tracked->m_hist.m_nSamples = 1;
    CLumTgtPtr away = Target(250, 260, 62, 70);
    EXPECT_TRUE(md.DoesTgtOverlapAStaticTarget(fresh));
    EXPECT_FALSE(md.DoesTgtOverlapAStaticTarget(tracked));
    EXPECT_FALSE(md.DoesTgtOverlapAStaticTarget(away));
    md.m_staticTgtList.clear();
    EXPECT_FALSE(md.DoesTgtOverlapAStaticTarget(fresh));
}

// ---- the pipe ----

TEST_F(Classify, ThePipeTargetIsReportedSeenThenWhere)
{
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, true);
    CLumTgtPtr t = Target(200, 220, 60, 68);
    t->GetCentreFrontMD(ping);
    md.m_tgtList = {t};
    // Drops what was heard during set-up, so the list compared below comes from this one
    // classification.
    rig.rec.Clear();
    Status(t);
    EXPECT_EQ(HeardIds({ORUMSG_PIPE_SEEN, ORUMSG_PIPE_STATUS, ORUMSG_PIPE_IN_GATE}),
              (std::vector<int>{ORUMSG_PIPE_SEEN, ORUMSG_PIPE_STATUS}))
        << "no gate test while the gate is not drawn";
    const auto seen = rig.rec.Last(ORUMSG_PIPE_SEEN);
    ASSERT_TRUE(seen.has_value());
    // The seen message carries nothing but the time of the image.
    EXPECT_EQ(seen->values, std::vector<double>{kT0});
    const auto status = rig.rec.Last(ORUMSG_PIPE_STATUS);
    ASSERT_TRUE(status.has_value());
    // A reference into the target, read after Status has placed it; the engine's last pipe
    // position and the task's selected point must both equal it.
    const CV3& c = t->m_vCentre;
    EXPECT_EQ(status->values, (std::vector<double>{t->m_dFrontRange, t->m_dFrontBrg, 0.0, c.x, c.y, c.z}));
    EXPECT_GT(t->m_dFrontRange, 0.0);
    EXPECT_EQ(md.m_vLastPipePos, c);
    EXPECT_EQ(rig.task.m_vSelPt, c);

    // A target without a box has no place and is not reported, nor is any target outside pipe tracking.
    rig.rec.Clear();
    // Pipe tracking is still on here, so it is the box without a first beam that keeps this target
    // from being reported. The next target has a whole box but comes after the flag is cleared.
    Status(Target(200, 220, int(CLumTgt::kNoBox), 68));
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
    Status(Target(200, 220, 60, 68));
    EXPECT_TRUE(HeardIds({ORUMSG_PIPE_SEEN, ORUMSG_PIPE_STATUS}).empty());
    md.m_tgtList.clear();
}

TEST_F(Classify, APipeOutsideItsDrawnGateIsKeptAloneAndInvalidAmongOthers)
{
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, true);
    rig.task.m_pipeDrawn = 1;
    rig.task.m_iNumberOfPipeGateVertices = 4;
    // The image reaches 10 m and this gate starts at 50 m, so a pipe anywhere in the fan is
    // outside it.
    const CV3 far[4] = {{50.0, 50.0, 0.0}, {60.0, 50.0, 0.0}, {60.0, 60.0, 0.0}, {50.0, 60.0, 0.0}};
    std::copy(far, far + 4, rig.task.m_vPipeGateUIValues);
    struct Case {
        const char* what;
        size_t listed;
        bool invalid;
        const char* alarm;
    };
    const Case cases[] = {
        {"the only target", 1, false, "Outside Gate"},
        {"one of two", 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_tgtList.clear();
        // Only the first target is classified; the second matters by being in the list, which
        // turns a kept pipe with an alarm into an invalid one without.
        for (size_t k = 0; k < c.listed; ++k)
            md.m_tgtList.push_back(Target(200, 220, 60, 68));
        rig.task.m_sAlarmText.clear();
        rig.rec.Clear();
        const eTargetType type = Status(md.m_tgtList.front());
        EXPECT_EQ(type == TGT_INVALID, c.invalid);
        EXPECT_EQ(rig.task.m_sAlarmText, c.alarm);
        const auto state = rig.rec.Last(ORUMSG_PIPE_IN_GATE);
        ASSERT_TRUE(state.has_value());
        // State 1 means outside the gate. Both cases put the pipe in the same place, so no jump is
        // seen that would give state 5 instead.
        EXPECT_EQ(state->values, std::vector<double>{1.0});
    }
    // Not drawn: no test and no alarm.
    rig.task.m_pipeDrawn = 0;
    rig.task.m_sAlarmText.clear();
    rig.rec.Clear();
    // The list still holds the two targets of the last case, which made the first one invalid; the
    // drawn flag is all that has changed.
    EXPECT_NE(Status(md.m_tgtList.front()), TGT_INVALID);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_IN_GATE), 0);
    EXPECT_EQ(rig.task.m_sAlarmText, "");
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
    md.m_tgtList.clear();
}

// A gate 4 m square about (0, 5) and a pipe of 1 m, so the inner gate is 2 m square.
TEST_F(Classify, GateStatesPlaceThePipeAgainstTheInnerGateAndCatchJumps)
{
    // The largest double marks that no position has been tested yet, which is how the first test
    // knows not to look for a jump.
    ASSERT_EQ(md.m_vLastGateTestPos.x, DBL_MAX) << "a new engine has tested nothing";
    ASSERT_EQ(md.m_vLastGateTestPos.y, DBL_MAX);
    // In millimetres. The inner gate is drawn in by this 1 m on each side, to x from -1 to 1 and y
    // from 4 to 6.
    md.m_pipeMask.m_dDiameter = 1000.0;
    rig.task.m_iNumberOfPipeGateVertices = 4;
    const CV3 gate[4] = {{-2.0, 3.0, 0.0}, {2.0, 3.0, 0.0}, {2.0, 7.0, 0.0}, {-2.0, 7.0, 0.0}};
    std::copy(gate, gate + 4, rig.task.m_vPipeGateUIValues);
    // Copies the task's gate into the engine. IsPipeInGate works on that copy, so this call must
    // come after the vertices are set and before the first test.
    md.GetHoltmarkGate(&img);
    // A box of half-size e about (x, y).
    const auto pipe = [](double x, double y, double e) {
        CLumTgtPtr t = Target(200, 220, 60, 68);
        t->m_vNL = CV3(x - e, y - e, 0.0), t->m_vNR = CV3(x + e, y - e, 0.0);
        t->m_vFR = CV3(x + e, y + e, 0.0), t->m_vFL = CV3(x - e, y + e, 0.0);
        t->m_vCentre = CV3(x, y, 0.0);
        return t;
    };
    struct Case {
        const char* what;
        double x, y, e;
        int state;
        bool inGate;
    };
    // The order matters, as each test is compared with the position of the one before. From (1,
    // 30) to (0, 5) is over 25 m, more than the diameter of 1 m, hence state 5 although the pipe
    // is in the gate. The box at 5.2 spans y from 3.7 to 6.7, beyond the inner gate but inside the
    // outer one, hence state 2. In the last row the pipe moves 1.5 m and reaches y = 7.3: the jump
    // decides the state, but the answer is still false.
    const Case cases[] = {
        {"the first test: no jump however far", 1.0, 30.0, 0.1, 1, false},
        {"back in the inner gate: a jump", 0.0, 5.0, 0.5, 5, true},
        {"in the inner gate", 0.0, 5.0, 0.5, 0, true},
        {"moved less than a diameter, between the gates", 0.0, 5.2, 1.5, 2, true},
        {"outside the gate", 0.0, 5.0, 2.5, 1, false},
        {"a corner outside and a jump", 0.0, 6.5, 0.8, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.rec.Clear();
        CLumTgtPtr t = pipe(c.x, c.y, c.e);
        EXPECT_EQ(md.IsPipeInGate(t, ping), c.inGate);
        EXPECT_EQ(md.m_iPipeGateState, c.state);
        EXPECT_EQ(rig.rec.Heard(ORUMSG_PIPE_IN_GATE).size(), 1u);
        const auto heard = rig.rec.Last(ORUMSG_PIPE_IN_GATE);
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(heard->values, std::vector<double>{double(c.state)});
        // The position is stored whatever the outcome, so even a pipe outside the gate becomes the
        // reference for the next jump test.
        EXPECT_EQ(md.m_vLastGateTestPos, t->m_vCentre);
    }
    // Outside pipe tracking the engine's log is open, so the jump is written there.
    md.IsPipeInGate(pipe(0.0, 30.0, 0.1), ping);
    EXPECT_EQ(md.m_sLastEvent, "CLumMD::IsPipeInGate: Pipe movement greater than expected");
}

TEST_F(Classify, ThePipeGateHoldsAtMostSixVerticesWhateverTheCount)
{
    const CV3 hexagon[6] = {{-2.0, 3.0, 0.0}, {2.0, 3.0, 0.0},  {3.0, 5.0, 0.0},
                            {2.0, 7.0, 0.0},  {-2.0, 7.0, 0.0}, {-3.0, 5.0, 0.0}};
    std::copy(hexagon, hexagon + 6, rig.task.m_vPipeGateUIValues);
    CLumTgtPtr t = Target(200, 220, 60, 68);
    // At y = 4.8 the hexagon's left edge runs at x = -2.9, so this small box is inside. With the
    // first four vertices the closing edge from (2, 7) to (-2, 3) passes x = -0.2 at that height
    // and leaves the box outside.
    t->m_vNL = CV3(-2.4, 4.8, 0.0), t->m_vNR = CV3(-2.2, 4.8, 0.0);
    t->m_vFR = CV3(-2.2, 5.0, 0.0), t->m_vFL = CV3(-2.4, 5.0, 0.0);
    t->m_vCentre = CV3(-2.3, 4.8, 0.0);
    struct Case {
        const char* what;
        int count;
        int written; // gate vertices copied
        bool inGate;
    };
    const Case cases[] = {
        {"six", 6, 6, true},   {"nine from a damaged file", 9, 6, true}, {"four: the corner is cut off", 4, 4, false},
        {"none", 0, 0, false}, {"a negative count", -3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the engine's gate with a value that no vertex has, so entries the copy did not
        // touch can be told from those it wrote.
        for (auto& v : md.m_dGateXY)
            v[0] = v[1] = 77.0;
        rig.task.m_iNumberOfPipeGateVertices = c.count;
        md.GetHoltmarkGate(&img);
        for (int i = 0; i < CLumMD::kGateVertices; ++i) {
            SCOPED_TRACE(i);
            const bool copied = i < c.written;
            EXPECT_EQ(md.m_dGateXY[i][0], copied ? hexagon[i].x : 77.0);
            EXPECT_EQ(md.m_dGateXY[i][1], copied ? hexagon[i].y : 77.0);
        }
        // With no vertices copied there is no gate to hold the pipe against, so only the untouched
        // entries are checked.
        if (c.written) {
            // Puts the engine back to having tested nothing, so that each count is judged as a
            // first test and not against the position left by the case before.
            md.m_vLastGateTestPos = CV3(DBL_MAX, DBL_MAX, 0.0);
            EXPECT_EQ(md.IsPipeInGate(t, ping), c.inGate);
        }
    }
}

} // namespace
