// The section view as a display: construction, settings, eye and projection, scene, grid, ruler, read-out, view changes and property controls.
#include "display/DspSect.h"

#include "core/base/OruReport.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "core/display/Route.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "display/ViewParts.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

// Shows a vertical slice along a line on the ground, track distance across and z upwards. The zero
// point, the angle and the track and depth ranges define the section, and Reframe derives the
// frame, both anchors and m_origin from them. ResolveEye takes values from the shared position
// where synchronised and then reframes; Update sends a changed view back the other way.
// Projection, eye, grid and mouse read-out work from the same ranges, so a range that one step
// adjusts has to be stored before the next step reads it.
ORU_IMPLEMENT_DYNCREATE(CDspSect, CDsp)

namespace {

// A synchronised zoom z shows the track from -0.3 z to 0.3 z.
constexpr double kZoomShare = 0.3;
// The read-out shows two lines.
constexpr int kReadoutExtraH = 22;

} // namespace

// ---- construction ----

CDspSect::CDspSect()
{
    // The scales start tiny but non-zero and hold until RenderScene first meets a client with a
    // size. Near and far start at one and three tolerances, 10 and 30 by default, until SetEye
    // replaces them.
    m_viewKind = VIEW_SECTION;
    m_scaleX = m_scaleY = m_scaleZ = 1e-16;
    m_topic = "screens";
    m_nearFld = m_tolerance;
    m_farFld = 3 * m_tolerance;
    m_rulerWnd = ViewParts::InsertReadout(*this, kReadoutExtraH);
}

CDspSect::~CDspSect() = default;

void CDspSect::SetOption(const std::string& key, const std::string& value)
{
    // The name is also copied to the CMdl base, because the object is a display and a model at
    // once and the model side has its own m_name.
    CDsp::SetOption(key, value);
    if (key == "Name")
        CMdl::m_name = value;
}

// Loading fills the fields only: the anchors and the frame catch up when ResolveEye next reframes.
// The read-out's visibility depends on m_pstRuler, so it is refreshed here straight after a load.
void CDspSect::Settings(CESetObj& obj)
{
    CDsp::Settings(obj);
    obj.Item("Zero", m_zero);
    obj.Item("Left", m_left);
    obj.Item("Right", m_right);
    obj.Item("StartRuler", m_startRuler);
    obj.Item("EndRuler", m_endRuler);
    obj.Item("ZTop", m_zTop);
    obj.Item("ZBottom", m_zBottom);
    obj.Item("ZStep", m_zStep);
    obj.Item("QLeft", m_qLeft);
    obj.Item("QRight", m_qRight);
    obj.Item("QStep", m_qStep);
    obj.Item("Tolerance", m_tolerance);
    obj.Item("Aspect", m_aspectMode);
    obj.Item("Grid", m_grid);
    obj.Item("Volume", m_volume);
    obj.Item("Angle", m_angle);
    obj.Item("PstRuler", m_pstRuler);
    obj.Item("ShowLegend", m_showLegend);
    obj.Item("CentreText", m_centreText);
    if (obj.IsLoading())
        UpdateRuler();
}

// ---- the section's values ----

SectGeom::Range CDspSect::Range() const
{
    return {m_qLeft, m_qRight, m_zTop, m_zBottom};
}

void CDspSect::SetRange(const SectGeom::Range& r)
{
    m_qLeft = r.qLeft;
    m_qRight = r.qRight;
    m_zTop = r.zTop;
    m_zBottom = r.zBottom;
}

SectGeom::Section CDspSect::Section() const
{
    return {m_zero, m_angle, m_qLeft, m_qRight};
}

// Rebuilds what follows from the zero point, the angle and the ranges. The ranges are widened
// before Section() is read, because the anchors are placed from m_qLeft and m_qRight; m_origin,
// halfway between the anchors, comes last.
void CDspSect::Reframe()
{
    m_frame.Ident();
    m_frame.Translate(m_zero.x, m_zero.y, 0);
    m_frame.RotateZ(m_angle);
    SetRange(SectGeom::Widened(Range()));
    const auto [left, right] = SectGeom::Anchors(Section(), m_zTop);
    m_left = left;
    m_right = right;
    m_origin = (m_left + m_right) / 2;
}

// ---- mouse values, eye and projection ----

void CDspSect::GetMouseValues(CPoint pt, CV3& world, CV3& section)
{
    // The window point becomes track (x) and depth (z) first; the world point is then found from
    // those two between the anchors, so the order cannot be swapped.
    section = SectGeom::WindowToSection(pt.x, pt.y, m_client.right, m_client.bottom, Range());
    world = SectGeom::SectionToWorld(section.x, section.z, m_left, m_right, Range());
}

void CDspSect::ResolveEye(double time)
{
    CDsp::ResolveEye(time);
    bool changed = false;
    // A new shared origin also replaces the depth range with one unit either side of its z: an
    // origin at z = -50 gives -49 to -51.
    if (SyncPan() && m_mdlPos->Org() != m_zero) {
        m_zero = m_mdlPos->Org();
        m_zTop = m_zero.z + 1;
        m_zBottom = m_zero.z - 1;
        changed = true;
    }
    // A shared zoom of 100 gives a track from -30 to 30. The finite test matters because NaN
    // compares unequal to everything and would otherwise be copied into the range.
    if (SyncZoom() && m_qRight != kZoomShare * m_mdlPos->m_zoom && std::isfinite(m_mdlPos->m_zoom)) {
        m_qLeft = -kZoomShare * m_mdlPos->m_zoom;
        m_qRight = kZoomShare * m_mdlPos->m_zoom;
        changed = true;
    }
    // The shared alignment is a quarter turn ahead of the section's angle; Update adds the same
    // quarter turn when it sends the angle out.
    if (SyncAlign() && m_mdlPos->m_align - ML::pi / 2 != m_angle && std::isfinite(m_mdlPos->m_align)) {
        m_angle = m_mdlPos->m_align - ML::pi / 2;
        changed = true;
    }
    // Runs even when nothing was synchronised, so that values put straight into the fields, by
    // Settings for example, reach the frame and anchors.
    Reframe();
    if (changed && m_props && IsWindowCreated())
        UpdateCtrls();
}

void CDspSect::SetViewingVolume()
{
    const SectGeom::Volume v = SectGeom::ViewingVolume(Range(), m_aspectMode, m_aspect);
    // The aspect mode may change the range, so the result is stored back; otherwise the grid,
    // scales and mouse values would disagree with the projection. This happens even when the
    // projection below is skipped.
    SetRange(v.range);
    // A projection without extent or depth would be refused by GL: the last one stays.
    if (v.hq == 0 || v.hz == 0 || m_nearFld == m_farFld || !std::isfinite(v.hq) || !std::isfinite(v.hz))
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The box is symmetric about the line of sight, so the range reaches the screen correctly only
    // if SetEye aims at its middle.
    glOrtho(-v.hq, v.hq, -v.hz, v.hz, m_nearFld, m_farFld);
    glMatrixMode(GL_MODELVIEW);
}

void CDspSect::SetEye()
{
    // EyeOf is given no zero point, so the eye is relative to the section and not a world
    // position. World z is up on the screen.
    const SectGeom::Eye e = SectGeom::EyeOf(Range(), m_angle, m_tolerance);
    m_nearFld = e.nearFld;
    m_farFld = e.farFld;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(e.from.x, e.from.y, e.from.z, e.at.x, e.at.y, e.at.z, 0, 0, 1);
}

// ---- scene ----

void CDspSect::RenderScene()
{
    // The light keeps its place relative to the section as the section turns.
    const float* p = m_light0.m_position;
    // The position is turned and moved by the section's frame, then taken relative to m_origin;
    // p[3] passes through unchanged. GL transforms a light position by the modelview matrix
    // current at the call, so SetEye's matrix must already be loaded.
    const GLfloat moved[4] = {float(m_frame.XC(p[0], p[1], 0) - m_origin.x),
                              float(m_frame.YC(p[0], p[1], 0) - m_origin.y), p[2], p[3]};
    glLightfv(m_light0.m_light, GL_POSITION, moved);

    m_aoi.Reset();
    m_aoi.AddPt(m_left, 0);
    m_aoi.AddPt(m_right, 0);
    m_aoi.CalcExtents();

    // A client without size keeps the last scales.
    if (m_client.Width() > 0 && m_client.Height() > 0) {
        // World units per pixel: a track of 10 over 500 pixels gives 0.02. DrawGrid sizes its
        // labels from m_trackScale and m_depthScale, so these are set before it runs.
        m_scaleX = m_scaleY = (m_qRight - m_qLeft) / m_client.Width();
        m_scaleZ = (m_zTop - m_zBottom) / m_client.Height();
        m_trackScale = m_scaleX;
        m_depthScale = m_scaleZ;
    }
    if (m_measuring || m_pstRuler)
        DrawRuler(*this);
    if (s_pDspGrp)
        s_pDspGrp->DrawMdlsOnDsp(*this);
    // Without the depth test the grid shows over the models drawn before it instead of being
    // hidden behind them.
    glDisable(GL_DEPTH_TEST);
    if (m_grid)
        DrawGrid(*this);
}

void CDspSect::DrawGrid(CDsp& dsp)
{
    const CV3 A = CV3(m_left.x, m_left.y, 0), B = CV3(m_right.x, m_right.y, 0);
    const SectGeom::Grid g = SectGeom::GridOf(Range(), m_qStep, m_zStep, m_grid, A, B);
    const bool self = &dsp == static_cast<CDsp*>(this);
    // On its own view each text direction uses its own scale, so letters keep their pixel size
    // when the axes are stretched differently. On another display both use the smaller scale: with
    // 0.05 along the track and 0.01 in depth, both become 0.01 times the font size.
    const double depthSize = s_fontSize * (self ? m_depthScale : std::fmin(m_depthScale, m_trackScale));
    const double trackSize = s_fontSize * (self ? m_trackScale : std::fmin(m_depthScale, m_trackScale));
    const CV3 org = dsp.m_drawOrg;
    auto label = [&](const SectGeom::Label& l) {
        DrawZText(s_gridFont, CV3(l.at.x - org.x, l.at.y - org.y, l.at.z), g.dir, depthSize, trackSize, "%4.4lg",
                  l.value);
    };
    glLineWidth(1);
    dsp.SetColour(s_grdCol);
    DrawSegments(dsp, g.trackLines);
    DrawSegments(dsp, g.depthLines);
    dsp.SetColour(s_fontCol);
    for (const SectGeom::Label& l : g.trackLabels)
        label(l);
    for (const SectGeom::Label& l : g.depthLabels)
        label(l);
}

void CDspSect::DrawRuler(CDsp& dsp)
{
    ViewParts::DrawRuler(dsp, m_startRuler, m_endRuler, ViewParts::Rim::Legs);
}

void CDspSect::DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc)
{
    if (wnd != m_rulerWnd)
        return;
    const ViewParts::Measure m = ViewParts::Measured(m_startRuler, m_endRuler);
    ViewParts::DrawReadout(dc, rc, {ViewParts::RngSlp(m), ViewParts::HorzDrop(m)});
}

// ---- view changes ----

void CDspSect::Redraw()
{
    if (IsWindowCreated() && IsWindowVisible())
        Invalidate(false);
}

void CDspSect::SetCentre(double q, double z)
{
    SetCentreQ(q);
    SetCentreZ(z);
}

void CDspSect::SetCentreQ(double q)
{
    SectGeom::Recentre(m_qLeft, m_qRight, q);
    Redraw();
}

void CDspSect::SetCentreZ(double z)
{
    // Bottom goes before top, the lower end first, as left goes before right. Only the range
    // changes here; the height of m_zero does not.
    SectGeom::Recentre(m_zBottom, m_zTop, z);
    Redraw();
}

void CDspSect::SetWidthQ(double w)
{
    SectGeom::Resize(m_qLeft, m_qRight, w);
    Redraw();
}

void CDspSect::SetWidthZ(double h)
{
    SectGeom::Resize(m_zBottom, m_zTop, h);
    Redraw();
}

// Nothing in the system calls these: Pan drops its track amount, and the zooms and the plain pan
// along the track only redraw.
void CDspSect::Pan(double, double dz)
{
    PanZ(dz);
}

void CDspSect::PanZ(double dz)
{
    // Both ends move by the same amount, so the height is kept: 5 and -5 moved by 2 become 7 and
    // -3.
    m_zTop += dz;
    m_zBottom += dz;
    Redraw();
}

void CDspSect::PanQ(double)
{
    Redraw();
}
void CDspSect::ZoomQ(double)
{
    Redraw();
}
void CDspSect::ZoomZ(double)
{
    Redraw();
}
void CDspSect::Zoom(double, double)
{
    Redraw();
}
void CDspSect::SetWidths(double, double)
{
    Redraw();
}
void CDspSect::OnLocalCommand()
{
    Redraw();
}

void CDspSect::Update()
{
    ModelChanged(0);
    if (m_props && IsWindowCreated())
        UpdateCtrls();
    if (!m_mdlPos)
        return;
    // The shared position reads its origin back as the zero point and its zoom as the track from
    // -0.3 z to 0.3 z: the section is re-expressed about its middle first, so that reading it back
    // changes nothing.
    if (SyncPan()) {
        // With a track of 0 to 10 the middle is 5: the zero point moves 5 along the line and the
        // track becomes -5 to 5. The zoom sent is 10 / 0.6, and 0.3 of that reads back as 5.
        const double mid = (m_qLeft + m_qRight) / 2;
        m_zero = SectGeom::ToWorld(m_zero, m_angle, mid, m_zero.z);
        m_qLeft -= mid;
        m_qRight -= mid;
        Reframe();
    }
    m_mdlPos->SetFromDsp(this, CV3(m_origin.x, m_origin.y, m_zero.z), (m_qRight - m_qLeft) / (2 * kZoomShare),
                         m_angle + ML::pi / 2);
}

void CDspSect::OnSize(uint32_t type, int cx, int cy)
{
    CDsp::OnSize(type, cx, cy);
    ModelChanged(0);
}

void CDspSect::SetOrigin(int type, CMat& mat, CRoute*)
{
    // Type 1 takes the matrix's origin. Types 2 and 3 use the point stored by SetAlignment, so
    // they do nothing until it has been called with a route.
    if (type == 1)
        m_zero = mat.Org();
    else if ((type == 2 || type == 3) && m_haveRoutePt)
        m_zero = m_routePt;
}

void CDspSect::SetAlignment(int, CMat&, CRoute* route)
{
    if (!route)
        return;
    // Only a point is stored, and the angle is untouched. It is worked out from the present
    // m_zero, so later moves of the zero point do not alter it.
    m_routePt = route->V2Entry(m_zero);
    m_haveRoutePt = 1;
}

// ---- controls ----

void CDspSect::UpdateRuler()
{
    // The read-out level shows while a measurement runs or the persistent ruler is on, so callers
    // set those flags before calling.
    ShowLevel(ViewParts::kRulerLevel, m_pstRuler || m_measuring);
    Redraw();
}

void CDspSect::AddPropCtrls(CCtrlCat* cat)
{
    if (!cat)
        return;
    auto label = [&](int w, const char* text) { cat->InsCtrl(w, ECT_LABEL, text); };
    auto field = [&](int w, double& v, bool edit) {
        CECtrl* c = cat->InsCtrl(w, edit ? ECT_EDIT : ECT_LABEL, v);
        if (c)
            c->m_unit = EUnits::LENGTH;
    };
    auto pair = [&](const char* name, CV3& v, bool edit) {
        label(40, name);
        field(70, v.x, edit);
        label(15, "X");
        field(70, v.y, edit);
        label(15, "Y");
        cat->NewLn();
    };
    auto range = [&](const char* name, double& a, double& b, double& step) {
        label(40, name);
        field(50, a, true);
        field(50, b, true);
        label(30, "Step");
        field(40, step, true);
        cat->NewLn();
    };
    label(40, "Org");
    // The entries must stay in the order of the ASPECT_ constants, 0 to 2, since m_aspectMode
    // holds the index.
    if (auto* combo = static_cast<CECombo*>(cat->InsCtrl(200, ECT_COMBO, m_aspectMode)))
        for (const char* t : {"No Aspect", "Fixed Width", "Fixed Height"})
            combo->AddString(t);
    cat->NewLn();
    pair("Org", m_zero, true);
    // The anchors are shown as labels because Reframe overwrites them from the zero point, angle
    // and track.
    pair("Left", m_left, false);
    pair("Right", m_right, false);
    range("Track", m_qLeft, m_qRight, m_qStep);
    range("Depth", m_zTop, m_zBottom, m_zStep);
    label(40, "Draw");
    // Both grid boxes share m_grid and differ by mask: 2 for the track, 1 for the depth, 3 for
    // both.
    struct Check {
        const char* text;
        int* value;
        int mask;
    } const checks[] = {{"Grid X", &m_grid, GRID_TRACK}, {"Grid Y", &m_grid, GRID_DEPTH}, {"Ruler", &m_pstRuler, 1}};
    for (const Check& c : checks) {
        CECtrl* box = cat->InsCtrl(40, ECT_CHECK, *c.value);
        if (!box)
            continue;
        box->m_text = c.text;
        static_cast<CECheck*>(box)->m_mask = c.mask;
        if (c.value == &m_pstRuler)
            box->SetCallback(this, &CDspSect::UpdateRuler);
    }
    cat->NewLn();
}
