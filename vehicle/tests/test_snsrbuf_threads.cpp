// Sensor buffer shared by a writer and readers that take no lock: the roll at sonar times, records outliving the lookups that read them, every kind of change under readers, and more readers than reader slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "vehicle/SnsrBuf.h"

TEST(SnsrBufThreads, WriterAndRollReaderShareTheBuffer)
{
    CSnsrBuf<CSnsrMru> buf;
    std::atomic<double> latest{0.0};
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};

    std::thread reader([&] {
        while (!done.load()) {
            CSnsrMru out;
            double t = latest.load() - 0.5;
            if (buf.GetAtTime(out, t)) {
                EXPECT_NEAR(out.roll, float(t), 1e-2f);
                answered.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });

    for (int i = 1; i <= 20000; ++i) {
        double t = 1000.0 + i / 200.0;
        auto* r = new CSnsrMru;
        r->time = t;
        r->roll = float(t);
        ASSERT_EQ(buf.Add(r), 1);
        latest.store(t);
        if (i % 4000 == 0)
            buf.SetPeriod(i % 8000 ? 3600 : 20);
    }
    done.store(true);
    reader.join();
    EXPECT_GT(buf.count, 0);
}

namespace {

// A record whose lookup can be held inside the buffer, and which notes when it is freed.
struct GateRec : CSnsrInf {
    GateRec() = default;
    GateRec(const GateRec&) = default;
    GateRec& operator=(const GateRec&) = default;
    ~GateRec() override
    {
        if (!held)
            return;
        std::lock_guard<std::mutex> lock(freedMx);
        freed.insert(time);
    }
    static bool Freed(double t)
    {
        std::lock_guard<std::mutex> lock(freedMx);
        return freed.count(t) != 0;
    }
    // Both records are read after the gate opens: a record freed meanwhile is a use after free.
    static void Interpolate(double t, const GateRec* a, const GateRec* b, GateRec* out)
    {
        if (gate)
            gate();
        out->time = t;
        out->value = a->value + (b ? b->value : 0.0f);
    }

    bool held = false;
    float value = 0.0f;
    static inline std::function<void()> gate;
    static inline std::mutex freedMx;
    static inline std::set<double> freed;
};

GateRec* Gated(double t, float value)
{
    auto* r = new GateRec;
    r->time = t;
    r->value = value;
    r->held = true;
    return r;
}

} // namespace

// A lookup holds its two records while the writer purges them all: they are freed only after it is out.
TEST(SnsrBufThreads, PurgedRecordsOutliveTheLookupReadingThem)
{
    CSnsrBuf<GateRec> buf;
    buf.SetPeriod(10);
    for (int i = 0; i < 10; ++i)
        buf.Add(Gated(100.0 + i, float(i)));

    std::promise<void> inside, go;
    std::shared_future<void> opened = go.get_future().share();
    GateRec::gate = [&] {
        inside.set_value();
        opened.wait();
    };
    int result = -1;
    GateRec got;
    std::thread reader([&] { result = buf.GetAtTime(got, 100.5); });
    ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    GateRec::gate = nullptr;

    buf.Add(Gated(5000.0, 0.0f)); // far ahead: every older record leaves
    EXPECT_EQ(buf.count, 1);
    buf.Clear(); // and clearing looks for readers at once
    EXPECT_FALSE(GateRec::Freed(100.0));
    EXPECT_FALSE(GateRec::Freed(101.0));

    go.set_value();
    reader.join();
    EXPECT_EQ(result, 1);
    EXPECT_FLOAT_EQ(got.value, 1.0f);

    // Once the reader is out, the next look frees what it held.
    buf.Clear();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(GateRec::Freed(100.0 + i)) << i;
    EXPECT_TRUE(GateRec::Freed(5000.0));
}

// A writer making every kind of change (appends, late records into the middle, an old record dropping the
// newer ones, period changes, clearing) while three readers ask at the newest time and at random ones:
// every answer is the value at the time asked or, past the newest record, an earlier one. The sanitizers
// watch the records and the copies the readers go through.
TEST(SnsrBufThreads, ReadersMeetEveryKindOfChange)
{
    CSnsrBuf<CSnsrMru> buf;
    buf.SetPeriod(30);
    constexpr double kBase = 1000.0;
    std::atomic<double> latest{kBase};
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};

    auto read = [&](unsigned seed) {
        std::mt19937 rng(seed);
        while (!done.load()) {
            const double newest = latest.load();
            const double t = (rng() % 2) ? newest - 0.5 : kBase + (newest - kBase + 5.0) * (rng() % 1000) / 1000.0;
            CSnsrMru out;
            if (buf.GetAtTime(out, t)) {
                EXPECT_EQ(out.time, t);
                EXPECT_LE(out.roll, float(t - kBase) + 1e-2f) << t;
                answered.fetch_add(1);
            }
            // The newest record may be one the writer has not yet counted in latest.
            CSnsrMru newestCopy;
            buf.GetAtTime(newestCopy, -1.0);
            EXPECT_LE(newestCopy.roll, float(latest.load() - kBase) + 2e-2f);
        }
    };
    std::thread readers[] = {std::thread(read, 1u), std::thread(read, 2u), std::thread(read, 3u)};

    auto add = [&](double t) {
        auto* r = new CSnsrMru;
        r->time = t;
        r->roll = float(t - kBase);
        buf.Add(r);
    };
    double t = kBase;
    for (int i = 1; i <= 20000; ++i) {
        t += 1.0 / 200.0;
        add(t);
        if (i % 50 == 0)
            add(t - 0.013); // a late record goes into the middle
        if (i % 997 == 0)
            add(t - 45.0); // one older than the period drops the newer records
        if (i % 4000 == 0)
            buf.SetPeriod(i % 8000 ? 3600 : 20);
        if (i % 7919 == 0)
            buf.Clear();
        latest.store(t);
    }
    done.store(true);
    for (std::thread& r : readers)
        r.join();
    EXPECT_GT(answered.load(), 0);
}

// More threads looking up at once than there are reader slots (64): a thread that finds none free still
// gets its answer, under the writer's mutex, and gives the mutex back. Every thread stays until all have
// looked up, so the slots stay claimed and at least one lookup goes without.
TEST(SnsrBufThreads, ThreadsBeyondTheReaderSlotsStillLookUp)
{
    CSnsrBuf<CSnsrMru> buf;
    for (int i = 0; i < 10; ++i) {
        auto* r = new CSnsrMru;
        r->time = 100.0 + i;
        r->roll = float(i);
        ASSERT_EQ(buf.Add(r), 1);
    }
    constexpr int kThreads = 65;
    std::atomic<int> looked{0}, wrong{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&] {
            CSnsrMru out;
            if (buf.GetAtTime(out, 104.5) != 1 || out.roll != 4.5f)
                wrong.fetch_add(1);
            looked.fetch_add(1);
            while (!leave.load())
                std::this_thread::yield();
        });
    while (looked.load() < kThreads)
        std::this_thread::yield();
    leave.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(buf.mutex.TryLock());
    buf.mutex.Unlock();
}
