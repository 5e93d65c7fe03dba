// The engine's per-image driver on a real sonar task fed generated images (settling, average and movement images, display, logger hand-over, status lines, damaged images) and its image geometry.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/math/ML.h"
#include "core/tests/ReportTap.h"
#include "data/TgtImg.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"

namespace {

using Rig = EngineRig;

std::vector<uint8_t> Cells(const CTgtImg& img)
{
    return {img.m_pData, img.m_pData + img.m_nDataSize};
}

std::vector<uint8_t> Texture(const CTgtImg& img)
{
    return {img.m_pTex, img.m_pTex + size_t(img.m_nBrgs) * img.m_nTexRows * 4};
}

// The texture the task's colours give cells of img's geometry, rendered as the engine renders.
std::vector<uint8_t> Rendered(CTskLumaro& task, const CTgtImg& geometry, const std::vector<uint8_t>& cells, int zMode)
{
    CTgtImg img(geometry);
    std::memcpy(img.m_pData, cells.data(), std::min<size_t>(cells.size(), img.m_nDataSize));
    img.CreateImg(task.m_colTbl, task.ImgQual, zMode, task.Z0, task.Z1, true);
    return Texture(img);
}

// The oracle of one image's step: the average takes the image with weight w in floats, floored; the
// movement is the image less the average times s, floored, never below 0.
void OracleStep(const std::vector<uint8_t>& img, std::vector<uint8_t>& avg, std::vector<uint8_t>& move, double w,
                double s)
{
    move.resize(img.size());
    for (size_t i = 0; i < img.size(); ++i) {
        avg[i] = uint8_t(std::floor(img[i] * w + avg[i] * (1.0 - w)));
        const double v = img[i] - avg[i] * s;
        move[i] = v < 0.0 ? 0 : uint8_t(std::floor(v));
    }
}

} // namespace

// ---- geometry ----

TEST(LumMDGeometry, CartesianToPolarPlacesPointsOnLinesAndBeams)
{
    CLumMD md;
    CTgtImg img;
    img.Alloc(1000, 64);
    CPing& ping = *img.Ping();
    ping.SosAtXd = 1500.0f;
    ping.ModFreq = 37500; // 1000 lines span 20 m
    // Bearings from +1.0 rad down to where (10, 10) lies, so that point is the last bearing exactly.
    const double last = std::atan2(10.0, 10.0) - ML::pi / 2.0;
    std::vector<double> table(64);
    for (int k = 0; k < 64; ++k)
        table[size_t(k)] = 1.0 + (last - 1.0) * k / 63.0;
    ping.SetBearingTable(table.data(), 64);
    ASSERT_DOUBLE_EQ(ping.GetImgRLM(1000), 20.0);

    struct Case {
        const char* what;
        double x, y;
        int line, beam; // expected; the caller starts from 7 and 9; beam -1: not checked here
        double range, bearing;
    };
    const Case cases[] = {
        {"straight ahead", 0.0, 10.0, 500, -1, 10.0, 0.0},
        {"the last bearing", 10.0, 10.0, 707, 63, std::sqrt(200.0), 45.0},
        {"the origin", 0.0, 0.0, 7, 9, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int line = 7, beam = 9;
        double range = 0.0, bearing = 0.0;
        md.CartesianToPolar(&img, c.x, c.y, &img, line, beam, range, bearing);
        EXPECT_EQ(line, c.line);
        if (c.beam >= 0) {
            EXPECT_EQ(beam, c.beam);
        }
        EXPECT_NEAR(range, c.range, 1e-9);
        EXPECT_NEAR(bearing, c.bearing, 1e-9);
    }
    // Straight ahead lies in the beam whose slice holds bearing 0.
    int line = 0, beam = -1;
    md.CartesianToPolar(&img, 0.0, 10.0, &img, line, beam);
    ASSERT_GE(beam, 0);
    EXPECT_GE(table[size_t(beam)], 0.0);
    EXPECT_LE(table[size_t(beam) + 1], 0.0);

    // (10, 0) is 90 degrees to the right, beyond the fan: the clamped form gives the edge beam.
    double range = 0.0, bearing = 0.0;
    line = beam = 0;
    md.CartesianToPolar(&img, 10.0, 0.0, &img, line, beam, range, bearing);
    EXPECT_NEAR(bearing, 90.0, 1e-9);
    unsigned l = 0, b = 0;
    md.CartesianToPolar(&img, 10.0, 0.0, l, b);
    EXPECT_EQ(l, 500u);
    EXPECT_EQ(b, 0u);
    md.CartesianToPolar(&img, -10.0, 1.0, l, b);
    EXPECT_EQ(l, 502u);
    EXPECT_EQ(b, 63u) << "far to the left: the last beam";
    md.CartesianToPolar(&img, 0.0, 30.0, l, b);
    EXPECT_EQ(l, 999u) << "past the last line: the last";

    // Fewer than two beams of bearings leave the beam as it was.
    ping.SetBearingTable(table.data(), 1);
    line = 0, beam = 9;
    md.CartesianToPolar(&img, 0.0, 10.0, &img, line, beam);
    EXPECT_EQ(beam, 9);
    CTgtImg::CleanupStatic();
}

TEST(LumMDGeometry, RangeOverlapCountsTheCellsAHalfMetrePerSecondCrosses)
{
    CTskLumaro task; // pipe tracking is a switch of the task's
    CLumMD md(&task);
    CTgtImg img;
    img.Alloc(400, 64);
    img.Ping()->SosAtXd = 1500.0f;
    img.Ping()->ModFreq = 60000; // 0.0125 m a line
    struct Case {
        const char* what;
        double prevTime, time;
        int pipe;
        int margin;
    };
    const double t0 = CSynthScene::kStartTime;
    const Case cases[] = {
        {"0.1 s", t0, t0 + 0.1, 0, 4},
        {"0.02 s", t0, t0 + 0.02, 0, 2},
        {"1 s", t0, t0 + 1.0, 0, 40},
        {"the first image takes 0.03 s", 0.0, t0, 0, 2},
        {"time going back", t0, t0 - 1.0, 0, 2},
        {"pipe tracking", t0, t0 + 1.0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_dTime_MD = c.prevTime;
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, c.pipe);
        img.m_tgtRec.m_tm = c.time;
        md.GetRangeOverlap(&img);
        EXPECT_EQ(md.m_iRangeOverlap, c.margin);
    }
    SetTrackingFlag(task, &TrackingFlags::pipeTracking, false);
    md.m_dTime_MD = t0;
    img.m_tgtRec.m_tm = t0 + 0.1;
    img.Ping()->SosAtXd = 0.0f; // no range scale
    md.GetRangeOverlap(&img);
    EXPECT_EQ(md.m_iRangeOverlap, 2);
    // A range scale and a step no head gives (sound at a tenth of a metre a second, an hour between
    // images) would count past any int: the margin ends at the image's 400 rows, and doubling it
    // for the tests that look twice as far stays in range whatever it was set to.
    img.Ping()->SosAtXd = 0.1f;
    img.m_tgtRec.m_tm = t0 + 3600.0;
    md.GetRangeOverlap(&img);
    EXPECT_EQ(md.m_iRangeOverlap, 400);
    EXPECT_EQ(md.DoubledRangeOverlap(), 800);
    md.m_iRangeOverlap = INT_MAX;
    EXPECT_EQ(md.DoubledRangeOverlap(), INT_MAX);
    CTgtImg::CleanupStatic();
}

TEST(LumMDGeometry, PipeTargetsOfOnePipeCollapseIntoTheFirstMatch)
{
    Rig rig;
    CTgtImg img = rig.Image(0);
    auto target = [](uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1) {
        auto t = std::make_shared<CLumTgt>(int(r0), int(b0));
        t->m_nRMin = r0, t->m_nRMax = r1, t->m_nBMin = b0, t->m_nBMax = b1, t->m_nBrgAtRMin = (b0 + b1) / 2;
        t->m_iLife = 3;
        return t;
    };
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "every cell lit" : "nothing lit");
        std::memset(img.m_pData, lit ? 255 : 0, img.m_nDataSize);
        CTskLumaro task; // pipe tracking is a switch of the task's
        CLumMD md(&task);
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, true);
        auto first = target(100, 104, 60, 66), same = target(110, 114, 70, 76), other = target(300, 304, 60, 66);
        md.m_tgtList = {first, same, other};
        md.CompareFloodFillToMask(&img, nullptr);
        EXPECT_EQ(same->m_iLife, 1) << "the same pipe goes whether or not the first matched";
        if (lit) {
            ASSERT_EQ(md.m_tgtList.size(), 2u);
            EXPECT_EQ(md.m_tgtList.front(), first);
            EXPECT_EQ(md.m_tgtList.back(), other);
            EXPECT_EQ(first->m_iLife, md.m_iPersistFrames);
            EXPECT_EQ(md.m_vLastPipePos.x, other->m_vCentre.x);
        } else {
            EXPECT_TRUE(md.m_tgtList.empty());
            EXPECT_EQ(first->m_iLife, 1);
            EXPECT_EQ(other->m_iLife, 1);
        }

        // The brightest movement cell becomes a pipe target where the mask matches; line 0 is none.
        md.m_tgtList.clear();
        md.CheckFirstMaxIntMaskMatch(&img, nullptr, 0, 60);
        md.CheckFirstMaxIntMaskMatch(&img, nullptr, 100, int(img.Ping()->NumBeams));
        EXPECT_TRUE(md.m_tgtList.empty());
        md.CheckFirstMaxIntMaskMatch(&img, nullptr, 100, 60);
        ASSERT_EQ(md.m_tgtList.size(), lit ? 1u : 0u);
        if (lit) {
            const CLumTgt& pipe = *md.m_tgtList.front();
            EXPECT_EQ(pipe.m_iLife, md.m_iPersistFrames);
            EXPECT_EQ(pipe.m_dFirstTime, img.m_tgtRec.m_tm);
            EXPECT_EQ(pipe.m_nSonar, 1u);
        }
    }
}

// ---- the per-image driver ----

TEST(LumMDDigitise, SettleCountIsTheImagesAStepNeedsToDecayBelowTheThreshold)
{
    EngineDataDir dir;
    CLumMD md;
    struct Case {
        unsigned char thresh;
        double speed;
        int count;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{13, 0.1, 29},  {13, 1.0, 1},   {0, 0.1, 100},   {13, 0.0, 100},
                          {13, nan, 100}, {13, 1.5, 100}, {13, -0.1, 100}, {13, 0.001, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.thresh) << " " << c.speed);
        md.MD_DetThresh = c.thresh;
        md.MD_AvgSpd = c.speed;
        md.StartSettle(&md.m_sonars[0], "test");
        EXPECT_EQ(md.m_sonars[0].m_nSettle, c.count);
    }
}

TEST(LumMDDigitise, AChangeOfGeometryOrSoundSpeedBeyondFiveSettles)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMDSonar& sonar = rig.md->m_sonars[0];
    CTgtImg first = rig.Image(0);
    rig.Feed(first);
    // The first image after construction rebuilds the average and settles; the sonar's record takes its
    // geometry without any change being seen.
    EXPECT_EQ(sonar.m_nRngs, int(first.m_nRngs));
    EXPECT_EQ(sonar.m_nBrgs, int(first.m_nBrgs));
    EXPECT_EQ(sonar.m_fSpdSnd, float(first.m_tgtRec.m_sos));
    EXPECT_EQ(sonar.m_nSettle, 28);
    EXPECT_EQ(rig.md->m_dAvgStart, first.m_tgtRec.m_tm);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_DATA), 0);
    CTgtImg second = rig.Image(1);
    rig.Feed(second);
    EXPECT_EQ(sonar.m_nSettle, 27) << "the second image is no change";

    struct Step {
        const char* what;
        int lines;    // change of lines from the image before
        double sos;   // change of sound speed
        int settle;   // after the image
        int pipeData; // 11101 broadcasts so far
    };
    const Step steps[] = {
        {"5 lines fewer", -5, 0.0, 26, 0},
        {"6 lines more", 6, 0.0, 28, 1},
        {"the lists cleared by the range change settle again", 0, 0.0, 28, 1},
        {"5 m/s", 0, 5.0, 27, 1},
        {"5.5 m/s more", 0, 5.5, 28, 1},
    };
    int lines = int(first.m_nRngs);
    double sos = first.m_tgtRec.m_sos;
    int frame = 2;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        lines += s.lines;
        sos += s.sos;
        CTgtImg img = rig.Image(frame++);
        img.Alloc(unsigned(lines), img.m_nBrgs);
        img.m_tgtRec.m_sos = sos;
        rig.Feed(img);
        EXPECT_EQ(sonar.m_nSettle, s.settle);
        EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_DATA), s.pipeData);
        EXPECT_EQ(sonar.m_nRngs, lines);
    }
    const auto range = rig.rec.Last(ORUMSG_PIPE_DATA);
    ASSERT_TRUE(range.has_value());
    ASSERT_EQ(range->values.size(), 1u);
    EXPECT_EQ(range->values[0], double(first.Ping()->EndRngM));

    // After ResetMDCounts the record knows no geometry: a new one is only recorded, no change is seen.
    rig.md->ResetMDCounts();
    CTgtImg other = rig.Image(frame++);
    other.Alloc(unsigned(lines + 40), other.m_nBrgs);
    rig.Feed(other);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_DATA), 1);
    EXPECT_EQ(sonar.m_nRngs, lines + 40);

    // Detection off releases the average, so switching it on starts a new one.
    ASSERT_NE(sonar.m_pAvgImg, nullptr);
    rig.md->MD_Enable = 0;
    CTgtImg off = rig.Image(frame++);
    rig.Feed(off);
    EXPECT_EQ(sonar.m_pAvgImg, nullptr);
    EXPECT_EQ(sonar.m_pFloodImg, nullptr);
}

// The average and movement images, and what each MD_ShowImg puts into the task's display.
TEST(LumMDDigitise, AverageAndMovementFollowTheFloatAndFloorOracleAndShowAsChosen)
{
    for (const int show : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "MD_ShowImg " << show);
        Rig rig;
        ASSERT_NE(rig.md, nullptr);
        rig.md->MD_ShowImg = show;
        std::vector<uint8_t> avg, move;
        for (int frame = 0; frame < 6; ++frame) {
            CTgtImg img = rig.Image(frame);
            const std::vector<uint8_t> cells = Cells(img);
            const CTgtImg* held = rig.md->m_sonars[0].m_pAvgImg;
            // A rebuilt average starts from the image itself.
            if (!held || rig.md->m_sonars[0].m_bListsCleared)
                avg = cells;
            else
                avg = Cells(*held);
            OracleStep(cells, avg, move, rig.md->MD_AvgSpd, rig.md->MD_AvgSub);
            rig.Feed(img);
            ASSERT_NE(rig.md->m_sonars[0].m_pAvgImg, nullptr);
            ASSERT_EQ(Cells(*rig.md->m_sonars[0].m_pAvgImg), avg) << "frame " << frame;

            const std::vector<uint8_t> shown = Texture(*rig.Display());
            const std::vector<uint8_t> expected = show == 1   ? Rendered(rig.task, img, avg, 0)
                                                  : show == 2 ? Rendered(rig.task, img, move, 0)
                                                              : Rendered(rig.task, img, cells, rig.task.ZPal);
            EXPECT_EQ(shown, expected) << "frame " << frame;
        }
    }
}

TEST(LumMDDigitise, StatusLinesTimeTheRenderingAndTheImage)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    rig.md->MD_ShowImg = 2;
    TestReport::ReportTap tap;
    for (int frame = 0; frame < 2; ++frame) {
        CTgtImg img = rig.Image(frame);
        rig.Feed(img);
    }
    const auto whole = tap.Statuses(Kel4Status::kMDDigitise);
    const auto render = tap.Statuses(Kel4Status::kMDCreateImg);
    ASSERT_EQ(whole.size(), 2u);
    ASSERT_EQ(render.size(), 2u);
    EXPECT_EQ(whole[0].text.rfind("LumMD: Digitise ", 0), 0u) << whole[0].text;
    EXPECT_EQ(render[0].text.rfind("LumMD: CreateImg(movement) ", 0), 0u) << render[0].text;
    EXPECT_EQ(whole[0].state, StatusState::kVerbose);
}

// Cells of b where a lies below the detection threshold are cleared; the rest, and cells past a's, stay.
TEST(LumMDDigitise, PtsImgKeepsOnlyWhatLiesAtOrAboveTheThreshold)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    rig.md->MD_DetThresh = 13;
    CTgtImg a, b;
    a.Alloc(2, 3);
    b.Alloc(2, 4);
    const uint8_t levels[] = {0, 12, 13, 14, 255, 1};
    std::copy(std::begin(levels), std::end(levels), a.m_pData);
    std::fill(b.m_pData, b.m_pData + b.m_nDataSize, 7);
    rig.md->PtsImg(&a, &b);
    EXPECT_EQ(std::vector<uint8_t>(b.m_pData, b.m_pData + 8), (std::vector<uint8_t>{0, 0, 7, 7, 7, 0, 7, 7}));
    rig.md->PtsImg(&a, nullptr); // nothing to clear: no fault
}

// The overlay's texels with any colour go over the picture, opaque; black ones leave it, whatever their alpha.
// Compared with the texel-by-texel rule on shapes around the eight texels looked at together, on overlays from
// empty to full, and on a picture larger or smaller than the overlay.
TEST(LumMDDigitise, BlendPutsEveryColouredOverlayTexelOverThePicture)
{
    const auto reference = [](std::vector<uint8_t> d, const std::vector<uint8_t>& s, size_t texels) {
        for (size_t i = 0; i < texels; ++i) {
            const uint8_t* t = &s[4 * i];
            if (t[0] | t[1] | t[2])
                d[4 * i] = t[0], d[4 * i + 1] = t[1], d[4 * i + 2] = t[2], d[4 * i + 3] = 0xff;
        }
        return d;
    };
    struct Case {
        const char* what;
        uint32_t beams, rows, pictureRows;
        int everyNth; // 1 in this many overlay texels coloured; 0 none
    };
    const Case cases[] = {
        {"one texel", 1, 1, 1, 1},
        {"seven texels", 7, 1, 1, 1},
        {"eight texels", 8, 1, 1, 2},
        {"nine texels", 9, 1, 1, 1},
        {"an empty overlay", 64, 5, 5, 0},
        {"a sparse overlay", 64, 7, 7, 37},
        {"a full overlay", 64, 3, 3, 1},
        {"an odd shape", 13, 11, 11, 5},
        {"a picture longer than the overlay", 16, 3, 5, 3},
        {"a picture shorter than the overlay", 16, 5, 2, 3},
    };
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
    for (const Case& c : cases) {
        CTgtImg picture, overlay;
        picture.Alloc(c.pictureRows, c.beams);
        picture.SetImgSize(c.pictureRows);
        overlay.Alloc(c.rows, c.beams);
        overlay.SetImgSize(c.rows);
        ASSERT_TRUE(picture.m_pTex && overlay.m_pTex) << c.what;
        const size_t pictureBytes = size_t(c.beams) * c.pictureRows * 4, overlayBytes = size_t(c.beams) * c.rows * 4;
        for (size_t i = 0; i < pictureBytes; ++i)
            picture.m_pTex[i] = next();
        for (size_t i = 0; i < overlayBytes; i += 4) {
            const bool coloured = c.everyNth && (i / 4) % size_t(c.everyNth) == 0;
            // Black texels carry an alpha of their own, which must not reach the picture.
            const uint8_t channel = coloured ? uint8_t(1u << (i / 4 % 3)) : 0;
            overlay.m_pTex[i] = (i / 4) % 3 == 0 ? channel : 0;
            overlay.m_pTex[i + 1] = (i / 4) % 3 == 1 ? channel : 0;
            overlay.m_pTex[i + 2] = (i / 4) % 3 == 2 ? channel : 0;
            overlay.m_pTex[i + 3] = next();
        }
        const std::vector<uint8_t> before(picture.m_pTex, picture.m_pTex + pictureBytes);
        const std::vector<uint8_t> over(overlay.m_pTex, overlay.m_pTex + overlayBytes);
        picture.m_bTexDirty = 0;
        rig.md->BlendImg(&picture, &overlay);
        const size_t texels = size_t(c.beams) * std::min(c.rows, c.pictureRows);
        EXPECT_EQ(std::vector<uint8_t>(picture.m_pTex, picture.m_pTex + pictureBytes), reference(before, over, texels))
            << c.what;
        EXPECT_EQ(std::vector<uint8_t>(overlay.m_pTex, overlay.m_pTex + overlayBytes), over) << c.what;
        EXPECT_EQ(picture.m_bTexDirty, 1u) << c.what;
    }
}

TEST(LumMDDigitise, PipeTimeAndPipeLossFollowTheModes)
{
    struct Case {
        const char* what;
        uint8_t shark;
        int pipe;
        int times, losses;
    };
    const Case cases[] = {
        {"imaging", 0, 0, 3, 0},
        {"Pelagrix: no pipe time", 1, 0, 0, 0},
        {"pipe tracking with an empty list: a loss every image", 0, 1, 3, 3},
    };
    // A still scene: nothing moves, so pipe tracking's list stays empty.
    CSynthScene::Options still;
    still.noise = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(CSynthScene(Rig::kSeed, still, {SynthSonar{}}));
        ASSERT_NE(rig.md, nullptr);
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, c.shark);
        SetTrackingFlag(*rig.md->m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        for (int frame = 0; frame < 3; ++frame) {
            CTgtImg img = rig.Image(frame);
            rig.Feed(img);
        }
        EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_TIME), c.times);
        EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_LOST), c.losses);
        if (c.times) {
            const auto time = rig.rec.Last(ORUMSG_PIPE_TIME);
            ASSERT_TRUE(time && time->values.size() == 1);
            EXPECT_EQ(time->values[0], rig.synth.Time(2));
        }
    }
}

// A recording file around a notable event goes to the logger once; while the logger has not answered
// the next name waits, and a stray answer changes nothing.
TEST(LumMDDigitise, LogFilesGoToTheLoggerOneAtATime)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    std::string link = "rec_A.lum";
    rig.task.m_link = &link;
    int frame = 0;
    auto feed = [&] {
        CTgtImg img = rig.Image(frame++);
        rig.Feed(img);
    };
    feed();
    EXPECT_EQ(rig.md->m_sCurLogFile, "rec_A.lum");
    EXPECT_EQ(rig.rec.Count(ORUMSG_LOG_ADD_FILE), 0) << "no event asked for it";

    rig.md->m_bKeepNextFile = 1;
    link = "rec_B.lum";
    feed();
    feed();
    EXPECT_EQ(rig.rec.KeptFiles(), std::vector<std::string>{"rec_B.lum"});
    EXPECT_EQ(rig.rec.Count(ORUMSG_LOG_ADD_FILE), 1) << "once per new file";
    EXPECT_TRUE(rig.md->m_bCurFileKept);

    // The logger holds its answer back: the next name waits for it.
    rig.rec.AnswerLogFiles(false);
    rig.md->m_bKeepPrevFile = rig.md->m_bKeepNextFile = 1;
    link = "rec_C.lum";
    feed();
    EXPECT_EQ(rig.rec.Count(ORUMSG_LOG_ADD_FILE), 2) << "the previous file went";
    EXPECT_EQ(rig.md->m_bKeepNextFile, 1) << "the new one waits";
    rig.md->m_bKeepCurFile = 1;
    rig.md->m_bCurFileKept = 0;
    feed();
    EXPECT_EQ(rig.rec.Count(ORUMSG_LOG_ADD_FILE), 2);
    CInfoRecorder::SendLogFiles();
    rig.rec.AnswerLogFiles(true);
    feed();
    EXPECT_EQ(rig.rec.KeptFiles(), (std::vector<std::string>{"rec_B.lum", "rec_A.lum", "rec_C.lum"}));
    // Stray answers while nothing is outstanding.
    CInfoRecorder::SendLogFiles();
    CInfoRecorder::SendLogFiles();
    EXPECT_FALSE(rig.md->m_logFilePending);
    rig.task.m_link = nullptr;
}

TEST(LumMDDigitise, DataFoldersComeFromTheirInfoMessages)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    std::string first = "/data/one/", second = "/data/two/";
    COruWnd::InfoMsg(ORUMSG_DATA_DIR, &first);
    COruWnd::InfoMsg(ORUMSG_DATA_DIR2, &second);
    EXPECT_EQ(rig.md->m_sLogTo_loc0_MD, first);
    EXPECT_EQ(rig.md->m_sLogTo_loc1_MD, second);
    rig.md->m_bSending = 1;
    std::string ignored = "/elsewhere/";
    COruWnd::InfoMsg(ORUMSG_DATA_DIR, &ignored);
    EXPECT_EQ(rig.md->m_sLogTo_loc0_MD, first) << "its own broadcasts hear nothing";
    rig.md->m_bSending = 0;
}

// Images a damaged or foreign file may hold go through without touching memory they do not own.
TEST(LumMDDigitise, DamagedImagesAreSkippedOrWorkedWithinTheirBuffers)
{
    Rig rig(2);
    ASSERT_NE(rig.md, nullptr);
    rig.md->MD_ShowImg = 2;
    rig.md->SB_Enabled = 1;
    struct Case {
        const char* what;
        void (*damage)(CTgtImg&);
        bool worked; // reaches the sonar's record
    };
    const Case cases[] = {
        {"sonar 0", [](CTgtImg& i) { i.m_tgtRec.m_ping.PingID = 0; }, false},
        {"sonar 5", [](CTgtImg& i) { i.m_tgtRec.m_ping.PingID = 5; }, false},
        {"sonar 99", [](CTgtImg& i) { i.m_tgtRec.m_ping.PingID = 99; }, false},
        {"sonar 3 of a two-sonar task", [](CTgtImg& i) { i.m_tgtRec.m_ping.PingID = 3; }, false},
        {"lines past the buffer", [](CTgtImg& i) { i.m_nRngs *= 4; }, true},
        {"beams past the buffer", [](CTgtImg& i) { i.m_nBrgs += 7; }, true},
        {"no cells", [](CTgtImg& i) { i.Alloc(0, 0); }, true},
        {"no bearings", [](CTgtImg& i) { i.m_tgtRec.m_ping.SetBearingTable(static_cast<const double*>(nullptr), 0); },
         true},
        {"more beams than the ping", [](CTgtImg& i) { i.Alloc(i.m_nRngs, unsigned(i.Ping()->NumBeams) + 40); }, true},
    };
    int frame = 0;
    // The sonars' displays exist, as they do once images arrive.
    rig.synth.Feed(rig.task, frame++);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTgtImg img = rig.Image(frame++);
        c.damage(img);
        rig.md->m_sonars[0].m_fSpdSnd = 0.0f;
        rig.md->Digitise(&img);
        EXPECT_EQ(rig.md->m_sonars[0].m_fSpdSnd != 0.0f, c.worked);
        EXPECT_EQ(rig.md->m_pCurImg, nullptr);
        unsigned l = 0, b = 0;
        rig.md->CartesianToPolar(&img, 1.0, 5.0, l, b);
        if (img.m_nRngs) {
            EXPECT_LT(l, img.m_nRngs);
        }
    }
    // Good images still work afterwards.
    rig.synth.Feed(rig.task, frame);
    EXPECT_NE(rig.md->m_sonars[1].m_pAvgImg, nullptr);
}

// The gate's corners as bearing and range.
TEST(LumMDGeometry, GateCornersAsBearingAndRange)
{
    Rig rig;
    ASSERT_NE(rig.md, nullptr);
    CTgtImg img = rig.Image(0);
    rig.task.m_vGate[0] = CV3(-1.0, 1.0, 0.0); // near-left
    rig.task.m_vGate[1] = CV3(1.0, 3.0, 0.0);  // far-right
    rig.task.m_vGate[2] = CV3(1.0, 1.0, 0.0);  // near-right
    rig.task.m_vGate[3] = CV3(-1.0, 3.0, 0.0); // far-left
    CV3 nl, nr, fl, fr(0.0, 0.0, 7.0);
    rig.md->GetExclZoneRngMBrgD(&img, nl, nr, fl, fr);
    EXPECT_NEAR(nl.x, -45.0, 1e-9);
    EXPECT_NEAR(nl.y, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(nr.x, 45.0, 1e-9);
    EXPECT_NEAR(fl.x, -std::atan2(1.0, 3.0) * 180.0 / ML::pi, 1e-9);
    EXPECT_NEAR(fr.y, std::sqrt(10.0), 1e-9);
    EXPECT_EQ(fr.z, 7.0) << "z stays";
}

// Two sonars of their own geometry interleave their images: each keeps its own record, average and
// range lines, so neither sees the other's images as a change.
TEST(LumMDDigitise, EachSonarKeepsItsOwnRecordAcrossInterleavedImages)
{
    std::vector<SynthSonar> sonars(2);
    sonars[1].lines = 300;
    sonars[1].beams = 96;
    sonars[1].rangeM = 14.0;
    sonars[1].soundSpeed = 1480.0f;
    Rig rig(CSynthScene::Busy(Rig::kSeed, {}, sonars));
    CLumMD* md = rig.md;
    ASSERT_NE(md, nullptr);
    for (int frame = 0; frame < 4; ++frame)
        rig.Feed(frame);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(testing::Message() << "sonar " << k);
        const CLumMDSonar& s = md->m_sonars[k - 1];
        EXPECT_EQ(s.m_nRngs, sonars[size_t(k - 1)].lines);
        EXPECT_EQ(s.m_nBrgs, sonars[size_t(k - 1)].beams);
        EXPECT_EQ(s.m_fSpdSnd, sonars[size_t(k - 1)].soundSpeed);
        ASSERT_NE(s.m_pAvgImg, nullptr);
        EXPECT_EQ(s.m_pAvgImg->m_nRngs, unsigned(sonars[size_t(k - 1)].lines));
        EXPECT_EQ(md->m_nLastRngs[k - 1], sonars[size_t(k - 1)].lines);
    }
    // Only the settling that followed construction, which cleared the lists under both sonars: each settles
    // once, counted down by its own images.
    EXPECT_EQ(md->m_sonars[0].m_nSettle, 29 - 4);
    EXPECT_EQ(md->m_sonars[1].m_nSettle, 29 - 4) << "the second sonar's average was rebuilt too";
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_DATA), 0);
    EXPECT_EQ(md->m_sonars[2].m_pAvgImg, nullptr);
}

// A still seabed with nothing on it, imaged as the demo's heads image it (its bright first return off the
// bottom at 2 m, its speckle and noise floor): once the average has settled no target is found anywhere and
// no alarm is raised, near the head or far from it.
TEST(LumMDDigitise, AStillSeabedWithoutObjectsShowsNoTarget)
{
    SynthSonar demo;
    demo.lines = 1450;
    demo.beams = 256;
    demo.rangeM = 12.0;
    Rig rig(CSynthScene(Rig::kSeed, {}, {demo}));
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    md.MD_TrackingMode = CLumMD::kMovementDetection;
    md.OnTrackingModeChange();
    ASSERT_EQ(md.MD_Enable, 1);
    constexpr int kSettled = 50, kFrames = 150;
    int found = 0, alarms = 0;
    double nearest = std::numeric_limits<double>::max();
    for (int frame = 0; frame < kFrames; ++frame) {
        rig.Feed(frame);
        if (frame < kSettled)
            continue;
        found += int(md.m_tgtList.size());
        for (const CLumTgtPtr& t : md.m_tgtList)
            nearest = std::min(nearest, std::hypot(t->m_vCentre.x, t->m_vCentre.y));
        alarms += !rig.task.m_sAlarmText.empty();
    }
    EXPECT_EQ(found, 0) << "targets on a bare bed, the nearest at " << nearest << " m";
    EXPECT_EQ(alarms, 0);
}
