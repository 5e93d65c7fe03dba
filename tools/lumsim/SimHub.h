// SimHub: the simulator playing a hub: status packets, serial data, and acknowledgements of serial sends, on time or late.
#pragma once

#include "sonarnet/LumaroRecords.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A 48-bit microsecond clock as heads and hubs stamp it: the low 32 bits at off, the high 16 after.
void PutClock48(uint8_t* p, int off, uint64_t us);

class SimHub {
public:
    using Bytes = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    // A hub status (0xA0, CLumHubStatusPacket): firmware, id, address (fixed and in use, first octet
    // in the top byte), supply, temperatures, the running clock, mask, operational word, the first
    // link word and MAC.
    Bytes Status(uint16_t id, uint8_t version, uint32_t address) const;
    // Looks at one datagram the hub received; returns what it answers at once. Serial sends
    // (0xB1) are acknowledged with ackResult, after lateMs when that is set. Port configurations
    // (0xB0), stay-alives (0x20) and resend requests (0x30) are noted for Report and Configs.
    std::vector<Bytes> OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer);
    // The late acknowledgements whose time has come.
    std::vector<Bytes> Due();
    // Serial data (0xA1) of text on port, one entry per byte, stamped from the running clock one
    // microsecond apart.
    Bytes SerialData(uint16_t id, uint8_t version, int port, const std::string& text);
    // One pulse-per-second edge (port 0xFF) of that level code, stamped now.
    Bytes PpsEdge(uint16_t id, uint8_t version, uint8_t level);
    // The hub's microsecond clock: runs from the start, settable.
    uint64_t Now() const;
    void SetClock(uint64_t us);
    // "configs C stayalives S retries R lastretry Q", and the configurations in arrival order as
    // "port:baud,data,parity,stop,mode" separated by blanks; Clear forgets them.
    std::string Report();
    std::string Configs();
    void ClearReport();

    // Status fields.
    std::atomic<uint16_t> firmware{0x0102};
    std::atomic<uint16_t> supply{4800};     // volts x 100
    std::atomic<uint16_t> psuCount{600};    // PSU/FPGA temperature count
    std::atomic<uint16_t> tempWord{0x8064}; // present, 25 degrees
    std::atomic<uint16_t> linkA{0x900};     // up at 100 Mbit/s

    std::atomic<uint32_t> operational{CLumHubStatusPacket::kInOrder};
    std::atomic<uint16_t> ackResult{0};
    std::atomic<int> lateMs{0};
    std::atomic<uint32_t> serialSends{0};

private:
    mutable std::mutex m_mx;
    std::deque<std::pair<Clock::time_point, Bytes>> m_late;
    Clock::time_point m_start = Clock::now();
    int64_t m_clockBase = 1000000;
    uint64_t m_lastStamp = 0;
    std::vector<std::string> m_configs;
    uint32_t m_stayAlives = 0;
    uint32_t m_retries = 0;
    uint32_t m_lastRetry = 0;
};
