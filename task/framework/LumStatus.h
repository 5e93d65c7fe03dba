// CLumStatus: the shared status record of one sonar head, and CLumStatusLock, a handle that holds the status list's lock while it refers to a record.
#pragma once

#include <cstdint>
#include <limits>

// One record per sonar head seen, kept in CTask::s_lumStatus. The sequencer writes it from the
// head's status packets and the status pages, the sonar view and the sonar task read it; all of
// them only while they hold CTask::s_lumStLock.
class CLumStatus {
public:
    static constexpr int kTemps = 15;
    // A temperature with no limit to measure it against, or not read at all, has no percentage.
    static constexpr double kNoPercent = std::numeric_limits<double>::quiet_NaN();
    // Reading as percent of limit; kNoPercent when the limit is zero (a head that reports none).
    static double PercentOf(double reading, double limit)
    {
        return limit == 0.0 ? kNoPercent : reading / limit * 100.0;
    }

    // Link flags.
    static constexpr uint16_t LINK_VDSL = 0x1;        // clear: Ethernet
    static constexpr uint16_t LINK_NEGOTIATING = 0x8; // VDSL still negotiating
    // Status flags and second status flags.
    static constexpr uint32_t STATUS_BOOTLOADER = 0x2; // fallen back to the bootloader
    // Warning bits.
    static constexpr uint16_t WARN_OVER_TEMP = 0x1;
    static constexpr uint16_t WARN_OUT_OF_WATER = 0x6;
    // What the subnet mask starts as: every bit set but the low byte.
    static constexpr uint32_t kInitialMask = 0xFFFFFF00u;

    // A new record of that sonar: everything zero but the mask, and both ticks now.
    explicit CLumStatus(uint16_t sonarId = 0);

    // The packet carries variant and type as one word, the type in the high byte.
    uint16_t TypeWord() const { return uint16_t(SonarType << 8 | Variant); }
    void SetTypeWord(uint16_t w)
    {
        Variant = uint8_t(w & 0xFF);
        SonarType = uint8_t(w >> 8);
    }

    // The millisecond tick the ticks below count in: monotonic, wrapping at 2^32 as the heads'
    // own tick counts do. Compare ticks by their difference (uint32_t(now - tick)), never by order.
    static uint32_t TickNow();

    uint16_t BfVersion = 0; // beamformer firmware: high byte major, low byte minor
    uint16_t DaVersion = 0; // acquisition firmware ("DA"), same layout
    uint8_t Variant = 0;
    uint8_t SonarType = 0;     // model code, named by CTask::GetLumDescription
    uint16_t SonarId = 0;      // key of the record
    double Temps[kTemps] = {}; // percent of their limits; kNoPercent where there is none
    uint16_t LinkFlags = 0;
    double LinkSpeeds[2] = {}; // Mbps; both shown on VDSL, the second alone on Ethernet
    uint16_t LinkQuality = 0;  // percent
    uint32_t StatusPackets = 0;
    // The link's packet counters, in the order the head reports them.
    uint32_t LinkCount2 = 0;
    uint32_t Resent = 0;
    uint32_t Dropped = 0;
    uint32_t UnknownMsgs = 0;
    uint32_t Lost = 0;
    uint32_t LinkCount3 = 0;
    uint32_t IpAddress = 0;   // first octet in the top byte
    uint32_t ConnectedIp = 0; // the computer the sonar talks to
    uint32_t SubnetMask = kInitialMask;
    uint16_t Mac[3] = {}; // shown last word first, each word high byte first
    uint32_t StatusFlags = 0;
    uint32_t StatusFlags2 = 0;
    uint16_t Warnings = 0;
    uint32_t LastStatusTick = 0;
    uint32_t LastTempTick = 0; // temperatures older than 2000 ms are shown as unavailable
    int32_t Online = 0;        // written by the status page: 1 online, 0 offline
};

// Holds CTask::s_lumStLock for as long as it refers to a status record, and gives it back when it
// is destroyed or released, so no return path can leave the list locked. Move-only: exactly one
// handle owns each lock it took. An empty handle holds nothing. A handle stays on the thread that
// made it: the lock can only be given back there.
class CLumStatusLock {
public:
    CLumStatusLock() = default;
    // The record of that sonar (created when create is non-zero), as CTask::GetLumStatus.
    CLumStatusLock(uint16_t sonarId, int create);
    // The first record of the list, as CTask::GetLumFirst; the holder may walk the list's nodes.
    static CLumStatusLock First();

    CLumStatusLock(CLumStatusLock&& o) noexcept : m_rec(o.m_rec) { o.m_rec = nullptr; }
    CLumStatusLock& operator=(CLumStatusLock&& o) noexcept;
    CLumStatusLock(const CLumStatusLock&) = delete;
    CLumStatusLock& operator=(const CLumStatusLock&) = delete;
    ~CLumStatusLock() { Release(); }

    // Gives the lock back early; the handle is empty afterwards.
    void Release();

    explicit operator bool() const { return m_rec != nullptr; }
    CLumStatus* Get() const { return m_rec; }
    CLumStatus* operator->() const { return m_rec; }
    CLumStatus& operator*() const { return *m_rec; }

private:
    explicit CLumStatusLock(CLumStatus* locked) : m_rec(locked) {}

    CLumStatus* m_rec = nullptr;
};
