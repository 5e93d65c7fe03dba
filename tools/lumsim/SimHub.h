// SimHub: the simulator playing a hub: status packets, serial data, and acknowledgements of serial sends, on time or late.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SimHub {
public:
    using Bytes = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    // A hub status (0xA0, 68 bytes) carrying linkWord at offset 52.
    Bytes Status(uint16_t id, uint8_t version) const;
    // Looks at one datagram the hub received; returns what it answers at once. Serial sends
    // (0xB1) are acknowledged with ackResult, after lateMs when that is set.
    std::vector<Bytes> OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer);
    // The late acknowledgements whose time has come.
    std::vector<Bytes> Due();
    // Serial data (0xA1) of text on port, one entry per byte, stamped with consecutive times.
    Bytes SerialData(uint16_t id, uint8_t version, int port, const std::string& text);

    std::atomic<uint32_t> linkWord{0x105};
    std::atomic<uint16_t> ackResult{0};
    std::atomic<int> lateMs{0};
    std::atomic<uint32_t> serialSends{0};

private:
    std::mutex m_mx;
    std::deque<std::pair<Clock::time_point, Bytes>> m_late;
    uint64_t m_time = 1000000;
};
