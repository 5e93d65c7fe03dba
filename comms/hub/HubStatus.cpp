// CLumHubStatus: temperatures, link speeds and the copy of a hub status packet.
#include "comms/hub/HubStatus.h"

#include "comms/hub/HubPacket.h"
#include "platform/sys/Clock.h"

namespace {
constexpr uint16_t kCountBits = 0x3FF;
constexpr uint16_t kCountSign = 0x200;
constexpr double kQuarterDegree = 0.25;
constexpr double kPsuScale = 503.975 / 1024.0;
constexpr double kKelvin = 273.15;
constexpr uint16_t kLinkUp = 0x800;
constexpr uint16_t kSpeedBits = 0x300;
// Mbit/s by the speed bits 0, 0x100, 0x200, 0x300.
constexpr int kSpeeds[] = {10, 100, 1000, 0};
} // namespace

// The tick starts at construction, so the age of an entry that has taken no status counts from its
// creation.
CLumHubStatus::CLumHubStatus(uint16_t hubId) : m_hubId(hubId), m_lastStatusTick(TickNow()) {}

uint32_t CLumHubStatus::TickNow()
{
    return uint32_t(Sys::Counter() / (Sys::CounterFrequency() / 1000));
}

double CLumHubStatus::InternalTemp(uint16_t word)
{
    if (!InternalTempPresent(word))
        return 0.0;
    // The count is ten-bit two's complement: 0x83FF holds 1023, has the sign bit set, becomes 1023
    // - 1024 = -1 and gives -0.25 degrees, while 0x8064 gives 100 and 25 degrees.
    int count = word & kCountBits;
    if (count & kCountSign)
        count -= kCountBits + 1;
    return count * kQuarterDegree;
}

double CLumHubStatus::PsuTemp(uint16_t count)
{
    // A count of 600 is about 295.30 kelvin, so 22.15 degrees.
    return count * kPsuScale - kKelvin;
}

int CLumHubStatus::LinkSpeed(uint16_t word)
{
    if (!(word & kLinkUp))
        return 0;
    // For example 0x900 is up with speed bits 0x100, which is index 1 and 100 Mbit/s.
    return kSpeeds[(word & kSpeedBits) >> 8];
}

// Leaves m_hubId and m_packetCount alone. Limits go through the same conversions as the readings,
// so the two compare directly.
void CLumHubStatus::Take(const CHubStatusFields& f)
{
    m_firmware = f.firmware;
    m_secondWord = f.secondWord;
    m_internalTemp = InternalTemp(f.internalWord);
    m_psuTemp = PsuTemp(f.psuCount);
    m_internalLimit = InternalTemp(f.internalLimitWord);
    m_psuLimit = PsuTemp(f.psuLimitCount);
    for (int i = 0; i < kLinks; ++i) {
        m_links[i] = f.links[i];
        m_linkSpeeds[i] = LinkSpeed(f.links[i]);
    }
    m_ip = f.ip;
    m_connected = f.connected;
    m_mask = f.mask;
    for (int i = 0; i < 3; ++i)
        m_mac[i] = f.mac[i];
    m_operational = f.operational;
    m_lastStatusTick = TickNow();
}
