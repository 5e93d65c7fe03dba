// Tests of the engine's standard and advanced panels on a real sonar task: the advanced panel's categories and rows in each mode, its handlers driven through the controls, the operator-screen builders, and a panel closing while the engine runs images.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/detectpanels/LumMDPanels.h"
#include "sequencer/detectpanels/tests/PanelRig.h"
#include "sequencer/targets/LumMask.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/tests/TrackingFlag.h"

using PanelRig::Bound;
using PanelRig::Cat;
using PanelRig::Ctrls;
using PanelRig::Find;
using PanelRig::PanelsOf;

namespace {

// The task's two panels, built by the task on its engine and shown.
struct Panels {
    // Both panels hang on the one engine, which keeps pointers into them. The rig is declared
    // before this struct in the tests, so the panels are destroyed first, while the engine still
    // exists.
    explicit Panels(EngineRig& rig)
    {
        rig.task.AddMDStdCtrls(&std);
        rig.task.AddMDAdvCtrls(&adv);
        std.Show();
        adv.Show();
    }
    PanelRig::Panel std{"MD Std"}, adv{"MD Adv"};
};

// The advanced panel alone, for the mode inventories.
struct AdvPanel {
    explicit AdvPanel(EngineRig& rig)
    {
        // The rows are chosen while they are added, so a test must set its mode flags on the rig
        // before it constructs this struct.
        rig.task.AddMDAdvCtrls(&adv);
        adv.Show();
    }
    PanelRig::Panel adv{"MD Adv"};
};

// The per-type counters a category shows, in placement order: the value labels on m_iTgtCounts.
std::vector<CECtrl*> Counters(const CCtrlCat* cat, const CLumMD& md)
{
    std::vector<CECtrl*> out;
    // The label must point inside the count array, with the end excluded. Name labels and colour
    // buttons in the same row are passed over because they are not bound to a count.
    for (CECtrl* c : Ctrls(cat))
        if (c->m_ctlType == ECT_LABEL && c->m_pVal >= static_cast<const void*>(std::begin(md.m_iTgtCounts)) &&
            c->m_pVal < static_cast<const void*>(std::end(md.m_iTgtCounts)))
            out.push_back(c);
    return out;
}

// Takes a control of whatever type, unlike Bound with a type argument, so a false result means
// that no control in the category is bound to the field.
bool HoldsField(const CCtrlCat* cat, const void* field)
{
    const std::vector<CECtrl*> all = Ctrls(cat);
    return std::any_of(all.begin(), all.end(), [&](CECtrl* c) { return c->m_pVal == field; });
}

// Lines logged from the first one that starts with head on, in the order they were logged.
std::vector<std::string> EventsFrom(EngineRig& rig, const std::string& head)
{
    std::vector<std::string> all = EngineEvents(rig.dir.Dir().path(), false);
    // The head has to match at the start of the line. If no line does, the result is empty and a
    // comparison with expected lines fails plainly.
    auto at = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    return std::vector<std::string>(at, all.end());
}

bool Logged(EngineRig& rig, const std::string& line)
{
    // Needs the full line; use EventsWith for part of one.
    const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
    return std::find(all.begin(), all.end(), line) != all.end();
}

// How many event lines hold text.
int EventsWith(EngineRig& rig, const std::string& text)
{
    // A line that holds the text twice still counts once.
    const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
    return int(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

} // namespace

// ---- the advanced panel's inventory by mode ----

TEST(LumMDPanels, AdvancedPanelHoldsItsThreeCategoriesAndTheMovementRows)
{
    EngineRig rig;
    rig.md->UpdateStatusLEDs(); // detection is on in the rig: the lamp shows it from the start
    AdvPanel p(rig);
    CLumMD& md = *rig.md;
    ASSERT_NE(Cat(p.adv, "Turbine Setup"), nullptr);
    ASSERT_NE(Cat(p.adv, "Target Tracking"), nullptr);
    ASSERT_NE(Cat(p.adv, "More Movement Detection"), nullptr);
    EXPECT_EQ(PanelsOf(md).m_pAdvWnd, &p.adv);
    EXPECT_TRUE(PanelsOf(md).m_bMoreMDCtrls);

    const CCtrlCat* turbines = Cat(p.adv, "Turbine Setup");
    EXPECT_TRUE(HoldsField(turbines, &md.NumTurbines));
    auto* dist = Bound<CEEdit>(turbines, &md.DistSonarTurbine, ECT_EDIT);
    ASSERT_NE(dist, nullptr);
    EXPECT_EQ(dist->m_cbObj, &PanelsOf(md));
    EXPECT_TRUE(HoldsField(turbines, &md.ProximityDist));

    const CCtrlCat* tracking = Cat(p.adv, "Target Tracking");
    ASSERT_NE(PanelsOf(md).m_advMdLed, nullptr);
    EXPECT_EQ(PanelsOf(md).m_advMdLed->m_pVal, &md.m_iStatusLed);
    // The lamp is expected to be the first control of the category, so a row added above it breaks
    // this check.
    EXPECT_EQ(Ctrls(tracking).front(), PanelsOf(md).m_advMdLed);
    EXPECT_EQ(PanelsOf(md).m_advMdLed->m_tip, "Movement detection active");
    // A braced list in a range-for needs a single element type, hence the casts of the field
    // addresses to const void*.
    for (const void* slider : {static_cast<const void*>(&md.MD_AvgSpd), static_cast<const void*>(&md.MD_AvgSub),
                               static_cast<const void*>(&md.MD_DetThresh), static_cast<const void*>(&md.MD_FldThresh),
                               static_cast<const void*>(&md.MD_PtsThresh)})
        EXPECT_NE(Bound(tracking, slider, ECT_SLIDER), nullptr);
    auto* show = Bound<CECombo>(tracking, &md.MD_ShowImg, ECT_COMBO);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(PanelRig::Entries(show),
              (std::vector<std::string>{"Img:Normal", "Img:Average", "Img:Movement", "Img:CumulativeAvg"}));
    EXPECT_NE(Find(tracking, "Log time remaining"), nullptr);
}

TEST(LumMDPanels, ActionComboOffersStartLoggingOnlyOutsideTheTurbineLayout)
{
    struct Case {
        uint8_t tidora;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {0, {"Do Nothing", "Pause Player", "Start Logging"}},
        {1, {"Do Nothing", "Pause Player"}},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        // Set before the panel is built: the combo's entries are fixed at that point, so each
        // layout also gets a fresh rig.
        rig.md->m_bTidoraMode = c.tidora;
        AdvPanel p(rig);
        auto* action = Bound<CECombo>(Cat(p.adv, "Target Tracking"), &rig.md->MD_Action, ECT_COMBO);
        ASSERT_NE(action, nullptr);
        // The flag is an 8-bit integer, which a stream would print as a character; the cast makes
        // the failure message show 0 or 1.
        EXPECT_EQ(PanelRig::Entries(action), c.entries) << "turbine layout " << int(c.tidora);
    }
}

TEST(LumMDPanels, OutsideClickAndPipeTrackingTheCountersFillBothCategories)
{
    EngineRig rig;
    SetTrackingFlag(*rig.md->m_pTask, &TrackingFlags::clickTrack, false);
    AdvPanel p(rig);
    const CLumMD& md = *rig.md;

    // Six counters, two a row.
    const std::vector<CECtrl*> six = Counters(Cat(p.adv, "Target Tracking"), md);
    // Stops the test here when the number is wrong, because the loop reads the counters in pairs,
    // 0 with 1, 2 with 3 and 4 with 5, and would run past the end of an odd list.
    ASSERT_EQ(six.size(), 6u);
    for (size_t i = 0; i < six.size(); i += 2) {
        EXPECT_EQ(six[i]->m_rect.top, six[i + 1]->m_rect.top) << "row " << i / 2;
        EXPECT_LT(six[i]->m_rect.left, six[i + 1]->m_rect.left);
    }

    // Eight, one a row, with an empty row after the third; and no drift rows.
    const CCtrlCat* more = Cat(p.adv, "More Movement Detection");
    const std::vector<CECtrl*> eight = Counters(more, md);
    ASSERT_EQ(eight.size(), 8u);
    // Eight counters give seven steps from one top edge to the next. Step 2 lies between the third
    // and the fourth counter and spans the empty row: with a row height of 20 the steps are 20,
    // 20, 40, 20, 20, 20, 20.
    std::vector<int> steps;
    for (size_t i = 1; i < eight.size(); ++i)
        steps.push_back(eight[i]->m_rect.top - eight[i - 1]->m_rect.top);
    // The first step serves as the unit, so the test does not depend on the real row height. It
    // must be above 0, or counters stacked on one spot would satisfy the checks, as 2 * 0 is 0
    // too.
    const int row = steps.front();
    EXPECT_GT(row, 0);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], i == 2 ? 2 * row : row) << "after counter " << i;
    EXPECT_FALSE(HoldsField(more, &md.m_dTidalThresh));
    EXPECT_FALSE(HoldsField(more, &md.m_dOtherThresh));
}

TEST(LumMDPanels, ClickAndTrackShowsOnlyTheTrackedTargetRows)
{
    EngineRig rig;
    SetTrackingFlag(*rig.md->m_pTask, &TrackingFlags::clickTrack, true);
    AdvPanel p(rig);
    const CLumMD& md = *rig.md;
    for (const char* name : {"Target Tracking", "More Movement Detection"}) {
        const CCtrlCat* cat = Cat(p.adv, name);
        EXPECT_TRUE(Counters(cat, md).empty()) << name;
        EXPECT_NE(Find(cat, "Reset Targets"), nullptr) << name;
        EXPECT_TRUE(HoldsField(cat, &rig.task.TgtPosB.x)) << name;
        // The size limit row is tested as a sample of the rows that give way to those of the
        // tracked target.
        EXPECT_FALSE(HoldsField(cat, &md.MD_TgtSzMin0)) << name;
    }
    // The drift rows come with the first call only.
    EXPECT_TRUE(HoldsField(Cat(p.adv, "Target Tracking"), &md.m_dTidalThresh));
    EXPECT_FALSE(HoldsField(Cat(p.adv, "More Movement Detection"), &md.m_dTidalThresh));
}

TEST(LumMDPanels, InPipeTrackingTheRangeEditsMoveTheGatesNearAndFarEdges)
{
    EngineRig rig;
    // The flag is set both through the engine's task pointer and on the rig's task, and before the
    // panel is built, as the choice of which variables the range edits bind to is made there.
    SetTrackingFlag(*rig.md->m_pTask, &TrackingFlags::pipeTracking, true);
    SetTrackingFlag(rig.task, &TrackingFlags::pipeTracking, true);
    AdvPanel p(rig);
    CLumMD& md = *rig.md;
    const CCtrlCat* tracking = Cat(p.adv, "Target Tracking");
    // In this mode the range edit must not be bound to the engine's own range: the same row now
    // edits the task's gate.
    EXPECT_EQ(Bound(tracking, &md.MD_TgtRngMin0, ECT_EDIT), nullptr);
    auto* nearEdge = Bound<CEEdit>(tracking, &rig.task.m_vGate[0].y, ECT_EDIT);
    auto* farEdge = Bound<CEEdit>(tracking, &rig.task.m_vGate[1].y, ECT_EDIT);
    ASSERT_NE(nearEdge, nullptr);
    ASSERT_NE(farEdge, nullptr);
    // The gate belongs to the task, so the edit has to carry the task's main lock and not one of
    // the engine's.
    EXPECT_EQ(nearEdge->m_mutex, &rig.task.m_mainLock);

    // Saved before typing, so that the last two checks can show that the gate edits leave the
    // engine's range as it was.
    const double min = md.MD_TgtRngMin0, max = md.MD_TgtRngMax1;
    PanelRig::Type(nearEdge, "4.5");
    PanelRig::Type(farEdge, "17.25");
    EXPECT_EQ(rig.task.m_vGate[0].y, 4.5);
    EXPECT_EQ(rig.task.m_vGate[1].y, 17.25);
    EXPECT_EQ(md.MD_TgtRngMin0, min);
    EXPECT_EQ(md.MD_TgtRngMax1, max);
}

TEST(LumMDPanels, WithTheSharkFlagTheCountersNameSingleAndProbable)
{
    EngineRig rig;
    SetTrackingFlag(*rig.md->m_pTask, &TrackingFlags::clickTrack, false);
    SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true);
    AdvPanel p(rig);
    const CCtrlCat* more = Cat(p.adv, "More Movement Detection");
    // Each counter row is label, colour button, count: the label sits two controls before its count.
    std::map<int, std::string> names;
    const std::vector<CECtrl*> all = Ctrls(more);
    // Starts at 2 because the label is read at i - 2; the index is unsigned and would wrap round
    // for the first two controls.
    for (size_t i = 2; i < all.size(); ++i)
        for (int type : {1, 10})
            if (all[i]->m_ctlType == ECT_LABEL && all[i]->m_pVal == &rig.md->m_iTgtCounts[type])
                names[type] = all[i - 2]->m_text;
    EXPECT_EQ(names[1], "Single");
    EXPECT_EQ(names[10], "Probable");
}

// ---- handlers driven through the advanced panel ----

TEST(LumMDPanels, ARangeTypedBackwardsIsStoredInOrderAndLoggedSo)
{
    EngineRig rig;
    Panels p(rig);
    CLumMD& md = *rig.md;
    const CCtrlCat* tracking = Cat(p.adv, "Target Tracking");
    auto* minEdit = Bound<CEEdit>(tracking, &md.MD_TgtRngMin0, ECT_EDIT);
    auto* maxEdit = Bound<CEEdit>(tracking, &md.MD_TgtRngMax1, ECT_EDIT);
    ASSERT_NE(minEdit, nullptr);
    ASSERT_NE(maxEdit, nullptr);

    // The expected 10 and 30 need the rig's maximum to start at 30 or above. Had it started at 20,
    // the first edit would already have swapped the pair to 20 and 30, and typing 10 as the
    // maximum would then give 10 and 20.
    PanelRig::Type(minEdit, "30");
    PanelRig::Type(maxEdit, "10");
    EXPECT_EQ(md.MD_TgtRngMin0, 10.0);
    EXPECT_EQ(md.MD_TgtRngMax1, 30.0);
    // The swap has to reach the screen as well: the field in which 10 was typed now shows 30.00.
    // The log line gives the pair after the swap.
    EXPECT_EQ(minEdit->GetWindowText(), "10.00");
    EXPECT_EQ(maxEdit->GetWindowText(), "30.00");
    EXPECT_TRUE(Logged(rig, "MD:Range Changed to (min, max): 10.000000 30.000000"));

    // Equal ends stay as they are.
    PanelRig::Type(maxEdit, "10");
    EXPECT_EQ(md.MD_TgtRngMin0, 10.0);
    EXPECT_EQ(md.MD_TgtRngMax1, 10.0);
}

TEST(LumMDPanels, HandlersLeaveAClosedPanelAlone)
{
    EngineRig rig;
    CLumMD& md = *rig.md;
    // Held by pointer so that it can be destroyed in the middle of the test, while the standard
    // panel and the engine live on.
    auto adv = std::make_unique<PanelRig::Panel>("MD Adv");
    PanelRig::Panel std("MD Std");
    rig.task.AddMDStdCtrls(&std);
    rig.task.AddMDAdvCtrls(adv.get());
    std.Show();
    adv->Show();
    adv.reset();

    // Written straight to the fields, as the edits are gone. The swap of 40 and 20 proves that the
    // handler still does its work on the values when there is no advanced panel to refresh.
    md.MD_TgtRngMin0 = 40.0;
    md.MD_TgtRngMax1 = 20.0;
    PanelsOf(md).OnRangeChange();
    EXPECT_EQ(md.MD_TgtRngMin0, 20.0);
    EXPECT_EQ(md.MD_TgtRngMax1, 40.0);
    // The handler reads the field, so the field is set first, in the order in which a clicked
    // check box would do it.
    md.MD_Enable = 0;
    md.OnBnEnableMD();
    EXPECT_TRUE(Logged(rig, "MD: ENABLE:MD OFF"));
}

TEST(LumMDPanels, PersistLogsTheFramesInForceThenTakesTheNewValue)
{
    EngineRig rig;
    Panels p(rig);
    CLumMD& md = *rig.md;
    // The value in force and the one behind the edit are separate fields. Giving the first a 4
    // makes the order visible: had the handler copied the new value before logging, the line would
    // end in 6.
    md.m_iPersistFrames = 4;
    auto* persist = Bound<CEEdit>(Cat(p.adv, "Target Tracking"), &md.m_iPersistFramesCtrl, ECT_EDIT);
    ASSERT_NE(persist, nullptr);
    PanelRig::Type(persist, "6");
    EXPECT_EQ(md.m_iPersistFramesCtrl, 6);
    EXPECT_EQ(md.m_iPersistFrames, 6);
    EXPECT_TRUE(Logged(rig, "MD:OnPersistFramesChange: 4"));
}

TEST(LumMDPanels, DetectMovementOffClearsTheListsAndOnSettlesEverySonarFirst)
{
    EngineRig rig(2);
    Panels p(rig);
    CLumMD& md = *rig.md;
    auto* check = Find<CECheck>(Cat(p.adv, "Target Tracking"), "Detect Movement");
    ASSERT_NE(check, nullptr);
    // The first click is meant to switch detection off, which holds only if it is on to begin
    // with.
    ASSERT_EQ(md.MD_Enable, 1);
    // One target in each list and a count of 3 are planted, so that the empty lists and the zero
    // below can only come from switching off.
    md.m_tgtList.push_back(std::make_shared<CLumTgt>());
    md.m_staticTgtList.push_back(std::make_shared<CLumTgt>());
    md.m_iTgtCounts[1] = 3;

    PanelRig::Click(check);
    EXPECT_EQ(md.MD_Enable, 0);
    EXPECT_TRUE(md.m_tgtList.empty());
    EXPECT_TRUE(md.m_staticTgtList.empty());
    EXPECT_EQ(md.m_iTgtCounts[1], 0);
    // The lamp's value is 0 with detection off and 2 with it on; its tooltip changes along with
    // it.
    EXPECT_EQ(md.m_iStatusLed, 0);
    EXPECT_EQ(PanelsOf(md).m_advMdLed->m_tip, "Movement detection disabled");

    PanelRig::Click(check);
    EXPECT_EQ(md.MD_Enable, 1);
    EXPECT_EQ(md.m_iStatusLed, 2);
    // Both sonars of the rig must be settling. The third slot has no sonar in this rig and stays
    // at 0, which shows that the handler stops at the sonars in use.
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(md.m_sonars[i].m_nSettle, 0) << "sonar " << i + 1;
    EXPECT_EQ(md.m_sonars[2].m_nSettle, 0);

    // Starting at the OFF line leaves out settle lines logged while the rig was set up. What
    // remains is filtered down to the settle requests and the on and off lines.
    const std::vector<std::string> lines = EventsFrom(rig, "MD: ENABLE:MD OFF");
    std::vector<std::string> asked;
    for (const std::string& l : lines)
        if (l.rfind("MD: StartSettle()", 0) == 0 || l.rfind("MD: ENABLE:MD", 0) == 0)
            asked.push_back(l);
    // One settle line per sonar stands before the ON line, so settling is asked for before
    // detection is announced as on. With two sonars that makes four lines in all.
    EXPECT_EQ(asked, (std::vector<std::string>{"MD: ENABLE:MD OFF", "MD: StartSettle(): CLumMD::OnBnEnableMD",
                                               "MD: StartSettle(): CLumMD::OnBnEnableMD", "MD: ENABLE:MD ON"}));
}

TEST(LumMDPanels, TideOrAverageToggleOnlyLogsTheChoice)
{
    struct Case {
        int tideAvg;
        const char* line;
    };
    // The value 7 is neither choice: the line then ends after the colon and its space, and the
    // stored value is left as it is.
    const Case cases[] = {{0, "MD:Toggle Tide/Avg Changed : Tidal"},
                          {1, "MD:Toggle Tide/Avg Changed : Average"},
                          {7, "MD:Toggle Tide/Avg Changed : "}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.md->m_iTideAvg = c.tideAvg;
        PanelsOf(*rig.md).OnActionChangeToggleTideAvg();
        EXPECT_EQ(rig.md->m_iTideAvg, c.tideAvg);
        EXPECT_TRUE(Logged(rig, c.line)) << c.tideAvg;
    }
}

// ---- the builders no panel of the system calls ----

TEST(LumMDPanels, OperatorScreensListTheirControlsInTheTrackingCategory)
{
    // Pointers to members let one loop body check both screens: each case names the lamp and the
    // control list that its builder must fill.
    struct Case {
        bool tidora;
        CECtrl* CLumMDPanels::*led;
        std::vector<CECtrl*> CLumMDPanels::*list;
    };
    const Case cases[] = {{true, &CLumMDPanels::m_mdLed, &CLumMDPanels::m_tidoraCtrls},
                          {false, &CLumMDPanels::m_pelagrixLed, &CLumMDPanels::m_pelagrixCtrls}};
    for (const Case& c : cases) {
        EngineRig rig;
        CLumMD& md = *rig.md;
        PanelRig::Panel screen("Operator Screen");
        rig.task.AddMDStdCtrls(&screen);
        // The standard controls have to be added first, because they create the tracking category
        // to which the operator screen's builder then adds its rows.
        ASSERT_NE(PanelsOf(md).m_trackingCat, nullptr);
        // Marks where the builder's own controls will begin. If the category holds 10 controls
        // now, those from index 10 on are the builder's.
        const size_t before = PanelsOf(md).m_trackingCat->ctrls.size();
        if (c.tidora)
            PanelsOf(md).AddTidoraStandardCtrls(&screen, "");
        else
            PanelsOf(md).AddPelagrixStandardCtrls(&screen, "");
        screen.Show();

        const std::vector<CECtrl*>& list = PanelsOf(md).*c.list;
        const std::vector<CECtrl*> added(PanelsOf(md).m_trackingCat->ctrls.begin() + std::ptrdiff_t(before),
                                         PanelsOf(md).m_trackingCat->ctrls.end());
        // Equal in content and order: a control added to the category but left out of the list, or
        // listed twice, fails here.
        EXPECT_EQ(list, added) << "turbine layout " << c.tidora;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), PanelsOf(md).*c.led);
        EXPECT_EQ(list.front()->m_pVal, &md.m_iStatusLed);
        EXPECT_EQ(list.back()->m_text, "Reset to Defaults");
        EXPECT_EQ(list.back()->m_cbObj, &md);
        auto* action = Bound<CECombo>(PanelsOf(md).m_trackingCat, &md.MD_Action, ECT_COMBO);
        ASSERT_NE(action, nullptr);
        // Neither screen offers to start logging, not even without the turbine layout, where the
        // advanced panel does.
        EXPECT_EQ(PanelRig::Entries(action), (std::vector<std::string>{"Do Nothing", "Pause Player"}));
        EXPECT_NE(Bound(PanelsOf(md).m_trackingCat, &md.MD_TgtRngMax1, ECT_EDIT), nullptr);
        EXPECT_NE(Bound(PanelsOf(md).m_trackingCat, &rig.task.TidalFlow.x, ECT_EDIT), nullptr);
    }
}

TEST(LumMDPanels, PelagrixSetupHoldsTheOutputRowsAndReplayAllFramesTicksTheTask)
{
    EngineRig rig;
    CLumMD& md = *rig.md;
    PanelRig::Panel setup("Setup");
    PanelsOf(md).AddPelagrixSetupCtrls(&setup, "");
    PanelsOf(md).AddSideViewCtrls(&setup, "");
    CCtrlCat* cat = Cat(setup, "Pelagrix Setup");
    ASSERT_NE(cat, nullptr);
    // The side view call must not open a category of its own on this window.
    EXPECT_EQ(setup.m_cats.size(), 1u);
    // Takes no window here, just the category, and comes before Show so that the new box is shown
    // together with the other rows.
    PanelsOf(md).AddReplayEveryFrame(nullptr, cat);
    setup.Show();

    for (const void* field :
         {static_cast<const void*>(&md.m_vBuoyLatLong.x), static_cast<const void*>(&md.m_vBuoyLatLong.y),
          static_cast<const void*>(&md.JSONPostingFrequency), static_cast<const void*>(&md.m_iHealthCheckMinutes)})
        EXPECT_NE(Bound(cat, field, ECT_EDIT), nullptr);
    EXPECT_NE(Bound(cat, &md.EnableHTTP_POSTs, ECT_COMBO), nullptr);

    auto* replay = Find<CECheck>(cat, "Replay All Frames");
    ASSERT_NE(replay, nullptr);
    // The box is bound to the task's field, not to one in the engine, so a click changes the task
    // directly.
    EXPECT_EQ(replay->m_pVal, &rig.task.m_bReplayAllFrames);
    PanelRig::Click(replay);
    EXPECT_EQ(rig.task.m_bReplayAllFrames, 1);
    PanelRig::Click(replay);
    EXPECT_EQ(rig.task.m_bReplayAllFrames, 0);
}

namespace {

// A page holding the engine's rows that closes as a window others keep does: it tells them first.
class ClosingPanel : public PanelRig::Panel {
public:
    using PanelRig::Panel::Panel;
    // Leave runs in the derived destructor's body, so the others are told while the base class and
    // its controls still exist. Done after the base destructor, the notice would name controls
    // already destroyed.
    ~ClosingPanel() override { Leave(); }
};

// Every window, category and control the engine keeps a pointer to.
std::vector<const void*> KeptByEngine(const CLumMD& md)
{
    std::vector<const void*> kept = {PanelsOf(md).m_pStdWnd,      PanelsOf(md).m_pAdvWnd,
                                     PanelsOf(md).m_trackingCat,  PanelsOf(md).m_mdLed,
                                     PanelsOf(md).m_advMdLed,     PanelsOf(md).m_sbLed,
                                     PanelsOf(md).m_pelagrixLed,  PanelsOf(md).m_quickSetCombo,
                                     PanelsOf(md).m_pipeRangeLbl, PanelsOf(md).m_pipeBearingLbl};
    kept.insert(kept.end(), std::begin(PanelsOf(md).m_exclZone2Ctrls), std::end(PanelsOf(md).m_exclZone2Ctrls));
    for (const std::vector<CECtrl*>* list :
         {&PanelsOf(md).m_tidoraCtrls, &PanelsOf(md).m_pelagrixCtrls, &PanelsOf(md).m_clickCtrls,
          &PanelsOf(md).m_sbCtrls, &PanelsOf(md).m_rbCtrls, &PanelsOf(md).m_positionLbls,
          &PanelsOf(md).m_pipeTrackedCtrls})
        kept.insert(kept.end(), list->begin(), list->end());
    return kept;
}

} // namespace

// The engine keeps the standard, advanced and pipe panels' lamps, value labels and row lists, and writes
// to them as it runs images. Whichever panel closes while images come, the engine keeps nothing of it,
// and goes on with the other panels: their lamps follow detection being switched on and off.
TEST(LumMDPanels, APanelClosingWhileImagesRunIsLetGo)
{
    // The last enumerator is not a panel: it is the number of panels and gives the array its size.
    enum Which { kStd, kAdv, kPipe, kPanels };
    const struct {
        Which closing;
        const char* name;
    } cases[] = {{kStd, "standard"}, {kAdv, "advanced"}, {kPipe, "pipe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        ASSERT_NE(rig.md, nullptr);
        CLumMD& md = *rig.md;
        std::unique_ptr<ClosingPanel> panels[kPanels];
        for (auto& p : panels)
            p = std::make_unique<ClosingPanel>();
        rig.task.AddMDStdCtrls(panels[kStd].get());
        rig.task.AddMDAdvCtrls(panels[kAdv].get());
        rig.task.AddMDPipeDetCtrls(panels[kPipe].get());
        for (auto& p : panels)
            p->Show();
        // Each of the pointers must be set before the closing, or finding it null afterwards would
        // prove nothing.
        ASSERT_TRUE(PanelsOf(md).m_mdLed && PanelsOf(md).m_advMdLed && PanelsOf(md).m_pipeRangeLbl &&
                    PanelsOf(md).m_trackingCat);

        int frame = 0;
        // Frames 0 to 2 run with the three panels open. The counter is kept for the second loop,
        // so the numbers go on at 3 after the closing.
        for (; frame < 3; ++frame)
            rig.Feed(frame);
        COruWnd& closing = *panels[c.closing];
        // Gathered while the panel still exists, because its controls cannot be asked for once it
        // is destroyed. The window and its categories are added by hand to the controls returned
        // by HeldBy.
        const std::unordered_set<const CECtrl*> held = TaskCtrls::HeldBy(closing);
        std::unordered_set<const void*> gone(held.begin(), held.end());
        gone.insert(&closing);
        gone.insert(closing.m_cats.begin(), closing.m_cats.end());
        panels[c.closing].reset();
        // Just the addresses are compared here; nothing behind them is read.
        for (const void* p : KeptByEngine(md))
            EXPECT_EQ(gone.count(p), 0u) << "the engine still keeps " << p;

        for (; frame < 8; ++frame) {
            // Detection alternates: on for frames 3, 5 and 7, off for 4 and 6. The lamps are
            // updated before the image is fed, so each frame runs with its own setting.
            md.MD_Enable = frame % 2;
            md.UpdateStatusLEDs();
            rig.Feed(frame);
            // These calls are made on each frame in addition to the feed, so that the code which
            // refreshes the kept rows also runs after the closing, whichever panel is gone.
            PanelsOf(md).UpdatePipeCounters();
            PanelsOf(md).ShowRowsOfMode();
            md.UpdateEWControls();
            const char* tip = md.MD_Enable ? "Movement detection active" : "Movement detection disabled";
            for (CECtrl* lamp : {PanelsOf(md).m_mdLed, PanelsOf(md).m_advMdLed}) {
                // A null lamp belongs to the closed panel and is skipped; the checks after the
                // loop make sure that no other lamp is missing.
                if (!lamp)
                    continue;
                EXPECT_EQ(lamp->m_tip, tip) << frame;
            }
        }
        // Works both ways: the closed panel's pointer must be null, and those of the two panels
        // still open must not be.
        EXPECT_EQ(PanelsOf(md).m_mdLed != nullptr, c.closing != kStd);
        EXPECT_EQ(PanelsOf(md).m_advMdLed != nullptr, c.closing != kAdv);
        EXPECT_EQ(PanelsOf(md).m_pipeRangeLbl != nullptr, c.closing != kPipe);
    }
}

TEST(LumMDPanels, TheColourChooserAnswersThroughItsHook)
{
    std::string asked;
    // The hook is static and so shared by the whole test program. The former one is kept and put
    // back at the end, or later tests would get this test's answers.
    auto old = CLumColorDialog::SetHook([&](const std::string& caption, COLORREF& c) {
        asked = caption;
        c = 0x00abcdef;
        return true;
    });
    CLumColorDialog yes(0x111111, "Colour for Detected targets");
    EXPECT_TRUE(yes.DoModal());
    EXPECT_EQ(asked, "Colour for Detected targets");
    EXPECT_EQ(yes.GetColor(), 0x00abcdefu);

    // This hook writes 0 into the colour before it refuses, so the check below shows that the
    // dialog drops what a cancelled hook wrote, and does not merely rely on the hook leaving it
    // alone.
    CLumColorDialog::SetHook([](const std::string&, COLORREF& c) {
        c = 0;
        return false;
    });
    CLumColorDialog no(0x222222, "Colour for Tracked targets");
    EXPECT_FALSE(no.DoModal());
    EXPECT_EQ(no.GetColor(), 0x222222u) << "a cancelled choice keeps the colour";
    CLumColorDialog::SetHook(std::move(old));
}

// ---- colour buttons ----

namespace {

// The colour chooser's stand-in: records each caption and the colour offered, answers with its own.
class ColourChooser {
public:
    explicit ColourChooser(bool confirm, COLORREF answer = 0)
    {
        // The hook holds a pointer to this object, which is why copying is deleted: the object
        // must stay where it is for as long as the hook is set. The offered colour is recorded
        // before the answer overwrites it.
        m_prev = CLumColorDialog::SetHook([this, confirm, answer](const std::string& caption, COLORREF& colour) {
            captions.push_back(caption);
            offered.push_back(colour);
            if (confirm)
                colour = answer;
            return confirm;
        });
    }
    // Puts back the hook that was found on construction. Choosers that overlap must therefore end
    // in the reverse order of their creation, as local variables do.
    ~ColourChooser() { CLumColorDialog::SetHook(std::move(m_prev)); }
    ColourChooser(const ColourChooser&) = delete;
    ColourChooser& operator=(const ColourChooser&) = delete;

    std::vector<std::string> captions;
    std::vector<COLORREF> offered;

private:
    CLumColorDialog::Hook m_prev;
};

// Colour and brush are functions that return references, so a test can look up the live values
// before and after it calls the handler, and one table serves each rig.
struct ColourButton {
    void (CLumMDPanels::*handler)();
    const char* caption;
    std::function<COLORREF&(CLumMD&)> colour;
    std::function<CBrush&(CLumMD&)> brush;
};

std::function<COLORREF&(CLumMD&)> TypeColour(int type)
{
    // The type is captured by value because the function outlives this call. The return type is
    // spelled out, since a lambda would otherwise return a copy and leave the caller's reference
    // without an object.
    return [type](CLumMD& md) -> COLORREF& { return md.MD_TgtCols[type]; };
}
std::function<CBrush&(CLumMD&)> TypeBrush(int type)
{
    return [type](CLumMD& md) -> CBrush& { return md.m_tgtBrushes[type]; };
}
std::function<CBrush&(CLumMD&)> ZoneBrush(int zone)
{
    // Zone brushes belong to the task and are reached through the engine's task pointer, while the
    // target brushes above are the engine's own.
    return [zone](CLumMD& md) -> CBrush& { return md.m_pTask->m_zoneBrushes[zone]; };
}

// A target's type number picks both its colour and its brush, so the two must agree within a row.
// The numbers do not follow the order of the rows, and 0 and 9 have no button here.
std::vector<ColourButton> ColourButtons()
{
    // The first two handlers share this colour and zone brush 0. They run one after the other, so
    // the second starts from whatever the first left.
    const auto gate = [](CLumMD& md) -> COLORREF& { return md.m_pTask->MD_ColourGate; };
    return {
        {&CLumMDPanels::OnBnGateColourChange, "Colour for exclusion zone shaded box", gate, ZoneBrush(0)},
        {&CLumMDPanels::OnBnPipeDetGateColourChange, "Colour for shade of pipe detection gate", gate, ZoneBrush(0)},
        {&CLumMDPanels::OnBnGate2ColourChange, "Colour for downstream exclusion area shaded box",
         [](CLumMD& md) -> COLORREF& { return md.m_pTask->MD_ColourGate2; }, ZoneBrush(1)},
        {&CLumMDPanels::OnBnProximityAreaColourChange, "Colour for Collision Risk Warning Area outline",
         [](CLumMD& md) -> COLORREF& { return md.m_pTask->MD_ColourProximityArea; }, ZoneBrush(2)},
        {&CLumMDPanels::OnBnCollisionAlertColourChange, "Colour for Collision Alert Zone outline",
         [](CLumMD& md) -> COLORREF& { return md.m_pTask->MD_ColourCollisionAlert; }, ZoneBrush(3)},
        {&CLumMDPanels::OnBnProbable, "Colour for probable targets", TypeColour(1), TypeBrush(1)},
        {&CLumMDPanels::OnBnPossible, "Colour for possible targets", TypeColour(5), TypeBrush(5)},
        {&CLumMDPanels::OnBnLarge, "Colour for large targets", TypeColour(2), TypeBrush(2)},
        {&CLumMDPanels::OnBnSmall, "Colour for small targets", TypeColour(3), TypeBrush(3)},
        {&CLumMDPanels::OnBnTidal, "Colour for tidal targets", TypeColour(4), TypeBrush(4)},
        {&CLumMDPanels::OnBnPotential, "Colour for potential targets", TypeColour(6), TypeBrush(6)},
        {&CLumMDPanels::OnBnGroup, "Colour for group targets", TypeColour(7), TypeBrush(7)},
        {&CLumMDPanels::OnBnShark, "Colour for Shark targets", TypeColour(10), TypeBrush(10)},
        {&CLumMDPanels::OnBnRayBaitBall, "Colour for Ray/baitball targets", TypeColour(11), TypeBrush(11)},
        {&CLumMDPanels::OnBnTracked, "Colour for tracked targets", TypeColour(8), TypeBrush(8)},
    };
}

} // namespace

TEST(LumMDPanelsColours, ColourConfirmedThroughTheChooserChangesColourAndBrush)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    // Raised by one for each button, so no answer repeats: the first is 0x102031 and the last of
    // the 15 is 0x10203F. The pipe gate button, second in the table, must be offered 0x102031 and
    // leaves 0x102032.
    COLORREF answer = 0x102030;
    for (const ColourButton& b : ColourButtons()) {
        SCOPED_TRACE(b.caption);
        const COLORREF before = b.colour(md);
        // Brush and colour have to agree before the click as well, or their agreement afterwards
        // would say less about the handler.
        ASSERT_EQ(b.brush(md).Colour(), before);
        // A new chooser in each round starts with empty records, so exactly one caption is
        // expected, and it removes its hook before the next round sets another.
        ColourChooser chooser(true, ++answer);
        (PanelsOf(md).*b.handler)();
        ASSERT_EQ(chooser.captions.size(), 1u);
        EXPECT_EQ(chooser.captions[0], b.caption);
        EXPECT_EQ(chooser.offered[0], before) << "the chooser opens on the colour in force";
        EXPECT_EQ(b.colour(md), answer);
        EXPECT_EQ(b.brush(md).Colour(), answer);
        EXPECT_TRUE(b.brush(md).IsCreated());
    }
}

TEST(LumMDPanelsColours, ColourCancelledChangesNothing)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    // Here one chooser serves the whole loop, so at the end its captions must number as many as
    // the buttons. That shows that each handler did ask before leaving its colour alone.
    ColourChooser chooser(false);
    for (const ColourButton& b : ColourButtons()) {
        SCOPED_TRACE(b.caption);
        const COLORREF before = b.colour(md);
        (PanelsOf(md).*b.handler)();
        EXPECT_EQ(b.colour(md), before);
        EXPECT_EQ(b.brush(md).Colour(), before);
    }
    EXPECT_EQ(chooser.captions.size(), ColourButtons().size());
}

// ---- display and mask rows ----

TEST(LumMDOverlay, DisplayAndSensitivityControlsBindTheirSettings)
{
    EngineRig rig;
    CLumMD& md = *rig.md;
    COruWnd wnd;
    // A bare window that is not shown stands in for the standard panel, so the builder can be
    // tried without the other rows.
    PanelsOf(md).m_pStdWnd = &wnd;
    CCtrlCat* cat = wnd.GetCat("Targets", CAT_HEADER, 0, 0);
    PanelsOf(md).AddTargetDisplayControl(cat);
    CECombo* combo = nullptr;
    bool labelled = false;
    for (CECtrl* c : cat->ctrls) {
        if (c->m_ctlType == ECT_COMBO && c->m_pVal == &md.MD_ShowTgts)
            combo = static_cast<CECombo*>(c);
        labelled = labelled || c->m_tip == "Detected targets display method";
    }
    EXPECT_TRUE(labelled);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->m_tip, "Moving target highlight");
    // The texts are compared exactly, down to the space at the end of the third.
    const char* texts[] = {"No Display: Background Calc", "Bounding Box", "Box Tgts with >1 path step ",
                           "Tgts:Box+Pts"};
    // Position and stored value part at the last entry: choosing position 3 stores 5, not 3.
    const int values[] = {0, 1, 2, 5};
    ASSERT_EQ(combo->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combo->m_list.m_ents[size_t(i)].m_text, texts[i]);
        EXPECT_EQ(combo->m_list.m_ents[size_t(i)].m_val, values[i]);
    }
    combo->Choose(3);
    EXPECT_EQ(md.MD_ShowTgts, 5);
    // One choice gives one line; a handler that ran twice would show as 2.
    EXPECT_EQ(EventsWith(rig, "MD: Change Display Targets Option 5"), 1);

    // The sensitivity rows belong to the Pelagrix mode alone.
    const size_t before = cat->ctrls.size();
    PanelsOf(md).AddTgtTrackingSensitivityControls(cat);
    EXPECT_EQ(cat->ctrls.size(), before);
    SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true);
    PanelsOf(md).AddTgtTrackingSensitivityControls(cat);
    struct Row {
        unsigned char* bound;
        double min, max;
        const char* tip;
    };
    const Row rows[] = {
        {&md.MD_DetThresh, 2.0, 100.0, "Intensity threshold for \ndetecting movement: default = 13"},
        {&md.MD_FldThresh, 0.0, 100.0, "Intensity threshold for \nidentifying targets: default = 8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tip);
        CESlider* slider = nullptr;
        bool tipped = false;
        for (CECtrl* c : cat->ctrls) {
            // The binding picks the slider, while the tooltip may sit on another control of the
            // row, so it is looked for across the whole category.
            if (c->m_ctlType == ECT_SLIDER && c->m_pVal == r.bound)
                slider = static_cast<CESlider*>(c);
            tipped = tipped || c->m_tip == r.tip;
        }
        EXPECT_TRUE(tipped);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->Min(), r.min);
        EXPECT_EQ(slider->Max(), r.max);
        EXPECT_EQ(slider->m_showVal, 1);
        // 42 lies inside both ranges, 2 to 100 and 0 to 100, so it is not clamped, and it reaches
        // the bound byte as a whole number.
        slider->SetVal(42.0);
        EXPECT_EQ(*r.bound, 42);
    }
    // The window is a local of this test and is destroyed before the rig, so the engine's pointer
    // to it is cleared first.
    PanelsOf(md).m_pStdWnd = nullptr;
}

// The panel control that sets the pipe mask's sensitivity.
TEST(LumMDPanels, MaskSensitivityControlSetsTheMatchMode)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    COruWnd wnd;
    CCtrlCat* cat = wnd.GetCat("Pipe Detection", CAT_HEADER, 0, 0);
    PanelsOf(*rig.md).AddMaskSensitivityControls(cat);
    CECombo* combo = nullptr;
    bool label = false;
    for (CECtrl* c : cat->ctrls) {
        // Taken by type alone, which is enough because the category was empty before this one
        // builder ran.
        if (c->m_ctlType == ECT_COMBO)
            combo = static_cast<CECombo*>(c);
        label = label || c->m_tip == "Sensitivity of mask matching";
    }
    EXPECT_TRUE(label);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3);
    // Building the row must leave the mask at medium. The mode changes only when a value is set
    // through the combo, which writes it straight into the engine's mask.
    EXPECT_EQ(rig.md->m_pipeMask.m_iMatchMode, CLumMask::kMedium);
    combo->SetVal(CLumMask::kLow);
    EXPECT_EQ(rig.md->m_pipeMask.m_iMatchMode, CLumMask::kLow);
}
