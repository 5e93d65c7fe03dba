// The pipe-detection display drawn under Xvfb: panel places, the status light, the pipe hidden when lost, the flat gate, and the first frame's announcement.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "platform/gui/Image.h"
#include "task/view/PipeDetectionWnd.h"

namespace {

using W = CPipeDetectionWnd;

int R(COLORREF c)
{
    return int(c & 0xFF);
}
int G(COLORREF c)
{
    return int((c >> 8) & 0xFF);
}
int B(COLORREF c)
{
    return int((c >> 16) & 0xFF);
}
bool IsGreen(COLORREF c)
{
    return G(c) > 200 && R(c) < 60 && B(c) < 60;
}
bool IsRed(COLORREF c)
{
    return R(c) > 200 && G(c) < 60 && B(c) < 60;
}
bool IsBackground(COLORREF c)
{
    return std::abs(R(c) - R(Oru::back)) < 6 && std::abs(G(c) - G(Oru::back)) < 6 && std::abs(B(c) - B(Oru::back)) < 6;
}

struct Display : CPipeDetectionWnd {
    void Open(int w = 400, int h = 300)
    {
        CreateEx(0, Oru::wndClass.c_str(), "Pipe", WS_OVERLAPPED | WS_VISIBLE, CRect(30, 30, 30 + w, 30 + h), nullptr,
                 0);
        TestGL::Pump();
    }
    void Info(int id, void* p) { COruWnd::InfoMsg(id, p); }
    void InGate(int s) { Info(ORUMSG_PIPE_IN_GATE, &s); }
    void Report(double x, double y)
    {
        CV3 v[2] = {CV3(y, 0, 0), CV3(x, y, 0)};
        Info(ORUMSG_PIPE_STATUS, v);
    }
    void Gate(std::vector<CV3> pts)
    {
        CBoundingBox b;
        for (const CV3& p : pts)
            b.Add(p);
        Info(ORUMSG_PIPE_GATE, &b);
    }
    // A frame of w x h rendered off-screen: the panels fill it as they fill a window's frame.
    bool Capture(CImage& img, int w, int h)
    {
        InitBuffer(nullptr, w, h);
        Gui::DoneCurrent();
        return img.Create(w, h, 32) && CaptureBuffer(img);
    }
};

// A panel point's pixel in the (top-down) image of a frame h high.
struct Probe {
    const CImage& img;
    // True when a pixel within r of the panel point passes the test.
    bool Any(const W::SPanelRect& p, double x, double y, const std::function<bool(COLORREF)>& test, int r = 2) const
    {
        return Count(p, x, y, test, r) > 0;
    }
    bool All(const W::SPanelRect& p, double x, double y, const std::function<bool(COLORREF)>& test, int r = 2) const
    {
        return Count(p, x, y, test, r) == (2 * r + 1) * (2 * r + 1);
    }
    int Count(const W::SPanelRect& p, double x, double y, const std::function<bool(COLORREF)>& test, int r) const
    {
        const CV3 f = W::PanelToFrame(p, x, y);
        const int cx = int(f.x), cy = img.GetHeight() - 1 - int(f.y);
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = cx + dx, py = cy + dy;
                if (px >= 0 && py >= 0 && px < img.GetWidth() && py < img.GetHeight() && test(img.GetPixel(px, py)))
                    ++n;
            }
        return n;
    }
};

// Delivers events until done says so, for at most a generous while: a busy machine maps and paints late.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end)
        Gui::App::WaitEvents(50);
    return done();
}

const std::vector<CV3> kSquare = {CV3(-1, 0, 0), CV3(1, 0, 0), CV3(1, 2, 0), CV3(-1, 2, 0)};

// The centre of a status light (0 red, 1 amber, 2 green) in the summary panel's units.
CV3 LightAt(const W::SPanelRect& summary, int frameH, int light)
{
    const W::SSummaryMetrics m = W::SummaryMetrics(frameH + W::kMarginBottom);
    return CV3(-summary.w / 2.0 + m.lightCols[light], summary.h / 2.0 - W::LightRowDepth(m.s), 0);
}

} // namespace

// Each panel shows its state-coloured mark where the layout puts the panel: the gate's sides in the pipe
// view, the current-time boxes of both histories and the lit light of the summary.
TEST(PipeDetectionGL, PanelsLieWhereTheLayoutPutsThem)
{
    SKIP_WITHOUT_GL();
    struct Case {
        int w, h; // 1200 x 800 and 600 x 900 windows less their margins
        int state;
        int light;
        bool (*colour)(COLORREF);
    };
    const Case cases[] = {{1200, 725, 0, 2, IsGreen}, {600, 825, 1, 0, IsRed}};
    Display d;
    d.Open();
    d.Gate(kSquare);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        d.InGate(c.state);
        CImage img;
        ASSERT_TRUE(d.Capture(img, c.w, c.h));
        W::SPanelRect p[W::PANELS];
        W::LayoutPanels(c.w, c.h, p);
        for (int i = 0; i < W::PANELS; ++i) {
            EXPECT_EQ(d.m_iVpW[i], p[i].w);
            EXPECT_EQ(d.m_iVpH[i], p[i].h);
        }
        const Probe probe{img};
        const W::SPanelRect& pipe = p[W::PANEL_PIPE];
        EXPECT_TRUE(probe.Any(pipe, -pipe.w / 2.0, pipe.h / 4.0, c.colour)) << "gate, left side";
        EXPECT_TRUE(probe.Any(pipe, pipe.w / 2.0, -pipe.h / 4.0, c.colour)) << "gate, right side";
        const W::SPanelRect& clr = p[W::PANEL_CLEARANCE];
        EXPECT_TRUE(probe.Any(clr, -clr.w / 2.0, clr.h / 4.0, c.colour)) << "clearance box";
        const W::SPanelRect& lat = p[W::PANEL_LATERAL];
        EXPECT_TRUE(probe.Any(lat, lat.w / 4.0, lat.h / 2.0, c.colour)) << "lateral box";
        const CV3 light = LightAt(p[W::PANEL_SUMMARY], c.h, c.light);
        EXPECT_TRUE(probe.All(p[W::PANEL_SUMMARY], light.x, light.y, c.colour)) << "status light";
    }
    // Taller than wide, the summary reaches past the frame: its green light is cut off.
    W::SPanelRect p[W::PANELS];
    W::LayoutPanels(600, 825, p);
    const CV3 green = LightAt(p[W::PANEL_SUMMARY], 825, 2);
    EXPECT_GT(W::PanelToFrame(p[W::PANEL_SUMMARY], green.x, green.y).x, 600);
}

TEST(PipeDetectionGL, TheLitLightIsTheStatesAndTheOthersStayDim)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 1200, kH = 725;
    struct Case {
        int state;
        int lit;
    };
    const Case cases[] = {{0, 2}, {1, 0}};
    Display d;
    d.Open();
    d.Gate(kSquare);
    W::SPanelRect p[W::PANELS];
    W::LayoutPanels(kW, kH, p);
    const W::SPanelRect& sum = p[W::PANEL_SUMMARY];
    const CV3 red = LightAt(sum, kH, 0), green = LightAt(sum, kH, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        d.InGate(c.state);
        CImage img;
        ASSERT_TRUE(d.Capture(img, kW, kH));
        const Probe probe{img};
        EXPECT_EQ(probe.All(sum, green.x, green.y, IsGreen), c.lit == 2);
        EXPECT_EQ(probe.All(sum, red.x, red.y, IsRed), c.lit == 0);
        // The unlit ones still show, dimmed.
        EXPECT_FALSE(probe.Any(sum, c.lit == 2 ? red.x : green.x, red.y, IsBackground, 0));
    }
}

TEST(PipeDetectionGL, ALostPipeLeavesItsPlaceEmpty)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 1200, kH = 725;
    Display d;
    d.Open();
    d.Gate(kSquare);
    CImage img;
    ASSERT_TRUE(d.Capture(img, kW, kH)); // the scales the next report is placed by
    d.Report(0.3, 1.2);
    d.InGate(0);
    W::SPanelRect p[W::PANELS];
    W::LayoutPanels(kW, kH, p);
    const W::SPanelRect& pipe = p[W::PANEL_PIPE];
    ASSERT_TRUE(d.Capture(img, kW, kH));
    const double left = d.m_vPipeViewPos.x - d.m_dPipeCircle / 2;
    EXPECT_TRUE(Probe{img}.Any(pipe, left, d.m_vPipeViewPos.y, IsGreen)) << "the pipe's circle";

    d.Info(ORUMSG_PIPE_LOST, nullptr);
    ASSERT_TRUE(d.Capture(img, kW, kH));
    EXPECT_TRUE(Probe{img}.All(pipe, left, d.m_vPipeViewPos.y, IsBackground));
    EXPECT_TRUE(Probe{img}.Any(pipe, -pipe.w / 2.0, pipe.h / 4.0, IsRed)) << "the gate is still drawn";
}

// The default gate has all its vertices at 0: the pipe sits at the pipe view's centre, its circle as
// large as a one-metre span gives.
TEST(PipeDetectionGL, AGateWithoutExtentDrawsThePipeAtTheViewsCentre)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 1200, kH = 725;
    Display d;
    d.Open();
    d.Gate({CV3(), CV3(), CV3(), CV3()});
    CImage img;
    ASSERT_TRUE(d.Capture(img, kW, kH));
    d.Report(3, 10);
    d.InGate(0);
    ASSERT_TRUE(d.Capture(img, kW, kH));
    W::SPanelRect p[W::PANELS];
    W::LayoutPanels(kW, kH, p);
    const W::SPanelRect& pipe = p[W::PANEL_PIPE];
    const double r = pipe.w * d.m_dPipeDiam / 2;
    EXPECT_DOUBLE_EQ(d.m_dPipeCircle / 2, r);
    const Probe probe{img};
    EXPECT_TRUE(probe.Any(pipe, -r, 0, IsGreen));
    EXPECT_TRUE(probe.Any(pipe, 0, -r, IsGreen));
    EXPECT_TRUE(probe.Any(pipe, r, 0, IsGreen));
}

// A shown display announces itself once its first frame is over, and only once.
TEST(PipeDetectionGL, AShownDisplayAnnouncesItselfOnceAfterItsFirstFrame)
{
    SKIP_WITHOUT_GL();
    struct Ear : COruWnd {
        Ear() { s_infoRx.AddTail(this); }
        ~Ear() override { Unlink(); }
        void OnInfoMsg(int id, void* p) override
        {
            if (id == ORUMSG_PIPE_DRAWN && p)
                drawn.push_back(*static_cast<int*>(p));
        }
        std::vector<int> drawn;
    } ear;
    Display d;
    d.Open(1200, 800);
    ASSERT_TRUE(PumpUntil([&] { return !ear.drawn.empty(); }));
    EXPECT_EQ(ear.drawn, std::vector<int>{1});
    EXPECT_TRUE(d.m_bDrawn);
    d.RedrawWnd();
    bool settled = false;
    Gui::PostToMain([&settled] { settled = true; });
    ASSERT_TRUE(PumpUntil([&] { return settled; }));
    EXPECT_EQ(ear.drawn.size(), 1u);
}
