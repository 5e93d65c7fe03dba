// GateGeometry: the geometry behind a head's sector, its beam spacing and its digitisation gates (where each beam meets the depth window or the tilted bottom planes), free of tasks, nodes and the network.
#pragma once

#include <cstdint>

#include "core/math/Mat.h"
#include "core/math/V3.h"

namespace GateGeometry {

// Head models (the type byte of a head's status) that the sector and gate rules name.
enum HeadModel : int {
    HEAD_Q45 = 3,
    HEAD_Q52 = 6,
    HEAD_Q49 = 30,
    HEAD_Q46 = 33,
    HEAD_Q44 = 208,
};

// Which rules a head model gets. Models the table does not list get none of them.
bool LimitsSectorToAperture(int headType);
bool HasFixedGates(int headType);
bool HasAutoGates(int headType);

// A receive sector, degrees.
struct Sector {
    float start = 0.0f;
    float end = 0.0f;
};

// The whole aperture, centred.
Sector FullSector(float fullAperture);
// Each end brought into the aperture; a sector that collapses to one angle becomes the whole aperture.
Sector ClampSector(Sector s, float fullAperture);

// The two angles the beam spacing is sent with: the sector negated (the head counts the other way
// round), or the widest fixed spread while roll compensation steers the fan.
constexpr float kRollCompSpacing = 65.0f;
struct Spacing {
    float a = 0.0f;
    float b = 0.0f;
};
Spacing BeamSpacing(Sector s, bool rollCompensation);

// The target line nearest to a range: floor(metres / lineRange + 0.5), saturated to int.
int RangeLine(double metres, double lineRange);

// Lines a gate keeps clear of the end of the range.
constexpr int kFarLineMargin = 64;
struct GateLines {
    int nearLine = 0;
    int farLine = 0;
};
// far line at most last - kFarLineMargin and at least first; near line at most the far line and at
// least first.
GateLines LimitLines(double nearM, double farM, double lineRange, int first, int last);

// Ranges along a beam, metres.
struct Ranges {
    double nearM = 0.0;
    double farM = 0.0;
};

// The depth window [minZ, maxZ] as ranges along the beam from start to end point; a beam that does not
// go down (or has no length) gets the end range for both. Neither is below kMinDepthGate.
constexpr double kMinDepthGate = 0.5;
Ranges DepthWindowRanges(const CV3& start, const CV3& end, double rxZ, double minZ, double maxZ, double endRng);

// Where the line p -> q meets the plane through frame's local (0, 0, depth) whose normal is the global
// z axis turned about y by -tiltDeg. dist is t |q - p| with point = p + t (q - p); behind is set when
// the plane lies behind p along the normal. A line parallel to the plane (within 1e-12 rad, the noise
// of a level beam) meets it nowhere: parallel is set, dist is 0 and point is p.
struct PlaneCut {
    bool parallel = false;
    double dist = 0.0;
    CV3 point;
    bool behind = false;
};
CV3 PlaneNormal(double tiltDeg);
PlaneCut CutTiltedPlane(const CMat& frame, const CV3& p, const CV3& q, double depth, double tiltDeg);

// The distance along a direction from the frame's origin to the depth, against a plane tilted about y:
// (depth - the frame's z) / (direction.z cos a + direction.x sin a). A direction along the plane: 0.
double DistanceToDepth(const CMat& frame, const CV3& direction, double depth, double tiltDeg);

// The frame roll compensation puts the bottom planes in: level, shifted by minus the motion sensor's
// position and turned about z by roll.
CMat RollFrame(const CV3& mruPosition, double roll);

// A beam's two cone angles for TgtCalc::RT (receiver's, transmitter's), radians.
struct BeamCones {
    double rx = 0.0;
    double tx = 0.0;
};
BeamCones DepthGateCones(double bearing, double txTiltRad);
// Against the depth gates' cones, a head looking athwartships counts its bearings the other way round
// and a fore-aft head its tilt.
BeamCones BottomGateCones(double bearing, double txTiltRad, bool foreAft);

// The near and far ranges of one beam from P to Q against the near and far bottom planes.
// planeTiltDeg is the tilt as the vehicle's roll sign gives it, rawTiltDeg the task's own value.
// Q exactly at global z 0, or a beam parallel to the planes: both the end range.
// Both planes behind P and the far one still behind seen from Q: both 0. Otherwise the two are
// ordered and, only when they had to be swapped, brought into [0, endRng].
Ranges BottomBeamRanges(const CMat& frame, const CV3& p, const CV3& q, double baseNear, double baseFar,
                        double planeTiltDeg, double rawTiltDeg, double endRng);

// What one ping's gates are computed from.
struct GateJob {
    int beams = 0;
    const double* bearings = nullptr; // radians, beams entries; null: none
    double startRng = 0.0;            // metres
    double endRng = 0.0;
    double lineRange = 0.0; // metres per target line
    double txTiltDeg = 0.0;
    CMat rx;                // receiver pose (identity without nodes)
    CMat tx;                // transmitter pose
    int gateType = 0;       // 0 fixed ranges, 1 depths
    double nearLimit = 0.0; // fixed gates: MinZ; bottom gates: the base near depth
    double farLimit = 0.0;  // fixed gates: MaxZ; bottom gates: the base far depth
};

// Where the gates go: beams entries each; the distance arrays may be null.
struct GateOut {
    int32_t* startLine = nullptr;
    int32_t* endLine = nullptr;
    double* startM = nullptr;
    double* endM = nullptr;
};

constexpr int kGateFixed = 0;
constexpr int kGateDepth = 1;

// Fixed-range or depth-window gates. Nothing is written when lineRange is 0.
void FixedGates(const GateJob& job, const GateOut& out);

// What bottom tracking adds to a gate job.
struct BottomJob {
    CMat frame;      // the motion sensor's pose (identity without one)
    CV3 mruPosition; // its position offset
    bool foreAft = false;
    double planeTiltDeg = 0.0; // negated when the vehicle inverts roll
    double rawTiltDeg = 0.0;
    bool rollCompensation = false;
    double roll = 0.0; // radians, turns the compensated frame about z
};

// Bottom-tracking gates. Returns true when roll compensation replaced the frame (some beam crossed
// the planes), so the caller records the roll as its gate tilt. Nothing is written when lineRange is 0.
bool BottomGates(const GateJob& job, const BottomJob& bottom, const GateOut& out);

} // namespace GateGeometry
