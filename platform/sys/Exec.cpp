#include "platform/sys/Exec.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Sys {

namespace {
std::vector<std::string> s_args;
} // namespace

void SaveArgs(int argc, char** argv)
{
    s_args.assign(argv, argv + argc);
}

const std::vector<std::string>& SavedArgs()
{
    return s_args;
}

void ReExec(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Descriptors opened without close-on-exec (by libraries) must not outlive the image: the new
    // one binds the same ports and opens the same serial devices.
    if (syscall(SYS_close_range, 3u, UINT_MAX, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0)
                fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    execv("/proc/self/exe", argv.data());
}

} // namespace Sys
