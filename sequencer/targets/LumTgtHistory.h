// A target's motion history: its steps and the peer it was last compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "core/math/V3.h"
#include "sequencer/targets/LumTgtData.h"

// What another sonar saw of the same object at a step: the other target's flood and its newest box.
struct CLumTgtPeer {
    // Read only once a hand-over has set it (steps > 0), so a step made without one needs no measurement record.
    CFloodFillData flood{CFloodFillData::NoMeasures{}};
    uint32_t type = 0;
    uint32_t steps = 0; // the other target's step count
    uint32_t rMin = std::numeric_limits<uint32_t>::max();
    uint32_t rMax = 0;
    uint32_t bMin = std::numeric_limits<uint32_t>::max();
    uint32_t bMax = 0;
};

// One counted position update of a target. Change, drift and travel are against the step before:
// the signed change, the running sum of changes and the running sum of their sizes.
struct CLumTgtStep {
    CV3 m_vFront; // x front range (m), y front bearing (degrees, sign inverted)
    CV3 m_vPos;
    CV3 m_vVel;
    CV3 m_vMeanVel; // the history's mean velocity after this update
    uint32_t m_nType = 0;
    uint8_t m_bWritten = 0; // row written to the target data file
    double m_dTime = 0.0;
    std::string m_sLogFile; // the recording the image came from
    uint8_t m_bSlow = 0;    // speed at most 2.0 m/s
    uint32_t m_nRMin = 0, m_nRMax = 0, m_nBMin = 0, m_nBMax = 0;
    int16_t m_nFrontEdge = 0; // this update's front edge, -1 without velocity
    double m_dNearR = 0.0, m_dFarR = 0.0;
    double m_dNLX = 0.0, m_dNRX = 0.0;          // x of the near corners, relative to the sonar
    double m_dLeftAng = 0.0, m_dRightAng = 0.0; // 1.570796 less the bearing of each side
    CV3 m_vSize;                                // (far range - near range, across size, 0)
    CV3 m_vSizeSum;
    CV3 m_vMeanSize;
    double m_dSizeMag = 0.0, m_dSizeMagSum = 0.0, m_dMeanSizeMag = 0.0;
    double m_dExtMax = 0.0, m_dExtMaxSum = 0.0, m_dMeanExtMax = 0.0; // larger of the x and y extents
    double m_dExtMin = 0.0, m_dExtMinSum = 0.0, m_dMeanExtMin = 0.0; // smallest larger extent so far
    CV3 m_vExtents;                                                  // (x extent, y extent, 0)
    std::shared_ptr<CBiometricData> m_pBio;
    int16_t m_nClassWritten = 0; // row written to the classifier file
    uint32_t m_nPeerWritten = 0; // the peer's row written to the classifier file

    int32_t m_iRMinChg = 0, m_iRMaxChg = 0;
    int32_t m_iRMinDrift = 0, m_iRMaxDrift = 0;
    uint32_t m_nRMinTravel = 0, m_nRMaxTravel = 0;
    int32_t m_iBMinChg = 0, m_iBMaxChg = 0;
    int32_t m_iBMinDrift = 0, m_iBMaxDrift = 0;
    uint32_t m_nBMinTravel = 0, m_nBMaxTravel = 0;
    double m_dNearRChg = 0.0, m_dFarRChg = 0.0;
    double m_dNearRDrift = 0.0, m_dFarRDrift = 0.0;
    double m_dNearRTravel = 0.0, m_dFarRTravel = 0.0;
    double m_dNLXChg = 0.0, m_dNRXChg = 0.0;
    double m_dNLXDrift = 0.0, m_dNRXDrift = 0.0;
    double m_dNLXTravel = 0.0, m_dNRXTravel = 0.0;

    CLumTgtPeer m_peer;
};

// Storage for one history's step nodes, so that an update takes no allocation of its own: blocks of
// whole nodes, each as large as all blocks before it (the first a few nodes) up to kBlockBytes, the one
// that reaches a full history cut so that it fits exactly, and a list of returned nodes taken before the
// blocks' unused tail. The node size is fixed by the first request; any other size goes to the heap.
// The history holds only a pointer to the pool's state, which lives in the first block: a parent's walk
// reads many targets' fields on either side of the history, and a larger history spreads them over
// more cache lines than the plain list did.
class CLumTgtStepPool {
public:
    explicit CLumTgtStepPool(size_t full) : m_full(full) {}
    CLumTgtStepPool(const CLumTgtStepPool&) = delete;
    CLumTgtStepPool& operator=(const CLumTgtStepPool&) = delete;
    ~CLumTgtStepPool();

    // Never returns null: a refused block throws as operator new does.
    void* Take(size_t bytes, size_t align);
    void Give(void* p, size_t bytes, size_t align) noexcept;

private:
    static constexpr size_t kFirstBlock = 2;
    // Well under the size the C library maps on its own: blocks come from and go back to the heap the
    // other records share, so memory a dropped target frees is what the next one's steps are written to,
    // not fresh pages the system must first supply.
    static constexpr size_t kBlockBytes = 64 * 1024;
    struct Free {
        Free* next;
    };
    struct alignas(std::max_align_t) Block {
        Block* next;
        size_t bytes; // with this header
    };
    struct alignas(std::max_align_t) State {
        size_t nodeBytes;
        size_t capacity = 0; // nodes in all blocks
        Free* free = nullptr;
        std::byte* tail = nullptr; // the newest block's nodes never handed out
        size_t tailNodes = 0;
        Block* blocks = nullptr;
    };

    static bool Fits(size_t bytes, size_t align) { return bytes >= sizeof(Free) && align <= alignof(Block); }
    bool Pooled(size_t bytes, size_t align) const
    {
        return m_state && bytes == m_state->nodeBytes && align <= alignof(Block);
    }
    // The first block, with the state before its nodes.
    void Start(size_t nodeBytes);
    void AddBlock();

    size_t m_full;
    State* m_state = nullptr; // null until the first node is taken
};

// Hands a list's nodes out of one history's pool. Lists with different pools compare unequal, and an
// assignment keeps the pool the list was made with; a list copy-constructed or moved from a history's
// steps draws on that history's pool and must not outlive it.
template <class T> class CLumTgtStepAlloc {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    explicit CLumTgtStepAlloc(CLumTgtStepPool& pool) noexcept : m_pool(&pool) {}
    template <class U> CLumTgtStepAlloc(const CLumTgtStepAlloc<U>& o) noexcept : m_pool(o.Pool()) {}

    T* allocate(size_t n) { return static_cast<T*>(m_pool->Take(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t n) noexcept { m_pool->Give(p, n * sizeof(T), alignof(T)); }
    CLumTgtStepPool* Pool() const noexcept { return m_pool; }

    template <class U> bool operator==(const CLumTgtStepAlloc<U>& o) const noexcept { return m_pool == o.Pool(); }

private:
    CLumTgtStepPool* m_pool;
};

using CLumTgtSteps = std::list<CLumTgtStep, CLumTgtStepAlloc<CLumTgtStep>>;

// What the average of the newest slow steps needs of a track, kept by position so that the steps back
// to the (n + 1)th newest slow one are found without walking them: a fast track has few slow steps and
// the walk would cross its whole history. Counts are running totals (their differences are exact), the
// box sides' extremes monotonic queues, and the velocity sum is taken afresh over the at most n + 1 slow
// steps, newest first, so every double comes out as the walk makes it.
// The track appends at the back and drops from the front one step at a time, following each change;
// anything else rebuilds. A copy of a history shares the index until either changes its steps: the
// engine copies tracks onto new boxes at every image, and the old box is mostly dropped.
class CLumTgtStepIndex {
public:
    // Speeds above this make a track unsteady; unit velocities whose product is nearer 0 than
    // kTurnProduct are a square turn.
    static constexpr double kSteadySpeed = 8.0;
    static constexpr double kTurnProduct = 0.2;
    // A still step is counted as still, not as a turn: it has no direction to turn from.
    static bool IsTurn(const CV3& older, const CV3& newer);

    // The average's answer: what GetAverageVelForLastNSteps returns and sets.
    struct Average {
        CV3 vel;
        bool steady = false;
        unsigned spread[4] = {0, 0, 0, 0}; // range min, range max, bearing min, bearing max
    };

    CLumTgtStepIndex() = default;
    // A copy of the index alone does not know the copied list's nodes: it starts empty.
    CLumTgtStepIndex(const CLumTgtStepIndex&) {}
    CLumTgtStepIndex& operator=(const CLumTgtStepIndex&)
    {
        Clear();
        return *this;
    }

    void Clear();
    // Takes one append or one drop since the last call; rebuilds after anything else.
    void Follow(const CLumTgtSteps& steps);
    // Takes another history's index for a copy of its steps; builds afresh when that index does not
    // describe the steps copied.
    void CopyFor(const CLumTgtStepIndex& o, const CLumTgtSteps& from, const CLumTgtSteps& copy);
    // True when the index describes exactly these steps (the same nodes at both ends, the same count).
    bool Covers(const CLumTgtSteps& steps) const;
    Average AverageOfLastSlow(unsigned n) const;

private:
    enum Side { kRMin, kRMax, kBMin, kBMax, kSides };
    struct Entry {
        CV3 vel;
        uint32_t box[kSides] = {0, 0, 0, 0};
        uint8_t slow = 0;
        // Running totals up to and including this step; turns count pairs ending here.
        uint32_t still = 0, tooFast = 0, turns = 0;
        bool Describes(const CLumTgtStep& s) const;
    };
    struct Extreme {
        uint64_t pos;
        uint32_t value;
    };
    struct Data {
        uint64_t base = 0; // position of the oldest indexed step
        std::deque<Entry> entries;
        std::deque<uint64_t> slow; // positions of the slow steps, oldest first
        // Per side the positions whose value is below (lo) or above (hi) every later one's: the first at
        // or after a position holds the extreme of the steps from there to the newest.
        std::deque<Extreme> lo[kSides], hi[kSides];
        const Entry& At(uint64_t pos) const { return entries[size_t(pos - base)]; }
    };

    size_t Size() const { return m_data ? m_data->entries.size() : 0; }
    // The data to change, copied first while another history shares it.
    Data& Own();
    void Push(const CLumTgtStep& s);
    void PopFront();
    void Rebuild(const CLumTgtSteps& steps);
    void TakeEnds(const CLumTgtSteps& steps);
    // The value at the first queued position at or after pos.
    static uint32_t FirstFrom(const std::deque<Extreme>& q, uint64_t pos);

    std::shared_ptr<Data> m_data;
    // This history's own nodes at the ends, and the one that becomes the front after a drop.
    const CLumTgtStep* m_front = nullptr;
    const CLumTgtStep* m_second = nullptr;
    const CLumTgtStep* m_back = nullptr;
};

// Running statistics of a target's track and its steps, oldest first.
class CLumTgtHistory {
public:
    static constexpr size_t kMaxSteps = 1001;

private:
    // Declared before the steps: they give their nodes back to it when destroyed.
    CLumTgtStepPool m_pool{kMaxSteps};

public:
    CLumTgtHistory() { Reset(); }
    CLumTgtHistory(const CLumTgtHistory& o);
    // Takes the track (sums, extremes, samples, steps, extent sums); the mean velocity, the reference
    // and the largest extents stay this history's own.
    CLumTgtHistory& operator=(const CLumTgtHistory& o);

    // Back to a new history's values.
    void Reset();
    // Takes the steps' latest appends and drops into the step index. The track calls it at each change
    // of its steps; steps changed elsewhere are averaged by walking them until the next call.
    void Reindex() { m_index.Follow(m_steps); }
    // The step index when it describes the steps as they are, else nullptr.
    const CLumTgtStepIndex* Index() const { return m_index.Covers(m_steps) ? &m_index : nullptr; }
    // A full history drops its oldest step at each counted update and appends the new one; the steps
    // live in the history's own pool, so neither allocates once the history has grown.
    void DropOldest();
    void Append(CLumTgtStep&& step);

    // Initial values are Reset's.
    CV3 m_vVelSum;
    CV3 m_vMeanVel;
    CV3 m_vSlowest; // the velocity of the slowest counted update
    CV3 m_vFastest;
    double m_dDirSum; // sum of the direction products
    double m_dDirMin;
    double m_dDirMax;
    uint32_t m_nSamples; // counted updates
    CLumTgtSteps m_steps{CLumTgtStepAlloc<CLumTgtStep>(m_pool)};
    uint32_t m_nRngExtSum; // cells
    uint32_t m_nBrgExtSum;
    double m_dXExtSum; // metres
    double m_dYExtSum;
    CV3 m_vRef;             // the reference direction of the last update
    std::string m_sRefName; // and its name
    CV3 m_vLargestExt;      // largest x and y extents met

private:
    CLumTgtStepIndex m_index;
};
