// Benchmarks of what a 1920 x 1080 OpenGL frame costs around its picture: the clear, a new 512 x 1500 image
// going up as a texture, a screenful of labels (unchanged, so kept as textures, or moving, so drawn from
// their glyph lists every frame), reading the frame back, and showing it in a window. Each stage is timed
// on its own, in a frame that draws nothing else, so its share of a sonar view's frame shows without the
// fan. Mesa's software rasteriser takes LP_NUM_THREADS when the program starts; run once with it at 0 for
// the one-core figures.
#include "bench/RatioReporter.h"
#include "core/base/Oru.h"
#include "core/display/DspGL.h"
#include "core/display/GLWnd.h"
#include "core/display/GlLabels.h"
#include "core/report/OruInit.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kTexW = 512, kTexH = 1500;
constexpr int kLabels = 40; // about what a grid of two fans with their range and bearing labels draws

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// A frame of the clear alone, or of the clear and the labels, in pixel units; moving labels shift by a
// fraction of a pixel every frame, so that no frame draws a label as the one before did (the case where
// keeping labels as textures cannot help and must not cost).
struct FrameWnd : CGLWnd {
    bool labels = false;
    bool moving = false;
    int frames = 0;
    void Render() override
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, 0, kH, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!labels)
            return;
        m_textScale = 1.0;
        glColor3f(0.0f, 0.6f, 0.6f);
        const double shift = moving ? 0.0137 * ++frames : 0.0;
        for (int i = 0; i < kLabels; ++i)
            XyText(40.0 + (i % 8) * 230.0 + shift, 60.0 + (i / 8) * 200.0, 0.0, 16.0, XY_CENTRE, "%.1fm", 2.5 * i);
    }
};

// The window made, shown or only rendered off-screen, and with current its context made current; false
// (the benchmark skipped) without a display.
bool Open(FrameWnd& w, benchmark::State& state, bool visible, bool current)
{
    const unsigned style = WS_OVERLAPPED | (visible ? WS_VISIBLE : 0u);
    if (HaveDisplay()) {
        w.CreateEx(0, Oru::wndClass.c_str(), "Bench", style, CRect(0, 0, kW, kH), nullptr, 0);
        Gui::App::PumpEvents(50);
    }
    if (!w.m_hRC || (current && !Gui::MakeCurrent(w.m_hRC))) {
        state.SkipWithError("needs a display: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
        return false;
    }
    return true;
}

// Clearing the window's framebuffer, colour and depth or colour alone, waited for.
void BM_Clear(benchmark::State& state)
{
    FrameWnd w;
    if (!Open(w, state, false, true))
        return;
    const GLbitfield buffers = GL_COLOR_BUFFER_BIT | (state.range(0) ? GL_DEPTH_BUFFER_BIT : 0u);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(buffers);
        glFinish();
    }
    Gui::DoneCurrent();
}

// A new image's texels going up, as a sonar view does for each ping, waited for.
void BM_TextureUpload(benchmark::State& state)
{
    FrameWnd w;
    if (!Open(w, state, false, true))
        return;
    std::vector<uint32_t> texels(size_t(kTexW) * kTexH);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint32_t(i * 2654435761u);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexW, kTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTexW, kTexH, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glFinish();
    }
    glDeleteTextures(1, &tex);
    Gui::DoneCurrent();
}

// Reading the window's framebuffer back in the layout of a 32-bit image (B, G, R, A bytes) or in GL's
// own R, G, B, A order.
void BM_ReadPixels(benchmark::State& state)
{
    FrameWnd w;
    if (!Open(w, state, false, true))
        return;
    const GLenum format = state.range(0) ? GL_BGRA : GL_RGBA;
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    for (auto _ : state) {
        glReadPixels(0, 0, kW, kH, format, GL_UNSIGNED_BYTE, px.data());
        benchmark::DoNotOptimize(px.data());
    }
    // The order the driver keeps pixels in, which the frame's read-back follows.
    GLint preferred = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &preferred);
    state.SetLabel(preferred == GL_BGRA   ? "driver keeps BGRA"
                   : preferred == GL_RGBA ? "driver keeps RGBA"
                                          : "driver keeps other");
    Gui::DoneCurrent();
}

// The bottom-up read a saved screenshot is made of: B, G, R, A bytes whatever order the driver keeps
// (asked: 0), or, as it was read before, into a vector of the same size with the driver asked for
// B, G, R, A (asked: 1).
void BM_ReadBottomUp(benchmark::State& state)
{
    FrameWnd w;
    if (!Open(w, state, false, true))
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    for (auto _ : state) {
        if (state.range(0)) {
            std::vector<uint8_t> px(size_t(kW) * kH * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
            benchmark::DoNotOptimize(px.data());
        } else {
            benchmark::DoNotOptimize(DspGL::ReadBottomUp(kW, kH).data());
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    Gui::DoneCurrent();
}

// A whole frame captured: rendered off-screen and read back upright into an image.
void BM_Captured(benchmark::State& state)
{
    FrameWnd w;
    w.labels = state.range(0) != 0;
    w.moving = state.range(0) == 2;
    if (!Open(w, state, false, false))
        return;
    w.InitBuffer(nullptr, kW, kH);
    Gui::DoneCurrent();
    CImage img;
    if (!img.Create(kW, kH, 32)) {
        state.SkipWithError("no image");
        return;
    }
    // Unchanged labels are kept the second time they are drawn, a making that reads each one back: two
    // frames before the timing, so the steady frames are what is measured.
    for (int i = 0; i < 2; ++i)
        w.CaptureBuffer(img);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.CaptureBuffer(img));
    // Labels drawn from kept textures, and labels made into them.
    state.counters["hits"] = double(w.Labels().Hits());
    state.counters["misses"] = double(w.Labels().Misses());
}

// A whole frame shown in a window of 1920 x 1080 (run Xvfb with a screen that large): rendered, ended
// and painted.
void BM_Shown(benchmark::State& state)
{
    FrameWnd w;
    w.labels = state.range(0) != 0;
    if (!Open(w, state, true, false))
        return;
    // As for the captured frame: the labels are kept before the timing.
    for (int i = 0; i < 2; ++i)
        w.RedrawWindow();
    for (auto _ : state)
        w.RedrawWindow();
}

BENCHMARK(BM_Clear)
    ->ArgName("depth")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_TextureUpload)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadPixels)
    ->ArgName("bgra")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ReadBottomUp)
    ->ArgName("asked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Captured)
    ->ArgName("labels")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Shown)
    ->ArgName("labels")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", HaveDisplay() ? "xcb" : "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The screenshot's read against a bare read in the driver's order and against one in B, G, R, A.
    std::printf("\nRead-backs of a frame:\n");
    reporter.PrintRatio("BM_ReadBottomUp/asked:0/process_time/real_time", "BM_ReadPixels/bgra:0/process_time/real_time",
                        "bottom-up read / bare read, driver's order");
    reporter.PrintRatio("BM_ReadBottomUp/asked:0/process_time/real_time",
                        "BM_ReadBottomUp/asked:1/process_time/real_time", "bottom-up read / as read before");
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
