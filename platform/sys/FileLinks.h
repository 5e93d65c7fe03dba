// Whether an open file still has a name: a file whose folder was removed (or that was removed itself) stays
// open and writable, and everything written into it is lost at its last close.
#pragma once

namespace Sys {

// True when the open descriptor's file has no name left in any folder (its link count is 0). False while it
// has one, and when the descriptor cannot be examined.
bool FileUnlinked(int fd);

} // namespace Sys
