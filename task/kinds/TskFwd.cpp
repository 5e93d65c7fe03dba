// CTskFwd: construction, settings, configuration and screen controls, the correlating Digitise, and the range markers drawn over the model.
#include "task/kinds/TskFwd.h"

#include <GL/gl.h>

#include <cmath>

#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"
#include "core/display/Dsp.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "task/framework/TaskCtrls.h"

ORU_IMPLEMENT_DYNCREATE(CTskFwd, CTask)

namespace {

constexpr int kCtrlW = 150;
constexpr int kValueW = 50;
constexpr int kModeW = 110;
constexpr int kMarkerLabelW = 40;
// Upper end of both radius sliders. DrawModel does not apply it, so a radius loaded through
// Settings is drawn as it stands.
constexpr double kMaxRadius = 120.0;
// Screen control sets.
constexpr int kMarkerSet = 0x1104;
// Shares the bits 0x1004 with kMarkerSet; only 0x0400 here and 0x0100 there tell the two sets
// apart.
constexpr int kModeSet = 0x1404;

// The range markers: radius field, colour and the remote set and tip of its slider.
struct Marker {
    // A pointer to member, so that the slider code and DrawModel reach the same field through one
    // table row.
    double CTskFwd::*radius;
    const char* label;
    const char* tip;
    const char* remote;
    GLfloat colour[3];
};
const Marker kMarkers[] = {
    {&CTskFwd::Radius1, "R1", "Radius 1 Value", "Radius 1", {0.3f, 0.3f, 0.5f}},
    {&CTskFwd::Radius2, "R2", "Radius 2 Value", "Radius 2", {0.3f, 0.5f, 0.3f}},
};
constexpr double kArcStep = 0.05;    // radians
constexpr double kTextHeight = 40.0; // times the display scale
constexpr GLfloat kTextColour[3] = {0.8f, 0.8f, 1.0f};

} // namespace

CTskFwd::CTskFwd()
{
    NPings = 1;
    // Placed images of this task get transmit angle 0.
    Quadrant = -1;
    m_rxCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskFwd::~CTskFwd()
{
    // Runs in the destructor's body, before the members this class declares are destroyed.
    Unlink();
}

int CTskFwd::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxCombo, m_txCombo);
    return 0;
}

void CTskFwd::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    // Taken after the base class has finished its own settings; SetWide reads WideBeam under the
    // same lock.
    CMutexLock lock(m_mainLock);
    obj.Item("WideBeam", WideBeam);
    obj.Item("Radius1", Radius1);
    obj.Item("Radius2", Radius2);
    obj.Item("Correlate", Correlate);
    // Set again last, so the constructor's value holds whatever the settings pass did to it.
    Quadrant = -1;
}

void CTskFwd::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    TaskCtrls::AddSweepCtrls(this, this);
    CCtrlCat* cat = GetCat("Post Processing Options", CAT_HEADER, 0, 0);
    TaskCtrls::AddSonarPostCtrls(cat, this);

    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection", CAT_HEADER, 0, 0), this, m_pings[0], m_rxCombo, m_txCombo);
}

void CTskFwd::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd)
        return;
    CCtrlCat* cat = wnd;
    // Compares with the whole mask: a plain non-zero test would also accept flags that carry only
    // the bits shared with kModeSet.
    if ((flags & kMarkerSet) == kMarkerSet) {
        cat->ShiftY(4);
        for (const Marker& m : kMarkers) {
            cat->InsText(kMarkerLabelW, m.label);
            // The range starts at 0, which hides the marker, since DrawModel skips a radius that
            // is not positive.
            CESlider* s = TaskCtrls::Slider(cat, this, kCtrlW, this->*m.radius, 0, kMaxRadius, &CTask::CtrlChanged);
            s->m_tip = m.tip;
            s->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
            m_scrnCtrls.AddTail(s);
            // The remote group is optional; without one the slider works on screen only.
            if (grp)
                grp->AddSet(m.remote)->LinkSlider(s);
            cat->NewLn();
        }
    }
    if ((flags & kModeSet) == kModeSet) {
        CERadio* mode = TaskCtrls::Radio(cat, this, kModeW, WideBeam, {"Profile Imaging", "Forward Looking"},
                                         "Imaging Mode", "Toggle between wide beam and narrow beam illumination");
        mode->SetCallback(this, &CTskFwd::SetWide);
        m_scrnCtrls.AddTail(mode);
        CECtrl* sharpen = TaskCtrls::Bind(cat, this, kModeW, ECT_CHECK, m_flt.m_bActive);
        sharpen->m_text = "Sharpen";
        sharpen->m_tip = "Toggle the sharpening filter on and off";
        m_scrnCtrls.AddTail(sharpen);
        m_scrnCtrls.AddTail(TaskCtrls::Radio(cat, this, kModeW, AccImg, {"Standard", "Average", "Persist", "Movement"},
                                             "Filter Mode", "Toggle between different display filters"));
        CERadio* display = TaskCtrls::Radio(cat, this, kModeW, AlphaType, {"Opaque", "Ramped", "Clipped"},
                                            "Display Mode", "Toggle between different intensity displays");
        display->SetCallback(static_cast<CTask*>(this), &CTask::CalcPalette);
        m_scrnCtrls.AddTail(display);
    }
}

// Carries the imaging mode over to the ping: a narrow beam is expressed as a transmit radius of
// zero.
void CTskFwd::SetWide()
{
    CMutexLock lock(m_mainLock);
    m_ping.TxRadius = WideBeam ? kWideRadius : 0.0f;
}

// Clears only the flag. The old image and offsets stay until the next correlated Digitise replaces
// them.
void CTskFwd::ResetTrack()
{
    CMutexLock lock(m_corrLock);
    m_refHeld = 0;
}

// Makes the given image the reference and restarts the offsets from zero. Unlike Digitise it waits
// for the lock, so a running correlation ends first.
void CTskFwd::Hold(CTgtImg& img)
{
    CMutexLock lock(m_corrLock);
    m_refImg = img;
    m_offsetX = m_offsetY = 0.0;
    m_refHeld = 1;
}

// With no reference held, the image becomes the reference and is not correlated itself; later ones
// are compared with it to update the offsets.
void CTskFwd::Digitise(CTgtImg* img)
{
    if (!Correlate || !img)
        return;
    // The trigger phase never waits for a correlation running elsewhere: that image is skipped.
    CMutexLock lock(m_corrLock, 0);
    if (!lock.IsLocked())
        return;
    if (!m_refHeld) {
        m_refImg = *img;
        m_offsetX = m_offsetY = 0.0;
        m_refHeld = 1;
    } else {
        CorrlImg(m_refImg, *img, m_winW, m_winH, m_offsetX, m_offsetY);
    }
}

void CTskFwd::DrawModel(CDsp& dsp)
{
    CTask::DrawModel(dsp);
    // Aperture is in degrees: 120 gives a half angle of about 1.047 radians.
    const double half = m_ping.Aperture / 2.0 * ML::d2r;
    const double textHeight = kTextHeight * dsp.m_scaleX;
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the arcs show over the model already drawn, whatever its depth.
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    // OpenGL applies the later call to the vertices first: points are turned by 90 degrees, then
    // shifted. A point (10, 0) becomes (0, 10) before the shift.
    glTranslated(-dsp.m_drawOrg.x, -dsp.m_drawOrg.y, 0.0);
    glRotated(90.0, 0.0, 0.0, 1.0);
    GLfloat width = 1.0f;
    // Kept so that the caller's line width can be put back after the arcs.
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(3.0f);
    for (const Marker& m : kMarkers) {
        const double r = this->*m.radius;
        // Written as a negation so that a NaN radius is skipped too.
        if (!(r > 0.0))
            continue;
        glColor3fv(m.colour);
        glBegin(GL_LINE_STRIP);
        for (double a = -half; a < half; a += kArcStep)
            glVertex3d(r * std::cos(a), r * std::sin(a), 0.0);
        // The loop stops short of the far edge, so this point closes the arc exactly. At 120
        // degrees the loop gives 42 points and this is the 43rd.
        glVertex3d(r * std::cos(half), r * std::sin(half), 0.0);
        glEnd();
        glColor3fv(kTextColour);
        const std::string text = EUnits::Get(EUnits::LENGTH, r, "%1.2lf", 1);
        // The label sits at angle 0, the middle of the arc. Its -90 degrees mirrors the rotation
        // set above, so change the two together.
        CDsp::DrawPlanText(CDsp::s_gridFont, CV3(r, 0.0, 0.0), -90.0, textHeight, "%s", text.c_str());
    }
    glLineWidth(width);
    glPopMatrix();
}
