// Benchmarks of the OpenGL window: the cost of showing a frame in a window against rendering it into a capture buffer only.
#include "core/base/Oru.h"
#include "core/display/GLWnd.h"
#include "core/report/OruInit.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

namespace {

// A fan of a few thousand coloured triangles, about what a sonar image of 512 beams draws.
struct FanWnd : CGLWnd {
    // Draws in immediate mode, three vertices for each beam and row: 512 x 8 = 4096 triangles a
    // frame, each covering half of its cell.
    void Render() override
    {
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Puts the fan's apex at the bottom centre. The outermost radius, 0.2 + 8 * 0.2 = 1.8,
        // fits the height of 2, while the outer beams run past x = -1 and 1 and are clipped.
        glOrtho(-1, 1, 0, 2, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        DspClear();
        glBegin(GL_TRIANGLES);
        constexpr int beams = 512, rows = 8;
        for (int b = 0; b < beams; ++b) {
            // Beam 0 starts at -256 * 0.004 = -1.024 rad and beam 511 ends at 1.024, so the fan is
            // symmetric about straight up.
            const double a0 = (b - beams / 2) * 0.004, a1 = a0 + 0.004;
            for (int r = 0; r < rows; ++r) {
                const double r0 = 0.2 + r * 0.2, r1 = r0 + 0.2;
                glColor3f(float(b) / beams, float(r) / rows, 0.5f);
                glVertex2d(r0 * std::sin(a0), r0 * std::cos(a0));
                glVertex2d(r1 * std::sin(a0), r1 * std::cos(a0));
                glVertex2d(r1 * std::sin(a1), r1 * std::cos(a1));
            }
        }
        glEnd();
    }
    static void DspClear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// An empty DISPLAY counts as none.
bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

void BM_ShowFrame(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    FanWnd w;
    const int width = int(state.range(0)), height = int(state.range(1));
    w.CreateEx(0, Oru::wndClass.c_str(), "Bench", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
    // Handles the events of the new window before the timing starts, so the first frames don't pay
    // for them.
    Gui::App::PumpEvents(50);
    for (auto _ : state)
        w.RedrawWindow(); // renders, reads the frame back and paints it
    state.SetItemsProcessed(state.iterations());
}

void BM_CaptureFrame(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    FanWnd w;
    const int width = int(state.range(0)), height = int(state.range(1));
    // Without WS_VISIBLE, unlike BM_ShowFrame, so the window stays hidden.
    w.CreateEx(0, Oru::wndClass.c_str(), "Bench", WS_OVERLAPPED, CRect(0, 0, width, height), nullptr, 0);
    w.InitBuffer(nullptr, width, height);
    Gui::DoneCurrent();
    // Made once at the buffer's size, so creating it stays out of the timing.
    CImage img;
    img.Create(width, height, 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.CaptureBuffer(img)); // renders and reads back, nothing painted
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ShowFrame)->Args({640, 480})->Args({1280, 800})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFrame)->Args({640, 480})->Args({1280, 800})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::benchmark::Initialize(&argc, argv);
    // Set before the application object, since Qt picks its platform plugin while that is built.
    // The final 0 keeps a value the user has already set.
    if (HaveDisplay())
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    else
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // Each window is local to its benchmark, so all are gone before app is destroyed here.
    return 0;
}
