// SimPingRooms: the room each of the simulated head's last line pings left for its resends.
#pragma once

#include "tools/lumsim/SimMonotonic.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// A receiver closes a ping without its tail when the next ping's head comes while it still waits
// for resends. Whether such a loss is the head's shows in the head's own times: a final tail too
// close to the next head (a simulator held off its CPU catches up on its pace with pings back to
// back, which a real head never does), or a request that came in time and was answered too late.
// Times are SimMonotonicUs().
struct SimPingRoom {
    uint32_t ping = 0;        // the run's count of it
    uint8_t wireId = 0;       // the number its head carried
    int64_t headUs = 0;       // its head went out
    int64_t tailUs = 0;       // its final tail went out; 0 while its lines still go
    int64_t askedUs = 0;      // the last request that came while it was the latest ping; 0 for none
    int64_t answeredUs = 0;   // the last answer sent for it while it was the latest; 0 for none
    uint32_t requests = 0;    // requests that came while it was the latest ping
    int64_t slowestUs = 0;    // the longest from a request's arrival to its answer
    uint32_t lines = 0;       // lines it had
    uint32_t dropped = 0;     // of them, those whose first transmission was lost (or skipped)
    uint32_t resentLines = 0; // lines sent again while it was the latest (its own lines)
    int64_t heldUpUs = 0;     // the longest its lines' pace was held up (the simulator off its CPU)
};

class SimPingRooms {
public:
    // Enough for a minute of pings at 40 Hz and more.
    static constexpr size_t kKept = 4096;

    void Opened(uint32_t ping, uint8_t wireId)
    {
        std::lock_guard<std::mutex> l(m_mx);
        if (m_rooms.size() == kKept)
            m_rooms.pop_front();
        m_rooms.push_back({ping, wireId, SimMonotonicUs(), 0, 0, 0});
    }
    void Closed(uint32_t lines, uint32_t dropped, int64_t heldUpUs)
    {
        std::lock_guard<std::mutex> l(m_mx);
        if (m_rooms.empty())
            return;
        m_rooms.back().tailUs = SimMonotonicUs();
        m_rooms.back().lines = lines;
        m_rooms.back().dropped = dropped;
        m_rooms.back().heldUpUs = heldUpUs;
    }
    // A request that came at arrivedUs belongs to the ping that was the latest then, even if it is
    // read after the next has begun: reading late is the head's delay, not the receiver's.
    void Asked(int64_t arrivedUs)
    {
        std::lock_guard<std::mutex> l(m_mx);
        if (SimPingRoom* r = LatestAt(arrivedUs)) {
            r->askedUs = std::max(r->askedUs, arrivedUs);
            ++r->requests;
        }
    }
    // The answer to a request that came at arrivedUs goes out with the latest ping's records: it
    // answers the ping the request came for only while that is still the latest. The lines it
    // sent again are the latest ping's whichever ping asked.
    void Answered(int64_t arrivedUs, uint32_t resentLines)
    {
        std::lock_guard<std::mutex> l(m_mx);
        SimPingRoom* r = LatestAt(arrivedUs);
        if (!r)
            return;
        const int64_t now = SimMonotonicUs();
        r->slowestUs = std::max(r->slowestUs, now - arrivedUs);
        if (r == &m_rooms.back())
            r->answeredUs = now;
        m_rooms.back().resentLines += resentLines;
    }
    std::vector<SimPingRoom> Rooms() const
    {
        std::lock_guard<std::mutex> l(m_mx);
        return {m_rooms.begin(), m_rooms.end()};
    }

private:
    SimPingRoom* LatestAt(int64_t us)
    {
        for (auto it = m_rooms.rbegin(); it != m_rooms.rend(); ++it)
            if (it->headUs <= us)
                return &*it;
        return nullptr;
    }

    mutable std::mutex m_mx;
    std::deque<SimPingRoom> m_rooms;
};
