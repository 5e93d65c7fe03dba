// The sonar image window's object, panel and messages without a window on screen: options, settings and
// data folders, the panel by mode, the range steps, display synchronisation, hibernation, stale fans of
// heads no longer heard, scan rates, status lines, disk checks, the sonar-model message from another thread
// and one of several views of a task closing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/base/PlayInf.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "core/tests/GuiFixture.h"
#include "data/TgtImg.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/view/TskWnd.h"

namespace {

// A task whose warning and active-model state the test chooses.
class ViewTask : public CTask {
public:
    // The name is what a window's "Task = ..." option is matched against, so a test that needs two
    // tasks at once gives the second another name, as the handheld case does with "Hand". One ping
    // slot is the starting point; tests of several fans raise NPings themselves.
    explicit ViewTask(const char* name = "Lumaro")
    {
        COruWnd::m_name = name;
        NPings = 1;
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    int GetWarning() override { return warning; }
    int GetActiveLumModelState() const override { return models; }
    // Counted rather than acted on, so a test can tell one notice per key press from none or two.
    void RangeCtrlChanged() override { ++rangeChanges; }
    int warning = 0;
    int models = 0;
    int rangeChanges = 0;
};

// The window with its key handler reachable, as the keyboard reaches it.
struct View : CTskWnd {
    void Key(uint32_t vk) { OnKeyDown(vk, 1, 0); }
};

// The application mode for one test.
struct Mode {
    // The old mode is saved in the initialiser list, before the body overwrites it. Declare this
    // object ahead of the task and the window: locals are destroyed in reverse order, so the
    // window is then both built and torn down under the chosen mode.
    explicit Mode(OruMode mode) : saved(Oru::oruMode) { Oru::oruMode = mode; }
    ~Mode() { Oru::oruMode = saved; }
    OruMode saved;
};

// The data folders and $LUMARO_DATA for one test.
struct Folders {
    // The three folders are process-wide, so they are copied here and put back at the end, even
    // when a failed ASSERT leaves the test early.
    Folders() : data(Oru::dataDir), data2(Oru::dataDir2), img(Oru::imgDir)
    {
        // The text is copied into a string because the pointer from getenv need not survive the
        // unsetenv below. The variable is then removed, so the settings of the machine running the
        // tests do not decide which folder is taken.
        if (const char* e = std::getenv("LUMARO_DATA"))
            env = e, hadEnv = true;
        unsetenv("LUMARO_DATA");
    }
    ~Folders()
    {
        Oru::dataDir = data;
        Oru::dataDir2 = data2;
        Oru::imgDir = img;
        // hadEnv keeps a variable that was set to an empty string apart from one that was not set;
        // the string alone could not tell them apart.
        if (hadEnv)
            setenv("LUMARO_DATA", env.c_str(), 1);
        else
            unsetenv("LUMARO_DATA");
    }
    std::string data, data2, img, env;
    bool hadEnv = false;
};

// A window on the info list that keeps the ids and the int payloads it heard.
struct InfoTap : COruWnd {
    // From here the tap hears each message sent to the info list, so a test makes it after the
    // set-up whose messages it does not want to count.
    InfoTap() { s_infoRx.AddTail(this); }
    // Leaving the list before the object goes keeps a later message from reaching a dead window.
    ~InfoTap() override { Unlink(); }
    // The payload is read as an int whatever the message is. The number means something for
    // messages that carry one, such as freeze or record; for the others a test should look at the
    // id alone.
    void OnInfoMsg(int id, void* p) override { heard.emplace_back(id, COruWnd::PayloadInt(p)); }
    int Count(int id) const
    {
        return int(std::count_if(heard.begin(), heard.end(), [id](auto& h) { return h.first == id; }));
    }
    std::vector<std::pair<int, int>> heard;
};

// Collects the reports made while it lives. The installed hook holds this object's address, so a
// tap must stay where it was made and must not be copied. Taps that overlap have to end in the
// reverse order of their making, since each puts back the hook it found.
struct ReportTap {
    ReportTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) { reports.push_back(r); });
    }
    ~ReportTap() { Oru::SetReportHook(prev); }
    // The state of a report is not compared, so an alarm being raised and the same alarm being
    // cleared both count. A test that cares about the difference has to look at the reports
    // themselves.
    int Count(Oru::ReportKind kind, uint32_t code) const
    {
        return int(std::count_if(reports.begin(), reports.end(),
                                 [&](const Oru::Report& r) { return r.kind == kind && r.code == code; }));
    }
    std::vector<Oru::Report> reports;
    Oru::ReportHook prev;
};

// A control that was not made counts as not shown, so a false result does not tell hidden from
// missing; tests that need the difference compare the pointer with null as well.
bool Shown(const CECtrl* c)
{
    return c && (c->m_flags & ECF_SHOWN);
}

// The keys of a stored settings object, in order.
std::vector<std::string> Keys(const CESetObj& obj)
{
    std::vector<std::string> keys;
    // GetNext returns the item at pos and moves pos on, so the loop ends when the list has no
    // further position.
    for (COruPtr* pos = obj.GetHeadPos(); pos;)
        keys.push_back(obj.GetNext(pos)->key);
    return keys;
}

// Feeds the window a settings object holding just the given keys. The set is made with 0, which
// has Settings read from the object; a set made with 1 has it write instead. The set is gone when
// this returns, so what a test checks afterwards is the window's own state.
void Load(CTskWnd& w, const std::vector<std::pair<std::string, std::string>>& items)
{
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj("View", "CTskWnd");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    w.Settings(*obj);
}

} // namespace

// ---- options, settings and panel ----

TEST(TskWnd, OptionsTakeTheNamedTaskAndIntegersAndLeaveWhatDoesNotScan)
{
    // The task has to exist before ParseOptions runs, because the option is looked up by name
    // among the tasks there are.
    ViewTask task("Lumaro");
    struct Case {
        const char* options;
        bool hasTask;
        int data, gates, lBmp;
        bool handheld;
        int drawing; // "DwData" given and set: the configuration pages steer the view
    };
    // Each case starts from a window whose handheld flag is set, so "Handheld" other than Yes/No shows.
    const Case cases[] = {
        {", Task = Lumaro, DwData = 1", true, 1, 0, 0, true, 1},
        {", Task = Nobody, DwData = 0, DwGates = 1", false, 0, 1, 0, true, 0},
        {", Task = Lumaro, DwData = x, DwGates = y, LDisplay = many", true, 1, 0, 0, true, 0},
        {", LDisplay = 22031, RDisplay = 22030, Handheld = No", false, 1, 0, 22031, false, 0},
        {", Handheld = Yes", false, 1, 0, 0, true, 0},
        {", Handheld = maybe", false, 1, 0, 0, true, 0},
    };
    // In the third row neither "x", "y" nor "many" scans as an integer, so DrawData keeps its
    // starting 1, DrawGates and the bitmap id stay 0, and m_dwData stays 0 although "DwData" was
    // present. In the second row the value does scan but is 0, which also leaves m_dwData at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CTskWnd w;
        w.m_handheld = true;
        w.ParseOptions(c.options);
        EXPECT_EQ(w.m_task, c.hasTask ? &task : nullptr);
        EXPECT_EQ(w.DrawData, c.data);
        EXPECT_EQ(w.DrawGates, c.gates);
        EXPECT_EQ(w.m_lBmpId, c.lBmp);
        EXPECT_EQ(w.m_handheld, c.handheld);
        EXPECT_EQ(w.m_dwData, c.drawing);
        w.DrawData = 0; // a page switched the targets off: the view stays the pages' to switch on
        EXPECT_EQ(w.m_dwData, c.drawing);
    }
}

// A name that matches no task leaves the window without one. SetupCtrls then makes no controls but
// still sets the panel's size, so the layout around it has something to work with.
TEST(TskWnd, WithoutATaskThePanelIsOnlyItsDesignFrame)
{
    CTskWnd w;
    w.ParseOptions(", Task = Nobody");
    w.SetupCtrls();
    EXPECT_TRUE(w.ctrls.empty());
    EXPECT_EQ(w.GetCtrlWidth(), CTskWnd::kDesignW);
    EXPECT_EQ(w.height, CTskWnd::kDesignH);
    // Handlers and the poll do nothing without a task.
    w.OnDspUpd();
    w.OnPoll(10.0);
    w.OnFilterChanged();
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_NONE);
}

TEST(TskWnd, PanelByModeHidesOrLeavesOutTheChecksProfilingCannotUse)
{
    struct Case {
        OruMode mode;
        bool invertShown, rotateMade, zoomKindsMade, filtersMade;
    };
    const Case cases[] = {{OruMode::kImaging, true, true, true, true},
                          {OruMode::kProfiling, false, false, false, false},
                          {OruMode::kQ51, true, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Mode mode(c.mode);
        ViewTask task;
        CTskWnd w;
        w.ParseOptions(", Task = Lumaro");
        w.SetupCtrls();
        // Shown is also false for a control that does not exist, so these two lines accept either
        // way of keeping the check off the panel, while the following ones ask whether the control
        // was made at all.
        EXPECT_EQ(Shown(w.m_invertCtrl), c.invertShown);
        EXPECT_EQ(Shown(w.m_flipCtrl), c.invertShown);
        EXPECT_EQ(w.m_rotateCtrl != nullptr, c.rotateMade);
        EXPECT_EQ(w.m_azCtrl != nullptr, c.zoomKindsMade);
        EXPECT_EQ(w.m_chirpCtrl != nullptr, c.zoomKindsMade);
        int filters = 0;
        // The filter controls are recognised by what they are bound to: the four of them share the
        // task's AccImg, so counting the controls with that address counts the filters.
        for (CECtrl* ctl : w.ctrls)
            filters += ctl->m_pVal == &task.AccImg;
        EXPECT_EQ(filters, c.filtersMade ? 4 : 0);
        // The sound-velocity indicator stays clear of the check row and its zoom buttons.
        for (CECtrl* ind : {w.m_svLabelCtrl, w.m_svValueCtrl})
            for (CECtrl* ctl : w.ctrls) {
                // Receives the overlap of the two rectangles; IntersectRect returns false when
                // they have no area in common, which is what the test wants. Only checks and
                // buttons are compared.
                CRect both;
                if (ctl->m_ctlType == ECT_CHECK || ctl->m_ctlType == ECT_BTN) {
                    EXPECT_FALSE(both.IntersectRect(ind->m_rect, ctl->m_rect))
                        << "the indicator at (" << ind->m_rect.left << "," << ind->m_rect.top << ") covers \""
                        << ctl->m_tip << "\"";
                }
            }
        // The scan-rate pair exists in profiling only; the marker block starts hidden.
        EXPECT_EQ(w.m_rateCtrl != nullptr, c.mode == OruMode::kProfiling);
        for (CECtrl* m : w.m_markerCtrls)
            EXPECT_FALSE(Shown(m));
        // Profiling always shows its images mirrored.
        w.InvertDisplay = 0;
        w.OnDspUpd();
        EXPECT_EQ(w.InvertDisplay, c.mode == OruMode::kProfiling ? 1 : 0);
        // The task must get the value as corrected by the window, not the 0 written above;
        // otherwise picture and task would disagree about the mirroring in profiling.
        EXPECT_EQ(task.m_inverted, w.InvertDisplay);
    }
}

TEST(TskWnd, GainSliderBindsTheValueOfThePingsGainMode)
{
    struct Case {
        int gainMode;
        bool bfGain;
        double max;
    };
    // Mode 1 binds the slider to bfGain with a top of 96; modes 0 and 2 bind it to PercentGain
    // with a top of 100. The mode is set before SetupCtrls, so the slider is made for it.
    const Case cases[] = {{0, false, 100.0}, {1, true, 96.0}, {2, false, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gainMode);
        ViewTask task;
        task.m_ping.GainMode = uint16_t(c.gainMode);
        CTskWnd w;
        w.ParseOptions(", Task = Lumaro");
        w.SetupCtrls();
        ASSERT_NE(w.m_gainCtrl, nullptr);
        // Casting one arm to void* gives the conditional a common type whatever the types of the
        // two fields are, and m_pVal is compared by address.
        EXPECT_EQ(w.m_gainCtrl->m_pVal, c.bfGain ? static_cast<void*>(&task.m_ping.bfGain) : &task.m_ping.PercentGain);
        EXPECT_DOUBLE_EQ(w.m_gainCtrl->Max(), c.max);
        // The task refreshes the controls on this list when its values change, so a slider missing
        // from it would go on showing an old gain.
        EXPECT_NE(task.m_scrnCtrls.Find(w.m_gainCtrl), nullptr);
    }
}

TEST(TskWnd, RangeKeysStepFinerBelowFiveAndFifteenMetresDependingOnTheDirection)
{
    struct Case {
        float range;
        uint32_t key; // 'D' up, 'C' down
        float after;
    };
    // The step is 0.5 below 5 m, 1 from 5 to 15 m and 5 above. On a boundary the direction
    // decides: from 5 the range goes up by 1 to 6 but down by 0.5 to 4.5, and from 15 it goes up
    // by 5 to 20 but down by 1 to 14. Each step down therefore undoes the step up that led there.
    const Case cases[] = {{4.0f, 'D', 4.5f},   {5.0f, 'D', 6.0f},   {5.0f, 'C', 4.5f},   {14.0f, 'D', 15.0f},
                          {15.0f, 'D', 20.0f}, {15.0f, 'C', 14.0f}, {20.0f, 'C', 15.0f}, {4.5f, 'C', 4.0f}};
    ViewTask task;
    View w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // One window serves every row and the range is written straight into the ping, so the step has
    // to be worked out from the range at the time of the key press, not remembered from the
    // previous one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range) + " " + char(c.key));
        task.m_ping.EndRngM = c.range;
        const int before = task.rangeChanges;
        w.Key(c.key);
        EXPECT_FLOAT_EQ(task.m_ping.EndRngM, c.after);
        EXPECT_EQ(task.rangeChanges, before + 1);
    }
    // Handheld: coarse gain steps, and the range step chosen for the range at hand.
    ViewTask hand("Hand");
    // Set before the panel is made, because the step is checked without a key press: 20 m lies in
    // the coarse band, hence the 5 below.
    hand.m_ping.EndRngM = 20.0f;
    CTskWnd h;
    h.ParseOptions(", Task = Hand, Handheld = Yes");
    h.SetupCtrls();
    EXPECT_DOUBLE_EQ(h.m_gainCtrl->m_step, 5.0);
    EXPECT_DOUBLE_EQ(h.m_rangeCtrl->m_step, 5.0);
}

TEST(TskWnd, RangeStepAndValueFollowTheUnitSystem)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // The unit system is shared by the whole process. The checks in the loop are EXPECTs, which do
    // not leave the test, so the line that restores it is reached even after a failure.
    const int saved = EUnits::system;
    for (int system : {1, 0}) {
        EUnits::system = system;
        w.OnInfoMsg(ORUMSG_UNITS, &EUnits::system);
        // One foot is 0.3048 m: the step is kept in metres in both systems, and only its size
        // follows the units.
        EXPECT_NEAR(w.m_rangeCtrl->m_step, system == 1 ? 0.3048 : 0.5, 1e-5);
        // The value box says the range in the same unit.
        task.m_ping.EndRngM = 12.0f;
        // 12 m is 39.37 ft, and the 0.37 ft left over is 4.4 in, shown as 4in. The ping's range
        // itself stays in metres.
        EXPECT_EQ(w.m_rangeCtrl->GetText(1), system == 1 ? "39ft 4in" : "12.0m");
    }
    EUnits::system = saved;
}

TEST(TskWnd, SettingsKeepTheirKeyOrderAndComeBackAnnouncingTheDataFolders)
{
    Folders folders;
    Oru::dataDir = "/srv/sonar/data/";
    Oru::dataDir2 = "/srv/copy/";
    CTskWnd out;
    // The values are picked to differ from what a new window holds, so that a key lost on the way
    // shows after loading.
    out.DrawGates = 1;
    out.DrawGrid = 0;
    out.DrawData = 0;
    out.InvertDisplay = 1;
    out.RotateDisplay = 1;
    out.RotateDsp90 = 1;
    out.Zoom = 3;
    // The 1 makes this a set to write to, so Settings stores the window; the set made with 0
    // further down is read from instead.
    CESet set(1);
    CESetObj* obj = set.AddCol("Windows")->AddObj("View", "CTskWnd");
    out.Settings(*obj);
    const std::vector<std::string> order = {"DrawGates",     "DrawGrid",      "DrawData",    "LogTo0", "LogTo1",
                                            "InvertDisplay", "RotateDisplay", "RotateDsp90", "Zoom"};
    const std::vector<std::string> keys = Keys(*obj);
    auto at = std::find(keys.begin(), keys.end(), "DrawGates");
    // If the first key is missing, at equals end and the distance is 0, so the test stops here
    // instead of reading past the keys. Other keys may stand before or after the checked run of
    // nine.
    ASSERT_GE(keys.end() - at, long(order.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + long(order.size())), order);

    // The folders are changed after storing, so the later checks pass only if loading brings the
    // stored ones back.
    Oru::dataDir = "/elsewhere/";
    Oru::dataDir2.clear();
    // Made after the storing and before the loading, so the messages counted are those of the
    // load.
    InfoTap tap;
    CESet in(0);
    CESetObj* back = in.AddCol("Windows")->AddObj("View", "CTskWnd");
    // The items are copied in order into the second set because reading or writing is a property
    // of the set, and the first one was made for writing.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* itm = obj->GetNext(pos);
        back->AddTail(new CESetItm(itm->key, itm->value));
    }
    CTskWnd w;
    w.Settings(*back);
    EXPECT_EQ(w.DrawGates, 1);
    EXPECT_EQ(w.DrawGrid, 0);
    EXPECT_EQ(w.DrawData, 0);
    EXPECT_EQ(w.InvertDisplay, 1);
    EXPECT_EQ(w.RotateDisplay, 1);
    EXPECT_EQ(w.RotateDsp90, 1);
    EXPECT_EQ(w.Zoom, 3);
    EXPECT_EQ(Oru::dataDir, "/srv/sonar/data/");
    EXPECT_EQ(Oru::dataDir2, "/srv/copy/");
    // The image folder is not among the checked keys; it is derived from the data folder by adding
    // "Images/".
    EXPECT_EQ(Oru::imgDir, "/srv/sonar/data/Images/");
    // Exactly one message for each folder is required. Stopping here otherwise also keeps the
    // order check below from comparing a position that was not found. The first folder has to be
    // announced before the second.
    ASSERT_EQ(tap.Count(ORUMSG_DATA_DIR), 1);
    ASSERT_EQ(tap.Count(ORUMSG_DATA_DIR2), 1);
    EXPECT_LT(std::find_if(tap.heard.begin(), tap.heard.end(), [](auto& h) { return h.first == ORUMSG_DATA_DIR; }),
              std::find_if(tap.heard.begin(), tap.heard.end(), [](auto& h) { return h.first == ORUMSG_DATA_DIR2; }));
}

TEST(TskWnd, LoadedDataFoldersAreTakenOnlyAsAbsolutePathsOfThisMachine)
{
    struct Case {
        const char* env; // $LUMARO_DATA, or null
        const char* logTo0;
        const char* logTo1;
        const char* data;
        const char* data2;
        const char* images;
        int consoleLines;
    };
    // A missing end slash is added, and a doubled one is kept in the folder but reduced to one in
    // the image path. An empty second folder clears the old one. A drive-letter or relative path
    // is refused: the folder in force stays and one console line is written for each, so two
    // refused paths give two lines. With the variable set, the stored first folder is passed over
    // without a line, while the second is still taken.
    const Case cases[] = {
        {nullptr, "/mnt/rec", "", "/mnt/rec/", "", "/mnt/rec/Images/", 0},
        {nullptr, "/mnt/rec/", "/mnt/copy", "/mnt/rec/", "/mnt/copy/", "/mnt/rec/Images/", 0},
        {nullptr, "/mnt/rec//", "", "/mnt/rec//", "", "/mnt/rec/Images/", 0},
        {nullptr, "C:\\LumaroData\\", "D:\\Copy\\", "/start/", "/start2/", "/start/Images/", 2},
        {nullptr, "relative/data", "", "/start/", "", "/start/Images/", 1},
        {"/env/data/", "/mnt/rec/", "/mnt/copy/", "/start/", "/mnt/copy/", "/start/Images/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logTo0) + " | " + c.logTo1);
        // Made anew for each row, so a variable set by the row before is taken away again.
        Folders folders;
        if (c.env)
            setenv("LUMARO_DATA", c.env, 1);
        Oru::dataDir = "/start/";
        Oru::dataDir2 = "/start2/";
        int lines = 0;
        {
            // The hook refers to the local counter, so it is put back inside this block, while the
            // counter still exists. Reports of other kinds add 0.
            const Oru::ReportHook prev =
                Oru::SetReportHook([&](const Oru::Report& r) { lines += r.kind == Oru::ReportKind::Console; });
            CTskWnd w;
            Load(w, {{"LogTo0", c.logTo0}, {"LogTo1", c.logTo1}});
            Oru::SetReportHook(prev);
        }
        EXPECT_EQ(Oru::dataDir, c.data);
        EXPECT_EQ(Oru::dataDir2, c.data2);
        EXPECT_EQ(Oru::imgDir, c.images);
        EXPECT_EQ(lines, c.consoleLines);
    }
}

TEST(TskWnd, ProfilingStoresAnUpsideDownPictureAsOne)
{
    Folders folders;
    {
        Mode mode(OruMode::kProfiling);
        CTskWnd w;
        // 4 becomes 1 when loaded in profiling. The same value loaded below, with the mode back to
        // what it was, is kept as 4, so the change belongs to the mode and not to loading in
        // general.
        Load(w, {{"RotateDisplay", "4"}});
        EXPECT_EQ(w.RotateDisplay, 1);
    }
    CTskWnd w;
    Load(w, {{"RotateDisplay", "4"}});
    EXPECT_EQ(w.RotateDisplay, 4);
}

TEST(TskWnd, SyncToThisCopiesTheDisplayOptionsToEveryOtherLiveView)
{
    ViewTask task;
    auto a = std::make_unique<CTskWnd>();
    auto gone = std::make_unique<CTskWnd>();
    auto b = std::make_unique<CTskWnd>();
    // The address is kept only to be looked up in the list; it must not be followed once the view
    // has gone. The third view is made before this one goes, so it cannot be given the same
    // address, and the closing view is taken from between two others.
    CTskWnd* goneAt = gone.get();
    gone.reset();
    // A view that has gone is no longer on the list the next sync walks.
    EXPECT_EQ(CTskWnd::s_syncList.Find(goneAt), nullptr);

    a->DrawGrid = 0;
    a->RotateDisplay = 1;
    a->InvertDisplay = 1;
    a->RotateDsp90 = 1;
    a->m_zoomCheck = 1;
    a->m_zoomOn = 1;
    a->m_azOn = 1;
    a->m_zoomMag = 12.5;
    a->m_azMag = 3.0;
    // The two sides are set opposite to each other, so a copy that mixed them up would show.
    a->m_zoomLeft = false;
    a->m_azLeft = true;
    a->m_mouseRng = 9.0;
    a->SyncToThis();
    EXPECT_EQ(b->DrawGrid, 0);
    EXPECT_EQ(b->RotateDisplay, 1);
    EXPECT_EQ(b->InvertDisplay, 1);
    EXPECT_EQ(b->RotateDsp90, 1);
    EXPECT_EQ(b->m_zoomCheck, 1);
    EXPECT_EQ(b->m_zoomOn, 1);
    EXPECT_EQ(b->m_azOn, 1);
    EXPECT_DOUBLE_EQ(b->m_zoomMag, 12.5);
    EXPECT_DOUBLE_EQ(b->m_azMag, 3.0);
    EXPECT_FALSE(b->m_zoomLeft);
    EXPECT_TRUE(b->m_azLeft);
    // Only the display options travel.
    EXPECT_DOUBLE_EQ(b->m_mouseRng, 0.0);
}

TEST(TskWnd, TurningThePictureUpsideDownKeepsTheMarkersOnTheirSpot)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    task.m_mkr1 = CV3(1.0, 4.0, 0.0);
    task.m_mkr2 = CV3(-2.0, 3.0, 0.0);
    w.RotateDisplay = 1;
    w.OnInvertSonarView();
    // Turning upside down changes the sign of y and leaves x: (1, 4) becomes (1, -4) and (-2, 3)
    // becomes (-2, -3).
    EXPECT_DOUBLE_EQ(task.m_mkr1.y, -4.0);
    EXPECT_DOUBLE_EQ(task.m_mkr2.y, -3.0);
    // The difference is first marker minus second and has to be worked out again after the turn: 1
    // - (-2) = 3 and -4 - (-3) = -1.
    EXPECT_DOUBLE_EQ(task.m_mkrDiff.x, 3.0);
    EXPECT_DOUBLE_EQ(task.m_mkrDiff.y, -1.0);
    // The task remembers which way up its markers are, which is how a further update can tell that
    // there is nothing left to turn.
    EXPECT_EQ(task.m_inverted2, 1);
    // A second update without a change leaves them.
    w.OnDspUpd();
    EXPECT_DOUBLE_EQ(task.m_mkr1.y, -4.0);
    // A quarter turn swaps the coordinates of the zoom point and both markers.
    w.m_pt1 = CV3(2.0, 5.0, 0.0);
    w.RotateDsp90 = 0;
    // The zoom point (2, 5) becomes (5, -2). The first marker, at (1, -4) since the picture was
    // turned upside down, becomes (4, -1).
    w.OnRotateSonarView();
    EXPECT_DOUBLE_EQ(w.m_pt1.x, 5.0);
    EXPECT_DOUBLE_EQ(w.m_pt1.y, -2.0);
    EXPECT_DOUBLE_EQ(task.m_mkr1.x, 4.0);
    EXPECT_DOUBLE_EQ(task.m_mkr1.y, -1.0);
}

TEST(TskWnd, FlippingWritesTheHandlesToTheSlotsAndResetsEqualOnesToTheFullFan)
{
    ViewTask task;
    task.NPings = 2;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    CTWFan& equal = w.m_fans[0];
    equal.handles = true;
    equal.brgStart = -1.0;
    equal.brgEnd = 1.0;
    // Two handles on the same angle leave no opening, so the flip opens this fan to its full
    // bearings, -1 to 1 radian, and centres it. The slot holds degrees: 1 radian is 57.2958.
    equal.hStart = equal.hEnd = 0.2;
    CTWFan& open = w.m_fans[1];
    open.handles = true;
    // The start handle lies above the end handle here. The slot still gets the lower angle as its
    // start: -0.25 radian is -14.3239 degrees and 0.5 radian is 28.6479 degrees.
    open.hStart = 0.5;
    open.hEnd = -0.25;
    w.OnFlipSonarView();
    EXPECT_DOUBLE_EQ(equal.hCentre, 0.0);
    EXPECT_NEAR(task.m_pings[0].bfStartAng, -57.2958, 1e-3);
    EXPECT_NEAR(task.m_pings[0].bfEndAng, 57.2958, 1e-3);
    EXPECT_NEAR(task.m_pings[1].bfStartAng, -14.3239, 1e-3);
    EXPECT_NEAR(task.m_pings[1].bfEndAng, 28.6479, 1e-3);
}

// ---- messages, poll and keys ----

TEST(TskWnd, OutOfWaterCountsDownToHibernationUntilTheSonarGoesOnline)
{
    ViewTask task;
    task.warning = CTskWnd::WARN_OUT_OF_WATER;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    // The window must be online first, because an offline window does not take up the task's
    // warning and no count would begin.
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    const double t0 = 5000.0;
    // The first poll that finds the warning fixes the start of the count, so the full 20 minutes,
    // 1200 seconds, remain at that moment.
    w.OnPoll(t0);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_OUT_OF_WATER);
    EXPECT_EQ(w.WarningText(CTskWnd::WARN_HIBERNATE_SOON), "Hibernating in 20:00");
    // After 1199 of 1200 seconds one is left, which gives 00:01 below. The warning itself still
    // says out of water; the countdown text is asked for separately.
    w.OnPoll(t0 + 1199);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_OUT_OF_WATER);
    EXPECT_EQ(w.WarningText(w.m_warning), "Out of water");
    EXPECT_EQ(w.WarningText(CTskWnd::WARN_HIBERNATE_SOON), "Hibernating in 00:01");
    // The field stays 1 through the countdown and drops to 0 only when hibernation begins, which
    // the second group of checks sees after 1201 seconds.
    EXPECT_EQ(task.m_ping.DisableOOW, 1);
    w.OnPoll(t0 + 1201);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_HIBERNATING);
    EXPECT_EQ(w.WarningText(w.m_warning), "Hibernating: toggle Offline/Online to awaken");
    EXPECT_EQ(task.m_ping.DisableOOW, 0);

    // Going online wakes the sonar and starts the count again.
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(task.m_ping.DisableOOW, 1);
    // The count starts at the first poll after the message, not at t0; measured from t0, 1300
    // seconds would already mean hibernation.
    w.OnPoll(t0 + 1300);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_OUT_OF_WATER);
    EXPECT_EQ(w.WarningText(CTskWnd::WARN_HIBERNATE_SOON), "Hibernating in 20:00");
    // Back in the water the count ends; offline, no warning is asked for at all.
    task.warning = CTskWnd::WARN_NONE;
    w.OnPoll(t0 + 1301);
    // Zero stands for no count running, so the next time out of water begins with the full time.
    EXPECT_EQ(w.m_oowSince, 0.0);
    task.warning = CTskWnd::WARN_OVER_TEMP;
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    w.OnPoll(t0 + 1302);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_NONE);
    // A value that has no text of its own gives an empty string.
    EXPECT_EQ(w.WarningText(CTskWnd::Warning(5)), "");
}

// A fan whose head is no longer heard (its status record gone, as some seconds after a head stops) is
// shown stale while live, without its last picture and boxes; the fans of heads still heard, and every
// fan in a replay, are not. A head heard again makes its fan live again.
TEST(TskWnd, AFanWhoseHeadIsNoLongerHeardIsShownStaleWhileLive)
{
    // The status records belong to the class and are shared by every task, so they are cleared
    // before the test, before each row and at the end, lest one test's heads be heard in another.
    CTask::ClearLumStatus();
    ViewTask task;
    task.NPings = 2;
    CTgtImg a, b;
    // The id in the slot's current image is what ties a fan to a head's status record.
    a.Ping()->RX1_ID = 5;
    b.Ping()->RX1_ID = 6;
    task.m_pings[0].m_pCurImg = &a;
    task.m_pings[1].m_pCurImg = &b;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    const struct {
        const char* what;
        int online;
        bool heard5, heard6;
        bool stale5, stale6;
    } cases[] = {
        {"live, both heads heard", 1, true, true, false, false},
        {"live, head 6 gone", 1, true, false, false, true},
        {"live, both gone", 1, false, false, true, true},
        {"replaying, both gone", 0, false, false, false, false},
        {"live, head 6 heard again", 1, false, true, true, false},
    };
    double t = 100.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTask::ClearLumStatus();
        // The unnamed lock lives only for this statement. Taking it once is enough to make the
        // head's record, and it is released before the poll needs the records.
        if (c.heard5)
            CLumStatusLock(5, 1);
        if (c.heard6)
            CLumStatusLock(6, 1);
        w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(c.online));
        // Each row polls once, one second after the row before, so a fan must turn stale or live
        // again on the first poll that sees the change. The rows share one window, so what the row
        // before left behind is corrected too.
        w.OnPoll(t += 1.0);
        EXPECT_EQ(w.m_stale[0], c.stale5);
        EXPECT_EQ(w.m_stale[1], c.stale6);
    }
    // The images are locals and are destroyed before the task, so its slots must let go of them
    // first.
    task.m_pings[0].m_pCurImg = task.m_pings[1].m_pCurImg = nullptr;
    CTask::ClearLumStatus();
}

TEST(TskWnd, ScanRatesShowDashesBelowOneTenthAndTurnRedWhenSlowerThanThePingDelayAsks)
{
    ViewTask task;
    task.m_bTidoraMode = 1; // the turbine layout carries the scan-rate indicator outside profiling
    task.m_ping.PingDelay = 100.0f;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    ASSERT_NE(w.m_rateCtrl, nullptr);
    EXPECT_FALSE(Shown(w.m_rateCtrl));
    // Rates come in tenths of a hertz, the image rate first and the target rate second: 55 is
    // shown as 5.5Hz, and 0 as dashes.
    int rates[2] = {0, 55};
    // Offline the rates are not shown at all.
    w.OnInfoMsg(ORUMSG_ACQ_RATE, rates);
    EXPECT_EQ(w.m_rateText[1], "---");
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_TRUE(Shown(w.m_rateCtrl));
    w.OnInfoMsg(ORUMSG_ACQ_RATE, rates);
    EXPECT_EQ(w.m_rateText[0], "---");
    EXPECT_EQ(w.m_rateText[1], "Targets 5.5Hz");
    // An image rate of 0 means nothing has been measured yet, so the text stays grey and does not
    // turn red for being slow.
    EXPECT_EQ(w.m_rateCtrl->m_style.textCol, 0x999999u);

    struct Case {
        int measured;
        uint32_t colour;
        const char* tip;
    };
    // Colours are laid out as 0x00BBGGRR, so 0x0000FF is red. With a ping delay of 100 the rate
    // asked for is 10 Hz, and a little less is accepted: 9.8 Hz is green, 9.7 Hz is red and
    // changes the tip to say what to do. A faster rate is fine, and the last row also shows the
    // tip going back.
    const Case cases[] = {{98, 0x00FF00, "Scan rate"},
                          {97, 0x0000FF, "Increase the inter-ping time for a fixed scan rate"},
                          {120, 0x00FF00, "Scan rate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        int r[2] = {c.measured, 0};
        w.OnInfoMsg(ORUMSG_ACQ_RATE, r);
        EXPECT_EQ(w.m_rateText[0], Oru::Format("Image %1.1lfHz", c.measured / 10.0));
        EXPECT_EQ(w.m_rateCtrl->m_style.textCol, c.colour);
        EXPECT_EQ(w.m_rateCtrl->m_tip, c.tip);
    }
    // Without a ping delay 1 Hz is expected.
    task.m_ping.PingDelay = 0.0f;
    // 0.7 Hz is short of the 1 Hz expected, so the text is red.
    int slow[2] = {7, 0};
    w.OnInfoMsg(ORUMSG_ACQ_RATE, slow);
    EXPECT_EQ(w.m_rateCtrl->m_style.textCol, 0x0000FFu);
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    EXPECT_FALSE(Shown(w.m_rateCtrl));
}

TEST(TskWnd, StatusLineTellsRecordingAndReplayInTheirColours)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // Written by hand so that the line can be checked without a poll and without depending on the
    // disk of the machine.
    w.m_diskText = "52.0% 10.0Gb 3.5 hrs";
    w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    CLogInf log;
    log.m_file = "/data/Logs/run7.ecd";
    log.m_dataRecs = 12;
    log.m_mainStatus = 1;
    w.OnInfoMsg(ORUMSG_LOG_STATUS, &log);
    // The record count is padded to four digits, 12 becoming 0012, and the path is set between
    // dots.
    EXPECT_EQ(w.m_statusText,
              "Logging On: \".../data/Logs/run7.ecd...\"   Rec: 0012   Disk Space: 52.0% 10.0Gb 3.5 hrs");
    EXPECT_EQ(w.m_statusCtrl->m_style.textCol, 0x00FF00u);
    // A recording whose file could not be made is in red until a file opens again.
    log.m_mainStatus = 2;
    w.OnInfoMsg(ORUMSG_LOG_STATUS, &log);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the words.
    EXPECT_EQ(w.m_statusText.rfind("Logging Failed: ", 0), 0u) << w.m_statusText;
    EXPECT_EQ(w.m_statusCtrl->m_style.textCol, 0x0000FFu);
    log.m_mainStatus = 1;
    w.OnInfoMsg(ORUMSG_LOG_STATUS, &log);
    EXPECT_EQ(w.m_statusCtrl->m_style.textCol, 0x00FF00u);
    log.m_mainStatus = 0;
    w.OnInfoMsg(ORUMSG_LOG_STATUS, &log);
    EXPECT_EQ(w.m_statusText, "");
    w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));

    // Replay: the file's name after its last separator, and the time of slot 1's image after 2000.
    struct Case {
        const char* path;
        int play, loaded;
        double imageTime;
        const char* text;
        uint32_t colour;
    };
    // Image times count seconds from the start of 1980: 631152000 is 7305 days, which reaches
    // January 1, 2000, and one more day gives the Sunday in the second row. A time of 0 lies
    // before 2000, so the first row shows the name alone. The last two rows are either not loaded
    // or not playing, and both leave the line empty and grey.
    const Case cases[] = {
        {"C:\\Logs\\run1.ecd", 1, 1, 0.0, "Playing \"run1.ecd\" ", 0x00FF00},
        {"/data/Logs/run2.ecd", 1, 1, 631152000.0 + 86400.0,
         "Playing \"run2.ecd\" Tx Time (UTC): Sunday, January 2, 2000 00:00:00", 0x00FF00},
        {"run3.ecd", 1, 0, 0.0, "", 0x999999},
        {"run4.ecd", 0, 1, 0.0, "", 0x999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CTgtImg img;
        img.m_tgtRec.m_tm = c.imageTime;
        task.m_pings[0].m_pCurImg = &img;
        CPlayInf play;
        play.m_play = c.play;
        play.m_loaded = c.loaded;
        play.m_file = c.path;
        w.OnInfoMsg(ORUMSG_PLAY_STATUS, &play);
        // The image ends with this pass of the loop, so the slot lets go of it once the message
        // has been handled.
        task.m_pings[0].m_pCurImg = nullptr;
        EXPECT_EQ(w.m_statusText, c.text);
        EXPECT_EQ(w.m_statusCtrl->m_style.textCol, c.colour);
    }
    // The last row is loaded but not playing, and the window still counts as showing a replay
    // file.
    EXPECT_TRUE(w.m_replayFile);
}

TEST(TskWnd, DiskChecksWhileRecordingAlarmOnlyForDataFoldersThatAreSet)
{
    Folders folders;
    ViewTask task;
    Oru::dataDir = std::string(testing::TempDir());
    struct Case {
        const char* second;
        int statuses, alarms2;
    };
    // A folder that cannot be examined reads -1 percent, which is low.
    const Case cases[] = {{"", 1, 0}, {"/no/such/folder/h28a/", 2, 1}};
    // Each row has its own window, so its clock and its recording state start afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        Oru::dataDir2 = c.second;
        CTskWnd w;
        w.ParseOptions(", Task = Lumaro");
        ReportTap reports;
        w.OnPoll(100.0); // only takes the time
        w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
        // One and five seconds after the first poll no check is due yet; at eight seconds it is.
        // The later polls are seven seconds apart, and each of them makes a check.
        w.OnPoll(101.0);
        w.OnPoll(105.0);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Status, TaskStatus::kDiskSpace), 0);
        w.OnPoll(108.0);
        // One status comes for each folder that is set, so an empty second folder gives one and a
        // named one gives two.
        EXPECT_EQ(reports.Count(Oru::ReportKind::Status, TaskStatus::kDiskSpace), c.statuses);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kDiskLowSecond), c.alarms2);
        // A disk still low at the next check is no news.
        w.OnPoll(115.0);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Status, TaskStatus::kDiskSpace), 2 * c.statuses);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kDiskLowSecond), c.alarms2);
        // A second folder no longer set takes its line with it.
        Oru::dataDir2.clear();
        w.OnPoll(122.0);
        // The search runs backwards to find the latest report of this alarm. In the first row
        // there is none, so the left side of the comparison below is false without the iterator
        // being followed, and it equals the right side.
        const auto last = std::find_if(reports.reports.rbegin(), reports.reports.rend(), [](const Oru::Report& r) {
            return r.kind == Oru::ReportKind::Alarm && r.code == TaskAlarm::kDiskLowSecond;
        });
        EXPECT_EQ(last != reports.reports.rend() && last->state == AlarmState::kClear, c.alarms2 == 1);
        // Two checks looked at the folders set at first and the third at the first folder alone: 2
        // * 1 + 1 = 3 for the first row and 2 * 2 + 1 = 5 for the second.
        const int statuses = 2 * c.statuses + 1;
        EXPECT_EQ(reports.Count(Oru::ReportKind::Status, TaskStatus::kDiskSpace), statuses);
        // Not recording: no checks.
        w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
        // Far longer than the time between checks has passed, so it is the stopped recording that
        // keeps this poll silent.
        w.OnPoll(200.0);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Status, TaskStatus::kDiskSpace), statuses);
    }
}

// The data folder's low-disk line is one for every view: a view that goes leaves it to those still looking, and
// the last to find room clears it, even once the recording has stopped.
TEST(TskWnd, ALowDiskLineOutlivesTheViewThatRaisedItUntilAViewFindsRoom)
{
    Folders folders;
    ViewTask task;
    const std::string full = "/no/such/folder/h106/"; // reads -1 percent
    const std::string roomy = testing::TempDir();
    Oru::dataDir2.clear();
    ReportTap reports;
    // Gathers the states of this one alarm in the order they came, so raising, clearing and any
    // repeat can be compared as a whole.
    const auto alarms = [&] {
        std::vector<int> states;
        for (const Oru::Report& r : reports.reports)
            if (r.kind == Oru::ReportKind::Alarm && r.code == TaskAlarm::kDiskLow)
                states.push_back(r.state);
        return states;
    };
    // Leaves a view recording with its clock at 100, so that a poll at 107 is due to look at the
    // disk.
    const auto recordingView = [](CTskWnd& w) {
        w.ParseOptions(", Task = Lumaro");
        w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
        w.OnPoll(100.0); // only takes the time
    };
    // Held by pointer so that this view can be closed in the middle of the test while the other
    // goes on.
    auto raiser = std::make_unique<CTskWnd>();
    recordingView(*raiser);
    CTskWnd other;
    recordingView(other);
    Oru::dataDir = full;
    raiser->OnPoll(107.0);
    ASSERT_EQ(alarms(), std::vector<int>{2});
    Oru::dataDir = roomy;
    // This view finds room, but the one that raised the line still counts the disk as low, so no
    // clear may be reported yet.
    other.OnPoll(107.0);
    EXPECT_EQ(alarms(), std::vector<int>{2}) << "cleared while a view still finds the disk low";
    // Closing the view reports nothing by itself; the clear comes from the other view's next
    // check, which finds room with nobody left to object.
    raiser.reset();
    other.OnPoll(114.0);
    EXPECT_EQ(alarms(), (std::vector<int>{2, AlarmState::kClear}));

    // Raised again, then the recording stops: the view goes on looking until it finds room.
    Oru::dataDir = full;
    other.OnPoll(121.0);
    other.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    // Recording is off, yet the view still looks because its last check found the disk low. It is
    // still low, so no new alarm comes, and the room found at 135 gives the final clear.
    other.OnPoll(128.0);
    Oru::dataDir = roomy;
    other.OnPoll(135.0);
    EXPECT_EQ(alarms(), (std::vector<int>{2, AlarmState::kClear, 2, AlarmState::kClear}));
    // Reports of every kind are counted here, so a disk status would be noticed as well as an
    // alarm.
    const size_t heard = reports.reports.size();
    other.OnPoll(142.0);
    EXPECT_EQ(reports.reports.size(), heard) << "with room and no recording, nothing to look at";
}

TEST(TskWnd, KeysFreezeRecordAndStepGainWhileFAloneCapturesNothing)
{
    ViewTask task;
    task.m_ping.PercentGain = 40;
    View w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // Made after the panel is set up, so the two messages expected below are those caused by the
    // keys.
    InfoTap tap;
    w.Key('A');
    // One key press moves the gain by 1: 40 goes to 41, and two presses the other way give 39.
    EXPECT_EQ(task.m_ping.PercentGain, 41);
    w.Key('Z');
    w.Key('Z');
    EXPECT_EQ(task.m_ping.PercentGain, 39);
    w.Key(VK_SPACE);
    // This is F7, which starts the recording: the window announces it to every listener and notes
    // it for itself.
    w.Key(VK_F1 + 6);
    w.Key('F');
    // The size is checked first because the next lines index the list. Two entries for three keys
    // also show that the last key sent nothing.
    ASSERT_EQ(tap.heard.size(), 2u);
    EXPECT_EQ(tap.heard[0], std::make_pair(ORUMSG_FREEZE, 1));
    EXPECT_EQ(tap.heard[1], std::make_pair(ORUMSG_LOG, 1));
    EXPECT_EQ(w.m_recording, 1);
    EXPECT_EQ(tap.Count(ORUMSG_CAPTURE), 0);
}

TEST(TskWnd, ApertureKeysWidenAndNarrowEveryFreeSlotWithHandles)
{
    ViewTask task;
    task.NPings = 3;
    View w;
    w.ParseOptions(", Task = Lumaro");
    const double deg = M_PI / 180.0;
    // The fans hold radians and the slots degrees. The handles stand at 30 degrees either side,
    // well inside the 60 of the fan, so that there is room to widen.
    for (CTWFan& f : w.m_fans) {
        f.brgStart = -60 * deg;
        f.brgEnd = 60 * deg;
        f.hStart = -30 * deg;
        f.hEnd = 30 * deg;
        f.hCentre = 0;
        f.handles = true;
    }
    w.m_fans[1].grabEnd = true; // held by the pointer
    w.m_fans[2].handles = false;
    w.Key('G');
    // One press moves each handle outwards by a degree, from 30 to 31.
    EXPECT_NEAR(task.m_pings[0].bfStartAng, -31.0, 1e-4);
    EXPECT_NEAR(task.m_pings[0].bfEndAng, 31.0, 1e-4);
    // Had the key reached these two slots they would read 31; a fan held by the pointer and a fan
    // without handles are both passed over.
    EXPECT_FLOAT_EQ(task.m_pings[1].bfEndAng, 60.0f);
    EXPECT_FLOAT_EQ(task.m_pings[2].bfEndAng, 60.0f);
    w.Key('B');
    w.Key('B');
    // Two presses inwards take each side from 31 to 29.
    EXPECT_NEAR(task.m_pings[0].bfStartAng, -29.0, 1e-4);
    EXPECT_NEAR(task.m_pings[0].bfEndAng, 29.0, 1e-4);
}

TEST(TskWnd, PlayerStoppingSwitchesEveryZoomOffAndSonarsChangingDropsTheImages)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // Everything is switched on so that one message can be seen to leave it alone, state 2, and
    // another to clear it, state 0.
    w.m_zoomCheck = w.m_zoomOn = w.m_azOn = 1;
    w.OnInfoMsg(ORUMSG_PLAYER_STATE, COruWnd::IntPayload(2));
    EXPECT_EQ(w.m_zoomOn, 1);
    EXPECT_TRUE(w.m_zoomCtrl->m_flags & ECF_ENABLED);
    w.OnInfoMsg(ORUMSG_PLAYER_STATE, COruWnd::IntPayload(0));
    EXPECT_EQ(w.m_zoomCheck + w.m_zoomOn + w.m_azOn, 0);
    EXPECT_FALSE(w.m_zoomCtrl->m_flags & ECF_ENABLED);

    // Made with new and not deleted here, because dropping the image is left to the message
    // handler; a local would not do for this.
    task.m_pings[0].m_pCurImg = new CTgtImg;
    w.m_transparency = 0.5f;
    w.OnInfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
    EXPECT_EQ(task.m_pings[0].m_pCurImg, nullptr);
    // A negative value replaces the 0.5 set above, so the transparency of the old sonars is not
    // carried over to the new ones.
    EXPECT_LT(w.m_transparency, 0.0f);
    // Two slots: the quarter turn is not offered and is switched off.
    task.NPings = 2;
    w.RotateDsp90 = 1;
    w.UpdateDisplayControls();
    // The control stays on the panel but is disabled, and the option is put back to 0; otherwise
    // the picture would stay turned with no way to turn it back.
    EXPECT_EQ(w.RotateDsp90, 0);
    EXPECT_FALSE(w.m_rotateCtrl->m_flags & ECF_ENABLED);
}

TEST(TskWnd, MarkerBlockFollowsTheTasksDistanceMarker)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    // On comes first, because the block starts hidden and hiding it proves something only after it
    // was shown.
    for (int on : {1, 0}) {
        task.m_distMkrs = on;
        // The message carries nothing: the window reads the state from the task, so the task's
        // field must be set before the message goes out.
        w.OnInfoMsg(ORUMSG_MARKERS, nullptr);
        for (CECtrl* m : w.m_markerCtrls) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(Shown(m), on == 1);
            // The markers stay on the task's list while hidden, so showing them again needs no new
            // entry.
            EXPECT_NE(task.m_scrnCtrls.Find(m), nullptr);
        }
    }
}

TEST(TskWnd, CaptureModeHearsOnlyTheOnlineMessage)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.m_passive = 1;
    w.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    w.OnInfoMsg(ORUMSG_VIEW_CHANGED, nullptr);
    std::vector<double> v = {1.0, 2.0};
    w.OnInfoMsg(ORUMSG_TSKWND_VEC1, &v);
    EXPECT_EQ(w.m_recording, 0);
    EXPECT_TRUE(w.m_vec1.empty());
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(w.m_online, 1);
    w.m_passive = 0;
    // The same message is taken once the capture mode is off, which shows that it was the mode,
    // and not the payload, that held it back before.
    w.OnInfoMsg(ORUMSG_TSKWND_VEC1, &v);
    EXPECT_EQ(w.m_vec1, v);
}

TEST(TskWnd, SonarModelFromAnotherThreadChangesTheGainAssistCheckOnlyOnTheMainThread)
{
    ViewTask task;
    CTskWnd w;
    w.ParseOptions(", Task = Lumaro");
    w.SetupCtrls();
    ASSERT_TRUE(Shown(w.m_gainAssistCtrl));
    task.models = 2; // second-generation heads only: they always assist their gain
    std::thread loader([] { COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr); });
    // After the join the message has been sent, so the check that the control is still shown sees
    // work waiting for the main thread, not a thread that has yet to start. Pump then runs that
    // work.
    loader.join();
    EXPECT_TRUE(Shown(w.m_gainAssistCtrl));
    TestGui::Pump();
    EXPECT_FALSE(Shown(w.m_gainAssistCtrl));

    // A view that has gone before the posted work runs is left alone.
    auto gone = std::make_unique<CTskWnd>();
    std::thread late([] { COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr); });
    late.join();
    // The view goes after the message was sent and before the queue is run, so the posted work has
    // to notice that its window no longer exists. There is nothing to compare afterwards; the test
    // is that Pump gets through.
    gone.reset();
    TestGui::Pump();
}

// The product opens up to three views on one task, each listing its gain, range, proximity and marker
// controls with the task. A view that closes takes its controls off the task's list, whichever closes
// first, and the task goes on refreshing the other views' controls.
TEST(TskWnd, AClosingViewLeavesTheTaskWithTheOtherViewsControls)
{
    // These are the controls a view lists with the task; a control added to that list belongs here
    // too.
    const auto controlsOf = [](const CTskWnd& w) {
        std::vector<const CECtrl*> out = {w.m_gainCtrl, w.m_rangeCtrl, w.m_proximityCtrl};
        out.insert(out.end(), std::begin(w.m_markerCtrls), std::end(w.m_markerCtrls));
        return out;
    };
    // Three views are opened and two closed in turn, so the orders take the first, the middle and
    // the last one off first.
    const std::vector<std::vector<int>> closingOrders = {{0, 1}, {1, 2}, {2, 0}, {1, 0}};
    for (const std::vector<int>& order : closingOrders) {
        SCOPED_TRACE(testing::Message() << "closing " << order[0] << " then " << order[1]);
        // Declared before the views, so it outlives them: a closing view still needs the task's
        // list to take its controls off.
        ViewTask task;
        std::unique_ptr<CTskWnd> views[3];
        // The addresses are kept after their view has closed, to be looked up in the list and not
        // to be followed.
        std::vector<const CECtrl*> controls[3];
        for (int v = 0; v < 3; ++v) {
            views[v] = std::make_unique<CTskWnd>();
            views[v]->ParseOptions(", Task = Lumaro");
            views[v]->SetupCtrls();
            controls[v] = controlsOf(*views[v]);
            for (const CECtrl* c : controls[v])
                ASSERT_NE(c, nullptr);
        }
        for (int closing : order) {
            views[closing].reset();
            for (int v = 0; v < 3; ++v)
                for (const CECtrl* c : controls[v])
                    EXPECT_EQ(task.m_scrnCtrls.Find(c) != nullptr, views[v] != nullptr) << "view " << v;
            // The task's refreshes walk its list: a change of its values, of its palette, and the markers
            // switched on, which each open view shows and has the task refresh.
            task.Update();
            task.CalcPalette();
            task.m_distMkrs = 1;
            for (auto& w : views) {
                if (!w)
                    continue;
                w->OnInfoMsg(ORUMSG_MARKERS, nullptr);
                for (CECtrl* m : w->m_markerCtrls)
                    EXPECT_TRUE(Shown(m));
            }
            // Switched off again so that the next closing starts with the task's markers off, as
            // the first one did.
            task.m_distMkrs = 0;
        }
    }
}
