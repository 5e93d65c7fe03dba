// The sonar image window under the pointer: read-outs of range, bearing, cell and intensity, the zoom point and measuring line, dragging the distance marker and set point and the aperture handles, the right-click selection point, and the drawing of the measuring line and distance marker.
#include "task/view/TskWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/time/TmSync.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"

namespace {

// Sizes in pixels: the circles of the measuring points (diameters), the marker's tick and set-point circle.
constexpr double kPointDiameter = 10.0;
constexpr double kTickPx = 8.0;
constexpr double kSetPointDiameter = 16.0;
constexpr double kMeasureText = 20.0;
// Measuring-label modes of the task (MeasurementMode).
constexpr int MEASURE_RANGE_BEARING = 0;
constexpr int MEASURE_XY = 1;
constexpr int MEASURE_NONE = 2;

// Broadcasts that painting triggers run after the frame, never inside layout or paint; a view gone by
// then is left alone.
void PostMarkers(CTskWnd* w)
{
    Gui::PostToMain([w] {
        if (!CTskWnd::s_syncList.Find(w))
            return;
        COruWnd::InfoMsg(ORUMSG_MARKERS, nullptr);
    });
}

} // namespace

CV3 CTskWnd::GetScanPt(CPoint px) const
{
    CRect client;
    const_cast<CTskWnd*>(this)->GetClientRect(&client);
    return TwGeom::PixelToWorld(m_view, client.right, client.bottom, px.x, px.y);
}

// Tests the world point against the fan of each slot in use and leaves the result in m_mouseSlot,
// m_inFan and the cell read-outs. The loop does not stop at a hit, so where fans overlap the
// highest slot ends up in m_mouseSlot; outside them it stays -1. Pass anchor as true only for a
// press: it rewrites m_azAnchored, which CalculateAZRangeBearings reads, while false leaves the
// anchors of the last press standing.
bool CTskWnd::GetScanPt(const CV3& p, bool anchor)
{
    m_mouseSlot = -1;
    bool inside = false, cell = false;
    const int n = m_task ? std::min<int>(m_task->NPings, kSlots) : 0;
    for (int i = 0; i < n; ++i) {
        m_inFan[i] = false;
        if (anchor)
            m_azAnchored[i] = false;
        double r = 0.0, b = 0.0;
        TransformXYToRangeBearing(p, i, true, r, b);
        const CTWFan& f = m_fans[i];
        if (!(f.rngMin <= r && r <= f.rngMax && f.apStart <= b && b <= f.apEnd))
            continue;
        m_mouseSlot = i;
        inside = true;
        m_inFan[i] = true;
        if (anchor) {
            m_azAnchored[i] = true;
            // The range has to be kept here, before ImageRangeBearing below overwrites r.
            m_azAnchorRng[i] = r;
        }
        CTgtImg* img = m_task->m_pings[i].m_pCurImg;
        double cellBrg = b;
        ImageRangeBearing(p, i, r, cellBrg);
        int line = 0, beam = 0;
        if (img && img->GetRngBrg(r, cellBrg, line, beam)) {
            m_mouseLine = line;
            m_mouseBeam = beam;
            // Adding a half and taking the floor rounds to the nearest whole number, also below
            // zero: -12.6 becomes floor(-12.1) = -13 and -12.4 becomes floor(-11.9) = -12.
            m_mouseDb = int(std::floor(img->GetIntensityDB(line, beam, 2) + 0.5));
            cell = true;
        }
    }
    if (!cell)
        m_mouseLine = m_mouseBeam = m_mouseDb = 0;
    return inside;
}

// Mirrored as the view shows the slot, except that a profiling head that is not mirrored reads its cells at
// the unmirrored bearing.
void CTskWnd::ImageRangeBearing(const CV3& p, int slot, double& rng, double& brg) const
{
    TransformXYToRangeBearing(p, slot, ImageMirrored(slot), rng, brg);
}

// False in one case only, a profiling view whose slot is not mirrored. The clamp maps a slot of -1
// to slot 0.
bool CTskWnd::ImageMirrored(int slot) const
{
    return !(Profiling() && !m_slotMirror[std::clamp(slot, 0, kSlots - 1)]);
}

// Brings read-outs and drags up to date for the position in m_mouse, which the caller sets first.
// With moved false the values are refreshed, but neither the labels nor the window are.
void CTskWnd::UpdateMouse(bool moved)
{
    if (!m_task)
        return;
    bool repaint = false;
    const CV3 p = GetScanPt(m_mouse);
    if (GetScanPt(p, false)) {
        m_mousePt = p;
        TransformXYToRangeBearing(p, m_mouseSlot, Profiling(), m_mouseRng, m_mouseBrg);
        if (m_grabSetPoint) {
            // A held set point wins over a held marker, and both win over measuring. Either drag
            // recomputes m_mkrDiff as marker minus set point: a marker at (10, 20) with the set
            // point at (8, 15) gives (2, 5).
            m_task->m_mkr2 = p;
            m_task->m_mkrDiff = m_task->m_mkr1 - m_task->m_mkr2;
            PostMarkers(this);
        } else if (m_grabMarker) {
            m_task->m_mkr1 = p;
            m_task->m_mkrDiff = m_task->m_mkr1 - m_task->m_mkr2;
            PostMarkers(this);
        } else if (m_dragging && m_measuring) {
            m_pt2 = p;
            // An end point closer than MEASURE_MIN is zeroed, which DrawMeasure takes as no line
            // yet, so a click without a real drag shows the coordinates of the first point
            // instead.
            if ((m_pt2 - m_pt1).Length() < TwGeom::MEASURE_MIN)
                m_pt2.Zero();
            else if (moved)
                repaint = true;
        }
        // With a first point placed, the press in OnLButtonDown has already settled the zoom kind,
        // so it is looked at again here only while there is none.
        if (m_pt1.IsZero())
            DetermineZoomType();
        if ((m_zoomOn || m_azOn) && moved)
            repaint = true;
    } else {
        m_mouseRng = m_mouseBrg = 0.0;
        m_mousePt.Zero();
    }
    // Stands outside the fan test so that a held aperture handle keeps following the pointer
    // beyond the fans. The call comes before the test of moved because it does the dragging
    // itself.
    if (CheckApertureAdjustGrabs(m_mouse) && moved)
        repaint = true;
    if (moved) {
        UpdateLabels();
        if (repaint)
            Invalidate(false);
    }
}

void CTskWnd::OnMouseMove(uint32_t flags, CPoint p)
{
    CGLWnd::OnMouseMove(flags, p);
    m_mouse = p;
    UpdateMouse(true);
}

// Tries the targets in order: inside a fan without Shift or Ctrl the set point, the distance
// marker, then a new measuring line; otherwise an aperture handle. Shift has to skip the first
// part because GetApertureAdjustPt uses it to grab both ends.
void CTskWnd::OnLButtonDown(uint32_t flags, CPoint p)
{
    m_grabSetPoint = m_grabMarker = false;
    m_mouse = p;
    const CV3 pt = GetScanPt(p);
    if (!(flags & (MK_SHIFT | MK_CONTROL)) && GetScanPt(pt, true)) {
        if (m_task && m_task->m_distMkrs) {
            const double g = m_task->m_ping.EndRngM / TwGeom::GRAB_DIVISOR;
            if ((pt - m_task->m_mkr2).Length() < g)
                m_grabSetPoint = true;
            else if (TwGeom::DistanceToMarker(pt, m_task->m_mkr1, m_task->m_mkrScale) < g)
                m_grabMarker = true;
        }
        SetCapture();
        m_dragging = true;
        // Grabbing a marker leaves m_pt1 and m_pt2 as they were, so an existing measuring line
        // survives the drag.
        if (!m_grabSetPoint && !m_grabMarker) {
            m_pt1 = pt;
            m_pt2.Zero();
            m_measuring = true;
            DetermineZoomType();
        }
        ResetApertureAdjustGrabs();
        UpdateLabels();
        Invalidate(false);
        return;
    }
    // A data-driven aperture follows the head's sector, not the operator's handles.
    if (m_task && !DataDriven()) {
        CV3 world;
        if (GetApertureAdjustPt(p, world)) {
            // Capture keeps the move and release messages coming when the pointer leaves the
            // window, and OnLButtonUp needs the release to store the aperture.
            SetCapture();
            Invalidate(false);
            return;
        }
        ResetApertureAdjustGrabs();
        Invalidate(false);
    }
    // Nothing was hit: clearing the first point removes the measuring line and lets the optical
    // zoom follow the pointer again, unless a set point holds its centre.
    m_dragging = false;
    m_pt1.Zero();
}

// Marks which handle of the first matching slot the press caught, for the two
// CheckApertureAdjustGrabs overloads to act on. The world point is handed back in p even when the
// result is false.
bool CTskWnd::GetApertureAdjustPt(CPoint px, CV3& p)
{
    p = GetScanPt(px);
    if (!m_task)
        return false;
    const int n = std::min<int>(m_task->NPings, kSlots);
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    for (int i = 0; i < n; ++i) {
        CTWFan& f = m_fans[i];
        if (!f.handles)
            continue;
        double r = 0.0, b = 0.0;
        TransformXYToRangeBearing(p, i, false, r, b);
        const bool mirrored = InvertDisplay || (Profiling() && m_slotMirror[i]);
        const int hit = TwGeom::HitHandle(f, mirrored, r, b, m_pixSize);
        if (hit == TwGeom::HIT_NONE)
            continue;
        f.grabStart = hit == TwGeom::HIT_START;
        f.grabEnd = hit == TwGeom::HIT_END;
        f.grabCentre = hit == TwGeom::HIT_CENTRE;
        // Set together with grabStart or grabEnd, never with the centre handle.
        f.grabBoth = shift && hit != TwGeom::HIT_CENTRE;
        return true;
    }
    return false;
}

bool CTskWnd::CheckApertureAdjustGrabs(CPoint px)
{
    if (!m_task)
        return false;
    bool held = false;
    const CV3 p = GetScanPt(px);
    const int n = std::min<int>(m_task->NPings, kSlots);
    for (int i = 0; i < n; ++i) {
        CTWFan& f = m_fans[i];
        if (!f.handles || !(f.grabStart || f.grabEnd || f.grabCentre))
            continue;
        double r = 0.0, b = 0.0;
        TransformXYToRangeBearing(p, i, !(Profiling() && !m_slotMirror[i]), r, b);
        // DragHandle stands left of the || so that it runs for each grabbed slot; the other way
        // round, the first held handle would stop the rest from moving.
        held = TwGeom::DragHandle(f, b) || held;
    }
    return held;
}

// Ends a handle drag and stores the new aperture; returns whether a handle was held. It goes by
// the grab flags, so it must run before ResetApertureAdjustGrabs.
bool CTskWnd::CheckApertureAdjustGrabs()
{
    if (!m_task)
        return false;
    bool held = false;
    const int n = std::min<int>(m_task->NPings, kSlots);
    for (int i = 0; i < n; ++i) {
        CTWFan& f = m_fans[i];
        if (!f.handles || !(f.grabStart || f.grabEnd || f.grabCentre))
            continue;
        held = true;
        TwGeom::ReleaseHandles(f);
        CTskPing& sp = m_task->m_pings[i];
        // Whichever handle has the lower angle gives the start: hStart of 0.5236 and hEnd of
        // -0.5236 radians are stored as -30 and 30 degrees.
        const double s = std::min(f.hStart, f.hEnd) * ML::r2d, e = std::max(f.hStart, f.hEnd) * ML::r2d;
        if (!DataDriven()) {
            // The slot's aperture is bound to the task's controls, which the main mutex guards.
            CMutexLock hold(m_task->m_mainLock);
            sp.bfStartAng = float(s);
            sp.bfEndAng = float(e);
        }
        m_task->ApertureCtrlChanged(true);
        if (Oru::oruSetToSnsr) {
            CSnsrSet rec;
            char text[96];
            std::snprintf(text, sizeof text, "Scan Window Aperture %d %1.1f\u00b0, %1.1lf\u00b0", i + 1, s, e);
            rec.text = text;
            rec.time = TmSync::GetTm();
            SnsrMsg(SNSR_SET, &rec);
        }
    }
    return held;
}

void CTskWnd::ResetApertureAdjustGrabs()
{
    for (CTWFan& f : m_fans)
        f.grabStart = f.grabEnd = f.grabCentre = f.grabBoth = false;
}

void CTskWnd::OnLButtonUp(uint32_t, CPoint)
{
    if (GetCapture() == this)
        ReleaseCapture();
    if (CheckApertureAdjustGrabs()) {
        ResetApertureAdjustGrabs();
        Invalidate(false);
    }
    // The points themselves stay, so the finished line remains on view until a later press
    // replaces or clears it.
    m_grabSetPoint = m_grabMarker = m_measuring = false;
}

void CTskWnd::OnRButtonDown(uint32_t, CPoint p)
{
    m_measuring = false;
    if (m_task) {
        m_task->m_bRDblClick = 0;
        const CV3 pt = GetScanPt(p);
        if (GetScanPt(pt, false)) {
            SetCapture();
            m_dragging = true;
            // The point as the clicked head sees it: with several heads their fans lie apart on the view, and
            // the engine finds the cell in that head's own image.
            const int slot = std::clamp(m_mouseSlot, 0, kSlots - 1);
            const TwGeom::Mirrors m{RotateDisplay != 0, InvertDisplay != 0, Profiling()};
            m_task->m_vSelPt = TwGeom::HeadPoint(m_fans[slot], m, ImageMirrored(slot), pt);
            m_task->m_selSonar = slot + 1;
        } else {
            m_dragging = false;
        }
    }
    Invalidate(false);
}

void CTskWnd::OnRButtonUp(uint32_t, CPoint)
{
    if (GetCapture() == this)
        ReleaseCapture();
}

void CTskWnd::OnRButtonDblClk(uint32_t, CPoint)
{
    if (m_task)
        m_task->m_bRDblClick = 1;
}

void CTskWnd::UpdateDistanceMarkerControls()
{
    if (!m_task)
        return;
    for (CECtrl* c : m_markerCtrls)
        ShowCtrl(c, m_task->m_distMkrs != 0);
    m_task->UpdateScrnCtrls();
}

void CTskWnd::DrawMeasure()
{
    if (m_pt1.IsZero())
        return;
    const double dot = kPointDiameter * m_pixSize;
    if (m_pt2.x == 0.0 || m_pt2.y == 0.0) {
        glColor3d(1, 0, 0);
        XyCircle(m_pt1.x, m_pt1.y, dot, "%s", "");
        const std::string x = EUnits::Get(EUnits::LENGTH, m_pt1.x, "%1.2lf", 1);
        const std::string y = EUnits::Get(EUnits::LENGTH, m_pt1.y, "%1.2lf", 1);
        XyText(m_pt1.x, m_pt1.y, 0.0, kMeasureText, XY_CENTRE, "X:%s Y:%s", x.c_str(), y.c_str());
        return;
    }
    glColor3d(0, 1, 0);
    glBegin(GL_LINES);
    glVertex2d(m_pt1.x, m_pt1.y);
    glVertex2d(m_pt2.x, m_pt2.y);
    glEnd();
    glColor3d(1, 1, 0);
    XyCircle(m_pt2.x, m_pt2.y, dot, "%s", "");
    glColor3d(1, 0, 0);
    XyCircle(m_pt1.x, m_pt1.y, dot, "%s", "");

    const std::string label = MeasureLabel();
    if (label.empty())
        return;
    const double a = TwGeom::LineAngle(m_pt1, m_pt2);
    // Text leaning past the vertical is turned by half a circle so that it does not read upside
    // down: 120 becomes 300, the same as -60, and -135 becomes 45.
    const double turn = std::fabs(a) > 90.0 ? a + 180.0 : a;
    const CV3 mid((m_pt1.x + m_pt2.x) / 2.0, (m_pt1.y + m_pt2.y) / 2.0, 0.0);
    XyText(mid.x, mid.y, turn, kMeasureText, XY_CENTRE, "%s", label.c_str());
}

std::string CTskWnd::MeasureLabel() const
{
    if (m_pt1.IsZero() || m_pt2.x == 0.0 || m_pt2.y == 0.0)
        return "";
    // A stored mode the combo does not offer reads as its first choice, as the combo resets it.
    int mode = m_task ? m_task->MeasurementMode : MEASURE_RANGE_BEARING;
    if (mode < MEASURE_RANGE_BEARING || mode > MEASURE_NONE)
        mode = MEASURE_RANGE_BEARING;
    if (mode == MEASURE_NONE)
        return "";
    if (mode == MEASURE_XY) {
        const std::string unit = EUnits::Get(EUnits::LENGTH);
        double dx = m_pt2.x - m_pt1.x, dy = m_pt2.y - m_pt1.y;
        // World coordinates are in metres, so for other systems the differences are converted by
        // hand. Both keep their sign, unlike the length in the range label.
        if (EUnits::system != EUnits::METRIC) {
            dx *= EUnits::feetPerMetre;
            dy *= EUnits::feetPerMetre;
        }
        return Oru::Format("x: %.2f%s y: %.2f%s", dx, unit.c_str(), dy, unit.c_str());
    }
    const std::string len = EUnits::Get(EUnits::LENGTH, (m_pt2 - m_pt1).Length(), "%1.2lf", 1);
    return Oru::Format("%s @ %1.2lf\u00b0", len.c_str(), TwGeom::CompassBearing(TwGeom::LineAngle(m_pt1, m_pt2)));
}

void CTskWnd::DrawDistMarker()
{
    if (!m_task || !m_task->m_distMkrs)
        return;
    const CV3& m = m_task->m_mkr1;
    // The marker's length is in world units and grows with the magnification, centred on m_mkr1: a
    // scale of 4 at x = 10 runs from 8 to 12. The tick below is sized in pixels and does not grow.
    const double half = m_task->m_mkrScale / 2.0;
    GlColour(m_task->DistanceMkrColour, 1.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    if (RotateDsp90) {
        glVertex2d(m.x, m.y - half);
        glVertex2d(m.x, m.y + half);
    } else {
        glVertex2d(m.x - half, m.y);
        glVertex2d(m.x + half, m.y);
    }
    glEnd();
    glLineWidth(1.0f);
    const double tick = kTickPx * m_pixSize / 2.0;
    glBegin(GL_LINES);
    glVertex2d(m.x, m.y - tick);
    glVertex2d(m.x, m.y + tick);
    glEnd();
    if (!m_task->m_mkr2.IsZero()) {
        GlColour(m_task->SetPointMkrColour, 1.0f);
        XyCircle(m_task->m_mkr2.x, m_task->m_mkr2.y, kSetPointDiameter * m_pixSize, "%s", "");
    }
}
