// The sonar image window's picture: one fan per ping slot with its image, grid, labels, detected points, gates and aperture handles, the reference marks, then the engine's zones and pipe gate, the measuring line, distance marker, warnings and zoom insets. The geometry comes from TskWndGeom; this file only turns it into OpenGL calls.
#include "task/view/TskWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/controls/ECheck.h"
#include "core/display/DspGL.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/RangeMarkers.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

namespace {

// Text alignments of XyText: centre, right, a third down, baseline.
constexpr unsigned AL_CENTRE = CGLWnd::XY_CENTRE;
constexpr unsigned AL_RIGHT = CGLWnd::XY_RIGHT;
constexpr unsigned AL_MIDDLE = CGLWnd::XY_MIDDLE;
constexpr unsigned AL_BASE = CGLWnd::XY_BASELINE;

// Grid colours.
constexpr double kRadialGrey = 0.3, kRadialGreyData = 0.2;
// Each arc is drawn twice, one pixel and then two pixels wide. Where both passes cover a pixel, an
// alpha of 0.2 builds up to 1 - 0.8 * 0.8 = 0.36, and 0.1 to 0.19.
constexpr double kArcAlpha = 0.2, kOuterArcAlpha = 0.1;
constexpr double kLabelGrey = 0.8, kMarkGrey = 0.5;
// Bearing labels sit just beyond the outer arc; the range label is turned inwards by the label size
// over this many radians, and moved to the fan edge when the first radial lies further in than this.
constexpr double kBrgLabelOut = 1.005;
constexpr double kLabelTurnDiv = 500.0;
constexpr double kRangeLabelMaxIn = 15.0 * ML::d2r;
// Handle shape, pixels.
constexpr double kPtr = 16.0, kPtrHalf = 4.0, kBoxHalf = 8.0, kBox = 32.0;
constexpr double kArrowBase = 24.0, kArrowHalf = 8.0, kArrowTip = 32.0;
constexpr double kHandleAlphaData = 0.75, kHandleAlpha = 0.5, kCentreIdleAlpha = 0.1;
// Reference marks and points, pixels (diameters).
constexpr double kMarkDiameter = 10.0;
// A cross reaches one pixel to each side of its point but its lines are three pixels wide, so on
// screen it reads as a small block.
constexpr double kCrossReach = 1.0;
constexpr float kCrossWidth = 3.0f;
// The user level from which the second target colour may be chosen.
constexpr int kTgtColourLevel = 3;
// Sector marks of a profile's points (CTgt::m_mark).
constexpr uint8_t kSectorStart = 1, kSectorEnd = 2;
// The engine's zones: shaded fills, their outlines and the proximity area's outline.
constexpr float kZoneFillAlpha = 0.25f, kZoneLineAlpha = 0.9f, kProxLineAlpha = 0.8f;
constexpr float kZoneLineWidth = 2.0f;

// Emits a polar point in the fan's own frame: b is in radians from the local x axis, and the
// caller has already moved and turned the matrix to the fan. Valid only between glBegin and glEnd.
void Vertex(double r, double b)
{
    glVertex2d(r * std::cos(b), r * std::sin(b));
}

// Includes both ends exactly, since ARC_POINTS points make ARC_POINTS - 1 steps. Multiplying by
// the angle first keeps the division in floating point. The arc may run either way, so from may
// exceed to.
void ArcStrip(double r, double from, double to)
{
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < TwGeom::ARC_POINTS; ++i)
        Vertex(r, from + (to - from) * i / (TwGeom::ARC_POINTS - 1));
    glEnd();
}

void Radial(double b, double r0, double r1)
{
    glBegin(GL_LINES);
    Vertex(r0, b);
    Vertex(r1, b);
    glEnd();
}

// The turn of a picture upside down: 180 degrees about the screen normal, then about x.
void TurnUpsideDown(bool aboutX = true)
{
    // OpenGL applies the call issued last to the vertices first. With both turns a local point (1,
    // 2) becomes (1, -2) and then (-1, 2); without the turn about x it becomes (-1, -2).
    glRotated(180.0, 0, 0, 1);
    if (aboutX)
        glRotated(180.0, 1, 0, 0);
}

// The black sector under a fan's picture.
CFanFill FanFill(const CTWFan& f)
{
    CFanFill fill;
    fill.brgStart = f.brgStart;
    fill.brgEnd = f.brgEnd;
    fill.rngMax = f.rngMax;
    fill.arcPoints = TwGeom::ARC_POINTS;
    return fill;
}

// The vehicle's motion sensor, the point the picture turns about with the roll; null when none.
CNode* MotionSensor(const CTskWnd& w)
{
    // Either the vehicle or its MRU node may be missing, so callers test the result before they
    // turn or draw anything.
    CVehicle* vh = w.m_task->m_vehicle;
    return vh ? vh->crp.FindChildWithName("MRU") : nullptr;
}

// Turns what follows by the task's roll about the motion sensor (x across, -z up the screen).
void TurnByRoll(const CTskWnd& w, const CNode& mru)
{
    const double roll = CNdCrp::s_invertRoll ? -w.m_task->m_roll : w.m_task->m_roll;
    // Read from the last call up: the sensor is moved to the origin, the picture is turned, and
    // the sensor is moved back. The sensor's own place therefore stays fixed whatever the roll,
    // which is passed to glRotated as degrees.
    glTranslated(mru.offset.x, -mru.offset.z, 0.0);
    glRotated(roll, 0, 0, 1);
    glTranslated(-mru.offset.x, mru.offset.z, 0.0);
}

// The vehicle's reference point and motion sensor, where profiling and several fans need a reference.
void DrawReferenceMarks(CTskWnd& w)
{
    const bool RotateDisplay = w.RotateDisplay != 0;
    const double m_pixSize = w.m_pixSize, m_textSize = w.m_textSize;
    CVehicle* vh = w.m_task->m_vehicle;
    CNode* mru = MotionSensor(w);
    glPushMatrix();
    // A picture that does not follow the roll itself shows it by turning the vehicle's marks.
    if (mru && CTskWnd::ProfilingOrQ51() && !w.DataDriven())
        TurnByRoll(w, *mru);
    if (RotateDisplay) {
        glRotated(180.0, 0, 0, 1);
        if (!CTskWnd::Profiling())
            glRotated(180.0, 1, 0, 0);
    }
    // Without a vehicle the reference point is still drawn, at a default CV3, while the sensor's
    // mark is left out. Switching the grid off removes only the CRP text; the circles and the MRU
    // text stay.
    const CV3 crp = vh ? vh->crp.offset : CV3();
    const double mark = kMarkDiameter * m_pixSize;
    if (w.DrawGrid) {
        glColor3d(kMarkGrey, kMarkGrey, kMarkGrey);
        w.XyReadableText(crp.x, crp.z, 0.0, false, m_textSize, RotateDisplay ? AL_CENTRE | AL_BASE : AL_CENTRE, "CRP");
    }
    glColor3d(1, 0, 0);
    w.XyCircle(crp.x, crp.z, mark, "%s", "");
    if (mru) {
        glColor3d(kMarkGrey, kMarkGrey, kMarkGrey);
        w.XyReadableText(mru->offset.x, -mru->offset.z, 0.0, false, m_textSize, AL_CENTRE, "MRU");
        glColor3d(0, 1, 0);
        w.XyCircle(mru->offset.x, -mru->offset.z, mark, "%s", "");
    }
    glPopMatrix();
}

// The zones and the pipe gate are in the sonar's own metres (x across, y ahead): they turn as the view
// turns the pictures.
void TurnLikeThePictures(const CTskWnd& w)
{
    // The vertices meet these turns in reverse order. With all three switches on, a corner at (2,
    // 5) becomes (2, -5), then (-2, -5), then (5, -2). Left and right are swapped about y here
    // because ahead is y; in a fan's own frame bearing zero lies along x, so ApplyMirrors uses x
    // for the same switch.
    if (w.RotateDsp90)
        glRotated(90.0, 0, 0, 1);
    if (w.InvertDisplay)
        glRotated(180.0, 0, 1, 0);
    if (w.RotateDisplay)
        glRotated(180.0, 1, 0, 0);
}

// A zone's corners as one primitive, shaded or outlined, in an interface colour.
void ZoneShape(GLenum mode, const std::vector<CV3>& pts, uint32_t colour, float alpha)
{
    // The caller must have blending on for alpha to count. GL_POLYGON fills correctly only for a
    // convex outline, and GL_LINE_LOOP closes the figure itself, so the first corner need not be
    // repeated. The colour stays current afterwards.
    if (pts.empty())
        return;
    CTskWnd::GlColour(colour, alpha);
    glBegin(mode);
    for (const CV3& p : pts)
        glVertex2d(p.x, p.y);
    glEnd();
}

// The zones belong to the task, not to a slot: drawn once over every fan, so that their shading reads the
// same where fans overlap.
void DrawTaskZones(CTskWnd& w)
{
    // This test comes before both drawing methods, so the downstream, collision and proximity
    // shapes of DrawExclusionZone also wait for one of these two flags.
    const CTask& t = *w.m_task;
    if (!t.m_bUseExclZone && !t.m_pipeDrawn)
        return;
    // Each method checks the opposite mode again: the exclusion zone gives way to pipe tracking,
    // and the pipe gate gives way to Tidora mode. With both modes on, neither is drawn.
    if (t.m_bTidoraMode)
        w.DrawExclusionZone();
    if (t.Tracking().pipeTracking)
        w.DrawPipeDetectionGate();
}

// Labels read along -90 degrees, or +90 on fans whose centre line points down the screen.
double LabelTurn(const CTskWnd& w, const CTWFan& f)
{
    // The turn is added to the fan's rotation and the bearing, so that text on the centre line
    // reads level. A fan at +90 degrees gets -90 and one at -90 gets +90, both summing to 0.
    // Callers also use the sign of the result to choose text alignments.
    return std::sin(f.rot + (w.RotateDisplay ? ML::pi : 0.0)) < 0.0 ? 90.0 : -90.0;
}

// During replay the task's chirp mode follows the shown image of slot 1 and the operator cannot change
// it; live the check is usable again. The check itself changes after the frame, never inside paint.
void FollowReplayChirp(CTskWnd& w)
{
    CECheck* check = w.m_chirpCtrl;
    const bool enabled = check && (check->m_flags & ECF_ENABLED);
    bool changed = false;
    if (w.IsReplaying()) {
        // No image in the slot counts as chirp off. ChirpMode is set even when the view has no
        // check, because the early return for a null check comes later.
        const CTgtImg* img = w.m_task->m_pings[0].m_pCurImg;
        const int32_t chirp = img && img->Ping()->LongPulse ? 1 : 0;
        changed = w.m_task->ChirpMode != chirp;
        w.m_task->ChirpMode = chirp;
    }
    // A post is made only when the mode or the enabled state differs from what is wanted; without
    // that test each painted frame would queue another update of the check.
    const bool wantEnabled = !w.IsReplaying();
    if (!check || (!changed && enabled == wantEnabled))
        return;
    CTskWnd* view = &w;
    // The closure keeps the view's pointer and the wanted state, not the check. By the time it
    // runs the view may be gone, so it is looked up in s_syncList before it is used, and its check
    // is read afresh.
    Gui::PostToMain([view, wantEnabled] {
        if (!CTskWnd::s_syncList.Find(view) || !view->m_chirpCtrl)
            return;
        CTskWnd::EnableCtrl(view->m_chirpCtrl, wantEnabled);
        // EnableCtrl redraws only when the enabled flag changes. This update is needed for the
        // case where only the value of ChirpMode did.
        view->m_chirpCtrl->Update(1);
    });
}

} // namespace

float CTskWnd::GetTransparencyCoefficient()
{
    // A negative value means not worked out yet; zero or more is returned as it stands. A change
    // of fans, range or rotation therefore shows only after m_transparency has been set below zero
    // again. With fewer than two slots the result is 0.
    if (m_transparency >= 0.0f)
        return m_transparency;
    m_transparency = 0.0f;
    if (!m_task || m_task->NPings < 2)
        return m_transparency;
    const int n = std::min<int>(m_task->NPings, kSlots);
    m_transparency =
        TwGeom::TransparencyOf(std::vector<CTWFan>(m_fans, m_fans + n), m_task->m_ping.EndRngM, RotateDisplay != 0);
    return m_transparency;
}

// Rebuilds a slot's fan for the frame: first the aperture handles, then the pose from the
// receiver's node, then the extents, and last what may be shown. Render runs it for all slots in
// use before fitting the view, and the drawing methods only read the result.
void CTskWnd::CalcFan(int slot)
{
    CTskPing& sp = m_task->m_pings[slot];
    CTWFan& f = m_fans[slot];
    CTgtImg* img = sp.m_pCurImg;
    const bool dataDriven = DataDriven();
    // A radian aperture nobody has given yet leaves the handles on the operator's angles.
    const bool radSet = !(sp.m_startRad == -1.0f && sp.m_endRad == -1.0f);

    // While a handle is held, its angles belong to the drag; reading them from the slot again
    // would throw the movement away.
    if (!f.grabStart && !f.grabEnd && !f.grabCentre) {
        if (dataDriven && radSet) {
            f.hStart = std::min(sp.m_startRad, sp.m_endRad);
            f.hEnd = std::max(sp.m_startRad, sp.m_endRad);
        } else {
            // The operator's angles are in degrees and may come in either order: 60 and -60 give
            // hStart -1.047, hEnd 1.047 and hCentre 0. Copying them into the radian fields also
            // replaces the -1 pair, so a data-driven picture has a starting aperture.
            f.hStart = std::min(sp.bfStartAng, sp.bfEndAng) * ML::d2r;
            f.hEnd = std::max(sp.bfStartAng, sp.bfEndAng) * ML::d2r;
            sp.m_startRad = float(f.hStart);
            sp.m_endRad = float(f.hEnd);
        }
        f.hCentre = (f.hStart + f.hEnd) / 2.0;
        if (Profiling())
            sp.CheckFullApertureDegrees(dataDriven);
    }

    TwGeom::FanInput in;
    in.mode = Oru::oruMode;
    in.rotate90 = RotateDsp90 != 0;
    in.dataDriven = dataDriven;
    CMat pose;
    if (CNode* node = sp.Rx1Node()) {
        double heave = 0.0;
        node->GetMatAtTime(img ? img->m_tgtRec.m_tm : -1.0, pose, heave, true);
        // A pose counts only when it is finite. The input holds a pointer to the local matrix,
        // which therefore has to live until the last TwGeom call below.
        in.hasNode = pose.Finite() != 0;
        in.pose = &pose;
    }
    TwGeom::FanPose(in, f);

    in.hasImage = img != nullptr;
    if (img) {
        const CPing& p = *img->Ping();
        in.rlm = p.GetImgRLM(1);
        in.startLine = int(img->m_nStartRng);
        in.endLine = int(img->m_nEndRng);
        in.pingAperture = p.Aperture;
        in.brg = p.Bearings();
        // A negative beam count becomes 0, so the bearing table is described as empty instead of
        // having a negative length.
        in.nBrg = std::max<int>(p.NumBeams, 0);
    }
    in.startRngM = m_task->m_ping.StartRngM;
    in.endRngM = m_task->m_ping.EndRngM;
    in.fullAperture = sp.m_fullAperture;
    in.bfStartAng = sp.bfStartAng;
    in.bfEndAng = sp.bfEndAng;
    TwGeom::FanExtents(in, f);
    // A fan that is not finite (a broken pose or ping) would poison the whole view.
    if (!std::isfinite(f.x + f.y + f.rot + f.rngMin + f.rngMax + f.brgStart + f.brgEnd)) {
        // A NaN or infinity in one term makes the whole sum non-finite, so one test covers all
        // seven values. The fan then falls back to a default pose and to extents without an image,
        // keeping the task's ranges and the slot's angles.
        TwGeom::FanInput none;
        TwGeom::FanPose(none, f);
        in.hasImage = false;
        TwGeom::FanExtents(in, f);
    }

    const int n = std::min<int>(m_task->NPings, kSlots);
    // With several fans and the grid off, a fan that has a picture shows just that; a fan without
    // one, or a single fan, keeps its aperture edges.
    f.show = DrawGrid || n == 1 || !img;
    f.handles = f.show && sp.m_apertureAdjust && Oru::oruOnline && !m_passive && DrawGrid;
    // The start line is tested as a signed 32-bit number, so a stored 0xFFFFFFFF counts as -1 and
    // takes the handles away.
    if (Profiling() && img && int32_t(img->m_nStartRng) < 0)
        f.handles = false;
}

// Draws a frame in two stages. The first calculates every fan and fits one view round them, which
// settles the pixel and text sizes; the second draws fans, zones and overlays with those sizes.
// Drawing a fan inside the first loop would use a scale that later fans could still change.
void CTskWnd::Render()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    DspGL::Clear(Oru::back, 1.0f, m_usesDepth);
    if (!m_task)
        return;
    // NPings may exceed the fixed number of slots the window keeps, hence the limit wherever slots
    // are counted.
    const int n = std::min<int>(m_task->NPings, kSlots);

    m_view.Reset();
    bool anyHandles = false;
    for (int i = 0; i < n; ++i) {
        CalcFan(i);
        TwGeom::AddFanToView(m_fans[i], m_view);
        anyHandles = anyHandles || m_fans[i].handles;
    }
    m_view.CalcCentre();

    const int cw = m_rc.Width(), ch = m_rc.Height();
    // Only a capture scales its text with its width: at twice kCaptureTextWidth h is 2. The
    // interactive window, and a capture with no width yet, use 1.
    const double h = m_passive && cw > 0 ? cw / kCaptureTextWidth : 1.0;
    const TwGeom::ViewScale vs =
        TwGeom::ChooseViewScale(Oru::oruMode, n, anyHandles, RotateDsp90 != 0, m_passive != 0, h);
    m_view.Scale(vs.scale, vs.scale);
    m_textSize = vs.textSize;
    m_labelSize = vs.labelSize;
    if (RotateDisplay) {
        m_view.FlipY();
        if (RotateDsp90)
            m_view.FlipX();
    }
    TwGeom::FitAspect(m_view, cw, ch);
    glOrtho(m_view.x1, m_view.x2, m_view.y1, m_view.y2, -1.0, 1.0);
    // Metres per pixel, taken from the height alone: a view 50 m high in 500 pixels gives 0.1. It
    // serves for x too, which is right only after FitAspect has matched the view to the window. An
    // empty window gets 1 and avoids a division by zero.
    m_pixSize = ch > 0 ? m_view.height / ch : 1.0;
    m_textScale = m_pixSize;
    UpdateMouse(false);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    // A data-driven profile lies level: the whole picture turns with the vehicle's roll.
    CNode* mru = MotionSensor(*this);
    // Either the whole picture turns here or DrawReferenceMarks turns the marks alone, never both,
    // since one asks for DataDriven and the other for its opposite. DrawImgData writes m_roll
    // later in the frame, so a roll read from the points can turn the picture at the next frame at
    // the earliest.
    if (mru && DataDriven())
        TurnByRoll(*this, *mru);
    if (ProfilingOrQ51() || n >= 2)
        DrawReferenceMarks(*this);
    // All black sectors go down before the first picture; clearing each fan just before drawing it
    // would wipe out a neighbour's picture where they overlap. A single slot with an image skips
    // this, as DrawFan is handed the sector itself.
    if (!FillsWithImage())
        for (int i = 0; i < n; ++i)
            ClearSonarPPI(i);
    for (int i = 0; i < n; ++i)
        DrawSonarPPI(i);
    DrawTaskZones(*this);
    glPopMatrix();

    // The matrix that carried the roll has been popped, so the measuring line and the overlays
    // after it stay still when the picture turns.
    glPushMatrix();
    DrawMeasure();
    glPopMatrix();

    FollowReplayChirp(*this);

    DrawDistMarker();
    DrawWarning(m_warning, m_view);
    if (m_warning == WARN_OUT_OF_WATER) {
        CAoi below = m_view;
        // The second message is moved by 45 pixels expressed in view units, 4.5 m at 0.1 m per
        // pixel, so the gap looks the same at every range.
        below.Offset(0.0, -45.0 * m_pixSize);
        DrawWarning(WARN_HIBERNATE_SOON, below);
    }
    if (m_zoomOn)
        DrawZoom();
    if (m_azOn) {
        // The zoom sits on m_pt1 only when both its coordinates are non-zero; otherwise it follows
        // the pointer.
        const CV3 centre = m_pt1.x != 0.0 && m_pt1.y != 0.0 ? m_pt1 : m_mousePt;
        {
            // The sequencer copies each block under the same lock on the acquisition thread.
            CMutexLock hold(m_task->m_mainLock);
            for (int j = 0; j < n; ++j) {
                CAcousticZoom& az = m_task->m_az[j];
                double r = 0.0, b = 0.0;
                // The same point is converted once for each slot, because every fan has its own
                // pose and so its own range and bearing for it.
                TransformXYToRangeBearing(centre, j, true, r, b);
                az.PosX = r;
                az.PosY = b;
                az.Magnification = m_azMag;
                CalculateAZRangeBearings(&m_task->m_ping, &m_task->m_pings[j], az, j);
            }
        }
        // Takes the first slot whose image carries zoom data with both bearings and ranges. The
        // loop ends as soon as one is found.
        int shown = -1;
        for (int j = 0; j < n && shown < 0; ++j) {
            const CTgtImg* img = m_task->m_pings[j].m_pCurImg;
            if (img && img->m_pAZ && img->m_nAZBrgs && img->m_nAZRngs)
                shown = j;
        }
        if (shown >= 0) {
            CAcousticZoom az = m_task->m_pings[shown].m_pCurImg->Ping()->AcousticZoom;
            DrawAcousticZoom(az, shown);
        } else {
            // With no zoom data yet, an inactive block with the current magnification and slot -1
            // is drawn instead, so the inset is still requested.
            CAcousticZoom none;
            none.Active = false;
            none.Magnification = m_azMag;
            DrawAcousticZoom(none, -1);
        }
    } else if (IsReplaying()) {
        // With the zoom off during replay, the task's blocks are made inactive under the same lock
        // as above. Live, this branch leaves them alone.
        CMutexLock hold(m_task->m_mainLock);
        for (CAcousticZoom& az : m_task->m_az)
            az.Active = false;
    }
}

void CTskWnd::ClearSonarPPI(int slot)
{
    const CTWFan& f = m_fans[slot];
    glPushMatrix();
    // The same move, turn and mirrors in the same order as for the picture in DrawSonarPPI; a
    // difference between the two would leave the black sector beside its picture.
    glTranslated(f.x, f.y, 0.0);
    glRotated(f.rot * ML::r2d, 0, 0, 1);
    ApplyMirrors(slot);
    ClearFan(f);
    glPopMatrix();
}

void CTskWnd::DrawFanOverlays(CTWFan& f, CTgtImg* img, int slot)
{
    // Points and gates are drawn before the grid, so the grid lines and labels lie on top of them.
    const int n = std::min<int>(m_task->NPings, kSlots);
    if (DrawData && img)
        DrawImgData(img, slot);
    if (DrawGates) {
        if (img)
            DrawImgGates(img);
        else if (n == 1)
            // With no image yet, a single slot shows the task's own ping gates.
            DrawPingGates(&m_task->m_ping);
    }
    // Numbers tell the fans apart only when there is more than one.
    char label[16] = "";
    if (n > 1)
        std::snprintf(label, sizeof label, "%d", slot + 1);
    DrawFanGrid(f, label, slot);
}

void CTskWnd::ApplyMirrors(int slot) const
{
    // Profiling obeys only the slot's own mirror and ignores the display switches. Otherwise
    // InvertDisplay alone takes a local (x, y) to (x, -y), turning bearing b into -b, and together
    // with RotateDisplay it takes it to (-x, -y).
    if (Profiling()) {
        if (m_slotMirror[slot])
            glRotated(180.0, 1, 0, 0);
        return;
    }
    if (InvertDisplay)
        glRotated(180.0, 1, 0, 0);
    if (RotateDisplay)
        TurnUpsideDown();
}

bool CTskWnd::FillsWithImage() const
{
    return std::min<int>(m_task->NPings, kSlots) == 1 && m_task->m_pings[0].m_pCurImg;
}

void CTskWnd::ClearFan(const CTWFan& f)
{
    CTgtImg::FillFan(FanFill(f));
}

// Draws a slot in two passes with separate matrices: the picture with all its mirrors, then the
// points, gates and grid. A stale slot passes a null image on, so only its overlays and the
// warning appear.
void CTskWnd::DrawSonarPPI(int slot)
{
    CTWFan& f = m_fans[slot];
    // A stale fan keeps its grid but neither the last picture nor its boxes: they are no longer true.
    CTgtImg* img = m_stale[slot] ? nullptr : m_task->m_pings[slot].m_pCurImg;
    const float t = GetTransparencyCoefficient();
    if (img) {
        glPushMatrix();
        glTranslated(f.x, f.y, 0.0);
        glRotated(f.rot * ML::r2d, 0, 0, 1);
        // Saves every attribute group, so whatever state the image drawing sets does not leak into
        // the overlays.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        ApplyMirrors(slot);
        const CFanFill fanFill = FanFill(f);
        img->DrawFan(0.0, 0, t, FillsWithImage() ? &fanFill : nullptr);
        glPopAttrib();
        glPopMatrix();
    }
    // The overlay matrix leaves out the InvertDisplay mirror that the picture had. DrawRadials and
    // DrawApertureHandles apply it themselves to the aperture edges, and the grid and its labels
    // keep their places.
    glPushMatrix();
    glTranslated(f.x, f.y, 0.0);
    glRotated(f.rot * ML::r2d, 0, 0, 1);
    if (Profiling() && m_slotMirror[slot])
        glRotated(180.0, 1, 0, 0);
    glPushMatrix();
    if (RotateDisplay)
        TurnUpsideDown(!Profiling());
    DrawFanOverlays(f, img, slot);
    glPopMatrix();
    glPopMatrix();
    if (m_stale[slot])
        DrawWarning(WARN_NO_DATA, CAoi(f.x, f.y, f.x, f.y));

    if (m_azOn && IsReplaying() && img && img->Ping()->AcousticZoom.Active) {
        // The recorded block is copied, so filling in its parameters for drawing leaves the
        // image's ping as it was.
        CAcousticZoom az = img->Ping()->AcousticZoom;
        GetAcousticZoomParam(az, slot);
        DrawAZBox(az, slot);
    }
}

void CTskWnd::DrawFanGrid(CTWFan& f, const std::string& label, int slot)
{
    DrawArcs(f);
    DrawRadials(f, slot);
    if (f.handles)
        DrawApertureHandles(f);
    if (!label.empty()) {
        const double turn = LabelTurn(*this, f);
        glColor3d(kMarkGrey, kMarkGrey, kMarkGrey);
        XyReadableText(0.0, 0.0, turn, RotateDisplay != 0, m_textSize, turn > 0 ? AL_CENTRE | AL_BASE : AL_CENTRE, "%s",
                       label.c_str());
    }
}

void CTskWnd::DrawArcs(CTWFan& f)
{
    // Aims at four steps across the range span: from 0 to 40 m the wanted spacing of 10 m goes to
    // NearestMkr, which picks the step used.
    const TwGeom::Arcs arcs = TwGeom::GridArcs(f.rngMin, f.rngMax, Oru::NearestMkr((f.rngMax - f.rngMin) / 4.0));
    // Blending is switched on before the grid test and is not switched off here, so the radials
    // and text drawn afterwards have it whether the grid is on or not.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool flipped = LabelTurn(*this, f) > 0;
    const double turn = LabelTurn(*this, f);
    // Labels at the two edges grow in opposite directions. On a fan that points down the text is
    // turned by a further 180 degrees, so the right-aligned edge changes sides.
    const unsigned alStart = AL_MIDDLE | (flipped ? AL_RIGHT : 0u);
    const unsigned alEnd = AL_MIDDLE | (flipped ? 0u : AL_RIGHT);
    if (!DrawGrid)
        return;
    double from, to;
    TwGeom::ArcEdges(f, from, to);
    // A data-driven fan keeps its grid faint: the detected sector is what the operator watches.
    const bool dataDriven = DataDriven();
    for (float width : {1.0f, 2.0f}) {
        if (dataDriven && width > 1.0f)
            break;
        glLineWidth(width);
        for (double r : arcs.radii) {
            if (dataDriven)
                glColor4d(kMarkGrey, kMarkGrey, kMarkGrey, kArcAlpha);
            else if (r == f.rngMax)
                glColor4d(0, 1, 1, kOuterArcAlpha);
            else
                glColor4d(1, 1, 1, kArcAlpha);
            ArcStrip(r, from, to);
        }
    }
    glLineWidth(1.0f);
    const int n = std::min<int>(m_task->NPings, kSlots);
    if (n == 1) {
        const bool mirrored = RotateDisplay || (Profiling() && m_slotMirror[0]);
        glColor3d(kLabelGrey, kLabelGrey, kLabelGrey);
        // The outermost arc gets no label here; DrawRadials writes its range in brackets. Each
        // inner arc is labelled at both edges.
        for (double r : arcs.radii) {
            if (!(r < f.rngMax))
                continue;
            const std::string text = EUnits::Get(EUnits::LENGTH, r, "%1.2lf", 1);
            XyReadableText(r * std::cos(from), r * std::sin(from), from * ML::r2d + turn, mirrored, m_textSize, alStart,
                           "%s", text.c_str());
            XyReadableText(r * std::cos(to), r * std::sin(to), to * ML::r2d + turn, mirrored, m_textSize, alEnd, "%s",
                           text.c_str());
        }
    } else if (f.show) {
        // Several fans get no range labels; their aperture is traced along the outer arc instead,
        // in the same two widths.
        glColor4d(0, 1, 1, kOuterArcAlpha);
        for (float width : {1.0f, 2.0f}) {
            glLineWidth(width);
            ArcStrip(f.rngMax, f.apStart, f.apEnd);
        }
        glLineWidth(1.0f);
    }
}

// Draws the aperture edges, the fan's edges and the radials, then labels the bearings and, for a
// single fan, the full range at both ends of the outer arc.
void CTskWnd::DrawRadials(CTWFan& f, int slot)
{
    const double grey = DataDriven() ? kRadialGreyData : kRadialGrey;
    glColor3d(0, grey, grey);
    glLineWidth(1.0f);
    if (f.show) {
        glPushMatrix();
        // Supplies the left-right mirror missing from the overlay matrix, so that the aperture
        // edges lie on the mirrored picture. It ends with the matrix pop and does not reach the
        // radials.
        if (InvertDisplay && !Profiling())
            glRotated(180.0, 1, 0, 0);
        Radial(f.apStart, f.rngMin, f.rngMax);
        Radial(f.apEnd, f.rngMin, f.rngMax);
        glPopMatrix();
    }
    if (DrawGrid) {
        // A fan edge that coincides with an aperture edge is skipped, or the same line would be
        // drawn twice.
        if (TwGeom::EdgeClearOfAperture(f.brgStart, f.apStart))
            Radial(f.brgStart, f.rngMin, f.rngMax);
        if (TwGeom::EdgeClearOfAperture(f.brgEnd, f.apEnd))
            Radial(f.brgEnd, f.rngMin, f.rngMax);
    }
    const std::vector<double> radials = TwGeom::Radials(f);
    for (double b : radials)
        Radial(b, f.rngMin, f.rngMax);

    const int n = std::min<int>(m_task->NPings, kSlots);
    const double turn = LabelTurn(*this, f);
    const bool mirrored = RotateDisplay || (Profiling() && m_slotMirror[slot]);
    // False only in profiling on a slot without a mirror; in all other cases the bearing labels
    // are asked for reversed.
    const bool reverse = !(Profiling() && !m_slotMirror[slot]);
    glColor3d(kLabelGrey, kLabelGrey, kLabelGrey);
    for (double b : radials) {
        if (b == 0.0 && !(ProfilingOrQ51() || n > 1))
            continue;
        // At a range of 40 m the labels stand at 40.2 m.
        const double r = kBrgLabelOut * f.rngMax;
        XyReadableText(r * std::cos(b), r * std::sin(b), b * ML::r2d + turn, mirrored, m_textSize,
                       turn > 0 ? AL_CENTRE : AL_CENTRE | AL_BASE, "%s", TwGeom::BearingLabel(b, reverse).c_str());
    }
    if (n != 1)
        return;
    const std::string range = "[ " + EUnits::Get(EUnits::LENGTH, f.rngMax, "%1.1lf", 1) + " ]";
    // A label size of 10 turns the text 0.02 rad inwards, a little over one degree.
    const double inward = m_labelSize / kLabelTurnDiv;
    // With the fan edge at -60 degrees, a first radial at -50 is 10 degrees in and carries the
    // label; one at -40 is 20 degrees in, beyond the limit of 15, so the label goes to the edge.
    // The other end follows the same rule with the signs reversed.
    double at = radials.empty() || radials.front() - f.brgStart > kRangeLabelMaxIn ? f.brgStart : radials.front();
    const bool plus = turn > 0;
    XyReadableText(f.rngMax * std::cos(at + inward), f.rngMax * std::sin(at + inward), (at + inward) * ML::r2d + turn,
                   mirrored, m_textSize, plus ? 0u : AL_RIGHT | AL_BASE, "%s", range.c_str());
    at = radials.empty() || f.brgEnd - radials.back() > kRangeLabelMaxIn ? f.brgEnd : radials.back();
    XyReadableText(f.rngMax * std::cos(at - inward), f.rngMax * std::sin(at - inward), (at - inward) * ML::r2d + turn,
                   mirrored, m_textSize, plus ? AL_RIGHT : AL_BASE, "%s", range.c_str());
}

void CTskWnd::DrawApertureHandles(CTWFan& f)
{
    if (!f.handles || IsReplaying())
        return;
    const bool dataDriven = DataDriven();
    const double s = m_pixSize;
    // The saved groups cover the smoothing, blending, hints and colour changed below, so the
    // handles leave no state behind.
    glPushAttrib(GL_ENABLE_BIT | GL_HINT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    double bs, be, bc;
    TwGeom::HandleBearings(f, InvertDisplay && !Profiling(), bs, be, bc);
    const double a = dataDriven ? kHandleAlphaData : kHandleAlpha;
    // After the turn and the move the local origin lies on the outer arc with x pointing outwards.
    // The pointer's tip touches the arc and its box spans 16 to 32 pixels further out, 1.6 to 3.2
    // m at 0.1 m per pixel, so handles keep their size on screen.
    for (double b : {bs, be}) {
        glColor4d(0, 1, 1, a);
        Radial(b, 0.0, f.rngMax);
        glPushMatrix();
        glRotated(b * ML::r2d, 0, 0, 1);
        glTranslated(f.rngMax, 0.0, 0.0);
        glColor4d(0, 0.7, 0.7, a);
        glBegin(GL_TRIANGLES);
        glVertex2d(0, 0);
        glVertex2d(kPtr * s, -kPtrHalf * s);
        glVertex2d(kPtr * s, kPtrHalf * s);
        glEnd();
        glRectd(kPtr * s, -kBoxHalf * s, kBox * s, kBoxHalf * s);
        glColor4d(0, 1, 1, a);
        glBegin(GL_LINE_LOOP);
        glVertex2d(0, 0);
        glVertex2d(kPtr * s, -kPtrHalf * s);
        glVertex2d(kPtr * s, -kBoxHalf * s);
        glVertex2d(kBox * s, -kBoxHalf * s);
        glVertex2d(kBox * s, kBoxHalf * s);
        glVertex2d(kPtr * s, kBoxHalf * s);
        glVertex2d(kPtr * s, kPtrHalf * s);
        glEnd();
        glPopMatrix();
    }
    // The centre arrow is nearly invisible at rest and brightens when it is held or when one edge
    // is dragged alone. Data-driven pictures always show it at the stronger alpha.
    double ac = kCentreIdleAlpha;
    if (dataDriven)
        ac = kHandleAlphaData;
    else if (f.grabCentre || ((f.grabStart || f.grabEnd) && !f.grabBoth))
        ac = kHandleAlpha;
    glPushMatrix();
    glRotated(bc * ML::r2d, 0, 0, 1);
    glTranslated(f.rngMax, 0.0, 0.0);
    glColor4d(0, 0.7, 0.7, ac);
    glBegin(GL_TRIANGLE_STRIP);
    // A strip needs its corners in zigzag order: the two triangles share the base. The outline
    // below walks round the same four corners instead, as a loop in strip order would cross
    // itself.
    glVertex2d(0, 0);
    glVertex2d(kArrowBase * s, -kArrowHalf * s);
    glVertex2d(kArrowBase * s, kArrowHalf * s);
    glVertex2d(kArrowTip * s, 0);
    glEnd();
    glColor4d(0, 1, 1, ac);
    glBegin(GL_LINE_LOOP);
    glVertex2d(0, 0);
    glVertex2d(kArrowBase * s, -kArrowHalf * s);
    glVertex2d(kArrowTip * s, 0);
    glVertex2d(kArrowBase * s, kArrowHalf * s);
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

// Draws the image's points as crosses. When the picture is data driven the same walk also updates
// the task's roll and the slot's sector edges, and draws only points inside the marked sector.
void CTskWnd::DrawImgData(CTgtImg* img, int slot)
{
    const CPing& p = *img->Ping();
    const double q = p.GetTgtRLM(1);
    const double reach = kCrossReach * m_pixSize;
    const bool steer = DataDriven();
    CTskPing& sp = m_task->m_pings[slot];
    // A profile has one point per beam, from the last bearing of the table down.
    int index = p.NumBeams - 1;
    bool inSector = false;
    // An index outside the table, a missing table or a bearing that is not finite leaves the
    // former edge in place. The sign is reversed from the table's.
    auto sectorEdge = [&](double& edge) {
        if (index >= 0 && index < p.NumBeams && p.Bearings() && std::isfinite(p.Bearings()[index]))
            edge = -p.Bearings()[index];
    };
    glLineWidth(kCrossWidth);
    glBegin(GL_LINES);
    // The index steps down in the loop header, so entries skipped by continue still use up a beam.
    // With 256 beams the first entry belongs to bearing 255 and the next to 254, whether drawn or
    // not.
    for (COruPtr* pos = img->m_tgtRec.head; pos; pos = pos->next, --index) {
        const CTgt* t = static_cast<const CTgt*>(pos->data);
        if (!t)
            continue;
        if (steer) {
            m_task->m_roll = t->m_value;
            // The flag is raised before the test below, so the starting point is drawn.
            if (t->m_mark & kSectorStart) {
                sectorEdge(sp.m_sectorStart);
                inSector = true;
            }
            // The flag is cleared before the test, so the end point itself is not drawn. A point
            // with both marks sets both edges and stays hidden.
            if (t->m_mark & kSectorEnd) {
                sectorEdge(sp.m_sectorEnd);
                inSector = false;
            }
            if (!inSector)
                continue;
        }
        double r, b;
        if (!TwGeom::TargetPoint(t->m_nRng, unsigned(t->m_nBrg), q, p.Bearings(), p.NumBeams, r, b))
            continue;
        // The second colour needs both the user level and a clear lowest flag bit. Colour may
        // change between glBegin and glEnd, unlike the line width, which is therefore set before
        // the loop.
        GlColour(Oru::oruLevel >= kTgtColourLevel && !(t->m_flag & 1) ? m_task->TgtCols1 : m_task->TgtCols0, 1.0f);
        const double x = r * std::cos(b), y = r * std::sin(b);
        glVertex2d(x - reach, y);
        glVertex2d(x + reach, y);
        glVertex2d(x, y - reach);
        glVertex2d(x, y + reach);
    }
    glEnd();
    glLineWidth(1.0f);
}

void CTskWnd::DrawImgGates(CTgtImg* img)
{
    DrawPingGates(img->Ping());
}

// Serves both an image's ping and the task's own. TwGeom works out the strips, and each becomes a
// separate line strip so that gaps between them are not bridged.
void CTskWnd::DrawPingGates(CPing* ping)
{
    TwGeom::GateInput in;
    in.brg = ping->Bearings();
    in.nBrg = std::max<int>(ping->NumBeams, 0);
    in.start = ping->GateStartL;
    in.end = ping->GateEndL;
    in.nGate = in.nBrg;
    in.startM = ping->GateStartM;
    in.endM = ping->GateEndM;
    in.q = ping->GetTgtRLM(1);
    in.minGate = CPing::MinGateLimit;
    in.endRng = ping->EndRngM;
    in.profiling = Profiling();
    std::vector<TwGeom::Strip> starts, ends;
    TwGeom::GateStrips(in, starts, ends);
    auto draw = [](const std::vector<TwGeom::Strip>& strips) {
        for (const TwGeom::Strip& s : strips) {
            glBegin(GL_LINE_STRIP);
            for (const CV3& v : s)
                glVertex2d(v.x, v.y);
            glEnd();
        }
    };
    // The helper sets no colour, so each colour has to precede its call.
    GlColour(m_task->GateCols0, 1.0f);
    draw(starts);
    GlColour(m_task->GateCols1, 1.0f);
    draw(ends);
}

void CTskWnd::DrawExclusionZone()
{
    if (!m_task || !m_task->m_bTidoraMode || m_task->Tracking().pipeTracking)
        return;
    const CTask& t = *m_task;
    const double R = t.m_ping.EndRngM;
    glPushMatrix();
    // The current colour is not among the saved groups, so popping them does not undo the zone
    // colours; a fixed colour is set at the end for that reason.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    TurnLikeThePictures(*this);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(kZoneLineWidth);
    // Later shapes cover earlier ones: the downstream and collision fills lie lowest, then the
    // proximity outline, with the gate's fill and outline on top.
    if (t.m_iDownstreamMode)
        ZoneShape(GL_POLYGON, TwGeom::ZoneOutline(t.m_vExclZone2, R), t.MD_ColourGate2, kZoneFillAlpha);
    if (t.m_bUseCollisionAlert)
        ZoneShape(GL_POLYGON, TwGeom::ZoneOutline(t.m_vCollisionAlert, R), t.MD_ColourCollisionAlert, kZoneFillAlpha);
    if (t.m_bUseCollisionRisk)
        ZoneShape(GL_LINE_LOOP, TwGeom::ZoneOutline(t.m_vProxArea, R), t.MD_ColourProximityArea, kProxLineAlpha);
    if (t.m_bUseExclZone) {
        const std::vector<CV3> gate = TwGeom::ZoneOutline(t.m_vGate, R);
        ZoneShape(GL_POLYGON, gate, t.MD_ColourGate, kZoneFillAlpha);
        ZoneShape(GL_LINE_LOOP, gate, t.MD_ColourGate, kZoneLineAlpha);
    }
    glPopAttrib();
    glPopMatrix();
    // What follows without a colour of its own gets the warm red the zones have always left behind.
    glColor3d(1.0, 0.3, 0.3);
}

void CTskWnd::DrawPipeDetectionGate()
{
    if (!m_task || m_task->m_bTidoraMode || !m_task->Tracking().pipeTracking)
        return;
    const CTask& t = *m_task;
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    TurnLikeThePictures(*this);
    // With nothing drawn by the operator only the matrix and state are saved and restored, yet the
    // colour at the end is still set.
    if (t.m_pipeDrawn) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineWidth(kZoneLineWidth);
        const std::vector<CV3> gate =
            TwGeom::PipeGateOutline(t.m_vPipeGateUIValues, CTask::kPipeGateVertices, t.m_iNumberOfPipeGateVertices);
        ZoneShape(GL_LINE_LOOP, gate, t.MD_ColourGate, kZoneLineAlpha);
    }
    glPopAttrib();
    glPopMatrix();
    glColor3d(1.0, 0.3, 0.3);
}

void CTskWnd::XyReadableText(double x, double y, double angle, bool mirrored, double size, unsigned align,
                             const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 255 characters is cut off; vsnprintf still ends it with a null.
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    glPushMatrix();
    glTranslated(x, y, 0.0);
    glRotated(angle, 0, 0, 1);
    // The half turn about y undoes the mirror writing of a reflected picture but makes the text
    // run the other way from its anchor. Toggling the right-alignment flag keeps it on the same
    // side.
    if (mirrored) {
        glRotated(180.0, 0, 1, 0);
        align ^= AL_RIGHT;
    }
    // The matrix already holds the position and angle, so the text goes at the origin. Passing it
    // through "%s" keeps a percent sign in it from being read as a format.
    XyText(0.0, 0.0, 0.0, size, align, "%s", buf);
    glPopMatrix();
}
