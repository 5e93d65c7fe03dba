// The task image path fed as the sequencer feeds it: buffer capacity and overflow, routing by task id with copies, the flush cases, acquisition images and node deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/SpdSnd.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "vehicle/NdSensor.h"

using namespace TaskRig;

namespace {

// Tells whether an image has been handed back, by looking for its address in the free pool. The
// address is only compared, so the test may ask about an image it no longer owns.
bool InPool(const CTgtImg* img)
{
    // The pool is shared by all tasks and threads, so the lock is held until the search has
    // returned.
    CMutexLock hold(CTgtImg::s_imgLock);
    return CTgtImg::s_imgPool.Find(img) != nullptr;
}

// Copies the list's pointers from head to tail, so a test can compare content and order in one
// step. The images stay owned by the list, and no lock is taken, so call it only while no other
// thread feeds the task.
std::vector<CTgtImg*> Images(const CList_Ptr<CTgtImg>& list)
{
    std::vector<CTgtImg*> out;
    for (COruPtr* p = list.GetHeadPos(); p; p = p->next)
        out.push_back(static_cast<CTgtImg*>(p->data));
    return out;
}

// A speed-of-sound source whose answer shows the depth it was asked for.
class DepthSpdSnd : public CSpdSnd {
public:
    // A depth of 3 m gives 1430, so the sound speed found in an image reveals which depth was
    // passed in.
    double GetXd(double depth) override { return 1400.0 + 10.0 * depth; }
};

} // namespace

// Capacity is RecBufferMax times the pings in use, with zero pings counted as one: 0 x 10 still
// gives 10, while 4 x 5 gives 20.
TEST(TaskPath, CapacityFollowsSlotsInUse)
{
    struct Case {
        int nPings, recMax, cap;
    } cases[] = {{0, 10, 10}, {1, 10, 10}, {2, 10, 20}, {3, 10, 30}, {4, 5, 20}};
    RecTask t;
    for (const Case& c : cases) {
        t.NPings = c.nPings;
        t.RecBufferMax = c.recMax;
        EXPECT_EQ(t.BufferCapacity(), c.cap) << c.nPings << " x " << c.recMax;
    }
}

// Eleven images meet a capacity of 10, so the first one sent must leave and the other ten must
// keep their order.
TEST(TaskPath, PreBufferDropsTheOldestWithOneAlarmPerArrival)
{
    CTgtImg::CleanupStatic();
    RecTask t;
    ReportTap tap;
    std::vector<CTgtImg*> sent;
    for (int i = 0; i < 11; ++i) {
        sent.push_back(MakeImg(0, 1, 100.0 + i));
        t.PreBufferImg(sent.back());
    }
    // The reported count includes the newcomer: it is appended first, 11 entries are seen, and
    // then the oldest is removed.
    EXPECT_EQ(tap.Texts(TaskAlarm::kPreBufferFull),
              (std::vector<std::string>{"Delete PreBuffer Image - Entries: 11 (Max: 10)"}));
    EXPECT_EQ(tap.Texts(TaskStatus::kPreBufferFill).back(), "Prebuffer: 11 Images (Max: 10)");
    EXPECT_EQ(t.PreBufferCount(), 10);
    EXPECT_EQ(Images(t.m_preBuf), std::vector<CTgtImg*>(sent.begin() + 1, sent.end()));
    EXPECT_TRUE(InPool(sent[0]));
    // Exactly one, because the pool was emptied at the start and a single image has been dropped
    // since.
    EXPECT_EQ(CTgtImg::PoolCount(), 1);

    // A twelfth raises the alarm again: once per arriving image, never cleared here.
    t.PreBufferImg(MakeImg(0, 1, 111.0));
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kPreBufferFull), 2);
    EXPECT_EQ(t.PreBufferCount(), 10);
}

// The second buffer follows the same overflow rule as the pre-buffer, but with its own alarm code
// and text.
TEST(TaskPath, BufferDropsTheOldestAndFlushKeepsOrder)
{
    CTgtImg::CleanupStatic();
    RecTask t;
    ReportTap tap;
    std::vector<CTgtImg*> sent;
    for (int i = 0; i < 11; ++i) {
        sent.push_back(MakeImg(0, 1, 100.0 + i));
        t.AddToBuffer(sent.back());
    }
    EXPECT_EQ(tap.Texts(TaskAlarm::kBufferFull),
              (std::vector<std::string>{"Delete Buffer Image - Entries: 11 (Max: 10)"}));
    EXPECT_EQ(t.BufferCount(), 10);
    EXPECT_EQ(Images(t.m_buf), std::vector<CTgtImg*>(sent.begin() + 1, sent.end()));
    EXPECT_TRUE(InPool(sent[0]));

    // The pre-buffer drains oldest first behind what is buffered, through the same capacity rule.
    t.ClearBuffer();
    // Three pings raise the capacity from 10 to 30, which is the maximum quoted in the fill status
    // checked at the end.
    t.NPings = 3;
    std::vector<CTgtImg*> pre;
    for (int i = 0; i < 3; ++i) {
        pre.push_back(MakeImg(0, 1, 200.0 + i));
        t.PreBufferImg(pre.back());
    }
    t.FlushPreBuffer();
    EXPECT_EQ(t.PreBufferCount(), 0);
    EXPECT_EQ(Images(t.m_buf), pre);
    EXPECT_EQ(tap.Texts(TaskStatus::kBufferFill).back(), "Image Buffer: 3 Images (Max: 30)");
}

// One image goes to two tasks with the same id. The first takes the original and the second a deep
// copy, and sharpening must have been applied a single time to the data both hold.
TEST(TaskPath, RoutingByTaskIdCopiesAndSharpensOnce)
{
    RecTask a, other, c, neg;
    a.TaskID = 2;
    other.TaskID = 3;
    c.TaskID = 2;
    neg.TaskID = -1;
    a.m_flt.m_bActive = 1;
    c.m_flt.m_bActive = 1; // would sharpen again if the copy were not flagged

    CTgtImg* img = MakeImg(2, 1, 50.0);
    img->Ping()->Rx1 = 23;
    CTgtImg reference;
    // The expected pixels come from a separate copy, sharpened by a task of its own, so the image
    // under test is still untouched when it is routed.
    reference = *img;
    RecTask sharpener;
    sharpener.Sharpen(&reference);
    // If the filter left this image unchanged, the later comparisons would pass without any
    // sharpening, so the test stops here in that case.
    ASSERT_NE(std::memcmp(reference.m_pData, img->m_pData, img->m_nDataSize), 0) << "the filter changes this image";

    // The result says whether somebody took the image, not how many did: it is 1 although two
    // tasks receive it.
    ASSERT_EQ(CTask::PreBufferImgToAll(img), 1);
    ASSERT_EQ(Images(a.m_preBuf), std::vector<CTgtImg*>{img});
    ASSERT_EQ(c.m_preBuf.GetCount(), 1);
    EXPECT_EQ(other.m_preBuf.GetCount(), 0);
    EXPECT_EQ(neg.m_preBuf.GetCount(), 0);
    CTgtImg* copy = c.m_preBuf.GetHead();
    EXPECT_NE(copy, img);
    EXPECT_NE(copy->m_pData, img->m_pData) << "a deep copy";
    for (CTgtImg* got : {img, copy}) {
        EXPECT_EQ(got->m_nState, IMG_DATA | CTask::IMG_SHARP);
        EXPECT_EQ(std::memcmp(got->m_pData, reference.m_pData, img->m_nDataSize), 0) << "sharpened exactly once";
    }

    // The 16-bit task id word is sign-extended before it is compared.
    CTgtImg* negImg = MakeImg(-1, 1, 51.0);
    // Stored in 16 bits, -1 is 0xFFFF. Read as unsigned it would be 65535 and would not match a
    // TaskID of -1.
    EXPECT_EQ(CTask::PreBufferImgToAll(negImg), 1);
    EXPECT_EQ(Images(neg.m_preBuf), std::vector<CTgtImg*>{negImg});

    // Nobody takes task id 9: the caller keeps the image and the pool is untouched.
    CTgtImg* lost = MakeImg(9, 1, 52.0);
    const int pool = CTgtImg::PoolCount();
    EXPECT_EQ(CTask::PreBufferImgToAll(lost), 0);
    EXPECT_EQ(CTgtImg::PoolCount(), pool);
    // A result of 0 leaves ownership with the caller, who must return the image to the pool
    // itself.
    CTgtImg::DelImg(lost);
}

// Both tasks carry id 6. The survivor gets the original pointer rather than a copy, which shows
// that the deleted task is no longer among the receivers.
TEST(TaskPath, DestroyedTaskNoLongerReceives)
{
    auto* gone = new RecTask;
    gone->TaskID = 6;
    delete gone;
    RecTask stays;
    stays.TaskID = 6;
    CTgtImg* img = MakeImg(6, 1, 1.0);
    EXPECT_EQ(CTask::PreBufferImgToAll(img), 1);
    EXPECT_EQ(Images(stays.m_preBuf), std::vector<CTgtImg*>{img});
}

// A task on the rig's vehicle with slot 1 bound to the head, and a receiver of the broadcasts.
class Flush : public testing::Test {
protected:
    void SetUp() override
    {
        CTgtImg::CleanupStatic();
        // The status texts compared in these tests begin with this name.
        task.COruWnd::m_name = "Rig";
        task.TaskID = 4;
        // Two pings make ids 1 and 2 valid. Only slot 1 is bound, which leaves slot 2 as the case
        // without nodes.
        task.NPings = 2;
        task.SetVehicle(&head.vh);
        BindSlot(task, head, 1);
    }
    // Hands an image to the task as the acquisition thread does, then triggers.
    void Feed(CTgtImg* img, double t = 0.0)
    {
        // Routing goes by the id in the image, so whatever MakeImg was given is overwritten with
        // this task's id. A failed assertion below leaves only this helper, not the calling test.
        img->m_tgtRec.m_taskId = int16_t(task.TaskID);
        ASSERT_EQ(CTask::PreBufferImgToAll(img), 1);
        task.OnTrigger(t, 0.1);
    }
    // Returns the latest record status, or an empty text if there was none. The code is offset by
    // 4, the TaskID set above. A feed that reports nothing leaves the previous text in place.
    std::string Record()
    {
        return tap.Texts(TaskStatus::kRecord + 4).empty() ? "" : tap.Texts(TaskStatus::kRecord + 4).back();
    }

    // Declared before the task, so destroyed after it: the task holds a pointer to this vehicle.
    HeadVehicle head;
    RecTask task;
    DataTap rx;
    ReportTap tap;
};

// A record takes this route when its state is IMG_QI alone or when its ping id lies outside 1 to
// NPings. With NPings at 2, ids 3, 5, 0 and -2 are all outside, even where the state has IMG_DATA.
TEST_F(Flush, QualityRecordsAreBroadcastUnplaced)
{
    struct Case {
        unsigned state;
        int pingId;
    } cases[] = {{IMG_QI, 1}, {IMG_QI, 3}, {IMG_DATA, 5}, {IMG_DATA, 0}, {IMG_DATA | IMG_QI, -2}};
    for (const Case& c : cases) {
        rx.seen.clear();
        Feed(MakeImg(4, c.pingId, 12.0, c.state));
        ASSERT_EQ(rx.seen.size(), 1u) << c.pingId;
        EXPECT_EQ(rx.seen[0].id, ORUMSG_IMAGE);
        EXPECT_EQ(rx.seen[0].state, c.state) << "not placed, not flagged";
        EXPECT_EQ(Record(), "Rig: QI Record PID:" + std::to_string(c.pingId) + " @ 12.000");
    }
    EXPECT_TRUE(task.digitised.empty());
    EXPECT_EQ(task.BufferCount(), 0);
}

// Follows one good record through the whole flush: digitised, broadcast with IMG_TGT_RB added,
// post-processed into its slot, then returned to the pool.
TEST_F(Flush, ImagingRecordIsPlacedProcessedAndReturned)
{
    CTgtImg* img = task.GetImg(1);
    ASSERT_NE(img, nullptr);
    Fill(img, 20.0);
    Feed(img);
    ASSERT_EQ(task.digitised.size(), 1u);
    EXPECT_EQ(task.digitised[0].pingId, 1);
    ASSERT_EQ(rx.seen.size(), 1u);
    EXPECT_EQ(rx.seen[0].state, IMG_DATA | IMG_TGT_RB);
    EXPECT_NE(task.m_pings[0].m_pCurImg, nullptr) << "post-processed into its slot";
    EXPECT_EQ(task.BufferCount(), 0);
    EXPECT_TRUE(InPool(img));
    EXPECT_EQ(tap.Count(Oru::ReportKind::Status, TaskStatus::kCalcTimes + 4), 1);
    const std::vector<std::string> buf = tap.Texts(TaskStatus::kBufferSpan + 4);
    ASSERT_EQ(buf.size(), 1u);
    // Ready is -1 because the vehicle has no sensor sources. The age equals the newest time minus
    // the ready time, 20 - (-1) = 21, and a single image spans 0 seconds.
    EXPECT_EQ(buf[0], "Rig: Buffer (20.000 - 20.000) Ready:-1.000 InBuffer:0.000 Age:21.000");
}

// IMG_TGT_RB marks a record that was already placed, so feeding it again must not broadcast or
// digitise it twice.
TEST_F(Flush, RecordsWithoutDataOrAlreadyDoneLeaveSilently)
{
    for (unsigned state : {0u, unsigned(IMG_PA), unsigned(IMG_DATA | IMG_TGT_RB)}) {
        CTgtImg* img = MakeImg(4, 1, 13.0, state);
        Feed(img);
        EXPECT_TRUE(InPool(img)) << state;
    }
    EXPECT_TRUE(rx.seen.empty());
    EXPECT_TRUE(task.digitised.empty());
    EXPECT_TRUE(tap.Texts(TaskStatus::kRecord + 4).empty());
}

TEST_F(Flush, SlotWithoutNodes)
{
    // Slot 2 has no nodes and no sonar: the record is deleted with the slot's state.
    Feed(MakeImg(4, 2, 14.0));
    EXPECT_EQ(Record(), "Rig: Deleting Record PID:2 Ping:ON, RX:OFF, TX:OFF");
    EXPECT_TRUE(rx.seen.empty());

    // With an RX1 sonar id it is still an imaging record: post-processed, broadcast and digitised.
    task.m_pings[1].sonarId[CTskPing::RX1] = 9;
    Feed(MakeImg(4, 2, 15.0));
    EXPECT_EQ(Record(), "Rig: Imaging Record PID:2");
    ASSERT_EQ(rx.seen.size(), 1u);
    EXPECT_EQ(task.digitised.size(), 1u);
    EXPECT_NE(task.m_pings[1].m_pCurImg, nullptr);
}

// The NaN is put into the receiver's offset only, and CalcRelMat carries it into the pose. That is
// why RX fails while TX stays OK, and the record is dropped before any broadcast.
TEST_F(Flush, NonFiniteReceiverPoseFailsTheRecord)
{
    head.rx->offset.x = std::numeric_limits<double>::quiet_NaN();
    head.rx->CalcRelMat();
    CTgtImg* img = MakeImg(4, 1, 16.0);
    Feed(img);
    EXPECT_EQ(Record(), "Rig: Deleting Record PID:1 Vehicle Failed (RX:Failed TX:OK)");
    EXPECT_TRUE(rx.seen.empty());
    EXPECT_TRUE(task.digitised.empty());
    EXPECT_TRUE(InPool(img));
}

TEST_F(Flush, WithoutGeoreferenceTheGeometryIsCleared)
{
    task.m_georef = 0;
    CTgtImg* img = MakeImg(4, 1, 17.0);
    ASSERT_FALSE(img->m_farPts.empty());
    // A non-zero point is planted so that the clearing can be seen.
    img->m_farPts[0] = CV3(1, 2, 3);
    std::vector<CV3> after;
    // The points are copied during the broadcast itself, because afterwards the image goes back to
    // the pool and may be reused.
    struct Peek : COruWnd {
        std::vector<CV3>* out = nullptr;
        void OnDataMsg(int id, void* p) override
        {
            if (id == ORUMSG_IMAGE)
                *out = static_cast<CTgtImg*>(p)->m_farPts;
        }
    } peek;
    peek.out = &after;
    COruWnd::s_dataRx.AddTail(&peek);
    Feed(img);
    peek.Unlink();
    ASSERT_FALSE(after.empty());
    for (const CV3& v : after)
        EXPECT_EQ(v, CV3());
    EXPECT_EQ(task.digitised.size(), 1u);
    EXPECT_EQ(task.m_pings[0].m_pCurImg, nullptr) << "no post-processing on this path";
}

// A non-zero RX2_ID sends a record down the target route: it ends in targets instead of digitised,
// goes out as ORUMSG_IMAGE_LATE and gains IMG_TGT.
TEST_F(Flush, SecondReceiverRecordWaitsForTheVehicle)
{
    // A negative ready time (no sources) lets it through at once.
    CTgtImg* now = MakeImg(4, 1, 30.0);
    now->Ping()->RX2_ID = 7;
    Feed(now);
    ASSERT_EQ(task.targets.size(), 1u);
    ASSERT_EQ(rx.seen.size(), 1u);
    EXPECT_EQ(rx.seen[0].id, ORUMSG_IMAGE_LATE);
    EXPECT_EQ(rx.seen[0].state, IMG_DATA | IMG_TGT_RB | IMG_TGT);

    // With a heading source the record waits until the source's time passes its own.
    auto* gyro = new CNdGyro;
    head.vh.crp.AddChild(gyro);
    head.vh.crp.CalcRelMat();
    head.vh.crp.gyroNode = gyro;
    CSnsrGyro g;
    g.time = 100.0;
    head.vh.crp.CheckSensor(&g);
    const double ready = head.vh.crp.GetReadyTime();
    ASSERT_GT(ready, 0.0);
    // Dated one second past the ready time. If that is 100, the image is at 101: a reading at 100
    // holds it back, and one at 102 releases it.
    CTgtImg* later = MakeImg(4, 1, ready + 1.0);
    later->Ping()->RX2_ID = 7;
    Feed(later);
    EXPECT_EQ(task.targets.size(), 1u);
    EXPECT_EQ(task.BufferCount(), 1);
    // Feed has already moved the image from the pre-buffer to the buffer, so this trigger tests
    // the retry from the buffer.
    task.OnTrigger(0.0, 0.1);
    EXPECT_EQ(task.BufferCount(), 1) << "tried again, still early";
    g.time = 102.0;
    head.vh.crp.CheckSensor(&g);
    ASSERT_GE(head.vh.crp.GetReadyTime(), ready + 1.0);
    task.OnTrigger(0.0, 0.1);
    EXPECT_EQ(task.targets.size(), 2u);
    EXPECT_EQ(task.BufferCount(), 0);
    EXPECT_TRUE(InPool(later));
    EXPECT_TRUE(task.digitised.empty());
}

TEST_F(Flush, EmptyFlushReportsNothing)
{
    // Discards whatever the setup reported, so that only the empty flushes are judged.
    tap.Clear();
    task.OnTrigger(1.0, 0.1);
    task.FlushBuffer();
    EXPECT_TRUE(tap.reports.empty());
}

TEST_F(Flush, AcquisitionImageCarriesTheSlot)
{
    DepthSpdSnd sos;
    task.m_spdSnd = &sos;
    task.m_ping.SetNumBeams(4);
    const double brg[4] = {-0.3, -0.1, 0.1, 0.3};
    CTskPing& slot = task.m_pings[0];
    slot.SetBearingTable(brg, 4);
    slot.m_fullAperture = 90.0f;
    slot.m_pingFlags = 0x21;
    // The aperture and the flags were written straight into the slot, so the slots are published
    // before GetImg is asked for them.
    task.PublishSlots();

    const int pool = CTgtImg::PoolCount();
    // Valid ping ids run from 1 to NPings, here 2. Others give null and leave the pool alone.
    EXPECT_EQ(task.GetImg(0), nullptr);
    EXPECT_EQ(task.GetImg(3), nullptr) << "NPings + 1";
    EXPECT_EQ(task.GetImg(-1), nullptr);
    EXPECT_EQ(CTgtImg::PoolCount(), pool) << "nothing taken from the pool";

    CTgtImg* img = task.GetImg(1);
    ASSERT_NE(img, nullptr);
    const CPing& p = *img->Ping();
    EXPECT_EQ(img->m_tgtRec.m_taskId, 4);
    EXPECT_EQ(img->m_tgtRec.m_slot, 1);
    EXPECT_EQ(p.PingID, 1);
    EXPECT_EQ(p.RX1_ID, HeadVehicle::kSonarId);
    EXPECT_EQ(p.TX1_ID, HeadVehicle::kSonarId);
    EXPECT_EQ(p.RX2_ID, 0);
    EXPECT_EQ(p.TX2_ID, 0);
    ASSERT_EQ(p.NumBeams, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.Bearings()[i], brg[i]);
    EXPECT_EQ(p.Aperture, 90.0f);
    EXPECT_EQ(p.PingFlags, 0x21);
    CMat rxPose;
    double heave = 0.0;
    // Uses time -1, the same time the transmit call is checked for below, so both poses can be
    // compared.
    head.rx->GetMatAtTime(-1.0, rxPose, heave, true);
    // Beyond 2 m the source answers more than 1420, which cannot be confused with its surface
    // value of 1400.
    ASSERT_GT(rxPose.Z(), 2.0) << "the head is mounted 3 m down";
    EXPECT_EQ(p.SosAtXd, float(1400.0 + 10.0 * rxPose.Z()));
    ASSERT_EQ(task.txCalls.size(), 1u);
    EXPECT_EQ(task.txCalls[0].pingId, 1);
    EXPECT_EQ(task.txCalls[0].t, -1.0);
    EXPECT_EQ(task.txCalls[0].node, head.tx);
    // 7.5 is exact in both float and double, so the two stored angles can be compared without a
    // tolerance.
    EXPECT_EQ(p.TxAngle, 7.5f);
    EXPECT_EQ(img->m_tgtRec.m_txAngle, 7.5);

    // A slot table shorter than the ping's beams leaves the rest at zero.
    slot.SetBearingTable(brg, 2);
    CTgtImg* shortImg = task.GetImg(1);
    EXPECT_EQ(shortImg->Ping()->Bearings()[1], brg[1]);
    EXPECT_EQ(shortImg->Ping()->Bearings()[2], 0.0);
    EXPECT_EQ(shortImg->Ping()->Bearings()[3], 0.0);

    // Without a source the sound speed is the default.
    task.m_spdSnd = nullptr;
    CTgtImg* plain = task.GetImg(1);
    EXPECT_EQ(plain->Ping()->SosAtXd, 1500.0f);
    for (CTgtImg* i : {img, shortImg, plain})
        CTgtImg::DelImg(i);
}

TEST_F(Flush, DeletedNodesLeaveTheSlotWithItsKeys)
{
    // The keys are copied first, because the receiver and transmitter nodes go away with the head.
    const std::string rxKey = head.rx->key, txKey = head.tx->key;
    head.vh.DestroyNode(head.xd);
    CTskPing& slot = task.m_pings[0];
    EXPECT_EQ(slot.node[CTskPing::RX1], nullptr);
    EXPECT_EQ(slot.node[CTskPing::TX1], nullptr);
    EXPECT_EQ(slot.key[CTskPing::RX1], rxKey);
    EXPECT_EQ(slot.key[CTskPing::TX1], txKey);
    // A slot that has lost its nodes still yields an image. Only the question to the transmit node
    // is skipped.
    CTgtImg* img = task.GetImg(1);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(task.txCalls.empty()) << "no TX1 node to ask";
    CTgtImg::DelImg(img);

    // A head rebuilt with the same keys (as a settings load does) binds again.
    auto* xd = new CNdXd;
    xd->sonarId = 8;
    head.vh.crp.AddChild(xd);
    xd->SetXdType("720kHz Lumaro");
    static_cast<CNode*>(xd->GetHead())->key = rxKey;
    static_cast<CNode*>(xd->GetTail())->key = txKey;
    // Binding finds nodes by the keys the slot has kept, then takes the sonar id, here 8, from the
    // head that owns them.
    task.BindSlots();
    EXPECT_EQ(slot.node[CTskPing::RX1], xd->GetHead());
    EXPECT_EQ(slot.sonarId[CTskPing::RX1], 8);
}
