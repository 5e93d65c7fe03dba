// Articulation joints turning and stabilising their subtree; camera and tow nodes.
#include <gtest/gtest.h>

#include "core/math/ML.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdCrp.h"

namespace {

struct Rig {
    CNdCrp root;
    CNdArt* joint = new CNdArt;
    CNode* child = new CNode;
    Rig()
    {
        root.AddChild(joint);
        child->offset.y = 1.0;
        joint->AddChild(child);
        root.CalcRelMat();
    }
    void Angle(int axis, float angle)
    {
        for (double t : {1.0, 2.0}) {
            CSnsrArt a;
            a.time = t;
            a.axis = uint8_t(axis);
            a.angle = angle;
            root.CheckSensor(&a);
        }
    }
    CV3 ChildAt()
    {
        CMat m;
        double heave = 0.0;
        child->GetMatAtTime(1.5, m, heave, true);
        return m.Org();
    }
};

} // namespace

TEST(NdArt, TheReportedAngleTurnsTheSubtree)
{
    struct Case {
        int axis;
        float angle;
        double x, y;
    };
    const Case cases[] = {
        {2, 30.0f, 0.5, std::sqrt(3.0) / 2}, // about z: forward swings to starboard
        {5, 30.0f, 0.0, 1.0},                // an axis the joint does not know: unturned
    };
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_NEAR(rig.ChildAt().y, 1.0, 1e-12); // nothing buffered: unturned
        rig.Angle(c.axis, c.angle);
        CV3 p = rig.ChildAt();
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.axis;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.axis;
    }
}

TEST(NdArt, RelativeToItselfGivesItsOwnOffsets)
{
    Rig rig;
    rig.joint->offset = CV3(1, 2, 3);
    rig.root.CalcRelMat();
    rig.Angle(2, 45.0f);
    CMat m;
    double aux = 7.0;
    rig.joint->GetRelAtTime(1.5, m, aux, rig.joint);
    EXPECT_EQ(m.Org(), CV3(1, 2, 3));
    EXPECT_NEAR(m.Heading(), 0.0, 1e-12);
    EXPECT_EQ(aux, 0.0);
}

TEST(NdArt, AStabilisedJointFollowsItsGyro)
{
    Rig rig;
    auto* gyro = new CNdGyro;
    rig.joint->AddChild(gyro);
    rig.root.CalcRelMat();
    EXPECT_EQ(rig.joint->SetCustomDef("0,0,NULL,NULL"), 1);
    EXPECT_EQ(rig.joint->gyroNode, nullptr);
    ASSERT_EQ(rig.joint->SetCustomDef("0,0," + gyro->key + ",NULL"), 1);
    EXPECT_EQ(rig.joint->gyroNode, gyro);
    EXPECT_EQ(rig.joint->GetCustomDef(), "0,0," + gyro->key + ",NULL");
    for (double t : {1.0, 2.0}) {
        CSnsrGyro g;
        g.time = t;
        g.heading = 40.0f;
        rig.root.CheckSensor(&g); // the joint passes records on to its subtree
    }
    CMat m;
    double heave = 0.0;
    rig.joint->GetMatAtTime(1.5, m, heave, true);
    // Without a geodesy selection the convergence is 0: the grid heading is the gyro's.
    EXPECT_NEAR(m.Heading() * ML::r2d, 40.0, 1e-9);
    // A stabilising node without data holds the ready time at 0 (the root has no sources).
    auto* mru = new CNdMru;
    rig.joint->AddChild(mru);
    rig.joint->mruNode = mru;
    EXPECT_EQ(rig.joint->GetReadyTime(), 0.0);
}

TEST(NdArt, CameraAndTow)
{
    CNdCam cam;
    EXPECT_EQ(cam.SetCustomDef("35,5,1500"), 1);
    EXPECT_EQ(cam.GetCustomDef(), "35,5,1500");
    EXPECT_EQ(cam.SetCustomDef("35,5"), 0);
    CNdTow tow;
    EXPECT_EQ(tow.isAnchor, 1);
    EXPECT_EQ(tow.Info()->typeName, "Tow");
}
