// Volume task of the pan-and-tilt head drawn under Xvfb: the newest slice where its fan lies, nothing on a
// view of kind 4, range rings only for radii above 0, and the buffer's whole ring and 3D texture.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/tests/VolRig.h"

namespace {

// What the test display draws: the task's model, or one of the buffer's own drawings.
enum class Draws { Model, WholeRing, Texture3D };

struct VolDsp : TestDsp {
    CTskLumVol* task = nullptr;
    Draws draws = Draws::Model;
    GLint cullAfter = -1;
    VolDsp() : TestDsp("Volume View") { m_depth = 100; }
    void RenderScene() override
    {
        switch (draws) {
        case Draws::Model: task->DrawModel(*this); return;
        case Draws::WholeRing:
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            task->m_buf.Draw(*this, 1, 1);
            glGetIntegerv(GL_CULL_FACE_MODE, &cullAfter);
            glDisable(GL_CULL_FACE);
            return;
        case Draws::Texture3D:
            // Seen from the side: the texture's surfaces stand in depth below the x axis.
            glRotated(-90.0, 1.0, 0.0, 0.0);
            task->m_buf.DwT3D(*this);
            task->m_buf.ReleaseT3D();
            glDisable(GL_CULL_FACE);
            return;
        }
    }
};

// A volume task on a head at the origin looking along y, a red palette, and one 7.5 m fan of
// value fill filed at heading 0.
struct Scene {
    explicit Scene(uint8_t fill = 200)
    {
        TaskRig::RedOnHead(task, head, pal);
        task.SetupExt();
        task.m_ping.Aperture = 90.0f;
        CMat rx, tx;
        head.Poses(rx, tx);
        auto img = VolRig::Img(0.0, 400, 32, fill, rx, tx);
        task.Digitise(img.get());
        dsp.task = &task;
        dsp.m_scaleX = 0.01;
        dsp.Open(40, 160);
        TestGL::Pump();
    }
    ~Scene() { task.SetVehicle(nullptr); }
    void Shot(CImage& img)
    {
        dsp.ExportImage(tmp.root + "/v.png", 64, 64);
        EXPECT_TRUE(img.Load(tmp.root + "/v.png"));
    }
    COLORREF At(int x, int y)
    {
        CImage img;
        Shot(img);
        return img.GetPixel(x, y);
    }
    int Count(bool (*pick)(COLORREF))
    {
        CImage img;
        Shot(img);
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                n += pick(img.GetPixel(x, y));
        return n;
    }
    TestGL::TempImages tmp;
    TaskRig::HeadVehicle head;
    CTskLumVol task;
    CPal pal{1};
    VolDsp dsp;
};

struct Background {
    uint32_t saved = CDsp::s_bckgnd;
    Background() { CDsp::s_bckgnd = 0x00808080; }
    ~Background() { CDsp::s_bckgnd = saved; }
};

bool Red(COLORREF c)
{
    return GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60;
}

bool NotGrey(COLORREF c)
{
    return GetRValue(c) != 0x80 || GetGValue(c) != 0x80 || GetBValue(c) != 0x80;
}

bool RingGreen(COLORREF c)
{
    return GetGValue(c) > 100 && GetRValue(c) < 110 && GetBValue(c) < 110;
}

} // namespace

TEST(TskLumVolGL, NewestSliceIsDrawnWhereItsFanLiesExceptOnViewsOfKindFour)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s;
    // 20 m over 64 pixels: 5 m ahead of the head is 16 pixels above the centre.
    EXPECT_TRUE(Red(s.At(32, 16))) << "inside the fan";
    EXPECT_FALSE(Red(s.At(32, 48))) << "nothing behind the head";
    s.dsp.m_viewKind = CDsp::VIEW_NO_CURSOR;
    EXPECT_EQ(s.Count(NotGrey), 0) << "nothing at all on a view of kind 4";
}

TEST(TskLumVolGL, RingsAreDrawnOnlyForRadiiAboveZero)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s(0); // an empty slice: only rings show
    s.task.Radius2 = 5.0;
    const double a = 30.0 * ML::d2r;
    const int x = int(std::lround(32 - 5.0 * std::sin(a) * 3.2)), y = int(std::lround(32 - 5.0 * std::cos(a) * 3.2));
    EXPECT_TRUE(RingGreen(s.At(x, y))) << x << "," << y;
    s.task.Radius2 = 0.0;
    EXPECT_FALSE(RingGreen(s.At(x, y))) << "a radius of 0 draws no ring";
}

TEST(TskLumVolGL, BufferDrawsItsWholeRingAndA3DTexture)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s;
    s.dsp.draws = Draws::WholeRing;
    EXPECT_GT(s.Count(Red), 0) << "every slot drawn, the filled one red";
    EXPECT_EQ(s.dsp.cullAfter, GLint(GL_FRONT)) << "back faces first, then front";
    s.task.m_buf.m_reverse = 1;
    EXPECT_GT(s.Count(Red), 0) << "seen from the other side";
    EXPECT_EQ(s.dsp.cullAfter, GLint(GL_BACK));

    // The 3D texture lies along +x from 1 to 18 m, tilted down, whatever the slices' geometry.
    s.dsp.draws = Draws::Texture3D;
    CImage shot;
    s.Shot(shot);
    int ahead = 0, behind = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (NotGrey(shot.GetPixel(x, y)))
                ++(x >= 32 ? ahead : behind);
    EXPECT_GT(ahead, 0) << "the band below +x";
    EXPECT_EQ(behind, 0) << "nothing along -x";
}
