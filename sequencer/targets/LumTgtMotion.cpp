// CLumTgt's motion: centre, velocity, history and front edge.
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/ML.h"
#include "data/Ping.h"

namespace {

constexpr double kSlowSpeed = 2.0;  // m/s: a step at most this fast is slow
constexpr uint32_t kJumpCells = 10; // a range jump this large is another echo, not the target moving
constexpr unsigned kVoteSteps = 10; // slow steps the front-edge ray averages
constexpr size_t kMaxVotes = 10;    // newest votes kept per list

// Names of the direction references, by reference mode; any other mode is the fixed direction.
const char* const kRefTidal = "Tidal";
const char* const kRefAverage = "Average";
const char* const kRefFixed = "Sharks - tgts moving away from sonar less interesting";

// Zero stays zero: a still update has no direction, and must not turn the direction sums into NaN.
CV3 Unit(CV3 v)
{
    v.Normalise();
    return v;
}

// The box seen from the sonar: its near and far range, the angles of its two sides and the extents
// of its four corners on the plane.
struct BoxFrame {
    double rNear = 0.0, rFar = 0.0;
    double angL = 0.0, angR = 0.0;
    CV3 nl, nr, fr, fl;
    double xExt = 0.0, yExt = 0.0;
};

CV3 FromSonar(double range, double angle)
{
    return CV3(-range * std::cos(angle), range * std::sin(angle), 0.0);
}

BoxFrame FrameOf(const CLumTgt& t, const CPing& ping, double brgMin, double brgMax)
{
    BoxFrame f;
    f.rNear = ping.GetImgRLM(int(t.m_nRMin));
    f.rFar = ping.GetImgRLM(int(t.m_nRMax));
    f.angL = CLumTgt::kRightAngle - brgMin;
    f.angR = CLumTgt::kRightAngle - brgMax;
    f.nl = FromSonar(f.rNear, f.angL);
    f.nr = FromSonar(f.rNear, f.angR);
    f.fr = FromSonar(f.rFar, f.angR);
    f.fl = FromSonar(f.rFar, f.angL);
    const double xs[] = {f.nl.x, f.nr.x, f.fr.x, f.fl.x};
    const double ys[] = {f.nl.y, f.nr.y, f.fr.y, f.fl.y};
    f.xExt = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    f.yExt = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
    return f;
}

// The reference mode names the history's reference; the fixed mode also fixes its direction.
CV3 TakeReference(CLumTgtHistory& h, uint32_t mode, CV3 flow)
{
    if (mode == 0) {
        h.m_sRefName = kRefTidal;
    } else if (mode == 1) {
        h.m_sRefName = kRefAverage;
    } else {
        h.m_sRefName = kRefFixed;
        flow = CV3(1.0, 1.0, 0.0);
    }
    h.m_vRef = flow;
    return flow;
}

// The tidal reference is taken as the engine hands it in; the other modes compare with the track's
// own mean direction.
void AddToTrack(CLumTgtHistory& h, const CV3& vel, double speed, const CV3& flow, uint32_t mode)
{
    h.m_vVelSum += vel;
    ++h.m_nSamples;
    if (h.m_vSlowest.Length() > speed)
        h.m_vSlowest = vel;
    if (h.m_vFastest.Length() < speed)
        h.m_vFastest = vel;
    h.m_vMeanVel = h.m_vVelSum / double(h.m_nSamples);
    const double dir = Unit(vel) | (mode == 0 ? flow : Unit(h.m_vMeanVel));
    h.m_dDirSum += dir;
    h.m_dDirMin = std::min(h.m_dDirMin, dir);
    h.m_dDirMax = std::max(h.m_dDirMax, dir);
}

void FillStep(CLumTgtStep& r, const CLumTgt& t, const BoxFrame& f, const CV3& pos, double speed)
{
    r.m_vFront = CV3(t.m_dFrontRange, t.m_dFrontBrg, 0.0);
    r.m_vPos = pos;
    r.m_vVel = t.m_vVel;
    r.m_vMeanVel = t.m_hist.m_vMeanVel;
    r.m_nType = t.m_nType;
    r.m_dTime = t.m_dLastTime;
    r.m_sLogFile = t.m_sLogFile;
    r.m_bSlow = speed <= kSlowSpeed ? 1 : 0;
    r.m_nRMin = t.m_nRMin;
    r.m_nRMax = t.m_nRMax;
    r.m_nBMin = t.m_nBMin;
    r.m_nBMax = t.m_nBMax;
    r.m_dNearR = f.rNear;
    r.m_dFarR = f.rFar;
    r.m_dNLX = f.nl.x;
    r.m_dNRX = f.nr.x;
    r.m_dLeftAng = f.angL;
    r.m_dRightAng = f.angR;
    r.m_vSize = CV3(f.rFar - f.rNear, 0.5 * ((f.fr.x - f.fl.x) + (f.nr.x - f.nl.x)), 0.0);
    r.m_vExtents = CV3(f.xExt, f.yExt, 0.0);
}

// A box side against the step before: the signed change, the running sum of changes and the running
// sum of their sizes. Sums are taken wide and kept at the record's widths.
void Follow(uint32_t now, uint32_t before, const int32_t& lastDrift, const uint32_t& lastTravel, int32_t& change,
            int32_t& drift, uint32_t& travel)
{
    const int64_t c = int64_t(now) - int64_t(before);
    change = int32_t(c);
    drift = int32_t(int64_t(lastDrift) + c);
    travel = uint32_t(uint64_t(lastTravel) + uint64_t(std::llabs(c)));
}

void Follow(double now, double before, double lastDrift, double lastTravel, double& change, double& drift,
            double& travel)
{
    change = now - before;
    drift = lastDrift + change;
    travel = lastTravel + std::fabs(change);
}

// Running sums over the steps already held (n of them, last the newest). The second step has no box
// before it worth comparing, so its box changes start at 0.
void CarryRunningSums(CLumTgtStep& r, const CLumTgtStep& last, size_t n)
{
    const double k = double(n);
    r.m_vSizeSum = last.m_vSizeSum + r.m_vSize;
    r.m_vMeanSize = r.m_vSizeSum / k;
    r.m_dSizeMag = r.m_vSize.Length();
    r.m_dSizeMagSum = last.m_dSizeMagSum + r.m_dSizeMag;
    r.m_dMeanSizeMag = r.m_dSizeMagSum / k;
    r.m_dExtMax = std::max(r.m_vExtents.x, r.m_vExtents.y);
    r.m_dExtMaxSum = last.m_dExtMaxSum + r.m_dExtMax;
    r.m_dMeanExtMax = r.m_dExtMaxSum / k;
    r.m_dExtMin = n == 1 ? r.m_dExtMax : std::min(last.m_dExtMin, r.m_dExtMax);
    r.m_dExtMinSum = last.m_dExtMinSum + r.m_dExtMin;
    r.m_dMeanExtMin = r.m_dExtMinSum / k;

    const CLumTgtStep& box = n == 1 ? r : last;
    Follow(r.m_nRMin, box.m_nRMin, last.m_iRMinDrift, last.m_nRMinTravel, r.m_iRMinChg, r.m_iRMinDrift,
           r.m_nRMinTravel);
    Follow(r.m_nRMax, box.m_nRMax, last.m_iRMaxDrift, last.m_nRMaxTravel, r.m_iRMaxChg, r.m_iRMaxDrift,
           r.m_nRMaxTravel);
    Follow(r.m_nBMin, box.m_nBMin, last.m_iBMinDrift, last.m_nBMinTravel, r.m_iBMinChg, r.m_iBMinDrift,
           r.m_nBMinTravel);
    Follow(r.m_nBMax, box.m_nBMax, last.m_iBMaxDrift, last.m_nBMaxTravel, r.m_iBMaxChg, r.m_iBMaxDrift,
           r.m_nBMaxTravel);
    Follow(r.m_dNearR, last.m_dNearR, last.m_dNearRDrift, last.m_dNearRTravel, r.m_dNearRChg, r.m_dNearRDrift,
           r.m_dNearRTravel);
    Follow(r.m_dFarR, last.m_dFarR, last.m_dFarRDrift, last.m_dFarRTravel, r.m_dFarRChg, r.m_dFarRDrift,
           r.m_dFarRTravel);
    Follow(r.m_dNLX, last.m_dNLX, last.m_dNLXDrift, last.m_dNLXTravel, r.m_dNLXChg, r.m_dNLXDrift, r.m_dNLXTravel);
    Follow(r.m_dNRX, last.m_dNRX, last.m_dNRXDrift, last.m_dNRXTravel, r.m_dNRXChg, r.m_dNRXDrift, r.m_dNRXTravel);
}

// The step shares the flood's measurements and writes the track's motion into them. The previous
// step's figures are read first: both steps may share one record.
void ShareMeasurements(CLumTgtStep& r, const CLumTgt& t)
{
    r.m_pBio = t.m_flood.pBio;
    if (!r.m_pBio)
        return;
    const CLumTgtSteps& steps = t.m_hist.m_steps;
    const CLumTgtStep* last = steps.size() > 1 ? &steps.back() : nullptr;
    const std::shared_ptr<CBiometricData> lastBio = last ? last->m_pBio : nullptr;
    const double lastDist = lastBio ? lastBio->dist : 0.0;
    const double lastRadi = lastBio ? lastBio->radi : 0.0;

    CBiometricData& m = *r.m_pBio;
    const CV3& mean = t.m_hist.m_vMeanVel;
    m.nl = t.m_vNL;
    m.nr = t.m_vNR;
    m.fr = t.m_vFR;
    m.fl = t.m_vFL;
    m.dist = mean.Length();
    m.radi = std::atan2(mean.y, mean.x);
    if (!last)
        return;
    m.dvec = mean - last->m_vMeanVel;
    if (lastBio) {
        m.ddist = m.dist - lastDist;
        m.dradi = m.radi - lastRadi;
    }
}

// A counted update: the track's statistics and the step that records it.
void CountUpdate(CLumTgt& t, CLumTgtStep& r, const CPing& ping, const CV3& flow, double brgMin, double brgMax,
                 const CV3& pos, double speed)
{
    CLumTgtHistory& h = t.m_hist;
    if (!t.m_vVel.IsZero())
        t.m_dSpeed = speed;
    AddToTrack(h, t.m_vVel, speed, flow, t.m_nRefMode);
    h.m_nRngExtSum += t.m_nRMax - t.m_nRMin;
    h.m_nBrgExtSum += t.m_nBMax - t.m_nBMin;
    const BoxFrame f = FrameOf(t, ping, brgMin, brgMax);
    h.m_dXExtSum += f.xExt;
    h.m_dYExtSum += std::fabs(f.yExt);
    FillStep(r, t, f, pos, speed);
    t.m_dSizeR = r.m_vSize.x;
    t.m_dSizeB = r.m_vSize.y;
    if (!h.m_steps.empty())
        CarryRunningSums(r, h.m_steps.back(), h.m_steps.size());
    ShareMeasurements(r, t);
    if (h.m_steps.size() >= CLumTgtHistory::kMaxSteps) {
        h.DropOldest();
        h.Reindex();
    }
    h.m_vLargestExt.x = std::max(h.m_vLargestExt.x, f.xExt);
    h.m_vLargestExt.y = std::max(h.m_vLargestExt.y, f.yExt);
}

// Smallest and largest of one box side over the steps walked.
struct SideSpread {
    uint32_t lo = std::numeric_limits<uint32_t>::max();
    uint32_t hi = 0;
    void Take(uint32_t v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    unsigned Width() const { return hi >= lo ? hi - lo : 0; }
};

void Vote(std::list<int16_t>& votes, int16_t edge)
{
    votes.push_back(edge);
    if (votes.size() > kMaxVotes)
        votes.pop_front();
}

void CountVotes(const std::list<int16_t>& votes, unsigned (&counts)[4])
{
    for (int16_t v : votes)
        if (v >= 0 && v < 4)
            ++counts[v];
}

} // namespace

void CLumTgt::UpdateCentreXY(const CPing* ping, double time, CV3 flow, CV3 spare, CV3 sonar)
{
    double brgMin = 0.0, brgMax = 0.0;
    if (m_nBMin == kNoBox || !BearingOfCell(ping, m_nBMin, brgMin) || !BearingOfCell(ping, m_nBMax, brgMax))
        return;
    UpdateBoxXY(ping, sonar);
    const double rN = ping->GetImgRLM(int(m_nRMin));
    const double mid = kRightAngle - (brgMax + brgMin) * 0.5;
    const int64_t jump = m_nPrevRMin ? std::llabs(int64_t(m_nRMin) - int64_t(m_nPrevRMin)) : 0;
    flow = TakeReference(m_hist, m_nRefMode, flow);

    m_vCentre.z = 0.0;
    const CV3 pos(-rN * std::cos(mid) + sonar.x, rN * std::sin(mid) + sonar.y, 0.0);
    m_vPosMin.x = std::min(m_vPosMin.x, pos.x);
    m_vPosMin.y = std::min(m_vPosMin.y, pos.y);
    m_vPosMax.x = std::max(m_vPosMax.x, pos.x);
    m_vPosMax.y = std::max(m_vPosMax.y, pos.y);
    if (m_vCentre.IsZero()) {
        m_vCentre = pos;
        m_dLastTime = time;
        return;
    }
    if (time == m_dLastTime)
        return;

    const double dt = time - m_dLastTime;
    m_dPrevTime = m_dLastTime;
    m_dLastTime = time;
    const CV3 d(pos.x - m_vCentre.x, pos.y - m_vCentre.y, 0.0);
    m_dPathLength += d.Length();
    m_vVel = dt > 0.0 && !d.IsZero() ? CV3(d.x / dt, d.y / dt, 0.0) : CV3();

    CLumTgtStep step;
    const bool counts = jump < kJumpCells;
    if (counts)
        CountUpdate(*this, step, *ping, flow, brgMin, brgMax, pos, m_vVel.Length());
    m_vCentre = pos;
    m_nPrevRMin = m_nRMin;
    step.m_nFrontEdge = IDFrontEdgeBBox(ping, spare);
    if (counts) {
        m_hist.Append(std::move(step));
        m_hist.Reindex();
    }
}

CV3 CLumTgt::GetAverageVelForLastNSteps(unsigned n, bool& steady, unsigned& rMinSpread, unsigned& rMaxSpread,
                                        unsigned& bMinSpread, unsigned& bMaxSpread) const
{
    if (const CLumTgtStepIndex* index = m_hist.Index()) {
        const CLumTgtStepIndex::Average a = index->AverageOfLastSlow(n);
        rMinSpread = a.spread[0];
        rMaxSpread = a.spread[1];
        bMinSpread = a.spread[2];
        bMaxSpread = a.spread[3];
        steady = a.steady;
        return a.vel;
    }
    // Steps changed outside the track's own updates are walked.
    SideSpread rMin, rMax, bMin, bMax;
    CV3 sum;
    unsigned slow = 0, fast = 0, still = 0, turns = 0;
    bool tooFast = false;
    const CLumTgtStep* newer = nullptr;
    for (auto it = m_hist.m_steps.rbegin(); it != m_hist.m_steps.rend() && slow <= n; ++it) {
        const CLumTgtStep& s = *it;
        rMin.Take(s.m_nRMin);
        rMax.Take(s.m_nRMax);
        bMin.Take(s.m_nBMin);
        bMax.Take(s.m_nBMax);
        if (s.m_bSlow) {
            sum += s.m_vVel;
            ++slow;
        } else {
            ++fast;
        }
        if (newer && CLumTgtStepIndex::IsTurn(s.m_vVel, newer->m_vVel))
            ++turns;
        const double speed = s.m_vVel.Length();
        tooFast = tooFast || speed > CLumTgtStepIndex::kSteadySpeed;
        if (speed == 0.0)
            ++still;
        newer = &s;
    }
    rMinSpread = rMin.Width();
    rMaxSpread = rMax.Width();
    bMinSpread = bMin.Width();
    bMaxSpread = bMax.Width();
    steady = !tooFast && fast < slow && still < n / 4 && turns < n / 4;
    return !sum.IsZero() && slow > 0 ? sum / double(slow) : CV3();
}

CV3 CLumTgt::GetAverageVelForLastNSteps(unsigned n, bool& steady) const
{
    unsigned rMin = 0, rMax = 0, bMin = 0, bMax = 0;
    return GetAverageVelForLastNSteps(n, steady, rMin, rMax, bMin, bMax);
}

CV3 CLumTgt::GetAverageVelForLastNSteps(unsigned n) const
{
    bool steady = false;
    return GetAverageVelForLastNSteps(n, steady);
}

// The ray from the box's centroid along the recent slow velocity leaves the box through its front: the
// nearest edge line it crosses ahead. The edge that wins the recent votes is the front; the side is
// whichever of the two edges beside it was crossed second more often.
int16_t CLumTgt::IDFrontEdgeBBox(const CPing* ping, CV3 spare)
{
    (void)ping;
    (void)spare;
    if (m_vVel.IsZero())
        return -1;
    m_vBoxCentroid = m_vNL * 0.25 + m_vNR * 0.25 + m_vFR * 0.25 + m_vFL * 0.25;
    const CV3 ahead = m_vBoxCentroid + GetAverageVelForLastNSteps(kVoteSteps);
    const CV3* const edges[4][2] = {{&m_vFL, &m_vNL}, {&m_vNL, &m_vNR}, {&m_vNR, &m_vFR}, {&m_vFR, &m_vFL}};

    const double none = std::numeric_limits<double>::max();
    double best = none;
    int16_t bestEdge = 0, secondEdge = 0;
    for (int16_t k = 0; k < 4; ++k) {
        CV3 crossing;
        double alongRay = 0.0, alongEdge = 0.0;
        ML::LineLineIntersectionPt(*edges[k][0], *edges[k][1], m_vBoxCentroid, ahead, crossing, alongRay, alongEdge);
        if (!(alongRay > 0.0))
            continue;
        if (alongRay < best) {
            if (best != none)
                secondEdge = bestEdge;
            bestEdge = k;
            best = alongRay;
            m_vFrontMid = (*edges[k][0] + *edges[k][1]) * 0.5;
        } else {
            secondEdge = k;
        }
    }
    Vote(m_frontVotes, bestEdge);
    Vote(m_sideVotes, secondEdge);

    unsigned front[4] = {}, side[4] = {};
    CountVotes(m_frontVotes, front);
    CountVotes(m_sideVotes, side);
    int16_t elected = 0;
    for (int16_t k = 1; k < 4; ++k)
        if (front[k] >= front[elected])
            elected = k;
    m_nFrontEdge = elected;
    if (elected == 0 || elected == 2)
        m_nSideEdge = side[1] < side[3] ? 3 : 1;
    else
        m_nSideEdge = side[0] < side[2] ? 2 : 0;
    m_nPrevFrontEdge = m_nFrontEdge;
    m_nPrevSideEdge = m_nSideEdge;
    return bestEdge;
}
