// SimRoadObjects: the two objects a live scene adds for the detection road beside the seed's: a swimmer the movement classifier takes as probable, and one that comes in close to the head and goes out again.
#pragma once

#include "tools/scene/SimScene.h"

namespace SimRoadObjects {

// The seed's objects are fish too small for the classifier's smallest target (0.3 m across at the
// default settings), or one large and so slow that the movement image holds only a sliver of it at its
// leading edge: no target of theirs ever becomes probable. These two are the size of a seal or a
// diver, bright, and quick enough that the movement image holds most of their body, yet slow enough
// in range that their near edge moves fewer lines between two images than the tracker counts as a
// jump to another echo.
constexpr double kRadiusM = 0.45;
constexpr double kLevel = 250.0;

// Where they run, in parts of the scene's extent (the reach of the fan it is laid out over), so that
// any range shows them. The swimmer crosses the fan far out, so that an early-warning distance of
// half the range or less never takes it in; the approacher runs straight ahead and back, from the far
// part in to the scene's near bound (0.15 of the extent) and out again, a little to starboard, so that
// it passes the head at about 0.25 of the extent.
constexpr double kSwimmerAheadPart = 0.8;
constexpr double kSwimmerAcrossPart = -0.3;
constexpr double kApproacherAcrossPart = 0.2;
constexpr double kApproacherAheadPart = 0.9;

// Speeds in extents a second: at the demo's 12 m, 0.5 m/s across and 0.3 m/s in range. The range
// speed keeps the near edge under ten lines an image at 1450 lines and five images a second.
constexpr double kSwimmerSpeedPart = 0.5 / 12.0;
constexpr double kApproacherSpeedPart = 0.3 / 12.0;

// A road object of the scene's extent: where it starts and how fast it goes, as parts of the extent.
inline SceneObject RoadObject(double extentM, double acrossPart, double aheadPart, double speedPart, double headingDeg)
{
    SceneObject o;
    o.kind = SceneObject::Kind::Target;
    o.x = acrossPart * extentM;
    o.y = aheadPart * extentM;
    o.radius = kRadiusM;
    o.level = kLevel;
    o.speed = speedPart * extentM;
    o.headingDeg = headingDeg;
    return o;
}

// Across the fan, turned back at the scene's side bounds.
inline SceneObject Swimmer(double extentM)
{
    return RoadObject(extentM, kSwimmerAcrossPart, kSwimmerAheadPart, kSwimmerSpeedPart, 90.0);
}

// In towards the head, turned back out at the scene's near bound.
inline SceneObject Approacher(double extentM)
{
    return RoadObject(extentM, kApproacherAcrossPart, kApproacherAheadPart, kApproacherSpeedPart, 180.0);
}

// Appended after the seed's objects, so the truth keeps their indices: the swimmer, then the approacher.
inline void AddTo(CSimScene& scene, double extentM)
{
    scene.Add(Swimmer(extentM));
    scene.Add(Approacher(extentM));
}

} // namespace SimRoadObjects
