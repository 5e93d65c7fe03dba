// PlanGeom: the plan view's geometry as plain functions: window and world points, the turned view, grids, range rings, zooms and label formats.
#pragma once

#include "core/math/V3.h"
#include "display/ViewParts.h"
#include "platform/gui/Geom.h"

#include <vector>

namespace PlanGeom {

// A grid or fan that would need more lines than this across the view draws none.
using ViewParts::kMaxLines;

// What the window shows: the world point at its centre, the world extent across it (metres) and the
// bearing that points up the window (radians, from +y towards +x).
struct View {
    CV3 origin;
    double width = 100.0;
    double angle = 0.0;
};

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Segment {
    CV3 a, b;
};

// A label's place, its turn in degrees and the value it shows.
struct Label {
    CV3 at;
    double turn = 0;
    double value = 0;
};

struct Grid {
    std::vector<Segment> lines;
    std::vector<Label> xLabels, yLabels;
};

struct Ring {
    double radius = 0;
    bool labelled = false;
    std::vector<CV3> points;
};

struct Bearing {
    CV3 end;
    int degrees = 0;
};

// Range rings and bearing lines round the world origin, out to reach.
struct Fan {
    double reach = 0, step = 0;
    std::vector<Ring> rings;
    std::vector<Bearing> bearings;
};

struct Formats {
    const char* x;
    const char* y;
};

// The wheel's new width and the pan that puts the world point under the mouse back under it.
struct WheelZoom {
    double width = 0;
    CV3 pan;
};

struct ZoomArea {
    CV3 centre;
    double width = 0;
    bool tooSmall = false;
};

// Cut down to a multiple of a millimetre, as every width and centre the user sets is kept.
double Milli(double v);

// The world point on z = 0 under a client point; a client without area maps every point to the
// origin (a minimised window still gets mouse messages).
CV3 WindowToWorld(CPoint p, const CRect& client, const View& v);
// The client position (fractional pixels, in x and y) of a world point; the inverse of the above.
CV3 WindowOf(const CV3& world, const CRect& client, const View& v);

// The window's corners in the world: (-w/2, -h/2), (-w/2, h/2), (w/2, h/2), (w/2, -h/2) turned by
// -angle about the origin, h = width / aspect.
void Corners(const View& v, double aspect, CV3 out[4]);
// The box the view covers: the corners' bounds (the plain box when the view is not turned).
Box AreaOfInterest(const View& v, double aspect);

// lo rounded up to the step, then every step while <= hi; none for a step that is not positive or
// that would need more than kMaxLines values.
std::vector<double> Steps(double lo, double hi, double step);
// Lines over the box with x labels along its bottom edge and y labels along its left edge.
Grid SimpleGrid(const Box& aoi, double step);
// Lines over the corners' bounds, each one that crosses the turned view labelled at both of its ends.
Grid RotatedGrid(const CV3 corners[4], double step);

// The 120° fan opening towards world +y, reaching 0.95 of the box's upper y bound; nothing when that
// reach is not positive, and no rings when the ring step is not.
Fan Radials(const Box& aoi);

// The label formats: longer ones once the origin lies beyond 1000 m in x or y.
Formats LabelFormats(const CV3& origin);

// A width the user typed or dragged: at least 1 m.
double UserWidth(double w);
// A width within [lo, hi].
double LimitedWidth(double w, double lo, double hi);
// The wheel turned by delta (120ths of a notch, negative towards the user, which zooms out) at p.
WheelZoom Wheel(CPoint p, const CRect& client, const View& v, int delta, double lo, double hi);
// The dragged zoom: the width at the press scaled by how far the mouse moved up (in) or down (out).
double DragWidth(double downWidth, double width, int downY, int y);
// The zoom to an area: its midpoint and its height, at least 1 m.
ZoomArea ToArea(const CV3& a, const CV3& b);

} // namespace PlanGeom
