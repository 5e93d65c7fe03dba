// The record-class-independent part of the sensor buffers: insertion, purging, the bucket index, the contiguous times and the search.
#include "vehicle/SnsrBuf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/base/EUtil.h"

namespace {
double TimeOf(const COruPtr* n)
{
    return static_cast<const CSnsrInf*>(n->data)->time;
}
} // namespace

CSnsrBufBase::CSnsrBufBase()
{
    work = NewCopy(0);
    published.store(work);
    SetPeriod(60);
}

CSnsrBufBase::~CSnsrBufBase()
{
    // No lookup outlives the buffer, so everything goes at once.
    while (head)
        DeleteNode(head);
    fresh.Free();
    waiting.Free();
    if (work != published.load())
        FreeCopy(work);
    FreeCopy(published.load());
    EUtil::FreeIt(slots);
}

CSnsrBufBase::Copy* CSnsrBufBase::NewCopy(uint32_t capacity)
{
    auto* c = new Copy;
    c->capacity = capacity;
    c->times = capacity ? new double[capacity] : nullptr;
    c->recs = capacity ? new CSnsrInf*[capacity] : nullptr;
    return c;
}

void CSnsrBufBase::FreeCopy(Copy* c)
{
    if (!c)
        return;
    delete[] c->times;
    delete[] c->recs;
    delete c;
}

void CSnsrBufBase::Garbage::Free()
{
    for (CSnsrInf* r : recs)
        delete r;
    for (Copy* c : copies)
        FreeCopy(c);
    recs.clear();
    copies.clear();
}

void CSnsrBufBase::DeleteNode(COruPtr* n)
{
    if (n == mark)
        mark = n->prev;
    Retire(static_cast<CSnsrInf*>(n->data));
    RemoveAt(n);
}

void CSnsrBufBase::DropOldest()
{
    DeleteNode(head);
    --count;
    ++first;
}

void CSnsrBufBase::DropNewest()
{
    DeleteNode(tail);
    --count;
    // A lookup may still read the published entry, and an append would write over it.
    MakePrivate(work->capacity);
    --end;
}

void CSnsrBufBase::MakePrivate(uint32_t room)
{
    const uint32_t live = end - first;
    if (work != published.load(std::memory_order_relaxed)) {
        if (room <= work->capacity) {
            std::memmove(work->times, work->times + first, live * sizeof(double));
            std::memmove(work->recs, work->recs + first, live * sizeof(CSnsrInf*));
            first = 0;
            end = live;
            return;
        }
    }
    Copy* c = NewCopy(std::max(room, live));
    if (live) {
        std::memcpy(c->times, work->times + first, live * sizeof(double));
        std::memcpy(c->recs, work->recs + first, live * sizeof(CSnsrInf*));
    }
    // A private copy was never seen by a lookup; a published one waits for its readers.
    if (work != published.load(std::memory_order_relaxed))
        FreeCopy(work);
    work = c;
    first = 0;
    end = live;
}

void CSnsrBufBase::Append(double t, CSnsrInf* rec)
{
    if (end == work->capacity) {
        // Full: a copy less than half alive moves to the front of one as large, else to one twice the size.
        const uint32_t live = end - first;
        MakePrivate(live * 2 < work->capacity ? work->capacity : std::max<uint32_t>(16, work->capacity * 2));
    }
    work->times[end] = t;
    work->recs[end] = rec;
    ++end;
}

void CSnsrBufBase::InsertBefore(uint32_t at, double t, CSnsrInf* rec)
{
    const uint32_t offset = at - first;
    const uint32_t live = end - first;
    MakePrivate(live + 1 <= work->capacity ? work->capacity : std::max<uint32_t>(16, work->capacity * 2));
    at = first + offset;
    std::memmove(work->times + at + 1, work->times + at, (end - at) * sizeof(double));
    std::memmove(work->recs + at + 1, work->recs + at, (end - at) * sizeof(CSnsrInf*));
    work->times[at] = t;
    work->recs[at] = rec;
    ++end;
}

void CSnsrBufBase::Publish()
{
    Copy* old = published.load(std::memory_order_relaxed);
    // Release is enough: the barrier before the slots are read orders these stores before those loads.
    work->span.store(Span(first, end), std::memory_order_release);
    if (work != old) {
        published.store(work, std::memory_order_release);
        fresh.copies.push_back(old);
    }
}

namespace {

// The reader slots of every thread that looks up a sensor buffer, one each, on cache lines of their
// own. A slot holds 0 outside a lookup and a number new at each lookup inside one.
constexpr unsigned kReaders = 64;
struct alignas(64) ReaderSlot {
    std::atomic<uint64_t> value{0};
    std::atomic<bool> owned{false};
    uint64_t lookups = 0; // the owner's count, for a new number at each lookup
};
ReaderSlot g_readers[kReaders];

// A reader announces itself with a plain store, and the writer, before it looks at the slots, has
// every thread of the process pass a full barrier (membarrier): either it sees the reader, or the
// reader sees what was published before. Where the call is refused, each side takes a full barrier.
const bool g_sharedBarrier = ProcessBarrier::Available();

// A full barrier on both sides where the shared one is refused: read-modify-writes of one variable are
// ordered one after the other, so each side sees the other's store made before its own.
std::atomic<unsigned> g_fence{0};
void FullBarrier()
{
    g_fence.fetch_add(0, std::memory_order_seq_cst);
}

void WriterBarrier()
{
    if (!g_sharedBarrier || !ProcessBarrier::Run())
        FullBarrier();
}

// The slot stays the thread's until it ends.
struct SlotRelease {
    ReaderSlot* slot = nullptr;
    ~SlotRelease()
    {
        if (slot)
            slot->owned.store(false, std::memory_order_release);
    }
};
thread_local ReaderSlot* t_slot __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_noSlot __attribute__((tls_model("initial-exec"))) = false;
thread_local SlotRelease t_release;

ReaderSlot* ClaimSlot()
{
    for (ReaderSlot& r : g_readers) {
        bool free = false;
        if (r.owned.compare_exchange_strong(free, true, std::memory_order_acquire)) {
            t_release.slot = &r;
            return &r;
        }
    }
    return nullptr;
}

// A lookup's number in the thread's slot r, ordered before the reads of the lookup.
std::atomic<uint64_t>* Announce(ReaderSlot* r)
{
    // Release, so a writer that reads this number also sees the reads of the lookup before it done.
    r->value.store(++r->lookups, std::memory_order_release);
    if (g_sharedBarrier) [[likely]]
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        FullBarrier();
    return &r->value;
}

// Every slot in a lookup now, by its number; empty when none is.
std::vector<uint64_t> TakeReaders()
{
    std::vector<uint64_t> snap;
    for (unsigned i = 0; i < kReaders; ++i)
        if (g_readers[i].value.load(std::memory_order_acquire)) {
            snap.assign(kReaders, 0);
            for (unsigned k = i; k < kReaders; ++k)
                snap[k] = g_readers[k].value.load(std::memory_order_acquire);
            break;
        }
    return snap;
}

// True when every reader seen in snap has left the lookup it was in then.
bool ReadersLeft(const std::vector<uint64_t>& snap)
{
    for (unsigned i = 0; i < snap.size(); ++i)
        if (snap[i] && g_readers[i].value.load(std::memory_order_acquire) == snap[i])
            return false;
    return true;
}

// Retired records wait in batches of this many, so the barrier is asked for rarely.
constexpr size_t kReclaimBatch = 1024;

} // namespace

// Every lookup passes here: once its thread has a slot, only the announcement, with the rest out of the
// way in Enter, which would otherwise weigh down each lookup with a frame of its own.
CSnsrBufBase::ReadSection::ReadSection(CSnsrBufBase& buf) : m_buf(buf), m_slot(nullptr)
{
    if (ReaderSlot* r = t_slot) [[likely]]
        m_slot = Announce(r);
    else
        Enter();
}

void CSnsrBufBase::ReadSection::Enter()
{
    if (!t_noSlot) {
        t_slot = ClaimSlot();
        t_noSlot = !t_slot;
    }
    if (t_slot)
        m_slot = Announce(t_slot);
    else
        m_buf.mutex.Lock();
}

// Whatever was retired became unreachable before the slots are read here. A reader seen in a slot may
// hold it until its slot changes; a reader not seen came in after and finds only what is published.
void CSnsrBufBase::Reclaim(bool now)
{
    if (!waiting.Empty() && ReadersLeft(waitingFor))
        waiting.Free();
    if (fresh.Empty() || (!now && fresh.recs.size() < kReclaimBatch && fresh.copies.empty()))
        return;
    WriterBarrier();
    std::vector<uint64_t> snap = TakeReaders();
    if (snap.empty()) {
        waiting.Free();
        fresh.Free();
    } else if (waiting.Empty()) {
        std::swap(waiting, fresh);
        waitingFor = std::move(snap);
    }
    // Else the fresh ones wait for a later look: one taken after them covers them too.
}

void CSnsrBufBase::SetSlot(int i, COruPtr* n)
{
    slots[i] = n;
}

void CSnsrBufBase::ClearSlots()
{
    for (int i = 0; i < nSlots; ++i)
        slots[i] = nullptr;
}

int CSnsrBufBase::SetPeriod(int seconds)
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked() || seconds < 0 || seconds > kMaxPeriod)
        return 0;
    if (seconds == nSlots)
        return 1;
    if (seconds) {
        slots = static_cast<COruPtr**>(EUtil::Realloc(slots, size_t(seconds) * sizeof(COruPtr*)));
        nSlots = seconds;
        ClearSlots();
        t0 = 0.0;
        startSlot = 0;
    } else {
        EUtil::FreeIt(slots);
        slots = nullptr;
        nSlots = 0;
    }
    return 1;
}

bool CSnsrBufBase::SecondHasRecord(int k) const
{
    if (k < 0 || k >= nSlots)
        return false;
    return slots[(startSlot + k) % nSlots] != nullptr;
}

void CSnsrBufBase::Clear()
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked())
        return;
    while (head)
        DeleteNode(head);
    count = 0;
    first = end;
    ClearSlots();
    Publish();
    Reclaim(true);
}

int CSnsrBufBase::SlotIndex(double t) const
{
    if (!nSlots)
        return -1;
    double k = std::trunc(t - t0);
    if (!(k >= 0.0 && k < nSlots))
        return -1;
    return (startSlot + int(k)) % nSlots;
}

int CSnsrBufBase::SlotOfTime(double t, bool& rebased)
{
    if (!nSlots)
        return -1;
    if (t < t0 || t > t0 + 2.0 * nSlots) {
        t0 = std::floor(t);
        startSlot = 0;
        ClearSlots();
        rebased = true;
        return 0;
    }
    while (t0 + nSlots < t) {
        SetSlot(startSlot, nullptr);
        t0 += 1.0;
        startSlot = (startSlot + 1) % nSlots;
    }
    return SlotIndex(t);
}

// After a re-base the kept records have no buckets; giving them theirs again keeps the window's
// seconds right. Re-bases are rare (a clock jump, a replay restarted, a long silence).
void CSnsrBufBase::Reindex()
{
    for (COruPtr* n = head; n; n = n->next) {
        int s = SlotIndex(TimeOf(n));
        if (s >= 0 && !slots[s])
            SetSlot(s, n);
    }
}

int CSnsrBufBase::AddRecord(CSnsrInf* rec)
{
    CMutexLock lock(mutex);
    // A time that is not a number has no place in the order and no bucket.
    if (!lock.IsLocked() || !rec || std::isnan(rec->time)) {
        delete rec;
        return 0;
    }
    const double t = rec->time;
    COruPtr* node;
    if (!tail || t > TimeOf(tail)) {
        node = AddTail(rec);
        Append(t, rec);
    } else {
        COruPtr* p = tail;
        while (p && !(TimeOf(p) < t))
            p = p->prev;
        node = p ? InsertAfter(p, rec) : AddHead(rec);
        // The same place in the copy: after the last time earlier than t, before any equal ones.
        const double* at = std::lower_bound(work->times + first, work->times + end, t);
        InsertBefore(uint32_t(at - work->times), t, rec);
    }
    ++count;

    bool rebased = false;
    int s = SlotOfTime(t, rebased);
    if (s >= 0 && (!slots[s] || t < TimeOf(slots[s])))
        SetSlot(s, node);

    while (head && TimeOf(head) < t0)
        DropOldest();
    while (tail && TimeOf(tail) > t0 + nSlots)
        DropNewest();
    if (rebased)
        Reindex();
    Publish();
    Reclaim(false);
    return 1;
}

CSnsrInf* CSnsrBufBase::NewestPublished() const
{
    const Copy* c = published.load(std::memory_order_acquire);
    const uint64_t span = c->span.load(std::memory_order_acquire);
    return uint32_t(span) == uint32_t(span >> 32) ? nullptr : c->recs[uint32_t(span >> 32) - 1];
}
