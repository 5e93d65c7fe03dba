// The engine's list ageing, evaluation pass, list orders and published positions on a real sonar task: hand-made targets on a generated sonar's geometry, and the whole road fed generated images.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test

// A target of the scene's first sonar with a box of lines [r0, r1] and beams [b0, b1], fully alive.
CLumTgtPtr Box(const CLumMD& md, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1)
{
    // The life comes from the engine's m_iPersistFrames as it stands at this call, so a test that
    // changes the persistence must do so before it makes its boxes. The bearing at the first line
    // is the integer middle of the beams: 60 to 64 gives 62.
    auto t = std::make_shared<CLumTgt>(int(r0), int(b0));
    t->m_nRMin = r0, t->m_nRMax = r1, t->m_nBMin = b0, t->m_nBMax = b1;
    t->m_nBrgAtRMin = (b0 + b1) / 2;
    t->m_nSonar = 1;
    t->m_iLife = md.m_iPersistFrames;
    return t;
}

// A box's two sizes (shorter, longer) and its range extent and across width, as the target model measures them.
struct Sizes {
    double shorter = 0.0, longer = 0.0, range = 0.0, across = 0.0;
};
// The sizes depend on the ping's range and beam geometry, so tests measure their boxes here and
// derive limits from the results instead of writing metres down.
Sizes Measure(CLumTgt& t, const CPing* ping)
{
    Sizes s;
    t.GetSizeM(s.shorter, s.longer, ping);
    t.GetSizeRBm(s.range, s.across, ping);
    return s;
}

// Limits under which every target is "Possible": never small, large, a ray or a group, never old enough
// to be probable or potential, and no zone in use.
void EveryTargetPossible(CLumMD& md)
{
    // These assignments overwrite size limits, flags and the zone switch, so a test calls this
    // first and then tightens just the limit it is about.
    md.MD_TgtSzMin0 = md.MD_TgtSzMin1 = 0.0;
    md.MD_TgtSzMax0 = md.MD_TgtSzMax1 = 1e6;
    md.m_iPersistFramesCtrl = 1000;
    md.m_bUseGroups = 0;
    md.m_bTidoraMode = 0;
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
    md.m_pTask->m_bUseExclZone = 0;
}

// Colours that tell every type's entry apart.
void DistinctColours(CLumMD& md)
{
    // Entry 0 is 0x010203, entry 1 is 0x020406 and so on. None of them is 0, the value the palette
    // test expects for a type that is absent, so a coloured entry cannot pass for an empty one.
    for (int i = 0; i < CLumMD::kTgtTypes; ++i)
        md.MD_TgtCols[i] = COLORREF(0x010203 * (i + 1));
}

// Every line of the engine's event logs below a root that holds text.
int LinesWith(const TempDir& root, const std::string& text)
{
    // The events go through a process-wide writer, so its queue has to reach the disk before the
    // files are read; otherwise a line still waiting would be missed.
    EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
    int n = 0;
    if (!fs::exists(root.Dir()))
        return 0;
    for (const auto& e : fs::recursive_directory_iterator(root.Dir())) {
        if (!e.is_regular_file())
            continue;
        const std::string bytes = root.Read(fs::relative(e.path(), root.Dir()).string());
        // This counts occurrences of the text, not lines: a line that held it twice would count
        // twice. Searching on from at + 1 also finds overlapping matches.
        for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
            ++n;
    }
    return n;
}

// The tracking mode that segments whole images.
void Segmenting(CLumMD& md)
{
    // The new mode number takes effect through OnTrackingModeChange, so the two go together. A
    // failed ASSERT here returns from this helper alone; the calling test goes on and is marked as
    // failed.
    md.MD_TrackingMode = 2;
    md.OnTrackingModeChange();
    ASSERT_FALSE(md.ClickTrack() || md.PipeTracking());
}

// A rig with a frame of its first sonar to evaluate against, the engine's clock at that frame.
struct EvalRig {
    EvalRig() : img(rig.Image(0))
    {
        md = rig.md;
        ping = img.Ping();
        // The engine's clock is put at the image's own time, as the evaluation is called directly
        // here and not through a fed image. The log root points at this rig's scratch folder, so
        // LinesWith counts the events of this rig and no others.
        md->m_dTime_MD = img.m_tgtRec.m_tm;
        md->m_sLogTo_loc0_MD = logs.path();
    }
    // CreatePal hands back a raw pointer that the caller owns, null when there is nothing to show.
    // Wrapping it at once frees the palette in tests that look only at the list.
    std::unique_ptr<CColTbl> Evaluate() { return std::unique_ptr<CColTbl>(md->CreatePal(&img, ping, &img)); }

    // The order of these members matters: img is initialised from rig.Image(0), and members are
    // built in the order they are declared, so rig has to stand before img.
    EngineRig rig;
    TempDir logs;
    CTgtImg img;
    CLumMD* md = nullptr;
    CPing* ping = nullptr;
};

} // namespace

// ---- ageing ----

TEST(LumMDAgeing, EachImageCostsOneLifeAndSpentEntriesLeaveWithoutSkippingAnother)
{
    EvalRig r;
    CLumMD& md = *r.md;
    EveryTargetPossible(md);
    // The last two lives are damaged counts: they leave as a spent one does.
    const int lives[] = {1, 2, 1, 1, 3, 0, -2147483647 - 1};
    std::vector<CLumTgtPtr> tgts;
    for (int i = 0; i < int(std::size(lives)); ++i) {
        tgts.push_back(Box(md, 100 + 10 * i, 104 + 10 * i, 60, 64));
        tgts.back()->m_iLife = lives[i];
    }
    const int parentLives[] = {1, 3, 2, 1};
    std::vector<std::shared_ptr<CTidoraParentTgt>> parents;
    for (int life : parentLives) {
        parents.push_back(std::make_shared<CTidoraParentTgt>());
        parents.back()->m_pTgt->m_iLife = life;
    }
    // Both lists are refilled from the vectors, which keep their own shared pointers. A target
    // that the engine drops from its list therefore stays alive and can still be examined.
    auto fill = [&] {
        md.m_tgtList.assign(tgts.begin(), tgts.end());
        md.m_tidoraParentList.assign(parents.begin(), parents.end());
    };

    // The first image after a reset made what is listed: nothing ages.
    fill();
    md.m_bImgSeen = false;
    md.UpdateTargetList(r.ping, &r.img);
    EXPECT_EQ(md.m_tgtList.size(), tgts.size());
    EXPECT_EQ(md.m_tidoraParentList.size(), parents.size());
    EXPECT_EQ(tgts[0]->m_iLife, 1);

    // From here each call ages the lists. Of the lives 1, 2, 1, 1, 3, 0 and the lowest int, only
    // the 2 and the 3 outlast one step, becoming 1 and 2. The two spent entries side by side, at
    // index 2 and 3, would expose an erase that steps over the next entry.
    md.m_bImgSeen = true;
    md.UpdateTargetList(r.ping, &r.img);
    ASSERT_EQ(md.m_tgtList.size(), 2u);
    EXPECT_EQ(md.m_tgtList.front(), tgts[1]);
    EXPECT_EQ(md.m_tgtList.back(), tgts[4]);
    EXPECT_EQ(tgts[1]->m_iLife, 1);
    EXPECT_EQ(tgts[4]->m_iLife, 2);
    // A removed target reads 1 whatever it came in with, even 0 or the lowest int. Subtracting one
    // from the lowest int would overflow, so such a count must be caught before it is lowered.
    for (size_t i : {0u, 2u, 3u, 5u, 6u}) {
        EXPECT_EQ(tgts[i]->m_iLife, 1) << "a removed target is marked for its parents";
    }
    // Parents age through the life of their own m_pTgt: 1, 3, 2, 1 leaves the middle two, at 2 and
    // 1. The spent ones sit at both ends of the list, so removal at the front and at the back is
    // covered.
    ASSERT_EQ(md.m_tidoraParentList.size(), 2u);
    EXPECT_EQ(md.m_tidoraParentList.front(), parents[1]);
    EXPECT_EQ(md.m_tidoraParentList.back(), parents[2]);
    EXPECT_EQ(parents[1]->m_pTgt->m_iLife, 2);
    EXPECT_EQ(parents[2]->m_pTgt->m_iLife, 1);
}

TEST(LumMDAgeing, WithPersistenceOneATargetLeavesInTheImageThatMadeIt)
{
    EvalRig r;
    CLumMD& md = *r.md;
    // Set before Box is called, so the target starts with a life of 1. The first ageing step then
    // finds it spent, and the evaluation that follows has an empty list and gives no palette.
    md.m_iPersistFrames = 1;
    md.m_bImgSeen = true;
    const CLumTgtPtr made = Box(md, 100, 104, 60, 64);
    md.m_tgtList = {made};
    md.UpdateTargetList(r.ping, &r.img);
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_EQ(made->m_iLife, 1);
    EXPECT_EQ(r.Evaluate(), nullptr);
}

// A target and a parent record in the second exclusion zone of a turbine layout that excludes it.
TEST(LumMDAgeing, TargetsInAnUnwantedAreaLeaveUnlessATrackIsFollowed)
{
    struct Case {
        const char* what;
        int pipe, click;
        bool leaves;
    };
    const Case cases[] = {
        {"segmenting", 0, 0, true},
        {"pipe tracking", 1, 0, false},
        {"click-and-track", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EvalRig r;
        CLumMD& md = *r.md;
        CTskLumaro& task = r.rig.task;
        md.m_bTidoraMode = 1;
        task.m_bTidoraMode = 1;
        task.m_bUseExclZone = 1;
        task.m_iDownstreamMode = 1;
        // Near-left, far-right, near-right, far-left.
        task.m_vExclZone2[0] = CV3(-1.0, 1.0, 0.0);
        task.m_vExclZone2[1] = CV3(1.0, 3.0, 0.0);
        task.m_vExclZone2[2] = CV3(1.0, 1.0, 0.0);
        task.m_vExclZone2[3] = CV3(-1.0, 3.0, 0.0);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, c.click);
        md.m_bImgSeen = true;
        // The corners are written directly: x from -0.2 to 0.2 and y from 1.8 to 2.2, well inside
        // the zone's x from -1 to 1 and y from 1 to 3. No corner touches an edge, so the result
        // does not hang on how a border point is treated.
        auto placeInZone = [](CLumTgt& t) {
            t.m_vNL = CV3(-0.2, 1.8, 0.0), t.m_vNR = CV3(0.2, 1.8, 0.0);
            t.m_vFR = CV3(0.2, 2.2, 0.0), t.m_vFL = CV3(-0.2, 2.2, 0.0);
            t.m_vCentre = t.m_vBoxCentroid = CV3(0.0, 2.0, 0.0);
            t.m_bProbable = 1;
        };
        const CLumTgtPtr t = Box(md, 80, 88, 60, 64);
        placeInZone(*t);
        auto parent = std::make_shared<CTidoraParentTgt>();
        placeInZone(*parent->m_pTgt);
        md.m_tgtList = {t};
        md.m_tidoraParentList = {parent};
        md.UpdateTargetList(r.ping, &r.img);
        // The target was made with full persistence, so this one ageing step does not remove it;
        // where it leaves, the zone is the cause. The parent record must share the target's fate
        // in all three modes.
        EXPECT_EQ(md.m_tgtList.empty(), c.leaves);
        EXPECT_EQ(md.m_tidoraParentList.empty(), c.leaves);
    }
}

// ---- the evaluation pass ----

TEST(LumMDEvaluate, AnEmptyListGivesNoPaletteAZeroMeanVelocityAndNoCounts)
{
    EvalRig r;
    CLumMD& md = *r.md;
    // The outputs start with values that are not zero, so the zeros expected below show that a
    // pass over an empty list clears what an earlier image left behind.
    md.m_vMeanTgtVel = CV3(3.0, -2.0, 1.0);
    std::fill(std::begin(md.m_iTgtCounts), std::end(md.m_iTgtCounts), 7);
    r.rig.task.TgtPosA = r.rig.task.TgtPosB = CV3(1.0, 1.0, 0.0);
    EXPECT_EQ(r.Evaluate(), nullptr);
    EXPECT_TRUE(md.m_vMeanTgtVel.IsZero());
    EXPECT_TRUE(std::all_of(std::begin(md.m_iTgtCounts), std::end(md.m_iTgtCounts), [](int n) { return n == 0; }));
    EXPECT_TRUE(md.m_vFirstTgtPos.IsZero());
    EXPECT_TRUE(r.rig.task.TgtPosA.IsZero());
    EXPECT_TRUE(r.rig.task.TgtPosB.IsZero());
}

// Four targets whose sizes give four types: a short one "Small", a square one "Ray/Baitball", a long one
// "Possible", and a longer one that leaves, as "Extra Large" or, inside the exclusion gate, "Invalid".
TEST(LumMDEvaluate, PaletteCountsAndMeanVelocityCoverTheTypesThatStay)
{
    for (const bool gated : {false, true}) {
        SCOPED_TRACE(gated ? "the long one inside the gate" : "the long one extra large");
        EvalRig r;
        CLumMD& md = *r.md;
        EveryTargetPossible(md);
        DistinctColours(md);
        md.m_iTideAvg = 1;
        const CLumTgtPtr small = Box(md, 200, 204, 60, 64), ray = Box(md, 250, 263, 60, 64),
                         possible = Box(md, 300, 340, 60, 64), leaving = Box(md, 40, 190, 40, 80);
        const Sizes s = Measure(*small, r.ping), y = Measure(*ray, r.ping), p = Measure(*possible, r.ping),
                    l = Measure(*leaving, r.ping);
        // These checks guard the scene, not the engine: the limits set below separate the types
        // only if the measured sizes fall this way. Square enough means a range to across ratio
        // within 0.5 of 1, so 1.2 m by 1.0 m passes with 0.2, while 2.0 m by 1.0 m fails with 1.0.
        ASSERT_GT(y.shorter, s.shorter);
        ASSERT_GT(p.shorter, s.shorter);
        ASSERT_LT(std::fabs(1.0 - y.range / y.across), 0.5);
        ASSERT_GE(std::fabs(1.0 - p.range / p.across), 0.5);
        ASSERT_GE(std::fabs(1.0 - s.range / s.across), 0.5);
        // The lower limit lies halfway between the small target's shorter size and the next one
        // up. With shorter sizes of 0.2, 0.4 and 0.6 it would be 0.3, so just the first falls
        // below it.
        md.MD_TgtSzMin0 = (s.shorter + std::min(y.shorter, p.shorter)) / 2.0;
        // One percent under the ray's lesser side, so the ray exceeds this limit in both
        // directions.
        md.MD_TgtSzMax0 = std::min(y.range, y.across) * 0.99;
        // One percent over the longest of the three that stay, so none of them is too long, while
        // the fourth is checked to exceed three times this limit.
        md.MD_TgtSzMax1 = std::max({s.longer, y.longer, p.longer}) * 1.01;
        ASSERT_GT(l.longer, 3.0 * md.MD_TgtSzMax1);
        ASSERT_GT(l.shorter, md.MD_TgtSzMin0);
        if (gated) {
            // With the length limit out of the way, size can no longer remove the long target. If
            // it still leaves, the gate did it.
            md.MD_TgtSzMax1 = 1e6;
            // The gate's corners around the long one's, near-left, far-right, near-right, far-left.
            CLumTgt probe(*leaving);
            // The corners are worked out on a copy, so the listed target reaches the evaluation
            // without corners prepared by the test.
            probe.UpdateBoxXY(r.ping, CV3());
            double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
            // The smallest upright rectangle round the four corners, widened by 0.05 on every
            // side: corners from x -1.0 to 0.4 give a gate from -1.05 to 0.45. The margin keeps
            // the target clear of the gate's edges.
            for (const CV3& corner : {probe.m_vNL, probe.m_vNR, probe.m_vFR, probe.m_vFL}) {
                x0 = std::min(x0, corner.x - 0.05), x1 = std::max(x1, corner.x + 0.05);
                y0 = std::min(y0, corner.y - 0.05), y1 = std::max(y1, corner.y + 0.05);
            }
            CTskLumaro& task = r.rig.task;
            task.m_vGate[0] = CV3(x0, y0, 0.0), task.m_vGate[1] = CV3(x1, y1, 0.0);
            task.m_vGate[2] = CV3(x1, y0, 0.0), task.m_vGate[3] = CV3(x0, y1, 0.0);
            // This must come after EveryTargetPossible, which switches the zones off.
            task.m_bUseExclZone = 1;
        }
        small->m_vVel = CV3(1.0, 0.0, 0.0);
        ray->m_vVel = CV3(0.0, 2.0, 0.0);
        possible->m_vVel = CV3(2.0, 1.0, 0.0);
        // A velocity this large would show at once in the mean. The three that stay give (1 + 0 +
        // 2) / 3 = 1 in x and (0 + 2 + 1) / 3 = 1 in y; with this one counted, x would be 103 / 4
        // = 25.75.
        leaving->m_vVel = CV3(100.0, 100.0, 0.0);
        // An empty step gives the pass a last history entry in which to record the type, which is
        // read back below.
        possible->m_hist.m_steps.emplace_back();
        // The target that leaves stands between others, so its removal must not make the pass skip
        // the ray behind it.
        md.m_tgtList = {small, leaving, ray, possible};

        const std::unique_ptr<CColTbl> pal = r.Evaluate();
        ASSERT_NE(pal, nullptr);
        ASSERT_EQ(md.m_tgtList.size(), 3u);
        EXPECT_EQ(std::count(md.m_tgtList.begin(), md.m_tgtList.end(), leaving), 0);
        EXPECT_EQ(leaving->m_iLife, 1);
        EXPECT_EQ(small->m_nType, uint32_t(TGT_SMALL));
        EXPECT_EQ(ray->m_nType, uint32_t(TGT_RAY));
        EXPECT_EQ(possible->m_nType, uint32_t(TGT_POSSIBLE));
        EXPECT_EQ(possible->m_hist.m_steps.back().m_nType, uint32_t(TGT_POSSIBLE));
        EXPECT_EQ(small->m_nRefMode, 1u);
        // The palette is indexed by type, and an entry gets its colour only when a listed target
        // has that type. The counts must agree with it, including 0 for the type that was removed.
        for (int type = 0; type < CLumMD::kTgtTypes; ++type) {
            const bool present = type == TGT_SMALL || type == TGT_RAY || type == TGT_POSSIBLE;
            EXPECT_EQ(md.m_iTgtCounts[type], present ? 1 : 0) << type;
            EXPECT_EQ(CColTbl::Ref(pal->entries[size_t(type)]), present ? md.MD_TgtCols[type] : 0u) << type;
        }
        EXPECT_EQ(CColTbl::Ref(pal->entries[12]), 0u);
        EXPECT_EQ(CColTbl::Ref(pal->entries[255]), 0xFF00FFu);
        EXPECT_NEAR(md.m_vMeanTgtVel.x, 1.0, 1e-12);
        EXPECT_NEAR(md.m_vMeanTgtVel.y, 1.0, 1e-12);
    }
}

TEST(LumMDEvaluate, ThePelagrixModeRefersEveryTargetToTheParentsDirection)
{
    EvalRig r;
    CLumMD& md = *r.md;
    EveryTargetPossible(md);
    // The same setting as in the palette test, where the reference mode came out as 1. The 2
    // expected here is therefore due to sharkMode, which takes precedence.
    md.m_iTideAvg = 1;
    SetTrackingFlag(r.rig.task, &TrackingFlags::sharkMode, true);
    const CLumTgtPtr t = Box(md, 200, 204, 60, 64);
    md.m_tgtList = {t};
    EXPECT_NE(r.Evaluate(), nullptr);
    EXPECT_EQ(t->m_nRefMode, 2u);
}

// A crowded list sheds small targets seen whole that have not shown they are real; at 100 targets or
// fewer every small target stays.
TEST(LumMDEvaluate, SmallTargetsArePrunedOnlyFromAListOfMoreThanAHundred)
{
    struct Case {
        const char* what;
        int r0, r1, b0, b1; // a negative end counts back from the image's last line or beam
        uint32_t steps;
        // A value of 1 puts the life exactly at persistence less one, where the target stays; 2
        // puts it one lower, where it is pruned. The two cases pin the comparison as strictly
        // below.
        int lifeLess;      // below m_iPersistFrames
        // At 2.0 the target is half the smallest size: small, but above a third of it. At 3.5 it
        // is about 0.29 of the smallest size, below a third, which is a reason to prune it.
        double min0Factor; // MD_TgtSzMin0 as a multiple of the target's shorter size
        double min1Factor; // MD_TgtSzMin1 as a multiple of its longer size
        bool probable;
        bool pruned;
    };
    const Case cases[] = {
        {"a settled small target", 200, 204, 60, 64, 2, 0, 2.0, 0.0, false, false},
        {"one path step", 200, 204, 60, 64, 1, 0, 2.0, 0.0, false, true},
        {"life below persistence less one", 200, 204, 60, 64, 2, 2, 2.0, 0.0, false, true},
        {"life at persistence less one", 200, 204, 60, 64, 2, 1, 2.0, 0.0, false, false},
        {"one line deep", 200, 201, 60, 64, 2, 0, 2.0, 0.0, false, true},
        {"one beam wide", 200, 204, 60, 61, 2, 0, 2.0, 0.0, false, true},
        {"shorter size below a third of the smallest", 200, 204, 60, 64, 2, 0, 3.5, 0.0, false, true},
        {"longer size below a third of the smallest", 200, 204, 60, 64, 2, 0, 2.0, 3.5, false, true},
        {"probable", 200, 201, 60, 61, 1, 2, 3.5, 3.5, true, false},
        {"two lines from the last", -6, -2, 60, 64, 1, 0, 2.0, 0.0, false, false},
        {"three lines from the last", -7, -3, 60, 64, 1, 0, 2.0, 0.0, false, true},
        {"on beam 2", 200, 204, 2, 6, 1, 0, 2.0, 0.0, false, false},
        {"on beam 3", 200, 204, 3, 7, 1, 0, 2.0, 0.0, false, true},
        {"two beams from the last", 200, 204, -6, -2, 1, 0, 2.0, 0.0, false, false},
        {"three beams from the last", 200, 204, -7, -3, 1, 0, 2.0, 0.0, false, true},
    };
    for (const Case& c : cases) {
        // The same target is tried on both sides of the threshold. With 100 listed it must stay
        // even when every other condition speaks for pruning, so the length of the list is shown
        // to matter by itself.
        for (const size_t listed : {101u, 100u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << listed << " listed");
            EvalRig r;
            CLumMD& md = *r.md;
            EveryTargetPossible(md);
            const int lastLine = r.ping->EndRngL, beams = r.ping->NumBeams;
            // Negative ends are resolved against the real image: with a last line of 500, -6 and
            // -2 give 494 and 498. The cases near an edge have a single path step, which alone
            // gets a target pruned in mid-image, so those that stay do so because they may be cut
            // off by the edge.
            auto line = [&](int v) { return uint32_t(v < 0 ? lastLine + v : v); };
            auto beam = [&](int v) { return uint32_t(v < 0 ? beams + v : v); };
            const uint32_t r0 = line(c.r0), r1 = line(c.r1), b0 = beam(c.b0), b1 = beam(c.b1);
            const CLumTgtPtr t = Box(md, r0, r1, b0, b1);
            t->m_hist.m_nSamples = c.steps;
            t->m_iLife = md.m_iPersistFrames - c.lifeLess;
            t->m_bProbable = c.probable;
            const Sizes s = Measure(*t, r.ping);
            ASSERT_GT(s.shorter, 0.0);
            md.MD_TgtSzMin0 = c.min0Factor * s.shorter;
            md.MD_TgtSzMin1 = c.min1Factor * s.longer;
            md.m_tgtList = {t};
            // Fillers large enough never to be small themselves.
            for (size_t i = 1; i < listed; ++i) {
                const CLumTgtPtr f = Box(md, 100, 180, 30, 90);
                // The fillers must stay above the lower limit even when it is raised to 3.5 times
                // the target's shorter size. Otherwise they would count as small too, and the
                // expected counts below would not hold.
                ASSERT_GT(Measure(*f, r.ping).shorter, md.MD_TgtSzMin0);
                md.m_tgtList.push_back(f);
            }
            ASSERT_NE(r.Evaluate(), nullptr);
            const bool pruned = c.pruned && listed > 100;
            EXPECT_EQ(md.m_tgtList.size(), pruned ? listed - 1 : listed);
            EXPECT_EQ(md.m_iTgtCounts[TGT_SMALL], pruned ? 0 : 1);
            EXPECT_EQ(md.m_iTgtCounts[TGT_POSSIBLE], int(listed) - 1);
            if (pruned) {
                EXPECT_EQ(t->m_iLife, 1);
            }
        }
    }
}

// Following one track keeps only the nearest target; the event line goes to the log once, and not at all
// in pipe tracking, whose events the log leaves out.
TEST(LumMDEvaluate, FollowingASingleTrackKeepsTheNearestTarget)
{
    struct Case {
        const char* what;
        int pipe, click, multiple;
        size_t kept;
        int lines;
    };
    const Case cases[] = {
        {"click-and-track, one target", 0, 1, 0, 1, 1},
        {"pipe tracking, one target", 1, 0, 0, 1, 0},
        {"click-and-track, many targets", 0, 1, 1, 3, 0},
        {"pipe tracking, many targets", 1, 0, 1, 3, 0},
        {"segmenting", 0, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EvalRig r;
        CLumMD& md = *r.md;
        EveryTargetPossible(md);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, c.click);
        md.m_bUseMultipleTrackedTargets = c.multiple;
        const CLumTgtPtr far = Box(md, 300, 304, 60, 64), nearest = Box(md, 100, 104, 60, 64),
                         middle = Box(md, 200, 204, 60, 64);
        // A first time that differs from the engine's clock and from 0, so the check below would
        // notice if the target that is kept took over the time of a dropped one.
        far->m_dFirstTime = 5.0;
        md.m_tgtList = {far, nearest, middle};
        // The one that survives is the front of the list, so the list has to run outward first. As
        // filled, the farthest target is in front and would be kept instead.
        md.m_tgtList.sort(CLumMD::SortFuncTgtList);
        ASSERT_NE(r.Evaluate(), nullptr);
        ASSERT_EQ(md.m_tgtList.size(), c.kept);
        EXPECT_EQ(md.m_tgtList.front(), nearest);
        // The single survivor starts anew: its first time becomes the engine's clock. Where all
        // three stay, it keeps the 0 it was made with.
        EXPECT_EQ(nearest->m_dFirstTime, c.kept == 1 ? md.m_dTime_MD.load() : 0.0);
        // The second pass finds one target already, so there is nothing left to delete and no
        // second log line may appear.
        ASSERT_NE(r.Evaluate(), nullptr);
        EXPECT_EQ(md.m_tgtList.size(), c.kept);
        EXPECT_EQ(LinesWith(r.logs, "MD:DeleteAllButFirstTargetPosition"), c.lines);
    }
}

// ---- published positions ----

TEST(LumMDEvaluate, FirstAndTrackedPositionsAreShownAsTheViewIsTurned)
{
    struct Case {
        int inverted, inverted2;
        double ax, ay; // the first target's shown x, y
        double bx, by; // the tracked target's shown range, bearing
    };
    const Case cases[] = {
        {0, 0, 1.5, 4.0, 4.25, -12.5},
        {1, 0, -1.5, 4.0, 4.25, 12.5},
        {0, 1, 1.5, -4.0, -4.25, -12.5},
        {1, 1, -1.5, -4.0, -4.25, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inverted << " " << c.inverted2);
        EvalRig r;
        CLumMD& md = *r.md;
        CTskLumaro& task = r.rig.task;
        // The first flag negates x and bearing, the second y and range. With the first alone, the
        // centre (1.5, 4.0) is shown as (-1.5, 4.0), and range 4.25 with bearing -12.5 as 4.25 and
        // 12.5.
        task.m_inverted = c.inverted;
        task.m_inverted2 = c.inverted2;
        const CLumTgtPtr first = Box(md, 100, 104, 60, 64), second = Box(md, 200, 204, 60, 64);
        first->m_vCentre = CV3(1.5, 4.0, 0.0);
        first->m_dFrontRange = 4.25;
        first->m_dFrontBrg = -12.5;
        // A centre unlike the first one's, so publishing the wrong target would fail the checks.
        second->m_vCentre = CV3(9.0, 9.0, 0.0);
        md.m_tgtList = {first, second};
        md.CalculateFirstTargetPosition(r.ping);
        EXPECT_EQ(md.m_vFirstTgtPos, CV3(1.5, 4.0, 0.0));
        EXPECT_EQ(task.TgtPosA, CV3(c.ax, c.ay, 0.0));
        EXPECT_EQ(task.TgtPosB, CV3(c.bx, c.by, 0.0));
        EXPECT_EQ(md.m_trackedPos, CV3(4.25, -12.5, 0.0)) << "the engine keeps what it measured";

        // With nothing listed, the published positions must return to zero rather than keep
        // showing the last target.
        md.m_tgtList.clear();
        md.CalculateFirstTargetPosition(r.ping);
        EXPECT_TRUE(md.m_vFirstTgtPos.IsZero());
        EXPECT_TRUE(task.TgtPosA.IsZero());
        EXPECT_TRUE(task.TgtPosB.IsZero());
    }
}

TEST(LumMDEvaluate, APublishedTargetRemembersTheRecordingItWasSeenIn)
{
    EvalRig r;
    CLumMD& md = *r.md;
    const std::string recording = "/data/Logs/2026-06-01/Lumaro_20260601_120000.ecd";
    const std::string none;
    const CLumTgtPtr t = Box(md, 100, 104, 60, 64);
    t->m_sLogFile = "before";
    // With no recording linked, the target keeps the file name it already had and its list of
    // recordings does not grow.
    r.rig.task.m_link = nullptr;
    md.UpdateTrackedTargetPosition(r.ping, t);
    r.rig.task.m_link = &none;
    md.UpdateTrackedTargetPosition(r.ping, t);
    EXPECT_EQ(t->m_sLogFile, "before");
    EXPECT_TRUE(t->m_logFiles.empty());
    r.rig.task.m_link = &recording;
    // Publishing twice from the same recording must add it to the list once. The target keeps the
    // full path in m_sLogFile, while the list holds the shortened form from LumLogNameTail.
    md.UpdateTrackedTargetPosition(r.ping, t);
    md.UpdateTrackedTargetPosition(r.ping, t);
    EXPECT_EQ(t->m_sLogFile, recording);
    EXPECT_EQ(t->m_logFiles, std::list<std::string>{LumLogNameTail(recording)});
    // The task holds a pointer to a local string that is destroyed before the rig, so the link is
    // cleared here to keep it from dangling while the task is torn down.
    r.rig.task.m_link = nullptr;
}

// ---- proximity and overlap margins ----

TEST(LumMDEvaluate, ProximityIsTheNearestRangeOrTheTurbinesRegion)
{
    EvalRig r;
    CLumMD& md = *r.md;
    md.m_bTidoraMode = 0;
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
    const CLumTgtPtr t = Box(md, 120, 124, 60, 64);
    // The range of the box's nearest line, 120, computed in the same way as the engine does, since
    // the comparison below is exact to the last bit.
    const double range = r.ping->GetImgRLM(1) * 120.0;
    ASSERT_GT(range, 0.0);
    md.ProximityDist = range;
    EXPECT_FALSE(md.IsInProximityZone(&r.img, t, r.ping)) << "at the distance is not within it";
    // The next double above the range, the smallest distance that contains the target. Together
    // with the check before it, this pins the comparison as strictly less than.
    md.ProximityDist = std::nextafter(range, 1e9);
    EXPECT_TRUE(md.IsInProximityZone(&r.img, t, r.ping));
    EXPECT_FALSE(md.IsInProximityZone(&r.img, nullptr, r.ping));
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, true);
    EXPECT_FALSE(md.IsInProximityZone(&r.img, t, r.ping)) << "click-and-track has no proximity";
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);

    // The turbines' region, stored near-left, far-right, near-right, far-left: a target just inside its
    // near edge is in, though the corners taken in stored order cross and leave that part out.
    md.m_bTidoraMode = 1;
    // A gate without a back edge leaves the area where it is placed here.
    std::fill(r.rig.task.m_vGate, r.rig.task.m_vGate + 4, CV3());
    CV3* area = r.rig.task.m_vProxArea;
    auto place = [&](double x, double y) {
        t->m_vNL = CV3(x - 0.1, y, 0.0), t->m_vNR = CV3(x + 0.1, y, 0.0);
        t->m_vFR = CV3(x + 0.1, y + 0.1, 0.0), t->m_vFL = CV3(x - 0.1, y + 0.1, 0.0);
    };
    // The target now spans x from -0.1 to 0.1 and y from 0.2 to 0.3. In stored order the region's
    // outline crosses itself at (0, 1) and covers just a left and a right triangle, so this spot
    // would be missed; walked round in turn, the corners enclose it.
    place(0.0, 0.2);
    std::fill(area, area + 4, CV3());
    area[1] = CV3(1.0, 2.0, 0.0), area[3] = CV3(-1.0, 2.0, 0.0);
    EXPECT_FALSE(md.IsInProximityZone(&r.img, t, r.ping)) << "no near edge: no region yet";
    area[0] = CV3(-1.0, 0.0, 0.0), area[2] = CV3(1.0, 0.0, 0.0);
    EXPECT_TRUE(md.IsInProximityZone(&r.img, t, r.ping));
    // Beyond the region's far edge at y 2, so the target is out. The huge distance set next would
    // take it in if range still counted in this mode.
    place(0.0, 2.5);
    EXPECT_FALSE(md.IsInProximityZone(&r.img, t, r.ping));
    md.ProximityDist = 1e9;
    EXPECT_FALSE(md.IsInProximityZone(&r.img, t, r.ping)) << "the region alone decides";
}

TEST(LumMDEvaluate, OverlapMarginsFollowTheEdgeATargetHeadsThrough)
{
    EvalRig r;
    CLumMD& md = *r.md;
    md.MD_TgtSzMin1 = 0.35, md.MD_TgtSzMax1 = 3.5;
    // Neither limit has this value, so finding it afterwards proves that the call left the
    // argument alone.
    const double n = -1.0; // unchanged
    struct Case {
        int16_t edge;
        CV3 vel;
        double range, bearing;
    };
    const Case cases[] = {
        {0, {}, 0.35, 3.5},
        {2, {}, 0.35, 3.5},
        {1, {}, 3.5, 0.35},
        {3, {}, 3.5, 0.35},
        {4, {}, 3.5, 3.5},
        {4, {0.1, -0.3, 0.0}, 3.5, 0.35},
        {4, {-0.3, 0.1, 0.0}, 0.35, 3.5},
        {4, {0.2, 0.2, 0.0}, 3.5, 0.35},
        {5, {1.0, 0.0, 0.0}, n, n},
        {-1, {}, n, n},
    };
    // Edges 0 and 2 give the large margin to bearing, 1 and 3 to range. Edge 4 goes by the
    // velocity: for (0.1, -0.3) the y part is greater in magnitude, so range gets 3.5 and bearing
    // 0.35. A tie goes to range, and no velocity at all gives both the large margin. Other edge
    // numbers change nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " (" << c.vel.x << ", " << c.vel.y << ")");
        const CLumTgtPtr t = Box(md, 100, 104, 60, 64);
        t->m_nFrontEdge = c.edge;
        t->m_vVel = c.vel;
        double range = n, bearing = n;
        md.GetRangeBearingOverlapValues(t, range, bearing);
        EXPECT_EQ(range, c.range);
        EXPECT_EQ(bearing, c.bearing);
    }
    double range = n, bearing = n;
    md.GetRangeBearingOverlapValues(nullptr, range, bearing);
    EXPECT_EQ(range, n);
    EXPECT_EQ(bearing, n);
}

// ---- list orders ----

TEST(LumMDEvaluate, TheTargetListRunsOutwardAndKeepsTheOrderOfEquals)
{
    // An engine without a task is enough here: the orders are static functions that look at the
    // targets alone, and Box needs nothing but the persistence.
    CLumMD md;
    struct Row {
        uint32_t rMin, rMax;
        double x;
    };
    const Row rows[] = {{50, 60, 3.0}, {10, 30, -1.0}, {50, 55, 2.0}, {10, 20, 0.5}, {50, 60, -4.0}, {10, 20, 1.5}};
    std::vector<CLumTgtPtr> tgts;
    for (const Row& row : rows) {
        tgts.push_back(Box(md, row.rMin, row.rMax, 1, 2));
        tgts.back()->m_vCentre.x = row.x;
    }
    const auto sorted = [&](bool (*order)(const CLumTgtPtr&, const CLumTgtPtr&)) {
        // Each order sorts a fresh copy in row order. std::list::sort is stable, so entries that
        // compare equal must come out as they stand in the rows.
        CLumTgtList list(tgts.begin(), tgts.end());
        list.sort(order);
        return std::vector<CLumTgtPtr>(list.begin(), list.end());
    };
    // First line decides, then last line: the two 10 to 20 rows precede 10 to 30, and 50 to 55
    // precedes the two 50 to 60 rows. Within each equal pair the earlier row stays first, 3 before
    // 5 and 0 before 4.
    EXPECT_EQ(sorted(CLumMD::SortFuncTgtList), (std::vector{tgts[3], tgts[5], tgts[1], tgts[2], tgts[0], tgts[4]}));

    // The orders offered beside it: by first range line alone, equals kept in their order; by centre x.
    EXPECT_EQ(sorted(CLumMD::SortFuncTgts), (std::vector{tgts[1], tgts[3], tgts[5], tgts[0], tgts[2], tgts[4]}));
    // The order is by signed x, not by distance from the middle: -4.0 comes first, although 0.5 is
    // closer to zero.
    EXPECT_EQ(sorted(CLumMD::SortFuncClosest), (std::vector{tgts[4], tgts[1], tgts[3], tgts[5], tgts[2], tgts[0]}));
}

TEST(LumMDEvaluate, ParentsWithTheShorterMainTrackGoFirst)
{
    struct Side {
        bool main;
        uint32_t mainSteps;
        uint32_t ownSteps;
        double lastUpdate;
    };
    struct Case {
        const char* what;
        Side a, b;
        bool before;
    };
    const Case cases[] = {
        {"fewer main-child steps", {true, 3, 50, 9.0}, {true, 4, 1, 1.0}, true},
        {"more main-child steps", {true, 5, 1, 1.0}, {true, 4, 50, 9.0}, false},
        {"equal steps, earlier update", {true, 4, 9, 1.0}, {true, 4, 1, 2.0}, true},
        {"equal steps, later update", {true, 4, 1, 3.0}, {true, 4, 9, 2.0}, false},
        {"equal steps and updates", {true, 4, 1, 2.0}, {true, 4, 9, 2.0}, false},
        {"no main child: own steps", {false, 9, 2, 9.0}, {true, 1, 3, 1.0}, true},
        {"no main child: more own steps", {true, 1, 4, 1.0}, {false, 9, 3, 9.0}, false},
        {"neither has one", {false, 0, 2, 0.0}, {false, 0, 2, 0.0}, false},
    };
    auto make = [](const Side& s) {
        auto p = std::make_shared<CTidoraParentTgt>();
        p->m_pTgt->m_hist.m_nSamples = s.ownSteps;
        p->m_pTgt->m_dLastTime = s.lastUpdate;
        // Without a main child the mainSteps value of a case is never stored. If either parent
        // lacks one, both are compared by their own steps, as in 2 against 3, where the much later
        // update of the first plays no part.
        if (s.main) {
            p->m_pPrefChild = std::make_shared<CLumTgt>();
            p->m_pPrefChild->m_hist.m_nSamples = s.mainSteps;
        }
        return p;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal parents must give false, whichever way round they are passed, since a list sort
        // needs a strict order.
        EXPECT_EQ(CLumMD::SortFuncParents(make(c.a), make(c.b)), c.before);
    }
}

// ---- the whole road ----

// Generated images through the task: after every image the list runs outward, holds no type the pass
// removes, counts each listed target once under its type, and the first target's position is published.
TEST(LumMDEvaluate, EveryImageLeavesAnOrderedCountedList)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    Segmenting(md);
    size_t most = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        rig.Feed(frame);
        EXPECT_TRUE(std::is_sorted(md.m_tgtList.begin(), md.m_tgtList.end(), CLumMD::SortFuncTgtList));
        int counted = 0;
        for (int n : md.m_iTgtCounts)
            counted += n;
        // Together with the two types ruled out below, an equal sum shows that the counts were
        // taken after the removals and do not carry over from the image before.
        EXPECT_EQ(size_t(counted), md.m_tgtList.size());
        for (const CLumTgtPtr& t : md.m_tgtList) {
            EXPECT_NE(t->m_nType, uint32_t(TGT_INVALID));
            EXPECT_NE(t->m_nType, uint32_t(TGT_EXTRA_LARGE));
            // A life of 1 is the last image a target is listed in, as the next ageing step removes
            // it. A fresh sighting can raise the life no higher than the persistence.
            EXPECT_GE(t->m_iLife, 1);
            EXPECT_LE(t->m_iLife, md.m_iPersistFrames);
        }
        // The view is not turned in this rig, so the published position equals the centre without
        // a change of sign; an empty list must publish zero.
        const CV3 first = md.m_tgtList.empty() ? CV3() : md.m_tgtList.front()->m_vCentre;
        EXPECT_EQ(rig.task.TgtPosA, first);
        most = std::max(most, md.m_tgtList.size());
    }
    // Without this check the test would pass on lists that stayed empty for all 60 images.
    EXPECT_GT(most, 0u) << "the scene's moving targets were listed";
}

TEST(LumMDEvaluate, WithPersistenceOneNoTargetOutlivesItsImage)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    Segmenting(md);
    // Set before the first image, so that no target starts out with a longer life.
    md.m_iPersistFrames = 1;
    for (int frame = 0; frame < 40; ++frame) {
        rig.Feed(frame);
        // The first image after a reset does not age the lists, so what it made may still be
        // there. From the second image on, a target made with a life of 1 leaves in the image that
        // made it.
        if (frame > 0) {
            EXPECT_TRUE(md.m_tgtList.empty()) << frame;
        }
    }
}
