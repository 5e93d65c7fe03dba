// The UDP controller's window offscreen: its rows with and without a sonar task, the task's output switches, and the ping-mode broadcasts of its settings and check box.
#include "comms/udp/UDPController.h"

#include "comms/decoders/TaskOutputs.h"
#include "comms/udp/UDPLink.h"
#include "comms/udp/tests/UdpTap.h"
#include "core/controls/ECheck.h"
#include "core/settings/ESet.h"
#include "task/framework/Task.h"
#include "task/framework/TaskOutbox.h"
#include "task/framework/TskInf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A task that keeps an outbox, as the sonar task does, and tells the windows linked to it as it goes.
class SonarTask : public CTask, public ITaskOutputs {
public:
    explicit SonarTask(const std::string& name) { COruWnd::m_name = name; }
    ~SonarTask() override { Leave(); }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    CTaskOutbox& Outbox() override { return m_outbox; }
    CTaskOutbox m_outbox;
};

// A task that keeps no outbox.
class PlainTask : public CTask {
public:
    explicit PlainTask(const std::string& name) { COruWnd::m_name = name; }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

CECtrl* WithText(const COruWnd& w, const std::string& text)
{
    for (CECtrl* c : w.ctrls)
        if (c->m_text == text)
            return c;
    return nullptr;
}

CECtrl* BoundTo(const COruWnd& w, const void* var)
{
    for (CECtrl* c : w.ctrls)
        if (c->m_pVal == var)
            return c;
    return nullptr;
}

std::vector<int> PingModes(const UdpTest::PingTap& tap)
{
    std::vector<int> out;
    for (const UdpTest::Ping& p : tap.Of(ORUMSG_PING_ON_DEMAND))
        out.push_back(p.value);
    return out;
}

TEST(UdpWindow, RowsAndTheTaskSwitches)
{
    SonarTask task("Lumaro");
    task.m_outbox.m_bUdpSendTargets = 1;
    task.m_outbox.m_bUdpSendStatus = 1;

    CUDPController plain;
    plain.SetupCtrls();
    CECtrl* enable = WithText(plain, "Enable UDP Comms");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->m_ctlType, ECT_CHECK);
    EXPECT_EQ(enable->m_pVal, &plain.m_enable);
    EXPECT_EQ(enable->m_tip, "Enable/disable sending/receiving of UDP packets");
    for (const void* field :
         {static_cast<const void*>(&plain.Link().m_host), static_cast<const void*>(&plain.Link().m_sourcePort),
          static_cast<const void*>(&plain.Link().m_destPort)}) {
        CECtrl* edit = BoundTo(plain, field);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->m_ctlType, ECT_EDIT);
        // The threads read these under the window's lock: the control writes under it too.
        EXPECT_EQ(edit->m_mutex, &plain.Link().m_cfgMx);
    }
    EXPECT_NE(WithText(plain, "Host"), nullptr);
    EXPECT_NE(WithText(plain, "Source Port"), nullptr);
    EXPECT_NE(WithText(plain, "Destination Port"), nullptr);
    EXPECT_EQ(WithText(plain, "Send Target Data"), nullptr);
    EXPECT_EQ(WithText(plain, "Send Status Messages"), nullptr);

    // A name that finds no task changes nothing.
    plain.SetOption("Task", "Nobody");
    EXPECT_EQ(plain.TaskRecord(), nullptr);
    EXPECT_EQ(task.m_outbox.m_bUdpSendTargets, 1);

    // The task's UDP texts are the controller's from now on; one that waited for nobody is stale and goes.
    task.m_outbox.PostUdp("stale");
    CUDPController withTask;
    withTask.SetOption("Task", "Lumaro");
    EXPECT_EQ(task.m_outbox.m_bUdpSendTargets, 0);
    EXPECT_EQ(task.m_outbox.m_bUdpSendStatus, 0);
    EXPECT_TRUE(task.m_outbox.UdpTexts().empty());
    withTask.SetupCtrls();
    CECtrl* targets = WithText(withTask, "Send Target Data");
    CECtrl* status = WithText(withTask, "Send Status Messages");
    ASSERT_NE(targets, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(targets->m_tip, "Enable/disable sending of target data as UDP packets");
    EXPECT_EQ(status->m_tip, "Enable/disable sending of status updates as UDP packets");
    // The boxes edit the task's switches in place, and sit below the endpoint rows.
    targets->SetVal(1);
    EXPECT_EQ(task.m_outbox.m_bUdpSendTargets, 1);
    EXPECT_EQ(task.m_outbox.m_bUdpSendStatus, 0);
    status->SetVal(1);
    EXPECT_EQ(task.m_outbox.m_bUdpSendStatus, 1);
    EXPECT_GT(targets->m_rect.top, BoundTo(withTask, &withTask.Link().m_destPort)->m_rect.top);
    EXPECT_GT(status->m_rect.top, targets->m_rect.top);
}

TEST(UdpWindow, AControllerGoneLeavesTheTasksOutboxFreeToPost)
{
    SonarTask task("Lumaro");
    {
        CUDPController ctl;
        ctl.SetOption("Task", "Lumaro");
        task.m_outbox.PostUdp("$PQVXTRC,1*57\r\n");
        EXPECT_EQ(task.m_outbox.UdpTexts().size(), 1u) << "disabled: the text waits";
    }
    // The controller's wake event went with it: a post must not reach for it.
    task.m_outbox.PostUdp("$PQVXTRC,1*57\r\n");
    EXPECT_EQ(task.m_outbox.UdpTexts().size(), 2u);
}

// A sonar task that goes first takes its outbox along: the controller lets go of it, and of the switches
// bound to it, before it goes, and has nothing left to send from.
TEST(UdpWindow, ASonarTaskGoneFirstTakesItsOutboxAndSwitchesAlong)
{
    CUDPController ctl;
    {
        SonarTask task("Lumaro");
        ctl.SetOption("Task", "Lumaro");
        ctl.SetupCtrls();
        ASSERT_NE(WithText(ctl, "Send Target Data"), nullptr);
        task.m_outbox.PostUdp("$PQVXTRC,1*57\r\n");
    }
    EXPECT_EQ(ctl.TaskRecord(), nullptr);
    EXPECT_EQ(WithText(ctl, "Send Target Data"), nullptr);
    EXPECT_EQ(WithText(ctl, "Send Status Messages"), nullptr);
    ctl.SendUDPData();
}

// A task that keeps no outbox gives the controller nothing to send and no switches to show; the outbox of
// the task it was linked to before is let go, so that task's switches and texts stay as they are.
TEST(UdpWindow, ATaskWithoutAnOutboxGivesNothingToSendAndNoSwitches)
{
    SonarTask sonar("Lumaro");
    PlainTask plain("Plain");
    CUDPController ctl;
    ctl.SetOption("Task", "Lumaro");
    sonar.m_outbox.m_bUdpSendTargets = 1;
    sonar.m_outbox.PostUdp("$PQVXTRC,1*57\r\n");
    ctl.SetOption("Task", "Plain");
    EXPECT_NE(ctl.TaskRecord(), nullptr);
    ctl.SetupCtrls();
    EXPECT_EQ(WithText(ctl, "Send Target Data"), nullptr);
    EXPECT_EQ(WithText(ctl, "Send Status Messages"), nullptr);
    ctl.SendUDPData();
    EXPECT_EQ(sonar.m_outbox.m_bUdpSendTargets, 1);
    EXPECT_EQ(sonar.m_outbox.UdpTexts().size(), 1u);
    // Linked again, the controller takes the sonar task's outbox afresh: what waited for nobody goes.
    ctl.SetOption("Task", "Lumaro");
    EXPECT_TRUE(sonar.m_outbox.UdpTexts().empty());
}

TEST(UdpWindow, PingModeFollowsTheEnableFlagWhichIsNeverStored)
{
    UdpTest::PingTap tap;
    CUDPController ctl;
    ctl.SetupCtrls();

    // Loaded while disabled: the sequencer is told to ping freely.
    CESet in(0);
    CESetObj* obj = in.AddCol("Wnds")->AddObj("UDP", "CUDPController");
    obj->AddTail(new CESetItm("PingOnDemand", "1"));
    ctl.Settings(*obj);
    EXPECT_EQ(ctl.m_pingOnDemand, 1);
    EXPECT_EQ(PingModes(tap), std::vector<int>({0}));
    ctl.OnBnEnablePingOnDemand(); // disabled: nothing
    EXPECT_EQ(PingModes(tap).size(), 1u);

    // The check box as the user clicks it.
    CECtrl* enable = WithText(ctl, "Enable UDP Comms");
    ASSERT_NE(enable, nullptr);
    enable->SetVal(1);
    enable->Execute();
    EXPECT_TRUE(ctl.IsEnabled());
    ctl.OnBnEnablePingOnDemand();
    enable->SetVal(0);
    enable->Execute();
    EXPECT_FALSE(ctl.IsEnabled());
    EXPECT_EQ(PingModes(tap), std::vector<int>({0, 1, 1, 0}));

    // Stored: the ping mode, not the enable flag nor the endpoint.
    ctl.SetEnable(1);
    CESet out(1);
    CESetObj* stored = out.AddCol("Wnds")->AddObj("UDP", "CUDPController");
    ctl.Settings(*stored);
    std::string value;
    EXPECT_TRUE(stored->GetItm("PingOnDemand", value));
    EXPECT_EQ(value, "1");
    for (const char* key : {"Enable UDP Comms", "Enable", "Host", "Source Port", "Destination Port"})
        EXPECT_FALSE(stored->GetItm(key, value)) << key;
}

} // namespace
