// The living scene's road through the real engine with nothing forced: the demo's movement detection finds a
// probable target where a road object is within a few images, the early warning goes up while the approacher is
// inside the operator's distance and down once it has gone, and outside the turbine mode more than ten minutes
// of sonar time with probable targets and warnings in range leave no turbine report under the engine's folder.
#include "sequencer/detect/tests/EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "sequencer/targets/LumTgt.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDeg = 3.14159265358979323846 / 180.0;
// The approacher runs in to the scene's near bound and out again in about 60 s of scene time at ten images a
// second; the images after it has gone show the warning stays down.
constexpr int kImages = 700;
// Each image stamped a second after the one before, whatever the scene moved: the road spans more sonar time
// than the day record keeps any sighting, so entries age and leave while it runs.
constexpr double kStampStepS = 1.0;
// The classifier wants more than ten steps of a track: its first probable target comes at about the
// fifteenth image, and well before this many.
constexpr int kFirstProbableBy = 40;

// What one probable target showed in an image, beside lumsim's road objects at that image.
struct Sighting {
    int frame = 0;
    double frontM = 0.0, bearingDeg = 0.0;
    SceneTruth object; // the road object nearer the target's front on the plane
    double radiusM = 0.0;
};

struct Frame {
    bool warning = false;
    double approacherNearM = 0.0; // the approacher's near edge from the head
};

class LivingRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_rig = std::make_unique<EngineRig>(CSynthScene::Living(EngineRig::kSeed, {}, {SynthSonar{}}));
        ASSERT_NE(s_rig->md, nullptr);
        Run(*s_rig);
    }
    static void TearDownTestSuite() { s_rig.reset(); }

    // The demo's mode and the operator's early-warning distance, every other setting its default.
    static void Run(EngineRig& rig)
    {
        CLumMD& md = *rig.md;
        md.SetDataFolder(0, rig.dir.Dir().path());
        md.MD_TrackingMode = CLumMD::kMovementDetection;
        md.OnTrackingModeChange();
        const CPing& ping = rig.synth.Ping(1);
        s_reachM = ping.GetImgRLM(ping.EndRngL);
        s_beamDeg = rig.synth.Sonar(1).apertureDeg / (rig.synth.Sonar(1).beams - 1);
        // Half the reach, as an operator sets it for a short fan: the approacher comes inside, the swimmer
        // further out never does.
        md.EarlyWarningDist = 0.5 * s_reachM;
        s_tidoraMode = md.m_bTidoraMode;

        const size_t n = rig.synth.Objects().size();
        const size_t swimmer = n - 2, approacher = n - 1;
        for (int frame = 0; frame < kImages; ++frame) {
            CTgtImg img = rig.Image(frame);
            img.m_tgtRec.m_tm = CSynthScene::kStartTime + frame * kStampStepS;
            rig.Feed(img);
            const std::vector<SceneTruth> now = rig.synth.Truths(1, frame);
            const double radius = rig.synth.Objects()[approacher].radius;
            s_frames.push_back({md.m_bEwAlarm != 0, now[approacher].rangeM - radius});
            for (const CLumTgtPtr& t : md.m_tgtList) {
                if (!t || t->m_nType != TGT_PROBABLE)
                    continue;
                if (s_firstProbable < 0)
                    s_firstProbable = frame;
                s_everProbable = true;
                const auto apart = [&](size_t k) {
                    const double a = t->m_dFrontBrg * kDeg, b = now[k].bearingDeg * kDeg;
                    const double r = now[k].rangeM - rig.synth.Objects()[k].radius;
                    return std::hypot(t->m_dFrontRange * std::sin(a) - r * std::sin(b),
                                      t->m_dFrontRange * std::cos(a) - r * std::cos(b));
                };
                const size_t k = apart(swimmer) <= apart(approacher) ? swimmer : approacher;
                s_sightings.push_back({frame, t->m_dFrontRange, t->m_dFrontBrg, now[k], rig.synth.Objects()[k].radius});
            }
            // The first early-warning sighting the day record took, to see it leave again.
            if (!s_firstSighting && !md.m_dayRecord.m_alertZoneTargets.empty())
                s_firstSighting = md.m_dayRecord.m_alertZoneTargets.front().m_dTime;
        }
        s_lastAlertTimes.clear();
        for (const CLumMDEventRec& r : md.m_dayRecord.m_alertZoneTargets)
            s_lastAlertTimes.push_back(r.m_dTime);
        s_sonarSpanS = md.m_dTime_MD - CSynthScene::kStartTime;
        ASSERT_TRUE(CLumMDLogWriter::Process().Flush(60000));
    }

    static std::unique_ptr<EngineRig> s_rig;
    static std::vector<Frame> s_frames;
    static std::vector<Sighting> s_sightings;
    static int s_firstProbable;
    static bool s_everProbable;
    static uint8_t s_tidoraMode;
    static double s_reachM, s_beamDeg, s_sonarSpanS;
    static std::optional<double> s_firstSighting;
    static std::vector<double> s_lastAlertTimes;
};

std::unique_ptr<EngineRig> LivingRoad::s_rig;
std::vector<Frame> LivingRoad::s_frames;
std::vector<Sighting> LivingRoad::s_sightings;
int LivingRoad::s_firstProbable = -1;
bool LivingRoad::s_everProbable = false;
uint8_t LivingRoad::s_tidoraMode = 0;
double LivingRoad::s_reachM = 0.0, LivingRoad::s_beamDeg = 0.0, LivingRoad::s_sonarSpanS = 0.0;
std::optional<double> LivingRoad::s_firstSighting;
std::vector<double> LivingRoad::s_lastAlertTimes;

// A probable target is one of the road objects, never the seed's fish or its slow large one: its front lies on
// the object's body, give or take the echo's spread past the rim and a front the tracker holds for an image or
// two. Moving away, the movement image holds the object's far part, so the front may be anywhere on it.
TEST_F(LivingRoad, AProbableTargetComesWithinAFewImagesWhereARoadObjectIs)
{
    ASSERT_TRUE(s_everProbable) << "no target was ever probable";
    EXPECT_LT(s_firstProbable, kFirstProbableBy);
    for (const Sighting& s : s_sightings) {
        SCOPED_TRACE(::testing::Message()
                     << "image " << s.frame << ": front " << s.frontM << " m at " << s.bearingDeg << "°, the object at "
                     << s.object.rangeM << " m, " << s.object.bearingDeg << "°");
        const double spreadM = 0.5 * s.radiusM;
        EXPECT_GE(s.frontM, s.object.rangeM - s.radiusM - spreadM);
        EXPECT_LE(s.frontM, s.object.rangeM + s.radiusM + spreadM);
        const double halfWidthDeg = std::asin(std::min(1.0, s.radiusM / s.object.rangeM)) / kDeg;
        EXPECT_LE(std::abs(s.bearingDeg - s.object.bearingDeg), halfWidthDeg + 1.5 * s_beamDeg);
    }
}

// The warning is the image's own: up only while a probable target is inside the distance, which here is the
// approacher alone, and down in every image once it has gone beyond.
TEST_F(LivingRoad, TheEarlyWarningIsUpWhileTheApproacherIsInsideAndDownOnceItHasGone)
{
    const double warnM = 0.5 * s_reachM;
    const double diameterM = 2 * s_rig->synth.Objects().back().radius;
    bool raisedInside = false;
    int lastInside = -1;
    for (int f = 0; f < int(s_frames.size()); ++f) {
        const Frame& fr = s_frames[size_t(f)];
        if (fr.approacherNearM <= warnM)
            lastInside = f;
        raisedInside = raisedInside || (fr.warning && fr.approacherNearM <= warnM);
        // Moving away, the target's front may be the approacher's far side.
        EXPECT_FALSE(fr.warning && fr.approacherNearM > warnM + diameterM)
            << "image " << f << ": warned with the approacher's near edge at " << fr.approacherNearM << " m";
    }
    ASSERT_GE(lastInside, 0) << "the approacher never came inside " << warnM << " m";
    EXPECT_TRUE(raisedInside) << "the warning never went up";
    int clearFrom = lastInside + 1;
    while (clearFrom < int(s_frames.size()) && s_frames[size_t(clearFrom)].approacherNearM <= warnM + diameterM)
        ++clearFrom;
    ASSERT_LT(clearFrom + 50, int(s_frames.size())) << "too few images after the approacher left";
    for (int f = clearFrom; f < int(s_frames.size()); ++f)
        EXPECT_FALSE(s_frames[size_t(f)].warning) << "image " << f << ": the warning stayed up";
}

// Outside the turbine mode the day record's sightings age and leave, but no report of them is written: the
// engine's folder holds the target data files of the road and no turbine summary.
TEST_F(LivingRoad, OutsideTheTurbineModeTenMinutesOfSightingsWriteNoTurbineReport)
{
    ASSERT_EQ(s_tidoraMode, 0) << "the default settings are outside the turbine mode";
    EXPECT_GT(s_sonarSpanS, 600.0);
    ASSERT_TRUE(s_firstSighting.has_value()) << "the early warning took no sighting into the day record";
    for (double t : s_lastAlertTimes)
        EXPECT_GT(t, *s_firstSighting) << "the first sighting never aged out of the day record";
    const fs::path root = s_rig->dir.Dir().path();
    EXPECT_TRUE(fs::exists(root / "Tidora/Targets/TargetData")) << "the engine wrote nothing under " << root;
    EXPECT_FALSE(fs::exists(root / "Tidora/Summaries")) << "a turbine report was written outside the turbine mode";
}

} // namespace
