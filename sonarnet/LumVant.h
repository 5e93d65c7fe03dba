// CVANT: a VANT device, known by id and the address it last sent from; CVANTRetry: its numbered-transfer bookkeeping.
#pragma once

#include "sonarnet/LumNetHost.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Which items of the transfer in flight arrived, and how often each missing one may still be asked for.
class CVANTRetry {
public:
    // Item states besides a count of requests left.
    static constexpr int16_t kReceived = -1;
    static constexpr int16_t kGivenUp = 0;
    static constexpr int16_t kRequests = 6;
    // A transfer with no data datagram for this many 5 ms ticks is abandoned.
    static constexpr uint32_t kAbandonTicks = 20;
    // Item numbers travel in 16 bits in resend requests, so no transfer may hold more.
    static constexpr uint32_t kMaxItems = 0xFFFF;

    virtual ~CVANTRetry() = default;

    uint32_t itemCount = 0;
    std::vector<int16_t> items;
    int32_t last = -1;
    bool active = false;
    bool complete = false;
    uint32_t ticks = 0;
};

class CVANT {
public:
    // Datagram kinds (byte 8).
    static constexpr uint8_t kInterrogateReply = 17;
    static constexpr uint8_t kStatusReply = 18;
    static constexpr uint8_t kTransferStart = 21;
    static constexpr uint8_t kTransferItem = 22;
    static constexpr int kRequestSize = 8;
    static constexpr int kPingConfigSize = 184;

    CVANT(ILumNetHost* net, uint16_t devId) : network(net), id(devId) {}
    virtual ~CVANT() = default;
    CVANT(const CVANT&) = delete;
    CVANT& operator=(const CVANT&) = delete;

    // "VANT" for head type 8, else "Unknown", at most length - 1 characters in a cleared buffer.
    virtual void GetDeviceName(char* buffer, int length);

    // A transfer datagram (kinds 21, 22) of len bytes; on the receive thread under the sonar list mutex.
    void TakeTransfer(const uint8_t* buf, int len);
    // The 5 ms service tick, under the same mutex; it has work while a transfer is in flight.
    void Tick5ms();
    bool Needs5ms() const { return retry.active && !retry.complete; }
    // Asks for count items from item again, through a retry command of this device's kind.
    void RequestRetry(uint16_t item, uint16_t count);
    // 16 for a device at .202, 17 at .203, otherwise 0.
    uint16_t RetryKind() const;

    ILumNetHost* network;
    const uint16_t id;
    std::atomic<int> headType{8};
    // Sender of the last datagram with this id (network byte order), 0 before any.
    std::atomic<uint32_t> address{0};
    CVANTRetry retry;
    // Transfer datagrams refused as malformed.
    std::atomic<uint32_t> refused{0};

private:
    void OnStart(const uint8_t* buf, int len);
    void OnItem(const uint8_t* buf, int len);
};
