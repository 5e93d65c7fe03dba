// CTskVol drawn as a model: the volume, range markers and the three grid styles.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/display/Dsp.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "task/kinds/TskVol.h"
#include "vehicle/Node.h"

namespace {

// Grid styles (Grid).
enum GridStyle { GRID_NONE = 0, GRID_SECTOR = 1, GRID_SWEEP = 2, GRID_POLAR = 3 };
constexpr double kArcStep = 0.05;    // radians between arc vertices
constexpr double kTextHeight = 40.0; // times the display's scale
constexpr double kMarkerLineWidth = 3.0;
constexpr double kGridLineWidth = 0.5;
constexpr double kPolarDepthShare = 0.75; // the polar grid's plane, as a share of the range
constexpr int kGridDivisions = 5;         // the range divided into about this many steps
// A grid never draws more rings than this, whatever range it is given.
constexpr int kMaxRings = 400;
constexpr double kAngleMarkStep = 5.0; // degrees between the sweep grid's angle marks

std::string Units(double v)
{
    return EUnits::Get(EUnits::LENGTH, v, "%1.1lf", 0);
}

// Vertical line at radius r and angle a (radians) between two depths. Depths here are positive
// downwards, so they are negated to become GL heights.
void Edge(double r, double a, double z0, double z1)
{
    glBegin(GL_LINES);
    glVertex3d(r * std::cos(a), r * std::sin(a), -z0);
    glVertex3d(r * std::cos(a), r * std::sin(a), -z1);
    glEnd();
}

// Horizontal line along angle a from radius r0 to r1 at depth z, negated in the same way as in
// Edge.
void Radial(double r0, double r1, double a, double z)
{
    glBegin(GL_LINES);
    glVertex3d(r0 * std::cos(a), r0 * std::sin(a), -z);
    glVertex3d(r1 * std::cos(a), r1 * std::sin(a), -z);
    glEnd();
}

} // namespace

// Grids are plain coloured lines, so blending and texturing would only spoil their colours. These
// switches are not undone when a grid returns: DrawModel sets texturing and blending again for the
// volume and turns culling off at its end.
void CTskVol::GridGlState()
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void CTskVol::GridLineColour()
{
    glColor3d(0.0, 0.8, 0.8);
}

void CTskVol::GridLabelColour()
{
    glColor3d(0.8, 0.8, 0.8);
}

// Moves the GL origin to the receiver and turns +x to its heading, so the caller must push the
// matrix first. The receiver's depth is handed back in depth and not applied, which leaves callers
// to add it to their own heights. Without a receiver or a finite pose, the frame is the unrotated
// world origin with depth 0.
void CTskVol::ReceiverFrame(CDsp& dsp, CNode* rx, double& depth)
{
    CMat pose;
    double heave = 0.0;
    depth = 0.0;
    if (rx && rx->GetMatAtTime(-1.0, pose, heave, true) && pose.Finite()) {
        glTranslated(pose.X() - dsp.m_drawOrg.x, pose.Y() - dsp.m_drawOrg.y, 0.0);
        // Headings run clockwise from +y while GL turns anticlockwise from +x. Heading 0 gives a
        // turn of 90, so local +x points along +y; heading 90 gives no turn.
        glRotated(90.0 - pose.Heading() * ML::r2d, 0.0, 0.0, 1.0);
        depth = pose.Z();
    } else {
        glTranslated(-dsp.m_drawOrg.x, -dsp.m_drawOrg.y, 0.0);
    }
}

// Yields the ring spacing and the first multiple of it that reaches the range. For a range of 23,
// floor(23 / 5) * 0.5 gives a step of 2 and outer becomes ceil(11.5) * 2 = 24, provided
// kMinGridStep is no larger than 2.
void CTskVol::GridStep(double& step, double& outer) const
{
    const double r = std::max(double(m_ping.EndRngM), 0.0);
    // Ranges under 5 m would give a step of 0 and grids that never finish.
    step = std::max(std::floor(r / kGridDivisions) * 0.5, kMinGridStep);
    outer = std::ceil(r / step) * step;
}

// Outlines the sector between radii r0 and r1, from -half to half radians, at one depth. Equal
// radii give an open arc, and r0 of 0 gives a single apex in place of the inner arc. With half at
// pi and equal radii it draws a full circle.
void CTskVol::DrawFan(double r0, double r1, double half, double depth)
{
    const double z = -depth;
    glBegin(r0 == r1 ? GL_LINE_STRIP : GL_LINE_LOOP);
    if (r0 != r1) {
        if (r0 == 0.0) {
            glVertex3d(0.0, 0.0, z);
        } else {
            // The inner arc runs from -half up to half and the outer one runs back, so the closed
            // loop does not cross itself. Each arc ends with an explicit vertex, because kArcStep
            // rarely divides the angle exactly and the fan would otherwise stop short of its edge.
            for (double a = -half; a < half; a += kArcStep)
                glVertex3d(r0 * std::cos(a), r0 * std::sin(a), z);
            glVertex3d(r0 * std::cos(half), r0 * std::sin(half), z);
        }
    }
    for (double a = half; a > -half; a -= kArcStep)
        glVertex3d(r1 * std::cos(a), r1 * std::sin(a), z);
    glVertex3d(r1 * std::cos(-half), r1 * std::sin(-half), z);
    glEnd();
}

// Draws from the background up: base plane, grid, range markers, then the volume itself. The
// palette is rebuilt first if it has been marked invalid. Grids belong to the perspective view
// alone.
void CTskVol::DrawModel(CDsp& dsp)
{
    if (dsp.m_viewKind == CDsp::VIEW_NO_CURSOR)
        return;
    if (ZBase)
        DrawZBase(dsp);
    if (!m_palValid)
        CalcPalette();

    ImageGlState();

    if (dsp.m_viewKind == CDsp::VIEW_PERSPECTIVE) {
        if (Grid == GRID_SECTOR)
            DrawGrid(dsp);
        else if (Grid == GRID_SWEEP)
            DrawGrid2(dsp);
        else if (Grid == GRID_POLAR)
            DrawGrid3(dsp);
    }
    DrawBounds(dsp);

    // Our displays carry no point-drawing flag of their own (the model filter is a category mask),
    // so points follow DWPoints alone, as the base task's drawing does.
    if (DWPoints) {
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // A block size of exactly 0 selects plain points; any other size draws lit blocks, with
        // lighting switched off again so that it does not reach later drawing.
        if (BlkSize == 0.0) {
            m_front->DrawPoints(dsp);
        } else {
            glEnable(GL_LIGHTING);
            glShadeModel(GL_SMOOTH);
            m_front->DrawBlocks(dsp, BlkSize);
            glDisable(GL_LIGHTING);
        }
    } else {
        // The grids turn blending and texturing off and DrawBounds turns texturing off, so both
        // must be enabled again before the textured images are drawn.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        m_front->Draw(dsp, Ouline);
    }
    glDisable(GL_CULL_FACE);
}

void CTskVol::DrawBounds(CDsp& dsp)
{
    const double half = m_ping.Aperture / 2.0 * ML::d2r;
    const double textH = kTextHeight * dsp.m_scaleX;
    GLfloat width = 1.0f;
    // The caller's line width is read here and put back at the end, since the markers use a
    // thicker line.
    glGetFloatv(GL_LINE_WIDTH, &width);
    glPushMatrix();
    double d0 = 0.0;
    ReceiverFrame(dsp, m_pings[0].Rx1Node(), d0);
    glLineWidth(GLfloat(kMarkerLineWidth));
    glDisable(GL_TEXTURE_2D);
    for (double r : {Radius1, Radius2}) {
        // Written as a negated test so that a NaN radius is skipped together with zero and
        // negative ones.
        if (!(r > 0.0))
            continue;
        if (dsp.m_viewKind == CDsp::VIEW_PLAN) {
            glColor3d(0.3, 0.5, 0.3);
            // DrawFan negates its depth, so -10 places the arc at height +10 in the plan view. In
            // perspective the arc lies at depth Z1 instead.
            DrawFan(r, r, half, -10.0);
            glColor3d(0.8, 0.8, 1.0);
            CDsp::DrawPlanText(CDsp::s_gridFont, CV3(r, 0.0, 0.0), -90.0, textH, "%s",
                               EUnits::Get(EUnits::LENGTH, r, "%1.2lf", 1).c_str());
        } else if (dsp.m_viewKind == CDsp::VIEW_PERSPECTIVE) {
            glColor3d(0.3, 0.5, 0.3);
            DrawFan(r, r, half, Z1);
        }
    }
    glLineWidth(width);
    glPopMatrix();
}

// Draws a staircase. While the depth is above the base zb, each step goes one spacing out and one
// down; from there the rings continue outwards along the base. With d0 = 0, a step of 5, Z1 = 20
// and outer = 50, the first loop draws radii 0 to 20 and the second 25 to 50.
void CTskVol::DrawGrid(CDsp& dsp)
{
    GridGlState();
    double c = 0.0, outer = 0.0;
    GridStep(c, outer);
    const double h = m_ping.Aperture / 2.0 * ML::d2r;
    const double textH = kTextHeight * dsp.m_scaleX;
    glPushMatrix();
    double d0 = 0.0;
    ReceiverFrame(dsp, m_pings[0].Rx1Node(), d0);
    glLineWidth(GLfloat(kGridLineWidth));
    const double zb = std::max(Z1, 0.0);
    int k = 0;
    for (; k < kMaxRings && d0 + k * c <= zb; ++k) {
        const double r = k * c, d = d0 + k * c;
        GridLineColour();
        DrawFan(r, r, h, d);
        Edge(r, -h, d0, d);
        Edge(r, h, d0, d);
        Radial(r, outer, -h, d);
        Radial(r, outer, h, d);
        GridLabelColour();
        if (r > 0.0)
            CDsp::DrawZText(CDsp::s_gridFont, CV3(r * std::cos(h), r * std::sin(h), -d0), CV3(1, 0, 0), 0.0, textH,
                            "%s", Units(r).c_str());
        CDsp::DrawZText(CDsp::s_gridFont, CV3(outer * std::cos(h), outer * std::sin(h), -d), CV3(1, 0, 0), 0.0, textH,
                        "%s", Units(d).c_str());
    }
    // Carries on from k, so no radius is drawn twice and both loops share the one limit of
    // kMaxRings. If the receiver is already below zb, the first loop draws nothing and this one
    // starts at radius 0. The bound outer + c lets the ring at outer itself be drawn.
    for (int j = k; j < kMaxRings && j * c < outer + c; ++j) {
        const double r = j * c;
        GridLineColour();
        Edge(r, -h, d0, zb);
        Edge(r, h, d0, zb);
        DrawFan(r, outer, h, zb);
        GridLabelColour();
        CDsp::DrawZText(CDsp::s_gridFont, CV3(r * std::cos(h), r * std::sin(h), -d0), CV3(1, 0, 0), 0.0, textH, "%s",
                        Units(r).c_str());
    }
    glLineWidth(1.0f);
    glPopMatrix();
}

void CTskVol::DrawGrid2(CDsp& dsp)
{
    GridGlState();
    double c = 0.0, outer = 0.0;
    GridStep(c, outer);
    const double r = std::max(double(m_ping.EndRngM), 0.0);
    // The larger of the two sweep limits is used on both sides: limits of -30 and 45 degrees give
    // a fan of 45 degrees each way.
    const double half = std::max(std::fabs(TxMin), std::fabs(TxMax)) * ML::d2r;
    const double textH = kTextHeight * dsp.m_scaleX;
    glPushMatrix();
    double d0 = 0.0;
    ReceiverFrame(dsp, m_pings[0].Rx1Node(), d0);
    glLineWidth(GLfloat(kGridLineWidth));
    // The wall starts about a quarter of the range above the receiver and ends about half the
    // range below zero depth, in whole steps. For a range of 50, a step of 5 and d0 = 0, top is
    // -10 and bottom is 25.
    const double top = d0 - std::floor(r / 4.0 / c) * c;
    const double bottom = std::ceil(r / 2.0 / c) * c;
    GridLineColour();
    DrawFan(0.0, outer, half, bottom);
    int k = 0;
    // Each depth is worked out afresh from top and k, so rounding errors do not build up from ring
    // to ring.
    for (double d = top; k < kMaxRings && d <= bottom; d = top + (++k) * c) {
        GridLineColour();
        DrawFan(outer, outer, half, d);
        Edge(outer, -half, top, d);
        Edge(outer, half, top, d);
        GridLabelColour();
        CDsp::DrawZText(CDsp::s_gridFont, CV3(outer * std::cos(half), outer * std::sin(half), -d), CV3(1, 0, 0), 0.0,
                        textH, "%s", Units(d).c_str());
    }
    // Angle marks along the outer arc, a little beyond the sweep.
    const double markEnd = half + kAngleMarkStep * ML::d2r;
    GridLineColour();
    glBegin(GL_LINES);
    // Each angle is mirrored to both sides of the centre line, and its tick reaches half a grid
    // step outwards from the arc.
    for (double a = 0.0; a <= markEnd; a += kAngleMarkStep * ML::d2r)
        for (double s : {a, -a}) {
            glVertex3d(outer * std::cos(s), outer * std::sin(s), -top);
            glVertex3d((outer + c / 2.0) * std::cos(s), (outer + c / 2.0) * std::sin(s), -top);
        }
    glEnd();
    glLineWidth(1.0f);
    glPopMatrix();
}

// Centred on the world origin, not the receiver, and turned so that 0 degrees points along +y.
// Rings, radials and labels lie in one plane at three quarters of the range: a range of 50 puts it
// at depth 37.5.
void CTskVol::DrawGrid3(CDsp& dsp)
{
    GridGlState();
    double w = 0.0, outer = 0.0;
    GridStep(w, outer);
    const double r = std::max(double(m_ping.EndRngM), 0.0);
    const double depth = kPolarDepthShare * r;
    const double textH = kTextHeight * dsp.m_scaleX;
    glPushMatrix();
    glTranslated(-dsp.m_drawOrg.x, -dsp.m_drawOrg.y, 0.0);
    glRotated(90.0, 0.0, 0.0, 1.0);
    for (int deg = 0; deg < 360; deg += 45) {
        const double a = deg * ML::d2r;
        glColor3d(1.0, 0.0, 0.0);
        Radial(0.0, r, a, depth);
        GridLabelColour();
        // Latin-1 degree sign: the grid font's glyphs are indexed by 8-bit code.
        CDsp::DrawPlanText(CDsp::s_gridFont, CV3(r * std::cos(a), r * std::sin(a), -depth), 0.0, textH, "%1.0lf\xB0",
                           double(deg));
    }
    int k = 1;
    // The loop stops short of the range, which gets its own ring afterwards because it need not be
    // a multiple of the step. A range of 23 with a step of 2 gives rings at 2 to 22, then one at
    // 23.
    for (; k < kMaxRings && k * w < r; ++k) {
        GridLineColour();
        DrawFan(k * w, k * w, ML::pi, depth);
        GridLabelColour();
        CDsp::DrawPlanText(CDsp::s_gridFont, CV3(k * w, 0.0, -depth), 0.0, textH, "%s",
                           EUnits::Get(EUnits::LENGTH, k * w, "%1.0lf", 0).c_str());
    }
    GridLineColour();
    DrawFan(r, r, ML::pi, depth);
    GridLabelColour();
    CDsp::DrawPlanText(CDsp::s_gridFont, CV3(r, 0.0, -depth), 0.0, textH, "%s",
                       EUnits::Get(EUnits::LENGTH, r, "%1.0lf", 0).c_str());
    // The depth scale down the centre.
    GridLineColour();
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, -depth);
    glEnd();
    GridLabelColour();
    // Labels start at the surface and stay above the plane: with a step of 5 and a depth of 37.5
    // they run from 0 to 35.
    for (int j = 0; j < kMaxRings && j * w < depth; ++j)
        CDsp::DrawZText(CDsp::s_gridFont, CV3(0.0, 0.0, -j * w), CV3(1, 0, 0), 0.0, textH, "%s",
                        EUnits::Get(EUnits::LENGTH, j * w, "%1.1lf", 0).c_str());
    glPopMatrix();
}
