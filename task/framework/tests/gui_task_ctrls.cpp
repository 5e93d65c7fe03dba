// Task control panels on a window of their own: every control on a task field takes the lock its reader holds, sliders moved while GetImg and sharpening run on another thread, screen and remote controls, option lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"
#include "core/display/Pal.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Synth.h"
#include "platform/sys/Sync.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/tests/TaskRig.h"

namespace Synth = Gui::Synth;

namespace {

class PlainTask : public CTask {
public:
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// A page that shows a task's panels; it has a lock of its own, which the task's controls must not use.
class Page : public COruWnd {
public:
    // The constructor body runs after the members are built, so own already exists when its
    // address is handed over.
    Page() { SetMutex(&own); }
    CMutex own;
};

using TaskRig::AllCtrls;
using TaskRig::FindBound;

// Puts the panels on the page in one go. Init comes first because it fills the shared option
// lists, such as artxSweep, that combos show.
void BuildEveryPanel(Page& page, CTask& task)
{
    TaskCtrls::Init();
    TaskCtrls::AddStdCtrls(&page, &task);
    TaskCtrls::AddAreaCtrl(&page, &task);
    TaskCtrls::AddGainCtrl(&page, &task);
    TaskCtrls::AddArtxCtrl(&page, &task);
    TaskCtrls::AddHResCtrl(&page, &task);
    TaskCtrls::AddBeamCtrl(&page, &task);
    TaskCtrls::AddFltCtrls(&page, &task);
    TaskCtrls::AddSweepCtrls(&page, &task);
}

} // namespace

// Compares lock pointers only, no thread is started: a control bound to a field inside m_flt must
// carry the filter's ParamLock, every other bound control the task's main lock, and none the
// page's own.
TEST(TaskCtrlsGui, EveryPanelControlOnATaskFieldTakesTheLockItsReaderHolds)
{
    PlainTask task;
    Page page;
    BuildEveryPanel(page, task);

    std::set<std::string> cats;
    for (CCtrlCat* c : page.m_cats)
        cats.insert(c->name);
    for (const char* name :
         {"Scan Area Options", "Gain Options", "Artx Configuration", "Beamform Configuration",
          "Signal Processing Options", "Post Processing Options", "Image Display Options", "Tx Sweep Options"})
        EXPECT_EQ(cats.count(name), 1u) << name;

    int bound = 0, filter = 0;
    // Start of the filter object as a byte address, so that a control can be assigned to the
    // filter by where its bound field lies.
    const auto* flt = reinterpret_cast<const char*>(&task.m_flt);
    for (CECtrl* c : AllCtrls(page)) {
        // A control without a bound field writes no task data, so its lock does not matter here.
        if (!c->IsBound())
            continue;
        ++bound;
        const auto* at = static_cast<const char*>(c->m_pVal);
        // Half-open range: an address exactly sizeof(CTgtImgFlt) past the start already belongs to
        // whatever follows the filter.
        const bool ofFilter = at >= flt && at < flt + sizeof(CTgtImgFlt);
        filter += ofFilter;
        EXPECT_EQ(c->m_mutex, ofFilter ? task.m_flt.ParamLock() : &task.m_mainLock)
            << "control \"" << c->m_text << "\" of type " << c->m_ctlType;
    }
    // A lower limit, so the loop above cannot pass merely because few controls were found.
    EXPECT_GT(bound, 40);
    EXPECT_EQ(filter, 8) << "active, threads, filter, low target, pre-root, threshold, offset, scale";
    // Controls the task builds on its own window get the same lock through the window.
    PlainTask own;
    TaskCtrls::AddStdCtrls(&own, &own);
    for (CECtrl* c : own.ctrls) {
        if (c->IsBound()) {
            EXPECT_EQ(c->m_mutex, &own.m_mainLock);
        }
    }
}

// Covers two kinds of combo: one stores the index of the chosen entry, the other stores a number
// that belongs to the entry.
TEST(TaskCtrlsGui, OptionListsAndValueCombosWriteWhatTheyShow)
{
    PlainTask task;
    Page page;
    BuildEveryPanel(page, task);
    TaskCtrls::Init(); // a second call refills rather than doubles
    EXPECT_EQ(TaskCtrls::artxSweep,
              (std::list<std::string>{"Fixed at Zero", "Manual", "Min to Max", "Max to Min", "Alternate Dir"}));
    EXPECT_EQ(TaskCtrls::artxCrtn, (std::list<std::string>{"No Correction", "Manual", "To Vertical", "To Horizontal"}));

    auto* sweep = FindBound<CECombo>(page, &task.TxSweep, ECT_COMBO);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->GetCount(), 5);
    // The index itself is stored: entry 3, "Max to Min", gives TxSweep 3.
    sweep->Choose(3);
    EXPECT_EQ(task.TxSweep, 3);

    struct Pick {
        double* field;
        int entry;
        double value;
    };
    // Here the field gets the entry's value and not its index: entry 4 of the PstVal combo writes
    // 0.98.
    for (const Pick& p : {Pick{&task.PstVal, 4, 0.98}, Pick{&task.PstVal, 6, 0.995}, Pick{&task.AccVal, 0, 0.8},
                          Pick{&task.AccVal, 6, 0.01}}) {
        auto* combo = FindBound<CECombo>(page, p.field, ECT_COMBO);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCount(), 7);
        combo->Choose(p.entry);
        EXPECT_DOUBLE_EQ(*p.field, p.value) << "entry " << p.entry;
    }

    // A change that runs the handlers clamps the transmit elements and keeps the end past the start.
    auto* start = FindBound<CESlider>(page, &task.m_ping.TxStart, ECT_SLIDER);
    ASSERT_NE(start, nullptr);
    // Together with a start of 120 this length would run far beyond the elements, so the handler
    // has to shorten it. With 128 elements, for example, the start stays 120 and the length
    // becomes 128 - 120 = 8.
    task.m_ping.TxLen = 127;
    start->SetVal(120);
    // SetVal alone is not enough for this check; Execute runs the change handlers that do the
    // clamping.
    start->Execute();
    const int e = int(task.m_ping.GetTx1()->Elements);
    EXPECT_EQ(task.m_ping.TxStart, std::min(120, e));
    EXPECT_EQ(task.m_ping.TxLen, e - task.m_ping.TxStart);
}

// Builds only the sonar post-processing rows, inside a category made for them, and checks the
// field written as well as the text shown.
TEST(TaskCtrlsGui, SonarPostRowsOfferAverageWeightsAndASoftwareGainUnderTheMainMutex)
{
    PlainTask task;
    Page page;
    TaskCtrls::AddSonarPostCtrls(page.GetCat("Post Processing Options", CAT_HEADER, 0, 0), &task);

    auto* mode = FindBound<CECombo>(page, &task.AccImg, ECT_COMBO);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetCount(), 4);
    mode->Choose(3);
    EXPECT_EQ(task.AccImg, 3);
    EXPECT_EQ(mode->GetSel(), "Movement");

    struct Pick {
        double* field;
        int entry;
        double value;
        const char* text;
    };
    // The average label states one minus the stored weight: 0.6 reads as 40% and 0.01 as 99%. The
    // persist label states the stored value itself, 0.995 as 99.5%.
    for (const Pick& p :
         {Pick{&task.AccVal, 1, 0.6, "Partial Average (40%)"}, Pick{&task.AccVal, 6, 0.01, "Extreme Average (99%)"},
          Pick{&task.PstVal, 6, 0.995, "Extreme Persist (99.5%)"}}) {
        auto* combo = FindBound<CECombo>(page, p.field, ECT_COMBO);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCount(), 7);
        combo->Choose(p.entry);
        EXPECT_DOUBLE_EQ(*p.field, p.value) << p.text;
        EXPECT_EQ(combo->GetSel(), p.text);
    }

    auto* gain = FindBound<CESlider>(page, &task.m_ping.bfGain, ECT_SLIDER);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->Min(), 0.0);
    EXPECT_EQ(gain->Max(), 1000.0);
    EXPECT_EQ(gain->m_mutex, &task.m_mainLock);
    // Both switches are 32-bit integers, and a ticked box must store exactly 1 in them.
    for (int32_t* sw : {&task.UsePP, &task.Use16}) {
        auto* check = FindBound<CECheck>(page, sw, ECT_CHECK);
        ASSERT_NE(check, nullptr);
        check->SetVal(1);
        EXPECT_EQ(*sw, 1) << check->m_text;
    }
}

// One thread keeps calling GetImg, which copies the ping block into each image, while this thread
// drags the range slider to its end. Each copied range must be within limits, and the last value
// must reach both the task and the next image.
TEST(TaskCtrlsGui, ASliderDraggedWhileGetImgRunsOnAnotherThreadWritesUnderTheMainMutex)
{
    TaskRig::HeadVehicle head;
    PlainTask task;
    // GetImg(1) needs a slot in use, a vehicle and a head bound to that slot, so all three are set
    // up before the thread starts.
    task.NPings = 1;
    task.SetVehicle(&head.vh);
    TaskRig::BindSlot(task, head, 1);
    task.TxSweep = 3; // GetImg steps the sweep on its thread while the page shows it
    Page page;
    TaskCtrls::Init();
    TaskCtrls::AddStdCtrls(&page, &task);
    TaskCtrls::AddSweepCtrls(&page, &task);
    TestGui::Show(page, 400, 300);
    auto* range = FindBound<CESlider>(page, &task.m_ping.EndRngM, ECT_SLIDER);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range->GetSafeHwnd(), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> images{0};
    std::atomic<int> outOfRange{0};
    std::thread acquisition([&] {
        while (!stop.load()) {
            // GetImg may return null; the loop then simply tries again, and such a try is not
            // counted.
            CTgtImg* img = task.GetImg(1);
            if (!img)
                continue;
            // Read from the image's own copy of the ping block, so the thread needs no lock for
            // it.
            const float r = img->m_tgtRec.m_ping.EndRngM;
            // The drag only moves upwards, so a copied range below 12 or above s_maxRng counts as
            // wrong.
            if (r < 12.0f || r > float(CTask::s_maxRng))
                ++outOfRange;
            // The caller of GetImg has to dispose of the image.
            CTgtImg::DelImg(img);
            ++images;
        }
    });
    // Waits until images are really being made, so that the drag overlaps with GetImg.
    while (images.load() < 10)
        std::this_thread::yield();

    CRect bar;
    range->GetSliderRect(bar);
    bar = CRect(bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1);
    const int y = bar.top + bar.Height() / 2;
    // The press must land on the thumb, so its position is worked out from the current value
    // within the bar, which was narrowed by a pixel on each side.
    const int thumb = range->GetSliderX(range->GetVal(), bar);
    Synth::ButtonDown(range, CPoint(thumb, y));
    for (int x = thumb; x <= bar.right; x += 4) {
        Synth::MouseMove(range, CPoint(x, y));
        TestGui::Pump(1);
    }
    // The 4-pixel steps can stop short of the end: from 50 towards 201 the last one is 198. This
    // move puts the thumb exactly on the end, which the check for the maximum range needs.
    Synth::MouseMove(range, CPoint(bar.right, y));
    Synth::ButtonUp(range, CPoint(bar.right, y));
    // Taken before the stop, so images made after the drag do not count. At least 10 existed
    // before it began, so more than 10 proves that GetImg went on meanwhile.
    const int seenWhileDragging = images.load();
    stop = true;
    // After the join no other thread touches the task, so its fields can be read below without the
    // lock.
    acquisition.join();

    EXPECT_FLOAT_EQ(task.m_ping.EndRngM, float(CTask::s_maxRng));
    EXPECT_GT(seenWhileDragging, 10);
    EXPECT_EQ(outOfRange.load(), 0);
    CTgtImg* last = task.GetImg(1);
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->m_tgtRec.m_ping.EndRngM, float(CTask::s_maxRng));
    CTgtImg::DelImg(last);
    // Unhooks the task from the vehicle while both still exist.
    task.SetVehicle(nullptr);
}

// A holder thread keeps the main lock while the step-up button is clicked. The click must give up
// after a limited wait, raise an alarm and leave the range alone; the same click must work once
// the lock is free.
TEST(TaskCtrlsGui, WhileAnotherThreadHoldsTheMainMutexASliderStepWritesNothing)
{
    PlainTask task;
    Page page;
    TaskCtrls::AddStdCtrls(&page, &task);
    TestGui::Show(page, 400, 200);
    auto* range = FindBound<CESlider>(page, &task.m_ping.EndRngM, ECT_SLIDER);
    ASSERT_NE(range, nullptr);
    CRect client;
    range->GetClientRect(&client);
    const CPoint plus(client.right - 2, client.Height() / 2); // the step-up button
    task.m_ping.EndRngM = 20.0f;
    // Only the control's own write is under test here: its change handler takes the lock without a
    // time limit, as every main-thread handler does against GetImg's short hold.
    range->SetCallback(static_cast<CObject*>(nullptr), static_cast<CEVal::Cb0>(nullptr));

    CEvent held(true, false), done(true, false);
    std::atomic<int> waited{0};
    std::thread holder([&] {
        // As GetImg holds it while it copies the ping block.
        std::lock_guard<CMutex> g(task.m_mainLock);
        // Signalled only after the lock is taken, so the click below cannot slip in before it.
        held.Set();
        const auto t0 = std::chrono::steady_clock::now();
        // The limit keeps the test from hanging: if the click waited for the lock without end, the
        // holder would let go after 10 seconds, and waited would then fail the check against 9000.
        done.Wait(10000);
        waited =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    });
    ASSERT_TRUE(held.Wait(10000));
    {
        TestGui::AlarmTap alarms;
        Synth::Click(range, plus);
        EXPECT_FLOAT_EQ(task.m_ping.EndRngM, 20.0f);
        ASSERT_FALSE(alarms.alarms.empty());
        EXPECT_EQ(alarms.alarms.front().code, 31u) << "the page's own lock would have let it through";
    }
    done.Set();
    // The holder's guard releases the lock as its thread ends, and waited has its final value
    // after the join.
    holder.join();
    // The same click now raises the range by one step, from 20 to 21, which also proves that the
    // first click did hit the button.
    Synth::Click(range, plus);
    EXPECT_FLOAT_EQ(task.m_ping.EndRngM, 21.0f);
    EXPECT_LT(waited.load(), 9000) << "the click gave up after its lock waits, long before the holder let go";
}

TEST(TaskCtrlsGui, ScreenControlsNeedTheWholeAnchoredSetAndFollowTheDepthPalette)
{
    PlainTask task;
    Page page;
    CRcGrp grp("Remote");
    // No flag at all, then each pair out of the three: one missing flag is enough for nothing to
    // be added, neither controls nor remote sets.
    for (int partial : {0, 0x4 | 0x100, 0x100 | 0x1000, 0x4 | 0x1000})
        task.AddScrnCtrls(&page, &grp, 0, 0, partial);
    EXPECT_EQ(task.m_scrnCtrls.GetCount(), 0);
    EXPECT_EQ(grp.Count(), 0);

    // The three flags together give four controls, in the order checked below: colour table combo,
    // range slider, gain slider and palette bar.
    task.AddScrnCtrls(&page, &grp, 10, 20, 0x4 | 0x100 | 0x1000);
    ASSERT_EQ(task.m_scrnCtrls.GetCount(), 4);
    std::vector<CECtrl*> scrn;
    for (COruPtr* pos = task.m_scrnCtrls.GetHeadPos(); pos;)
        scrn.push_back(task.m_scrnCtrls.GetNext(pos));
    EXPECT_EQ(scrn[0]->m_ctlType, ECT_COMBO);
    EXPECT_EQ(scrn[1]->m_pVal, &task.m_ping.EndRngM);
    EXPECT_EQ(scrn[1]->m_tip, "Range control for Default");
    EXPECT_EQ(scrn[2]->m_pVal, &task.m_ping.MainGain);
    EXPECT_EQ(scrn[2]->m_tip, "Gain control for Default");
    EXPECT_EQ(scrn[3]->m_ctlType, ECT_PALBAR);
    // The controls start 5 pixels in from the given corner, so 10, 20 becomes 15, 25, and the
    // palette bar sits 90 pixels below the combo, at 115.
    EXPECT_EQ(scrn[0]->m_rect.left, 15);
    EXPECT_EQ(scrn[0]->m_rect.top, 25);
    EXPECT_EQ(scrn[3]->m_rect.top, 25 + 90);
    for (CECtrl* c : scrn)
        EXPECT_EQ(c->m_mutex, &task.m_mainLock);
    // Only the two sliders get a remote set; the combo and the palette bar have none.
    ASSERT_EQ(grp.Count(), 2);
    EXPECT_EQ(grp.m_sets[0]->m_name, "Range");
    EXPECT_EQ(grp.m_sets[0]->m_slider, scrn[1]);
    EXPECT_EQ(grp.m_sets[1]->m_name, "Gain");
    EXPECT_EQ(grp.m_sets[1]->m_slider, scrn[2]);

    auto* bar = static_cast<CPalBar*>(scrn[3]);
    task.ZPal = 1;
    // CalcPalette is the call that points the bar at its new limits; changing ZPal alone is not
    // what the test relies on.
    task.CalcPalette();
    // With ZPal on, the bar refers to the task's depth fields themselves, not to copies, so it
    // shows their current values.
    EXPECT_EQ(bar->m_pStart, &task.Z0);
    EXPECT_EQ(bar->m_pEnd, &task.Z1);
    EXPECT_EQ(bar->m_topDown, 1);
    task.ZPal = 0;
    task.CalcPalette();
    // With ZPal off, the bar runs over a fixed 0 to 100 instead, and the direction flag goes back.
    EXPECT_EQ(*bar->m_pStart, 0.0);
    EXPECT_EQ(*bar->m_pEnd, 100.0);
    EXPECT_EQ(bar->m_topDown, 0);
}

// The sliders are put on the task's own window first, because AddRemoteCtrls looks for them there.
// Each set is then matched by the address of the field its slider changes.
TEST(TaskCtrlsGui, RemoteSetsFindTheTaskWindowsSliders)
{
    PlainTask task;
    TaskCtrls::AddStdCtrls(&task, &task);
    CRcGrp grp("Remote");
    task.AddRemoteCtrls(grp);
    ASSERT_EQ(grp.Count(), 4);
    struct Expect {
        const char* name;
        // An untyped pointer, since only the address is compared and the fields need not share a
        // type.
        const void* field;
    };
    const Expect expected[] = {{"Range", &task.m_ping.EndRngM},
                               {"Gain", &task.m_ping.MainGain},
                               {"TVG", &task.m_ping.SpreadGain},
                               {"Power", &task.m_ping.TxLength}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(grp.m_sets[i]->m_name, expected[i].name);
        ASSERT_NE(grp.m_sets[i]->m_slider, nullptr) << expected[i].name;
        EXPECT_EQ(grp.m_sets[i]->m_slider->m_pVal, expected[i].field) << expected[i].name;
    }
}

// Moves the threshold and thread sliders while another thread sharpens the same image over and
// over. A change that got into the middle of a run could alter the settings or workers that run is
// using.
TEST(TaskCtrlsGui, FilterControlsChangeTheFilterOnlyBetweenSharpeningRuns)
{
    PlainTask task;
    // Set before the second thread exists, so it needs no lock.
    task.m_flt.m_bActive = 1;
    Page page;
    TaskCtrls::AddFltCtrls(&page, &task);
    auto* threshold = FindBound<CESlider>(page, &task.m_flt.m_bias, ECT_SLIDER);
    auto* threads = FindBound<CESlider>(page, &task.m_flt.m_nThreads, ECT_SLIDER);
    ASSERT_NE(threshold, nullptr);
    ASSERT_NE(threads, nullptr);

    CTgtImg* img = TaskRig::MakeImg(0, 1, 1.0);
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::thread acquisition([&] {
        while (!stop.load()) {
            task.Sharpen(img);
            ++runs;
        }
    });
    // A few finished runs show that sharpening is under way before the sliders start to move.
    while (runs.load() < 3)
        std::this_thread::yield();
    // The threshold goes from 0 to 1 in steps of 0.01. At 0, 25, 50, 75 and 100 the thread count
    // is set as well, to 1, 2, 3, 4 and 5, hence the five workers expected at the end.
    for (int i = 0; i <= 100; ++i) {
        threshold->SetVal(i / 100.0);
        threshold->Execute();
        if (i % 25 == 0) {
            threads->SetVal(1 + i / 25);
            threads->Execute();
        }
    }
    stop = true;
    acquisition.join();
    EXPECT_DOUBLE_EQ(task.m_flt.m_bias, 1.0);
    EXPECT_EQ(task.m_flt.GetWorkerCount(), 5);
    // Deleted only after the join, because the thread used this image until then.
    CTgtImg::DelImg(img);
}

TEST(TaskCtrlsGui, AColourTableChosenOnScreenReachesThePaletteAndComesBackRamped)
{
    auto* blue = new CColTbl; // the registry owns it
    blue->name = "Task Test Blue";
    blue->entries.assign(32, CRgb(0, 0, 250));
    CColTbl::s_colTbls.AddTail(blue);

    CPal pal(1);
    // The palette starts out red, so any blue found later must come from the chosen table.
    pal.m_base.entries.assign(32, CRgb(250, 0, 0));
    PlainTask task;
    task.m_pal = &pal;
    // Attaching the task's window lets the palette notify it of a change; the checks on the task's
    // own table depend on that.
    pal.AttachWnd(&task);
    task.AlphaType = 2; // clipped ramp
    Page page;
    // The remote group may be null: the screen controls are still built.
    task.AddScrnCtrls(&page, nullptr, 0, 0, 0x4 | 0x100 | 0x1000);
    auto* tables = static_cast<CECombo*>(task.m_scrnCtrls.GetHead());
    ASSERT_EQ(tables->m_ctlType, ECT_COMBO);
    // Looked up by pointer, because the row depends on which other tables the registry holds.
    const int entry = tables->m_list.SelFromPtr(blue);
    ASSERT_GE(entry, 0);

    // One choice sets off the whole chain: combo to palette, palette to its attached window, and
    // from there into the task's table.
    tables->Choose(entry);
    EXPECT_EQ(pal.m_base.entries[5].b, 250) << "the palette takes the chosen colours";
    EXPECT_EQ(pal.m_base.entries[5].r, 0);
    EXPECT_EQ(task.m_colTbl.source, &pal.m_scrolled) << "and hands them back through its notification";
    EXPECT_EQ(task.m_palValid, 1);
    // The palette has 32 colours but the task's table reaches at least index 255, so blue at 200
    // shows that the colours fill the larger table.
    EXPECT_EQ(task.m_colTbl.entries[200].b, 250);
    // The alpha comes from the task and not from the chosen table: 0 at entry 5 near the low end,
    // 255 at the last entry checked.
    EXPECT_EQ(task.m_colTbl.entries[5].a, 0) << "with the task's ramp";
    EXPECT_EQ(task.m_colTbl.entries[255].a, 255);
}
