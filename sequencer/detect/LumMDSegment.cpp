// CLumMD's segmentation of movement images into regions and the making of targets from them: the scans, the region growers, their validity tests, and target identity.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// Pending runs of one region: a region that outgrows them loses the runs that found the stack full, which
// later seed regions of their own.
constexpr size_t kRunStack = 1024;
// Ids count up to this within one whole second.
constexpr int kMaxIdCounter = 9999;
// The recursive grower gives up after this many steps: it is meant for small regions.
constexpr int kMaxBinSteps = 100;
// A flooded cell in the flood image.
constexpr uint8_t kTaken = 255;

// Cells a region may be grown over: the movement and flood images must agree cell for cell.
size_t CellsOf(const CTgtImg* mv, const CTgtImg* fl)
{
    if (!fl || !mv || fl->m_nRngs != mv->m_nRngs || fl->m_nBrgs != mv->m_nBrgs)
        return 0;
    return std::min(CLumMD::UsableCells(mv), CLumMD::UsableCells(fl));
}

// The cell index of (line, beam), or -1 when the cell lies outside an image of beams by cells.
int64_t CellIndex(int64_t line, int64_t beam, uint32_t beams, size_t cells)
{
    if (line < 0 || beam < 0 || beam >= int64_t(beams))
        return -1;
    const int64_t index = line * beams + beam;
    return index < int64_t(cells) ? index : -1;
}

// The first beam in [beam, end) of a line at or above thr; end when there is none. A movement image is
// almost all below the seed threshold, so sixteen cells are looked at together and only a hit is located.
size_t FirstAtOrAbove(const uint8_t* row, size_t beam, size_t end, uint8_t thr)
{
    using V16 = uint8_t __attribute__((vector_size(16)));
    const V16 t = V16{} + thr;
    for (; beam + 16 <= end; beam += 16) {
        V16 v;
        std::memcpy(&v, row + beam, sizeof(v));
        const auto hit = v >= t;
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof(halves));
        if (halves[0] | halves[1])
            break;
    }
    for (; beam < end; ++beam)
        if (row[beam] >= thr)
            return beam;
    return end;
}

// One pending run of the scan-line grower: a cell of it.
struct CRun {
    int line, beam;
};

// What a region's intensities say of it: above half the peak counts high, above a third medium.
void CountBrightCells(CFloodFillData& d, const std::vector<uint32_t>& intensities)
{
    const uint32_t half = d.maxInt / 2, third = d.maxInt / 3;
    for (uint32_t v : intensities) {
        if (v > half)
            ++d.nHigh;
        else if (v > third)
            ++d.nMed;
    }
}

// The grower's starting counts: the box stays the seed cell the record was made with.
void StartRegion(CFloodFillData& d, int line, int beam, uint8_t seedValue)
{
    d.maxInt = d.maxIntR = d.maxIntB = 0;
    d.nSpans = d.nMed = d.nHigh = 0;
    d.nhoodValid = 0;
    d.firstR = uint32_t(line);
    d.firstB = uint32_t(beam);
    d.firstInt = seedValue;
}

// The peak: on equal intensities the cell met later wins.
void TakePeak(CFloodFillData& d, uint32_t v, int line, int beam)
{
    if (v < d.maxInt)
        return;
    d.maxInt = v;
    d.maxIntR = uint32_t(line);
    d.maxIntB = uint32_t(beam);
}

// The scan of lines [lineFrom, lineTo) and beams [beamFrom, beamTo): peak, when given, follows the brightest
// cell of every cell visited; each accepted region's target joins found.
struct CScanArea {
    unsigned lineFrom, lineTo, beamFrom, beamTo;
};
struct CScanPeak {
    int& value;
    int& line;
    int& beam;
};
void ScanForRegions(CLumMD& md, CTgtImg* mv, CTgtImg* fl, const CScanArea& area, CRBMinMax rb, bool zoneRange,
                    CScanPeak* peak, CLumTgtList& found, bool update);
double RangeFromExclZone(const CLumMD& md, double range, unsigned beam);
bool IsRegionAccepted(CLumMD& md, CTgtImg* mv, CFloodFillData& d, bool sizeCounts);
CLumTgtPtr NewRegionTarget(const CLumMD& md, int line, int beam, const CFloodFillData& d, int sonar);

} // namespace

// ---- scans ----

void CLumMD::FloodFillImage(CTgtImg* mv, CTgtImg* fl)
{
    if (!mv || !fl)
        return;
    CLumTgtList found;
    const CScanArea whole{0, mv->m_nRngs, 0, mv->m_nBrgs};
    const CRBMinMax rb{0, mv->m_nRngs, 0, mv->m_nBrgs};
    const bool zoneRange = m_bTidoraMode && m_pTask && m_pTask->m_bUseExclZone;
    ScanForRegions(*this, mv, fl, whole, rb, zoneRange, nullptr, found, true);
    m_tgtList.splice(m_tgtList.end(), found);
}

void CLumMD::FloodFillImage(CTgtImg* mv, CTgtImg* fl, int& maxInt, int& maxLine, int& maxBeam)
{
    if (!mv || !fl)
        return;
    const CRBMinMax rb{0, mv->m_nRngs, 0, mv->m_nBrgs};
    FloodFillImage(mv, fl, maxInt, maxLine, maxBeam, true, 0, mv->m_nRngs, 0, mv->m_nBrgs, rb, CLumTgtList(), true);
}

void CLumMD::FloodFillImage(CTgtImg* mv, CTgtImg* fl, int& maxInt, int& maxLine, int& maxBeam, bool append,
                            unsigned lineFrom, unsigned lineTo, unsigned beamFrom, unsigned beamTo, CRBMinMax rb,
                            CLumTgtList list, bool update)
{
    if (!mv || !fl)
        return;
    CScanPeak peak{maxInt, maxLine, maxBeam};
    // In pipe tracking the zone's range holds whether or not the zone is drawn.
    ScanForRegions(*this, mv, fl, {lineFrom, lineTo, beamFrom, beamTo}, rb, m_bTidoraMode != 0, &peak, list, update);
    if (append)
        m_tgtList.splice(m_tgtList.end(), list);
}

namespace {

void ScanForRegions(CLumMD& md, CTgtImg* mv, CTgtImg* fl, const CScanArea& area, CRBMinMax rb, bool zoneRange,
                    CScanPeak* peak, CLumTgtList& found, bool update)
{
    const size_t cells = CellsOf(mv, fl);
    if (!cells)
        return;
    const uint32_t beams = mv->m_nBrgs;
    const size_t lineTo = std::min<size_t>(area.lineTo, cells / beams);
    const size_t beamTo = std::min<size_t>(area.beamTo, beams);
    const CPing* ping = mv->Ping();
    const bool mk2 = md.m_pTask && md.m_pTask->IsMk2SonarDetected();
    const uint8_t* move = mv->m_pData;
    const uint8_t* flood = fl->m_pData;
    for (size_t line = area.lineFrom; line < lineTo; ++line) {
        const uint8_t* row = move + line * beams;
        if (peak) {
            for (size_t beam = area.beamFrom; beam < beamTo; ++beam)
                if (row[beam] >= peak->value)
                    peak->value = row[beam], peak->line = int(line), peak->beam = int(beam);
        }
        const double lineRange = ping->GetImgRLM(int(line));
        // Outside the zone's reference the range is the line's: a line outside the window seeds nothing.
        if (!zoneRange && !(md.MD_TgtRngMin0 < lineRange && lineRange < md.MD_TgtRngMax1))
            continue;
        for (size_t beam = FirstAtOrAbove(row, area.beamFrom, beamTo, md.MD_DetThresh); beam < beamTo;
             beam = FirstAtOrAbove(row, beam + 1, beamTo, md.MD_DetThresh)) {
            if (flood[line * beams + beam])
                continue;
            if (zoneRange) {
                const double range = RangeFromExclZone(md, lineRange, unsigned(beam));
                if (!(md.MD_TgtRngMin0 < range && range < md.MD_TgtRngMax1))
                    continue;
            }
            CLumTgtPtr tgt = md.Flood(mv, fl, int(line), int(beam), rb, update);
            if (!tgt)
                continue;
            tgt->SetNumBearings(beams, mk2);
            if (tgt->m_dFirstTime == 0.0)
                tgt->m_dFirstTime = mv->m_tgtRec.m_tm;
            tgt->m_nSonar = ping->PingID;
            found.push_back(std::move(tgt));
        }
    }
}

// A seed's range from the exclusion zone's reference point.
// The beam's bearing comes from the task's ping record, as the zone is drawn with it; without a bearing table
// the cell is taken straight ahead.
double RangeFromExclZone(const CLumMD& md, double range, unsigned beam)
{
    double bearing = 0.0;
    if (md.m_pTask)
        CLumTgt::BearingOfCell(&md.m_pTask->m_ping, beam, bearing);
    return (CV3(range * bearing, range, 0.0) - md.m_vEZCentre).Length();
}

} // namespace

// ---- one region ----

CLumTgtPtr CLumMD::Flood(CTgtImg* mv, CTgtImg* fl, int line, int beam, CRBMinMax rb, bool update)
{
    return Flood(mv, fl, line, beam, rb, update, MD_FldThresh);
}

CLumTgtPtr CLumMD::Flood(CTgtImg* mv, CTgtImg* fl, int line, int beam, CRBMinMax rb, bool update, uint8_t level)
{
    const size_t cells = CellsOf(mv, fl);
    const int64_t seed = CellIndex(line, beam, mv ? mv->m_nBrgs : 0, cells);
    if (seed < 0 || fl->m_pData[seed])
        return nullptr;
    // The grower makes the measurement record when it measures; otherwise only a region that becomes a target
    // needs one, fresh as a seed's would have been.
    CFloodFillData d{uint32_t(line), uint32_t(beam), CFloodFillData::NoMeasures{}};
    if (!FloodFillRegionOld(mv, fl, line, beam, d, rb, level))
        return nullptr;
    if (!IsRegionAccepted(*this, mv, d, true))
        return nullptr;
    if (d.rMax >= mv->m_nRngs || d.bMax >= mv->m_nBrgs)
        return nullptr;
    if (!d.pBio)
        d.pBio = std::make_shared<CBiometricData>();
    return CreateFloodFillTarget(mv->Ping(), line, beam, d, mv->Ping()->PingID, update);
}

namespace {

// Accepts a grown region on its two shape tests (passed in pipe tracking); with sizeCounts a region large
// both ways passes as well, and the region's beams are first brought within the ping's.
// Outside pipe tracking a region must be shaped like an echo: its peak standing on bright neighbours and its
// runs and intensities spread enough. A region large in both directions is taken whatever its shape; its
// size needs the bearing table, so a ping without one gives no target.
bool IsRegionAccepted(CLumMD& md, CTgtImg* mv, CFloodFillData& d, bool sizeCounts)
{
    bool valid = true;
    if (!md.PipeTracking()) {
        const bool peakValid = md.IsMaxIntyNeighbourValid(mv, d);
        d.nhoodValid = md.IsNeighbourhoodValid(mv, d);
        valid = peakValid && d.nhoodValid;
    }
    if (!sizeCounts)
        return valid;
    const CPing* ping = mv->Ping();
    if (ping->NumBeams <= 0)
        return false;
    const uint32_t lastBeam = uint32_t(ping->NumBeams - 1);
    d.bMin = std::min(d.bMin, lastBeam);
    d.bMax = std::min(d.bMax, lastBeam);
    double brgMin = 0.0, brgMax = 0.0;
    if (!CLumTgt::BearingOfCell(ping, d.bMin, brgMin) || !CLumTgt::BearingOfCell(ping, d.bMax, brgMax))
        return false;
    if (valid)
        return true;
    const double rangeExtent = ping->GetImgRLM(int(d.rMax - d.rMin));
    const double crossExtent = std::fabs((d.rMin + d.rMax) * 0.5 * ping->GetImgRLM(1) * (brgMin - brgMax));
    return rangeExtent > md.MD_TgtSzMax0 && crossExtent > md.MD_TgtSzMax0;
}

} // namespace

// A scan-line fill over an explicit stack. A run already taken when it comes off the stack was reached twice
// (around a hole) and is skipped, so no cell is counted twice.
bool CLumMD::FloodFillRegionOld(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d, CRBMinMax rb)
{
    return FloodFillRegionOld(mv, fl, line, beam, d, rb, MD_FldThresh);
}

bool CLumMD::FloodFillRegionOld(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d, CRBMinMax rb,
                                uint8_t level)
{
    const size_t cells = CellsOf(mv, fl);
    const uint32_t beams = mv ? mv->m_nBrgs : 0;
    if (CellIndex(line, beam, beams, cells) < 0)
        return false;
    const int lines = int(cells / beams);
    const uint8_t* move = mv->m_pData;
    uint8_t* flood = fl->m_pData;
    const uint8_t thr = level;
    // The window's beams, both ends included, inside the image.
    const int64_t lo = rb.bMin, hi = std::min<int64_t>(rb.bMax, int64_t(beams) - 1);

    StartRegion(d, line, beam, move[size_t(line) * beams + size_t(beam)]);
    m_floodInts.clear();
    std::array<CRun, kRunStack> stack;
    size_t pending = 0;
    stack[pending++] = {line, beam};
    bool result = false;
    // Pushes the run next to the cell at (y, x) the first time the run is met along this one.
    const auto lookAt = [&](int y, int x, bool& inSpan) {
        const size_t i = size_t(y) * beams + size_t(x);
        if (move[i] < thr) {
            inSpan = false;
        } else if (!inSpan && !flood[i]) {
            if (pending < kRunStack)
                stack[pending++] = {y, x};
            ++d.nSpans;
            inSpan = true;
        }
    };
    while (pending) {
        const CRun run = stack[--pending];
        // A region reaching the last line ends there: what is still pending is dropped.
        if (run.line < 0 || run.line + 1 >= lines)
            break;
        const int y = run.line;
        const size_t rowStart = size_t(y) * beams;
        if (run.beam < lo || run.beam > hi || flood[rowStart + size_t(run.beam)] ||
            move[rowStart + size_t(run.beam)] < thr)
            continue;
        const uint8_t* row = move + rowStart;
        int x = run.beam;
        while (x - 1 >= lo && row[x - 1] >= thr)
            --x;
        const bool lineInWindow = y >= int64_t(rb.rMin) && y <= int64_t(rb.rMax);
        if (lineInWindow) {
            d.rMin = std::min(d.rMin, uint32_t(y));
            d.bMin = std::min(d.bMin, uint32_t(x));
        }
        const bool lookAbove = y > 0 && y >= int64_t(rb.rMin);
        const bool lookBelow = y < lines - 1 && y <= int64_t(rb.rMax);
        bool spanAbove = false, spanBelow = false;
        for (; x <= hi && row[x] >= thr; ++x) {
            flood[rowStart + size_t(x)] = kTaken;
            if (lookAbove)
                lookAt(y - 1, x, spanAbove);
            if (lookBelow)
                lookAt(y + 1, x, spanBelow);
            m_floodInts.push_back(row[x]);
            TakePeak(d, row[x], y, x);
        }
        if (lineInWindow) {
            d.rMax = std::max(d.rMax, uint32_t(y));
            d.bMax = std::max(d.bMax, uint32_t(x - 1));
        }
        result = true;
    }
    if (MD_EnableCSVFiles) {
        if (!d.pBio)
            d.pBio = std::make_shared<CBiometricData>();
        d.pBio->Compute(mv, d, thr, m_floodInts);
    }
    CountBrightCells(d, m_floodInts);
    return result;
}

// The peak must have a 4-neighbour brighter than half of it; a neighbour outside the image fails it.
bool CLumMD::IsMaxIntyNeighbourValid(CTgtImg* mv, CFloodFillData& d)
{
    const size_t cells = UsableCells(mv);
    if (!cells)
        return false;
    const int64_t beams = mv->m_nBrgs;
    const int64_t p = int64_t(d.maxIntR) * beams + d.maxIntB;
    const int64_t around[4] = {p - 1, p + 1, p - beams, p + beams};
    bool bright = false;
    for (int64_t i : around) {
        if (i < 0 || i >= int64_t(cells))
            return false;
        bright = bright || mv->m_pData[i] > d.maxInt / 2;
    }
    return bright;
}

// Far out an echo covers fewer lines and beams, so fewer runs and medium cells are asked of it there.
bool CLumMD::IsNeighbourhoodValid(CTgtImg* mv, CFloodFillData& d)
{
    if (!mv)
        return false;
    const bool far = d.maxIntR > 2 * mv->m_nRngs / 3;
    const bool spans = d.nSpans >= 3 || (far && d.nSpans >= 2);
    const bool medium = d.nMed >= 3 || (far && d.nMed >= 1);
    const bool high = d.nHigh > 2 || far;
    return spans && medium && high;
}

// ---- the recursive grower ----

CLumTgtPtr CLumMD::FloodNoNHoodEval(CTgtImg* mv, CTgtImg* fl, int line, int beam)
{
    const int64_t seed = CellIndex(line, beam, mv ? mv->m_nBrgs : 0, CellsOf(mv, fl));
    if (seed < 0 || fl->m_pData[seed])
        return nullptr;
    CFloodFillData d{uint32_t(line), uint32_t(beam)};
    if (!FloodFillRegion(mv, fl, line, beam, d) || !IsRegionAccepted(*this, mv, d, false))
        return nullptr;
    if (d.rMax >= mv->m_nRngs || d.bMax >= mv->m_nBrgs)
        return nullptr;
    return NewRegionTarget(*this, line, beam, d, mv->Ping()->PingID);
}

bool CLumMD::FloodFillRegion(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d)
{
    const size_t cells = CellsOf(mv, fl);
    const int64_t seed = CellIndex(line, beam, mv ? mv->m_nBrgs : 0, cells);
    if (seed < 0)
        return false;
    StartRegion(d, line, beam, mv->m_pData[seed]);
    m_floodInts.clear();
    int steps = 0;
    FloodBinArea(mv, fl, line, beam, steps, d, m_floodInts);
    // Its bright and medium cells are measured from the flood threshold up, not from zero.
    const double t = MD_FldThresh, rise = double(d.maxInt) - t;
    const double high = t + std::trunc(0.5 * rise), med = t + std::trunc(0.3 * rise);
    for (uint32_t v : m_floodInts) {
        if (v > high)
            ++d.nHigh;
        else if (v > med)
            ++d.nMed;
    }
    d.nSpans = d.rMax - d.rMin + 1;
    return d.bMin != d.bMax;
}

// Grows along the diagonal towards the far lines and recurses to the other neighbours; the step count
// bounds the work and the depth whatever the image holds.
void CLumMD::FloodBinArea(CTgtImg* mv, CTgtImg* fl, int line, int beam, int& steps, CFloodFillData& d,
                          std::vector<uint32_t>& intensities)
{
    if (++steps > kMaxBinSteps)
        return;
    const size_t cells = CellsOf(mv, fl);
    const uint32_t beams = mv ? mv->m_nBrgs : 0;
    for (int64_t i = CellIndex(line, beam, beams, cells); i >= 0 && !fl->m_pData[i] && mv->m_pData[i] >= MD_FldThresh;
         i = CellIndex(line, beam, beams, cells)) {
        fl->m_pData[i] = kTaken;
        d.rMin = std::min(d.rMin, uint32_t(line));
        d.rMax = std::max(d.rMax, uint32_t(line));
        d.bMin = std::min(d.bMin, uint32_t(beam));
        d.bMax = std::max(d.bMax, uint32_t(beam));
        intensities.push_back(mv->m_pData[i]);
        TakePeak(d, mv->m_pData[i], line, beam);
        static constexpr int kAround[7][2] = {{0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, 1}};
        for (const auto& step : kAround)
            FloodBinArea(mv, fl, line + step[0], beam + step[1], steps, d, intensities);
        ++line;
        ++beam;
        if (++steps > kMaxBinSteps)
            return;
    }
}

// ---- targets and identity ----

namespace {

// A target of a region's box and data, without identity.
CLumTgtPtr NewRegionTarget(const CLumMD& md, int line, int beam, const CFloodFillData& d, int sonar)
{
    auto tgt = std::make_shared<CLumTgt>(line, beam);
    tgt->m_iLife = md.m_iPersistFrames;
    tgt->m_flood = d;
    tgt->m_nSonar = uint32_t(sonar);
    // The box grows from the seed; the bearing at its nearest line follows its first line.
    tgt->MinRB(d.rMin, d.bMin);
    tgt->MaxRB(d.rMax, d.bMax);
    tgt->m_nBright = d.nHigh + d.nMed;
    return tgt;
}

} // namespace

CLumTgtPtr CLumMD::CreateFloodFillTarget(CPing* ping, int line, int beam, CFloodFillData& d, int sonar, bool update)
{
    CLumTgtPtr tgt = NewRegionTarget(*this, line, beam, d, sonar);
    const int lineMargin = PipeTracking() ? DoubledRangeOverlap() : m_iRangeOverlap;
    const int beamMargin = m_iRangeOverlap;
    CLumTgtList overlaps;
    for (const CLumTgtPtr& old : m_tgtList) {
        // A target the operator follows keeps its own box; another sonar's cells mean other places.
        if (!old || old->m_bSelected || old->m_nSonar != tgt->m_nSonar)
            continue;
        if (tgt->IsTargetOverlapping(old, lineMargin, beamMargin))
            overlaps.push_back(old);
        // The list runs in order of first line: nothing further on can reach back to this box.
        else if (int64_t(tgt->m_nRMax) + lineMargin < int64_t(old->m_nRMin))
            break;
    }
    if (!overlaps.empty() && update) {
        UpdateFromOverlappingTargets(ping, tgt, overlaps);
        return tgt;
    }
    tgt->m_iLife = m_iPersistFrames;
    tgt->m_nID = TakeTgtId(true);
    tgt->m_bGrouped = 0;
    return tgt;
}

// Targets and parents draw on one counter. A target steps it first (restarting it every whole second); a
// parent takes it as it stands and steps it after. Past 9999 it restarts at 1 either way: the counter has
// four digits of the id and must never carry into the seconds.
uint32_t CLumMD::TakeTgtId(bool stepFirst)
{
    const double now = m_dTime_MD;
    if (m_dLastIdTime == 0.0)
        m_dLastIdTime = now - 1.0;
    const bool newSecond = std::floor(now) - std::floor(m_dLastIdTime) >= 1.0;
    if (stepFirst)
        ++m_iTgtCounter;
    if (m_iTgtCounter > kMaxIdCounter || m_iTgtCounter < 1 || (stepFirst && newSecond))
        m_iTgtCounter = 1;
    m_dLastIdTime = now;
    const std::tm local = LumLocalTmOf(now);
    const uint32_t id = uint32_t(local.tm_hour) * 100000000u + uint32_t(local.tm_min) * 1000000u +
                        uint32_t(local.tm_sec) * 10000u + uint32_t(m_iTgtCounter);
    if (!stepFirst)
        ++m_iTgtCounter;
    return id;
}

// The new region carries on the old target it covers most: the first of equal overlaps, which lies nearer
// the head of the list.
void CLumMD::UpdateFromOverlappingTargets(CPing* /*ping*/, CLumTgtPtr newTgt, CLumTgtList& overlaps)
{
    if (!newTgt)
        return;
    const auto overlap = [](int64_t aMin, int64_t aMax, int64_t bMin, int64_t bMax) {
        const int64_t shared = (aMax - aMin) + (bMax - bMin) - (std::max(aMax, bMax) - std::min(aMin, bMin));
        return std::max<int64_t>(shared, 1);
    };
    CLumTgtPtr kept;
    int64_t keptArea = 0;
    for (const CLumTgtPtr& old : overlaps) {
        if (!old)
            continue;
        const int64_t area = overlap(old->m_nRMin, old->m_nRMax, newTgt->m_nRMin, newTgt->m_nRMax) *
                             overlap(old->m_nBMin, old->m_nBMax, newTgt->m_nBMin, newTgt->m_nBMax);
        if (area > keptArea)
            kept = old, keptArea = area;
    }
    if (!kept)
        return;
    // Taken straight from the old target: a copy first would copy its whole track once more.
    newTgt->AssignSelectValues(*kept);
    newTgt->m_iLife = m_iPersistFrames;
    kept->m_iLife = 1;
    DeleteTargetFromMainTargetList(kept);
}
