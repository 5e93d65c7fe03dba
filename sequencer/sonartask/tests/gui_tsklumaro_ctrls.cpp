// The sonar task's controls: the standard and screen rows, tidal flow with its override, and the change hooks that recompute gates.
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/controls/ECtrl.h"
#include "core/controls/ESlider.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"

namespace {

// Compares whole strings, not parts of them, and returns the first match in the catalogue's order,
// or null when nothing of that type fits. Callers use the null result to show that a control was
// never added.
CECtrl* Find(CCtrlCat& cat, int type, const std::string& textOrTip)
{
    for (CECtrl* c : cat.ctrls)
        if (c->m_ctlType == type && (c->m_text == textOrTip || c->m_tip == textOrTip))
            return c;
    return nullptr;
}

// A window holding the tidal-flow rows of a task, with native controls once opened.
struct TidalHost {
    explicit TidalHost(CTskLumaro& t, bool open = true) : task(t)
    {
        // The controls are added before the window is created. With open false the task therefore
        // holds control objects that have no native window yet, which is the in-between state
        // TidalFlowWaitsForItsEditBoxes needs.
        task.AddTidalFlowControls(&wnd, 315, 113, 64);
        if (open) {
            EXPECT_TRUE(
                wnd.CreateEx(0, Oru::wndClass.c_str(), "Tidal", WS_OVERLAPPED, CRect(0, 0, 400, 80), nullptr, 0));
        }
    }
    ~TidalHost() { wnd.DestroyWindow(); }
    CTskLumaro& task;
    COruWnd wnd;
};

// Slots count from 1, so slot 3 is m_pings[2]. The flow is written through m_pCurImg, which is
// valid to follow only once SetCurrentImg has given the slot an image.
void GiveImage(CTskLumaro& t, int slot, CV3 flow)
{
    CTgtImg img;
    t.m_pings[slot - 1].SetCurrentImg(img);
    t.m_pings[slot - 1].m_pCurImg->m_pingExVec = flow;
}

TEST(SonarTaskCtrls, TidalFlowFromASentenceOrTheOperator)
{
    struct Case {
        const char* what;
        int override, fromSentence;
        bool taskTakesIt, imagesTakeIt;
    };
    // A sentence is refused when the override is on, and otherwise reaches both the task and its
    // images. An operator's value reaches the task either way but never the images.
    const Case cases[] = {
        {"sentence, no override", 0, 1, true, true},
        {"sentence with override changes nothing", 1, 1, false, false},
        {"operator, no override", 0, 0, true, false},
        {"operator with override", 1, 0, true, false},
    };
    const CV3 before(0.1, 0.2, 0.0), flow(0.5, -0.25, 0.0);
    for (const Case& c : cases) {
        CTskLumaro t;
        TidalHost host(t);
        // SetTidalFlow leaves the flow alone until the edit boxes exist natively, so without this
        // check the rows that expect a change would fail for the wrong reason.
        ASSERT_TRUE(t.TidalXCtrl && t.TidalXCtrl->GetSafeHwnd()) << c.what;
        // Task and images start from the same value, which differs from flow in x and y, so a
        // place that was skipped can be told from one that was written.
        t.TidalFlow = t.MemberTidalFlow = before;
        t.Override = c.override;
        GiveImage(t, 1, before);
        // Slots 1 and 3 get images and slot 2 stays empty, so the setter has to step over a gap.
        // The check on m_pings[1] shows that it doesn't fill it.
        GiveImage(t, 3, before);
        t.SetTidalFlow(flow, c.fromSentence);
        EXPECT_EQ(t.TidalFlow == (c.taskTakesIt ? flow : before), 1) << c.what;
        // Holds in all four rows: the two copies of the task's flow move together or not at all.
        EXPECT_EQ(t.MemberTidalFlow == t.TidalFlow, 1) << c.what;
        for (int slot : {1, 3})
            EXPECT_EQ(t.m_pings[slot - 1].m_pCurImg->m_pingExVec == (c.imagesTakeIt ? flow : before), 1)
                << c.what << ", slot " << slot;
        EXPECT_EQ(t.m_pings[1].m_pCurImg, nullptr) << "a slot without an image gets none";
    }
}

TEST(SonarTaskCtrls, TidalFlowWaitsForItsEditBoxes)
{
    CTskLumaro t;
    // The starting flow is read from the task rather than assumed, so the test doesn't depend on
    // what the constructor sets.
    const CV3 start = t.TidalFlow;
    t.SetTidalFlow(CV3(0.3, 0.3, 0.0), 1);
    EXPECT_EQ(t.TidalFlow == start, 1) << "no controls yet";
    // From here TidalXCtrl is non-null but has no window handle. A non-null pointer alone is not
    // enough for SetTidalFlow to act.
    TidalHost unopened(t, false);
    ASSERT_NE(t.TidalXCtrl, nullptr);
    t.SetTidalFlow(CV3(0.3, 0.3, 0.0), 1);
    EXPECT_EQ(t.TidalFlow == start, 1) << "controls not created yet";
    // The task-side setter needs no controls.
    t.SetTidalFlowTask(CV3(0.4, 0.0, 0.0));
    EXPECT_EQ(t.TidalFlow == CV3(0.4, 0.0, 0.0), 1);
    EXPECT_EQ(t.MemberTidalFlow == t.TidalFlow, 1);
}

TEST(SonarTaskCtrls, TheFlowInUseFollowsTheOverride)
{
    CTskLumaro t;
    // The task's own flow is non-zero from the start, so a zero result below shows that it was not
    // used while the override is off.
    t.TidalFlow = CV3(0.7, 0.1, 0.0);
    EXPECT_EQ(t.GetTidalFlow() == CV3(), 1) << "no image: zero";
    GiveImage(t, 2, CV3(0.9, 0.9, 0.0));
    EXPECT_EQ(t.GetTidalFlow() == CV3(), 1) << "only slot 1's image counts";
    GiveImage(t, 1, CV3(-0.2, 0.4, 0.0));
    EXPECT_EQ(t.GetTidalFlow() == CV3(-0.2, 0.4, 0.0), 1);
    EXPECT_EQ(t.GetTidalFlowFromMemberTskPing() == CV3(-0.2, 0.4, 0.0), 1);
    t.Override = 1;
    EXPECT_EQ(t.GetTidalFlow() == CV3(0.7, 0.1, 0.0), 1);
    // GetTidalFlow has switched to the task's 0.7, 0.1, while this getter still returns the flow
    // of slot 1's image: it takes no notice of the override.
    EXPECT_EQ(t.GetTidalFlowFromMemberTskPing() == CV3(-0.2, 0.4, 0.0), 1);
}

TEST(SonarTaskCtrls, TidalRowsAndTheOverrideTexts)
{
    CTskLumaro t;
    TidalHost host(t);
    ASSERT_NE(t.OverrideCtrl, nullptr);
    EXPECT_EQ(t.OverrideCtrl->m_ctlType, ECT_CHECK);
    // This is the caption as built. Once the override hook has run it reads "Manual", as the loop
    // below checks, so the order of these checks matters.
    EXPECT_EQ(t.OverrideCtrl->m_text, "Override");
    EXPECT_EQ(t.TidalXCtrl->m_ctlType, ECT_EDIT);
    EXPECT_EQ(t.TidalXCtrl->m_min, -1.0);
    EXPECT_EQ(t.TidalYCtrl->m_max, 1.0);
    EXPECT_EQ(t.TidalYCtrl->m_decimals, 2);
    // The edit boxes write the task's flow.
    t.TidalYCtrl->SetText("0.35");
    EXPECT_DOUBLE_EQ(t.TidalFlow.y, 0.35);
    EXPECT_NE(Find(host.wnd, ECT_TEXT, "Tidal Flow (x,y)"), nullptr);

    struct Case {
        int override;
        const char* editTip;
        const char* note;
    };
    for (const Case& c : {Case{0, "Override to change whilst online", "off"}, Case{1, "", "on"}}) {
        t.Override = c.override;
        // Override is assigned directly, so the hook is called by hand to bring the caption and
        // tips into line with it. With 0 the edit boxes explain how to unlock them; with 1 that
        // tip is cleared.
        t.OnButtonOverrideTidalFlowChange();
        EXPECT_EQ(t.OverrideCtrl->m_text, "Manual") << c.note;
        EXPECT_EQ(t.OverrideCtrl->m_tip, "Use value from UI (not from ADCP/COM)") << c.note;
        EXPECT_EQ(t.TidalXCtrl->m_tip, c.editTip) << c.note;
        EXPECT_EQ(t.TidalYCtrl->m_tip, c.editTip) << c.note;
    }

    // Without the detect-and-track engine the edit-box hook leaves everything as it is.
    t.OverrideCtrl->m_text = "unchanged";
    // Detection is switched on so that it can't be the reason nothing happens: what is lacking is
    // the engine. With one attached, the same call does rewrite the caption.
    t.m_dtEnable = 1;
    t.OnTidalFlowChange();
    EXPECT_EQ(t.OverrideCtrl->m_text, "unchanged");
}

TEST(SonarTaskCtrls, ScreenGroupsOnlyForTheTopRightSet)
{
    struct Case {
        int flags;
        bool groups;
    };
    // Both groups need all three bits of 0x1404. The other rows drop one bit apiece: 0x1400 lacks
    // 0x0004, 0x0404 lacks 0x1000 and 0x1004 lacks 0x0400.
    for (const Case& c : {Case{0x1404, true}, Case{0x1400, false}, Case{0x0404, false}, Case{0x1004, false}}) {
        CTskLumaro t;
        COruWnd wnd;
        t.AddScrnCtrls(&wnd, nullptr, 0, 0, c.flags);
        CECtrl* filter = Find(wnd, ECT_RADIO, "Filter Mode");
        CECtrl* display = Find(wnd, ECT_RADIO, "Display Mode");
        EXPECT_EQ(filter != nullptr, c.groups) << std::hex << c.flags;
        EXPECT_EQ(display != nullptr, c.groups) << std::hex << c.flags;
        if (display) {
            display->SetVal(2);
            EXPECT_EQ(t.AlphaType, 2);
            filter->SetVal(1);
            EXPECT_EQ(t.AccImg, 1);
        }
    }
}

TEST(SonarTaskCtrls, StandardRowsTakeTheTaskLimitsOfTheirTime)
{
    // The range limits are static and so shared by all tasks. They are saved here to be put back
    // once the rows are built.
    const double oldMin = CTask::s_minRng, oldMax = CTask::s_maxRng;
    CTask::s_minRng = 2.0;
    CTask::s_maxRng = 75.0;
    CTskLumaro t;
    COruWnd wnd;
    CTskLumaro::AddStdCtrls(&wnd, &t);
    // Restoring before the checks does two things: a failed assertion can't leave altered limits
    // for later tests, and the range slider must have taken 2 and 75 when it was built instead of
    // looking them up afterwards.
    CTask::s_minRng = oldMin;
    CTask::s_maxRng = oldMax;

    // The rows in order: range, gain, TVG, then the pulse row's check and slider.
    std::vector<CESlider*> sliders;
    for (CECtrl* c : wnd.ctrls)
        if (c->m_ctlType == ECT_SLIDER)
            sliders.push_back(static_cast<CESlider*>(c));
    // Stops the test here on a wrong count, because the code below indexes sliders 0 to 3
    // directly.
    ASSERT_EQ(sliders.size(), 4u);
    struct Limits {
        const char* row;
        double min, max;
    };
    const Limits rows[] = {{"Range", 2.0, 75.0},
                           {"Gain", 0.0, 4095.0},
                           {"TVG", 0.0, 40.0},
                           {"Pulse Length", double(CTask::s_minTx), double(CTask::s_maxTx)}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sliders[i]->m_min, rows[i].min) << rows[i].row;
        EXPECT_EQ(sliders[i]->m_max, rows[i].max) << rows[i].row;
    }
    EXPECT_EQ(sliders[2]->m_tip, "Time Varying Gain (TVG) control");
    EXPECT_EQ(sliders[3]->m_tip, "Pulse length is the \nlength of time that \nthe transmitter fires");
    // The pulse slider shares its row with the "Auto" box, less the catalogue's margin.
    EXPECT_EQ(sliders[3]->m_rect.Width(), 110 - wnd.margin);
    ASSERT_NE(Find(wnd, ECT_CHECK, "Auto"), nullptr);

    // The range slider writes the task's ping.
    sliders[0]->SetVal(30.0);
    EXPECT_EQ(t.m_ping.EndRngM, 30.0f);
}

TEST(SonarTaskCtrls, PostProcessingRowsWriteTheTask)
{
    CTskLumaro t;
    // The rows are built by this call, so it has to come before the category is looked up and
    // searched.
    t.SetupCtrls();
    CCtrlCat* post = t.GetCat("Post Processing Options", CAT_HEADER, 0, 0);
    ASSERT_NE(Find(*post, ECT_CHECK, "Log Filtered"), nullptr);
    Find(*post, ECT_CHECK, "Use 16 bit")->SetVal(1);
    EXPECT_EQ(t.Use16, 1);
    int combos = 0;
    // The comparison binds tighter than +=, so this adds 1 for a combo box and 0 for another
    // control.
    for (CECtrl* c : post->ctrls)
        combos += c->m_ctlType == ECT_COMBO;
    EXPECT_EQ(combos, 3);
}

TEST(SonarTaskCtrls, RangeAndApertureChangesRecomputeGatesForOneHeadWithoutAnImage)
{
    struct Case {
        const char* what;
        int nPings;
        bool image;
        bool gates;
    };
    // Gates are recomputed when both conditions hold, and the last two rows break one of them at a
    // time. Both change hooks are run against the same table.
    const Case cases[] = {
        {"one head, no image", 1, false, true},
        {"two heads", 2, false, false},
        {"one head with an image", 1, true, false},
    };
    for (const Case& c : cases) {
        for (bool aperture : {false, true}) {
            CTskLumaro t;
            t.NPings = c.nPings;
            if (c.image)
                GiveImage(t, 1, CV3());
            // The tracker's "nothing yet" window shows whether the gates were worked out: doing so
            // starts it again from the task's range.
            t.AutoBottomTracking = 1;
            // 1.0 differs from the 42 set as the range, so the two can be equal afterwards only if
            // the hook restarted the window. 42 is exact in float and double, which makes the
            // plain comparison reliable.
            t.DetectedEndRange = 1.0;
            t.m_ping.EndRngM = 42.0f;
            if (aperture)
                t.ApertureCtrlChanged(false);
            else
                t.RangeCtrlChanged();
            EXPECT_EQ(t.DetectedEndRange == t.m_ping.EndRngM, c.gates)
                << c.what << (aperture ? " (aperture)" : " (range)");
        }
    }
}

} // namespace
