// Whether an open file is still the one its path names.
#include "platform/sys/FileLinks.h"

#include <cerrno>

#include <sys/stat.h>

namespace Sys {

bool FileLeftPath(int fd, const std::string& path)
{
    struct stat held {};
    if (fd < 0 || fstat(fd, &held) != 0)
        return false;
    if (held.st_nlink == 0)
        return true;
    struct stat named {};
    if (stat(path.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

} // namespace Sys
