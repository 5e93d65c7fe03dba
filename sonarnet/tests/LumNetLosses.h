// The loss watch on a network object of a test's own, with the ping recorder behind it: waits until a simulated head's line pings have all ended or are lost for good, and fails on every loss that is not the host's.
#pragma once

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"
#include "sonarnet/tests/LumPingRecorder.h"
#include "tools/load/LumLossWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace LumTest {

// The range lines a ping's head announces.
inline int AnnouncedLines(const CLumPingHead& head)
{
    return head.endLine - head.firstLine;
}

// From now on the network hands its records to the ping recorder through the loss watch.
inline void WatchLosses(CLumaroNetwork& net)
{
    LossWatch::Start(
        [&net] {
            const std::vector<LUM_SupersededPing> latest = net.SupersededPings(1);
            return latest.empty() ? LUM_SupersededPing{} : latest.front();
        },
        &AnnouncedLines);
    net.handler = &LossWatch::Handler<&CPingRecorder::Handler>;
}

// Waits, up to seconds, until the head has handed over the heads of its pings and the latest has
// ended, or the library no longer waits for it: then nothing it asks for comes any more. Answers the
// ping lost so, if it was (none came after it to close it). The library stops waiting after a quiet
// spell that it measures as it handles records, so a tail still on its way (a head held up, or a
// receive thread behind the kernel with it) can set it waiting again: the ping counts as no longer
// waited for only while kStatusesBehind of the head's statuses, which come behind what it sent
// before them, are handed over; a tail the head sends later still may end it (StillUnended). The
// sonar list lock, which the receive dispatch holds through a record and the tail wait through its
// pass, keeps a ping being completed from being taken for one given up.
inline std::vector<LossWatch::Loss> AwaitLinePings(CLumaroNetwork& net, CLumSonar& sonar, int pings, int seconds)
{
    constexpr int kStatusesBehind = 4;
    const uint16_t id = sonar.id;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int quietFrom = -1; // the statuses handed over when the library was found no longer waiting
    for (;;) {
        {
            CMutexLock l(net.sonarListMutex);
            if (LossWatch::Heads(id) >= pings) {
                if (!LossWatch::IsOpen(id))
                    return {};
                if (sonar.image.LineWaiting()) {
                    quietFrom = -1;
                } else if (quietFrom < 0) {
                    quietFrom = LossWatch::Statuses(id);
                } else if (LossWatch::Statuses(id) >= quietFrom + kStatusesBehind) {
                    const std::vector<int> rx = Sys::ThreadsNamed("LumSonarRx");
                    return LossWatch::Unended(rx.empty() ? SchedStat{}
                                                         : SchedStatOf("self/task/" + std::to_string(rx.front())));
                }
            }
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "sonar " << id << " handed over " << LossWatch::Heads(id) << " of " << pings
                  << " ping heads, its latest " << (LossWatch::IsOpen(id) ? "still open" : "ended") << ", in "
                  << seconds << " s";
    return {};
}

// Of the pings AwaitLinePings found no longer waited for, those still open once nothing more comes
// in (after the network's stop). The library waits for a ping no more after a quiet spell, yet a
// head held up longer than that still sends the tail that ends it, and the library takes it: such
// a ping ended, and counts once, with the tails.
inline std::vector<LossWatch::Loss> StillUnended(std::vector<LossWatch::Loss> unended)
{
    std::erase_if(unended, [](const LossWatch::Loss& x) { return !LossWatch::StillOpen(x); });
    return unended;
}

// Each loss printed with whose it is; one that is neither the receive thread's nor the simulator's
// hold-up is the road's own and fails. A head told to hold its requests up (holdrequests) answers
// every one of them late on purpose: then that excuses no loss.
inline void ExpectOnlyTheHostsLosses(const std::vector<LossWatch::Loss>& losses, const std::vector<SimPingRoom>& rooms,
                                     bool requestsHeldOnPurpose = false)
{
    for (const LossWatch::Loss& x : losses) {
        HeadsRoom room = RoomOf(x, rooms);
        if (requestsHeldOnPurpose)
            room.slowestMs = 0.0;
        const std::string whose = WhoseLoss(x, room);
        std::printf("lost: sonar %u ping %d at %.2f s, %d line records for its %d lines (resends too); the receive "
                    "thread waited %.1f ms for a CPU meanwhile and ran %.1f; the head's tail went %.1f ms before its "
                    "next head, its last of %u requests came %.1f ms before it%s, the slowest answered in %.1f ms; "
                    "%s: %s\n",
                    unsigned(x.id), x.ping, LossWatch::SecondsIn(x.headAt), x.lines, x.rows, x.rxWaitMs, x.rxRanMs,
                    room.tailToNextMs, room.requests, room.askToNextMs, room.unanswered ? " and went unanswered" : "",
                    room.slowestMs, CountsOf(x, room).c_str(), whose.empty() ? "NOT THE HOST'S" : whose.c_str());
        EXPECT_TRUE(room.known) << "the head kept no record of ping " << x.ping;
        EXPECT_FALSE(whose.empty()) << "ping " << x.ping
                                    << " was lost with neither the receive thread nor the simulator held up";
    }
}

} // namespace LumTest
