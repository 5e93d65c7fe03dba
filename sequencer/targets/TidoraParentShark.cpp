// CTidoraParentTgt: the per-image verdict on the object: group, shark, or ray and bait ball.
#include "sequencer/targets/TidoraParentTgt.h"

#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A speed under this, metres per second, counts as still.
constexpr double kStill = 0.25;

// Smaller size over larger; false for a target of no size, which has no shape to judge.
bool Ratio(double r, double a, double& ratio)
{
    if (r == 0.0 && a == 0.0)
        return false;
    ratio = r <= a ? r / a : a / r;
    return true;
}

bool IsSlender(const CLumTgt& t)
{
    double ratio = 0.0;
    return Ratio(t.m_dSizeR, t.m_dSizeB, ratio) && ratio < 0.1;
}

// The box has travelled at both ends of a side, but not by 50 cells or more.
bool Travelled(unsigned a, unsigned b)
{
    auto in = [](unsigned v) { return v >= 5 && v <= 49; };
    return in(a) && in(b);
}

} // namespace

// A shark shows over several images: evidence counts up in images where the object moves steadily
// with a tail and down in images where nothing moves; the record is a shark while the count holds.
void CTidoraParentTgt::IsParentAShark(double time, CTidoraReportLogger logger, int frames, double sizeLimit)
{
    CLumTgt& rec = *m_pTgt;
    rec.m_nType = TGT_GROUP;
    if (!m_pPrefChild)
        return;
    const CLumTgt& pref = *m_pPrefChild;
    if (!(m_bProbChildSeen || rec.m_bProbable || m_bPotChildSeen || rec.m_bPotential || rec.m_bShark))
        return;
    if ((pref.m_bRay || rec.m_bRay) && !rec.m_bShark)
        return;

    const double R = rec.m_dSizeR, A = rec.m_dSizeB;
    if (A != 0.0 && std::fabs(1.0 - R / A) < 0.5 && sizeLimit <= A && sizeLimit <= R) {
        rec.m_nType = TGT_RAY;
        rec.m_bRay = 1;
        if (!rec.m_bShark)
            return;
    }
    if ((IsSlender(pref) || IsSlender(rec)) && !rec.m_bShark)
        return;
    if (!IsSharkOrientation() && !rec.m_bShark)
        return;

    unsigned s[4] = {0, 0, 0, 0}, t[4] = {0, 0, 0, 0};
    bool steadyR = false, steadyP = false;
    const CV3 vr = rec.GetAverageVelForLastNSteps(10, steadyR, s[0], s[1], s[2], s[3]);
    const CV3 vp = pref.GetAverageVelForLastNSteps(10, steadyP, t[0], t[1], t[2], t[3]);
    bool moving = Travelled(s[0], s[1]) || Travelled(s[2], s[3]) || Travelled(t[0], t[1]) || Travelled(t[2], t[3]);
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0)
        moving = false;
    const double sr = vr.Length(), sv = rec.m_vVel.Length(), sp = vp.Length();
    // The record's mean and latest velocities disagree at speed: a jump, not a swim.
    const double faster = std::max(sr, sv);
    if (std::fabs(sr - sv) > 0.5 * faster && faster > 5.0)
        moving = false;

    const int64_t count = rec.m_hist.m_nSamples;
    const bool counted = count > frames, held = m_nSharkCount >= frames;
    const bool speed = sp > kStill || sr > kStill || sv > kStill;
    const int score = int(counted) + int(sp > kStill) + int(sr > kStill) + int(sv > kStill) + int(held) +
                      int(m_bTailSeen) + int(moving) + int(steadyR);
    const bool strong = counted && (speed || held) && m_bTailSeen && moving && (steadyR || steadyP);
    if (strong || score > 5) {
        m_nSharkCount = m_nSharkCount < 1 ? 1 : m_nSharkCount + 1;
        ++m_nSharkFrames;
    }
    // Evidence fades only below the still speed: an object at exactly that speed is not yet still.
    if (sp < kStill && sr < kStill && sv < kStill)
        m_nSharkCount = std::max(0, m_nSharkCount - 1);

    const double area = rec.m_vPosMax.x >= rec.m_vPosMin.x && rec.m_vPosMax.y >= rec.m_vPosMin.y
                            ? (rec.m_vPosMax.x - rec.m_vPosMin.x) * (rec.m_vPosMax.y - rec.m_vPosMin.y)
                            : 0.0;
    const uint64_t prob =
        40ull + m_nSharkFrames + (area > 6.0 ? 10 : 0) + (rec.m_dPathLength > 6.0 ? 10 : 0) + (m_bTailSeen ? 10 : 0);
    rec.m_nSharkProb = uint32_t(std::min<uint64_t>(prob, 99));

    bool declared = false;
    if (m_nSharkCount >= frames) {
        rec.m_nType = TGT_SHARK;
        rec.m_bShark = 1;
        declared = true;
        const std::string line = FormatSharkReportLine(s, t, unsigned(count), sp, sr, sv);
        EventLogSharkProbDataTidoraParent(time, logger, line);
        EventLogSharkTidoraParent(time, m_pTgt, logger, std::string());
    }
    if (m_nSharkCount < frames || sr == 0.0) {
        rec.m_nType = TGT_GROUP;
        if (declared)
            rec.m_bShark = 0;
    }
}

// Long axis and front edge agree: an object leading with its near or far side is longer along range,
// one leading with a side is wider across. A squat shape with a settled vote passes too.
bool CTidoraParentTgt::IsSharkOrientation() const
{
    const CLumTgt& rec = *m_pTgt;
    const double R = rec.m_dSizeR, A = rec.m_dSizeB;
    const int f = rec.m_nFrontEdge;
    const bool pass = (f == 1 || f == 3) ? R >= A : (f == 0 || f == 2) ? A >= R : true;
    double ratio = 0.0;
    const bool squat = !Ratio(R, A, ratio) || ratio <= 0.8;
    return pass || (squat && rec.m_frontVotes.size() >= 5);
}

std::string CTidoraParentTgt::FormatSharkReportLine(const unsigned s[4], const unsigned t[4], unsigned count, double sp,
                                                    double sr, double sv)
{
    char line[256];
    std::snprintf(line, sizeof line, "Is Shark, %d, %d, %d, %d, %d, %d, %d, %d, %d, %f, %f, %f", int(s[0]), int(s[1]),
                  int(s[2]), int(s[3]), int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(count), sp, sr, sv);
    return line;
}

void CTidoraParentTgt::EventLogSharkProbDataTidoraParent(double, CTidoraReportLogger, std::string) {}

void CTidoraParentTgt::EventLogSharkTidoraParent(double, TgtPtr, CTidoraReportLogger, std::string) {}
