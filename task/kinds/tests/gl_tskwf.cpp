// Waterfall, volume viewer and forward-looking task drawn under Xvfb: the images where their fans lie from either side, nothing on a view of kind 4, and the forward-looking range markers on their radii.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskFwd.h"
#include "task/kinds/TskViz.h"
#include "task/kinds/TskWF.h"
#include "task/kinds/tests/VolRig.h"

namespace {

// The test display's 20 m square, with room in depth for the trail.
struct ModelDsp : TestDsp {
    std::function<void(CDsp&)> draw;
    ModelDsp() : TestDsp("Waterfall View") { m_depth = 100; }
    void RenderScene() override { draw(*this); }
};

// A head at the origin looking along y, a red palette, and a display drawing one task.
struct Scene {
    explicit Scene(CTask& t) : task(t)
    {
        TaskRig::RedOnHead(task, head, pal);
        head.Poses(rx, tx);
        dsp.draw = [this](CDsp& d) { task.DrawModel(d); };
        dsp.m_scaleX = 0.01;
        dsp.Open(40, 160);
        TestGL::Pump();
    }
    ~Scene() { task.SetVehicle(nullptr); }
    // A 7.5 m fan (400 lines) filled with fill.
    std::unique_ptr<CTgtImg> Fan(uint8_t fill, double tm) const
    {
        CMat r = rx, t = tx;
        auto img = VolRig::Img(0.0, 400, 32, fill, r, t);
        img->m_tgtRec.m_tm = tm;
        return img;
    }
    COLORREF At(int x, int y)
    {
        dsp.ExportImage(tmp.root + "/v.png", 64, 64);
        CImage img;
        EXPECT_TRUE(img.Load(tmp.root + "/v.png"));
        return img.GetPixel(x, y);
    }
    CTask& task;
    TestGL::TempImages tmp;
    TaskRig::HeadVehicle head;
    CMat rx, tx;
    CPal pal{1};
    ModelDsp dsp;
};

bool Red(COLORREF c)
{
    return GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60;
}

struct Background {
    uint32_t saved = CDsp::s_bckgnd;
    Background() { CDsp::s_bckgnd = 0x00808080; }
    ~Background() { CDsp::s_bckgnd = saved; }
};

// 20 m over 64 pixels: 5 m ahead of the head is 16 pixels above the centre.
constexpr int kAheadX = 32, kAheadY = 16, kBehindY = 48;

} // namespace

TEST(TskWFGL, TheTrailIsDrawnFromEitherSideExceptOnViewsOfKindFour)
{
    SKIP_WITHOUT_GL();
    Background grey;
    CTskWF wf;
    Scene s(wf);
    wf.Shift = 0.0;
    for (double t : {1.0, 2.0})
        wf.Digitise(s.Fan(200, t).get());
    for (int direction : {0, 1, 2, 3, 7}) {
        wf.Direction = direction;
        EXPECT_TRUE(Red(s.At(kAheadX, kAheadY))) << "direction " << direction;
        EXPECT_FALSE(Red(s.At(kAheadX, kBehindY))) << "nothing behind the head";
    }
    s.dsp.m_viewKind = CDsp::VIEW_NO_CURSOR;
    EXPECT_FALSE(Red(s.At(kAheadX, kAheadY))) << "nothing on a view of kind 4";
}

TEST(TskWFGL, TheTrailMovesBackWithTheVehicle)
{
    SKIP_WITHOUT_GL();
    Background grey;
    CTskWF wf;
    Scene s(wf);
    wf.Shift = 10.0;
    wf.MaxImgs = 1;
    wf.Digitise(s.Fan(200, 1.0).get());
    wf.Digitise(s.Fan(200, 2.0).get()); // 10 m back: the fan now starts 10 m behind the head
    EXPECT_FALSE(Red(s.At(kAheadX, kAheadY)));
    EXPECT_TRUE(Red(s.At(kAheadX, 63 - 4))) << "the fan's far part, 3 m behind the head";
}

TEST(TskVizGL, TheLoadedVolumeIsDrawnExceptOnViewsOfKindFour)
{
    SKIP_WITHOUT_GL();
    Background grey;
    CTskViz viz;
    Scene s(viz);
    {
        CTskWF wf;
        wf.Digitise(s.Fan(200, 1.0).get());
        ASSERT_EQ(wf.Save(s.tmp.root + "/v001.buf"), 1);
    }
    viz.AutoEx = 0;
    ASSERT_EQ(viz.Load(s.tmp.root + "/v001.buf"), 1);
    EXPECT_TRUE(Red(s.At(kAheadX, kAheadY)));
    EXPECT_FALSE(Red(s.At(kAheadX, kBehindY)));
    s.dsp.m_viewKind = CDsp::VIEW_NO_CURSOR;
    EXPECT_FALSE(Red(s.At(kAheadX, kAheadY)));
}

TEST(TskFwdGL, RangeMarkersLieOnTheirRadii)
{
    SKIP_WITHOUT_GL();
    Background grey;
    CTskFwd fwd;
    Scene s(fwd);
    auto blue = [](COLORREF c) { return GetBValue(c) > 100 && GetRValue(c) < 100 && GetGValue(c) < 100; };
    auto green = [](COLORREF c) { return GetGValue(c) > 100 && GetRValue(c) < 100 && GetBValue(c) < 100; };
    // 30 degrees off the axis: the markers' frame turns bearing 0 to ahead (y).
    const double a = 30.0 * ML::d2r;
    auto px = [&](double r) { return int(std::lround(32 - r * std::sin(a) * 3.2)); };
    auto py = [&](double r) { return int(std::lround(32 - r * std::cos(a) * 3.2)); };
    fwd.Radius1 = 5.0;
    fwd.Radius2 = 8.0;
    EXPECT_TRUE(blue(s.At(px(5.0), py(5.0))));
    EXPECT_TRUE(green(s.At(px(8.0), py(8.0))));
    EXPECT_FALSE(blue(s.At(px(3.0), py(3.0))) || green(s.At(px(3.0), py(3.0)))) << "nothing at 3 m";
    fwd.Radius1 = 0.0;
    EXPECT_FALSE(blue(s.At(px(5.0), py(5.0)))) << "a radius of 0 draws no marker";
}
