// OpenGL tests of the display classes under Xvfb: shared lists, textures, captures, insets, text, and a small plan display.
#define GL_GLEXT_PROTOTYPES 1
#include "GLFixture.h"

#include "core/base/OruMsg.h"
#include "core/controls/ESlider.h"
#include "core/display/Dsp.h"
#include "core/display/DspGL.h"
#include "core/display/DspMtrl.h"
#include "core/display/GLWnd.h"
#include "core/display/GlLabels.h"
#include "core/display/Mdl.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestGL::IsBlue;
using TestGL::IsLit;
using TestGL::IsRed;

// A GL window whose picture is the caller's, drawn in pixel coordinates of the viewport.
struct SceneWnd : CGLWnd {
    std::function<void()> scene;
    GLint viewport[4] = {};
    int renders = 0;
    void Render() override
    {
        ++renders;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        if (scene)
            scene();
    }
    void Open(int w = 320, int h = 200, bool show = true)
    {
        CreateEx(0, Oru::wndClass.c_str(), "GL", WS_OVERLAPPED | (show ? WS_VISIBLE : 0), CRect(30, 30, 30 + w, 30 + h),
                 nullptr, 0);
        TestGL::Pump();
    }
};

void RedOverBlue()
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glBegin(GL_QUADS);
    glColor3f(0, 0, 1);
    glVertex2i(0, 0), glVertex2i(vp[2], 0), glVertex2i(vp[2], vp[3] / 2), glVertex2i(0, vp[3] / 2);
    glColor3f(1, 0, 0);
    glVertex2i(0, vp[3] / 2), glVertex2i(vp[2], vp[3] / 2), glVertex2i(vp[2], vp[3]), glVertex2i(0, vp[3]);
    glEnd();
}

// A plan display of one pixel per metre around the origin, drawing what the test asks.
struct PlanDsp : CDsp {
    std::function<void(PlanDsp&)> scene;
    PlanDsp() { m_name = "Plan View"; }
    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override
    {
        GetClientRect(&m_client);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double hw = m_client.Width() * m_scaleX / 2, hh = m_client.Height() * m_scaleY / 2;
        glOrtho(-hw, hw, -hh, hh, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
    }
    void SetEye() override
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void RenderScene() override
    {
        if (scene)
            scene(*this);
    }
    void GetMouseValues(CPoint, CV3& implicit, CV3& other) override { implicit = other = CV3(0, 0, ORU_NO_DATA); }
    void Open(int w = 400, int h = 300)
    {
        CreateEx(0, s_dspClass.c_str(), m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE, CRect(40, 40, 40 + w, 40 + h),
                 nullptr, 0);
        TestGL::Pump();
    }
    using CDsp::OnSize;
};

// Broadcast ids heard on the info list.
struct InfoEar : COruWnd {
    std::vector<int> ids;
    InfoEar() { s_infoRx.AddTail(this); }
    ~InfoEar() override { Unlink(); }
    void OnInfoMsg(int id, void*) override { ids.push_back(id); }
};

bool Capture(SceneWnd& w, CImage& img, int width, int height)
{
    w.InitBuffer(nullptr, width, height);
    Gui::DoneCurrent();
    return img.Create(width, height, 32) && w.CaptureBuffer(img);
}

// A window and a copy of it share one context; whichever goes first, the other can still make it
// current, and the last one deletes it (a second delete is the address sanitizer's to report).
template <class Wnd, class Base> void CopyAndEnd(bool sourceFirst)
{
    auto source = std::make_unique<Wnd>();
    source->Open();
    ASSERT_NE(source->m_hRC, nullptr);
    auto copy = std::make_unique<Wnd>();
    copy->Base::operator=(*source);
    ASSERT_EQ(copy->m_hRC, source->m_hRC);
    std::unique_ptr<Wnd>& first = sourceFirst ? source : copy;
    std::unique_ptr<Wnd>& last = sourceFirst ? copy : source;
    first.reset();
    EXPECT_TRUE(Gui::MakeCurrent(last->m_hRC));
    Gui::DoneCurrent();
    last.reset();
}

TEST(GLWnd, CreationReportsVersionAndVendor)
{
    SKIP_WITHOUT_GL();
    TestGL::ReportTap tap;
    SceneWnd w;
    w.Open();
    ASSERT_NE(w.m_hRC, nullptr);
    std::string status;
    for (const auto& r : tap.Statuses(5010))
        status = r.text;
    ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
    const std::string version = Gui::GLVersion(), vendor = Gui::GLVendor();
    Gui::DoneCurrent();
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(status, "OpenGL Version: " + version + " " + vendor);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 8721), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 8722), 0);
}

TEST(GLWnd, WindowsAndDisplaysShareOneSetOfLists)
{
    SKIP_WITHOUT_GL();
    SceneWnd a, b;
    a.Open();
    ASSERT_TRUE(CDsp::s_lstReady);
    const HGLRC shared = CDsp::s_sharedRC;
    b.Open();
    PlanDsp d1, d2;
    d1.Open();
    d2.Open();
    EXPECT_EQ(CDsp::s_sharedRC, shared); // built once
    for (HGLRC rc : {a.m_hRC, b.m_hRC, d1.m_hRC, d2.m_hRC})
        EXPECT_TRUE(Gui::ShareLists(shared, rc));

    // The fixed font names are taken, and lists generated later never land among them.
    ASSERT_TRUE(Gui::MakeCurrent(b.m_hRC));
    EXPECT_TRUE(glIsList(CDsp::LIST_NORMAL_FONT + 'A'));
    EXPECT_TRUE(glIsList(CDsp::LIST_SMALL_FONT + 254));
    const GLuint many = glGenLists(2000);
    EXPECT_TRUE(many > CDsp::LIST_RESERVED_LAST || many + 2000 <= CDsp::LIST_NORMAL_FONT);
    glDeleteLists(many, 2000);

    // A list compiled in one window draws in another.
    ASSERT_TRUE(Gui::MakeCurrent(a.m_hRC));
    const GLuint red = glGenLists(1);
    glNewList(red, GL_COMPILE);
    glColor3f(1, 0, 0);
    glRecti(0, 0, 1000, 1000);
    glEndList();
    Gui::DoneCurrent();
    b.scene = [red] { glCallList(red); };
    CImage img;
    ASSERT_TRUE(Capture(b, img, 64, 32));
    EXPECT_TRUE(IsRed(img.GetPixel(10, 10)));

    // So do the bitmap glyphs of the shared context, advancing the raster position per character.
    std::pair<int, int> one, two;
    for (const char* text : {"W", "WW"}) {
        b.scene = [text] {
            glColor3f(1, 1, 1);
            CDsp::DrawBmpText(CDsp::LIST_LARGE_FONT, CV3(4, 8, 0), "%s", text);
        };
        CImage glyphs;
        ASSERT_TRUE(Capture(b, glyphs, 120, 40));
        (text[1] ? two : one) = TestGL::LitColumns(glyphs);
    }
    ASSERT_GE(one.first, 3);
    EXPECT_EQ(two.first, one.first);
    EXPECT_GT(two.second, one.second + 5);
}

TEST(GLWnd, CopiesShareTheContextAndTheLastOfThemDeletesIt)
{
    SKIP_WITHOUT_GL();
    for (bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "the source goes first" : "the copy goes first");
        CopyAndEnd<SceneWnd, CGLWnd>(sourceFirst);
        CopyAndEnd<PlanDsp, CDsp>(sourceFirst);
    }
}

TEST(GLWnd, CaptureIsUprightAndFollowsTheBufferSize)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open(200, 100, false); // a passive off-screen renderer is never shown
    w.m_passive = 1;
    w.scene = RedOverBlue;
    CImage img;
    ASSERT_TRUE(Capture(w, img, 120, 80));
    EXPECT_TRUE(IsRed(img.GetPixel(60, 2)));
    EXPECT_TRUE(IsBlue(img.GetPixel(60, 77)));

    const uint32_t fbo = w.m_fbo, rbo = w.m_rbo;
    const int renders = w.renders;
    w.InitBuffer(nullptr, 120, 80);
    Gui::DoneCurrent();
    EXPECT_EQ(w.m_fbo, fbo);
    EXPECT_EQ(w.m_rbo, rbo);
    EXPECT_EQ(w.renders, renders);

    CImage big;
    ASSERT_TRUE(Capture(w, big, 300, 240));
    EXPECT_EQ(w.m_bufW, 300);
    EXPECT_TRUE(IsRed(big.GetPixel(299, 0)));
    EXPECT_TRUE(IsBlue(big.GetPixel(0, 239)));
    EXPECT_TRUE(IsRed(big.GetPixel(150, 118)));
    EXPECT_TRUE(IsBlue(big.GetPixel(150, 121)));

    // An image of another size is refused, never overrun.
    TestGL::ReportTap tap;
    CImage wrong;
    ASSERT_TRUE(wrong.Create(10, 10, 32));
    EXPECT_EQ(w.CaptureBuffer(wrong), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 8708), 1);
}

// A capture is turned upright in place: with an odd height the middle row must stay where it is, the
// rows beside it must swap, and a scene that leaves alpha at zero still gives an opaque picture.
TEST(GLWnd, CaptureOfOddHeightKeepsItsMiddleRowAndIsOpaque)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open(200, 100, false);
    w.m_passive = 1;
    constexpr int kW = 33, kH = 9, kMiddle = kH / 2;
    w.scene = [] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // GL rows count from the bottom: the row below the middle is red, the middle green.
        glBegin(GL_QUADS);
        glColor4f(1, 0, 0, 0);
        glVertex2i(0, kMiddle - 1), glVertex2i(kW, kMiddle - 1), glVertex2i(kW, kMiddle), glVertex2i(0, kMiddle);
        glColor4f(0, 1, 0, 0);
        glVertex2i(0, kMiddle), glVertex2i(kW, kMiddle), glVertex2i(kW, kMiddle + 1), glVertex2i(0, kMiddle + 1);
        glEnd();
    };
    CImage img;
    ASSERT_TRUE(Capture(w, img, kW, kH));
    for (int x : {0, kW / 2, kW - 1}) {
        EXPECT_EQ(img.GetPixel(x, kMiddle), RGB(0, 255, 0)) << x;
        EXPECT_EQ(img.GetPixel(x, kMiddle + 1), RGB(255, 0, 0)) << x;
        EXPECT_EQ(img.GetPixel(x, kMiddle - 1), RGB(0, 0, 0)) << x;
    }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(img.GetBits()[ptrdiff_t(y) * img.GetPitch() + 4 * x + 3], 0xFF) << x << ", " << y;
}

TEST(GLWnd, ShownFramesAreUprightAndFollowTheWindowSize)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.scene = RedOverBlue;
    w.Open(160, 100);
    for (CSize size : {CSize(160, 100), CSize(240, 180)}) {
        w.MoveWindow(30, 30, size.cx, size.cy);
        TestGL::Pump();
        CImage shown;
        ASSERT_TRUE(Gui::RenderWindow(&w, shown));
        ASSERT_EQ(shown.GetWidth(), size.cx);
        EXPECT_TRUE(IsRed(shown.GetPixel(size.cx - 1, 0)));
        EXPECT_TRUE(IsBlue(shown.GetPixel(0, size.cy - 1)));
    }
}

// The shown frame and a capture come through the same read-back, which puts the driver's channel order
// into ours: with three different levels in every pixel, a channel in the wrong place or a row off by one
// shows in one path or the other.
TEST(GLWnd, ShownFrameEqualsTheCaptureAndKeepsEachChannel)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 64, kH = 31;
    SceneWnd w;
    w.scene = [] {
        glClearColor(0.2f, 0.5f, 0.8f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // A colour per row and column, drawn at pixel centres.
        glBegin(GL_POINTS);
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; ++x) {
                glColor4ub(GLubyte(4 * x), GLubyte(8 * y), GLubyte(255 - 4 * x), 0);
                glVertex2f(x + 0.5f, y + 0.5f);
            }
        glEnd();
    };
    w.Open(kW, kH);
    CImage shown, captured;
    ASSERT_TRUE(Gui::RenderWindow(&w, shown));
    ASSERT_EQ(shown.GetWidth(), kW);
    ASSERT_EQ(shown.GetHeight(), kH);
    ASSERT_TRUE(Capture(w, captured, kW, kH));
    EXPECT_EQ(captured.GetPixel(0, 1), RGB(51, 128, 204));
    // GL's row 0 is the picture's bottom row.
    EXPECT_EQ(captured.GetPixel(5, kH - 1), RGB(20, 0, 235));
    EXPECT_EQ(captured.GetPixel(kW - 1, kH - 1 - 30), RGB(252, 240, 3));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(shown.GetPixel(x, y), captured.GetPixel(x, y)) << x << ", " << y;
}

TEST(GLWnd, CaptureWithoutBufferFails)
{
    SKIP_WITHOUT_GL();
    TestGL::ReportTap tap;
    SceneWnd w;
    w.Open();
    CImage img;
    ASSERT_TRUE(img.Create(8, 8, 32));
    img.SetPixel(1, 1, RGB(1, 2, 3));
    EXPECT_EQ(w.CaptureBuffer(img), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 8707), 1);
    EXPECT_EQ(img.GetPixel(1, 1), RGB(1, 2, 3));
}

TEST(GLWnd, InsetsMoveTheViewport)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.m_inset = CRect(0, 55, 0, 20);
    w.Open(300, 200);
    w.RedrawWindow();
    // The first frame of a new window waits for the server to map it, which takes longer on a busy one;
    // a pump returns at once when nothing is pending, so the wait is counted in time, not in pumps.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.renders == 0 && std::chrono::steady_clock::now() < end) {
        TestGL::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(w.renders, 0);
    EXPECT_EQ(w.viewport[0], 0);
    EXPECT_EQ(w.viewport[1], 20);
    EXPECT_EQ(w.viewport[2], 300);
    EXPECT_EQ(w.viewport[3], 125);
}

TEST(GLWnd, TextFlagsPlaceTheInk)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open();
    struct {
        unsigned flags;
        const char* what;
    } const cases[] = {{5, "centred"}, {6, "right-aligned"}, {8, "left-aligned"}};
    for (const auto& c : cases) {
        w.scene = [&w, &c] {
            glColor3f(1, 1, 1);
            w.XyText(160, 50, 0, 40, c.flags, "%s", "Wide Text");
        };
        CImage img;
        ASSERT_TRUE(Capture(w, img, 320, 100));
        const auto [first, last] = TestGL::LitColumns(img);
        ASSERT_GE(first, 0) << c.what;
        if (c.flags == 5)
            EXPECT_NEAR((first + last) / 2.0, 160, 6) << c.what;
        else if (c.flags == 6)
            EXPECT_NEAR(last, 160, 6) << c.what;
        else
            EXPECT_NEAR(first, 160, 6) << c.what;
    }

    // A character beyond the glyph lists draws as "?", and an empty label draws only the circle.
    w.scene = [&w] {
        glColor3f(1, 1, 1);
        w.XyText(10, 50, 0, 40, 8, "%s", "\u20ac");
    };
    CImage euro, question;
    ASSERT_TRUE(Capture(w, euro, 320, 100));
    w.scene = [&w] {
        glColor3f(1, 1, 1);
        w.XyText(10, 50, 0, 40, 8, "?");
    };
    ASSERT_TRUE(Capture(w, question, 320, 100));
    EXPECT_EQ(TestGL::LitColumns(euro), TestGL::LitColumns(question));
    // A Latin-1 letter has a glyph of its own.
    w.scene = [&w] {
        glColor3f(1, 1, 1);
        w.XyText(10, 50, 0, 40, 8, "%s", "\u00e9");
    };
    CImage accent;
    ASSERT_TRUE(Capture(w, accent, 320, 100));
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 60; ++x)
            differing += IsLit(accent.GetPixel(x, y)) != IsLit(question.GetPixel(x, y));
    EXPECT_GT(differing, 20);

    w.scene = [&w] {
        glColor3f(1, 1, 1);
        w.XyCircle(160, 50, 40, "%s", "");
    };
    CImage circle;
    ASSERT_TRUE(Capture(w, circle, 320, 100));
    EXPECT_NEAR(TestGL::LitColumns(circle).first, 140, 2);
    EXPECT_NEAR(TestGL::LitColumns(circle).second, 180, 2);
    EXPECT_FALSE(IsLit(circle.GetPixel(160, 50)));
}

// Pixels of the image that differ from the reference's.
int Differing(const CImage& a, const CImage& b)
{
    int n = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            n += a.GetPixel(x, y) != b.GetPixel(x, y);
    return n;
}

// A label placed off the pixel grid, turned, mirrored, scaled or half transparent over a background looks
// the same drawn from a kept texture as drawn from its glyphs: the first time (drawn from its glyphs, not
// kept), the second (kept) and the third (reused).
TEST(GLWnd, KeptLabelsCoverTheGlyphsPixels)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open();
    struct Case {
        const char* what;
        double x, y, angle, size;
        bool mirrored;
        float alpha;
        const char* text;
    } const cases[] = {
        {"whole pixels", 40, 50, 0, 16, false, 1.0f, "12.5m"},
        {"off the grid", 40.37, 50.81, 0, 16, false, 1.0f, "12.5m"},
        {"turned", 160.2, 50.6, 33.5, 18, false, 1.0f, "-45\u00b0"},
        {"upside down", 160.5, 50.5, 180, 12, false, 1.0f, "[ 50.0 ]"},
        {"mirrored", 160.9, 60.1, -20, 22, true, 1.0f, "Range 7"},
        {"large", 20.25, 60.75, 0, 60, false, 1.0f, "Wg@"},
        {"blended", 80.6, 40.3, 10, 30, false, 0.5f, "CRP"},
    };
    for (const Case& c : cases) {
        w.scene = [&w, &c] {
            RedOverBlue();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 0.5f, c.alpha);
            glPushMatrix();
            glTranslated(c.x, c.y, 0);
            if (c.mirrored)
                glRotated(180.0, 0, 1, 0);
            w.XyText(0, 0, c.angle, c.size, CGLWnd::XY_CENTRE, "%s", c.text);
            glPopMatrix();
            glDisable(GL_BLEND);
        };
        w.Labels().enabled = false;
        CImage glyphs, kept, reused;
        ASSERT_TRUE(Capture(w, glyphs, 320, 100)) << c.what;
        w.Labels().enabled = true;
        const size_t hits = w.Labels().Hits(), misses = w.Labels().Misses(), count = w.Labels().Count();
        CImage first;
        ASSERT_TRUE(Capture(w, first, 320, 100)) << c.what;
        EXPECT_EQ(w.Labels().Count(), count) << c.what;
        ASSERT_TRUE(Capture(w, kept, 320, 100)) << c.what;
        ASSERT_TRUE(Capture(w, reused, 320, 100)) << c.what;
        EXPECT_EQ(w.Labels().Misses(), misses + 1) << c.what;
        EXPECT_EQ(w.Labels().Hits(), hits + 1) << c.what;
        EXPECT_EQ(Differing(first, glyphs), 0) << c.what;
        EXPECT_EQ(Differing(kept, glyphs), 0) << c.what;
        EXPECT_EQ(Differing(reused, glyphs), 0) << c.what;
    }
}

// Where the state would change a label's look (depth, lighting, other texturing, a tilt in perspective) its
// glyphs are drawn every frame and nothing is kept; kept labels stay within their bounds, also when one frame
// draws more.
TEST(GLWnd, LabelsKeptOnlyWhereTheyLookTheSameAndWithinBounds)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open();
    struct Case {
        const char* what;
        std::function<void()> state;
    } const cases[] = {
        {"depth test", [] { glEnable(GL_DEPTH_TEST); }},
        {"lighting", [] { glEnable(GL_LIGHTING), glEnable(GL_COLOR_MATERIAL), glEnable(GL_LIGHT0); }},
        {"3D texturing", [] { glEnable(GL_TEXTURE_3D); }},
        {"texture coordinates generated", [] { glEnable(GL_TEXTURE_GEN_S); }},
        {"tilted in a perspective",
         [] {
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             glFrustum(-1.6, 1.6, -0.5, 0.5, 1, 1000);
             glMatrixMode(GL_MODELVIEW);
             glTranslated(-160, -50, -100);
             glRotated(-40, 1, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        w.scene = [&w, &c] {
            glPushAttrib(GL_ENABLE_BIT);
            c.state();
            glColor3f(1, 1, 1);
            w.XyText(10, 50, 0, 40, CGLWnd::XY_MIDDLE, "%s", "Label");
            glPopAttrib();
        };
        const size_t kept = w.Labels().Count();
        CImage img;
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(Capture(w, img, 320, 100)) << c.what;
        EXPECT_EQ(w.Labels().Count(), kept) << c.what;
        EXPECT_GE(TestGL::LitColumns(img).first, 0) << c.what;
    }

    // Eight labels in a frame against room for three: the last three drawn are kept, and every label
    // still shows as its glyphs do.
    w.Labels().SetBounds(3, 1u << 20);
    w.scene = [&w] {
        glColor3f(1, 1, 1);
        for (int i = 0; i < 8; ++i)
            w.XyText(10 + 38 * i, 50.5, 0, 20, 0, "%d.%d", i, i);
    };
    w.Labels().enabled = false;
    CImage glyphs, kept;
    ASSERT_TRUE(Capture(w, glyphs, 320, 100));
    w.Labels().enabled = true;
    ASSERT_TRUE(Capture(w, kept, 320, 100));
    ASSERT_TRUE(Capture(w, kept, 320, 100));
    EXPECT_EQ(w.Labels().Count(), 3u);
    EXPECT_EQ(Differing(kept, glyphs), 0);

    // A label that moves by a fraction of a pixel every frame is never kept, and looks as its glyphs do.
    const size_t before = w.Labels().Count(), misses = w.Labels().Misses();
    for (int frame = 0; frame < 4; ++frame) {
        w.scene = [&w, frame] {
            glColor3f(1, 1, 1);
            w.XyText(40.1 + 0.3 * frame, 50, 0, 20, 0, "%s", "Moving");
        };
        w.Labels().enabled = false;
        ASSERT_TRUE(Capture(w, glyphs, 320, 100));
        w.Labels().enabled = true;
        ASSERT_TRUE(Capture(w, kept, 320, 100));
        EXPECT_EQ(Differing(kept, glyphs), 0) << frame;
    }
    EXPECT_EQ(w.Labels().Count(), before);
    EXPECT_EQ(w.Labels().Misses(), misses);

    // The kept labels go with the window.
    w.DestroyWindow();
    EXPECT_EQ(w.Labels().Count(), 0u);
}

// A label cut by the edge of the view, drawn alike for two frames, then moved inward by whole pixels (a
// drag of the view) shows whole, as its glyphs do: what the edge cut off is not kept with the label. (The
// view is 256 pixels wide so that whole-pixel moves keep the label's place inside its pixel to the bit.)
TEST(GLWnd, LabelsCutByTheViewsEdgeShowWholeOnceMovedInside)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open();
    for (double x : {-20.0, -20.0, 20.0, 60.0}) {
        w.scene = [&w, x] {
            glColor3f(1, 1, 1);
            w.XyText(x, 50.25, 0, 24, 0, "%s", "Edge");
        };
        w.Labels().enabled = false;
        CImage glyphs, labels;
        ASSERT_TRUE(Capture(w, glyphs, 256, 100)) << x;
        w.Labels().enabled = true;
        ASSERT_TRUE(Capture(w, labels, 256, 100)) << x;
        EXPECT_EQ(Differing(labels, glyphs), 0) << x;
    }
}

// A frame cleared for a view without depth leaves the depth buffer as it was; a view with depth gets it
// cleared for every frame. Reading pixels back leaves the pixel store as the caller set it.
TEST(GLWnd, DepthIsClearedOnlyForViewsThatUseItAndReadsKeepThePixelStore)
{
    SKIP_WITHOUT_GL();
    for (bool usesDepth : {true, false}) {
        SceneWnd w;
        w.m_usesDepth = usesDepth;
        w.Open();
        w.InitBuffer(nullptr, 64, 32);
        glBindFramebuffer(GL_FRAMEBUFFER, w.m_fbo);
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        Gui::DoneCurrent();
        CImage img;
        ASSERT_TRUE(img.Create(64, 32, 32));
        ASSERT_TRUE(w.CaptureBuffer(img));
        ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
        glBindFramebuffer(GL_FRAMEBUFFER, w.m_fbo);
        GLfloat depth = 0;
        glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, usesDepth ? 1.0f : 0.25f, 1e-3) << usesDepth;

        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glPixelStorei(GL_PACK_ROW_LENGTH, 100);
        const std::vector<uint8_t> px = DspGL::ReadBottomUp(3, 3);
        GLint pack = 0, unpack = 0, row = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &row);
        EXPECT_EQ(pack, 8);
        EXPECT_EQ(unpack, 2);
        EXPECT_EQ(row, 100);
        EXPECT_EQ(px.size(), 36u);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        Gui::DoneCurrent();
    }
}

// The bottom-up read (what a saved screenshot is made of) reads in the driver's own order and swaps red
// and blue itself where that order is not B, G, R, A: the bytes must be those of the driver's own
// B, G, R, A read, alpha included, for every channel on its own and for a drawn picture.
TEST(GLWnd, BottomUpReadIsTheDriversBgraReadByteForByte)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 37, kH = 11;
    struct Case {
        const char* name;
        float r, g, b, a;
        bool drawn;
    };
    const Case cases[] = {
        {"red alone", 1, 0, 0, 1, false},
        {"green alone", 0, 1, 0, 1, false},
        {"blue alone", 0, 0, 1, 1, false},
        {"alpha alone", 0, 0, 0, 0.25f, false},
        {"four levels", 0x10 / 255.0f, 0x80 / 255.0f, 0xF0 / 255.0f, 0x40 / 255.0f, false},
        {"red over blue on grey", 0.5f, 0.5f, 0.5f, 0.75f, true},
    };
    SceneWnd w;
    w.Open(200, 100, false);
    w.InitBuffer(nullptr, kW, kH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
        glBindFramebuffer(GL_FRAMEBUFFER, w.m_fbo);
        glViewport(0, 0, kW, kH);
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.drawn) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kW, 0, kH, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glBegin(GL_TRIANGLES);
            glColor4f(1, 0, 0, 1), glVertex2i(0, 0), glVertex2i(kW, 0), glVertex2i(0, kH);
            glColor4f(0, 0, 1, 0.5f), glVertex2i(kW, kH), glVertex2i(kW / 2, 0), glVertex2i(kW, 2);
            glEnd();
        }
        glFinish();
        std::vector<uint8_t> want(size_t(kW) * kH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, want.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(DspGL::ReadBottomUp(kW, kH), want);
        if (!c.drawn) {
            const uint8_t bgra[4] = {uint8_t(std::lround(c.b * 255)), uint8_t(std::lround(c.g * 255)),
                                     uint8_t(std::lround(c.r * 255)), uint8_t(std::lround(c.a * 255))};
            EXPECT_TRUE(std::equal(bgra, bgra + 4, want.begin()));
        }
        Gui::DoneCurrent();
    }
}

// A mesh drawn from a buffer object draws the picture the same arrays draw from our memory, takes a new
// upload in place of the old one, and leaves the array state as it found it.
TEST(GLVertexBuffer, DrawsWhatTheArraysDrawFromMemory)
{
    SKIP_WITHOUT_GL();
    constexpr int kW = 64, kH = 48;
    // Two triangles of their own colours, and a fan of thin ones across the frame.
    std::vector<float> xyz{2, 2, 0, 60, 4, 0, 30, 40, 0, 10, 44, 0, 62, 46, 0, 40, 20, 0};
    std::vector<float> rgb{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    std::vector<float> fanXyz, fanRgb;
    for (int i = 0; i < 30; ++i) {
        fanXyz.insert(fanXyz.end(), {32, 24, 0, float(2 * i), 0, 0, float(2 * i + 1), 47, 0});
        fanRgb.insert(fanRgb.end(), {float(i) / 30, 0.5f, 1 - float(i) / 30, 0, 0, 0, 1, 1, 1});
    }
    struct Mesh {
        const char* name;
        const std::vector<float>* xyz;
        const std::vector<float>* rgb;
        GLenum mode;
    };
    const Mesh meshes[] = {
        {"two triangles", &xyz, &rgb, GL_TRIANGLES},
        {"a fan of thin triangles", &fanXyz, &fanRgb, GL_TRIANGLES},
        {"the same points as lines", &fanXyz, &fanRgb, GL_LINES},
    };
    SceneWnd w;
    w.Open(200, 100, false);
    w.m_passive = 1;
    Gui::GLVertexBuffer buffer;
    ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
    EXPECT_FALSE(buffer.Draw(GL_TRIANGLES)); // nothing uploaded yet
    Gui::DoneCurrent();
    for (const Mesh& m : meshes) {
        SCOPED_TRACE(m.name);
        const int n = int(m.xyz->size() / 3);
        CImage fromMemory, fromBuffer;
        w.scene = [&] {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, m.xyz->data());
            glColorPointer(3, GL_FLOAT, 0, m.rgb->data());
            glDrawArrays(m.mode, 0, n);
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        };
        ASSERT_TRUE(Capture(w, fromMemory, kW, kH));
        // Uploaded once, in place of the mesh before; drawn twice, as a view draws frame after frame.
        ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
        ASSERT_TRUE(buffer.Upload(m.xyz->data(), m.rgb->data(), n));
        EXPECT_EQ(buffer.Count(), n);
        Gui::DoneCurrent();
        GLint binding = -1;
        GLboolean vertexArray = GL_TRUE;
        w.scene = [&] {
            EXPECT_TRUE(buffer.Draw(m.mode));
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
            vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        };
        ASSERT_TRUE(Capture(w, fromBuffer, kW, kH));
        ASSERT_TRUE(Capture(w, fromBuffer, kW, kH));
        EXPECT_EQ(binding, 0);
        EXPECT_EQ(vertexArray, GL_FALSE);
        std::set<COLORREF> colours;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(fromBuffer.GetPixel(x, y), fromMemory.GetPixel(x, y)) << x << ", " << y;
                colours.insert(fromMemory.GetPixel(x, y));
            }
        EXPECT_GE(colours.size(), 3u); // the comparison saw a picture, not two empty frames
    }
    ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
    buffer.Free();
    EXPECT_FALSE(buffer.Draw(GL_TRIANGLES));
    Gui::DoneCurrent();
}

TEST(Mdl, RotateVectorToVectorTurnsXOntoY)
{
    SKIP_WITHOUT_GL();
    SceneWnd w;
    w.Open();
    ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    CMdl::RotateVectorToVector(CV3(1, 0, 0), CV3(0, 1, 0));
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    Gui::DoneCurrent();
    const double want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], want[i], 1e-6) << i; // the matrix is kept in floats
}

// ---- textures ----

std::string SaveImage(const std::string& path, int w, int h)
{
    CImage img;
    img.Create(w, h, 24);
    for (int x = 0; x < std::min(w, 8); ++x)
        img.SetPixel(x, 0, RGB(255, 0, 0));
    return img.Save(path) ? path : std::string();
}

TEST(DspMtrl, TexturesLoadOnceFailuresWaitForANewFileAndCopiesShare)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    SceneWnd w;
    w.Open();
    ASSERT_TRUE(Gui::MakeCurrent(w.m_hRC));
    ASSERT_FALSE(SaveImage(tmp.root + "/Hull.BMP", 256, 128).empty());
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_FALSE(SaveImage(tmp.root + "/wide.bmp", maxSize + 1, 1).empty());

    TestGL::ReportTap tap;
    {
        CDspMtrl m;
        m.m_texFile = tmp.root + "/hull.bmp"; // names from settings ignore case
        m.SetMtrl();
        ASSERT_NE(m.Texture(), 0u);
        EXPECT_TRUE(glIsTexture(m.Texture()));
        GLint texW = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texW);
        EXPECT_EQ(texW, 256);
        const uint32_t name = m.Texture();
        m.SetMtrl();
        EXPECT_EQ(m.Texture(), name); // loaded once

        // Copies share the name; only the last one deletes it.
        auto* copy = new CDspMtrl(m);
        EXPECT_EQ(copy->Texture(), name);
        {
            CDspMtrl other;
            other = *copy;
        }
        EXPECT_TRUE(glIsTexture(name));
        delete copy;
        EXPECT_TRUE(glIsTexture(name));
        m = CDspMtrl();
        EXPECT_FALSE(glIsTexture(name));
    }

    CDspMtrl wide;
    wide.m_texFile = tmp.root + "/wide.bmp";
    for (int i = 0; i < 100; ++i)
        wide.SetMtrl();
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 10), 1);
    EXPECT_EQ(wide.Texture(), 0u);
    wide.m_texFile = tmp.root + "/Hull.BMP"; // a new file is tried again
    wide.SetMtrl();
    EXPECT_NE(wide.Texture(), 0u);

    // Only regular files are read; a missing file fails quietly.
    std::filesystem::create_directory(tmp.root + "/folder.bmp");
    CDspMtrl odd;
    EXPECT_EQ(odd.Load(tmp.root + "/folder.bmp"), 0);
    EXPECT_EQ(odd.Load(tmp.root + "/none.bmp"), 0);
    EXPECT_EQ(odd.Texture(), 0u);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 10), 1);
    Gui::DoneCurrent();
}

// ---- the display ----

TEST(Dsp, CaptureNumbersItsFilesAndExportRoundsToEvenSizes)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    PlanDsp d;
    d.Open(400, 300);
    d.Capture();
    d.Capture();
    CImage first, second;
    ASSERT_TRUE(first.Load(Oru::imgDir + "Plan View_0001.jpg"));
    ASSERT_TRUE(second.Load(Oru::imgDir + "Plan View_0002.jpg"));
    EXPECT_EQ(first.GetWidth(), 400);
    EXPECT_EQ(first.GetHeight(), 300);
    EXPECT_EQ(d.m_imgInd, 3);

    TestGL::ReportTap tap;
    d.ExportImage(tmp.root + "/big.png", 801, 601);
    CImage big;
    ASSERT_TRUE(big.Load(tmp.root + "/big.png"));
    EXPECT_EQ(big.GetWidth(), 800);
    EXPECT_EQ(big.GetHeight(), 600);
    d.ExportImage(tmp.root + "/none/x.png", 64, 64); // its folder does not exist
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 100), 1);
    d.ExportImage(tmp.root + "/tiny.png", 1, 1);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 110), 1);
}

TEST(Dsp, ArcTakesTheShortWayThroughZeroAndMarkersArePixelSized)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    PlanDsp d;
    d.Open(400, 300);
    CDsp::s_pCurDsp = &d; // no shared cursor in this picture
    d.scene = [](PlanDsp& p) {
        glColor3f(1, 1, 1);
        p.Arc(CV3(0, 0, 0), 100, 350 * M_PI / 180, 10 * M_PI / 180, 0);
    };
    d.ExportDsp(tmp.root + "/arc.png");
    CImage arc;
    ASSERT_TRUE(arc.Load(tmp.root + "/arc.png"));
    int lit = 0;
    for (int y = 0; y < arc.GetHeight(); ++y)
        for (int x = 0; x < arc.GetWidth(); ++x)
            if (IsLit(arc.GetPixel(x, y))) {
                ++lit;
                const double deg = std::atan2(150 - y - 0.5, x + 0.5 - 200) * 180 / M_PI;
                EXPECT_LE(std::fabs(deg), 11.0) << x << ", " << y;
            }
    EXPECT_GT(lit, 20);

    for (int n : {3, 8}) {
        d.scene = [n](PlanDsp& p) {
            glColor3f(1, 1, 1);
            p.Marker(CV3(0, 0, 0), n, 0);
        };
        d.ExportDsp(tmp.root + "/marker.png");
        CImage m;
        ASSERT_TRUE(m.Load(tmp.root + "/marker.png"));
        const auto [first, last] = TestGL::LitColumns(m);
        EXPECT_NEAR(last - first + 1, 2 * n, 1) << n;
    }
    CDsp::s_pCurDsp = nullptr;
}

TEST(Dsp, OtherDisplaysShowTheSharedCursor)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    PlanDsp a, b;
    a.Open(200, 200);
    b.Open(200, 200);
    CDsp::s_cursor = CV3(20, 30, 0);
    CDsp::s_pCurDsp = &a;
    a.ExportDsp(tmp.root + "/a.png");
    b.ExportDsp(tmp.root + "/b.png");
    CImage ia, ib;
    ASSERT_TRUE(ia.Load(tmp.root + "/a.png"));
    ASSERT_TRUE(ib.Load(tmp.root + "/b.png"));
    EXPECT_FALSE(IsRed(ia.GetPixel(120, 70)));
    EXPECT_TRUE(IsRed(ib.GetPixel(120, 70)));
    CDsp::s_pCurDsp = nullptr;
    CDsp::s_cursor = CV3();
}

TEST(Dsp, DepthPickFindsDrawnPointsOnly)
{
    SKIP_WITHOUT_GL();
    PlanDsp d;
    d.Open(400, 300);
    d.m_origin = CV3(1000, 2000, 0);
    d.scene = [](PlanDsp& p) {
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        p.Vertex(950, 1950, 5);
        p.Vertex(1050, 1950, 5);
        p.Vertex(1050, 2050, 5);
        p.Vertex(950, 2050, 5);
        glEnd();
    };
    const CV3 empty = d.Pt2V(CPoint(10, 10));
    EXPECT_EQ(empty, CV3(ORU_NO_DATA, ORU_NO_DATA, ORU_NO_DATA));
    const CV3 hit = d.Pt2V(CPoint(230, 100));
    EXPECT_NEAR(hit.x, 1030, 1.0);
    EXPECT_NEAR(hit.y, 2050 - 0.5 - 0.0, 1.0);
    EXPECT_NEAR(hit.z, 5, 0.01);

    ASSERT_TRUE(d.BeginView());
    const CPoint back = d.V2Pt(hit);
    d.EndView();
    EXPECT_EQ(back.x, 230);
    EXPECT_EQ(back.y, 100);
}

TEST(Dsp, ZeroSizeKeepsTheAspect)
{
    SKIP_WITHOUT_GL();
    PlanDsp d;
    d.Open(400, 200);
    EXPECT_DOUBLE_EQ(d.m_aspect, 2.0);
    d.OnSize(SIZE_MINIMIZED, 0, 0);
    d.OnSize(SIZE_RESTORED, 0, 300);
    EXPECT_DOUBLE_EQ(d.m_aspect, 2.0);
    d.OnSize(SIZE_RESTORED, 300, 300);
    EXPECT_DOUBLE_EQ(d.m_aspect, 1.0);
}

// A stand-in for the shared model positions: one position named "Shared" with test flags.
uint32_t g_posFlags = 0;
CDsp* g_registered = nullptr;
CMdlPos* const kSharedPos = reinterpret_cast<CMdlPos*>(0x1000);

TEST(Dsp, SynchronisationFollowsThePositionFlags)
{
    SKIP_WITHOUT_GL();
    const CDspGrpLink saved = CDsp::s_grpLink;
    CDsp::s_grpLink.findMdlPos = [](const std::string& name) { return name == "Shared" ? kSharedPos : nullptr; };
    CDsp::s_grpLink.regOnMdlPos = [](CMdlPos*, CDsp* d) { g_registered = d; };
    CDsp::s_grpLink.mdlPosFlags = [](const CMdlPos*) { return g_posFlags; };
    {
        PlanDsp d;
        d.ParseOptions("MdlPos=Nowhere,MdlIns=0x1f");
        EXPECT_EQ(d.m_mdlPos, nullptr); // an unknown position leaves the display free
        EXPECT_EQ(d.m_mdlIns, 0x1f);
        EXPECT_TRUE(d.AllowUser());
        d.ParseOptions("MdlPos=Shared");
        ASSERT_EQ(d.m_mdlPos, kSharedPos);
        EXPECT_EQ(g_registered, &d);

        struct {
            uint32_t flags;
            int syncPan, allowPan, allowZoom, allowUser;
        } const cases[] = {
            {0x0, 0, 1, 1, 0}, {0x1, 1, 0, 1, 0},  {0x11, 1, 1, 1, 1},
            {0x4, 0, 1, 0, 0}, {0x44, 0, 1, 1, 1}, {0x7, 1, 0, 0, 0},
        };
        for (const auto& c : cases) {
            g_posFlags = c.flags;
            EXPECT_EQ(d.SyncPan(), c.syncPan) << c.flags;
            EXPECT_EQ(d.AllowUserPan(), c.allowPan) << c.flags;
            EXPECT_EQ(d.AllowUserZoom(), c.allowZoom) << c.flags;
            EXPECT_EQ(d.AllowUser(), c.allowUser) << c.flags;
        }
        d.m_mdlPos = nullptr;
    }
    CDsp::s_grpLink = saved;
    g_registered = nullptr;
}

TEST(Dsp, KeysStepSlidersAndBroadcast)
{
    SKIP_WITHOUT_GL();
    PlanDsp d;
    d.Open(200, 200);
    double v = 5;
    CESlider s;
    s.Init(&v);
    s.SetRange(0, 10, 0);
    s.SetStep(1);
    d.m_slider1 = &s;
    InfoEar ear;
    Gui::Synth::Key(&d, 'A');
    EXPECT_EQ(v, 6);
    Gui::Synth::Key(&d, 'Z');
    Gui::Synth::Key(&d, 'Z');
    EXPECT_EQ(v, 4);
    Gui::Synth::Key(&d, 'D'); // no second slider: nothing
    Gui::Synth::Key(&d, 'F');
    EXPECT_TRUE(ear.ids.empty());
    Gui::Synth::Key(&d, 'F', false, true);
    Gui::Synth::Key(&d, VK_F1 + 6);
    EXPECT_EQ(ear.ids, (std::vector<int>{ORUMSG_CAPTURE, ORUMSG_LOG_REQUEST}));

    // Replay disables the slider, going online enables it.
    int32_t playing = 1;
    d.OnInfoMsg(ORUMSG_PLAY_STATUS, &playing);
    EXPECT_FALSE(s.m_flags & ECF_ENABLED);
    d.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_TRUE(s.m_flags & ECF_ENABLED);
    d.m_slider1 = nullptr;
}

} // namespace
