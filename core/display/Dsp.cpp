// The 3D display window: shared lists, display options, painting, drawing and projection helpers, screenshots, keys.
#include "core/display/Dsp.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/controls/ESlider.h"
#include "core/controls/OruGfx.h"
#include "core/display/DspGL.h"
#include "core/math/ML.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Image.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// Implements a 3D view window drawn with OpenGL. The shape and font lists are compiled once in an
// offscreen context, and each window's own context then shares them. OnPaint and RenderOffscreen
// both draw through DrawScene, which sets the viewing volume, eye, drawing origin and GL state
// before rendering the scene. RenderOffscreen leaves the context current when it succeeds, so its
// caller reads what it needs and then calls FinishOffscreen; BeginView and EndView pair up in the
// same way. Model coordinates go to GL relative to the view's origin, which the projection helpers
// take off and add back. Calls to the display group and to model positions go through optional
// callbacks in s_grpLink, tested before use.
ORU_IMPLEMENT_DYNAMIC(CDsp, COruWnd)

HGLRC CDsp::s_sharedRC = nullptr;
CDspGrp* CDsp::s_pDspGrp = nullptr;
CDspGrpLink CDsp::s_grpLink;
CDsp* CDsp::s_pCurDsp = nullptr;
int CDsp::s_lstReady = 0;
uint32_t CDsp::s_sphere = 0, CDsp::s_cylinder = 0, CDsp::s_cone = 0, CDsp::s_rock = 0, CDsp::s_marker = 0,
         CDsp::s_cube = 0, CDsp::s_disk = 0, CDsp::s_axis = 0;
uint32_t CDsp::s_gridFont = 0;
uint32_t CDsp::s_bckgnd = 0;
uint32_t CDsp::s_grdCol = 0x003300;
uint32_t CDsp::s_fontCol = 0x00AA00;
double CDsp::s_fontSize = 15.0;
double CDsp::s_lightA = 0.5, CDsp::s_lightI = 0.5;
CV3 CDsp::s_lightV(1, 1, 1);
std::string CDsp::s_dspClass;
// The point DrawScene marks in red in displays other than s_pCurDsp.
CV3 CDsp::s_cursor;

namespace {

// Replaces the z of a point drawn on top. The depth test stays on, so the point covers only what
// the view places behind z = 100.
constexpr double kOnTopZ = 100.0;
constexpr int kRootCatalogueSize = 300;
constexpr int kWndTypeDisplay = 4;
constexpr int kCursorMarkerPixels = 4;
constexpr int kPropertiesKind = CAT_ANCHORED | CAT_RIGHT | CAT_BOTTOM;

// A quadric list: filled, with texture coordinates, smooth or flat normals.
template <class Draw> uint32_t QuadricList(bool smooth, Draw draw)
{
    GLUquadric* q = gluNewQuadric();
    // GL never hands out 0 as a list name, so 0 can stand for "no list".
    if (!q)
        return 0;
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricTexture(q, GL_TRUE);
    gluQuadricNormals(q, smooth ? GLU_SMOOTH : GLU_FLAT);
    const uint32_t list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    draw(q);
    glEndList();
    // The list has recorded the vertices already, so replaying it does not need the quadric.
    gluDeleteQuadric(q);
    return list;
}

} // namespace

// ---- shared lists ----

HGLRC CDsp::CreateHGLRC(CWnd* wnd)
{
    return Gui::CreateContext(wnd);
}

// Needs a current context. Returns the first of 256 consecutive list names, or 0 when GL could not
// reserve them.
uint32_t CDsp::BuildDrawnFont(CDC*)
{
    const uint32_t base = glGenLists(256);
    if (!base || !Gui::BuildOutlineGlyphs(&Oru::normalF, base, nullptr))
        Oru::MsgBox(0, "Error in generating font = %d", int(glGetError()));
    return base;
}

// OnCreate runs this before it makes the window's own context, because that context is then shared
// with s_sharedRC. The lists live in a context that belongs to no window, so closing a display
// does not take them away.
void CDsp::InitLists(CDC* dc)
{
    if (s_lstReady)
        return;
    // Set before the work starts, so the lists are attempted once, whatever the outcome.
    s_lstReady = 1;
    s_sharedRC = Gui::CreateOffscreenContext();
    if (!Gui::MakeCurrent(s_sharedRC))
        return;
    // These names are taken before any list of the share group is generated; the gaps between the
    // fonts are filled too, so no list generated later falls among them.
    struct Font {
        CFont* font;
        uint32_t base;
    } fonts[] = {{&Oru::normalF, LIST_NORMAL_FONT},
                 {&Oru::boldF, LIST_BOLD_FONT},
                 {&Oru::largeF, LIST_LARGE_FONT},
                 {&Oru::smallF, LIST_SMALL_FONT}};
    // Stops at the first font that fails. The loop below then gives the names still unused empty
    // lists, so text in those fonts draws nothing.
    for (const Font& f : fonts)
        if (!Gui::BuildBitmapGlyphs(f.font, f.base))
            break;
    for (uint32_t name = LIST_NORMAL_FONT; name <= LIST_RESERVED_LAST; ++name)
        if (!glIsList(name)) {
            // Even an empty list makes its name a defined one, which glGenLists passes over.
            glNewList(name, GL_COMPILE);
            glEndList();
        }
    s_gridFont = BuildDrawnFont(dc);

    // Apart from the rock, these shapes have a diameter of 1, so a scale factor equals the size
    // wanted. None of them sets a colour: they take the caller's current one.
    s_sphere = QuadricList(true, [](GLUquadric* q) { gluSphere(q, 0.5, 36, 36); });
    // The cylinder and the cone run from z = 0 to z = 1 rather than being centred; the cone has
    // its tip at z = 0.
    s_cylinder = QuadricList(false, [](GLUquadric* q) { gluCylinder(q, 0.5, 0.5, 1.0, 36, 1); });
    s_cone = QuadricList(false, [](GLUquadric* q) { gluCylinder(q, 0.0, 0.5, 1.0, 3600, 1); });
    // Four slices and two stacks reduce the sphere to an octahedron, 0.1 across, and the flat
    // normals keep its facets visible under lighting.
    s_rock = QuadricList(false, [](GLUquadric* q) { gluSphere(q, 0.05, 4, 2); });
    s_disk = QuadricList(false, [](GLUquadric* q) { gluDisk(q, 0.0, 0.5, 36, 1); });

    // The corners run counter-clockwise seen from outside, which GL takes as the front by default.
    // RenderInit lights both sides, and a face wound the other way would be lit with its normal
    // reversed.
    struct Face {
        float n[3];
        float v[4][3];
    } const faces[] = {
        {{0, 0, -1}, {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}}},
        {{0, 0, 1}, {{-.5f, -.5f, .5f}, {.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}}},
        {{-1, 0, 0}, {{-.5f, -.5f, -.5f}, {-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}}},
        {{1, 0, 0}, {{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}}},
        {{0, -1, 0}, {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}}},
        {{0, 1, 0}, {{-.5f, .5f, -.5f}, {-.5f, .5f, .5f}, {.5f, .5f, .5f}, {.5f, .5f, -.5f}}},
    };
    s_cube = glGenLists(1);
    glNewList(s_cube, GL_COMPILE);
    glBegin(GL_QUADS);
    for (const Face& f : faces) {
        glNormal3fv(f.n);
        for (const auto& v : f.v)
            glVertex3fv(v);
    }
    glEnd();
    glEndList();

    s_axis = glGenLists(1);
    glNewList(s_axis, GL_COMPILE);
    glBegin(GL_LINES);
    glVertex3d(-0.5, 0, 0);
    glVertex3d(0.5, 0, 0);
    glVertex3d(0, -0.5, 0);
    glVertex3d(0, 0.5, 0);
    glVertex3d(0, 0, -0.5);
    glVertex3d(0, 0, 0.5);
    glEnd();
    glEndList();

    // Three perpendicular diamonds.
    const double diamonds[3][4][3] = {
        {{0, 0.5, 0}, {0.5, 0, 0}, {0, -0.5, 0}, {-0.5, 0, 0}},
        {{0, 0, 0.5}, {0.5, 0, 0}, {0, 0, -0.5}, {-0.5, 0, 0}},
        {{0, 0, 0.5}, {0, 0.5, 0}, {0, 0, -0.5}, {0, -0.5, 0}},
    };
    // Spans one unit along each axis, which ScaleToPixels relies on. It has no normals, so Marker
    // turns lighting off before calling it.
    s_marker = glGenLists(1);
    glNewList(s_marker, GL_COMPILE);
    glBegin(GL_QUADS);
    for (const auto& d : diamonds)
        for (const auto& v : d)
            glVertex3dv(v);
    glEnd();
    glEndList();
    Gui::DoneCurrent();
}

void CDsp::GlobalSettings(CESetCol& col)
{
    // Loading without a stored object keeps the values already in force.
    CESetObj* obj = col.IsStoring() ? col.AddObj("DisplayOptions", "No Data") : col.GetObj("DisplayOptions");
    if (obj) {
        obj->Item("Background", s_bckgnd);
        obj->Item("GridColour", s_grdCol);
        obj->Item("FontColour", s_fontCol);
        obj->Item("FontSize", s_fontSize);
        obj->Item("LightA", s_lightA);
        obj->Item("LightI", s_lightI);
        obj->Item("LightV", s_lightV);
    }
    // Keeps the light direction at unit length: the initial (1, 1, 1) becomes about (0.577, 0.577,
    // 0.577). A zero vector is left alone, as dividing by its length would spoil it.
    const double len = s_lightV.Length();
    if (len != 0)
        s_lightV /= len;
}

void CDsp::DrawBmpText(uint32_t listBase, const CV3& at, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = DspGL::VText(fmt, ap);
    va_end(ap);
    // The position goes to GL as given, without m_drawOrg taken off, so callers pass coordinates
    // already relative to the origin. GL fixes the text colour here too, so the colour must be set
    // beforehand, and a position outside the view volume suppresses the whole string.
    glRasterPos3d(at.x, at.y, at.z);
    DspGL::CallGlyphs(listBase, text);
}

void CDsp::DrawPlanText(uint32_t listBase, const CV3& at, double angle, double size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = DspGL::VText(fmt, ap);
    va_end(ap);
    glPushMatrix();
    // GL applies the last transform first: the text is scaled, then turned by angle degrees about
    // z, then moved into place.
    glTranslated(at.x, at.y, at.z);
    glRotated(angle, 0, 0, 1);
    glScaled(size, size, 1);
    DspGL::CallGlyphs(listBase, text);
    glPopMatrix();
}

void CDsp::DrawZText(uint32_t listBase, const CV3& at, const CV3& direction, double depth, double size, const char* fmt,
                     ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = DspGL::VText(fmt, ap);
    va_end(ap);
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    // Read these from the bottom up. The quarter turn about x stands the text upright, so depth
    // scales the height of the letters and size their width. With size 2 and depth 3, the glyph
    // point (1, 1, 0) becomes (1, 0, 1), then (2, 0, 3), before it is turned towards direction and
    // moved.
    CMdl::RotateVectorToVector(CV3(1, 0, 0), direction);
    glScaled(size, size, depth);
    glRotated(90, 1, 0, 0);
    DspGL::CallGlyphs(listBase, text);
    glPopMatrix();
}

// ---- lifecycle ----

CDsp::CDsp() : m_fb(std::make_shared<Gui::GLFramebuffer>())
{
    Gui::SetGLWindow(this);
    m_light0.m_light = GL_LIGHT0;
    m_light0.LightSwitch(1);
    m_light1.m_light = GL_LIGHT1;
    m_light1.LightSwitch(0);
    m_wndType = kWndTypeDisplay;
    width = kRootCatalogueSize;
    height = kRootCatalogueSize;
    // The class is registered by the first display and reused by later ones. Without CS_DBLCLKS,
    // Windows would send no double-click messages.
    if (s_dspClass.empty())
        s_dspClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorById(IDC_CROSS));
    m_props = GetCat("Properties", kPropertiesKind, 1, 0);
    if (s_pDspGrp && s_grpLink.regDsp)
        s_grpLink.regDsp(s_pDspGrp, this);
    s_infoRx.AddTail(this);
}

CDsp::~CDsp()
{
    // No list may keep calling a display that is gone.
    Unlink();
    // The window goes while the object is still a CDsp. Once the base destructor runs, virtual
    // calls no longer reach this class's handlers.
    if (GetSafeHwnd())
        DestroyWindow();
    // A copy that never made a window of its own still holds its source's context.
    if (m_hRC)
        DspGL::EndContext(m_hRC, m_rcHold, m_fb);
    if (s_pDspGrp && s_grpLink.deRegDsp)
        s_grpLink.deRegDsp(s_pDspGrp, this);
    if (m_mdlPos && s_grpLink.deRegOnMdlPos)
        s_grpLink.deRegOnMdlPos(m_mdlPos, this);
    // DrawScene compares displays with this pointer, so it must not outlive the object it names.
    if (s_pCurDsp == this)
        s_pCurDsp = nullptr;
    // Only this display's readouts go: the others keep following the mouse.
    for (COruPtr* pos = m_ownCurData.GetHeadPos(); pos;)
        s_curData.Remove(m_ownCurData.GetNext(pos));
}

// Copies the view state but shares the GL resources: both displays then hold the same context
// handle and the same framebuffer object. m_ownCurData is not copied here, since each display's
// destructor removes the readouts listed there.
CDsp& CDsp::operator=(const CDsp& o)
{
    if (this == &o)
        return *this;
    CDspMInf::operator=(o);
    m_eyeTime = o.m_eyeTime;
    m_aspect = o.m_aspect;
    m_scaleX = o.m_scaleX;
    m_scaleY = o.m_scaleY;
    m_scaleZ = o.m_scaleZ;
    m_client = o.m_client;
    m_paintDC = o.m_paintDC;
    m_state = o.m_state;
    m_savedState = o.m_savedState;
    m_defState = o.m_defState;
    m_stateOwner = o.m_stateOwner;
    m_drawOrg = o.m_drawOrg;
    m_mdlPos = o.m_mdlPos;
    m_viewKind = o.m_viewKind;
    m_origin = o.m_origin;
    m_nearFld = o.m_nearFld;
    m_farFld = o.m_farFld;
    m_props = o.m_props;
    m_aoi = o.m_aoi;
    m_light0 = o.m_light0;
    m_light1 = o.m_light1;
    m_eyeResolved = o.m_eyeResolved;
    m_mdlFlt = o.m_mdlFlt;
    m_mdlIns = o.m_mdlIns;
    m_hRC = o.m_hRC;
    m_rcHold = o.m_rcHold;
    m_imgInd = o.m_imgInd;
    m_imgName = o.m_imgName;
    m_slider1 = o.m_slider1;
    m_slider2 = o.m_slider2;
    m_fb = o.m_fb;
    return *this;
}

int CDsp::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    CDC* dc = GetDC();
    InitLists(dc);
    m_hRC = CreateHGLRC(this);
    m_rcHold = DspGL::HoldContext(m_hRC);
    // Sharing comes straight after creation, before anything is compiled in the new context, so
    // that s_sphere and the other names mean the same lists in both. A failure raises an alarm but
    // does not stop the window from being created.
    if (!Gui::ShareLists(s_sharedRC, m_hRC))
        Oru::Alarm(OruAlarm::kGeneral, 1, "Error in sharing display lists code = %s",
                   "the contexts do not share objects");
    Gui::DoneCurrent();
    ReleaseDC(dc);
    return 0;
}

void CDsp::OnDestroy()
{
    COruWnd::OnDestroy();
    DspGL::EndContext(m_hRC, m_rcHold, m_fb);
}

// ---- settings and options ----

void CDsp::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("Origin", m_origin);
    obj.Item("NearFld", m_nearFld);
    obj.Item("FarFld", m_farFld);
    obj.Item("MdlFlt", m_mdlFlt);
    obj.Item("ImgInd", m_imgInd);
    obj.Item("ImgName", m_imgName);
}

void CDsp::SetOption(const std::string& key, const std::string& value)
{
    if (key == "MdlPos") {
        CMdlPos* pos = s_grpLink.findMdlPos ? s_grpLink.findMdlPos(value) : nullptr;
        // An unknown name keeps the present position, and naming the present one again does not
        // register the display twice.
        if (pos && pos != m_mdlPos) {
            // A display follows one position: the one it leaves must not call it any more.
            if (m_mdlPos && s_grpLink.deRegOnMdlPos)
                s_grpLink.deRegOnMdlPos(m_mdlPos, this);
            m_mdlPos = pos;
            if (s_grpLink.regOnMdlPos)
                s_grpLink.regOnMdlPos(pos, this);
        }
        return;
    }
    if (key == "MdlIns") {
        unsigned v;
        // The prefix is required: "0x1F" gives 31, while "31" does not match and leaves m_mdlIns
        // as it was.
        if (std::sscanf(value.c_str(), "0x%x", &v) == 1)
            m_mdlIns = int(v);
        return;
    }
    COruWnd::SetOption(key, value);
}

void CDsp::Properties()
{
    ShowLevel(2, m_props && m_props->state ? 1 : 0);
}

// ---- painting ----

void CDsp::ResolveEye(double time)
{
    // Marks the eye as settled for one frame, so DrawScene does not resolve it again. OnPaint and
    // FinishOffscreen clear the mark afterwards.
    m_eyeTime = time;
    m_eyeResolved = 1;
}

void CDsp::RenderInit()
{
    DspGL::Clear(s_bckgnd, 0.0f);
    glEnable(GL_DEPTH_TEST);
    // GL state persists in the context, so whatever the last frame switched on is switched off
    // here.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 0.1f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // With colour material on, glColor calls also set the material, so coloured shapes keep their
    // colour when lighting is enabled.
    glEnable(GL_COLOR_MATERIAL);
    m_light0.SetupLight();
    m_light1.SetupLight();
}

// Expects a current context with its viewport set; OnPaint and RenderOffscreen see to both.
void CDsp::DrawScene()
{
    SetViewingVolume();
    if (!m_eyeResolved)
        ResolveEye(m_eyeTime);
    // The eye comes before RenderInit because GL transforms a light's position by the model-view
    // matrix in force when the position is given.
    SetEye();
    // The vertex helpers subtract m_drawOrg, while Project and UnProject use m_origin. The two
    // must agree for picked points to match what is drawn.
    m_drawOrg = m_origin;
    RenderInit();
    RenderScene();
    // Every other display shows where the mouse points.
    if (m_viewKind != VIEW_NO_CURSOR && s_pCurDsp != this) {
        glColor3d(1, 0, 0);
        Marker(s_cursor, kCursorMarkerPixels, 0);
    }
}

void CDsp::OnPaint()
{
    // Constructed before the early return on purpose: it validates the paint region, and without
    // that Windows would keep sending paint messages.
    CPaintDC dc(this);
    GetClientRect(&m_client);
    if (!IsWindowVisible() || !Gui::MakeCurrent(m_hRC))
        return;
    // Valid only while the scene is being drawn, as dc dies with this call.
    m_paintDC = &dc;
    glViewport(0, 0, m_client.Width(), m_client.Height());
    DrawScene();
    Gui::EndFrame(m_hRC);
    m_eyeResolved = 0;
    m_paintDC = nullptr;
}

void CDsp::OnSize(uint32_t type, int cx, int cy)
{
    COruWnd::OnSize(type, cx, cy);
    // A minimised window reports a zero size, which would make the aspect ratio below divide by
    // zero.
    if (cx == 0 || cy == 0 || !Gui::MakeCurrent(m_hRC))
        return;
    GetClientRect(&m_client);
    glViewport(0, 0, cx, cy);
    m_aspect = double(cx) / double(cy);
    SetViewingVolume();
    Gui::DoneCurrent();
}

// On true the context is current and the offscreen framebuffer bound, so the caller must end with
// FinishOffscreen. On false there is nothing to finish.
bool CDsp::RenderOffscreen(int w, int h)
{
    if (w <= 0 || h <= 0 || !Gui::MakeCurrent(m_hRC))
        return false;
    if (m_fb->Allocate(w, h) != GL_FRAMEBUFFER_COMPLETE || !m_fb->Bind()) {
        Gui::DoneCurrent();
        return false;
    }
    glViewport(0, 0, w, h);
    DrawScene();
    glFlush();
    return true;
}

void CDsp::FinishOffscreen()
{
    // The window's framebuffer is bound again while the context is still current; otherwise the
    // next paint would go to the offscreen one.
    Gui::BindWindowFramebuffer(m_hRC);
    m_eyeResolved = 0;
    Gui::DoneCurrent();
}

// Makes the matrices available outside a paint, for instance to Project and UnProject, which read
// them from the context. Call EndView only after a true result.
bool CDsp::BeginView()
{
    GetClientRect(&m_client);
    if (!Gui::MakeCurrent(m_hRC))
        return false;
    glViewport(0, 0, m_client.Width(), m_client.Height());
    SetViewingVolume();
    SetEye();
    m_drawOrg = m_origin;
    return true;
}

void CDsp::EndView()
{
    Gui::DoneCurrent();
}

// ---- keys and messages ----

void CDsp::OnKeyDown(uint32_t vk, uint32_t, uint32_t)
{
    // A negative key state means the key is down.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
    case 'A':
        if (m_slider1)
            m_slider1->StepInc();
        break;
    case 'Z':
        if (m_slider1)
            m_slider1->StepDec();
        break;
    case 'D':
        if (m_slider2)
            m_slider2->StepInc();
        break;
    case 'C':
        if (m_slider2)
            m_slider2->StepDec();
        break;
    case 'F':
        if (ctrl)
            InfoMsg(ORUMSG_CAPTURE, nullptr);
        break;
    // Function key codes are consecutive, so this is F7.
    case VK_F1 + 6: InfoMsg(ORUMSG_LOG_REQUEST, nullptr); break;
    default: break;
    }
}

void CDsp::OnInfoMsg(int id, void* p)
{
    if (!m_slider1)
        return;
    // The earlier state is kept so that the slider is redrawn only when it changes. A zero play
    // status does not enable the slider again; only the online message does.
    const bool enabled = m_slider1->m_flags & ECF_ENABLED;
    if (id == ORUMSG_ONLINE && p) {
        m_slider1->SetFlag(ECF_ENABLED, true);
        if (!enabled)
            m_slider1->Update(0);
    } else if (id == ORUMSG_PLAY_STATUS && p && *static_cast<const int32_t*>(p) != 0) {
        m_slider1->SetFlag(ECF_ENABLED, false);
        if (enabled)
            m_slider1->Update(0);
    }
}

void CDsp::AddCmdToMenu(CEMenu& menu)
{
    if (s_pDspGrp && s_grpLink.addCmdToMenu)
        s_grpLink.addCmdToMenu(s_pDspGrp, this, menu);
}

void CDsp::OnDGCmd(int id)
{
    // Command ids map to entries by their offset from CMD_MODEL_FIRST, and the window is redrawn
    // only if the toggle reports success.
    if (id < CMD_MODEL_FIRST || id > CMD_MODEL_LAST || !s_pDspGrp || !s_grpLink.toggleEntry)
        return;
    if (s_grpLink.toggleEntry(s_pDspGrp, this, id - CMD_MODEL_FIRST))
        RedrawWindow();
}

// ---- drawing ----

void CDsp::SetColour(uint32_t c)
{
    // Red is in the lowest byte and alpha in the highest: 0x00AA00 gives red 0, green 170, blue 0
    // and alpha 0.
    glColor4ub(GLubyte(c), GLubyte(c >> 8), GLubyte(c >> 16), GLubyte(c >> 24));
}

void CDsp::Vertex(double x, double y, double z)
{
    glVertex3d(x - m_drawOrg.x, y - m_drawOrg.y, z);
}

void CDsp::VertexZ(const CV3& v, double z)
{
    glVertex3d(v.x - m_drawOrg.x, v.y - m_drawOrg.y, z);
}

void CDsp::Vertex(const CV3& v, int onTop)
{
    glVertex3d(v.x - m_drawOrg.x, v.y - m_drawOrg.y, onTop ? kOnTopZ : v.z);
}

void CDsp::Translate(double x, double y, double z)
{
    glTranslated(x - m_origin.x, y - m_origin.y, z);
}

void CDsp::Translate(const CV3& v, int onTop)
{
    glTranslated(v.x - m_drawOrg.x, v.y - m_drawOrg.y, onTop ? kOnTopZ : v.z);
}

void CDsp::Circle(const CV3& c, double r, int onTop)
{
    const double step = ML::d2r;
    const double z = onTop ? kOnTopZ : c.z;
    // The loop closes itself, so rounding in the last angle leaves no gap.
    glBegin(GL_LINE_LOOP);
    for (double a = 0; a <= ML::pi2; a += step)
        glVertex3d(c.x + r * std::cos(a) - m_drawOrg.x, c.y + r * std::sin(a) - m_drawOrg.y, z);
    glEnd();
}

void CDsp::Arc(const CV3& c, double r, double from, double to, int onTop)
{
    // The arc runs counter-clockwise, so an end below the start is raised by full turns: from 3 to
    // 1 radians becomes 3 to about 7.28, a sweep of 4.28.
    while (to < from)
        to += ML::pi2;
    const double step = std::fabs(to - from) / 100;
    const double z = onTop ? kOnTopZ : c.z;
    auto point = [&](double a) {
        glVertex3d(c.x + r * std::cos(a) - m_drawOrg.x, c.y + r * std::sin(a) - m_drawOrg.y, z);
    };
    glBegin(GL_LINE_STRIP);
    point(from);
    for (int k = 1; k <= 100; ++k)
        point(from + k * step);
    // Ends exactly on the given angle, whatever rounding the steps gathered.
    point(to);
    glEnd();
}

void CDsp::Line(const CV3& a, const CV3& b, int markerSize, int onTop)
{
    glBegin(GL_LINES);
    Vertex(a, onTop);
    Vertex(b, onTop);
    glEnd();
    if (markerSize) {
        // Markers wait until after glEnd because matrix calls are not allowed inside a glBegin
        // block. The green set here stays current after the return.
        glColor3d(0, 1, 0);
        Marker(a, markerSize, onTop);
        Marker(b, markerSize, onTop);
    }
}

void CDsp::Marker(const CV3& p, int size, int onTop)
{
    // Saving all attributes lets the marker switch off lighting and textures without disturbing
    // the caller's drawing.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_1D);
    Translate(p, onTop);
    // Scaling after the translation in code means it acts first on the shape, so the marker grows
    // about its own centre and p stays put.
    ScaleToPixels(p, size);
    glCallList(s_marker);
    glPopMatrix();
    glPopAttrib();
}

void CDsp::Face(const CV3& a, const CV3& b, int markerSize, int onTop)
{
    glBegin(GL_LINE_LOOP);
    if (onTop) {
        Vertex(a.x, a.y, kOnTopZ);
        Vertex(b.x, b.y, kOnTopZ);
        Vertex(b.x, b.y, kOnTopZ);
        Vertex(a.x, a.y, kOnTopZ);
    } else {
        // Points a and b are opposite corners of an upright rectangle: (0, 0, 0) and (10, 0, 5)
        // give (0, 0, 0), (10, 0, 0), (10, 0, 5) and (0, 0, 5).
        Vertex(a.x, a.y, a.z);
        Vertex(b.x, b.y, a.z);
        Vertex(b.x, b.y, b.z);
        Vertex(a.x, a.y, b.z);
    }
    glEnd();
    if (markerSize) {
        glColor3d(0, 1, 0);
        const CV3 corners[] = {a, CV3(b.x, b.y, a.z), b, CV3(a.x, a.y, b.z)};
        for (const CV3& c : corners)
            Marker(c, markerSize, onTop);
    }
}

void CDsp::ScaleToPixels(const CV3& p, int n)
{
    if (m_viewKind == VIEW_PERSPECTIVE) {
        const double d = (p - m_origin).Length();
        if (d != 0) {
            // In perspective m_scaleX is an angle in degrees per pixel, so the size is the chord
            // of 2n + 1 pixels at distance d. With n = 4, a scale of 0.05 and d = 1000, the angle
            // is 0.45 degrees and s about 7.85. At distance 0 no scale is applied, since a zero
            // scale would make the matrix singular.
            const double s = 2 * d * std::sin((2 * n + 1) * m_scaleX * ML::pi / 180 / 2);
            glScaled(s, s, s);
        }
        return;
    }
    // Here the scales are model units per pixel: n = 4 with a scale of 0.5 makes the unit marker 4
    // units wide, or 8 pixels.
    glScaled(2 * n * m_scaleX, 2 * n * m_scaleY, 2 * n * m_scaleZ);
}

// ---- projection ----

namespace {

// The transforms in effect: model-view, projection and viewport.
struct Transforms {
    GLdouble model[16], proj[16];
    GLint view[4];
    // Reads the current context, so build one only after the viewing volume and eye are set.
    Transforms()
    {
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, view);
    }
};

} // namespace

// Returns window coordinates with y counted from the bottom edge; V2Pt turns them into client
// coordinates.
CV3 CDsp::Project(const CV3& v)
{
    const Transforms t;
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(v.x - m_origin.x, v.y - m_origin.y, v.z, t.model, t.proj, t.view, &wx, &wy, &wz);
    return CV3(wx, wy, wz);
}

CV3 CDsp::UnProject(const CV3& w)
{
    const Transforms t;
    GLdouble x = 0, y = 0, z = 0;
    gluUnProject(w.x, w.y, w.z, t.model, t.proj, t.view, &x, &y, &z);
    return CV3(x + m_origin.x, y + m_origin.y, z);
}

CV3 CDsp::Pt2V(const CPoint& pt)
{
    const CV3 none(ORU_NO_DATA, ORU_NO_DATA, ORU_NO_DATA);
    GetClientRect(&m_client);
    const int w = m_client.Width(), h = m_client.Height();
    if (pt.x < 0 || pt.y < 0 || pt.x >= w || pt.y >= h || !RenderOffscreen(w, h))
        return none;
    // GL counts rows from the bottom: in a client area 600 high, y = 0 becomes row 599.
    const int row = m_client.bottom - pt.y - 1;
    GLfloat depth = 1.0f;
    glReadPixels(pt.x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    CV3 v = none;
    // A depth of 1 is the far plane, meaning nothing was drawn at this pixel, and the result stays
    // ORU_NO_DATA.
    if (depth < 1.0f) {
        const CV3 p = UnProject(CV3(pt.x, row, depth));
        // A plan view also treats a point at or below z = -999 as no hit.
        if (m_viewKind != VIEW_PLAN || p.z > -999)
            v = p;
    }
    // Must follow UnProject, which still needs the context and its matrices.
    FinishOffscreen();
    return v;
}

CPoint CDsp::V2Pt(const CV3& v)
{
    const CV3 w = Project(v);
    // Adding 0.5 before floor rounds to the nearest pixel for negative values too. The row flip
    // mirrors the one in Pt2V.
    return CPoint(int(std::floor(w.x + 0.5)), m_client.bottom - int(std::floor(w.y + 0.5)) - 1);
}

int CDsp::WithinXPixels2D(const CV3& v, int n)
{
    // Compares in model units: n = 5 at 0.2 units per pixel allows less than 1 unit from m_pos.
    return n * m_scaleX > std::fabs(v.x - m_pos.x);
}

int CDsp::WithinYPixels2D(const CV3& v, int n)
{
    return n * m_scaleY > std::fabs(v.y - m_pos.y);
}

int CDsp::WithinPixels2D(const CV3& v, int n)
{
    return WithinXPixels2D(v, n) && WithinYPixels2D(v, n);
}

int CDsp::WithinPixelsOf2DLine(const CV3& a, const CV3& b, int n)
{
    const CV3 d = b - a;
    const double len = d.Length();
    const CV3 u = len != 0 ? d / len : d;
    // Distance along the line to the foot of the perpendicular from m_pos. For a line from (0, 0)
    // to (10, 0) and m_pos (4, 1), t is 4 and the foot (4, 0) is tested. Positions beyond either
    // end are rejected, and a line of zero length tests its single point.
    const double t = u.x * (m_pos.x - a.x) + u.y * (m_pos.y - a.y);
    if (t < 0 || t > len)
        return 0;
    return WithinPixels2D(CV3(a.x + u.x * t, a.y + u.y * t, a.z), n);
}

// ---- synchronisation ----

uint32_t CDsp::PosFlags()
{
    // Without a position no flag is set, so nothing is synchronised and the per-action checks
    // allow the user everything.
    return (m_mdlPos && s_grpLink.mdlPosFlags) ? s_grpLink.mdlPosFlags(m_mdlPos) : 0;
}

int CDsp::SyncPan()
{
    return m_mdlPos && (PosFlags() & SYNC_PAN);
}
int CDsp::SyncAlign()
{
    return m_mdlPos && (PosFlags() & SYNC_ALIGN);
}
int CDsp::SyncZoom()
{
    return m_mdlPos && (PosFlags() & SYNC_ZOOM);
}

int CDsp::AllowUser()
{
    return !m_mdlPos || (PosFlags() & (ALLOW_PAN | ALLOW_ALIGN | ALLOW_ZOOM));
}

// The user may change what a position synchronises only where the position explicitly allows it.
int CDsp::AllowUserFor(uint32_t sync, uint32_t allow)
{
    const uint32_t f = PosFlags();
    // SYNC_PAN alone forbids panning; with ALLOW_PAN as well, or with neither flag, panning is
    // allowed.
    return !((f & sync) && !(f & allow));
}

int CDsp::AllowUserPan()
{
    return AllowUserFor(SYNC_PAN, ALLOW_PAN);
}
int CDsp::AllowUserAlign()
{
    return AllowUserFor(SYNC_ALIGN, ALLOW_ALIGN);
}
int CDsp::AllowUserZoom()
{
    return AllowUserFor(SYNC_ZOOM, ALLOW_ZOOM);
}

// ---- screenshots ----

void CDsp::Capture()
{
    // Index 7 of a display named "Plan" gives "Plan_0007.jpg". No separator is added, so
    // Oru::imgDir has to end with one. Settings stores the index, so numbering carries on from the
    // saved value.
    const std::string path = Oru::Format("%s%s_%04d.jpg", Oru::imgDir.c_str(), m_name.c_str(), m_imgInd);
    ++m_imgInd;
    Oru::CreateDirPath(path);
    ExportDsp(path);
}

void CDsp::CaptureTo()
{
    std::string path = m_imgName.empty() ? std::string("*.bmp") : m_imgName;
    const std::vector<Gui::FileFilter> filters = {
        {"Bitmap Files (*.bmp)", "*.bmp"}, {"JPEG Files (*.jpg)", "*.jpg"}, {"All Files", "*.*"}};
    if (!Gui::SaveFileDialog("Select image file to save data to", path, filters, true, this))
        return;
    // Remembered only once the dialog is accepted, and offered as the suggestion next time.
    m_imgName = path;
    ExportDsp(path);
}

void CDsp::ExportDsp(const std::string& path)
{
    GetClientRect(&m_client);
    const int w = m_client.Width(), h = m_client.Height();
    if (!RenderOffscreen(w, h))
        return;
    // The pixels are read before FinishOffscreen, which binds the window's framebuffer again.
    const std::vector<uint8_t> px = DspGL::ReadBottomUp(w, h);
    FinishOffscreen();
    Oru::WriteImg(path, w, h, px.data());
}

void CDsp::ExportImage(const std::string& path, int width, int height)
{
    // Rounds odd sizes down to even: 801 becomes 800, and 1 becomes 0, which the check below
    // refuses.
    width &= ~1;
    height &= ~1;
    CImage img;
    // RenderOffscreen comes last, so whenever this test fails there is no offscreen frame left to
    // finish.
    if (width <= 0 || height <= 0 || !img.Create(width, height, 32) || !RenderOffscreen(width, height)) {
        Oru::Alarm(OruAlarm::kDspImage, 1, "Unable to generate image %s of size %d x %d", path.c_str(), width, height);
        return;
    }
    DspGL::ReadToImage(width, height, img);
    FinishOffscreen();
    if (!img.Save(path))
        Oru::Alarm(OruAlarm::kDspSave, 1, "Unable to save image to %s", path.c_str());
}
