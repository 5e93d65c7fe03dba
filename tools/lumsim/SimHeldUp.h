// SimHeldUp: how often, and for how long at worst, the simulated head's own threads were held up.
#pragma once

#include "tools/lumsim/SimMonotonic.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

// A receiver measured against a simulator on the same machine loses pings whenever the simulator is
// itself held off its CPU: a request read late is answered after the next ping has begun, lines sent
// late leave no room before it. Counting those hold-ups tells the simulator's losses from the
// receiver's. Noted by the pinging and the reading thread alike.
class SimHeldUp {
public:
    // Shorter delays are the ordinary jitter of a loaded machine, well inside the room a ping leaves.
    static constexpr int64_t kLimitUs = 10000;

    // Something was done lateUs after its time. One hold-up makes many things late (every request
    // queued meanwhile, every batch of lines until the pace is caught up): those that were due before
    // the last late one was done belong to the same hold-up.
    void Note(int64_t lateUs)
    {
        if (lateUs <= kLimitUs)
            return;
        const int64_t nowUs = SimMonotonicUs();
        std::lock_guard<std::mutex> l(m_mx);
        if (nowUs - lateUs >= m_lastDoneUs)
            ++m_count;
        m_lastDoneUs = std::max(m_lastDoneUs, nowUs);
        m_worstUs = std::max(m_worstUs, lateUs);
    }
    uint64_t Count() const
    {
        std::lock_guard<std::mutex> l(m_mx);
        return m_count;
    }
    int64_t WorstUs() const
    {
        std::lock_guard<std::mutex> l(m_mx);
        return m_worstUs;
    }

private:
    mutable std::mutex m_mx;
    uint64_t m_count = 0;
    int64_t m_worstUs = 0;
    int64_t m_lastDoneUs = INT64_MIN;
};
