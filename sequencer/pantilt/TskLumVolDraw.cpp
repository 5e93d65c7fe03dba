// CTskLumVol drawn as a model: the volume, its range rings and the sector grid.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/display/Dsp.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "task/kinds/TskVol.h"

namespace {

constexpr double kTextHeight = 40.0; // times the display's scale
constexpr double kRingLineWidth = 3.0;
constexpr double kGridLineWidth = 0.5;
constexpr double kPlanRingDepth = -10.0; // plan-view rings sit above everything else
constexpr double kSpokeStep = 30.0;      // degrees between the grid's bearing spokes
constexpr int kMaxGridLines = 400;       // whatever the range, a grid stops here
// Bit 0 of a display's model-instance flags: this display wants the volume as points only.
constexpr int kMdlInsPointsOnly = 0x1;

void Segment(const CV3& a, const CV3& b)
{
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
}

CV3 Polar(double r, double a, double depth)
{
    return CV3(r * std::cos(a), r * std::sin(a), -depth);
}

} // namespace

void CTskLumVol::DwFan(double r1, double r2, double halfAperture, double z)
{
    CTskVol::DrawFan(r1, r2, halfAperture, z);
}

double CTskLumVol::GridStep(double endRange)
{
    return std::max(std::floor(endRange / 10.0 * 2.0) * 0.5, kMinGridStep);
}

void CTskLumVol::DrawModel(CDsp& dsp)
{
    if (dsp.m_viewKind == CDsp::VIEW_NO_CURSOR)
        return;
    if (!m_palValid)
        CalcPalette();

    ImageGlState(true);
    const GLfloat envColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);

    if (dsp.m_viewKind == CDsp::VIEW_PERSPECTIVE && Grid)
        DwGrid(dsp);
    DwBnds(dsp);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (!DWPoints && !(dsp.m_mdlIns & kMdlInsPointsOnly)) {
        m_buf.DwPts(dsp);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        m_buf.Draw(dsp, Outline, 0);
    } else if (BlkSize != 0.0) {
        glEnable(GL_LIGHTING);
        glShadeModel(GL_FLAT);
        m_buf.DwBlks(dsp, BlkSize);
        glDisable(GL_LIGHTING);
    } else {
        m_buf.DwPts(dsp);
    }
    glDisable(GL_CULL_FACE);
}

void CTskLumVol::DwBnds(CDsp& dsp)
{
    const double half = m_ping.Aperture / 2.0 * ML::d2r;
    const double textH = dsp.m_scaleX * kTextHeight;
    glPushMatrix();
    double depth = 0.0;
    CTskVol::ReceiverFrame(dsp, m_pings[0].Rx1Node(), depth);
    glLineWidth(GLfloat(kRingLineWidth));
    for (double r : {Radius1, Radius2}) {
        if (!(r > 0.0))
            continue;
        if (dsp.m_viewKind == CDsp::VIEW_PLAN) {
            glColor3d(0.3, 0.5, 0.3);
            DwFan(r, r, half, kPlanRingDepth);
            glColor3d(0.8, 0.8, 1.0);
            CDsp::DrawPlanText(CDsp::s_gridFont, CV3(r, 0.0, 0.0), -90.0, textH, "%s",
                               EUnits::Get(EUnits::LENGTH, r, "%1.2lf", 1).c_str());
        } else if (dsp.m_viewKind == CDsp::VIEW_PERSPECTIVE) {
            glColor3d(0.3, 0.5, 0.3);
            DwFan(r, r, half, Z1);
        }
    }
    glLineWidth(1.0f);
    glPopMatrix();
}

void CTskLumVol::DwGrid(CDsp& dsp)
{
    const double end = std::max(double(m_ping.EndRngM), 0.0);
    const double limit = std::clamp(Z1, 0.0, end);
    const double step = GridStep(end);
    const double outer = ML::ClipUp(end, step);
    const double half = m_ping.Aperture / 2.0 * ML::d2r;
    const double textH = end * dsp.m_scaleX;

    CTskVol::GridGlState();
    glPushMatrix();
    double depth0 = 0.0;
    CTskVol::ReceiverFrame(dsp, m_pings[0].Rx1Node(), depth0);
    glLineWidth(GLfloat(kGridLineWidth));

    // Levels down to the depth limit: the outer arc and both sector edges, labelled with the depth.
    for (int k = 0; k < kMaxGridLines && k * step <= limit; ++k) {
        const double d = k * step;
        CTskVol::GridLineColour();
        DwFan(outer, outer, half, d);
        Segment(Polar(0.0, 0.0, d), Polar(outer, -half, d));
        Segment(Polar(0.0, 0.0, d), Polar(outer, half, d));
        CTskVol::GridLabelColour();
        CDsp::DrawZText(CDsp::s_gridFont, Polar(outer, half, d), CV3(1, 0, 0), 0.0, textH, "%s",
                        EUnits::Get(EUnits::LENGTH, d, "%1.1lf", 0).c_str());
    }
    // Ranges out to the outer range: an arc at the top and its corners down to the limit.
    for (int k = 1; k < kMaxGridLines && k * step <= outer; ++k) {
        const double r = k * step;
        CTskVol::GridLineColour();
        DwFan(r, r, half, 0.0);
        Segment(Polar(r, -half, 0.0), Polar(r, -half, limit));
        Segment(Polar(r, half, 0.0), Polar(r, half, limit));
        CTskVol::GridLabelColour();
        CDsp::DrawZText(CDsp::s_gridFont, Polar(r, half, 0.0), CV3(1, 0, 0), 0.0, textH, "%s",
                        EUnits::Get(EUnits::LENGTH, r, "%1.1lf", 0).c_str());
    }
    // Bearing spokes across the sector. Latin-1 degree sign: the grid font is indexed by 8-bit code.
    const double spoke = kSpokeStep * ML::d2r;
    for (double a = -std::floor(half / spoke) * spoke; a <= half + 1e-9; a += spoke) {
        CTskVol::GridLineColour();
        Segment(Polar(0.0, 0.0, 0.0), Polar(outer, a, 0.0));
        CTskVol::GridLabelColour();
        CDsp::DrawPlanText(CDsp::s_gridFont, Polar(outer, a, 0.0), 0.0, textH, "%1.0lf\xB0", a * ML::r2d);
    }
    glLineWidth(1.0f);
    glPopMatrix();
}
