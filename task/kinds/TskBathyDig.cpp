// CTskBathy's Digitise: depth gates per beam, the beam line through the strongest returns and its filter, the peak search, and the automatic and split methods that make and refine one sounding per beam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/NoData.h"
#include "core/base/OruReport.h"
#include "core/time/Tm80.h"
#include "data/DataNum.h"
#include "data/TgtImg.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskBathy.h"

namespace {

// Lines this close to either end of the image are never searched for peaks.
constexpr int kEdgeLines = 25;
// Gate of a beam that looks straight across: from this line to the last.
constexpr int kLevelGateStart = 20;
// A beam line needs a pixel above this; a peak above the starting level of the search.
constexpr int kLineFloor = 3;
constexpr int kPeakFloor = 5;
// A beam's peak must be the brightest pixel of its line over this many beams either way.
constexpr int kPeakSpan = 15;
// Without a strong peak the automatic method takes a beam's maximum above this level.
constexpr int kMaxLevel = 50;
// Line windows of the automatic method around a peak (lines below, lines above) and a maximum.
constexpr int kPeakBelow = 1, kPeakAbove = 1;
constexpr int kMaxBelow = 3, kMaxAbove = 3;
// The refinements: lines walked along the beam, and the oblique fit's width.
constexpr int kPerpSteps = 9;
constexpr int kObliqueSteps = 10;
constexpr int kObliqueWidth = 5;
// The first beams and the last beams the peak search and the methods leave out.
constexpr int kEdgeBeams = 2;
constexpr double kGateLineThreshold = 10.0;

// Bearing of a beam; beams the ping's table does not reach look straight ahead.
double Bearing(const CPing& ping, int beam)
{
    return ping.m_pBrg && beam >= 0 && beam < ping.NumBeams ? ping.m_pBrg[beam] : 0.0;
}

// The one-dimensional filter that smooths the beam line: a 7-tap Gaussian whose passes each read only
// the result of the pass before, with point reflection at the ends and a marker for missing entries.
class GateLineFilter {
public:
    static constexpr int kHalf = 3;
    static constexpr int kTaps = 2 * kHalf + 1;

    explicit GateLineFilter(size_t n, double threshold) : m_x(n, ORU_NO_DATA), m_tmp(n, ORU_NO_DATA), m_thr(threshold)
    {
        const double s = 1.0;
        for (int k = 0; k < kTaps; ++k) {
            const double d = (k - kHalf) / double(kHalf);
            m_w[k] = std::exp(-(d * d) * s);
        }
    }
    std::vector<double>& Data() { return m_x; }

    void Reject()
    {
        Pass([this](size_t i) {
            if (m_x[i] == ORU_NO_DATA)
                return ORU_NO_DATA;
            const double mean = Mean(i, false);
            return mean == ORU_NO_DATA || std::fabs(mean - m_x[i]) > m_thr ? ORU_NO_DATA : m_x[i];
        });
    }
    void Fill()
    {
        Pass([this](size_t i) { return m_x[i] == ORU_NO_DATA ? Mean(i, false) : m_x[i]; });
    }
    void Smooth()
    {
        Pass([this](size_t i) { return Mean(i, true); });
    }

private:
    template <class F> void Pass(F entry)
    {
        for (size_t i = 0; i < m_x.size(); ++i)
            m_tmp[i] = entry(i);
        m_x.swap(m_tmp);
    }
    // The neighbour j of entry i, reflected about the end sample outside the array; false when missing.
    bool Neighbour(long j, double& v) const
    {
        const long n = long(m_x.size());
        if (j >= 0 && j < n) {
            v = m_x[size_t(j)];
            return v != ORU_NO_DATA;
        }
        const long end = j < 0 ? 0 : n - 1;
        const long mirror = j < 0 ? -j : 2 * n - 2 - j;
        if (mirror < 0 || mirror >= n)
            return false;
        const double e = m_x[size_t(end)], m = m_x[size_t(mirror)];
        if (e == ORU_NO_DATA || m == ORU_NO_DATA)
            return false;
        v = 2.0 * e - m;
        return true;
    }
    double Mean(size_t i, bool withSelf) const
    {
        double sum = 0.0, weights = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            if (k == kHalf && !withSelf)
                continue;
            double v;
            if (!Neighbour(long(i) + k - kHalf, v))
                continue;
            sum += m_w[k] * v;
            weights += m_w[k];
        }
        return weights > 0.0 ? sum / weights : ORU_NO_DATA;
    }

    std::vector<double> m_x, m_tmp;
    double m_w[kTaps] = {};
    double m_thr;
};

} // namespace

int CTskBathy::Pixel(const CTgtImg& img, int line, int beam)
{
    if (!img.m_pData || line < 0 || beam < 0 || uint32_t(line) >= img.m_nRngs || uint32_t(beam) >= img.m_nBrgs)
        return 0;
    return img.m_pData[size_t(line) * img.m_nBrgs + size_t(beam)];
}

void CTskBathy::Digitise(CTgtImg* img)
{
    if (!img)
        return;
    CTmPrd watch;
    watch.Start();
    img->m_tgtRec.ClearTgts();
    img->ClearBnds();
    if (DigType == DIG_OFF)
        return;
    const uint32_t n = img->m_nBrgs;
    if (n < kMinBeams || !img->m_pData || !img->m_pBeamLine)
        return;

    // The working arrays are as wide as the image, whatever its beam count.
    std::vector<int> peakLine(n, 0), peakVal(n, 0), maxLine(n, 0), maxVal(n, 0);
    img->m_nBeamLineParam = GateRange;
    CPing& ping = *img->Ping();
    const int gates = std::min<int>(int(n), ping.NumBeams);
    if (ping.GateStartL && ping.GateEndL)
        for (int b = 0; b < gates; ++b)
            ping.GateStartL[b] = ping.GateEndL[b] = 0;

    PlnrGates(img, 0.0);
    AutoGates(img);

    GateLineFilter filter(n, kGateLineThreshold);
    for (uint32_t b = 0; b < n; ++b)
        filter.Data()[b] = img->m_pBeamLine[b];
    filter.Reject();
    filter.Fill();
    filter.Smooth();
    for (uint32_t b = 0; b < n; ++b)
        img->m_pBeamLine[b] = DataNum::TruncI(filter.Data()[b]);

    GenTgts(img, peakLine.data(), peakVal.data(), maxLine.data(), maxVal.data());
    if (DigType == DIG_AUTO)
        DigAuto(img, maxLine.data(), maxVal.data(), peakLine.data(), peakVal.data());
    else if (DigType == DIG_SPLIT)
        DigSplit(img, maxLine.data(), maxVal.data());

    watch.Stop();
    Oru::Status(TaskStatus::kDigitised, 2, "TaskSurface: Digitised %d Targets in %1.2lfms MF:%d",
                img->m_tgtRec.GetCount(), watch.GetMS(), ping.ModFreq);
}

void CTskBathy::PlnrGates(CTgtImg* img, double)
{
    CPing& ping = *img->Ping();
    if (!ping.GateStartL || !ping.GateEndL)
        return;
    const double perLine = ping.GetTime(1000) * ping.SosAtXd * 0.5;
    const int lines = int(img->m_nRngs);
    const int gates = std::min<int>(int(img->m_nBrgs), ping.NumBeams);
    for (int b = 0; b < gates && size_t(b) < img->m_beamDirs.size(); ++b) {
        const double z = img->m_beamDirs[size_t(b)].z;
        if (z == 0.0) {
            ping.GateStartL[b] = kLevelGateStart;
            ping.GateEndL[b] = lines - 1;
            continue;
        }
        ping.GateStartL[b] = std::clamp(DataNum::TruncI(MinZ / z / perLine), 0, lines);
        ping.GateEndL[b] = std::clamp(DataNum::TruncI(MaxZ / z / perLine), 0, lines);
    }
}

void CTskBathy::AutoGates(CTgtImg* img)
{
    const int n = int(img->m_nBrgs);
    if (n == 0 || !img->m_pBeamLine)
        return;
    const CPing& ping = *img->Ping();
    int32_t* line = img->m_pBeamLine;
    std::fill(line, line + n, 0);
    const int gates = std::min<int>(n, ping.GateStartL && ping.GateEndL ? ping.NumBeams : 0);
    auto gateStart = [&](int b) { return b < gates ? ping.GateStartL[b] : 0; };
    auto gateEnd = [&](int b) { return b < gates ? ping.GateEndL[b] : 0; };

    const int reach = 2 * n / 3;
    for (int b = 0; b < n; ++b) {
        const int s = gateStart(b), e = gateEnd(b);
        if (!s || !e || s >= e)
            continue;
        int top = kLineFloor, at = 0;
        bool found = false;
        for (int l = s; l < e; ++l) {
            const int v = Pixel(*img, l, b);
            if (v > top) {
                top = v;
                at = l;
                found = true;
            }
        }
        if (!found)
            continue;
        // A brighter pixel on the same line elsewhere in the fan is a side lobe's source, not this beam's.
        bool beaten = false;
        for (int k = std::max(0, b - reach); k < std::min(n, b + reach) && !beaten; ++k)
            beaten = k != b && Pixel(*img, at, k) > top;
        line[b] = beaten ? 0 : at;
    }

    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < n; ++b)
        if (line[b]) {
            sum += std::cos(Bearing(ping, b)) * line[b];
            ++count;
        }
    const double mean = count ? sum / count : 0.0;

    if (n > 4) {
        int last = -1;
        for (int b = kEdgeBeams; b <= n - 1 - kEdgeBeams; ++b) {
            if (!line[b])
                continue;
            // Beams between two detections lie on the straight line joining them.
            for (int k = last + 1; last >= 0 && k < b; ++k) {
                const double share = double(k - last) / (b - last);
                line[k] = DataNum::TruncI(std::floor(line[last] + share * (line[b] - line[last]) + 0.5));
            }
            last = b;
        }
    }

    for (int b = 0; b < n; ++b) {
        if (line[b])
            continue;
        int v = DataNum::TruncI(mean / std::cos(Bearing(ping, b)));
        v = std::max(v, gateStart(b));
        v = std::min(v, gateEnd(b));
        line[b] = v;
    }
}

void CTskBathy::GenTgts(CTgtImg* img, int* peakLine, int* peakVal, int* maxLine, int* maxVal)
{
    if (!img->m_pBeamLine)
        return;
    const int n = int(img->m_nBrgs);
    const int range = img->m_nBeamLineParam;
    const int first = kEdgeLines, last = int(img->m_nRngs) - 1 - kEdgeLines;
    for (int b = kEdgeBeams; b <= n - 1 - kEdgeBeams; ++b) {
        peakVal[b] = maxVal[b] = kPeakFloor;
        const int a = img->m_pBeamLine[b];
        if (!a)
            continue;
        // The window a - R .. a + R - 1, taken inside first .. last (a missing line lies far outside).
        const int lo = int(std::max<int64_t>(first, int64_t(a) - range));
        const int hi = int(std::min<int64_t>(int64_t(last) + 1, int64_t(a) + range));
        for (int l = lo; l < hi; ++l) {
            const int v = Pixel(*img, l, b);
            if (v > maxVal[b]) {
                maxVal[b] = v;
                maxLine[b] = l;
            }
            if (v <= peakVal[b] || v <= Pixel(*img, l, b - 1) || v <= Pixel(*img, l, b + 1))
                continue;
            bool top = true;
            for (int k = std::max(0, b - kPeakSpan); k < std::min(n, b + kPeakSpan) && top; ++k)
                top = v >= Pixel(*img, l, k);
            if (top) {
                peakVal[b] = v;
                peakLine[b] = l;
            }
        }
    }
}

void CTskBathy::PlaceTgt(CTgtImg* img, CTgt* tgt, int beam)
{
    CTgtRec& rec = img->m_tgtRec;
    tgt->m_range = rec.m_ping.GetTime(unsigned(std::max(tgt->m_nRng, 0))) * rec.m_sos * 0.5;
    const CV3 dir = size_t(beam) < img->m_beamDirs.size() ? img->m_beamDirs[size_t(beam)] : CV3();
    tgt->m_pos = rec.m_pose.Org() + dir * tgt->m_range;
    rec.AddTail(tgt);
}

void CTskBathy::DigAuto(CTgtImg* img, int* maxLine, int* maxVal, int* peakLine, int* peakVal)
{
    const int n = int(img->m_nBrgs);
    const int32_t* line = img->m_pBeamLine;
    if (!line)
        return;
    auto strong = [&](int b) { return peakLine[b] != 0 && peakVal[b] > 2 * maxVal[b] / 3; };
    const int begin = std::max(kEdgeBeams, LClip);
    // Compared as unsigned numbers: a clip wider than the image leaves n - 2 as the end.
    const uint32_t endEdge = uint32_t(n - kEdgeBeams), endClip = uint32_t(int64_t(n) - RClip);
    const int end = int(std::min(endEdge, endClip));
    for (int b = begin; b < end; ++b) {
        int lo = 0, hi = 0;
        uint8_t mode = 0;
        if (strong(b)) {
            lo = peakLine[b] - kPeakBelow, hi = peakLine[b] + kPeakAbove, mode = AUTO_PEAK;
        } else if (strong(b - 1) && strong(b + 1)) {
            lo = std::min(peakLine[b - 1], peakLine[b + 1]) - kPeakBelow;
            hi = std::max(peakLine[b - 1], peakLine[b + 1]) + kPeakAbove;
            mode = AUTO_NEIGHBOURS;
        } else if ((line[b - 1] < peakLine[b] && peakLine[b] < line[b + 1]) ||
                   (line[b + 1] < peakLine[b] && peakLine[b] < line[b - 1])) {
            lo = peakLine[b] - kPeakBelow, hi = peakLine[b] + kPeakAbove, mode = AUTO_BETWEEN;
        } else if (maxLine[b] != 0 && maxVal[b] > kMaxLevel) {
            lo = maxLine[b] - kMaxBelow, hi = maxLine[b] + kMaxAbove, mode = AUTO_MAXIMUM;
        } else {
            continue;
        }
        lo = std::max(lo, 0);
        hi = std::min(hi, int(img->m_nRngs));
        double sum = 0.0, weighted = 0.0;
        int top = 0;
        for (int l = lo; l < hi; ++l) {
            const int v = Pixel(*img, l, b);
            sum += v;
            weighted += double(v) * l;
            top = std::max(top, v);
        }
        if (top == 0)
            continue;
        CTgt* t = new CTgt;
        t->m_nRng = DataNum::TruncI(weighted * 1000.0 / sum);
        t->m_nBrg = b * 1000;
        t->m_level = uint16_t(top);
        t->m_state = mode;
        if (mode == AUTO_PEAK)
            ObliqueTgt(img, t, kObliqueWidth);
        // Of the oblique refinement only the line and the level remain.
        t->m_nBrg = b * 1000;
        t->m_state = mode;
        PlaceTgt(img, t, b);
    }
}

void CTskBathy::DigSplit(CTgtImg* img, int* maxLine, int* maxVal)
{
    const int n = int(img->m_nBrgs);
    const int half = n / 2;
    // A negative half width would make the two oblique bands overlap: two targets on one beam.
    const int over = std::max(XOver, 0);
    const int s1 = half - over, s2 = half + over;
    struct Band {
        int from, to; // beams from .. to - 1
        bool oblique;
    };
    const Band bands[] = {
        {kEdgeBeams, s1 > kEdgeBeams ? s1 : kEdgeBeams, true},
        {std::max(kEdgeBeams, s1), std::min(s2, n - kEdgeBeams), false},
        {std::max(kEdgeBeams, s2), n - kEdgeBeams, true},
    };
    for (const Band& band : bands)
        for (int b = band.from; b < band.to; ++b) {
            if (!maxLine[b])
                continue;
            CTgt* t = new CTgt;
            t->m_nBrg = b * 1000;
            t->m_nRng = maxLine[b] * 1000;
            t->m_level = uint16_t(std::clamp(maxVal[b], 0, 65535));
            t->m_state = band.oblique ? TGT_OBLIQUE : TGT_PERP;
            if (band.oblique)
                ObliqueTgt(img, t, kObliqueWidth);
            else
                PerpTgt(img, t);
            if (t->m_state == TGT_DROPPED) {
                delete t;
                continue;
            }
            PlaceTgt(img, t, b);
        }
}

void CTskBathy::PerpTgt(CTgtImg* img, CTgt* tgt)
{
    const int L = tgt->m_nRng / 1000, B = tgt->m_nBrg / 1000;
    const int level = tgt->m_level;
    double weight = level, sum = double(level) * L;
    int lastAbove = level & 0xFF, lastBelow = level & 0xFF;
    const int lines = int(img->m_nRngs);
    for (int i = 1; i <= kPerpSteps; ++i) {
        if (L - i < 0 || L + i >= lines)
            break;
        const int g = Pixel(*img, L + i, B), h = Pixel(*img, L - i, B);
        if (g > lastAbove || h > lastBelow)
            break;
        weight += g + h;
        sum += double(g) * (L + i) + double(h) * (L - i);
        lastAbove = g;
        lastBelow = h;
    }
    tgt->m_state = TGT_REFINED_PERP;
    // A target without any weight keeps its line.
    if (weight > 0.0)
        tgt->m_nRng = DataNum::TruncI(sum * 1000.0 / weight);
}

void CTskBathy::ObliqueTgt(CTgtImg* img, CTgt* tgt, int width)
{
    const int h = (width - 1) / 2;
    const int B = tgt->m_nBrg / 1000, L = tgt->m_nRng / 1000;
    const int level = tgt->m_level;
    const int n = int(img->m_nBrgs), lines = int(img->m_nRngs);
    // The fit row must lie inside the image: beams B - h .. B + h.
    if (width < 1 || B < h || B + h > n - 1) {
        PerpTgt(img, tgt);
        return;
    }
    std::vector<double> row(static_cast<size_t>(width));
    auto fill = [&](int l) {
        for (int k = 0; k < width; ++k)
            row[size_t(k)] = std::sqrt(double(Pixel(*img, l, B - h + k)));
        return row.data();
    };
    double a = 0.0, b = 0.0, c = 0.0;
    const double x0 = LSBrgABC(fill(L), width, a, b, c);
    double sx = 0.0, sl = 0.0, sv = 0.0;
    if (std::fabs(x0) < 0.5) {
        sx = x0 * level;
        sl = double(L) * level;
        sv = level;
    }
    const int floor = level / 3;
    auto walk = [&](int l) {
        const double x = LSBrg(fill(l), width);
        if (std::fabs(x) >= 0.5)
            return;
        const int v = Pixel(*img, l, B);
        sx += x * v;
        sl += double(l) * v;
        sv += v;
    };
    for (int l = L + 1; l < std::min(L + kObliqueSteps, lines) && Pixel(*img, l, B) >= floor; ++l)
        walk(l);
    for (int l = L - 1; l >= std::max(L - kObliqueSteps, 0) && Pixel(*img, l, B) >= floor; --l)
        walk(l);
    if (sv != 0.0) {
        tgt->m_state = TGT_OBLIQUE;
        tgt->m_nRng = DataNum::TruncI(sl * 1000.0 / sv);
        tgt->m_nBrg = DataNum::TruncI(sx * 1000.0 / sv) + B * 1000;
    } else {
        tgt->m_state = TGT_DROPPED;
    }
    // The fit's level as a share of the first one; a target without a level has none to share.
    const double scaled = level ? a * 100.0 * 255.0 / level : 0.0;
    tgt->m_level = DataNum::Trunc<uint16_t>(scaled);
}
