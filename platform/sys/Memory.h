// Memory pages made ready ahead of a time-critical thread's first write.
#pragma once

#include <cstddef>

namespace Sys {

// Gives every page of a zeroed block its memory now, so that the first writes to it take no page
// fault: a large store filled by a time-critical thread would otherwise fault a page per 4 KB over
// its first round. The block's contents stay zero. The kernel gives the pages in one call where it
// can (MADV_POPULATE_WRITE); each page is then written once here as well, so that a virtual
// machine's first-write trap on this mapping is taken now too.
void PopulatePages(void* block, size_t bytes);

} // namespace Sys
