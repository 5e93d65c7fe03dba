// A target's motion history: its steps and the peer it was last compared with.
#include "sequencer/targets/LumTgtHistory.h"

#include <algorithm>
#include <cmath>

void CLumTgtHistory::Reset()
{
    const double huge = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::min();
    m_vVelSum.Zero();
    m_vMeanVel.Zero();
    m_vSlowest = CV3(huge, huge, huge);
    m_vFastest.Zero();
    m_dDirSum = 0.0;
    // Above any product of unit vectors, so the first sample always becomes the smallest.
    m_dDirMin = 1000.0;
    m_dDirMax = 0.0;
    m_nSamples = 0;
    m_steps.clear();
    m_index.Clear();
    m_nRngExtSum = 0;
    m_nBrgExtSum = 0;
    m_dXExtSum = 0.0;
    m_dYExtSum = 0.0;
    m_vRef.Zero();
    m_sRefName.clear();
    m_vLargestExt = CV3(tiny, tiny, 0.0);
}

// The mean velocity is recomputed at the next counted update; the reference and the largest extents
// describe the box that receives the track, not the one it came from.
CLumTgtHistory& CLumTgtHistory::operator=(const CLumTgtHistory& o)
{
    if (this == &o)
        return *this;
    m_vVelSum = o.m_vVelSum;
    m_vSlowest = o.m_vSlowest;
    m_vFastest = o.m_vFastest;
    m_dDirSum = o.m_dDirSum;
    m_dDirMin = o.m_dDirMin;
    m_dDirMax = o.m_dDirMax;
    m_nSamples = o.m_nSamples;
    m_steps = o.m_steps;
    m_index.CopyFor(o.m_index, o.m_steps, m_steps);
    m_nRngExtSum = o.m_nRngExtSum;
    m_nBrgExtSum = o.m_nBrgExtSum;
    m_dXExtSum = o.m_dXExtSum;
    m_dYExtSum = o.m_dYExtSum;
    return *this;
}

// A whole copy: the track as assignment takes it, and the members assignment leaves alone.
CLumTgtHistory::CLumTgtHistory(const CLumTgtHistory& o) : CLumTgtHistory()
{
    *this = o;
    m_vMeanVel = o.m_vMeanVel;
    m_vRef = o.m_vRef;
    m_sRefName = o.m_sRefName;
    m_vLargestExt = o.m_vLargestExt;
}

bool CLumTgtStepIndex::IsTurn(const CV3& older, const CV3& newer)
{
    if (older.IsZero() || newer.IsZero())
        return false;
    CV3 a = older, b = newer;
    a.Normalise();
    b.Normalise();
    return std::fabs(a | b) < kTurnProduct;
}

bool CLumTgtStepIndex::Entry::Describes(const CLumTgtStep& s) const
{
    return node == &s && vel == s.m_vVel && slow == s.m_bSlow && box[kRMin] == s.m_nRMin &&
           box[kRMax] == s.m_nRMax && box[kBMin] == s.m_nBMin && box[kBMax] == s.m_nBMax;
}

void CLumTgtStepIndex::Clear()
{
    m_base = 0;
    m_entries.clear();
    m_slow.clear();
    for (int k = 0; k < kSides; ++k) {
        m_lo[k].clear();
        m_hi[k].clear();
    }
}

void CLumTgtStepIndex::Push(const CLumTgtStep& s)
{
    const uint64_t pos = m_base + m_entries.size();
    Entry e;
    e.node = &s;
    e.vel = s.m_vVel;
    e.box[kRMin] = s.m_nRMin;
    e.box[kRMax] = s.m_nRMax;
    e.box[kBMin] = s.m_nBMin;
    e.box[kBMax] = s.m_nBMax;
    e.slow = s.m_bSlow;
    const double speed = s.m_vVel.Length();
    const Entry* older = m_entries.empty() ? nullptr : &m_entries.back();
    // Totals wrap in 32 bits; only differences over at most a history's length are read.
    e.still = (older ? older->still : 0u) + (speed == 0.0 ? 1u : 0u);
    e.tooFast = (older ? older->tooFast : 0u) + (speed > kSteadySpeed ? 1u : 0u);
    e.turns = (older ? older->turns : 0u) + (older && IsTurn(older->vel, s.m_vVel) ? 1u : 0u);
    if (s.m_bSlow)
        m_slow.push_back(pos);
    for (int k = 0; k < kSides; ++k) {
        const uint32_t v = e.box[k];
        while (!m_lo[k].empty() && m_lo[k].back().value >= v)
            m_lo[k].pop_back();
        m_lo[k].push_back({pos, v});
        while (!m_hi[k].empty() && m_hi[k].back().value <= v)
            m_hi[k].pop_back();
        m_hi[k].push_back({pos, v});
    }
    m_entries.push_back(e);
}

void CLumTgtStepIndex::PopFront()
{
    const uint64_t pos = m_base;
    m_entries.pop_front();
    ++m_base;
    if (!m_slow.empty() && m_slow.front() == pos)
        m_slow.pop_front();
    for (int k = 0; k < kSides; ++k) {
        if (!m_lo[k].empty() && m_lo[k].front().pos == pos)
            m_lo[k].pop_front();
        if (!m_hi[k].empty() && m_hi[k].front().pos == pos)
            m_hi[k].pop_front();
    }
}

void CLumTgtStepIndex::Follow(const std::list<CLumTgtStep>& steps)
{
    while (!m_entries.empty() && (steps.empty() || m_entries.front().node != &steps.front()))
        PopFront();
    auto fresh = steps.begin();
    if (!m_entries.empty()) {
        // The newest indexed step is found from the back: after an append it is one step away.
        auto it = steps.end();
        size_t appended = 0;
        while (it != steps.begin() && &*std::prev(it) != m_entries.back().node) {
            --it;
            ++appended;
        }
        const bool kept = it != steps.begin() && m_entries.size() + appended == steps.size() &&
                          m_entries.front().Describes(steps.front()) && m_entries.back().Describes(*std::prev(it));
        if (kept)
            fresh = it;
        else
            Clear();
    }
    for (; fresh != steps.end(); ++fresh)
        Push(*fresh);
}

void CLumTgtStepIndex::CopyFor(const CLumTgtStepIndex& o, const std::list<CLumTgtStep>& from,
                               const std::list<CLumTgtStep>& copy)
{
    if (!o.Covers(from) || from.size() != copy.size()) {
        Clear();
        Follow(copy);
        return;
    }
    m_base = o.m_base;
    m_entries = o.m_entries;
    m_slow = o.m_slow;
    for (int k = 0; k < kSides; ++k) {
        m_lo[k] = o.m_lo[k];
        m_hi[k] = o.m_hi[k];
    }
    auto node = copy.begin();
    for (Entry& e : m_entries)
        e.node = &*node++;
}

bool CLumTgtStepIndex::Covers(const std::list<CLumTgtStep>& steps) const
{
    if (m_entries.empty())
        return steps.empty();
    return m_entries.size() == steps.size() && m_entries.front().Describes(steps.front()) &&
           m_entries.back().Describes(steps.back());
}

uint32_t CLumTgtStepIndex::FirstFrom(const std::deque<Extreme>& q, uint64_t pos)
{
    const auto it = std::lower_bound(q.begin(), q.end(), pos, [](const Extreme& e, uint64_t p) { return e.pos < p; });
    return it->value;
}

// The walk from the newest step stops after the (n + 1)th slow one, or at the oldest step.
CLumTgtStepIndex::Average CLumTgtStepIndex::AverageOfLastSlow(unsigned n) const
{
    Average a;
    if (m_entries.empty())
        return a;
    const uint64_t end = m_base + m_entries.size();
    const uint64_t held = m_slow.size();
    const unsigned slow = held > n ? n + 1 : unsigned(held);
    const uint64_t from = held > n ? m_slow[size_t(held - slow)] : m_base;
    const Entry& first = At(from);
    const Entry& last = m_entries.back();
    const unsigned walked = unsigned(end - from);
    const unsigned fast = walked - slow;
    const unsigned still = last.still - first.still + (first.vel.Length() == 0.0 ? 1u : 0u);
    const bool tooFast = last.tooFast - first.tooFast + (first.vel.Length() > kSteadySpeed ? 1u : 0u) > 0;
    const unsigned turns = last.turns - first.turns;

    CV3 sum;
    for (size_t i = m_slow.size(); i > m_slow.size() - slow; --i)
        sum += At(m_slow[i - 1]).vel;
    for (int k = 0; k < kSides; ++k) {
        const uint32_t lo = FirstFrom(m_lo[k], from), hi = FirstFrom(m_hi[k], from);
        a.spread[k] = hi >= lo ? hi - lo : 0;
    }
    a.steady = !tooFast && fast < slow && still < n / 4 && turns < n / 4;
    a.vel = !sum.IsZero() && slow > 0 ? sum / double(slow) : CV3();
    return a;
}
