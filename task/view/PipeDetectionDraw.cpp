// CPipeDetectionWnd: the frame: pipe view, clearance and lateral histories, summary and status light.
#include "task/view/PipeDetectionWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/base/Oru.h"
#include "core/controls/OruGfx.h"

namespace {

// Draws the pipe-tracking frame with OpenGL from state that the message handlers have already
// stored. Render lays out the panels, stores their sizes and scales, then gives each panel a
// viewport with the origin at its centre and hands over to that panel's method. The pipe view and
// both histories share one grid routine, whose colour mode decides how the lines fade and whether
// they carry labels. Colour, blending and line width are OpenGL state that carries over from one
// step to the next, so the order of the calls matters.
const CV3 kGridCol(0.2, 0.2, 0.2);
const CV3 kArrowCol(0.125, 0.219, 0.392);
constexpr double kLabelSize = 25, kTitleSize = 40;

void Colour(const CV3& c, double alpha = 1.0)
{
    // The alpha takes effect only while blending is on; without it a faint line comes out solid.
    glColor4d(c.x, c.y, c.z, alpha);
}

CV3 FromColorref(uint32_t c)
{
    // Red sits in the lowest byte and blue in the third, so 0x0000FF gives (1, 0, 0).
    return CV3((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// A grid line's colour is never darker than the background it is drawn on.
CV3 NotBelow(const CV3& c, const CV3& floor)
{
    // Each channel is compared on its own: grey 0.2 on a background of (0.1, 0.1, 0.3) becomes
    // (0.2, 0.2, 0.3).
    return CV3(std::max(c.x, floor.x), std::max(c.y, floor.y), std::max(c.z, floor.z));
}

void Rectangle(double x0, double y0, double x1, double y1)
{
    glBegin(GL_LINE_LOOP);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
}

void Blending(bool on)
{
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Smooth shading blends the colours of a line's two ends, which the fading grid lines and
        // history traces depend on.
        glShadeModel(GL_SMOOTH);
    } else {
        glDisable(GL_BLEND);
    }
}

} // namespace

// Sizes in pixels of labels in the interface's large font; one per grid, as the labels are measured
// at every frame.
class CPipeDetectionWnd::CLabelRuler {
public:
    CLabelRuler()
    {
        // Measuring text needs only a memory context with the font selected into it; nothing is
        // drawn there.
        m_dc.CreateCompatibleDC(nullptr);
        m_dc.SelectObject(&Oru::largeF);
    }
    CSize operator()(const std::string& text) const { return m_dc.GetTextExtent(text); }

private:
    CDC m_dc;
};

void CPipeDetectionWnd::Render()
{
    const int w = m_rc.Width(), h = m_rc.Height();
    // Where the panels' top sits above the window's bottom; a capture counts as a frame with margins.
    m_iPanelsTop = h + kMarginBottom;
    SPanelRect panels[PANELS];
    LayoutPanels(w, h, panels);
    // All sizes and scales are stored before any panel is drawn. The message handlers also use the
    // pipe view's scale between frames, to place a new report.
    for (int i = 0; i < PANELS; ++i) {
        m_iVpW[i] = panels[i].w;
        m_iVpH[i] = panels[i].h;
        m_vVpScale[i] = PanelScale(panels[i].w, panels[i].h, m_gate);
    }
    m_vBackCol = FromColorref(Oru::back);
    glClearColor(float(m_vBackCol.x), float(m_vBackCol.y), float(m_vBackCol.z), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(2);
    for (int i = 0; i < PANELS; ++i)
        DrawPanel(i, panels[i]);
    // Leaves blending off and the viewport back on the whole frame for whatever is drawn next.
    Blending(false);
    glViewport(m_rc.left, m_rc.top, w, h);
}

void CPipeDetectionWnd::DrawPanel(int panel, const SPanelRect& rect)
{
    if (rect.w <= 0 || rect.h <= 0)
        return;
    // Adds a margin of a tenth of the panel, at least 50, on each side, which leaves room for
    // labels outside the grid. A 400 x 300 panel thus shows 500 x 400 units, slightly shrunk.
    // PanelToFrame repeats this mapping, so the two must change together.
    const CV3 uv = OrthoMargin(rect.w, rect.h);
    glViewport(m_rc.left + rect.x, m_rc.top + rect.y, rect.w, rect.h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-uv.x, rect.w + uv.x, -uv.y, rect.h + uv.y, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    // From here on x runs from -w/2 to w/2 and y from -h/2 to h/2, with y upwards.
    glTranslated(rect.w / 2.0, rect.h / 2.0, 0);
    switch (panel) {
    case PANEL_LATERAL: RenderPipeHoriziontalPositionHistogram(rect.w, rect.h); break;
    case PANEL_SUMMARY: RenderPipeSummaryData(rect.w, rect.h); break;
    case PANEL_PIPE: RenderPipeView(rect.w, rect.h); break;
    case PANEL_CLEARANCE: RenderPipeVerticalPositionHistogram(rect.w, rect.h); break;
    default: break;
    }
    glPopMatrix();
}

// ---- grid ----

// Drawn from the panel's lower left corner; the origin is the panel's centre.
void CPipeDetectionWnd::DrawPipeViewGrid(SGridData& g)
{
    // Fills in the step and the count from the range, increment and view size, which the caller
    // must have set. A 400-pixel view over a span of 4 with increment 1 gives steps of 100 and a
    // count of 4, hence five lines, both edges included.
    GridSteps(g);
    const CLabelRuler ruler;
    // Both ends of each range are measured because either may have the longer text, as with "-12"
    // against "3".
    const CSize xLo = ruler(EvalStringFormat(g.xInc, g.xMin)), xHi = ruler(EvalStringFormat(g.xInc, g.xMax));
    const CSize yLo = ruler(EvalStringFormat(g.yInc, g.yMin)), yHi = ruler(EvalStringFormat(g.yInc, g.yMax));
    // Labels are thinned out when they would crowd: for a step of 40 and a label 60 wide, ceil(120
    // / 40) = 3, so every third line gets one. The result is at least 1, which the label loops
    // need in order to advance.
    const int kx = EvalIndivLabelGridLineIncrement(g.step.x, std::max(xLo.cx, xHi.cx));
    const int ky = EvalIndivLabelGridLineIncrement(g.step.y, std::max(yLo.cx, yHi.cx));
    const int nx = int(g.count.x), ny = int(g.count.y);
    const double fade = std::max(1, std::max(nx, ny));
    glPushMatrix();
    glTranslated(-g.viewW / 2, -g.viewH / 2, 0);
    glLineWidth(1);
    Blending(true);
    // The start and end colour of line i of n, by the grid's mode.
    const auto line = [&](int i, int n, double x0, double y0, double x1, double y1) {
        CV3 a = g.col, b = g.col;
        if (g.colMode == 1)
            a = b = g.col * (n > 0 ? double(i) / n : 1.0);
        else if (g.colMode == 2)
            a = g.col / fade;
        Colour(NotBelow(a, m_vBackCol), 0.5);
        glVertex2d(x0, y0);
        Colour(NotBelow(b, m_vBackCol), 0.5);
        glVertex2d(x1, y1);
    };
    // Blending and line width are set before this, as OpenGL allows no such changes between
    // glBegin and glEnd; the lambda issues only colours and vertices.
    glBegin(GL_LINES);
    for (int i = 0; i <= nx; ++i)
        line(i, nx, i * g.step.x, 0, i * g.step.x, g.viewH);
    for (int j = 0; j <= ny; ++j)
        line(j, ny, 0, j * g.step.y, g.viewW, j * g.step.y);
    glEnd();
    // The fading modes belong to the histories, whose grids go without labels.
    if (g.colMode == 0)
        DrawGridLabels(g, kx, ky, ruler);
    // Back to the width Render set for the frame; the outlines drawn after the grid rely on it.
    glLineWidth(2);
    glPopMatrix();
}

void CPipeDetectionWnd::DrawGridLabels(const SGridData& g, int kx, int ky, const CLabelRuler& ruler)
{
    const int nx = int(g.count.x), ny = int(g.count.y);
    Colour(g.col);
    for (int i = 0; i <= nx; i += kx) {
        if ((g.labelsLeft && i == 0) || (!g.labelsLeft && i == nx))
            continue;
        // The increment sets the format: whole steps give whole numbers, a step of 0.5 gives one
        // decimal, such as "1.5".
        const std::string text = EvalStringFormat(g.xInc, g.xMin + i * g.xInc);
        const double lh = ruler(text).cy;
        XyText(i * g.step.x, g.labelsBelow ? -lh : g.viewH + lh, 0, g.labelSize, XY_CENTRE | XY_MIDDLE, "%s",
               text.c_str());
    }
    for (int j = 0; j <= ny; j += ky) {
        if ((g.labelsBelow && j == 0) || (!g.labelsBelow && j == ny))
            continue;
        const std::string text = EvalStringFormat(g.yInc, g.yMin + j * g.yInc);
        // The label is centred on its point, so moving it out by its full width leaves half a
        // width between it and the grid.
        const double lw = ruler(text).cx;
        XyText(g.labelsLeft ? -lw : g.viewW + lw, j * g.step.y, 0, g.labelSize, XY_CENTRE | XY_MIDDLE, "%s",
               text.c_str());
    }
}

// ---- pipe view ----

void CPipeDetectionWnd::RenderPipeView(int w, int h)
{
    SGridData g = GateGrid(m_gate);
    g.col = kGridCol;
    g.labelSize = kLabelSize;
    g.viewW = w;
    g.viewH = h;
    DrawPipeViewGrid(g);
    DrawPipeGate(m_vVpScale[PANEL_PIPE]);
    // The gate stays on screen while the pipe is lost; only the pipe itself is left out.
    if (m_iState != STATE_LOST)
        DrawPipeAbstraction();
}

void CPipeDetectionWnd::DrawPipeGate(const CV3& scale)
{
    const int n = m_gate.GetSize();
    if (!n)
        return;
    const CV3 mid = m_vGateMid;
    // Moves the gate's middle to the panel's centre and scales to pixels, the same mapping that
    // PipeViewPos applies to the pipe.
    const auto at = [&](const CV3& v) { return (v - mid) * scale; };
    Blending(true);
    Colour(m_vStatusCol);
    glBegin(GL_LINE_LOOP);
    for (const CV3& v : m_gate.m_pts)
        glVertex2d(at(v).x, at(v).y);
    glEnd();
    // The pipe's centre stays inside this one while the whole pipe is inside the gate.
    const double inner = 1 - m_dPipeDiam / 2;
    Colour(m_vStatusCol, 0.2);
    glBegin(GL_LINE_LOOP);
    for (const CV3& v : m_gate.m_pts) {
        const CV3 p = at(mid + (v - mid) * inner);
        glVertex2d(p.x, p.y);
    }
    glEnd();
    const SGridData g = GateGrid(m_gate);
    // Sets both the distance and the size of the vertex labels. A grid increment of 1 gives k =
    // 0.25: each label lies a quarter further from the middle than its vertex and has size 37.5.
    const double k = 0.25 * std::max(g.xInc, g.yInc);
    Colour(m_vStatusCol, 0.5);
    for (int i = 0; i < n; ++i) {
        const CV3 p = at(mid + (m_gate.m_pts[size_t(i)] - mid) * (1 + k));
        XyText(p.x, p.y, 0, 150 * k, XY_CENTRE, "V[%d]", i + 1);
    }
}

void CPipeDetectionWnd::DrawPipeAbstraction()
{
    const CV3& s = m_vVpScale[PANEL_PIPE];
    // The two axes may be scaled differently, so their average keeps the pipe a circle: scales of
    // 100 and 60 with a diameter of 0.5 give 40. The value is kept in a member because both
    // histories draw the same circle.
    m_dPipeCircle = (s.x + s.y) / 2 * m_dPipeDiam;
    Colour(m_vStatusCol);
    XyCircle(m_vPipeViewPos.x, m_vPipeViewPos.y, m_dPipeCircle, "%f %f", m_vPipePos.x, m_vPipePos.y);
}

// ---- histories ----

// The gate's grid in a history panel of w x h pixels, its lines fading by colMode; the caller sets the time axis.
CPipeDetectionWnd::SGridData CPipeDetectionWnd::HistoryGrid(int w, int h, int colMode) const
{
    SGridData g = GateGrid(m_gate);
    g.col = kGridCol;
    g.colMode = colMode;
    g.labelSize = kLabelSize;
    g.viewW = w;
    g.viewH = h;
    return g;
}

void CPipeDetectionWnd::RenderPipeVerticalPositionHistogram(int w, int h)
{
    Blending(true);
    // Time runs across: one grid line a report.
    SGridData g = HistoryGrid(w, h, 1);
    g.xMin = 0;
    // At least one step, so that a history time of 0 still leaves a range to divide by.
    g.xMax = std::max(m_iHistTime, 1);
    g.xInc = 1;
    DrawPipeViewGrid(g);
    if (m_iState == STATE_LOST)
        return;
    Colour(m_vTextCol);
    XyText(w / 2.0 - 150, h / 2.0, 0, kTitleSize, 0, "Clearance");
    CV3 lo, hi;
    GateExtent(m_gate, lo, hi);
    const double sy = m_vVpScale[PANEL_CLEARANCE].y, midY = m_vGateMid.y * sy;
    Colour(m_vStatusCol);
    // The gate's height as a box one report wide at the left edge, where the newest report is
    // drawn.
    Rectangle(-w / 2.0, lo.y * sy - midY, -w / 2.0 + g.step.x, hi.y * sy - midY);
    XyCircle(-w / 2.0, m_vPipeViewPos.y, m_dPipeCircle, "%s", "");
    // GridSteps counts no lines once a step is half a pixel or less: 900 reports across 400 pixels
    // give 0.44 each. Leaving here also avoids dividing by zero in the fade below.
    const int nx = int(g.count.x);
    if (nx <= 0)
        return;
    glBegin(GL_LINE_STRIP);
    int i = 0;
    // Reports are added at the back of the history, so reading backwards starts with the newest.
    // Any that do not fit the grid are not drawn.
    for (auto it = m_history.rbegin(); it != m_history.rend() && i < nx; ++it, ++i) {
        // Each point keeps the status colour of its own report and fades with age: with 10 steps
        // the newest has alpha 1 and the fourth 0.7.
        Colour(it->col, double(nx - i) / nx);
        // The stored height was scaled for the pipe view. It fits here because LayoutPanels gives
        // both panels the same height.
        glVertex2d(i * g.step.x - w / 2.0, it->viewPos.y);
    }
    glEnd();
}

void CPipeDetectionWnd::RenderPipeHoriziontalPositionHistogram(int w, int h)
{
    Blending(true);
    // Time runs down: one grid line a report.
    SGridData g = HistoryGrid(w, h, 2);
    g.yMin = 0;
    g.yMax = std::max(m_iHistTime, 1);
    g.yInc = 1;
    g.labelsBelow = g.labelsLeft = 0;
    DrawPipeViewGrid(g);
    if (m_iState == STATE_LOST)
        return;
    Colour(m_vTextCol);
    XyText(-w / 2.0, -h / 2.0, 0, kTitleSize, 0, "Lateral");
    CV3 lo, hi;
    GateExtent(m_gate, lo, hi);
    const double sx = m_vVpScale[PANEL_LATERAL].x, midX = m_vGateMid.x * sx;
    Colour(m_vStatusCol);
    // The gate's width as a box one report high along the top edge, the counterpart of the box in
    // the clearance panel.
    Rectangle(lo.x * sx - midX, h / 2.0 - g.step.y, hi.x * sx - midX, h / 2.0);
    XyCircle(m_vPipeViewPos.x, h / 2.0, m_dPipeCircle, "%s", "");
    const int ny = int(g.count.y);
    if (ny <= 0)
        return;
    // The newest report sits at the top, older ones below it.
    glBegin(GL_LINE_STRIP);
    int i = 0;
    for (auto it = m_history.rbegin(); it != m_history.rend() && i < ny; ++it, ++i) {
        Colour(it->col, double(ny - i) / ny);
        // The stored x can be used as it is, since this panel is as wide as the pipe view.
        glVertex2d(it->viewPos.x, h / 2.0 - i * g.step.y);
    }
    glEnd();
}

// ---- summary ----

void CPipeDetectionWnd::RenderPipeSummaryData(int w, int h)
{
    Blending(true);
    // Text size, column factor and light positions depend on the height of the frame, so a small
    // window gets smaller text.
    const SSummaryMetrics m = SummaryMetrics(m_iPanelsTop);
    const double s = m.s, left = -w / 2.0;
    double y = h / 2.0;
    Colour(m_vTextCol);
    XyText(left, y - s / 3, 0, s, XY_MIDDLE, "Current Position");
    // States without a text of their own, such as inside the gate, leave this place empty.
    if (const char* text = StateText(m_iState)) {
        Colour(m_vStatusCol);
        XyText(left + 8 * s, y - s / 3, 0, s, XY_MIDDLE, "%s", text);
    }
    DrawSummaryArrows(w, h);
    y -= s / 3 + 2 * s;
    DrawValueRow(y, s, m.q, "Range: ", m_vPipeRngBrg.x, "m", "Bearing: ", m_vPipeRngBrg.y, "\xC2\xB0");
    y -= s;
    DrawValueRow(y, s, m.q, "x: ", m_vPipePos.x, "m", "y: ", m_vPipePos.y, "m");
    y -= s;
    // The steps down to this row add up to LightRowDepth and must stay equal to it: with s = 24
    // they come to 8 + 48 + 24 + 24 + 72 = 176 below the top.
    y -= 3 * s;
    Colour(m_vTextCol);
    XyText(left, y, 0, s, 0, "Target Status: ");
    glPushMatrix();
    glTranslated(left, y, 0);
    // The light positions count from the left edge, hence the translation to the start of this
    // row.
    DrawStatusLights(0, m);
    glPopMatrix();
    y -= 5 * s;
    Colour(m_vTextCol);
    XyText(left, y, 0, s, 0, "Mean of last");
    Colour(m_vValueCol);
    XyText(left + 165, y, 0, s, 0, "%d", m_iHistTime);
    Colour(m_vTextCol);
    XyText(left + 220, y, 0, s, 0, "seconds: ");
    const auto mean = [&](double at, const char* label, double value) {
        Colour(m_vTextCol);
        XyText(left, at, 0, s, 0, "%s", label);
        Colour(m_vStatusCol);
        XyText(left + 250, at, 0, s, XY_RIGHT, "%.02f", value);
    };
    y -= 2 * s;
    mean(y, "Lateral:", m_dMeanLateral);
    y -= s;
    mean(y, "Clearance:", m_dMeanClearance);
}

void CPipeDetectionWnd::DrawValueRow(double y, double s, double q, const char* label1, double value1, const char* unit1,
                                     const char* label2, double value2, const char* unit2)
{
    // Reads the width stored by Render, so it is valid only once the frame has been laid out.
    const double left = -m_iVpW[PANEL_SUMMARY] / 2.0;
    const bool lost = m_iState == STATE_LOST;
    const auto value = [&](double col, double v) {
        Colour(m_vValueCol);
        // While the pipe is lost, dashes take the place of the last known figures, which could be
        // mistaken for current ones.
        if (lost)
            XyText(left + col * q, y, 0, s, XY_RIGHT, "-------");
        else
            XyText(left + col * q, y, 0, s, XY_RIGHT, "%3.03f", v);
    };
    Colour(m_vTextCol);
    XyText(left, y, 0, s, 0, "%s", label1);
    // Columns are scaled by q: at 0.8 the first value ends 200 from the left edge and its unit
    // starts at 208.
    value(250, value1);
    Colour(m_vTextCol);
    XyText(left + 260 * q, y, 0, s / 1.75, 0, "%s", unit1);
    XyText(left + 300 * q, y, 0, s, 0, "%s", label2);
    value(550, value2);
    Colour(m_vTextCol);
    XyText(left + 560 * q, y, 0, s / 1.5, 0, "%s", unit2);
}

// The two arrows in the top left corner point the operator at the pipe view and its history.
void CPipeDetectionWnd::DrawSummaryArrows(int w, int h)
{
    static const double glyph[7][2] = {{0, 0}, {2, 3}, {2, 1.5}, {4.5, 1.5}, {4.5, -1.5}, {2, -1.5}, {2, -3}};
    const auto arrow = [&] {
        // The glyph is drawn in fifteenths of a tenth of the panel, so its length of 4.5 comes to
        // 3% of the width. It points left, with the tip at its own origin.
        glScaled(0.1 * w / 15, 0.1 * h / 15, 1);
        glTranslated(0.5, -2, 0);
        glBegin(GL_POLYGON);
        for (const auto& p : glyph)
            glVertex2d(p[0], p[1]);
        glEnd();
    };
    Colour(kArrowCol);
    glPushMatrix();
    glTranslated(-w / 2.0 - 0.05 * w, h / 2.0, 0);
    arrow();
    glPopMatrix();
    glPushMatrix();
    glTranslated(-w / 2.0, h / 2.0 + 0.1 * h, 0);
    // The transform issued last acts first: the turn by -90 makes the left-pointing glyph point
    // up, then the half turn about y mirrors it sideways and leaves it pointing up.
    glRotated(180, 0, 1, 0);
    glRotated(-90, 0, 0, 1);
    arrow();
    glPopMatrix();
}

// Red, amber and green, left to right; the state's own light is lit with a halo, the others dim.
void CPipeDetectionWnd::DrawStatusLights(double y, const SSummaryMetrics& m)
{
    struct Light {
        CV3 dim, tint, full;
        double dimAlpha;
    };
    static const Light lights[3] = {
        {CV3(1, 0, 0), CV3(1, 0.8, 0.8), CV3(1, 0, 0), 0.5},
        {CV3(0.5, 0.5, 0), CV3(1, 1, 0.8), CV3(1, 1, 0), 0.5},
        {CV3(0, 0.5, 0), CV3(0.8, 1, 0.8), CV3(0, 1, 0), 0.5},
    };
    // Outside lights red and inside green. Any other state, a lost pipe included, lights amber, so
    // exactly one light is lit.
    const int lit = m_iState == STATE_OUTSIDE ? 0 : m_iState == STATE_INSIDE ? 2 : 1;
    const double size = 100 * m.r;
    glLineWidth(3);
    for (int i = 0; i < 3; ++i) {
        const Light& l = lights[i];
        const double x = m.lightCols[i];
        if (i != lit) {
            Colour(l.dim, l.dimAlpha);
            XyFilledCircle(x, y, size, "%s", "");
            continue;
        }
        // The wide, faint discs come first, or they would tint the light itself; only their rims
        // remain visible as the halo. At size 80 they measure 89.6 and 86.4, and the pale core
        // drawn last measures 48.
        Colour(l.tint, 0.3);
        XyFilledCircle(x, y, 1.12 * size, "%s", "");
        Colour(l.tint, 0.5);
        XyFilledCircle(x, y, 1.08 * size, "%s", "");
        Colour(l.full);
        XyFilledCircle(x, y, size, "%s", "");
        XyCircle(x, y, size, "%s", "");
        Colour(l.tint, 0.1);
        XyFilledCircle(x, y, 0.6 * size, "%s", "");
    }
    glLineWidth(2);
}
