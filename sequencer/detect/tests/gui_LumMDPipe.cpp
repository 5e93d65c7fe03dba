// Tests of pipe finding (acquisition at a click, the climb and refinement, following, a jump's new id, single tracking, re-acquisition after a range change, pipe lost) on a drawn 325 mm pipe arc, and of the pipe view's gate, diameter and history broadcasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "core/base/OruMsg.h"
#include "data/Ping.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detect/tests/PipeArc.h"
#include "sequencer/targets/LumTgt.h"

namespace {

constexpr int kPipeMode = 4;

using PipeArc::Cell;
using PipeArc::DrawPipe;
using PipeArc::kDiameterMm;
using PipeArc::PointOf;
using PipeArc::QuietScene;

CLumTgtPtr Listed(int rMin, int rMax, int bMin, int bMax, uint32_t id)
{
    auto t = std::make_shared<CLumTgt>(rMin, bMin);
    t->m_nRMax = uint32_t(rMax);
    t->m_nBMax = uint32_t(bMax);
    t->m_nID = id;
    t->m_nSonar = 1;
    t->m_iLife = 2;
    return t;
}

// The engine in pipe tracking on a quiet task; most tests hand it drawn images directly.
class PipeFinding : public ::testing::Test {
protected:
    PipeFinding() : rig(QuietScene()), md(*rig.md) {}
    void SetUp() override
    {
        ASSERT_NE(rig.md, nullptr);
        md.MD_TrackingMode = kPipeMode;
        md.OnTrackingModeChange();
        ASSERT_TRUE(md.PipeTracking());
        ASSERT_EQ(md.GetPipeSizeMask(), kDiameterMm);
    }
    CTgtImg Blank(int frame) { return rig.Image(frame); }
    // The image's step as the driver has it: its time, then the search.
    void Find(CTgtImg& img)
    {
        md.m_dTime_MD = img.m_tgtRec.m_tm;
        md.FindPipe(&img, nullptr, &img);
        md.m_dPrevTime = md.m_dTime_MD;
    }
    void Click(const CTgtImg& img, int line, int beam) { rig.task.m_vSelPt = PointOf(img, line, beam); }
    // What the classification's position report does after a match: the pipe's place becomes the point.
    void Report(const CLumTgtPtr& pipe, CV3 at)
    {
        pipe->m_vCentre = at;
        md.m_vLastPipePos = at;
        rig.task.m_vSelPt = at;
    }

    EngineRig rig;
    CLumMD& md;
};

// ---- acquisition ----

TEST_F(PipeFinding, NeitherAPointNorAPipePositionLeavesEverythingAlone)
{
    CTgtImg img = Blank(0);
    DrawPipe(img, 160, 128);
    const CLumTgtPtr listed = Listed(100, 110, 20, 30, 42);
    md.m_tgtList.push_back(listed);
    md.m_bPipeFound = true;
    md.m_iPipeRng = 7;
    md.m_iPipeBrg = 9;
    Find(img);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    EXPECT_EQ(md.m_tgtList.front(), listed);
    EXPECT_EQ(listed->m_nRMin, 100u);
    EXPECT_EQ(listed->m_iLife, 2);
    EXPECT_TRUE(md.m_bPipeFound);
    EXPECT_EQ(md.m_iPipeRng, 7);
    EXPECT_EQ(md.m_iPipeBrg, 9);
}

TEST_F(PipeFinding, AClickOnThePipeMakesItTheOnlyTargetAndTheNextImagesFollowIt)
{
    CTgtImg img = Blank(0);
    const int half = DrawPipe(img, 160, 128);
    ASSERT_GE(half, 15) << "the pipe spans tens of beams at 4 m";
    Click(img, 160, 128);
    Find(img);
    ASSERT_TRUE(md.m_bPipeFound);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    const CLumTgtPtr pipe = md.m_tgtList.front();
    EXPECT_NEAR(double(pipe->m_nRMin), 160.0, 3.0);
    EXPECT_NEAR(md.m_iPipeBrg, 128, half);
    EXPECT_LE(pipe->m_nBMin, 128u);
    EXPECT_GE(pipe->m_nBMax, 128u);
    EXPECT_EQ(md.m_iLastPipeRng, md.m_iPipeRng);
    EXPECT_EQ(md.m_iLastPipeBrg, md.m_iPipeBrg);
    EXPECT_EQ(pipe->m_iLife, md.m_iPersistFrames);
    EXPECT_EQ(pipe->m_dFirstTime, img.m_tgtRec.m_tm);
    EXPECT_EQ(pipe->m_nSonar, 1u);
    EXPECT_EQ(pipe->m_nBLast, 255u);

    // The pipe drifts two beams and a line an image: each image matches it again where it went.
    const CV3 at = PointOf(img, 160, 128);
    Report(pipe, at);
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        CTgtImg next = Blank(frame);
        DrawPipe(next, 160 + frame, 128 + 2 * frame);
        pipe->m_iLife = 1;
        Find(next);
        ASSERT_TRUE(md.m_bPipeFound);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        EXPECT_EQ(md.m_tgtList.front(), pipe);
        EXPECT_NEAR(double(pipe->m_nRMin), 160.0 + frame, 3.0);
        EXPECT_LE(pipe->m_nBMin, uint32_t(128 + 2 * frame));
        EXPECT_GE(pipe->m_nBMax, uint32_t(128 + 2 * frame));
        EXPECT_EQ(pipe->m_iLife, md.m_iPersistFrames);
        EXPECT_EQ(pipe->m_dFirstTime, img.m_tgtRec.m_tm);
    }

    // Gone: the match fails and the search stays where the pipe was.
    const int line = md.m_iPipeRng, beam = md.m_iPipeBrg;
    CTgtImg empty = Blank(5);
    Find(empty);
    EXPECT_FALSE(md.m_bPipeFound);
    EXPECT_EQ(md.m_iPipeRng, line);
    EXPECT_EQ(md.m_iPipeBrg, beam);
    EXPECT_EQ(md.m_tgtList.size(), 1u);
}

// A click a little off the pipe climbs along its beam towards the sonar while each nearer line is brighter,
// then steps nearer up to 10 lines while the echo stays above 25. Without a pipe there the search fails and
// leaves the pipe cell where the new target's search started.
TEST_F(PipeFinding, AClickOnADimCellClimbsToTheBrighterNearerOneAndRefinesUpToTenLines)
{
    struct Case {
        const char* what;
        int click;
        std::vector<std::pair<int, uint8_t>> column; // line, value along the clicked beam
        int start;
    };
    auto ramp = [](int from, int to, int v0, int dv) { // lines from..to (towards the sonar), value rising by dv
        std::vector<std::pair<int, uint8_t>> c;
        for (int l = from, v = v0; l >= to; --l, v += dv)
            c.push_back({l, uint8_t(std::clamp(v, 0, 255))});
        return c;
    };
    auto join = [](std::vector<std::pair<int, uint8_t>> a, const std::vector<std::pair<int, uint8_t>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"dark water: no climb, no refinement", 200, {}, 200},
        {"climbs to the peak, then a long echo: ten lines", 200, join(ramp(200, 190, 30, 10), ramp(189, 150, 100, 0)),
         180},
        {"echo above 25 for four lines past the peak", 200,
         join(join(ramp(200, 190, 30, 10), ramp(189, 186, 60, 0)), {{185, 25}}), 186},
        {"the line past the peak is 25: none taken", 200, join(ramp(200, 190, 30, 10), {{189, 25}}), 190},
        {"a nearer line as bright stops the climb; the refinement steps past it",
         200,
         {{200, 90}, {199, 90}, {198, 200}},
         198},
        {"climbs to line 1 at most; the refinement reaches line 0", 6, ramp(6, 0, 30, 10), 0},
    };
    int frame = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CTgtImg img = Blank(frame++);
        for (const auto& [line, v] : k.column)
            *Cell(img, line, 100) = v;
        md.m_tgtList.clear();
        Click(img, k.click, 100);
        Find(img);
        EXPECT_FALSE(md.m_bPipeFound);
        EXPECT_TRUE(md.m_tgtList.empty());
        EXPECT_EQ(md.m_iPipeRng, k.start);
        EXPECT_EQ(md.m_iPipeBrg, 100);
    }
}

TEST_F(PipeFinding, AClickBelowThePipeFindsItOnceTheClimbReachesItsNearFace)
{
    CTgtImg img = Blank(0);
    DrawPipe(img, 160, 128);
    // The shadow's tail behind the near face: dimmer with every line away from it.
    for (int l = 162; l <= 175; ++l)
        *Cell(img, l, 128) = uint8_t(200 - 10 * (l - 161));
    Click(img, 175, 128);
    Find(img);
    ASSERT_TRUE(md.m_bPipeFound);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    EXPECT_NEAR(double(md.m_tgtList.front()->m_nRMin), 160.0, 3.0);
}

TEST_F(PipeFinding, PointsOffTheImageFindNothing)
{
    struct Case {
        const char* what;
        CV3 point;
    };
    CTgtImg img = Blank(0);
    DrawPipe(img, 160, 128);
    const Case cases[] = {
        {"beyond the last line", PointOf(img, 600, 128)},
        {"beside the fan, right", CV3(3.0, 1.0, 0.0)},
        {"beside the fan, left", CV3(-3.0, 1.0, 0.0)},
        {"behind the sonar", CV3(0.0, -4.0, 0.0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        md.m_tgtList.clear();
        rig.task.m_vSelPt = k.point;
        Find(img);
        EXPECT_FALSE(md.m_bPipeFound);
        EXPECT_TRUE(md.m_tgtList.empty());
    }
}

// ---- the listed pipe ----

TEST_F(PipeFinding, AClickFartherThanThePipeCouldMoveGivesItANewIdOfTheImageTime)
{
    struct Case {
        const char* what;
        int beam;          // where the pipe lies in the second image, and is clicked on
        int counterBefore; // the id counter before
        bool newId;
    };
    const Case cases[] = {
        {"a beam aside: within 2 m/s over 0.1 s", 130, 17, false},
        {"sixty beams aside: a jump", 188, 17, true},
        {"a jump with the counter at its last value restarts it", 188, 9999, true},
    };
    int frame = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        md.m_tgtList.clear();
        CTgtImg first = Blank(frame++);
        DrawPipe(first, 160, 128);
        Click(first, 160, 128);
        Find(first);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        const CLumTgtPtr pipe = md.m_tgtList.front();
        pipe->m_nID = 5;
        Report(pipe, PointOf(first, 160, 128));

        CTgtImg second = Blank(frame++);
        DrawPipe(second, 160, k.beam);
        md.m_iTgtCounter = k.counterBefore;
        md.m_dLastIdTime = second.m_tgtRec.m_tm; // the counter's second is the image's
        Click(second, 160, k.beam);
        Find(second);
        ASSERT_TRUE(md.m_bPipeFound) << "the pipe is matched where it was clicked";
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        EXPECT_EQ(md.m_tgtList.front(), pipe);
        EXPECT_LE(pipe->m_nBMin, uint32_t(k.beam));
        EXPECT_GE(pipe->m_nBMax, uint32_t(k.beam));
        if (!k.newId) {
            EXPECT_EQ(pipe->m_nID, 5u);
            continue;
        }
        const std::tm t = LumLocalTmOf(second.m_tgtRec.m_tm);
        EXPECT_EQ(pipe->m_nID / 10000u, uint32_t(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec));
        EXPECT_EQ(pipe->m_nID % 10000u, k.counterBefore == 9999 ? 1u : uint32_t(k.counterBefore + 1));
        EXPECT_EQ(pipe->m_hist.m_nSamples, 0u) << "a new track";
    }
}

TEST_F(PipeFinding, AMatchKeepsOnlyTheFirstTargetUnlessSeveralMayBeTracked)
{
    for (const int multiple : {0, 1}) {
        SCOPED_TRACE(multiple ? "several tracked" : "one tracked");
        md.m_tgtList.clear();
        md.m_bUseMultipleTrackedTargets = multiple;
        CTgtImg img = Blank(multiple);
        DrawPipe(img, 160, 128);
        const CLumTgtPtr first = Listed(150, 170, 110, 140, 1), second = Listed(300, 320, 20, 60, 2);
        md.m_tgtList = {first, second};
        Click(img, 160, 128);
        Find(img);
        // Each target searched says whether it was matched: with several, the last one decides.
        EXPECT_EQ(md.m_bPipeFound, !multiple);
        EXPECT_EQ(first->m_iLife, md.m_iPersistFrames);
        EXPECT_NEAR(double(first->m_nRMin), 160.0, 3.0);
        if (multiple) {
            EXPECT_EQ(md.m_tgtList.size(), 2u);
            EXPECT_EQ(second->m_iLife, 2);
        } else {
            ASSERT_EQ(md.m_tgtList.size(), 1u);
            EXPECT_EQ(md.m_tgtList.front(), first);
            EXPECT_EQ(second->m_iLife, 1) << "parents holding it let it go";
        }
    }
}

TEST_F(PipeFinding, WithoutAPointEachOfSeveralTargetsIsSearchedAtItsOwnBox)
{
    md.m_bUseMultipleTrackedTargets = 1;
    CTgtImg img = Blank(0);
    DrawPipe(img, 160, 128);
    // The first lies where nothing is, the second on the pipe's near face.
    const CLumTgtPtr off = Listed(300, 320, 20, 60, 1), on = Listed(160, 180, 110, 146, 2);
    on->m_nBrgAtRMin = 128;
    on->m_vCentre = CV3(0.2, 4.1, 0.0);
    md.m_tgtList = {off, on};
    md.m_vLastPipePos = CV3(0.1, 4.0, 0.0);
    rig.task.m_vSelPt = CV3();
    Find(img);
    EXPECT_TRUE(md.m_bPipeFound);
    EXPECT_EQ(off->m_iLife, 2);
    EXPECT_EQ(on->m_iLife, md.m_iPersistFrames);
    EXPECT_NEAR(md.m_iLastPipeRng, 160, 3);
    EXPECT_EQ(md.m_iLastPipeBrg, int(on->m_nBMin + (on->m_nBMax - on->m_nBMin) / 2));
    EXPECT_LE(on->m_nBMin, 128u);
    EXPECT_GE(on->m_nBMax, 128u);
    EXPECT_EQ(md.m_vLastPipePos, on->m_vCentre);
}

// ---- through the image driver, with the broadcasts ----

TEST_F(PipeFinding, ThePipeViewFollowsThePipeAcrossARangeChangeUntilItIsLost)
{
    // Opening the pipe view draws its gate and switches the engine to pipe tracking.
    md.MD_TrackingMode = 0;
    md.OnTrackingModeChange();
    int drawn = 1;
    COruWnd::InfoMsg(ORUMSG_PIPE_DRAWN, &drawn);
    ASSERT_TRUE(md.PipeTracking());
    EXPECT_EQ(rig.task.m_pipeDrawn, 1);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), 1);

    int frame = 0;
    CTgtImg img = Blank(frame++);
    DrawPipe(img, 160, 128);
    Click(img, 160, 128);
    rig.Feed(img);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    const CV3 at = md.m_tgtList.front()->m_vCentre;
    EXPECT_NEAR(at.Length(), img.Ping()->GetImgRLM(160), 0.1);
    EXPECT_EQ(rig.task.m_vSelPt, at) << "the point follows the pipe";
    const auto seen = rig.rec.Last(ORUMSG_PIPE_SEEN);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->values, std::vector<double>{img.m_tgtRec.m_tm});
    const auto status = rig.rec.Last(ORUMSG_PIPE_STATUS);
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->values.size(), 6u);
    EXPECT_EQ((CV3{status->values[3], status->values[4], status->values[5]}), at);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_LOST), 0);

    for (int i = 0; i < 3; ++i) {
        CTgtImg next = Blank(frame++);
        DrawPipe(next, 160, 128);
        rig.Feed(next);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        EXPECT_TRUE(md.m_bPipeFound);
    }
    const int seenBefore = rig.rec.Count(ORUMSG_PIPE_SEEN);

    // Forty more lines: the lists are emptied and the pipe is found again where it was last seen.
    CTgtImg longer = Blank(frame++);
    longer.Alloc(longer.m_nRngs + 40, longer.m_nBrgs);
    longer.ClearData();
    DrawPipe(longer, 160, 128);
    rig.Feed(longer);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    EXPECT_TRUE(md.m_bPipeFound);
    EXPECT_NEAR(double(md.m_tgtList.front()->m_nRMin), 160.0, 3.0);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_SEEN), seenBefore + 1);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_LOST), 0);

    // The pipe gone: its target ages out and every image after says the pipe is lost.
    for (int i = 0; i < md.m_iPersistFrames + 2; ++i) {
        CTgtImg empty = Blank(frame++);
        empty.Alloc(empty.m_nRngs + 40, empty.m_nBrgs);
        empty.ClearData();
        rig.Feed(empty);
    }
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_GE(rig.rec.Count(ORUMSG_PIPE_LOST), 1);
}

// ---- the pipe view's gate, diameter and history ----

TEST_F(PipeFinding, TheGateGoesToThePipeViewWithTheVerticesInUse)
{
    // The event log is silent in pipe tracking; the gate goes out in any mode.
    md.MD_TrackingMode = 0;
    md.OnTrackingModeChange();
    for (int v = 0; v < CTask::kPipeGateVertices; ++v)
        rig.task.m_vPipeGateUIValues[v] = CV3(v + 1.0, 10.0 * (v + 1), 0.0);
    struct Case {
        int vertices;
        int drawn;
        size_t sent;
    };
    const Case cases[] = {{-1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {4, 1, 4}, {6, 0, 6}, {9, 1, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.vertices << " vertices");
        rig.task.m_iNumberOfPipeGateVertices = k.vertices;
        md.m_iLastPipeDrawn = k.drawn;
        rig.rec.Clear();
        md.OnBnEnableDrawPipeDetGate();
        EXPECT_EQ(rig.task.m_pipeDrawn, k.drawn);
        EXPECT_EQ(md.m_sLastEvent.find(k.drawn ? "MD: Draw Pipe Gate ON" : "MD: Draw Pipe Gate OFF") !=
                      std::string::npos,
                  true)
            << md.m_sLastEvent;
        ASSERT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), 1);
        const std::vector<double> box = rig.rec.Last(ORUMSG_PIPE_GATE)->values;
        ASSERT_EQ(box.size(), 3 * k.sent);
        for (size_t v = 0; v < k.sent; ++v) {
            EXPECT_EQ(box[3 * v], v + 1.0);
            EXPECT_EQ(box[3 * v + 1], 10.0 * double(v + 1));
        }
    }
}

TEST_F(PipeFinding, DiameterAndHistoryTimeGoToThePipeView)
{
    md.MD_TrackingMode = 0;
    md.OnTrackingModeChange();
    md.m_pipeMask.m_dDiameter = 508.0;
    md.OnPipeSizeChange();
    ASSERT_TRUE(rig.rec.Last(ORUMSG_PIPE_SIZE).has_value());
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_SIZE)->values, std::vector<double>{508.0});
    EXPECT_EQ(md.GetPipeSizeMask(), 508.0);

    md.m_iPipeHistTime = 90;
    md.OnPipeHistogramTimeChange();
    ASSERT_TRUE(rig.rec.Last(ORUMSG_PIPE_HIST_TIME).has_value());
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_HIST_TIME)->values, std::vector<double>{90.0});
    EXPECT_NE(md.m_sLastEvent.find("MD: Pipe Histogram Time Changed: 90"), std::string::npos) << md.m_sLastEvent;
}

} // namespace
