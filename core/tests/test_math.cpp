// Tests of CV3, CMat and the ML helpers: zero cases, cyclic interpolation, poses and the matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "core/tests/Pose.h"
#include "platform/sys/Archive.h"

namespace {

// Absolute tolerance for results that pass through rounding. Where a value must survive unchanged,
// the tests use exact comparison instead.
constexpr double kTol = 1e-9;

// Compares each coordinate by itself. A failure is reported at a line in here, not at the
// caller's.
void ExpectNear(const CV3& a, const CV3& b, double tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

using TestMath::Pose;

} // namespace

// The clip cases round to a multiple of the step: 7 / 5 = 1.4 gives 5 to the nearest and 10
// upwards, and -1 / 5 = -0.2 downwards gives -5. HeadAngleD turns an angle from the x axis into a
// heading: 90 - 180 = -90 is brought to 270, but 90 - 900 = -810 ends at -90, so large inputs can
// leave the range 0 to 360.
TEST(ML, ScalarHelpersAtTheirEdges)
{
    struct Case {
        const char* what;
        double got;
        double want;
    };
    // ModInterpolate mixes the two directions as points on a circle. From 0 to 90 at a quarter the
    // point is (0.75, 0.25), about 18.4 degrees rather than 22.5. From 0 to 180 the point runs
    // through the centre: x is 0.5 at a quarter, so 0, and -0.5 at three quarters, so 180. From
    // 350 to 10 the middle is 0, where a plain mean would give 180.
    const Case cases[] = {
        {"ATan2(0, 0) points down, not 0", ML::ATan2(0, 0), -ML::pi_2},
        {"ATan2(-0.0 y, 0)", ML::ATan2(-0.0, 0), -ML::pi_2},
        {"ATan2(1, 0)", ML::ATan2(1, 0), ML::pi_2},
        {"ATan2(1, 1)", ML::ATan2(1, 1), ML::pi_4},
        {"HeadAngleD(0)", ML::HeadAngleD(0), 90},
        {"HeadAngleD(90)", ML::HeadAngleD(90), 0},
        {"HeadAngleD(180)", ML::HeadAngleD(180), 270},
        {"HeadAngleD(900) is negative", ML::HeadAngleD(900), -90},
        {"HeadAngleR(pi/2) is north", ML::HeadAngleR(ML::pi_2), 0},
        {"ClipRnd(2.5, 1) rounds up", ML::ClipRnd(2.5, 1), 3},
        {"ClipRnd(-2.5, 1) rounds towards +inf", ML::ClipRnd(-2.5, 1), -2},
        {"ClipRnd(7, 5)", ML::ClipRnd(7, 5), 5},
        {"ClipUp(7, 5)", ML::ClipUp(7, 5), 10},
        {"ClipDn(-1, 5)", ML::ClipDn(-1, 5), -5},
        {"ClipRng lo wins when lo > hi", ML::ClipRng(5, 3, 1), 3},
        {"ClipRng inside", ML::ClipRng(2, 1, 3), 2},
        {"FModT(0.3, 0.1) is 0 though fmod is ~0.1", ML::FModT(0.3, 0.1), 0},
        {"FModT(0.35, 0.1)", ML::FModT(0.35, 0.1), std::fmod(0.35, 0.1)},
        {"HypotT below tolerance", ML::HypotT(1e-7, -1e-7), 0},
        {"HypotT(3, 4)", ML::HypotT(3, 4), 5},
        {"Interpolate with x1 = x0", ML::Interpolate(2, 2, 5, 7, 9), 7},
        {"Interpolate", ML::Interpolate(0, 10, 2.5, 100, 200), 125},
        {"ModInterpolate 350..10 passes 0", ML::ModInterpolate(0, 1, 0.5, 350, 10, 360), 0},
        {"ModInterpolate 0..180 below half", ML::ModInterpolate(0, 1, 0.25, 0, 180, 360), 0},
        {"ModInterpolate 0..180 above half", ML::ModInterpolate(0, 1, 0.75, 0, 180, 360), 180},
        {"ModInterpolate 0..90 at a quarter follows the chord", ML::ModInterpolate(0, 1, 0.25, 0, 90, 360),
         ML::R2D(std::atan2(0.25, 0.75))},
        {"ModInterpolate period 0", ML::ModInterpolate(0, 1, 0.5, 3, 9, 0), 3},
        {"ACosh(1)", ML::ACosh(1), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, kTol) << c.what;

    EXPECT_TRUE(ML::Odd(2.5));
    EXPECT_FALSE(ML::Even(2.5));
    EXPECT_TRUE(ML::Even(-4));
    EXPECT_TRUE(ML::Odd(3));
    EXPECT_TRUE(ML::ExactDivisible(9, 3));
    EXPECT_FALSE(ML::ExactDivisible(10, 3));
    // A difference of 5e-7 counts as equal and is therefore not less; 2e-6 is already more.
    EXPECT_TRUE(ML::EqualT(1.0, 1.0 + 5e-7));
    EXPECT_FALSE(ML::LessThanT(1.0, 1.0 + 5e-7));
    EXPECT_TRUE(ML::MoreThanT(1.0 + 2e-6, 1.0));
}

TEST(ML, LineCircleMissesOnTangentAndOrdersCrossings)
{
    // Start values that no crossing here would give, so the checks after the miss show that the
    // outputs weren't written.
    double t1 = 42, t2 = 43;
    // Tangent: the line y = 1 touches the unit circle about the origin.
    EXPECT_EQ(ML::IntersectLineCircle(CV3(0, 0, 0), 1, CV3(-5, 1, 0), CV3(1, 0, 0), t1, t2), 0);
    EXPECT_EQ(t1, 42);
    EXPECT_EQ(t2, 43);
    // The line starts at x = -5 and meets the circle at -2 and 2, so t is 3 and then 7, smaller
    // first.
    ASSERT_EQ(ML::IntersectLineCircle(CV3(0, 0, 0), 2, CV3(-5, 0, 0), CV3(1, 0, 0), t1, t2), 1);
    EXPECT_NEAR(t1, 3, kTol);
    EXPECT_NEAR(t2, 7, kTol);
}

TEST(ML, RectCrossingsAreOrderedAndCornersHitBothEdges)
{
    // A diamond: corners on the axes.
    const CV3 diamond[4] = {CV3(0, -2, 0), CV3(2, 0, 0), CV3(0, 2, 0), CV3(-2, 0, 0)};
    CV3 low, high;
    int i1 = 0, i2 = 0;
    // Only x of the point matters, hence the odd 99 and 5. Edge k runs from corner k to the next:
    // x = 1 cuts edge 0, from (0, -2) to (2, 0), at y = -1 and edge 1 at y = 1. The lower crossing
    // comes first.
    ASSERT_EQ(ML::IntersectRectX(CV3(1, 99, 5), CV3(), diamond, low, high, i1, i2), 1);
    ExpectNear(low, CV3(1, -1, 0));
    ExpectNear(high, CV3(1, 1, 0));
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(i2, 1);

    // Here the crossings are ordered by x. Edge 3, which closes the shape from the last corner to
    // the first, is hit at x = -1.
    ASSERT_EQ(ML::IntersectRectY(CV3(99, -1, 5), CV3(), diamond, low, high, i1, i2), 1);
    ExpectNear(low, CV3(-1, -1, 0));
    ExpectNear(high, CV3(1, -1, 0));
    EXPECT_EQ(i1, 3);
    EXPECT_EQ(i2, 0);

    // Through the right-hand corner: both edges meeting there are hit at the same point.
    ASSERT_EQ(ML::IntersectRectX(CV3(2, 0, 0), CV3(), diamond, low, high, i1, i2), 1);
    ExpectNear(low, CV3(2, 0, 0));
    ExpectNear(high, CV3(2, 0, 0));

    EXPECT_EQ(ML::IntersectRectX(CV3(3, 0, 0), CV3(), diamond, low, high, i1, i2), 0);
    // A miss sets both edge numbers to -1.
    EXPECT_EQ(i1, -1);
    EXPECT_EQ(i2, -1);
}

TEST(ML, SegmentAndLineCrossings)
{
    CV3 out(0, 0, 7);
    double u1 = 0, u2 = 0;
    ASSERT_EQ(ML::LineLineIntersectionPt(CV3(0, 0, 0), CV3(4, 4, 0), CV3(0, 4, 0), CV3(4, 0, 0), out, u2, u1), 1);
    ExpectNear(out, CV3(2, 2, 7)); // z is not written
    EXPECT_NEAR(u1, 0.5, kTol);
    EXPECT_NEAR(u2, 0.5, kTol);
    // The lines cross but beyond the end of the second segment.
    EXPECT_EQ(ML::LineLineIntersectionPt(CV3(0, 0, 0), CV3(4, 4, 0), CV3(0, 4, 0), CV3(1, 3, 0), out, u2, u1), 0);
    // Parallel segments divide by zero and are refused.
    EXPECT_EQ(ML::LineLineIntersectionPt(CV3(0, 0, 0), CV3(1, 0, 0), CV3(0, 1, 0), CV3(1, 1, 0), out, u2, u1), 0);

    double t = 0;
    // t runs along the second line: from y = -2 it needs two steps of 1 to reach y = 0, and z
    // becomes 1 + 2 * 0.5 = 2.
    ASSERT_EQ(ML::XYIntersect(CV3(0, 0, 0), CV3(1, 0, 0), CV3(3, -2, 1), CV3(0, 1, 0.5), out, t), 1);
    EXPECT_NEAR(t, 2, kTol);
    ExpectNear(out, CV3(3, 0, 2)); // z follows the second line
    EXPECT_EQ(ML::XYIntersect(CV3(0, 0, 0), CV3(1, 1, 0), CV3(0, 1, 0), CV3(2, 2, 0), out, t), 0);
}

TEST(CV3, ArithmeticComparisonAndAngles)
{
    const CV3 a(1, 2, 3), b(4, 5, 6);
    // The operator % is the cross product and | the dot product: 4 + 10 + 18 = 32.
    ExpectNear(a % b, CV3(-3, 6, -3));
    EXPECT_DOUBLE_EQ(a | b, 32);
    ExpectNear(2.0 * a, CV3(2, 4, 6)); // scalar on the left scales, it does not take the length
    ExpectNear(a * 2.0, CV3(2, 4, 6));
    ExpectNear(b / 2.0, CV3(2, 2.5, 3));
    CV3 c = a;
    c -= b;
    // Multiplies coordinate by coordinate: (-3, -3, -3) becomes (-3, 3, -6).
    c *= CV3(1, -1, 2);
    ExpectNear(c, CV3(-3, 3, -6));
    EXPECT_EQ(c[1], 3);
    EXPECT_EQ(c.V()[2], -6);

    // Ordering compares lengths; equality is exact.
    EXPECT_TRUE(CV3(3, 4, 0) < CV3(0, 0, 6));
    EXPECT_FALSE(CV3(1, 0, 0) == CV3(1, 0, 1e-300));
    EXPECT_TRUE(CV3(1, 0, 0) != CV3(1, 0, 1e-300));
    // The square of 1e-300 underflows to 0, so a zero test based on the length would wrongly say
    // yes.
    EXPECT_FALSE(CV3(0, 0, 1e-300).IsZero());

    CV3 z;
    // A zero vector has no direction. It comes back unchanged with length 0 instead of being
    // divided by zero.
    EXPECT_EQ(z.Normalise(), 0);
    EXPECT_TRUE(z.IsZero());
    CV3 n(0, 3, 4);
    EXPECT_DOUBLE_EQ(n.Normalise(), 5);
    ExpectNear(n, CV3(0, 0.6, 0.8));
    EXPECT_DOUBLE_EQ(static_cast<double>(CV3(3, 4, 0)), 5);

    // Same convention as ATan2(0, 0): a zero vector points down.
    EXPECT_NEAR(CV3().Angle(), -ML::pi_2, kTol);
    EXPECT_NEAR(CV3(0, 1, 0).Brg(), 0, kTol);
    EXPECT_NEAR(CV3(1, 0, 0).Brg(), ML::pi_2, kTol);
    // Bearings run clockwise from the y axis and stay positive, so west is 3/2 pi and not -pi/2.
    EXPECT_NEAR(CV3(-1, 0, 0).Brg(), ML::pi3_2, kTol);
    EXPECT_EQ(CV3(1, 1, 0).Slope(), 0);
    EXPECT_NEAR(CV3(0, 0, -2).Slope(), -ML::pi_2, kTol);
    EXPECT_NEAR(CV3(1, 0, 1).Slope(), ML::pi_4, kTol);

    // 1234.125 is exact in binary and so a true tie, which goes to the even digit: .12.
    EXPECT_EQ(CV3(1, -2.5, 1234.125).Str(), "X:1.00 Y:-2.50 Z:1234.12");
    EXPECT_EQ(CV3(1, 2, 3).Finite(), 1);
    EXPECT_EQ(CV3(1, std::numeric_limits<double>::quiet_NaN(), 3).Finite(), 0);
}

TEST(CMat, RotateZQuarterTurn)
{
    CMat m;
    m.RotateZ(ML::pi_2);
    ExpectNear(m.LocalToGlobal(CV3(1, 0, 0)), CV3(0, 1, 0));
    // The y axis now points along -x. Headings count clockwise from y, so that is -pi/2, while the
    // angle from the x axis is pi.
    EXPECT_NEAR(m.Heading(), -ML::pi_2, kTol);
    EXPECT_NEAR(m.Angle(), ML::pi, kTol);
}

TEST(CMat, PoseRoundTripsAnglesAndPoints)
{
    const CMat m = Pose(CV3(10, -20, 3), 30, 10, -5);
    EXPECT_NEAR(ML::R2D(m.Heading()), 30, 1e-9);
    EXPECT_NEAR(ML::R2D(m.Pitch()), 10, 1e-9);
    EXPECT_NEAR(ML::R2D(m.Roll()), -5, 1e-9);
    double p = 0, r = 0, h = 0;
    // The order here is pitch, roll, heading, whereas Pose takes heading, pitch, roll in degrees.
    m.Orientation(&p, &r, &h);
    EXPECT_NEAR(ML::R2D(p), 10, 1e-9);
    EXPECT_NEAR(ML::R2D(r), -5, 1e-9);
    EXPECT_NEAR(ML::R2D(h), 30, 1e-9);

    // Positive pitch puts the forward axis below the horizontal; the origin is where it was put.
    EXPECT_LT(m.YAxis().z, 0);
    ExpectNear(m.Org(), CV3(10, -20, 3));

    const CV3 pt(1.5, -7, 2.25);
    ExpectNear(m.GlobalToLocal(m.LocalToGlobal(pt)), pt);
    ExpectNear(m.LocalToGlobal(m.GlobalToLocal(pt)), pt);

    // The transposed rotation of a pure heading turns the other way.
    const CMat hOnly = Pose(CV3(), 40, 0, 0);
    EXPECT_NEAR(ML::R2D(hOnly.InvHeading()), -40, 1e-9);

    // Looking straight down: heading from the x axis, no roll.
    const CMat down = Pose(CV3(), 20, 90, 0);
    // Wider tolerance, because the sine is nearly flat at 90 degrees and a tiny rounding error
    // there becomes a much larger one in the angle.
    EXPECT_NEAR(ML::R2D(down.Pitch()), 90, 1e-6);
    EXPECT_EQ(m.Finite(), 1);
}

TEST(CMat, AppendComposesInTheLocalFrame)
{
    CMat parent = Pose(CV3(5, 0, 0), 90, 0, 0);
    const CMat child = Pose(CV3(0, 2, 0), 0, 0, 0);
    CMat whole = parent;
    // A point goes through the child first and then the parent. The parent's heading of 90 turns
    // (0, 2, 0) into (2, 0, 0), and its origin adds 5.
    whole.Append(&child);
    // Two metres forward of a vessel heading east is two metres east of it.
    ExpectNear(whole.Org(), CV3(7, 0, 0));
    ExpectNear(whole.LocalToGlobal(CV3(1, 0, 0)), parent.LocalToGlobal(child.LocalToGlobal(CV3(1, 0, 0))));

    // Appending a transform to itself uses the old matrix for both factors.
    CMat twice = Pose(CV3(1, 0, 0), 45, 0, 0);
    // Built from a separate copy as the argument, so it gives the right product even if Append
    // reads and writes in turn.
    const CMat expect = [] {
        CMat e = Pose(CV3(1, 0, 0), 45, 0, 0);
        const CMat o = Pose(CV3(1, 0, 0), 45, 0, 0);
        e.Append(&o);
        return e;
    }();
    twice.Append(&twice);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(twice.m[i][j], expect.m[i][j], kTol);

    CMat s;
    s.Translate(1, 2, 3);
    // The scale acts on the point before the earlier translation: 1 * 2 + 1 = 3. The other way
    // round would give (4, 9, 16).
    s.Scale(2, 3, 4);
    ExpectNear(s.LocalToGlobal(CV3(1, 1, 1)), CV3(3, 5, 7));
}

TEST(CMat, StackHoldsThirtyOneAndCopiesStartEmpty)
{
    CMat m;
    for (int i = 1; i <= 32; ++i) {
        m.Ident();
        // Marks each matrix with its number, so that X() later tells which one was restored.
        m.Translate(i, 0, 0);
        m.Push(); // the 32nd is ignored
    }
    EXPECT_EQ(m.Depth(), CMat::kMaxDepth);
    CMat copy(m);
    // The copy takes the current matrix, with X at 32, but none of the saved ones.
    EXPECT_EQ(copy.Depth(), 0u);
    copy.Pop(); // ignored on an empty stack
    EXPECT_EQ(copy.X(), 32);
    CMat assigned;
    // Gives the target a depth of 1, which neither an emptied nor a copied stack would have after
    // the assignment.
    assigned.Push();
    assigned = m;
    EXPECT_EQ(assigned.Depth(), 1u); // assignment leaves the stack alone
    EXPECT_EQ(assigned.X(), 32);

    // Restores the matrices 31 down to 1.
    for (int i = 0; i < 31; ++i)
        m.Pop();
    EXPECT_EQ(m.Depth(), 0u);
    EXPECT_EQ(m.X(), 1); // the first saved matrix
    // With nothing saved, Pop leaves the current matrix as it is.
    m.Pop();
    EXPECT_EQ(m.X(), 1);
}

TEST(CMat, ArchiveRoundTripAndShortData)
{
    std::vector<uint8_t> bytes;
    // 1e-300 is far below the range of a float, so storing in single precision would turn it into
    // 0.
    CV3 v(1.5, -2.25, 1e-300);
    CMat m = Pose(CV3(3, 4, 5), 30, 10, -5);
    {
        CArchive ar(bytes, CArchive::store);
        v.Serialize(ar);
        m.Serialize(ar);
    }
    // Three doubles for the vector and twelve for the 3 by 4 matrix, 120 bytes; the matrix stack
    // isn't stored.
    ASSERT_EQ(bytes.size(), (3u + 12u) * 8u);
    // Little-endian doubles, x first.
    double first = 0;
    std::memcpy(&first, bytes.data(), 8);
    EXPECT_EQ(first, 1.5);

    CV3 v2;
    CMat m2;
    {
        CArchive ar(bytes, CArchive::load);
        v2.Serialize(ar);
        m2.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(v2, v);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m2.m[i][j], m.m[i][j]);

    // Cut inside the matrix: the vector loads, the matrix keeps what it had.
    CV3 v3;
    CMat m3;
    // 112 bytes are left: 24 for the vector and 88 for the matrix, which is eleven of its twelve
    // doubles.
    CArchive cut(bytes.data(), bytes.size() - 8);
    v3.Serialize(cut);
    m3.Serialize(cut);
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(v3, v);
    // Still the identity it started as, although most of its numbers were there: the matrix loads
    // whole or not at all.
    EXPECT_EQ(m3.X(), 0);
    EXPECT_EQ(m3.m[0][0], 1);
}
