// Tests of the replay loader on real recordings: the hand-over to its owner, a recording still being written,
// damaged headers, cancel and the load after it, the sonar model, and the hand-over while the owner drains.
#include "app/base/AppReportCodes.h"
#include "app/record/FileLdr.h"
#include "app/record/LogStream.h"
#include "app/record/tests/LogTestUtil.h"
#include "core/tests/ReportTap.h"

#include "core/base/OruMsg.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace logtest;

namespace {

// The replay tool's side of a load: two pre-buffer lists under one lock, drained on the main thread.
class Owner : public CFileLdrOwner {
public:
    ~Owner() override
    {
        Drain();
        Clear();
    }
    void LdrResetCounters() override
    {
        resets.fetch_add(1);
        resetHeld.store(true);
        std::lock_guard<std::mutex> wait(resetGate);
    }
    bool LdrTakeSnsr(CSnsrInf* rec) override
    {
        CMutexLock hold(lock);
        preSnsrs.push_back(rec);
        return true;
    }
    bool LdrTakeImage(CTgtImg* img) override
    {
        held.store(true);
        {
            std::lock_guard<std::mutex> wait(gate);
        }
        CMutexLock hold(lock);
        preImgs.push_back(img);
        if (slowImages)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowImages));
        return true;
    }
    CTask* LdrTask() override { return task; }

    // Moves what has arrived into the played lists, as the replay tool does on every trigger.
    void Drain()
    {
        CMutexLock hold(lock);
        for (CSnsrInf* s : preSnsrs)
            snsrs.emplace_back(s);
        for (CTgtImg* i : preImgs)
            imgs.push_back(i);
        preSnsrs.clear();
        preImgs.clear();
    }
    void Clear()
    {
        for (CTgtImg*& i : imgs)
            CTgtImg::DelImg(i);
        imgs.clear();
        snsrs.clear();
    }

    CMutex lock;
    std::deque<CSnsrInf*> preSnsrs;
    std::deque<CTgtImg*> preImgs;
    std::vector<std::unique_ptr<CSnsrInf>> snsrs;
    std::vector<CTgtImg*> imgs;
    std::atomic<int> resets{0};
    int slowImages = 0;
    CTask* task = nullptr;
    // A test that locks the gate keeps the load inside its next hand-over, still running, until it
    // lets go; held tells it the load got there.
    std::mutex gate;
    std::atomic<bool> held{false};
    // The same for a load about to begin, caught as it takes the counters.
    std::mutex resetGate;
    std::atomic<bool> resetHeld{false};
};

// Counts the sonar-model broadcasts, from whichever thread they come.
class ModelTap : public COruWnd {
public:
    ModelTap() { s_infoRx.AddTail(this); }
    ~ModelTap() override { Unlink(); }
    void OnInfoMsg(int id, void*) override
    {
        if (id == ORUMSG_SONAR_MODEL)
            models.fetch_add(1);
    }
    std::atomic<int> models{0};
};

// A sonar task that does nothing with its images.
class IdleTask : public CTask {
public:
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

class Loader : public ::testing::Test {
protected:
    void SetUp() override { ldr.m_owner = &owner; }
    void TearDown() override
    {
        ldr.OnCancel();
        ldr.Join();
        owner.Drain();
        owner.Clear();
        CTgtImg::CleanupStatic();
    }

    // A recording of n images in the four slots, each after a sensor record, with a client binary
    // record that never reaches the owner, and ping extensions of the given generation word.
    std::string Record(const std::string& name, int n, uint16_t gainMode = 0, unsigned lines = 8)
    {
        const std::string path = dir / name;
        CLogStream s;
        s.m_rleThresh = 0;
        EXPECT_TRUE(s.Open(path, "Main Data"));
        CTgtImg img;
        FillImg(img, 2, lines, 16);
        img.Ping()->GainMode = gainMode;
        for (int i = 0; i < n; ++i) {
            auto pos = MakeSnsr(SNSR_POS, i);
            s.AddSnsr(pos.get());
            auto client = MakeSnsr(SNSR_CLIENT_BINARY, i);
            s.AddSnsr(client.get());
            img.m_tgtRec.m_tm = i;
            img.m_tgtRec.m_slot = int16_t(1 + i % 4);
            img.m_pData[0] = uint8_t(i);
            s.AddTgtImg(&img);
            s.AddPingEx(&img);
            s.AddAcousticZoom(&img);
        }
        s.Close();
        return path;
    }

    TempDir dir;
    Owner owner;
    CFileLdr ldr;
};

} // namespace

TEST_F(Loader, HandsOverEveryRecordInOrderWithoutClientBinaries)
{
    ldr.m_path = Record("full.ecd", 9);
    EXPECT_TRUE(ldr.Load());
    owner.Drain();
    ASSERT_EQ(owner.imgs.size(), 9u);
    ASSERT_EQ(owner.snsrs.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(owner.imgs[i]->m_tgtRec.m_tm, double(i));
        EXPECT_EQ(owner.imgs[i]->m_pData[0], uint8_t(i));
        EXPECT_EQ(owner.snsrs[i]->type, SNSR_POS);
    }
    EXPECT_EQ(ldr.m_maxSlot.load(), 4);
    EXPECT_EQ(ldr.m_done.Get(), 1);
    EXPECT_GT(ldr.m_progress.load(), 90.0);
    EXPECT_LE(ldr.m_progress.load(), 100.0);
}

TEST_F(Loader, SensorRecordsOnlyLeaveTheProgressAtZero)
{
    const std::string path = dir / "snsr.ecd";
    {
        CLogStream s;
        ASSERT_TRUE(s.Open(path, "Main Data"));
        for (int i = 0; i < 5; ++i) {
            auto pos = MakeSnsr(SNSR_POS, i);
            s.AddSnsr(pos.get());
        }
    }
    ldr.m_path = path;
    EXPECT_TRUE(ldr.Load());
    owner.Drain();
    EXPECT_EQ(owner.snsrs.size(), 5u);
    EXPECT_EQ(ldr.m_progress.load(), 0.0);
}

// Files the loader refuses or stops on: a recording still being written is refused like a missing
// file (6040, nothing handed over, not done); a wrong header word loads nothing but ends the load.
TEST_F(Loader, RefusedAndDamagedFiles)
{
    AlarmTap alarms;
    CLogStream live;
    ASSERT_TRUE(live.Open(dir / "live.ecd", "Main Data"));
    CTgtImg img;
    FillImg(img, 1, 8, 8);
    live.AddTgtImg(&img);

    struct Case {
        std::string path;
        bool opens;
        uint32_t alarm;
        int done;
    };
    WriteAll(dir / "badmagic.ecd", {0x0F, 0x0F, 0x0E, 0x0F, 0x00, 0xDE, 0xDE});
    const Case cases[] = {
        {dir / "live.ecd", false, AppAlarm::kLoaderOpen, 0},
        {dir / "missing.ecd", false, AppAlarm::kLoaderOpen, 0},
        {dir / "badmagic.ecd", true, AppAlarm::kReadVersion, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ldr.m_done = 0;
        ldr.m_path = c.path;
        const int before = alarms.Count(c.alarm);
        EXPECT_EQ(ldr.Load(), c.opens);
        EXPECT_EQ(alarms.Count(c.alarm), before + 1);
        EXPECT_EQ(ldr.m_done.Get(), c.done);
        owner.Drain();
        EXPECT_TRUE(owner.imgs.empty());
        EXPECT_TRUE(owner.snsrs.empty());
    }
    // Once the recorder has let it go, the same file loads.
    live.Close();
    ldr.m_path = dir / "live.ecd";
    EXPECT_TRUE(ldr.Load());
    owner.Drain();
    EXPECT_EQ(owner.imgs.size(), 1u);
}

// A cancel ends the load before its next record; a load started at once waits for the cancelled one
// to clear its flags, resets the owner's counters and reads its file whole.
TEST_F(Loader, CancelEndsBeforeTheNextRecordAndTheNextLoadWaits)
{
    const std::string big = Record("big.ecd", 200, 0, 64);
    const std::string small = Record("small.ecd", 3);
    owner.slowImages = 5;
    ASSERT_TRUE(ldr.LoadFile(big));
    for (int i = 0; i < 2500; ++i) {
        {
            CMutexLock hold(owner.lock);
            if (owner.preImgs.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ldr.OnCancel();
    EXPECT_EQ(ldr.m_cancel.Get(), 1);
    ASSERT_TRUE(ldr.LoadFile(small));
    ldr.Join();
    owner.slowImages = 0;
    EXPECT_EQ(owner.resets.load(), 2);
    EXPECT_EQ(ldr.m_cancel.Get(), 0);
    EXPECT_EQ(ldr.m_loading.Get(), 0);
    owner.Drain();
    // The cancelled load stopped well short of its 200 images; the second read all three.
    ASSERT_GE(owner.imgs.size(), 3u);
    EXPECT_LT(owner.imgs.size(), 3u + 100u);
    for (size_t i = owner.imgs.size() - 3; i < owner.imgs.size(); ++i)
        EXPECT_EQ(owner.imgs[i]->m_nRngs, 8u);
}

// A cancel also covers a load that has not begun: here one waiting for a cancelled load to end.
// It ends without resetting the owner's counters or handing over a record, while a cancel with
// nothing started leaves the next load alone.
TEST_F(Loader, CancelCoversALoadNotYetBegun)
{
    const std::string held = Record("held.ecd", 20);
    const std::string late = Record("late.ecd", 3);
    std::unique_lock<std::mutex> gate(owner.gate);
    ASSERT_TRUE(ldr.LoadFile(held));
    for (int i = 0; i < 2500 && !owner.held.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(owner.held.load());
    ldr.OnCancel();
    ASSERT_TRUE(ldr.LoadFile(late));
    ldr.OnCancel(); // the late load still waits for the held one to clear its flags
    gate.unlock();
    ldr.Join();
    EXPECT_EQ(owner.resets.load(), 1) << "the late load took the owner's counters";
    owner.Drain();
    EXPECT_EQ(owner.imgs.size(), 1u) << "only the image in hand when the first cancel came";
    EXPECT_EQ(ldr.m_cancel.Get(), 0);
    EXPECT_EQ(ldr.m_loading.Get(), 0);

    owner.Clear();
    ldr.OnCancel();
    ASSERT_TRUE(ldr.LoadFile(late));
    ldr.Join();
    owner.Drain();
    EXPECT_EQ(owner.imgs.size(), 3u);
    EXPECT_EQ(owner.resets.load(), 2);
}

// A load reads the file it was started on, even when the next one is started, and its name
// rewritten, while it is still about to begin.
TEST_F(Loader, ALoadReadsItsOwnFileWhateverIsStartedAfterIt)
{
    const std::string first = Record("first.ecd", 2);
    const std::string second = Record("second.ecd", 3);
    TestReport::ReportTap tap;
    std::unique_lock<std::mutex> gate(owner.resetGate);
    ASSERT_TRUE(ldr.LoadFile(first));
    for (int i = 0; i < 2500 && !owner.resetHeld.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(owner.resetHeld.load());
    ldr.OnCancel();
    ASSERT_TRUE(ldr.LoadFile(second));
    gate.unlock();
    ldr.Join();
    EXPECT_TRUE(tap.Has(Oru::ReportKind::Console, 0, "Opening " + first));
    EXPECT_TRUE(tap.Has(Oru::ReportKind::Console, 0, "Opening " + second));
    owner.Drain();
    EXPECT_EQ(owner.imgs.size(), 3u) << "the cancelled load stops before its first record";
}

// The detected-models word learns each generation once, and the windows hear of it once, from the
// worker; a task that already knows it hears nothing.
TEST_F(Loader, SonarGenerationIsAnnouncedOnce)
{
    IdleTask task;
    owner.task = &task;
    ModelTap tap;
    struct Case {
        uint16_t word;
        int32_t model;
    };
    for (const Case c : {Case{2, CTask::LUM_MODELS_MK2}, Case{0, CTask::LUM_MODELS_MK1}}) {
        SCOPED_TRACE(c.word);
        task.LumModels = 0;
        tap.models = 0;
        ASSERT_TRUE(ldr.LoadFile(Record("gen" + std::to_string(c.word) + ".ecd", 6, c.word)));
        ldr.Join();
        EXPECT_EQ(task.LumModels, c.model);
        EXPECT_EQ(tap.models.load(), 1);
        ASSERT_TRUE(ldr.LoadFile(Record("again" + std::to_string(c.word) + ".ecd", 2, c.word)));
        ldr.Join();
        EXPECT_EQ(tap.models.load(), 1);
    }
    owner.task = nullptr;
}

// The main thread drains and reads the images while the worker loads: each image it gets is whole.
// Run under ThreadSanitizer with the thread tests.
TEST_F(Loader, HandOverWhileTheOwnerDrains)
{
    const std::string path = Record("drain.ecd", 120, 0, 32);
    ASSERT_TRUE(ldr.LoadFile(path));
    size_t seen = 0;
    unsigned sum = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ldr.m_done.Get() == 0 || owner.imgs.size() < 120) && std::chrono::steady_clock::now() < until) {
        owner.Drain();
        for (; seen < owner.imgs.size(); ++seen) {
            const CTgtImg& img = *owner.imgs[seen];
            EXPECT_EQ(img.m_pData[0], uint8_t(seen));
            EXPECT_EQ(img.m_nLXSize, img.m_nRngs * 4);
            for (uint32_t k = 0; k < img.m_nDataSize; ++k)
                sum += img.m_pData[k];
        }
        (void)ldr.m_progress.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ldr.Join();
    owner.Drain();
    EXPECT_EQ(owner.imgs.size(), 120u);
    EXPECT_GT(sum, 0u);
}

// The progress window: shown while a load runs, hidden when it ends, and left hidden by a file that
// cannot be opened; its text gives the percentage with one decimal.
TEST_F(Loader, WindowShowsWhileLoadingAndHidesAfter)
{
    ASSERT_TRUE(ldr.CreateEx(0, nullptr, "Loading", WS_POPUP, CRect(0, 0, 260, 80), nullptr, 0));
    // Counted in time: a pump returns at once when nothing is pending.
    auto pumpUntil = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            Gui::App::PumpEvents(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    const std::string path = Record("shown.ecd", 60, 0, 64);
    owner.slowImages = 10;
    ASSERT_TRUE(ldr.LoadFile(path));
    EXPECT_TRUE(pumpUntil([&] { return ldr.IsWindowVisible(); }));
    ldr.Join();
    EXPECT_TRUE(pumpUntil([&] { return !ldr.IsWindowVisible(); }));
    EXPECT_EQ(ldr.ProgressText(), Oru::Format("Loading File %1.1lf%%", ldr.m_progress.load()));

    AlarmTap alarms;
    ASSERT_TRUE(ldr.LoadFile(dir / "missing.ecd"));
    ldr.Join();
    Gui::App::PumpEvents(50);
    EXPECT_FALSE(ldr.IsWindowVisible());
    EXPECT_EQ(alarms.Count(AppAlarm::kLoaderOpen), 1);
    ldr.m_progress = 12.34;
    EXPECT_EQ(ldr.ProgressText(), "Loading File 12.3%");
    ldr.DestroyWindow();
}
