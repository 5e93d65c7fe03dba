// The sequencer against the real network library and simulated heads on loopback: status records of several heads, their expiry, pings into the receive buffers, and a start without the network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "core/tests/ConsoleTap.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Sync.h"
#include "platform/sys/UdpSocket.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

// Drives the sequencer through its message handler, poll, trigger and static callbacks, mostly
// with simulated heads sending to it over loopback. What comes of it is read from shared state:
// status records and receive buffers through their lock objects, broadcasts through InfoTap and
// status lines through StatusTap. Network data arrives on another thread, so tests wait for a
// condition with WaitUntil and then take a fresh lock to read the details. The sequencer belongs
// to the fixture and outlives a test's local tasks, so a test that links one clears m_task before
// it ends.
class Kel4SeqNet : public OnlineSeq {
protected:
    // The lock is a temporary that ends with the return, so the answer is a snapshot; a caller
    // that wants the record's fields must lock again and check the result.
    static bool Has(uint16_t id) { return bool(CLumStatusLock(id, 0)); }
};

} // namespace

// The heads fall silent one after the other, which separates the loss of one sonar among several
// from the loss of the last.
TEST_F(Kel4SeqNet, HeadsAreRecordedFromTheirStatusAndDroppedFiveSecondsAfterItStops)
{
    // Both taps are in place before a head exists, so they catch the lines and broadcasts of its
    // first status.
    StatusTap lines;
    InfoTap info;
    Head a(
        5, 2,
        {"--type", "33", "--firmware", "0x1403", "--netmask", "255.255.0.0", "--temp", "32=650", "--temp", "74=700"});
    Head b(6, 3, {"--ip", "127.0.0.9", "--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return Has(5) && Has(6); }));
    {
        CLumStatusLock st(5, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->IpAddress, 0x7F000002u) << "the head's own address, first octet in the top byte";
        EXPECT_EQ(st->SubnetMask, 0xFFFF0000u);
        EXPECT_EQ(st->BfVersion, 0x1403);
        EXPECT_EQ(st->SonarType, 33);
    }
    {
        CLumStatusLock st(6, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->IpAddress, 0x7F000009u);
        // Head 6 was given no mask, so this is the simulator's default, 255.0.0.0.
        EXPECT_EQ(st->SubnetMask, 0xFF000000u);
    }
    // The order of the two records is not assumed. Head 5 has index 0 if its record is first and 1
    // otherwise, and that index picks its status line.
    const int index5 = [] {
        CLumStatusLock first = CLumStatusLock::First();
        return first && first->SonarId == 5 ? 0 : 1;
    }();
    // The receive thread writes a head's lines just after it files the record, so they may trail it.
    EXPECT_TRUE(WaitUntil([&] {
        return lines.Line(Kel4Status::kSonarLine1 + index5).find("ID:  5 Volts:0.0V DT:65.5") != std::string::npos;
    })) << lines.Line(Kel4Status::kSonarLine1 + index5);

    // Head 5 falls silent: it stays for five seconds after its last status, then goes. The last status
    // is read from the record itself, as a busy machine may hold up the command's answer or a status
    // already on its way.
    ASSERT_TRUE(a.Cmd("period 0"));
    // Keeps the last tick seen in the record, because the record is gone by the time the age is
    // checked.
    uint32_t lastHeard = 0;
    ASSERT_TRUE(WaitUntil([] { return !Has(5); }, 30000,
                          [&] {
                              // The tick is read before the poll, which may drop the record. The
                              // lock lasts only to the end of this if statement, so the poll does
                              // not run while the test holds it.
                              if (CLumStatusLock st(5, 0); st)
                                  lastHeard = st->LastStatusTick;
                              seq.OnPoll(0.0);
                          }));
    // Only the lower bound is checked, since a loaded machine may drop the record late but must
    // not drop it early.
    EXPECT_GE(CLumStatus::TickNow() - lastHeard, 5000u);
    EXPECT_TRUE(Has(6));
    // With one sonar left, head 6 has the first pair of lines whatever its index was before, so
    // the second pair is the one marked.
    EXPECT_EQ(lines.Line(Kel4Status::kSonarLine1 + 1), "No longer present");
    EXPECT_EQ(lines.Line(Kel4Status::kSonarLine2 + 1), "No longer present");
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 0) << "a sonar is still there";

    // When the last one goes, the change is broadcast once.
    ASSERT_TRUE(b.Cmd("period 0"));
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 0; }, 30000, [&] { seq.OnPoll(0.0); }));
    // Further polls with no sonar left would expose a broadcast that repeats; the count must still
    // be 1 after them.
    for (int i = 0; i < 5; ++i)
        seq.OnPoll(0.0);
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 1);
    EXPECT_EQ(lines.Line(Kel4Status::kSonarLine1), "No longer present");
}

TEST_F(Kel4SeqNet, PingsOfASimulatedHeadFillItsReceiveBuffer)
{
    StatusTap lines;
    Head head(5, 2, {"--beams", "64", "--lines", "200", "--rate", "20"});
    ASSERT_TRUE(WaitUntil([] { return Has(5); }));
    // Acquisition is switched on and the buffer made before the head starts, because pings that
    // find no buffer are not kept.
    seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    // The acquisition loop makes a sonar's buffer when it first pings it.
    CLumRxBufLock(seq, 5, 1).Release();
    ASSERT_TRUE(head.Cmd("start"));
    // Each try takes the buffer lock and lets it go again, so the receiving side can write between
    // tries.
    ASSERT_TRUE(WaitUntil([&] {
        CLumRxBufLock buf(seq, 5, 0);
        return buf && buf->extendedTails >= 3;
    }));
    ASSERT_TRUE(head.Cmd("stop"));
    {
        CLumRxBufLock buf(seq, 5, 0);
        ASSERT_TRUE(buf);
        EXPECT_GE(buf->heads, 3);
        // The head was told to send 200 lines a ping, so three finished pings bring at least 600.
        EXPECT_GE(buf->lines, 3 * 200);
        // A wait of zero only tests the event, so a missing signal fails here instead of blocking.
        EXPECT_TRUE(buf->pingEvent.Wait(0));
        EXPECT_EQ(buf->rejects.strayTails, 0);
        EXPECT_EQ(buf->endLine, 200);
        // Every line of the slot before the write index arrived whole.
        const int slot = (buf->headWrite.Get() + CLumRxBuffer::kRing - 1) % CLumRxBuffer::kRing;
        // Adding kRing before the modulo keeps the slot from going negative: a write index of 0
        // gives kRing - 1. Lines count from 0, so 199 is the last of the 200.
        EXPECT_EQ(buf->Line(slot, 199).header.line, 199);
        EXPECT_DOUBLE_EQ(buf->quality.GetAvg(), 100.0);
    }
    EXPECT_NE(lines.Line(Kel4Status::kLastPing + 5).find("  5: PING_HEAD    PingID "), std::string::npos);
    {
        CLumStatusLock st(5, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->LinkQuality, 100);
    }

    // Digitised pings arrive as profiles.
    ASSERT_TRUE(head.Cmd("form dmg"));
    ASSERT_TRUE(head.Cmd("beams 256"));
    ASSERT_TRUE(head.Cmd("start"));
    // The buffer is the one the image pings used, so the wait is on the profile index, which shows
    // that digitised pings came in.
    ASSERT_TRUE(WaitUntil([&] {
        CLumRxBufLock buf(seq, 5, 0);
        return buf && buf->profileWrite.Get() >= 2;
    }));
    ASSERT_TRUE(head.Cmd("stop"));
    EXPECT_NE(lines.Line(Kel4Status::kLastProfile + 5).find("  5: LUM_DMG_DATA PingID "), std::string::npos);

    // Stopping acquisition drops what was received; data that comes then reaches no buffer.
    seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    EXPECT_EQ(seq.RxBufCount(), 0);
}

// This stands outside the fixture because the port has to be taken before the sequencer is
// constructed.
TEST(Kel4SeqOffline, ATakenPortLeavesTheProgramOfflineWithItsMessage)
{
    CUdpSocket squatter;
    ASSERT_TRUE(squatter.Open() && squatter.Bind(0, 52900));
    // Starts from online, so that the 0 below can only come from the constructor.
    Oru::oruOnline = 1;
    {
        CKel4Seq seq;
        EXPECT_EQ(Oru::oruOnline, 0);
        ASSERT_NE(Oru::msgBox, nullptr);
        EXPECT_EQ(Oru::msgBox->m_flags, CKel4Seq::kOfflineMsgFlags);
        EXPECT_EQ(Oru::msgBox->m_lines[0], "This Lumaro Sonar Software is running offline");
        // Being offline does not stop the sequencer from registering itself as the current one.
        EXPECT_EQ(CKel4Seq::Current(), &seq);
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    }
    // The inner block has ended, so this checks that the destructor withdrew the registration.
    EXPECT_EQ(CKel4Seq::Current(), nullptr);
    // The flag is global and would otherwise stay at 0 for later tests in the same process.
    Oru::oruOnline = 1;
}

namespace {

// The least a concrete task needs: a name to be found by and empty processing steps, so tests can
// use the base class's slots, lock and settings alone.
class PlainTask : public CTask {
public:
    explicit PlainTask(const char* name) { COruWnd::m_name = name; }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

} // namespace

TEST_F(Kel4SeqNet, ItsWindowListsEveryTaskWithASwitchOfItsOwn)
{
    // The tasks exist before the window is created, so that they are there to be listed, and the
    // list is expected in this order.
    PlainTask alpha("Alpha"), beta("Beta"), gamma("Gamma");
    ASSERT_TRUE(seq.CreateEx(0, nullptr, "Seq", WS_OVERLAPPED, CRect(0, 0, 300, 300), nullptr, 0));
    CCtrlCat* cat = nullptr;
    for (CCtrlCat* c : seq.m_cats)
        if (c->name == "Task List")
            cat = c;
    ASSERT_NE(cat, nullptr);
    std::vector<CECheck*> checks;
    std::vector<std::string> texts;
    for (CECtrl* c : cat->ctrls) {
        // The type is checked before the cast, and sorting the controls into two lists lets
        // switches and labels be compared by position.
        if (c->m_ctlType == ECT_CHECK)
            checks.push_back(static_cast<CECheck*>(c));
        else
            texts.push_back(c->m_text);
    }
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(texts, (std::vector<std::string>{"Enable Alpha", "Enable Beta", "Enable Gamma"}));
    // Each switch is its task's own "Use".
    ASSERT_EQ(beta.m_tskInf->Use.Get(), 1);
    // Toggling the middle switch shows up both a shared setting and a list shifted by one.
    checks[1]->Toggle();
    EXPECT_EQ(beta.m_tskInf->Use.Get(), 0);
    EXPECT_EQ(alpha.m_tskInf->Use.Get(), 1);
    // The window goes while the tasks its switches refer to still exist; the sequencer itself is
    // destroyed after them.
    seq.DestroyWindow();
}

TEST_F(Kel4SeqNet, BroadcastsOpenThePingGateSetTheRatesAndStallTheSonarTask)
{
    InfoTap info;
    StatusTap lines;
    CTskLumaro task;
    task.COruWnd::m_name = "Lumaro";
    task.NPings = 3;
    seq.SetOption("Task", "Lumaro");
    ASSERT_EQ(seq.m_task.load(), &task);
    seq.SetOption("Task", "Nobody");
    EXPECT_EQ(seq.m_task.load(), &task) << "a name that finds nothing leaves the link";
    {
        COruWnd sched;
        sched.m_name = "Ping Scheduler";
        seq.SetOption("Scheduler", "Ping Scheduler");
        EXPECT_EQ(seq.m_scheduler.load(), &sched);
        // The name matches a window that exists, so the null link comes from its type and not from
        // a failed search.
        seq.SetOption("SComm", "Ping Scheduler");
        EXPECT_EQ(seq.m_scomm.load(), nullptr) << "only a serial comms window is taken as one";
        // The scheduler window dies at the end of this block, so the link must not outlast it.
        seq.m_scheduler = nullptr;
    }

    struct Trigger {
        int payload;
        bool linked;
        int released;
    };
    // Payload 0 releases as many pings as the linked task has, here 3, or one if no task is
    // linked; payload 1 releases one. The counts run 3, 1, 1, so a trigger replaces the pending
    // number and does not add to it.
    for (const Trigger& t : {Trigger{0, true, 3}, Trigger{1, true, 1}, Trigger{0, false, 1}}) {
        seq.m_task = t.linked ? &task : nullptr;
        // Closed before each case, so an open gate afterwards is the work of this trigger.
        seq.m_pingGate.Reset();
        seq.OnInfoMsg(ORUMSG_TRIGGER_PING, COruWnd::IntPayload(t.payload));
        EXPECT_EQ(seq.m_pendingTriggers.Get(), t.released) << t.payload << " " << t.linked;
        EXPECT_TRUE(seq.m_pingGate.IsSet());
    }
    seq.m_task = &task;

    // Ping on demand shuts the gate, so that pings wait for a trigger; switching it off opens the
    // gate again.
    seq.OnInfoMsg(ORUMSG_PING_ON_DEMAND, COruWnd::IntPayload(1));
    EXPECT_FALSE(seq.m_pingGate.IsSet());
    EXPECT_EQ(seq.m_pingOnDemand.Get(), 1);
    seq.OnInfoMsg(ORUMSG_PING_ON_DEMAND, COruWnd::IntPayload(0));
    EXPECT_TRUE(seq.m_pingGate.IsSet());
    EXPECT_EQ(seq.m_pingOnDemand.Get(), 0);

    // A new ping rate restarts the image and profile rates, not the zoom rate.
    for (CLockedValue<CStatBuf>* rate : {&seq.m_imgRate, &seq.m_zoomRate, &seq.m_profileRate})
        rate->AddSample(5.0);
    seq.OnInfoMsg(ORUMSG_PING_RATE, COruWnd::IntPayload(250));
    EXPECT_EQ(seq.m_interPingMs.Get(), 250);
    EXPECT_EQ(seq.m_imgRate.With([](CStatBuf& s) { return s.GetCount(); }), 0u);
    EXPECT_EQ(seq.m_profileRate.With([](CStatBuf& s) { return s.GetCount(); }), 0u);
    EXPECT_DOUBLE_EQ(seq.m_zoomRate.With([](CStatBuf& s) { return s.GetAvg(); }), 5.0);

    // The poll publishes rates times ten, rounded, and the ping counter whole (its line shows it
    // modulo 10000).
    seq.m_imgRate.AddSample(4.96);
    // The image rate was emptied above, so its average is 4.96, which times ten is 49.6 and
    // published as 50. Here 1.04 gives 10.4 and is published as 10.
    seq.m_profileRate.AddSample(1.04);
    seq.m_pingCount.Set(12345);
    seq.m_noImage.Set(7);
    seq.m_timeouts.Set(2);
    // A new buffer has received nothing, which is why the receive counts line below is all zeros.
    CLumRxBufLock(seq, 5, 1).Release();
    seq.OnPoll(0.0);
    EXPECT_EQ(info.acqRate[0], 50);
    EXPECT_EQ(info.acqRate[1], 10);
    EXPECT_EQ(info.Value(ORUMSG_ACQ_COUNT1), 12345);
    EXPECT_EQ(info.Value(ORUMSG_ACQ_COUNT2), 7);
    EXPECT_EQ(info.Value(ORUMSG_ACQ_COUNT3), 2);
    EXPECT_EQ(lines.Line(Kel4Status::kAcqRates), "Aq - Img=5.0 Hz DMG=1.0 Hz, Pings(TimedOut) 2345 (7) - Timeout (2)");
    EXPECT_EQ(lines.Line(Kel4Status::kRxCounts), "Head 0, Line 0 (0), Tail 0");

    // A stall ping reaches the linked sonar task as second byte, 0, first byte.
    CSnsStreamStallPing stall;
    stall.stallOn = 1;
    stall.stall = 7;
    seq.OnInfoMsg(ORUMSG_STALL_PING, &stall);
    EXPECT_EQ(seq.m_stall.load(), 7);
    EXPECT_EQ(task.m_stallPing[0].load(), 7);
    EXPECT_EQ(task.m_stallPing[1].load(), 0);
    EXPECT_EQ(task.m_stallPing[2].load(), 1);

    // A head whose acquisition board changed is announced once, at the next trigger.
    const int before = info.Count(ORUMSG_SONAR_HEAD_CHANGED);
    seq.m_headChanged.Set(1);
    seq.OnTrigger(0.0, 0.0);
    // The second trigger must find the flag already used up, or the change would be announced
    // twice.
    seq.OnTrigger(0.0, 0.0);
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), before + 1);
    seq.m_task = nullptr;
}

// A stall ping stalls the sonar task the sequencer is linked to, whatever its name, and no other task.
TEST_F(Kel4SeqNet, AStallPingReachesTheLinkedTaskNotAnotherNamedLumaro)
{
    CTskLumaro linked;
    linked.COruWnd::m_name = "Sonar";
    CTskLumaro named;
    named.COruWnd::m_name = "Lumaro";
    seq.SetOption("Task", "Sonar");
    ASSERT_EQ(seq.m_task.load(), &linked);
    CSnsStreamStallPing stall;
    stall.stallOn = 1;
    stall.stall = 7;
    seq.OnInfoMsg(ORUMSG_STALL_PING, &stall);
    EXPECT_EQ(linked.m_stallPing[0].load(), 7);
    EXPECT_EQ(linked.m_stallPing[2].load(), 1);
    for (const auto& b : named.m_stallPing)
        EXPECT_EQ(b.load(), 0);
    seq.m_task = nullptr;
}

// The library's own notices reach the console while the sequencer runs: here the survey output's port is taken,
// and the library says which it took instead.
TEST_F(Kel4SeqNet, TheLibrarysMessagesReachTheConsole)
{
    CUdpSocket taken;
    // Binding to port 0 lets the system choose a free port, which is then asked for, so the test
    // depends on no fixed number.
    ASSERT_TRUE(taken.Open() && taken.Bind(0, 0));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(taken.GetBoundAddress(address, port));
    TestReport::ConsoleTap console;
    LUM_SetSurveyNetworkMode("127.0.0.1", int(port) + 1, 1, 0);
    const auto said = [&] {
        for (const std::string& line : console.lines)
            if (line.find("LumaroComms: ") != std::string::npos)
                return true;
        return false;
    };
    // Checked at once without waiting, so the notice has to be written before the call above
    // returns.
    EXPECT_TRUE(said()) << "no library message on the console";
    LUM_SetSurveyNetworkMode("", 0, 0, 0);
}

TEST_F(Kel4SeqNet, ClosingBeforeAnyAcquisitionReturnsAtOnce)
{
    const auto t0 = std::chrono::steady_clock::now();
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    // The limit leaves room for a slow machine but still shows up a close that waits for an
    // acquisition loop that never ran.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_EQ(seq.RxBufCount(), 0);
}

TEST_F(Kel4SeqNet, ASelectedHeadIsKeptAwakeWhileAcquiringAndANewOneIsQueuedForIdentification)
{
    CTskLumaro task;
    task.COruWnd::m_name = "Lumaro";
    task.NPings = 1;
    task.SelectedId(1) = 5;
    task.GpiSonarId = 5;
    seq.SetOption("Task", "Lumaro");
    ASSERT_EQ(seq.m_task.load(), &task);
    seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));

    Head selected(5, 2, {"--keep", "all"});
    Head other(6, 3, {"--keep", "all"});
    const auto stayAlives = [](Head& h) {
        int n = 0;
        // The emptiness test comes first, so an empty datagram is never indexed; each match adds
        // 1.
        for (const auto& d : h.Received())
            n += !d.empty() && d[0] == LumRec::kStayAlive;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return stayAlives(selected) >= 3; }));
    EXPECT_EQ(seq.m_pendingSelection.Get(), 1) << "the slot that selects the new sonar waits for the next trigger";
    EXPECT_TRUE(Has(6));
    // By now the selected head has had at least three stay-alives, so a zero here is not just a
    // matter of asking too early.
    EXPECT_EQ(stayAlives(other), 0) << "a sonar no slot selects is left to hibernate";

    // Without acquisition no stay-alive goes.
    seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    // The first pause lets messages already on their way arrive before the baseline is taken; the
    // second gives new ones time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int quiet = stayAlives(selected);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(stayAlives(selected), quiet);

    // The GPI input of the task's GPI sonar, and of another one.
    ASSERT_TRUE(selected.Cmd("send 4c02050000000000"
                             "02"));
    // Both fields are read under the task's refresh lock, since they are written on another thread
    // and must be seen together.
    ASSERT_TRUE(WaitUntil([&] {
        CMutexLock hold(task.RefreshLock);
        return task.GpiState == 2 && task.RefreshPending == 1;
    }));
    // This message carries id 06, which is not the task's GPI sonar, and the state must become 1
    // where sonar 5's message gave 2.
    ASSERT_TRUE(other.Cmd("send 4c02060000000000"
                          "00"));
    ASSERT_TRUE(WaitUntil([&] {
        CMutexLock hold(task.RefreshLock);
        return task.GpiState == 1;
    }));
    seq.m_task = nullptr;
}

TEST_F(Kel4SeqNet, SyncCallbacksAnswerForTheSlotThatSelectsTheSonar)
{
    StatusTap lines;
    PlainTask plain("Plain");
    // The sonar is in slot 1 and not slot 0, so the callback has to search the slots to find it.
    plain.m_pings[1].sonarId[CTskPing::RX1] = 7;
    // The start angle is above the end angle on purpose: the callback must hand them over in
    // ascending order, -30 and then 40.
    plain.m_pings[1].bfStartAng = 40.0f;
    plain.m_pings[1].bfEndAng = -30.0f;
    float start = 0, end = 0;
    EXPECT_EQ(CKel4Seq::SectorAngleSyncCallback(7, &start, &end), 1);
    EXPECT_FLOAT_EQ(start, -30.0f);
    EXPECT_FLOAT_EQ(end, 40.0f);
    EXPECT_EQ(lines.Line(Kel4Status::kSectorSync),
              "Device ID: 7 SectoStartAngle : -30.000000, SectorEndAngle : 40.000000 ");
    EXPECT_EQ(CKel4Seq::SectorAngleSyncCallback(8, &start, &end), 0);

    // Roll comes only from a sonar task whose vehicle has a motion source.
    CTskLumaro task;
    task.SelectedId(2) = 7;
    // A value no answer would give, so the 0 below proves that the callback wrote it.
    float roll = 99.0f;
    EXPECT_EQ(CKel4Seq::RollSyncCallback(1.0, 7, &roll), 0) << "no vehicle";
    CVehicle vehicle;
    CNdMru mru;
    vehicle.crp.mruNode = &mru;
    task.m_vehicle = &vehicle;
    EXPECT_EQ(CKel4Seq::RollSyncCallback(1.0, 7, &roll), 1);
    EXPECT_FLOAT_EQ(roll, 0.0f) << "no motion record at the sonar's time: a level one";
    EXPECT_EQ(lines.Line(Kel4Status::kRollSync), "Device ID: 7 Roll : 0.000000 UTC Time : 0.000000");
    EXPECT_EQ(CKel4Seq::RollSyncCallback(1.0, 8, &roll), 0);
    // The vehicle and the motion node are destroyed before the task, so the pointers to them are
    // cleared first.
    task.m_vehicle = nullptr;
    vehicle.crp.mruNode = nullptr;
}

TEST_F(Kel4SeqNet, SectorSyncNeverAnswersHalfAChangedSector)
{
    // The library asks from its own thread while the main thread moves the sector under the task's lock:
    // the answer is a whole sector, or none when the lock stays taken too long, never one end of each.
    PlainTask plain("Plain");
    CTskPing& slot = plain.m_pings[0];
    slot.sonarId[CTskPing::RX1] = 9;
    slot.bfStartAng = -60.0f;
    slot.bfEndAng = 60.0f;
    struct Case {
        const char* what;
        int holdMs;
    } cases[] = {{"brief change", 0}, {"change outlasting the library's patience", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> asking{false};
        // Values outside both sectors show whether a refused call left the outputs untouched.
        float start = 99.0f, end = 99.0f;
        int answered = -1;
        // Declared outside the locked block, so the join comes after the lock is released and a
        // callback still waiting can finish.
        std::thread library;
        {
            std::lock_guard<CMutex> hold(plain.m_mainLock);
            // From here until the end angle is set the slot reads -20 to 60, the mixed sector that
            // must never be given out.
            slot.bfStartAng = -20.0f;
            library = std::thread([&] {
                asking = true;
                answered = CKel4Seq::SectorAngleSyncCallback(9, &start, &end);
            });
            // Holds the change half done until the other thread is about to ask, so that the
            // question falls inside the locked stretch.
            while (!asking)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
            slot.bfEndAng = 20.0f;
        }
        library.join();
        // The thread has been joined, so its results can be read without a lock.
        if (answered == 1) {
            EXPECT_FLOAT_EQ(start, -20.0f);
            EXPECT_FLOAT_EQ(end, 20.0f);
        } else {
            EXPECT_EQ(answered, 0);
            EXPECT_FLOAT_EQ(start, 99.0f);
            EXPECT_FLOAT_EQ(end, 99.0f);
        }
        // Puts the old sector back, so the next case again starts from -60 to 60.
        slot.bfStartAng = -60.0f;
        slot.bfEndAng = 60.0f;
    }
}

TEST_F(Kel4SeqNet, TheCalibrationFolderIsItsOneSetting)
{
    // The folder is a static member shared by every sequencer, so its value is kept here and
    // restored at the end.
    const std::string before = CKel4Seq::m_calFileName;
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj("Seq", "No Data");
    obj->AddTail(new CESetItm("Filename", "/srv/cal/"));
    seq.Settings(*obj);
    EXPECT_EQ(CKel4Seq::m_calFileName, "/srv/cal/");
    CKel4Seq::m_calFileName = before;
}
