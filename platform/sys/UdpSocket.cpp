// UDP sockets over POSIX.
#include "platform/sys/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {
// Datagrams one batched system call takes at most, in either direction: their headers live on the stack.
constexpr int kMost = 64;

sockaddr_in MakeAddr(uint32_t addr, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr; // already in network order
    return sa;
}

// Room for the one control message a stamped datagram carries.
struct alignas(cmsghdr) StampSpace {
    uint8_t bytes[CMSG_SPACE(sizeof(timespec))];
};

int64_t ArrivalStamp(msghdr& hdr)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&hdr); c; c = CMSG_NXTHDR(&hdr, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
        }
    return 0;
}
} // namespace

bool CUdpSocket::Open()
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return m_fd >= 0;
}

bool CUdpSocket::Bind(uint32_t addr, uint16_t port)
{
    if (m_fd < 0)
        return false;
    sockaddr_in sa = MakeAddr(addr, port);
    return ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

int CUdpSocket::SetReceiveBuffer(int bytes)
{
    if (m_fd < 0)
        return 0;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t len = sizeof granted;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0)
        return 0;
    // The kernel reports twice what it lets the data use; compare like with like.
    if (granted / 2 < bytes) {
        // Only a privileged process may pass the kernel's limit; a refusal leaves the first grant.
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) {
            len = sizeof granted;
            if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0)
                return 0;
        }
    }
    return granted / 2;
}

bool CUdpSocket::EnableBroadcast()
{
    int on = 1;
    return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

int CUdpSocket::Receive(void* buf, int size, int timeoutMs, uint32_t* fromAddr, uint16_t* fromPort)
{
    if (m_fd < 0 || size < 0)
        return kError;
    pollfd p{m_fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r == 0 || (r < 0 && errno == EINTR))
        return kTimeout;
    if (r < 0)
        return kError;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(m_fd, buf, size_t(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kTimeout : kError;
    if (fromAddr)
        *fromAddr = from.sin_addr.s_addr;
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return int(n);
}

bool CUdpSocket::EnableArrivalStamps()
{
    int on = 1;
    return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

int64_t CUdpSocket::ArrivalClockNs()
{
    // SO_TIMESTAMPNS stamps with the real-time clock.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int CUdpSocket::ReceiveMany(uint8_t* buf, int size, int count, int* lengths, uint32_t* fromAddrs, int timeoutMs,
                            int64_t* arrivalsNs)
{
    if (m_fd < 0 || size < 0 || count <= 0 || !buf || !lengths || !fromAddrs)
        return kError;
    count = count < kMost ? count : kMost;
    mmsghdr msgs[kMost];
    iovec iov[kMost];
    sockaddr_in from[kMost];
    StampSpace stamps[kMost];
    for (int i = 0; i < count; ++i) {
        iov[i] = {buf + size_t(i) * size_t(size), size_t(size)};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &from[i];
        msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        if (arrivalsNs) {
            msgs[i].msg_hdr.msg_control = stamps[i].bytes;
            msgs[i].msg_hdr.msg_controllen = sizeof stamps[i].bytes;
        }
    }
    // The wait for the first datagram is the kernel's, bounded by the socket's receive time-out;
    // MSG_WAITFORONE then takes what else is queued without waiting. The option is set only when
    // the time-out asked for changes, so a receive loop costs one system call per burst.
    int flags = MSG_WAITFORONE;
    if (timeoutMs == 0) {
        flags = MSG_DONTWAIT;
    } else if (const int want = timeoutMs > 0 ? timeoutMs : -1; want != m_rcvTimeoutMs) {
        timeval tv{};
        if (want > 0) {
            tv.tv_sec = want / 1000;
            tv.tv_usec = (want % 1000) * 1000;
        }
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return kError;
        m_rcvTimeoutMs = want;
    }
    const int n = ::recvmmsg(m_fd, msgs, unsigned(count), flags, nullptr);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kTimeout : kError;
    for (int i = 0; i < n; ++i) {
        // A socket shut for reading answers as if with an empty datagram from no sender: the
        // read ends there. (An empty datagram that was sent has its sender.)
        if (msgs[i].msg_hdr.msg_namelen == 0)
            return i;
        lengths[i] = int(msgs[i].msg_len);
        fromAddrs[i] = from[i].sin_addr.s_addr;
        if (arrivalsNs)
            arrivalsNs[i] = ArrivalStamp(msgs[i].msg_hdr);
    }
    return n;
}

void CUdpSocket::ShutdownRead()
{
    // An unbound or unconnected datagram socket answers ENOTCONN, yet the kernel marks it shut
    // and wakes its readers all the same.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RD);
}

bool CUdpSocket::SendTo(const void* buf, int len, uint32_t addr, uint16_t port)
{
    if (m_fd < 0 || len < 0)
        return false;
    sockaddr_in sa = MakeAddr(addr, port);
    return ::sendto(m_fd, buf, size_t(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == len;
}

int CUdpSocket::SendMany(const std::vector<uint8_t>* const* datagrams, int count, uint32_t addr, uint16_t port)
{
    if (m_fd < 0 || count < 0 || (count > 0 && !datagrams))
        return kError;
    sockaddr_in to = MakeAddr(addr, port);
    mmsghdr msgs[kMost];
    iovec iov[kMost];
    int taken = 0;
    for (int first = 0; first < count; first += kMost) {
        const int n = count - first < kMost ? count - first : kMost;
        for (int i = 0; i < n; ++i) {
            const std::vector<uint8_t>& d = *datagrams[first + i];
            // sendmmsg only reads through the vector; its header type has no const.
            iov[i] = {const_cast<uint8_t*>(d.data()), d.size()};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &to;
            msgs[i].msg_hdr.msg_namelen = sizeof to;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        // The kernel stops a batch at the first datagram it refuses: that one is passed over
        // and the call goes on from the next.
        for (int done = 0; done < n;) {
            const int r = ::sendmmsg(m_fd, msgs + done, unsigned(n - done), MSG_NOSIGNAL);
            if (r > 0) {
                done += r;
                taken += r;
            } else if (!(r < 0 && errno == EINTR)) {
                ++done;
            }
        }
    }
    return taken;
}

bool CUdpSocket::GetBoundAddress(uint32_t& addr, uint16_t& port) const
{
    if (m_fd < 0)
        return false;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return false;
    addr = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return true;
}

void CUdpSocket::ClearError()
{
    if (m_fd < 0)
        return;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
}

void CUdpSocket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_rcvTimeoutMs = -1;
}
