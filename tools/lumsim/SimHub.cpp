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

SimHub::Bytes SimHub::Status(uint16_t id, uint8_t version) const
{
    Bytes p = Header(0xA0, id, version, 68);
    Put32(p.data(), 52, linkWord);
    return p;
}

std::vector<SimHub::Bytes> SimHub::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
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
    std::lock_guard<std::mutex> l(m_mx);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* e = p.data() + 16 + 8 * i;
        e[0] = uint8_t(port);
        e[1] = uint8_t(text[i]);
        ++m_time;
        Put32(e, 2, uint32_t(m_time));
        Put16(e, 6, uint32_t(m_time >> 32));
    }
    return p;
}
