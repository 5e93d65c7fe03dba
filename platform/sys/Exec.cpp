#include "platform/sys/Exec.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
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

bool WriteToReader(int fd, const void* data, size_t size)
{
    // A write to a pipe without a reader raises SIGPIPE in the writing thread, so holding it in this
    // thread and taking it back afterwards is enough; ignoring it process-wide would also change
    // what every other writer and library in the program sees.
    sigset_t pipeOnly, before, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    // One already pending came from someone else's write: it stays theirs.
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    const char* p = static_cast<const char*>(data);
    int err = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        size -= size_t(n);
    }
    if (err == EPIPE && !pendingBefore) {
        const timespec now{};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return err == 0;
}

} // namespace Sys
