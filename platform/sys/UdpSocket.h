// UDP sockets over POSIX: bind, large receive buffers, receives with a time-out, plain and batched sends.
#pragma once

#include <cstdint>
#include <vector>

namespace Sys {
// An IPv4 address a.b.c.d by its octets, and the two ways 32 bits hold one: Network(), the first octet
// in the lowest-addressed byte, as sockets hold it; Number(), the first octet in the top byte
// (a * 2^24 + b * 2^16 + c * 2^8 + d), as the sonars' status records and address commands carry it.
struct IPv4Address {
    uint8_t octets[4] = {};

    static constexpr IPv4Address FromNetwork(uint32_t v)
    {
        return {{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
    }
    static constexpr IPv4Address FromNumber(uint32_t v)
    {
        return {{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}};
    }
    constexpr uint32_t Network() const
    {
        return uint32_t(octets[0]) | (uint32_t(octets[1]) << 8) | (uint32_t(octets[2]) << 16) |
               (uint32_t(octets[3]) << 24);
    }
    constexpr uint32_t Number() const
    {
        return (uint32_t(octets[0]) << 24) | (uint32_t(octets[1]) << 16) | (uint32_t(octets[2]) << 8) |
               uint32_t(octets[3]);
    }
    // Octet i, 0 the first.
    constexpr uint8_t operator[](int i) const { return octets[i]; }
    constexpr bool operator==(const IPv4Address&) const = default;
};

// IPv4 addresses are held in network byte order: the first octet is the lowest-addressed byte.
constexpr uint32_t MakeIPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return IPv4Address{{a, b, c, d}}.Network();
}
// Octet i (0 = first) of an address held in network byte order.
constexpr uint8_t IPv4Octet(uint32_t addr, int i)
{
    return IPv4Address::FromNetwork(addr)[i];
}
} // namespace Sys

// One UDP socket. Not shared between threads without the owner's own lock, except that one
// thread may receive while another sends.
class CUdpSocket {
public:
    // Receive results besides a length.
    static constexpr int kError = -1;
    static constexpr int kTimeout = -2;

    CUdpSocket() = default;
    ~CUdpSocket() { Close(); }
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Creates the socket (closing any earlier one). False when the kernel refuses.
    bool Open();
    // Binds to addr (network order, 0 = any address) and port.
    bool Bind(uint32_t addr, uint16_t port);
    // Asks for bytes of receive buffer: SO_RCVBUF, then SO_RCVBUFFORCE where the process may
    // exceed the kernel's limit. Returns the usable size the kernel granted (its bookkeeping
    // doubling removed), 0 when it could not be read.
    int SetReceiveBuffer(int bytes);
    bool EnableBroadcast();
    // Waits up to timeoutMs for one datagram and reads at most size bytes of it. Returns the
    // number of bytes read, kTimeout, or kError. The sender is stored when asked for.
    int Receive(void* buf, int size, int timeoutMs, uint32_t* fromAddr = nullptr, uint16_t* fromPort = nullptr);
    // Waits in the kernel up to timeoutMs (< 0: without end, 0: not at all) for the first
    // datagram, then takes every one already queued, up to count, in the same call: datagram i is
    // read into buf + i * size (at most size bytes), its length stored in lengths[i] and its
    // sender in fromAddrs[i]. Returns how many were read, kTimeout, or kError; 0 once the socket
    // is shut for reading. One system call per burst, none to wait apart from the read.
    // When arrivalsNs is given, arrivalsNs[i] is the kernel's arrival stamp of datagram i (see
    // EnableArrivalStamps), 0 where it has none.
    int ReceiveMany(uint8_t* buf, int size, int count, int* lengths, uint32_t* fromAddrs, int timeoutMs,
                    int64_t* arrivalsNs = nullptr);
    // The kernel stamps each datagram as it arrives (SO_TIMESTAMPNS): a reader that falls behind can
    // tell by how much. False when the kernel refused.
    bool EnableArrivalStamps();
    // Now, on the clock of the arrival stamps (nanoseconds).
    static int64_t ArrivalClockNs();
    // Ends every wait of ReceiveMany on this socket at once, now and later: the way a stop wakes a
    // thread that waits for datagrams without a time-out of its own.
    void ShutdownRead();
    // Sends one datagram; false when the kernel refused it.
    bool SendTo(const void* buf, int len, uint32_t addr, uint16_t port);
    // Sends count datagrams to addr:port, in order, handing the kernel a batch per call: a burst
    // of a thousand costs a few dozen system calls instead of a thousand. A datagram the kernel
    // refuses (too long, no route) is dropped, as a wire would, and the rest still go. Returns
    // how many were taken, or kError when the socket is not open.
    int SendMany(const std::vector<uint8_t>* const* datagrams, int count, uint32_t addr, uint16_t port);
    // The local address and port the socket is bound to.
    bool GetBoundAddress(uint32_t& addr, uint16_t& port) const;
    // Reads and discards a pending socket error.
    void ClearError();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    // The receive time-out the socket holds (SO_RCVTIMEO), set again only when a wait asks for
    // another; -1: none set (the kernel waits without end).
    int m_rcvTimeoutMs = -1;
};
