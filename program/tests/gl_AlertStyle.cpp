// The sonar view's alarm indicator shows the text the detection engine writes: the engine's collision alert in
// yellow with black text, its other alarms in red with white text. The engine runs on a real sonar task and the
// view on that task, drawn with OpenGL under Xvfb.
#include "core/tests/GLFixture.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "task/view/TskWnd.h"
#include "tools/detectkit/SynthScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A quiet scene: nothing in the pictures but what a test places.
CSynthScene QuietScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(5, o, {SynthSonar()});
}

// A probable target whose near side is at (x, y) metres.
CLumTgtPtr ProbableAt(double x, double y)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    t->m_nID = 1015000001;
    t->m_vNL = CV3(x - 0.25, y, 0), t->m_vNR = CV3(x + 0.25, y, 0);
    t->m_vFR = CV3(x + 0.25, y + 0.5, 0), t->m_vFL = CV3(x - 0.25, y + 0.5, 0);
    t->m_vCentre = CV3(x, y, 0);
    t->m_nType = TGT_PROBABLE;
    t->m_hist.m_nSamples = 3;
    t->m_dFrontRange = 0.5;
    return t;
}

// Stores a zone given near-left, near-right, far-right, far-left as the task keeps it: near-left, far-right,
// near-right, far-left.
void Store(CV3 zone[4], CV3 nl, CV3 nr, CV3 fr, CV3 fl)
{
    zone[0] = nl, zone[1] = fr, zone[2] = nr, zone[3] = fl;
}

struct View : CTskWnd {
    void Open(const std::string& task)
    {
        ParseOptions(", Task = " + task);
        SetupCtrls();
        CreateEx(0, Oru::wndClass.c_str(), "Sonar", WS_OVERLAPPED | WS_VISIBLE, CRect(30, 30, 630, 430), nullptr, 0);
        TestGL::Pump();
    }
};

TEST(AlertStyle, TheViewShowsTheEnginesCollisionAlertInYellowAndItsOtherAlarmsInRed)
{
    SKIP_WITHOUT_GL();
    EngineRig rig(QuietScene());
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    CTgtImg img = rig.Image(0);
    // The turbine layout: an exclusion zone 4 m wide, 10 to 14 m ahead, with the collision alert zone 3 m
    // deep on its left.
    rig.task.m_bTidoraMode = md.m_bTidoraMode = 1;
    Store(rig.task.m_vGate, {-2, 10, 0}, {2, 10, 0}, {2, 14, 0}, {-2, 14, 0});
    Store(rig.task.m_vCollisionAlert, {-5, 10, 0}, {-2, 10, 0}, {-2, 14, 0}, {-5, 14, 0});
    rig.task.m_bUseExclZone = rig.task.m_bUseCollisionAlert = 1;
    rig.task.Override = 1;
    rig.task.TidalFlow = CV3(1, 0, 0);
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
    md.GetProximityRegion();
    ASSERT_FALSE(md.m_vEZCentre.IsZero());
    View view;
    view.Open(rig.task.COruWnd::m_name);
    ASSERT_NE(view.m_proximityCtrl, nullptr);

    struct Case {
        const char* what;
        std::function<void()> raise;
        CBrush* brush;
        uint32_t textCol;
    };
    const Case cases[] = {
        {"a probable target in the collision alert zone",
         [&] { md.EvaluateEarlyWarning(&img, ProbableAt(-3.5, 12.0), TGT_PROBABLE, img.Ping()); }, &Oru::yellowB,
         0x000000},
        {"a probable target near the sonar outside the turbine layout",
         [&] {
             md.m_bTidoraMode = 0;
             md.EvaluateEarlyWarning(&img, ProbableAt(0.0, 1.0), TGT_PROBABLE, img.Ping());
         },
         &Oru::redB, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.task.m_sAlarmText.clear();
        c.raise();
        ASSERT_FALSE(rig.task.m_sAlarmText.empty()) << "the engine raised no alarm";
        img.m_tgtRec.m_taskId = rig.task.TaskID;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        EXPECT_TRUE(view.m_proximityCtrl->m_flags & ECF_SHOWN);
        EXPECT_EQ(view.m_proximityCtrl->GetText(), rig.task.m_sAlarmText);
        EXPECT_EQ(view.m_proximityCtrl->m_style.brush, c.brush) << rig.task.m_sAlarmText;
        EXPECT_EQ(view.m_proximityCtrl->m_style.textCol, c.textCol);
    }
}

} // namespace
