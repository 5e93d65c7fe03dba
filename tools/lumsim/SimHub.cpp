// SimHub: hub status, serial data and serial acknowledgements of the simulator.
#include "tools/lumsim/SimHub.h"

#include <algorithm>

namespace {

void Put16(uint8_t* p, int off, uint32_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, int off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = uint8_t(v >> (8 * i));
}

SimHub::Bytes Header(uint8_t type, uint16_t id, uint8_t version, size_t size)
{
    SimHub::Bytes p(size, 0);
    p[0] = type;
    p[1] = version;
    Put16(p.data(), 2, id);
    return p;
}

} // namespace

SimHub::Bytes SimHub::Status(uint16_t id, uint8_t version, uint32_t address) const
{
    Bytes p = Header(0xA0, id, version, 78);
    Put16(p.data(), 8, firmware);
    Put16(p.data(), 10, id);
    Put32(p.data(), 12, address);
    Put32(p.data(), 16, address);
    Put16(p.data(), 26, supply);
    Put16(p.data(), 32, psuCount);
    Put16(p.data(), 36, tempWord);
    const uint64_t now = Now();
    Put32(p.data(), 38, uint32_t(now));
    Put32(p.data(), 42, uint32_t(now >> 32));
    Put32(p.data(), 48, 0xFFFFFF00u);
    Put32(p.data(), 52, linkWord);
    Put16(p.data(), 62, linkA);
    Put16(p.data(), 72, 0x0200);
    Put16(p.data(), 74, 0x0300 | (id >> 8));
    Put16(p.data(), 76, id);
    return p;
}

uint64_t SimHub::Now() const
{
    std::lock_guard<std::mutex> l(m_mx);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start).count();
    return uint64_t(m_clockBase + us);
}

void SimHub::SetClock(uint64_t us)
{
    std::lock_guard<std::mutex> l(m_mx);
    m_start = Clock::now();
    m_clockBase = int64_t(us);
    m_lastStamp = 0;
}

std::string SimHub::Report()
{
    std::lock_guard<std::mutex> l(m_mx);
    return "configs " + std::to_string(m_configs.size()) + " stayalives " + std::to_string(m_stayAlives) + " retries " +
           std::to_string(m_retries) + " lastretry " + std::to_string(m_lastRetry);
}

std::string SimHub::Configs()
{
    std::lock_guard<std::mutex> l(m_mx);
    std::string out;
    for (const std::string& c : m_configs)
        out += (out.empty() ? "" : " ") + c;
    return out;
}

void SimHub::ClearReport()
{
    std::lock_guard<std::mutex> l(m_mx);
    m_configs.clear();
    m_stayAlives = m_retries = m_lastRetry = 0;
}

std::vector<SimHub::Bytes> SimHub::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
    if (n >= 8 && b[0] == 0x20) {
        std::lock_guard<std::mutex> l(m_mx);
        ++m_stayAlives;
        return out;
    }
    if (n >= 12 && b[0] == 0x30 && (b[8] | (b[9] << 8)) == 8) {
        std::lock_guard<std::mutex> l(m_mx);
        ++m_retries;
        m_lastRetry = uint32_t(b[10] | (b[11] << 8));
        return out;
    }
    if (n >= 14 && b[0] == 0xB0) {
        std::lock_guard<std::mutex> l(m_mx);
        m_configs.push_back(std::to_string(b[8]) + ":" + std::to_string(b[9]) + "," + std::to_string(b[10]) + "," +
                            std::to_string(b[11]) + "," + std::to_string(b[12]) + "," + std::to_string(b[13]));
        return out;
    }
    if (n < 14 || b[0] != 0xB1)
        return out;
    ++serialSends;
    if (!answer)
        return out;
    Bytes ack = Header(0xA2, id, version, 14);
    ack[10] = b[12];
    ack[11] = b[13];
    Put16(ack.data(), 12, ackResult);
    const int late = lateMs;
    if (late <= 0) {
        out.push_back(ack);
    } else {
        std::lock_guard<std::mutex> l(m_mx);
        m_late.emplace_back(Clock::now() + std::chrono::milliseconds(late), ack);
    }
    return out;
}

std::vector<SimHub::Bytes> SimHub::Due()
{
    std::vector<Bytes> out;
    std::lock_guard<std::mutex> l(m_mx);
    const auto now = Clock::now();
    while (!m_late.empty() && m_late.front().first <= now) {
        out.push_back(std::move(m_late.front().second));
        m_late.pop_front();
    }
    return out;
}

SimHub::Bytes SimHub::SerialData(uint16_t id, uint8_t version, int port, const std::string& text)
{
    // A datagram holds what a hub sends in one go; longer texts are cut.
    const size_t count = std::min<size_t>(text.size(), 200);
    Bytes p = Header(0xA1, id, version, 16 + 8 * count);
    Put16(p.data(), 10, uint32_t(count));
    const uint64_t now = Now();
    std::lock_guard<std::mutex> l(m_mx);
    // Stamps never go back, also when the clock was set back meanwhile.
    uint64_t t = std::max(now, m_lastStamp + 1);
    for (size_t i = 0; i < count; ++i, ++t) {
        uint8_t* e = p.data() + 16 + 8 * i;
        e[0] = uint8_t(port);
        e[1] = uint8_t(text[i]);
        Put32(e, 2, uint32_t(t));
        Put16(e, 6, uint32_t(t >> 32));
    }
    m_lastStamp = t;
    return p;
}

SimHub::Bytes SimHub::PpsEdge(uint16_t id, uint8_t version, uint8_t level)
{
    Bytes p = Header(0xA1, id, version, 24);
    Put16(p.data(), 10, 1);
    const uint64_t now = Now();
    uint8_t* e = p.data() + 16;
    e[0] = 0xFF;
    e[1] = level;
    Put32(e, 2, uint32_t(now));
    Put16(e, 6, uint32_t(now >> 32));
    return p;
}
