// Simulator: the simulated head's or hub's sockets, and its threads that answer requests and send statuses.
#include "tools/lumsim/Simulator.h"

#include "sonarnet/LumaroRecords.h"

#include <chrono>
#include <cstdio>
#include <thread>

Simulator::Simulator()
    : pinger(
          st.id, [this](const Bytes& p) { Send(p); }, [this](const std::vector<const Bytes*>& ds) { SendMany(ds); })
{
    // The pinger reaches back into this object through this pointer and the callbacks that capture
    // this, which is one reason the class cannot be copied.
    pinger.transfers = &transfers;
    pinger.clockUs = [this] { return SimHead::ClockUs(st); };
}

bool Simulator::Open()
{
    const uint16_t rxPort = start.hubMode ? 52903 : 52901;
    m_toPort = start.hubMode ? 52902 : 52900;
    // Arrival stamps are required as much as the bind, because ServeRequests works out from them
    // how late a request was read.
    if (!m_sock.Open() || !m_sock.Bind(start.addr, rxPort) || !m_sock.EnableArrivalStamps()) {
        std::fprintf(stderr, "lumsim: cannot bind port %u\n", unsigned(rxPort));
        return false;
    }
    // Without a socket of their own, bursts go one datagram at a time through the main one.
    m_batchesOpen = m_batches.Open() && m_batches.Bind(start.addr, 0);
    return true;
}

void Simulator::Send(const Bytes& p)
{
    // The request and status threads both send here, and so does the pinging thread when bursts
    // have no socket of their own.
    std::lock_guard<std::mutex> l(m_sendMx);
    m_sock.SendTo(p.data(), int(p.size()), start.to, m_toPort);
}

void Simulator::SendMany(const std::vector<const Bytes*>& ds)
{
    if (m_batchesOpen) {
        m_batches.SendMany(ds.data(), int(ds.size()), start.to, m_toPort);
        return;
    }
    for (const auto* d : ds)
        Send(*d);
}

void Simulator::ServeRequests(const std::atomic<bool>& run)
{
    uint8_t buf[4096];
    while (run) {
        int n = 0;
        uint32_t from = 0;
        int64_t arrivedNs = 0;
        // A pass that reads nothing goes back to the loop's test, so a cleared run is noticed
        // without traffic.
        if (m_sock.ReceiveMany(buf, sizeof buf, 1, &n, &from, 50, &arrivedNs) != 1 || n <= 0)
            continue;
        // The kernel stamps arrival on the real-time clock; the pinger keeps the monotonic one.
        const int64_t readLateUs = arrivedNs ? (CUdpSocket::ArrivalClockNs() - arrivedNs) / 1000 : 0;
        pinger.heldUp.Note(readLateUs);
        // Taking the lateness off the monotonic clock moves the arrival onto the pinger's clock: a
        // request read 100 ms late gives 100000 us, and is passed on as having come that much
        // before now. An unstamped one counts as read on time.
        Answer(buf, n, SimMonotonicUs() - readLateUs);
    }
}

// Works under st.mx throughout and copies out what the answering parts need, so Answer can send
// without holding the lock.
Simulator::Heard Simulator::Hear(const uint8_t* b, int n)
{
    Heard h;
    std::lock_guard<std::mutex> l(st.mx);
    // A restarting head hears nothing.
    if (SimHead::Silent(st)) {
        h.silent = true;
        return h;
    }
    h.rebooted = SimHead::TakeReboot(st, b, n);
    SimHead::TakeAddressWrite(st, b, n);
    const bool pingTraffic = b[0] == 0x30 || b[0] == 0x3B || b[0] == 0x21;
    // Keep::Control leaves out ping configurations and resend requests, which would pile up over a
    // long run.
    if (st.keep == SimState::Keep::All || (st.keep == SimState::Keep::Control && !pingTraffic))
        st.received.emplace_back(b, b + n);
    if (st.answer)
        h.reply = SimHead::ShortReplyTo(st, b, n);
    h.id = st.id;
    h.version = st.version;
    h.answer = st.answer;
    return h;
}

// One request: the head's state takes it first, then each part that plays the head answers it.
void Simulator::Answer(const uint8_t* b, int n, int64_t arrivedUs)
{
    // Comes before Hear, so a lost datagram is neither kept for dump nor able to change the head's
    // state.
    if (transfers.Lose(b, n))
        return;
    const Heard h = Hear(b, n);
    if (h.silent)
        return;
    if (h.rebooted) {
        pinger.Stop();
        return;
    }
    if (!h.reply.empty() && !transfers.LoseReply(h.reply))
        Send(h.reply);
    // Called even with answer off, since the switch toggles must still follow.
    for (const auto& r : transfers.OnReceive(b, n, h.id, h.version, h.answer))
        Send(r);
    for (const auto& r : flash.OnReceive(b, n, h.id, h.version, h.answer))
        Send(r);
    if (start.hubMode)
        for (const auto& r : hub.OnReceive(b, n, h.id, h.version, h.answer))
            Send(r);
    pinger.OnReceive(b, n, arrivedUs);
}

void Simulator::SendStatuses(const std::atomic<bool>& run)
{
    auto next = std::chrono::steady_clock::now();
    while (run) {
        int period;
        std::vector<Bytes> ps;
        {
            std::lock_guard<std::mutex> l(st.mx);
            period = SimHead::Silent(st) ? 0 : st.periodMs;
            // Built under the lock but sent after it is released, so a slow send never holds up
            // Hear.
            if (period > 0)
                ps = Statuses();
        }
        for (const auto& r : hub.Due())
            Send(r);
        if (period > 0 && std::chrono::steady_clock::now() >= next) {
            for (const auto& p : ps)
                Send(p);
            // Counted from now rather than from the missed due time: with a 20 ms period, statuses
            // sent 4 ms late push the next ones back 4 ms instead of causing a catch-up burst.
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<Simulator::Bytes> Simulator::Statuses()
{
    if (start.hubMode)
        return {hub.Status(st.id, st.version, SimHead::FirstOctetHigh(start.addr))};
    return SimHead::Statuses(st, start.addr);
}
