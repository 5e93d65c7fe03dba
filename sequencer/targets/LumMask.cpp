// CLumMask: the pipe mask, a half circle of the pipe laid over the image, and the search for it.
#include "sequencer/targets/LumMask.h"

#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// A match needs this many lit points however small the mode's share of the mask.
constexpr int64_t kMinLitPoints = 3;
// A mask point is lit by a bright cell this many lines and beams around it: echoes of a pipe are ragged.
constexpr int64_t kLitReach = 2;
// The search window reaches this many lines beyond half the mask, and sits this many lines nearer than
// its brightest cell after a move: the pipe's near face is brighter than its flanks.
constexpr int64_t kWindowSlack = 3;
constexpr int kMaxSearchPasses = 100;

// The share of points each match mode needs, by mode.
constexpr double kMatchShares[] = {0.75, 0.666, 0.5};
constexpr double kOtherModeShare = 0.1;

// An image's cells by line and beam. Every cell is checked against the lines, the beams and the buffer
// before it is read, in 64 bits so that no offset wraps into the image from outside.
class CCells {
public:
    explicit CCells(const CTgtImg& img)
        : m_data(img.m_pData), m_lines(img.m_nRngs), m_beams(img.m_nBrgs), m_size(img.m_pData ? img.m_nDataSize : 0)
    {}
    int64_t Lines() const { return m_lines; }
    int64_t Beams() const { return m_beams; }
    bool Inside(int64_t line, int64_t beam) const
    {
        return line >= 0 && beam >= 0 && line < m_lines && beam < m_beams && line * m_beams + beam < m_size;
    }
    // Only for a cell Inside.
    unsigned At(int64_t line, int64_t beam) const { return m_data[line * m_beams + beam]; }
    bool Above(int64_t line, int64_t beam, unsigned threshold) const
    {
        return Inside(line, beam) && At(line, beam) > threshold;
    }

private:
    const uint8_t* m_data;
    int64_t m_lines, m_beams, m_size;
};

// The angle between neighbouring beams at a beam, from the ping's own bearing table. At the last beam the
// last two beams serve, and a mirrored table (bearings rising across the beams) spans the same angles.
bool BeamStepAt(const CTgtImg& img, unsigned beam, double& step)
{
    const CPing* ping = img.Ping();
    const int64_t tableBeams = ping->NumBeams;
    if (tableBeams < 2 || img.m_nBrgs == 0)
        return false;
    const int64_t b = std::min<int64_t>({int64_t(beam), int64_t(img.m_nBrgs) - 1, tableBeams - 2});
    double here = 0.0, next = 0.0;
    if (!CLumTgt::BearingOfCell(ping, uint32_t(b), here) || !CLumTgt::BearingOfCell(ping, uint32_t(b + 1), next))
        return false;
    step = std::fabs(here - next);
    return true;
}

// A point laid with the mask's corner at (line0, beam0) is lit when its cell is in the image and it or a
// cell near it is above the threshold.
bool IsPointLit(const CCells& cells, const CLumMaskPt& pt, int64_t line0, int64_t beam0, unsigned threshold)
{
    const int64_t line = line0 - pt.line, beam = beam0 + pt.beam;
    if (!cells.Inside(line, beam))
        return false;
    for (int64_t i = -kLitReach; i <= kLitReach; ++i)
        for (int64_t j = -kLitReach; j <= kLitReach; ++j)
            if (cells.Above(line + i, beam + j, threshold))
                return true;
    return false;
}

bool EnoughLit(const CLumMask& mask, int64_t lit)
{
    return double(lit) >= mask.MatchShare() * double(mask.m_pts.size());
}

// The state of the search for the brightest spot near a cell: the window's corner (its first beam, and
// the line from which it reaches toward the sonar), the brightest cell met and where it sat in the window,
// and the first and last window beams that held a cell above the threshold.
struct CPipeSearch {
    int64_t m = 0;     // points of the mask, the window's width
    double half = 0.0; // the window's middle
    int64_t limit = 0; // how far from the middle the brightest cell may sit
    int64_t line0 = 0, beam0 = 0;
    bool known = false;
    unsigned bright = 0;
    int64_t brightLine = 0, brightBeam = 0;
    int64_t offBeam = 0, offLine = 0;
    int64_t firstLit = -1, lastLit = -1;

    bool OffCentre() const
    {
        return std::fabs(double(offBeam) - half) > double(limit) || std::fabs(double(offLine) - half) > double(limit);
    }
    bool Settled() const
    {
        return std::fabs(double(offBeam) - half) <= double(limit) &&
               std::fabs(double(offLine) - half) <= double(limit + kWindowSlack);
    }
    // Centre the window on the brightest cell and look afresh.
    void MoveToBrightest()
    {
        line0 = m / 2 + brightLine - kWindowSlack;
        beam0 = brightBeam - m / 2;
        bright = 0;
        firstLit = -1;
    }
    void Scan(const CCells& cells, unsigned threshold)
    {
        for (int64_t dx = 0; dx < m; ++dx)
            for (int64_t dy = 0; double(dy) < half + double(kWindowSlack); ++dy) {
                const int64_t line = line0 - dy, beam = beam0 + dx;
                if (!cells.Inside(line, beam))
                    continue;
                const unsigned v = cells.At(line, beam);
                if (v > bright) {
                    known = true;
                    bright = v;
                    brightLine = line;
                    brightBeam = beam;
                    offBeam = dx;
                    offLine = dy;
                }
                if (v > threshold) {
                    if (firstLit < 0)
                        firstLit = dx;
                    lastLit = dx;
                }
            }
    }
    // The points strictly between the first and last lit window beams, walked from the point whose index
    // is the first lit beam.
    int64_t CountLitBetween(const CCells& cells, const CLumMask& mask, unsigned threshold) const
    {
        if (firstLit < 0)
            return 0;
        int64_t lit = 0;
        for (size_t i = size_t(firstLit); i < mask.m_pts.size(); ++i) {
            const CLumMaskPt& pt = mask.m_pts[i];
            if (pt.beam > firstLit && pt.beam < lastLit && IsPointLit(cells, pt, line0, beam0, threshold))
                ++lit;
        }
        return lit;
    }
};

// The target takes the pipe's box from the brightest cell where the image holds it, and the cell moves
// to the box's nearest line and middle beam.
void PlacePipe(const CPipeSearch& s, const CCells& cells, CLumTgt& target, unsigned& range, int& beam)
{
    const int64_t halfM = s.m / 2;
    if (s.brightLine + halfM < cells.Lines())
        target.SetRange(int(std::max<int64_t>(s.brightLine, 0)), int(s.brightLine + halfM));
    if (s.brightBeam + halfM < cells.Beams())
        target.SetBearing(int(s.brightBeam), int(s.brightBeam + halfM));
    if (target.GetRMin() == CLumTgt::kNoBox || target.GetBMin() == CLumTgt::kNoBox)
        return;
    range = target.GetRMin();
    beam = int(target.GetBMin() + (target.GetBMax() - target.GetBMin()) / 2);
}

} // namespace

double CLumMask::MatchShare() const
{
    return m_iMatchMode >= 0 && m_iMatchMode < int32_t(std::size(kMatchShares)) ? kMatchShares[m_iMatchMode]
                                                                                : kOtherModeShare;
}

void BuildPipeMask(const CTgtImg* image, unsigned beam, CLumMask& mask, unsigned range)
{
    double step = 0.0;
    if (!image || range == 0 || !BeamStepAt(*image, beam, step))
        return;
    const double rangeM = image->Ping()->GetImgRLM(1) * double(range);
    const double spanBeams = (mask.m_dDiameter / 1000.0) / (rangeM * step);
    // Refused before it becomes an integer: no span (a repeated bearing gives an infinite one), or too wide.
    if (!(spanBeams >= 0.0 && spanBeams <= double(CLumMask::kMaxPoints)))
        return;
    int m = int(spanBeams);
    if (m % 2 == 0)
        ++m; // odd, so the top of the half circle has a middle beam
    const int half = int(m * 0.5);
    mask.m_pts.clear();
    mask.m_pts.reserve(size_t(m));
    for (int k = 1; k <= m; ++k) {
        const double a = k * ML::pi / m;
        const int beamOff = std::clamp(half - int(half * std::cos(a)), 0, m - 1);
        const int lineOff = std::max(std::min(int(half * std::sin(a)), half - 1), 0);
        mask.m_pts.push_back({beamOff, lineOff});
    }
}

bool MatchPipeMaskAt(int range, int beam, CLumMask& mask, const CTgtImg* image, unsigned char threshold)
{
    if (!image || range < 1 || int64_t(range) > int64_t(image->m_nRngs) || beam < 0 ||
        int64_t(beam) >= int64_t(image->m_nBrgs))
        return false;
    BuildPipeMask(image, unsigned(beam), mask, unsigned(range));
    if (mask.m_pts.empty())
        return false;
    const CCells cells(*image);
    const int64_t halfM = int64_t(mask.m_pts.size()) / 2;
    const int64_t line0 = int64_t(range) + halfM, beam0 = int64_t(beam) - halfM;
    int64_t lit = 0;
    for (const CLumMaskPt& pt : mask.m_pts)
        if (IsPointLit(cells, pt, line0, beam0, threshold))
            ++lit;
    return lit >= kMinLitPoints && EnoughLit(mask, lit);
}

bool FindPipeMaskMatch(const CTgtImg* image, CLumMask& mask, unsigned& range, int& beam, unsigned char threshold,
                       std::shared_ptr<CLumTgt> target)
{
    if (!image || range == 0 || beam < 0 || beam >= image->Ping()->NumBeams)
        return false;
    BuildPipeMask(image, unsigned(beam), mask, range);
    if (mask.m_pts.empty())
        return false;
    return SearchPipeMask(mask, image, range, beam, threshold, std::move(target));
}

bool SearchPipeMask(CLumMask& mask, const CTgtImg* image, unsigned& range, int& beam, unsigned char threshold,
                    std::shared_ptr<CLumTgt> target)
{
    if (!image || !target || range == 0 || mask.m_pts.empty())
        return false;
    const CCells cells(*image);
    CPipeSearch s;
    s.m = int64_t(mask.m_pts.size());
    s.half = double(s.m) * 0.5;
    s.limit = s.m / 10;
    s.line0 = int64_t(range) + s.m / 2;
    s.beam0 = int64_t(beam) - s.m / 2;
    // A search that never settles stops after 2m passes (100 at most) and tests the mask where it stopped.
    int passes = 0;
    do {
        if (s.known && s.OffCentre())
            s.MoveToBrightest();
        s.Scan(cells, threshold);
        ++passes;
        if (s.Settled())
            break;
    } while (s.offBeam != 0 && s.offLine != 0 && 2 * s.m / 3 != 0 && passes < 2 * s.m && passes < kMaxSearchPasses);
    if (!EnoughLit(mask, s.CountLitBetween(cells, mask, threshold)))
        return false;
    PlacePipe(s, cells, *target, range, beam);
    return true;
}
