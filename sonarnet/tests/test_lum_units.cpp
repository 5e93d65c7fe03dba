// Device names, software modes, version texts and the library's rolling statistics.
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumVersion.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroNetwork.h"

#include "statbuf/StatBuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(LumNames, ByHeadTypeAndBufferSize)
{
    struct Row {
        int type;
        int length;
        const char* name;
    } rows[] = {
        {33, 9, "Q46"},     {33, 10, "Lumaro Im"}, {33, 64, "Lumaro Imager [Mk2] Q46"},
        {6, 4, "Q52"},      {6, 3, "Q5"},          {208, 40, "Lumaro Profiler Q44"},
        {99, 9, "Unknown"}, {99, 10, "Unknown L"}, {99, 64, "Unknown Lumaro Device"},
        {0, 1, ""},
    };
    CLumaroNetwork net;
    CLumSonar sonar(&net, 5);
    for (const Row& r : rows) {
        sonar.SetHeadType(r.type);
        char buf[80];
        std::memset(buf, 'x', sizeof buf);
        sonar.GetDeviceName(buf, r.length);
        EXPECT_STREQ(buf, r.name) << "type " << r.type << " length " << r.length;
        EXPECT_EQ(buf[r.length], 'x') << "wrote past the buffer";
    }
    char untouched[4] = "abc";
    sonar.GetDeviceName(untouched, 0);
    EXPECT_STREQ(untouched, "abc");

    // The plain device has no model of its own.
    CLumDevice device(&net, 9);
    char buf[10];
    device.GetDeviceName(buf, 10);
    EXPECT_STREQ(buf, "Unknown L");
    device.GetDeviceName(buf, 9);
    EXPECT_STREQ(buf, "Unknown");
}

TEST(LumNames, HeadTypeSetsMinimumEndRange)
{
    CLumaroNetwork net;
    CLumSonar sonar(&net, 5);
    sonar.SetHeadType(3);
    EXPECT_EQ(sonar.ping.minEndRange, 128);
    sonar.SetHeadType(50); // a type of no range class keeps the old value
    EXPECT_EQ(sonar.ping.minEndRange, 128);
    sonar.SetHeadType(33);
    EXPECT_EQ(sonar.ping.minEndRange, 32);
}

TEST(LumModes, ExactNamesOnly)
{
    struct Row {
        const char* name;
        uint16_t mode;
    } rows[] = {{"Oru", 1},  {"Wendro", 2}, {"Prod", 3}, {"WendroC", 4}, {"OruC", 5},
                {"prod", 1}, {"Prod ", 1},  {"", 1},     {nullptr, 1},   {"Or", 1}};
    for (const Row& r : rows)
        EXPECT_EQ(CLumaroNetwork::ModeFromString(r.name), r.mode) << (r.name ? r.name : "(null)");
}

TEST(LumVersion, FormatAndCopies)
{
    EXPECT_EQ(LumFormatVersion(1, 8, 33), "1.08.33");
    EXPECT_EQ(LumFormatVersion(2, 8, 0), "2.08.00");
    EXPECT_EQ(LumFormatVersion(-1, 8, 0), "0.00.00");

    const int len = LUM_GetVNumStringLen();
    ASSERT_GT(len, 0);
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    LUM_GetVNumString(buf, len - 1);
    EXPECT_STREQ(buf, "");
    LUM_GetVNumString(buf, len);
    EXPECT_EQ(std::string(buf), CLumaroNetwork::Instance().version);
    LUM_GetVNumString(nullptr, len);

    const int blen = LUM_GetVStringLen();
    std::string banner(size_t(blen) + 1, 'x');
    LUM_GetVString(banner.data(), blen);
    EXPECT_EQ(std::strlen(banner.c_str()), size_t(blen));
    EXPECT_NE(banner.find(CLumaroNetwork::Instance().version), std::string::npos);
    LUM_GetVString(banner.data(), blen - 1);
    EXPECT_STREQ(banner.c_str(), "");
    EXPECT_EQ(LUM_GetDLLLinkVersionNumber(), 2);
}

TEST(LumStatBuf, RingMeanTrendFitAndSpread)
{
    CStatBuf b;
    b.SetValue(5);
    EXPECT_EQ(b.GetAvg(), 5);
    b.SetValue(7);
    EXPECT_EQ(b.GetAvg(), 7);

    b.SetSize(3);
    for (double v : {1.0, 2.0, 3.0, 4.0})
        b.SetValue(v);
    EXPECT_DOUBLE_EQ(b.GetAvg(), 3.0);
    EXPECT_DOUBLE_EQ(b.GetAvgD(), (4.0 - 2.0) / 3.0);
    double mn = 0, mx = 0, sd = 0;
    ASSERT_EQ(b.GetStats(mn, mx, sd), 1);
    EXPECT_EQ(mn, 2);
    EXPECT_EQ(mx, 4);
    EXPECT_DOUBLE_EQ(sd, 1.0);
    b.SetSize(3);
    EXPECT_EQ(b.GetCount(), 3u);

    b.SetSize(4);
    b.SetValue(1);
    b.SetValue(2);
    double m = 0, c = 0;
    b.GetMC(m, c);
    EXPECT_DOUBLE_EQ(m, 1.0);
    EXPECT_DOUBLE_EQ(c, 1.0);
    EXPECT_DOUBLE_EQ(b.GetAvgD(), 0.5);

    CStatBuf one;
    one.SetSize(2);
    one.SetValue(3);
    mn = mx = sd = -7;
    EXPECT_EQ(one.GetStats(mn, mx, sd), 0);
    EXPECT_EQ(mn, -7);
}

// The pings closed before their resends came are kept, the latest ones, for the client to read one
// loss after another: oldest first, numbered as they were counted, the oldest let go once the ring
// is full, and none after the counters are reset.
TEST(LumSuperseded, TheLatestAreKeptOldestFirstAndAResetForgetsThem)
{
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    LUM_ResetInternalCounters();
    LUM_SupersededPing out[CLumaroNetwork::kSupersededKept + 8] = {};
    EXPECT_EQ(LUM_GetSupersededPings(out, 8), 0);
    const int counted = int(CLumaroNetwork::kSupersededKept) + 44;
    for (int k = 1; k <= counted; ++k) {
        LUM_SupersededPing ping{};
        ping.sonarId = 7;
        ping.pingId = uint8_t(k);
        ping.givenUp = uint16_t(k);
        net.CountSuperseded(0, 0, k % 2 ? -1 : 2500, ping);
    }
    struct Case {
        int max, copied;
    };
    for (const Case c : {Case{3, 3}, Case{int(std::size(out)), int(CLumaroNetwork::kSupersededKept)}}) {
        SCOPED_TRACE(c.max);
        ASSERT_EQ(LUM_GetSupersededPings(out, c.max), c.copied);
        for (int i = 0; i < c.copied; ++i) {
            const int k = counted - c.copied + 1 + i;
            EXPECT_EQ(out[i].number, uint32_t(k));
            EXPECT_EQ(out[i].sonarId, 7);
            EXPECT_EQ(out[i].pingId, uint8_t(k));
            EXPECT_EQ(out[i].givenUp, k);
            EXPECT_EQ(out[i].askLagUs, k % 2 ? -1 : 2500);
            EXPECT_EQ(out[i].wakeLagUs, -1) << "no head stamp, so no window to look in";
            EXPECT_EQ(out[i].kernelHeldUs, -1);
        }
    }
    EXPECT_EQ(LUM_GetSupersededPings(nullptr, 8), 0);
    LUM_ResetInternalCounters();
    EXPECT_EQ(LUM_GetSupersededPings(out, 8), 0);
}

// The receive thread writes the ring while the client reads it: every record read is whole (its fields
// agree with its number) and a read is a run of consecutive numbers, oldest first, however the two
// threads interleave.
TEST(LumSuperseded, AClientReadsWholeRecordsWhileTheReceiveThreadWrites)
{
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    LUM_ResetInternalCounters();
    constexpr int kWritten = 20000;
    std::atomic<bool> done{false};
    std::thread receive([&] {
        for (int k = 1; k <= kWritten; ++k) {
            LUM_SupersededPing ping{};
            ping.sonarId = 7;
            ping.pingId = uint8_t(k);
            ping.givenUp = uint16_t(k);
            ping.lines = uint16_t(k * 3);
            net.CountSuperseded(0, 0, 2500, ping);
        }
        done = true;
    });
    LUM_SupersededPing out[CLumaroNetwork::kSupersededKept] = {};
    int reads = 0;
    bool whole = true;
    while (whole && (!done || reads == 0)) {
        const int n = LUM_GetSupersededPings(out, int(std::size(out)));
        ++reads;
        for (int i = 0; i < n && whole; ++i) {
            const uint32_t k = out[i].number;
            whole = out[i].sonarId == 7 && out[i].pingId == uint8_t(k) && out[i].givenUp == uint16_t(k) &&
                    out[i].lines == uint16_t(k * 3) && out[i].askLagUs == 2500 &&
                    (i == 0 || k == out[i - 1].number + 1);
            EXPECT_TRUE(whole) << "read " << reads << ", record " << i << " numbered " << k;
        }
    }
    receive.join();
    const int n = LUM_GetSupersededPings(out, 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0].number, uint32_t(kWritten));
    LUM_ResetInternalCounters();
}

// A superseded ping carries the longest late wake-up of the receive thread between its head and
// the next: only for datagrams that came while the thread waited, only from a millisecond, and
// none from before its head; the ring keeps the latest and a reset forgets them.
TEST(LumSuperseded, APingCarriesTheHostsLatestWakeUpSinceItsHead)
{
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    LUM_ResetInternalCounters();
    constexpr int64_t kMs = 1000000;
    const int64_t head = 1000 * kMs;
    struct Wake {
        int64_t waitFrom, arrival, now;
    };
    struct Case {
        const char* what;
        std::vector<Wake> wakes;
        int64_t headNs;
        int32_t wakeLagUs;
    };
    const Case cases[] = {
        {"no wake-up at all", {}, head, 0},
        {"a late wake-up for the head itself", {{head - 5 * kMs, head, head + 12 * kMs}}, head, 12000},
        {"the worst of several after the head",
         {{head, head + 2 * kMs, head + 3 * kMs},
          {head + 10 * kMs, head + 11 * kMs, head + 30 * kMs},
          {head + 40 * kMs, head + 41 * kMs, head + 47 * kMs}},
         head,
         19000},
        {"under a millisecond", {{head, head + 2 * kMs, head + 2 * kMs + 999000}}, head, 0},
        {"before its head", {{head - 40 * kMs, head - 30 * kMs, head - 5 * kMs}}, head, 0},
        // A pause's timer on a halted CPU: the thread slept on from before the head well into its ping.
        {"begun before its head, counted from it", {{head - 40 * kMs, head - 30 * kMs, head + 70 * kMs}}, head, 70000},
        {"begun before its head, under a millisecond after it",
         {{head - 40 * kMs, head - 30 * kMs, head + 999000}},
         head,
         0},
        {"a datagram already queued when the wait began",
         {{head + 20 * kMs, head + 5 * kMs, head + 40 * kMs}},
         head,
         0},
        {"a head without a stamp", {{head, head + 1 * kMs, head + 20 * kMs}}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUM_ResetInternalCounters();
        for (const Wake& w : c.wakes)
            net.rxWakeLags.Note(w.waitFrom, w.arrival, w.now);
        net.CountSuperseded(c.headNs, 0, -1, LUM_SupersededPing{});
        LUM_SupersededPing got{};
        ASSERT_EQ(LUM_GetSupersededPings(&got, 1), 1);
        EXPECT_EQ(got.wakeLagUs, c.wakeLagUs);
    }
    // More late wake-ups than are kept: the oldest go, the latest still answer.
    LUM_ResetInternalCounters();
    net.rxWakeLags.Note(head, head + 1 * kMs, head + 90 * kMs);
    for (size_t k = 0; k < CLumHostDelays::kKept; ++k)
        net.rxWakeLags.Note(head, head + 2 * kMs, head + 4 * kMs);
    EXPECT_EQ(net.rxWakeLags.WorstSinceUs(head), 2000);
    LUM_ResetInternalCounters();
    EXPECT_EQ(net.rxWakeLags.WorstSinceUs(head), 0);
}

// A datagram stamped before a read found the socket empty, and read later, was held in the kernel
// from its stamp to that moment at least; the moment is the latest of the read's start and its
// datagrams' stamps. Only a read that emptied the socket (or timed out) tells it was empty, and a
// ping carries the longest hold from its head on.
TEST(LumSuperseded, APingCarriesTheKernelsHoldOfDatagramsStampedBeforeTheSocketWasEmpty)
{
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    constexpr int64_t kMs = 1000000;
    const int64_t head = 1000 * kMs;
    struct Read {
        int64_t called;
        std::vector<int64_t> arrivals;
        bool emptied;
    };
    struct Case {
        const char* what;
        std::vector<Read> reads;
        int32_t kernelHeldUs;
    };
    const Case cases[] = {
        {"every datagram stamped after the socket was empty",
         {{head, {head + 1 * kMs, head + 2 * kMs}, true}, {head + 3 * kMs, {head + 4 * kMs}, true}},
         0},
        {"stamped before a read that began later and emptied it",
         {{head + 30 * kMs, {head + 31 * kMs}, true}, {head + 32 * kMs, {head + 5 * kMs, head + 33 * kMs}, true}},
         26000},
        // The read began before the hold; it took a datagram stamped later, so it emptied the socket later.
        {"the moment bound by the read's latest stamp",
         {{head, {head + 40 * kMs, head + 20 * kMs}, true}, {head + 41 * kMs, {head + 10 * kMs}, true}},
         30000},
        {"a full burst tells nothing of what was left",
         {{head + 30 * kMs, {head + 31 * kMs}, false}, {head + 32 * kMs, {head + 5 * kMs}, true}},
         0},
        {"a read that timed out found it empty",
         {{head + 20 * kMs, {}, true}, {head + 40 * kMs, {head + 2 * kMs}, true}},
         18000},
        {"a datagram without a stamp", {{head + 30 * kMs, {head + 31 * kMs}, true}, {head + 32 * kMs, {0}, true}}, 0},
        {"held from before the head, counted from it",
         {{head + 25 * kMs, {head + 26 * kMs}, true}, {head + 27 * kMs, {head - 50 * kMs}, true}},
         26000},
        {"under a millisecond", {{head + 5 * kMs, {}, true}, {head + 6 * kMs, {head + 4 * kMs + 1}, true}}, 0},
        // The wall clock set back 50 ms between the reads: the second began before the first emptied it.
        {"the clock set back",
         {{head + 60 * kMs, {head + 61 * kMs}, true}, {head + 15 * kMs, {head + 14 * kMs}, true}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUM_ResetInternalCounters();
        CLumEmptiedSocket socket;
        for (const Read& r : c.reads)
            socket.Read(r.called, r.arrivals.data(), int(r.arrivals.size()), r.emptied, net.rxKernelHolds);
        net.CountSuperseded(head, 0, -1, LUM_SupersededPing{});
        LUM_SupersededPing got{};
        ASSERT_EQ(LUM_GetSupersededPings(&got, 1), 1);
        EXPECT_EQ(got.kernelHeldUs, c.kernelHeldUs);
    }
    LUM_ResetInternalCounters();
}
