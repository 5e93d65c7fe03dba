// The sonar image window's two magnifiers: the optical zoom inset, and the acoustic zoom that asks the head for a finer window around a point and shows what comes back; the choice between them, and the transforms between the screen and a slot's range and bearing.
#include "data/PingGain.h"
#include "task/view/TskWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/base/Oru.h"
#include "core/display/ColTbl.h"
#include "core/display/DspGL.h"
#include "core/math/ML.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"

namespace {

// The inset is H/2 pixels square, H/4 above the bottom; its left edge sits 20 pixels in, or 5 pixels
// short of the right edge. It moves away from a pointer that comes within these of it.
constexpr int kInsetLeft = 20, kInsetRight = 5;
constexpr int kMoveRight = 40, kMoveLeft = 10;
// Title band height, text size and position.
constexpr int kTitleBand = 20;
constexpr double kTitleSize = 14.0, kTitleDown = 17.0;
constexpr double kBorderGrey = 0.8;
// Lines and beams each way of the tracer box.
constexpr int kTracerHalf = 2;
// Lines by which an acoustic-zoom window is widened.
constexpr int kAzLineMargin = 9;

// The size of the whole frame in pixels: the client area on screen (the viewport sits inside the panel
// margins), or the buffer of a capture, which has none.
void FrameSize(const CTskWnd& w, int& width, int& height)
{
    // A capture is told by a rectangle that starts at 0,0. On screen m_rc already begins after the
    // near margins, so only the far ones are added: a right edge at 960 and a margin of 40 give a
    // width of 1000.
    const bool capture = w.m_rc.left == 0 && w.m_rc.top == 0;
    width = capture ? w.m_rc.Width() : w.m_rc.right + w.m_inset.right;
    height = capture ? w.m_rc.Height() : w.m_rc.bottom + w.m_inset.top;
}

// Alone on screen, an inset crosses to the other side when the pointer comes near it.
void KeepClearOfPointer(const CTskWnd& w, bool otherShown, bool& left)
{
    if (otherShown)
        return;
    int width = 0, height = 0;
    FrameSize(w, width, height);
    const int s = height / 2;
    if (left && w.m_mouse.x < s + kMoveRight)
        left = false;
    else if (!left && w.m_mouse.x > width - s - kMoveLeft)
        left = true;
}

bool HasAzData(const CTgtImg* img)
{
    return img && img->m_pAZ && img->m_nAZBrgs && img->m_nAZRngs;
}

// One inset: a square of the picture around centre at a magnification, drawn by content in world
// units, under a title band of the magnification.
void DrawInset(CTskWnd& wnd, bool left, const CV3& centre, double mag, const char* title,
               const std::function<void()>& content)
{
    // These are references into the window, because content() draws through methods that read the
    // scale from there. Both are changed below and have to be put back, or the main picture would
    // be drawn at the inset's scale.
    double& m_pixSize = wnd.m_pixSize;
    double& m_textScale = wnd.m_textScale;
    const bool RotateDisplay = wnd.RotateDisplay != 0, RotateDsp90 = wnd.RotateDsp90 != 0;
    int w = 0, h = 0;
    FrameSize(wnd, w, h);
    const int s = h / 2;
    if (s <= kTitleBand)
        return;
    const int vx = left ? kInsetLeft : w - s - kInsetRight;
    const int vy = h / 4;
    // Half the side of the world square shown: at 0.02 units a pixel, 400 pixels and magnification
    // 2 this is 2, so the inset spans 4 units. The lower bound on mag guards the division against
    // zero.
    const double half = m_pixSize * s / 2.0 / std::max(mag, TwGeom::MAG_MIN);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(vx, vy, s, s);
    glScissor(vx, vy, s, s);
    // A clear in OpenGL ignores the viewport and obeys the scissor, so without this the whole
    // frame would be wiped.
    glEnable(GL_SCISSOR_TEST);
    DspGL::Clear(Oru::back, 1.0f, wnd.m_usesDepth);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The inset turns as the main picture does.
    const double y1 = RotateDisplay ? centre.y + half : centre.y - half;
    const double y2 = RotateDisplay ? centre.y - half : centre.y + half;
    // Swapped limits flip an axis: RotateDisplay alone flips y, and together with RotateDsp90 it
    // flips x as well, which is a half turn.
    const double x1 = RotateDisplay && RotateDsp90 ? centre.x + half : centre.x - half;
    const double x2 = RotateDisplay && RotateDsp90 ? centre.x - half : centre.x + half;
    glOrtho(x1, x2, y1, y2, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double pix = m_pixSize, scale = m_textScale;
    // World units per inset pixel, so sizes given in pixels come out right inside the inset: with
    // a half side of 2 over 400 pixels this is 0.01, half of the outer 0.02.
    m_pixSize = m_textScale = 2.0 * half / s;
    content();
    m_pixSize = pix;
    m_textScale = scale;

    // Title band and border in inset pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, s, 0, s, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColor3d(0, 0, 0);
    glRectd(0, s - kTitleBand, s, s);
    CTskWnd::GlColour(Oru::green, 1.0f);
    const double ts = m_textScale;
    // One unit is one pixel under this projection, so the text scale has to be 1 while the title
    // is drawn.
    m_textScale = 1.0;
    wnd.XyText(s / 2.0, s - kTitleDown, 0.0, kTitleSize, CGLWnd::XY_CENTRE | CGLWnd::XY_BASELINE, title, mag);
    m_textScale = ts;
    glColor3d(kBorderGrey, kBorderGrey, kBorderGrey);
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2d(1, 1);
    glVertex2d(1, s - 1);
    glVertex2d(s - 1, s - 1);
    glVertex2d(s - 1, 1);
    glEnd();
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    glVertex2d(0, s - kTitleBand);
    glVertex2d(s, s - kTitleBand);
    glEnd();

    // glPopMatrix works on the stack of the current mode, so each pop needs its own mode set
    // first.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

} // namespace

// ---- choosing the zoom kind ----

void CTskWnd::OnZoomEnabled()
{
    // In replay both insets can be on at once, and the optical one takes the side the acoustic one
    // leaves free. Live, ticking the box turns on exactly one kind: the acoustic zoom if all its
    // conditions hold, otherwise the optical one.
    if (IsReplaying()) {
        m_zoomOn = m_zoomCheck;
        if (m_zoomOn && m_azOn)
            m_zoomLeft = !m_azLeft;
    } else if (!m_zoomCheck) {
        m_zoomOn = m_azOn = 0;
    } else if (Profiling()) {
        m_zoomOn = 1;
        m_azOn = 0;
    } else {
        const bool acoustic =
            m_task && (m_task->LumModels & CTask::LUM_MODELS_MK2) && m_azSupported && m_task->m_ping.LongPulse;
        m_azOn = acoustic ? 1 : 0;
        m_zoomOn = acoustic ? 0 : 1;
    }
    OnDspUpd();
}

void CTskWnd::OnAcousticZoomEnabled()
{
    if (m_zoomOn && m_azOn)
        m_azLeft = !m_zoomLeft;
    OnDspUpd();
}

// Swaps the kind of an inset that is on to suit the pulse; the new one takes over the side of the
// old, and with no inset on nothing changes.
void CTskWnd::UpdateChirpMode()
{
    if (Profiling() || !m_task)
        return;
    const bool chirp = m_task->m_ping.LongPulse != 0;
    if (chirp && m_zoomOn) {
        m_zoomOn = 0;
        m_azOn = 1;
        m_azLeft = m_zoomLeft;
    } else if (!chirp && m_azOn) {
        m_azOn = 0;
        m_zoomOn = 1;
        m_zoomLeft = m_azLeft;
    }
}

// Swaps between the kinds like UpdateChirpMode, but also asks for m_azSupported and for the
// pointer in a fan. It reads m_mouseSlot, so GetScanPt with the current point must have run first.
void CTskWnd::DetermineZoomType()
{
    if (Profiling() || !m_task || m_mouseSlot < 0 || IsReplaying())
        return;
    const bool qualifies = m_azSupported && m_task->m_ping.LongPulse;
    if (m_zoomOn && qualifies) {
        m_zoomOn = 0;
        m_azOn = 1;
        m_azLeft = m_zoomLeft;
    } else if (m_azOn && !qualifies) {
        m_azOn = 0;
        m_zoomOn = 1;
        m_zoomLeft = m_azLeft;
    }
}

// Live, a step on either kind is copied to the other, so that a swap of the zoom kind does not
// change the magnification. In replay only the optical one can be changed.
void CTskWnd::OnZoomIn()
{
    if (m_zoomOn) {
        m_zoomMag = TwGeom::ZoomStep(m_zoomMag, true);
        if (!IsReplaying())
            m_azMag = m_zoomMag;
    } else if (m_azOn && !IsReplaying()) {
        m_azMag = TwGeom::ZoomStep(m_azMag, true);
        m_zoomMag = m_azMag;
    }
    Invalidate(false);
}

void CTskWnd::OnZoomOut()
{
    if (m_zoomOn) {
        m_zoomMag = TwGeom::ZoomStep(m_zoomMag, false);
        if (!IsReplaying())
            m_azMag = m_zoomMag;
    } else if (m_azOn && !IsReplaying()) {
        m_azMag = TwGeom::ZoomStep(m_azMag, false);
        m_zoomMag = m_azMag;
    }
    Invalidate(false);
}

// ---- transforms ----

void CTskWnd::TransformXYToRangeBearing(const CV3& p, int slot, bool mirror, double& rng, double& brg) const
{
    const TwGeom::Mirrors m{RotateDisplay != 0, InvertDisplay != 0, Profiling()};
    TwGeom::XYToRangeBearing(m_fans[std::clamp(slot, 0, kSlots - 1)], m, mirror, p, rng, brg);
}

void CTskWnd::TransformRangeBearingToXY(double rng, double brg, int slot, bool mirror, CV3& p) const
{
    const TwGeom::Mirrors m{RotateDisplay != 0, InvertDisplay != 0, Profiling()};
    p = TwGeom::RangeBearingToXY(m_fans[std::clamp(slot, 0, kSlots - 1)], m, mirror, rng, brg);
}

// ---- acoustic-zoom requests ----

void CTskWnd::GetAcousticZoomParam(CAcousticZoom& az, int)
{
    // PosX holds a range and PosY a bearing. The half side d follows the formula in DrawInset,
    // whose side is h / 2, so that the window asked for matches the square shown: h of 800, 0.02
    // units a pixel and magnification 2 give 2.
    int w = 0, h = 0;
    FrameSize(*this, w, h);
    const double mag = az.Magnification > 0.0 ? az.Magnification : TwGeom::MAG_MIN;
    const double d = (h / 2.0 * m_pixSize / 2.0) / mag;
    const TwGeom::AzWindow win = TwGeom::AcousticZoomWindow(az.PosX, az.PosY, d);
    az.MinRangeOrStartAngle = win.minRng;
    az.MaxRangeOrEndAngle = win.maxRng;
    az.UpperBearingOrScale = win.upperBrg;
    az.LowerBearing = win.lowerBrg;
}

// Turns the zoom window of one slot into image lines and beams, or clears az.Active when there is
// nothing to ask for: no anchor, no measuring point and the pointer outside the slot's fan.
void CTskWnd::CalculateAZRangeBearings(CPing* ping, CTskPing* tskPing, CAcousticZoom& az, int slot)
{
    if (!m_azAnchored[slot] && m_pt1.IsZero() && !m_inFan[slot]) {
        az.Active = false;
        return;
    }
    az.Active = true;
    GetAcousticZoomParam(az, slot);
    const CTWFan& f = m_fans[slot];
    // An anchor beyond the fan's present maximum range, as after the range is shortened, no longer
    // lies in the picture, so it is dropped together with the measuring point.
    if (m_azAnchored[slot] && f.rngMax < m_azAnchorRng[slot]) {
        m_pt1.Zero();
        m_azAnchored[slot] = false;
        az.Active = false;
        return;
    }
    const int maxLine = std::max(ping->GetImgRL(f.rngMax), 0);
    const int start = std::max(ping->GetImgRL(az.MinRangeOrStartAngle), 0);
    az.StartRange = std::max(start - kAzLineMargin, 0);
    const int end = std::min(maxLine, ping->GetImgRL(az.MaxRangeOrEndAngle));
    az.EndRange = std::min(end + kAzLineMargin, maxLine);
    int sb = 0, eb = 0;
    TwGeom::AzBeams(tskPing->Bearings(), tskPing->BearingCount(), az.UpperBearingOrScale, az.LowerBearing, sb, eb);
    az.StartBeam = sb;
    az.EndBeam = eb;
    az.RangeCompression = uint16_t(TwGeom::AzDecimation(az.StartRange, az.EndRange));
    // Equal beams mean a window without width, so the zoom is marked inactive.
    if (az.StartBeam == az.EndBeam)
        az.Active = false;
}

// ---- insets ----

void CTskWnd::DrawZoom()
{
    if (!m_task)
        return;
    KeepClearOfPointer(*this, m_azOn, m_zoomLeft);
    // The centre is the set point if the markers are on and it is placed, else the first measuring
    // point, else the pointer.
    CV3 centre = m_mousePt;
    if (m_task->m_distMkrs && !m_task->m_mkr2.IsZero())
        centre = m_task->m_mkr2;
    else if (m_pt1.x != 0.0 && m_pt1.y != 0.0)
        centre = m_pt1;
    const int n = std::min<int>(m_task->NPings, kSlots);
    DrawInset(*this, m_zoomLeft, centre, m_zoomMag, "Magnification x%1.1lf", [this, n] {
        // A fan that fills itself with its image needs no fill beforehand.
        if (!FillsWithImage())
            for (int i = 0; i < n; ++i)
                if (m_task->m_pings[i].m_pCurImg)
                    ClearSonarPPI(i);
        // Runs after the clearing loop has finished for all slots; clearing and drawing slot by
        // slot would let a later clear wipe an earlier picture where fans overlap.
        for (int i = 0; i < n; ++i) {
            DrawSonarPPI(i);
            CTgtImg* img = m_task->m_pings[i].m_pCurImg;
            // Only images of the dB gain mode carry tracers.
            if (DrawGrid && img && img->Ping()->GainMode == PingGain::kDb)
                DrawTracers(img, i);
        }
    });
}

void CTskWnd::DrawAcousticZoom(CAcousticZoom& az, int slot)
{
    if (!m_task)
        return;
    KeepClearOfPointer(*this, m_zoomOn, m_azLeft);
    CV3 centre;
    if (slot >= 0)
        TransformRangeBearingToXY(az.PosX, az.PosY, slot, true, centre);
    // The warning is for replay only; live, an inactive zoom shows the cleared fans with their
    // overlays.
    const bool noData = !az.Active && IsReplaying();
    const int n = std::min<int>(m_task->NPings, kSlots);
    const bool active = az.Active;
    DrawInset(*this, m_azLeft, centre, az.Magnification, "Acoustic Magnification x%1.1lf", [this, n, noData, active] {
        if (noData) {
            CAoi area(-1.0, -1.0, 1.0, 1.0);
            DrawWarning(WARN_NO_DATA, area);
            return;
        }
        const float t = GetTransparencyCoefficient();
        for (int i = 0; i < n; ++i) {
            if (m_task->m_pings[i].m_pCurImg)
                ClearSonarPPI(i);
        }
        for (int i = 0; i < n; ++i) {
            CTgtImg* img = m_task->m_pings[i].m_pCurImg;
            if (!active || !HasAzData(img))
                continue;
            const CTWFan& f = m_fans[i];
            glPushMatrix();
            glTranslated(f.x, f.y, 0.0);
            glRotated(f.rot * ML::r2d, 0, 0, 1);
            ApplyMirrors(i);
            img->DrawAZFan(0.0, 0, t);
            glPopMatrix();
        }
        for (int i = 0; i < n; ++i) {
            CTWFan& f = m_fans[i];
            CTgtImg* img = m_task->m_pings[i].m_pCurImg;
            glPushMatrix();
            glTranslated(f.x, f.y, 0.0);
            glRotated(f.rot * ML::r2d, 0, 0, 1);
            if (RotateDisplay) {
                // The two half turns together negate x and leave y, so (3, 4) goes to (-3, 4).
                glRotated(180.0, 0, 0, 1);
                glRotated(180.0, 1, 0, 0);
            }
            DrawFanOverlays(f, img, i);
            glPopMatrix();
        }
    });
}

// Outlines the square that GetAcousticZoomParam asks for, so d has to be computed the same way in
// both. A task must be set.
void CTskWnd::DrawAZBox(CAcousticZoom& az, int slot)
{
    int w = 0, h = 0;
    FrameSize(*this, w, h);
    const double mag = az.Magnification > 0.0 ? az.Magnification : TwGeom::MAG_MIN;
    const double d = (h / 2.0 * m_pixSize / 2.0) / mag;
    CV3 c;
    TransformRangeBearingToXY(az.PosX, az.PosY, slot, true, c);
    const CRgb last = m_task->m_colTbl.entries.empty() ? CRgb(255, 255, 255) : m_task->m_colTbl.entries.back();
    glColor3ub(last.r, last.g, last.b);
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2d(c.x - d, c.y - d);
    glVertex2d(c.x + d, c.y - d);
    glVertex2d(c.x + d, c.y + d);
    glVertex2d(c.x - d, c.y + d);
    glEnd();
}

// Frames the cells around the one under the pointer, using the line and beam that GetScanPt
// stored; slots other than the pointer's draw nothing.
void CTskWnd::DrawTracers(CTgtImg* img, int slot)
{
    if (slot != m_mouseSlot || !img)
        return;
    const CPing& p = *img->Ping();
    const double* brg = p.Bearings();
    const int nb = std::min<int>(std::max<int>(p.NumBeams, 0), int(img->m_nBrgs));
    if (!brg || nb <= 0)
        return;
    const int lastLine = std::max(int(img->m_nEndRng), int(img->m_nStartRng));
    const int l0 = std::clamp(m_mouseLine - kTracerHalf, int(img->m_nStartRng), lastLine);
    const int l1 = std::clamp(m_mouseLine + kTracerHalf, int(img->m_nStartRng), lastLine);
    // m_nEndBrg is treated as one past the last beam, and the ping may hold fewer bearings than
    // the image, so both limit the index into brg.
    const int lastBeam = std::max(std::min(int(img->m_nEndBrg) - 1, nb - 1), 0);
    const int firstBeam = std::min(int(img->m_nStartBrg), lastBeam);
    const int b0 = std::clamp(m_mouseBeam - kTracerHalf, firstBeam, lastBeam);
    const int b1 = std::clamp(m_mouseBeam + kTracerHalf, firstBeam, lastBeam);
    const double q = p.GetImgRLM(1);
    const double r0 = l0 * q, r1 = l1 * q;
    const CTWFan& f = m_fans[slot];
    glPushMatrix();
    glTranslated(f.x, f.y, 0.0);
    glRotated(f.rot * ML::r2d, 0, 0, 1);
    if (!m_slotMirror[slot])
        glRotated(180.0, 1, 0, 0);
    glColor3d(1, 1, 1);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int b : {b0, b1}) {
        glVertex2d(r0 * std::cos(brg[b]), r0 * std::sin(brg[b]));
        glVertex2d(r1 * std::cos(brg[b]), r1 * std::sin(brg[b]));
    }
    glEnd();
    for (double r : {r0, r1}) {
        glBegin(GL_LINE_STRIP);
        for (int b = b0; b <= b1; ++b)
            glVertex2d(r * std::cos(brg[b]), r * std::sin(brg[b]));
        glEnd();
    }
    glPopMatrix();
}
