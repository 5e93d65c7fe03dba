// Simulator: one simulated head or hub on the network: the parts that play it, the sockets it listens
// and sends on, and what its two threads do: answer the requests it reads, send its statuses.
#pragma once

#include "platform/sys/UdpSocket.h"
#include "tools/lumsim/SimFlash.h"
#include "tools/lumsim/SimHead.h"
#include "tools/lumsim/SimHub.h"
#include "tools/lumsim/SimPinger.h"
#include "tools/lumsim/SimTransfers.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// What is set at start only: where the simulator listens and sends, what it plays, and how it runs.
struct SimStart {
    uint32_t addr = Sys::MakeIPv4(127, 0, 0, 2);
    uint32_t to = Sys::MakeIPv4(127, 0, 0, 1);
    bool hubMode = false;
    bool eofQuits = false;
    bool realtime = false;
};

class Simulator {
public:
    using Bytes = std::vector<uint8_t>;

    Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds the head's port (the hub's with hubMode) on its address; false, told on stderr, when it cannot.
    bool Open();
    // One datagram to the peer.
    void Send(const Bytes& p);
    // The reading thread: answers each request until run ends.
    void ServeRequests(const std::atomic<bool>& run);
    // The status thread: sends the statuses each period, and the hub's late acknowledgements, until run ends.
    void SendStatuses(const std::atomic<bool>& run);
    // The statuses of one period, the hub's or the head's; the caller holds st.mx.
    std::vector<Bytes> Statuses();

    SimStart start;
    SimState st;
    SimHub hub;
    SimTransfers transfers;
    SimFlash flash;

private:
    // What the head's state makes of a request, for the parts that answer it after.
    struct Heard {
        bool silent = false;
        bool rebooted = false;
        Bytes reply;
        uint16_t id = 0;
        uint8_t version = 0;
        bool answer = false;
    };
    Heard Hear(const uint8_t* b, int n);
    void Answer(const uint8_t* b, int n, int64_t arrivedUs);
    void SendMany(const std::vector<const Bytes*>& ds);

    std::mutex m_sendMx;
    CUdpSocket m_sock;
    uint16_t m_toPort = 52900;
    // A socket of its own on the head's address, used only by the pinging thread, hands the
    // kernel a batch of datagrams per call: the simulated head then outruns the receivers it is
    // measured against.
    CUdpSocket m_batches;
    bool m_batchesOpen = false;

public:
    // Made after the sockets it sends through, so that it stops before they close.
    SimPinger pinger;
};
