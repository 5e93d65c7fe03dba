// A target's motion history: its steps and the peer it was last compared with.
#include "sequencer/targets/LumTgtHistory.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's own entry points, present whenever it is built in.
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
#endif

namespace {

// Nodes the pool holds are poisoned in checked builds, so a step read after it was dropped is still
// caught although its memory stays with the history.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(p, bytes);
#endif
}

void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(p, bytes);
#endif
}

} // namespace

void CLumTgtHistory::Reset()
{
    const double huge = std::numeric_limits<double>::max();
    // The smallest positive normal double, not the most negative value, so the largest extents
    // start just above zero.
    const double tiny = std::numeric_limits<double>::min();
    m_vVelSum.Zero();
    m_vMeanVel.Zero();
    // AddToTrack replaces the slowest velocity when its length exceeds the new speed, so the huge
    // start yields to the first counted update.
    m_vSlowest = CV3(huge, huge, huge);
    m_vFastest.Zero();
    m_dDirSum = 0.0;
    // Above any product of unit vectors, so the first sample always becomes the smallest.
    m_dDirMin = 1000.0;
    m_dDirMax = 0.0;
    m_nSamples = 0;
    // The nodes go back to the pool's free list; its blocks stay allocated until the history is
    // destroyed.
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
    // Must come after the steps are copied: CopyFor compares both lists' sizes and takes the
    // addresses of the copy's own end nodes.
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

// The index is not told here. CountUpdate reindexes right after the drop and again after the
// append, because Follow recognises one change at a time; both together would cost a rebuild over
// all steps.
void CLumTgtHistory::DropOldest()
{
    if (!m_steps.empty())
        m_steps.pop_front();
}

void CLumTgtHistory::Append(CLumTgtStep&& step)
{
    m_steps.push_back(std::move(step));
}

CLumTgtStepPool::~CLumTgtStepPool()
{
    if (!m_state)
        return;
    // The state lives in the oldest block, freed last.
    Block* b = m_state->blocks;
    while (b) {
        Block* next = b->next;
        const size_t bytes = b->bytes;
        // Returned nodes and the unused tail are still poisoned, and the whole block must be
        // readable before the heap takes it back.
        Unpoison(b, bytes);
        b->~Block();
        ::operator delete(b, bytes, std::align_val_t(alignof(Block)));
        b = next;
    }
}

void* CLumTgtStepPool::Take(size_t bytes, size_t align)
{
    if (!m_state && Fits(bytes, align))
        Start(bytes);
    // Give makes the same test, so memory returns to where it came from. A size refused before the
    // pool started cannot match later, since the node size itself passed Fits.
    if (!Pooled(bytes, align))
        return ::operator new(bytes, std::align_val_t(align));
    State& s = *m_state;
    void* p = nullptr;
    if (s.free) {
        p = s.free;
        // The link can be read before the node is unpoisoned because Give leaves the first
        // sizeof(Free) bytes open.
        s.free = s.free->next;
    } else {
        if (!s.tailNodes)
            AddBlock();
        p = s.tail;
        s.tail += s.nodeBytes;
        --s.tailNodes;
    }
    Unpoison(p, s.nodeBytes);
    return p;
}

void CLumTgtStepPool::Give(void* p, size_t bytes, size_t align) noexcept
{
    if (!Pooled(bytes, align)) {
        ::operator delete(p, bytes, std::align_val_t(align));
        return;
    }
    // The link is stored in the returned node itself, which is why Fits demands room for one. The
    // last node returned is the next one handed out.
    m_state->free = ::new (p) Free{m_state->free};
    Poison(static_cast<std::byte*>(p) + sizeof(Free), bytes - sizeof(Free));
}

void CLumTgtStepPool::Start(size_t nodeBytes)
{
    const size_t nodes = std::min(kFirstBlock, m_full ? m_full : kFirstBlock);
    // Both headers are aligned to max_align_t, so their sizes are multiples of it and the first
    // node behind them is aligned too.
    const size_t bytes = sizeof(Block) + sizeof(State) + nodes * nodeBytes;
    Block* b = ::new (::operator new(bytes, std::align_val_t(alignof(Block)))) Block{nullptr, bytes};
    m_state = ::new (static_cast<void*>(b + 1)) State{nodeBytes};
    State& s = *m_state;
    s.blocks = b;
    s.tail = reinterpret_cast<std::byte*>(m_state + 1);
    s.tailNodes = nodes;
    s.capacity = nodes;
    Poison(s.tail, nodes * nodeBytes);
}

// The one block that reaches a full history stops there: a full history is the common long-lived case.
void CLumTgtStepPool::AddBlock()
{
    State& s = *m_state;
    // At least one, so that a node larger than a whole block still gets memory.
    const size_t most = std::max<size_t>(1, (kBlockBytes - sizeof(Block)) / s.nodeBytes);
    size_t nodes = std::min(std::max(kFirstBlock, s.capacity), most);
    // With 1000-byte nodes and a 16-byte header, blocks hold 2, 2, 4, 8, 16, 32 and 64 nodes, then
    // 65 each; at 973 the last is cut to 28 to end at 1001. Beyond a full history blocks are no
    // longer cut.
    if (s.capacity < m_full)
        nodes = std::min(nodes, m_full - s.capacity);
    const size_t bytes = sizeof(Block) + nodes * s.nodeBytes;
    s.blocks = ::new (::operator new(bytes, std::align_val_t(alignof(Block)))) Block{s.blocks, bytes};
    s.tail = reinterpret_cast<std::byte*>(s.blocks + 1);
    s.tailNodes = nodes;
    s.capacity += nodes;
    Poison(s.tail, nodes * s.nodeBytes);
}

bool CLumTgtStepIndex::IsTurn(const CV3& older, const CV3& newer)
{
    if (older.IsZero() || newer.IsZero())
        return false;
    CV3 a = older, b = newer;
    a.Normalise();
    b.Normalise();
    // The absolute value accepts turns to either side, from about 78.5 to 101.5 degrees; a
    // reversal gives -1 and is no turn.
    return std::fabs(a | b) < kTurnProduct;
}

bool CLumTgtStepIndex::Entry::Describes(const CLumTgtStep& s) const
{
    // Compares the fields Push copies, because an address alone proves little: the pool soon hands
    // a dropped node's memory to another step.
    return vel == s.m_vVel && slow == s.m_bSlow && box[kRMin] == s.m_nRMin && box[kRMax] == s.m_nRMax &&
           box[kBMin] == s.m_nBMin && box[kBMax] == s.m_nBMax;
}

void CLumTgtStepIndex::Clear()
{
    m_data.reset();
    m_front = m_second = m_back = nullptr;
}

CLumTgtStepIndex::Data& CLumTgtStepIndex::Own()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() > 1)
        m_data = std::make_shared<Data>(*m_data);
    return *m_data;
}

void CLumTgtStepIndex::Push(const CLumTgtStep& s)
{
    // Taken before anything is read, since Own may replace shared data with a private copy.
    Data& d = Own();
    const uint64_t pos = d.base + d.entries.size();
    Entry e;
    e.vel = s.m_vVel;
    e.box[kRMin] = s.m_nRMin;
    e.box[kRMax] = s.m_nRMax;
    e.box[kBMin] = s.m_nBMin;
    e.box[kBMax] = s.m_nBMax;
    e.slow = s.m_bSlow;
    const double speed = s.m_vVel.Length();
    const Entry* older = d.entries.empty() ? nullptr : &d.entries.back();
    // Totals wrap in 32 bits; only differences over at most a history's length are read.
    e.still = (older ? older->still : 0u) + (speed == 0.0 ? 1u : 0u);
    e.tooFast = (older ? older->tooFast : 0u) + (speed > kSteadySpeed ? 1u : 0u);
    e.turns = (older ? older->turns : 0u) + (older && IsTurn(older->vel, s.m_vVel) ? 1u : 0u);
    if (s.m_bSlow)
        d.slow.push_back(pos);
    for (int k = 0; k < kSides; ++k) {
        const uint32_t v = e.box[k];
        // An older value that is no smaller can't be the minimum again while the new step is held.
        // Values 5, 7, 6 leave 5, 6 in lo and 7, 6 in hi.
        while (!d.lo[k].empty() && d.lo[k].back().value >= v)
            d.lo[k].pop_back();
        d.lo[k].push_back({pos, v});
        while (!d.hi[k].empty() && d.hi[k].back().value <= v)
            d.hi[k].pop_back();
        d.hi[k].push_back({pos, v});
    }
    d.entries.push_back(e);
}

void CLumTgtStepIndex::PopFront()
{
    Data& d = Own();
    const uint64_t pos = d.base;
    d.entries.pop_front();
    // Positions are absolute, so the remaining entries and queues need no renumbering, and the
    // running totals stay as they are.
    ++d.base;
    if (!d.slow.empty() && d.slow.front() == pos)
        d.slow.pop_front();
    for (int k = 0; k < kSides; ++k) {
        if (!d.lo[k].empty() && d.lo[k].front().pos == pos)
            d.lo[k].pop_front();
        if (!d.hi[k].empty() && d.hi[k].front().pos == pos)
            d.hi[k].pop_front();
    }
}

void CLumTgtStepIndex::TakeEnds(const CLumTgtSteps& steps)
{
    m_front = steps.empty() ? nullptr : &steps.front();
    m_second = steps.size() > 1 ? &*std::next(steps.begin()) : nullptr;
    m_back = steps.empty() ? nullptr : &steps.back();
}

void CLumTgtStepIndex::Rebuild(const CLumTgtSteps& steps)
{
    // Lets go of the data instead of emptying it, so a history sharing it keeps its index.
    Clear();
    for (const CLumTgtStep& s : steps)
        Push(s);
    TakeEnds(steps);
}

void CLumTgtStepIndex::Follow(const CLumTgtSteps& steps)
{
    const size_t n = Size();
    if (steps.empty()) {
        Clear();
        return;
    }
    if (n && Covers(steps))
        return;
    // The stored pointers are only compared, not read, as the old front may already be gone.
    const bool dropped = n && steps.size() + 1 == n && &steps.front() == m_second && &steps.back() == m_back;
    const bool appended =
        n && steps.size() == n + 1 && &steps.front() == m_front && &*std::prev(steps.end(), 2) == m_back;
    if (dropped)
        PopFront();
    else if (appended)
        Push(steps.back());
    else {
        Rebuild(steps);
        return;
    }
    TakeEnds(steps);
    // The ends' contents may have changed although their addresses fit, so the result is checked
    // once more.
    if (!Covers(steps))
        Rebuild(steps);
}

void CLumTgtStepIndex::CopyFor(const CLumTgtStepIndex& o, const CLumTgtSteps& from, const CLumTgtSteps& copy)
{
    if (!o.Covers(from) || from.size() != copy.size()) {
        Rebuild(copy);
        return;
    }
    m_data = o.m_data;
    TakeEnds(copy);
}

bool CLumTgtStepIndex::Covers(const CLumTgtSteps& steps) const
{
    const size_t n = Size();
    if (!n)
        return steps.empty();
    const Data& d = *m_data;
    return n == steps.size() && m_front == &steps.front() && m_back == &steps.back() &&
           d.entries.front().Describes(steps.front()) && d.entries.back().Describes(steps.back());
}

uint32_t CLumTgtStepIndex::FirstFrom(const std::deque<Extreme>& q, uint64_t pos)
{
    const auto it = std::lower_bound(q.begin(), q.end(), pos, [](const Extreme& e, uint64_t p) { return e.pos < p; });
    // Push leaves the newest position at the back of each queue, so for any held position the
    // search finds an entry.
    return it->value;
}

// The walk from the newest step stops after the (n + 1)th slow one, or at the oldest step.
CLumTgtStepIndex::Average CLumTgtStepIndex::AverageOfLastSlow(unsigned n) const
{
    Average a;
    if (!Size())
        return a;
    const Data& d = *m_data;
    const uint64_t end = d.base + d.entries.size();
    const uint64_t held = d.slow.size();
    const unsigned slow = held > n ? n + 1 : unsigned(held);
    // With n = 10 and 14 slow steps, slow is 11 and the walk starts at d.slow[3]; with 4 slow
    // steps it covers the whole track.
    const uint64_t from = held > n ? d.slow[size_t(held - slow)] : d.base;
    const Entry& first = d.At(from);
    const Entry& last = d.entries.back();
    const unsigned walked = unsigned(end - from);
    const unsigned fast = walked - slow;
    // The difference of totals leaves out the first step itself, so its own share is added back.
    const unsigned still = last.still - first.still + (first.vel.Length() == 0.0 ? 1u : 0u);
    const bool tooFast = last.tooFast - first.tooFast + (first.vel.Length() > kSteadySpeed ? 1u : 0u) > 0;
    // Nothing is added back here: the first step's pair reaches to an older step outside the walk.
    const unsigned turns = last.turns - first.turns;

    CV3 sum;
    for (size_t i = d.slow.size(); i > d.slow.size() - slow; --i)
        sum += d.At(d.slow[i - 1]).vel;
    for (int k = 0; k < kSides; ++k) {
        const uint32_t lo = FirstFrom(d.lo[k], from), hi = FirstFrom(d.hi[k], from);
        a.spread[k] = hi >= lo ? hi - lo : 0;
    }
    // Whole-number division: n = 10 allows at most one still step and one turn, and n below 4 is
    // never steady.
    a.steady = !tooFast && fast < slow && still < n / 4 && turns < n / 4;
    a.vel = !sum.IsZero() && slow > 0 ? sum / double(slow) : CV3();
    return a;
}
