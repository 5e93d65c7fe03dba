// The link count of an open file.
#include "platform/sys/FileLinks.h"

#include <sys/stat.h>

namespace Sys {

bool FileUnlinked(int fd)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0;
}

} // namespace Sys
