// Every task kind with two pings on one sonar head: both slots bound after a save and a reload of the task and its vehicle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/base/OruMsg.h"
#include "core/settings/ESet.h"
#include "platform/sys/RuntimeClass.h"
#include "task/framework/tests/TaskRig.h"

using namespace TaskRig;

namespace {

std::unique_ptr<CTask> Make(const char* className)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(className));
    auto* task = dynamic_cast<CTask*>(o.get());
    if (task)
        o.release();
    return std::unique_ptr<CTask>(task);
}

} // namespace

TEST(TaskKinds, ATwoPingTaskOnOneHeadKeepsBothSlotsThroughASaveAndAReload)
{
    const char* const kinds[] = {"CTskBathy", "CTskSingle", "CTskArea", "CTskCut", "CTskDual", "CTskFT",    "CTskFwd",
                                 "CTskProf",  "CTskTgt",    "CTskViz",  "CTskVol", "CTskWF",   "CTskDualWF"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        HeadVehicle head;
        const std::string rxKey = head.rx->key, txKey = head.tx->key;
        const std::string path =
            std::string(testing::TempDir()) + "tskslots_" + std::to_string(getpid()) + "_" + kind + ".xml";
        {
            std::unique_ptr<CTask> task = Make(kind);
            ASSERT_NE(task, nullptr);
            task->COruWnd::m_name = "Two";
            task->SetVehicle(&head.vh);
            task->NPings = 2;
            for (int ping : {1, 2}) {
                task->Slot(ping)->key[CTskPing::RX1] = rxKey;
                task->Slot(ping)->key[CTskPing::TX1] = txKey;
            }
            task->BindSlots();
            CESet out(1);
            CVehicle::SaveSet(out);
            task->Settings(*out.AddCol("Tasks")->AddObj("Two", "No Data"));
            ASSERT_EQ(out.Save(path), 1);
        }

        // The task reads its slots while the old tree still stands; the vehicle's load then replaces every
        // node, and the settings-loaded broadcast binds the slots to the new ones.
        std::unique_ptr<CTask> back = Make(kind);
        back->SetVehicle(&head.vh);
        CESet in(0);
        ASSERT_EQ(in.Load(path), 1);
        std::remove(path.c_str());
        CESetObj* obj = in.GetCol("Tasks")->GetObj("Two");
        ASSERT_NE(obj, nullptr);
        back->Settings(*obj);
        CVehicle::LoadSet(in);
        CNode* rx = head.vh.crp.FindChildWithKey(rxKey);
        CNode* tx = head.vh.crp.FindChildWithKey(txKey);
        ASSERT_NE(rx, nullptr);
        ASSERT_NE(rx, static_cast<CNode*>(head.rx)) << "the load made new nodes";
        COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
        EXPECT_EQ(back->NPings, 2);
        for (int ping : {1, 2}) {
            const CTskPing& slot = *back->Slot(ping);
            EXPECT_EQ(slot.node[CTskPing::RX1], rx) << ping;
            EXPECT_EQ(slot.node[CTskPing::TX1], tx) << ping;
            EXPECT_TRUE(slot.Valid()) << ping;
        }
    }
}
