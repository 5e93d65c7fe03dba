// The record-class-independent part of the sensor buffers: insertion, purging, the bucket index, the contiguous times and the search.
#include "vehicle/SnsrBuf.h"

#include <algorithm>
#include <cmath>

#include "core/base/EUtil.h"

namespace {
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
}

void CSnsrBufBase::DeleteNode(COruPtr* n)
{
    if (n == mark) mark = n->prev;
    delete static_cast<CSnsrInf*>(n->data);
    RemoveAt(n);
}

void CSnsrBufBase::DropOldest()
{
    DeleteNode(head);
    --count;
    if (++first * 2 >= times.size()) {
        times.erase(times.begin(), times.begin() + ptrdiff_t(first));
        recs.erase(recs.begin(), recs.begin() + ptrdiff_t(first));
        first = 0;
    }
}

void CSnsrBufBase::DropNewest()
{
    DeleteNode(tail);
    --count;
    times.pop_back();
    recs.pop_back();
}

void CSnsrBufBase::SetSlot(int i, COruPtr* n)
{
    slots[i] = n;
}

void CSnsrBufBase::ClearSlots()
{
    for (int i = 0; i < nSlots; ++i) slots[i] = nullptr;
}

int CSnsrBufBase::SetPeriod(int seconds)
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked() || seconds < 0 || seconds > kMaxPeriod) return 0;
    if (seconds == nSlots) return 1;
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
    if (k < 0 || k >= nSlots) return false;
    return slots[(startSlot + k) % nSlots] != nullptr;
}

void CSnsrBufBase::Clear()
{
    CMutexLock lock(mutex);
    if (!lock.IsLocked()) return;
    while (head) DeleteNode(head);
    count = 0;
    times.clear();
    recs.clear();
    first = 0;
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

// After a re-base the kept records have no buckets; giving them theirs again keeps the window's
// seconds right. Re-bases are rare (a clock jump, a replay restarted, a long silence).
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
        times.push_back(t);
        recs.push_back(rec);
    } else {
        COruPtr* p = tail;
        while (p && !(TimeOf(p) < t)) p = p->prev;
        node = p ? InsertAfter(p, rec) : AddHead(rec);
        // The same place in the copy: after the last time earlier than t, before any equal ones.
        const auto at = std::lower_bound(times.begin() + ptrdiff_t(first), times.end(), t);
        recs.insert(recs.begin() + (at - times.begin()), rec);
        times.insert(at, t);
    }
    ++count;

    bool rebased = false;
    int s = SlotOfTime(t, rebased);
    if (s >= 0 && (!slots[s] || t < TimeOf(slots[s]))) SetSlot(s, node);

    while (head && TimeOf(head) < t0) DropOldest();
    while (tail && TimeOf(tail) > t0 + nSlots) DropNewest();
    if (rebased) Reindex();
    return 1;
}

bool CSnsrBufBase::FindAround(double t, CSnsrInf*& a, CSnsrInf*& b) const
{
    a = b = nullptr;
    if (std::isnan(t) || first == times.size()) return false;
    // The first time at or after t; the record before it is the latest earlier than t.
    const auto begin = times.begin() + ptrdiff_t(first);
    const auto at = std::lower_bound(begin, times.end(), t);
    if (at == begin) return false;
    const size_t i = size_t(at - times.begin());
    a = recs[i - 1];
    if (i < recs.size()) b = recs[i];
    return true;
}
