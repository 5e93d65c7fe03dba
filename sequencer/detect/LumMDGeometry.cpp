// CLumMD's image geometry: points in metres to cells, the overlap margin of an image, the two pipe-mask steps.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/math/ML.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMask.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// How far to either side of straight ahead the bearing table is searched before a point counts as
// beyond the fan, radians.
constexpr double kFanEdge = 1.047;
// Boxes of pipe-mode targets closer than this on every side are one pipe.
constexpr int64_t kSamePipeCells = 50;
// Pipe tracking and too short a step between images: a target still overlaps itself this many cells on.
constexpr int kLeastOverlap = 2;
// Speed a target is followed at when its overlap margin is set, m/s; and the step before a first image.
constexpr double kOverlapSpeed = 0.5;
constexpr double kFirstStep = 0.03;
constexpr double kTimeSlackCells = 1e-4;

// A cell number worked out in doubles, into an int without leaving its range.
int ToCell(double v)
{
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return int(v);
}

// The beam whose bearing slice holds phi, searching the whole table (it decreases from beam 0); the
// last bearing belongs to the last beam. -1 outside the table or with fewer than two beams.
int BeamOfBearing(const double* b, int n, double phi)
{
    if (!b || n < 2 || !(phi >= b[n - 1] && phi <= b[0]))
        return -1;
    if (phi == b[n - 1])
        return n - 1;
    // The first beam whose next bearing is at or below phi: b[k + 1] <= phi <= b[k].
    const double* first = b + 1;
    const double* it = std::partition_point(first, b + n, [phi](double v) { return v > phi; });
    return int(it - first);
}

// A cell into 0 .. n - 1 (0 when n is 0).
unsigned ClampCell(int64_t v, uint32_t n)
{
    if (v < 0 || n == 0)
        return 0;
    return v >= int64_t(n) ? n - 1 : unsigned(v);
}

// A box side is far from another's when they are at least kSamePipeCells apart.
bool SamePipe(const CLumTgt& a, const CLumTgt& b)
{
    auto near = [](uint32_t p, uint32_t q) { return std::llabs(int64_t(p) - int64_t(q)) < kSamePipeCells; };
    return near(a.m_nRMin, b.m_nRMin) && near(a.m_nRMax, b.m_nRMax) && near(a.m_nBMin, b.m_nBMin) &&
           near(a.m_nBMax, b.m_nBMax);
}

} // namespace

void CLumMD::CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam, double& range,
                              double& bearing)
{
    if (!img)
        return;
    const CPing& ping = *img->Ping();
    const uint32_t lines = geo ? geo->m_nRngs : img->m_nRngs;
    const double rMax = ping.GetImgRLM(int(std::min<uint32_t>(lines, INT_MAX)));
    range = std::sqrt(x * x + y * y);
    if (range == 0.0)
        return;
    if (rMax > 0.0 && std::isfinite(rMax))
        line = ToCell(std::trunc(range * double(lines) / rMax));

    double phi = std::atan2(y, x) - ML::pi / 2.0;
    bearing = -180.0 * phi / ML::pi;
    bool left = false, right = false;
    if (phi > kFanEdge) {
        phi -= kFanEdge;
        left = true;
    }
    if (phi < -kFanEdge) {
        phi += kFanEdge;
        right = true;
    }
    const int found = BeamOfBearing(ping.Bearings(), ping.NumBeams, phi);
    if (found >= 0)
        beam = found;
    if (left)
        beam = ToCell(double(beam) + ping.NumBeams);
    if (right)
        beam = beam == INT_MIN ? INT_MAX : -beam;
}

void CLumMD::CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam)
{
    double range = 0.0, bearing = 0.0;
    CartesianToPolar(img, x, y, geo, line, beam, range, bearing);
}

void CLumMD::CartesianToPolar(CTgtImg* img, double x, double y, unsigned& line, unsigned& beam)
{
    if (!img)
        return;
    int l = ToCell(double(line)), b = ToCell(double(beam));
    CartesianToPolar(img, x, y, img, l, b);
    line = ClampCell(l, img->m_nRngs);
    beam = ClampCell(b, img->m_nBrgs);
}

void CLumMD::GetRangeOverlap(CTgtImg* img)
{
    if (PipeTracking() || !img) {
        m_iRangeOverlap = kLeastOverlap;
        return;
    }
    const double dt = m_dTime_MD > 0.0 ? img->m_tgtRec.m_tm - m_dTime_MD : kFirstStep;
    const double perLine = img->Ping()->GetImgRLM(1);
    // Image times count seconds since 1980 in steps of a quarter microsecond, so 0.1 s between images
    // may come out a hair short: the cells are counted with that much slack.
    const double m = kOverlapSpeed * dt / perLine + kTimeSlackCells;
    // A zero range scale or a broken time gives no margin worth the name: the least one. A margin
    // past the image's rows reaches no further, so a range scale or a time step no head could give
    // ends there and not at the end of an int, which every use doubles or adds to a cell.
    const double most = std::max<double>(kLeastOverlap, std::min<uint32_t>(img->m_nRngs, CTgtImg::kMaxLines));
    m_iRangeOverlap = std::isfinite(m) && m >= kLeastOverlap ? int(std::min(std::trunc(m), most)) : kLeastOverlap;
}

int CLumMD::DoubledRangeOverlap() const
{
    return int(std::clamp<int64_t>(2 * int64_t(m_iRangeOverlap), INT_MIN, INT_MAX));
}

void CLumMD::CompareFloodFillToMask(CTgtImg* img, CTgtImg* /*fl*/)
{
    if (!img)
        return;
    for (auto it = m_tgtList.begin(); it != m_tgtList.end();) {
        const CLumTgtPtr tgt = *it;
        unsigned line = std::min<uint32_t>(tgt->m_nRMin, img->m_nRngs);
        int beam = int(std::min<uint32_t>(tgt->m_nBrgAtRMin, img->m_nBrgs));
        const bool match = FindPipeMaskMatch(img, m_pipeMask, line, beam, MD_FldThresh, tgt);
        if (match && PipeTracking()) {
            m_iLastPipeRng = m_iPipeRng;
            m_iLastPipeBrg = m_iPipeBrg;
            m_vLastPipePos = tgt->m_vCentre;
            tgt->m_iLife = m_iPersistFrames;
        }
        // The later pieces of the same pipe go, matched or not.
        for (auto later = std::next(it); later != m_tgtList.end();) {
            if (SamePipe(**later, *tgt)) {
                (*later)->m_iLife = 1;
                later = m_tgtList.erase(later);
            } else {
                ++later;
            }
        }
        if (match) {
            ++it;
        } else {
            tgt->m_iLife = 1;
            it = m_tgtList.erase(it);
        }
    }
}

void CLumMD::CheckFirstMaxIntMaskMatch(CTgtImg* img, CTgtImg* /*fl*/, int line, int beam)
{
    if (!img || line <= 0 || beam < 0 || beam >= img->Ping()->NumBeams)
        return;
    auto tgt = std::make_shared<CLumTgt>(line, beam);
    tgt->InitVars(line, beam);
    tgt->m_nSonar = img->m_tgtRec.m_ping.PingID;
    tgt->SetNumBearings(img->m_nBrgs, m_pTask && m_pTask->IsMk2SonarDetected());
    unsigned range = unsigned(line);
    if (!FindPipeMaskMatch(img, m_pipeMask, range, beam, MD_FldThresh, tgt))
        return;
    m_iLastPipeRng = m_iPipeRng;
    m_iLastPipeBrg = m_iPipeBrg;
    m_vLastPipePos = tgt->m_vCentre;
    tgt->m_iLife = m_iPersistFrames;
    if (tgt->m_dFirstTime == 0.0)
        tgt->m_dFirstTime = img->m_tgtRec.m_tm;
    m_tgtList.push_back(tgt);
}

void CLumMD::GetExclZoneRngMBrgD(CTgtImg* img, CV3& nearLeft, CV3& nearRight, CV3& farLeft, CV3& farRight)
{
    if (!img || !m_pTask)
        return;
    auto convert = [&](const CV3& corner, CV3& out) {
        int line = 0, beam = 0;
        double range = 0.0, bearing = 0.0;
        CartesianToPolar(img, corner.x, corner.y, img, line, beam, range, bearing);
        out.x = bearing;
        out.y = range;
    };
    // The gate's corners are stored near-left, far-right, near-right, far-left.
    const CV3* gate = m_pTask->m_vGate;
    convert(gate[0], nearLeft);
    convert(gate[2], nearRight);
    convert(gate[3], farLeft);
    convert(gate[1], farRight);
}
