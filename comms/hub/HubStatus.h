// CLumHubStatus: the status of one hub seen on the network, as the hub comms window keeps it in its status list.
#pragma once

#include <cstdint>

struct CHubStatusFields;

class CLumHubStatus {
public:
    static constexpr uint32_t kInitialMask = 0xFFFFFF00u; // 255.255.255.0
    static constexpr int kLinks = 3;

    // A new entry: all zero but the hub id, the mask and the tick.
    explicit CLumHubStatus(uint16_t hubId = 0);

    // Copies a status packet's fields and marks the entry seen now.
    void Take(const CHubStatusFields& f);

    // Degrees from the internal temperature word; 0 when bit 15 says none is present.
    static double InternalTemp(uint16_t word);
    static bool InternalTempPresent(uint16_t word) { return (word & 0x8000) != 0; }
    // Degrees from the PSU/FPGA count.
    static double PsuTemp(uint16_t count);
    // Mbit/s of a link word: 0 unless it says the link is up.
    static int LinkSpeed(uint16_t word);
    // Milliseconds of the monotonic clock; wraps at 2^32, so ages are taken as unsigned differences.
    static uint32_t TickNow();
    uint32_t AgeMs(uint32_t now) const { return now - m_lastStatusTick; }

    uint16_t m_firmware = 0;
    uint16_t m_secondWord = 0;
    uint16_t m_hubId = 0;
    double m_internalTemp = 0.0;
    double m_psuTemp = 0.0;
    double m_internalLimit = 0.0;
    double m_psuLimit = 0.0;
    uint16_t m_links[kLinks] = {};
    int m_linkSpeeds[kLinks] = {};
    uint32_t m_packetCount = 0;
    uint32_t m_ip = 0;
    uint32_t m_connected = 0;
    uint32_t m_mask = kInitialMask;
    uint16_t m_mac[3] = {};     // all zero: unknown (a hub with older firmware does not send it)
    uint32_t m_operational = 0; // the status's operational word, read as CLumHubStatusPacket says
    uint32_t m_lastStatusTick = 0;
};
