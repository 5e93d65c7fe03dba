// Sensor buffer: purging by period, ordering, interpolated lookups, gaps and re-basing, against a plain sorted reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vehicle/SnsrBuf.h"

namespace {

CSnsrZ* Rec(double t, float depth)
{
    auto* r = new CSnsrZ;
    r->time = t;
    r->depth = depth;
    return r;
}

std::vector<double> Times(const CSnsrBufBase& b)
{
    std::vector<double> v;
    for (COruPtr* p = b.GetHeadPos(); p; p = p->next)
        v.push_back(static_cast<CSnsrInf*>(p->data)->time);
    return v;
}

std::vector<double> Range(double from, double to)
{
    std::vector<double> v;
    for (double t = from; t <= to; t += 1.0)
        v.push_back(t);
    return v;
}

} // namespace

TEST(SnsrBuf, LookupsAroundThreeRecords)
{
    CSnsrBuf<CSnsrZ> buf;
    buf.Add(Rec(10.0, 1.0f));
    buf.Add(Rec(10.5, 2.0f));
    buf.Add(Rec(11.0, 4.0f));

    struct Case {
        double t;
        int result;
        float depth;
        double time;
    };
    const Case cases[] = {
        {10.75, 1, 3.0f, 10.75}, // between 10.5 and 11.0
        {10.5, 1, 2.0f, 10.5},   // exactly a record
        {12.0, 1, 4.0f, 12.0},   // after the newest: its values at the asked time
        {10.0, 0, -7.0f, -1.0},  // at the oldest: no value, output untouched
        {9.0, 0, -7.0f, -1.0},   // before every record
    };
    for (const Case& c : cases) {
        CSnsrZ out;
        out.depth = -7.0f;
        out.time = -1.0;
        EXPECT_EQ(buf.GetAtTime(out, c.t), c.result) << c.t;
        EXPECT_FLOAT_EQ(out.depth, c.depth) << c.t;
        EXPECT_DOUBLE_EQ(out.time, c.time) << c.t;
    }

    CSnsrZ newest;
    EXPECT_EQ(buf.GetAtTime(newest, -1.0), 0);
    EXPECT_EQ(newest.time, 11.0);
    EXPECT_FLOAT_EQ(newest.depth, 4.0f);
}

TEST(SnsrBuf, PurgeKeepsThePeriodBeforeTheNewestSecond)
{
    CSnsrBuf<CSnsrZ> buf;
    for (int s = 0; s <= 100; ++s)
        buf.Add(Rec(s, float(s)));
    EXPECT_EQ(Times(buf), Range(40, 100));
    EXPECT_EQ(buf.t0, 40.0);
    EXPECT_EQ(buf.count, 61);

    // The record at 100 sits on the index's far edge and has no bucket; it is still found.
    CSnsrZ out;
    EXPECT_EQ(buf.GetAtTime(out, 99.5), 1);
    EXPECT_FLOAT_EQ(out.depth, 99.5f);

    buf.Add(Rec(300, 300.0f));
    EXPECT_EQ(Times(buf), std::vector<double>{300.0});
    EXPECT_EQ(buf.count, 1);
}

TEST(SnsrBuf, OlderRecordRebasesAndDropsWhatLiesBeyondItsPeriod)
{
    CSnsrBuf<CSnsrZ> buf;
    for (int s = 100; s <= 160; ++s)
        buf.Add(Rec(s, float(s)));
    buf.Add(Rec(50, 50.0f));
    std::vector<double> want{50.0};
    for (double t : Range(100, 110))
        want.push_back(t);
    EXPECT_EQ(Times(buf), want);
    EXPECT_EQ(buf.count, 12);

    // The kept records are indexed again, so lookups among them and in the gap before them are right.
    CSnsrZ out;
    EXPECT_EQ(buf.GetAtTime(out, 105.25), 1);
    EXPECT_FLOAT_EQ(out.depth, 105.25f);
    EXPECT_EQ(buf.GetAtTime(out, 75.0), 1);
    EXPECT_FLOAT_EQ(out.depth, 75.0f);
}

TEST(SnsrBuf, EqualTimesKeepTheNewestInsertedFirst)
{
    CSnsrBuf<CSnsrZ> buf;
    buf.Add(Rec(5.0, 1.0f));
    buf.Add(Rec(5.0, 2.0f));
    buf.Add(Rec(5.0, 3.0f));
    std::vector<float> order;
    for (COruPtr* p = buf.GetHeadPos(); p; p = p->next)
        order.push_back(static_cast<CSnsrZ*>(p->data)->depth);
    EXPECT_EQ(order, (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST(SnsrBuf, PeriodChangeThenAddKeepsOnlyTheCurrentSecond)
{
    // Times of the system clock (seconds since 1980), far beyond twice the new period from the reset index.
    const double now = 4.0e8;
    CSnsrBuf<CSnsrZ> buf;
    for (double t = now - 30.0; t < now; t += 0.25)
        buf.Add(Rec(t, 0.0f));
    EXPECT_EQ(buf.SetPeriod(3600), 1);
    EXPECT_EQ(buf.GetPeriod(), 3600);
    buf.Add(Rec(now - 0.1, 0.0f));
    EXPECT_EQ(Times(buf), (std::vector<double>{now - 1.0, now - 0.75, now - 0.5, now - 0.25, now - 0.1}));

    // Periods beyond a week, negative ones, and a record without a time are refused; the buffer owns the record
    // either way (the leak check sees it).
    EXPECT_EQ(buf.SetPeriod(-1), 0);
    EXPECT_EQ(buf.SetPeriod(CSnsrBufBase::kMaxPeriod + 1), 0);
    EXPECT_EQ(buf.GetPeriod(), 3600);
    EXPECT_EQ(buf.Add(Rec(std::nan(""), 0.0f)), 0);
    EXPECT_EQ(buf.count, 5);
}

TEST(SnsrBuf, NoIndexStillFindsRecords)
{
    CSnsrBuf<CSnsrZ> buf;
    buf.Add(Rec(2.0, 2.0f));
    buf.SetPeriod(0);
    CSnsrZ out;
    EXPECT_EQ(buf.GetAtTime(out, 3.0), 1);
    EXPECT_FLOAT_EQ(out.depth, 2.0f);
}

// Random arrival order with duplicates, jumps back and long gaps: every lookup must agree with a sorted
// copy of the held records searched by std::upper_bound.
TEST(SnsrBuf, AgreesWithSortedReference)
{
    std::mt19937 rng(7);
    for (int period : {0, 5, 60, 3600}) {
        CSnsrBuf<CSnsrZ> buf;
        buf.SetPeriod(period);
        double now = 100.0;
        for (int i = 0; i < 3000; ++i) {
            int r = int(rng() % 100);
            double t;
            if (r < 80)
                t = now += 0.01 * (rng() % 50);
            else if (r < 90)
                t = now - 0.01 * (rng() % 200); // a little late
            else if (r < 97)
                t = now; // same time again
            else
                t = now += 1.0 * (rng() % 4000); // a gap
            buf.Add(Rec(t, float(i)));

            std::vector<CSnsrZ*> held;
            for (COruPtr* p = buf.GetHeadPos(); p; p = p->next)
                held.push_back(static_cast<CSnsrZ*>(p->data));
            ASSERT_EQ(int(held.size()), buf.count);
            ASSERT_TRUE(std::is_sorted(held.begin(), held.end(),
                                       [](const CSnsrZ* x, const CSnsrZ* y) { return x->time < y->time; }));
            if (i % 10 || held.empty())
                continue;
            for (int q = 0; q < 20; ++q) {
                double lo = held.front()->time - 2.0, hi = held.back()->time + 2.0;
                double qt = lo + (hi - lo) * (rng() % 10000) / 10000.0;
                if (q == 0)
                    qt = held[rng() % held.size()]->time;
                // Reference: the last record earlier than qt and the first at or after it.
                auto it = std::lower_bound(held.begin(), held.end(), qt,
                                           [](const CSnsrZ* x, double v) { return x->time < v; });
                CSnsrZ want, got;
                want.depth = got.depth = -1.0f;
                int wantResult = 0;
                if (it != held.begin()) {
                    // Among equal later times the walk meets the earliest in the list first.
                    CSnsrZ::Interpolate(qt, *(it - 1), it != held.end() ? *it : nullptr, &want);
                    wantResult = 1;
                }
                ASSERT_EQ(buf.GetAtTime(got, qt), wantResult) << "period " << period << " t " << qt;
                ASSERT_FLOAT_EQ(got.depth, want.depth) << "period " << period << " t " << qt;
            }
        }
    }
}

namespace {

// The buffer with its search open to the test, so that the very records it picks can be compared.
struct SearchProbe : CSnsrBuf<CSnsrZ> {
    using CSnsrBufBase::FindAround;
};

struct Around {
    bool found = false;
    CSnsrInf* a = nullptr;
    CSnsrInf* b = nullptr;
    bool operator==(const Around&) const = default;
};

// A walk over every held record: the last one earlier than t, and the one after it in the list.
Around LinearAround(const CSnsrBufBase& buf, double t)
{
    Around r;
    for (COruPtr* p = buf.GetHeadPos(); p; p = p->next) {
        auto* rec = static_cast<CSnsrInf*>(p->data);
        if (!(rec->time < t))
            break;
        r.found = true;
        r.a = rec;
        r.b = p->next ? static_cast<CSnsrInf*>(p->next->data) : nullptr;
    }
    return r;
}

// Times to ask for around what the buffer holds: each record's time and a hair either side of it,
// half-way to the next, and well before the first and after the last.
std::vector<double> QueriesAround(const CSnsrBufBase& buf)
{
    std::vector<double> q{-1.0e9, 1.0e12, std::nan("")};
    for (COruPtr* p = buf.GetHeadPos(); p; p = p->next) {
        const double t = static_cast<CSnsrInf*>(p->data)->time;
        q.insert(q.end(), {t, t - 1e-6, t + 1e-6, t - 10.0, t + 10.0});
        if (p->next)
            q.push_back((t + static_cast<CSnsrInf*>(p->next->data)->time) / 2);
    }
    return q;
}

} // namespace

// After every insertion, each lookup picks the very records a walk over the whole list picks.
TEST(SnsrBuf, SearchPicksTheRecordsALinearWalkPicks)
{
    constexpr double kNoClear = -1;
    struct Row {
        const char* name;
        int period;
        std::vector<double> adds;
        double clearAfter = kNoClear; // Clear once this many records were added
    };
    std::vector<double> steady, purged, longGaps;
    for (int i = 0; i < 300; ++i)
        steady.push_back(1000.0 + i / 100.0);
    for (int i = 0; i < 200; ++i)
        purged.push_back(50.0 + i * 0.1); // 20 s through a 5 s period
    for (int i = 0; i < 40; ++i)
        longGaps.push_back(1.0e6 + (i / 4) * 500.0 + (i % 4) * 0.25);
    const Row rows[] = {
        {"in order, 100 a second", 60, steady},
        {"exact duplicates", 60, {5.0, 5.0, 5.0, 6.0, 6.0, 7.0, 7.0, 7.0}},
        {"out of order, to the head and the middle", 60, {10.0, 12.0, 11.0, 11.5, 10.2, 9.9, 12.0, 9.9, 11.0, 10.0}},
        {"gaps of many seconds", 7200, longGaps},
        {"late record re-bases and drops the newer", 60, {100.0, 120.0, 130.0, 150.0, 160.0, 50.0, 55.0, 100.5}},
        {"purged from the oldest", 5, purged},
        {"jump forward beyond twice the period", 10, {1.0, 2.0, 3.0, 100.0, 100.5, 99.0}},
        {"no index", 0, {3.0, 1.0, 2.0, 2.0, 8.0, 5.0}},
        {"refused time", 60, {1.0, std::nan(""), 2.0, std::nan(""), 1.5}},
        {"cleared and filled again", 60, {1.0, 2.0, 3.0, 4.0, 2.5, 3.5}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SearchProbe buf;
        ASSERT_EQ(buf.SetPeriod(row.period), 1);
        for (size_t i = 0; i < row.adds.size(); ++i) {
            if (double(i) == row.clearAfter)
                buf.Clear();
            buf.Add(Rec(row.adds[i], float(i)));
            CMutexLock lock(buf.mutex);
            for (double t : QueriesAround(buf)) {
                Around got;
                got.found = buf.FindAround(t, got.a, got.b);
                ASSERT_EQ(got, LinearAround(buf, t)) << "after add " << i << ", t " << t;
            }
        }
    }
}
