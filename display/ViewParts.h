// ViewParts: the ruler, its read-out and the context menu's pieces that the perspective, plan and section views share.
#pragma once

#include "core/math/V3.h"

#include <initializer_list>
#include <string>
#include <vector>

class CDC;
class CDsp;
class CEMenu;
class CEWnd;
struct CPoint;
struct CRect;

namespace ViewParts {

// More grid, fan or depth lines than this across a view are never drawn: a step from the settings
// file such as 1e-9 would make a solid fill and keep a frame busy for minutes.
constexpr int kMaxLines = 1000;

// What a ruler from start to end measures: its length, its horizontal length and the drop (-dz), in
// metres; its bearing (from +x towards +y) and slope (above the horizontal), in degrees.
struct Measure {
    double range = 0, horz = 0, drop = 0;
    double bearing = 0, slope = 0;
};

// An end whose z is the no-value mark has no point (nothing was under the mouse).
bool HasPoint(const CV3& p);
// The point a view gives where nothing is under the mouse: the no-value mark in x, y and z.
CV3 NoPoint();
// A ruler that goes straight along z (or has no length) has no horizontal direction; its bearing is
// then +90 or -90 by the sign of dy, and likewise a vertical ruler's slope by the sign of dz.
Measure Measured(const CV3& start, const CV3& end);

// Read-out lines, lengths in the current unit: "Rng: 12.34m Brg: 45.00°", "Horz: ... Drop: ...",
// "Slope: 30.00°" and "Rng: ... Slp: 30.00°".
std::string RngBrg(const Measure& m);
std::string HorzDrop(const Measure& m);
std::string Slope(const Measure& m);
std::string RngSlp(const Measure& m);
// What a read-out shows when either end has no point.
constexpr const char* kNoIntersect = "No intersect at cursor";

// Draws a read-out window: its rectangle in the background brush with a dark outline, the lines in the
// large font, light grey, each centred across; one line sits in the middle, two at the top and bottom,
// three at the top, middle and bottom.
void DrawReadout(CDC* dc, const CRect& rc, const std::vector<std::string>& lines);

// What the ruler draws about its line: the legs down to the start's depth, or the circle of its length
// about the start.
enum class Rim { Legs, Circle };
// The corner the legs meet at: under (or over) the end, at the start's depth.
CV3 LegCorner(const CV3& start, const CV3& end);
// The ruler's straight pieces as pairs of ends: the ruler itself first, then (with legs) the leg from
// the start to the corner and the leg from the end to the corner.
std::vector<CV3> RulerLines(const CV3& start, const CV3& end, Rim rim);
// Draws the ruler on a display: the line in light grey and its rim in dark olive when both ends have
// points, then a blue marker at each end that has one. The context is current.
void DrawRuler(CDsp& dsp, const CV3& start, const CV3& end, Rim rim);

// The control level of the read-out windows: each view shows it (ShowLevel) while a ruler is drawn.
constexpr int kRulerLevel = 4;
// Inserts a view's read-out window into the view's own catalogue at (50, 5), 200 wide and extraH
// pixels taller than a control line, drawn by the view's DrawEWnd and shown only with the ruler's
// control level.
CEWnd* InsertReadout(CDsp& dsp, int extraH);

// One mouse state a view offers in its context menu; one the shared position does not allow the
// user (panning a view whose position keeps the pan) is left out.
struct StateEntry {
    const char* label;
    int state;
    bool allowed = true;
};
// Adds the display's own commands (its models' entries) only while the models have the mouse: in a
// view state (rotate, pan, measure) the mouse is the view's and so is the menu.
void AddModelCommands(CDsp& dsp, CEMenu& menu);
// Adds the allowed states as radio entries bound to the display's state; choosing one sets its cursor.
void AddStates(CDsp& dsp, CEMenu& menu, std::initializer_list<StateEntry> states);
// Opens a menu made with new at a point of the display's client area; the menu goes when it closes.
void Popup(CDsp& dsp, CEMenu* menu, CPoint client);

} // namespace ViewParts
