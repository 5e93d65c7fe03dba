// MdlGeom: the perspective view's geometry as plain functions (eye, ranges, orbit by mouse and by Adjust, ruler read-out), free of GL and windows.
#pragma once

#include "core/math/ML.h"
#include "core/math/V3.h"

#include <string>
#include <vector>

namespace MdlGeom {

// The eye stops just short of straight over and straight under the look-at point: there the head-up
// vector would lie along the line of sight.
constexpr double kTiltLimit = ML::pi / 2 - 0.001;
constexpr double kDefaultFov = 35.0;
constexpr double kMinRange = 1.0;

// Where the eye sits round the look-at point.
struct Orbit {
    double rotation = 0; // azimuth of the eye about the look-at point, from +x towards +y
    double tilt = 0;     // elevation of the eye
    double range = 0;    // distance of the eye from the look-at point
};

// The eye of an orbit about the look-at point.
CV3 Eye(const CV3& lookAt, const Orbit& o);

// A field of view from a settings file; one outside 1 to 179 degrees (or no number) gives the default,
// as a flat or inverted frustum would draw nothing a user could recover from.
double CheckedFov(double fovDeg);
// Degrees per pixel across the view, which sizes the markers; a view with no width keeps the last.
double DegPerPixel(double fovDeg, int clientWidth, double last);

// The range that shows a synchronised zoom (the width seen at the look-at point) with the field of view,
// cut down to a multiple of step. The eye follows it on each resolve (step 0.01, at least the minimum
// range) and when the shared position is handed over (step 0.05, no lower limit). A result that is not
// finite or not above 0 would put the eye on or behind the look-at point: the range is kept then.
double ResolvedRange(double range, double zoom, double fovDeg);
double TakenRange(double range, double zoom, double fovDeg);

// A wheel turn of delta (120 a notch): towards the user (negative) moves the eye out.
double WheelRange(double range, int delta);
// The tilt within the limits.
double ClampTilt(double tilt);
// A drag from press to now (client pixels) turns the orbit held at the press: 300 pixels a half turn.
Orbit Dragged(const Orbit& atPress, int pressX, int pressY, int x, int y);
// Adjust by an input device: b.z turns (only when the user may align), b.x tilts, a.y beyond a dead band
// of 50 zooms (only when the user may zoom); s scales it all. True when anything changed.
bool Adjusted(Orbit& o, const CV3& a, const CV3& b, double s, bool mayAlign, bool mayZoom);

// The three lines of the ruler read-out; the first says there is nothing to measure when either end
// has no point.
std::vector<std::string> ReadoutLines(const CV3& start, const CV3& end);

} // namespace MdlGeom
