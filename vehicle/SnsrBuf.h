// CSnsrBuf: time-ordered sensor records with a one-second bucket index, a contiguous copy of their times and interpolating lookups.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/OruList.h"
#include "data/SnsrInf.h"
#include "platform/sys/Sync.h"

// Everything that does not depend on the record class: the list (as CSnsrInf*), the index and the
// mutex. Readers that only need record times and base fields (the buffer window) take this class;
// instances are never cast to one another.
class CSnsrBufBase : public CList_Ptr<CSnsrInf> {
public:
    // Longest period accepted: a period comes from the settings file, and each second costs one bucket.
    static constexpr int kMaxPeriod = 7 * 24 * 3600;

    CSnsrBufBase();
    ~CSnsrBufBase() override;
    CSnsrBufBase(const CSnsrBufBase&) = delete;
    CSnsrBufBase& operator=(const CSnsrBufBase&) = delete;

    // Takes the mutex too, so a period change may overlap a lookup on the network library's thread.
    // A period outside 0..kMaxPeriod is refused (returns 0).
    int SetPeriod(int seconds);
    int GetPeriod() const { return nSlots; }
    // Newest record, read without the mutex by owners on the writing (main) thread.
    CSnsrInf* Newest() const { return GetTail(); }
    // True when the bucket of the k-th second of the window (0 the oldest, at t0) points at a record.
    // Read on the writing thread without the mutex, as Newest.
    bool SecondHasRecord(int k) const;
    // Drops every record and empties the buckets, under the mutex; the period stays.
    void Clear();
    // A reader's place in the list that outlives purging: when its record goes, the mark moves to the
    // record before it (none when that was the oldest). Kept on the writing (main) thread, as Newest.
    COruPtr* GetMark() const { return mark; }
    void SetMark(COruPtr* node) { mark = node; }

    double t0 = 0.0;
    int startSlot = 0;
    int count = 0;
    CMutex mutex;

protected:
    // Inserts and purges under the mutex; the buffer owns rec whatever the result.
    int AddRecord(CSnsrInf* rec);
    // Records a (latest earlier than t) and b (earliest at or after t, none when a is the newest).
    // Caller holds the mutex. False when no record is earlier than t.
    bool FindAround(double t, CSnsrInf*& a, CSnsrInf*& b) const;

private:
    // Bucket of t for an insertion, re-basing the index when t lies outside its reach; -1 for none.
    // Sets rebased when every bucket was emptied.
    int SlotOfTime(double t, bool& rebased);
    int SlotIndex(double t) const;
    void ClearSlots();
    void SetSlot(int i, COruPtr* n);
    void Reindex();
    void DeleteNode(COruPtr* n);
    // The oldest or newest record dropped from the list and from the contiguous copy.
    void DropOldest();
    void DropNewest();

    COruPtr** slots = nullptr;  // earliest record node of each second, or null
    int nSlots = 0;
    COruPtr* mark = nullptr;
    // The records' times and the records, in list order from index first on: a lookup binary-searches
    // the times, which lie side by side in memory, instead of walking list nodes spread over the heap.
    // The list stays the owner and the order for insertion. Purging the oldest moves first on; the
    // dead front is given back once it is half the vectors.
    std::vector<double> times;
    std::vector<CSnsrInf*> recs;
    size_t first = 0;
};

template <class T>
class CSnsrBuf : public CSnsrBufBase {
public:
    // Stores rec (a heap record), which the buffer owns from now on; 1 when stored.
    int Add(T* rec) { return AddRecord(rec); }

    // 1 with out interpolated at t; 0 when no record lies before t. A negative t copies the newest
    // record into out and gives 0.
    int GetAtTime(T& out, double t)
    {
        CMutexLock lock(mutex);
        if (!lock.IsLocked()) return 0;
        if (t < 0) {
            if (T* n = GetNewest()) out = *n;
            return 0;
        }
        CSnsrInf* a = nullptr;
        CSnsrInf* b = nullptr;
        if (!FindAround(t, a, b)) return 0;
        T::Interpolate(t, static_cast<const T*>(a), static_cast<const T*>(b), &out);
        return 1;
    }

    T* GetNewest() const { return static_cast<T*>(GetTail()); }
    T* GetOldest() const { return static_cast<T*>(GetHead()); }
};
