// Volume task drawn under Xvfb: the volume where its fans lie, nothing on a view of kind 4, a range marker on its radius, grids that finish for short ranges, slices, the 3D texture and the culling order of the scans.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskVol.h"
#include "task/kinds/tests/VolRig.h"

namespace {

// The test display's 20 m square, with room in depth for the markers drawn 10 m up.
struct VolDsp : TestDsp {
    CTskVol* task = nullptr;
    VolDsp() : TestDsp("Volume View") { m_depth = 100; }
    void RenderScene() override { task->DrawModel(*this); }
};

// A volume task on a head at the origin looking along y, with a red palette, and a volume of
// 7.5 m fans (400 lines) filled with value fill.
struct Scene {
    explicit Scene(uint8_t fill = 200)
    {
        TaskRig::RedOnHead(task, head, pal);
        task.SetupExtents();
        task.m_ping.Aperture = 90.0f;
        CMat rx, tx;
        head.Poses(rx, tx);
        for (int a = -10; a < 10; ++a) {
            auto img = VolRig::Img(a + 0.5, 400, 32, fill, rx, tx);
            task.m_front->AddImg(img.get(), 1);
        }
        dsp.task = &task;
        dsp.m_scaleX = 0.01; // labels a few centimetres high
        dsp.Open(40, 160);
        TestGL::Pump();
    }
    ~Scene() { task.SetVehicle(nullptr); }
    COLORREF At(int x, int y)
    {
        dsp.ExportImage(tmp.root + "/v.png", 64, 64);
        CImage img;
        EXPECT_TRUE(img.Load(tmp.root + "/v.png"));
        return img.GetPixel(x, y);
    }
    TestGL::TempImages tmp;
    TaskRig::HeadVehicle head;
    CTskVol task;
    CPal pal{1};
    VolDsp dsp;
};

bool Red(COLORREF c)
{
    return GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60;
}

bool MarkerGreen(COLORREF c)
{
    return GetGValue(c) > 100 && GetRValue(c) < 110 && GetBValue(c) < 110;
}

struct Background {
    uint32_t saved = CDsp::s_bckgnd;
    Background() { CDsp::s_bckgnd = 0x00808080; }
    ~Background() { CDsp::s_bckgnd = saved; }
};

} // namespace

TEST(TskVolGL, TheVolumeIsDrawnWhereItsFansLieExceptOnViewsOfKindFour)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s;
    // 20 m over 64 pixels: 5 m ahead of the head is 16 pixels above the centre.
    EXPECT_TRUE(Red(s.At(32, 16))) << "inside the fans";
    EXPECT_FALSE(Red(s.At(32, 48))) << "nothing behind the head";
    s.task.DWPoints = 1; // points: the slots hold no targets, so nothing of the scans is drawn
    EXPECT_FALSE(Red(s.At(32, 16)));
    s.task.DWPoints = 0;
    s.dsp.m_viewKind = CDsp::VIEW_NO_CURSOR;
    EXPECT_FALSE(Red(s.At(32, 16))) << "nothing on a view of kind 4";
}

TEST(TskVolGL, RangeMarkerLiesOnItsRadius)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s(0); // an empty volume: only the marker shows
    s.task.Radius1 = 5.0;
    // 30 degrees off the axis, 5 m out: the frame turns the fan's bearing 0 to ahead (y).
    const double a = 30.0 * ML::d2r;
    const int x = int(std::lround(32 - 5.0 * std::sin(a) * 3.2)), y = int(std::lround(32 - 5.0 * std::cos(a) * 3.2));
    EXPECT_TRUE(MarkerGreen(s.At(x, y))) << x << "," << y;
    const int xi = int(std::lround(32 - 3.0 * std::sin(a) * 3.2)), yi = int(std::lround(32 - 3.0 * std::cos(a) * 3.2));
    EXPECT_FALSE(MarkerGreen(s.At(xi, yi))) << "nothing at 3 m";
    s.task.Radius1 = 0.0;
    EXPECT_FALSE(MarkerGreen(s.At(x, y))) << "a radius of 0 draws no marker";
}

TEST(TskVolGL, GridsFinishForShortRanges)
{
    SKIP_WITHOUT_GL();
    Scene s;
    s.dsp.m_viewKind = CDsp::VIEW_PERSPECTIVE;
    s.task.m_ping.EndRngM = 3.0f; // a step of floor(3 / 5) x 0.5 m would be 0
    for (int style : {1, 2, 3}) {
        s.task.Grid = style;
        s.At(32, 32); // returns: the grid drew a finite number of rings
        double step = 0.0, outer = 0.0;
        s.task.GridStep(step, outer);
        EXPECT_EQ(step, CTskVol::kMinGridStep);
        EXPECT_EQ(outer, 3.0);
    }
}

namespace {

// Draws the front buffer's slices or its 3D texture instead of the task's model, with a 3D texture
// of someone else's bound, and records what was bound afterwards.
struct BufDsp : VolDsp {
    int mode = 0; // 0 slices, 1 the 3D texture, 2 the scans once for each orientation code
    GLint cullAfter[4] = {-1, -1, -1, -1};
    GLuint others = 0;
    GLint boundAfter = -1, othersWidth = -1;
    GLuint ours = 0;
    GLboolean oursAfterRelease = GL_TRUE;
    void RenderScene() override
    {
        CTskVolBuf& buf = *task->m_front;
        if (mode == 0) {
            buf.DrawImgs(*this, 0, int(buf.m_slices.GetSize()) - 1);
            return;
        }
        if (mode == 2) {
            for (int q = 0; q < 4; ++q) {
                task->Quadrant = q;
                buf.Draw(*this, 1);
                glGetIntegerv(GL_CULL_FACE_MODE, &cullAfter[q]);
            }
            task->Quadrant = 0;
            return;
        }
        if (!others) {
            glGenTextures(1, &others);
            const uint32_t cells[8] = {};
            glBindTexture(GL_TEXTURE_3D, others);
            glTexImage3D(GL_TEXTURE_3D, 0, 4, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, cells);
        }
        glBindTexture(GL_TEXTURE_3D, others);
        buf.DrawT3D(*this);
        glGetIntegerv(GL_TEXTURE_BINDING_3D, &boundAfter);
        glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &othersWidth);
        ours = buf.m_t3dTex;
        buf.ReleaseT3D();
        oursAfterRelease = glIsTexture(ours);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
};

int RedPixels(BufDsp& d, const std::string& path)
{
    d.ExportImage(path, 64, 64);
    CImage img;
    EXPECT_TRUE(img.Load(path));
    int n = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            n += Red(img.GetPixel(x, y));
    return n;
}

} // namespace

TEST(TskVolGL, BufferDrawsSlicesA3DTextureOfItsOwnAndScansInOrientationOrder)
{
    SKIP_WITHOUT_GL();
    Background grey;
    Scene s;
    s.task.m_front->GenImgs(32, 10, 20);
    BufDsp d;
    d.task = &s.task;
    d.Open(240, 160);
    TestGL::Pump();
    EXPECT_GT(RedPixels(d, s.tmp.root + "/s.png"), 0) << "slices drawn across the volume";

    d.mode = 1;
    EXPECT_GT(RedPixels(d, s.tmp.root + "/t.png"), 0) << "the 3D texture drawn";
    EXPECT_EQ(d.boundAfter, GLint(d.others)) << "the caller's 3D texture is bound again";
    EXPECT_EQ(d.othersWidth, 2) << "and was not replaced";
    EXPECT_NE(d.ours, 0u);
    EXPECT_EQ(d.oursAfterRelease, GL_FALSE) << "our texture name goes on the GL thread";

    // Codes 1 and 3 look from the other side: front faces are culled first, so back faces last.
    d.mode = 2;
    RedPixels(d, s.tmp.root + "/q.png");
    const GLint last[4] = {GL_FRONT, GL_BACK, GL_FRONT, GL_BACK};
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(d.cullAfter[q], last[q]) << "orientation " << q;
}
