// SimHub: hub status, serial data and serial acknowledgements of the simulator.
#include "tools/lumsim/SimHub.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"

#include <algorithm>

using LumBytes::Put16;
using LumBytes::Put32;
using LumBytes::Put64;
using LumBytes::U16;

namespace {
// The port a hub reports pulse-per-second edges on.
constexpr uint8_t kPpsPort = 0xFF;
// The mask every simulated hub reports, and the fixed words of its MAC address.
constexpr uint32_t kSubnetMask = 0xFFFFFF00u;
constexpr uint16_t kMacFirst = 0x0200;
constexpr uint16_t kMacSecond = 0x0300;

} // namespace

static_assert(CLumHubDataPacket::kTimeHigh == CLumHubDataPacket::kTimeLow + 4,
              "a serial entry's stamp is one 48-bit clock");

// Writes six bytes from off, so the caller's buffer must have room for them. Bits above the 48th
// are dropped: 0x100000002 goes out as the low word 2 and the high word 1.
void PutClock48(uint8_t* p, int off, uint64_t us)
{
    Put32(p, off, uint32_t(us));
    Put16(p, off + 4, uint16_t(us >> 32));
}

// Takes no lock itself: the fields are atomics read one by one, and Now locks for the clock. The
// address is written as given, so the caller must already have it with the first octet in the top
// byte.
SimHub::Bytes SimHub::Status(uint16_t id, uint8_t version, uint32_t address) const
{
    using HS = CLumHubStatusPacket;
    Bytes p = LumPingBuild::Start(LumRecordType::HubStatus, id, HS::kSize, version);
    uint8_t* d = p.data();
    Put16(d, HS::kFirmware, firmware);
    Put16(d, HS::kHubId, id);
    Put32(d, HS::kFixedIp, address);
    Put32(d, HS::kIpAddress, address);
    Put16(d, HS::kSupply, supply);
    Put16(d, HS::kPsuTemp, psuCount);
    Put16(d, HS::kInternalTemp, tempWord);
    Put64(d, HS::kTime, Now());
    Put32(d, HS::kSubnetMask, kSubnetMask);
    Put32(d, HS::kOperational, operational);
    Put16(d, HS::kLinks, linkA);
    // A MAC address made from the hub id, so that two simulated hubs differ.
    Put16(d, HS::kMac, kMacFirst);
    // The low byte of kMacSecond is zero to leave room for the id's high byte: id 0x1234 gives the
    // words 0x0200, 0x0312, 0x1234.
    Put16(d, HS::kMac + 2, uint16_t(kMacSecond | (id >> 8)));
    Put16(d, HS::kMac + 4, id);
    return p;
}

// Takes m_mx, which is not recursive, so a method that already holds the lock must not call this.
uint64_t SimHub::Now() const
{
    std::lock_guard<std::mutex> l(m_mx);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start).count();
    return uint64_t(m_clockBase + us);
}

void SimHub::SetClock(uint64_t us)
{
    std::lock_guard<std::mutex> l(m_mx);
    // Start and base change under one lock, so Now never pairs an old one with a new one. After
    // SetClock(5000000), a reading 250 ms later gives 5250000.
    m_start = Clock::now();
    m_clockBase = int64_t(us);
    // With the last stamp forgotten, the next serial data starts from the new clock even if that
    // is earlier.
    m_lastStamp = 0;
}

// A lastretry of 0 can mean index 0 or no resend request yet; the retries count tells which.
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

// Late acknowledgements still queued, serialSends and the clock are left as they are.
void SimHub::ClearReport()
{
    std::lock_guard<std::mutex> l(m_mx);
    m_configs.clear();
    m_stayAlives = m_retries = m_lastRetry = 0;
}

// Each test checks the length before it reads a field, so a short datagram is never read past its
// end. What is noted or counted here is so even when answer is false; that flag only holds back
// the acknowledgement.
std::vector<SimHub::Bytes> SimHub::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
    if (n >= LumRec::kOutHeaderSize && b[CLumNetMsg::kType] == LumRec::kStayAlive) {
        std::lock_guard<std::mutex> l(m_mx);
        ++m_stayAlives;
        return out;
    }
    if (n >= LumRec::Retry::kIndex + 2 && b[CLumNetMsg::kType] == LumRec::kRetry &&
        U16(b, LumRec::Retry::kKind) == LumRec::Retry::kHubSerial) {
        std::lock_guard<std::mutex> l(m_mx);
        ++m_retries;
        m_lastRetry = U16(b, LumRec::Retry::kIndex);
        return out;
    }
    if (n >= LumRec::HubPortConfig::kSize && b[CLumNetMsg::kType] == CLumHub::kPortConfig) {
        namespace PC = LumRec::HubPortConfig;
        std::lock_guard<std::mutex> l(m_mx);
        m_configs.push_back(std::to_string(b[PC::kPort]) + ":" + std::to_string(b[PC::kBaudIndex]) + "," +
                            std::to_string(b[PC::kDataBits]) + "," + std::to_string(b[PC::kParity]) + "," +
                            std::to_string(b[PC::kStopBits]) + "," + std::to_string(b[PC::kMode]));
        return out;
    }
    if (n < LumRec::HubSerialSend::kData || b[CLumNetMsg::kType] != CLumHub::kSerialSend)
        return out;
    ++serialSends;
    if (!answer)
        return out;
    Bytes ack = LumPingBuild::Start(LumRecordType::HubSerialAck, id, CLumHubSerialAckPacket::kSize, version);
    Put16(ack.data(), CLumHubSerialAckPacket::kSequence, U16(b, LumRec::HubSerialSend::kSequence));
    Put16(ack.data(), CLumHubSerialAckPacket::kResult, ackResult);
    // Read once, so that the test and the due time use the same value if another thread changes
    // the setting meanwhile.
    const int late = lateMs;
    if (late <= 0) {
        out.push_back(ack);
    } else {
        std::lock_guard<std::mutex> l(m_mx);
        m_late.emplace_back(Clock::now() + std::chrono::milliseconds(late), ack);
    }
    return out;
}

// Nothing here waits or wakes by itself: late acknowledgements leave only when the caller polls.
std::vector<SimHub::Bytes> SimHub::Due()
{
    std::vector<Bytes> out;
    std::lock_guard<std::mutex> l(m_mx);
    const auto now = Clock::now();
    // Only the front is tested, which keeps arrival order. If lateMs drops from 500 to 100 between
    // two sends, the second acknowledgement still waits behind the first.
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
    using D = CLumHubDataPacket;
    Bytes p = LumPingBuild::Start(LumRecordType::HubSerialData, id, D::kEntries + D::kEntrySize * count, version);
    Put16(p.data(), D::kCount, uint16_t(count));
    // Read before the lock is taken, since Now locks the same mutex and would otherwise deadlock.
    const uint64_t now = Now();
    std::lock_guard<std::mutex> l(m_mx);
    // Stamps never go back, also when the clock was set back meanwhile.
    uint64_t t = std::max(now, m_lastStamp + 1);
    for (size_t i = 0; i < count; ++i, ++t) {
        uint8_t* e = p.data() + D::kEntries + D::kEntrySize * i;
        e[D::kPort] = uint8_t(port);
        e[D::kByte] = uint8_t(text[i]);
        PutClock48(e, CLumHubDataPacket::kTimeLow, t);
    }
    // One past the last stamp used: three bytes from 1000 are stamped 1000 to 1002 and leave 1003
    // here, so the next text starts at 1004 or later.
    m_lastStamp = t;
    return p;
}

SimHub::Bytes SimHub::PpsEdge(uint16_t id, uint8_t version, uint8_t level)
{
    using D = CLumHubDataPacket;
    Bytes p = LumPingBuild::Start(LumRecordType::HubSerialData, id, D::kEntries + D::kEntrySize, version);
    Put16(p.data(), D::kCount, 1);
    // The plain clock, without m_lastStamp: an edge built right after a long text can carry a
    // lower stamp than that text's last bytes.
    const uint64_t now = Now();
    uint8_t* e = p.data() + D::kEntries;
    e[D::kPort] = kPpsPort;
    e[D::kByte] = level;
    PutClock48(e, CLumHubDataPacket::kTimeLow, now);
    return p;
}
