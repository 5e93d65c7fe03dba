// SectGeom: the section view's geometry as plain functions: frame, anchors, window and world mappings, viewing volume, grid, extents and drags.
#pragma once

#include "core/math/V3.h"
#include "display/ViewParts.h"

#include <optional>
#include <utility>
#include <vector>

namespace SectGeom {

// The track (q, along the section line) and depth (world z) ranges of a section.
struct Range {
    double qLeft = 0, qRight = 10;
    double zTop = 5, zBottom = -5;
};

// Where a section lies on the ground: its zero point (q = 0) and the direction of the line from +x
// towards +y, with the track range along it.
struct Section {
    CV3 zero;
    double angle = 0;
    double qLeft = 0, qRight = 10;
};

struct Segment {
    CV3 a, b;
};

struct Label {
    CV3 at;
    double value = 0;
};

// The lines and labels of a section's grid, in world coordinates.
struct Grid {
    std::vector<Segment> trackLines, depthLines;
    std::vector<Label> trackLabels, depthLabels;
    // Unit direction of the section line on the ground: the way the labels read.
    CV3 dir;
};

// More lines than this across a view are never drawn.
using ViewParts::kMaxLines;

// The world point of section point (q, 0, z): the frame moves to the zero point and turns by angle.
CV3 ToWorld(const CV3& zero, double angle, double q, double z);
// The left and right anchors: the world points of QLeft and QRight at the top of the depth range.
std::pair<CV3, CV3> Anchors(const Section& s, double zTop);
// The section point (q, 0, z) under a client point; the left or top edge when the client has no
// width or height.
CV3 WindowToSection(double px, double py, int clientW, int clientH, const Range& r);
// The world point at track q between the anchors, with depth z.
CV3 SectionToWorld(double q, double z, const CV3& left, const CV3& right, const Range& r);
// Equal track ends are widened by 10 each way; equal depths become 10 and -10.
Range Widened(Range r);
// Moves lo and hi so that their middle is c.
void Recentre(double& lo, double& hi, double c);
// Sets the extent of lo and hi to w about their middle, each keeping its side.
void Resize(double& lo, double& hi, double w);

// Half extents of the orthographic projection; fixed-width (1) and fixed-height (2) modes re-derive
// the other range from the window's aspect, which the range then takes.
struct Volume {
    double hq = 0, hz = 0;
    Range range;
};
Volume ViewingVolume(const Range& r, int aspectMode, double aspect);

// Eye, look-at point and clipping distances relative to the display origin; a tolerance that is not
// positive counts as the default 10 m.
struct Eye {
    CV3 from, at;
    double nearFld = 0, farFld = 0;
};
Eye EyeOf(const Range& r, double angle, double tolerance);

// Lines drawn from ClipUp(lo, step) (or from below lo for depth lines) while at most hi: how many,
// or 0 when the step is not positive or would need more than kMaxLines.
int LineCount(double first, double hi, double step);
// The grid between anchors a and b (their z ignored). Bit 2 gives track lines with their labels,
// bit 1 depth lines; the depth labels come with any grid.
Grid GridOf(const Range& r, double qStep, double zStep, int bits, const CV3& a, const CV3& b);

// The outline of the slab shown, on the ground: tolerance either side of the line.
std::vector<Segment> Extents(const CV3& left, const CV3& right, double angle, double tolerance);
// The same as a box between the depths.
std::vector<Segment> Extents3D(const CV3& left, const CV3& right, double angle, double tolerance, double zTop,
                               double zBottom);

// Which end of a section a drag moves.
enum class End { Left, Right };
// The section after the moving end went to m with the other end fixed; none when m lies on the
// fixed end (a line of no length has no direction).
std::optional<Section> DragEnd(const Section& s, const CV3& fixed, const CV3& m, End moving);
// The zero point after the whole line was dragged from the press point to m.
CV3 DragLine(const CV3& zeroAtPress, const CV3& press, const CV3& m);

// A new section 0.01 m long from a press at m, towards +x and +y.
struct Defined {
    Section section;
    CV3 left, right;
};
Defined DefineByPress(const CV3& m);

// Track and depth amounts of a drag of (dx, dy) pixels (press minus now) over the client.
std::pair<double, double> DragAmounts(int dx, int dy, int clientW, int clientH, const Range& r);

} // namespace SectGeom
