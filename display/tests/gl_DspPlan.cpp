// The plan view under Xvfb: its fan, grid labels, zooms, ruler, wheel, menu, settings and a window without area.
#include "core/tests/GLFixture.h"

#include "core/base/Oru.h"
#include "core/controls/EMenu.h"
#include "core/controls/EWnd.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "display/DspPlan.h"
#include "display/PlanGeom.h"
#include "display/tests/ViewSettings.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Synth = Gui::Synth;

// At the default width of 100 m, 400 pixels across make 0.25 m a pixel, and 300 pixels down cover
// 75 m. The metre values expected below follow from these two sizes.
constexpr int kW = 400, kH = 300;
const CRect kClient(0, 0, kW, kH);

// Colours as the view draws them: the fan's dark cyan, the labels' green.
bool IsRingColour(COLORREF c)
{
    // A COLORREF keeps red in its lowest byte, then green, then blue. The bands leave room for
    // shades that differ a little from the pure pen colour.
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r < 30 && g > 60 && g < 110 && b > 60 && b < 110;
}
bool IsLabelColour(COLORREF c)
{
    return (c & 0xFF) < 60 && ((c >> 8) & 0xFF) > 120 && ((c >> 16) & 0xFF) < 60;
}

using Probe = std::function<bool(COLORREF)>;

// Searches a square of side 2 * radius + 1 round the rounded point, so radius 2 looks at up to 25
// pixels. The point is in window pixels, not metres, and its z is ignored. Pixels outside the
// image are skipped, so a point off the edge gives false rather than a bad read.
bool Near(const CImage& img, const CV3& at, const Probe& is, int radius)
{
    const int cx = int(std::lround(at.x)), cy = int(std::lround(at.y));
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && is(img.GetPixel(x, y)))
                return true;
    return false;
}

// The right and bottom edges are excluded, as usual for a CRect. Unlike Near, this does not clip
// to the image, so the area has to lie inside it.
int Count(const CImage& img, const CRect& area, const Probe& is)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += is(img.GetPixel(x, y)) ? 1 : 0;
    return n;
}

// A plan view that can be photographed. The tests write its fields directly, open it, send it
// mouse input and then compare either the fields or the pixels of a shot.
struct PlanView : CDspPlan {
    TestGL::TempImages tmp;
    int shots = 0;
    PlanView() { m_name = "Plan"; }
    void Open(int w = kW, int h = kH)
    {
        CreateEx(0, s_dspClass.c_str(), m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE, CRect(40, 40, 40 + w, 40 + h),
                 nullptr, 0);
        TestGL::Pump();
    }
    // The view as the window draws it, read back from a file of its own.
    void Shot(CImage& img)
    {
        // The counter goes up before the name is built, so a second shot in the same test gets a
        // new file and cannot be confused with the first.
        const std::string path = tmp.root + "/shot" + std::to_string(++shots) + ".png";
        ExportDsp(path);
        EXPECT_TRUE(img.Load(path));
    }
    int CountShot(const Probe& is, const CRect& area = kClient)
    {
        CImage img;
        Shot(img);
        return Count(img, area, is);
    }
    // PixelOf and WorldAt convert with kClient rather than the window's real size. They are right
    // for a view opened at the default 400 by 300 and read the view's present origin, width and
    // angle at each call.
    CV3 PixelOf(const CV3& world) const { return PlanGeom::WindowOf(world, kClient, View()); }
    CV3 WorldAt(CPoint p) const { return PlanGeom::WindowToWorld(p, kClient, View()); }
};

// A display finds its position by name through SetOption("MdlPos", name), so the tests use a
// different name for each position they make.
CMdlPos* NewPos(const std::string& name, uint32_t flags)
{
    auto* p = new CMdlPos;
    p->m_name = name;
    p->m_flags = flags;
    return p;
}

// No window is opened here, so the values checked are those the constructor leaves. The unique_ptr
// owns the object; d is the same object seen as a plan view.
TEST(DspPlan, IsMadeByItsClassNameWithItsDefaults)
{
    SKIP_WITHOUT_GL();
    std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject("CDspPlan"));
    auto* d = dynamic_cast<CDspPlan*>(obj.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_viewKind, CDsp::VIEW_PLAN);
    EXPECT_EQ(d->m_nearFld, 98);
    EXPECT_EQ(d->m_farFld, 1250);
    EXPECT_EQ(d->m_state, CDsp::ST_SELECT);
    EXPECT_EQ(d->m_width, 100);
    EXPECT_EQ(d->m_gridSpace, 2);
    EXPECT_EQ(d->m_topic, "screens");
    EXPECT_EQ(CDspPlan::s_minWidth, 4.0);
    EXPECT_EQ(CDspPlan::s_maxWidth, 120.0);
}

TEST(DspPlan, RingsCentreOnTheWorldOriginNotTheView)
{
    SKIP_WITHOUT_GL();
    EUnits::system = 0;
    PlanView d;
    // With the view's centre well away from (0, 0), rings drawn round the wrong point land on
    // clearly different pixels.
    d.m_origin = CV3(20, 30, 0);
    d.m_grid = 0;
    d.Open();
    CImage img;
    d.Shot(img);
    // The radii come from PlanGeom for the same view and aspect, so the test does not depend on a
    // fixed ring spacing. Two rings are required because the loop below indexes both.
    const PlanGeom::Fan fan = PlanGeom::Radials(PlanGeom::AreaOfInterest(d.View(), double(kW) / kH));
    ASSERT_GE(fan.rings.size(), 2u);
    // Between the bearing lines of -30° and -15°, on the first two rings round (0, 0).
    const double b = -22 * M_PI / 180;
    for (size_t i = 0; i < 2; ++i) {
        // A bearing runs from +y towards +x, hence sine for x and cosine for y. A ring of 10 m
        // would be probed at about (-3.7, 9.3). The probe at the true place allows 2 pixels for
        // rounding, the one round the view's centre 1.
        const double r = fan.rings[i].radius;
        const CV3 onRing(r * std::sin(b), r * std::cos(b), 0);
        EXPECT_TRUE(Near(img, d.PixelOf(onRing), IsRingColour, 2)) << r;
        EXPECT_FALSE(Near(img, d.PixelOf(onRing + d.m_origin), IsRingColour, 1)) << "round the view's centre, " << r;
    }
}

TEST(DspPlan, NoRingsWhenTheViewEndsAtOrBelowTheWorldOrigin)
{
    SKIP_WITHOUT_GL();
    // The upper bound is originY plus half the 75 m height. At -37.5 the top edge lies exactly on
    // y = 0, which pins the boundary itself to the side without rings.
    struct Case {
        double originY;
        bool rings;
    } const cases[] = {{0, true}, {-37.5, false}, {-100, false}}; // the upper bound 37.5, 0 and -62.5
    PlanView d;
    d.m_grid = 0;
    d.Open();
    for (const Case& c : cases) {
        d.m_origin = CV3(0, c.originY, 0);
        const int n = d.CountShot(IsRingColour);
        EXPECT_EQ(n > 0, c.rings) << c.originY << ": " << n;
    }
}

TEST(DspPlan, TurnedGridsAreLabelledAtBothEnds)
{
    SKIP_WITHOUT_GL();
    // Strips along each edge, clear of the corners where the other edges' labels reach.
    const CRect top(60, 0, kW, 12), bottom(60, kH - 12, kW, kH);
    const CRect left(0, 0, 12, kH - 60), right(kW - 12, 0, kW, kH - 60);
    struct Case {
        double degrees;
        // Unturned, the labels stand at the bottom and left only. At -90 the lines are parallel to
        // the window's edges again, yet labels are still expected on all four sides: what counts
        // is that the grid is turned, not that its lines are oblique.
        bool top, bottom, left, right;
    } const cases[] = {{0, false, true, true, false}, {30, true, true, true, true}, {-90, true, true, true, true}};
    PlanView d;
    d.m_dwRads = 0;
    d.m_gridSpace = 10;
    d.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        d.SetAngle(c.degrees);
        CImage img;
        d.Shot(img);
        EXPECT_EQ(Count(img, top, IsLabelColour) > 0, c.top);
        EXPECT_EQ(Count(img, bottom, IsLabelColour) > 0, c.bottom);
        EXPECT_EQ(Count(img, left, IsLabelColour) > 0, c.left);
        EXPECT_EQ(Count(img, right, IsLabelColour) > 0, c.right);
    }
}

TEST(DspPlan, StepsThatCannotEndDrawNoGridAndTheFrameEnds)
{
    SKIP_WITHOUT_GL();
    PlanView d;
    d.m_dwRads = 0;
    d.Open();
    // Adding 0 or -2 never reaches the far edge, and 1e-9 m across 100 m would be 1e11 lines. Each
    // step is tried unturned and turned, as the two are labelled differently.
    for (double step : {0.0, -2.0, 1e-9}) {
        for (double degrees : {0.0, 30.0}) {
            d.m_gridSpace = step;
            d.SetAngle(degrees);
            EXPECT_EQ(d.CountShot(IsLabelColour), 0) << step << " at " << degrees;
        }
    }
    // A usable step, at the 30 degrees left by the loop, must bring labels back. Without this
    // check a view that had stopped drawing altogether would pass the zero counts above.
    d.m_gridSpace = 10;
    EXPECT_GT(d.CountShot(IsLabelColour), 0);
}

TEST(DspPlan, ZoomToAreaTakesTheDraggedHeightAndWarnsBelowOneMetre)
{
    SKIP_WITHOUT_GL();
    // Collects the reports raised during the test, so that the alarm can be checked by its number
    // and text.
    TestGL::ReportTap tap;
    PlanView d;
    d.Open();
    // 0.25 m a pixel: 2 pixels tall is 0.5 m.
    d.m_state = CDsp::ST_ZOOM_RECT_START;
    Synth::ButtonDown(&d, CPoint(100, 100));
    EXPECT_EQ(d.m_state, CDsp::ST_ZOOM_RECT);
    EXPECT_EQ(d.m_zoomBox, 1);
    Synth::MouseMove(&d, CPoint(150, 102));
    Synth::ButtonUp(&d, CPoint(150, 102));
    TestGL::Pump();
    EXPECT_TRUE(tap.Has(Oru::ReportKind::Alarm, 80, "Cannot zoom in to less than 1m"));
    // The drag was 50 pixels wide but just 2 tall; the height decides, and 0.5 m is raised to 1 m.
    // The state falls back to ZOOM_RECT_START, so the next drag can start without setting it
    // again.
    EXPECT_EQ(d.m_width, 1);
    EXPECT_EQ(d.m_state, CDsp::ST_ZOOM_RECT_START);
    EXPECT_EQ(d.m_zoomBox, 0);

    // 120 pixels tall and 20 wide: 30 m by 5 m, about its midpoint.
    tap.Clear();
    // The first zoom left 1 m across and a moved centre. Both are put back so that a pixel is 0.25
    // m again and the centre is (0, 0).
    d.m_width = 100;
    d.m_origin = CV3();
    Synth::ButtonDown(&d, CPoint(200, 40));
    Synth::MouseMove(&d, CPoint(220, 160));
    Synth::ButtonUp(&d, CPoint(220, 160));
    TestGL::Pump();
    EXPECT_TRUE(tap.Alarms(80).empty());
    // The 120 pixel height gives 30 m although the box is 5 m wide. Its midpoint (210, 100) is 10
    // pixels right of and 50 above the window's centre (200, 150), which gives (2.5, 12.5).
    EXPECT_NEAR(d.m_width, 30, 1e-9);
    EXPECT_NEAR(d.m_origin.x, 2.5, 1e-9);
    EXPECT_NEAR(d.m_origin.y, 12.5, 1e-9);
}

TEST(DspPlan, PanFollowsTheDragAndTheDraggedZoomPassesTheWheelsTop)
{
    SKIP_WITHOUT_GL();
    PlanView d;
    d.Open();
    d.m_state = CDsp::ST_PAN;
    Synth::ButtonDown(&d, CPoint(200, 150));
    // Two moves in one drag: the result must match the whole way from the press, not the last step
    // alone.
    Synth::MouseMove(&d, CPoint(240, 150));
    Synth::MouseMove(&d, CPoint(280, 190));
    Synth::ButtonUp(&d, CPoint(280, 190));
    TestGL::Pump();
    // The world point under the press stays under the mouse: 80 pixels right and 40 down is 20 m and 10 m.
    EXPECT_NEAR(d.m_origin.x, -20, 1e-3);
    EXPECT_NEAR(d.m_origin.y, 10, 1e-3);

    // 140 pixels down at 100 m across: out by 2.4, past the wheel's 120 m.
    d.m_state = CDsp::ST_ZOOM;
    Synth::ButtonDown(&d, CPoint(200, 150));
    Synth::MouseMove(&d, CPoint(200, 290));
    Synth::ButtonUp(&d, CPoint(200, 290));
    TestGL::Pump();
    // Panning left the width at 100 m, so 2.4 times that is 240. The 120 m of s_maxWidth does not
    // bound a dragged zoom.
    EXPECT_NEAR(d.m_width, 240, 1e-9);
}

TEST(DspPlan, MeasureStartsAnywhereAndShowsTheRuler)
{
    SKIP_WITHOUT_GL();
    PlanView d;
    // Grid and fan are off, so the press falls on bare background.
    d.m_grid = d.m_dwRads = 0;
    d.Open();
    ASSERT_NE(d.m_rulerWnd, nullptr);
    EXPECT_FALSE(d.m_rulerWnd->IsWindowVisible());
    d.m_state = CDsp::ST_MEASURE_START;
    // Nothing is drawn under the press: the ruler still starts there.
    Synth::ButtonDown(&d, CPoint(30, 270));
    EXPECT_EQ(d.m_state, CDsp::ST_MEASURE);
    EXPECT_EQ(d.m_measuring, 1);
    EXPECT_TRUE(d.m_rulerWnd->IsWindowVisible());
    Synth::MouseMove(&d, CPoint(130, 270));
    Synth::ButtonUp(&d, CPoint(130, 270));
    TestGL::Pump();
    EXPECT_EQ(d.m_state, CDsp::ST_MEASURE_START);
    EXPECT_EQ(d.m_measuring, 0);
    EXPECT_FALSE(d.m_rulerWnd->IsWindowVisible());
    // 100 pixels to the right along one row are 25 m in x and nothing in y.
    const CV3 d0 = d.m_endRuler - d.m_startRuler;
    EXPECT_NEAR(d0.x, 25, 1e-9);
    EXPECT_NEAR(d0.y, 0, 1e-9);
    // Exact equality holds because measuring changes neither the centre nor the width, so the same
    // pixel still converts to the same world point.
    EXPECT_EQ(d.m_startRuler, d.WorldAt(CPoint(30, 270)));

    // Kept on screen, it draws its blue end markers where it was measured.
    d.m_pstRuler = 1;
    // The flag was written directly, so UpdateRuler is called to bring the read-out into line with
    // it.
    d.UpdateRuler();
    EXPECT_TRUE(d.m_rulerWnd->IsWindowVisible());
    CImage img;
    d.Shot(img);
    EXPECT_TRUE(Near(img, CV3(30, 270, 0), TestGL::IsBlue, 2));
    EXPECT_TRUE(Near(img, CV3(130, 270, 0), TestGL::IsBlue, 2));
}

TEST(DspPlan, TheWheelKeepsThePointUnderTheMouseWithinItsLimits)
{
    SKIP_WITHOUT_GL();
    PlanView d;
    // A distant centre, a turned view and a mouse position away from the middle together expose a
    // wrong rotation or lost precision that a view at (0, 0) would hide.
    d.m_origin = CV3(1500.25, -20, 0);
    d.SetAngle(30);
    d.Open();
    const CPoint at(330, 60);
    const CV3 before = d.WorldAt(at);
    Synth::Wheel(&d, at, 120);
    TestGL::Pump();
    // One notch in divides the width by 1.25, from 100 to 80 m. The world point taken before the
    // notch must then project to within a pixel of the mouse.
    EXPECT_NEAR(d.m_width, 80, 1e-9);
    const CV3 p = d.PixelOf(before);
    EXPECT_LT(std::hypot(p.x - at.x, p.y - at.y), 1.0);

    for (int i = 0; i < 20; ++i)
        Synth::Wheel(&d, at, -120);
    TestGL::Pump();
    // The repeated notches would run far past both ends, so the widths stop exactly at s_maxWidth
    // and s_minWidth.
    EXPECT_EQ(d.m_width, 120);
    for (int i = 0; i < 40; ++i)
        Synth::Wheel(&d, CPoint(10, 290), 240);
    TestGL::Pump();
    EXPECT_EQ(d.m_width, 4);
}

TEST(DspPlan, TheMenuOffersWhatTheSharedPositionAllows)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    // In a view state (panning) the mouse is the view's and the group's entries stay out; selecting, they lead.
    struct Case {
        // The USER flags decide the rows: without USER_PAN both Pan and Centre go, without
        // USER_ZOOM both Zoom and Zoom to Area. The third case lacks CTRL_PAN and still offers
        // Pan.
        uint32_t flags;
        int state;
        std::vector<std::string> labels;
    } const cases[] = {
        {0x77, CDsp::ST_PAN, {"Select", "Pan", "Centre", "Zoom", "Zoom to Area", "Measure"}},
        {CMdlPos::CTRL_PAN | CMdlPos::CTRL_ZOOM | CMdlPos::USER_ZOOM,
         CDsp::ST_PAN,
         {"Select", "Zoom", "Zoom to Area", "Measure"}},
        {CMdlPos::CTRL_ZOOM | CMdlPos::USER_PAN, CDsp::ST_PAN, {"Select", "Pan", "Centre", "Measure"}},
        {0x77, CDsp::ST_SELECT, {"Display", "", "Select", "Pan", "Centre", "Zoom", "Zoom to Area", "Measure"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case keeps the view from finding the position, and so the flags, of
        // the case before.
        const std::string name = "PlanMenu" + std::to_string(++n);
        NewPos(name, c.flags);
        PlanView d;
        d.SetOption("MdlPos", name);
        d.m_state = c.state;
        d.Open();
        Synth::Click(&d, CPoint(100, 100), Synth::Right);
        TestGL::Pump(10);
        ASSERT_EQ(CEMenu::s_live, 1);
        // An open menu holds the mouse capture, which is how the test gets hold of it.
        auto* menu = dynamic_cast<CEMenu*>(CWnd::GetCapture());
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> labels;
        for (int i = 0; i < menu->Count(); ++i)
            labels.push_back(menu->Entry(i)->m_label);
        EXPECT_EQ(labels, c.labels) << std::hex << c.flags;
        // The entries are bound to the display's state: "Measure" is its last.
        menu->Entry(menu->Count() - 1)->Clicked();
        EXPECT_EQ(d.m_state, CDsp::ST_MEASURE_START);
        // Clicked changed the state but the menu is still open; a press outside it closes it. That
        // has to happen before the pass ends, because the entries are bound to the state of d,
        // which is destroyed there, and the next pass expects exactly one live menu.
        Synth::ButtonDown(CWnd::GetCapture(), CPoint(-40, -40));
        TestGL::Pump(10);
        EXPECT_EQ(CEMenu::s_live, 0);
    }
}

TEST(DspPlan, SettingsRoundTripInKeyOrderAndTheRulerShowsAfterLoading)
{
    SKIP_WITHOUT_GL();
    CESet out(1);
    CESetObj* stored = out.AddCol("C")->AddObj("Plan", "CDspPlan");
    {
        PlanView d;
        // The values differ from the defaults, such as 42.5 for 100 and 5 for 2, so a key that is
        // not loaded shows up. Origin is missing from the key list below because the base display
        // writes it.
        d.m_origin = CV3(1500, 12.5, 0);
        d.m_width = 42.5;
        d.m_angle = 0.25;
        d.m_gridSpace = 5;
        d.m_grid = 0;
        d.m_dwRads = 0;
        d.m_drawCS = 0;
        d.m_pstRuler = 1;
        d.m_startRuler = CV3(1, 2, 0);
        d.m_endRuler = CV3(3, 4, 0);
        d.Settings(*stored);
    }
    // The base display's keys come first.
    EXPECT_EQ(ViewSettings::OwnKeys(*stored),
              (std::vector<std::string>{"StartRuler", "EndRuler", "Width", "Angle", "GridSpace", "Grid", "DrawCS",
                                        "PstRuler", "DwRads"}));

    const ViewSettings::Reloaded src(*stored);
    PlanView d;
    d.Open();
    // The read-out is hidden before loading and visible after it with no call to UpdateRuler here:
    // Settings itself has to apply the loaded PstRuler.
    EXPECT_FALSE(d.m_rulerWnd->IsWindowVisible());
    d.Settings(*src.obj);
    EXPECT_EQ(d.m_origin, CV3(1500, 12.5, 0));
    EXPECT_EQ(d.m_width, 42.5);
    EXPECT_EQ(d.m_angle, 0.25);
    EXPECT_EQ(d.m_gridSpace, 5);
    EXPECT_EQ(d.m_grid + d.m_dwRads + d.m_drawCS, 0);
    EXPECT_EQ(d.m_startRuler, CV3(1, 2, 0));
    EXPECT_EQ(d.m_endRuler, CV3(3, 4, 0));
    EXPECT_TRUE(d.m_rulerWnd->IsWindowVisible());
}

TEST(DspPlan, LoadedViewGoesToTheSharedPositionAndValuesThatCannotBeDrawnDoNot)
{
    SKIP_WITHOUT_GL();
    CMdlPos* pos = NewPos("PlanLoad", CMdlPos::DEFAULT_FLAGS);
    struct Case {
        // Widths of 0, -3 and nan fall back to the default 100, and the angles nan and inf must
        // end up finite. As the first case leaves the shared zoom at 40, the second also proves
        // that the fallback width reaches the position.
        const char* width;
        const char* angle;
        double expected;
    } const cases[] = {{"40", "0.5", 40}, {"0", "nan", 100}, {"-3", "inf", 100}, {"nan", "0.5", 100}};
    for (const Case& c : cases) {
        PlanView d;
        d.SetOption("MdlPos", "PlanLoad");
        CESet in(0);
        // The object holds three items and no more, so loading also has to cope with absent keys.
        // The view has no window at this point.
        CESetObj* src = in.AddCol("C")->AddObj("Plan", "CDspPlan");
        src->AddTail(new CESetItm("Origin", "5, 6, 0"));
        src->AddTail(new CESetItm("Width", c.width));
        src->AddTail(new CESetItm("Angle", c.angle));
        d.Settings(*src);
        EXPECT_EQ(d.m_width, c.expected) << c.width;
        EXPECT_TRUE(std::isfinite(d.m_angle)) << c.angle;
        EXPECT_EQ(pos->Org(), CV3(5, 6, 0));
        EXPECT_EQ(pos->m_zoom, c.expected) << c.width;
    }
    // A position moved elsewhere takes the display with it at its next frame.
    PlanView d;
    d.SetOption("MdlPos", "PlanLoad");
    d.Open();
    // Now the direction is reversed: the position changes first, and the view takes its centre and
    // width when the shot makes it draw a frame.
    pos->SetFromMdl(nullptr, CV3(-7, 8, 0), 64, 0);
    CImage img;
    d.Shot(img);
    EXPECT_EQ(d.m_origin, CV3(-7, 8, 0));
    EXPECT_EQ(d.m_width, 64);
}

TEST(DspPlan, AWindowWithoutAreaMapsEveryPointToItsCentreAndKeepsItsProjection)
{
    SKIP_WITHOUT_GL();
    PlanView d;
    d.m_origin = CV3(10, 20, 0);
    d.Open();
    const double aspect = d.m_aspect;
    d.MoveWindow(40, 40, 0, 0);
    TestGL::Pump();
    // A size of 0 by 0 has no aspect ratio, so the last valid one must stay.
    EXPECT_EQ(d.m_aspect, aspect);
    d.m_state = CDsp::ST_CENTRE;
    Synth::Click(&d, CPoint(0, 0));
    Synth::Wheel(&d, CPoint(0, 0), -120);
    TestGL::Pump();
    // Each point maps to the centre, so centring on the click and zooming about the mouse both
    // leave the centre where it was, while the wheel still widens the view.
    EXPECT_EQ(d.m_origin, CV3(10, 20, 0));
    EXPECT_TRUE(std::isfinite(d.m_width) && d.m_width > 100);
    CV3 a, b;
    d.GetMouseValues(CPoint(5, 5), a, b);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));

    // Back to its size, it draws again.
    d.MoveWindow(40, 40, kW, kH);
    TestGL::Pump();
    // The rings are a fair sign of drawing here: (0, 0) still lies inside a view centred on (10,
    // 20) at this width.
    EXPECT_GT(d.CountShot(IsRingColour), 0);
}

TEST(DspPlan, PropertyFieldsSetTheViewInItsOwnUnits)
{
    SKIP_WITHOUT_GL();
    CMdlPos* pos = NewPos("PlanProps", CMdlPos::DEFAULT_FLAGS);
    PlanView d;
    d.SetOption("MdlPos", "PlanProps");
    d.Open();
    // Must run before the search below, which goes through the controls in m_props.
    d.SetupCtrls();
    // The field bound to a value, found by its binding.
    auto bound = [&](void* value) -> CECtrl* {
        // The type is checked as well as the binding, so a control of another kind bound to the
        // same value is not taken for the edit field.
        for (CECtrl* c : d.m_props->ctrls)
            if (c->m_pVal == value && c->m_ctlType == ECT_EDIT)
                return c;
        return nullptr;
    };
    // Typed widths have a floor of 1 m, not the wheel's 4 m, and keep three decimals. The angle is
    // typed in degrees and held in radians. The order matters: 33.33339 is the last width typed,
    // and the check after the loop expects it in the shared position.
    struct Case {
        void* value;
        const char* text;
        std::function<void()> check;
    } const cases[] = {
        {&d.m_width, "0.5", [&] { EXPECT_EQ(d.m_width, 1); }},
        {&d.m_width, "33.33339", [&] { EXPECT_DOUBLE_EQ(d.m_width, 33.333); }},
        {&d.m_angle, "90", [&] { EXPECT_NEAR(d.m_angle, M_PI / 2, 1e-12); }},
        {&d.m_origin.x, "-12.5", [&] { EXPECT_EQ(pos->Org().x, -12.5); }},
        {&d.m_gridSpace, "7", [&] { EXPECT_EQ(d.m_gridSpace, 7); }},
    };
    for (const Case& c : cases) {
        CECtrl* field = bound(c.value);
        ASSERT_NE(field, nullptr) << c.text;
        // SetText fills in the characters; Execute then applies them to the bound value and the
        // view, as finishing an entry would.
        field->SetText(c.text);
        field->Execute();
        c.check();
    }
    EXPECT_EQ(pos->m_zoom, 33.333) << "the typed width went to the shared position";
}

} // namespace
