// The pipe page end to end under Xvfb: a "HoltmarkView" page holding the pipe display and the pipe panel opens, its first frame puts the engine in pipe tracking, and drawn pipe images move the display's light through inside, outside and lost.
#include "app/workspace/Page.h"
#include "app/workspace/Pane.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/OruMsg.h"
#include "core/tests/GLFixture.h"
#include "platform/sys/RuntimeClass.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detect/tests/PipeArc.h"
#include "sequencer/detectpanels/LumMDPanels.h"
#include "sequencer/detectpanels/tests/PanelRig.h"
#include "task/view/PipeDetectionWnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using PanelRig::Bound;
using PanelRig::Cat;

using PipeArc::DrawPipe;
using PipeArc::PointOf;

constexpr int kPipeMode = 4;
constexpr int kPipeLine = 160, kPipeBeam = 128;

// Pumps the event loop until the condition holds; false after a generous minute without it.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        TestGL::Pump(20);
    }
    return true;
}

// The pipe page as the workspace opens it: a grid root named "HoltmarkView" holding the display, made by
// class name, beside the panel the task builds the pipe rows on.
class HoltmarkRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        ASSERT_NE(rig.md, nullptr);
        md = rig.md;
        md->SetDataFolder(0, rig.dir.Dir().path());
        ASSERT_EQ(md->MD_TrackingMode, 0);

        page = dsp.AddPage(CPipeDetectionWnd::kPageName, 0);
        auto* root = static_cast<CPnGrid*>(
            page->AddWnd(CPage::kRootParent, CPipeDetectionWnd::kPageName, ORU_RUNTIME_CLASS(CPnGrid), ""));
        ASSERT_NE(root, nullptr);
        root->m_rows = 1;
        view = dynamic_cast<CPipeDetectionWnd*>(
            page->AddWnd(CPipeDetectionWnd::kPageName, "Pipe View", CRuntimeClass::FromName("CPipeDetectionWnd"), ""));
        ASSERT_NE(view, nullptr);
        panel = new PanelRig::Panel("Pipe Panel");
        page->AddWnd(CPipeDetectionWnd::kPageName, panel, 0, "");
        rig.task.AddMDPipeDetCtrls(panel);
        for (CCtrlCat* c : panel->m_cats)
            c->state = 1;
        gate = Cat(*panel, "MD: Gate Set Up");
        ASSERT_NE(gate, nullptr);

        dsp.CreateEx(0, nullptr, "Displays", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 1200, 1000),
                     nullptr, 31002);
        TestGL::Pump();
    }

    CEEdit* VertexField(int n, bool y) const
    {
        const CV3& v = rig.task.m_vPipeGateUIValues[n];
        return Bound<CEEdit>(gate, y ? &v.y : &v.x, ECT_EDIT);
    }
    // Types a four-vertex box from x0 to x1 across and y0 to y1 ahead into the gate's fields.
    void TypeGate(double x0, double x1, double y0, double y1)
    {
        const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        for (int v = 0; v < 4; ++v) {
            PanelRig::Type(VertexField(v, false), std::to_string(xs[v]));
            PanelRig::Type(VertexField(v, true), std::to_string(ys[v]));
        }
    }
    // The next image of the quiet scene, with or without the pipe, handed to the task as replay does.
    void Feed(bool pipe)
    {
        CTgtImg img = rig.Image(frame++);
        if (pipe)
            DrawPipe(img, kPipeLine, kPipeBeam);
        rig.Feed(img);
        TestGL::Pump();
    }
    // The display holds a gate of those x and y extents.
    bool ViewGateIs(double x0, double x1, double y0, double y1) const
    {
        CV3 lo, hi;
        CPipeDetectionWnd::GateExtent(view->m_gate, lo, hi);
        return view->m_gate.GetSize() == 4 && lo.x == x0 && hi.x == x1 && lo.y == y0 && hi.y == y1;
    }
    bool PipeRowsShown() const
    {
        const CLumMDPanels* panels = CLumMDPanels::Of(*md);
        if (!panels)
            return false;
        for (CECtrl* c : panels->m_pipeTrackedCtrls)
            if (c->m_flags & ECF_HIDDEN)
                return false;
        return !panels->m_pipeTrackedCtrls.empty();
    }

    EngineRig rig{PipeArc::QuietScene()};
    CLumMD* md = nullptr;
    CWkspDsp dsp;
    CPage* page = nullptr;
    CPipeDetectionWnd* view = nullptr;
    PanelRig::Panel* panel = nullptr; // the page's
    CCtrlCat* gate = nullptr;
    int frame = 0;
};

TEST_F(HoltmarkRoad, TheOpenedPageTracksThePipeInsideThenOutsideItsGateThenLosesIt)
{
    EXPECT_EQ(md->MD_TrackingMode, 0);
    EXPECT_FALSE(PipeRowsShown()) << "the pipe rows wait for pipe tracking";
    page->OpenPage();
    ASSERT_TRUE(view->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return md->MD_TrackingMode == kPipeMode; })) << "the first frame switches the mode";
    EXPECT_TRUE(view->m_bDrawn);
    EXPECT_TRUE(md->PipeTracking());
    EXPECT_EQ(rig.task.m_pipeDrawn, 1);
    EXPECT_TRUE(PipeRowsShown());

    // A gate round the pipe's place, 4 m ahead: the display hears it and starts a new history.
    TypeGate(-2.0, 2.0, 2.0, 6.0);
    ASSERT_TRUE(PumpUntil([&] { return ViewGateIs(-2.0, 2.0, 2.0, 6.0); }));
    EXPECT_TRUE(view->m_history.empty());

    // The operator's right click on the pipe, then images of it.
    {
        CTgtImg first = rig.Image(frame);
        rig.task.m_vSelPt = PointOf(first, kPipeLine, kPipeBeam);
    }
    rig.rec.Clear();
    size_t before = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Feed(true);
        ASSERT_TRUE(md->m_bPipeFound);
        EXPECT_EQ(view->m_iState, CPipeDetectionWnd::STATE_INSIDE);
        EXPECT_GT(view->m_history.size(), before) << "the history grows with every sighting";
        before = view->m_history.size();
    }
    ASSERT_TRUE(rig.rec.Last(ORUMSG_PIPE_IN_GATE).has_value());
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_IN_GATE)->values, std::vector<double>{0.0});
    EXPECT_NEAR(view->m_vPipePos.y, PointOf(rig.Image(0), kPipeLine, kPipeBeam).y, 0.3);

    // The gate moved aside: the same pipe now lies outside it.
    TypeGate(3.0, 5.0, 2.0, 6.0);
    ASSERT_TRUE(PumpUntil([&] { return ViewGateIs(3.0, 5.0, 2.0, 6.0); }));
    EXPECT_TRUE(view->m_history.empty());
    Feed(true);
    EXPECT_EQ(view->m_iState, CPipeDetectionWnd::STATE_OUTSIDE);
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_IN_GATE)->values, std::vector<double>{1.0});

    // The pipe gone: once its target ages out the engine says so and the display shows it lost.
    rig.rec.Clear();
    for (int i = 0; i < md->m_iPersistFrames + 2 && rig.rec.Count(ORUMSG_PIPE_LOST) == 0; ++i)
        Feed(false);
    EXPECT_GE(rig.rec.Count(ORUMSG_PIPE_LOST), 1);
    EXPECT_EQ(view->m_iState, CPipeDetectionWnd::STATE_LOST);
    page->ClosePage();
}

} // namespace
