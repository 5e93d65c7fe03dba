// Whose a lost ping is: a watch over each head's pings as the library hands them to its handler, the simulated head's record of the room each ping left, and the words that tell the host's losses (a thread held off its CPU, the simulator held up) from the road's own.
#pragma once

#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "tools/load/HaltWatch.h"
#include "tools/lumsim/SimHeldUp.h"
#include "tools/lumsim/SimPingRooms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <vector>

namespace LumTest {

struct SchedStat {
    int64_t runningNs = -1, waitingNs = -1;
};
// The time a thread of this process has run on a CPU and waited, runnable, for one (the kernel's
// schedstat), in ns; -1 when it cannot be read. "thread-self" is the calling thread.
inline SchedStat SchedStatOf(const std::string& task)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/schedstat", task.c_str());
    unsigned long long running = 0, waiting = 0;
    FILE* f = std::fopen(path, "r");
    const bool read = f && std::fscanf(f, "%llu %llu", &running, &waiting) == 2;
    if (f)
        std::fclose(f);
    return read ? SchedStat{int64_t(running), int64_t(waiting)} : SchedStat{};
}

// A hold-up as the simulator counts its own: shorter waits are a loaded machine's ordinary jitter.
constexpr int64_t kHoldUpNs = SimHeldUp::kLimitUs * 1000;
// How long the backlog of a halted CPU can outlast the halt: four heads' lines pile up behind a
// 100 ms halt, with the resends they ask for, and the receive thread was seen still behind them
// 150 ms after one ended.
constexpr double kAftermathMs = 300.0;

// The library's hand-over of each head's pings as the receive thread makes it, between the library
// and the handler behind it. The library closes a ping without its tail when the next head comes
// while it still waits for resends; each such ping is a loss, kept with what says whose it is: how
// long the receive thread waited for a CPU from that ping's head to the next (then it was behind
// the kernel), the room between the ping's last line and the next head, and the library's own
// counts of the ping, which it takes as that head comes, just before it hands the head on. A ping
// that ends with lines given up is kept apart, as is one still open when asked (no next head came
// to close it).
// The receive thread's schedstat as it handled a head.
struct HeadSample {
    int64_t at = 0; // Sys::Counter()
    SchedStat sched;
};

class LossWatch {
public:
    struct Loss {
        // How it was lost: closed by its next head, ended with lines given up, or never ended.
        enum class End { kNextHead, kLinesLost, kNeverEnded };

        uint16_t id = 0;
        int ping = 0;
        int lines = 0, rows = 0; // line records handed over (resends too), rows its head announced
        int64_t headAt = 0, lastAt = 0, nextHeadAt = 0; // Sys::Counter()
        double rxWaitMs = 0.0;                          // the receive thread's wait for a CPU meanwhile
        double rxRanMs = 0.0;                           // and its time on one
        // The receive thread's wait for a CPU over the backlog it handled the ping's last request and
        // the next head behind: from the last head it handled before the oldest of those two came
        // (the library's lags) to the next head, a span of backlogMs (-1: unknown).
        double backlogWaitMs = -1.0, backlogMs = -1.0;
        bool counted = false;         // the library counted it as closed while it waited for resends ...
        LUM_SupersededPing library{}; // ... with these counts
        End end = End::kNextHead;
        uint32_t linesLost = 0; // kLinesLost: the lines its tail counts as given up
        // The longest the receive thread's CPU was halted from the ping's head, or from the start
        // of the backlog its loss came behind, to the next head (or to when it was found never
        // ended), every thread on it stopped: -1 when the CPUs could not be watched.
        double haltedMs = -1.0;
        // The longest such halt in the kAftermathMs before that span: the backlog it left can still
        // be worked off when the ping comes.
        double haltedBeforeMs = -1.0;
        // The longest halt of any CPU over that span: a thread stopped there may hold what the
        // receive thread waits for (a lock of ours, or the kernel's over the process's memory), which
        // then shows as neither running nor waiting for a CPU. Said beside a loss, never an excuse.
        double haltedAnyMs = -1.0;
        // The stops under a hold-up of the CPU the receive thread was on over that span, summed (a
        // floor: HaltWatch::ShortHalts). Said beside a loss, never an excuse.
        double shortHaltsMs = -1.0;
        // The receive thread's longest silence over that span (from one record handed back to the
        // next), in ms, when it took kQuietNs or more.
        double quietMs = 0.0;
        // The longest the handler behind the watch held the receive thread over that span, in ms: a
        // lock of ours, or the sanitizer's allocator at work. Said beside a loss, never an excuse.
        double handlerMs = 0.0;
    };
    // The library's latest ping closed while it waited for resends (number 0: none yet).
    using LatestFn = std::function<LUM_SupersededPing()>;
    // The rows a ping's head announces, as the handler behind the watch counts them.
    using RowsFn = int (*)(const CLumPingHead&);

    static void Start(LatestFn latest, RowsFn rows)
    {
        std::lock_guard<CMutex> l(s_mx);
        s_latest = std::move(latest);
        s_rows = rows;
        s_startAt = Sys::Counter();
        s_open.clear();
        s_losses.clear();
        s_short.clear();
        s_heads.clear();
        s_statuses.clear();
        s_counted = s_latest().number;
        s_headsCame = false;
        s_sampled = 0;
        s_rxCpus.clear();
        s_rxQuiet.clear();
        s_lastSeen = 0;
        s_handlerHolds.clear();
        s_halts.reset();
        s_halts = std::make_unique<HaltWatch>(SimHeldUp::kLimitUs);
    }
    // The handler to give the library: Next, then the watch.
    template <LUM_HandlerFn Next> static void Handler(int code, int length, void* packet)
    {
        const int64_t from = Sys::Counter();
        Next(code, length, packet);
        if (packet)
            See(code, static_cast<const uint8_t*>(packet), from);
    }
    static std::vector<Loss> Losses()
    {
        std::lock_guard<CMutex> l(s_mx);
        return WithHalts(s_losses);
    }
    // Pings that ended with lines given up.
    static std::vector<Loss> Shortened()
    {
        std::lock_guard<CMutex> l(s_mx);
        return WithHalts(s_short);
    }
    // Whether every CPU is watched for halts, and the halts seen since the start.
    static bool WatchingHalts() { return s_halts && s_halts->Watching(); }
    static std::vector<HaltWatch::Halt> Halts() { return s_halts ? s_halts->Halts() : std::vector<HaltWatch::Halt>{}; }
    // The pings still open now, taken as never ended: rx is the receive thread's schedstat now,
    // which the caller reads (the watch runs on that thread, the caller does not).
    static std::vector<Loss> Unended(const SchedStat& rx)
    {
        const int64_t now = Sys::Counter();
        std::lock_guard<CMutex> l(s_mx);
        std::vector<Loss> out;
        for (const auto& [id, o] : s_open)
            if (o.open) {
                out.push_back(LossOf(id, o, now, rx));
                out.back().end = Loss::End::kNeverEnded;
            }
        return WithHalts(std::move(out));
    }
    // Heads of the sonar's pings handed over since the start, and whether its latest ping is open.
    static int Heads(uint16_t id)
    {
        std::lock_guard<CMutex> l(s_mx);
        auto it = s_heads.find(id);
        return it == s_heads.end() ? 0 : it->second;
    }
    static bool IsOpen(uint16_t id)
    {
        std::lock_guard<CMutex> l(s_mx);
        auto it = s_open.find(id);
        return it != s_open.end() && it->second.open;
    }
    // Whether the ping of a loss found never ended is open still: a tail that came since ended it.
    static bool StillOpen(const Loss& x)
    {
        std::lock_guard<CMutex> l(s_mx);
        auto it = s_open.find(x.id);
        return it != s_open.end() && it->second.open && it->second.headAt == x.headAt;
    }
    // Statuses of the sonar handed over since the start: the head sends them behind everything
    // else, so a count that grows tells how far the receive thread has got through what it sent.
    static int Statuses(uint16_t id)
    {
        std::lock_guard<CMutex> l(s_mx);
        auto it = s_statuses.find(id);
        return it == s_statuses.end() ? 0 : it->second;
    }
    static bool HeadsCame()
    {
        std::lock_guard<CMutex> l(s_mx);
        return s_headsCame;
    }
    static double SecondsIn(int64_t at) { return double(at - s_startAt) / double(Sys::CounterFrequency()); }
    static int LossesOf(uint16_t id)
    {
        std::lock_guard<CMutex> l(s_mx);
        return int(std::count_if(s_losses.begin(), s_losses.end(), [id](const Loss& x) { return x.id == id; }));
    }

private:
    struct Open {
        bool open = false;
        int ping = 0, lines = 0, rows = 0;
        int64_t headAt = 0, lastAt = 0;
        SchedStat atHead;
    };
    struct RxCpu {
        int64_t at = 0; // Sys::Counter()
        int cpu = -1;
    };
    struct Span {
        int64_t from = 0, to = 0; // Sys::Counter()
    };
    // A silence of the receive thread this long, from one record handed back to the next, is noted:
    // shorter ones are its pauses.
    static constexpr int64_t kQuietNs = 5000000;
    // A thread the halt stopped goes on this soon after it, once its CPU (or the CPU its timer or the
    // thread it waited for was on) runs again. Not at once: the halt watches, at a priority above it,
    // run first as their CPUs catch up, and the scheduler may push it to another CPU meanwhile. Traced,
    // a thread that ran on a CPU through a 32 ms halt of it, and handled no record there, was preempted
    // and moved twice and ran again on a third CPU 2.7 ms after the halt's end.
    static constexpr int64_t kResumeNs = 5000000;
    // A handler call this long is noted.
    static constexpr int64_t kHoldNs = 5000000;
    // The latest kSamples of the receive thread's readings at the heads it handled.
    static constexpr size_t kSamples = 64;
    // The receive thread fell behind the kernel when the oldest datagram it was late with came:
    // its run-queue wait since the latest head handled before then is the wait behind that backlog.
    static void MeasureBacklog(Loss& loss, const SchedStat& now)
    {
        const auto ticks = [](int32_t us) { return int64_t(us) * Sys::CounterFrequency() / 1000000; };
        const LUM_SupersededPing& c = loss.library;
        if (!loss.counted || c.headLagUs < 0)
            return;
        int64_t since = loss.nextHeadAt - ticks(c.headLagUs);
        if (c.askLagUs >= 0)
            since = std::min(since, loss.lastAt - ticks(c.askLagUs));
        const HeadSample* from = nullptr;
        for (size_t k = s_sampled - std::min(s_sampled, kSamples); k < s_sampled; ++k)
            if (const HeadSample& x = s_samples[k % kSamples]; x.at <= since && (!from || x.at > from->at))
                from = &x;
        if (!from || from->sched.waitingNs < 0 || now.waitingNs < 0)
            return;
        loss.backlogWaitMs = double(now.waitingNs - from->sched.waitingNs) / 1e6;
        loss.backlogMs = MsOf(loss.nextHeadAt - from->at);
    }
    // Read when asked, not at the loss: a halt's watch on another CPU may note it a moment after the
    // receive thread found the ping lost.
    static std::vector<Loss> WithHalts(std::vector<Loss> losses)
    {
        const bool watching = WatchingHalts();
        const std::vector<HaltWatch::Halt> halts = watching ? s_halts->Halts() : std::vector<HaltWatch::Halt>{};
        const std::vector<HaltWatch::Halt> shortHalts =
            watching ? s_halts->ShortHalts() : std::vector<HaltWatch::Halt>{};
        const auto ticks = [](double ms) { return int64_t(ms * double(Sys::CounterFrequency()) / 1000.0); };
        for (Loss& x : losses) {
            int64_t from = x.headAt;
            if (x.backlogMs >= 0.0)
                from = std::min(from, x.nextHeadAt - ticks(x.backlogMs));
            x.handlerMs = LongestMs(s_handlerHolds, from, x.nextHeadAt);
            x.quietMs = LongestMs(s_rxQuiet, from, x.nextHeadAt);
            if (!watching)
                continue;
            x.haltedMs = LongestMs(halts, from, x.nextHeadAt, StoppedRx);
            x.haltedBeforeMs = LongestMs(halts, from - ticks(kAftermathMs), from, StoppedRx);
            x.haltedAnyMs = LongestMs(halts, from, x.nextHeadAt);
            x.shortHaltsMs = 0.0;
            for (const HaltWatch::Halt& h : shortHalts)
                if (h.to > from && h.from < x.nextHeadAt && RxCpuAt(h.from) == h.cpu)
                    x.shortHaltsMs += MsOf(h.to - h.from);
        }
        return losses;
    }
    // The CPU the receive thread handled its latest record on at or before at (-1: none yet).
    static int RxCpuAt(int64_t at)
    {
        const auto after =
            std::upper_bound(s_rxCpus.begin(), s_rxCpus.end(), at, [](int64_t t, const RxCpu& x) { return t < x.at; });
        return after == s_rxCpus.begin() ? -1 : std::prev(after)->cpu;
    }
    // Whether the halt stopped the receive thread: it handled its last record before the halt, or its
    // first one after, on the halted CPU; or it fell silent before the halt ended and went on as it
    // ended. While four heads stream, records come every few tens of microseconds, so a thread that
    // handled none for kQuietNs was stopped, and one that goes on just as a halt ends waited for
    // something on the halted CPU: a lock's holder, the kernel's lock over the process's memory as it
    // faulted a page in, its pause's timer. It need not fall silent at the halt's start: it runs on
    // until it next asks for what the stopped thread holds.
    // The thread moves between its records: woken onto the CPU the host then halts, it is pushed to
    // another as the CPU runs again, before it handles a record there. Its pause's timer can sit on a
    // halted CPU too, and so can a thread holding a lock it waits for. The thread is one for every
    // head, so a halt while it handled another head's records stops this head's too.
    static bool StoppedRx(const HaltWatch::Halt& h)
    {
        const auto after = std::lower_bound(s_rxCpus.begin(), s_rxCpus.end(), h.from,
                                            [](const RxCpu& x, int64_t at) { return x.at < at; });
        if ((after != s_rxCpus.begin() && std::prev(after)->cpu == h.cpu) ||
            (after != s_rxCpus.end() && after->cpu == h.cpu))
            return true;
        const auto quiet = std::lower_bound(s_rxQuiet.begin(), s_rxQuiet.end(), h.to,
                                            [](const Span& x, int64_t at) { return x.to < at; });
        return quiet != s_rxQuiet.end() && quiet->from < h.to && quiet->to - h.to <= kResumeNs;
    }
    // The longest of the spans (halts or hold-ups) overlapping from .. to that the filter takes, in ms.
    template <class T>
    static double LongestMs(const std::vector<T>& spans, int64_t from, int64_t to, bool (*taken)(const T&) = nullptr)
    {
        int64_t longest = 0;
        for (const T& x : spans)
            if (x.to > from && x.from < to && (!taken || taken(x)))
                longest = std::max(longest, x.to - x.from);
        return MsOf(longest);
    }
    // A span of Sys::Counter() ticks in ms.
    static double MsOf(int64_t ticks) { return double(ticks) * 1000.0 / double(Sys::CounterFrequency()); }
    // Where the receive thread handles records, noted as it moves.
    static void NoteRxCpu(int64_t now)
    {
        const int cpu = sched_getcpu();
        if (s_rxCpus.empty() || s_rxCpus.back().cpu != cpu)
            s_rxCpus.push_back({now, cpu});
    }
    // The open ping o of sonar id as a loss found at now, with the receive thread's schedstat then.
    static Loss LossOf(uint16_t id, const Open& o, int64_t now, const SchedStat& sched)
    {
        const auto ms = [](int64_t to, int64_t from) { return to >= 0 && from >= 0 ? double(to - from) / 1e6 : -1.0; };
        return Loss{id,
                    o.ping,
                    o.lines,
                    o.rows,
                    o.headAt,
                    o.lastAt,
                    now,
                    ms(sched.waitingNs, o.atHead.waitingNs),
                    ms(sched.runningNs, o.atHead.runningNs)};
    }
    // A record the handler took from handledFrom to now.
    static void See(int code, const uint8_t* p, int64_t handledFrom)
    {
        const uint16_t id = CLumNetMsg::Id(p);
        const int64_t now = Sys::Counter();
        std::lock_guard<CMutex> l(s_mx);
        NoteRxCpu(now);
        // Silent until the handler gave this record back: a thread held inside it through a halt (by a
        // lock whose holder the host stopped) handled nothing meanwhile either.
        if (s_lastSeen && now - s_lastSeen >= kQuietNs)
            s_rxQuiet.push_back({s_lastSeen, now});
        if (now - handledFrom >= kHoldNs)
            s_handlerHolds.push_back({handledFrom, now});
        s_lastSeen = now;
        if (code == LUM_STATUS) {
            ++s_statuses[id];
            return;
        }
        Open& o = s_open[id];
        if (code == PING_HEAD) {
            s_headsCame = true;
            ++s_heads[id];
            const CLumPingHead head = CLumPingHead::Read(p);
            const SchedStat sched = SchedStatOf("thread-self");
            if (o.open) {
                Loss loss = LossOf(id, o, now, sched);
                // This head closed it in the library a moment ago, if the library still waited for it.
                const LUM_SupersededPing latest = s_latest();
                if (latest.number > s_counted) {
                    s_counted = latest.number;
                    loss.counted = latest.sonarId == id && latest.pingId == o.ping;
                    loss.library = latest;
                }
                MeasureBacklog(loss, sched);
                s_losses.push_back(loss);
            }
            s_samples[s_sampled++ % kSamples] = {now, sched};
            o = {true, head.pingId, 0, s_rows(head), now, now, sched};
        } else if (code == PING_LINE && o.open && CLumPingLine::Read(p).pingId == o.ping) {
            ++o.lines;
            o.lastAt = now;
        } else if ((code == PING_TAIL || code == PING_TAIL_EX) && o.open && CLumPingTail::Read(p).pingId == o.ping) {
            // An extended tail begins as a plain one; it counts the lines given up.
            if (code == PING_TAIL_EX)
                if (const uint32_t given = CLumPingTailEx::Read(p).lost) {
                    s_short.push_back(LossOf(id, o, now, SchedStatOf("thread-self")));
                    s_short.back().end = Loss::End::kLinesLost;
                    s_short.back().linesLost = given;
                }
            o.open = false;
        }
    }
    // Lends its priority: the receive thread records here while the main thread reads.
    static inline CMutex s_mx;
    static inline LatestFn s_latest;
    static inline RowsFn s_rows = nullptr;
    static inline int64_t s_startAt = 0;
    static inline std::map<uint16_t, Open> s_open;
    static inline std::vector<Loss> s_losses;
    static inline std::vector<Loss> s_short;
    static inline std::map<uint16_t, int> s_heads;
    static inline std::map<uint16_t, int> s_statuses;
    static inline bool s_headsCame = false;
    static inline uint32_t s_counted = 0; // the number of the library's latest superseded ping taken
    static inline std::array<HeadSample, kSamples> s_samples{};
    static inline size_t s_sampled = 0;
    static inline std::vector<RxCpu> s_rxCpus; // in time order
    static inline std::vector<Span> s_rxQuiet; // the receive thread's silences, in time order
    static inline int64_t s_lastSeen = 0;      // when it last handled a record
    static inline std::vector<Span> s_handlerHolds;
    static inline std::unique_ptr<HaltWatch> s_halts;
};

// A head on the same machine answers a request well within this; a request that came with less
// time before the next head was made too late for any head.
constexpr int64_t kAnswerUs = 1000;

// What the simulated head says of a lost ping (its "rooms"): how long before its next head its
// final tail went out, and whether the last request for it came in time and went unanswered.
struct HeadsRoom {
    bool known = false;
    unsigned lines = 0, dropped = 0, resentLines = 0; // its lines, those lost at first, and those sent again
    double heldUpMs = 0.0;                            // the most its lines' pace was held up
    double tailToNextMs = 0.0;
    double askToNextMs = -1.0; // -1: no request came
    bool unanswered = false;
    unsigned requests = 0;
    double slowestMs = 0.0;     // the longest a request for it waited for its answer
    double nextHeadLagMs = 0.0; // from the next head going out to the receive thread handing it over
};

// A Sys::Counter() reading on the simulator's clock (both are CLOCK_MONOTONIC). Divided, never
// multiplied up: a reading in nanoseconds times a million passes 64 bits after some 2.6 hours up.
inline int64_t SimUs(int64_t counter)
{
    static_assert(Sys::CounterFrequency() % 1000000 == 0, "the counter ticks in whole parts of a microsecond");
    return counter / (Sys::CounterFrequency() / 1000000);
}

inline HeadsRoom RoomOf(const LossWatch::Loss& x, const std::vector<SimPingRoom>& rooms)
{
    // The head's record of that ping: the one with its number that went out nearest the time it
    // came (the same number comes round again only 256 pings later), with the one after it. A ping
    // its next head did not close may be the head's last: then no next head limits its room.
    const int64_t cameUs = SimUs(x.headAt);
    const size_t none = rooms.size();
    const size_t after = x.end == LossWatch::Loss::End::kNextHead ? 1 : 0;
    size_t best = none;
    for (size_t k = 0; k + after < rooms.size(); ++k)
        if (rooms[k].wireId == x.ping &&
            (best == none || std::llabs(rooms[k].headUs - cameUs) < std::llabs(rooms[best].headUs - cameUs)))
            best = k;
    if (best == none)
        return {};
    const SimPingRoom& r = rooms[best];
    const SimPingRoom* next = best + 1 < rooms.size() ? &rooms[best + 1] : nullptr;
    const auto beforeNextMs = [next](int64_t us) {
        return next ? double(next->headUs - us) / 1000.0 : std::numeric_limits<double>::infinity();
    };
    HeadsRoom room;
    room.known = true;
    room.tailToNextMs = r.tailUs ? beforeNextMs(r.tailUs) : 0.0;
    room.requests = r.requests;
    room.lines = r.lines;
    room.dropped = r.dropped;
    room.resentLines = r.resentLines;
    room.heldUpMs = double(r.heldUpUs) / 1000.0;
    room.nextHeadLagMs = next ? double(SimUs(x.nextHeadAt) - next->headUs) / 1000.0 : 0.0;
    room.slowestMs = double(r.slowestUs) / 1000.0;
    if (r.askedUs) {
        room.askToNextMs = beforeNextMs(r.askedUs);
        room.unanswered = std::max(r.answeredUs, r.tailUs) < r.askedUs;
    }
    return room;
}

// What the library counted of a lost ping, and what the head says it sent of it.
inline std::string CountsOf(const LossWatch::Loss& x, const HeadsRoom& room)
{
    char text[1024];
    const LUM_SupersededPing& c = x.library;
    using End = LossWatch::Loss::End;
    int n = 0;
    if (x.end == End::kLinesLost)
        n = std::snprintf(text, sizeof text, "it ended with %u lines given up", x.linesLost);
    else if (x.end == End::kNeverEnded)
        n = std::snprintf(text, sizeof text, "the library no longer waited for it, and no next head came");
    else if (!x.counted)
        n = std::snprintf(text, sizeof text, "the library no longer waited for it when the next head came");
    else
        n = std::snprintf(text, sizeof text,
                          "the library: %u of its %u lines came, %u given up; %u gap requests, %u lines and %u tails "
                          "asked for at its tail; behind the kernel %.1f ms at the next head, %.1f ms at its last "
                          "request; the host took up to %.1f ms to wake it for a datagram or from its pause; the "
                          "kernel held datagrams up to %.1f ms before their socket had them",
                          unsigned(c.received), unsigned(c.lines), unsigned(c.givenUp), unsigned(c.gapRequests),
                          unsigned(c.tailLineResends), unsigned(c.tailResends), double(c.headLagUs) / 1000.0,
                          double(c.askLagUs) / 1000.0, double(c.wakeLagUs) / 1000.0, double(c.kernelHeldUs) / 1000.0);
    if (x.backlogMs >= 0.0 && n > 0 && size_t(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "; it waited %.1f ms for a CPU in the %.1f ms from the head before that backlog to the next",
                           x.backlogWaitMs, x.backlogMs);
    if (room.known && n > 0 && size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - size_t(n),
                      "; the head: %u lines, %u lost at first sending, %u lines sent again, its pace held up %.1f ms",
                      room.lines, room.dropped, room.resentLines, room.heldUpMs);
    return text;
}

// Whose a loss is: the receive thread held off its CPU while the ping came (it was then behind the
// kernel at the next head), or while the datagrams came that it handled the ping's last request and
// the next head behind (a backlog the host made, perhaps before the ping's head), or woken late for
// a datagram that came while it waited or from its pause (a halted virtual CPU: the kernel shows the
// thread neither waiting for a CPU nor running), or the datagrams held in the kernel after their stamp
// while the thread found its socket empty, or its CPU halted under it (the stop then counts as
// the thread's running time) or just before, leaving a backlog it was still behind, or the simulator: its
// tail and next head too close (a simulator held off its CPU catches up on its pace with pings back
// to back, which a real head never does), its lines' pace or a request for it held up as long as
// the simulator counts a hold-up, or a request that came in time left unanswered until the next
// head. Empty when none, a loss the road itself must answer for.
inline std::string WhoseLoss(const LossWatch::Loss& x, const HeadsRoom& room)
{
    if (x.rxWaitMs * 1e6 >= double(kHoldUpNs))
        return "the receive thread waited for a CPU, behind the kernel";
    if (x.backlogWaitMs * 1e6 >= double(kHoldUpNs))
        return "the host's backlog: the receive thread waited for a CPU while the datagrams it was late with came";
    if (x.counted && int64_t(x.library.wakeLagUs) >= SimHeldUp::kLimitUs)
        return "the host woke the receive thread late for a datagram or from its pause";
    if (x.counted && int64_t(x.library.kernelHeldUs) >= SimHeldUp::kLimitUs)
        return "the kernel held datagrams it had stamped for " +
               std::to_string(int(double(x.library.kernelHeldUs) / 1000.0 + 0.5)) +
               " ms before their socket had them: the receive thread had found the socket empty meanwhile";
    if (x.haltedMs * 1000.0 >= double(SimHeldUp::kLimitUs))
        return "the host halted the CPU the receive thread was on (or its pause's timer, or a thread it waited for) "
               "for " +
               std::to_string(int(x.haltedMs + 0.5)) + " ms, every thread on it stopped, even at real-time priority";
    const int64_t behindUs = x.counted ? std::max<int64_t>(x.library.headLagUs, x.library.askLagUs) : 0;
    if (behindUs >= SimHeldUp::kLimitUs && x.haltedBeforeMs * 1000.0 >= double(SimHeldUp::kLimitUs))
        return "the backlog a halt of the host left: the CPU the receive thread was on was halted for " +
               std::to_string(int(x.haltedBeforeMs + 0.5)) + " ms just before, and it was still " +
               std::to_string(int(double(behindUs) / 1000.0 + 0.5)) + " ms behind the kernel";
    if (!room.known)
        return {};
    if (room.tailToNextMs * 1000.0 < double(SimHeldUp::kLimitUs))
        return "the simulator's tail and next head too close";
    if (room.heldUpMs * 1000.0 > double(SimHeldUp::kLimitUs))
        return "the simulator was held off its CPU while it sent the ping";
    if (room.slowestMs * 1000.0 > double(SimHeldUp::kLimitUs))
        return "the simulator held up a request for it";
    if (room.unanswered && room.askToNextMs * 1000.0 >= double(kAnswerUs))
        return "the simulator left a request that came in time unanswered";
    return {};
}

} // namespace LumTest
