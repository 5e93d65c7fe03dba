/*
 * Publishes two texts in a shared-memory record that other processes read without taking a lock.
 * Writes go through one mapping, made by the first write and kept until the segment is renamed or
 * removed, while s_lock keeps this process's threads apart. The sequence number, odd during a
 * change and even after it, lets a reader discard a copy that overlapped a write. Each read opens
 * a mapping of its own and needs no earlier write in its process.
 */
#include "kits/sharedata/ShareData.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sys/SharedMem.h"

namespace {

struct Record {
    uint32_t magic;
    std::atomic<uint32_t> sequence;
    uint32_t textLen;
    uint32_t statLen;
    char text[ShareData::kTextMax];
    char status[ShareData::kStatusMax];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the sequence must work between processes");

constexpr unsigned kMode = 0640;

std::mutex s_lock;
std::string s_name = ShareData::kDefaultSegment;
Sys::CSharedMem s_mem;
Record* s_rec = nullptr;

// The caller holds s_lock. s_rec points into the mapping of s_mem, so the two are dropped together
// and the next write maps again.
void Unmap()
{
    s_mem.Close();
    s_rec = nullptr;
}

// The writer's mapping, made once; the segment is created with the record's magic.
Record* Writable()
{
    if (s_rec)
        return s_rec;
    if (!s_mem.Create(s_name, sizeof(Record), kMode))
        return nullptr;
    s_rec = static_cast<Record*>(s_mem.Data());
    s_rec->magic = ShareData::kMagic;
    return s_rec;
}

void Write(const std::string& s, bool status)
{
    std::lock_guard<std::mutex> guard(s_lock);
    Record* r = Writable();
    if (!r)
        return;
    char* dst = status ? r->status : r->text;
    uint32_t& len = status ? r->statLen : r->textLen;
    const size_t room = status ? ShareData::kStatusMax : ShareData::kTextMax;
    const size_t n = std::min(s.size(), room);
    // The program writes on every pass of its main loop and the texts seldom change: an unchanged text
    // leaves the record, and readers, alone. Only this process writes, under the lock, so the compare
    // sees a whole record.
    if (len == n && std::memcmp(dst, s.data(), n) == 0)
        return;
    const uint32_t seq = r->sequence.load(std::memory_order_relaxed);
    // Setting the low bit also copes with an odd value left by a writer that died midway: 4 goes
    // to 5 and then 6, while a stale 5 stays 5 and then becomes 6.
    r->sequence.store(seq | 1u, std::memory_order_relaxed);
    // Keeps the odd mark ahead of the bytes copied next; the release store at the end keeps those
    // bytes ahead of the even value.
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(dst, s.data(), n);
    len = uint32_t(n);
    r->sequence.store((seq | 1u) + 1u, std::memory_order_release);
}

} // namespace

void ShareData_SetSegment(const std::string& name)
{
    std::lock_guard<std::mutex> guard(s_lock);
    Unmap();
    s_name = name;
}

void ShareData_WriteString(std::string text)
{
    Write(text, false);
}

void ShareData_WriteStatus(std::string status)
{
    Write(status, true);
}

bool ShareData_Read(std::string& text, std::string& status)
{
    std::string name;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        name = s_name;
    }
    Sys::CSharedMem mem;
    if (!mem.OpenRead(name, sizeof(Record)))
        return false;
    const auto* r = static_cast<const Record*>(mem.Data());
    bool ok = false;
    // The limit keeps a writer stopped at an odd sequence from hanging the reader. When the tries
    // run out, the caller's strings are left as they were.
    for (int tries = 0; tries < 1000 && !ok && r->magic == ShareData::kMagic; ++tries) {
        const uint32_t before = r->sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        // A length read during a write may not match its text, so it is capped before it sizes a
        // copy.
        const uint32_t tl = std::min<uint32_t>(r->textLen, ShareData::kTextMax);
        const uint32_t sl = std::min<uint32_t>(r->statLen, ShareData::kStatusMax);
        std::string t(r->text, tl), s(r->status, sl);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (r->sequence.load(std::memory_order_relaxed) == before) {
            text = std::move(t);
            status = std::move(s);
            ok = true;
        }
    }
    return ok;
}

void ShareData_Remove()
{
    std::lock_guard<std::mutex> guard(s_lock);
    Unmap();
    Sys::CSharedMem::Remove(s_name);
}
