// CUDPLink: the UDP endpoint of the UDP controller: host and ports, the allowed peer, the send socket and the receive socket.
#pragma once

#include "platform/sys/Sync.h"
#include "platform/sys/UdpSocket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFramedSerialPacketManager;

// The send socket and the receive socket are kept apart: the receive socket stays bound on its
// port whatever is being sent, and the send socket stays bound to the source port once made, so a
// trigger that arrives during a batch is never lost.
class CUDPLink {
public:
    static constexpr int kModeSend = 0;
    static constexpr int kModeReceive = 1;
    static constexpr int kDefaultSourcePort = 52904;
    static constexpr int kDefaultDestPort = 52905;
    static constexpr int kRxBufferBytes = 0xFFFFFF;

    CUDPLink();
    ~CUDPLink();
    CUDPLink(const CUDPLink&) = delete;
    CUDPLink& operator=(const CUDPLink&) = delete;

    // ---- the endpoint: the controls edit these under m_cfgMx (the controller's window mutex) ----
    CMutex m_cfgMx;
    std::string m_host = "localhost"; // a host name or a dotted IPv4 address
    int m_sourcePort = kDefaultSourcePort;
    int m_destPort = kDefaultDestPort;
    // Where the receive socket listens instead of the destination port (0: the destination port), for a
    // remote controller on this machine that owns the destination port.
    int m_rxPortOption = 0;

    // Copies taken under m_cfgMx.
    std::string Host();
    int SourcePort();
    int DestPort();
    // The port the receive socket should listen on now.
    int ReceivePort();

    // ---- the peer ----
    // Resolves the host when its text changed since the last look, or always when forced, and
    // keeps the address as the only sender we accept and the address we send to. May block in the
    // resolver: the send thread calls it, holding no lock. Returns the address (0: none).
    uint32_t ResolvePeer(bool force);
    uint32_t PeerAddress() const { return m_peer.load(std::memory_order_acquire); }

    // ---- sending: mode send only, under m_sendMx ----
    std::atomic<int> m_mode{kModeReceive};
    CMutex m_sendMx; // guards the send socket and the framer's sending side
    // Sends one datagram to the peer at the destination port, from a socket bound to the source port
    // (made, or made again when the source port changed). False when the packet is lost.
    bool SendPacket(const uint8_t* packet, int size);
    // The port our send socket is bound to (0: none): datagrams from it are our own.
    uint16_t SendBoundPort() const { return m_sendBound.load(std::memory_order_acquire); }
    // Datagrams the kernel took for sending since construction.
    uint64_t SentPackets() const { return m_sent.load(std::memory_order_acquire); }

    // ---- receiving: the receive thread's ----
    // The port the receive socket is to be bound to; the receive thread follows it.
    void SetWantedRxPort(int port) { m_rxWanted.store(port, std::memory_order_release); }
    int WantedRxPort() const { return m_rxWanted.load(std::memory_order_acquire); }
    // Binds the receive socket to any address on the wanted port unless it already is; a failed bind
    // is reported once on the comms console. True when the socket is open.
    bool OpenRxSocket();
    void CloseRxSocket();
    bool IsRxOpen() const { return m_rxOpen.load(std::memory_order_acquire); }
    int RxBoundPort() const { return m_rxBound.load(std::memory_order_acquire); }
    // One datagram within timeoutMs: its length, CUdpSocket::kTimeout or CUdpSocket::kError.
    int Receive(uint8_t* buf, int size, int timeoutMs, uint32_t& from, uint16_t& fromPort);
    // True for a datagram sent by our own send socket (a local address and its port).
    bool IsOwnSender(uint32_t addr, uint16_t port) const;

    // ---- the last text received (8-bit), shown and sent again by the test operation ----
    void SetLastText(const std::string& text);
    std::string LastText() const;

    CFramedSerialPacketManager& Framer() { return *m_framer; }

    // Set at construction; each of the controller's threads clears it as it ends.
    std::atomic<uint8_t> m_threadAlive{1};

private:
    std::unique_ptr<CFramedSerialPacketManager> m_framer;

    std::atomic<uint32_t> m_peer{0};
    std::string m_resolvedHost; // the send thread's
    bool m_resolvedOnce = false;
    std::string m_unresolvedReported;

    CUdpSocket m_send;
    std::atomic<uint16_t> m_sendBound{0};
    bool m_sendBindReported = false;
    std::atomic<uint64_t> m_sent{0};

    CUdpSocket m_rx;
    std::atomic<bool> m_rxOpen{false};
    std::atomic<int> m_rxWanted{kDefaultDestPort};
    std::atomic<int> m_rxBound{0};
    int m_rxFailedPort = 0; // the port whose failed bind was reported
    bool m_rxBufferReported = false;
    std::vector<uint32_t> m_ownAddrs;

    mutable CMutex m_textMx;
    std::string m_lastText = "Sonar is idle";
};
