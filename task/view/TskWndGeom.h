// The sonar image window's geometry without OpenGL: fan outlines and view area, overlap of fans, gate strips, grid arcs, radials and labels, aperture handles and their drags, window / range-bearing / XY transforms, zoom steps, the acoustic-zoom window and the engine's zones.
#pragma once

#include <string>
#include <vector>

#include "core/base/OruMode.h"
#include "core/display/Aoi.h"
#include "core/math/ML.h"
#include "core/math/V3.h"
#include "platform/gui/Geom.h"

class CMat;

// The screen geometry of one ping slot's fan, recomputed on every render. Angles are radians,
// ranges metres; bearings are relative to the centre line rot (pi/2 points up).
struct CTWFan {
    bool show = true;        // aperture lines (and with several slots the aperture arc) drawn
    double x = 0.0, y = 0.0; // apex
    double rot = 0.0;
    double brgStart = 0.0, brgEnd = 0.0;
    double apStart = 0.0, apEnd = 0.0;
    double rngMin = 0.0, rngMax = 0.0;
    bool handles = false; // handles drawn and grabbable
    double hStart = 0.0, hEnd = 0.0, hCentre = 0.0;
    bool grabStart = false, grabEnd = false, grabCentre = false;
    bool grabBoth = false; // Shift held when an edge was grabbed: both edges move together
};

namespace TwGeom {

// Viewport margins of the window, pixels: the control panel sits in them.
constexpr int MARGIN_LEFT = 12;
constexpr int MARGIN_TOP = 50;
constexpr int MARGIN_BOTTOM = 20;

// Points of a fan fill or arc, and of the outer arc that enters the view area.
constexpr int ARC_POINTS = 101;
constexpr int VIEW_ARC_STEPS = 10;

// A line or edge closer than this to an aperture line is left out (or snapped onto it), radians.
constexpr double SNAP_RAD = 0.55 * ML::d2r;

// Magnification limits and the step of one button press.
constexpr double MAG_MIN = 1.5;
constexpr double MAG_MAX = 40.0;
constexpr double MAG_STEP = 1.25;

// A left click nearer than EndRngM / GRAB_DIVISOR to the set point or marker line grabs it;
// without a task the distance is GRAB_NO_TASK.
constexpr double GRAB_DIVISOR = 50.0;
constexpr double GRAB_NO_TASK = 0.75;
// A measuring drag shorter than this leaves no second point, metres.
constexpr double MEASURE_MIN = 0.05;

// Brings an angle into -pi..pi.
double Wrap(double a);

// What the fan of one slot is made from.
struct FanInput {
    OruMode mode = OruMode::kImaging;
    bool hasNode = false;
    const CMat* pose = nullptr; // the transducer node's pose (with hasNode)
    bool rotate90 = false;      // RotateDsp90 (imaging mode only)
    bool hasImage = false;
    double rlm = 0.0;               // metres per image line
    int startLine = 0, endLine = 0; // of the image
    double pingAperture = 120.0;    // degrees, of the image's ping
    const double* brg = nullptr;    // the image's bearing table
    int nBrg = 0;
    double startRngM = 0.0, endRngM = 0.0;      // without an image: the task ping's
    double fullAperture = 120.0;                // degrees, the slot's
    double bfStartAng = -60.0, bfEndAng = 60.0; // degrees, the slot's
    bool dataDriven = false;                    // profiling: the aperture follows the detected sector
};

// Apex and centre line of a fan from its node's pose (or the default upward fan without a node).
void FanPose(const FanInput& in, CTWFan& fan);
// Range and bearing limits of a fan; the handles must be set first (profiling takes the aperture
// from them while the aperture is not data-driven).
void FanExtents(const FanInput& in, CTWFan& fan);
// The fan's outline into the view area: the apex (or the two inner corners) and the outer arc.
// The caller recomputes the centre after the last fan.
void AddFanToView(const CTWFan& fan, CAoi& view);

// Margin scale of the view area and the text sizes for one render.
struct ViewScale {
    double scale = 1.02;
    double textSize = 20.0;
    double labelSize = 25.0;
};
ViewScale ChooseViewScale(OruMode mode, int nSlots, bool anyHandles, bool rotate90, bool capture, double textScale);
// Stretches the view area about its centre so that it has the window's aspect (client w x h).
void FitAspect(CAoi& view, int clientW, int clientH);

// A point strictly inside a fan of radius R (not its apex); upsideDown turns the fan by pi.
bool InsideFan(const CV3& p, const CTWFan& fan, double R, bool upsideDown);
// Whether two fans of radius R overlap, tried both ways round.
bool FansOverlap(const CTWFan& a, const CTWFan& b, double R, bool upsideDown);
// 0.5 when some pair of fans overlaps, else 0 (fewer than two fans: 0).
float TransparencyOf(const std::vector<CTWFan>& fans, double R, bool upsideDown);

// The arcs of the grid: the spacing, and every radius at which an arc is drawn (the last is rngMax).
struct Arcs {
    double spacing = 0.0;
    std::vector<double> radii;
};
Arcs GridArcs(double rngMin, double rngMax, double spacing);
// The edges of the arcs: the fan's edges, snapped onto the aperture edges within SNAP_RAD.
void ArcEdges(const CTWFan& fan, double& start, double& end);
// The 30-degree radials of a fan that stay clear of both aperture lines, radians.
std::vector<double> Radials(const CTWFan& fan);
// Whether a fan edge is drawn beside the aperture line next to it.
bool EdgeClearOfAperture(double edge, double aperture);

// Text of a bearing label: the bearing in degrees, sign reversed unless told not to.
std::string BearingLabel(double brg, bool reverse);

// One line of a gate strip set: vertices in the fan's local frame (r cos b, r sin b).
using Strip = std::vector<CV3>;
struct GateInput {
    const double* brg = nullptr; // bearing table
    int nBrg = 0;
    const int* start = nullptr; // gate start per beam, target lines (0: none)
    const int* end = nullptr;
    int nGate = 0;            // entries of the gate tables
    double* startM = nullptr; // profiling: start and end range tables, metres
    double* endM = nullptr;
    double q = 0.0;       // metres per target line
    double minGate = 0.0; // CPing::MinGateLimit
    double endRng = 0.0;  // EndRngM
    bool profiling = false;
};
// The start strips and the end strips of the gates. A beam at or beyond the bearing table, or with
// a range or bearing that is not finite, breaks the strip; in profiling mode an end beyond the range
// is written back into the end table as the range.
void GateStrips(GateInput& in, std::vector<Strip>& starts, std::vector<Strip>& ends);

// A detected point of a target list at its range and bearing; false (nothing to draw) when its beam
// is at or beyond the bearing table or when the range or bearing is not finite.
bool TargetPoint(int lineMilli, unsigned beamMilli, double tgtRlm, const double* brg, int nBrg, double& range,
                 double& bearing);

// The bearings of the three handles as drawn or hit: negated (start, end and their mean) when mirrored.
void HandleBearings(const CTWFan& fan, bool mirrored, double& start, double& end, double& centre);
// Which handle a point (range and bearing in the slot) hits: 1 start, 2 end, 3 centre, 0 none.
enum HandleHit { HIT_NONE = 0, HIT_START = 1, HIT_END = 2, HIT_CENTRE = 3 };
int HitHandle(const CTWFan& fan, bool mirrored, double range, double bearing, double pixel);
// Moves the held handle to bearing b, keeping it within the fan. True when a handle is held.
bool DragHandle(CTWFan& fan, double b);
// On release: equal edges fall back to the full fan.
void ReleaseHandles(CTWFan& fan);
// The aperture keys: both edges out (+d) or in (-d), radians, clamped to the fan. True when changed;
// an aperture that would close or turn inside out is left as it is.
bool StepAperture(CTWFan& fan, double d);

// The window's transforms between a world point and a slot's range and bearing.
struct Mirrors {
    bool rotateDisplay = false; // RotateDisplay
    bool invertDisplay = false; // InvertDisplay
    bool profiling = false;
};
void XYToRangeBearing(const CTWFan& fan, const Mirrors& m, bool mirror, const CV3& p, double& range, double& brg);
CV3 RangeBearingToXY(const CTWFan& fan, const Mirrors& m, bool mirror, double range, double brg);
// A view point in the fan's head's own frame (metres, x to starboard, y ahead; the bearing read with or
// without the mirrors, as XYToRangeBearing): the frame the detection engine reads a click in.
CV3 HeadPoint(const CTWFan& fan, const Mirrors& m, bool mirror, const CV3& p);

// A pixel of the client area into the world, through the view rectangle of the last render.
CV3 PixelToWorld(const CAoi& view, int clientRight, int clientBottom, double px, double py);
// And back: the client pixel (rounded) a world point is drawn at.
CPoint WorldToPixel(const CAoi& view, int clientRight, int clientBottom, const CV3& p);
// Pixel size: world units per pixel of the viewport.
double PixelSize(const CAoi& view, int clientHeight);

// One press of Zoom In or Zoom Out, held in MAG_MIN..MAG_MAX.
double ZoomStep(double mag, bool in);
// One mouse-wheel notch of delta (120 a notch), held in MAG_MIN..MAG_MAX.
double WheelZoom(double mag, int delta);

// The square acoustic-zoom window about a point of a slot (range, bearing in the slot's frame).
struct AzWindow {
    double minRng = 0.0, maxRng = 0.0;
    double upperBrg = 0.0, lowerBrg = 0.0;
};
AzWindow AcousticZoomWindow(double range, double bearing, double halfSize);
// Decimation of an acoustic-zoom window of lines start..end: 1, 2, 4, 8 or 16.
int AzDecimation(int startLine, int endLine);
// The beams of an acoustic-zoom window over a bearing table (decreasing from beam 0), widened by up
// to 9 beams each way.
void AzBeams(const double* brg, int n, double upper, double lower, int& startBeam, int& endBeam);

// Compass bearing of a measuring line from its screen angle (degrees, 0 along x).
double CompassBearing(double angleDeg);
// Screen angle of the line p1 -> p2 in degrees; +-90 when vertical.
double LineAngle(const CV3& p1, const CV3& p2);

// Nearest distance from p to the horizontal segment of length len centred on c.
double DistanceToMarker(const CV3& p, const CV3& c, double len);

// A zone of the detection engine as the fan shows it: four corners stored near-left, far-right, near-right,
// far-left, walked near-left, near-right, far-right, far-left. Within the sonar's range R the near corners
// go no further left than -R nor behind the head, the far corners no further ahead than R. Empty when a
// corner is not finite.
std::vector<CV3> ZoneOutline(const CV3 (&corners)[4], double R);
// The pipe gate's first count vertices (count held to 0..n) as a closed outline. Empty when a vertex is
// not finite or they all lie on one point: the gate of zeros a task starts with encloses nothing.
std::vector<CV3> PipeGateOutline(const CV3* vertices, int n, int count);

} // namespace TwGeom
