// Tests of the parent targets: children and their acceptance, the preferred child, validation, the per-image
// box, the shark verdict and the multi-sonar record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/MultiSonarTidoraParent.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "tools/detectkit/ParentSteps.h"

namespace {

using Parent = CTidoraParentTgt;
using ParentPtr = std::shared_ptr<CTidoraParentTgt>;

constexpr double kT0 = 1000.0; // image time of the first image, seconds since 1980
constexpr double kDt = 0.1;    // seconds between images
constexpr uint32_t kNone = CLumTgt::kNoBox;

using ParentSteps::OfferImage;
using ParentSteps::RefreshParent;
using ParentSteps::Scene;

// The arguments come in the order range min, range max, bearing min, bearing max, as in SetBox and
// Box. Only id, box and sonar are set here, so a test that depends on times, flags or a track
// history has to add them itself.
CLumTgtPtr Tgt(uint32_t id, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1, uint32_t sonar = 1)
{
    auto t = std::make_shared<CLumTgt>();
    t->m_nID = id;
    t->SetRange(int(r0), int(r1));
    t->SetBearing(int(b0), int(b1));
    t->m_nSonar = sonar;
    return t;
}

// Writes the four cells and nothing else. Centre and history stay as they were until
// UpdateCentreXY runs, so Track and the image loops below call the two as a pair.
void SetBox(CLumTgt& t, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1)
{
    t.m_nRMin = r0;
    t.m_nRMax = r1;
    t.m_nBMin = b0;
    t.m_nBMax = b1;
}

// The parent's own box is kept apart from the box of its record m_pTgt. Tests that need both must
// set both.
void SetParentBox(Parent& p, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1)
{
    p.m_nRMin = r0;
    p.m_nRMax = r1;
    p.m_nBMin = b0;
    p.m_nBMax = b1;
}

// n images of the engine's centre update, the box moving dr lines per image; the first only places.
void Track(CLumTgt& t, const CPing* ping, int n, double t0, int dr)
{
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            SetBox(t, t.m_nRMin + dr, t.m_nRMax + dr, t.m_nBMin, t.m_nBMax);
        // A negative dr is added to unsigned cells. The sum wraps back to the intended cell, as
        // 111 + (-1) gives 110, provided the box stays at or above cell 0.
        t.UpdateCentreXY(ping, t0 + i * kDt, CV3(), CV3(), CV3());
    }
}

// Returning the box as one vector lets a test compare four cells with one literal, and a failure
// prints the whole box instead of a single edge.
std::vector<uint32_t> Box(const CLumTgt& t)
{
    return {t.m_nRMin, t.m_nRMax, t.m_nBMin, t.m_nBMax};
}
std::vector<uint32_t> Box(const Parent& p)
{
    return {p.m_nRMin, p.m_nRMax, p.m_nBMin, p.m_nBMax};
}

// Ids come out in list order, so a comparison checks both which children remain and how they are
// ordered.
std::vector<uint32_t> Ids(const Parent::TgtList& l)
{
    std::vector<uint32_t> ids;
    for (const auto& t : l)
        ids.push_back(t->m_nID);
    return ids;
}

} // namespace

// ---- children and their acceptance ----

TEST(TidoraParentAdd, UpdateDimsForOrientationLimitsTheSmallerSide)
{
    // In the first two rows the larger side comes down to the smaller one and the smaller side
    // goes from 2 to 1, whichever axis it is on: 2 by 5 gives 1 by 2. In the third row the smaller
    // side keeps its 4 and the larger is cut to it. The z value passes through.
    struct Case {
        CV3 in, out;
    } cases[] = {
        {{2, 5, 1}, {1, 2, 1}},
        {{5, 2, 1}, {2, 1, 1}},
        {{4, 7, 9}, {4, 4, 9}},
    };
    for (const Case& c : cases) {
        const CV3 o = Parent::UpdateDimsForOrientation(c.in);
        EXPECT_EQ(o.x, c.out.x) << c.in.Str();
        EXPECT_EQ(o.y, c.out.y) << c.in.Str();
        EXPECT_EQ(o.z, c.out.z) << c.in.Str();
    }
}

// A parent whose preferred child p (1.0 m along range, 0.42 m across) fills the record; the offered
// child lies elsewhere.
TEST(TidoraParentAdd, AdmissionFollowsHistoryOverlapAndThePreferredChildsSize)
{
    // The rows follow the order of the decision. A child without history gets in at once, then one
    // that overlaps the record, and only after that does the size of the preferred child count:
    // 1.0 by 0.42 m fits limits of 2.0 by 2.0 but not 0.5 by 0.3. With no preferred child there is
    // no size to hold against the limits.
    struct Case {
        const char* what;
        bool history, overlapping, withPref;
        CV3 limits;
        bool admitted;
    } cases[] = {
        {"no history, any size", false, false, true, {0.1, 0.1, 9}, true},
        {"overlaps the record, no size test", true, true, true, {0.1, 0.1, 9}, true},
        {"preferred child within the limits", true, false, true, {2.0, 2.0, 9}, true},
        {"preferred child beyond the limits", true, false, true, {0.5, 0.3, 9}, false},
        {"no preferred child", true, false, false, {0.1, 0.1, 9}, true},
    };
    for (const Case& c : cases) {
        Scene s;
        Parent parent;
        auto p = Tgt(1, 100, 110, 10, 14);
        Track(*p, s.ping(), 3, kT0, 0);
        // The last argument marks the first addition of an image. The wide limits of 9 keep size
        // out of the setup, and the record takes its box from p.
        ASSERT_TRUE(parent.AddChildTgt(p, &s.img, kT0, CV3(), CV3(9, 9, 9), true));
        // AddChildTgt does not choose a preferred child, so the row without one only has to leave
        // the pointer unset.
        if (c.withPref)
            parent.m_pPrefChild = p;
        // The first box shares ranges 105 to 110 and bearings 12 to 14 with p at 100..110, 10..14.
        // The second, at ranges 300..330, shares nothing.
        auto child = c.overlapping ? Tgt(2, 105, 130, 12, 30) : Tgt(2, 300, 330, 40, 60);
        // Leaving Track out is what makes a child without history; its box is valid either way.
        if (c.history)
            Track(*child, s.ping(), 3, kT0, 0);
        EXPECT_EQ(parent.AddChildTgt(child, &s.img, kT0 + kDt, CV3(), c.limits, false), c.admitted) << c.what;
        // Admission must show in three places that agree: the return value, the child list and the
        // child's parent count. A refused child must leave no trace in the last two.
        EXPECT_EQ(parent.FindChildTarget(child) != parent.m_children.end(), c.admitted) << c.what;
        EXPECT_EQ(child->m_nParents, c.admitted ? 1 : 0) << c.what;
    }
}

// Neither overlap nor size can admit the new object here: the record is at ranges 380..390 against
// 300..330, and the limits are 0.1 m. It gets in because its id is that of the preferred child,
// and m_pPrefChild must then point to the new object, or later steps would follow the stale one.
TEST(TidoraParentAdd, ReAddingThePreferredChildKeepsItPreferredEvenWhenRefused)
{
    Scene s;
    Parent parent;
    auto a = Tgt(7, 100, 110, 10, 14), b = Tgt(8, 200, 210, 40, 44);
    Track(*a, s.ping(), 3, kT0, 0);
    Track(*b, s.ping(), 3, kT0, 0);
    ASSERT_TRUE(parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true));
    ASSERT_TRUE(parent.AddChildTgt(b, &s.img, kT0, CV3(), CV3(9, 9, 9), false));
    parent.m_pPrefChild = a;
    SetBox(*parent.m_pTgt, 380, 390, 60, 62); // the record lies apart from the new detection

    // The detection that continues a comes back as a new object with a's id, far from the record.
    auto a2 = Tgt(7, 300, 330, 30, 50);
    Track(*a2, s.ping(), 3, kT0, 0);
    EXPECT_TRUE(parent.AddChildTgt(a2, &s.img, kT0 + kDt, CV3(), CV3(0.1, 0.1, 9), false));
    EXPECT_EQ(parent.m_pPrefChild, a2);
    // The old object with id 7 leaves its place and the new one goes to the back, so the order
    // turns from 7, 8 to 8, 7. The id must not appear twice.
    EXPECT_EQ(Ids(parent.m_children), (std::vector<uint32_t>{8, 7}));
    EXPECT_EQ(parent.m_children.back(), a2);
    // The count moves with the membership: the replaced object gives up its parent and the new one
    // gains it.
    EXPECT_EQ(a->m_nParents, 0);
    EXPECT_EQ(a2->m_nParents, 1);
}

TEST(TidoraParentAdd, FirstAdditionOfAnImageTakesTheChildsBoxOnlyFromItsOwnSonar)
{
    // A record with no sonar yet, or with the child's sonar, takes the child's box. A record of
    // sonar 1 offered a child of sonar 2 keeps 10..20, 5..9, since cells of two sonars do not
    // describe the same place.
    struct Case {
        uint32_t recordSonar, childSonar;
        bool takesBox;
    } cases[] = {{CLumTgt::kNoSonar, 2, true}, {2, 2, true}, {1, 2, false}};
    for (const Case& c : cases) {
        Scene s;
        Parent parent;
        // The record's sonar has to be set before the addition, because AddChildTgt overwrites it
        // with the child's sonar in each of the rows, even where the box is kept.
        parent.m_pTgt->m_nSonar = c.recordSonar;
        SetBox(*parent.m_pTgt, 10, 20, 5, 9);
        auto child = Tgt(3, 100, 120, 30, 40, c.childSonar);
        child->m_dLastTime = kT0;
        ASSERT_TRUE(parent.AddChildTgt(child, &s.img, kT0, CV3(), CV3(9, 9, 9), true));
        EXPECT_EQ(Box(*parent.m_pTgt), c.takesBox ? Box(*child) : (std::vector<uint32_t>{10, 20, 5, 9}))
            << c.recordSonar;
        EXPECT_EQ(parent.m_pTgt->m_nSonar, c.childSonar);
        EXPECT_EQ(parent.m_pTgt->m_iLife, Parent::kRecordLife);
        EXPECT_EQ(parent.m_dLatestChildTime, kT0);
    }
}

TEST(TidoraParentAdd, RemovalsFindByIdAndKeepParentCountsAtOrAboveZero)
{
    Scene s;
    Parent parent;
    auto a = Tgt(1, 100, 110, 10, 14), b = Tgt(2, 120, 125, 10, 14);
    parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(b, &s.img, kT0, CV3(), CV3(9, 9, 9), false);

    // A live child stays where it is.
    auto pos = parent.RemoveChildIfOutOfDate(Tgt(1, 0, 0, 0, 0));
    EXPECT_EQ(*pos, a);
    EXPECT_EQ(parent.m_children.size(), 2u);
    EXPECT_EQ(a->m_nParents, 1);

    // A dropped one goes, and the walk goes on at the next child.
    a->m_iLife = 1;
    // The return value is the position after the erased child, which lets a caller remove children
    // while walking the list. Dereferencing it is allowed here because b follows a; removing the
    // last child would give end().
    EXPECT_EQ(*parent.RemoveChildIfOutOfDate(a), b);
    EXPECT_EQ(a->m_nParents, 0);

    // The other sonar's list never raised the count it lowers: it stops at 0 instead of wrapping.
    auto other = Tgt(9, 100, 110, 10, 14, 2);
    // Pushing the target directly leaves its parent count at 0, as joining this list does, so the
    // removal below starts from zero.
    parent.m_otherSonarChildren.push_back(other);
    EXPECT_EQ(parent.RemoveChildrenOfOtherSonar(other), parent.m_otherSonarChildren.end());
    EXPECT_EQ(other->m_nParents, 0);
    EXPECT_TRUE(parent.m_otherSonarChildren.empty());
}

// The parent box is the union of its children, while the two extents are the largest of single
// children. Ranges 100..110 and 90..104 give a union of 90..110 but a largest extent of 14, not
// 20. Bearings 10..14 and 12..20 give 10..20 and 8. With no children the record's box is all
// zeros.
TEST(TidoraParentAdd, BoxesFollowTheChildren)
{
    Scene s;
    Parent parent;
    parent.UpdateAllFromChildren();
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{0, 0, 0, 0}));

    auto a = Tgt(1, 100, 110, 10, 14), b = Tgt(2, 90, 104, 12, 20, 2);
    parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(b, &s.img, kT0, CV3(), CV3(9, 9, 9), false);
    parent.UpdateAllFromChildren();
    EXPECT_EQ(Box(parent), (std::vector<uint32_t>{90, 110, 10, 20}));
    EXPECT_EQ(parent.m_nMaxRngExtent, 14u);
    EXPECT_EQ(parent.m_nMaxBrgExtent, 8u);

    // The record's range maximum never grows from the parent box.
    SetBox(*parent.m_pTgt, 95, 105, 11, 15);
    parent.UpdateParentTargetRBMinMaxFromEndFrameData();
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{90, 105, 10, 20}));
}

// An other-sonar target has no plane corners here, so the record's own test says no and the test
// box decides: its window stops at cell 0 rather than wrapping.
TEST(TidoraParentAdd, OverlapWithTheTestBoxStopsAtCellZero)
{
    // The offered box lies within the ranges but starts at bearing 1, while the parent ends at
    // bearing 0. Tolerance 0 misses it and tolerance 1 just reaches it. The lower end, 0 - 1, has
    // to stop at 0: an unsigned wrap would put it near the top of the number range, and the window
    // would match nothing.
    struct Case {
        int tol;
        bool overlap;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        Parent parent;
        parent.m_pTgt->m_nSonar = 1;
        SetBox(*parent.m_pTgt, 10, 20, 0, 0);
        SetParentBox(parent, 10, 20, 0, 0);
        EXPECT_EQ(parent.IsTargetOverlappingParent(Tgt(5, 12, 14, 1, 3, 2), 0, c.tol), c.overlap) << c.tol;
    }
}

TEST(TidoraParentAdd, OtherSonarDetectionsJoinOnThePlane)
{
    Scene s;
    Parent parent;
    auto rec = parent.m_pTgt;
    SetBox(*rec, 100, 110, 20, 30);
    // UpdateBoxXY places a box on the common plane. Boxes of different sonars can only be compared
    // there, so the record and both candidates need it before the test.
    rec->UpdateBoxXY(s.ping(), CV3());
    auto near = Tgt(5, 100, 110, 22, 28, 2), far = Tgt(6, 300, 310, 50, 60, 2);
    near->UpdateBoxXY(s.ping(), CV3());
    far->UpdateBoxXY(s.ping(), CV3());
    // A positive answer also has a side effect: the target joins m_otherSonarChildren. A caller
    // that only wants the answer changes the parent all the same.
    EXPECT_TRUE(parent.IsTargetFromOtherSonarOverlappingParent(near, 0, 0));
    EXPECT_TRUE(parent.IsTargetFromOtherSonarOverlappingParent(near, 0, 0)); // once in the list
    EXPECT_FALSE(parent.IsTargetFromOtherSonarOverlappingParent(far, 0, 0));
    EXPECT_EQ(Ids(parent.m_otherSonarChildren), (std::vector<uint32_t>{5}));
}

TEST(TidoraParentAdd, BehindIsJudgedAlongThePreferredChildsSteadyVelocity)
{
    Scene s;
    Parent parent;
    auto p = Tgt(1, 100, 108, 20, 28);
    // Twelve images at one line each move the preferred child from 100..108 to 111..119. Its
    // velocity points to larger ranges, so the target at 60..68 is behind it and the one at
    // 200..208 is ahead.
    Track(*p, s.ping(), 12, kT0, 1); // moving away from the sonar
    parent.m_pPrefChild = p;
    auto behind = Tgt(2, 60, 68, 20, 28), ahead = Tgt(3, 200, 208, 20, 28);
    // The braces copy the shared pointers, not the targets, so the update reaches the original
    // objects. One call is enough here: the judgement needs the centres of these two, but the
    // velocity of the preferred child.
    for (auto& t : {behind, ahead}) {
        t->UpdateCentreXY(s.ping(), kT0, CV3(), CV3(), CV3());
    }
    EXPECT_TRUE(parent.IsTgtBehindLargestChild(behind));
    EXPECT_FALSE(parent.IsTgtBehindLargestChild(ahead));
    // Turned round: the judgement follows the new steps.
    Track(*p, s.ping(), 13, kT0 + 2.0, -1);
    EXPECT_FALSE(parent.IsTgtBehindLargestChild(behind));
    EXPECT_TRUE(parent.IsTgtBehindLargestChild(ahead));
    // Without a preferred child there is no direction to judge by, and the answer is false.
    parent.m_pPrefChild.reset();
    EXPECT_FALSE(parent.IsTgtBehindLargestChild(behind));
}

// The two ways of copying differ. The copy constructor makes a new record with the same values,
// shares the child targets, and starts with an empty other-sonar list and a JSON time of 0.
// Assignment takes over the record pointer itself, so a later change to the record shows in both
// parents.
TEST(TidoraParentAdd, CopiesShareTheChildrenAndOwnTheirRecord)
{
    Scene s;
    Parent parent;
    auto a = Tgt(1, 100, 110, 10, 14);
    parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.m_pTgt->m_nID = 42;
    parent.m_nSharkCount = 3;
    parent.m_dJSONTime = 5.0;
    parent.m_otherSonarChildren.push_back(Tgt(9, 1, 2, 1, 2, 2));

    Parent copy(parent);
    EXPECT_NE(copy.m_pTgt, parent.m_pTgt);
    EXPECT_EQ(copy.m_pTgt->m_nID, 42u);
    // Equality holds although the JSON time and the other-sonar list differ, so neither takes part
    // in the comparison.
    EXPECT_TRUE(copy == parent);
    EXPECT_EQ(copy.m_children, parent.m_children);
    EXPECT_EQ(copy.m_nSharkCount, 3);
    EXPECT_EQ(copy.m_dJSONTime, 0.0);
    EXPECT_TRUE(copy.m_otherSonarChildren.empty());

    Parent assigned;
    assigned = parent;
    EXPECT_EQ(assigned.m_pTgt, parent.m_pTgt);
    EXPECT_EQ(assigned.m_otherSonarChildren.size(), 1u);
    EXPECT_EQ(assigned.m_dJSONTime, 5.0);
}

// ---- the preferred child ----

TEST(TidoraParentPreferred, AnOnlyChildIsPreferredWithoutTheRules)
{
    Scene s;
    Parent parent;
    auto c = Tgt(1, 100, 110, 10, 14);
    c->m_bProbable = 1;
    Track(*c, s.ping(), 4, kT0, 1);
    parent.AddChildTgt(c, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.m_pTgt->m_vVel = CV3(7, 7, 0);
    parent.IdentifyMainChildTarget(s.ping(), kT0 + 1, 3.0);
    EXPECT_EQ(parent.m_pPrefChild, c);
    EXPECT_EQ(parent.m_pLargestChild, c);
    EXPECT_EQ(parent.m_pOldestChild, c);
    EXPECT_EQ(parent.m_pMostProbChild, c);
    EXPECT_EQ(parent.m_pTgt->m_vVel.x, 7.0);
    EXPECT_FALSE(parent.m_bProbChildSeen);
}

// The early stop needs a preferred child that is probable, lies on the record and was seen in this
// very image. The marker in m_pLargestChild shows whether it happened: both children cover 10 by 4
// cells, so a full pass would have picked the earlier one, a.
TEST(TidoraParentPreferred, ACurrentProbablePreferredChildOnTheRecordStopsTheIdentification)
{
    Scene s;
    Parent parent;
    auto a = Tgt(1, 100, 110, 10, 14), b = Tgt(2, 120, 130, 10, 14);
    a->m_bProbable = 1;
    a->m_dLastTime = b->m_dLastTime = kT0;
    parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(b, &s.img, kT0, CV3(), CV3(9, 9, 9), false);
    parent.m_pPrefChild = a;
    parent.m_pLargestChild = b; // what a reset would clear

    parent.IdentifyMainChildTarget(s.ping(), kT0, 3.0);
    EXPECT_EQ(parent.m_pLargestChild, b);
    EXPECT_EQ(parent.m_frameChildren.size(), 2u);

    // Not current: the important children are found again.
    parent.IdentifyMainChildTarget(s.ping(), kT0 + kDt, 3.0);
    EXPECT_TRUE(parent.m_frameChildren.empty());
    EXPECT_EQ(parent.m_pPrefChild, a);
}

// Being older and larger is not enough to take over: old has 20 by 20 cells and five more seconds,
// yet young stays preferred. Only when young's life falls to 1 does the choice open again, which
// keeps the parent from jumping between children.
TEST(TidoraParentPreferred, OnlyAMissingOrDroppedPreferredChildIsReplaced)
{
    Scene s;
    Parent parent;
    auto old = Tgt(1, 100, 120, 10, 30), young = Tgt(2, 200, 204, 40, 42);
    old->m_dFirstTime = kT0 - 5;
    young->m_dFirstTime = kT0;
    old->m_dLastTime = young->m_dLastTime = kT0;
    parent.AddChildTgt(old, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(young, &s.img, kT0, CV3(), CV3(9, 9, 9), false);
    parent.m_pPrefChild = young;
    parent.IdentifyMainChildTarget(s.ping(), kT0, 3.0);
    EXPECT_EQ(parent.m_pOldestChild, old);
    EXPECT_EQ(parent.m_pLargestChild, old);
    EXPECT_EQ(parent.m_pPrefChild, young);

    young->m_iLife = 1;
    parent.IdentifyMainChildTarget(s.ping(), kT0 + kDt, 3.0);
    EXPECT_EQ(parent.m_pPrefChild, old);
}

TEST(TidoraParentPreferred, ImportantChildrenTable)
{
    Scene s;
    Parent parent;
    // Equal areas: the earlier child stays the largest.
    auto first = Tgt(1, 100, 110, 10, 14), second = Tgt(2, 100, 110, 10, 14);
    // Small without the probable flag never ranks; Potential does.
    auto small = Tgt(3, 50, 52, 50, 51), potential = Tgt(4, 60, 62, 50, 51);
    small->m_nType = TGT_SMALL;
    potential->m_nType = TGT_POTENTIAL;
    potential->m_bPotential = 1;
    for (auto& t : {first, second, small, potential}) {
        // Only the first child opens the image. A true flag on a later one would start the image
        // anew.
        t->m_dLastTime = kT0;
        parent.AddChildTgt(t, &s.img, kT0, CV3(), CV3(9, 9, 9), t == first);
    }
    parent.IdentifyMainChildTarget(s.ping(), kT0, 3.0);
    EXPECT_EQ(parent.m_pLargestChild, first);
    EXPECT_EQ(parent.m_pMostProbChild, potential);
    EXPECT_TRUE(parent.m_bPotChildSeen);

    // Flags once set stay set for the parent's life.
    parent.m_bTailSeen = parent.m_bOversizeChildSeen = true;
    potential->m_nType = TGT_SMALL;
    potential->m_bPotential = 0;
    parent.IdentifyMainChildTarget(s.ping(), kT0 + kDt, 3.0);
    EXPECT_TRUE(parent.m_bTailSeen);
    EXPECT_TRUE(parent.m_bPotChildSeen);
    EXPECT_TRUE(parent.m_bOversizeChildSeen);
    EXPECT_EQ(parent.m_pMostProbChild, nullptr);
}

// The three rules share one time limit: the candidate's last time minus the record's must be less
// than 1.0 s. A candidate 3 s older passes, one 0.999 s newer passes, and one exactly 1.0 s newer
// does not.
TEST(TidoraParentPreferred, RulesTakeCandidatesLessThanASecondNewer)
{
    struct Case {
        double ahead;
        bool chosen;
    } cases[] = {{-3.0, true}, {0.999, true}, {1.0, false}};
    for (const Case& c : cases) {
        Parent parent;
        auto cand = Tgt(1, 100, 110, 10, 14);
        cand->m_dLastTime = kT0 + c.ahead;
        // The child goes straight into the list because AddChildTgt would also write to the
        // record, whose last time is the other half of the comparison.
        parent.m_children.push_back(cand);
        parent.m_pTgt->m_dLastTime = kT0;

        bool changed = false;
        parent.m_pOldestChild = cand;
        parent.IsOldestChildPreferred(kT0, changed);
        EXPECT_EQ(changed, c.chosen) << "oldest " << c.ahead;

        // The previous rule may have made the candidate preferred. Clearing the pointer and the
        // flag lets each rule start from the same state.
        parent.m_pPrefChild.reset();
        changed = false;
        parent.m_pLargestChild = cand;
        parent.IsLargestChildPreferred(changed);
        EXPECT_EQ(changed, c.chosen) << "largest " << c.ahead;

        parent.m_pPrefChild.reset();
        changed = false;
        parent.m_pMostProbChild = cand;
        parent.IsMostProbableChildPreferred(kT0, changed);
        EXPECT_EQ(changed, c.chosen) << "most probable " << c.ahead;
        EXPECT_EQ(parent.m_pPrefChild != nullptr, c.chosen);
    }
}

// ---- validation ----

TEST(TidoraParentValid, NoChildrenClearsThePreferredChildAtOnce)
{
    Scene s;
    Parent parent;
    // This preferred child is not in the child list, which is empty. The check must drop the
    // pointer at once and leave the record's box as it was.
    parent.m_pPrefChild = Tgt(1, 1, 2, 1, 2);
    SetBox(*parent.m_pTgt, 10, 20, 5, 9);
    parent.CheckChildrenAreValid(s.ping(), &s.img, 5, 5, kT0);
    EXPECT_EQ(parent.m_pPrefChild, nullptr);
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{10, 20, 5, 9}));
}

// The neighbour starts one range cell past the preferred child. Absorbing it stretches the
// preferred box from 100..102 to 100..104 and brings its last time up to the neighbour's kT0 +
// 0.05, which is also noted as the absorb time. The neighbour is not removed, so the list still
// has two children.
TEST(TidoraParentValid, ASmallNeighbourIsAbsorbedAndStaysAChild)
{
    Scene s;
    Parent parent;
    auto p = Tgt(1, 100, 102, 20, 22), n = Tgt(2, 103, 104, 21, 22);
    p->m_dLastTime = kT0;
    n->m_dLastTime = kT0 + 0.05;
    parent.AddChildTgt(p, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(n, &s.img, kT0, CV3(), CV3(9, 9, 9), false);
    parent.m_pPrefChild = p;
    parent.CheckChildrenAreValid(s.ping(), &s.img, 5, 5, kT0);
    EXPECT_EQ(Box(*p), (std::vector<uint32_t>{100, 104, 20, 22}));
    EXPECT_EQ(p->m_dLastTime, kT0 + 0.05);
    EXPECT_EQ(parent.m_dAbsorbTime, kT0 + 0.05);
    EXPECT_EQ(parent.m_children.size(), 2u);
}

// Ten cells are 1 m, so each of a and b is within the 2 m limit along range. They go because the
// preferred child itself is too long, not for their own size. The preferred child stays despite
// its 3 m, and the record falls back to its box.
TEST(TidoraParentValid, OnceThePreferredChildIsOverALimitEveryFurtherChildLeaves)
{
    Scene s;
    Parent parent;
    // 3 m along range against a limit of 2 m.
    auto p = Tgt(1, 100, 130, 20, 24), a = Tgt(2, 140, 150, 40, 48), b = Tgt(3, 200, 210, 50, 58);
    for (auto& t : {p, a, b}) {
        t->m_dFirstTime = t == p ? kT0 - 1 : kT0;
        t->m_dLastTime = kT0;
        parent.AddChildTgt(t, &s.img, kT0, CV3(), CV3(9, 9, 9), t == p);
    }
    parent.m_pPrefChild = p;
    parent.CheckChildrenAreValid(s.ping(), &s.img, 2.0, 2.0, kT0);
    EXPECT_EQ(Ids(parent.m_children), (std::vector<uint32_t>{1}));
    EXPECT_EQ(parent.m_pPrefChild, p);
    EXPECT_EQ(a->m_nParents, 0);
    EXPECT_EQ(b->m_nParents, 0);
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{100, 130, 20, 24}));
}

// A record grown over its limits while its preferred child stays within them: the children the check found
// that may go (here one in front, not behind the preferred child) leave, and the record is checked again and
// rebuilt from the preferred child.
TEST(TidoraParentValid, ARecordOverItsLimitsLosesTheChildrenItsCheckFound)
{
    Scene s;
    Parent parent;
    // The preferred child is 1 m along range and about as wide; the other, 5 m in front of it, makes the
    // record 7 m long against limits of 2 m, too much for the preferred child to absorb.
    auto p = Tgt(1, 200, 210, 20, 26), a = Tgt(2, 140, 150, 20, 26);
    for (auto& t : {p, a}) {
        // The preferred child is made one second older, so it also ranks first by age.
        t->m_dFirstTime = t == p ? kT0 - 1 : kT0;
        t->m_dLastTime = kT0;
        parent.AddChildTgt(t, &s.img, kT0, CV3(), CV3(9, 9, 9), t == p);
    }
    parent.m_pPrefChild = p;
    parent.m_pTgt->m_nFrontEdge = 0; // settled, as the engine's refresh does before the check
    parent.CheckChildrenAreValid(s.ping(), &s.img, 2.0, 2.0, kT0);
    EXPECT_EQ(Ids(parent.m_children), (std::vector<uint32_t>{1}));
    EXPECT_EQ(parent.m_pPrefChild, p);
    EXPECT_EQ(a->m_nParents, 0);
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{200, 210, 20, 26}));
}

TEST(TidoraParentValid, ChildrenOfAnotherSonarOnlyGiveTheRecordAnEmptyBox)
{
    Scene s;
    Parent parent;
    auto a = Tgt(1, 100, 110, 20, 24, 2), b = Tgt(2, 112, 118, 20, 24, 2);
    parent.AddChildTgt(a, &s.img, kT0, CV3(), CV3(9, 9, 9), true);
    parent.AddChildTgt(b, &s.img, kT0, CV3(), CV3(9, 9, 9), false);
    // This must follow the additions, since the first of them gave the record sonar 2. With the
    // record on sonar 1, neither child can supply cells for it, and the box becomes zeros instead
    // of 100..118.
    parent.m_pTgt->m_nSonar = 1;
    parent.CheckChildrenAreValid(s.ping(), &s.img, 5, 5, kT0);
    EXPECT_EQ(Box(*parent.m_pTgt), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// Without history only age decides: 1.0 s is kept and 1.1 s may go. With a track the speed
// decides: one line per image is 0.1 m in 0.1 s, or 1 m/s, which is a believable swimmer; standing
// still or 12 m/s is not.
TEST(TidoraParentValid, PrunableTable)
{
    Scene s;
    struct Case {
        const char* what;
        double age;
        int lines; // per image of a 12-image track; 0 none
        bool prunable;
    } cases[] = {
        {"no history, 1.0 s old", 1.0, 0, false},
        {"no history, 1.1 s old", 1.1, 0, true},
        {"1 m/s", 0.0, 1, false},
        {"still", 0.0, -1, true},
        {"12 m/s", 0.0, 12, true},
    };
    for (const Case& c : cases) {
        Parent parent;
        auto t = Tgt(1, 100, 104, 20, 22);
        // The value -1 stands for a track that does not move, because 0 already means no track at
        // all. It is turned into a step of 0 here.
        if (c.lines != 0)
            Track(*t, s.ping(), 12, kT0, c.lines > 0 ? c.lines : 0);
        // Age is the gap between the newest child time of the parent and this target's last time.
        // The tracked rows use 0, so only their speed can make them prunable.
        parent.m_dLatestChildTime = t->m_dLastTime + c.age;
        Parent::TgtVec l;
        parent.AddTgtToListIfCanBePruned(t, l);
        EXPECT_EQ(l.size(), c.prunable ? 1u : 0u) << c.what;
    }
}

TEST(TidoraParentValid, OrderForDeletionPutsProbableAndLongTracksFirst)
{
    Parent parent;
    struct Child {
        uint32_t id;
        bool probable;
        unsigned count;
        double time;
    } children[] = {{1, true, 3, 10}, {2, false, 9, 5}, {3, true, 3, 8}};
    // The probable flag outweighs the sample count: id 2 has nine samples but comes last. Ids 1
    // and 3 tie on flag and count, and the one with the earlier last time, 8 against 10, goes
    // first.
    for (const Child& sp : children) {
        auto t = Tgt(sp.id, 1, 2, 1, 2);
        t->m_bProbable = sp.probable;
        t->m_hist.m_nSamples = sp.count;
        t->m_dLastTime = sp.time;
        parent.m_children.push_back(t);
    }
    parent.OrderChildrenForDeletion();
    EXPECT_EQ(Ids(parent.m_children), (std::vector<uint32_t>{3, 1, 2}));
}

// ---- the per-image box ----

TEST(TidoraParentBox, FrontEdgeSwapsToAnEndOfTheLongAxis)
{
    Scene s;
    Parent parent;
    // 3 m along range, 1 m across at 10 m.
    SetBox(*parent.m_pTgt, 100, 130, 20, 30);
    parent.m_pTgt->m_nFrontEdge = 0;
    parent.m_pTgt->m_nSideEdge = 1;
    parent.UpdateFrontEdgeID(s.ping());
    EXPECT_EQ(parent.m_pTgt->m_nFrontEdge, 1);
    EXPECT_EQ(parent.m_pTgt->m_nSideEdge, 0);
    parent.UpdateFrontEdgeID(s.ping());
    EXPECT_EQ(parent.m_pTgt->m_nFrontEdge, 1);
}

TEST(TidoraParentBox, WithoutBearingsNothingChangesAfterThePreferredChild)
{
    Scene s;
    Parent parent;
    // A record without bearings still meets a preferred child from beam 0, so it keeps it.
    auto p = Tgt(1, 100, 110, 0, 4);
    parent.m_children.push_back(p);
    parent.m_pPrefChild = p;
    parent.m_pTgt->m_nSonar = 1;
    // A bearing minimum of kNone with a maximum of 0 marks a record without bearings.
    SetBox(*parent.m_pTgt, 100, 110, kNone, 0);
    // The value 77 is a marker. The parent box is reset to empty before the method gives up, but
    // the size is computed later and so must still read 77.
    parent.m_dParentRngSize = 77.0;
    parent.m_nMaxRngExtent = 5;
    parent.UpdateBBToThisFrame(&s.img, CV3(9, 9, 3));
    EXPECT_EQ(Box(parent), (std::vector<uint32_t>{kNone, 0, kNone, 0}));
    EXPECT_EQ(parent.m_dParentRngSize, 77.0);
}

// The record leads with its near side (front 1, side 0: keep near, keep left).
TEST(TidoraParentBox, NearFrontKeepsTheNearEdgeAndReachesTheLargestExtent)
{
    // In the first row the far edge is 50 + 12 = 62. In the second the parent's earlier near edge
    // of 40 wins over 50, and 40 + 12 = 52 lies beyond the record's 51. In the third the record's
    // 60 lies beyond 52 and is used.
    struct Case {
        uint32_t pRMin, recRMax;
        std::vector<uint32_t> box;
    } cases[] = {
        {50, 55, {50, 62, 10, 20}}, // 12 cells beyond the near edge
        {40, 51, {40, 52, 10, 20}}, // as far as 12 cells from P's nearer edge
        {40, 60, {40, 60, 10, 20}}, // R's far edge when it lies beyond
    };
    for (const Case& c : cases) {
        Scene s;
        Parent parent;
        auto p = Tgt(1, 50, 55, 10, 20);
        parent.m_children.push_back(p);
        parent.m_pPrefChild = p;
        parent.m_pTgt->m_nSonar = 1;
        SetBox(*parent.m_pTgt, 50, c.recRMax, 10, 20);
        parent.m_pTgt->m_nFrontEdge = 1;
        parent.m_pTgt->m_nSideEdge = 0;
        SetParentBox(parent, c.pRMin, c.pRMin + 2, 10, 20);
        parent.m_nMaxRngExtent = 12;
        // Limits of 50 m are far above any size in the table, so the edge rules alone shape the
        // box.
        parent.UpdateBBToThisFrame(&s.img, CV3(50, 50, 3));
        EXPECT_EQ(Box(parent), c.box) << c.pRMin << ' ' << c.recRMax;
    }
}

// The extents of 12 and 9 are larger than the box, which ends at range 5 and bearing 3. Measured
// back from those ends the minima would be -7 and -6, which unsigned cells cannot hold, so they
// must stop at 1. The maxima must stay within the image.
TEST(TidoraParentBox, MinimaNeverFallBelowOne)
{
    Scene s;
    Parent parent;
    auto p = Tgt(1, 0, 5, 0, 3);
    parent.m_children.push_back(p);
    parent.m_pPrefChild = p;
    parent.m_pTgt->m_nSonar = 1;
    SetBox(*parent.m_pTgt, 0, 5, 0, 3);
    parent.m_pTgt->m_nFrontEdge = 3;
    parent.m_pTgt->m_nSideEdge = 2;
    SetParentBox(parent, 0, 5, 0, 3);
    parent.m_nMaxRngExtent = 12;
    parent.m_nMaxBrgExtent = 9;
    parent.UpdateBBToThisFrame(&s.img, CV3(50, 50, 3));
    EXPECT_GE(parent.m_nRMin, 1u);
    EXPECT_GE(parent.m_nBMin, 1u);
    EXPECT_LE(parent.m_nRMax, s.img.m_nRngs);
    EXPECT_LE(parent.m_nBMax, s.img.m_nBrgs);
}

TEST(TidoraParentBox, OtherSonarViewsApartFromTheRecordMoveTheCentre)
{
    Scene s;
    // A view that overlaps the record adds nothing new, so the centre stays the record's own. One
    // that lies apart pulls it to the midpoint of the two centres.
    struct Case {
        const char* what;
        bool withOther, otherOverlaps;
        bool centreIsRecords;
    } cases[] = {
        {"no other sonar", false, false, true},
        {"every other view on the record", true, true, true},
        {"a view apart", true, false, false},
    };
    for (const Case& c : cases) {
        Parent parent;
        auto p = Tgt(1, 100, 110, 20, 30);
        parent.m_children.push_back(p);
        parent.m_pPrefChild = p;
        auto& rec = *parent.m_pTgt;
        rec.m_nSonar = 1;
        SetBox(rec, 100, 110, 20, 30);
        // The record's centre has to be placed first, because both the method and the expected
        // value are worked out from it.
        rec.UpdateCentreXY(s.ping(), kT0, CV3(), CV3(), CV3());
        SetParentBox(parent, 100, 110, 20, 30);
        auto other = c.otherOverlaps ? Tgt(9, 102, 108, 22, 28, 2) : Tgt(9, 200, 210, 40, 50, 2);
        other->UpdateCentreXY(s.ping(), kT0, CV3(), CV3(), CV3());
        if (c.withOther)
            parent.m_otherSonarChildren.push_back(other);
        parent.UpdateBBToThisFrame(&s.img, CV3(50, 50, 3));
        const CV3 expect = c.centreIsRecords ? rec.m_vCentre : (other->m_vCentre + rec.m_vCentre) * 0.5;
        EXPECT_NEAR(parent.m_vPos.x, expect.x, 1e-9) << c.what;
        EXPECT_NEAR(parent.m_vPos.y, expect.y, 1e-9) << c.what;
        EXPECT_FALSE(std::isnan(parent.m_vSize.x)) << c.what;
    }
}

TEST(TidoraParentBox, OutlyingChildrenLeaveFarthestFirstButNeverTheOneAtTheMean)
{
    Scene s;
    Parent parent;
    auto atMean = Tgt(1, 100, 110, 20, 24), near = Tgt(2, 112, 116, 20, 24), far = Tgt(3, 300, 310, 50, 54);
    atMean->m_vBoxCentroid = CV3(1, 10, 0);
    near->m_vBoxCentroid = CV3(2, 10, 0);
    far->m_vBoxCentroid = CV3(9, 30, 0);
    for (auto& t : {atMean, near, far}) {
        parent.m_children.push_back(t);
        // The children were pushed in directly, so the count that AddChildTgt would have raised is
        // set by hand.
        t->m_nParents = 1;
    }
    parent.m_vCentroidSum = CV3(1, 10, 0);
    parent.m_nCentroidCount = 1;
    SetParentBox(parent, 100, 310, 20, 54);

    // A parent box that stays too big: every child off the mean goes.
    parent.RemoveOutlyingChildrenAndUpdateMaxSize(&s.img, true, true, CV3(0.1, 0.1, 3));
    EXPECT_EQ(Ids(parent.m_children), (std::vector<uint32_t>{1}));

    // Within the limits after the first removal: only the farthest goes.
    Parent second;
    for (auto& t : {atMean, near, far})
        second.m_children.push_back(t);
    second.m_vCentroidSum = CV3(1, 10, 0);
    second.m_nCentroidCount = 1;
    // This box is already within the limits, yet one child still leaves: the farthest is removed
    // first and the size is looked at afterwards.
    SetParentBox(second, 100, 110, 20, 24);
    second.RemoveOutlyingChildrenAndUpdateMaxSize(&s.img, true, true, CV3(50, 50, 3));
    EXPECT_EQ(Ids(second.m_children), (std::vector<uint32_t>{1, 2}));
}

// ---- the shark verdict ----

namespace {

// A parent whose record and preferred child passed the first steps: a probable child seen, sizes
// r along range and a across on the record.
struct SharkRig {
    Scene s;
    Parent parent;
    CLumTgtPtr pref = Tgt(1, 100, 108, 20, 36);
    CTidoraReportLogger logs;

    SharkRig(double r = 0.8, double a = 1.7)
    {
        parent.m_children.push_back(pref);
        parent.m_pPrefChild = pref;
        parent.m_bProbChildSeen = true;
        SetBox(*parent.m_pTgt, 100, 108, 20, 36);
        Sizes(r, a);
        pref->m_dSizeR = 0.8;
        pref->m_dSizeB = 1.7;
    }
    void Sizes(double r, double a)
    {
        parent.m_pTgt->m_dSizeR = r;
        parent.m_pTgt->m_dSizeB = a;
    }
    // The time is fixed at kT0, so repeated calls judge the same image. A test that needs time to
    // pass calls IsParentAShark directly.
    void Call(int frames = 4, double limit = 3.0) { parent.IsParentAShark(kT0, logs, frames, limit); }
};

} // namespace

// The record starts as TGT_SHARK with counters of 2 and 3, so a row shows both effects of an early
// stop: the old type is replaced, while the counters and the probability stay as they were. A size
// of 4.0 by 3.5 m makes a ray; 4.0 by 0.3 m is too slender and makes a group.
TEST(TidoraParentShark, EarlyStopsLeaveTheCountersAndProbability)
{
    struct Case {
        const char* what;
        std::function<void(SharkRig&)> set;
        uint32_t type;
    } cases[] = {
        {"no preferred child", [](SharkRig& r) { r.parent.m_pPrefChild.reset(); }, TGT_GROUP},
        {"no evidence", [](SharkRig& r) { r.parent.m_bProbChildSeen = false; }, TGT_GROUP},
        {"preferred child a ray", [](SharkRig& r) { r.pref->m_bRay = 1; }, TGT_GROUP},
        {"ray or bait ball", [](SharkRig& r) { r.Sizes(4.0, 3.5); }, TGT_RAY},
        {"slender", [](SharkRig& r) { r.Sizes(4.0, 0.3); }, TGT_GROUP},
    };
    for (const Case& c : cases) {
        SharkRig rig;
        rig.parent.m_nSharkCount = 2;
        rig.parent.m_nSharkFrames = 3;
        rig.parent.m_pTgt->m_nType = TGT_SHARK;
        c.set(rig);
        rig.Call();
        EXPECT_EQ(rig.parent.m_pTgt->m_nType, c.type) << c.what;
        EXPECT_EQ(rig.parent.m_nSharkCount, 2) << c.what;
        EXPECT_EQ(rig.parent.m_nSharkFrames, 3u) << c.what;
        EXPECT_EQ(rig.parent.m_pTgt->m_nSharkProb, 0u) << c.what;
    }
}

TEST(TidoraParentShark, ARayStaysARayUnlessAlreadyAShark)
{
    SharkRig rig(4.0, 3.5);
    rig.Call();
    EXPECT_EQ(rig.parent.m_pTgt->m_nType, TGT_RAY);
    EXPECT_TRUE(rig.parent.m_pTgt->m_bRay);
    // The size is now that of a good candidate, but m_bRay is still set from the first call. The
    // type falls back to group and the probability stays 0, so the flag outlasts the size that
    // caused it.
    rig.Sizes(0.8, 1.7);
    rig.Call(); // stops at the ray flag
    EXPECT_EQ(rig.parent.m_pTgt->m_nType, TGT_GROUP);
    EXPECT_EQ(rig.parent.m_pTgt->m_nSharkProb, 0u);
}

// Passing the orientation step shows in the probability, which only later steps write.
TEST(TidoraParentShark, OrientationTable)
{
    // A record that is wider than it is long needs support from the front votes. At 2.0 m across
    // to 1.0 m along, five votes are enough and four are not; at 1.2 m across even ten do not
    // help. At 0.9 m across the length already lies along range, and no votes are needed.
    struct Case {
        double across;
        int votes;
        bool passes;
    } cases[] = {
        {2.0, 4, false},
        {2.0, 5, true},
        {1.2, 10, false},
        {0.9, 0, true},
    };
    for (const Case& c : cases) {
        SharkRig rig(1.0, c.across);
        rig.parent.m_pTgt->m_nFrontEdge = 1;
        for (int i = 0; i < c.votes; ++i)
            rig.parent.m_pTgt->m_frontVotes.push_back(1);
        rig.Call();
        EXPECT_EQ(rig.parent.m_pTgt->m_nSharkProb != 0, c.passes) << c.across << " m, " << c.votes << " votes";
    }
}

TEST(TidoraParentShark, StillObjectsLoseEvidenceAndProbabilityCountsSharkFrames)
{
    // The record's latest speed: evidence fades only below 0.25 m/s.
    struct Case {
        int count;
        unsigned frames;
        double speed;
        int countAfter;
        uint32_t prob;
    } cases[] = {
        {0, 0, 0.0, 0, 40}, {1, 5, 0.0, 0, 45}, {3, 200, 0.0, 2, 99}, {2, 0, 0.25, 2, 40}, {2, 0, 0.2499, 1, 40},
    };
    for (const Case& c : cases) {
        SharkRig rig;
        rig.parent.m_nSharkCount = c.count;
        rig.parent.m_nSharkFrames = c.frames;
        rig.parent.m_pTgt->m_vVel = CV3(c.speed, 0.0, 0.0);
        rig.Call();
        EXPECT_EQ(rig.parent.m_nSharkCount, c.countAfter) << c.count << " at " << c.speed << " m/s";
        EXPECT_EQ(rig.parent.m_pTgt->m_nSharkProb, c.prob) << c.count << " at " << c.speed << " m/s";
        EXPECT_EQ(rig.parent.m_pTgt->m_nType, TGT_GROUP);
    }
}

// The line holds four values, four more, the single count and three numbers with six decimals.
// Position is the only thing that tells them apart, so a change of order alters the meaning of the
// log.
TEST(TidoraParentShark, ReportLineListsTwelveValuesInOrder)
{
    const unsigned s[4] = {1, 2, 3, 4}, t[4] = {5, 6, 7, 8};
    EXPECT_EQ(Parent::FormatSharkReportLine(s, t, 9, 0.5, 1.25, 2.0),
              "Is Shark, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.500000, 1.250000, 2.000000");
}

// Image by image as the engine calls it: the record and the preferred child move a line per image,
// then the front edge and the verdict.
TEST(TidoraParentShark, StrongEvidenceDeclaresASharkInTheFourthImage)
{
    SharkRig rig;
    auto& rec = *rig.parent.m_pTgt;
    rig.parent.m_bTailSeen = true;
    const CPing* ping = rig.s.ping();
    // Record and preferred child take the same step, 0.1 m in 0.1 s. That is 1 m/s, well above the
    // 0.25 m/s below which evidence fades. The front edge is updated after the centres, since it
    // is judged from the record's new position.
    auto image = [&](int i) {
        const double time = kT0 + i * kDt;
        for (CLumTgt* t : {&rec, rig.pref.get()}) {
            if (i > 0)
                SetBox(*t, t->m_nRMin + 1, t->m_nRMax + 1, t->m_nBMin, t->m_nBMax);
            t->UpdateCentreXY(ping, time, CV3(), CV3(), CV3());
        }
        rig.parent.UpdateFrontEdgeID(rig.s.ping());
    };
    // Images 0 to 11 only build up the track; no verdict is asked for yet.
    for (int i = 0; i < 12; ++i)
        image(i);
    ASSERT_GT(rec.m_hist.m_nSamples, 4u);
    const int frames = 4;
    // The verdicts fall in images 12 to 15. Each adds one to the count, and the type stays group
    // until the count reaches the four frames asked for.
    for (int n = 1; n <= frames; ++n) {
        image(11 + n);
        rig.parent.IsParentAShark(kT0 + (11 + n) * kDt, rig.logs, frames, 3.0);
        EXPECT_EQ(rig.parent.m_nSharkCount, n);
        EXPECT_EQ(rec.m_nType, n < frames ? TGT_GROUP : TGT_SHARK) << n;
    }
    EXPECT_TRUE(rec.m_bShark);
    // This is 10 more than the 40 plus frames that the still records above get, under the same cap
    // of 99.
    EXPECT_EQ(rec.m_nSharkProb, std::min(99u, 40u + rig.parent.m_nSharkFrames + 10u));
}

// ---- the multi-sonar record ----

TEST(MultiSonarParent, AnswersByRecordIdAndCopiesAnswerAsTheirSource)
{
    auto parent = std::make_shared<Parent>();
    parent->m_pTgt->m_nID = 77;
    auto sameId = std::make_shared<Parent>();
    sameId->m_pTgt->m_nID = 77;
    auto other = std::make_shared<Parent>();
    other->m_pTgt->m_nID = 78;

    CMultiSonarTidoraParentTarget multi;
    EXPECT_FALSE(multi.IsSonarOnList(parent));
    auto entry = std::make_shared<CMultiSonarParentEntry>();
    entry->m_nSonarId = 1;
    entry->m_pParent = parent;
    multi.m_parents.push_back(entry);
    multi.m_vFrame1 = CV3(1, 2, 3);

    const CMultiSonarTidoraParentTarget copy(multi);
    for (const auto& p : {parent, sameId, other, ParentPtr()})
        EXPECT_EQ(copy.IsSonarOnList(p), multi.IsSonarOnList(p));
    EXPECT_TRUE(copy.IsSonarOnList(sameId));
    EXPECT_FALSE(copy.IsSonarOnList(other));
    EXPECT_EQ(copy.m_vFrame1.y, 2.0);
}

// ---- one object through the engine's calls ----

// A body swimming towards the sonar a line per image, a tail beside it, an echo just behind, all of
// sonar 1, and the second sonar's view of the body on the plane; tail and echo are judged probable.
TEST(TidoraParentScenario, OneObjectOverThirtyImagesStaysOneShark)
{
    Scene scene;
    ParentPtr parent;
    const CTidoraReportLogger logs;
    const CV3 limits(5.0, 5.0, 3.0);
    // Over 30 images the body moves from 200..208 to 171..179. The tail starts one beam past the
    // body's bearing 36. The echo starts four lines beyond its far edge, which is behind it as the
    // body swims towards smaller ranges.
    auto body = Tgt(11, 200, 208, 20, 36), tail = Tgt(12, 202, 208, 37, 41), echo = Tgt(13, 212, 216, 24, 30);
    auto view = Tgt(14, 200, 208, 20, 36, 2);
    tail->m_bProbable = echo->m_bProbable = 1;
    body->m_dFirstTime = kT0;
    const std::vector<CLumTgtPtr> dets{body, tail, echo, view};
    std::vector<uint32_t> extents;
    for (int i = 0; i < 30; ++i) {
        const double time = kT0 + i * kDt;
        for (const auto& d : dets) {
            if (i > 0)
                SetBox(*d, d->m_nRMin - 1, d->m_nRMax - 1, d->m_nBMin, d->m_nBMax);
            d->UpdateCentreXY(scene.ping(), time, CV3(), CV3(), CV3());
            // Renewed in each image, because a life of 1 would count as dropped.
            d->m_iLife = 4;
            // A first time of 0.0 means not yet seen. Image times start at kT0, so the value is
            // filled in once and then kept.
            if (d->m_dFirstTime == 0.0)
                d->m_dFirstTime = time;
        }
        // The parent is born in the first image from the body alone. The identification then takes
        // the path for an only child, which makes the body the preferred child before the other
        // detections are offered.
        if (!parent) {
            parent = std::make_shared<Parent>();
            ASSERT_TRUE(parent->AddChildTgt(body, &scene.img, time, CV3(), limits, true));
            parent->m_pTgt->m_nType = TGT_GROUP;
            parent->m_pTgt->m_dLastTime = body->m_dPrevTime;
            parent->IdentifyMainChildTarget(scene.ping(), time, 0.1);
            parent->m_pTgt->m_nID = 5000;
        }
        OfferImage(*parent, dets, scene.img, time, limits);
        RefreshParent(*parent, scene.img, time, limits, logs);

        Parent& p = *parent;
        EXPECT_EQ(p.m_pPrefChild, body) << "image " << i;
        // The parent count must be 1 for a member of m_children and 0 otherwise. The second
        // sonar's view stays at 0, because joining the other-sonar list does not raise it.
        for (const auto& d : dets)
            EXPECT_EQ(d->m_nParents, p.FindChildTarget(d) != p.m_children.end() ? 1 : 0) << d->m_nID << " image " << i;
        // Two entries per image, range extent and then bearing extent. Extents are stored rather
        // than edges because the box itself moves a line per image.
        extents.push_back(p.m_nRMax - p.m_nRMin);
        extents.push_back(p.m_nBMax - p.m_nBMin);
    }
    const Parent& p = *parent;
    // The three detections of sonar 1 are children, while the view of sonar 2 is kept only in the
    // separate list.
    EXPECT_EQ(p.m_children.size(), 3u);
    EXPECT_EQ(Ids(p.m_otherSonarChildren), (std::vector<uint32_t>{14}));
    EXPECT_TRUE(p.m_bTailSeen);
    EXPECT_EQ(p.m_pTgt->m_nType, TGT_SHARK);
    EXPECT_TRUE(p.m_pTgt->m_bShark);
    EXPECT_GE(p.m_nSharkCount, 4);
    // The box settles: its extents are the same in each of the last ten images.
    const std::vector<uint32_t> last(extents.end() - 2, extents.end());
    // Thirty images give 60 entries, so the loop runs over entries 40 to 59, which are images 20
    // to 29. The printed k / 2 is the image number.
    for (size_t k = extents.size() - 20; k < extents.size(); k += 2)
        EXPECT_EQ((std::vector<uint32_t>{extents[k], extents[k + 1]}), last) << k / 2;
}
