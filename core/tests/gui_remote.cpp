// Tests of the remote-control mapping: control stepping, slider moves with remainders, pan presses, manager keys and the device lifecycle.
#include "GuiFixture.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"

#include "platform/sys/Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the remote-control classes without hardware by calling their entry points and reading
// back the variables, set selection and messages they change. Host plays the owner window: its
// controls edit locals of the test, Changed counts callbacks, and a place in s_infoRx brings it
// the manager's broadcasts. Presses travel through a CRcSet to the control it wraps, while keys
// enter at CRcMgr and act on its groups and sets. FakeDevice and SlowDevice replace the driver
// hooks, so StartDevice and StopDevice can be tested for thread, order and lifetime.
class Host : public COruWnd {
public:
    Host() { s_infoRx.AddTail(this); }
    ~Host() override { Unlink(); }
    void OnInfoMsg(int id, void* p) override { infos.push_back({id, p}); }
    void Changed() { ++calls; }
    std::vector<std::pair<int, void*>> infos;
    int calls = 0;
};

// A device that only records what the manager asks of it.
class FakeDevice : public CRcMgr {
public:
    void DevOpen() override
    {
        // Written before the atomic increment, so a thread that reads opens as 1 also sees this
        // id. The lifecycle test reads them in that order.
        openThread = std::this_thread::get_id();
        ++opens;
    }
    void DevClose() override { ++closes; }
    void DevPoll(double t, double) override { lastPoll = t; }
    std::thread::id openThread;
    std::atomic<int> opens{0};
    int closes = 0;
    double lastPoll = 0;
};

TEST(Remote, NextAndPrevCtrlWrapAndMoveTheMark)
{
    Host w;
    int a = 0, b = 0, c = 0;
    CECtrl* ca = w.InsCtrl(20, ECT_CHECK, a);
    CECtrl* cb = w.InsCtrl(20, ECT_CHECK, b);
    CECtrl* cc = w.InsCtrl(20, ECT_CHECK, c);
    w.InsCtrl(40, ECT_SLIDER, a); // not a button or check box: not linked
    CRcGrp g("G");
    CRcSet* s = g.AddCtrlsSet("Buttons", &w);
    ASSERT_EQ(s->m_ctrls.size(), 3u);
    EXPECT_EQ(s->GetCtrl(), ca);
    EXPECT_EQ(ca->m_selected, 1);
    // Two steps lead from ca over cb to cc. The third wraps to ca, and one step back from there
    // wraps to cc.
    s->NextCtrl();
    s->NextCtrl();
    EXPECT_EQ(s->GetCtrl(), cc);
    s->NextCtrl();
    EXPECT_EQ(s->GetCtrl(), ca);
    s->PrevCtrl();
    EXPECT_EQ(s->GetCtrl(), cc);
    EXPECT_EQ(cc->m_selected, 1);
    EXPECT_EQ(ca->m_selected, 0);
    EXPECT_EQ(cb->m_selected, 0);
}

TEST(Remote, IntegerSliderMovesWholeStepsAndKeepsTheRest)
{
    Host w;
    int v = 50;
    CESlider sl;
    sl.Init(&v);
    sl.SetRange(0, 100, 0);
    sl.SetCallback(&w, &Host::Changed);
    CRcGrp g("G");
    CRcSet* s = g.AddSliderSet("Gain", &sl);
    // 230 of 10000 track pixels: -2.3 units.
    s->UpdateSlider(0.03451);
    // The integer takes only the whole part, 50 - 2 = 48. The remaining -0.3 stays in m_rest
    // instead of being lost to rounding.
    EXPECT_EQ(v, 48);
    EXPECT_NEAR(s->m_rest, -0.3, 1e-9);
    EXPECT_EQ(w.calls, 1);

    double d = 50;
    CESlider ds;
    ds.Init(&d);
    ds.SetRange(0, 100, 0);
    CRcSet* s2 = g.AddSliderSet("Range", &ds);
    // The same move on a double needs no whole steps: 50 - 2.3 = 47.7.
    s2->UpdateSlider(0.03451);
    EXPECT_NEAR(d, 47.7, 1e-9);
}

TEST(Remote, HeldPanPushPressesOnceAndGridSteps)
{
    Host w;
    int flag = 0;
    CECtrl* chk = w.InsCtrl(20, ECT_CHECK, flag);
    CRcGrp g("G");
    CRcSet* s = g.AddCtrlSet("Check", chk);
    TestGui::AlarmTap tap; // keeps the status line off the consoles
    // Four equal reports are one held push, so the check flips once. If each report counted, four
    // flips would bring flag back to 0.
    for (int i = 0; i < 4; ++i)
        s->OnPan(0, -70, 0, 0);
    EXPECT_EQ(flag, 1);
    // Easing off to -60 ends the push, so the next -70 is a new press and flips flag back to 0.
    s->OnPan(0, -60, 0, 0);
    s->OnPan(0, -70, 0, 0);
    EXPECT_EQ(flag, 0);

    int col = 0, row = 0;
    auto* grid = static_cast<CEGrid*>(w.InsCtrl(60, ECT_GRID, col));
    // One grid control drives two variables: pushes in the first pan argument step col, those in
    // the third step row.
    grid->CfgGrd("I", 3, col, "J", 3, row);
    CRcSet* gs = g.AddCtrlSet("Grid", grid);
    for (int i = 0; i < 3; ++i)
        gs->OnPan(60, 0, 0, 0);
    EXPECT_EQ(col, 1);
    // The all-zero report releases the first push before the other direction is tried.
    gs->OnPan(0, 0, 0, 0);
    gs->OnPan(0, 0, 60, 0);
    EXPECT_EQ(row, 1);
}

TEST(Remote, ManagerKeysBroadcastAndStepGroupsAndSets)
{
    Host w;
    FakeDevice mgr;
    CRcGrp* g1 = mgr.AddGrp("One");
    g1->AddSet("A");
    g1->AddSet("B");
    CRcGrp* g2 = mgr.AddGrp("Two");
    g2->AddSet("C");
    g2->SetCallback(&w, &Host::Changed);
    EXPECT_EQ(mgr.GrpName(), "One");
    EXPECT_EQ(mgr.SetName(), "A");

    mgr.KeyDown(14);
    ASSERT_EQ(w.infos.size(), 1u);
    EXPECT_EQ(w.infos[0].first, ORUMSG_VOL_VIEW);
    EXPECT_EQ(COruWnd::PayloadInt(w.infos[0].second), 1);
    mgr.KeyDown(16);
    EXPECT_EQ(w.infos.size(), 1u);

    mgr.KeyDown(6); // IncSet: every group steps, one broadcast per group and one more
    EXPECT_EQ(mgr.SetName(), "B");
    // One message from key 14, two for the two groups and one more make 4.
    EXPECT_EQ(w.infos.size(), 4u);
    // Group One has two sets, so the second step wraps from B to A.
    mgr.KeyDown(6);
    EXPECT_EQ(mgr.SetName(), "A");
    mgr.KeyDown(5);
    EXPECT_EQ(mgr.GrpName(), "Two");
    // Entering Two runs its callback. One has none, so going back leaves the count at 1 until
    // SetGroup enters Two again.
    EXPECT_EQ(w.calls, 1);
    mgr.KeyDown(5);
    EXPECT_EQ(mgr.GrpName(), "One");
    mgr.SetGroup("Two", 1);
    EXPECT_EQ(mgr.SetName(), "C");
    EXPECT_EQ(w.calls, 2);
}

TEST(Remote, PrintScreenKeyTakesAnImageNumberAndMakesItsFolderOnly)
{
    char tmpl[] = "/tmp/lumaro_prntscrn_XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string saved = Oru::imgDir;
    const int savedInd = Oru::imgInd;
    // The closing slash matters, because the file name is appended directly to imgDir.
    Oru::imgDir = std::string(tmpl) + "/Images/";
    Oru::imgInd = 1;
    FakeDevice mgr;
    mgr.KeyDown(11);
    // The number is used up although no image file appears in the folder.
    EXPECT_EQ(Oru::imgInd, 2);
    EXPECT_TRUE(Sys::IsDir(Oru::imgDir));
    EXPECT_FALSE(Sys::Exists(Oru::imgDir + "PrntScrn_0001.jpg"));
    EXPECT_TRUE(Sys::ListDir(Oru::imgDir).empty());
    Sys::RemoveDir(Oru::imgDir);
    Sys::RemoveDir(tmpl);
    Oru::imgDir = saved;
    Oru::imgInd = savedInd;
}

TEST(Remote, AddCtrlSetWithUnknownLabelAddsNothing)
{
    Host w;
    int a = 0;
    CECtrl* c = w.InsCtrl(20, ECT_CHECK, a);
    c->m_text = "Known";
    CRcGrp g("G");
    EXPECT_EQ(g.AddCtrlSet("X", &w, "Unknown"), nullptr);
    // The failed lookup must not leave an empty set behind in the group.
    EXPECT_EQ(g.Count(), 0);
    CRcSet* s = g.AddCtrlSet("Y", &w, "Known");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetCtrl(), c);
}

// A device whose open takes 2 s and then fills members of its own, as a real driver would.
class SlowDevice : public CRcMgr {
public:
    explicit SlowDevice(std::atomic<int>& closes) : m_closes(closes) {}
    // StopDevice has to run here, while port and keys still exist and virtual calls still reach
    // this class. By the time the base destructor runs, both are gone.
    ~SlowDevice() override { StopDevice(); }
    void DevOpen() override
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        port = "/dev/rc0";
        keys.assign(64, 1);
    }
    void DevClose() override
    {
        // Counts a close only if it finds what DevOpen sets last, so a close that overtakes the
        // open leaves the counter at 0.
        if (port == "/dev/rc0" && keys.size() == 64)
            ++m_closes;
    }
    void DevPoll(double, double) override {}
    std::string port;
    std::vector<int> keys;

private:
    // A reference to the test's counter, which can still be read after the device is deleted.
    std::atomic<int>& m_closes;
};

TEST(Remote, ManagerDestroyedWhileItsDeviceOpensWaitsForTheOpen)
{
    // Destroyed at once: the derived destructor's StopDevice waits for the worker, so the open
    // never writes into freed members (AddressSanitizer would report it) and the device is closed.
    std::atomic<int> closes{0};
    auto* mgr = new SlowDevice(closes);
    mgr->StartDevice();
    delete mgr;
    EXPECT_EQ(closes, 1);
}

TEST(Remote, DeviceOpensOnItsWorkerAndClosesAfterOpen)
{
    TestGui::AlarmTap tap;
    FakeDevice mgr;
    mgr.StartDevice();
    // No wait is needed after StartDevice: a stop this early still yields one complete open and
    // one close.
    mgr.StopDevice();
    EXPECT_EQ(mgr.opens, 1);
    EXPECT_NE(mgr.openThread, std::this_thread::get_id());
    EXPECT_EQ(mgr.closes, 1);
    mgr.PollDevice(12.5, 0.1);
    EXPECT_EQ(mgr.lastPoll, 12.5);
}

} // namespace
