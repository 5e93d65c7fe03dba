// Tests of the engine's tracking rows on a real sonar task's standard panel: the mode combo and the rows each mode shows, Detect + Track with the real tracker kit, the number of tracked targets, the colour buttons and the click-and-track rows of the advanced panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/math/EUnits.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/detectpanels/tests/PanelRig.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "sequencer/targets/LumTgt.h"

using PanelRig::After;
using PanelRig::Bound;
using PanelRig::Ctrls;
using PanelRig::Find;
using PanelRig::PanelsOf;

namespace {

// The user level for a scope, then back.
class UserLevel {
public:
    // The initialiser list saves the level in force before the body overwrites the global, so
    // scopes can nest and each puts back what it found.
    explicit UserLevel(int level) : m_prev(Oru::oruLevel) { Oru::oruLevel = level; }
    ~UserLevel() { Oru::oruLevel = m_prev; }
    // A copy would write the saved level back a second time when it ends, perhaps over a level set
    // since.
    UserLevel(const UserLevel&) = delete;
    UserLevel& operator=(const UserLevel&) = delete;

private:
    int m_prev;
};

// The operator's answer to every colour chooser for a scope: the caption asked with, and confirm or cancel.
class ColourAnswer {
public:
    // SetHook hands back the hook it replaces, and m_prev keeps that one for the destructor. The
    // hook is installed while m_prev is being initialised; captions is declared earlier and so
    // already exists by then. The lambda holds this, which is why the object must stay where it is
    // and cannot be copied.
    ColourAnswer(bool confirm, COLORREF colour)
        : m_prev(CLumColorDialog::SetHook([this, confirm, colour](const std::string& caption, COLORREF& c) {
              captions.push_back(caption);
              // On cancel the chooser's colour is left as the caller passed it in, so a caller
              // that stores it regardless of the answer changes nothing.
              if (confirm)
                  c = colour;
              return confirm;
          }))
    {}
    // The earlier hook is back before captions is destroyed, so no chooser can write into a dead
    // vector.
    ~ColourAnswer() { CLumColorDialog::SetHook(std::move(m_prev)); }
    ColourAnswer(const ColourAnswer&) = delete;
    ColourAnswer& operator=(const ColourAnswer&) = delete;
    std::vector<std::string> captions;

private:
    CLumColorDialog::Hook m_prev;
};

// A null control counts as not shown. A check that a row is hidden therefore also passes when Find
// does not find the row, while a check that it is shown needs both the control and its visible
// window.
bool Shown(const CECtrl* c)
{
    return c && c->GetSafeHwnd() && c->IsWindowVisible();
}

// The top is in screen coordinates. The tests compare only tops taken from the same panel, so
// where the panel stands on the screen does not matter.
int TopOf(const CECtrl* c)
{
    CRect r;
    c->GetWindowRect(&r);
    return r.top;
}

// The whole line has to match; a line that merely contains the text does not count.
bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The standard panel of a real task, with its "Target Tracking" category opened as the operator would.
class TrackRows : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, so that a test can first put the engine into the
    // mode the page is to be built in.
    void Build()
    {
        rig.task.AddMDStdCtrls(&std);
        cat = PanelsOf(md).m_trackingCat;
        ASSERT_NE(cat, nullptr);
        // The category is opened before the panel is shown, because Shown asks for windows that
        // are really visible.
        cat->state = 1;
        std.Show();
    }
    // The combo is found by the address of the engine field it edits, not by a caption. It needs
    // the category that Build stores.
    CECombo* ModeCombo() const { return Bound<CECombo>(cat, &md.MD_TrackingMode, ECT_COMBO); }

    // The order of these members matters. md refers to the engine inside rig, so rig comes first;
    // the panel comes last and is destroyed first, while the engine fields its controls point to
    // still exist. A member called std does not disturb std::vector in the tests, since a name
    // before :: is looked up only among namespaces, types and templates.
    EngineRig rig;
    CLumMD& md = *rig.md;
    CCtrlCat* cat = nullptr;
    PanelRig::Panel std{"MD Std"};
};

// Building the page changes no setting: a mode in force before it (the demo's movement detection, the pipe
// view's pipe tracking) stays in force, with the switches it sets, and the combo shows it by its name.
TEST(TrackRowsBuilt, BuildingThePageKeepsTheModeInForceAndShowsItsName)
{
    struct Case {
        int mode;
        const char* name;
    };
    // Detect + Track is absent here; it runs with the tracker kit in a test of its own further
    // down.
    for (const Case c :
         {Case{CLumMD::kClickAndTrack, "Click + Track"}, Case{CLumMD::kMovementDetection, "Movement Detection"},
          Case{CLumMD::kPipeTracking, "Pipe Tracking"}, Case{CLumMD::kPelagrix, "Pelagrix"}}) {
        SCOPED_TRACE(c.name);
        EngineRig fresh;
        CLumMD& engine = *fresh.md;
        engine.MD_TrackingMode = c.mode;
        // The handler sets the switches that belong to the mode. They are recorded only after it
        // has run, so that the later comparison shows what building the page did and nothing else.
        engine.OnTrackingModeChange();
        const int enabled = engine.MD_Enable, tracker = engine.SB_Enabled;
        const bool pipe = engine.PipeTracking() != 0, click = engine.ClickTrack();
        PanelRig::Panel panel{"MD Std"};
        fresh.task.AddMDStdCtrls(&panel);
        EXPECT_EQ(engine.MD_TrackingMode, c.mode);
        EXPECT_EQ(engine.MD_Enable, enabled);
        EXPECT_EQ(engine.SB_Enabled, tracker);
        EXPECT_EQ(engine.PipeTracking() != 0, pipe);
        EXPECT_EQ(engine.ClickTrack(), click);
        CECombo* combo = Bound<CECombo>(PanelsOf(engine).m_trackingCat, &engine.MD_TrackingMode, ECT_COMBO);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetSel(), c.name);
    }
}

// A mode and switches written straight into the engine, as a settings file or another program part may leave
// them, are not rewritten by building the standard panel: building only shows.
TEST(TrackRowsBuilt, BuildingThePageChangesNoSettingInAnyMode)
{
    for (int mode : {CLumMD::kClickAndTrack, CLumMD::kDetectAndTrack, CLumMD::kMovementDetection, CLumMD::kPipeTracking,
                     CLumMD::kPelagrix}) {
        SCOPED_TRACE(mode);
        EngineRig fresh;
        CLumMD& engine = *fresh.md;
        engine.MD_TrackingMode = mode;
        // These switches are written without the handler. For Detect + Track they are the reverse
        // of what choosing that mode sets, detection 0 and tracker 1, so a build that ran the
        // handler would be noticed here.
        engine.MD_Enable = 1;
        engine.SB_Enabled = 0;
        PanelRig::Panel panel{"MD Std"};
        fresh.task.AddMDStdCtrls(&panel);
        EXPECT_EQ(engine.MD_TrackingMode, mode);
        EXPECT_EQ(engine.MD_Enable, 1);
        EXPECT_EQ(engine.SB_Enabled, 0);
    }
}

// Every mode the engine has been in stays on the combo by its name and can be chosen again: movement detection
// always, pipe tracking and the Pelagrix mode from the first time the program or another panel set them.
TEST_F(TrackRows, EveryModeTheEngineWasInCanBeChosenAgain)
{
    Build();
    CECombo* combo = ModeCombo();
    ASSERT_NE(combo, nullptr);
    // This list is the expected content of the combo and grows with each mode met below. Positions
    // in it are the entry numbers given to Choose: 0 is Click + Track, 2 is Movement Detection.
    std::vector<std::string> offered = {"Click + Track", "Detect + Track", "Movement Detection"};
    EXPECT_EQ(PanelRig::Entries(combo), offered);
    PanelRig::Choose(combo, 2);
    EXPECT_EQ(md.MD_TrackingMode, CLumMD::kMovementDetection);
    EXPECT_FALSE(md.ClickTrack());
    // Its detection is switched where it was chosen; the click rows go.
    EXPECT_TRUE(Shown(Find(cat, "Enable Target Tracking")));
    EXPECT_FALSE(Shown(Find(cat, "Reset Targets")));
    EXPECT_FALSE(Shown(Find(cat, "Enable Target Detection")));
    struct Case {
        int mode;
        const char* name;
    };
    for (const Case c : {Case{CLumMD::kPipeTracking, "Pipe Tracking"}, Case{CLumMD::kPelagrix, "Pelagrix"}}) {
        SCOPED_TRACE(c.name);
        md.MD_TrackingMode = c.mode;
        // Writing the field alone is not enough: the handler is what brings the combo's entries
        // and selection into line with the new mode.
        md.OnTrackingModeChange();
        EXPECT_EQ(md.MD_TrackingMode, c.mode) << "naming the mode changes it";
        EXPECT_EQ(combo->GetSel(), c.name);
        // New names go to the end and earlier ones keep their places: Pipe Tracking becomes entry
        // 3 in the first pass and Pelagrix entry 4 in the second, with Pipe Tracking still listed
        // before it.
        offered.push_back(c.name);
        EXPECT_EQ(PanelRig::Entries(combo), offered);
        PanelRig::Choose(combo, 0);
        EXPECT_EQ(md.MD_TrackingMode, CLumMD::kClickAndTrack);
        EXPECT_EQ(PanelRig::Entries(combo), offered) << "the mode left stays on offer";
        // The last entry is the mode just added, 4 - 1 = 3 in the first pass and 5 - 1 = 4 in the
        // second.
        PanelRig::Choose(combo, int(offered.size()) - 1);
        EXPECT_EQ(md.MD_TrackingMode, c.mode) << "chosen again";
        EXPECT_EQ(combo->GetSel(), c.name);
        // Each pass ends in Movement Detection, so both set their mode from the same starting
        // point.
        PanelRig::Choose(combo, 2);
        EXPECT_EQ(md.MD_TrackingMode, CLumMD::kMovementDetection);
    }
}

TEST(TrackRowsByLevel, DetectTrackSettingsFollowTheUserLevel)
{
    const std::vector<std::string> expertRows = {"Target Width/Height", "Width Min/Max",   "Height Min/Max",
                                                 "Range Min/Max",       "Bearing Min/Max", "Tracker Error"};
    struct Case {
        int level;
        bool expert;
    };
    // Levels 3 and 4 lie on either side of the limit: at 3 one size field stands in for the
    // detailed rows, at 4 all six detailed rows are there and the single field is gone.
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.level);
        EngineRig level;
        // The level has to be in force before the controls are added, because it decides which
        // rows are created, not merely which are visible.
        UserLevel user(c.level);
        PanelRig::Panel panel("MD Std");
        level.task.AddMDStdCtrls(&panel);
        CLumMD& engine = *level.md;
        const CCtrlCat* rows = PanelsOf(engine).m_trackingCat;
        for (const std::string& row : expertRows)
            EXPECT_EQ(Find(rows, row) != nullptr, c.expert) << row;
        CECtrl* size = Find(rows, "Target Size");
        EXPECT_EQ(size != nullptr, !c.expert);
        if (size) {
            CECtrl* edit = After(rows, size);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->m_pVal, &engine.SB_TargetSize);
            EXPECT_EQ(edit->m_ctlType, ECT_EDIT);
            // The size, its unit, then straight on with the number of targets.
            EXPECT_EQ(After(rows, size, 3), Find(rows, "Maximum Targets"));
        } else {
            CECtrl* pair = Find(rows, "Target Width/Height");
            ASSERT_NE(pair, nullptr);
            // The label is followed by its two fields, width first and then height.
            EXPECT_EQ(After(rows, pair)->m_pVal, &engine.m_sbParams.TargetWidth);
            EXPECT_EQ(After(rows, pair, 2)->m_pVal, &engine.m_sbParams.TargetHeight);
        }
    }
}

TEST_F(TrackRows, ChoosingDetectTrackHandsDetectionToTheRunningTrackerKitAndBack)
{
    ASSERT_TRUE(CLumMD::TrackerKit().m_bAvailable)
        << "the tracker kit is built with the engine: " << CLumMD::TrackerKitPath();
    Build();
    // The engine's own detection is on at the start; this is the state that going back to Click +
    // Track has to restore.
    ASSERT_EQ(md.MD_Enable, 1);
    CECombo* combo = ModeCombo();
    ASSERT_NE(combo, nullptr);

    PanelRig::Choose(combo, 1);
    EXPECT_EQ(md.MD_TrackingMode, 1);
    // Only one of the two detects at a time: the engine's own detection goes off as the tracker
    // goes on, and the other way round on the way back.
    EXPECT_EQ(md.MD_Enable, 0);
    EXPECT_EQ(md.SB_Enabled, 1);
    EXPECT_NE(md.m_tracker, nullptr);
    EXPECT_NE(md.m_trackerThread, nullptr) << "the kit's processing thread runs";
    EXPECT_EQ(md.m_iSBStatusLed, 2);
    ASSERT_NE(PanelsOf(md).m_sbLed, nullptr);
    EXPECT_EQ(PanelsOf(md).m_sbLed->m_tip, "Target tracking active");
    EXPECT_TRUE(Shown(Find(cat, "Enable Target Detection")));
    EXPECT_TRUE(Shown(Find(cat, "Reset Detected Targets")));
    EXPECT_FALSE(Shown(Find(cat, "Enable Target Tracking")));
    EXPECT_FALSE(Shown(Find(cat, "Reset Targets")));

    PanelRig::Choose(combo, 0);
    EXPECT_EQ(md.MD_TrackingMode, 0);
    EXPECT_EQ(md.MD_Enable, 1);
    EXPECT_EQ(md.SB_Enabled, 0);
    // Leaving the mode has to release both the tracker and its thread, not just clear the switch.
    EXPECT_EQ(md.m_tracker, nullptr);
    EXPECT_EQ(md.m_trackerThread, nullptr);
    EXPECT_EQ(PanelsOf(md).m_sbLed->m_tip, "Target tracking disabled");
    EXPECT_TRUE(Shown(Find(cat, "Enable Target Tracking")));
    EXPECT_FALSE(Shown(Find(cat, "Enable Target Detection")));

    const std::vector<std::string> events = EngineEvents(rig.dir.Dir().path(), false);
    const auto on = std::find(events.begin(), events.end(), "MD: ENABLE:REZIDOR MD ON");
    const auto off = std::find(events.begin(), events.end(), "MD: ENABLE:REZIDOR MD OFF");
    // Both lines must be found before their order is compared. A missing OFF line would give the
    // end iterator, which lies after every entry and would make the order look right.
    EXPECT_TRUE(on != events.end() && off != events.end() && on < off);
}

TEST_F(TrackRows, LeavingDetectTrackForPipeTrackingStopsTheTracker)
{
    ASSERT_TRUE(CLumMD::TrackerKit().m_bAvailable);
    Build();
    PanelRig::Choose(ModeCombo(), 1);
    ASSERT_NE(md.m_trackerThread, nullptr);
    // The mode is changed from the program's side here, not through the combo, so stopping the
    // tracker has to hang on the handler and not on the operator's choice.
    md.MD_TrackingMode = 4;
    md.OnTrackingModeChange();
    EXPECT_EQ(md.SB_Enabled, 0);
    EXPECT_EQ(md.m_tracker, nullptr);
    EXPECT_EQ(md.m_trackerThread, nullptr);
    EXPECT_EQ(md.MD_Enable, 1) << "pipe tracking detects on its own";
    EXPECT_TRUE(md.PipeTracking());
    // Pipe tracking shows neither switch, unlike Movement Detection, which keeps "Enable Target
    // Tracking".
    EXPECT_FALSE(Shown(Find(cat, "Enable Target Detection")));
    EXPECT_FALSE(Shown(Find(cat, "Enable Target Tracking")));
}

TEST_F(TrackRows, TrackingMultipleTargetsHidesThePositionRowsAndClosesTheGap)
{
    Build();
    CECtrl* rangeBearing = Find(cat, "Range/Bearing");
    CECtrl* xy = Find(cat, "X/Y Position");
    CECtrl* reset = Find(cat, "Reset Targets");
    ASSERT_TRUE(rangeBearing && xy && reset);
    // Each label is followed by its two value fields, which makes six controls that have to vanish
    // and return together.
    const std::vector<CECtrl*> rows = {rangeBearing, After(cat, rangeBearing), After(cat, rangeBearing, 2),
                                       xy,           After(cat, xy),           After(cat, xy, 2)};
    for (CECtrl* c : rows)
        ASSERT_TRUE(Shown(c));
    // Both tops are taken while all rows are visible; they are the reference for the rise below
    // and for the exact return at the end.
    const int resetTop = TopOf(reset);
    const int rowsTop = TopOf(rangeBearing);
    auto* number = Bound<CECombo>(cat, &md.m_bUseMultipleTrackedTargets, ECT_COMBO);
    ASSERT_NE(number, nullptr);

    PanelRig::Choose(number, 1);
    EXPECT_EQ(md.m_bUseMultipleTrackedTargets, 1);
    for (CECtrl* c : rows)
        EXPECT_FALSE(Shown(c));
    // Up by the two rows' height; the gap between rows may stay.
    const int rise = resetTop - TopOf(reset);
    // With rows 20 high, the first at 100 and the reset at 150, the rise must lie between 40 and
    // 50. Less would leave a hole, and more would put the reset above the place where the first
    // hidden row stood.
    EXPECT_GE(rise, 2 * rangeBearing->m_rect.Height());
    EXPECT_LE(rise, resetTop - rowsTop);
    EXPECT_TRUE(Shown(reset));

    // The rows stay hidden through a visit to another mode.
    md.MD_TrackingMode = 2;
    // Mode 2 hides the click rows and mode 0 brings them back, so the update has to consult the
    // number of targets again instead of simply showing every row of the mode.
    md.UpdateTrackingModeUI();
    md.MD_TrackingMode = 0;
    md.UpdateTrackingModeUI();
    for (CECtrl* c : rows)
        EXPECT_FALSE(Shown(c));

    PanelRig::Choose(number, 0);
    for (CECtrl* c : rows)
        EXPECT_TRUE(Shown(c));
    // The reset returns to exactly its old place, so hiding and showing again does not shift the
    // layout.
    EXPECT_EQ(TopOf(reset), resetTop);

    const std::vector<std::string> events = EngineEvents(rig.dir.Dir().path(), false);
    EXPECT_TRUE(Holds(events, "MD: Enable Multiple Tracked ON"));
    EXPECT_TRUE(Holds(events, "MD: Enable Multiple Tracked OFF"));
}

TEST_F(TrackRows, ColourButtonsChangeColourAndSwatchOnlyWhenConfirmed)
{
    md.MD_TrackingMode = 1;
    Build();
    struct Case {
        const char* tip;
        const char* caption;
        COLORREF* colour;
        CBrush* swatch;
        // The mode in which the button's row is visible; a hidden button could not be clicked as
        // the operator would.
        int mode;
    };
    // The last two captions differ only in the capital T, and the exact comparison below tells the
    // two choosers apart.
    const Case cases[] = {
        {"Click to set the detected targets colour", "Colour for Detected targets", &md.SB_DetectCol,
         &md.m_sbDetectBrush, 1},
        {"Click to set the tracked targets colour", "Colour for Tracked targets", &md.SB_TrackedCol, &md.m_sbTrackBrush,
         1},
        {"Click to set colour of tracked targets", "Colour for tracked targets", &md.MD_TgtCols[TGT_SELECTED],
         &md.m_tgtBrushes[TGT_SELECTED], 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        md.MD_TrackingMode = c.mode;
        md.UpdateTrackingModeUI();
        auto* button = Find<CEBtn>(cat, c.tip);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(Shown(button));
        // The button points to the engine's own brush. The swatch follows the colour because that
        // brush is recoloured in place, and the pointer must still be the same after the change.
        EXPECT_EQ(button->m_style.brush, c.swatch);
        const COLORREF before = *c.colour;
        {
            // The block ends this answer and restores the earlier hook before the confirming one
            // is installed.
            ColourAnswer cancel(false, 0x00123456);
            PanelRig::Click(button);
            // Without proof that the chooser was asked exactly once, an unchanged colour would say
            // nothing about cancelling.
            ASSERT_EQ(cancel.captions, std::vector<std::string>{c.caption});
        }
        EXPECT_EQ(*c.colour, before);
        EXPECT_EQ(c.swatch->Colour(), before);
        {
            ColourAnswer confirm(true, 0x00123456);
            PanelRig::Click(button);
            ASSERT_EQ(confirm.captions.size(), 1u);
        }
        // A COLORREF is laid out as 0x00BBGGRR, so this value is red 0x56, green 0x34 and blue
        // 0x12. The engine's colour and the brush must both take it.
        EXPECT_EQ(*c.colour, 0x00123456u);
        EXPECT_EQ(c.swatch->Colour(), 0x00123456u);
        EXPECT_EQ(button->m_style.brush, c.swatch);
    }
}

TEST_F(TrackRows, ClickAndTrackRowsOfBothPanelsShowTheTasksTrackedPositions)
{
    Build();
    PanelRig::Panel adv("MD Adv");
    rig.task.AddMDAdvCtrls(&adv);
    adv.Show();
    struct Case {
        const CCtrlCat* cat;
        // Whether the category also carries the "Tidal/drift" row.
        bool drift;
    };
    const Case cases[] = {
        {cat, true},
        {PanelRig::Cat(adv, "Target Tracking"), true},
        {PanelRig::Cat(adv, "More Movement Detection"), false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.cat, nullptr);
        SCOPED_TRACE(c.cat->name + " of " + c.cat->wnd->m_name);
        CECtrl* rangeBearing = Find(c.cat, "Range/Bearing");
        CECtrl* xy = Find(c.cat, "X/Y Position");
        ASSERT_TRUE(rangeBearing && xy);
        // From the label, one step leads to the first field and two to the second. Range and
        // bearing come from TgtPosB, X and Y from TgtPosA, so every category shows the same task
        // values and keeps none of its own.
        EXPECT_EQ(After(c.cat, rangeBearing)->m_pVal, &rig.task.TgtPosB.x);
        EXPECT_EQ(After(c.cat, rangeBearing, 2)->m_pVal, &rig.task.TgtPosB.y);
        EXPECT_EQ(After(c.cat, rangeBearing, 2)->m_unit, int(EUnits::ANGLE));
        EXPECT_EQ(After(c.cat, xy)->m_pVal, &rig.task.TgtPosA.x);
        EXPECT_EQ(After(c.cat, xy, 2)->m_pVal, &rig.task.TgtPosA.y);
        EXPECT_EQ(After(c.cat, xy, 3), Find(c.cat, "Reset Targets")) << "the reset follows the positions";
        EXPECT_NE(Bound(c.cat, &md.m_bUseMultipleTrackedTargets, ECT_COMBO), nullptr);
        EXPECT_EQ(Find(c.cat, "Tidal/drift") != nullptr, c.drift);
        EXPECT_EQ(Find(c.cat, "Target Data"), nullptr) << "no target data in click-and-track";
        const std::vector<CECtrl*> all = Ctrls(c.cat);
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [&](const CECtrl* x) {
            // A control is a counter if its value pointer falls anywhere inside the array, from
            // its first element up to but not including its end. That catches a row bound to any
            // of the counts, whatever its caption.
            return x->m_pVal >= static_cast<const void*>(std::begin(md.m_iTgtCounts)) &&
                   x->m_pVal < static_cast<const void*>(std::end(md.m_iTgtCounts));
        })) << "no counters in click-and-track";
    }
    // Several tracked targets hide the positions of both panels.
    PanelRig::Choose(Bound<CECombo>(cat, &md.m_bUseMultipleTrackedTargets, ECT_COMBO), 1);
    // The choice was made on the standard panel only, yet the advanced panel's rows have to go
    // too. The rows were found above, so a false result here means hidden and not absent.
    for (const Case& c : cases)
        EXPECT_FALSE(Shown(Find(c.cat, "X/Y Position")));
}

} // namespace
