// Whether an open file is still found under its path: a file whose name was removed stays open and writable,
// and everything written into it is lost once its last name and descriptor go.
#pragma once

#include <string>

namespace Sys {

// True when path no longer names the open descriptor's file: the file has no name left in any folder (its
// link count is 0), or path is gone or names another file (device and inode differ), as when the file's
// folder was removed while another name for the file (a hard link, a snapshot's) keeps it alive. False while
// path names it, and when either cannot be examined for another reason than the name being gone.
bool FileLeftPath(int fd, const std::string& path);

} // namespace Sys
