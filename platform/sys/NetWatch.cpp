// Watcher of the host's IPv4 address table over a netlink route socket.
#include "platform/sys/NetWatch.h"

#include "platform/sys/Thread.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct CNetWatch::Impl {
    CThread thread;
    std::atomic<bool> stop{false};
    int fd = -1;
    // A byte written here wakes the watcher at once, so that a stop does not wait out its poll.
    int wake[2] = {-1, -1};
};

CNetWatch::CNetWatch() : d(std::make_unique<Impl>())
{
    if (::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        d->wake[0] = d->wake[1] = -1;
}

CNetWatch::~CNetWatch()
{
    Stop();
    for (int fd : d->wake)
        if (fd >= 0)
            ::close(fd);
}

bool CNetWatch::Start(std::function<void()> onChange)
{
    if (d->thread.IsRunning())
        return false;
    d->thread.Join();
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    d->fd = fd;
    d->stop = false;
    // A wake-up left by an earlier stop must not end this run.
    char drain[16];
    while (d->wake[0] >= 0 && ::read(d->wake[0], drain, sizeof drain) > 0) {}
    Impl* impl = d.get();
    return d->thread.Start("LumNetWatch", ThreadPriority::Normal, [impl, fn = std::move(onChange)] {
        alignas(nlmsghdr) char buf[8192];
        while (!impl->stop) {
            pollfd p[2] = {{impl->fd, POLLIN, 0}, {impl->wake[0], POLLIN, 0}};
            int r = ::poll(p, impl->wake[0] >= 0 ? 2 : 1, 100);
            if (r < 0 && errno != EINTR)
                return;
            if (r <= 0 || !(p[0].revents & POLLIN))
                continue;
            ssize_t n = ::recv(impl->fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) {
                // A notification lost to a full buffer still means the table changed.
                if (errno == ENOBUFS) {
                    if (fn)
                        fn();
                    return;
                }
                continue;
            }
            int len = int(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
                if (h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR) {
                    if (fn)
                        fn();
                    return;
                }
            }
        }
    });
}

void CNetWatch::Stop()
{
    d->stop = true;
    // Stopped from its own call: the thread returns right after it.
    if (d->thread.IsCurrent())
        return;
    if (d->wake[1] >= 0 && d->thread.IsRunning()) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(d->wake[1], &b, 1);
    }
    d->thread.Join();
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
}

bool CNetWatch::IsRunning() const
{
    return d->thread.IsRunning();
}
