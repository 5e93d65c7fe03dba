// Vehicle through real settings files: keys and definition lines, rebuilding trees, refused lines, buffer periods, node files, node removal, the state of sources that are gone, trails and tide tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EMenu.h"
#include "core/settings/ESet.h"
#include "core/tests/ConsoleTap.h"
#include "core/tests/TestDsp.h"
#include "data/TideObj.h"
#include "platform/sys/Archive.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// The process id in the name keeps two test runs that share a temp directory from overwriting each
// other's files.
std::string TempPath(const char* name)
{
    return std::string(testing::TempDir()) + "h18_" + std::to_string(getpid()) + "_" + name;
}

// Reads in binary mode so that the bytes arrive untouched: the tests look for the CR of a line end
// and compare two files byte for byte.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

using TestReport::ConsoleTap;

// Reads one vehicle object of the given data lines (and items) through a loading settings tree.
void Load(CVehicle& v, const std::vector<std::string>& lines,
          const std::vector<std::pair<std::string, std::string>>& items = {})
{
    // LoadSet is static and is handed only the tree, so the object's name is the link to v: a test
    // must set the vehicle's m_name before it calls Load. The 0 builds a loading tree, while the
    // tests that save build theirs with 1. The items and lines are allocated here and not deleted
    // here.
    CESet set(0);
    CESetObj* obj = set.AddCol("Vehicles")->AddObj(v.COruWnd::m_name, "No Data");
    for (const auto& [k, val] : items)
        obj->AddTail(new CESetItm(k, val));
    for (const std::string& l : lines)
        obj->lines.AddTail(new std::string(l));
    CVehicle::LoadSet(set);
}

// A definition line has three quoted fields: the node type, the node's definition and the data of
// that type. The definition holds 18 values and starts with name, key and parent key; the root's
// parent key is NULL.
const char* kCrpLine = "\"CRP\",\"CRP,CRP,NULL,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"None\"";
// Hangs under the key CRP. The 3 after the first 0 of the offsets ends up as relMat.Y(), and the
// last field gives sensorId 1 and latency 0.1.
const char* kGpsLine =
    "\"GPS Antenna\",\"Mast,20-GPS Antenna,CRP,0,3,-10,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"1,0.1,0\"";
// Sensor id 2 differs from the antenna's 1, so a mix-up of the two data fields would show.
const char* kMruLine = "\"MRU\",\"Motion,21-MRU,CRP,0,1,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"2,0,0\"";

// A window attached to the vehicle's model: it keeps what it was told.
struct Watcher : COruWnd {
    // Only the deleting message has its pointer kept as a node. The node may be freed by the time
    // a test looks at the list, so the entries serve for comparing addresses and must not be
    // dereferenced.
    void OnMdlMsg(CMdl*, int id, void* p) override
    {
        ids.push_back(id);
        if (id == ORUNFY_NODE_DELETING)
            gone.push_back(static_cast<CNode*>(p));
    }
    std::vector<int> ids;
    std::vector<CNode*> gone;
};

} // namespace

TEST(Vehicle, FreshVehicleWritesItsKeysAndOneRootLine)
{
    // Static node state outlives a single test, so it is reset before the first node of this
    // vehicle is built.
    CNode::ResetStatics();
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    EXPECT_EQ(CVehicle::GetVehicle("Ship"), &v);
    // The lookup by name is case-sensitive: "ship" does not find "Ship".
    EXPECT_EQ(CVehicle::GetVehicle("ship"), nullptr);
    CESet out(1);
    CVehicle::SaveSet(out);
    const std::string path = TempPath("fresh.xml");
    ASSERT_EQ(out.Save(path), 1);
    const std::string text = ReadAll(path);
    for (const char* want : {"<DrawCMG val=\"0\"/>", "<Period val=\"60\"/>", "<Locked val=\"0\"/>",
                             "<TrlRate val=\"1\"/>", "<TrlPrd val=\"300\"/>", "<FName val=\"C:\\vehicleLog.csv\"/>",
                             "<Pos val=\"NULL\"/>", "<RollInvert val=\"1\"/>"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // The quotes of the definition line are stored as entities in the XML, and the offsets are
    // written with four decimals.
    EXPECT_NE(text.find("<Data>&quot;CRP&quot;,&quot;CRP,CRP,NULL,0.0000"), std::string::npos);
    // The second search starts one character past the first hit, so finding nothing proves that a
    // vehicle without children writes exactly one data line.
    EXPECT_EQ(text.find("<Data>", text.find("<Data>") + 1), std::string::npos);
    std::remove(path.c_str());
}

TEST(Vehicle, DefinitionLinesRebuildTheTreeAndResolveSources)
{
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    v.crp.AddChild(new CNdGyro); // replaced by the root's line
    // Pos and Mru hold node keys, not names. They can only be turned into pointers once the lines
    // have built the nodes with those keys.
    Load(v, {kCrpLine, kGpsLine, kMruLine}, {{"Pos", "20-GPS Antenna"}, {"Mru", "21-MRU"}});
    CList_Ptr<CNode> all;
    v.crp.EnumerateList(-1, all);
    // The three are the root itself, the antenna and the motion sensor. A fourth would mean that
    // the gyro added by hand had survived the root's line.
    ASSERT_EQ(all.GetCount(), 3);
    auto* gps = dynamic_cast<CNdPos*>(v.crp.FindChildWithKey("20-GPS Antenna"));
    auto* mru = dynamic_cast<CNdMru*>(v.crp.FindChildWithKey("21-MRU"));
    ASSERT_NE(gps, nullptr);
    ASSERT_NE(mru, nullptr);
    EXPECT_EQ(gps->sensorId, 1);
    EXPECT_EQ(gps->latency, 0.1);
    EXPECT_EQ(mru->sensorId, 2);
    EXPECT_EQ(v.crp.posNode, gps);
    EXPECT_EQ(v.crp.mruNode, mru);
    EXPECT_EQ(gps->vehicle, &v);
    // The relative matrices were rebuilt: the mast stands 3 m forward.
    EXPECT_DOUBLE_EQ(gps->relMat.Y(), 3.0);
    // A later node never repeats a loaded key.
    CNode fresh;
    // The highest loaded key is 21-MRU, so a new node must be numbered 22 or above. A repeated key
    // would make the lookup of parents and sources by key ambiguous.
    EXPECT_GT(NodeDef::KeyNumber(fresh.key), 21);
}

TEST(Vehicle, RefusedLinesSayWhy)
{
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    ConsoleTap tap;
    // Four ways to be refused: a parent key that no node has, a definition with 17 values instead
    // of 18, an unknown type, and a line with two fields instead of three. The exact comparison
    // below also shows that the last two are dropped without a message.
    Load(v, {kCrpLine, "\"Gyro\",\"Gyro,30-Gyro,99-Nowhere,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"0,0\"",
             "\"Gyro\",\"Gyro,31-Gyro,CRP,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3\",\"0,0\"", "\"No Such Type\",\"x\",\"y\"",
             "\"Gyro\",\"only two\""});
    EXPECT_EQ(tap.lines, (std::vector<std::string>{
                             "Ship: Orphaned Node:Gyro-99-Nowhere",
                             "Ship: Cannot set node definition:Gyro,31-Gyro,CRP,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3"}));
    // A refused line must leave no half-built node behind in the tree.
    EXPECT_TRUE(v.crp.IsEmpty());
}

TEST(Vehicle, BufferPeriodReachesPositionHeadingMotionAndTheRootOnly)
{
    CVehicle v;
    auto* pos = new CNdPos;
    auto* gyro = new CNdGyro;
    auto* mru = new CNdMru;
    auto* depth = new CNdZ;
    for (CNode* n :
         {static_cast<CNode*>(pos), static_cast<CNode*>(gyro), static_cast<CNode*>(mru), static_cast<CNode*>(depth)})
        v.crp.AddChild(n);
    v.SetBufPrd(60); // unchanged: nothing happens, the motion node keeps its own 20 s
    EXPECT_EQ(mru->buffer.GetPeriod(), 20);
    v.SetBufPrd(3600);
    for (const CSnsrBufBase* b :
         {static_cast<const CSnsrBufBase*>(&pos->buffer), static_cast<const CSnsrBufBase*>(&gyro->buffer),
          static_cast<const CSnsrBufBase*>(&mru->buffer), static_cast<const CSnsrBufBase*>(&v.crp.crpBuf)})
        EXPECT_EQ(b->GetPeriod(), 3600);
    // The depth node is not among the receivers of the vehicle's period, so it stays at 60 while
    // the others move to 3600.
    EXPECT_EQ(depth->buffer.GetPeriod(), 60);

    // A period every buffer refuses stays out, and the one in force stays (and is what is saved).
    for (int refused : {-1, CSnsrBufBase::kMaxPeriod + 1}) {
        // The two values lie one step outside either end of the accepted range. The vehicle's own
        // bufPeriod has to stay in step with the buffers, or the settings would store a period
        // that no buffer uses.
        v.SetBufPrd(refused);
        EXPECT_EQ(v.bufPeriod, 3600) << refused;
        EXPECT_EQ(v.crp.crpBuf.GetPeriod(), 3600) << refused;
        EXPECT_EQ(pos->buffer.GetPeriod(), 3600) << refused;
    }
}

TEST(Vehicle, NodeFilesRoundTripWithCrLf)
{
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    Load(v, {kCrpLine, kGpsLine, kMruLine});
    const std::string path = TempPath("nodes.txt");
    v.ExportSettings(path);
    const std::string text = ReadAll(path);
    // Zeros that were loaded as plain 0 come back as 0.0000, and the line ends in CR LF. Cutting
    // at the first LF, inclusive, leaves just the root's line.
    EXPECT_EQ(
        text.substr(0, text.find('\n') + 1),
        "\"CRP\",\"CRP,CRP,NULL,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,1,None,1,3,0xff,0,0,3,0xff00\",\"None\"\r\n");

    CVehicle w;
    w.COruWnd::m_name = "Copy";
    w.ImportSettings(path);
    const std::string again = TempPath("again.txt");
    w.ExportSettings(again);
    // An identical second export shows that keys, parents, offsets and type data all survive the
    // import. The two vehicles have different names, so it also shows that the vehicle's name does
    // not enter the file.
    EXPECT_EQ(ReadAll(again), text);
    std::remove(path.c_str());
    std::remove(again.c_str());

    ConsoleTap tap;
    w.ImportSettings(TempPath("missing.txt"));
    ASSERT_EQ(tap.lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It leaves out the rest of the message, which varies with the path.
    EXPECT_EQ(tap.lines[0].rfind("Copy: Unable to open file ", 0), 0u);
}

TEST(Vehicle, ReloadingClearsEveryPointerIntoTheOldTree)
{
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    Load(v, {kCrpLine, kGpsLine, kMruLine}, {{"Pos", "20-GPS Antenna"}, {"Mru", "21-MRU"}});
    // Registration counts a reference: the model frees the window when it lets it go.
    auto* wp = new Watcher;
    Watcher& w = *wp;
    v.RegWnd(wp);
    CNode* oldMru = v.crp.mruNode;
    v.SelectNode(oldMru);
    // Drops whatever registering and selecting have sent, so that the list below holds only the
    // messages of the reload.
    w.ids.clear();

    // The root's line destroys the old children; nothing keeps pointing at them (ASan would see it).
    Load(v, {kCrpLine});
    EXPECT_EQ(v.crp.posNode, nullptr);
    EXPECT_EQ(v.crp.mruNode, nullptr);
    EXPECT_EQ(v.selNode, nullptr);
    // Two children go, each with its own pair: deleting while the node still exists, then deleted.
    // The pairs do not interleave.
    EXPECT_EQ(w.ids,
              (std::vector<int>{ORUNFY_NODE_DELETING, ORUNFY_NODE_DELETED, ORUNFY_NODE_DELETING, ORUNFY_NODE_DELETED}));
    ASSERT_EQ(w.gone.size(), 2u);
    // The antenna went first and the motion sensor second, in the order of their lines. Only the
    // address is compared, because oldMru is already destroyed.
    EXPECT_EQ(w.gone[1], oldMru);
    // The sensor path keeps working on the new tree.
    CSnsrMru rec;
    // The record arrives while the tree has no motion node at all, so neither the message nor the
    // poll may rely on a source being there.
    v.OnSnsrMsg(SNSR_MRU, &rec);
    v.OnPoll(1.0);
    EXPECT_EQ(v.inf.crpName, "CRP");
    // After this call w and wp no longer refer to a live window, so every check on them has to
    // stand above it.
    v.DeRegWnd(wp);
}

TEST(Vehicle, ASourceThatIsGoneReadsInvalidWithoutNameOrRecordOnTheNextPoll)
{
    // The order must match that of nodes[] and sources[] below, since the values serve as indices
    // into both.
    enum Source { POS, GYRO, MRU, DEPTH };
    // Pointers to members let one loop read the valid flag and name of whichever source a case is
    // about. The time needs a function instead, because depth keeps a bare zTime while the other
    // sources keep a whole record.
    struct Case {
        const char* what;
        Source source;
        bool deleted; // else de-selected
        int32_t CVhInf::*valid;
        std::string CVhInf::*name;
        double (*recordTime)(const CVhInf&);
    };
    const Case cases[] = {
        {"deleted gyro", GYRO, true, &CVhInf::gyroValid, &CVhInf::gyroName,
         [](const CVhInf& i) { return i.gyro.time; }},
        {"de-selected gyro", GYRO, false, &CVhInf::gyroValid, &CVhInf::gyroName,
         [](const CVhInf& i) { return i.gyro.time; }},
        {"deleted antenna", POS, true, &CVhInf::posValid, &CVhInf::posName, [](const CVhInf& i) { return i.pos.time; }},
        {"deleted motion sensor", MRU, true, &CVhInf::mruValid, &CVhInf::mruName,
         [](const CVhInf& i) { return i.mru.time; }},
        {"deleted depth sensor", DEPTH, true, &CVhInf::zValid, &CVhInf::zName, [](const CVhInf& i) { return i.zTime; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVehicle v;
        CNode* nodes[] = {new CNdPos, new CNdGyro, new CNdMru, new CNdZ};
        for (CNode* n : nodes)
            v.crp.AddChild(n);
        // The nodes were added by hand and not through definition lines, so their relative
        // matrices are worked out here before the first poll.
        v.crp.CalcRelMat();
        // These are the addresses of the root's own source fields. Writing null through one
        // de-selects the source while its node stays in the tree, which is the second way a source
        // can go.
        CNode** sources[] = {&v.crp.posNode, &v.crp.gyroNode, &v.crp.mruNode, &v.crp.zNode};
        for (int i = POS; i <= DEPTH; ++i)
            *sources[i] = nodes[i];
        CSnsrPos p;
        p.local = CV3(100.0, 200.0, 0.001);
        CSnsrGyro g;
        CSnsrMru m;
        CSnsrZ z;
        // Neither the records nor the nodes are given a sensor id, so the match rests on both
        // having the same default.
        for (CSnsrInf* rec : {static_cast<CSnsrInf*>(&p), static_cast<CSnsrInf*>(&g), static_cast<CSnsrInf*>(&m),
                              static_cast<CSnsrInf*>(&z)}) {
            rec->time = 50.0;
            v.OnSnsrMsg(rec->type, rec);
        }
        v.OnPoll(50.0);
        // The source must first be seen working. Without these checks the ones after the removal
        // would also pass for a vehicle that never took in any record.
        ASSERT_EQ(v.inf.*c.valid, 1);
        ASSERT_FALSE((v.inf.*c.name).empty());
        ASSERT_EQ(c.recordTime(v.inf), 50.0);

        if (c.deleted)
            v.DestroyNode(nodes[c.source]);
        else
            *sources[c.source] = nullptr;
        // The second poll comes one second after the records, so they are still recent. What makes
        // the source invalid is that it is gone, not that its data has aged.
        v.OnPoll(51.0);
        EXPECT_EQ(v.inf.*c.valid, 0);
        EXPECT_EQ(v.inf.*c.name, "");
        EXPECT_EQ(c.recordTime(v.inf), 0.0);
    }
}

TEST(Vehicle, AnAntennasTrailKeepsOnlyTheVehiclesTrailPeriod)
{
    struct Case {
        double period;
        size_t kept;
    };
    // 5000 fixes a second apart, the last at 4999 s: an entry exactly a period old stays.
    for (const Case& c : {Case{300.0, 301}, Case{60.0, 61}}) {
        // With a period of 300 the oldest point kept is 4999 - 300 = 4699, and 4699 to 4999
        // inclusive makes 301 points. With 60 it is 4939 to 4999, which makes 61.
        SCOPED_TRACE(c.period);
        CVehicle v;
        v.trailPeriod = c.period;
        auto* gps = new CNdPos;
        gps->trail.enabled = 1;
        v.crp.AddChild(gps);
        CSnsrPos p;
        for (int i = 0; i < 5000; ++i) {
            p.time = double(i);
            // Each fix is moved on by 1 from the last, so no two points of the trail coincide.
            p.local = CV3(1000.0 + i, 2000.0, 0.001);
            v.OnSnsrMsg(SNSR_POS, &p);
        }
        ASSERT_EQ(size_t(gps->trail.GetCount()), c.kept);
        EXPECT_EQ(gps->trail.GetHead()->t, 4999.0 - c.period);
        EXPECT_EQ(gps->trail.GetTail()->t, 4999.0);
    }
}

TEST(Vehicle, LoadingANodeArchiveRemovesReplacedAndSurplusNodesThroughTheVehicle)
{
    // The archive's root holds one gyro.
    std::vector<uint8_t> bytes;
    {
        // The source vehicle lives only in this block. After it, the loading side has nothing but
        // the bytes to work from.
        CVehicle src;
        auto* gyro = new CNdGyro;
        gyro->name = "Gyro";
        src.crp.AddChild(gyro);
        CArchive ar(bytes, CArchive::store);
        src.crp.Serialize(ar);
    }
    // The loading vehicle has a position sensor where the gyro comes (replaced) and a surplus MRU.
    CVehicle v;
    auto* gps = new CNdPos;
    auto* mru = new CNdMru;
    auto* joint = new CNdArt;
    v.crp.AddChild(gps);
    v.crp.AddChild(mru);
    v.crp.AddChild(joint);
    // The joint refers to the motion sensor, which is removed before it. For a moment the joint is
    // alive while its sensor is gone, so the removal has to clear this pointer too.
    joint->mruNode = mru;
    v.SelectNode(gps);
    auto* wp = new Watcher;
    v.RegWnd(wp);
    wp->ids.clear();
    {
        CArchive ar(bytes, CArchive::load);
        v.crp.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    // Each removed node was announced, and nothing keeps pointing at it (ASan would see it).
    EXPECT_EQ(wp->ids, (std::vector<int>{ORUNFY_NODE_DELETING, ORUNFY_NODE_DELETED, ORUNFY_NODE_DELETING,
                                         ORUNFY_NODE_DELETED, ORUNFY_NODE_DELETING, ORUNFY_NODE_DELETED}));
    // The archive has one child, so the first place is refilled with a node of another type and
    // the second and third are surplus. Removal follows the order of the children.
    EXPECT_EQ(wp->gone, (std::vector<CNode*>{gps, mru, joint}));
    EXPECT_EQ(v.selNode, nullptr);
    ASSERT_EQ(v.crp.GetCount(), 1);
    EXPECT_EQ(v.crp.GetHead()->type, ND_GYRO);
    EXPECT_EQ(v.crp.GetHead()->name, "Gyro");
    // The vehicle pointer is not something the archive could carry over from src, so loading has
    // to set it to the vehicle that now owns the tree.
    EXPECT_EQ(v.crp.GetHead()->vehicle, &v);
    v.DeRegWnd(wp);
}

TEST(Vehicle, DestroyingAStabiliserClearsTheJoint)
{
    CVehicle v;
    auto* joint = new CNdArt;
    auto* gyro = new CNdGyro;
    v.crp.AddChild(joint);
    joint->AddChild(gyro);
    // Besides the list of children, two pointers now lead to the gyro: the joint's and the root's.
    // Destroying the node must clear both, at whatever depth they sit.
    joint->gyroNode = gyro;
    v.crp.gyroNode = gyro;
    v.DestroyNode(gyro);
    EXPECT_EQ(joint->gyroNode, nullptr);
    EXPECT_EQ(v.crp.gyroNode, nullptr);
    EXPECT_TRUE(joint->IsEmpty());
    // The root is a member of the vehicle and not a heap object, so deleting it would be undefined
    // behaviour. The request has to be ignored, with the children left in place.
    v.DestroyNode(&v.crp); // the root stays
    EXPECT_EQ(v.crp.GetHead(), joint);
}

TEST(Vehicle, TransducersHoldArraysOnlyAndDropSurplusArraysThroughTheVehicle)
{
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    ConsoleTap tap;
    // The gyro's line is complete with 18 values and its parent exists. It is refused only because
    // that parent is a transducer, and the message is the same as for a malformed definition.
    Load(v, {kCrpLine, "\"Transducer\",\"Head,40-Transducer,CRP,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"1,0,10\"",
             "\"Gyro\",\"Gyro,41-Gyro,40-Transducer,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00\",\"0,0\""});
    EXPECT_EQ(
        tap.lines,
        (std::vector<std::string>{
            "Ship: Cannot set node definition:Gyro,41-Gyro,40-Transducer,0,0,0,0,0,0,1,None,1,3,0xff,0,0,3,0xff00"}));
    auto* xd = dynamic_cast<CNdXd*>(v.crp.FindChildWithKey("40-Transducer"));
    ASSERT_NE(xd, nullptr);
    xd->SetXdType("240kHz CNF");
    auto* wp = new Watcher;
    v.RegWnd(wp);
    // The last array is selected because it is one of those that the smaller type drops, which
    // puts the clearing of selNode to the test.
    v.SelectNode(xd->GetTail());
    wp->ids.clear();
    xd->SetXdType("240kHz Pinger");
    EXPECT_EQ(xd->GetCount(), 1);
    // Four arrays announced as going and one left means that the first type had five. Dropping
    // them past the vehicle would leave the watcher without messages.
    EXPECT_EQ(wp->gone.size(), 4u);
    EXPECT_EQ(v.selNode, nullptr);
    v.DeRegWnd(wp);
}

TEST(Vehicle, TideTablesCorrectTheDatumModes)
{
    const std::string path = TempPath("tide.csv");
    {
        std::ofstream f(path, std::ios::binary);
        f << "01/02/2020,10:00:00,1.0\r\n01/02/2020,10:10:00,2.0\r\n";
    }
    CTideObj tide;
    tide.ReadTHL(path);
    std::remove(path.c_str());
    ASSERT_FALSE(tide.Samples().IsEmpty());
    // The start time is read back from the table, so the test does not depend on how a date and
    // time are turned into seconds.
    const double first = tide.Samples().GetHead()->m_tm;
    // The rows are 600 s apart, so 300 s in gives 1.0 + 0.5 * (2.0 - 1.0) = 1.5.
    const double t = first + 300.0; // half way: 1.5 m
    CNdCrp root;
    root.tide = &tide;
    struct Case {
        int mode;
        double z;
    };
    for (const Case& c :
         {Case{CRPZ_NONE, 0.0}, Case{CRPZ_DATUM, -1.5}, Case{CRPZ_SENSOR_DATUM, -1.5}, Case{CRPZ_POS_DATUM, -1.5}}) {
        // The root has no sensors here, so the tide is the only thing that can move Z. It enters
        // with its sign reversed: a tide of 1.5 gives -1.5, and the mode without a correction
        // stays at 0.
        root.zType = c.mode;
        CMat m;
        double heave;
        root.GetMatAtTime(t, m, heave, true);
        EXPECT_NEAR(m.Z(), c.z, 1e-9) << c.mode;
    }
    // Outside the table the datum modes take no correction.
    root.zType = CRPZ_DATUM;
    CMat m;
    double heave;
    // One hour before the first row. Holding on to the nearest row would give -1.0 here, so 0
    // shows that the table is not extended past its ends.
    root.GetMatAtTime(first - 3600.0, m, heave, true);
    EXPECT_EQ(m.Z(), 0.0);
}

TEST(Vehicle, ADestroyedTideTableIsForgottenByTheRoot)
{
    auto* tide = new CTideObj;
    tide->m_name = "Harbour";
    CVehicle v;
    v.COruWnd::m_name = "Ship";
    v.crp.tide = tide;
    v.crp.zType = CRPZ_DATUM;
    // The root still has the table set at this point. Nothing is checked until the root has been
    // used again, because that is when the pointer is dropped.
    delete tide;
    // The next use finds the table gone (ASan would see a read of the freed one) and forgets it.
    CMat m;
    double heave;
    v.crp.GetMatAtTime(10.0, m, heave, true);
    EXPECT_EQ(v.crp.tide, nullptr);
    EXPECT_EQ(m.Z(), 0.0);
    CESet out(1);
    CVehicle::SaveSet(out);
    const std::string path = TempPath("tide_gone.xml");
    ASSERT_EQ(out.Save(path), 1);
    // With the table forgotten, the settings store NULL in place of the name Harbour, so a later
    // load does not look for a table that no longer exists.
    EXPECT_NE(ReadAll(path).find("<Tide val=\"NULL\"/>"), std::string::npos);
    std::remove(path.c_str());
}

TEST(Vehicle, DisplayMenuNeedsAPositionSource)
{
    CVehicle v;
    TestDsp dsp("Plan");
    CEMenu bare;
    // Without a position source the menu stays untouched and the result is 0, which tells the
    // caller that nothing was added.
    EXPECT_EQ(v.OnMenu(dsp, bare), 0);
    EXPECT_EQ(bare.Count(), 0);
    auto* pos = new CNdPos;
    v.crp.AddChild(pos);
    // Adding a node to the tree does not make it the source, so the choice is made by hand here.
    v.crp.posNode = pos;
    CEMenu menu;
    EXPECT_EQ(v.OnMenu(dsp, menu), 1);
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Entry(0)->m_label, "Centre Display");
    EXPECT_EQ(menu.Entry(1)->m_label, "Enable Snail Trails");
}
