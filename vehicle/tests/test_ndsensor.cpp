// Sensor nodes: keys, record acceptance by kind and id, headings, motion, depth conversion, ready times, custom texts and archives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sys/Archive.h"
#include "vehicle/NdSensor.h"

namespace {

// A plain anchor node stands in for the reference point, so the sensor nodes can be tested without
// the sources and sample buffer of a CNdCrp.
struct Root : CNode {
    Root() { isAnchor = 1; }
};

// The id is cut to the record's one byte, so callers must keep it within 0 to 255.
template <class R> R Record(double t, int id)
{
    R r;
    r.time = t;
    r.sensorId = uint8_t(id);
    return r;
}

CSnsrGyro Heading(double t, int id, float hdg)
{
    CSnsrGyro g = Record<CSnsrGyro>(t, id);
    g.heading = hdg;
    return g;
}

CSnsrZ Depth(double t, int id, float d)
{
    CSnsrZ z = Record<CSnsrZ>(t, id);
    z.depth = d;
    return z;
}

} // namespace

TEST(NdSensor, SubclassKeysTakeTheSecondNumber)
{
    // Keys carry a running number shared by all nodes. Without the reset they would depend on how
    // many nodes earlier tests had made. Each node made here uses up two numbers, hence 02 and
    // then 04.
    CNode::ResetStatics();
    CNdGyro g;
    EXPECT_EQ(g.key, "02-Gyro");
    std::unique_ptr<CNode> made(CNode::Create(ND_MRU));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->key, "04-MRU");
    EXPECT_EQ(made->Info()->typeName, "MRU");
    EXPECT_EQ(CNode::GetInf("Depth Sensor")->type, ND_Z);
    // Type names are matched with their case, and a type number past the last one creates nothing.
    EXPECT_EQ(CNode::GetInf("depth sensor"), nullptr);
    EXPECT_EQ(CNode::Create(ND_TYPES), nullptr);
}

TEST(NdSensor, GyroKeepsItsIdAndGivesTheHeadingAtTheRoot)
{
    Root root;
    auto* gyro = new CNdGyro;
    gyro->sensorId = 2;
    gyro->dHead = 20.0;
    root.AddChild(gyro);
    root.CalcRelMat();

    // Two records of the node's own id, so that 10.5 lies between them, and one of a foreign id,
    // which must not reach the buffer.
    CSnsrGyro other = Heading(10.0, 1, 99.0f), own = Heading(10.0, 2, 10.0f), later = Heading(11.0, 2, 10.0f);
    root.CheckSensor(&other);
    EXPECT_EQ(gyro->buffer.count, 0);
    root.CheckSensor(&own);
    root.CheckSensor(&later);
    EXPECT_EQ(gyro->buffer.count, 2);

    double head = 0.0;
    // The mounting angle is taken off and the result wrapped: 10 - 20 = -10, which reads 350.
    gyro->HeadAtCRP(10.5, head);
    EXPECT_NEAR(head, 350.0, 1e-9);
    // An id the record byte cannot carry takes nothing.
    gyro->sensorId = 258;
    // 258 cut to a byte would be 2, the id of this record. The node must compare the full number,
    // or it would take the record.
    root.CheckSensor(&own);
    EXPECT_EQ(gyro->buffer.count, 2);
}

TEST(NdSensor, MotionAtTheRootUndoesTheMounting)
{
    // One axis at a time: with both, the two readings of the angles differ by their coupling.
    struct Case {
        double dHead;
        float recPitch, recRoll;
        double pitch, roll;
    };
    // A unit mounted back to front sees bow up as bow down and port as starboard, so at 180
    // degrees both pitch and roll change sign.
    const Case cases[] = {{0.0, 2.0f, 0.0f, 2.0, 0.0},
                          {0.0, 0.0f, 3.0f, 0.0, 3.0},
                          {180.0, 2.0f, 0.0f, -2.0, 0.0},
                          {180.0, 0.0f, 3.0f, 0.0, -3.0}};
    for (const Case& c : cases) {
        Root root;
        auto* mru = new CNdMru;
        mru->dHead = c.dHead;
        mru->offset = CV3(0.5, 10.0, 1.0);
        root.AddChild(mru);
        root.CalcRelMat();
        EXPECT_EQ(mru->buffer.GetPeriod(), 20);
        CSnsrMru m = Record<CSnsrMru>(5.0, 0);
        m.pitch = c.recPitch;
        m.roll = c.recRoll;
        m.heave = 0.25f;
        root.CheckSensor(&m);
        m.time = 6.0;
        root.CheckSensor(&m);
        double heave, pitch, roll;
        // The heave comes back as recorded, although 2 degrees of pitch on a 10 m arm would move
        // the sensor by about 0.35 m. The arm is returned beside it, so the caller can work out
        // that part.
        CV3 lever = mru->MotionAtCRP(5.5, heave, pitch, roll);
        EXPECT_NEAR(pitch, c.pitch, 1e-6) << c.dHead;
        EXPECT_NEAR(roll, c.roll, 1e-6) << c.dHead;
        EXPECT_NEAR(heave, 0.25, 1e-6);
        EXPECT_NEAR(lever.y, 10.0, 1e-9);
    }
}

TEST(NdSensor, DepthConvertsUnitsAndTakesOffTheReference)
{
    CNdZ z;
    z.unit = 1; // bar
    z.useLatitude = 0;
    // A plain ratio, 1,000,000 Pa over 1028 times 9.780318, would give 99.46 m. The tolerance is
    // tight enough to tell the expected 99.43 from it.
    EXPECT_NEAR(z.Bar2M(10.0), 99.43, 0.005);
    EXPECT_NEAR(CNdZ::CalcGAnm(0.0), 9.780318, 1e-12);
    // At the pole the sine of the latitude is 1, so both correction terms count in full; at the
    // equator they vanish.
    EXPECT_NEAR(CNdZ::CalcGAnm(90.0), 9.780318 * (1 + 0.0052788 + 2.36e-5), 1e-12);

    Root root;
    auto* node = new CNdZ;
    node->sensorId = 3;
    node->refSensorId = 7;
    root.AddChild(node);
    root.CalcRelMat();
    CSnsrZ ref = Depth(1.0, 7, 0.5f), own = Depth(2.0, 3, 10.0f), own2 = Depth(3.0, 3, 10.0f);
    // A record of the reference id feeds the average and never the depth buffer. After a single
    // record the average is that record's own value.
    root.CheckSensor(&ref);
    EXPECT_EQ(node->buffer.count, 0);
    EXPECT_DOUBLE_EQ(node->refAverage, 0.5);
    root.CheckSensor(&own);
    root.CheckSensor(&own2);
    EXPECT_EQ(node->lastTime, 3.0);

    struct Case {
        double density;
        double want;
    };
    // The reference comes off first: 10.0 - 0.5 = 9.5. The rest is scaled by 1028 over the
    // density, so 1025 gives about 9.528. A density of 0 means no scaling, which avoids a division
    // by zero. The density changes after the records arrived, so the scaling has to happen on
    // reading.
    for (const Case& c : {Case{1028.0, 9.5}, Case{1025.0, 9.5 * 1028.0 / 1025.0}, Case{0.0, 9.5}}) {
        node->density = c.density;
        double d = 0.0;
        node->ZAtCRP(2.5, d);
        EXPECT_NEAR(d, c.want, 1e-6) << c.density;
    }
}

TEST(NdSensor, ReadyTimeIsCappedByTheNewestRecord)
{
    // The root's ready time can be set at will here. At -1 it sets no limit; otherwise the earlier
    // of it and the node's newest record counts, so 100 becomes 90.
    struct ReadyRoot : Root {
        double ready = -1.0;
        double GetReadyTime() override { return ready; }
    } root;
    auto* pos = new CNdPos;
    root.AddChild(pos);
    root.CalcRelMat();
    EXPECT_EQ(pos->GetReadyTime(), -1.0);
    auto* fix = new CSnsrPos;
    fix->time = 100.0;
    // Put straight into the buffer, past the id check that CheckSensor makes.
    pos->buffer.Add(fix);
    EXPECT_EQ(pos->GetReadyTime(), 100.0);
    root.ready = 90.0;
    EXPECT_EQ(pos->GetReadyTime(), 90.0);
}

TEST(NdSensor, CustomDefinitionsReadAndWrite)
{
    CNdPos pos;
    pos.invertZ = 1;
    // The third field may be left out, and invertZ then keeps the value it had.
    EXPECT_EQ(pos.SetCustomDef("3,0.5"), 1);
    EXPECT_EQ(pos.sensorId, 3);
    EXPECT_EQ(pos.latency, 0.5);
    EXPECT_EQ(pos.invertZ, 1);
    EXPECT_EQ(pos.GetCustomDef(), "3,0.5,1");

    CNdZ z;
    EXPECT_EQ(z.GetCustomDef(), "0,7,30,0,0,1,1,1028,0,0");
    // A trailing carriage return, as left by a line from a Windows text file, is accepted and not
    // written back.
    EXPECT_EQ(z.SetCustomDef("1,2,30,1,2,1,0,1025,0.3,45.5\r"), 1);
    EXPECT_EQ(z.GetCustomDef(), "1,2,30,1,2,1,0,1025,0.3,45.5");

    struct Case {
        CNode* node;
        const char* text;
    };
    CNdGyro g;
    CNdMru m;
    CNdAlt a;
    // Each text has too few fields or no number. A refused text must change nothing, so the whole
    // definition is compared before and after.
    const Case refused[] = {{&g, "1"}, {&m, "1,0.5"}, {&z, "1,2,3"}, {&a, "x"}, {&pos, "7"}};
    for (const Case& c : refused) {
        std::string before = c.node->GetCustomDef();
        EXPECT_EQ(c.node->SetCustomDef(c.text), 0) << c.text;
        EXPECT_EQ(c.node->GetCustomDef(), before);
    }
}

TEST(NdSensor, ArchiveRebuildsSensorNodesWithTheirFields)
{
    Root src;
    auto* gyro = new CNdGyro;
    gyro->sensorId = 4;
    gyro->latency = 0.2;
    auto* z = new CNdZ;
    z->latitude = 45.0;
    z->depthOffset = 0.3;
    src.AddChild(gyro);
    gyro->AddChild(z);
    // The block ends the storing archive before the bytes are read back.
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        src.Serialize(ar);
    }
    Root dst;
    dst.AddChild(new CNdMru); // of another type: replaced
    CArchive ar(bytes, CArchive::load);
    dst.Serialize(ar);
    ASSERT_FALSE(ar.Failed());
    // The cast gives null if loading kept the MRU that stood in this place. The depth node sits
    // one level deeper, which shows that children are stored with their parents and linked to the
    // new ones.
    auto* g2 = dynamic_cast<CNdGyro*>(dst.GetHead());
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->sensorId, 4);
    EXPECT_EQ(g2->latency, 0.2);
    auto* z2 = dynamic_cast<CNdZ*>(g2->GetHead());
    ASSERT_NE(z2, nullptr);
    EXPECT_EQ(z2->latitude, 45.0);
    EXPECT_EQ(z2->depthOffset, 0.3);
    EXPECT_EQ(z2->parent, g2);
}
