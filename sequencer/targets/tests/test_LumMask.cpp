// Tests of the pipe mask, the per-sonar record and the tracker context.
#include "data/TgtImg.h"
#include "sequencer/targets/LumMDSonar.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "sequencer/targets/LumMask.h"
#include "sequencer/targets/LumTgt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr unsigned char kThreshold = 100;
constexpr double kBeamStep = 0.01; // rad

// A dark image of lines x beams whose lines are 5 cm apart (1500 m/s at 15 kHz), its bearings falling by
// step from beam to beam across the middle, as the heads' tables do.
void MakeImage(CTgtImg& img, unsigned lines, unsigned beams, double step = kBeamStep)
{
    img.Alloc(lines, beams);
    std::memset(img.m_pData, 0, img.m_nDataSize);
    std::vector<double> brg(beams);
    for (unsigned b = 0; b < beams; ++b)
        brg[b] = step * (0.5 * (beams - 1) - b);
    CPing& p = *img.Ping();
    p.SetBearingTable(brg.data(), int(beams));
    p.SosAtXd = 1500.0f;
    p.ModFreq = 15000;
}

void Light(CTgtImg& img, int line, int beam, uint8_t v = 200)
{
    img.m_pData[size_t(line) * img.m_nBrgs + size_t(beam)] = v;
}

void LightAll(CTgtImg& img)
{
    std::memset(img.m_pData, 200, img.m_nDataSize);
}

// A pipe echo as the sonar sees it: a half circle of the given half-width opening away from the sonar, four
// lines thick on its near side, its top at (apexLine, apexBeam) the brightest cell. Cells outside the image
// are left out.
void DrawPipe(CTgtImg& img, int apexLine, int apexBeam, int half)
{
    for (int u = -half; u <= half; ++u) {
        const int beam = apexBeam + u;
        if (beam < 0 || beam >= int(img.m_nBrgs))
            continue;
        const int arcLine = apexLine + half - int(std::lround(std::sqrt(double(half * half - u * u))));
        for (int line = arcLine - 3; line <= arcLine; ++line)
            if (line >= 0 && line < int(img.m_nRngs))
                Light(img, line, beam);
    }
    Light(img, apexLine, apexBeam, 250);
}

std::vector<std::pair<int, int>> Points(const CLumMask& mask)
{
    std::vector<std::pair<int, int>> out;
    for (const CLumMaskPt& pt : mask.m_pts)
        out.emplace_back(pt.beam, pt.line);
    return out;
}

} // namespace

TEST(LumMask, SharesOfTheMatchModes)
{
    const struct {
        int32_t mode;
        double share;
    } cases[] = {
        {CLumMask::kHigh, 0.75}, {CLumMask::kMedium, 0.666}, {CLumMask::kLow, 0.5}, {3, 0.1}, {-1, 0.1}, {99, 0.1},
    };
    CLumMask mask;
    EXPECT_EQ(mask.m_iMatchMode, CLumMask::kMedium);
    EXPECT_EQ(mask.m_dDiameter, 325.0);
    for (const auto& c : cases) {
        mask.m_iMatchMode = c.mode;
        EXPECT_EQ(mask.MatchShare(), c.share) << "mode " << c.mode;
    }
}

// 325 mm at line 150 (7.5 m) over 0.01 rad beams spans 4.33 beams: m = 4, made odd.
TEST(LumMask, FourBeamsBuildFivePointsOverTheTop)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    CLumMask mask;
    BuildPipeMask(&img, 64, mask, 150);
    const std::vector<std::pair<int, int>> want = {{1, 1}, {2, 1}, {2, 1}, {3, 1}, {4, 0}};
    EXPECT_EQ(Points(mask), want);
    // A mirrored head's table rises across the beams: the beams are as wide.
    MakeImage(img, 400, 128, -kBeamStep);
    CLumMask mirrored;
    BuildPipeMask(&img, 64, mirrored, 150);
    EXPECT_EQ(Points(mirrored), want);
}

TEST(LumMask, AWideMaskIsAHalfCircleFromSideToSide)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    CLumMask mask;
    BuildPipeMask(&img, 64, mask, 16); // 40.6 beams: 41 points
    ASSERT_EQ(mask.m_pts.size(), 41u);
    const int half = 20;
    int prevBeam = 0, top = 0;
    for (const CLumMaskPt& pt : mask.m_pts) {
        EXPECT_GE(pt.beam, prevBeam);
        EXPECT_LE(pt.beam, 40);
        EXPECT_GE(pt.line, 0);
        EXPECT_LE(pt.line, half - 1);
        prevBeam = pt.beam;
        top = std::max(top, pt.line);
    }
    EXPECT_EQ(top, half - 1);
    EXPECT_EQ(mask.m_pts[20].beam, half);
    EXPECT_EQ(mask.m_pts.back().beam, 40);
    EXPECT_EQ(mask.m_pts.back().line, 0);
}

// Where no mask can be built the last one stays, as the engine's pipe finding relies on.
TEST(LumMask, RefusedBuildsKeepTheLastMask)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        unsigned range;
        unsigned tableBeams;
        double step;
        double diameter;
    } cases[] = {
        {"range 0", 0, 128, kBeamStep, 325.0},
        {"300 beams", 2, 128, kBeamStep, 300.0},
        {"256.5 beams", 1, 128, 0.02, 256.5},
        {"one beam", 150, 1, kBeamStep, 325.0},
        {"repeated bearings", 150, 128, 0.0, 325.0},
        {"diameter not a number", 150, 128, kBeamStep, nan},
        {"negative diameter", 150, 128, kBeamStep, -325.0},
    };
    for (const auto& c : cases) {
        CTgtImg img;
        MakeImage(img, 400, 128, c.step);
        if (c.tableBeams != 128) {
            const double one = 0.0;
            img.Ping()->SetBearingTable(&one, int(c.tableBeams));
        }
        CLumMask mask;
        mask.m_dDiameter = c.diameter;
        mask.m_pts = {{7, 3}};
        BuildPipeMask(&img, 64, mask, c.range);
        EXPECT_EQ(Points(mask), (std::vector<std::pair<int, int>>{{7, 3}})) << c.what;
    }
    CLumMask mask;
    BuildPipeMask(nullptr, 64, mask, 150);
    EXPECT_TRUE(mask.m_pts.empty());
    CTgtImg img;
    MakeImage(img, 400, 128, 0.02);
    mask.m_dDiameter = 255.5; // 255.5 beams at line 1: the widest mask, odd
    BuildPipeMask(&img, 64, mask, 1);
    EXPECT_EQ(mask.m_pts.size(), 255u);
}

// The step at the last beam comes from the last two beams, never from one past the table: a table
// whose last step is twice the others shows which beams served.
TEST(LumMask, AtAndPastTheLastBeamTheLastTwoBeamsServe)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    double* brg = img.Ping()->Bearings();
    brg[127] = brg[126] - 2 * kBeamStep;
    CLumMask atLast, pastLast, halfStep;
    BuildPipeMask(&img, 127, atLast, 16);
    BuildPipeMask(&img, 500, pastLast, 16);
    MakeImage(img, 400, 128, 2 * kBeamStep);
    BuildPipeMask(&img, 64, halfStep, 16);
    EXPECT_EQ(atLast.m_pts.size(), 21u); // 20.3 beams
    EXPECT_EQ(Points(atLast), Points(halfStep));
    EXPECT_EQ(Points(pastLast), Points(halfStep));
}

TEST(LumMask, MatchAtACellInsideTheImageOnly)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    LightAll(img);
    const struct {
        int range, beam;
        bool match;
    } cases[] = {
        {150, 64, true},  {300, 64, true},  {150, 0, true},    {0, 64, false}, {-5, 64, false},
        {401, 64, false}, {150, -1, false}, {150, 128, false}, {1, 64, false}, // 650 beams wide: no mask
    };
    for (const auto& c : cases) {
        CLumMask mask;
        EXPECT_EQ(MatchPipeMaskAt(c.range, c.beam, mask, &img, kThreshold), c.match) << c.range << ", " << c.beam;
    }
    CLumMask mask;
    EXPECT_FALSE(MatchPipeMaskAt(150, 64, mask, nullptr, kThreshold));
    std::memset(img.m_pData, kThreshold, img.m_nDataSize);
    EXPECT_FALSE(MatchPipeMaskAt(150, 64, mask, &img, kThreshold)) << "a cell at the threshold is not lit";
    // At the last line a 7-point mask lies wholly past the image: lit cells within reach do not count.
    MakeImage(img, 100, 128);
    LightAll(img);
    EXPECT_FALSE(MatchPipeMaskAt(100, 64, mask, &img, kThreshold));
    EXPECT_EQ(mask.m_pts.size(), 7u);
    EXPECT_TRUE(MatchPipeMaskAt(96, 64, mask, &img, kThreshold));
}

// Hand-laid points six beams apart, so that each bright cell lights one point alone. At line 1 the pipe
// would span 650 beams, so no mask is built and the hand-laid one is matched as it is.
TEST(LumMask, LitPointsNeededByModeAndSize)
{
    const struct {
        int32_t mode;
        int points, lit;
        bool match;
    } cases[] = {
        {3, 5, 2, false},  {3, 5, 3, true}, // a tenth of 5 is less than the 3 always needed
        {2, 5, 2, false},  {2, 5, 3, true},  {3, 31, 3, false}, {3, 31, 4, true}, // a tenth of 31
        {7, 31, 3, false}, {7, 31, 4, true}, {0, 8, 5, false},  {0, 8, 6, true},
        {1, 9, 5, false},  {1, 9, 6, true},  {2, 10, 4, false}, {2, 10, 5, true},
    };
    for (const auto& c : cases) {
        CTgtImg img;
        MakeImage(img, 64, 256);
        CLumMask mask;
        mask.m_iMatchMode = c.mode;
        for (int i = 0; i < c.points; ++i)
            mask.m_pts.push_back({6 * i, 0});
        const int beam = 30, line = 1 + c.points / 2, beam0 = beam - c.points / 2;
        for (int i = 0; i < c.lit; ++i)
            Light(img, line, beam0 + 6 * i);
        EXPECT_EQ(MatchPipeMaskAt(1, beam, mask, &img, kThreshold), c.match)
            << "mode " << c.mode << ", " << c.lit << " of " << c.points;
        EXPECT_EQ(mask.m_pts.size(), size_t(c.points));
    }
}

TEST(LumMask, FindRefusesWithoutChangingAnything)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    LightAll(img);
    const struct {
        const char* what;
        unsigned range;
        int beam;
        bool withTarget;
    } cases[] = {
        {"range 0", 0, 64, true},
        {"negative beam", 40, -1, true},
        {"beam past the ping", 40, 128, true},
        {"no target", 40, 64, false},
    };
    for (const auto& c : cases) {
        auto tgt = c.withTarget ? std::make_shared<CLumTgt>(7, 9) : std::shared_ptr<CLumTgt>();
        CLumMask mask;
        unsigned range = c.range;
        int beam = c.beam;
        EXPECT_FALSE(FindPipeMaskMatch(&img, mask, range, beam, kThreshold, tgt)) << c.what;
        EXPECT_EQ(range, c.range) << c.what;
        EXPECT_EQ(beam, c.beam) << c.what;
        if (tgt) {
            EXPECT_EQ(tgt->GetRMin(), 7u) << c.what;
            EXPECT_EQ(tgt->GetBMin(), 9u) << c.what;
        }
    }
    // A dark image holds no pipe.
    MakeImage(img, 400, 128);
    auto tgt = std::make_shared<CLumTgt>(7, 9);
    CLumMask mask;
    unsigned range = 40;
    int beam = 64;
    EXPECT_FALSE(FindPipeMaskMatch(&img, mask, range, beam, kThreshold, tgt));
    EXPECT_EQ(range, 40u);
    EXPECT_EQ(beam, 64);
    EXPECT_EQ(tgt->GetRMin(), 7u);
}

// From line 38 to 40 the pipe spans 16 to 17 beams (17 points), from 41 to 43 15 (15). Started a few cells off, the
// search settles on the pipe's top; the box runs from the top's line and beam half the mask's width on.
TEST(LumMask, APipeAFewCellsOffIsFoundAndPlacesTheTarget)
{
    const int apexLine = 40, apexBeam = 64;
    const struct {
        int dLine, dBeam;
        size_t points;
    } starts[] = {
        {0, 0, 17}, {-1, 2, 17}, {2, 3, 15}, {-2, -3, 17}, {3, -4, 15}, {0, 5, 17},
    };
    for (const auto& s : starts) {
        CTgtImg img;
        MakeImage(img, 400, 128);
        DrawPipe(img, apexLine, apexBeam, 8);
        auto tgt = std::make_shared<CLumTgt>();
        CLumMask mask;
        unsigned range = unsigned(apexLine + s.dLine);
        int beam = apexBeam + s.dBeam;
        SCOPED_TRACE(::testing::Message() << "started " << s.dLine << " lines, " << s.dBeam << " beams off");
        ASSERT_TRUE(FindPipeMaskMatch(&img, mask, range, beam, kThreshold, tgt));
        ASSERT_EQ(mask.m_pts.size(), s.points);
        const unsigned halfM = unsigned(s.points / 2);
        EXPECT_EQ(tgt->GetRMin(), unsigned(apexLine));
        EXPECT_EQ(tgt->GetRMax(), apexLine + halfM);
        EXPECT_EQ(tgt->GetBMin(), unsigned(apexBeam));
        EXPECT_EQ(tgt->GetBMax(), apexBeam + halfM);
        EXPECT_EQ(range, unsigned(apexLine));
        EXPECT_EQ(beam, int(apexBeam + halfM / 2));
    }
}

// A pipe whose far half lies past the last beam: the mask is built from the last two beams and the
// search reads nothing outside the image (the sanitizers watch), but half a pipe is not a match.
TEST(LumMask, APipeAtTheLastBeam)
{
    CTgtImg img;
    MakeImage(img, 400, 128);
    DrawPipe(img, 40, 127, 8);
    auto tgt = std::make_shared<CLumTgt>(7, 9);
    CLumMask mask;
    unsigned range = 40;
    int beam = 127;
    EXPECT_FALSE(FindPipeMaskMatch(&img, mask, range, beam, kThreshold, tgt));
    EXPECT_EQ(mask.m_pts.size(), 17u);
    EXPECT_EQ(range, 40u);
    EXPECT_EQ(beam, 127);
    EXPECT_FALSE(MatchPipeMaskAt(40, 127, mask, &img, kThreshold));
}

// An image whose header claims more lines than its buffer holds, lit everywhere, searched and matched at
// its corners and edges: nothing is read outside the buffer and every cell handed back lies inside it.
TEST(LumMask, EdgesAndAShortBufferStayInside)
{
    CTgtImg img;
    MakeImage(img, 60, 128);
    LightAll(img);
    img.m_nRngs = 400;
    const int lines[] = {1, 2, 30, 59, 60, 61, 399, 400};
    const int beams[] = {0, 1, 64, 126, 127};
    for (int line : lines)
        for (int b : beams) {
            CLumMask mask;
            MatchPipeMaskAt(line, b, mask, &img, kThreshold);
            auto tgt = std::make_shared<CLumTgt>(0, 0);
            unsigned range = unsigned(line);
            int beam = b;
            if (FindPipeMaskMatch(&img, mask, range, beam, kThreshold, tgt)) {
                EXPECT_LT(range, 60u) << line << ", " << b;
                EXPECT_GE(beam, 0);
                EXPECT_LT(beam, 128);
            }
        }
}

TEST(LumMDSonar, StartsEmptyAndOwnsItsImages)
{
    auto sonar = std::make_unique<CLumMDSonar>();
    EXPECT_EQ(sonar->m_nSettle, 0);
    EXPECT_EQ(sonar->m_nRngs, 0);
    EXPECT_EQ(sonar->m_nBrgs, 0);
    EXPECT_EQ(sonar->m_fSpdSnd, 0.0f);
    EXPECT_EQ(sonar->m_pAvgImg, nullptr);
    EXPECT_EQ(sonar->m_pFloodImg, nullptr);
    EXPECT_EQ(sonar->m_nLinkLife, 0);
    // The leak checker fails the run if either image outlives the record.
    sonar->m_pAvgImg = new CTgtImg;
    sonar->m_pAvgImg->Alloc(10, 10);
    sonar->m_pFloodImg = new CTgtImg;
    sonar->m_pFloodImg->Alloc(10, 10);
    sonar.reset();
}

namespace {

// A kit whose Tracker_Destroy counts its calls and keeps the handle it was given.
int g_destroyed = 0;
SBTrackerHandle g_destroyedHandle = nullptr;
void CountingDestroy(SBTrackerHandle tracker)
{
    ++g_destroyed;
    g_destroyedHandle = tracker;
}

struct CountingKit : ::testing::Test {
    CountingKit()
    {
        g_destroyed = 0;
        g_destroyedHandle = nullptr;
        kit.Tracker_Destroy = &CountingDestroy;
    }
    CRezIdorFunctions kit;
    int tracker = 0; // its address is the handle
};

} // namespace

TEST_F(CountingKit, ANewContextIsIdle)
{
    CLumMDTrackerContext ctx(kit);
    EXPECT_EQ(&ctx.Kit(), &kit);
    EXPECT_EQ(ctx.m_tracker, nullptr);
    EXPECT_EQ(ctx.m_frame, 1u);
    EXPECT_EQ(ctx.m_image, nullptr);
    EXPECT_FALSE(ctx.m_resultReady);
    EXPECT_EQ(ctx.m_result, 0);
    EXPECT_EQ(ctx.m_time, 0.0);
    EXPECT_EQ(ctx.m_rows, 0u);
    EXPECT_EQ(ctx.m_cols, 0u);
    EXPECT_EQ(ctx.m_minRange, 0.0f);
    EXPECT_EQ(ctx.m_maxBearing, 0.0f);
    EXPECT_FALSE(ctx.m_processEvent.IsSet());
    EXPECT_FALSE(ctx.m_stopEvent.IsSet());
    // Auto-reset: one wait takes the signal.
    ctx.m_processEvent.Set();
    EXPECT_TRUE(ctx.m_processEvent.Wait(0));
    EXPECT_FALSE(ctx.m_processEvent.Wait(0));
}

TEST_F(CountingKit, DestructionDestroysAHeldTrackerOnce)
{
    {
        CLumMDTrackerContext ctx(kit);
        ctx.m_tracker = &tracker;
        ctx.m_image = new uint16_t[64]; // freed with the context: the leak checker watches
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_destroyedHandle, &tracker);
}

TEST_F(CountingKit, DestructionWithoutATrackerCallsNothing)
{
    {
        CLumMDTrackerContext ctx(kit);
    }
    EXPECT_EQ(g_destroyed, 0);
    // A kit that lacks the entry point is never called through a null pointer.
    CRezIdorFunctions none;
    {
        CLumMDTrackerContext ctx(none);
        ctx.m_tracker = &tracker;
    }
    EXPECT_EQ(g_destroyed, 0);
}

TEST(ROVazuviz, RecordsStartWithTheKitsDefaults)
{
    const ROVazuvizParameters p;
    EXPECT_EQ(p.TargetHeight, 1.0f);
    EXPECT_EQ(p.MaxWidth, 2.0f);
    EXPECT_EQ(p.MaxWorkRange, 100.0f);
    EXPECT_EQ(p.MaxDetections, 5);
    EXPECT_EQ(p.Sensitivity, 50.0f);
    EXPECT_EQ(p.DetectionFrames, 2);
    EXPECT_EQ(p.MinBearing, -180.0f);
    EXPECT_EQ(p.MaxBearing, 180.0f);
    EXPECT_EQ(p.DetectProb, 0.1f);
    EXPECT_EQ(p.Reserved, 0);
    const SBDetection d;
    EXPECT_EQ(d.ID, 0u);
    EXPECT_EQ(d.Range, 0.0f);
    EXPECT_EQ(d.Height, 0.0f);
}
