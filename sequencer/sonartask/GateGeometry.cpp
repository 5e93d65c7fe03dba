// The geometry behind a head's sector, beam spacing and digitisation gates.
#include "sequencer/sonartask/GateGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/math/ML.h"
#include "core/math/TgtCalc.h"
#include "data/DataNum.h"

namespace GateGeometry {

namespace {

// What each head model gets.
struct HeadRules {
    int type;
    bool sectorLimited; // the sector stays inside the head's own aperture
    bool fixedGates;
    bool autoGates;
};
constexpr HeadRules kHeadRules[] = {
    {HEAD_Q45, true, true, true},   {HEAD_Q52, true, false, true}, {HEAD_Q49, true, false, false},
    {HEAD_Q46, true, false, false}, {HEAD_Q44, true, true, true},
};

const HeadRules* Rules(int headType)
{
    for (const HeadRules& r : kHeadRules)
        if (r.type == headType)
            return &r;
    return nullptr;
}

// A beam within this angle (radians) of a plane runs along it: a level beam placed through the poses
// comes out a few 1e-17 off level, which would put its crossing some 1e16 m away, on either side.
constexpr double kParallelAngle = 1e-12;

bool AlongPlane(const CV3& normal, const CV3& dir)
{
    return std::fabs(normal | dir) <= kParallelAngle * dir.Length();
}

// The nearest and farthest point of a beam between two ranges (the receiver's origin when the
// beam starts at it). A range without a solution leaves the receiver's origin, so a beam the poses
// cannot place has no length.
void BeamEnds(const GateJob& job, const BeamCones& cones, CV3& start, CV3& end)
{
    start = job.rx.Org();
    end = job.rx.Org();
    if (job.startRng > 0.0)
        TgtCalc::RT(&job.rx, job.startRng, cones.rx, &job.tx, cones.tx, start);
    TgtCalc::RT(&job.rx, job.endRng, cones.rx, &job.tx, cones.tx, end);
}

void Store(const GateOut& out, int b, const GateLines& lines, const Ranges* ranges)
{
    if (out.startLine)
        out.startLine[b] = lines.nearLine;
    if (out.endLine)
        out.endLine[b] = lines.farLine;
    if (ranges && out.startM)
        out.startM[b] = ranges->nearM;
    if (ranges && out.endM)
        out.endM[b] = ranges->farM;
}

} // namespace

bool LimitsSectorToAperture(int headType)
{
    const HeadRules* r = Rules(headType);
    return r && r->sectorLimited;
}

bool HasFixedGates(int headType)
{
    const HeadRules* r = Rules(headType);
    return r && r->fixedGates;
}

bool HasAutoGates(int headType)
{
    const HeadRules* r = Rules(headType);
    return r && r->autoGates;
}

Sector FullSector(float fullAperture)
{
    const float h = fullAperture / 2.0f;
    return {-h, h};
}

Sector ClampSector(Sector s, float fullAperture)
{
    const Sector full = FullSector(fullAperture);
    // std::clamp needs lo <= hi; a negative aperture would break that, so clamp by hand.
    auto clamp = [&](float v) { return std::max(full.start, std::min(full.end, v)); };
    const Sector c{clamp(s.start), clamp(s.end)};
    if (c.start == c.end)
        return full;
    return c;
}

Spacing BeamSpacing(Sector s, bool rollCompensation)
{
    if (rollCompensation)
        return {kRollCompSpacing, -kRollCompSpacing};
    return {-s.start, -s.end};
}

int RangeLine(double metres, double lineRange)
{
    return DataNum::TruncI(std::floor(metres / lineRange + 0.5));
}

GateLines LimitLines(double nearM, double farM, double lineRange, int first, int last)
{
    GateLines g;
    // last - margin in 64 bits: a last line near INT_MIN must not wrap.
    const int64_t farCap = int64_t(last) - kFarLineMargin;
    int64_t farLine = std::min<int64_t>(RangeLine(farM, lineRange), farCap);
    farLine = std::max<int64_t>(farLine, first);
    int64_t nearLine = std::min<int64_t>(RangeLine(nearM, lineRange), farLine);
    nearLine = std::max<int64_t>(nearLine, first);
    g.farLine = int(farLine);
    g.nearLine = int(nearLine);
    return g;
}

Ranges DepthWindowRanges(const CV3& start, const CV3& end, double rxZ, double minZ, double maxZ, double endRng)
{
    CV3 d = end - start;
    d.Normalise();
    Ranges r;
    if (d.z > 0.0) {
        r.nearM = (minZ - rxZ) / d.z;
        r.farM = (maxZ - rxZ) / d.z;
    } else {
        r.nearM = r.farM = endRng;
    }
    r.nearM = std::max(r.nearM, kMinDepthGate);
    r.farM = std::max(r.farM, kMinDepthGate);
    return r;
}

CV3 PlaneNormal(double tiltDeg)
{
    CMat turn;
    turn.RotateY(-tiltDeg * ML::d2r);
    return turn.ZAxis();
}

PlaneCut CutTiltedPlane(const CMat& frame, const CV3& p, const CV3& q, double depth, double tiltDeg)
{
    PlaneCut cut;
    const CV3 n = PlaneNormal(tiltDeg);
    const CV3 onPlane = frame.LocalToGlobal(CV3(0.0, 0.0, depth));
    const CV3 dir = q - p;
    const double toPlane = n | (onPlane - p);
    const double along = n | dir;
    cut.behind = toPlane < 0.0;
    cut.point = p;
    if (AlongPlane(n, dir)) {
        cut.parallel = true;
        return cut;
    }
    const double t = toPlane / along;
    cut.point = p + dir * t;
    cut.dist = t * dir.Length();
    return cut;
}

double DistanceToDepth(const CMat& frame, const CV3& direction, double depth, double tiltDeg)
{
    const double a = tiltDeg * ML::d2r;
    const double along = direction.z * std::cos(a) + direction.x * std::sin(a);
    if (along == 0.0)
        return 0.0;
    return (depth - frame.Z()) / along;
}

CMat RollFrame(const CV3& mruPosition, double roll)
{
    CMat f;
    f.Translate(-mruPosition.x, -mruPosition.y, -mruPosition.z);
    f.RotateZ(roll);
    return f;
}

BeamCones DepthGateCones(double bearing, double txTiltRad)
{
    return {bearing + ML::pi_2, ML::pi_2 - txTiltRad};
}

BeamCones BottomGateCones(double bearing, double txTiltRad, bool foreAft)
{
    if (foreAft)
        return {bearing + ML::pi_2, ML::pi_2 + txTiltRad};
    return {ML::pi_2 - bearing, ML::pi_2 - txTiltRad};
}

Ranges BottomBeamRanges(const CMat& frame, const CV3& p, const CV3& q, double baseNear, double baseFar,
                        double planeTiltDeg, double rawTiltDeg, double endRng)
{
    Ranges r;
    // A beam that never leaves the planes' level has no crossing; it digitises at the end range, as a
    // beam ending exactly on z = 0 always has.
    if (q.z == 0.0 || AlongPlane(PlaneNormal(planeTiltDeg), q - p)) {
        r.nearM = r.farM = endRng;
        return r;
    }
    const PlaneCut nearCut = CutTiltedPlane(frame, p, q, baseNear, planeTiltDeg);
    const PlaneCut farCut = CutTiltedPlane(frame, p, q, baseFar, planeTiltDeg);
    r.nearM = nearCut.dist;
    r.farM = farCut.dist;
    if (nearCut.behind && farCut.behind) {
        // Both planes behind the start: the beam only meets them when the far plane, seen back from
        // the end, lies ahead.
        if (CutTiltedPlane(frame, q, p, baseFar, rawTiltDeg).behind) {
            r.nearM = r.farM = 0.0;
            return r;
        }
    }
    if (r.farM < r.nearM) {
        std::swap(r.nearM, r.farM);
        r.nearM = std::clamp(r.nearM, 0.0, std::max(endRng, 0.0));
        r.farM = std::clamp(r.farM, 0.0, std::max(endRng, 0.0));
    }
    return r;
}

void FixedGates(const GateJob& job, const GateOut& out)
{
    if (job.lineRange == 0.0)
        return;
    const int first = RangeLine(job.startRng, job.lineRange);
    const int last = RangeLine(job.endRng, job.lineRange);
    const double tilt = job.txTiltDeg * ML::d2r;
    for (int b = 0; b < job.beams; ++b) {
        Ranges r;
        if (job.gateType == kGateFixed) {
            r = {job.nearLimit, job.farLimit};
        } else if (job.gateType == kGateDepth && job.bearings) {
            CV3 start, end;
            BeamEnds(job, DepthGateCones(job.bearings[b], tilt), start, end);
            r = DepthWindowRanges(start, end, job.rx.Z(), job.nearLimit, job.farLimit, job.endRng);
        }
        Store(out, b, LimitLines(r.nearM, r.farM, job.lineRange, first, last), nullptr);
    }
}

bool BottomGates(const GateJob& job, const BottomJob& bottom, const GateOut& out)
{
    if (job.lineRange == 0.0)
        return false;
    const int first = RangeLine(job.startRng, job.lineRange);
    const int last = RangeLine(job.endRng, job.lineRange);
    const double tilt = job.txTiltDeg * ML::d2r;
    CMat frame = bottom.frame;
    bool rolled = false;
    for (int b = 0; b < job.beams; ++b) {
        Ranges r;
        if (job.gateType == kGateFixed) {
            r = {job.nearLimit, job.farLimit};
        } else if (job.gateType == kGateDepth && job.bearings) {
            CV3 p, q;
            BeamEnds(job, BottomGateCones(job.bearings[b], tilt, bottom.foreAft), p, q);
            if (q.z != 0.0 && bottom.rollCompensation && !rolled) {
                frame = RollFrame(bottom.mruPosition, bottom.roll);
                rolled = true;
            }
            r = BottomBeamRanges(frame, p, q, job.nearLimit, job.farLimit, bottom.planeTiltDeg, bottom.rawTiltDeg,
                                 job.endRng);
        }
        Store(out, b, LimitLines(r.nearM, r.farM, job.lineRange, first, last), &r);
    }
    return rolled;
}

} // namespace GateGeometry
