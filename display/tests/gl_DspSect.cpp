// The section view under Xvfb: defining and dragging the section on a plan display, its face and grid on a perspective one, its own grid, view mouse, settings and odd values.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include "core/controls/EWnd.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "display/DspArcRt.h"
#include "display/DspSect.h"
#include "display/tests/ViewSettings.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A plan display: a 20 m square looking down on the origin over 160 pixels; every pixel is a world
// point on z = 0, the same one the depth pick unprojects to.
struct PlanDsp : TestDsp {
    explicit PlanDsp(const std::string& name) : TestDsp(name)
    {
        m_viewKind = VIEW_PLAN;
        m_depth = 100;
    }
    double Scale() const { return 2 * m_half / kSize; }
    void RenderScene() override
    {
        m_scaleX = m_scaleY = m_scaleZ = Scale();
        if (s_pDspGrp)
            s_pDspGrp->DrawMdlsOnDsp(*this);
    }
    void GetMouseValues(CPoint p, CV3& a, CV3& b) override
    {
        a = b = CV3(p.x * Scale() - m_half, m_half - (p.y + 1) * Scale(), 0);
    }
    CV3 World(CPoint p)
    {
        CV3 a, b;
        GetMouseValues(p, a, b);
        return a;
    }
    static constexpr int kSize = 160;
};

// A perspective display looking at the default section (the line from (0, 0) to (0, 10)) from 20 m
// along +x: 12.8 pixels a metre there, the line across pixels 16 to 144.
struct PerspDsp : TestDsp {
    explicit PerspDsp(const std::string& name) : TestDsp(name)
    {
        m_viewKind = VIEW_PERSPECTIVE;
        m_origin = CV3(20, 5, 0);
    }
    void SetViewingVolume() override
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(35, 1, 1, 200);
        glMatrixMode(GL_MODELVIEW);
    }
    void SetEye() override
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, m_origin.z, -20, 0, 0, 0, 0, 1);
    }
    void RenderScene() override
    {
        m_scaleX = m_scaleY = 35.0 / 160;
        if (s_pDspGrp)
            s_pDspGrp->DrawMdlsOnDsp(*this);
    }
};

struct SectWnd : CDspSect {
    SectWnd() { COruWnd::m_name = "Section"; }
    void Open(int w, int h)
    {
        CreateEx(0, s_dspClass.c_str(), "Section", WS_OVERLAPPED | WS_VISIBLE, CRect(250, 40, 250 + w, 40 + h), nullptr,
                 0);
        TestGL::Pump();
    }
};

bool IsGreen(COLORREF c)
{
    return (c & 0xFF) < 80 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 80;
}
bool IsGrid(COLORREF c)
{
    return TestGL::IsBlue(c);
}
bool IsLabel(COLORREF c)
{
    return TestGL::IsRed(c);
}

// Grid lines in blue and labels in red, so probes tell them apart; the colours come back afterwards.
struct ProbeColours {
    uint32_t grid = CDsp::s_grdCol, font = CDsp::s_fontCol;
    ProbeColours()
    {
        CDsp::s_grdCol = 0xFF0000;
        CDsp::s_fontCol = 0x0000FF;
    }
    ~ProbeColours()
    {
        CDsp::s_grdCol = grid;
        CDsp::s_fontCol = font;
    }
};

// The display's picture as it would paint now, read back from a file of its own.
std::unique_ptr<CImage> Picture(CDsp& d, const TestGL::TempImages& tmp, const std::string& name)
{
    auto img = std::make_unique<CImage>();
    const std::string path = tmp.root + "/" + name + ".png";
    d.ExportDsp(path);
    EXPECT_TRUE(img->Load(path)) << name;
    return img;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that the probe accepts.
int Count(const CImage& img, int x0, int y0, int x1, int y1, const std::function<bool(COLORREF)>& probe)
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, img.GetHeight()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.GetWidth()); ++x)
            n += probe(img.GetPixel(x, y)) ? 1 : 0;
    return n;
}

// Rows (or columns) that are mostly grid colour: the full-length grid lines.
int FullLines(const CImage& img, bool rows)
{
    const int outer = rows ? img.GetHeight() : img.GetWidth(), inner = rows ? img.GetWidth() : img.GetHeight();
    int lines = 0;
    for (int i = 0; i < outer; ++i) {
        int n = 0;
        for (int j = 0; j < inner; ++j)
            n += IsGrid(rows ? img.GetPixel(j, i) : img.GetPixel(i, j)) ? 1 : 0;
        lines += n > inner * 8 / 10 ? 1 : 0;
    }
    return lines;
}

bool Finite(const CV3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void ExpectNear(const CV3& a, const CV3& b, double eps, const char* what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
}

TEST(DspSect, CreatableByNameAndNamesItsModel)
{
    SKIP_WITHOUT_GL();
    for (const char* name : {"CDspSect", "CDspArc", "CDspRt"}) {
        const CRuntimeClass* rc = CRuntimeClass::FromName(name);
        ASSERT_NE(rc, nullptr) << name;
        std::unique_ptr<CObject> obj(rc->CreateObject());
        EXPECT_NE(dynamic_cast<CDsp*>(obj.get()), nullptr) << name;
    }
    CDspSect s;
    s.ParseOptions("Name = Cut A");
    EXPECT_EQ(s.COruWnd::m_name, "Cut A");
    EXPECT_EQ(s.CMdl::m_name, "Cut A");
    EXPECT_EQ(s.m_viewKind, CDsp::VIEW_SECTION);
    EXPECT_EQ(s.m_centreText, 0);
}

TEST(DspSect, SharedPositionAndEqualRanges)
{
    SKIP_WITHOUT_GL();
    auto* pos = new CMdlPos;
    pos->m_name = "Sect Sync";
    pos->SetOrg(CV3(5, 6, 2));
    pos->m_zoom = 10;
    pos->m_align = ML::pi;
    CDspSect s;
    s.ParseOptions("MdlPos = Sect Sync");
    s.ResolveEye(0);
    // A synchronised pan puts the zero point there and the depth range 1 m about it.
    EXPECT_EQ(s.m_zero, CV3(5, 6, 2));
    EXPECT_EQ(s.m_zTop, 3);
    EXPECT_EQ(s.m_zBottom, 1);
    // A synchronised zoom of 10 shows the track from -3 to 3.
    EXPECT_DOUBLE_EQ(s.m_qLeft, -3);
    EXPECT_DOUBLE_EQ(s.m_qRight, 3);
    EXPECT_DOUBLE_EQ(s.m_angle, ML::pi / 2);
    ExpectNear(s.m_left, CV3(5, 3, 0), 1e-9, "left anchor");
    ExpectNear(s.m_origin, CV3(5, 6, 0), 1e-9, "display origin");
    // Handing the view back to the position and reading it again changes nothing.
    s.m_qLeft += 1;
    s.m_qRight += 1;
    s.Update();
    s.ResolveEye(0);
    EXPECT_DOUBLE_EQ(s.m_qLeft, -3);
    EXPECT_DOUBLE_EQ(s.m_qRight, 3);
    EXPECT_DOUBLE_EQ(s.m_angle, ML::pi / 2);
    ExpectNear(s.m_zero, CV3(5, 7, 0), 1e-9, "zero point moved with the view");

    CDspSect eq;
    eq.m_qLeft = eq.m_qRight = 4;
    eq.m_zTop = eq.m_zBottom = 3;
    eq.ResolveEye(0);
    EXPECT_EQ(eq.m_qLeft, -6);
    EXPECT_EQ(eq.m_qRight, 14);
    EXPECT_EQ(eq.m_zTop, 10);
    EXPECT_EQ(eq.m_zBottom, -10);
}

TEST(DspSect, AspectModesOnATwoToOneWindow)
{
    SKIP_WITHOUT_GL();
    SectWnd s;
    s.SetupCtrls();
    s.Open(320, 160);
    EXPECT_DOUBLE_EQ(s.m_aspect, 2);
    // The property rows: aspect, zero point, anchors, track, depth and the three check boxes.
    ASSERT_NE(s.m_props, nullptr);
    EXPECT_GE(s.m_props->ctrls.size(), 30u);
    struct Case {
        int mode;
        double qLeft, qRight, zTop, zBottom;
    } const cases[] = {{0, 0, 10, 5, -5}, {1, 0, 10, 2.5, -2.5}, {2, -5, 15, 5, -5}};
    for (const Case& c : cases) {
        s.m_aspectMode = c.mode;
        s.m_qLeft = 0, s.m_qRight = 10, s.m_zTop = 5, s.m_zBottom = -5;
        ASSERT_TRUE(s.BeginView());
        s.EndView();
        EXPECT_DOUBLE_EQ(s.m_qLeft, c.qLeft) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(s.m_qRight, c.qRight) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(s.m_zTop, c.zTop) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(s.m_zBottom, c.zBottom) << "mode " << c.mode;
    }
}

TEST(DspSect, DefinedByAPressAndDraggedOnAPlanDisplay)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    PlanDsp plan("Plan");
    plan.Open(40, PlanDsp::kSize);
    SectWnd sect;
    sect.SetSection();
    const CPoint press(60, 100), to(120, 40);
    const CV3 m = plan.World(press);
    Gui::Synth::ButtonDown(&plan, press);
    TestGL::Pump();
    // A press in edit state 4 defines a 0.01 m section towards +x and +y.
    ExpectNear(sect.m_zero, m, 1e-9, "zero point");
    ExpectNear(sect.m_left, m, 1e-9, "left anchor");
    ExpectNear(sect.m_right, m + CV3(0.01, 0.01, 0), 1e-9, "right anchor");
    EXPECT_EQ(sect.m_qLeft, 0);
    EXPECT_EQ(sect.m_qRight, 0.01);
    EXPECT_EQ(sect.m_edit, CDspSect::EDIT_RIGHT);
    // The right end follows the drag; the plan display belongs to the section meanwhile.
    Gui::Synth::MouseMove(&plan, to);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_MOVE_POINT);
    EXPECT_EQ(plan.m_stateOwner, static_cast<CMdl*>(&sect));
    ExpectNear(sect.m_left, m, 1e-9, "left anchor stays");
    ExpectNear(sect.m_right, plan.World(to), plan.Scale(), "right anchor under the mouse");
    Gui::Synth::ButtonUp(&plan, to);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_SELECT) << "the release returns the display's state";
    EXPECT_EQ(plan.m_stateOwner, nullptr);

    // Dragging the left anchor keeps the right one fixed (state 19).
    const CV3 right = sect.m_right;
    const CPoint leftPx(60, 100), leftTo(30, 130);
    Gui::Synth::ButtonDown(&plan, leftPx);
    TestGL::Pump();
    EXPECT_EQ(sect.m_edit, CDspSect::EDIT_LEFT);
    Gui::Synth::MouseMove(&plan, leftTo);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_MOVE_POINT);
    ExpectNear(sect.m_left, plan.World(leftTo), plan.Scale(), "left anchor under the mouse");
    ExpectNear(sect.m_right, right, 1e-9, "right anchor fixed");
    Gui::Synth::ButtonUp(&plan, leftTo);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_SELECT);

    // Dragging the line moves both ends by the drag (state 20).
    const CV3 l0 = sect.m_left, r0 = sect.m_right;
    const CV3 mid = (l0 + r0) / 2;
    const CPoint onLine(int(std::lround((mid.x + 10) / plan.Scale())),
                        int(std::lround((10 - mid.y) / plan.Scale())) - 1);
    Gui::Synth::ButtonDown(&plan, onLine);
    TestGL::Pump();
    ASSERT_EQ(sect.m_edit, CDspSect::EDIT_LINE);
    const CV3 grabbed = plan.World(onLine);
    const CPoint moved(onLine.x + 16, onLine.y + 8);
    Gui::Synth::MouseMove(&plan, moved);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_MOVE_OBJECT);
    const CV3 shift = plan.World(moved) - grabbed;
    ExpectNear(sect.m_left, l0 + shift, 2 * plan.Scale(), "left end moved by the drag");
    ExpectNear(sect.m_right, r0 + shift, 2 * plan.Scale(), "right end moved by the drag");
    Gui::Synth::ButtonUp(&plan, moved);
    TestGL::Pump();
    EXPECT_EQ(plan.m_state, CDsp::ST_SELECT);
}

TEST(DspSect, ADragOntoTheFixedEndLeavesTheSection)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    PlanDsp plan("Plan");
    plan.Open(40, PlanDsp::kSize);
    SectWnd sect;
    sect.ResolveEye(0);
    // The default section runs from (0, 0) up to (0, 10): pixels (80, 79) and (80, -1).
    const CV3 zero = sect.m_zero;
    const double angle = sect.m_angle, qRight = sect.m_qRight;
    const CPoint right(80, 0), left(80, 79);
    ExpectNear(plan.World(left), sect.m_left, plan.Scale(), "left end pixel");
    Gui::Synth::ButtonDown(&plan, right);
    TestGL::Pump();
    ASSERT_EQ(sect.m_edit, CDspSect::EDIT_RIGHT);
    sect.m_edit = CDspSect::EDIT_RIGHT;
    // Exactly onto the left end: the pick there is the end itself.
    plan.m_pos = sect.m_left;
    plan.m_event = CDspMInf::EV_DRAG;
    sect.MouseEvent(plan);
    EXPECT_EQ(sect.m_zero, zero);
    EXPECT_EQ(sect.m_angle, angle);
    EXPECT_EQ(sect.m_qRight, qRight);
    EXPECT_TRUE(Finite(sect.m_left) && Finite(sect.m_right));
    Gui::Synth::ButtonUp(&plan, right);
    TestGL::Pump();
}

TEST(DspSect, LineWithGreenEndsOnPlanAndFaceWithGridInPerspective)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    ProbeColours colours;
    CDspGrp grp;
    PlanDsp plan("Plan");
    plan.Open(40, PlanDsp::kSize);
    PerspDsp persp("Persp");
    persp.Open(420, 160);
    // The shared cursor stays out of the pictures.
    CDsp::s_pCurDsp = nullptr;
    CDsp::s_cursor = CV3(1000, 1000, 1000);
    SectWnd sect;
    // The view's own scales size its labels on the other displays: 1/16 m a pixel, labels near 1 m.
    sect.Open(160, 80);
    sect.m_grid = 0;
    const auto self = Picture(sect, tmp, "self");
    EXPECT_EQ(Count(*self, 0, 0, 160, 80, IsGreen), 0) << "the view does not draw its own line as a model";

    // On the plan: green markers at both ends, nothing of the grid.
    const auto topPic = Picture(plan, tmp, "plan");
    const CImage& top = *topPic;
    EXPECT_GT(Count(top, 74, 73, 87, 86, IsGreen), 0) << "marker at the left end (0, 0)";
    EXPECT_GT(Count(top, 74, 0, 87, 6, IsGreen), 0) << "marker at the right end (0, 10)";
    EXPECT_EQ(Count(top, 0, 0, 160, 160, IsGrid), 0);
    EXPECT_EQ(Count(top, 60, 10, 68, 70, TestGL::IsLit), 0) << "no slab outline without the volume flag";
    // With the volume flag the slab's sides run 2 m (16 pixels) either side of the line.
    sect.m_volume = 1;
    sect.m_tolerance = 2;
    const auto slab = Picture(plan, tmp, "slab");
    EXPECT_GT(Count(*slab, 60, 10, 68, 70, TestGL::IsLit), 20) << "the slab's left side";
    EXPECT_GT(Count(*slab, 92, 10, 100, 70, TestGL::IsLit), 20) << "the slab's right side";
    sect.m_volume = 0;
    sect.m_tolerance = 10;

    // In perspective: the face (10 m by 5 m, pixels 16 to 144 across and 48 to 112 down) with green
    // corners and its grid over it.
    sect.m_grid = 3;
    const auto sidePic = Picture(persp, tmp, "persp");
    const CImage& side = *sidePic;
    EXPECT_GT(Count(side, 10, 42, 22, 54, IsGreen), 0) << "corner marker";
    EXPECT_GT(Count(side, 138, 106, 150, 118, IsGreen), 0) << "corner marker";
    EXPECT_GT(Count(side, 20, 52, 140, 108, IsGrid), 100) << "grid lines over the face";
    EXPECT_EQ(Count(side, 0, 0, 160, 40, IsGrid), 0) << "nothing of the grid off the face";
    // Without grid bits the face keeps its depth labels along its left edge, and no lines.
    sect.m_grid = 0;
    const auto bare = Picture(persp, tmp, "persp0");
    EXPECT_GT(Count(*bare, 19, 51, 45, 109, IsLabel), 0) << "depth labels";
    EXPECT_EQ(Count(*bare, 19, 51, 141, 109, IsGrid), 0) << "no grid lines";
}

TEST(DspSect, GridBitsOnTheView)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    ProbeColours colours;
    SectWnd sect;
    sect.Open(320, 160);
    sect.m_qStep = 2;
    sect.m_zStep = 1;
    struct Case {
        int bits;
        bool trackLines, depthLines, trackLabels;
    } const cases[] = {{3, true, true, true}, {2, true, false, true}, {1, false, true, false}};
    for (const Case& c : cases) {
        sect.m_grid = c.bits;
        const auto pic = Picture(sect, tmp, "grid" + std::to_string(c.bits));
        const CImage& img = *pic;
        EXPECT_EQ(FullLines(img, false) > 0, c.trackLines) << "bits " << c.bits;
        EXPECT_EQ(FullLines(img, true) > 0, c.depthLines) << "bits " << c.bits;
        // Depth labels stand at the left edge whatever the bits; track labels along the bottom.
        EXPECT_GT(Count(img, 0, 10, 40, 150, IsLabel), 0) << "bits " << c.bits;
        EXPECT_EQ(Count(img, 100, 130, 300, 160, IsLabel) > 0, c.trackLabels) << "bits " << c.bits;
    }
}

TEST(DspSect, ViewMouseCentresPansAndMeasures)
{
    SKIP_WITHOUT_GL();
    SectWnd sect;
    sect.m_aspectMode = CDspSect::ASPECT_NONE;
    sect.Open(200, 100);
    // Centre (state 3) on the press: q 7.5 and z 0 at three quarters across and half way down.
    sect.m_state = CDsp::ST_CENTRE;
    Gui::Synth::Click(&sect, CPoint(150, 50));
    TestGL::Pump();
    EXPECT_NEAR((sect.m_qLeft + sect.m_qRight) / 2, 7.5, 1e-9);
    EXPECT_NEAR((sect.m_zTop + sect.m_zBottom) / 2, 0, 1e-9);
    EXPECT_NEAR(sect.m_qRight - sect.m_qLeft, 10, 1e-9);
    // Pan (state 6): dragging 20 pixels right moves the track back by 1 m.
    sect.ResolveEye(0);
    const double q0 = sect.m_qLeft;
    sect.m_state = CDsp::ST_PAN;
    Gui::Synth::ButtonDown(&sect, CPoint(100, 50));
    Gui::Synth::MouseMove(&sect, CPoint(120, 50));
    Gui::Synth::ButtonUp(&sect, CPoint(120, 50));
    TestGL::Pump();
    EXPECT_NEAR(sect.m_qLeft, q0 - 1, 1e-9);
    // Measure (state 14): the press starts the ruler and shows the read-out; the release stops it.
    sect.m_state = CDsp::ST_MEASURE_START;
    Gui::Synth::ButtonDown(&sect, CPoint(50, 20));
    TestGL::Pump();
    EXPECT_EQ(sect.m_state, CDsp::ST_MEASURE);
    EXPECT_EQ(sect.m_measuring, 1);
    EXPECT_TRUE(sect.m_rulerWnd->m_flags & ECF_SHOWN);
    Gui::Synth::MouseMove(&sect, CPoint(50, 80));
    TestGL::Pump();
    EXPECT_NEAR(sect.m_endRuler.x, sect.m_startRuler.x, 1e-9);
    EXPECT_LT(sect.m_endRuler.z, sect.m_startRuler.z) << "a vertical ruler downwards";
    Gui::Synth::ButtonUp(&sect, CPoint(50, 80));
    TestGL::Pump();
    EXPECT_EQ(sect.m_state, CDsp::ST_MEASURE_START);
    EXPECT_EQ(sect.m_measuring, 0);
    EXPECT_FALSE(sect.m_rulerWnd->m_flags & ECF_SHOWN);
}

TEST(DspSect, SettingsRoundTripInKeyOrder)
{
    SKIP_WITHOUT_GL();
    CDspSect a;
    a.m_zero = CV3(1, 2, 3);
    a.m_qLeft = -4, a.m_qRight = 6, a.m_qStep = 0.5;
    a.m_zTop = 2, a.m_zBottom = -8, a.m_zStep = 2;
    a.m_tolerance = 3, a.m_aspectMode = 2, a.m_grid = 2, a.m_volume = 1, a.m_angle = 0.25;
    a.m_pstRuler = 1, a.m_showLegend = 0, a.m_centreText = 1;
    a.m_startRuler = CV3(1, 1, 1), a.m_endRuler = CV3(2, 2, 2);
    CESet out;
    CESetObj* obj = out.AddCol("C")->AddObj("Section", "CDspSect");
    a.Settings(*obj);
    // The base display's keys come first.
    EXPECT_EQ(ViewSettings::OwnKeys(*obj),
              (std::vector<std::string>{"Zero", "Left", "Right", "StartRuler", "EndRuler", "ZTop", "ZBottom", "ZStep",
                                        "QLeft", "QRight", "QStep", "Tolerance", "Aspect", "Grid", "Volume", "Angle",
                                        "PstRuler", "ShowLegend", "CentreText"}));

    const ViewSettings::Reloaded back(*obj);
    SectWnd b;
    b.Settings(*back.obj);
    EXPECT_EQ(b.m_zero, a.m_zero);
    EXPECT_EQ(b.m_qLeft, -4);
    EXPECT_EQ(b.m_qRight, 6);
    EXPECT_EQ(b.m_qStep, 0.5);
    EXPECT_EQ(b.m_zTop, 2);
    EXPECT_EQ(b.m_zBottom, -8);
    EXPECT_EQ(b.m_zStep, 2);
    EXPECT_EQ(b.m_tolerance, 3);
    EXPECT_EQ(b.m_aspectMode, 2);
    EXPECT_EQ(b.m_grid, 2);
    EXPECT_EQ(b.m_volume, 1);
    EXPECT_EQ(b.m_angle, 0.25);
    EXPECT_EQ(b.m_showLegend, 0);
    EXPECT_EQ(b.m_centreText, 1);
    EXPECT_EQ(b.m_endRuler, CV3(2, 2, 2));
    // "PstRuler" shows the read-out once loaded.
    b.Open(320, 160);
    EXPECT_TRUE(b.m_rulerWnd->m_flags & ECF_SHOWN);
    EXPECT_TRUE(b.m_rulerWnd->IsWindowVisible());
}

TEST(DspSect, OddValuesDrawWithoutNaN)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    CDspGrp grp;
    PerspDsp persp("Persp");
    persp.Open(420, 160);
    SectWnd sect;
    sect.Open(320, 160);
    struct Case {
        const char* name;
        double qStep, zStep;
    } const cases[] = {{"step 0", 0, 0}, {"step 1e-9", 1e-9, 1e-9}, {"negative", -1, -2}, {"normal", 1, 1}};
    for (const Case& c : cases) {
        sect.m_qStep = c.qStep;
        sect.m_zStep = c.zStep;
        sect.m_grid = 3;
        // Both pictures come back within a frame: no loop runs on a step of nothing.
        Picture(sect, tmp, "odd");
        Picture(persp, tmp, "oddp");
        EXPECT_TRUE(Finite(sect.m_left) && Finite(sect.m_right) && Finite(sect.m_origin)) << c.name;
        EXPECT_TRUE(std::isfinite(sect.m_scaleX) && std::isfinite(sect.m_scaleZ)) << c.name;
    }
    // A minimised window keeps its scales and maps the mouse to the left and top edges.
    const double scale = sect.m_scaleX;
    sect.MoveWindow(CRect(250, 40, 250, 40));
    TestGL::Pump();
    CV3 world, section;
    sect.GetMouseValues(CPoint(10, 10), world, section);
    EXPECT_TRUE(Finite(world) && Finite(section));
    ASSERT_TRUE(sect.BeginView());
    sect.RenderScene();
    sect.EndView();
    EXPECT_EQ(sect.m_scaleX, scale);
    EXPECT_TRUE(Finite(sect.m_left));
}

} // namespace
