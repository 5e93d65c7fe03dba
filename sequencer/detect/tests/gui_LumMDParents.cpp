// The engine's parent targets on a real sonar task: parents grown, offered targets and refreshed, overlapping parents resolved, targets of two sonars compared, and the whole road fed generated images in the Pelagrix mode.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/display/ColTbl.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/MultiSonarTidoraParent.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

using ParentPtr = std::shared_ptr<CTidoraParentTgt>;

// 13:02:03 UTC on the scene's day, and a tenth into that second.
constexpr double kT0 = CSynthScene::kStartTime + 3723.1;

CSynthScene QuietScene(int sonars = 1)
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(1, o, std::vector<SynthSonar>(size_t(sonars)));
}

// The engine in the Pelagrix mode at kT0, with a sonar image of the scene's geometry to hand it.
struct ParentRig {
    explicit ParentRig(int sonars = 1) : rig(QuietScene(sonars)), md(*rig.md), img(rig.Image(0))
    {
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, false);
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true);
        md.m_dTime_MD = kT0;
    }
    CPing* Ping() { return img.Ping(); }
    // One image's parent stage, as the evaluation pass ends it.
    void Stage()
    {
        md.ResetTargetCounts();
        md.FindTidoraParentTargets(&palette, Ping(), &img, &img);
    }
    // A moving probable target of lines [r0, r1] and beams [b0, b1], heading across the beams, sized by the
    // model, alive, without a track yet.
    CLumTgtPtr Tgt(uint32_t id, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1, uint32_t sonar = 1)
    {
        auto t = std::make_shared<CLumTgt>(int(r0), int(b0));
        t->m_nID = id;
        t->m_nRMin = r0, t->m_nRMax = r1, t->m_nBMin = b0, t->m_nBMax = b1;
        t->m_nSonar = sonar;
        t->m_iLife = md.m_iPersistFrames;
        t->m_vVel = CV3(0.5, 0.0, 0.0);
        t->m_bProbable = 1;
        t->m_nFrontEdge = 0;
        double r = 0.0, b = 0.0;
        t->GetSizeRBm(r, b, Ping());
        t->UpdateBoxXY(Ping(), CV3());
        t->m_vCentre = (t->m_vNL + t->m_vFR) * 0.5;
        return t;
    }
    // A parent of the children, the first of them leading, with its box and record made from them.
    ParentPtr Parent(uint32_t id, std::initializer_list<CLumTgtPtr> children)
    {
        auto p = std::make_shared<CTidoraParentTgt>();
        bool first = true;
        for (const CLumTgtPtr& c : children) {
            EXPECT_TRUE(p->AddChildTgt(c, &img, md.m_dTime_MD, CV3(),
                                       CV3(md.MD_TgtSzMin1, md.MD_TgtSzMax1, md.MD_TgtSzMin0), first));
            first = false;
        }
        p->UpdateAllFromChildren();
        p->m_pPrefChild = *children.begin();
        p->m_pTgt->m_nID = id;
        p->m_pTgt->m_dLastTime = p->m_pTgt->m_dFirstTime = md.m_dTime_MD;
        p->m_pTgt->m_iLife = 2 * md.m_iPersistFrames;
        return p;
    }

    EngineRig rig;
    CLumMD& md;
    CTgtImg img;
    CColTbl palette;
};

void SetBox(CLumTgt& t, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1)
{
    t.m_nRMin = r0, t.m_nRMax = r1, t.m_nBMin = b0, t.m_nBMax = b1;
}

bool Holds(const CTidoraParentTgt& p, const CLumTgtPtr& t)
{
    return std::find(p.m_children.begin(), p.m_children.end(), t) != p.m_children.end();
}

// Path steps of a parent's record: the list's length and the counted updates.
void Steps(CTidoraParentTgt& p, size_t listed, uint32_t counted)
{
    p.m_pTgt->m_hist.m_steps.assign(listed, CLumTgtStep());
    p.m_pTgt->m_hist.m_nSamples = counted;
}

// The union of two boxes as the model measures it.
void UnionSize(const CLumTgt& a, const CLumTgt& b, CPing* ping, double& range, double& across)
{
    CLumTgt u;
    SetBox(u, std::min(a.m_nRMin, b.m_nRMin), std::max(a.m_nRMax, b.m_nRMax), std::min(a.m_nBMin, b.m_nBMin),
           std::max(a.m_nBMax, b.m_nBMax));
    u.GetSizeRBm(range, across, ping);
}

} // namespace

// ---- new parents ----

TEST(LumMDParentsNew, OneTargetMakesAParentOnlyWhenItWasEverLarge)
{
    for (const bool large : {false, true}) {
        ParentRig r;
        CLumTgtPtr t = r.Tgt(1, 200, 204, 40, 43);
        if (large)
            t->m_hist.m_vLargestExt = CV3(r.md.MD_TgtSzMin1 + 0.1, 0.1, 0.0);
        r.md.m_tgtList = {t};
        r.Stage();
        ASSERT_EQ(r.md.m_tidoraParentList.size(), large ? 1u : 0u) << large;
        if (!large)
            continue;
        const CTidoraParentTgt& p = *r.md.m_tidoraParentList.front();
        EXPECT_EQ(p.m_pTgt->m_nType, unsigned(TGT_GROUP));
        EXPECT_EQ(p.m_children.size(), 1u);
        EXPECT_EQ(t->m_nParents, 1u);
        EXPECT_EQ(p.m_pTgt->m_dFirstTime, kT0);
    }
}

// Seed and partner of one sonar, 0.3 m along range and 2.0 m across together: within the limits of a seed
// heading across the beams (0.35 by 3.0).
TEST(LumMDParentsNew, TwoTargetsThatFitTogetherMakeOneGroupOfBoth)
{
    struct Case {
        const char* what;
        uint32_t partnerSonar;
        bool parent;
    } cases[] = {
        {"one sonar", 1, true},
        {"two sonars", 2, false},
    };
    for (const Case& c : cases) {
        ParentRig r(2);
        CLumTgtPtr s = r.Tgt(1, 200, 212, 40, 50);
        CLumTgtPtr t = r.Tgt(2, 200, 212, 52, 63, c.partnerSonar);
        double range = 0.0, across = 0.0;
        UnionSize(*s, *t, r.Ping(), range, across);
        ASSERT_NEAR(range, 0.3, 0.02);
        ASSERT_NEAR(across, 2.0, 0.1);
        r.md.m_tgtList = {s, t};
        r.Stage();
        ASSERT_EQ(r.md.m_tidoraParentList.size(), c.parent ? 1u : 0u) << c.what;
        if (!c.parent)
            continue;
        const CTidoraParentTgt& p = *r.md.m_tidoraParentList.front();
        EXPECT_EQ(p.m_pTgt->m_nType, unsigned(TGT_GROUP)) << c.what;
        EXPECT_TRUE(Holds(p, s) && Holds(p, t)) << c.what;
        EXPECT_EQ(s->m_nParents, 1u);
        EXPECT_EQ(t->m_nParents, 1u);
    }
}

// The partner must fit the limits the seed's heading gives, the seed must be probable, no ray, and small one
// way at least; a partner of a parent already is nobody's partner.
TEST(LumMDParentsNew, ASeedWithoutAFittingFreePartnerMakesNoParent)
{
    struct Case {
        const char* what;
        uint32_t partnerB1;
        bool probable, ray, partnerHeld;
    } cases[] = {
        {"union too wide", 82, true, false, false},
        {"seed not probable", 63, false, false, false},
        {"seed a ray", 63, true, true, false},
        {"partner held", 63, true, false, true},
    };
    for (const Case& c : cases) {
        ParentRig r;
        CLumTgtPtr s = r.Tgt(1, 200, 212, 40, 50);
        CLumTgtPtr t = r.Tgt(2, 200, 212, 52, c.partnerB1);
        t->m_vVel = CV3();
        s->m_bProbable = c.probable;
        s->m_bRay = c.ray;
        t->m_nParents = c.partnerHeld ? 1 : 0;
        r.md.m_tgtList = {s, t};
        EXPECT_EQ(r.md.CreateNewParent(r.md.m_tgtList.begin(), &r.img, r.Ping(), 0.35, 3.5), nullptr) << c.what;
        EXPECT_EQ(s->m_nParents, 0u) << c.what;
    }
}

// Parents and targets draw ids from one counter: a parent takes the counter as it stands, a target steps it
// first; past 9999 both restart at 1.
TEST(LumMDParentsNew, ParentIdsShareTheTargetCounter)
{
    ScopedZone utc("UTC");
    const uint32_t base = 1302030000u; // 13:02:03
    struct Case {
        const char* what;
        int counter;
        bool sameSecond;
        const char* order; // P parent, T target
        std::vector<uint32_t> digits;
    } cases[] = {
        {"two parents", 42, true, "PP", {42, 43}},
        {"parent then target", 42, true, "PT", {42, 44}},
        {"past 9999, parents", 9999, true, "PP", {9999, 1}},
        {"past 9999, target", 9999, true, "PT", {9999, 1}},
        {"a new second: the parent's target follows it", 5, false, "PT", {5, 7}},
        {"no id yet", 0, true, "P", {1}},
    };
    for (const Case& c : cases) {
        ParentRig r;
        CLumTgtPtr seed = r.Tgt(7, 100, 110, 40, 45);
        seed->m_hist.m_vLargestExt = CV3(1.0, 1.0, 0.0);
        r.md.m_tgtList = {seed};
        r.md.m_iTgtCounter = c.counter;
        r.md.m_dLastIdTime = c.sameSecond ? kT0 - 0.05 : kT0 - 1.0;
        for (size_t i = 0; i < c.digits.size(); ++i) {
            uint32_t id = 0;
            if (c.order[i] == 'P') {
                ParentPtr p = r.md.CreateNewParent(r.md.m_tgtList.begin(), &r.img, r.Ping(), 1.0, 1.0);
                ASSERT_TRUE(p) << c.what;
                id = p->m_pTgt->m_nID;
            } else {
                CFloodFillData d(300, 90);
                d.rMin = d.rMax = 300;
                d.bMin = d.bMax = 90;
                CLumTgtPtr t = r.md.CreateFloodFillTarget(r.Ping(), 300, 90, d, 1, false);
                ASSERT_TRUE(t) << c.what;
                id = t->m_nID;
            }
            EXPECT_EQ(id, base + c.digits[i]) << c.what << " #" << i;
        }
    }
}

// ---- offering targets to the parents ----

// A target held by two parents in neither of which it leads stays with the nearer lead (the earlier
// parent on a tie); a target that leads exactly one of them stays there.
TEST(LumMDParentsOffer, ATargetInTwoParentsStaysInOne)
{
    struct Case {
        const char* what;
        double lead1, lead2; // distance of each parent's lead from the target, metres
        bool leadsSecond;
        int keeper;
    } cases[] = {
        {"second lead nearer", 2.0, 1.0, false, 2},
        {"first lead nearer", 1.0, 2.0, false, 1},
        {"equal: the earlier", 1.5, 1.5, false, 1},
        {"leads the second", 1.0, 5.0, true, 2},
    };
    for (const Case& c : cases) {
        ParentRig r;
        CLumTgtPtr t = r.Tgt(10, 200, 204, 40, 43);
        CLumTgtPtr a = r.Tgt(11, 200, 204, 30, 33);
        CLumTgtPtr b = r.Tgt(12, 200, 204, 50, 53);
        t->m_vCentre = CV3(0.0, 5.0, 0.0);
        a->m_vCentre = CV3(c.lead1, 5.0, 0.0);
        b->m_vCentre = CV3(-c.lead2, 5.0, 0.0);
        ParentPtr p1 = r.Parent(101, {a, t});
        ParentPtr p2 = r.Parent(102, {b, t});
        if (c.leadsSecond)
            p2->m_pPrefChild = t;
        r.md.m_tidoraParentList = {p1, p2};
        ASSERT_EQ(t->m_nParents, 2u);
        r.md.UpdateTargetsOnMultipleParentLists({t}, r.Ping());
        EXPECT_EQ(Holds(*p1, t), c.keeper == 1) << c.what;
        EXPECT_EQ(Holds(*p2, t), c.keeper == 2) << c.what;
        EXPECT_EQ(t->m_nParents, 1u) << c.what;
    }
}

// A replaced child leaves the first parent holding it, without a word to its parent count; the new one is offered
// to that parent alone.
TEST(LumMDParentsOffer, AReplacedChildLeavesTheFirstParentHoldingItAndTheNewOneIsOfferedThere)
{
    ParentRig r;
    CLumTgtPtr lead1 = r.Tgt(11, 200, 204, 30, 33), lead2 = r.Tgt(12, 200, 204, 50, 53);
    CLumTgtPtr old = r.Tgt(10, 200, 204, 40, 43), fresh = r.Tgt(13, 200, 204, 41, 44);
    ParentPtr p1 = r.Parent(101, {lead1, old}), p2 = r.Parent(102, {lead2, old});
    r.md.m_tidoraParentList = {p1, p2};
    ASSERT_EQ(old->m_nParents, 2u);
    r.md.ReplaceChildInTidoraParentLists(&r.img, old, fresh);
    EXPECT_FALSE(Holds(*p1, old));
    EXPECT_TRUE(Holds(*p1, fresh)) << "offered to the parent it left";
    EXPECT_TRUE(Holds(*p2, old)) << "the walk stops at the first parent";
    EXPECT_FALSE(Holds(*p2, fresh));
    EXPECT_EQ(old->m_nParents, 2u) << "erased, the count untouched";

    // No new child: the old one only leaves. One no parent holds changes nothing.
    r.md.ReplaceChildInTidoraParentLists(&r.img, old, nullptr);
    EXPECT_FALSE(Holds(*p2, old));
    const size_t held = p1->m_children.size() + p2->m_children.size();
    r.md.ReplaceChildInTidoraParentLists(&r.img, r.Tgt(14, 10, 12, 5, 6), fresh);
    EXPECT_EQ(p1->m_children.size() + p2->m_children.size(), held);
}

// A target over a parent's box joins it and renews the parent's life; one far off stays out.
TEST(LumMDParentsOffer, TargetsOverTheBoxJoinAndRenewTheParent)
{
    ParentRig r;
    CLumTgtPtr lead = r.Tgt(20, 200, 210, 40, 46);
    ParentPtr p = r.Parent(120, {lead});
    p->m_pTgt->m_iLife = 3;
    p->m_pTgt->m_vVel = CV3();
    CLumTgtPtr over = r.Tgt(21, 205, 214, 44, 48);
    CLumTgtPtr far = r.Tgt(22, 350, 360, 100, 104);
    over->m_vVel = far->m_vVel = CV3();
    over->m_dPrevTime = kT0 - 0.2;
    r.md.m_tgtList = {lead, over, far};
    r.md.m_tidoraParentList = {p};
    EXPECT_TRUE(r.md.UpdateExistingTidoraParent(&r.img, true, 3.5, 3.5));
    EXPECT_TRUE(Holds(*p, over));
    EXPECT_FALSE(Holds(*p, far));
    EXPECT_EQ(p->m_pTgt->m_iLife, 2 * r.md.m_iPersistFrames);
    EXPECT_EQ(p->m_pTgt->m_dLastTime, kT0 - 0.2);
}

// ---- the per-image refresh ----

// Any group raises the proximity alert; a shark only with its lead within the early-warning distance; and
// only in the Pelagrix mode.
TEST(LumMDParentsRefresh, GroupsAndCloseSharksRaiseTheProximityAlert)
{
    struct Case {
        const char* what;
        uint32_t type;
        double leadRange;
        bool pelagrix, alert;
    } cases[] = {
        {"group far off", TGT_GROUP, 100.0, true, true},
        {"shark within", TGT_SHARK, 20.0, true, true},
        {"shark at the distance", TGT_SHARK, 30.0, true, true},
        {"shark beyond", TGT_SHARK, 40.0, true, false},
        {"small", TGT_SMALL, 1.0, true, false},
        {"group, other mode", TGT_GROUP, 1.0, false, false},
    };
    for (const Case& c : cases) {
        ParentRig r;
        SetTrackingFlag(r.rig.task, &TrackingFlags::sharkMode, c.pelagrix);
        r.md.EarlyWarningDist = 30.0;
        r.md.MD_TgtCols[TGT_GROUP] = 0x111111;
        r.md.MD_TgtCols[TGT_SHARK] = 0x222222;
        CLumTgtPtr lead = r.Tgt(30, 200, 210, 40, 46);
        ParentPtr p = r.Parent(130, {lead});
        p->m_pTgt->m_nType = c.type;
        lead->m_dFrontRange = c.leadRange;
        r.md.m_tgtList = {lead};
        r.md.m_tidoraParentList = {p};
        r.rig.task.m_sAlarmText.clear();
        r.md.m_bProxAlarm = r.md.m_bEwAlarm = 0;
        r.md.UpdateParentsDataForDisplay(&r.palette, &r.img, &r.img);
        EXPECT_EQ(r.rig.task.m_sAlarmText, c.alert ? "Proximity Alert" : "") << c.what;
        EXPECT_EQ(r.md.m_bProxAlarm, c.alert ? 1 : 0) << c.what;
        EXPECT_EQ(r.md.m_bEwAlarm, c.alert ? 1 : 0) << c.what;
        EXPECT_EQ(CColTbl::Ref(r.palette.entries[TGT_GROUP]), 0x111111u) << c.what;
        EXPECT_EQ(CColTbl::Ref(r.palette.entries[TGT_SHARK]), 0x222222u) << c.what;
    }
}

// A parent the shark test has held for 6 images, with nothing moving: with m_iPersistFrames (4) frames the
// verdict is given and withdrawn for want of speed; with twice as many it is never given, so the record
// stays marked a shark. The list's length decides which.
TEST(LumMDParentsRefresh, ACrowdedImageDoublesTheSharkFrames)
{
    for (const size_t listed : {size_t(50), size_t(51)}) {
        ParentRig r;
        CLumTgtPtr lead = r.Tgt(40, 200, 210, 40, 46);
        ParentPtr p = r.Parent(140, {lead});
        p->m_pTgt->m_bShark = 1;
        p->m_nSharkCount = 6;
        r.md.m_tgtList = {lead};
        while (r.md.m_tgtList.size() < listed) {
            CLumTgtPtr filler = r.Tgt(41 + uint32_t(r.md.m_tgtList.size()), 390, 392, 120, 121);
            r.md.m_tgtList.push_back(filler);
        }
        r.md.m_tidoraParentList = {p};
        r.md.UpdateParentsDataForDisplay(&r.palette, &r.img, &r.img);
        EXPECT_EQ(p->m_pTgt->m_bShark, listed > 50 ? 1 : 0) << listed;
    }
}

TEST(LumMDParentsRefresh, TheFloodSizeTestMeasuresTheRegionAtTheSeed)
{
    ParentRig r;
    std::memset(r.img.m_pData, 0, r.img.m_nRngs * r.img.m_nBrgs);
    for (uint32_t line = 100; line <= 105; ++line)
        for (uint32_t beam = 50; beam <= 53; ++beam)
            r.img.m_pData[line * r.img.m_nBrgs + beam] = 200;
    struct Case {
        const char* what;
        uint32_t line, beam;
        double maxSize;
        bool large;
    } cases[] = {
        {"region above the limit", 100, 50, 0.1, true},
        {"region within it", 100, 50, 3.0, false},
        {"seed on an empty cell", 300, 10, 0.1, false},
        {"seed past the image", 5000, 10, 0.1, false},
    };
    for (const Case& c : cases) {
        r.md.MD_TgtSzMax0 = c.maxSize;
        CLumTgtPtr t = r.Tgt(50, c.line, c.line, c.beam, c.beam);
        t->m_flood.firstR = c.line;
        t->m_flood.firstB = c.beam;
        EXPECT_EQ(r.md.CheckCumulativeImgForTargetSize(t, &r.img, nullptr), c.large) << c.what;
    }
}

// ---- overlapping parents ----

// P (earlier in the list) and Q overlap. Who survives, and what it costs P.
TEST(LumMDParentsOverlap, TheSurvivorTakesTheOthersChildren)
{
    struct Case {
        const char* what;
        double qCreated; // against P's creation
        size_t pSteps, qSteps;
        CV3 qHeading; // P heads along y
        const char* survivor;
    } cases[] = {
        {"one image, equal steps: P", 0.0, 3, 3, CV3(0, 1, 0), "P"},
        {"one image, P shorter: Q", 0.0, 2, 3, CV3(0, 1, 0), "Q"},
        {"Q newer: P", 1.0, 2, 3, CV3(0, 1, 0), "P"},
        {"Q older, within 60 degrees: Q", -1.0, 3, 3, CV3(0.5, 1, 0), "Q"},
        {"Q older, at 90 degrees: none", -1.0, 3, 3, CV3(1, 0, 0), "none"},
    };
    for (const Case& c : cases) {
        ParentRig r;
        CLumTgtPtr a = r.Tgt(60, 200, 210, 40, 46);
        CLumTgtPtr b = r.Tgt(61, 204, 214, 42, 48);
        ParentPtr p = r.Parent(160, {a});
        ParentPtr q = r.Parent(161, {b});
        Steps(*p, c.pSteps, 3);
        Steps(*q, c.qSteps, 3);
        q->m_pTgt->m_dFirstTime += c.qCreated;
        p->m_pTgt->m_hist.m_vMeanVel = CV3(0, 1, 0);
        q->m_pTgt->m_hist.m_vMeanVel = c.qHeading;
        r.md.m_tidoraParentList = {p, q};
        r.md.UpdateFromOverlappingTidoraParents(&r.img, p, {q}, true);
        const bool toQ = std::string(c.survivor) == "Q";
        EXPECT_EQ(p->m_pTgt->m_iLife, toQ ? 1 : 2 * r.md.m_iPersistFrames) << c.what;
        EXPECT_GE(q->m_pTgt->m_iLife, r.md.m_iPersistFrames) << c.what;
        EXPECT_EQ(Holds(*q, a), toQ) << c.what;
        EXPECT_TRUE(Holds(*p, a)) << c.what;
    }
}

TEST(LumMDParentsOverlap, StaleParentsGoWhenEitherIsAboutToExpire)
{
    for (const double age : {2.5, 1.5}) {
        ParentRig r;
        ParentPtr p = r.Parent(170, {r.Tgt(70, 200, 210, 40, 46)});
        ParentPtr q = r.Parent(171, {r.Tgt(71, 204, 214, 42, 48)});
        Steps(*p, 2, 2);
        Steps(*q, 3, 3);
        for (const ParentPtr& x : {p, q}) {
            x->m_pTgt->m_iLife = r.md.m_iPersistFrames - 1;
            x->m_pTgt->m_dLastTime = kT0 - age;
        }
        r.md.UpdateFromOverlappingTidoraParents(&r.img, p, {q}, true);
        const int expected = age > 2.0 ? 1 : r.md.m_iPersistFrames - 1;
        EXPECT_EQ(p->m_pTgt->m_iLife, expected) << age;
        EXPECT_EQ(q->m_pTgt->m_iLife, expected) << age;
    }
}

// The first overlapping parent goes to the survivor choice; a later one that overlaps less, lies inside P and
// was updated with it takes P in on a tie of steps, with P's children and the union of both boxes.
TEST(LumMDParentsOverlap, ANestedParentOfTheSameImageAbsorbsOnATie)
{
    ParentRig r;
    CLumTgtPtr a = r.Tgt(80, 100, 120, 10, 20);
    CLumTgtPtr shared = r.Tgt(81, 110, 112, 14, 15);
    ParentPtr p = r.Parent(180, {a, shared});
    ParentPtr q1 = r.Parent(181, {r.Tgt(82, 100, 120, 10, 20)});
    ParentPtr q2 = r.Parent(182, {r.Tgt(83, 105, 115, 12, 18), shared});
    SetBox(*p->m_pTgt, 100, 120, 10, 20);
    SetBox(*q1->m_pTgt, 100, 120, 10, 20);
    SetBox(*q2->m_pTgt, 105, 115, 12, 18);
    for (const ParentPtr& x : {p, q1, q2})
        Steps(*x, 2, 2);
    ASSERT_EQ(shared->m_nParents, 2u);
    r.md.UpdateFromOverlappingTidoraParents(&r.img, p, {q1, q2}, true);
    EXPECT_EQ(p->m_pTgt->m_iLife, 1);
    EXPECT_TRUE(p->m_children.empty());
    EXPECT_TRUE(Holds(*q2, a));
    EXPECT_EQ(std::count(q2->m_children.begin(), q2->m_children.end(), shared), 1);
    EXPECT_EQ(shared->m_nParents, 1u);
    const CLumTgt& box = *q2->m_pTgt;
    EXPECT_EQ(std::vector<uint32_t>({box.m_nRMin, box.m_nRMax, box.m_nBMin, box.m_nBMax}),
              std::vector<uint32_t>({100, 120, 10, 20}));
}

// New parents join the list; the one that lost its children to a survivor leaves it, and a parent that
// overlaps nobody stays however old its children are.
TEST(LumMDParentsOverlap, LosersLeaveTheListAndLoneParentsStay)
{
    ParentRig r;
    CLumTgtPtr old = r.Tgt(90, 350, 356, 100, 104);
    ParentPtr lone = r.Parent(190, {old});
    old->m_iLife = 1;
    ParentPtr p = r.Parent(191, {r.Tgt(91, 200, 210, 40, 46)});
    ParentPtr q = r.Parent(192, {r.Tgt(92, 204, 214, 42, 48)});
    Steps(*p, 2, 0);
    Steps(*q, 3, 0);
    r.md.m_tidoraParentList = {lone};
    r.md.FindOverlappingTidoraParents({p, q}, &r.img);
    std::set<ParentPtr> left(r.md.m_tidoraParentList.begin(), r.md.m_tidoraParentList.end());
    EXPECT_EQ(left, (std::set<ParentPtr>{lone, q}));
    EXPECT_TRUE(Holds(*lone, old));
    EXPECT_EQ(q->m_children.size(), 2u);
}

TEST(LumMDParentsOverlap, StaleParentsOfAListLeaveBothLists)
{
    ParentRig r;
    ParentPtr keep = r.Parent(195, {r.Tgt(95, 200, 210, 40, 46)});
    CLumTgtPtr dropped = r.Tgt(96, 300, 310, 40, 46);
    ParentPtr empty = r.Parent(196, {dropped});
    dropped->m_iLife = 1;
    ParentPtr expiring = r.Parent(197, {r.Tgt(97, 100, 110, 40, 46)});
    expiring->m_pTgt->m_iLife = r.md.m_iPersistFrames;
    r.md.m_tidoraParentList = {keep, empty, expiring};
    CTidoraParentList list = r.md.m_tidoraParentList;
    r.md.EvaluateOverlappingParents(nullptr, list, false, r.Ping());
    EXPECT_EQ(list, CTidoraParentList{keep});
    EXPECT_EQ(r.md.m_tidoraParentList, CTidoraParentList{keep});
}

// ---- several sonars ----

// Two targets of two sonars side by side across, 0.3 m or 0.6 m apart: within the 0.5 m the two sonars'
// views meet, each one's newest step keeps the other's box and the parent lists the other sonar's target;
// beyond it nothing is shared, and a target that moves off leaves the parent's list.
TEST(LumMDParentsSonars, TargetsOfTwoSonarsAreComparedOnThePlane)
{
    for (const double gap : {0.3, 0.6}) {
        const bool meet = gap < 0.5;
        ParentRig r(2);
        CLumTgtPtr a = r.Tgt(1, 200, 212, 40, 50);
        a->m_hist.m_vLargestExt = CV3(1.0, 1.0, 0.0);
        a->m_hist.m_steps.emplace_back();
        a->m_hist.m_steps.back().m_nRMin = 200;
        // b's corners are a's moved across to its right, gap metres clear of it.
        const auto place = [&](CLumTgt& b, double clear) {
            const double shift = std::max(a->m_vNL.x, a->m_vFR.x) - std::min(a->m_vNL.x, a->m_vFR.x) + clear;
            b.m_vNL = a->m_vNL + CV3(shift, 0, 0), b.m_vNR = a->m_vNR + CV3(shift, 0, 0);
            b.m_vFR = a->m_vFR + CV3(shift, 0, 0), b.m_vFL = a->m_vFL + CV3(shift, 0, 0);
        };
        CLumTgtPtr b = r.Tgt(2, 300, 312, 90, 100, 2);
        b->m_vVel = CV3();
        b->m_hist.m_steps.emplace_back();
        b->m_hist.m_steps.back().m_nRMin = 300;
        place(*b, gap);
        r.md.m_tgtList = {a, b};
        r.Stage();
        ASSERT_EQ(r.md.m_tidoraParentList.size(), 1u) << gap;
        ParentPtr p = r.md.m_tidoraParentList.front();
        EXPECT_EQ(a->m_hist.m_steps.back().m_peer.rMin, meet ? 300u : CLumTgtPeer().rMin) << gap;
        EXPECT_EQ(b->m_hist.m_steps.back().m_peer.rMin, meet ? 200u : CLumTgtPeer().rMin) << gap;
        EXPECT_EQ(b->m_nParents, 0u) << gap;

        // The next image offers b to the parent, whose record stands where a stands.
        r.md.m_dTime_MD = kT0 + 0.1;
        r.Stage();
        EXPECT_EQ(std::count(p->m_otherSonarChildren.begin(), p->m_otherSonarChildren.end(), b), meet ? 1 : 0) << gap;
        EXPECT_FALSE(Holds(*p, b)) << gap;
        if (!meet)
            continue;

        place(*b, 0.6);
        r.md.m_dTime_MD = kT0 + 0.2;
        r.Stage();
        EXPECT_EQ(std::count(p->m_otherSonarChildren.begin(), p->m_otherSonarChildren.end(), b), 0);
    }
}

TEST(LumMDParentsSonars, TheMultiSonarQueriesReadTheList)
{
    ParentRig r;
    ParentPtr a = r.Parent(201, {r.Tgt(1, 200, 210, 40, 46)});
    ParentPtr b = r.Parent(202, {r.Tgt(2, 300, 310, 40, 46)});
    EXPECT_FALSE(r.md.AreTheseTwoTargetsInAMultiSonarTarget(a, b));
    EXPECT_FALSE(r.md.UpdateTargetIfAlreadyOnMultiSonarList(a));
    auto record = std::make_shared<CMultiSonarTidoraParentTarget>();
    for (const ParentPtr& p : {a, b}) {
        auto entry = std::make_shared<CMultiSonarParentEntry>();
        entry->m_pParent = p;
        record->m_parents.push_back(entry);
        r.md.m_multiSonarList = {record};
        EXPECT_TRUE(r.md.UpdateTargetIfAlreadyOnMultiSonarList(p));
    }
    EXPECT_TRUE(r.md.AreTheseTwoTargetsInAMultiSonarTarget(a, b));
    // The weighing of pairs forms no record.
    r.md.m_multiSonarList.clear();
    r.md.m_tidoraParentList = {a, b};
    r.md.CheckForMultiSonarTidoraTargets();
    EXPECT_TRUE(r.md.m_multiSonarList.empty());
}

// ---- the whole road ----

// The busy scene in the Pelagrix mode, seen by one sonar and by two: parents form, every id is one of its own,
// and no target is held by two listed parents after any image (with two sonars a target compared with another
// sonar's parent must keep its own parent's count).
TEST(LumMDParentsRoad, TheBusySceneInThePelagrixMode)
{
    for (const int sonars : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << sonars << " sonars");
        EngineRig rig(sonars);
        ASSERT_TRUE(rig.md);
        rig.md->MD_TrackingMode = 5;
        rig.md->OnTrackingModeChange();
        ASSERT_TRUE(rig.task.Tracking().sharkMode);
        size_t most = 0;
        for (int frame = 0; frame < 120; ++frame) {
            rig.Feed(frame);
            const CLumMD& md = *rig.md;
            most = std::max(most, md.m_tidoraParentList.size());
            std::set<uint32_t> ids;
            std::map<const CLumTgt*, int> holders;
            for (const ParentPtr& p : md.m_tidoraParentList) {
                ASSERT_TRUE(p && p->m_pTgt);
                EXPECT_TRUE(ids.insert(p->m_pTgt->m_nID).second) << "frame " << frame;
                const uint32_t counter = p->m_pTgt->m_nID % 10000u;
                EXPECT_TRUE(counter >= 1 && counter <= 9999) << p->m_pTgt->m_nID;
                for (const CLumTgtPtr& c : p->m_children)
                    ++holders[c.get()];
            }
            for (const CLumTgtPtr& t : md.m_tgtList)
                EXPECT_LE(holders[t.get()], 1) << "frame " << frame << " target " << t->m_nID;
        }
        EXPECT_GT(most, 0u);
    }
}
