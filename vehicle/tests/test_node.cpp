// Node base: keys, options, definition lines, relative matrices and poses, searches, trails and the node archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/ML.h"
#include "platform/sys/Archive.h"
#include "vehicle/Node.h"

namespace {

// A root frame: an anchor at zero offsets, as the common reference point is.
struct Root : CNode {
    Root()
    {
        isAnchor = 1;
        name = "Root";
    }
};

std::vector<std::string> Names(CList_Ptr<CNode>& list)
{
    std::vector<std::string> v;
    for (COruPtr* p = list.GetHeadPos(); p; p = p->next)
        v.push_back(static_cast<CNode*>(p->data)->name);
    return v;
}

CNode* Child(CNode& parent, const char* name)
{
    CNode* n = new CNode;
    n->name = name;
    parent.AddChild(n);
    return n;
}

} // namespace

TEST(Node, KeysCountFromOneAndSkipPastLoadedNumbers)
{
    CNode::ResetStatics();
    CNode first;
    EXPECT_EQ(first.key, "01-Node");
    CNode loaded;
    ASSERT_EQ(loaded.SetDef("Motion,07-MRU,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00"), 1);
    CNode next;
    EXPECT_EQ(next.key, "08-Node");
    // A lower loaded number never moves the counter back.
    ASSERT_EQ(loaded.SetDef("Motion,03-MRU,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00"), 1);
    CNode after;
    EXPECT_EQ(after.key, "09-Node");
}

TEST(Node, OptionsSetNameOffsetsAndAngles)
{
    CNode n;
    n.ParseOptions("Name = Port Mount, dFwd=1.5 , dStbd=-0.4, dHead= 90");
    EXPECT_EQ(n.name, "Port Mount");
    EXPECT_EQ(n.offset, CV3(-0.4, 1.5, 0.0));
    EXPECT_EQ(n.dHead, 90.0);

    struct Case {
        const char* options;
        double dFwd;
        std::string model;
    };
    const Case cases[] = {
        {"dFwd=2m", 1.5, ""},              // a unit letter leaves the field
        {"dFwd=", 1.5, ""},                // no value
        {"dFwd 3", 1.5, ""},               // no equals sign
        {"Model=a=b.3ds", 1.5, "a=b.3ds"}, // the value keeps its own equals sign
        {"Unknown=1,dFwd=4", 4.0, "a=b.3ds"},
    };
    for (const Case& c : cases) {
        n.ParseOptions(c.options);
        EXPECT_EQ(n.offset.y, c.dFwd) << c.options;
        EXPECT_EQ(n.modelFile, c.model) << c.options;
    }
}

TEST(Node, DefinitionLineWritesAndReadsEighteenFields)
{
    CNode::ResetStatics();
    CNode n;
    EXPECT_EQ(n.GetDef(), "Attach,01-Node,NULL,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,1,None,1,3,0xff,0,0,3,0xff00");

    n.AddChild(new CNode);
    CNode* c = static_cast<CNode*>(n.GetHead());
    ASSERT_EQ(c->SetDef("Port Mount,05-Node,01-Node,-0.4,1.5,2,90,-1,2.5,0,hull.3ds,1,4.5,0xabcdef,1,1,2,0x12\r"), 1);
    EXPECT_EQ(
        c->GetDef(),
        "Port Mount,05-Node,01-Node,-0.4000,1.5000,2.0000,90.0000,-1.0000,2.5000,0,hull.3ds,1,4.5,0xabcdef,1,1,2,0x12");
    EXPECT_EQ(c->parentKey, "01-Node");
    EXPECT_EQ(c->trail.enabled, 1);

    const std::string longName(NodeDef::kMaxField + 1, 'n');
    const std::string refused[] = {
        "Attach,01-Node,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3",             // 17 fields
        longName + ",01-Node,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00", // a text field beyond its limit
        ",01-Node,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00",            // empty name
        "Attach,01-Node,NULL,0,x,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00",      // not a number
    };
    for (const std::string& line : refused) {
        EXPECT_EQ(c->SetDef(line), 0) << line.substr(0, 40);
        EXPECT_EQ(c->name, "Port Mount");
    }
    EXPECT_EQ(
        c->SetDef(std::string(NodeDef::kMaxField, 'n') + ",01-Node,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00"), 1);
    EXPECT_EQ(c->name.size(), NodeDef::kMaxField);
    EXPECT_EQ(n.SetCustomDef("None\r"), 1);
    EXPECT_EQ(n.SetCustomDef("1,2"), 0);
}

TEST(Node, PosesFollowTheStaticChain)
{
    Root root;
    CNode* mount = Child(root, "Mount");
    mount->offset.y = 2.0;
    mount->dHead = 90.0;
    CNode* sensor = Child(*mount, "Sensor");
    sensor->offset.y = 1.0;
    sensor->dPitch = 5.0;
    root.CalcRelMat();

    CMat m;
    double aux = 0.0, heave = 0.0;
    sensor->GetRelAtTime(0.0, m, aux, nullptr);
    EXPECT_NEAR(m.X(), 1.0, 1e-12);
    EXPECT_NEAR(m.Y(), 2.0, 1e-12);
    EXPECT_NEAR(m.Heading() * ML::r2d, 90.0, 1e-9);
    EXPECT_NEAR(m.Pitch() * ML::r2d, 5.0, 1e-9);
    EXPECT_EQ(sensor->anchor, &root);

    // With the root moved, the world pose carries the root's own offset; the ready time is unlimited.
    root.offset = CV3(10.0, 20.0, 0.0);
    root.CalcRelMat();
    sensor->GetMatAtTime(0.0, m, heave, true);
    EXPECT_NEAR(m.X(), 11.0, 1e-12);
    EXPECT_NEAR(m.Y(), 22.0, 1e-12);
    EXPECT_EQ(sensor->GetReadyTime(), -1.0);

    // A separate frame (a towed body) starts its own chain: nodes under it sit on it alone.
    Root tow;
    tow.offset = CV3(0.0, -50.0, 10.0);
    CNode* fish = Child(tow, "Fish");
    fish->offset.y = 1.0;
    tow.CalcRelMat();
    fish->GetMatAtTime(0.0, m, heave, true);
    EXPECT_EQ(m.Org(), CV3(0.0, -49.0, 10.0));
}

TEST(Node, SearchesAndEnumerationArePreOrder)
{
    Root root;
    root.name = "Port";
    CNode* a = Child(root, "Port Mount");
    CNode* b = Child(*a, "Port");
    Child(root, "Stbd");
    EXPECT_EQ(root.FindChildWithName("Port"), &root);
    EXPECT_EQ(a->FindChildWithName("Port"), b);
    EXPECT_EQ(root.FindChildContainingStr("Mount"), a);
    EXPECT_EQ(root.FindChildContainingStr("port"), nullptr);
    EXPECT_EQ(root.FindChildWithKey(b->key), b);
    EXPECT_EQ(root.FindChildWithKey("99-None"), nullptr);

    CList_Ptr<CNode> all;
    root.EnumerateList(-1, all);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Port", "Port Mount", "Port", "Stbd"}));
    CList_Ptr<CNode> none;
    root.EnumerateList(ND_XD, none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(Node, TrailsOfTheSubtreeFollowTheVehiclePose)
{
    Root root;
    CNode* mast = Child(root, "Mast");
    mast->offset.y = 3.0;
    mast->trail.enabled = 1;
    root.CalcRelMat();
    CMat pose;
    pose.Translate(100.0, 200.0, 0.0);
    for (double t : {1.0, 2.0, 7.0})
        root.AddTrailValue(t, 5.0, pose);
    EXPECT_EQ(root.trail.GetCount(), 0);  // disabled trails collect nothing
    ASSERT_EQ(mast->trail.GetCount(), 2); // the entry at 1 aged out
    const CTrlEnt* e = mast->trail.GetTail();
    EXPECT_EQ(e->t, 7.0);
    EXPECT_EQ(CV3(e->x, e->y, e->z), CV3(100.0, 203.0, 0.0));
    EXPECT_EQ(pose.Org(), CV3(100.0, 200.0, 0.0)); // the pose is handed back unchanged
    root.ClearTrail();
    EXPECT_TRUE(mast->trail.IsEmpty());
}

TEST(Trail, NewValueDropsOnlyEntriesOlderThanThePeriod)
{
    CTrail trail;
    for (double t : {4.0, 5.0, 8.0})
        trail.Append(t, CV3());
    trail.NewValue(10.0, 5.0, CV3(1, 2, 3));
    std::vector<double> times;
    for (COruPtr* p = trail.GetHeadPos(); p; p = p->next)
        times.push_back(static_cast<CTrlEnt*>(p->data)->t);
    EXPECT_EQ(times, (std::vector<double>{5.0, 8.0, 10.0}));
    trail.NewValue(11.0, -1.0, CV3());
    EXPECT_TRUE(trail.IsEmpty());
}

TEST(Node, ArchiveRoundTripsTheTreeAndRefusesBadInput)
{
    Root src;
    src.offset = CV3(1, 2, 3);
    src.trail.showLine = 1;
    CNode* a = Child(src, "A");
    a->dRoll = 4.5;
    Child(*a, "A1");
    Child(src, "B");
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        src.Serialize(ar);
    }

    // The loading tree has a surplus child, which goes.
    Root dst;
    Child(dst, "X");
    Child(dst, "Y");
    Child(dst, "Z");
    {
        CArchive ar(bytes, CArchive::load);
        dst.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    CList_Ptr<CNode> all;
    dst.EnumerateList(-1, all);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Root", "A", "A1", "B"}));
    EXPECT_EQ(dst.offset, CV3(1, 2, 3));
    EXPECT_EQ(dst.trail.showLine, 1);
    CNode* la = dst.FindChildWithName("A");
    EXPECT_EQ(la->dRoll, 4.5);
    EXPECT_EQ(la->parent, &dst);

    // A child type outside the table: the archive fails and the tree keeps only what was read before it.
    {
        // B's type word follows the root's own part, A's type word and A's subtree.
        std::vector<uint8_t> rootPart, aPart;
        {
            Root bare;
            bare.offset = src.offset;
            bare.trail.showLine = 1;
            CArchive r(rootPart, CArchive::store);
            bare.Serialize(r);
            CArchive s2(aPart, CArchive::store);
            a->Serialize(s2);
        }
        std::vector<uint8_t> bad = bytes;
        bad[rootPart.size() + 4 + aPart.size()] = 42;
        Root t;
        CArchive ar(bad, CArchive::load);
        t.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
        CList_Ptr<CNode> kept;
        t.EnumerateList(-1, kept);
        EXPECT_EQ(Names(kept), (std::vector<std::string>{"Root", "A", "A1"}));
    }

    // A chain deeper than the archive allows is refused without recursing through it.
    {
        std::vector<uint8_t> deep;
        CArchive ar(deep, CArchive::store);
        Root chain;
        CNode* n = &chain;
        for (int i = 0; i < CNode::kMaxArchiveDepth + 5; ++i)
            n = Child(*n, "L");
        chain.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
    }
}
