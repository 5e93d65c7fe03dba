// Tests of TgtCalc: fixes from two observers' ranges and cone angles, against targets placed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/TgtCalc.h"
#include "core/math/V3.h"
#include "core/tests/Pose.h"

namespace {

using TestMath::Pose;

double Dist(const CV3& a, const CV3& b)
{
    return (a - b).Length();
}

// What an observer measures of a point: the angle between the direction to it and the local x axis.
double Cone(const CMat& m, const CV3& t)
{
    CV3 d = t - m.Org();
    return std::acos((d | m.XAxis()) / d.Length());
}

void ExpectNear(const CV3& a, const CV3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Two observers a little apart looking forward at a target ahead. Each scene takes Conics through another
// of its branches (by the second x axis against the first y and z axes: w and C), and in each the target is
// the only fix in front of both observers, so it must come back exactly.
struct Scene {
    const char* what;
    CMat m1, m2, m3;
    CV3 target;
};

Scene Scenes(int i)
{
    switch (i) {
    case 0:
        return {"w and C alike", Pose(CV3(10, 5, -2), 45, 10, -5), Pose(CV3(11, 4, -2.5), 80, 60, 25),
                Pose(CV3(10.5, 4.5, -2), 45, 0, 0), CV3(20, 14, -8)};
    case 1:
        return {"C larger than w", Pose(CV3(2, 3, -1), -20, 25, 8), Pose(CV3(2.6, 3.2, -1.1), -5, 35, -60),
                Pose(CV3(2.3, 3.1, -1), 0, 0, 0), CV3(-3, 18, -9)};
    case 2:
        return {"w nearly 0", Pose(CV3(0, 0, 0), 20, 30, 0), Pose(CV3(0, 0, -1), 20, 30, 90),
                Pose(CV3(0, 0, -0.5), 20, 30, 0), CV3(3, 10, -6)};
    default:
        return {"C exactly 0 (level observers)", Pose(CV3(0, 0, 0), 0, 0, 0), Pose(CV3(1, 0, 0), 60, 0, 0),
                Pose(CV3(0.5, 0, 0), 0, 0, 0), CV3(5, 10, 4)};
    }
}

constexpr int kScenes = 4;

} // namespace

TEST(TgtCalc, IdenticalPosesTakeCandidateOne)
{
    // The two x axes are parallel: the fix lies along x1 and then straight ahead along y1.
    for (const CMat& m : {Pose(CV3(), 0, 0, 0), Pose(CV3(4, -3, -1), 30, 10, -5)}) {
        CV3 out;
        ASSERT_EQ(TgtCalc::Conics(&m, 10, ML::D2R(60), &m, 10, ML::D2R(60), out), 1);
        ExpectNear(out, m.Org() + m.XAxis() * 5 + m.YAxis() * std::sqrt(75.0), 1e-6);
        EXPECT_EQ(TgtCalc::RT(&m, 10, ML::D2R(60), &m, ML::D2R(60), out), 1);
        ExpectNear(out, m.Org() + m.XAxis() * 5 + m.YAxis() * std::sqrt(75.0), 1e-6);
    }
}

TEST(TgtCalc, LineMissingTheCircleLeavesOutAlone)
{
    const CMat m1 = Pose(CV3(), 0, 0, 0);
    // Second observer 30 m north, its x axis along the first one's y (C = 0), or tilted (w, C non-zero).
    const CMat m2 = Pose(CV3(0, 30, 0), -90, 0, 0);
    const CMat m2t = Pose(CV3(0, 30, 0), -60, 0, 30);
    const CV3 before(1, 2, 3);
    for (const CMat* m : {&m2, &m2t}) {
        CV3 out = before;
        // Observer 2 puts the return well beyond observer 1's 10 m circle.
        EXPECT_EQ(TgtCalc::Conics(&m1, 10, ML::pi_2, m, 10, 0, out), 0);
        EXPECT_EQ(out, before);
        EXPECT_EQ(TgtCalc::RT(&m1, 10, ML::pi_2, m, 0.0, out), 0);
        EXPECT_EQ(out, before);
        EXPECT_EQ(TgtCalc::RRT(&m1, 10, ML::pi_2, m, 10, 0.0, &m1, out), 0);
        EXPECT_EQ(out, before);
    }
}

TEST(TgtCalc, ConicsAndTargetFindAPlacedReturn)
{
    for (int i = 0; i < kScenes; ++i) {
        const Scene s = Scenes(i);
        SCOPED_TRACE(s.what);
        const double r1 = Dist(s.target, s.m1.Org()), r2 = Dist(s.target, s.m2.Org());
        const double a1 = Cone(s.m1, s.target), a2 = Cone(s.m2, s.target);
        CV3 out;
        ASSERT_EQ(TgtCalc::Conics(&s.m1, r1, a1, &s.m2, r2, a2, out), 1);
        ExpectNear(out, s.target, 1e-6);

        CV3 t1, t2;
        if (s.m2.XAxis().z != 0) {
            ASSERT_EQ(TgtCalc::Target(s.m1.Org(), s.m1.XAxis(), r1, a1, s.m2.Org(), s.m2.XAxis(), r2, a2, t1, t2), 1);
            // Both solutions meet all three conditions; one of them is the placed return.
            for (const CV3& t : {t1, t2}) {
                EXPECT_NEAR(Dist(t, s.m1.Org()), r1, 1e-6);
                EXPECT_NEAR(Cone(s.m1, t), a1, 1e-6);
                EXPECT_NEAR((t - s.m2.Org()) | s.m2.XAxis(), r2 * std::cos(a2), 1e-6);
            }
            EXPECT_LT(std::min(Dist(t1, s.target), Dist(t2, s.target)), 1e-6);
            ASSERT_EQ(TgtCalc::TargetRR(&s.m1, r1, a1, &s.m2, r2, a2, out), 1);
            ExpectNear(out, s.target, 1e-6);
            ASSERT_EQ(TgtCalc::TargetRRTT(&s.m1, r1, a1, &s.m2, r2, a2, nullptr, nullptr, out), 1);
            ExpectNear(out, s.target, 1e-6);
        }
    }
}

TEST(TgtCalc, BistaticAndCommonTransmitterConverge)
{
    for (int i = 0; i < kScenes; ++i) {
        const Scene s = Scenes(i);
        SCOPED_TRACE(s.what);
        const CV3 o1 = s.m1.Org(), o2 = s.m2.Org(), o3 = s.m3.Org();
        const double a1 = Cone(s.m1, s.target), a2 = Cone(s.m2, s.target);
        const double r = (Dist(s.target, o1) + Dist(s.target, o2)) / 2;

        CV3 out;
        int n = TgtCalc::RT(&s.m1, r, a1, &s.m2, a2, out);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, TgtCalc::kMaxRefine);
        ExpectNear(out, s.target, 0.05);

        const double q1 = (Dist(s.target, o3) + Dist(s.target, o1)) / 2;
        const double q2 = (Dist(s.target, o3) + Dist(s.target, o2)) / 2;
        n = TgtCalc::RRT(&s.m1, q1, a1, &s.m2, q2, a2, &s.m3, out);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, TgtCalc::kMaxRefine);
        ExpectNear(out, s.target, 0.05);

        if (s.m2.XAxis().z != 0) {
            n = TgtCalc::TargetRT(&s.m1, r, a1, &s.m2, a2, out);
            EXPECT_GE(n, 1);
            ExpectNear(out, s.target, 0.05);
            n = TgtCalc::TargetRRT(&s.m1, q1, a1, &s.m2, q2, a2, &s.m3, out);
            EXPECT_GE(n, 1);
            ExpectNear(out, s.target, 0.05);
        }
    }
}

TEST(TgtCalc, RefinementStopsAtFive)
{
    // Both observers at one point and a zero range: every refinement divides 0 by 0 and fails, so only the
    // count limit ends the loop; the first fix stands.
    const CMat m = Pose(CV3(1, 1, 1), 0, 0, 0);
    CV3 out;
    EXPECT_EQ(TgtCalc::RT(&m, 0, 0.5, &m, 0.5, out), TgtCalc::kMaxRefine);
    ExpectNear(out, CV3(1, 1, 1), 1e-12);
    EXPECT_EQ(TgtCalc::RRT(&m, 0, 0.5, &m, 0, 0.5, &m, out), TgtCalc::kMaxRefine);
}

TEST(TgtCalc, TargetNeedsATiltedSecondAxis)
{
    CV3 t1(7, 7, 7), t2(8, 8, 8);
    // ax2 horizontal (z = 0) or with no y component: no solution, outputs untouched.
    EXPECT_EQ(TgtCalc::Target(CV3(), CV3(1, 0, 0), 10, 1, CV3(1, 0, 0), CV3(0.6, 0.8, 0), 10, 1, t1, t2), 0);
    EXPECT_EQ(TgtCalc::Target(CV3(), CV3(1, 0, 0), 10, 1, CV3(1, 0, 0), CV3(0.6, 0, 0.8), 10, 1, t1, t2), 0);
    EXPECT_EQ(t1, CV3(7, 7, 7));
    EXPECT_EQ(t2, CV3(8, 8, 8));
    const CMat m1 = Pose(CV3(), 0, 0, 0), m2 = Pose(CV3(), 90, 0, 0);
    CV3 out(5, 5, 5);
    EXPECT_EQ(TgtCalc::TargetRT(&m1, 10, 1, &m2, 1, out), 0);
    EXPECT_EQ(out, CV3(5, 5, 5));
}
