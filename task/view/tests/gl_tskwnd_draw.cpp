// The sonar image window's fans under Xvfb: what a frame shows without a task, without an image and with
// one (pixel probes at world points, never whole frames), detected points that lie outside the bearing
// table, transparency of overlapping fans, the pointer on the distance marker, zoom point and handles, a
// profile whose aperture follows its data, the measuring line's label, and the engine's zones and pipe gate.
#include "core/tests/GLFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/display/ColTbl.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "task/framework/tests/TaskRig.h"
#include "task/framework/tests/TrackingFlag.h"
#include "task/view/TskWnd.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

namespace {

constexpr int kW = 600, kH = 470; // a viewport of 588 x 400 inside the panel margins
constexpr int kCapW = 500, kCapH = 400;

struct Wnd : CTskWnd {
    void Open()
    {
        CreateEx(0, Oru::wndClass.c_str(), "Sonar", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 20 + kW, 20 + kH),
                 nullptr, 0);
        TestGL::Pump();
    }
    using CTskWnd::OnLButtonDown;
    using CTskWnd::OnLButtonUp;
    using CTskWnd::OnRButtonDown;
    using CTskWnd::OnRButtonUp;
    // Renders off-screen at kCapW x kCapH.
    bool Capture(CImage& img)
    {
        InitBuffer(nullptr, kCapW, kCapH);
        Gui::DoneCurrent();
        return img.Create(kCapW, kCapH, 32) && CaptureBuffer(img);
    }
    // The capture pixel of a world point, through the view of the last capture.
    CPoint CapPixel(const CV3& p) const
    {
        return CPoint(int(std::lround((p.x - m_view.x1) / (m_view.x2 - m_view.x1) * kCapW)),
                      int(std::lround((m_view.y2 - p.y) / (m_view.y2 - m_view.y1) * kCapH)));
    }
    // The client pixel of a world point, through the view of the last on-screen frame.
    CPoint ClientPixel(const CV3& p)
    {
        CRect c;
        GetClientRect(&c);
        return TwGeom::WorldToPixel(m_view, c.right, c.bottom, p);
    }
    // A point of slot 0's fan at range r and bearing b (degrees).
    CV3 At(double r, double bDeg, int slot = 0) const
    {
        CV3 p;
        TransformRangeBearingToXY(r, bDeg * ML::d2r, slot, false, p);
        return p;
    }
};

struct Rgb {
    int r, g, b;
};
Rgb Split(COLORREF c)
{
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}
int Brightness(COLORREF c)
{
    const Rgb v = Split(c);
    return v.r + v.g + v.b;
}
bool Near(COLORREF c, Rgb want, int tol)
{
    const Rgb v = Split(c);
    return std::abs(v.r - want.r) <= tol && std::abs(v.g - want.g) <= tol && std::abs(v.b - want.b) <= tol;
}
// Whether some pixel within one of p matches.
template <class F> bool AnyAround(const CImage& img, CPoint p, F match)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x + dx, y = p.y + dy;
            if (x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && match(img.GetPixel(x, y)))
                return true;
        }
    return false;
}

const Rgb kBack{int(Oru::back & 0xFF), int((Oru::back >> 8) & 0xFF), int((Oru::back >> 16) & 0xFF)};

// A task of one slot, 20 m, a 120-degree fan of +-60 degrees, nothing else.
struct TskWndFan : ::testing::Test {
    TaskRig::RecTask task;
    Wnd w;
    OruMode savedMode = Oru::oruMode;
    int savedOnline = Oru::oruOnline;
    void SetUp() override
    {
        if (!TestGL::g_haveDisplay)
            GTEST_SKIP() << "needs OpenGL: run under xvfb-run";
        Oru::oruMode = OruMode::kImaging;
        task.NPings = 1;
        task.m_ping.StartRngM = 0.0f;
        task.m_ping.EndRngM = 20.0f;
        w.Open();
        w.m_task = &task;
    }
    void TearDown() override
    {
        Oru::oruMode = savedMode;
        Oru::oruOnline = savedOnline;
    }
    // An image of 64 beams over +-60 degrees and 200 lines of 0.1 m, every cell 200, drawn through a
    // table that is dark blue everywhere.
    CTgtImg* GiveImage(int slot = 0)
    {
        CTgtImg src;
        const unsigned beams = 64, lines = 200;
        src.Alloc(lines, beams);
        std::fill(src.m_pData, src.m_pData + src.m_nDataSize, uint8_t(200));
        std::vector<double> brg(beams);
        for (unsigned b = 0; b < beams; ++b)
            brg[b] = (60.0 - 120.0 * b / (beams - 1)) * ML::d2r;
        CPing& p = *src.Ping();
        p.SetBearingTable(brg.data(), int(beams));
        p.SosAtXd = 1500.0f;
        p.ModFreq = 7500.0;
        p.BaseMF = 7500.0;
        p.SamplePeriod = 1.0 / 7500.0;
        p.Aperture = 120.0f;
        src.m_nStartRng = 0;
        src.m_nEndRng = lines;
        src.m_nStartBrg = 0;
        src.m_nEndBrg = beams;
        task.m_pings[slot].SetCurrentImg(src);
        CColTbl ct;
        for (unsigned i = 0; i < ct.entries.size(); ++i)
            ct.SetElement(i, 0x800000);
        CTgtImg* img = task.m_pings[slot].m_pCurImg;
        img->CreateImg(ct, 3, 0, 0, 1, false);
        return img;
    }
};

} // namespace

TEST(TskWndGL, WithoutATaskOnlyTheBackgroundIsDrawn)
{
    SKIP_WITHOUT_GL();
    Wnd w;
    w.Open();
    CImage img;
    ASSERT_TRUE(w.Capture(img));
    for (CPoint p : {CPoint(kCapW / 2, kCapH / 2), CPoint(5, 5), CPoint(kCapW - 5, kCapH - 5), CPoint(kCapW / 2, 30)})
        EXPECT_TRUE(Near(img.GetPixel(p.x, p.y), kBack, 2)) << p.x << "," << p.y;
}

TEST_F(TskWndFan, ASlotWithoutAnImageIsABlackFanWithItsGrid)
{
    CImage img;
    ASSERT_TRUE(w.Capture(img));
    // Arcs every 5 m, radials every 30 degrees: 12.5 m at 15 degrees is open fan.
    EXPECT_TRUE(Near(img.GetPixel(w.CapPixel(w.At(12.5, 15)).x, w.CapPixel(w.At(12.5, 15)).y), Rgb{0, 0, 0}, 2));
    // The 30-degree radial in its colour.
    EXPECT_TRUE(AnyAround(img, w.CapPixel(w.At(12.5, 30)), [](COLORREF c) { return Near(c, Rgb{0, 77, 77}, 6); }));
    // An arc is lighter than the fill beside it.
    EXPECT_TRUE(AnyAround(img, w.CapPixel(w.At(10.0, 15)), [](COLORREF c) { return Brightness(c) > 60; }));
    // Beside the fan, the background.
    const CPoint out = w.CapPixel(w.At(10.0, 80));
    EXPECT_TRUE(Near(img.GetPixel(out.x, out.y), kBack, 2));
    EXPECT_FLOAT_EQ(w.GetTransparencyCoefficient(), 0.0f);
}

TEST_F(TskWndFan, TheImageFillsTheFanAndTargetsOutsideTheBearingTableDrawNothing)
{
    CTgtImg* img = GiveImage();
    task.TgtCols0 = 0x00FF00;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    img->Ping()->Bearings()[5] = nan; // a broken entry, as a damaged log file can carry
    struct T {
        int line;
        int beamMilli;
    };
    // Lines of 0.1 m: 100 is 10 m. Beam 32 is near straight ahead; 64 and beyond have no bearing; 5 is NaN.
    for (T t :
         {T{100 * 1000, 32 * 1000}, T{100 * 1000, 64 * 1000}, T{100 * 1000, 900000 * 1000}, T{80 * 1000, 5 * 1000}}) {
        CTgt* tgt = new CTgt;
        tgt->m_nRng = t.line;
        tgt->m_nBrg = t.beamMilli;
        img->m_tgtRec.AddTail(tgt);
    }
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    // The image, dark blue, fills the fan away from grid and targets.
    const CPoint inside = w.CapPixel(w.At(12.5, -15));
    EXPECT_TRUE(Near(pic.GetPixel(inside.x, inside.y), Rgb{0, 0, 128}, 12));
    // The one good target is a green cross at 10 m on beam 32.
    const double b32 = img->Ping()->Bearings()[32] * ML::r2d;
    EXPECT_TRUE(AnyAround(pic, w.CapPixel(w.At(10.0, b32)), [](COLORREF c) { return Near(c, Rgb{0, 255, 0}, 40); }));
    // Nothing green anywhere else on the 10 m arc.
    int green = 0;
    for (int deg = -58; deg <= 58; deg += 2) {
        if (std::fabs(deg - b32) < 4)
            continue;
        const CPoint p = w.CapPixel(w.At(10.0, deg));
        green += Near(pic.GetPixel(p.x, p.y), Rgb{0, 255, 0}, 40);
    }
    EXPECT_EQ(green, 0);
}

// A stale fan (its head no longer heard while live) keeps its grid but draws neither its last picture nor
// its targets, only the fan's cleared face as a slot without an image has it, and says "No Data" where
// its head is; the same fan drawn live shows its target.
TEST_F(TskWndFan, AStaleFanDrawsNeitherItsLastPictureNorItsTargets)
{
    CTgtImg* img = GiveImage();
    task.TgtCols0 = 0x00FF00;
    CTgt* tgt = new CTgt;
    tgt->m_nRng = 100 * 1000;
    tgt->m_nBrg = 32 * 1000;
    img->m_tgtRec.AddTail(tgt);
    const double b32 = img->Ping()->Bearings()[32] * ML::r2d;
    const CPoint inside = w.CapPixel(w.At(12.5, -15));
    auto green = [](COLORREF c) { return Near(c, Rgb{0, 255, 0}, 40); };
    auto banner = [](COLORREF c) { return int(c & 0xFF) > 90 && int((c >> 8) & 0xFF) < 60; };
    COLORREF staleFace = 0;
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale" : "live");
        w.m_stale[0] = stale;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        const COLORREF face = pic.GetPixel(inside.x, inside.y);
        EXPECT_EQ(AnyAround(pic, w.CapPixel(w.At(10.0, b32)), green), !stale);
        EXPECT_EQ(AnyAround(pic, w.CapPixel(w.At(0.0, 0.0)), banner), stale);
        staleFace = face;
    }
    w.m_stale[0] = false;
    // The stale face is the face of a fan with no image at all.
    task.m_pings[0].m_pCurImg = nullptr;
    CImage empty;
    ASSERT_TRUE(w.Capture(empty));
    const COLORREF cleared = empty.GetPixel(inside.x, inside.y);
    EXPECT_TRUE(Near(staleFace, Rgb{int(cleared & 0xFF), int((cleared >> 8) & 0xFF), int((cleared >> 16) & 0xFF)}, 4))
        << std::hex << staleFace << " " << cleared;
    task.m_pings[0].m_pCurImg = img;
}

TEST_F(TskWndFan, OverlappingFansAreDrawnHalfTransparent)
{
    task.NPings = 2;
    GiveImage(0);
    GiveImage(1);
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    // Both slots sit on the origin without nodes: the fans lie on each other.
    EXPECT_FLOAT_EQ(w.GetTransparencyCoefficient(), 0.5f);
    w.m_transparency = -1.0f;
    task.NPings = 1;
    EXPECT_FLOAT_EQ(w.GetTransparencyCoefficient(), 0.0f);
}

TEST_F(TskWndFan, AClickNearTheSetPointGrabsItAndShiftNeverSetsAZoomPoint)
{
    task.m_ping.EndRngM = 50.0f; // grabs reach 1 m
    task.m_distMkrs = 1;
    task.m_mkr1 = CV3(-15.0, 10.0, 0.0);
    task.m_mkrScale = 4.0;
    w.Draw(nullptr);
    const CPoint px = w.ClientPixel(w.At(30.0, 0));
    const CV3 at = w.GetScanPt(px);
    struct Case {
        double dx;
        bool grabs;
    };
    for (Case c : {Case{0.9, true}, Case{1.1, false}}) {
        task.m_mkr2 = CV3(at.x + c.dx, at.y, 0.0);
        w.m_pt1.Zero();
        w.OnLButtonDown(0, px);
        EXPECT_EQ(w.m_grabSetPoint, c.grabs) << c.dx;
        // Without a grab the click starts a measuring line there.
        EXPECT_EQ(w.m_pt1.IsZero(), c.grabs) << c.dx;
        w.OnLButtonUp(0, px);
        EXPECT_FALSE(w.m_grabSetPoint);
    }
    // Dragging the grabbed set point moves it and sends the markers message after the frame.
    task.m_mkr2 = CV3(at.x + 0.5, at.y, 0.0);
    w.OnLButtonDown(0, px);
    ASSERT_TRUE(w.m_grabSetPoint);
    const CPoint to(px.x + 20, px.y);
    Gui::Synth::MouseMove(&w, to);
    EXPECT_NEAR(task.m_mkr2.x, w.GetScanPt(to).x, 1e-9);
    EXPECT_NEAR(task.m_mkrDiff.x, task.m_mkr1.x - task.m_mkr2.x, 1e-9);
    w.OnLButtonUp(0, to);

    w.m_pt1.Zero();
    for (uint32_t flags : {MK_SHIFT, MK_CONTROL, MK_SHIFT | MK_CONTROL}) {
        w.OnLButtonDown(flags, px);
        EXPECT_TRUE(w.m_pt1.IsZero()) << flags;
        EXPECT_FALSE(w.m_measuring) << flags;
        w.OnLButtonUp(flags, px);
    }
}

TEST_F(TskWndFan, AMeasuringDragShorterThanFiveCentimetresLeavesNoSecondPoint)
{
    w.Draw(nullptr);
    const CPoint px = w.ClientPixel(w.At(10.0, 0));
    Gui::Synth::ButtonDown(&w, px);
    ASSERT_FALSE(w.m_pt1.IsZero());
    Gui::Synth::MouseMove(&w, px);
    EXPECT_TRUE(w.m_pt2.IsZero());
    const CPoint far(px.x + 30, px.y);
    Gui::Synth::MouseMove(&w, far);
    EXPECT_FALSE(w.m_pt2.IsZero());
    EXPECT_NEAR(w.m_pt2.x, w.GetScanPt(far).x, 1e-9);
    Gui::Synth::ButtonUp(&w, far);
    EXPECT_FALSE(w.m_measuring);
    // The read-outs follow the pointer over the fan and clear beside it.
    Gui::Synth::MouseMove(&w, w.ClientPixel(w.At(10.0, 20)));
    EXPECT_NEAR(w.m_mouseRng, 10.0, 0.2);
    EXPECT_NEAR(w.m_mouseBrg * ML::r2d, 20.0, 1.5);
    EXPECT_EQ(w.m_mouseSlot, 0);
    Gui::Synth::MouseMove(&w, w.ClientPixel(w.At(10.0, 80)));
    EXPECT_EQ(w.m_mouseSlot, -1);
    EXPECT_EQ(w.m_mouseRng, 0.0);
}

TEST_F(TskWndFan, HandlesReleasedAtOneBearingGiveTheFullFan)
{
    Oru::oruOnline = 1;
    task.m_pings[0].m_apertureAdjust = 1;
    task.m_pings[0].bfStartAng = -30.0f;
    task.m_pings[0].bfEndAng = 40.0f;
    w.Draw(nullptr);
    ASSERT_TRUE(w.m_fans[0].handles);
    // The start handle's box, 24 pixels beyond the outer arc.
    const CTWFan& f = w.m_fans[0];
    CV3 grip;
    w.TransformRangeBearingToXY(f.rngMax + 24.0 * w.m_pixSize, f.hStart, 0, false, grip);
    const CPoint px = w.ClientPixel(grip);
    Gui::Synth::ButtonDown(&w, px);
    ASSERT_TRUE(w.m_fans[0].grabStart);
    // Dragged onto the end handle and let go there.
    w.m_fans[0].hStart = w.m_fans[0].hEnd;
    Gui::Synth::ButtonUp(&w, px);
    EXPECT_FALSE(w.m_fans[0].grabStart);
    EXPECT_FLOAT_EQ(task.m_pings[0].bfStartAng, -60.0f);
    EXPECT_FLOAT_EQ(task.m_pings[0].bfEndAng, 60.0f);
    // Offline, or in a capture, there are no handles to grab.
    Oru::oruOnline = 0;
    w.Draw(nullptr);
    EXPECT_FALSE(w.m_fans[0].handles);
}

namespace {

// A window on the info list counting one message id.
struct InfoTap : COruWnd {
    explicit InfoTap(int id) : want(id) { COruWnd::s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void*) override { count += id == want; }
    int want, count = 0;
};

} // namespace

TEST_F(TskWndFan, DraggingTheMarkerBroadcastsItAfterTheFrameNotDuringIt)
{
    InfoTap tap(ORUMSG_MARKERS);
    task.m_ping.EndRngM = 50.0f;
    task.m_distMkrs = 1;
    task.m_mkrScale = 4.0;
    w.Draw(nullptr);
    const CPoint px = w.ClientPixel(w.At(30.0, 0));
    task.m_mkr1 = w.GetScanPt(px);
    task.m_mkr2 = CV3(-20.0, 5.0, 0.0);
    w.OnLButtonDown(0, px);
    ASSERT_TRUE(w.m_grabMarker);
    // A frame while the marker is held moves it under the pointer again; its message waits.
    w.m_mouse = CPoint(px.x + 15, px.y);
    w.Draw(nullptr);
    EXPECT_NEAR(task.m_mkr1.x, w.GetScanPt(w.m_mouse).x, 1e-9);
    EXPECT_EQ(tap.count, 0);
    TestGL::Pump();
    EXPECT_GE(tap.count, 1);
    w.OnLButtonUp(0, w.m_mouse);
}

TEST_F(TskWndFan, TheZoomKindFollowsTheHeadGenerationChirpAndReplay)
{
    struct Case {
        const char* what;
        int models;
        bool azSupported, chirp, replay, check;
        int zoomOn, azOn;
    };
    const Case cases[] = {
        {"check off", CTask::LUM_MODELS_MK2, true, true, false, false, 0, 0},
        {"first generation: optical", CTask::LUM_MODELS_MK1, true, true, false, true, 1, 0},
        {"second generation with chirp: acoustic", CTask::LUM_MODELS_MK2, true, true, false, true, 0, 1},
        {"second generation without chirp: optical", CTask::LUM_MODELS_MK2, true, false, false, true, 1, 0},
        {"no head supports it: optical", CTask::LUM_MODELS_MK2, false, true, false, true, 1, 0},
        {"replay: the check alone", CTask::LUM_MODELS_MK2, true, true, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        task.LumModels = c.models;
        task.m_ping.LongPulse = c.chirp;
        task.m_replay = c.replay;
        w.m_azSupported = c.azSupported;
        w.m_zoomCheck = c.check;
        w.m_zoomOn = w.m_azOn = 0;
        w.OnZoomEnabled();
        EXPECT_EQ(w.m_zoomOn, c.zoomOn) << c.what;
        EXPECT_EQ(w.m_azOn, c.azOn) << c.what;
    }
    // Live, turning chirp on moves an active optical zoom to the acoustic one on the same side.
    task.m_replay = 0;
    w.m_zoomOn = 1;
    w.m_azOn = 0;
    w.m_zoomLeft = true;
    task.m_ping.LongPulse = 1;
    w.UpdateChirpMode();
    EXPECT_EQ(w.m_azOn, 1);
    EXPECT_EQ(w.m_zoomOn, 0);
    EXPECT_TRUE(w.m_azLeft);
    // The buttons step the shown magnification, and live the other follows.
    w.m_azMag = 32.0;
    w.OnZoomIn();
    EXPECT_DOUBLE_EQ(w.m_azMag, 40.0);
    EXPECT_DOUBLE_EQ(w.m_zoomMag, 40.0);
}

TEST_F(TskWndFan, AcousticZoomAsksForTheWindowUnderThePointerAndNothingOutsideTheFan)
{
    std::vector<double> brg(128);
    for (size_t b = 0; b < brg.size(); ++b)
        brg[b] = (60.0 - 120.0 * double(b) / 127.0) * ML::d2r;
    task.m_pings[0].SetBearingTable(brg.data(), int(brg.size()));
    task.m_ping.ModFreq = 7500; // 0.1 m a line
    // A head that zooms, with chirp on: the pointer over its fan keeps the acoustic zoom.
    w.m_azSupported = true;
    task.m_ping.LongPulse = 1;
    w.m_azOn = 1;
    w.m_azMag = 4.0;
    w.Draw(nullptr);
    w.m_mouse = w.ClientPixel(w.At(12.0, 10.0));
    w.Draw(nullptr);
    const CAcousticZoom& az = task.m_az[0];
    EXPECT_TRUE(az.Active);
    EXPECT_NEAR(az.PosX, 12.0, 0.2);
    EXPECT_NEAR(az.PosY * ML::r2d, 10.0, 1.0);
    EXPECT_DOUBLE_EQ(az.Magnification, 4.0);
    // The lines hold the window's ranges, widened by up to 9 lines, within the fan's 200.
    EXPECT_LE(az.StartRange, int(az.MinRangeOrStartAngle / 0.1));
    EXPECT_GE(az.EndRange, int(az.MaxRangeOrEndAngle / 0.1) - 1);
    EXPECT_LE(az.EndRange, 200);
    EXPECT_LT(az.StartBeam, az.EndBeam);
    EXPECT_GE(az.RangeCompression, 1);

    w.m_mouse = w.ClientPixel(w.At(12.0, 80.0));
    w.Draw(nullptr);
    EXPECT_FALSE(task.m_az[0].Active);

    // Replaying with the acoustic zoom off withdraws every request.
    task.m_az[0].Active = true;
    w.m_azOn = 0;
    task.m_replay = 1;
    w.Draw(nullptr);
    EXPECT_FALSE(task.m_az[0].Active);
}

TEST_F(TskWndFan, ReplayWithoutAcousticZoomDataSaysNoDataInTheInset)
{
    task.m_replay = 1;
    w.m_azOn = 1;
    w.m_azLeft = false;
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    // The inset: 200 pixels square, 5 from the right edge and 100 above the bottom of the 500 x 400 frame.
    const CPoint centre(kCapW - 5 - 100, kCapH - 100 - 100);
    auto reddish = [](COLORREF c) {
        const Rgb v = Split(c);
        return v.r > v.g + 40 && v.r > v.b + 40;
    };
    EXPECT_TRUE(AnyAround(pic, CPoint(centre.x - 44, centre.y + 12), reddish));
    EXPECT_TRUE(AnyAround(pic, CPoint(centre.x + 44, centre.y - 12), reddish));
    // The title band is black at its edge.
    EXPECT_TRUE(Near(pic.GetPixel(centre.x - 90, kCapH - 100 - 200 + 5), Rgb{0, 0, 0}, 4));

    w.m_azOn = 0;
    CImage plain;
    ASSERT_TRUE(w.Capture(plain));
    EXPECT_FALSE(AnyAround(plain, CPoint(centre.x - 44, centre.y + 12), reddish));
}

TEST_F(TskWndFan, TheZoomInsetMovesAwayFromThePointer)
{
    w.m_zoomOn = 1;
    w.m_zoomLeft = true;
    CRect c;
    w.GetClientRect(&c);
    const int s = c.Height() / 2;
    struct Step {
        int x;
        bool left;
    };
    // Over the left inset it goes right; near the right edge it comes back; in between it stays.
    for (Step st :
         {Step{s + 39, false}, Step{c.Width() / 2, false}, Step{c.Width() - s - 9, true}, Step{s + 41, true}}) {
        w.m_mouse = CPoint(st.x, c.Height() / 2);
        w.Draw(nullptr);
        EXPECT_EQ(w.m_zoomLeft, st.left) << st.x;
    }
}

TEST_F(TskWndFan, ARightClickInAFanIsTheTasksSelectionPointWithTheViewsMirrors)
{
    struct Case {
        int invert, rotate;
        double sx, sy;
    };
    for (Case c : {Case{0, 0, 1, 1}, Case{1, 0, -1, 1}, Case{0, 1, 1, -1}, Case{1, 1, -1, -1}}) {
        w.InvertDisplay = c.invert;
        w.RotateDisplay = c.rotate;
        w.Draw(nullptr);
        const CPoint px = w.ClientPixel(w.At(10.0, 20.0));
        const CV3 p = w.GetScanPt(px);
        task.m_bRDblClick = 1;
        task.m_vSelPt.Zero();
        w.OnRButtonDown(0, px);
        w.OnRButtonUp(0, px);
        EXPECT_EQ(task.m_bRDblClick, 0);
        EXPECT_TRUE(w.m_dragging);
        EXPECT_NEAR(task.m_vSelPt.x, c.sx * p.x, 1e-9) << c.invert << c.rotate;
        EXPECT_NEAR(task.m_vSelPt.y, c.sy * p.y, 1e-9) << c.invert << c.rotate;
        EXPECT_EQ(task.m_selSonar, 1) << "the head whose fan the point fell in";
    }
    w.InvertDisplay = w.RotateDisplay = 0;
    w.Draw(nullptr);
    // Beside the fans the point stays; a double click is told to the task.
    task.m_vSelPt.Zero();
    w.OnRButtonDown(0, w.ClientPixel(w.At(10.0, 80.0)));
    EXPECT_TRUE(task.m_vSelPt.IsZero());
    EXPECT_FALSE(w.m_dragging);
    Gui::Synth::DoubleClick(&w, w.ClientPixel(w.At(10.0, 20.0)), Gui::Synth::Right);
    EXPECT_EQ(task.m_bRDblClick, 1);
}

TEST_F(TskWndFan, TheCellReadUnderAPointIsTheOneDrawnThereForEveryMirror)
{
    // The left half of the fan (beams 0-31, positive bearings) bright, the right half black.
    CTgtImg* img = GiveImage();
    for (unsigned l = 0; l < img->m_nRngs; ++l)
        for (unsigned b = 0; b < img->m_nBrgs; ++b)
            img->m_pData[l * img->m_nBrgs + b] = b < 32 ? 200 : 0;
    CColTbl ct;
    for (unsigned i = 0; i < ct.entries.size(); ++i)
        ct.SetElement(i, i >= 100 ? 0xFFFFFF : 0x000000);
    img->CreateImg(ct, 3, 0, 0, 1, false);
    img->m_bTexDirty = 1;
    struct Case {
        OruMode mode;
        int invert, rotate, mirror;
    };
    // Profiling turned upside down is left out: its picture is not turned, while the transform turns
    // the point (the two follow their own rules there).
    for (Case c :
         {Case{OruMode::kImaging, 0, 0, 1}, Case{OruMode::kImaging, 1, 0, 1}, Case{OruMode::kImaging, 0, 1, 1},
          Case{OruMode::kImaging, 1, 1, 1}, Case{OruMode::kProfiling, 1, 0, 0}, Case{OruMode::kProfiling, 1, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " flip " << c.invert << " upside down "
                                          << c.rotate << " mirrored head " << c.mirror);
        Oru::oruMode = c.mode;
        w.InvertDisplay = c.invert;
        w.RotateDisplay = c.rotate;
        w.m_slotMirror[0] = c.mirror;
        w.m_transparency = -1.0f;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        int checked = 0;
        // Points clear of the 30-degree radials and the arcs, where the picture shows.
        for (double x : {-7.0, -3.0, 3.0, 7.0}) {
            for (double y : {-14.0, -9.0, 9.0, 14.0}) {
                const CV3 p(x, y, 0.0);
                if (!w.GetScanPt(p, false) || w.m_mouseLine == 0)
                    continue;
                const CPoint px = w.CapPixel(p);
                const bool bright = Brightness(pic.GetPixel(px.x, px.y)) > 300;
                EXPECT_EQ(bright, w.m_mouseBeam < 32) << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GE(checked, 4);
    }
}

TEST_F(TskWndFan, DuringReplayTheAcousticInsetShowsTheImagesZoomPicture)
{
    CTgtImg* img = GiveImage();
    const unsigned azBeams = 32, azLines = 120;
    img->AllocAZ(azLines, azBeams);
    std::fill(img->m_pAZ, img->m_pAZ + azBeams * azLines, uint8_t(200));
    img->m_nAZStartBrg = 16, img->m_nAZEndBrg = 47;
    img->m_nAZStartRng = 0, img->m_nAZEndRng = azLines;
    CAcousticZoom& az = img->Ping()->AcousticZoom;
    az.CompressionAux = uint16_t(azBeams);
    az.RangeCompression = 1;
    az.Active = true;
    az.PosX = 7.5; // metres, between the 5 and 10 m arcs
    az.PosY = 0.2; // radians, clear of the radials
    az.Magnification = 2.0;
    CColTbl ct; // the picture dark, the zoom picture white
    for (unsigned i = 0; i < ct.entries.size(); ++i)
        ct.SetElement(i, i >= 150 ? 0xFFFFFF : 0x400000);
    std::fill(img->m_pData, img->m_pData + img->m_nDataSize, uint8_t(60));
    img->CreateImg(ct, 3, 0, 0, 1, false);
    img->m_bTexDirty = 1;
    task.m_replay = 1;
    w.m_azOn = 1;
    w.m_azLeft = false;
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    const CPoint centre(kCapW - 5 - 100, kCapH - 100 - 100);
    EXPECT_TRUE(AnyAround(pic, centre, [](COLORREF c) { return Brightness(c) > 600; }));
    // The same place of the main picture, outside the inset, is the dark image.
    const CPoint main = w.CapPixel(w.At(7.5, 0.2 * ML::r2d));
    EXPECT_LT(Brightness(pic.GetPixel(main.x, main.y)), 300);
}

namespace {

// A world point at range r and screen angle a (degrees from +x) about the origin.
CV3 Polar(double r, double aDeg)
{
    return CV3(r * std::cos(aDeg * ML::d2r), r * std::sin(aDeg * ML::d2r), 0.0);
}

// Profiling, put back afterwards along with the roll sign.
struct Profile {
    Profile() { Oru::oruMode = OruMode::kProfiling; }
    ~Profile() { CNdCrp::s_invertRoll = savedInvert; }
    int savedInvert = CNdCrp::s_invertRoll;
};

} // namespace

TEST_F(TskWndFan, AProfileFollowingItsDataTurnsWithTheRollAboutTheMotionSensor)
{
    Profile profile;
    CVehicle vh;
    auto* mru = new CNdMru;
    mru->name = "MRU";
    vh.crp.AddChild(mru);
    task.m_vehicle = &vh;
    task.m_roll = 20.0f;
    // The fan points up over 30 to 150 degrees of the screen; probes at 12.5 m between the arcs.
    struct Case {
        const char* what;
        int dataDriven, invertRoll;
        double inside, outside; // screen angles, degrees
    };
    const Case cases[] = {
        {"an aperture of the operator's stays put", 0, 0, 40.0, 160.0},
        {"turned by the roll", 1, 0, 160.0, 40.0},
        {"turned the other way with the roll sign inverted", 1, 1, 20.0, 160.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        task.m_dataDrivenAperture = c.dataDriven;
        CNdCrp::s_invertRoll = c.invertRoll;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        const CPoint in = w.CapPixel(Polar(12.5, c.inside)), out = w.CapPixel(Polar(12.5, c.outside));
        EXPECT_TRUE(Near(pic.GetPixel(in.x, in.y), Rgb{0, 0, 0}, 2));
        EXPECT_TRUE(Near(pic.GetPixel(out.x, out.y), kBack, 2));
    }
    task.m_vehicle = nullptr;
}

TEST_F(TskWndFan, AProfileFollowingItsDataDrawsOnlyThePointsOfItsMarkedSector)
{
    Profile profile;
    w.m_slotMirror[0] = 0; // as a view made in profiling: beams drawn where the probes look
    CTgtImg* img = GiveImage();
    task.TgtCols0 = 0x00FF00;
    task.m_dataDrivenAperture = 1;
    // One point a beam at 10 m, as a profile carries them: the sector marked from the 11th to the 41st.
    const int beams = img->Ping()->NumBeams;
    for (int k = 0; k < beams; ++k) {
        CTgt* tgt = new CTgt;
        tgt->m_nRng = 100 * 1000;
        tgt->m_nBrg = k * 1000;
        tgt->m_value = 7.5f;
        tgt->m_mark = k == 10 ? 1 : k == 40 ? 2 : 0;
        img->m_tgtRec.AddTail(tgt);
    }
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    EXPECT_FLOAT_EQ(task.m_roll, 7.5f);
    // The sector's edges count down the bearing table, one entry a point, and are stored negated.
    const double* brg = img->Ping()->Bearings();
    EXPECT_DOUBLE_EQ(task.m_pings[0].m_sectorStart, -brg[beams - 1 - 10]);
    EXPECT_DOUBLE_EQ(task.m_pings[0].m_sectorEnd, -brg[beams - 1 - 40]);
    auto green = [](COLORREF c) { return Near(c, Rgb{0, 255, 0}, 40); };
    struct Probe {
        int beam;
        bool drawn;
    };
    for (Probe p :
         {Probe{5, false}, Probe{10, true}, Probe{25, true}, Probe{39, true}, Probe{40, false}, Probe{55, false}})
        EXPECT_EQ(AnyAround(pic, w.CapPixel(w.At(10.0, brg[p.beam] * ML::r2d)), green), p.drawn) << p.beam;
}

TEST_F(TskWndFan, TheMeasuringLabelFollowsTheTasksMode)
{
    w.m_pt1 = CV3(-8.0, 10.0, 0.0);
    w.m_pt2 = CV3(8.0, 10.0, 0.0);
    struct Case {
        int16_t mode;
        const char* label;
    };
    // A stored mode the choice does not offer reads as the first choice.
    const Case cases[] = {{0, "16.00m @ 90.00\u00b0"}, {1, "x: 16.00m y: 0.00m"}, {2, ""}, {5, "16.00m @ 90.00\u00b0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        task.MeasurementMode = c.mode;
        EXPECT_EQ(w.MeasureLabel(), c.label);
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        // The text is drawn in red across the middle of the line, above and below it.
        const CPoint mid = w.CapPixel(CV3(0.0, 10.0, 0.0));
        int red = 0;
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -30; dx <= 30; ++dx) {
                const Rgb v = Split(pic.GetPixel(mid.x + dx, mid.y + dy));
                red += v.r > 150 && v.g < 100 && v.b < 100;
            }
        EXPECT_EQ(red > 0, *c.label != 0) << red;
    }
}

namespace {

// The engine's four zones of the turbine layout, apart inside the 20 m fan and clear of its arcs and
// radials, each in a colour of its own: where each is shaded (its middle) or outlined (an edge).
struct TurbineZones {
    static constexpr uint32_t kGate = 0x00FFFF, kZone2 = 0xFF0000, kAlert = 0x00FF00, kProx = 0x0000FF;
    // Corners near-left, far-right, near-right, far-left of a box x0..x1 across, y0..y1 ahead.
    static void Box(CV3 (&c)[4], double x0, double x1, double y0, double y1)
    {
        c[0] = CV3(x0, y0, 0);
        c[1] = CV3(x1, y1, 0);
        c[2] = CV3(x1, y0, 0);
        c[3] = CV3(x0, y1, 0);
    }
    explicit TurbineZones(CTask& t)
    {
        t.m_bTidoraMode = 1;
        Box(t.m_vGate, 1.5, 4.5, 11.0, 14.0);
        Box(t.m_vExclZone2, -4.5, -1.5, 11.0, 14.0);
        Box(t.m_vCollisionAlert, 1.5, 4.5, 6.0, 9.0);
        Box(t.m_vProxArea, -4.5, -1.5, 6.0, 9.0);
        t.MD_ColourGate = kGate;
        t.MD_ColourGate2 = kZone2;
        t.MD_ColourCollisionAlert = kAlert;
        t.MD_ColourProximityArea = kProx;
    }
    static const CV3 gateMiddle, gateEdge, zone2Middle, alertMiddle, proxMiddle, proxEdge;
};
const CV3 TurbineZones::gateMiddle(3.0, 12.5, 0), TurbineZones::gateEdge(1.5, 12.5, 0);
const CV3 TurbineZones::zone2Middle(-3.0, 12.5, 0), TurbineZones::alertMiddle(3.0, 7.5, 0);
const CV3 TurbineZones::proxMiddle(-3.0, 7.5, 0), TurbineZones::proxEdge(-1.5, 7.5, 0);

// A colour blended over the black fan at alpha a.
Rgb Over(uint32_t colour, double a)
{
    const Rgb c = Split(colour);
    return {int(std::lround(c.r * a)), int(std::lround(c.g * a)), int(std::lround(c.b * a))};
}

// Whether the capture shows colour c at alpha a at world point p (a shade), or within a pixel (a line).
bool Shaded(Wnd& w, const CImage& pic, const CV3& p, uint32_t c, double a)
{
    const CPoint px = w.CapPixel(p);
    return Near(pic.GetPixel(px.x, px.y), Over(c, a), 10);
}
bool Lined(Wnd& w, const CImage& pic, const CV3& p, uint32_t c, double a)
{
    const Rgb want = Over(c, a);
    return AnyAround(pic, w.CapPixel(p), [want](COLORREF v) { return Near(v, want, 40); });
}

} // namespace

TEST_F(TskWndFan, TheTurbineZonesAreDrawnEachWhileItsSwitchIsOn)
{
    using Z = TurbineZones;
    Z zones(task);
    struct Case {
        const char* what;
        uint8_t turbine;
        int pipeTracking, exclZone, downstream, risk, alert;
        bool gate, zone2, prox, alertZone;
    };
    const Case cases[] = {
        {"every switch off", 1, 0, 0, 0, 0, 0, false, false, false, false},
        {"the gate", 1, 0, 1, 0, 0, 0, true, false, false, false},
        {"the gate and the second zone", 1, 0, 1, 1, 0, 0, true, true, false, false},
        {"the gate and the proximity area", 1, 0, 1, 0, 1, 0, true, false, true, false},
        {"the gate and the collision alert zone", 1, 0, 1, 0, 0, 1, true, false, false, true},
        {"the others while the gate is off", 1, 0, 0, 1, 1, 1, false, false, false, false},
        {"every switch outside the turbine layout", 0, 0, 1, 1, 1, 1, false, false, false, false},
        {"every switch in pipe tracking", 1, 1, 1, 1, 1, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        task.m_bTidoraMode = c.turbine;
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, c.pipeTracking);
        task.m_bUseExclZone = c.exclZone;
        task.m_iDownstreamMode = c.downstream;
        task.m_bUseCollisionRisk = c.risk;
        task.m_bUseCollisionAlert = c.alert;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        EXPECT_EQ(Shaded(w, pic, Z::gateMiddle, Z::kGate, 0.25), c.gate);
        EXPECT_EQ(Lined(w, pic, Z::gateEdge, Z::kGate, 0.9 + 0.1 * 0.25), c.gate);
        EXPECT_EQ(Shaded(w, pic, Z::zone2Middle, Z::kZone2, 0.25), c.zone2);
        EXPECT_EQ(Shaded(w, pic, Z::alertMiddle, Z::kAlert, 0.25), c.alertZone);
        EXPECT_EQ(Lined(w, pic, Z::proxEdge, Z::kProx, 0.8), c.prox);
        // The proximity area is an outline only.
        EXPECT_TRUE(Shaded(w, pic, Z::proxMiddle, 0, 0.0));
    }
}

TEST_F(TskWndFan, TheZonesTurnWithThePictures)
{
    using Z = TurbineZones;
    Z zones(task);
    task.m_bUseExclZone = 1;
    struct Case {
        int invert, rotate;
        double sx, sy; // where the gate's middle lies in the world
    };
    for (Case c : {Case{0, 0, 1, 1}, Case{1, 0, -1, 1}, Case{0, 1, 1, -1}, Case{1, 1, -1, -1}}) {
        SCOPED_TRACE(::testing::Message() << "flip " << c.invert << " upside down " << c.rotate);
        w.InvertDisplay = c.invert;
        w.RotateDisplay = c.rotate;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        const CV3 at(c.sx * Z::gateMiddle.x, c.sy * Z::gateMiddle.y, 0), across(-at.x, at.y, 0);
        EXPECT_TRUE(Shaded(w, pic, at, Z::kGate, 0.25));
        EXPECT_TRUE(Shaded(w, pic, across, 0, 0.0));
    }
}

TEST_F(TskWndFan, ThePipeGateIsOutlinedThroughItsFirstVerticesInPipeTracking)
{
    const uint32_t kGate = 0x00FFFF;
    task.MD_ColourGate = kGate;
    const CV3 square[4] = {{-4, 8, 0}, {4, 8, 0}, {4, 14, 0}, {-4, 14, 0}};
    std::copy(square, square + 4, task.m_vPipeGateUIValues);
    // An edge of each side, and a point of the line from the third vertex back to the first.
    const CV3 bottom(2, 8, 0), right(4, 11, 0), top(2, 14, 0), left(-4, 11, 0), diagonal(2, 12.5, 0);
    struct Case {
        const char* what;
        uint8_t turbine;
        int pipeTracking, drawn, exclZone, count;
        bool sides, fourth, closedOnThird;
    };
    const Case cases[] = {
        {"four vertices", 0, 1, 1, 0, 4, true, true, false},
        {"three vertices", 0, 1, 1, 0, 3, true, false, true},
        {"not while the pipe view hides it", 0, 1, 0, 0, 4, false, false, false},
        {"not while it hides it, with the exclusion zone on", 0, 1, 0, 1, 4, false, false, false},
        {"not outside pipe tracking", 0, 0, 1, 0, 4, false, false, false},
        {"not in the turbine layout", 1, 1, 1, 0, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        task.m_bTidoraMode = c.turbine;
        SetTrackingFlag(task, &TrackingFlags::pipeTracking, c.pipeTracking);
        task.m_pipeDrawn = c.drawn;
        task.m_bUseExclZone = c.exclZone;
        task.m_iNumberOfPipeGateVertices = c.count;
        CImage pic;
        ASSERT_TRUE(w.Capture(pic));
        EXPECT_EQ(Lined(w, pic, bottom, kGate, 0.9), c.sides);
        EXPECT_EQ(Lined(w, pic, right, kGate, 0.9), c.sides);
        EXPECT_EQ(Lined(w, pic, top, kGate, 0.9), c.fourth);
        EXPECT_EQ(Lined(w, pic, left, kGate, 0.9), c.fourth);
        EXPECT_EQ(Lined(w, pic, diagonal, kGate, 0.9), c.closedOnThird);
    }
}

TEST_F(TskWndFan, APipeGateOfZerosOrWithABrokenVertexDrawsNothing)
{
    const uint32_t kGate = 0x00FFFF;
    task.MD_ColourGate = kGate;
    SetTrackingFlag(task, &TrackingFlags::pipeTracking, true);
    task.m_pipeDrawn = 1;
    task.m_iNumberOfPipeGateVertices = 4;
    auto gateColoured = [](COLORREF v) {
        const Rgb c = Split(v);
        return c.r > 60 && c.g > 60 && c.b < c.r / 2;
    };
    // The gate a task starts with: nothing at the apex where its vertices lie.
    CImage pic;
    ASSERT_TRUE(w.Capture(pic));
    const CPoint apex = w.CapPixel(CV3());
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            EXPECT_FALSE(gateColoured(pic.GetPixel(apex.x + dx, apex.y + dy))) << dx << "," << dy;
    // A vertex that is not finite, as a damaged settings file can give: no side of the gate is drawn.
    const CV3 square[4] = {{-4, 8, 0}, {4, 8, 0}, {4, std::numeric_limits<double>::quiet_NaN(), 0}, {-4, 14, 0}};
    std::copy(square, square + 4, task.m_vPipeGateUIValues);
    ASSERT_TRUE(w.Capture(pic));
    for (const CV3& p : {CV3(2, 8, 0), CV3(-4, 11, 0)})
        EXPECT_FALSE(AnyAround(pic, w.CapPixel(p), gateColoured)) << p.x << "," << p.y;
}
