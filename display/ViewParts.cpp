// The shared ruler of the views (its measure, read-out texts and window, its lines on a display) and their context menu's pieces.
#include "display/ViewParts.h"

#include "core/controls/EMenu.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/display/Dsp.h"
#include "core/display/Mdl.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "platform/gui/DC.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace ViewParts {

namespace {

// Measures the ruler between two points, formats the results as text, and draws both the read-out
// and the ruler itself. A point that is not set carries the no-data value, and callers have to
// test it with HasPoint before measuring, because Measured subtracts whatever it is given. The
// remaining functions place the read-out window on a display and fill and show its context menu.
constexpr int kRulerMarker = 2;
constexpr uint32_t kMarkerColour = 0xFF0000; // red in the low byte: blue
constexpr COLORREF kReadoutText = 0xCCCCCC;

double AngleDeg(double y, double x)
{
    // Coinciding points also come here and read 90, where atan2 would give 0.
    if (x == 0)
        return y < 0 ? -90.0 : 90.0;
    return std::atan2(y, x) * ML::r2d;
}

std::string Length(double v)
{
    return EUnits::Get(EUnits::LENGTH, v, "%5.2lf", 1);
}

// The format must take one string and then one double. Text beyond 159 characters is cut off, not
// overrun.
std::string Format(const char* fmt, const std::string& a, double b)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b);
    return buf;
}

} // namespace

bool HasPoint(const CV3& p)
{
    // Only z decides, by exact comparison, so the no-data value must be stored unchanged.
    return p.z != ORU_NO_DATA;
}

CV3 NoPoint()
{
    return CV3(ORU_NO_DATA, ORU_NO_DATA, ORU_NO_DATA);
}

Measure Measured(const CV3& start, const CV3& end)
{
    const CV3 d = end - start;
    Measure m;
    m.range = d.Length();
    m.horz = std::sqrt(d.x * d.x + d.y * d.y);
    m.drop = d.z == 0 ? 0.0 : -d.z; // a level ruler drops 0.00, not -0.00
    m.bearing = AngleDeg(d.y, d.x);
    // The horizontal length is never negative, so the slope stays within -90 to 90. It is positive
    // upwards while the drop is positive downwards: an offset of (3, 4, -5) gives horz 5, drop 5
    // and slope -45.
    m.slope = AngleDeg(d.z, m.horz);
    return m;
}

std::string RngBrg(const Measure& m)
{
    return Format("Rng: %s Brg: %5.2lf\u00B0", Length(m.range), m.bearing);
}

std::string HorzDrop(const Measure& m)
{
    return "Horz: " + Length(m.horz) + " Drop: " + Length(m.drop);
}

std::string Slope(const Measure& m)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Slope: %5.2lf\u00B0", m.slope);
    return buf;
}

std::string RngSlp(const Measure& m)
{
    return Format("Rng: %s Slp: %5.2lf\u00B0", Length(m.range), m.slope);
}

void DrawReadout(CDC* dc, const CRect& rc, const std::vector<std::string>& lines)
{
    // The earlier pen, brush and font are kept and selected back at the end, so the caller's
    // context keeps its objects.
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    CBrush* oldBrush = dc->SelectObject(&Oru::backB);
    dc->Rectangle(rc);
    CFont* oldFont = dc->SelectObject(&Oru::largeF);
    dc->SetTextColor(kReadoutText);
    dc->SetBkMode(TRANSPARENT);
    // The top, middle and bottom places a read-out of this many lines uses.
    static const uint32_t kPlaces[3][3] = {
        {DT_VCENTER, 0, 0},
        {DT_TOP, DT_BOTTOM, 0},
        {DT_TOP, DT_VCENTER, DT_BOTTOM},
    };
    // Lines after the third are ignored. With no lines the loop is skipped, so n - 1 is never used
    // as an index.
    const size_t n = lines.size() < 3 ? lines.size() : 3;
    for (size_t i = 0; i < n; ++i) {
        CRect r = rc;
        dc->DrawText(lines[i], &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | kPlaces[n - 1][i]);
    }
    dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

CV3 LegCorner(const CV3& start, const CV3& end)
{
    // Directly above or below the end, at the start's height: one leg is the horizontal distance,
    // the other the drop.
    return CV3(end.x, end.y, start.z);
}

std::vector<CV3> RulerLines(const CV3& start, const CV3& end, Rim rim)
{
    if (rim == Rim::Circle)
        return {start, end};
    const CV3 corner = LegCorner(start, end);
    // Points go in pairs, the ruler first and then its two legs; DrawRuler relies on this order
    // for its colours.
    return {start, end, start, corner, end, corner};
}

void DrawRuler(CDsp& dsp, const CV3& start, const CV3& end, Rim rim)
{
    if (HasPoint(start) && HasPoint(end)) {
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
        const std::vector<CV3> lines = RulerLines(start, end, rim);
        glColor3d(0.9, 0.9, 0.9);
        dsp.Line(lines[0], lines[1], 0, 0);
        glColor3d(0.2, 0.2, 0.0);
        for (size_t i = 2; i + 1 < lines.size(); i += 2)
            dsp.Line(lines[i], lines[i + 1], 0, 0);
        // The radius is the full 3D length, not the horizontal one.
        if (rim == Rim::Circle)
            dsp.Circle(start, (end - start).Length(), 0);
        glDisable(GL_LINE_SMOOTH);
    }
    // Outside the test above, so a lone first point already shows its marker.
    dsp.SetColour(kMarkerColour);
    for (const CV3* p : {&start, &end})
        if (HasPoint(*p))
            dsp.Marker(*p, kRulerMarker, 0);
}

CEWnd* InsertReadout(CDsp& dsp, int extraH)
{
    constexpr int kX = 50, kY = 5, kW = 200;
    auto* wnd = new CEWnd;
    // The position has to be set before the insertion that uses it, and is put back to the origin
    // afterwards.
    dsp.SetPos(kX, kY);
    dsp.InsCtrl(kW, wnd, 0);
    wnd->SetTarget(&dsp);
    wnd->m_level = kRulerLevel;
    wnd->m_rect.bottom += extraH;
    dsp.SetPos(0, 0);
    return wnd;
}

void AddModelCommands(CDsp& dsp, CEMenu& menu)
{
    const int s = dsp.m_state;
    // The range is checked first because the state indexes the table. A state flagged m_view adds
    // no commands.
    if (s >= 0 && s < CDsp::ST_COUNT && !CDsp::s_states[s].m_view)
        dsp.AddCmdToMenu(menu);
}

void AddStates(CDsp& dsp, CEMenu& menu, std::initializer_list<StateEntry> states)
{
    for (const StateEntry& e : states)
        if (e.allowed)
            menu.AddEnt(CEMEnt::RADIO, e.label, dsp.m_state, e.state, &dsp, &CDsp::UpdateCursor);
}

void Popup(CDsp& dsp, CEMenu* menu, CPoint client)
{
    // Converts the local copy in place, as the menu opens at screen coordinates.
    dsp.ClientToScreen(&client);
    menu->Popup(client);
}

} // namespace ViewParts
