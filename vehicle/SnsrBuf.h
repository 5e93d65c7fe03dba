// CSnsrBuf: time-ordered sensor records with a one-second bucket index, a contiguous copy of their times and interpolating lookups that take no lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/OruList.h"
#include "data/SnsrInf.h"
#include "platform/sys/Sync.h"

// Everything that does not depend on the record class: the list (as CSnsrInf*), the index and the
// mutex. Readers that only need record times and base fields (the buffer window) take this class;
// instances are never cast to one another.
//
// One thread at a time changes the buffer, under the mutex. Lookups take no lock: they search a
// contiguous copy of the times and records that the writer publishes, and the writer changes a
// published copy only past its published end (appending); any other change goes to a fresh copy,
// published whole. Records and copies a lookup may still be reading are freed only once every
// reader that was inside a lookup when they left has come out of it; readers announce themselves
// with plain stores, and the writer pays for the ordering with a process-wide barrier now and then.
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
    // Held by the writer: insertion, purging, a period change and clearing. Lookups do not take it.
    CMutex mutex;

protected:
    // A lookup's hold on the records and copies it reads: while it lasts, none of them is freed. A thread
    // announces its lookups in a reader slot of its own, with plain stores; when every slot is taken,
    // the lookup holds the writer's mutex instead.
    class ReadSection {
    public:
        explicit ReadSection(CSnsrBufBase& buf);
        ~ReadSection()
        {
            if (m_slot)
                m_slot->store(0, std::memory_order_release);
            else
                m_buf.mutex.Unlock();
        }
        ReadSection(const ReadSection&) = delete;
        ReadSection& operator=(const ReadSection&) = delete;

    private:
        // A lookup of a thread without a slot: its first, which claims one, or any when none was free.
        [[gnu::noinline]] void Enter();

        CSnsrBufBase& m_buf;
        std::atomic<uint64_t>* m_slot;
    };

    // Inserts and purges under the mutex; the buffer owns rec whatever the result.
    int AddRecord(CSnsrInf* rec);
    // Records a (latest earlier than t) and b (earliest at or after t, none when a is the newest), as
    // last published. The caller holds a ReadSection or the mutex. False when no record is earlier than t.
    // Inline, so that a lookup makes no call of its own for the search.
    bool FindAround(double t, CSnsrInf*& a, CSnsrInf*& b) const
    {
        a = b = nullptr;
        if (std::isnan(t))
            return false;
        const Copy* c = published.load(std::memory_order_acquire);
        const uint64_t span = c->span.load(std::memory_order_acquire);
        const double* begin = c->times + uint32_t(span);
        const double* stop = c->times + uint32_t(span >> 32);
        // The first time at or after t; the record before it is the latest earlier than t.
        const double* at = std::lower_bound(begin, stop, t);
        if (at == begin)
            return false;
        const size_t i = size_t(at - c->times);
        a = c->recs[i - 1];
        if (at != stop)
            b = c->recs[i];
        return true;
    }
    // The newest record as last published, or null; under a ReadSection or the mutex, as FindAround.
    CSnsrInf* NewestPublished() const;

private:
    // The records' times and the records, in list order, in one block: a lookup binary-searches the
    // times, which lie side by side in memory, instead of walking list nodes spread over the heap. The
    // list stays the owner and the order for insertion. The live entries are those from first to end,
    // both packed into one word so that a reader takes a pair that held together.
    struct Copy {
        std::atomic<uint64_t> span{0}; // first | end << 32
        uint32_t capacity = 0;
        double* times = nullptr;
        CSnsrInf** recs = nullptr;
    };
    static uint64_t Span(uint32_t first, uint32_t end) { return first | uint64_t(end) << 32; }
    static Copy* NewCopy(uint32_t capacity);
    static void FreeCopy(Copy* c);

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

    // The writer's side of the contiguous copy. Changes go to work (the published copy while they only
    // append, else a private one) and become visible to lookups at Publish.
    void Append(double t, CSnsrInf* rec);
    void InsertBefore(uint32_t at, double t, CSnsrInf* rec);
    // A private working copy with room for at least `room` entries, the live ones moved to its front.
    void MakePrivate(uint32_t room);
    void Publish();
    // Records and copies no lookup can reach any more wait here until no reader may still hold them.
    // Records are looked after in batches, copies (and everything, when now is set) at once.
    void Retire(CSnsrInf* rec) { fresh.recs.push_back(rec); }
    void Reclaim(bool now);

    struct Garbage {
        std::vector<CSnsrInf*> recs;
        std::vector<Copy*> copies;
        bool Empty() const { return recs.empty() && copies.empty(); }
        void Free();
    };

    COruPtr** slots = nullptr; // earliest record node of each second, or null
    int nSlots = 0;
    COruPtr* mark = nullptr;

    std::atomic<Copy*> published;
    Copy* work = nullptr;
    uint32_t first = 0, end = 0; // work's live entries
    Garbage fresh;               // retired since the readers were last looked at
    Garbage waiting;             // retired before waitingFor was taken
    std::vector<uint64_t> waitingFor;
};

template <class T> class CSnsrBuf : public CSnsrBufBase {
public:
    // Stores rec (a heap record), which the buffer owns from now on; 1 when stored.
    int Add(T* rec) { return AddRecord(rec); }

    // 1 with out interpolated at t; 0 when no record lies before t. A negative t copies the newest
    // record into out and gives 0.
    int GetAtTime(T& out, double t)
    {
        ReadSection read(*this);
        if (t < 0) {
            if (const CSnsrInf* n = NewestPublished())
                out = *static_cast<const T*>(n);
            return 0;
        }
        CSnsrInf* a = nullptr;
        CSnsrInf* b = nullptr;
        if (!FindAround(t, a, b))
            return 0;
        T::Interpolate(t, static_cast<const T*>(a), static_cast<const T*>(b), &out);
        return 1;
    }

    T* GetNewest() const { return static_cast<T*>(GetTail()); }
    T* GetOldest() const { return static_cast<T*>(GetHead()); }
};
