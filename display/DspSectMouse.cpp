// The section view as a model (its line and face on other displays, hit test, drags there) and the mouse on the view itself.
#include "display/DspSect.h"

#include "core/controls/EWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarker = 2;
// The same reach serves both anchors and the line between them.
constexpr int kHitPixels = 2;
// Zooming by a vertical drag: pixels per unit of factor, and the factor's limits.
constexpr double kZoomPixels = 500;
constexpr double kMinZoom = 0.2, kMaxZoom = 3;

} // namespace

// Colour and line width are left to the caller. An empty list returns before glBegin, so no empty
// batch is opened.
void CDspSect::DrawSegments(CDsp& dsp, const std::vector<SectGeom::Segment>& segments)
{
    if (segments.empty())
        return;
    glBegin(GL_LINES);
    for (const SectGeom::Segment& s : segments) {
        dsp.Vertex(s.a, 0);
        dsp.Vertex(s.b, 0);
    }
    glEnd();
}

// ---- the model on other displays ----

void CDspSect::DrawModel(CDsp& dsp)
{
    // A plan shows the section as its line, and a perspective view as a face with the grid on it.
    // Other kinds of view draw nothing.
    if (dsp.m_viewKind == VIEW_PLAN) {
        dsp.Line(m_left, m_right, kMarker, 0);
        if (m_volume)
            DrawExtents(dsp);
    } else if (dsp.m_viewKind == VIEW_PERSPECTIVE) {
        // The face is given by two opposite corners: the left anchor at the top depth and the
        // right anchor at the bottom.
        dsp.Face(CV3(m_left.x, m_left.y, m_zTop), CV3(m_right.x, m_right.y, m_zBottom), kMarker, 0);
        glLineWidth(1);
        DrawGrid(dsp);
        if (m_volume)
            Draw3DExtents(dsp);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(3, 0);
    }
}

void CDspSect::DrawExtents(CDsp& dsp)
{
    glLineWidth(1);
    dsp.SetColour(0xCCCCCC);
    DrawSegments(dsp, SectGeom::Extents(m_left, m_right, m_angle, m_tolerance));
}

void CDspSect::Draw3DExtents(CDsp& dsp)
{
    DrawSegments(dsp, SectGeom::Extents3D(m_left, m_right, m_angle, m_tolerance, m_zTop, m_zBottom));
}

// Finds what lies under the mouse and sets the display's state to match. The anchors are tested
// before the line because they lie on it and would otherwise never be found; if both are in reach,
// the left one wins.
int CDspSect::MouseTrack(CDsp& dsp)
{
    int found = EDIT_NONE;
    if (dsp.WithinPixels2D(m_left, kHitPixels)) {
        dsp.AddHit(this, "- Left Anchor");
        found = EDIT_LEFT;
    } else if (dsp.WithinPixels2D(m_right, kHitPixels)) {
        dsp.AddHit(this, "- Right Anchor");
        found = EDIT_RIGHT;
    }
    if (found) {
        dsp.SetState(ST_MOVE_POINT, this);
        return found;
    }
    if (dsp.WithinPixelsOf2DLine(m_left, m_right, kHitPixels)) {
        dsp.AddHit(this, "- On Line");
        dsp.SetState(ST_MOVE_OBJECT, this);
        // A line drag is measured from this point and this zero point. They are also refreshed
        // while hovering, but Drag never calls this method, so they hold still during a drag.
        m_pressPt = CV3(dsp.m_pos.x, dsp.m_pos.y, 0);
        m_zeroAtPress = m_zero;
        return EDIT_LINE;
    }
    // The state is handed back only if this section owns it, so that a state set by another model
    // survives.
    if (dsp.m_stateOwner == this)
        dsp.ReturnState();
    return EDIT_NONE;
}

void CDspSect::MouseEvent(CDsp& dsp)
{
    // The group hands a display's events to every model on it; on its own view the section is no model.
    if (&dsp == static_cast<CDsp*>(this))
        return;
    switch (dsp.m_event) {
    case CDspMInf::EV_VALID: MouseTrack(dsp); break;
    case CDspMInf::EV_DOWN:
        // After SetSection the next press places a new section instead of testing for a hit.
        // DefineAt then leaves m_edit at EDIT_RIGHT, so the drag that follows pulls out the right
        // end.
        if (m_edit == EDIT_DEFINE)
            DefineAt(dsp.m_pos);
        else
            m_edit = MouseTrack(dsp);
        break;
    case CDspMInf::EV_DRAG: Drag(dsp); break;
    case CDspMInf::EV_UP:
        if (dsp.m_stateOwner == this)
            dsp.ReturnState();
        break;
    default: break;
    }
}

void CDspSect::SetSection()
{
    m_edit = EDIT_DEFINE;
}

void CDspSect::DefineAt(const CV3& m)
{
    const SectGeom::Defined d = SectGeom::DefineByPress(m);
    // Only the ground position is new: the height of m_zero and the depth range are kept.
    m_zero = CV3(d.section.zero.x, d.section.zero.y, m_zero.z);
    m_angle = d.section.angle;
    m_qLeft = d.section.qLeft;
    m_qRight = d.section.qRight;
    // The anchors are set directly because the coming drag uses m_left as its fixed end before
    // Reframe has run.
    m_left = CV3(d.left.x, d.left.y, m_zTop);
    m_right = CV3(d.right.x, d.right.y, m_zTop);
    m_edit = EDIT_RIGHT;
}

void CDspSect::Drag(CDsp& dsp)
{
    const CV3 m(dsp.m_pos.x, dsp.m_pos.y, 0);
    if (m_edit == EDIT_LEFT || m_edit == EDIT_RIGHT) {
        const bool left = m_edit == EDIT_LEFT;
        // The end that is not being dragged is passed as the fixed one. An empty result leaves the
        // section unchanged.
        const auto moved =
            SectGeom::DragEnd(Section(), left ? m_right : m_left, m, left ? SectGeom::End::Left : SectGeom::End::Right);
        // A drag onto the fixed end would leave no line to turn the section by: it stays as it was.
        if (moved) {
            m_zero = moved->zero;
            m_angle = moved->angle;
            // m_qLeft is not taken from the result and keeps its value. Reframe must follow before
            // the redraw and ModelChanged, so that other displays draw the new anchors.
            m_qRight = moved->qRight;
            Reframe();
        }
        Redraw();
        ModelChanged(1);
        dsp.SetState(ST_MOVE_POINT, this);
    } else if (m_edit == EDIT_LINE) {
        // Worked out from the values at the press, not from the previous move, so repeated events
        // do not add up.
        m_zero = SectGeom::DragLine(m_zeroAtPress, m_pressPt, m);
        Reframe();
        Redraw();
        ModelChanged(1);
        dsp.SetState(ST_MOVE_OBJECT, this);
    }
}

// ---- the mouse on the view ----

void CDspSect::OnLButtonDown(uint32_t flags, CPoint p)
{
    // Capture keeps the moves and the release coming when the mouse leaves the window; OnLButtonUp
    // lets it go.
    SetCapture();
    CDsp::OnLButtonDown(flags, p);
    m_downLeft = CV3(m_left.x, m_left.y, 0);
    m_downRight = CV3(m_right.x, m_right.y, 0);
    // The centres and sizes are stored before the switch below can recentre the view, so they
    // describe the view as it was when pressed.
    m_downTrackCentre = (m_qLeft + m_qRight) / 2;
    m_downDepthCentre = (m_zTop + m_zBottom) / 2;
    m_downDir = m_downRight - m_downLeft;
    m_downDir.Normalise();
    m_downWidth = m_qRight - m_qLeft;
    m_downHeight = m_zTop - m_zBottom;
    const CV3& press = m_downOther;
    switch (m_state) {
    case ST_CENTRE: SetCentre(press.x, press.z); break;
    // The other axis gets its own stored centre back, so only the chosen one moves.
    case ST_CENTRE_X: SetCentre(press.x, m_downDepthCentre); break;
    case ST_CENTRE_Y: SetCentre(m_downTrackCentre, press.z); break;
    case ST_MEASURE_START:
        m_state = ST_MEASURE;
        m_measuring = 1;
        // The ruler starts with no length at the press. m_measuring is already set, because
        // UpdateRuler uses it to decide whether the read-out shows.
        m_startRuler = m_endRuler = m_pos;
        UpdateRuler();
        break;
    default: break;
    }
    m_buttonDown = 1;
}

void CDspSect::OnMouseMove(uint32_t flags, CPoint p)
{
    // The base handler runs first, since DragView goes on to read m_pos and m_valid.
    CDsp::OnMouseMove(flags, p);
    if (m_buttonDown)
        DragView(p);
}

void CDspSect::DragView(CPoint p)
{
    const auto [dq, dz] =
        SectGeom::DragAmounts(m_downPt.x - p.x, m_downPt.y - p.y, m_client.right, m_client.bottom, Range());
    switch (m_state) {
    case ST_PAN:
    case ST_PAN_X:
        m_left = m_downLeft + m_downDir * dq;
        m_right = m_downRight + m_downDir * dq;
        if (m_state == ST_PAN)
            SetCentre(m_downTrackCentre + dq, m_downDepthCentre + dz);
        else
            SetCentreQ(m_downTrackCentre + dq);
        Update();
        break;
    case ST_PAN_Y:
        // The offset is added to the centre at the press: offsets of 1 and then 2 from a centre of
        // 0 give 1 and then 2, not 3.
        SetCentreZ(m_downDepthCentre + dz);
        Update();
        break;
    // The factor is 1 at the press and grows by 1 for every 500 pixels: 250 pixels give 1.5, and
    // from 1000 on it stays at 3.
    case ST_ZOOM: ZoomBy(p, std::min(std::abs(p.y - m_downPt.y) / kZoomPixels + 1, kMaxZoom)); break;
    case ST_ZOOM_X:
    case ST_ZOOM_Y:
        ZoomBy(p, std::clamp(std::abs(p.y - m_downPt.y) / (m_zTop - m_zBottom) + 1, kMinZoom, kMaxZoom));
        break;
    case ST_MEASURE:
        // The end point stays at the last valid position while the mouse has none.
        if (m_valid) {
            m_endRuler = m_pos;
            if (m_rulerWnd && m_rulerWnd->IsWindowCreated())
                m_rulerWnd->Invalidate(false);
            Redraw();
        }
        break;
    default: break;
    }
}

// Zooms the axis the state and aspect mode choose: in when the mouse is above the press, out below.
void CDspSect::ZoomBy(CPoint p, double f)
{
    // An empty depth range with the mouse level with the press makes the caller divide 0 by 0; the
    // resulting NaN is stopped here before it reaches a range.
    if (!std::isfinite(f) || f <= 0)
        return;
    // Window y grows downwards, so a smaller y is above the press. With a width of 10 at the press
    // and a factor of 2, above gives 5 and below gives 20. Starting from the stored size keeps the
    // factor from compounding over moves.
    const bool in = p.y < m_downPt.y;
    const bool track = m_state == ST_ZOOM_X || (m_state == ST_ZOOM && m_aspectMode == ASPECT_FIXED_WIDTH);
    // Plain ST_ZOOM with no fixed aspect chooses neither axis, so the ranges keep their size and
    // only Update runs.
    const bool depth = m_state == ST_ZOOM_Y || (m_state == ST_ZOOM && m_aspectMode == ASPECT_FIXED_HEIGHT);
    if (track)
        SetWidthQ(in ? m_downWidth / f : m_downWidth * f);
    else if (depth)
        SetWidthZ(in ? m_downHeight / f : m_downHeight * f);
    Update();
}

void CDspSect::OnLButtonUp(uint32_t flags, CPoint p)
{
    ReleaseCapture();
    if (m_state == ST_MEASURE) {
        // Measuring stays armed, so the next press starts a new ruler. Clearing m_measuring hides
        // the read-out unless m_pstRuler keeps it.
        m_state = ST_MEASURE_START;
        m_measuring = 0;
        UpdateRuler();
    }
    CDsp::OnLButtonUp(flags, p);
    m_buttonDown = 0;
}
