// Tests of the engine's proximity area, its proximity, early-warning and collision alarms, the target logs' bookkeeping, and the target overlay painted into flood images with its movement alarm and display controls, on a real sonar task.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/tests/ReportTap.h"
#include "data/TgtImg.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/SynthScene.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
constexpr uint32_t kMovement = Kel4Alarm::kMovementInArea;

// ---- zones ----

// A zone given as a polygon (near-left, near-right, far-right, far-left), and the task's store of it, which
// keeps near-left, far-right, near-right, far-left.
struct Quad {
    // Corners run round the boundary, so neighbours share an edge and nl and fr are diagonal. For
    // a parallelogram the middle of the zone is therefore (nl + fr) / 2, which the proximity test
    // uses to place its target.
    CV3 nl, nr, fr, fl;
};
void Store(CV3 zone[4], const Quad& q)
{
    // The store puts the diagonal pair in slots 0 and 1. Going from polygon order to store order
    // just swaps the two middle corners, so the same swap undoes it and Stored() uses the same
    // index pattern.
    zone[0] = q.nl, zone[1] = q.fr, zone[2] = q.nr, zone[3] = q.fl;
}
Quad Stored(const CV3 zone[4])
{
    return {zone[0], zone[2], zone[1], zone[3]};
}
void ExpectQuad(const Quad& got, const Quad& want)
{
    // Only x and y are compared. The tolerance of 1e-12 m takes up the rounding left when the
    // engine normalises an edge and scales it back, and nothing larger.
    const CV3 g[4] = {got.nl, got.nr, got.fr, got.fl}, w[4] = {want.nl, want.nr, want.fr, want.fl};
    const char* names[4] = {"near-left", "near-right", "far-right", "far-left"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(g[i].x, w[i].x, 1e-12);
        EXPECT_NEAR(g[i].y, w[i].y, 1e-12);
    }
}

// Upright rectangle 4 m wide, 10 to 14 m ahead.
const Quad kGate{{-2, 10, 0}, {2, 10, 0}, {2, 14, 0}, {-2, 14, 0}};

// Edge codes and the flows that make each the back edge of kGate.
enum Edge : uint16_t { kRight = 0, kFar = 1, kLeft = 2, kNear = 3 };
// Indexed by Edge, so the entries must stay in the order of the enum. The flow points out of the
// gate through the back edge: (0, 1, 0) leaves through the far side and makes kFar the back.
const CV3 kFlowTowards[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
Edge Opposite(Edge e)
{
    // Works because the codes go round the gate in order: kFar (1) gives 3, kNear, and kNear (3)
    // gives 5 % 4 = 1, kFar. Renumbering the enum out of that order would break it.
    return Edge((e + 2) % 4);
}

// A zone of depth d lying against one edge of kGate, outside it.
Quad Against(Edge e, double d)
{
    // The corner names stay absolute here: near is the smaller y and left the smaller x, whichever
    // edge the zone touches. Against(kLeft, 3) spans x from -5 to -2 and y from 10 to 14, sharing
    // the gate's left edge exactly.
    switch (e) {
    case kRight: return {{2, 10, 0}, {2 + d, 10, 0}, {2 + d, 14, 0}, {2, 14, 0}};
    case kLeft: return {{-2 - d, 10, 0}, {-2, 10, 0}, {-2, 14, 0}, {-2 - d, 14, 0}};
    case kFar: return {{-2, 14, 0}, {2, 14, 0}, {2, 14 + d, 0}, {-2, 14 + d, 0}};
    case kNear: return {{-2, 10 - d, 0}, {2, 10 - d, 0}, {2, 10, 0}, {-2, 10, 0}};
    }
    // Reached only by a value outside the four edges; it gives a zone with every corner at zero,
    // which the engine treats as one not drawn.
    return {};
}

// Places a target's box 0.5 m by 0.5 m with the middle of its near side, its position, at (x, y).
void MoveTo(CLumTgt& t, double x, double y)
{
    // The box reaches from y to y + 0.5, not half to each side of y. A caller who wants it centred
    // on a point passes a y that is 0.25 m less.
    const double x0 = x - 0.25, x1 = x + 0.25, y1 = y + 0.5;
    t.m_vNL = CV3(x0, y, 0), t.m_vNR = CV3(x1, y, 0), t.m_vFR = CV3(x1, y1, 0), t.m_vFL = CV3(x0, y1, 0);
    // The target's position is the middle of its near side, so this is not the geometric middle of
    // the box, which lies 0.25 m further out.
    t.m_vCentre = CV3(x, y, 0);
}
// A moving probable target there.
CLumTgtPtr TargetAround(double x, double y)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    // Each target made here gets the same id. A test that counts separate sightings must give its
    // targets ids of their own afterwards.
    t->m_nID = 1015000001;
    MoveTo(*t, x, y);
    t->m_nType = TGT_PROBABLE;
    t->m_hist.m_nSamples = 3;
    return t;
}

// A target of a sonar with a box of lines [r0, r1] and beams [b0, b1].
struct Cells {
    // All bounds are inclusive, so a target with r0 equal to r1 is one line deep. The two
    // defaulted members come last, which lets a brace list stop early: {type, 2, 3, 2, 3, 1, 1}
    // spells out sonar 1 and a single path step.
    uint32_t type, r0, r1, b0, b1;
    uint32_t sonar = 1;
    uint32_t steps = 3;
};
CLumTgtPtr TargetOn(const Cells& c)
{
    // Sets the extent in lines and beams and leaves the corners in metres alone. It suits the
    // overlay and the range-based proximity test; checks that walk a zone's corners need
    // TargetAround() instead.
    auto t = std::make_shared<CLumTgt>(int(c.r0), int(c.b0));
    t->m_nRMin = c.r0, t->m_nRMax = c.r1, t->m_nBMin = c.b0, t->m_nBMax = c.b1;
    t->m_nType = c.type;
    t->m_nSonar = c.sonar;
    t->m_hist.m_nSamples = c.steps;
    return t;
}

CSynthScene QuietScene(double apertureDeg = 120.0)
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    SynthSonar sonar;
    // The aperture is a parameter because the movement alarm treats cells off the axis
    // differently: a wider fan puts its edge beams further off the axis, so they lie less far
    // ahead at the same range.
    sonar.apertureDeg = apertureDeg;
    return CSynthScene(5, o, {sonar});
}

// The engine on a quiet scene's task (400 lines over 10 m, 128 beams), outside click-and-track, the gate
// upright and in use and the tidal flow the operator's.
struct AlarmRig : EngineRig {
    // The base class builds the task and its engine first, so Image(0) can already be asked for
    // when img is initialised.
    explicit AlarmRig(double apertureDeg = 120.0) : EngineRig(QuietScene(apertureDeg)), img(Image(0))
    {
        Store(task.m_vGate, kGate);
        task.m_bUseExclZone = 1;
        task.Override = 1;
        Flow(kRight);
        // Click-and-track silences the proximity and movement alarms, so leaving it on would make
        // the tests that expect an alarm fail.
        SetTrackingFlag(*md->m_pTask, &TrackingFlags::clickTrack, false);
        // Most tests here call the engine's methods directly instead of feeding images, so its
        // image time has to be set by hand from the image they pass.
        md->m_dTime_MD = img.m_tgtRec.m_tm;
        md->m_sLogTo_loc0_MD = dir.Dir().path();
    }
    // Sets the flow alone. The back edge and the zones follow at the next GetProximityRegion() or
    // DesignateBackOfExclusionZone(), which the caller has to trigger where it reads their results
    // directly.
    void Flow(Edge back) { task.TidalFlow = kFlowTowards[back]; }
    CPing* ping() { return img.Ping(); }
    // The line whose range is r metres.
    int LineAt(double r) { return int(std::lround(r / ping()->GetImgRLM(1))); }
    // The painting of an image with nothing listed: what the image before raised is forgotten.
    void NextImage()
    {
        // Swapping the lists with empty ones lets BoxImg() run as for an image without targets,
        // which starts a new image for the alarm, while the test's own targets survive. The second
        // pair of swaps has to follow, or the targets would be lost with these locals.
        CLumTgtList targets;
        CTidoraParentList parents;
        targets.swap(md->m_tgtList);
        parents.swap(md->m_tidoraParentList);
        CTgtImg spare = img;
        md->BoxImg(&spare);
        targets.swap(md->m_tgtList);
        parents.swap(md->m_tidoraParentList);
    }

    CTgtImg img;
};

} // namespace

// ---- the proximity area ----

TEST(LumMDProximityArea, LiesAgainstTheUpstreamEdgeInThePolygonOrderOfEachBackEdge)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    md.ProximityDist = 5.0;
    struct Case {
        CV3 flow;
        const char* back;
        Quad area;
        double polygon[4][2];
    };
    // The expected polygons start with the two gate corners of the front edge and end with the two
    // outer corners, going anticlockwise with x to the right and y ahead. For a flow to the right
    // that is the gate's left edge at x = -2, then the outer side at x = -7.
    const Case cases[] = {
        // No flow counts as (1, 0, 0): the area lies against the left edge.
        {{0, 0, 0}, "Right", Against(kLeft, 5), {{-2, 10}, {-2, 14}, {-7, 14}, {-7, 10}}},
        {{1, 0, 0}, "Right", Against(kLeft, 5), {{-2, 10}, {-2, 14}, {-7, 14}, {-7, 10}}},
        {{-1, 0, 0}, "Left", Against(kRight, 5), {{2, 14}, {2, 10}, {7, 10}, {7, 14}}},
        {{0, 1, 0}, "Far", Against(kNear, 5), {{2, 10}, {-2, 10}, {-2, 5}, {2, 5}}},
        {{0, -1, 0}, "Near", Against(kFar, 5), {{-2, 14}, {2, 14}, {2, 19}, {-2, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        rig.task.TidalFlow = c.flow;
        md.GetProximityRegion();
        EXPECT_EQ(md.m_sEZBack, c.back);
        ExpectQuad(Stored(rig.task.m_vProxArea), c.area);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(md.m_dProxRegionXY[i][0], c.polygon[i][0], 1e-12) << i;
            EXPECT_NEAR(md.m_dProxRegionXY[i][1], c.polygon[i][1], 1e-12) << i;
        }
        // The engine's own region test walks the stored corners: a target inside the area is in it.
        md.m_bTidoraMode = 1;
        // The middle of the diagonal is the middle of the area. The 0.25 m taken from y on the
        // next line centres the box there: for the left area the middle is (-4.5, 12) and the box
        // covers y from 11.75 to 12.25.
        const CV3 middle = (c.area.nl + c.area.fr) * 0.5;
        EXPECT_TRUE(md.IsInProximityZone(&rig.img, TargetAround(middle.x, middle.y - 0.25), rig.ping()));
        EXPECT_FALSE(md.IsInProximityZone(&rig.img, TargetAround(0, 12), rig.ping())) << "the gate is not the area";
        // The turbine layout is needed only for the region test, so the next case computes its
        // area outside it again.
        md.m_bTidoraMode = 0;
    }
    // The collision alert zone's polygon is refreshed with it.
    Store(rig.task.m_vCollisionAlert, Against(kLeft, 3));
    md.GetProximityRegion();
    EXPECT_EQ(md.m_dCollisionZoneXY[0][0], -5.0);
    // This tells boundary order from store order. In boundary order corner 2 is far-right, at y =
    // 14; in the store's order it would be near-right, at y = 10.
    EXPECT_EQ(md.m_dCollisionZoneXY[2][1], 14.0);
}

TEST(LumMDProximityArea, ItsDepthRunsAlongTheGatesSidesAndCollapsesOntoTheFrontEdgeAtZero)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    // A slanted gate: its left and right sides lean, so the area's depth runs along the near and far sides.
    const Quad slanted{{-2, 10, 0}, {2, 11, 0}, {3, 15, 0}, {-1, 14, 0}};
    Store(rig.task.m_vGate, slanted);
    rig.Flow(kRight);
    md.ProximityDist = 2.5;
    md.GetProximityRegion();
    ASSERT_EQ(md.m_sEZBack, "Right");
    const Quad a = Stored(rig.task.m_vProxArea);
    // Compared exactly, because the area shares the gate's corners: its right side is the gate's
    // left side. Only the outer corners are calculated and need a tolerance.
    EXPECT_EQ(a.nr, slanted.nl);
    EXPECT_EQ(a.fr, slanted.fl);
    const auto unit = [](CV3 v) { return v / v.Length(); };
    // The outward directions run along the near and far sides, from right to left. The near side
    // gives (-4, -1) / sqrt(17), about (-0.970, -0.243), so with a depth of 2.5 m the area's
    // near-left corner is at about (-4.43, 9.39). A depth measured straight across to the left
    // would give (-4.5, 10).
    const CV3 nearOut = unit(slanted.nl - slanted.nr), farOut = unit(slanted.fl - slanted.fr);
    EXPECT_NEAR((a.nl - (slanted.nl + nearOut * 2.5)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((a.fl - (slanted.fl + farOut * 2.5)).Length(), 0.0, 1e-12);

    Store(rig.task.m_vGate, kGate);
    md.ProximityDist = 0.0;
    md.GetProximityRegion();
    const Quad flat = Stored(rig.task.m_vProxArea);
    EXPECT_EQ(flat.nl, flat.nr);
    EXPECT_EQ(flat.fl, flat.fr);
    EXPECT_EQ(flat.nr, kGate.nl) << "collapsed onto the left edge, the front of a flow to the right";
    EXPECT_EQ(flat.fr, kGate.fl);
    md.m_bTidoraMode = 1;
    // The box covers x from -2.75 to -2.25, just upstream of the gate. A collapsed area must hold
    // no target, however close to the edge it lies.
    EXPECT_FALSE(md.IsInProximityZone(&rig.img, TargetAround(-2.5, 12), rig.ping()));

    // A gate whose flow line finds no edge leaves the area where it was.
    std::fill(rig.task.m_vGate, rig.task.m_vGate + 4, CV3());
    // With a move pending and no back edge to be found, the flag must survive the call; clearing
    // it would leave the other zones at their old edges once the gate is drawn again.
    md.m_bEZReplace = 1;
    md.GetProximityRegion();
    EXPECT_EQ(md.m_sEZBack, "");
    ExpectQuad(Stored(rig.task.m_vProxArea), flat);
    EXPECT_EQ(md.m_bEZReplace, 1) << "the move waits for a back edge";
}

TEST(LumMDProximityArea, AFlowChangeMovesTheZonesToTheNewEdgesKeepingTheirDepths)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    const Edge edges[] = {kRight, kFar, kLeft, kNear};
    // All sixteen pairs are tried, including those where old and new edge are the same. There the
    // zones must come out exactly where they were, even though a move was asked for.
    for (Edge from : edges) {
        for (Edge to : edges) {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            // Settled on the old flow: the alert zone upstream, the second zone downstream.
            rig.Flow(from);
            // This call makes the old flow's edge the engine's current one, which the lines below
            // copy into m_iEZBackPrev. Without it the previous edge would be left over from the
            // pair before.
            md.GetProximityRegion();
            Store(rig.task.m_vCollisionAlert, Against(Opposite(from), 3.0));
            Store(rig.task.m_vExclZone2, Against(from, 1.5));
            // The flow changes as its handler records it.
            md.m_iEZBackPrev = md.m_iEZBackCur;
            // The move needs both values: m_iEZBackPrev names the edge the zones were laid out
            // for, and this flag asks for the move. GetProximityRegion() then clears the flag and
            // brings the previous edge up to date, so a second call does not move them again.
            md.m_bEZReplace = 1;
            rig.Flow(to);
            md.GetProximityRegion();
            EXPECT_EQ(md.m_bEZReplace, 0);
            EXPECT_EQ(md.m_iEZBackPrev, to);
            // From kRight to kFar, for example, the alert zone goes from x -5 to -2 beside the
            // gate to y 7 to 10 in front of it, still 3 m deep, while the second zone goes from
            // the right edge to beyond the far one.
            ExpectQuad(Stored(rig.task.m_vCollisionAlert), Against(Opposite(to), 3.0));
            ExpectQuad(Stored(rig.task.m_vExclZone2), Against(to, 1.5));
            EXPECT_EQ(md.m_dCollisionZoneXY[0][0], Against(Opposite(to), 3.0).nl.x);
        }
    }

    // Without a flow change nothing moves; a zone never drawn stays undrawn.
    rig.Flow(kRight);
    md.GetProximityRegion();
    const Quad placed = Against(kLeft, 3.0);
    Store(rig.task.m_vCollisionAlert, placed);
    std::fill(rig.task.m_vExclZone2, rig.task.m_vExclZone2 + 4, CV3());
    // The flow turns but m_bEZReplace stays clear. A zone the operator has placed must not move
    // just because the region is computed anew.
    rig.Flow(kFar);
    md.GetProximityRegion();
    ExpectQuad(Stored(rig.task.m_vCollisionAlert), placed);
    // Names the edge the placed zone belongs to: it lies on the left, upstream of a right back
    // edge. The zone's depth is measured from that layout, so a wrong previous edge would give a
    // wrong move.
    md.m_iEZBackPrev = kRight;
    md.m_bEZReplace = 1;
    md.GetProximityRegion();
    ExpectQuad(Stored(rig.task.m_vCollisionAlert), Against(kNear, 3.0));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.task.m_vExclZone2[i].IsZero());
}

// ---- alarms ----

TEST(LumMDAlarms, TheProximityAlarmSoundsEveryImageInTheTurbineLayoutAndOncePerVisitElsewhere)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    struct Step {
        // The last two members are the expected results: whether this call sounds the engine's
        // alarm, and whether the target's own proximity mark is up afterwards.
        bool in;
        eTargetType type;
        bool alarm, flag;
    };
    // Outside the turbine layout the proximity is the nearest range: 2.5 m against 3 m.
    md.ProximityDist = 3.0;
    const int inLine = rig.LineAt(2.5), outLine = rig.LineAt(5.0);
    // The target's mark is what limits the alarm to once a visit. It stays up while the target is
    // inside or still probable, and drops when the target is outside and no longer probable, as in
    // the fifth step. Only then does the sixth step, inside again, sound a second time.
    const Step elsewhere[] = {
        {true, TGT_PROBABLE, true, true},   {true, TGT_PROBABLE, false, true},    {true, TGT_POTENTIAL, false, true},
        {false, TGT_PROBABLE, false, true}, {false, TGT_POTENTIAL, false, false}, {true, TGT_PROBABLE, true, true},
    };
    CLumTgtPtr t = TargetOn({TGT_PROBABLE, 0, 0, 60, 64});
    for (size_t k = 0; k < std::size(elsewhere); ++k) {
        SCOPED_TRACE(testing::Message() << "elsewhere, step " << k);
        const Step& s = elsewhere[k];
        t->m_nRMin = uint32_t(s.in ? inLine : outLine);
        // The engine's flag is cleared before each step to show what this call raises. The
        // target's mark is deliberately carried over, since the steps form one history.
        md.m_bProxAlarm = 0;
        md.EvaluateProximityAlarm(&rig.img, t, s.type, rig.ping());
        EXPECT_EQ(md.m_bProxAlarm, s.alarm);
        EXPECT_EQ(t->m_bProximity, s.flag);
    }

    // In the turbine layout the area decides, and sounds in every image the zone is in use.
    md.m_bTidoraMode = 1;
    md.ProximityDist = 5.0;
    const Step turbine[] = {
        {true, TGT_PROBABLE, true, true},
        {true, TGT_PROBABLE, true, true},
        {false, TGT_POTENTIAL, false, false},
        {true, TGT_PROBABLE, true, true},
    };
    t = TargetAround(-4.0, 12.0);
    for (size_t k = 0; k < std::size(turbine); ++k) {
        SCOPED_TRACE(testing::Message() << "turbine, step " << k);
        const Step& s = turbine[k];
        // With a flow to the right and 5 m of proximity the area covers x from -7 to -2: -4 is
        // inside it, while 10 is downstream, beyond the gate.
        MoveTo(*t, s.in ? -4.0 : 10.0, 12.0);
        md.m_bProxAlarm = 0;
        md.EvaluateProximityAlarm(&rig.img, t, s.type, rig.ping());
        EXPECT_EQ(md.m_bProxAlarm, s.alarm);
        EXPECT_EQ(t->m_bProximity, s.flag);
    }
    MoveTo(*t, -4.0, 12.0);
    rig.task.m_bUseExclZone = 0;
    // Both flags are lowered first, as the steps above left them up, so a zero afterwards shows
    // that this call raised nothing.
    t->m_bProximity = 0;
    md.m_bProxAlarm = 0;
    md.EvaluateProximityAlarm(&rig.img, t, TGT_PROBABLE, rig.ping());
    EXPECT_EQ(md.m_bProxAlarm, 0) << "the zone not in use";
    rig.task.m_bUseExclZone = 1;
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, true);
    // The gate is back in use and the target still stands in the area, which leaves
    // click-and-track as the one thing that keeps the alarm quiet.
    md.EvaluateProximityAlarm(&rig.img, t, TGT_PROBABLE, rig.ping());
    EXPECT_EQ(md.m_bProxAlarm, 0) << "click-and-track raises nothing";
    EXPECT_EQ(t->m_bProximity, 0);
}

TEST(LumMDAlarms, TheEarlyWarningRangeIsInclusiveAndKeepsAnEarlierText)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    md.EarlyWarningDist = 30.0;
    // No image is fed here, so the back edge has to be found by hand before any case can count as
    // behind the gate.
    md.DesignateBackOfExclusionZone(); // a flow to the right: beyond x = 2 is behind the gate
    // Any ordered comparison with NaN is false, so a target without a range must fail the distance
    // test instead of counting as near.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double range;
        eTargetType type;
        bool shark, pipe, behind;
        const char* before;
        const char* after;
        bool raised;
    };
    // The distance itself counts as within, and the next double above 30 does not. An earlier text
    // is kept, but the alarm flags still rise, so the text alone does not tell whether a warning
    // was raised.
    const Case cases[] = {
        {"at the distance", 30.0, TGT_PROBABLE, false, false, false, "", "Proximity Alert", true},
        {"just beyond it", std::nextafter(30.0, 99.0), TGT_PROBABLE, false, false, false, "", "", false},
        {"no range", nan, TGT_PROBABLE, false, false, false, "", "", false},
        {"an earlier text stays", 1.0, TGT_PROBABLE, false, false, false, "Outside Gate", "Outside Gate", true},
        {"not probable", 1.0, TGT_POTENTIAL, false, false, false, "", "", false},
        {"behind the gate", 1.0, TGT_PROBABLE, false, false, true, "", "", false},
        {"pipe tracking", 1.0, TGT_PROBABLE, false, true, false, "", "", false},
        {"Pelagrix: a shark, no text", 1.0, TGT_SHARK, true, false, false, "", "", true},
        {"Pelagrix: a probable target", 1.0, TGT_PROBABLE, true, false, false, "", "", false},
    };
    uint32_t id = 1015000100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Upstream of the gate, or downstream beyond its back edge.
        CLumTgtPtr t = TargetAround(c.behind ? 4.0 : -4.0, 12.0);
        t->m_nID = ++id; // a sighting of its own in the day's record
        // The warning goes by this field, not by the box. Each box stands 12 m ahead, well within
        // 30 m, yet the case just beyond the distance must not raise.
        t->m_dFrontRange = c.range;
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, c.shark);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        rig.task.m_sAlarmText = c.before;
        md.m_bProxAlarm = md.m_bEwAlarm = 0;
        const size_t sightings = md.m_dayRecord.m_alertZoneTargets.size();
        md.EvaluateEarlyWarning(&rig.img, t, c.type, rig.ping());
        EXPECT_EQ(rig.task.m_sAlarmText, c.after);
        EXPECT_EQ(md.m_bEwAlarm, c.raised);
        // Outside the turbine layout an early warning raises the proximity flag along with its
        // own; in the turbine layout it leaves that flag down.
        EXPECT_EQ(md.m_bProxAlarm, c.raised);
        EXPECT_EQ(md.m_dayRecord.m_alertZoneTargets.size(), sightings + (c.raised ? 1 : 0));
    }
}

TEST(LumMDAlarms, TheCollisionAlertIsWrittenWhateverTheTextHeldAndOnlyInItsZone)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    md.m_bTidoraMode = 1;
    rig.task.m_bUseCollisionAlert = 1;
    // The zone covers x from -5 to -2. A target at -3.5 has its box from -3.75 to -3.25, wholly
    // inside, and one at 10 is clear of it.
    Store(rig.task.m_vCollisionAlert, Against(kLeft, 3.0));
    md.GetProximityRegion();
    ASSERT_FALSE(md.m_vEZCentre.IsZero());
    struct Case {
        const char* what;
        double x;
        eTargetType type;
        bool shark, zoneUsed;
        const char* before;
        const char* after;
        bool raised;
    };
    // In contrast to the early warning, the collision alert replaces a text already shown. In
    // Pelagrix mode it raises the flag but writes no text.
    const Case cases[] = {
        {"an empty text", -3.5, TGT_PROBABLE, false, true, "", "Collision Alert", true},
        {"a text shown", -3.5, TGT_PROBABLE, false, true, "Proximity Alert", "Collision Alert", true},
        {"outside the zone, however near", 10.0, TGT_PROBABLE, false, true, "", "", false},
        {"not probable", -3.5, TGT_POSSIBLE, false, true, "", "", false},
        {"Pelagrix: the flag only", -3.5, TGT_SHARK, true, true, "", "", true},
        {"the gate not in use", -3.5, TGT_PROBABLE, false, false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLumTgtPtr t = TargetAround(c.x, 12.0);
        // The same very short range in each case, so the zone, the type and the switches decide
        // the result and not the distance.
        t->m_dFrontRange = 0.5;
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, c.shark);
        rig.task.m_bUseExclZone = c.zoneUsed;
        rig.task.m_sAlarmText = c.before;
        md.m_bProxAlarm = md.m_bEwAlarm = 0;
        md.EvaluateEarlyWarning(&rig.img, t, c.type, rig.ping());
        EXPECT_EQ(rig.task.m_sAlarmText, c.after);
        EXPECT_EQ(md.m_bEwAlarm, c.raised);
        EXPECT_EQ(md.m_bProxAlarm, 0) << "the turbine layout's early warning is the collision alert alone";
    }
}

TEST(LumMDAlarms, LoggedTargetsNameTheirRecordingAndKeepTheFilesAroundThem)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    const std::string recording = "/data/Logs/2026/06/01/Lumaro_20260601_120000.ecd";
    rig.task.m_link = &recording;
    struct Case {
        const char* what;
        eTargetType type;
        std::function<void(CLumMD&, CLumTgt&)> setUp;
        bool kept;
    };
    const auto none = [](CLumMD&, CLumTgt&) {};
    // A target is kept if it is probable now, was probable before or is flagged so. The two engine
    // switches widen this to potential targets or to all. In Pelagrix mode a shark takes the place
    // of a probable target, while the shark flag counts outside that mode too.
    const Case cases[] = {
        {"a possible target", TGT_POSSIBLE, none, false},
        {"a probable target", TGT_PROBABLE, none, true},
        {"probable before", TGT_POSSIBLE, [](CLumMD&, CLumTgt& t) { t.m_nPrevType = TGT_PROBABLE; }, true},
        {"flagged probable", TGT_TIDAL, [](CLumMD&, CLumTgt& t) { t.m_bProbable = 1; }, true},
        {"a potential target", TGT_POTENTIAL, none, false},
        {"potentials included", TGT_POTENTIAL, [](CLumMD& m, CLumTgt&) { m.m_bInclPotentials = 1; }, true},
        {"every target logged", TGT_SMALL, [](CLumMD& m, CLumTgt&) { m.m_bLogAllTgts = 1; }, true},
        {"a group alone", TGT_GROUP, none, false},
        {"Pelagrix: a probable target", TGT_PROBABLE,
         [&](CLumMD&, CLumTgt&) { SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true); }, false},
        {"Pelagrix: a shark", TGT_SHARK,
         [&](CLumMD&, CLumTgt&) { SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true); }, true},
        {"flagged a shark", TGT_POSSIBLE, [](CLumMD&, CLumTgt& t) { t.m_bShark = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One engine serves all the cases, so whatever a setUp may have switched on is taken back
        // before the next one.
        md.m_bInclPotentials = md.m_bLogAllTgts = 0;
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, false);
        md.m_bKeepPrevFile = md.m_bKeepCurFile = md.m_bKeepNextFile = 0;
        CLumTgtPtr t = TargetOn({c.type, 100, 110, 60, 64});
        t->m_nPrevType = TGT_POSSIBLE;
        // Runs after the defaults and before the call under test, so a case can override the
        // previous type set just above.
        c.setUp(md, *t);
        md.LogTargetStatus(t, rig.ping(), c.type);
        EXPECT_EQ(t->m_sLogFile, c.kept ? recording : "");
        EXPECT_EQ(t->m_logFiles.size(), c.kept ? 1u : 0u);
        // The three flags rise together: a kept target holds on to the recording before, the
        // current one and the one after. The sum is 3 or 0, and 1 or 2 would mean a gap.
        EXPECT_EQ(md.m_bKeepPrevFile + md.m_bKeepCurFile + md.m_bKeepNextFile, c.kept ? 3 : 0);
    }

    // A target keeps the recording it was first logged in; without a recording the files are kept all the same.
    CLumTgtPtr t = TargetOn({TGT_PROBABLE, 100, 110, 60, 64});
    t->m_sLogFile = "earlier.ecd";
    md.LogTargetStatus(t, rig.ping(), TGT_PROBABLE);
    EXPECT_EQ(t->m_sLogFile, "earlier.ecd");
    const std::string none2;
    rig.task.m_link = &none2;
    md.m_bKeepCurFile = 0;
    t = TargetOn({TGT_PROBABLE, 100, 110, 60, 64});
    md.LogTargetStatus(t, rig.ping(), TGT_PROBABLE);
    EXPECT_EQ(t->m_sLogFile, "");
    EXPECT_EQ(md.m_bKeepCurFile, 1);
    // The task holds a bare pointer to a string of this test. Locals are destroyed in reverse
    // order, so the strings go before the rig, and a pointer left in place would dangle while the
    // task shuts down.
    rig.task.m_link = nullptr;
}

// ---- the overlay on golden images ----

namespace {

// A flood image as text, a line a row: '.' 0, '1' to '9' those types, 'a' and on for 10 and up, '#' a
// flooded cell (255).
std::vector<std::string> Picture(const CTgtImg& img)
{
    std::vector<std::string> rows;
    for (uint32_t line = 0; line < img.m_nRngs; ++line) {
        std::string row;
        for (uint32_t beam = 0; beam < img.m_nBrgs; ++beam) {
            const uint8_t v = img.m_pData[line * img.m_nBrgs + beam];
            // Cells are stored line by line, hence line * m_nBrgs + beam. Type 10 becomes 'a' and
            // type 35 'z'; the letters would run out above that, short of the flooded value 255.
            row += v == 0 ? '.' : v == 255 ? '#' : v < 10 ? char('0' + v) : char('a' + v - 10);
        }
        rows.push_back(row);
    }
    return rows;
}

// A small flood image of sonar 1 on the scene's ping, 8 lines by 10 beams, its cells as drawn.
CTgtImg SmallFlood(const CTgtImg& scene, const std::vector<std::string>& drawn)
{
    CTgtImg fl;
    fl.m_tgtRec.m_ping = scene.m_tgtRec.m_ping;
    fl.Alloc(8, 10);
    fl.ClearData();
    // Only '#' is read from the drawing; any other character leaves the cell at 0. A picture with
    // boxes in it can therefore serve as an expectation but not as a starting image.
    for (size_t line = 0; line < drawn.size(); ++line)
        for (size_t beam = 0; beam < drawn[line].size(); ++beam)
            if (drawn[line][beam] == '#')
                fl.m_pData[line * 10 + beam] = 255;
    return fl;
}

const std::vector<std::string> kBlank(8, "..........");

} // namespace

TEST(LumMDOverlay, BoxesArePaintedOneCellOutsideEachTargetAsTheGoldenImagesShow)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    md.ProximityDist = md.EarlyWarningDist = 0.0; // no movement alarm in the way
    struct Parent {
        uint32_t type, r0, r1, b0, b1, sonar;
        // Without a target of its own a parent has no type to paint with, and gets no box.
        bool ownTarget = true;
    };
    struct Case {
        const char* what;
        int show;
        bool shark;
        std::vector<Cells> targets;
        std::vector<Parent> parents;
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {"boxes of all targets; the far edge and last beam clip, line and beam 0 give none, another sonar's not",
         1,
         false,
         {{TGT_PROBABLE, 2, 3, 2, 3},
          {TGT_POSSIBLE, 6, 7, 7, 9},
          {TGT_LARGE, 0, 1, 5, 6},
          {TGT_POTENTIAL, 4, 5, 0, 1},
          {TGT_SMALL, 2, 3, 6, 7, 2}},
         {},
         kBlank,
         {"..........", ".1111.....", ".1..1.....", ".1..1.....", ".1111.....", "......5555", "......5..5",
          "......5555"}},
        {"boxes of targets with two path steps",
         2,
         false,
         {{TGT_PROBABLE, 2, 3, 2, 3, 1, 1}, {TGT_TIDAL, 5, 5, 6, 7, 1, 2}},
         {},
         kBlank,
         {"..........", "..........", "..........", "..........", ".....4444.", ".....4..4.", ".....4444.",
          ".........."}},
        {"Pelagrix: a small target gets no box",
         1,
         true,
         {{TGT_SMALL, 2, 3, 2, 3}, {TGT_SHARK, 5, 5, 6, 7}, {TGT_GROUP, 1, 1, 8, 8}},
         {},
         kBlank,
         {".......777", ".......7.7", ".......777", "..........", ".....aaaa.", ".....a..a.", ".....aaaa.",
          ".........."}},
        {"Pelagrix, boxes over the flooded cells: every type",
         5,
         true,
         {{TGT_SMALL, 2, 3, 2, 3}},
         {},
         {"..........", "..........", "..##......", "..##......", "..........", "..........", "..........",
          ".........."},
         {"..........", ".3333.....", ".3##3.....", ".3##3.....", ".3333.....", "..........", "..........",
          ".........."}},
        {"parents take their own target's type; from beam 1 the left edge stays on it",
         1,
         false,
         {},
         {{TGT_GROUP, 3, 4, 1, 2, 1},
          {TGT_GROUP, 3, 4, 0, 2, 1},
          {TGT_GROUP, 1, 1, 6, 7, 2},
          {TGT_GROUP, 1, 1, 6, 7, 1, false},
          {TGT_PROBABLE, 6, 7, 7, 8, 1}},
         kBlank,
         {"..........", "..........", ".777......", ".7.7......", ".7.7......", ".777..1111", "......1..1",
          "......1111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.MD_ShowTgts = c.show;
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, c.shark);
        md.m_tgtList.clear();
        for (const Cells& t : c.targets)
            md.m_tgtList.push_back(TargetOn(t));
        md.m_tidoraParentList.clear();
        for (const Parent& p : c.parents) {
            auto parent = std::make_shared<CTidoraParentTgt>();
            parent->m_nRMin = p.r0, parent->m_nRMax = p.r1, parent->m_nBMin = p.b0, parent->m_nBMax = p.b1;
            parent->m_pTgt = p.ownTarget ? TargetOn({p.type, p.r0, p.r1, p.b0, p.b1, p.sonar}) : nullptr;
            md.m_tidoraParentList.push_back(parent);
        }
        // Drawn afresh for each case, since BoxImg() paints into the image it is given and boxes
        // would otherwise pile up.
        CTgtImg fl = SmallFlood(rig.img, c.before);
        md.BoxImg(&fl);
        EXPECT_EQ(Picture(fl), c.after);
        EXPECT_EQ(rig.task.m_sAlarmText, "");
    }
}

TEST(LumMDOverlay, TheMovementAlarmTestsEachCellByTheMode)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    TestReport::ReportTap tap;
    // Beam 0 of the 120 degree fan lies about 60 degrees off the axis, so a cell at 2.4 m there is
    // only about 1.2 m ahead and counts as within 2 m. On the axis 2.4 m is the distance ahead and
    // does not. The reach ends at 1.5 times the distance, 3 m, which shuts out 3.1 m even at the
    // edge.
    const int centre = 64, edge = 0;
    struct Case {
        const char* what;
        std::function<void(CLumMD&, CTskLumaro&)> mode;
        double range;
        int beam;
        bool raised;
        const char* text;
        bool console; // alarm 6130 on the console
    };
    const auto plain = [](CLumMD&, CTskLumaro&) {};
    const auto turbine = [](CLumMD& m, CTskLumaro&) { m.m_bTidoraMode = 1; };
    const auto pelagrix = [](CLumMD&, CTskLumaro& t) { SetTrackingFlag(t, &TrackingFlags::sharkMode, true); };
    // Proximity 2 m; early warning (the Pelagrix mode's distance) 2 m; range window 0 to 120 m.
    const Case cases[] = {
        {"nearer than the distance", plain, 1.9, centre, true, "Proximity Alert", true},
        {"just past it on the axis", plain, 2.05, centre, false, "", false},
        {"1.2 times it at the fan's edge", plain, 2.4, edge, true, "Proximity Alert", true},
        {"1.2 times it on the axis", plain, 2.4, centre, false, "", false},
        {"past 1.5 times it, even at the edge", plain, 3.1, edge, false, "", false},
        {"click-and-track", [](CLumMD&, CTskLumaro& t) { SetTrackingFlag(t, &TrackingFlags::clickTrack, true); }, 1.0,
         centre, false, "", false},
        {"pipe tracking", [](CLumMD&, CTskLumaro& t) { SetTrackingFlag(t, &TrackingFlags::pipeTracking, true); }, 1.0,
         centre, false, "", false},
        {"turbine, no proximity alarm", turbine, 1.0, centre, false, "", false},
        {"turbine, alarm but the gate not in use",
         [](CLumMD& m, CTskLumaro& t) { m.m_bTidoraMode = m.m_bProxAlarm = 1, t.m_bUseExclZone = 0; }, 1.0, centre,
         false, "", false},
        {"turbine, alarm and gate: anywhere", [](CLumMD& m, CTskLumaro&) { m.m_bTidoraMode = m.m_bProxAlarm = 1; }, 9.0,
         centre, true, "Collision Risk", true},
        {"turbine in pipe tracking: the text goes",
         [](CLumMD& m, CTskLumaro& t) {
             m.m_bTidoraMode = m.m_bProxAlarm = 1, SetTrackingFlag(t, &TrackingFlags::pipeTracking, true);
         },
         1.0, centre, true, "", false},
        {"Pelagrix, within the early warning", pelagrix, 1.9, centre, true, "Proximity Alert", true},
        {"Pelagrix, beyond it", pelagrix, 2.1, edge, false, "", false},
        {"Pelagrix, short of the range window",
         [](CLumMD& m, CTskLumaro& t) { SetTrackingFlag(t, &TrackingFlags::sharkMode, true), m.MD_TgtRngMin0 = 1.95; },
         1.9, centre, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_bTidoraMode = md.m_bProxAlarm = 0;
        SetTrackingFlag(rig.task, &TrackingFlags::clickTrack, false);
        md.ProximityDist = md.EarlyWarningDist = 2.0;
        md.MD_TgtRngMin0 = 0.0;
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, false);
        SetTrackingFlag(rig.task, &TrackingFlags::pipeTracking, false);
        rig.task.m_bUseExclZone = 1;
        // Has to come after the resets above, because some modes change the very values they
        // restore, such as the gate's use or the lower end of the range window.
        c.mode(md, rig.task);
        // A text from elsewhere shows three outcomes apart: kept when nothing is raised, replaced
        // by an alarm's text, or emptied by the turbine alarm in pipe tracking.
        rig.task.m_sAlarmText = "Outside Gate";
        // The console hears the movement alarm once an image, so without a new image a case after
        // a raised one would find it silent. The tap is cleared afterwards so that it holds this
        // case's alarm alone.
        rig.NextImage();
        tap.Clear();
        const int line = rig.LineAt(c.range);
        EXPECT_EQ(md.EvaluateAlarm(&rig.img, line, c.beam), c.raised);
        EXPECT_EQ(rig.task.m_sAlarmText, c.raised ? c.text : "Outside Gate");
        const auto alarms = tap.Alarms(kMovement);
        ASSERT_EQ(alarms.size(), c.console ? 1u : 0u);
        if (c.console) {
            EXPECT_EQ(alarms[0].text, "Movement detected in area");
            EXPECT_EQ(alarms[0].state, 3);
        }
        // In the turbine layout the proximity flag is an input that the case sets itself, so
        // checking it there would prove nothing. Elsewhere the movement alarm has to raise it.
        if (c.raised && !md.m_bTidoraMode) {
            EXPECT_EQ(md.m_bProxAlarm, 1);
        }
    }
}

TEST(LumMDOverlay, AnOffAxisTargetInAWideFanRaisesOnceAnImageAndACentredOneNot)
{
    AlarmRig rig(130.0);
    CLumMD& md = *rig.md;
    TestReport::ReportTap tap;
    ASSERT_EQ(rig.ping()->Aperture, 130.0f);
    ASSERT_EQ(rig.img.m_nBrgs, 128u);
    // The box's nearest line at 1.2 times the distance, its farthest short of 1.5 times it.
    const uint32_t rMin = 97, rMax = 100;
    // The box is painted one cell outside the target, so its nearest painted line is rMin - 1 = 96
    // and its farthest 101. That puts the edges at about 1.2 and 1.26 times the distance: too far
    // on the axis, within reach at the side of the fan.
    md.ProximityDist = rig.ping()->GetImgRLM(int(rMin) - 1) / 1.2;
    // No range is below zero, so a negative distance switches the early warning off and leaves the
    // movement alarm as the only source of the text and flag.
    md.EarlyWarningDist = -1.0;
    md.MD_ShowTgts = 1;
    CTgtImg fl = rig.img;
    // Each call stands for one image with a single target. Text, flag and cells are reset, but the
    // tap is not, so the alarm counts below add up from paint to paint.
    const auto paint = [&](uint32_t b0, uint32_t b1) {
        md.m_tgtList.assign({TargetOn({TGT_PROBABLE, rMin, rMax, b0, b1})});
        rig.task.m_sAlarmText.clear();
        md.m_bProxAlarm = 0;
        fl.ClearData();
        md.BoxImg(&fl);
    };
    paint(62, 65);
    EXPECT_EQ(tap.Alarms(kMovement).size(), 0u) << "on the axis the range is the distance ahead";
    EXPECT_EQ(rig.task.m_sAlarmText, "");
    EXPECT_EQ(md.m_bProxAlarm, 0);
    paint(1, 3);
    EXPECT_EQ(tap.Alarms(kMovement).size(), 1u) << "every edge cell qualifies; the console hears once";
    EXPECT_EQ(rig.task.m_sAlarmText, "Proximity Alert");
    EXPECT_EQ(md.m_bProxAlarm, 1);
    EXPECT_EQ(fl.m_pData[(rMin - 1) * 128 + 0], TGT_PROBABLE) << "the box is painted all the same";
    paint(1, 3);
    EXPECT_EQ(tap.Alarms(kMovement).size(), 2u) << "the next image raises again";
    // A target that is not probable raises nothing, however near.
    md.m_tgtList.assign({TargetOn({TGT_POTENTIAL, 1, 3, 1, 3})});
    md.BoxImg(&fl);
    EXPECT_EQ(tap.Alarms(kMovement).size(), 2u);
}

TEST(LumMDOverlay, TheRunningDirectionFollowsEveryBoxedTargetAndGroupsAreCleared)
{
    AlarmRig rig;
    CLumMD& md = *rig.md;
    md.ProximityDist = 0.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Moving {
        CV3 vel;
        uint32_t type, sonar;
    };
    // Each moving target adds its direction and not its speed: (1, 0) and (0, 1) sum to (1, 1),
    // whose unit vector is (0.707, 0.707). Weighting by speed would give (3, 2) and about (0.83,
    // 0.55). A zero or NaN velocity adds nothing, and a target of another sonar counts although
    // its box is not painted here.
    const Moving moving[] = {
        {{3, 0, 0}, TGT_PROBABLE, 1},   {{0, 2, 0}, TGT_GROUP, 2},  {{0, 0, 0}, TGT_PROBABLE, 1},
        {{nan, 1, 0}, TGT_PROBABLE, 1}, {{-5, 0, 0}, TGT_SMALL, 1},
    };
    SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true); // the small target is skipped before it counts
    for (const Moving& m : moving) {
        CLumTgtPtr t = TargetOn({m.type, 2, 3, 2, 3, m.sonar});
        t->m_vVel = m.vel;
        t->m_bGrouped = 1;
        md.m_tgtList.push_back(t);
    }
    CTgtImg fl = SmallFlood(rig.img, kBlank);
    md.BoxImg(&fl);
    const CV3 dir = rig.task.m_vRefDir2;
    EXPECT_NEAR(dir.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(dir.y, std::sqrt(0.5), 1e-12);
    // The zero and NaN targets lose their mark as well; having no usable direction does not exempt
    // them from the clearing.
    int grouped = 0;
    for (const CLumTgtPtr& t : md.m_tgtList)
        grouped += t->m_bGrouped;
    EXPECT_EQ(grouped, 1) << "only the skipped small target keeps its mark";
}

// The whole road on the busy scene, whose tracks turn probable within a few images, with a proximity that takes
// in the whole fan: only the box choices paint edges and so raise the movement alarm, once an image at most.
TEST(LumMDOverlay, OnTheDriversRoadOnlyTheBoxChoicesRaiseTheMovementAlarm)
{
    struct Case {
        int show;
        bool raises;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        // A new engine for each choice, so that tracks and alarm state from one run cannot reach
        // the next.
        EngineRig rig;
        CLumMD& md = *rig.md;
        md.MD_TrackingMode = 2;
        md.OnTrackingModeChange();
        // Both modes mute the movement alarm, and the choices expected to raise it would then fail
        // for the wrong reason.
        ASSERT_FALSE(md.ClickTrack() || md.PipeTracking());
        rig.task.Override = 1;
        rig.task.TidalFlow = CV3(1.0, 0.0, 0.0); // across the tracks' runs: they turn probable
        md.MD_TgtSzMin0 = md.MD_TgtSzMin1 = 0.0; // the scene's blobs are small
        md.m_iPersistFramesCtrl = 2;
        md.ProximityDist = 1e6;
        md.EarlyWarningDist = -1.0;
        md.MD_ShowTgts = c.show;
        TestReport::ReportTap tap;
        int probableImages = 0;
        for (int frame = 0; frame < 20; ++frame) {
            // The tap gathers alarms over the whole run, so the count before the frame is
            // subtracted to get this image's share.
            const size_t before = tap.Alarms(kMovement).size();
            rig.Feed(frame);
            const size_t raised = tap.Alarms(kMovement).size() - before;
            EXPECT_LE(raised, 1u) << frame;
            probableImages += md.m_iTgtCounts[TGT_PROBABLE] > 0;
            if (md.m_iTgtCounts[TGT_PROBABLE] > 0) {
                EXPECT_EQ(raised, c.raises ? 1u : 0u) << frame;
                EXPECT_EQ(rig.task.m_sAlarmText, c.raises ? "Proximity Alert" : "") << frame;
            }
        }
        // The checks above apply only to images with a probable target. If the scene gave none
        // they would pass without testing anything, so more than half of the 20 images must have
        // one.
        EXPECT_GT(probableImages, 10) << "tracks were followed";
        // The overlay's rendering is timed on its own line whenever targets are shown.
        const auto overlay = tap.Statuses(Kel4Status::kMDFloodImg);
        // Choice 3 separates the two effects: it renders an overlay, and so has timing lines, but
        // raises no movement alarm.
        EXPECT_EQ(overlay.empty(), c.show == CLumMD::kShowNone);
        for (const auto& line : overlay)
            EXPECT_EQ(line.text.rfind("LumMD: CreateImg(flood) ", 0), 0u) << line.text;
    }
}
