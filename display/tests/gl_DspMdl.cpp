// The perspective view under Xvfb: created by class name, measuring over a drawn model and empty background, centring, menu, wheel, shared position, units, settings and odd settings.
#include "core/tests/GLFixture.h"
#include "core/tests/MenuRows.h"

#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EMenu.h"
#include "core/controls/EWnd.h"
#include "core/display/DspGrp.h"
#include "core/display/Mdl.h"
#include "core/display/MdlPos.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "display/DspMdl.h"
#include "display/MdlGeom.h"
#include "display/tests/ViewSettings.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Synth = Gui::Synth;
using TestGL::Pump;
using TestGui::ClickRow;
using TestGui::MenuLabels;

constexpr int kSize = 300;
const CPoint kCentre(kSize / 2, kSize / 2);
// Far up in the view the line of sight passes beyond the floor.
const CPoint kEmpty(5, 5);

// A red floor at z 0 round the default look-at point (0, 5, 0), 40 m square.
struct Floor : CMdl {
    void DrawModel(CDsp& d) override
    {
        glColor3d(1, 0, 0);
        glBegin(GL_QUADS);
        d.Vertex(-20, -15, 0);
        d.Vertex(20, -15, 0);
        d.Vertex(20, 25, 0);
        d.Vertex(-20, 25, 0);
        glEnd();
    }
    void MouseEvent(CDsp&) override {}
};

// A perspective view made as the product's builder makes it, by class name, opened 300 pixels square
// and drawn once.
std::unique_ptr<CDspMdl> OpenView()
{
    std::unique_ptr<CDspMdl> d(dynamic_cast<CDspMdl*>(CRuntimeClass::CreateObject("CDspMdl")));
    if (!d)
        return d;
    d->m_name = "Perspective";
    d->SetupCtrls();
    d->CreateEx(0, CDsp::s_dspClass.c_str(), "Perspective", WS_OVERLAPPED | WS_VISIBLE,
                CRect(40, 40, 40 + kSize, 40 + kSize), nullptr, 0);
    Pump();
    // Drawn once here, whatever the window system's paint timing: the eye is placed at a drawing.
    CImage shot;
    Gui::RenderWindow(d.get(), shot);
    return d;
}

bool Finite(const CV3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

COLORREF PixelAt(CDspMdl& d, CPoint p)
{
    CImage shot;
    if (!Gui::RenderWindow(&d, shot))
        return 0xFFFFFFFF;
    return shot.GetPixel(p.x, p.y);
}

CPoint Projected(CDspMdl& d, const CV3& v)
{
    CPoint p(-1, -1);
    if (d.BeginView()) {
        p = d.V2Pt(v);
        d.EndView();
    }
    return p;
}

bool ReadoutShown(CDspMdl& d)
{
    return d.m_readout->GetSafeHwnd() && d.m_readout->IsWindowVisible();
}

// Removes the shared positions a test made, after the displays that follow them have gone.
struct Positions {
    ~Positions() { CMdlPos::s_mdlPos.RemoveAll(); }
    CMdlPos* Add(const std::string& name, double zoom, const CV3& centre)
    {
        auto* p = new CMdlPos;
        p->m_name = name;
        p->m_zoom = zoom;
        p->SetOrg(centre);
        return p;
    }
};

// The open menu holds the mouse; a click on one of its rows.
CEMenu* OpenMenu()
{
    return dynamic_cast<CEMenu*>(CWnd::GetCapture());
}

TEST(DspMdl, MadeByClassNameWithItsDefaults)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    auto d = OpenView();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m_viewKind, CDsp::VIEW_PERSPECTIVE);
    EXPECT_EQ(d->m_state, CDsp::ST_ROTATE_TILT);
    EXPECT_EQ(d->m_defState, CDsp::ST_ROTATE_TILT);
    EXPECT_EQ(d->m_aoi.width, 100);
    EXPECT_EQ(d->m_aoi.height, 100);
    EXPECT_EQ(d->m_topic, "screens");
    EXPECT_EQ(d->m_readout->m_rect, CRect(50, 5, 250, 5 + 14 + 44));
    EXPECT_FALSE(ReadoutShown(*d));
    // The eye follows the look-at point, tilt and range at the first drawing.
    EXPECT_NEAR(d->m_origin.x, 70.7107, 1e-3);
    EXPECT_NEAR(d->m_origin.y, 5, 1e-9);
    EXPECT_NEAR(d->m_origin.z, 70.7107, 1e-3);
    EXPECT_EQ(PixelAt(*d, kCentre) & 0xFFFFFF, 0u) << "nothing drawn yet";
}

TEST(DspMdl, MeasuresOnlyFromADrawnPoint)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Floor floor;
    auto d = OpenView();
    ASSERT_TRUE(d);
    ASSERT_TRUE(TestGL::IsRed(PixelAt(*d, kCentre)));
    d->m_state = CDsp::ST_MEASURE_START;

    // Over empty background nothing starts.
    Synth::Click(d.get(), kEmpty);
    EXPECT_EQ(d->m_state, CDsp::ST_MEASURE_START);
    EXPECT_EQ(d->m_measuring, 0);
    EXPECT_FALSE(ReadoutShown(*d));

    // Over the floor the ruler starts at the point drawn there, the look-at point in the middle.
    Synth::ButtonDown(d.get(), kCentre);
    EXPECT_EQ(d->m_state, CDsp::ST_MEASURE);
    EXPECT_EQ(d->m_measuring, 1);
    EXPECT_TRUE(ReadoutShown(*d));
    EXPECT_NEAR(d->m_startRuler.x, 0, 0.5);
    EXPECT_NEAR(d->m_startRuler.y, 5, 0.5);
    EXPECT_NEAR(d->m_startRuler.z, 0, 0.5);

    Synth::MouseMove(d.get(), kCentre + CPoint(60, 0));
    EXPECT_GT(d->m_endRuler.y, d->m_startRuler.y + 5) << "right of the middle is towards +y, seen from +x";
    EXPECT_EQ(MdlGeom::ReadoutLines(d->m_startRuler, d->m_endRuler)[0].rfind("Rng: ", 0), 0u);
    // Off the floor the end has no point and the read-out says so.
    Synth::MouseMove(d.get(), kEmpty);
    EXPECT_EQ(MdlGeom::ReadoutLines(d->m_startRuler, d->m_endRuler)[0], "No intersect at cursor");

    Synth::ButtonUp(d.get(), kEmpty);
    EXPECT_EQ(d->m_state, CDsp::ST_MEASURE_START);
    EXPECT_EQ(d->m_measuring, 0);
    EXPECT_FALSE(ReadoutShown(*d));
}

TEST(DspMdl, PersistentRulerDrawsBlueEndsOverTheModels)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Floor floor;
    auto d = OpenView();
    ASSERT_TRUE(d);
    d->m_startRuler = CV3(0, -5, 1);
    d->m_endRuler = CV3(0, 15, 1);
    const CPoint end = Projected(*d, d->m_endRuler);
    EXPECT_TRUE(TestGL::IsRed(PixelAt(*d, end))) << "the floor, while the ruler is off";
    d->m_pstRuler = 1;
    d->UpdateRuler();
    EXPECT_TRUE(ReadoutShown(*d));
    EXPECT_TRUE(TestGL::IsBlue(PixelAt(*d, end)));
    EXPECT_TRUE(TestGL::IsBlue(PixelAt(*d, Projected(*d, d->m_startRuler))));
}

TEST(DspMdl, DoubleClickOrACentringClickOnAModelCentresTheViewThere)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Floor floor;
    auto d = OpenView();
    ASSERT_TRUE(d);
    const CPoint at = kCentre + CPoint(50, 40);
    const CV3 target = d->Pt2V(at);
    ASSERT_NE(target.z, ORU_NO_DATA);
    Synth::DoubleClick(d.get(), at);
    EXPECT_NEAR((d->m_lookAt - target).Length(), 0, 1e-6);
    // The eye moved with it: the point now lies in the middle of the view.
    const CV3 middle = d->Pt2V(kCentre);
    EXPECT_NEAR((middle - target).Length(), 0, 0.5);

    // Over empty background the look-at point stays.
    Synth::DoubleClick(d.get(), kEmpty);
    EXPECT_NEAR((d->m_lookAt - target).Length(), 0, 1e-6);

    // In the centring state one click does it.
    d->m_state = CDsp::ST_CENTRE;
    const CV3 next = d->Pt2V(kCentre - CPoint(40, 30));
    ASSERT_NE(next.z, ORU_NO_DATA);
    Synth::Click(d.get(), kCentre - CPoint(40, 30));
    EXPECT_NEAR((d->m_lookAt - next).Length(), 0, 1e-6);
    Synth::Click(d.get(), kEmpty);
    EXPECT_NEAR((d->m_lookAt - next).Length(), 0, 1e-6);
}

TEST(DspMdl, DragRotatesAndTiltsUpToTheStop)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    auto d = OpenView();
    ASSERT_TRUE(d);
    Synth::ButtonDown(d.get(), kCentre);
    Synth::MouseMove(d.get(), kCentre + CPoint(-75, 0));
    EXPECT_NEAR(d->m_rotation, ML::pi / 4, 1e-9);
    Synth::MouseMove(d.get(), kCentre + CPoint(-75, 290));
    EXPECT_NEAR(d->m_tilt, MdlGeom::kTiltLimit, 1e-12);
    Synth::ButtonUp(d.get(), kCentre + CPoint(-75, 290));
    EXPECT_TRUE(Finite(d->m_origin));
    EXPECT_NEAR(d->m_origin.z, 100 * std::sin(MdlGeom::kTiltLimit), 1e-6);
    // A later move without the button turns nothing.
    Synth::MouseMove(d.get(), kCentre);
    EXPECT_NEAR(d->m_rotation, ML::pi / 4, 1e-9);
}

TEST(DspMdl, WheelZoomsButNeverCloserThanOneMetre)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    auto d = OpenView();
    ASSERT_TRUE(d);
    Synth::Wheel(d.get(), kCentre, -120);
    EXPECT_NEAR(d->m_rng, 125, 1e-9);
    Synth::Wheel(d.get(), kCentre, 120);
    EXPECT_NEAR(d->m_rng, 100, 1e-9);
    for (int i = 0; i < 40; ++i)
        Synth::Wheel(d.get(), kCentre, 1200);
    EXPECT_EQ(d->m_rng, 1);
    EXPECT_NEAR((d->m_origin - d->m_lookAt).Length(), 1, 1e-9);
}

TEST(DspMdl, ContextMenuOffersTheViewStates)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Positions positions;
    auto d = OpenView();
    ASSERT_TRUE(d);
    Synth::Click(d.get(), kCentre, Synth::Right);
    CEMenu* m = OpenMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MenuLabels(m), (std::vector<std::string>{"Rotate & Tilt", "Select", "Centre", "Measure"}));
    ClickRow(m, 3);
    EXPECT_EQ(d->m_state, CDsp::ST_MEASURE_START);

    // Following a position that keeps the pan to itself, the view cannot be centred by the user.
    CMdlPos* pos = positions.Add("Pan Only", 10, CV3());
    pos->UnsetFlag(CMdlPos::USER_PAN);
    d->SetOption("MdlPos", "Pan Only");
    Synth::Click(d.get(), kCentre, Synth::Right);
    m = OpenMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MenuLabels(m), (std::vector<std::string>{"Rotate & Tilt", "Select", "Measure"}));
    ClickRow(m, 1);
    EXPECT_EQ(d->m_state, CDsp::ST_SELECT);

    // Selecting, the mouse is the models': their entries lead, set off from the view's states.
    Floor floor;
    floor.m_name = "Floor";
    Synth::Click(d.get(), kCentre, Synth::Right);
    m = OpenMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MenuLabels(m),
              (std::vector<std::string>{"Display", "", "Floor", "", "Rotate & Tilt", "Select", "Measure"}));
    ClickRow(m, 4);
    EXPECT_EQ(d->m_state, CDsp::ST_ROTATE_TILT);
}

TEST(DspMdl, FollowsTheSharedPositionsCentreAndZoom)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Positions positions;
    CMdlPos* pos = positions.Add("Sync All", 10, CV3(3, 4, 0));
    auto d = OpenView();
    ASSERT_TRUE(d);
    d->SetOption("MdlPos", "Sync All");
    d->ResolveEye(0);
    EXPECT_EQ(d->m_lookAt, CV3(3, 4, 0));
    EXPECT_NEAR(d->m_rng, 8.56, 1e-9);
    EXPECT_NEAR((d->m_origin - d->m_lookAt).Length(), 8.56, 1e-9);

    // Taking the view cuts to 5 cm and may come closer than 1 m; resolving keeps at least 1 m.
    pos->m_zoom = 1;
    d->OnMdlPos(CMdlPos::MSG_TAKE_VIEW, nullptr);
    EXPECT_NEAR(d->m_rng, 0.85, 1e-9);
    d->OnMdlPos(CMdlPos::MSG_CHANGED, nullptr);
    EXPECT_NEAR(d->m_rng, 0.85, 1e-9) << "only the hand-over is taken";
    d->ResolveEye(0);
    EXPECT_EQ(d->m_rng, 1);

    // A zoom of nothing never puts the eye on the look-at point.
    pos->m_zoom = 0;
    d->OnMdlPos(CMdlPos::MSG_TAKE_VIEW, nullptr);
    EXPECT_EQ(d->m_rng, 1);
    pos->m_zoom = std::nan("");
    d->ResolveEye(0);
    EXPECT_EQ(d->m_rng, 1);
    EXPECT_TRUE(Finite(d->m_origin));
}

TEST(DspMdl, UnitsRelabelRangeAndArea)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    auto d = OpenView();
    ASSERT_TRUE(d);
    const int saved = EUnits::system;
    EXPECT_EQ(d->m_rangeLabel, "Range (m)");
    EUnits::system = 1;
    COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
    EXPECT_EQ(d->m_rangeLabel, "Range (ft)");
    EXPECT_EQ(d->m_areaLabel, "Area (" + EUnits::Get(EUnits::AREA) + ")");
    EUnits::system = saved;
    COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
    EXPECT_EQ(d->m_rangeLabel, "Range (m)");
}

// What each property control shows, in order.
std::vector<std::string> Shown(const CCtrlCat& cat)
{
    std::vector<std::string> texts;
    for (CECtrl* c : cat.ctrls)
        texts.push_back(c->m_ctlType == ECT_TEXT ? c->m_text : c->GetText());
    return texts;
}

CECtrl* BoundTo(const CCtrlCat& cat, const void* value)
{
    for (CECtrl* c : cat.ctrls)
        if (c->m_pVal == value)
            return c;
    return nullptr;
}

TEST(DspMdl, PropertyRowsShowTheViewAndActOnIt)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    const int saved = EUnits::system;
    EUnits::system = 0;
    auto d = OpenView();
    ASSERT_TRUE(d);
    EXPECT_EQ(Shown(*d->m_props),
              (std::vector<std::string>{"Look At X", "0", "Look At Y", "5", "Look At Z", "0", "Rotate (\u00B0)", "0",
                                        "Tilt (\u00B0)", "45", "Range (m)", "100",
                                        "Area (" + EUnits::Get(EUnits::AREA) + ")", "1.000", "Draw Ruler", "0"}));
    // A new area side resizes the area of interest about the look-at point.
    d->m_area = 20;
    ASSERT_NE(BoundTo(*d->m_props, &d->m_area), nullptr);
    BoundTo(*d->m_props, &d->m_area)->Execute();
    EXPECT_EQ(d->m_aoi.width, 20);
    EXPECT_EQ(d->m_aoi.height, 20);
    // The ruler check box shows the read-out; a typed rotation moves the eye.
    d->m_pstRuler = 1;
    BoundTo(*d->m_props, &d->m_pstRuler)->Execute();
    EXPECT_TRUE(ReadoutShown(*d));
    d->m_rotation = ML::pi / 2;
    BoundTo(*d->m_props, &d->m_rotation)->Execute();
    EXPECT_NEAR(d->m_origin.x, 0, 1e-9);
    EXPECT_NEAR(d->m_origin.y, 5 + 100 * std::cos(ML::pi / 4), 1e-9);
    EUnits::system = saved;
}

using ViewSettings::OwnKeys;
using ViewSettings::Reloaded;

TEST(DspMdl, SettingsRoundTripInKeyOrderAndShowTheRuler)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    CESet out(1);
    CESetObj* stored = out.AddCol("C")->AddObj("O", "T");
    {
        CDspMdl d;
        d.m_lookAt = CV3(1, 2, 3);
        d.m_rotation = 0.25;
        d.m_tilt = -0.5;
        d.m_rng = 42.5;
        d.m_fov = 50;
        d.m_area = 7;
        d.m_gridSpace = 2.5;
        d.m_startRuler = CV3(4, 5, 6);
        d.Settings(*stored);
    }
    EXPECT_EQ(OwnKeys(*stored),
              (std::vector<std::string>{"LookAt", "HeadUp", "StartRuler", "EndRuler", "Rotation", "Tilt", "Rng",
                                        "DeltaRot", "Spin", "FOV", "DrawEnv", "DrawSurface", "DepthCue", "Grid",
                                        "GridSpace", "PstRuler", "Area"}));

    auto d = OpenView();
    ASSERT_TRUE(d);
    Reloaded in(*stored, {{"PstRuler", "1"}});
    d->Settings(*in.obj);
    EXPECT_EQ(d->m_lookAt, CV3(1, 2, 3));
    EXPECT_EQ(d->m_rotation, 0.25);
    EXPECT_EQ(d->m_tilt, -0.5);
    EXPECT_EQ(d->m_rng, 42.5);
    EXPECT_EQ(d->m_fov, 50);
    EXPECT_EQ(d->m_area, 7);
    EXPECT_EQ(d->m_gridSpace, 2.5);
    EXPECT_EQ(d->m_startRuler, CV3(4, 5, 6));
    EXPECT_TRUE(ReadoutShown(*d));

    Reloaded off(*stored, {{"PstRuler", "0"}});
    d->Settings(*off.obj);
    EXPECT_FALSE(ReadoutShown(*d));
}

TEST(DspMdl, OddFieldOfViewAndAZeroSizeWindowDrawWithoutNaN)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    Floor floor;
    CESet out(1);
    CESetObj* stored = out.AddCol("C")->AddObj("O", "T");
    CDspMdl().Settings(*stored);
    auto d = OpenView();
    ASSERT_TRUE(d);
    for (const char* fov : {"0", "180", "-35", "nan"}) {
        Reloaded in(*stored, {{"FOV", fov}});
        d->Settings(*in.obj);
        EXPECT_EQ(d->m_fov, 35) << fov;
        EXPECT_TRUE(TestGL::IsRed(PixelAt(*d, kCentre))) << fov;
    }

    const double scale = d->m_scaleX;
    ASSERT_TRUE(std::isfinite(scale));
    d->MoveWindow(CRect(40, 40, 40, 40));
    Pump();
    d->RedrawWindow();
    Synth::MouseMove(d.get(), CPoint(0, 0));
    Synth::Wheel(d.get(), CPoint(0, 0), 120);
    EXPECT_EQ(d->m_scaleX, scale);
    EXPECT_TRUE(Finite(d->m_origin));
    EXPECT_TRUE(std::isfinite(d->m_aspect) && d->m_aspect > 0);
    d->MoveWindow(CRect(40, 40, 40 + kSize, 40 + kSize));
    Pump();
    EXPECT_TRUE(TestGL::IsRed(PixelAt(*d, kCentre)));
}

} // namespace
