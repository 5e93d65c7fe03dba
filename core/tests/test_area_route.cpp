// Areas hold no point and scan nothing; a route hands out its point nearest a position.
#include "core/display/Area.h"
#include "core/display/Route.h"

#include <gtest/gtest.h>

namespace {

TEST(Area, NoShapeHoldsAPointAndScansLeaveTheList)
{
    CArFree a;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        a.AddTail(new CV3(x, y, 0));
    CArCircle c;
    for (CArea* s : {static_cast<CArea*>(&a), static_cast<CArea*>(&c)}) {
        EXPECT_EQ(s->Inside(5, 5), 0);
        EXPECT_EQ(s->Inside(CV3(0, 5, 0)), 0) << "on the outline";
    }
    CList_Mgd<CV3> out;
    out.AddTail(new CV3(1, 2, 3));
    a.HScan(5, out);
    a.VScan(5, out);
    CV3 p, q;
    a.Plane(p, q, out);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(*out.GetHead(), CV3(1, 2, 3));
    EXPECT_EQ(a.RngToBound(p, q), 0.0);
}

TEST(Route, EntryIsTheNearestPointInThePlane)
{
    CRoute r;
    EXPECT_EQ(static_cast<const CV3&>(r.V2Entry(CV3(1, 1, 1))), CV3(0, 0, 0)) << "an empty route";
    struct P {
        double x, y, z, dir;
    } pts[] = {{0, 0, -50, 0.1}, {100, 0, 0, 0.2}, {100, 100, 0, 0.3}};
    for (const P& p : pts) {
        auto* v = new CRtV3;
        v->x = p.x, v->y = p.y, v->z = p.z;
        v->m_val[2] = p.dir;
        r.AddTail(v);
    }
    // Depth does not count: the first point is nearest in x and y although far below.
    EXPECT_EQ(r.V2Entry(CV3(10, 1, 0)).m_val[2], 0.1);
    EXPECT_EQ(r.V2Entry(CV3(90, 60, 0)).m_val[2], 0.3);
    CRtV3 kept = r.V2Entry(CV3(99, -5, 0));
    r.RemoveAll();
    EXPECT_EQ(kept.x, 100) << "the point is a copy that outlives the route";
}

} // namespace
