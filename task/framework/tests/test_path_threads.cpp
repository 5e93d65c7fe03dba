// A producer thread hands images to two tasks while the main thread flushes them and rebuilds the vehicle's sonar head: every image is accounted for and nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"

using namespace TaskRig;

namespace {

constexpr int kImages = 100000;

// Replaces the head by a new one with the same sonar id and node keys, as a vehicle reload does.
CNdXd* RebuildHead(CVehicle& vh, CNdXd* old)
{
    const std::string rxKey = static_cast<CNode*>(old->GetHead())->key;
    const std::string txKey = static_cast<CNode*>(old->GetTail())->key;
    vh.DestroyNode(old);
    auto* xd = new CNdXd;
    xd->sonarId = HeadVehicle::kSonarId;
    xd->offset = CV3(0.0, 0.0, 3.0);
    vh.crp.AddChild(xd);
    xd->SetXdType("720kHz Lumaro");
    static_cast<CNode*>(xd->GetHead())->key = rxKey;
    static_cast<CNode*>(xd->GetTail())->key = txKey;
    vh.crp.CalcRelMat();
    return xd;
}

} // namespace

TEST(PathThreads, ProducerAgainstFlushAndVehicleReload)
{
    CTgtImg::CleanupStatic();
    HeadVehicle head;
    RecTask a, b;
    for (RecTask* t : {&a, &b}) {
        t->TaskID = 11;
        t->NPings = 1;
        t->ImgQual = 0;
        t->recordTx = false;
        t->TxSweep = 3; // the sweep steps on every acquisition image
        t->SetVehicle(&head.vh);
        BindSlot(*t, head, 1);
    }
    DataTap rx;
    // Counts only: keeping every status line of 10^5 images would dwarf what is under test.
    std::atomic<int> dropped{0};
    Oru::ReportHook prev = Oru::SetReportHook([&](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Alarm &&
            (r.code == TaskAlarm::kPreBufferFull || r.code == TaskAlarm::kBufferFull))
            dropped.fetch_add(1);
    });

    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread producer([&] {
        for (int i = 0; i < kImages; ++i) {
            CTgtImg* img = a.GetImg(1);
            Fill(img, 1000.0 + i * 0.001, 8, 16, uint8_t(i));
            if (!CTask::PreBufferImgToAll(img)) {
                refused.fetch_add(1);
                CTgtImg::DelImg(img);
            }
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        done.store(true);
    });

    CNdXd* xd = head.xd;
    int rounds = 0;
    while (!done.load()) {
        double t = 1000.0 + rounds * 0.01;
        a.OnTrigger(t, 0.01);
        b.OnTrigger(t, 0.01);
        if (++rounds % 50 == 0) {
            xd = RebuildHead(head.vh, xd);
            a.BindSlots();
            b.BindSlots();
        }
    }
    producer.join();
    a.OnTrigger(2000.0, 0.01);
    b.OnTrigger(2000.0, 0.01);

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(a.PreBufferCount() + a.BufferCount() + b.PreBufferCount() + b.BufferCount(), 0);
    // Every image handed over, the original to one task and a copy to the other, was either
    // broadcast or dropped with an overflow alarm, and each went back to the pool.
    Oru::SetReportHook(prev);
    EXPECT_EQ(int(rx.seen.size()) + dropped.load(), 2 * kImages) << "rounds " << rounds;
    EXPECT_GT(rx.seen.size(), 0u);
    EXPECT_LE(CTgtImg::PoolCount(), CTgtImg::kPoolMax);
    EXPECT_GT(CTgtImg::PoolCount(), 0);
    EXPECT_GT(rounds, 50) << "the vehicle was rebuilt while images flowed";
}
