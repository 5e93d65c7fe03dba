// Memory pages made ready ahead of a time-critical thread's first write.
#include "platform/sys/Memory.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace Sys {

void PopulatePages(void* block, size_t bytes)
{
    if (!block || bytes == 0)
        return;
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(block), end = start + bytes;
    // The kernel takes whole pages: those the block holds entirely. The partial pages at its ends
    // belong to whoever shares them, and the writes below reach them.
    const uintptr_t first = (start + page - 1) & ~(page - 1), last = end & ~(page - 1);
    if (first < last && ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0) {
        std::memset(block, 0, first - start);
        std::memset(reinterpret_cast<void*>(last), 0, end - last);
        // The kernel zeroes the pages through its own mapping. A virtual machine that keeps its own
        // page tables for the guest's still traps the first write through this process's mapping,
        // several microseconds a page, which the first round of the store would pay on the time-critical
        // thread (as user time in its copies, with no page fault to show): a write to each page
        // here takes that trap now. Elsewhere it costs a store a page.
        for (uintptr_t p = first; p < last; p += page)
            *reinterpret_cast<volatile unsigned char*>(p) = 0;
        return;
    }
    std::memset(block, 0, bytes);
}

} // namespace Sys
