// Tests of segmentation and target identity: seeds, region growing and its validity tests on small images drawn cell by cell, regions checked against OpenCV's connected components, ids of local time and the continuation of old targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data/Ping.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"

#ifdef LUMARO_TEST_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A movement image of lines by beams cells, all zero, and its flood image. Lines lie 0.05 m apart; the
// bearings run evenly from +0.5 rad at beam 0 to -0.5 rad at the last.
struct Cells {
    Cells(int lines, int beams, uint8_t sonar = 1)
    {
        mv.Alloc(unsigned(lines), unsigned(beams));
        mv.ClearData();
        CPing& p = *mv.Ping();
        p.SosAtXd = 1500.0f;
        p.ModFreq = 15000;
        std::vector<double> table(static_cast<size_t>(beams));
        for (int k = 0; k < beams; ++k)
            table[size_t(k)] = 0.5 - 1.0 * k / std::max(1, beams - 1);
        p.SetBearingTable(table.data(), beams);
        p.PingID = sonar;
        mv.m_tgtRec.m_tm = CSynthScene::kStartTime;
        fl.Alloc(unsigned(lines), unsigned(beams));
        fl.ClearData();
    }
    ~Cells() { CTgtImg::CleanupStatic(); }
    uint8_t& At(int line, int beam) { return mv.m_pData[size_t(line) * mv.m_nBrgs + size_t(beam)]; }
    uint8_t Taken(int line, int beam) const { return fl.m_pData[size_t(line) * fl.m_nBrgs + size_t(beam)]; }
    // Rows of values from (line, beam) on.
    void Draw(int line, int beam, const std::vector<std::vector<int>>& rows)
    {
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t b = 0; b < rows[r].size(); ++b)
                At(line + int(r), beam + int(b)) = uint8_t(rows[r][b]);
    }
    void Fill(int value) { std::fill(mv.m_pData, mv.m_pData + mv.m_nDataSize, uint8_t(value)); }

    CTgtImg mv, fl;
};

// An echo every test accepts: its peak stands on bright neighbours, four runs grow from the seed run and
// it holds nine bright and sixteen medium cells.
const std::vector<std::vector<int>> kEcho = {
    {80, 80, 80, 80, 80},    {80, 150, 150, 150, 80}, {80, 150, 200, 150, 80},
    {80, 150, 150, 150, 80}, {80, 80, 80, 80, 80},
};
// The same spread with a peak whose 4-neighbours are not above half of it.
const std::vector<std::vector<int>> kLonePeak = {
    {80, 80, 80, 80, 80}, {80, 150, 80, 150, 80}, {80, 80, 200, 80, 80}, {80, 150, 80, 150, 80}, {80, 80, 80, 80, 80},
};

// The sonar time (s since 1980) of a local clock time on 1 June 2026 in the pinned zone.
double SonarTimeOfLocal(int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return double(std::mktime(&t)) - 315532800.0;
}

CLumTgtPtr OldTarget(uint32_t id, int rMin, int rMax, int bMin, int bMax, uint32_t sonar = 1)
{
    auto t = std::make_shared<CLumTgt>(rMin, bMin);
    t->m_nRMax = uint32_t(rMax);
    t->m_nBMax = uint32_t(bMax);
    t->m_nID = id;
    t->m_nSonar = sonar;
    t->m_iLife = 3;
    return t;
}

} // namespace

// ---- scans and seeds ----

TEST(LumMDSegment, ScanSeedsOnlyWhatTheThresholdsAndRangeWindowAllow)
{
    struct Case {
        const char* what;
        std::function<void(CLumMD&, Cells&)> setUp;
        size_t targets;
    };
    // The echo's peak lies on line 12: with the seed threshold at 200 it is the only seed.
    const auto peakOnly = [](CLumMD& md, Cells& c) {
        c.Draw(10, 8, kEcho);
        md.MD_DetThresh = 200;
    };
    const Case cases[] = {
        {"nothing at the seed threshold", [](CLumMD&, Cells& c) { c.Fill(12); }, 0},
        {"an echo", [](CLumMD&, Cells& c) { c.Draw(10, 8, kEcho); }, 1},
        {"two echoes", [](CLumMD&, Cells& c) { c.Draw(10, 8, kEcho), c.Draw(25, 20, kEcho); }, 2},
        {"a peak without bright neighbours", [](CLumMD&, Cells& c) { c.Draw(10, 8, kLonePeak); }, 0},
        {"the same, larger than MD_TgtSzMax0 both ways",
         [](CLumMD& md, Cells& c) { c.Draw(10, 8, kLonePeak), md.MD_TgtSzMax0 = 0.05; }, 1},
        {"the seed at exactly MD_TgtRngMin0",
         [&](CLumMD& md, Cells& c) { peakOnly(md, c), md.MD_TgtRngMin0 = c.mv.Ping()->GetImgRLM(12); }, 0},
        {"the seed just beyond MD_TgtRngMin0",
         [&](CLumMD& md, Cells& c) { peakOnly(md, c), md.MD_TgtRngMin0 = c.mv.Ping()->GetImgRLM(12) - 1e-9; }, 1},
        {"the seed at exactly MD_TgtRngMax1",
         [&](CLumMD& md, Cells& c) { peakOnly(md, c), md.MD_TgtRngMax1 = c.mv.Ping()->GetImgRLM(12); }, 0},
        {"the seed just inside MD_TgtRngMax1",
         [&](CLumMD& md, Cells& c) { peakOnly(md, c), md.MD_TgtRngMax1 = c.mv.Ping()->GetImgRLM(12) + 1e-9; }, 1},
        {"seeds on the last line only",
         [](CLumMD&, Cells& c) {
             c.Draw(39, 8, {{200, 200, 200}});
         },
         0},
        {"an echo touching beam 0 and the last beam",
         [](CLumMD&, Cells& c) { c.Draw(10, 0, kEcho), c.Draw(20, 27, kEcho); }, 2},
        {"a ping without bearings", [](CLumMD&, Cells& c) { c.Draw(10, 8, kEcho), c.mv.Ping()->NumBeams = 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLumMD md;
        Cells cells(40, 32);
        // Another sonar's target: never continued, and it must stay where it is.
        const CLumTgtPtr sentinel = OldTarget(7, 10, 14, 8, 12, 2);
        md.m_tgtList.push_back(sentinel);
        c.setUp(md, cells);
        md.FloodFillImage(&cells.mv, &cells.fl);
        cells.mv.Ping()->NumBeams = 32; // the record's own count again
        ASSERT_EQ(md.m_tgtList.size(), 1 + c.targets);
        EXPECT_EQ(md.m_tgtList.front(), sentinel);
        for (const CLumTgtPtr& t : md.m_tgtList) {
            if (t == sentinel)
                continue;
            EXPECT_EQ(t->m_nSonar, 1u);
            EXPECT_EQ(t->m_dFirstTime, CSynthScene::kStartTime);
            EXPECT_EQ(t->m_nBLast, 31u);
            EXPECT_EQ(t->m_iLife, md.m_iPersistFrames);
            EXPECT_EQ(t->GetRMax() - t->GetRMin(), 4u);
            EXPECT_EQ(t->GetBMax() - t->GetBMin(), 4u);
            EXPECT_NE(t->m_nID, 0u);
        }
    }
}

TEST(LumMDSegment, EchoTargetCarriesItsRegion)
{
    CLumMD md;
    Cells cells(40, 32);
    cells.Draw(10, 8, kEcho);
    md.FloodFillImage(&cells.mv, &cells.fl);
    ASSERT_EQ(md.m_tgtList.size(), 1u);
    const CLumTgt& t = *md.m_tgtList.front();
    EXPECT_EQ(t.GetRMin(), 10u);
    EXPECT_EQ(t.GetRMax(), 14u);
    EXPECT_EQ(t.GetBMin(), 8u);
    EXPECT_EQ(t.GetBMax(), 12u);
    EXPECT_EQ(t.m_nBrgAtRMin, 8u);
    const CFloodFillData& d = t.m_flood;
    EXPECT_EQ(d.maxInt, 200u);
    EXPECT_EQ(d.maxIntR, 12u);
    EXPECT_EQ(d.maxIntB, 10u);
    EXPECT_EQ(d.nHigh, 9u);
    EXPECT_EQ(d.nMed, 16u);
    EXPECT_EQ(d.nSpans, 4u);
    EXPECT_EQ(d.firstR, 10u);
    EXPECT_EQ(d.firstB, 8u);
    EXPECT_EQ(d.firstInt, 80u);
    EXPECT_TRUE(d.nhoodValid);
    EXPECT_EQ(t.m_nBright, 25u);
    for (int line = 10; line < 15; ++line)
        for (int beam = 8; beam < 13; ++beam)
            EXPECT_EQ(cells.Taken(line, beam), 255);
    EXPECT_EQ(cells.Taken(9, 8), 0);

    // A seed in the region taken gives nothing: every region is found once.
    EXPECT_EQ(md.Flood(&cells.mv, &cells.fl, 12, 10, {0, 40, 0, 32}, true), nullptr);
    // Seeds off the image give nothing.
    for (const auto& seed : {std::pair{-1, 3}, {40, 0}, {3, 32}, {3, -1}})
        EXPECT_EQ(md.Flood(&cells.mv, &cells.fl, seed.first, seed.second, {0, 40, 0, 32}, true), nullptr);
}

// Every target gets a record of its own, measured only while the classifier files are on; a region refused before
// it (the lone peak) leaves nothing in the next one's.
TEST(LumMDSegment, BiometricRecordOnlyWhileClassifierFilesAreOn)
{
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        CLumMD md;
        md.MD_EnableCSVFiles = on;
        Cells cells(40, 32);
        cells.Draw(2, 2, kLonePeak);
        cells.Draw(10, 8, kEcho);
        cells.Draw(25, 20, kEcho);
        md.FloodFillImage(&cells.mv, &cells.fl);
        ASSERT_EQ(md.m_tgtList.size(), 2u);
        const auto& first = md.m_tgtList.front()->m_flood.pBio;
        const auto& second = md.m_tgtList.back()->m_flood.pBio;
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        for (const auto& bio : {first, second}) {
            EXPECT_EQ(bio->area, on ? 25.0 : 0.0);
            EXPECT_EQ(bio->pixmax, on ? 200 : 0);
            EXPECT_EQ(bio->pixmin, on ? 80 : 255);
        }
    }
}

TEST(LumMDSegment, ScanOnTheTaskFollowsTheExclusionZoneAndTheSonarGeneration)
{
    EngineRig rig(CSynthScene(1, {}, {SynthSonar{}}));
    ASSERT_TRUE(rig.md);
    CLumMD& md = *rig.md;
    struct Case {
        const char* what;
        int tidora, zoneDrawn, mk2;
        size_t targets;
        uint32_t lastBeam;
    };
    // The zone's reference point lies 200 m ahead: every seed is beyond MD_TgtRngMax1 from it.
    const Case cases[] = {
        {"plain", 0, 0, 0, 1, 31},
        {"second generation sonar seen", 0, 0, 1, 1, 511},
        {"Tidora mode, zone not drawn", 1, 0, 0, 1, 31},
        {"Tidora mode, zone drawn", 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md.m_tgtList.clear();
        md.m_bTidoraMode = uint8_t(c.tidora);
        rig.task.m_bUseExclZone = c.zoneDrawn;
        rig.task.LumModels = c.mk2 ? CTask::LUM_MODELS_MK2 : 0;
        md.m_vEZCentre = CV3(0.0, 200.0, 0.0);
        Cells cells(40, 32);
        cells.Draw(10, 8, kEcho);
        md.FloodFillImage(&cells.mv, &cells.fl);
        ASSERT_EQ(md.m_tgtList.size(), c.targets);
        if (c.targets) {
            EXPECT_EQ(md.m_tgtList.front()->m_nBLast, c.lastBeam);
        }
    }
    // With the reference point at the sonar the zone's range is the cell's distance from it.
    md.m_tgtList.clear();
    md.m_vEZCentre = CV3();
    Cells cells(40, 32);
    cells.Draw(10, 8, kEcho);
    md.FloodFillImage(&cells.mv, &cells.fl);
    EXPECT_EQ(md.m_tgtList.size(), 1u);
    md.m_bTidoraMode = 0;
    rig.task.m_bUseExclZone = 0;
    rig.task.LumModels = 0;
}

TEST(LumMDSegment, PipeScanReportsTheLastOfEqualPeaksAndSkipsTheShapeTests)
{
    CTskLumaro task; // pipe tracking is a switch of the task's
    CLumMD md(&task);
    SetTrackingFlag(task, &TrackingFlags::pipeTracking, true);
    Cells cells(40, 32);
    cells.Draw(10, 8, kLonePeak);
    cells.At(30, 3) = 200;
    cells.At(30, 4) = 60;
    int maxInt = 0, maxLine = 0, maxBeam = 0;
    md.FloodFillImage(&cells.mv, &cells.fl, maxInt, maxLine, maxBeam);
    EXPECT_EQ(maxInt, 200);
    EXPECT_EQ(maxLine, 30);
    EXPECT_EQ(maxBeam, 3);
    // The lone peak passes without its shape tests; so does the two-cell region.
    EXPECT_EQ(md.m_tgtList.size(), 2u);
    for (const CLumTgtPtr& t : md.m_tgtList)
        EXPECT_FALSE(t->m_flood.nhoodValid);
}

// ---- the region grower ----

TEST(LumMDSegment, GrowerStopsOnTheLastLineAndRefusesSeedsOffTheImage)
{
    CLumMD md;
    Cells cells(10, 8);
    cells.Draw(8, 2, {{90, 90}, {90, 90}});
    const CRBMinMax whole{0, 10, 0, 8};
    CFloodFillData d(9, 2);
    EXPECT_FALSE(md.FloodFillRegionOld(&cells.mv, &cells.fl, 9, 2, d, whole)) << "a seed on the last line";
    EXPECT_EQ(cells.Taken(9, 2), 0);
    CFloodFillData d2(8, 2);
    EXPECT_TRUE(md.FloodFillRegionOld(&cells.mv, &cells.fl, 8, 2, d2, whole));
    EXPECT_EQ(cells.Taken(8, 3), 255);
    EXPECT_EQ(cells.Taken(9, 2), 0) << "the run on the last line ends the fill before it is taken";
    for (const auto& seed : {std::pair{10, 0}, {-1, 0}, {0, -1}, {0, 8}}) {
        CFloodFillData e(0, 0);
        EXPECT_FALSE(md.FloodFillRegionOld(&cells.mv, &cells.fl, seed.first, seed.second, e, whole));
    }
    CFloodFillData e(0, 0);
    EXPECT_FALSE(md.FloodFillRegionOld(nullptr, &cells.fl, 0, 0, e, whole));
    // A seed below the flood threshold grows nothing.
    EXPECT_FALSE(md.FloodFillRegionOld(&cells.mv, &cells.fl, 2, 2, e, whole));
}

TEST(LumMDSegment, RingAroundAHoleCountsEachCellOnce)
{
    CLumMD md;
    Cells cells(20, 20);
    // A square ring of 9 by 9 cells around a 5 by 5 hole: the runs of its left wall are reached from above
    // and, going round, from below.
    int ringCells = 0;
    for (int line = 3; line < 12; ++line)
        for (int beam = 3; beam < 12; ++beam) {
            const bool hole = line >= 5 && line <= 9 && beam >= 5 && beam <= 9;
            if (!hole)
                cells.At(line, beam) = 100, ++ringCells;
        }
    CFloodFillData d(3, 3);
    ASSERT_TRUE(md.FloodFillRegionOld(&cells.mv, &cells.fl, 3, 3, d, {0, 20, 0, 20}));
    EXPECT_EQ(d.nHigh + d.nMed, uint32_t(ringCells));
    EXPECT_EQ(d.nHigh, uint32_t(ringCells));
    EXPECT_EQ(d.rMin, 3u);
    EXPECT_EQ(d.rMax, 11u);
    EXPECT_EQ(d.bMin, 3u);
    EXPECT_EQ(d.bMax, 11u);
    md.MD_EnableCSVFiles = 1;
    Cells again(20, 20);
    std::copy(cells.mv.m_pData, cells.mv.m_pData + 400, again.mv.m_pData);
    CFloodFillData e(3, 3);
    ASSERT_TRUE(md.FloodFillRegionOld(&again.mv, &again.fl, 3, 3, e, {0, 20, 0, 20}));
    EXPECT_EQ(e.pBio->area, double(ringCells));
}

TEST(LumMDSegment, RunsBeyondAFullStackReturnAsSeeds)
{
    CLumMD md;
    // Line 2 one bright run; line 1 above it a comb of 1100 single-cell teeth, each a run of its own.
    constexpr int kBeams = 2200, kTeeth = kBeams / 2;
    Cells cells(4, kBeams);
    for (int beam = 0; beam < kBeams; ++beam)
        cells.At(2, beam) = 100;
    for (int beam = 0; beam < kBeams; beam += 2)
        cells.At(1, beam) = 100;
    CFloodFillData d(2, 0);
    ASSERT_TRUE(md.FloodFillRegionOld(&cells.mv, &cells.fl, 2, 0, d, {0, 4, 0, kBeams}));
    EXPECT_EQ(d.nSpans, uint32_t(kTeeth)) << "every tooth is counted, pushed or not";
    int taken = 0;
    for (int beam = 0; beam < kBeams; beam += 2)
        taken += cells.Taken(1, beam) ? 1 : 0;
    EXPECT_EQ(taken, 1024);
    // The scan then seeds every tooth left over.
    md.FloodFillImage(&cells.mv, &cells.fl);
    for (int beam = 0; beam < kBeams; beam += 2)
        ASSERT_EQ(cells.Taken(1, beam), 255) << beam;
}

TEST(LumMDSegment, ValidityTests)
{
    CLumMD md;
    Cells cells(30, 10);
    // Outer third: peak beyond line 20 of 30.
    struct Case {
        const char* what;
        uint32_t peakLine, spans, med, high;
        bool valid;
    };
    const Case cases[] = {
        {"near, 3 spans, 3 medium, 3 high", 10, 3, 3, 3, true},
        {"near, 2 spans", 10, 2, 3, 3, false},
        {"near, 2 medium", 10, 3, 2, 3, false},
        {"near, 2 high", 10, 3, 3, 2, false},
        {"line 20 of 30 is not the outer third", 20, 2, 1, 0, false},
        {"outer third, 2 spans, 1 medium, no high", 21, 2, 1, 0, true},
        {"outer third, 1 span", 21, 1, 1, 0, false},
        {"outer third, no medium", 21, 2, 0, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFloodFillData d(0, 0);
        d.maxIntR = c.peakLine;
        d.nSpans = c.spans;
        d.nMed = c.med;
        d.nHigh = c.high;
        EXPECT_EQ(md.IsNeighbourhoodValid(&cells.mv, d), c.valid);
    }

    // The peak's 4-neighbours, in flat cell order: a neighbour outside the image fails the test.
    struct Peak {
        const char* what;
        int line, beam;
        int neighbourLine, neighbourBeam; // set to 101, above half the peak of 200
        bool valid;
    };
    const Peak peaks[] = {
        {"inside", 10, 4, 10, 5, true},
        {"neighbours at half", 10, 4, -1, -1, false},
        {"cell 0", 0, 0, 0, 1, false},
        {"the last cell", 29, 9, 29, 8, false},
        {"beam 0 reads the line before's last beam", 10, 0, 9, 9, true},
        {"the last line", 29, 4, 29, 5, false},
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.what);
        cells.Fill(100);
        cells.At(p.line, p.beam) = 200;
        if (p.neighbourLine >= 0)
            cells.At(p.neighbourLine, p.neighbourBeam) = 101;
        CFloodFillData d(0, 0);
        d.maxInt = 200;
        d.maxIntR = uint32_t(p.line);
        d.maxIntB = uint32_t(p.beam);
        EXPECT_EQ(md.IsMaxIntyNeighbourValid(&cells.mv, d), p.valid);
    }
}

TEST(LumMDSegment, DamagedImagesAreNeverReadPastTheirBuffers)
{
    CTskLumaro task; // pipe tracking is a switch of the task's
    CLumMD md(&task);
    Cells cells(40, 32);
    cells.Draw(10, 8, kEcho);
    // A record claiming more lines than its block holds.
    cells.mv.m_nRngs = 400;
    md.FloodFillImage(&cells.mv, &cells.fl);
    EXPECT_TRUE(md.m_tgtList.empty());
    cells.mv.m_nRngs = 40;
    // A flood image of another geometry.
    Cells other(20, 32);
    md.FloodFillImage(&cells.mv, &other.fl);
    int maxInt = 0, maxLine = 0, maxBeam = 0;
    md.FloodFillImage(&cells.mv, &other.fl, maxInt, maxLine, maxBeam);
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_EQ(md.FloodNoNHoodEval(&cells.mv, &other.fl, 10, 8), nullptr);
    md.FloodFillImage(nullptr, &cells.fl);
    md.FloodFillImage(&cells.mv, nullptr);
    EXPECT_TRUE(md.m_tgtList.empty());

    // Random images of random shapes, every entry point: the sanitizers watch every read.
    std::mt19937 rng(45);
    for (int round = 0; round < 60; ++round) {
        const int lines = 1 + int(rng() % 60), beams = 1 + int(rng() % 40);
        Cells r(lines, beams, uint8_t(1 + rng() % 4));
        for (uint32_t i = 0; i < r.mv.m_nDataSize; ++i)
            r.mv.m_pData[i] = uint8_t(rng() % 4 ? rng() % 40 : rng());
        // Some records' pings know fewer beams than their images hold.
        if (round % 5 == 1)
            r.mv.Ping()->NumBeams = int16_t(std::max(1, beams / 2));
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, round % 3 == 0);
        md.MD_EnableCSVFiles = round % 2;
        md.m_tgtList.clear();
        if (round % 4 == 0) {
            md.FloodFillImage(&r.mv, &r.fl, maxInt, maxLine, maxBeam);
        } else {
            md.FloodFillImage(&r.mv, &r.fl);
        }
        for (const CLumTgtPtr& t : md.m_tgtList) {
            ASSERT_LT(t->GetRMax(), uint32_t(lines));
            ASSERT_LT(t->GetBMax(), uint32_t(beams));
            ASSERT_LE(t->GetRMin(), t->GetRMax());
            ASSERT_LE(t->GetBMin(), t->GetBMax());
        }
        r.fl.ClearData();
        for (int k = 0; k < 20; ++k) {
            const int line = int(rng() % uint32_t(lines + 2)) - 1, beam = int(rng() % uint32_t(beams + 2)) - 1;
            md.FloodNoNHoodEval(&r.mv, &r.fl, line, beam);
            CFloodFillData d(0, 0);
            md.FloodFillRegionOld(&r.mv, &r.fl, line, beam, d, {0, uint32_t(lines), 0, uint32_t(beams)});
            md.Flood(&r.mv, &r.fl, line, beam, {0, uint32_t(lines), 0, uint32_t(beams)}, true);
        }
    }
}

// The second grower takes the cells the first takes, region for region, and finds the same box and peak; only
// its counts of runs and of bright and medium cells are its own.
TEST(LumMDSegment, SecondGrowerFillsWhatTheFirstFills)
{
    CLumMD md;
    struct Region {
        const char* name;
        std::vector<std::vector<int>> rows; // drawn from line 4, beam 5; the seed is the first cell above 0
    };
    const Region regions[] = {
        {"a run", {{40, 90, 60}}},
        {"a block", {{40, 50, 60}, {70, 120, 80}}},
        {"a plus", {{0, 30, 0}, {30, 90, 30}, {0, 30, 0}}},
        {"an L", {{50, 0}, {60, 0}, {70, 110}}},
        {"a stair", {{40, 60, 0}, {0, 80, 100}, {0, 0, 90}}},
        {"a ring round a hole", {{30, 40, 50}, {60, 0, 70}, {80, 90, 120}}},
        {"a U", {{30, 0, 40}, {50, 0, 60}, {70, 80, 130}}},
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        Cells first(20, 20), second(20, 20);
        first.Draw(4, 5, r.rows);
        second.Draw(4, 5, r.rows);
        const int seedBeam =
            5 + int(std::find_if(r.rows[0].begin(), r.rows[0].end(), [](int v) { return v > 0; }) - r.rows[0].begin());
        CFloodFillData a(4, uint32_t(seedBeam)), b(4, uint32_t(seedBeam));
        ASSERT_TRUE(md.FloodFillRegionOld(&first.mv, &first.fl, 4, seedBeam, a, {0, 20, 0, 20}));
        ASSERT_TRUE(md.FloodFillRegion(&second.mv, &second.fl, 4, seedBeam, b));
        for (int line = 0; line < 20; ++line)
            for (int beam = 0; beam < 20; ++beam)
                ASSERT_EQ(second.Taken(line, beam), first.Taken(line, beam)) << line << ", " << beam;
        EXPECT_EQ(std::vector<uint32_t>({b.rMin, b.rMax, b.bMin, b.bMax}),
                  std::vector<uint32_t>({a.rMin, a.rMax, a.bMin, a.bMax}));
        EXPECT_EQ(std::vector<uint32_t>({b.maxInt, b.maxIntR, b.maxIntB, b.firstR, b.firstB, b.firstInt}),
                  std::vector<uint32_t>({a.maxInt, a.maxIntR, a.maxIntB, a.firstR, a.firstB, a.firstInt}));
    }
}

TEST(LumMDSegment, RecursiveGrowerMeasuresFromTheFloodThreshold)
{
    CTskLumaro task; // pipe tracking is a switch of the task's
    CLumMD md(&task);
    Cells cells(40, 32);
    const std::vector<std::vector<int>> region = {{100, 150, 100}, {100, 200, 100}};
    cells.Draw(10, 8, region);
    CFloodFillData d(10, 8);
    ASSERT_TRUE(md.FloodFillRegion(&cells.mv, &cells.fl, 10, 8, d));
    EXPECT_EQ(d.maxInt, 200u);
    EXPECT_EQ(d.maxIntR, 11u);
    EXPECT_EQ(d.maxIntB, 9u);
    EXPECT_EQ(d.rMin, 10u);
    EXPECT_EQ(d.rMax, 11u);
    EXPECT_EQ(d.bMin, 8u);
    EXPECT_EQ(d.bMax, 10u);
    EXPECT_EQ(d.nSpans, 2u);
    // high = 8 + 96 = 104: the 150 and the peak; medium = 8 + 57 = 65: the 100s.
    EXPECT_EQ(d.nHigh, 2u);
    EXPECT_EQ(d.nMed, 4u);

    // A single column is no region; its step count bounds a large one.
    Cells column(40, 32);
    for (int line = 5; line < 30; ++line)
        column.At(line, 3) = 90;
    CFloodFillData c(5, 3);
    EXPECT_FALSE(md.FloodFillRegion(&column.mv, &column.fl, 5, 3, c));
    Cells block(40, 32);
    block.Fill(90);
    CFloodFillData b(20, 16);
    EXPECT_TRUE(md.FloodFillRegion(&block.mv, &block.fl, 20, 16, b));
    EXPECT_LT(b.nHigh + b.nMed, 100u);
    // Seeds off the image grow nothing.
    for (const auto& seed : {std::pair{-1, 3}, {40, 0}, {3, 32}, {3, -1}}) {
        CFloodFillData e(0, 0);
        EXPECT_FALSE(md.FloodFillRegion(&cells.mv, &cells.fl, seed.first, seed.second, e));
    }

    // Two runs are too few near the head; in pipe tracking the shape is not asked.
    Cells again(40, 32);
    again.Draw(10, 8, region);
    EXPECT_EQ(md.FloodNoNHoodEval(&again.mv, &again.fl, 10, 8), nullptr);
    again.fl.ClearData();
    SetTrackingFlag(task, &TrackingFlags::pipeTracking, true);
    const CLumTgtPtr t = md.FloodNoNHoodEval(&again.mv, &again.fl, 10, 8);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->m_nID, 0u) << "no identity";
    EXPECT_EQ(t->GetRMax(), 11u);
    EXPECT_EQ(t->GetBMax(), 10u);
    EXPECT_EQ(t->m_nBright, 6u);
    EXPECT_TRUE(md.m_tgtList.empty()) << "the list is the caller's to fill";
    EXPECT_EQ(md.FloodNoNHoodEval(&again.mv, &again.fl, 10, 8), nullptr) << "taken";
}

// ---- targets and identity ----

TEST(LumMDSegment, IdsAreTheLocalTimeAndACounterRestartedEachSecond)
{
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        ScopedZone pinned(zone);
        CLumMD md;
        const double t0 = SonarTimeOfLocal(10, 15, 0);
        struct Step {
            double at;
            uint32_t id;
        };
        const Step steps[] = {
            {t0, 1015000001u},       {t0 + 0.2, 1015000002u}, {t0 + 0.9, 1015000003u},
            {t0 + 1.0, 1015010001u}, {t0 + 1.5, 1015010002u}, {t0 + 3.1, 1015030001u},
        };
        for (const Step& s : steps) {
            md.m_dTime_MD = s.at;
            CFloodFillData d(5, 5);
            EXPECT_EQ(md.CreateFloodFillTarget(nullptr, 5, 5, d, 1, true)->m_nID, s.id) << s.at - t0;
        }
        // Past 9999 targets in one second the counter starts again.
        md.m_iTgtCounter = 9999;
        CFloodFillData d(5, 5);
        EXPECT_EQ(md.CreateFloodFillTarget(nullptr, 5, 5, d, 1, true)->m_nID, 1015030001u);
    }
    ScopedZone pinned("UTC");
    CLumMD md;
    md.m_dTime_MD = SonarTimeOfLocal(23, 59, 59);
    CFloodFillData d(5, 5);
    EXPECT_EQ(md.CreateFloodFillTarget(nullptr, 5, 5, d, 1, true)->m_nID, 2359590001u) << "fits 32 bits unsigned";
}

TEST(LumMDSegment, NewRegionContinuesTheOldTargetItCoversMost)
{
    struct Case {
        const char* what;
        std::vector<CLumTgtPtr> old;
        uint32_t id; // the new target's
        size_t left; // old targets still on the list
    };
    // The new region's box is lines 20 to 24, beams 10 to 14; the margins are 2 cells.
    const Case cases[] = {
        {"none", {}, 0, 0},
        {"one overlap", {OldTarget(11, 18, 21, 9, 13)}, 11, 0},
        {"the larger of two", {OldTarget(11, 18, 20, 9, 11), OldTarget(12, 21, 26, 10, 14)}, 12, 1},
        {"equal overlaps: nearer the head", {OldTarget(11, 20, 22, 10, 14), OldTarget(12, 22, 24, 10, 14)}, 11, 1},
        {"within the margin only", {OldTarget(11, 25, 27, 15, 16)}, 11, 0},
        {"beyond the margin", {OldTarget(11, 27, 30, 10, 14)}, 0, 1},
        {"selected for click-and-track",
         {[] {
             auto t = OldTarget(11, 20, 24, 10, 14);
             t->m_bSelected = 1;
             return t;
         }()},
         0,
         1},
        {"another sonar's", {OldTarget(11, 20, 24, 10, 14, 2)}, 0, 1},
        {"the walk ends at a target beyond the margin",
         {OldTarget(11, 40, 44, 10, 14), OldTarget(12, 20, 24, 10, 14)},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedZone pinned("UTC");
        CLumMD md;
        md.m_iRangeOverlap = 2;
        md.m_iPersistFrames = 6;
        md.m_dTime_MD = SonarTimeOfLocal(10, 15, 0);
        for (const CLumTgtPtr& t : c.old)
            md.m_tgtList.push_back(t);
        CFloodFillData d(20, 10);
        d.rMax = 24;
        d.bMax = 14;
        const CLumTgtPtr t = md.CreateFloodFillTarget(nullptr, 20, 10, d, 1, true);
        EXPECT_EQ(t->m_nID, c.id ? c.id : 1015000001u);
        EXPECT_EQ(t->m_iLife, 6);
        EXPECT_EQ(md.m_tgtList.size(), c.left);
        for (const CLumTgtPtr& o : c.old) {
            const bool kept = std::find(md.m_tgtList.begin(), md.m_tgtList.end(), o) != md.m_tgtList.end();
            EXPECT_EQ(kept, o->m_nID != c.id) << o->m_nID;
            EXPECT_EQ(o->m_iLife, kept ? 3 : 1) << o->m_nID;
        }
        // The box is the new region's whatever it continues.
        EXPECT_EQ(t->GetRMin(), 20u);
        EXPECT_EQ(t->GetBMax(), 14u);
    }
}

TEST(LumMDSegment, ContinuationCarriesTheTrackAndPipeTrackingDoublesTheLineMargin)
{
    for (int pipe : {0, 1}) {
        SCOPED_TRACE(pipe);
        CTskLumaro task; // pipe tracking is a switch of the task's
        CLumMD md(&task);
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, pipe);
        md.m_iRangeOverlap = 2;
        const CLumTgtPtr old = OldTarget(77, 27, 30, 10, 14);
        old->m_dFirstTime = 123.0;
        old->m_hist.m_nSamples = 9;
        md.m_tgtList.push_back(old);
        CFloodFillData d(20, 10);
        d.rMax = 24;
        d.bMax = 14;
        const CLumTgtPtr t = md.CreateFloodFillTarget(nullptr, 20, 10, d, 1, true);
        EXPECT_EQ(t->m_nID == 77u, pipe == 1);
        if (pipe) {
            EXPECT_EQ(t->m_dFirstTime, 123.0);
            EXPECT_EQ(t->m_hist.m_nSamples, 9u);
        }
        // Without update an overlap changes nothing.
        md.m_tgtList.assign(1, old);
        old->m_iLife = 3;
        CFloodFillData e(27, 10);
        EXPECT_NE(md.CreateFloodFillTarget(nullptr, 27, 10, e, 1, false)->m_nID, 77u);
        EXPECT_EQ(md.m_tgtList.size(), 1u);
    }
    // A region reaching past beam 512 keeps a box ending there.
    CLumMD md;
    CFloodFillData d(20, 500);
    d.bMax = 600;
    EXPECT_EQ(md.CreateFloodFillTarget(nullptr, 20, 500, d, 1, true)->GetBMax(), 512u);
}

// ---- the oracle ----

#ifdef LUMARO_TEST_OPENCV
// Every region the scan seeds, grown alone, against OpenCV's 4-connected components of the cells at or above
// the flood threshold, on movement images the engine made from generated scenes.
TEST(LumMDSegment, RegionsMatchOpenCVComponents)
{
    for (uint32_t seed : {3u, 17u, 29u}) {
        SCOPED_TRACE(seed);
        SynthSonar sonar;
        sonar.lines = 300;
        sonar.beams = 96;
        CSynthScene scene(seed, {}, {sonar});
        std::mt19937 rng(seed);
        for (int k = 0; k < 12; ++k)
            scene.AddBlob(1, 60 + int(rng() % 200), 4 + int(rng() % 88), (k % 2 ? 1.0 : -1.0) * (1 + k % 3));
        EngineRig rig(std::move(scene));
        ASSERT_TRUE(rig.md);
        CLumMD& md = *rig.md;
        CTgtImg* move = nullptr;
        for (int f = 0; f < 30; ++f) {
            CTgtImg img = rig.Image(f);
            move = md.AddImg(img);
        }
        ASSERT_TRUE(move);
        const int lines = int(move->m_nRngs), beams = int(move->m_nBrgs);
        cv::Mat mv(lines, beams, CV_8U, move->m_pData), bin, labels, stats, centroids;
        cv::threshold(mv, bin, md.MD_FldThresh - 1, 255, cv::THRESH_BINARY);
        cv::connectedComponentsWithStats(bin, labels, stats, centroids, 4, CV_32S);
        CTgtImg fl;
        fl.Alloc(unsigned(lines), unsigned(beams));
        fl.ClearData();
        int compared = 0;
        for (int line = 0; line < lines; ++line) {
            const double range = move->Ping()->GetImgRLM(line);
            if (!(md.MD_TgtRngMin0 < range && range < md.MD_TgtRngMax1))
                continue;
            for (int beam = 0; beam < beams; ++beam) {
                const size_t i = size_t(line) * size_t(beams) + size_t(beam);
                if (move->m_pData[i] < md.MD_DetThresh || fl.m_pData[i])
                    continue;
                CFloodFillData d{uint32_t(line), uint32_t(beam)};
                const bool grown =
                    md.FloodFillRegionOld(move, &fl, line, beam, d, {0, uint32_t(lines), 0, uint32_t(beams)});
                const int label = labels.at<int>(line, beam);
                const int top = stats.at<int>(label, cv::CC_STAT_TOP), left = stats.at<int>(label, cv::CC_STAT_LEFT);
                const int bottom = top + stats.at<int>(label, cv::CC_STAT_HEIGHT) - 1;
                const int right = left + stats.at<int>(label, cv::CC_STAT_WIDTH) - 1;
                if (bottom == lines - 1 || d.nSpans >= 1024)
                    continue; // where the grower stops early
                ASSERT_TRUE(grown);
                const cv::Mat mask = labels == label;
                double peak = 0.0;
                cv::Point at;
                cv::minMaxLoc(mv, nullptr, &peak, nullptr, &at, mask);
                SCOPED_TRACE(testing::Message() << "region at " << line << ", " << beam);
                EXPECT_EQ(d.rMin, uint32_t(top));
                EXPECT_EQ(d.rMax, uint32_t(bottom));
                EXPECT_EQ(d.bMin, uint32_t(left));
                EXPECT_EQ(d.bMax, uint32_t(right));
                EXPECT_EQ(d.maxInt, uint32_t(peak));
                if (cv::countNonZero((mv == peak) & mask) == 1) {
                    EXPECT_EQ(d.maxIntR, uint32_t(at.y));
                    EXPECT_EQ(d.maxIntB, uint32_t(at.x));
                }
                const int high = cv::countNonZero((mv > int(peak) / 2) & mask);
                const int aboveThird = cv::countNonZero((mv > int(peak) / 3) & mask);
                EXPECT_EQ(d.nHigh, uint32_t(high));
                EXPECT_EQ(d.nMed, uint32_t(aboveThird - high));
                ++compared;
            }
        }
        EXPECT_GE(compared, 12) << "the scene must give regions to compare";
    }
}
#endif
