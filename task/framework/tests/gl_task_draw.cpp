// Task drawn under Xvfb: the slot image where its fan lies, the solid base plane below the grid depth with the drawing state given back, nothing on views of kind 4, the palette taken before the first image.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "task/framework/Task.h"
#include "task/framework/tests/TaskRig.h"

namespace {

class PlainTask : public CTask {
public:
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

struct TaskDsp : TestDsp {
    CTask* task = nullptr;
    // Enable state seen straight after the base plane, inside the frame.
    int cullAfterBase = -1, textureAfterBase = -1;
    TaskDsp() : TestDsp("Task View") {}
    void RenderScene() override
    {
        if (!task)
            return;
        if (task->ZBase) {
            glEnable(GL_TEXTURE_2D);
            glDisable(GL_CULL_FACE);
            task->DrawZBase(*this);
            cullAfterBase = glIsEnabled(GL_CULL_FACE);
            textureAfterBase = glIsEnabled(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_2D);
        }
        task->DrawModel(*this);
    }
};

// A pixel away from the centre, where the shared cursor is drawn.
constexpr int kProbe = 16;

COLORREF Probe(TaskDsp& d, const std::string& path)
{
    d.ExportImage(path, 64, 64);
    CImage img;
    EXPECT_TRUE(img.Load(path));
    return img.GetPixel(kProbe, kProbe);
}

} // namespace

TEST(TaskGL, SolidBaseCoversTheViewBelowTheGridDepthAndGivesTheStateBack)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    const uint32_t background = CDsp::s_bckgnd;
    CDsp::s_bckgnd = 0x00808080; // grey, so the black base shows
    PlainTask t;
    t.Z1 = 5.0; // the base lies at -5.1, inside the view's depth range
    TaskDsp d;
    d.task = &t;
    d.Open(40, 160);
    TestGL::Pump();

    struct Case {
        int zBase, viewKind;
        bool black;
    };
    for (const Case& c : {Case{1, CDsp::VIEW_PLAN, true}, Case{0, CDsp::VIEW_PLAN, false}}) {
        t.ZBase = c.zBase;
        d.m_viewKind = c.viewKind;
        const COLORREF at = Probe(d, tmp.root + "/t.png");
        const bool black = GetRValue(at) < 30 && GetGValue(at) < 30 && GetBValue(at) < 30;
        EXPECT_EQ(black, c.black) << "ZBase " << c.zBase;
        if (c.zBase) {
            EXPECT_EQ(d.cullAfterBase, 0) << "face culling off again";
            EXPECT_EQ(d.textureAfterBase, 1) << "texturing on again";
        }
    }
    CDsp::s_bckgnd = background;
}

TEST(TaskGL, DrawingOnAViewOfKindFourDoesNothingElseTakesThePaletteFirst)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    const uint32_t background = CDsp::s_bckgnd;
    CDsp::s_bckgnd = 0x00808080;
    CPal pal(1);
    pal.m_scrolled.entries.assign(8, CRgb(10, 20, 30));
    PlainTask t;
    t.m_pal = &pal;
    t.ZBase = 1;
    t.NPings = 1; // a slot without an image draws nothing
    struct KindDsp : TestDsp {
        CTask* task = nullptr;
        KindDsp() : TestDsp("Kind View") {}
        void RenderScene() override { task->DrawModel(*this); }
    } d;
    d.task = &t;
    d.m_viewKind = CDsp::VIEW_NO_CURSOR;
    d.Open(40, 160);
    TestGL::Pump();

    d.ExportImage(tmp.root + "/k.png", 64, 64);
    CImage img;
    ASSERT_TRUE(img.Load(tmp.root + "/k.png"));
    EXPECT_GT(GetRValue(img.GetPixel(kProbe, kProbe)), 100) << "no base plane on a view of kind 4";
    EXPECT_EQ(t.m_palValid, 0) << "nor a palette";

    d.m_viewKind = CDsp::VIEW_PLAN;
    d.ExportImage(tmp.root + "/k.png", 64, 64);
    ASSERT_TRUE(img.Load(tmp.root + "/k.png"));
    EXPECT_LT(GetRValue(img.GetPixel(kProbe, kProbe)), 30);
    EXPECT_EQ(t.m_palValid, 1);
    EXPECT_EQ(t.m_colTbl.entries[200].g, 20);
    CDsp::s_bckgnd = background;
}

namespace {

// A head 3 m down looking forward, one slot on it, and an image of 32 beams over +-40 degrees out to 7.5 m flushed
// through the task as the sequencer hands it over.
struct Placed {
    Placed()
    {
        task.NPings = 1;
        task.SetVehicle(&head.vh);
        TaskRig::BindSlot(task, head, 1);
        task.m_ping.SetNumBeams(kBeams);
        double brg[kBeams];
        for (int b = 0; b < kBeams; ++b)
            brg[b] = (-40.0 + 80.0 * b / (kBeams - 1)) * ML::d2r;
        task.m_pings[0].SetBearingTable(brg, kBeams);
        task.PublishSlots();
        pal.m_base.entries.assign(16, CRgb(250, 0, 0));
        pal.m_scrolled.entries.assign(16, CRgb(250, 0, 0));
        task.m_pal = &pal;
        CTgtImg* img = task.GetImg(1);
        TaskRig::Fill(img, 1.0, kLines, kBeams, 100);
        img->m_nEndRng = kLines; // 400 samples at 40 kHz and 1500 m/s: 7.5 m
        img->m_nEndBrg = kBeams;
        img->m_tgtRec.m_taskId = int16_t(task.TaskID);
        CTask::PreBufferImgToAll(img);
        task.OnTrigger(1.0, 0.1);
    }
    ~Placed() { task.SetVehicle(nullptr); }
    static constexpr int kBeams = 32, kLines = 400;
    TaskRig::HeadVehicle head;
    TaskRig::RecTask task;
    CPal pal{1};
};

} // namespace

TEST(TaskGL, TheSlotImageIsDrawnWhereItsFanLiesOnlyWithTheImageFlag)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    const uint32_t background = CDsp::s_bckgnd;
    CDsp::s_bckgnd = 0x00808080;
    Placed p;
    ASSERT_NE(p.task.m_pings[0].m_pCurImg, nullptr) << "the flush post-processed the image into its slot";
    struct FanDsp : TestDsp {
        CTask* task = nullptr;
        FanDsp() : TestDsp("Fan View") {}
        void RenderScene() override { task->DrawModel(*this); }
    } d;
    d.task = &p.task;
    d.m_viewKind = CDsp::VIEW_PLAN;
    d.Open(40, 160);
    TestGL::Pump();

    struct Case {
        uint32_t flags;
        bool red;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        p.task.DwFlags = c.flags;
        d.ExportImage(tmp.root + "/f.png", 64, 64);
        CImage img;
        ASSERT_TRUE(img.Load(tmp.root + "/f.png"));
        auto red = [&img](int x, int y) {
            const COLORREF at = img.GetPixel(x, y);
            return GetRValue(at) > 150 && GetGValue(at) < 60 && GetBValue(at) < 60;
        };
        // 20 m over 64 pixels: 5 m ahead of the head, on its axis, is 16 pixels above the centre.
        EXPECT_EQ(red(32, 16), c.red) << "flags " << c.flags;
        EXPECT_FALSE(red(32, 48)) << "nothing behind the head";
        EXPECT_FALSE(red(51, 32)) << "nothing 6 m to starboard, outside the +-40 degree fan";
    }
    CDsp::s_bckgnd = background;
}
