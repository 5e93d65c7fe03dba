// The simple vehicle page on a real vehicle and real tasks: connector choices bind each task's first slot
// to the right array pair, missing nodes raise their alarms, the id check and the model dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Synth.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/view/MgrVhSmpl.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/VhPageRig.h"

namespace {

constexpr const char* kVehicleName = "Simple Rig";

// A vehicle whose "Mount" carries one four-array head (Rx1, Rx2, Tx1, Tx2), and one task on it.
struct Rig {
    explicit Rig(bool withMount = true, bool withXd = true)
    {
        vh.COruWnd::m_name = kVehicleName;
        CNode* parent = &vh.crp;
        if (withMount) {
            mount = new CNode;
            mount->name = "Mount";
            vh.crp.AddChild(mount);
            parent = mount;
        }
        if (withXd) {
            xd = new CNdXd;
            xd->sonarId = 7;
            parent->AddChild(xd);
            xd->SetXdType("240kHz Mini");
        }
        vh.crp.CalcRelMat();
        task.NPings = 1;
        task.SetVehicle(&vh);
    }
    ~Rig()
    {
        page.reset();
        task.SetVehicle(nullptr);
        for (CXdStatus& s : CTask::s_xdStatus)
            s = CXdStatus{};
    }
    void Open()
    {
        page = VhRig::Open<CMgrVhSmpl>("CMgrVhSmpl", kVehicleName, 320, 360);
        ASSERT_TRUE(page);
    }
    CVehicle vh;
    CNode* mount = nullptr;
    CNdXd* xd = nullptr;
    TaskRig::RecTask task;
    std::unique_ptr<CMgrVhSmpl> page;
};

// The connector check bound to flag, as the operator sees it.
CECheck* XdCheck(CMgrVhSmpl& page, const int32_t* flag)
{
    for (CECtrl* c : VhRig::Controls(page))
        if (c->m_pVal == flag && c->m_ctlType == ECT_CHECK)
            return static_cast<CECheck*>(c);
    return nullptr;
}

std::string NodeName(const CNode* n)
{
    return n ? n->name : "(none)";
}

} // namespace

TEST(MgrVhSmpl, ConnectorChoiceBindsTheArrayPairByTaskTypeAndOrientation)
{
    struct Case {
        int choice;   // 0 up, 1 left, 2 down, 3 right
        int taskType; // bit 0 decides which pair faces the way the wiring assumes
        const char* rx;
        const char* tx;
        int swapped;
        double roll;
    };
    const Case cases[] = {
        {0, 0, "Rx1", "Tx2", 0, 0.0},   {1, 0, "Rx2", "Tx1", 1, 90.0},  {2, 0, "Rx1", "Tx2", 0, 180.0},
        {3, 0, "Rx2", "Tx1", 1, -90.0}, {0, 1, "Rx2", "Tx1", 1, 0.0},   {1, 1, "Rx1", "Tx2", 0, 90.0},
        {2, 1, "Rx2", "Tx1", 1, 180.0}, {3, 1, "Rx1", "Tx2", 0, -90.0},
    };
    Rig rig;
    rig.Open();
    CMgrVhSmpl& page = *rig.page;
    int32_t* flags[4] = {&page.XD1, &page.XD2, &page.XD3, &page.XD4};
    for (const Case& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice) + ", task type " + std::to_string(c.taskType));
        rig.task.TskType = c.taskType;
        // Chosen with the mouse: the check's own action runs.
        CECheck* check = XdCheck(page, flags[c.choice]);
        ASSERT_NE(check, nullptr);
        *flags[c.choice] = 0;
        Gui::Synth::Click(check, CPoint(5, 5));
        TestGui::Pump();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*flags[i], i == c.choice ? 1 : 0);
        EXPECT_DOUBLE_EQ(rig.xd->dRoll, c.roll);
        const CTskPing& slot = rig.task.m_pings[0];
        EXPECT_EQ(NodeName(slot.node[CTskPing::RX1]), c.rx);
        EXPECT_EQ(NodeName(slot.node[CTskPing::TX1]), c.tx);
        // The keys carry the choice into the next binding of the slot.
        ASSERT_NE(slot.node[CTskPing::RX1], nullptr);
        EXPECT_EQ(slot.key[CTskPing::RX1], slot.node[CTskPing::RX1]->key);
        EXPECT_EQ(slot.sonarId[CTskPing::RX1], 7);
        EXPECT_EQ(rig.task.m_arraySwap, c.swapped);
    }
}

TEST(MgrVhSmpl, MissingMountOrTransducerRaiseTheirAlarms)
{
    {
        Rig rig(false, true);
        VhRig::ReportTap alarms(Oru::ReportKind::Alarm);
        auto page = VhRig::MakePage<CMgrVhSmpl>("CMgrVhSmpl", std::string("Vehicle=") + kVehicleName);
        ASSERT_TRUE(page);
        ASSERT_EQ(alarms.lines.size(), 1u);
        EXPECT_EQ(alarms.lines[0], "Cannot initiate vehicle configuration - no mount found");
        // Without a mount the transducer is not even looked for.
        EXPECT_EQ(page->m_xd, nullptr);
        EXPECT_EQ(page->m_mount, nullptr);
    }
    {
        Rig rig(true, false);
        VhRig::ReportTap alarms(Oru::ReportKind::Alarm, TaskAlarm::kNoTransducer, false);
        rig.Open();
        ASSERT_EQ(alarms.lines.size(), 1u);
        EXPECT_EQ(alarms.lines[0], "Cannot initiate vehicle configuration - no transducer found");
        EXPECT_EQ(rig.page->m_mount, rig.mount);
        // A connector choice with no head to turn changes no task.
        rig.page->Xd2();
        EXPECT_EQ(rig.task.m_pings[0].node[CTskPing::RX1], nullptr);
        EXPECT_EQ(rig.page->XD2, 1);
    }
}

TEST(MgrVhSmpl, PollWarnsWhenNoConnectedSonarMatchesAndAutoTakesTheFirst)
{
    Rig rig;
    rig.Open();
    CMgrVhSmpl& page = *rig.page;
    page.m_sonarId = 4;
    {
        VhRig::ReportTap alarms(Oru::ReportKind::Alarm, TaskAlarm::kSonarIdMismatch, false);
        page.OnPoll(0.0);
        EXPECT_TRUE(alarms.lines.empty()) << "no sonar reported: nothing to compare";
        CTask::s_xdStatus[1].sonarId = 3;
        CTask::s_xdStatus[3].sonarId = 5;
        page.OnPoll(0.0);
        ASSERT_EQ(alarms.lines.size(), 1u);
        EXPECT_EQ(alarms.lines[0], "2 sonar(s) found but none match id of 4 - Use auto on vehicle tab to select");
        page.m_sonarId = 5;
        page.OnPoll(0.0);
        EXPECT_EQ(alarms.lines.size(), 1u);
    }
    TaskRig::ReportTap all;
    page.AutoXd();
    EXPECT_EQ(page.m_sonarId, 3);
    EXPECT_EQ(rig.xd->sonarId, 3);
    EXPECT_EQ(rig.xd->name.rfind("XD:3 ", 0), 0u) << rig.xd->name;
    bool cleared = false;
    {
        std::lock_guard<std::mutex> g(all.mx);
        for (const Oru::Report& r : all.reports)
            cleared = cleared || (r.code == TaskAlarm::kSonarIdMismatch && r.state == -1);
    }
    EXPECT_TRUE(cleared);
}

namespace {
std::string g_offered;
std::string g_answer;
bool g_ok = false;
bool StandInDialog(const std::string& title, std::string& path, const std::vector<Gui::FileFilter>& filters, CWnd*)
{
    EXPECT_EQ(title, "Select 3DS to Import");
    EXPECT_EQ(filters.size(), 1u);
    g_offered = path;
    if (g_ok)
        path = g_answer;
    return g_ok;
}
} // namespace

TEST(MgrVhSmpl, ModelDialogsStartBesideTheCurrentModelAndCancelChangesNothing)
{
    Rig rig;
    rig.vh.crp.modelFile = "/models/boat/hull.3ds";
    rig.xd->modelFile = "/models/heads/old.3ds";
    rig.Open();
    auto prev = CMgrVhSmpl::SetOpenDialog(&StandInDialog);
    g_ok = false;
    rig.page->BrowseCrp();
    EXPECT_EQ(g_offered, "/models/boat/*.3ds");
    EXPECT_EQ(rig.vh.crp.modelFile, "/models/boat/hull.3ds");
    g_ok = true;
    g_answer = "/models/heads/new.3ds";
    rig.page->BrowseXd();
    EXPECT_EQ(g_offered, "/models/heads/*.3ds");
    EXPECT_EQ(rig.xd->modelFile, "/models/heads/new.3ds");
    EXPECT_EQ(rig.vh.crp.modelFile, "/models/boat/hull.3ds");
    CMgrVhSmpl::SetOpenDialog(prev);
}

TEST(MgrVhSmpl, SettingsLoadedRebuildsTheFormAndListsTheMotionSensors)
{
    Rig rig;
    rig.Open();
    CMgrVhSmpl& page = *rig.page;
    VhRig::Add<CNdMru>(rig.vh.crp, "Deck MRU");
    // The head was renamed by a loaded file: the page picks up its id again.
    rig.xd->SetId(9);
    page.OnInfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
    TestGui::Pump();
    EXPECT_EQ(page.m_sonarId, 9);
    EXPECT_EQ(page.m_mruSel.vehicle, &rig.vh);
    const std::vector<std::string> names = VhRig::Texts(&page.m_mruSel);
    EXPECT_NE(std::find(names.begin(), names.end(), "Deck MRU"), names.end());
    // One set of connector checks after the rebuild, each still turning the head.
    CECheck* left = XdCheck(page, &page.XD2);
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(left->GetSafeHwnd());
    Gui::Synth::Click(left, CPoint(5, 5));
    TestGui::Pump();
    EXPECT_DOUBLE_EQ(rig.xd->dRoll, 90.0);
}

TEST(MgrVhSmpl, RemovingTheHeadLetsGoOfItAndItsRows)
{
    Rig rig;
    rig.Open();
    CMgrVhSmpl& page = *rig.page;
    auto boundTo = [&page](const void* field) {
        for (CECtrl* c : VhRig::Controls(page))
            if (c->m_pVal == field)
                return true;
        return false;
    };
    const void* heading = &rig.xd->dHead;
    const void* fwd = &rig.mount->offset.y;
    ASSERT_TRUE(boundTo(heading));
    rig.vh.DestroyNode(rig.mount);
    TestGui::Pump();
    EXPECT_EQ(page.m_xd, nullptr);
    EXPECT_EQ(page.m_mount, nullptr);
    EXPECT_TRUE(boundTo(&page.m_sonarId)) << "the id row stays";
    // Nothing stays bound into the freed nodes, and the connector choice reaches no freed head.
    EXPECT_FALSE(boundTo(heading));
    EXPECT_FALSE(boundTo(fwd));
    page.Xd4();
    EXPECT_EQ(page.XD4, 1);
}
