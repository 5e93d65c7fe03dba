// The UDP controller's endpoint: host resolution, the send socket on the source port and the receive socket on its own port.
#include "comms/udp/UDPLink.h"

#include "comms/udp/FramedSerialPacket.h"
#include "core/base/OruReport.h"
#include "platform/sys/NetIf.h"

#include <algorithm>

namespace {

// Holds both ends of the UDP traffic. ResolvePeer turns the host text into the peer address, which
// SendPacket sends to and the controller's receive pass compares each sender with. Sending works
// under m_sendMx, while the receive socket has no lock and belongs to the receive thread, which
// calls OpenRxSocket before each Receive. What other threads need from either side, such as bound
// ports and the peer, goes through atomics.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

bool ValidPort(int port)
{
    return port >= kLowestPort && port <= kHighestPort;
}

bool IsLoopback(uint32_t addr)
{
    return Sys::IPv4Octet(addr, 0) == 127;
}

} // namespace

CUDPLink::CUDPLink() : m_framer(std::make_unique<CFramedSerialPacketManager>(this)) {}

// The controller joins its threads before the link goes, so no Receive is under way when the
// unlocked receive socket closes.
CUDPLink::~CUDPLink()
{
    CloseRxSocket();
    CMutexLock l(m_sendMx);
    m_send.Close();
}

std::string CUDPLink::Host()
{
    CMutexLock l(m_cfgMx);
    return m_host;
}

int CUDPLink::SourcePort()
{
    CMutexLock l(m_cfgMx);
    return m_sourcePort;
}

int CUDPLink::DestPort()
{
    CMutexLock l(m_cfgMx);
    return m_destPort;
}

// An option of 0, which ParsePort also gives for text such as "70000", falls back to the
// destination port.
int CUDPLink::ReceivePort()
{
    CMutexLock l(m_cfgMx);
    return m_rxPortOption > 0 ? m_rxPortOption : m_destPort;
}

uint32_t CUDPLink::ResolvePeer(bool force)
{
    const std::string host = Host();
    if (!force && m_resolvedOnce && host == m_resolvedHost)
        return PeerAddress();
    uint32_t addr = 0;
    if (!Sys::ResolveIPv4(host.c_str(), addr)) {
        addr = 0;
        if (host != m_unresolvedReported) {
            Oru::Comms(1, "UDP host \"%s\" has no IPv4 address: nothing is sent and no trigger is accepted",
                       host.c_str());
            m_unresolvedReported = host;
        }
    } else {
        m_unresolvedReported.clear();
    }
    // A failed lookup is remembered too: the same text is not looked up again until it changes or
    // a call forces it, and the peer stays 0 meanwhile.
    m_resolvedHost = host;
    m_resolvedOnce = true;
    m_peer.store(addr, std::memory_order_release);
    return addr;
}

bool CUDPLink::SendPacket(const uint8_t* packet, int size)
{
    if (m_mode.load(std::memory_order_acquire) != kModeSend || !packet || size <= 0)
        return false;
    // Each getter releases m_cfgMx before m_sendMx is taken. UpdateSockets takes the two in the
    // other order, so holding both here could deadlock.
    const int source = SourcePort();
    const int dest = DestPort();
    const uint32_t peer = PeerAddress();
    CMutexLock l(m_sendMx);
    uint32_t boundAddr = 0;
    uint16_t boundPort = 0;
    // After an edit from 52904 to 53000 the bound port no longer matches, so the socket is closed
    // here and bound anew below.
    if (m_send.IsOpen() && (!m_send.GetBoundAddress(boundAddr, boundPort) || boundPort != source)) {
        m_send.Close();
        m_sendBound.store(0, std::memory_order_release);
    }
    if (!m_send.IsOpen() && ValidPort(source)) {
        if (m_send.Open() && m_send.Bind(0, uint16_t(source))) {
            m_sendBound.store(uint16_t(source), std::memory_order_release);
            m_sendBindReported = false;
        } else {
            // Left open, an unbound socket would pass the IsOpen test below and send from some
            // other port.
            m_send.Close();
            // Every packet would be lost in silence: say so once until a bind succeeds.
            if (!m_sendBindReported)
                Oru::Comms(1, "UDP send socket cannot be bound to port %d: packets are lost", source);
            m_sendBindReported = true;
        }
    }
    if (!m_send.IsOpen() || peer == 0 || !ValidPort(dest))
        return false;
    if (!m_send.SendTo(packet, size, peer, uint16_t(dest)))
        return false;
    m_sent.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool CUDPLink::OpenRxSocket()
{
    const int port = WantedRxPort();
    if (IsRxOpen() && RxBoundPort() == port)
        return true;
    CloseRxSocket();
    if (!ValidPort(port))
        return false;
    if (!m_rx.Open() || !m_rx.Bind(0, uint16_t(port))) {
        m_rx.Close();
        if (m_rxFailedPort != port)
            Oru::Comms(1, "UDP receive socket cannot be bound to port %d: no trigger is received", port);
        // The bind is tried again on every receive pass, but a port that keeps failing is reported
        // once; a success resets this to 0.
        m_rxFailedPort = port;
        return false;
    }
    m_rxFailedPort = 0;
    // Triggers must not be lost behind a burst; what the kernel grants is enough to go on with,
    // and said once.
    const int granted = m_rx.SetReceiveBuffer(kRxBufferBytes);
    if (granted < kRxBufferBytes && !m_rxBufferReported)
        Oru::Comms(2, "UDP receive buffer: %d of %d bytes granted", granted, kRxBufferBytes);
    m_rxBufferReported = true;
    m_ownAddrs = Sys::OwnIPv4Addresses();
    // The port is stored before the open flag, so a thread that sees the socket open also sees its
    // port.
    m_rxBound.store(port, std::memory_order_release);
    m_rxOpen.store(true, std::memory_order_release);
    return true;
}

void CUDPLink::CloseRxSocket()
{
    m_rxOpen.store(false, std::memory_order_release);
    m_rxBound.store(0, std::memory_order_release);
    m_rx.Close();
}

int CUDPLink::Receive(uint8_t* buf, int size, int timeoutMs, uint32_t& from, uint16_t& fromPort)
{
    if (!IsRxOpen())
        return CUdpSocket::kError;
    const int n = m_rx.Receive(buf, size, timeoutMs, &from, &fromPort);
    if (n == CUdpSocket::kError)
        m_rx.ClearError();
    return n;
}

bool CUDPLink::IsOwnSender(uint32_t addr, uint16_t port) const
{
    const uint16_t ours = SendBoundPort();
    if (ours == 0 || port != ours)
        return false;
    return IsLoopback(addr) || std::find(m_ownAddrs.begin(), m_ownAddrs.end(), addr) != m_ownAddrs.end();
}

void CUDPLink::SetLastText(const std::string& text)
{
    CMutexLock l(m_textMx);
    m_lastText = text;
}

std::string CUDPLink::LastText() const
{
    CMutexLock l(m_textMx);
    return m_lastText;
}
