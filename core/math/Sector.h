// Sector: a fan-shaped sector filled as a few large triangles, for every fan the displays fill.
#pragma once

#include <vector>

namespace Sector {

// A sector filled as its apex (point 0) and arcPoints points along its arc (points 1..arcPoints,
// spanning span radians either way), as triples of point indices: triangles from the apex of at most a
// quarter turn, then each arc piece halved between its chord and the arc. They cover exactly the
// pixels of a fan of slivers from the apex, but with large triangles the rasteriser shades each
// block of pixels once instead of once for every sliver that crosses it. Nothing for fewer than two
// points or a span that is not finite.
std::vector<int> Triangles(int arcPoints, double span);
// The same into tris (cleared first), so that a caller drawing every frame keeps its storage.
void Triangles(int arcPoints, double span, std::vector<int>& tris);
// The corners of those triangles in drawing order, as x, y pairs into xy (cleared first), for the
// sector of radius r from bearing from to bearing to (radians from +x, the apex at the origin).
void Corners(int arcPoints, double from, double to, double r, std::vector<double>& xy);

} // namespace Sector
