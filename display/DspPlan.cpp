// The plan view: construction, settings, projection, scene (grid, fan, ruler, zoom circle), menu, mouse and property controls.
#include "display/DspPlan.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/controls/EMenu.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "display/ViewParts.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

// Shows the models from straight above, as a view given by a centre, a width in world units and an
// angle in radians. Mouse, wheel and property fields change these and then call ViewChanged, which
// passes them to the shared position before repainting; ResolveEye brings changes back the other
// way. RenderScene first works out the area of interest and the scale, because the grid, radials
// and labels drawn after the models depend on them. Area zoom and measuring each have an armed
// state and a running one, switched by press and release.
ORU_IMPLEMENT_DYNCREATE(CDspPlan, CDsp)

double CDspPlan::s_minWidth = 4.0;
// Limits for Zoom and the wheel. Typed and dragged widths go through PlanGeom::UserWidth instead.
double CDspPlan::s_maxWidth = 120.0;

namespace {

// Distances from the eye, which stands at kEyeHeight: what lies between z = 200 - 98 = 102 and z =
// 200 - 1250 = -1050 is drawn, the rest is clipped.
constexpr double kNear = 98.0, kFar = 1250.0;
constexpr double kEyeHeight = 200.0;
// The read-out shows one text line.
constexpr int kRulerExtraH = 14;
constexpr int kRowLabelW = 70, kRowFieldW = 70, kCheckW = 20;
constexpr uint32_t kRingColour = 0x555500, kBearingLabelColour = 0xAAAA00, kSharedCircleColour = 0xCCCCCC;
constexpr uint32_t kZoomColour = 255;
constexpr uint32_t kBmpFont = CDsp::LIST_NORMAL_FONT;
// Label sizes are given in pixels and multiplied by m_scaleX, so they keep their size on screen at
// any width.
constexpr double kBearingLabelPixels = 20.0;
constexpr double kRingLabelPixels = 3.0;

} // namespace

// ---- construction and settings ----

CDspPlan::CDspPlan()
{
    m_viewKind = VIEW_PLAN;
    m_nearFld = kNear;
    m_farFld = kFar;
    m_mdlPos = nullptr;
    SetDefaultState(ST_SELECT);
    m_topic = "screens";
    m_rulerWnd = ViewParts::InsertReadout(*this, kRulerExtraH);
}

CDspPlan::~CDspPlan()
{
    Unlink();
}

void CDspPlan::Settings(CESetObj& obj)
{
    CDsp::Settings(obj);
    obj.Item("StartRuler", m_startRuler);
    obj.Item("EndRuler", m_endRuler);
    obj.Item("Width", m_width);
    obj.Item("Angle", m_angle);
    obj.Item("GridSpace", m_gridSpace);
    obj.Item("Grid", m_grid);
    obj.Item("DrawCS", m_drawCS);
    obj.Item("PstRuler", m_pstRuler);
    obj.Item("DwRads", m_dwRads);
    // Saving ends here; the checks and the hand-over to the shared position concern loaded values
    // only.
    if (!obj.IsLoading())
        return;
    // Values that cannot be drawn ("nan", "inf", a width of nothing) go back to the defaults rather
    // than leave the view empty.
    if (!(m_width > 0) || !std::isfinite(m_width))
        m_width = 100;
    // An angle or centre that is not finite becomes 0, each on its own, so one bad value does not
    // lose the others.
    for (double* v : {&m_angle, &m_origin.x, &m_origin.y})
        if (!std::isfinite(*v))
            *v = 0;
    // The view just loaded becomes the shared position's, where the user may set it.
    if (m_mdlPos && AllowUser()) {
        // Comes after the checks, so only drawable values are shared. Without it the next
        // ResolveEye of a synced view would put the old shared position back over the loaded one.
        if (AllowUserPan())
            m_mdlPos->SetOrg(m_origin);
        if (AllowUserZoom())
            m_mdlPos->m_zoom = m_width;
    }
    UpdateRuler();
}

// ---- view ----

PlanGeom::View CDspPlan::View() const
{
    return {m_origin, m_width, m_angle};
}

void CDspPlan::GetMouseValues(CPoint pt, CV3& implicit, CV3& other)
{
    implicit = other = PlanGeom::WindowToWorld(pt, m_client, View());
}

void CDspPlan::SetViewingVolume()
{
    // A width or window that cannot be projected keeps the last projection.
    if (!(m_width > 0) || !std::isfinite(m_width) || !(m_aspect > 0) || !std::isfinite(m_aspect))
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The width sets the scale and the height follows from the aspect: width 100 at aspect 2 gives
    // x from -50 to 50 and y from -25 to 25.
    const double hw = m_width / 2, hh = m_width / (2 * m_aspect);
    glOrtho(-hw, hw, -hh, hh, m_nearFld, m_farFld);
    glMatrixMode(GL_MODELVIEW);
}

void CDspPlan::SetEye()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looks straight down with the angle turning the up direction: 0 puts +y at the top, a quarter
    // turn puts +x there. The centre of the view plays no part here, so what is drawn must already
    // be relative to the drawing origin.
    gluLookAt(0, 0, kEyeHeight, 0, 0, 0, std::sin(m_angle), std::cos(m_angle), 0);
}

void CDspPlan::ResolveEye(double time)
{
    CDsp::ResolveEye(time);
    bool changed = false;
    // The shared position is read without a null test, so SyncPan and SyncZoom must be true only
    // when there is one.
    if (SyncPan() && m_mdlPos->Org() != m_origin) {
        m_origin = m_mdlPos->Org();
        changed = true;
    }
    // Any zoom is followed, but none that would leave nothing to project.
    if (SyncZoom() && m_mdlPos->m_zoom != m_width && m_mdlPos->m_zoom > 0 && std::isfinite(m_mdlPos->m_zoom)) {
        m_width = m_mdlPos->m_zoom;
        changed = true;
    }
    if (changed && m_props)
        m_props->UpdateCtrls();
}

// A factor above 1 shows more: 2 at width 100 asks for 200, which is beyond the default maximum of
// 120.
void CDspPlan::Zoom(double factor)
{
    m_width = PlanGeom::LimitedWidth(m_width * factor, s_minWidth, s_maxWidth);
}

// Moves the centre by world units, not pixels. Both coordinates go through PlanGeom::Milli, as in
// SetCentre, and the height stays.
void CDspPlan::Pan(double dx, double dy)
{
    m_origin.x = PlanGeom::Milli(m_origin.x + dx);
    m_origin.y = PlanGeom::Milli(m_origin.y + dy);
}

void CDspPlan::Rotate(double degrees)
{
    // The sum is not brought back into one turn. Sine and cosine do not mind, but RenderScene
    // picks the simple grid only for an angle of exactly 0, so a full turn gets the rotated one.
    m_angle += degrees * ML::d2r;
}

void CDspPlan::SetCentre(const CV3& centre)
{
    // Copies the height as well; x and y are then replaced by their Milli values.
    m_origin = centre;
    m_origin.x = PlanGeom::Milli(centre.x);
    m_origin.y = PlanGeom::Milli(centre.y);
}

void CDspPlan::SetWidth(double width)
{
    m_width = PlanGeom::UserWidth(width);
}

void CDspPlan::SetAngle(double degrees)
{
    m_angle = degrees * ML::d2r;
}

// ---- scene ----

void CDspPlan::RenderScene()
{
    // Set before the models and overlays are drawn, since SimpleGrid and DrawRadials read m_aoi.
    const PlanGeom::Box aoi = PlanGeom::AreaOfInterest(View(), m_aspect);
    m_aoi = CAoi(aoi.x1, aoi.y1, aoi.x2, aoi.y2);
    // World units per pixel: width 100 over 800 pixels gives 0.125. A window of no width keeps the
    // last scale and avoids dividing by zero.
    if (m_client.Width() > 0)
        m_scaleX = m_scaleY = m_width / m_client.Width();
    if (s_pDspGrp)
        s_pDspGrp->DrawMdlsOnDsp(*this);

    // The overlays come after the models and without the depth test, so no model hides them.
    glDisable(GL_DEPTH_TEST);
    if (m_measuring || m_pstRuler)
        DrawRuler();
    if (m_zoomBox)
        DrawZoom();
    if (m_drawCS && m_mdlPos) {
        SetColour(kSharedCircleColour);
        glLineWidth(1);
        Circle(m_origin, m_mdlPos->m_zoom * m_width * 0.5, 0);
    }
    const PlanGeom::Formats formats = PlanGeom::LabelFormats(m_origin);
    if (m_grid) {
        if (m_angle == 0) {
            SimpleGrid(m_gridSpace, formats.x, formats.y);
        } else {
            CV3 corners[4];
            PlanGeom::Corners(View(), m_aspect, corners);
            RotatedGrid(m_gridSpace, corners, formats.x, formats.y);
        }
    }
    if (m_dwRads)
        DrawRadials();
}

void CDspPlan::DrawGrid(const PlanGeom::Grid& grid, const char* xFormat, const char* yFormat, double xSize,
                        double ySize)
{
    // Saves the colour and depth state changed below, so the grid leaves them as they were for
    // what is drawn next.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    SetColour(s_grdCol);
    glBegin(GL_LINES);
    // Each segment adds exactly two vertices, which GL_LINES pairs up; all the lines fit in one
    // glBegin.
    for (const PlanGeom::Segment& s : grid.lines) {
        Vertex(s.a, 0);
        Vertex(s.b, 0);
    }
    glEnd();
    SetColour(s_fontCol);
    // The label formats are one of two fixed pairs, never data.
    for (const PlanGeom::Label& l : grid.xLabels)
        DrawPlanText(s_gridFont, l.at - m_drawOrg, l.turn, xSize, xFormat, l.value);
    for (const PlanGeom::Label& l : grid.yLabels)
        DrawPlanText(s_gridFont, l.at - m_drawOrg, l.turn, ySize, yFormat, l.value);
    glPopAttrib();
}

void CDspPlan::SimpleGrid(double step, const char* xFormat, const char* yFormat)
{
    const PlanGeom::Box box{m_aoi.x1, m_aoi.y1, m_aoi.x2, m_aoi.y2};
    DrawGrid(PlanGeom::SimpleGrid(box, step), xFormat, yFormat, m_scaleX * s_fontSize, m_scaleY * s_fontSize);
}

void CDspPlan::RotatedGrid(double step, const CV3 corners[4], const char* xFormat, const char* yFormat)
{
    // Turned labels run along neither screen axis, so one size serves both kinds, where SimpleGrid
    // uses the scale of each axis.
    const double size = m_scaleX * s_fontSize;
    DrawGrid(PlanGeom::RotatedGrid(corners, step), xFormat, yFormat, size, size);
}

void CDspPlan::DrawRadials()
{
    const PlanGeom::Fan fan = PlanGeom::Radials({m_aoi.x1, m_aoi.y1, m_aoi.x2, m_aoi.y2});
    // All lines, then all labels, a colour for each kind: three colour changes a frame rather than
    // two for every ring and bearing.
    SetColour(kRingColour);
    // A strip joins all its points, so each ring needs its own glBegin; the bearings are separate
    // pairs and share one.
    for (const PlanGeom::Ring& ring : fan.rings) {
        glBegin(GL_LINE_STRIP);
        for (const CV3& p : ring.points)
            Vertex(p, 0);
        glEnd();
    }
    glBegin(GL_LINES);
    for (const PlanGeom::Bearing& b : fan.bearings) {
        // The fan is centred on the world origin, not on the centre of the view, so it moves
        // across the window when the user pans.
        Vertex(CV3(), 0);
        Vertex(b.end, 0);
    }
    glEnd();
    SetColour(s_fontCol);
    const double gap = kRingLabelPixels * m_scaleX;
    for (const PlanGeom::Ring& ring : fan.rings)
        if (ring.labelled)
            DrawBmpText(kBmpFont, CV3(gap, ring.radius + gap, 0) - m_drawOrg, "%lgm", ring.radius);
    // Ring labels stand just right of and above the top of the ring: at scale 0.125 the gap is
    // 0.375, so a ring of radius 50 is labelled 50m at (0.375, 50.375).
    SetColour(kBearingLabelColour);
    for (const PlanGeom::Bearing& b : fan.bearings)
        DrawPlanText(s_gridFont, b.end - m_drawOrg, -b.degrees, kBearingLabelPixels * m_scaleX, "%lg°",
                     double(b.degrees));
}

void CDspPlan::DrawRuler()
{
    ViewParts::DrawRuler(*this, m_startRuler, m_endRuler, ViewParts::Rim::Circle);
}

void CDspPlan::DrawZoom()
{
    SetColour(kZoomColour);
    // The two points are opposite ends of a diameter: (0, 0) and (6, 8) give the centre (3, 4) and
    // radius 5.
    Circle((m_zoom1 + m_zoom2) / 2, (m_zoom2 - m_zoom1).Length() / 2, 0);
}

void CDspPlan::DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc)
{
    if (wnd == m_rulerWnd)
        ViewParts::DrawReadout(dc, rc, {ViewParts::RngBrg(ViewParts::Measured(m_startRuler, m_endRuler))});
}

// ---- controls ----

void CDspPlan::AddPropCtrls(CCtrlCat* cat)
{
    if (!cat)
        return;
    // The view's own fields go to the shared position as a drag would send them.
    auto field = [&](const char* label, double& value, void (CDspPlan::*onChange)()) {
        cat->InsText(kRowLabelW, label);
        // The control is bound to the member itself, so the new value is already there when the
        // callback runs.
        CECtrl* c = cat->InsCtrl(kRowFieldW, ECT_EDIT, value);
        if (c)
            c->SetCallback(this, onChange);
        cat->NewLn();
        // Returned so the caller can set more on the control, as the angle row does; it may be
        // null.
        return c;
    };
    field("Centre X (m)", m_origin.x, &CDspPlan::ViewChanged);
    field("Centre Y (m)", m_origin.y, &CDspPlan::ViewChanged);
    // The width has its own callback because a typed value must pass through SetWidth before it is
    // shared.
    field("Extent (m)", m_width, &CDspPlan::WidthTyped);
    // The angle is stored in radians and shown in degrees.
    if (CECtrl* align = field("Align (°)", m_angle, &CDspPlan::ViewChanged))
        align->m_scale = ML::r2d;
    // Does not end the row, so the grid spacing can stand beside its check box; callers add the
    // new line.
    auto check = [&](const char* label, int& flag, void (CDspPlan::*onChange)()) {
        cat->InsText(kRowLabelW, label);
        if (CECtrl* c = cat->InsCtrl(kCheckW, ECT_CHECK, flag))
            c->SetCallback(this, onChange);
    };
    check("Draw Grid", m_grid, &CDspPlan::Changed);
    // Takes what the check box and the gap leave of a normal field's width, so the right edges
    // line up.
    if (CECtrl* space = cat->InsCtrl(kRowFieldW - kCheckW - cat->gap, ECT_EDIT, m_gridSpace))
        space->SetCallback(this, &CDspPlan::Changed);
    cat->NewLn();
    check("Draw Radials", m_dwRads, &CDspPlan::Changed);
    cat->NewLn();
    check("Draw Ruler", m_pstRuler, &CDspPlan::UpdateRuler);
    cat->NewLn();
}

void CDspPlan::UpdateRuler()
{
    // The read-out shows while measuring or when the permanent ruler is on, so callers set those
    // flags first.
    ShowLevel(ViewParts::kRulerLevel, m_pstRuler || m_measuring ? 1 : 0);
    if (GetSafeHwnd())
        RedrawWindow();
}

// For options that change the picture but not the view: nothing goes to the shared position,
// unlike ViewChanged.
void CDspPlan::Changed()
{
    if (GetSafeHwnd())
        RedrawWindow();
}

void CDspPlan::WidthTyped()
{
    // The control has put the raw number into m_width; this passes it through PlanGeom::UserWidth
    // and stores the result.
    SetWidth(m_width);
    ViewChanged();
}

void CDspPlan::ViewChanged()
{
    // Sent before the repaint. Otherwise a synced view would take the old shared centre and width
    // back in ResolveEye and undo the change.
    if (m_mdlPos)
        m_mdlPos->SetFromDsp(this, m_origin, m_width, m_angle);
    UpdateCtrls();
    if (GetSafeHwnd())
        RedrawWindow();
}

// ---- mouse ----

void CDspPlan::FillMenu(CEMenu& menu)
{
    ViewParts::AddModelCommands(*this, menu);
    // Pan and centre depend on one permission, the two zoom entries on the other; selecting and
    // measuring need neither.
    const bool pan = AllowUserPan() != 0, zoom = AllowUserZoom() != 0;
    ViewParts::AddStates(*this, menu,
                         {{"Select", ST_NONE},
                          {"Pan", ST_PAN, pan},
                          {"Centre", ST_CENTRE, pan},
                          {"Zoom", ST_ZOOM, zoom},
                          {"Zoom to Area", ST_ZOOM_RECT_START, zoom},
                          {"Measure", ST_MEASURE_START}});
}

void CDspPlan::OnRButtonUp(uint32_t flags, CPoint p)
{
    CDsp::OnRButtonUp(flags, p);
    auto* menu = new CEMenu;
    FillMenu(*menu);
    ViewParts::Popup(*this, menu, p);
}

void CDspPlan::OnLButtonDown(uint32_t flags, CPoint p)
{
    // Capture keeps the moves and the release coming to this view when the pointer leaves it
    // during a drag.
    SetCapture();
    SetFocus();
    CDsp::OnLButtonDown(flags, p);
    m_downOrigin = m_origin;
    // ST_ZOOM works from the width at the press, so it is kept here.
    m_downWidth = m_width;
    // Every window point has a world point, so each of these starts wherever the press is.
    const CV3 at = m_downImplicit;
    switch (m_state) {
    case ST_CENTRE:
        if (AllowUserPan()) {
            // The press gives only x and y; the height of the centre is kept.
            SetCentre(CV3(at.x, at.y, m_origin.z));
            ViewChanged();
        }
        break;
    case ST_ZOOM_RECT_START:
        m_state = ST_ZOOM_RECT;
        m_zoomBox = 1;
        // Both points start at the press, so the circle begins with radius 0 and grows with the
        // drag.
        m_zoom1 = m_zoom2 = at;
        RedrawWindow();
        break;
    case ST_MEASURE_START:
        m_state = ST_MEASURE;
        m_measuring = 1;
        m_startRuler = m_endRuler = at;
        UpdateRuler();
        break;
    default: break;
    }
    m_btnDown = 1;
    // Comes last because the switch may have changed the state that the cursor shows.
    UpdateCursor();
}

void CDspPlan::OnMouseMove(uint32_t flags, CPoint p)
{
    CDsp::OnMouseMove(flags, p);
    if (!m_btnDown)
        return;
    switch (m_state) {
    case ST_PAN:
        if (AllowUserPan()) {
            // m_implicit is worked out with the present centre, so each move adds only what is
            // new. Pressed at x = 10 and moved to where x is 12, d.x is -2: the centre goes from
            // 50 to 48 and the pointer is over 10 again.
            const CV3 d = m_downImplicit - m_implicit;
            Pan(d.x, d.y);
            ViewChanged();
        }
        break;
    case ST_ZOOM:
        if (AllowUserZoom()) {
            SetWidth(PlanGeom::DragWidth(m_downWidth, m_width, m_downPt.y, p.y));
            ViewChanged();
        }
        break;
    case ST_ZOOM_RECT:
        m_zoom2 = m_implicit;
        RedrawWindow();
        break;
    case ST_MEASURE:
        m_endRuler = m_implicit;
        if (m_rulerWnd && m_rulerWnd->GetSafeHwnd())
            m_rulerWnd->RedrawWindow();
        RedrawWindow();
        break;
    default: break;
    }
}

void CDspPlan::OnLButtonUp(uint32_t flags, CPoint p)
{
    if (GetCapture() == this)
        ReleaseCapture();
    m_btnDown = 0;
    if (m_state == ST_ZOOM_RECT) {
        m_state = ST_ZOOM_RECT_START;
        m_zoomBox = 0;
        const PlanGeom::ZoomArea area = PlanGeom::ToArea(m_zoom1, m_zoom2);
        // The alarm does not stop the zoom: the centre and width from ToArea are taken either way.
        if (area.tooSmall)
            Oru::Alarm(OruAlarm::kZoomArea, AlarmState::kSound, "Cannot zoom in to less than 1m");
        // Only x and y are set, so the height of the centre stays.
        m_origin.x = area.centre.x;
        m_origin.y = area.centre.y;
        m_width = area.width;
        ViewChanged();
    } else if (m_state == ST_MEASURE) {
        m_state = ST_MEASURE_START;
        // Cleared before UpdateRuler, which then hides the read-out unless the permanent ruler is
        // on.
        m_measuring = 0;
        UpdateRuler();
    }
    CDsp::OnLButtonUp(flags, p);
}

bool CDspPlan::OnMouseWheel(uint32_t, short delta, CPoint screen)
{
    // Returns true although nothing changed, so the wheel counts as handled.
    if (!AllowUserZoom())
        return true;
    CPoint p = screen;
    // The wheel reports a screen point, while PlanGeom::Wheel gets it together with the client
    // rectangle.
    ScreenToClient(&p);
    GetClientRect(&m_client);
    // Worked out from the old view before m_width changes, so the new width and the pan belong
    // together.
    const PlanGeom::WheelZoom z = PlanGeom::Wheel(p, m_client, View(), delta, s_minWidth, s_maxWidth);
    m_width = z.width;
    // Without the right to pan, the width still changes but the centre stays where it was.
    if (AllowUserPan())
        Pan(z.pan.x, z.pan.y);
    ViewChanged();
    return true;
}
