// Tests of click-and-track (a click selecting, growing or finding a target, its follow-up and reset, a generated blob followed from image to image) and of the panels' handlers (colour buttons through the colour chooser, tracking modes, free space of the data folders).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/EUtil.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "core/tests/ReportTap.h"
#include "data/Ping.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

constexpr uint32_t kWaitMs = 60000; // generous: a loaded machine never fails a test on it

// A scene without noise, seabed or objects: what a test draws or adds is all there is.
CSynthScene QuietScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(EngineRig::kSeed, o, {SynthSonar{}});
}

// The point in metres (x across, y ahead) in the middle of a cell of a ping whose bearings step evenly, also
// of a cell beyond its lines or beside its beams: what a right click there gives.
CV3 ClickPoint(const CPing& p, int line, int beam)
{
    const double* b = p.Bearings();
    const double range = p.GetImgRLM(1) * (line + 0.5);
    const double bearing = b[0] - (b[0] - b[1]) * (beam + 0.5);
    return CV3(-range * std::sin(bearing), range * std::cos(bearing), 0.0);
}

// A raw image of lines by beams cells, all zero, of sonar 1, and its flood image. Lines lie 0.05 m apart; the
// bearings run evenly from +0.5 rad at beam 0 to -0.5 rad at the last.
struct Cells {
    Cells(int lines, int beams)
    {
        img.Alloc(unsigned(lines), unsigned(beams));
        img.ClearData();
        CPing& p = *img.Ping();
        p.SosAtXd = 1500.0f;
        p.ModFreq = 15000;
        table.resize(size_t(beams));
        for (int k = 0; k < beams; ++k)
            table[size_t(k)] = 0.5 - 1.0 * k / std::max(1, beams - 1);
        p.SetBearingTable(table.data(), beams);
        p.PingID = 1;
        img.m_tgtRec.m_tm = CSynthScene::kStartTime;
        fl.Alloc(unsigned(lines), unsigned(beams));
        fl.ClearData();
    }
    uint8_t& At(int line, int beam) { return img.m_pData[size_t(line) * img.m_nBrgs + size_t(beam)]; }
    // An echo of lines by beams cells from (line, beam): a rim at 80, inside 150, a peak of 200 in the middle.
    // Every shape test takes it, and its box spans lines - 1 by beams - 1.
    void Echo(int line, int beam, int lines, int beams)
    {
        for (int l = 0; l < lines; ++l)
            for (int b = 0; b < beams; ++b) {
                const bool rim = l == 0 || b == 0 || l == lines - 1 || b == beams - 1;
                At(line + l, beam + b) = rim ? 80 : 150;
            }
        At(line + lines / 2, beam + beams / 2) = 200;
    }
    void Fill(int line, int beam, int lines, int beams, uint8_t v)
    {
        for (int l = 0; l < lines; ++l)
            for (int b = 0; b < beams; ++b)
                At(line + l, beam + b) = v;
    }
    CV3 PointAt(int line, int beam) const { return ClickPoint(*img.Ping(), line, beam); }

    std::vector<double> table;
    CTgtImg img, fl;
};

CLumTgtPtr Listed(int rMin, int rMax, int bMin, int bMax, uint32_t id = 7)
{
    auto t = std::make_shared<CLumTgt>(rMin, bMin);
    t->m_nRMax = uint32_t(rMax);
    t->m_nBMax = uint32_t(bMax);
    t->m_nID = id;
    t->m_nSonar = 1;
    t->m_nType = TGT_PROBABLE;
    t->m_iLife = 2;
    return t;
}

struct Box {
    uint32_t rMin, rMax, bMin, bMax;
    bool operator==(const Box&) const = default;
};
Box BoxOf(const CLumTgt& t)
{
    return {t.m_nRMin, t.m_nRMax, t.m_nBMin, t.m_nBMax};
}
std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "lines " << b.rMin << ".." << b.rMax << " beams " << b.bMin << ".." << b.bMax;
}

// The engine on a quiet task, in click-and-track, handed drawn images directly.
class ClickTrack : public ::testing::Test {
protected:
    ClickTrack() : rig(QuietScene()), md(*rig.md) {}
    void SetUp() override
    {
        ASSERT_NE(rig.md, nullptr);
        ASSERT_TRUE(md.ClickTrack()) << "a fresh engine is in click-and-track";
    }
    // A right click at the middle of a cell, handled by the image's step.
    void ClickAt(Cells& c, int line, int beam)
    {
        md.m_dTime_MD = c.img.m_tgtRec.m_tm; // as the image's step has it: ids are made of it
        rig.task.m_vSelPt = c.PointAt(line, beam);
        md.UpdateSelectedTargets(&c.img, &c.fl);
    }

    EngineRig rig;
    CLumMD& md;
};

// ---- selection ----

TEST_F(ClickTrack, ClickPointsConvertToTheCellsTheyAreDrawnFor)
{
    // The tests below click by cell: the conversion must land where they mean.
    Cells c(260, 128);
    for (const auto& [line, beam] : {std::pair{0, 0}, {3, 6}, {100, 64}, {259, 126}}) {
        int l = -1, b = -1;
        const CV3 p = c.PointAt(line, beam);
        md.CartesianToPolar(&c.img, p.x, p.y, &c.img, l, b);
        EXPECT_EQ(l, line);
        EXPECT_EQ(b, beam);
    }
}

TEST_F(ClickTrack, ClickHitsAListedTargetWithinOneCellOfItsBoxUpToFiftyCells)
{
    struct Case {
        const char* what;
        Box box;
        int line, beam;
        bool hit;
    };
    const Case cases[] = {
        {"inside", {10, 14, 8, 12}, 12, 10, true},
        {"one line before, on the first beam", {10, 14, 8, 12}, 9, 8, true},
        {"one line and beam beyond the far corner", {10, 14, 8, 12}, 15, 13, true},
        {"two lines beyond", {10, 14, 8, 12}, 16, 10, false},
        {"two beams before", {10, 14, 8, 12}, 12, 6, false},
        {"a box at line and beam 0, at its corner", {0, 4, 0, 4}, 0, 0, true},
        {"a box at line and beam 0, one cell beyond", {0, 4, 0, 4}, 5, 5, true},
        {"a box at line and beam 0, two beams beyond", {0, 4, 0, 6}, 2, 8, false},
        {"a box 50 lines long", {10, 60, 8, 12}, 30, 10, true},
        {"a box 51 lines long", {10, 61, 8, 12}, 30, 10, false},
        {"a box 51 beams wide", {10, 14, 8, 59}, 12, 30, false},
    };
    md.m_bUseMultipleTrackedTargets = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cells c(260, 128); // empty water: a click that hits nothing grows nothing
        md.m_tgtList.clear();
        md.m_vPrevSelPt = CV3();
        const CLumTgtPtr t = Listed(int(k.box.rMin), int(k.box.rMax), int(k.box.bMin), int(k.box.bMax));
        md.m_tgtList.push_back(t);
        ClickAt(c, k.line, k.beam);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        EXPECT_EQ(t->m_nType, k.hit ? TGT_SELECTED : TGT_PROBABLE);
        EXPECT_EQ(t->m_iLife, k.hit ? md.m_iPersistFrames : 2);
        // A hit target keeps its selection flag as it was.
        EXPECT_FALSE(t->m_bSelected);
    }
}

TEST_F(ClickTrack, ClickOnATargetTooLargeToHitGrowsANewOneThere)
{
    md.m_bUseMultipleTrackedTargets = 1;
    Cells c(260, 128);
    c.Echo(28, 8, 5, 5);
    const CLumTgtPtr large = Listed(10, 70, 8, 12);
    md.m_tgtList.push_back(large);
    ClickAt(c, 30, 10);
    // The region grown at the click lies in the listed target's box, so it carries that target on in its place.
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    ASSERT_NE(md.m_tgtList.front(), large);
    EXPECT_EQ(large->m_iLife, 1) << "the listed target is dropped";
    const CLumTgt& grown = *md.m_tgtList.front();
    EXPECT_EQ(grown.m_nID, 7u);
    EXPECT_EQ(BoxOf(grown), (Box{28, 32, 8, 12}));
    EXPECT_EQ(grown.m_nType, TGT_SELECTED);
    EXPECT_TRUE(grown.m_bSelected);
    EXPECT_EQ(grown.m_iLife, md.m_iPersistFrames);
    EXPECT_EQ(grown.m_dFirstTime, CSynthScene::kStartTime);
    EXPECT_EQ(grown.m_nBLast, 127u);
}

TEST_F(ClickTrack, ClickNearAnEchoFindsItInTheWindowFromLineAndBeamZero)
{
    struct Case {
        const char* what;
        int echoLine, echoBeam;
        int line, beam; // the click
        bool found;
        Box box;
    };
    const Case cases[] = {
        {"on the echo", 10, 8, 12, 10, true, {10, 14, 8, 12}},
        {"dark cell within 5 lines of line 0", 0, 0, 3, 6, true, {0, 4, 0, 4}},
        {"dark cell within 5 beams of beam 0", 0, 0, 6, 3, true, {0, 4, 0, 4}},
        {"echo 4 lines on", 14, 8, 10, 10, true, {14, 18, 8, 12}},
        {"echo 5 lines on: past the window", 15, 8, 10, 10, false, {}},
        {"echo 5 lines before", 5, 8, 10, 10, true, {5, 9, 8, 12}},
        {"echo ending 6 lines before: past the window", 0, 8, 10, 10, false, {}},
        // The echo lies within 5 lines of the click's line, but the click is beyond the image.
        {"a click beyond the last line", 254, 60, 262, 62, false, {}},
        {"a click beside the fan", 100, 0, 102, -3, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cells c(260, 128);
        c.Echo(k.echoLine, k.echoBeam, 5, 5);
        md.m_vPrevSelPt = CV3();
        ClickAt(c, k.line, k.beam);
        ASSERT_EQ(md.m_tgtList.size(), k.found ? 1u : 0u);
        if (!k.found)
            continue;
        EXPECT_EQ(BoxOf(*md.m_tgtList.front()), k.box);
        EXPECT_EQ(md.m_tgtList.front()->m_nType, TGT_SELECTED);
    }
}

TEST_F(ClickTrack, RegionsBeyondOneHundredBeamsOrTwoHundredLinesAreNotSelected)
{
    struct Case {
        int lines, beams; // of the echo; its box spans one less each way
        bool selected;
    };
    const Case cases[] = {{5, 101, true}, {5, 102, false}, {201, 5, true}, {202, 5, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.lines << " by " << k.beams);
        Cells c(260, 128);
        c.Echo(20, 10, k.lines, k.beams);
        md.m_vPrevSelPt = CV3();
        ClickAt(c, 20 + k.lines / 2, 10 + k.beams / 2);
        EXPECT_EQ(md.m_tgtList.size(), k.selected ? 1u : 0u);
    }
}

TEST_F(ClickTrack, NewClickWithASingleTargetClearsTheListFirst)
{
    Cells c(260, 128);
    c.Echo(10, 8, 5, 5);
    c.Echo(40, 30, 5, 5);
    ClickAt(c, 12, 10);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    const uint32_t first = md.m_tgtList.front()->m_nID;
    Cells next(260, 128);
    next.Echo(10, 8, 5, 5);
    next.Echo(40, 30, 5, 5);
    ClickAt(next, 42, 32);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    EXPECT_EQ(BoxOf(*md.m_tgtList.front()), (Box{40, 44, 30, 34}));
    EXPECT_NE(md.m_tgtList.front()->m_nID, first);
}

TEST_F(ClickTrack, SamePointTwiceIsNoNewClick)
{
    // A click on empty water selects nothing, and still counts as handled: an echo that turns up there later
    // is not selected until the view reports a new point.
    Cells water(260, 128);
    ClickAt(water, 12, 10);
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_EQ(md.m_vPrevSelPt, rig.task.m_vSelPt);
    Cells echo(260, 128);
    echo.Echo(10, 8, 5, 5);
    md.UpdateSelectedTargets(&echo.img, &echo.fl);
    EXPECT_TRUE(md.m_tgtList.empty());
    ClickAt(echo, 12, 9);
    EXPECT_EQ(md.m_tgtList.size(), 1u);
}

TEST_F(ClickTrack, AClickOnOneHeadsFanWaitsForThatHeadsImage)
{
    // Both heads see an echo at the same cells; the click fell in the second head's fan.
    Cells first(260, 128), second(260, 128);
    first.Echo(10, 8, 5, 5);
    second.Echo(10, 8, 5, 5);
    second.img.Ping()->PingID = 2;
    rig.task.m_selSonar = 2;
    ClickAt(first, 12, 10);
    EXPECT_TRUE(md.m_tgtList.empty()) << "the first head's image took the second head's click";
    EXPECT_NE(md.m_vPrevSelPt, rig.task.m_vSelPt) << "the click was spent on the wrong head";
    md.UpdateSelectedTargets(&second.img, &second.fl);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    EXPECT_EQ(md.m_tgtList.front()->m_nSonar, 2u);
    EXPECT_EQ(md.m_tgtList.front()->m_nType, TGT_SELECTED);
    EXPECT_EQ(md.m_vPrevSelPt, rig.task.m_vSelPt);
    // A point the engine set itself (sonar 0) is any head's.
    md.m_tgtList.clear();
    rig.task.m_selSonar = 0;
    Cells third(260, 128);
    third.Echo(10, 8, 5, 5);
    ClickAt(third, 12, 9);
    EXPECT_EQ(md.m_tgtList.size(), 1u);
}

// ---- following ----

TEST_F(ClickTrack, FollowMovesTheBoxAlwaysAndResizesItOnlyForACandidateOfAboutItsSize)
{
    struct Case {
        const char* what;
        Box followed;
        int echoLine, echoBeam, echoLines, echoBeams;
        Box after;
    };
    const Case cases[] = {
        {"the same size, one line on", {10, 14, 8, 12}, 11, 8, 5, 5, {11, 15, 8, 12}},
        // Areas as the followed box stood before its near edge moved. Followed 8 by 4 cells, the candidate 4 by
        // 4: half. The box moves along its lines at its own size.
        {"exactly half the area", {10, 18, 8, 12}, 11, 8, 5, 5, {11, 19, 8, 12}},
        // Followed 4 by 4 cells, the candidate 8 by 4: twice.
        {"exactly twice the area", {10, 14, 8, 12}, 11, 8, 9, 5, {11, 15, 8, 12}},
        {"just under twice the area", {10, 14, 8, 12}, 11, 8, 8, 5, {11, 18, 8, 12}},
        {"just over half the area", {10, 17, 8, 12}, 11, 8, 5, 5, {11, 15, 8, 12}},
        // Heading out past its own far edge: the box as it stood decides, so the whole box follows.
        {"moved out by its own length", {10, 14, 8, 12}, 13, 8, 5, 5, {13, 17, 8, 12}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        md.m_tgtList.clear();
        Cells c(260, 128);
        c.Echo(k.echoLine, k.echoBeam, k.echoLines, k.echoBeams);
        const CLumTgtPtr t =
            Listed(int(k.followed.rMin), int(k.followed.rMax), int(k.followed.bMin), int(k.followed.bMax));
        t->m_bSelected = 1;
        t->m_nType = TGT_SELECTED;
        md.m_tgtList.push_back(t);
        md.RefreshSelectedTargets(&c.img, &c.fl);
        ASSERT_EQ(md.m_tgtList.size(), 1u) << "candidates never join the list";
        EXPECT_EQ(BoxOf(*t), k.after);
        EXPECT_EQ(t->m_iLife, md.m_iPersistFrames);
        EXPECT_EQ(t->m_nID, 7u);
    }
}

TEST_F(ClickTrack, FollowWithoutCandidateWeighsTheBrightCellsLeftInTheBox)
{
    struct Case {
        const char* what;
        uint8_t level;   // of every cell of the box
        uint32_t bright; // the followed target's bright cells
        int life;
        uint32_t brightAfter;
    };
    // The box holds 4 by 4 cells. 10 is the whole part of 0.8 times the seed threshold of 13: counted, never
    // grown.
    const Case cases[] = {
        {"cells just counted, more than 0.6 of the bright ones", 10, 26, 3, 26},
        {"cells just counted, fewer than 0.6 of the bright ones", 10, 27, 2, 16},
        {"cells just below counting", 9, 10, 2, 6},
        {"dark water", 0, 25, 2, 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        md.m_tgtList.clear();
        Cells c(260, 128);
        c.Fill(10, 8, 5, 5, k.level);
        const CLumTgtPtr t = Listed(10, 14, 8, 12);
        t->m_bSelected = 1;
        t->m_nBright = k.bright;
        md.m_tgtList.push_back(t);
        md.RefreshSelectedTargets(&c.img, &c.fl);
        EXPECT_EQ(t->m_iLife, k.life);
        EXPECT_EQ(t->m_nBright, k.brightAfter);
        EXPECT_EQ(BoxOf(*t), (Box{10, 14, 8, 12}));
    }
}

TEST_F(ClickTrack, FollowSearchesOnlySelectedTargetsThatHaveAgedSinceTheirLastSearchInTheirOwnHeadsImages)
{
    // The image is sonar 1's; a target of sonar 2 at the same cells is somewhere else.
    for (const auto& [selected, life, sonar, searched] :
         {std::tuple{1, 2, 1u, true}, {1, 3, 1u, false}, {0, 2, 1u, false}, {1, 2, 2u, false}}) {
        SCOPED_TRACE(::testing::Message() << "selected " << selected << " life " << life << " sonar " << sonar);
        md.m_tgtList.clear();
        Cells c(260, 128);
        c.Echo(11, 8, 5, 5);
        const CLumTgtPtr t = Listed(10, 14, 8, 12);
        t->m_nSonar = sonar;
        t->m_bSelected = uint8_t(selected);
        t->m_iLife = life;
        md.m_tgtList.push_back(t);
        md.RefreshSelectedTargets(&c.img, &c.fl);
        EXPECT_EQ(t->m_nRMin, searched ? 11u : 10u);
    }
}

TEST_F(ClickTrack, ResetTurnsSelectedTargetsPossibleAndLeavesTheOthers)
{
    const CLumTgtPtr selected = Listed(10, 14, 8, 12, 1);
    selected->m_nType = TGT_SELECTED;
    selected->m_bSelected = 1;
    const CLumTgtPtr probable = Listed(20, 24, 8, 12, 2);
    probable->m_bSelected = 1;
    const CLumTgtPtr large = Listed(30, 34, 8, 12, 3);
    large->m_nType = TGT_LARGE;
    md.m_tgtList = {selected, probable, large};
    md.OnBnResetTracked();
    ASSERT_EQ(md.m_tgtList.size(), 3u);
    EXPECT_EQ(selected->m_nType, TGT_POSSIBLE);
    EXPECT_EQ(probable->m_nType, TGT_PROBABLE);
    EXPECT_EQ(large->m_nType, TGT_LARGE);
    for (const CLumTgtPtr& t : md.m_tgtList)
        EXPECT_FALSE(t->m_bSelected);
}

// ---- through the task ----

// A blob heading in or out over the lines, clicked once: searched every second image, it stays the one
// selected target with its id. Heading out a line or more an image its near edge passes the box's old far
// edge between two searches: the box must still follow whole.
TEST(ClickTrackOnTheTask, FollowedBlobKeepsItsIdAndSelectionOverTwentyImages)
{
    for (const double linesPerImage : {-1.0, -1.5, 0.5, 0.7, 1.0, 1.5}) {
        SCOPED_TRACE(::testing::Message() << linesPerImage << " lines an image");
        CSynthScene scene = QuietScene();
        const size_t blob = scene.AddBlob(1, 120, 64, linesPerImage);
        EngineRig rig(std::move(scene));
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        rig.Feed(0);
        ASSERT_TRUE(md.m_tgtList.empty()) << "click-and-track segments nothing by itself";

        // The view reports a right click on the blob where it stands at frame 1.
        const SceneTruth at = rig.synth.Truths(1, 1)[blob];
        ASSERT_TRUE(at.inFan);
        rig.task.m_vSelPt = ClickPoint(rig.synth.Ping(1), int(std::lround(at.line)), int(std::lround(at.beam)));
        rig.Feed(1);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        const uint32_t id = md.m_tgtList.front()->m_nID;
        EXPECT_NE(id, 0u);

        for (int frame = 2; frame <= 21; ++frame) {
            SCOPED_TRACE(frame);
            rig.Feed(frame);
            ASSERT_EQ(md.m_tgtList.size(), 1u);
            const CLumTgt& t = *md.m_tgtList.front();
            EXPECT_EQ(t.m_nID, id);
            EXPECT_EQ(t.GetTargetTypeString(), "Selected");
            EXPECT_TRUE(t.m_bSelected);
            // The box is at most two images behind the blob.
            const double line = rig.synth.Truths(1, frame)[blob].line;
            EXPECT_LE(t.m_nRMin, line + 3.0);
            EXPECT_GE(t.m_nRMax + 3.0, line);
            // The page shows the followed target's range.
            EXPECT_NEAR(rig.task.TgtPosB.x, t.m_dFrontRange, 1e-9);
            EXPECT_GT(rig.task.TgtPosB.x, 0.0);
        }
    }
}

// A blob lying on a seabed brighter than the flood threshold, speckle and all: flooded down to that threshold it
// is the whole bed. Clicked, it is lifted out of the bed and followed on as it heads out over the bed.
TEST(ClickTrackOnTheTask, BlobOnTheSeabedIsLiftedOutOfItAndFollowed)
{
    CSynthScene scene(EngineRig::kSeed, {}, {SynthSonar{}});
    const size_t blob = scene.AddBlob(1, 200, 64, 0.5);
    EngineRig rig(std::move(scene));
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    rig.Feed(0);
    const SceneTruth at = rig.synth.Truths(1, 1)[blob];
    rig.task.m_vSelPt = ClickPoint(rig.synth.Ping(1), int(std::lround(at.line)), int(std::lround(at.beam)));
    rig.Feed(1);
    ASSERT_EQ(md.m_tgtList.size(), 1u) << "the click selected nothing";
    const uint32_t id = md.m_tgtList.front()->m_nID;
    for (int frame = 2; frame <= 21; ++frame) {
        SCOPED_TRACE(frame);
        rig.Feed(frame);
        ASSERT_EQ(md.m_tgtList.size(), 1u);
        const CLumTgt& t = *md.m_tgtList.front();
        EXPECT_EQ(t.m_nID, id);
        EXPECT_EQ(t.GetTargetTypeString(), "Selected");
        // The blob's box, not the bed's: a few cells of speckle at its rim may join it.
        const SceneTruth now = rig.synth.Truths(1, frame)[blob];
        EXPECT_LE(t.m_nRMax - t.m_nRMin, uint32_t(CSynthScene::kBlobLines + 6));
        EXPECT_LE(t.m_nBMax - t.m_nBMin, uint32_t(CSynthScene::kBlobBeams + 4));
        EXPECT_LE(t.m_nRMin, now.line + 3.0);
        EXPECT_GE(t.m_nRMax + 3.0, now.line);
        EXPECT_LE(t.m_nBMin, now.beam);
        EXPECT_GE(t.m_nBMax, now.beam);
    }
}

// What the message bar shows, emptied for the next look.
std::string TakeBar()
{
    std::string shown;
    if (!Oru::msgBox)
        return shown;
    for (std::string& line : Oru::msgBox->m_lines) {
        if (!line.empty())
            shown += line + "\n";
        line.clear();
    }
    return shown;
}

// An echo heading out over a bright bed, fading as it goes: at a third of its peak it floods into the bed, yet it
// stands out of the bed above that, and is followed. Once it no longer stands out of the bed at half its peak,
// or is gone, the bed's bright cells do not keep its track.
TEST(ClickTrackOnTheTask, AnEchoFadingOverABrightBedIsHeldWhileItStandsOutAndDroppedAfter)
{
    constexpr int kBedLine = 90, kLine = 100, kBeam = 60, kEchoLines = 8, kEchoBeams = 6;
    constexpr uint8_t kBed = 60;
    for (const int endPeak : {110, 0}) {
        SCOPED_TRACE(::testing::Message() << "ends at peak " << endPeak);
        EngineRig rig(QuietScene());
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        // A frame's image: the bed from kBedLine out, and on it the echo from this line, of this peak (none at
        // 0): a cone falling to 0.4 of its peak at its rim, as the simulator draws one.
        const auto image = [&](int frame, int line, int peak) {
            CTgtImg img = rig.Image(frame);
            const int64_t beams = img.m_nBrgs;
            std::fill(img.m_pData + kBedLine * beams, img.m_pData + int64_t(img.m_nRngs) * beams, kBed);
            for (int l = 0; peak && l < kEchoLines; ++l)
                for (int b = 0; b < kEchoBeams; ++b) {
                    const double d = std::max(std::abs(l - kEchoLines / 2) / (kEchoLines / 2.0),
                                              std::abs(b - kEchoBeams / 2) / (kEchoBeams / 2.0));
                    uint8_t& cell = img.m_pData[(line + l) * beams + kBeam + b];
                    cell = std::max(cell, uint8_t(peak * (0.4 + 0.6 * (1.0 - d))));
                }
            return img;
        };
        TakeBar();
        CTgtImg first = image(1, kLine, 210);
        rig.task.m_vSelPt = ClickPoint(*first.Ping(), kLine + kEchoLines / 2, kBeam + kEchoBeams / 2);
        rig.Feed(first);
        ASSERT_EQ(md.m_tgtList.size(), 1u) << "the click selected nothing";
        const CLumTgtPtr t = md.m_tgtList.front();
        ASSERT_LE(t->m_nRMax - t->m_nRMin, uint32_t(kEchoLines)) << "the click took in the bed: " << BoxOf(*t);
        // Out by a line an image, its peak from 205 down to 155: from 180 on, a third of it is under the bed's
        // level, and down to 155 its rim is above it. Ending at 110, its rim is under the bed and the bed above
        // half of it.
        int frame = 2, line = kLine;
        for (int peak = 205; peak >= 155; peak -= 5, ++frame) {
            SCOPED_TRACE(::testing::Message() << "peak " << peak);
            line = kLine + frame - 1;
            CTgtImg img = image(frame, line, peak);
            rig.Feed(img);
            ASSERT_EQ(md.m_tgtList.size(), 1u) << TakeBar();
            EXPECT_EQ(md.m_tgtList.front(), t);
            EXPECT_EQ(t->GetTargetTypeString(), "Selected");
            // At most two images behind, and of the echo's size, not the bed's.
            EXPECT_LE(t->m_nRMin, uint32_t(line + 1));
            EXPECT_GE(t->m_nRMax + 2, uint32_t(line + kEchoLines - 1));
            EXPECT_LE(t->m_nRMax - t->m_nRMin, uint32_t(kEchoLines));
        }
        EXPECT_EQ(TakeBar(), "") << "an end said of a track that goes on";
        for (const int end = frame + 8; frame < end && !md.m_tgtList.empty(); ++frame) {
            CTgtImg img = image(frame, ++line, endPeak);
            rig.Feed(img);
        }
        EXPECT_TRUE(md.m_tgtList.empty()) << "a track held on the bare bed: " << BoxOf(*t);
        const std::string bar = TakeBar();
        EXPECT_NE(bar.find("no longer tracked: "), std::string::npos) << bar;
    }
}

// A right-click that tracks nothing says so once on the message bar: in the water short of the bed, on the bare
// bed (which floods whole at any level), and anywhere while target tracking is off.
TEST(ClickTrackOnTheTask, ClickThatTracksNothingSaysSoOnce)
{
    struct Case {
        const char* what;
        double rangeM;
        bool tracking;
        const char* says;
    };
    const Case cases[] = {
        {"in the water", 1.0, true, "no object's echo at the right-clicked point"},
        {"on the bare seabed", 6.0, true, "no object's echo at the right-clicked point"},
        {"target tracking off", 6.0, false, "Tick \"Enable Target Tracking\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EngineRig rig(CSynthScene(EngineRig::kSeed, {}, {SynthSonar{}}));
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        md.MD_Enable = k.tracking ? 1 : 0;
        rig.Feed(0);
        TakeBar();
        rig.task.m_vSelPt = CV3(0.3, k.rangeM, 0.0);
        rig.Feed(1);
        EXPECT_TRUE(md.m_tgtList.empty());
        const std::string bar = TakeBar();
        EXPECT_NE(bar.find("Nothing tracked"), std::string::npos) << bar;
        EXPECT_NE(bar.find(k.says), std::string::npos) << bar;
        rig.Feed(2);
        EXPECT_EQ(TakeBar(), "") << "said again for the same click";
    }
}

// A quiet scene imaged by two heads, a blob on the first clicked and followed; its id.
struct TwoHeadsFollowing {
    TwoHeadsFollowing() : rig(TwoQuietHeads(blob)), md(*rig.md)
    {
        rig.Feed(0);
        const SceneTruth at = rig.synth.Truths(1, 1)[blob];
        rig.task.m_vSelPt = ClickPoint(rig.synth.Ping(1), int(std::lround(at.line)), int(std::lround(at.beam)));
        rig.task.m_selSonar = 1;
        rig.Feed(1);
        if (md.m_tgtList.size() == 1)
            id = md.m_tgtList.front()->m_nID;
        TakeBar();
    }
    static CSynthScene TwoQuietHeads(size_t& blob)
    {
        CSynthScene::Options o;
        o.noise = false;
        o.seabed = false;
        CSynthScene scene(EngineRig::kSeed, o, {SynthSonar{}, SynthSonar{}});
        blob = scene.AddBlob(1, 120, 64, 0.5);
        return scene;
    }
    // A head's image of a frame, with or without its picture.
    void Feed(int sonar, int frame, bool blank = false)
    {
        CTgtImg img = rig.Image(frame, sonar);
        if (blank)
            img.ClearData();
        rig.Feed(img);
    }

    size_t blob = 0;
    EngineRig rig;
    CLumMD& md;
    uint32_t id = 0;
};

// The second head's images come between the first head's, three at times, and one image of the first head
// misses the blob: its track holds, searched in its own head's images and aged by them alone.
TEST(ClickTrackOnTheTask, AFollowedTargetOutlivesAnotherHeadsImagesAndAMissedImage)
{
    TwoHeadsFollowing f;
    ASSERT_NE(f.id, 0u) << "the click selected nothing";
    for (int frame = 2; frame <= 40; ++frame) {
        SCOPED_TRACE(frame);
        f.Feed(1, frame, frame == 12);
        for (int k = 0; k < (frame % 3 ? 1 : 3); ++k)
            f.Feed(2, frame);
        ASSERT_EQ(f.md.m_tgtList.size(), 1u) << TakeBar();
        const CLumTgt& t = *f.md.m_tgtList.front();
        EXPECT_EQ(t.m_nID, f.id);
        EXPECT_EQ(t.GetTargetTypeString(), "Selected");
        EXPECT_GT(f.rig.task.TgtPosB.x, 0.0);
    }
    EXPECT_EQ(TakeBar(), "") << "an end said of a track that goes on";
}

// The lists cleared (a range change, a replay's jump) while the second head's next image is still to come: a
// target clicked on the first head meanwhile stays when that image comes, which only rebuilds its own average.
TEST(ClickTrackOnTheTask, ATargetClickedAfterTheListsWereClearedOutlivesTheOtherHeadsNextImage)
{
    TwoHeadsFollowing f;
    ASSERT_NE(f.id, 0u) << "the click selected nothing";
    f.md.CleanLists();
    f.Feed(1, 2);
    // A few lines on from the first click's point.
    const SceneTruth at = f.rig.synth.Truths(1, 5)[f.blob];
    f.rig.task.m_vSelPt = ClickPoint(f.rig.synth.Ping(1), int(std::lround(at.line)), int(std::lround(at.beam)));
    f.Feed(1, 5);
    ASSERT_EQ(f.md.m_tgtList.size(), 1u) << "the second click selected nothing";
    f.Feed(2, 5);
    EXPECT_EQ(f.md.m_tgtList.size(), 1u);
    EXPECT_TRUE(f.md.m_sonars[1].m_nSettle > 0) << "the second head settles against its new average";
    EXPECT_EQ(TakeBar(), "");
}

// A track that ends says so once, on the message bar and on the alarm line of its own, with the reason; the
// next click clears that line.
TEST(ClickTrackOnTheTask, ATrackThatEndsIsSaidOnceWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void(TwoHeadsFollowing&, int frame)> feed;
        const char* reason;
    };
    const Case cases[] = {
        {"its echo gone from its head's images",
         [](TwoHeadsFollowing& f, int frame) {
             f.Feed(1, frame, true);
             f.Feed(2, frame);
         },
         "its echo was no longer found where it was last seen"},
        {"its head silent while the other goes on", [](TwoHeadsFollowing& f, int frame) { f.Feed(2, frame); },
         "its head has sent no picture for 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestReport::ReportTap tap;
        TwoHeadsFollowing f;
        ASSERT_NE(f.id, 0u) << "the click selected nothing";
        const std::string said = "Target " + std::to_string(f.id) + " no longer tracked: " + c.reason;
        std::string bar;
        int frame = 2;
        // Four seconds of images: more than the silent head's three.
        for (; frame <= 42 && !f.md.m_tgtList.empty(); ++frame)
            c.feed(f, frame);
        ASSERT_TRUE(f.md.m_tgtList.empty()) << "the track did not end";
        bar = TakeBar();
        EXPECT_NE(bar.find(said), std::string::npos) << bar;
        for (const int end = frame + 10; frame < end; ++frame)
            c.feed(f, frame);
        EXPECT_EQ(TakeBar(), "") << "said again";
        const std::vector<Oru::Report> alarms = tap.Alarms(Kel4Alarm::kTrackEnded);
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0].text.rfind(said, 0), 0u) << alarms[0].text;
        EXPECT_EQ(f.rig.task.TgtPosB, CV3()) << "the page still shows the ended track";

        // A new click on the blob tracks it again, and the line goes.
        const SceneTruth at = f.rig.synth.Truths(1, frame)[f.blob];
        f.rig.task.m_vSelPt = ClickPoint(f.rig.synth.Ping(1), int(std::lround(at.line)), int(std::lround(at.beam)));
        f.Feed(1, frame);
        ASSERT_EQ(f.md.m_tgtList.size(), 1u);
        ASSERT_EQ(tap.Alarms(Kel4Alarm::kTrackEnded).size(), 2u);
        EXPECT_EQ(tap.Alarms(Kel4Alarm::kTrackEnded)[1].state, AlarmState::kClear);
    }
}

// ---- handlers: tracking mode ----

// Restores the kit's availability the test changed.
struct KitAvailability {
    explicit KitAvailability(bool on) : prev(CLumMD::TrackerKit().m_bAvailable)
    {
        CLumMD::TrackerKit().m_bAvailable = on;
    }
    ~KitAvailability() { CLumMD::TrackerKit().m_bAvailable = prev; }
    bool prev;
};

TEST(LumMDHandlers, TrackingModeSetsTheSwitchesOfEngineAndTask)
{
    struct Case {
        int mode;
        uint8_t clickTrack;
        int32_t pipeTracking;
        uint8_t pelagrix;
    };
    const Case cases[] = {
        {0, 1, 0, 0},
        {2, 0, 0, 0},
        {4, 0, 1, 0},
        {5, 0, 0, 1},
        // Detect + Track, the kit at hand: the click-and-track and Pelagrix switches stay as they were (here,
        // set); pipe tracking is off.
        {1, 1, 0, 1},
    };
    KitAvailability kit(true);
    EngineRig rig(QuietScene());
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        SetTrackingFlag(rig.task, &TrackingFlags::clickTrack, true);
        SetTrackingFlag(rig.task, &TrackingFlags::pipeTracking, true);
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true);
        md.MD_TrackingMode = k.mode;
        md.OnTrackingModeChange();
        EXPECT_EQ(md.MD_TrackingMode, k.mode);
        EXPECT_EQ(md.ClickTrack(), k.clickTrack != 0);
        EXPECT_EQ(rig.task.Tracking().clickTrack, k.clickTrack);
        EXPECT_EQ(md.PipeTracking(), k.pipeTracking);
        EXPECT_EQ(rig.task.Tracking().pipeTracking, k.pipeTracking);
        EXPECT_EQ(rig.task.Tracking().sharkMode, k.pelagrix);
    }
}

TEST(LumMDHandlers, DetectAndTrackWithoutTheKitSaysSoAndFallsBackToClickAndTrack)
{
    KitAvailability kit(false);
    EngineRig rig(QuietScene());
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    md.MD_TrackingMode = 2;
    md.OnTrackingModeChange();
    ASSERT_FALSE(md.ClickTrack());
    if (Oru::msgBox)
        Oru::msgBox->m_lines[0].clear();

    md.MD_TrackingMode = 1;
    md.OnTrackingModeChange();
    EXPECT_EQ(md.MD_TrackingMode, 0);
    EXPECT_TRUE(md.ClickTrack());
    EXPECT_TRUE(rig.task.Tracking().clickTrack);
    EXPECT_FALSE(md.PipeTracking());
    EXPECT_FALSE(rig.task.Tracking().sharkMode);
    ASSERT_NE(Oru::msgBox, nullptr);
    std::string text;
    for (const std::string& line : Oru::msgBox->m_lines)
        text += line + "\n";
    EXPECT_NE(text.find("Detect + Track is not available"), std::string::npos) << text;
    EXPECT_NE(text.find("contact Varnoch"), std::string::npos) << text;
    EXPECT_EQ(text.find("Windows"), std::string::npos) << text;
    EXPECT_EQ(Oru::msgBox->m_flags, MB_OK_BTN | MB_HOLD | MB_ICON_STOP);
}

TEST(LumMDHandlers, SettingsThatChooseDetectAndTrackWithoutTheKitLoadAsClickAndTrack)
{
    KitAvailability kit(false);
    EngineRig rig(QuietScene());
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj(md.m_name, "CLumMD");
    obj->AddTail(new CESetItm("MD_TrackingMode", "1"));
    md.Settings(*obj);
    EXPECT_EQ(md.MD_TrackingMode, 0);
    EXPECT_TRUE(md.ClickTrack());
    EXPECT_TRUE(rig.task.Tracking().clickTrack);
}

// ---- handlers: data folders ----

// Lines holding text in the engine's event logs under a folder, once the writer has written them.
int EventLinesWith(const std::filesystem::path& root, const std::string& text)
{
    EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWaitMs));
    int n = 0;
    if (!std::filesystem::exists(root))
        return 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename().string().rfind("MD_", 0) != 0)
            continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            n += line.find(text) != std::string::npos;
    }
    return n;
}

TEST(LumMDHandlers, FreeSpaceOfAFolderNotSetIsMinusOneWithAnEventLinePerCall)
{
    struct Case {
        double (CLumMD::*read)(double&);
        std::string CLumMD::*folder;
        const char* line;
    };
    const Case cases[] = {
        {&CLumMD::GetDSR_GB_0, &CLumMD::m_sLogTo_loc0_MD, "MD:m_sLogTo_loc0_MD not valid "},
        {&CLumMD::GetDSR_GB_1, &CLumMD::m_sLogTo_loc1_MD, "MD:m_sLogTo_loc1_MD not valid "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EngineRig rig(QuietScene());
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        md.m_sLogTo_loc0_MD.clear();
        md.m_sLogTo_loc1_MD.clear();
        for (int call = 1; call <= 2; ++call) {
            double percent = 50.0;
            EXPECT_EQ((md.*k.read)(percent), -1.0);
            EXPECT_EQ(percent, -1.0);
            EXPECT_EQ(EventLinesWith(rig.dir.Dir().Dir(), k.line), call);
        }

        // A folder that is set: the free space of its disk.
        TempDir folder;
        md.*k.folder = folder.path();
        double percent = -1.0, expected = -1.0;
        const double gb = (md.*k.read)(percent);
        EXPECT_NEAR(gb, EUtil::GetDSR_GB(folder.path(), expected), 0.5);
        EXPECT_GE(gb, 0.0);
        EXPECT_NEAR(percent, expected, 1.0);
        EXPECT_GT(percent, 0.0);
        EXPECT_EQ(EventLinesWith(rig.dir.Dir().Dir(), k.line), 2);
    }
}

} // namespace
