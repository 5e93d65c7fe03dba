// The profile and target tasks: the profile task's model origin ahead of its receiver, the transmit-mode switch, their settings key and creation by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/settings/ESet.h"
#include "task/kinds/TskProf.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

TEST(TskProf, ModelOriginLiesHalfTheRangeAheadOfTheReceiver)
{
    CVehicle vh;
    auto* rx = new CNode; // at the reference point, unrotated
    vh.crp.AddChild(rx);
    vh.crp.CalcRelMat();
    CTskProf task;
    task.m_ping.EndRngM = 40.0f;

    CMat pose;
    pose.Translate(7.0, 7.0, 7.0);
    CV3 origin(1.0, 2.0, 3.0);
    double radius = -1.0;
    EXPECT_EQ(task.GetMdlOrg(pose, origin, radius), 0) << "no receiver";
    EXPECT_EQ(origin, CV3(1.0, 2.0, 3.0));
    EXPECT_EQ(radius, -1.0);
    EXPECT_EQ(pose.Org(), CV3(7.0, 7.0, 7.0));

    task.Slot(1)->node[CTskPing::RX1] = rx;
    ASSERT_EQ(task.GetMdlOrg(pose, origin, radius), 1);
    EXPECT_NEAR((origin - CV3(0.0, 20.0, 0.0)).Length(), 0.0, 1e-12);
    EXPECT_EQ(radius, 40.0);
    EXPECT_NEAR(pose.Org().Length(), 0.0, 1e-12);

    // A receiver turned to starboard and mounted 2 m down looks along its own forward axis.
    rx->offset = CV3(0.0, 0.0, 2.0);
    rx->dHead = 90.0;
    vh.crp.CalcRelMat();
    ASSERT_EQ(task.GetMdlOrg(pose, origin, radius), 1);
    EXPECT_NEAR((origin - CV3(20.0, 0.0, 2.0)).Length(), 0.0, 1e-9) << origin.x << " " << origin.y << " " << origin.z;

    // A pose that is not finite leaves the outputs as they were.
    rx->offset = CV3(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    vh.crp.CalcRelMat();
    const CV3 before = origin;
    EXPECT_EQ(task.GetMdlOrg(pose, origin, radius), 0);
    EXPECT_EQ(origin, before);
    task.Slot(1)->node[CTskPing::RX1] = nullptr;
}

TEST(TskProf, WideBeamSetsTheTransmitRadiusOnlyWhenSwitched)
{
    CTskProf prof;
    CTskTgt tgt;
    struct Kind {
        CTask& task;
        int32_t& wide;
        void (*set)(CTask&);
    } kinds[] = {
        {prof, prof.WideBeam, [](CTask& t) { static_cast<CTskProf&>(t).SetWide(); }},
        {tgt, tgt.WideBeam, [](CTask& t) { static_cast<CTskTgt&>(t).SetWide(); }},
    };
    for (Kind& k : kinds) {
        const char* name = k.task.GetRuntimeClass()->m_lpszClassName;
        k.wide = 1;
        k.set(k.task);
        EXPECT_EQ(k.task.m_ping.TxRadius, 100.0f) << name;
        k.wide = 0;
        k.set(k.task);
        EXPECT_EQ(k.task.m_ping.TxRadius, 0.0f) << name;

        // Loading the key does not switch the transmitter.
        CESet set(0);
        CESetObj* obj = set.AddCol("Tasks")->AddObj("T", name);
        obj->Add("WideBeam", "%d", 1);
        k.task.Settings(*obj);
        EXPECT_EQ(k.wide, 1) << name;
        EXPECT_EQ(k.task.m_ping.TxRadius, 0.0f) << name;
    }
}

TEST(TskProf, BothKindsAreCreatedByNameForOnePing)
{
    for (const char* name : {"CTskProf", "CTskTgt"}) {
        CObject* o = CRuntimeClass::CreateObject(name);
        ASSERT_NE(o, nullptr) << name;
        auto* task = dynamic_cast<CTask*>(o);
        ASSERT_NE(task, nullptr) << name;
        EXPECT_EQ(task->NPings, 1) << name;
        delete o;
    }
}
