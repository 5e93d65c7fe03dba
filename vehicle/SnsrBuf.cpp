// The record-class-independent part of the sensor buffers: insertion, purging, the bucket index and the search.
#include "vehicle/SnsrBuf.h"

#include <cmath>

#include "core/base/EUtil.h"

namespace {
constexpr int kBits = 64;

double TimeOf(const COruPtr* n) { return static_cast<const CSnsrInf*>(n->data)->time; }
} // namespace

CSnsrBufBase::CSnsrBufBase()
{
    SetPeriod(60);
}

CSnsrBufBase::~CSnsrBufBase()
{
    while (head) DeleteNode(head);
    EUtil::FreeIt(slots);
    EUtil::FreeIt(occupied);
}

void CSnsrBufBase::DeleteNode(COruPtr* n)
{
    if (n == mark) mark = n->prev;
    delete static_cast<CSnsrInf*>(n->data);
    RemoveAt(n);
}

void CSnsrBufBase::SetSlot(int i, COruPtr* n)
{
    slots[i] = n;
    uint64_t bit = uint64_t(1) << (i % kBits);
    if (n) occupied[i / kBits] |= bit; else occupied[i / kBits] &= ~bit;
}

void CSnsrBufBase::ClearSlots()
{
    for (int i = 0; i < nSlots; ++i) slots[i] = nullptr;
    for (int w = 0; w < (nSlots + kBits - 1) / kBits; ++w) occupied[w] = 0;
}

int CSnsrBufBase::SetPeriod(int seconds)
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked() || seconds < 0 || seconds > kMaxPeriod) return 0;
    if (seconds == nSlots) return 1;
    if (seconds) {
        slots = static_cast<COruPtr**>(EUtil::Realloc(slots, size_t(seconds) * sizeof(COruPtr*)));
        occupied = static_cast<uint64_t*>(EUtil::Realloc(occupied, size_t((seconds + kBits - 1) / kBits) * sizeof(uint64_t)));
        nSlots = seconds;
        ClearSlots();
        t0 = 0.0;
        startSlot = 0;
    } else {
        EUtil::FreeIt(slots);
        EUtil::FreeIt(occupied);
        slots = nullptr;
        occupied = nullptr;
        nSlots = 0;
    }
    return 1;
}

bool CSnsrBufBase::SecondHasRecord(int k) const
{
    if (k < 0 || k >= nSlots) return false;
    return slots[(startSlot + k) % nSlots] != nullptr;
}

void CSnsrBufBase::Clear()
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked()) return;
    while (head) DeleteNode(head);
    count = 0;
    ClearSlots();
}

int CSnsrBufBase::SlotIndex(double t) const
{
    if (!nSlots) return -1;
    double k = std::trunc(t - t0);
    if (!(k >= 0.0 && k < nSlots)) return -1;
    return (startSlot + int(k)) % nSlots;
}

int CSnsrBufBase::SlotOfTime(double t, bool& rebased)
{
    if (!nSlots) return -1;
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

// After a re-base the kept records have no buckets; giving them theirs again keeps lookups off the
// tail walk. Re-bases are rare (a clock jump, a replay restarted, a long silence).
void CSnsrBufBase::Reindex()
{
    for (COruPtr* n = head; n; n = n->next) {
        int s = SlotIndex(TimeOf(n));
        if (s >= 0 && !slots[s]) SetSlot(s, n);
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
    } else {
        COruPtr* p = tail;
        while (p && !(TimeOf(p) < t)) p = p->prev;
        node = p ? InsertAfter(p, rec) : AddHead(rec);
    }
    ++count;

    bool rebased = false;
    int s = SlotOfTime(t, rebased);
    if (s >= 0 && (!slots[s] || t < TimeOf(slots[s]))) SetSlot(s, node);

    while (head && TimeOf(head) < t0) { DeleteNode(head); --count; }
    while (tail && TimeOf(tail) > t0 + nSlots) { DeleteNode(tail); --count; }
    if (rebased) Reindex();
    return 1;
}

int CSnsrBufBase::FirstOccupied(int from, int to) const
{
    for (int i = from; i < to;) {
        uint64_t w = occupied[i / kBits] >> (i % kBits);
        if (w) {
            int j = i + __builtin_ctzll(w);
            return j < to ? j : -1;
        }
        i = (i / kBits + 1) * kBits;
    }
    return -1;
}

int CSnsrBufBase::NextOccupied(int k) const
{
    // Logical seconds run over the array from startSlot to its end and then from 0 to startSlot.
    int p = (startSlot + k) % nSlots;
    if (p < startSlot) return FirstOccupied(p, startSlot);
    int j = FirstOccupied(p, nSlots);
    return j >= 0 ? j : FirstOccupied(0, startSlot);
}

bool CSnsrBufBase::FindAround(double t, CSnsrInf*& a, CSnsrInf*& b) const
{
    a = b = nullptr;
    // Nothing earlier than t: answered at once instead of by a walk from the newest record.
    if (std::isnan(t) || !head || !(TimeOf(head) < t)) return false;

    COruPtr* start = nullptr;
    int s = SlotIndex(t);
    if (s >= 0) {
        COruPtr* n = slots[s];
        const double inSecond = t - t0 - std::trunc(t - t0);
        // In a gap, or late in its second, t is nearer the earliest record of the next occupied second:
        // the walk back from there is the shorter one (records of a second are spread evenly over it).
        if (!n || inSecond > 0.5) {
            int k = int(std::trunc(t - t0));
            int next = k + 1 < nSlots ? NextOccupied(k + 1) : -1;
            if (next >= 0) n = slots[next];
        }
        while (n && TimeOf(n) < t) n = n->next;
        start = n;
    }
    if (!start) start = tail;

    for (COruPtr* p = start; p; p = p->prev) {
        if (TimeOf(p) < t) {
            a = static_cast<CSnsrInf*>(p->data);
            return true;
        }
        b = static_cast<CSnsrInf*>(p->data);
    }
    return false;
}
