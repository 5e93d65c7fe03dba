// The perspective view: construction and settings, eye and projection, scene and ruler, menu, mouse, wheel and property controls.
#include "display/DspMdl.h"

#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EMenu.h"
#include "core/controls/EWnd.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "display/ViewParts.h"

#include <GL/gl.h>
#include <GL/glu.h>

// Shows the models in perspective from an eye that orbits m_lookAt. Rotation, tilt and range are
// the state that the mouse, wheel, property fields and settings change, and PlaceEye derives
// m_origin from them. A handler therefore changes the orbit or look-at point first, places the
// eye, and then calls ViewChanged to refresh the controls and repaint. ResolveEye takes in the
// shared position, SetViewingVolume and SetEye load the matrices, and RenderScene draws the ruler
// and the models. Measuring is armed in one state and runs in another between press and release.
ORU_IMPLEMENT_DYNCREATE(CDspMdl, CDsp)

namespace {

// Side of the square area of interest, which therefore starts as -50 to 50 on both axes.
// RenderScene moves its centre to the look-at point.
constexpr double kAreaOfInterest = 100.0;
// The read-out shows three text lines.
constexpr int kReadoutExtraH = 44;
constexpr int kLabelW = 70, kFieldW = 70;

} // namespace

CDspMdl::CDspMdl()
{
    m_viewKind = VIEW_PERSPECTIVE;
    SetDefaultState(ST_ROTATE_TILT);
    // A starting value only: PlaceEye overwrites it from the look-at point and the orbit.
    m_origin = CV3(10, 10, 10);
    m_aoi = CAoi(-kAreaOfInterest / 2, -kAreaOfInterest / 2, kAreaOfInterest / 2, kAreaOfInterest / 2);
    m_topic = "screens";
    MakeLabels();
    m_readout = ViewParts::InsertReadout(*this, kReadoutExtraH);
}

CDspMdl::~CDspMdl() = default;

// ---- settings and messages ----

void CDspMdl::Settings(CESetObj& obj)
{
    CDsp::Settings(obj);
    obj.Item("LookAt", m_lookAt);
    obj.Item("HeadUp", m_headUp);
    obj.Item("StartRuler", m_startRuler);
    obj.Item("EndRuler", m_endRuler);
    obj.Item("Rotation", m_rotation);
    obj.Item("Tilt", m_tilt);
    obj.Item("Rng", m_rng);
    obj.Item("DeltaRot", m_deltaRot);
    obj.Item("Spin", m_spin);
    obj.Item("FOV", m_fov);
    obj.Item("DrawEnv", m_drawEnv);
    obj.Item("DrawSurface", m_drawSurface);
    obj.Item("DepthCue", m_depthCue);
    obj.Item("Grid", m_grid);
    obj.Item("GridSpace", m_gridSpace);
    obj.Item("PstRuler", m_pstRuler);
    obj.Item("Area", m_area);
    // When saving, the work ends here; the steps below act on values just loaded. The eye is not
    // placed from them here, as ResolveEye does that.
    if (!obj.IsLoading())
        return;
    // The field of view feeds the projection, the scale and the conversion of zoom to range, so a
    // loaded one is checked before use.
    m_fov = MdlGeom::CheckedFov(m_fov);
    ShowReadout(m_pstRuler != 0);
    if (GetSafeHwnd())
        RedrawWindow();
}

void CDspMdl::OnInfoMsg(int id, void* p)
{
    CDsp::OnInfoMsg(id, p);
    if (id == ORUMSG_UNITS) {
        // The property rows are bound to these strings, so rewriting them and refreshing the
        // controls is enough to show the new units.
        MakeLabels();
        UpdateCtrls();
    }
}

void CDspMdl::MakeLabels()
{
    m_rangeLabel = "Range (" + EUnits::Get(EUnits::LENGTH) + ")";
    m_areaLabel = "Area (" + EUnits::Get(EUnits::AREA) + ")";
}

// ---- eye and projection ----

MdlGeom::Orbit CDspMdl::GetOrbit() const
{
    MdlGeom::Orbit o;
    o.rotation = m_rotation;
    o.tilt = m_tilt;
    o.range = m_rng;
    return o;
}

// Neither repaints nor refreshes the controls; callers follow it with ViewChanged.
void CDspMdl::SetOrbit(const MdlGeom::Orbit& o)
{
    m_rotation = o.rotation;
    m_tilt = o.tilt;
    m_rng = o.range;
    PlaceEye();
}

// Must run after each change to the look-at point, rotation, tilt or range, since SetEye reads
// m_origin and not the orbit.
void CDspMdl::PlaceEye()
{
    m_origin = MdlGeom::Eye(m_lookAt, GetOrbit());
}

void CDspMdl::GetMouseValues(CPoint, CV3& world, CV3& other)
{
    // Points come only from what the models drew under the mouse.
    world = other = ViewParts::NoPoint();
}

void CDspMdl::ResolveEye(double time)
{
    CDsp::ResolveEye(time);
    bool changed = false;
    // m_mdlPos is used without a null test, so SyncPan and SyncZoom must be true only when there
    // is a shared position.
    if (SyncPan() && m_mdlPos->Org() != m_lookAt) {
        m_lookAt = m_mdlPos->Org();
        changed = true;
    }
    if (SyncZoom()) {
        // The shared zoom is not a range: it is converted with the field of view, and compared
        // afterwards so that the controls refresh only on a real change.
        const double r = MdlGeom::ResolvedRange(m_rng, m_mdlPos->m_zoom, m_fov);
        if (r != m_rng) {
            m_rng = r;
            changed = true;
        }
    }
    // Done on each pass, so values changed without PlaceEye, such as loaded settings, still move
    // the eye.
    PlaceEye();
    if (changed)
        UpdateCtrls();
}

void CDspMdl::OnMdlPos(int id, void*)
{
    // Takes the shared view once on request, without asking SyncPan or SyncZoom.
    if (id != CMdlPos::MSG_TAKE_VIEW || !m_mdlPos)
        return;
    m_lookAt = m_mdlPos->Org();
    m_rng = MdlGeom::TakenRange(m_rng, m_mdlPos->m_zoom, m_fov);
    UpdateCtrls();
    PlaceEye();
}

void CDspMdl::SetEye()
{
    // x and y are drawn relative to the eye (the display origin), z as it is.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Eye and target both have the eye's x and y taken off. With the eye at (500000, 100, 30) and
    // the look-at point at (500010, 120, 0), the call gets (0, 0, 30) and (10, 20, 0), which keeps
    // large coordinates out of the matrix.
    gluLookAt(0, 0, m_origin.z, m_lookAt.x - m_origin.x, m_lookAt.y - m_origin.y, m_lookAt.z, m_headUp.x, m_headUp.y,
              m_headUp.z);
}

void CDspMdl::SetViewingVolume()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(m_fov, m_aspect, m_nearFld, m_farFld);
    glMatrixMode(GL_MODELVIEW);
}

// ---- scene ----

void CDspMdl::RenderScene()
{
    m_aoi.SetCentre(m_lookAt.x, m_lookAt.y);
    // The scale here is an angle per pixel, since the distance a pixel covers varies with depth in
    // perspective.
    m_scaleX = m_scaleY = MdlGeom::DegPerPixel(m_fov, m_client.Width(), m_scaleX);
    if (m_measuring || m_pstRuler)
        DrawRuler();
    if (s_pDspGrp)
        s_pDspGrp->DrawMdlsOnDsp(*this);
}

void CDspMdl::DrawRuler()
{
    // While measuring, the end is no point whenever the mouse is over nothing drawn; the ruler is
    // then left out.
    if (ViewParts::HasPoint(m_startRuler) && ViewParts::HasPoint(m_endRuler))
        ViewParts::DrawRuler(*this, m_startRuler, m_endRuler, ViewParts::Rim::Legs);
}

void CDspMdl::DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc)
{
    if (wnd == m_readout)
        ViewParts::DrawReadout(dc, rc, MdlGeom::ReadoutLines(m_startRuler, m_endRuler));
}

void CDspMdl::ShowReadout(bool show)
{
    ShowLevel(ViewParts::kRulerLevel, show ? 1 : 0);
    // The read-out may not have a window yet, for instance when settings load early.
    if (show && m_readout->GetSafeHwnd())
        m_readout->Invalidate();
}

// ---- menu and mouse ----

void CDspMdl::OnRButtonUp(uint32_t flags, CPoint p)
{
    COruWnd::OnRButtonUp(flags, p);
    auto* menu = new CEMenu;
    ViewParts::AddModelCommands(*this, *menu);
    // The separator is added only if the models put commands above it.
    if (menu->Count())
        menu->AddSep();
    ViewParts::AddStates(*this, *menu,
                         {{"Rotate & Tilt", ST_ROTATE_TILT},
                          {"Select", ST_SELECT},
                          {"Centre", ST_CENTRE, AllowUserPan() != 0},
                          {"Measure", ST_MEASURE_START}});
    ViewParts::Popup(*this, menu, p);
}

void CDspMdl::OnLButtonDown(uint32_t flags, CPoint p)
{
    SetCapture();
    if (m_state == ST_ROTATE_TILT) {
        // The drag is worked out from the orbit at the press, not from the last move, so errors do
        // not add up over many moves.
        m_downRotation = m_rotation;
        m_downTilt = m_tilt;
    }
    CDsp::OnLButtonDown(flags, p);
    if (m_state == ST_CENTRE && m_valid) {
        m_lookAt = m_pos;
        PlaceEye();
        ViewChanged();
    } else if (m_state == ST_MEASURE_START && m_valid) {
        // ST_MEASURE_START means armed and ST_MEASURE means dragging; the release goes back to
        // armed, ready for another ruler.
        m_state = ST_MEASURE;
        m_measuring = 1;
        // Both ends start at the press, so the previous ruler is gone at once.
        m_startRuler = m_endRuler = m_pos;
        UpdateRuler();
    }
    m_btnDown = 1;
}

void CDspMdl::OnMouseMove(uint32_t flags, CPoint p)
{
    CDsp::OnMouseMove(flags, p);
    if (m_state == ST_MEASURE_START || m_state == ST_MEASURE) {
        // The cursor tells whether a press or drag here would find a point: ST_NONE's over a drawn
        // model, ST_MEASURE_START's elsewhere.
        const CDspState& s = s_states[m_valid ? ST_NONE : ST_MEASURE_START];
        if (s.m_cursor) {
            s.SetCursor();
            SetCursor(s.m_cursor);
        }
    }
    if (!m_btnDown)
        return;
    if (m_state == ST_ROTATE_TILT) {
        // Takes the present range but the rotation and tilt of the press.
        MdlGeom::Orbit atPress = GetOrbit();
        atPress.rotation = m_downRotation;
        atPress.tilt = m_downTilt;
        SetOrbit(MdlGeom::Dragged(atPress, m_downPt.x, m_downPt.y, p.x, p.y));
        ViewChanged();
    } else if (m_state == ST_MEASURE) {
        m_endRuler = m_valid ? m_pos : ViewParts::NoPoint();
        if (m_readout->GetSafeHwnd())
            m_readout->Invalidate();
        Invalidate(false);
    }
}

void CDspMdl::OnLButtonUp(uint32_t flags, CPoint p)
{
    if (GetCapture() == this)
        ReleaseCapture();
    if (m_state == ST_MEASURE) {
        m_state = ST_MEASURE_START;
        m_measuring = 0;
        // Runs after m_measuring is cleared, so the read-out is hidden unless the permanent ruler
        // is on.
        UpdateRuler();
    }
    m_btnDown = 0;
    CDsp::OnLButtonUp(flags, p);
}

void CDspMdl::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    const CV3 hit = Pt2V(p);
    // A double click that hits nothing drawn leaves the look-at point alone.
    if (ViewParts::HasPoint(hit)) {
        m_lookAt = hit;
        PlaceEye();
        ViewChanged();
    }
    CDsp::OnLButtonDblClk(flags, p);
}

bool CDspMdl::OnMouseWheel(uint32_t, short delta, CPoint)
{
    MdlGeom::Orbit o = GetOrbit();
    o.range = MdlGeom::WheelRange(o.range, delta);
    SetOrbit(o);
    ViewChanged();
    return true;
}

void CDspMdl::Adjust(CV3& a, CV3& b, double s)
{
    MdlGeom::Orbit o = GetOrbit();
    // Adjusted changes the local orbit and returns false when there is nothing to take over, so a
    // refused change never reaches the view.
    if (!MdlGeom::Adjusted(o, a, b, s, AllowUserAlign() != 0, AllowUserZoom() != 0))
        return;
    SetOrbit(o);
    ViewChanged();
}

// The control has already written the new angle into its member, so only the eye and the picture
// have to follow.
void CDspMdl::OnOrbitEdited()
{
    PlaceEye();
    if (GetSafeHwnd())
        Invalidate(false);
}

void CDspMdl::ViewChanged()
{
    UpdateCtrls();
    if (GetSafeHwnd())
        Invalidate(false);
}

// ---- property controls ----

void CDspMdl::AddPropCtrls(CCtrlCat* cat)
{
    if (!cat)
        return;
    // A row has either a fixed label or a bound string that can change with the units. The scale
    // turns the stored value into the shown one: a tilt of pi/4 times ML::r2d shows as 45.
    struct Row {
        const char* label;
        std::string* boundLabel;
        double* value;
        int type, decimals, unit;
        double scale;
        void (CDspMdl::*changed)();
    };
    const Row rows[] = {
        {"Look At X", nullptr, &m_lookAt.x, ECT_LABEL, 0, EUnits::NONE, 1.0, nullptr},
        {"Look At Y", nullptr, &m_lookAt.y, ECT_LABEL, 0, EUnits::NONE, 1.0, nullptr},
        {"Look At Z", nullptr, &m_lookAt.z, ECT_LABEL, 0, EUnits::NONE, 1.0, nullptr},
        {"Rotate (\u00B0)", nullptr, &m_rotation, ECT_EDIT, -1, EUnits::NONE, ML::r2d, &CDspMdl::OnOrbitEdited},
        {"Tilt (\u00B0)", nullptr, &m_tilt, ECT_EDIT, -1, EUnits::NONE, ML::r2d, &CDspMdl::OnOrbitEdited},
        {nullptr, &m_rangeLabel, &m_rng, ECT_LABEL, 0, EUnits::LENGTH, 1.0, nullptr},
        {nullptr, &m_areaLabel, &m_area, ECT_LABEL, 3, EUnits::AREA, 1.0, &CDspMdl::UpdateArea},
    };
    for (const Row& r : rows) {
        if (r.label)
            cat->InsText(kLabelW, r.label);
        else
            cat->InsCtrl(kLabelW, ECT_LABEL, *r.boundLabel);
        // The control is bound to the member itself, so edits land there before the callback runs.
        CECtrl* c = cat->InsCtrl(kFieldW, r.type, *r.value);
        if (c) {
            c->m_decimals = r.decimals;
            c->m_unit = r.unit;
            c->m_scale = r.scale;
            if (r.changed)
                c->SetCallback(this, r.changed);
        }
        cat->NewLn();
    }
    cat->InsText(kLabelW, "Draw Ruler");
    if (CECtrl* c = cat->InsCtrl(kFieldW, ECT_CHECK, m_pstRuler))
        c->SetCallback(this, &CDspMdl::UpdateRuler);
    cat->NewLn();
}

void CDspMdl::UpdateArea()
{
    m_aoi.SetWidth(m_area, m_area);
    if (GetSafeHwnd())
        Invalidate(false);
}

void CDspMdl::UpdateRuler()
{
    ShowReadout(m_pstRuler || m_measuring);
    if (GetSafeHwnd())
        Invalidate(false);
}
