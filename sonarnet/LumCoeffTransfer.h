// TransferCoefficients: the acknowledged transfer of one coefficient table to the sub-units of a second-generation head; CGainCoefficientsPacket.
#pragma once

#include "platform/sys/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>

// One piece of a table as it goes to the head (1033 bytes).
struct CGainCoefficientsPacket {
    static constexpr int kSize = 1033;
    static constexpr int kHeader = 9;
    static constexpr int kData = kSize - kHeader;
    // The outgoing header, whose flag byte holds the mask of receivers still to answer, then the
    // piece's sequence number.
    static constexpr int kSequence = 8; // u8
    static constexpr uint8_t kLinkVersion = 1;
    // The acknowledgement ('W' or 'X'): the answering receiver's bit and the sequence it took.
    static constexpr int kAckReceiver = 7; // u8
    static constexpr int kAckSequence = 8; // u8
    static constexpr int kAckSize = 9;

    uint8_t bytes[kSize] = {};

    // type, link version 1, device id, receiver mask in byte 6 and 1 in byte 7.
    void Prepare(uint8_t type, uint16_t deviceId, uint8_t mask);
};

class TransferCoefficients {
public:
    // Sends length bytes of the packet with the receiver mask as header flag.
    using SendFn = std::function<void(uint8_t* packet, int length, int flag)>;

    static constexpr int kReceivers = 4;
    static constexpr uint32_t kWaitMs = 3000;
    static constexpr int kMaxMisses = 3;

    // mask: bits 2, 4, 8 and 16 select sub-units 0 to 3.
    // stop, when given, ends the transfer as Abort does (the owner's stop request).
    TransferCoefficients(SendFn send, uint8_t type, uint16_t deviceId, uint8_t mask, uint32_t waitMs = kWaitMs,
                         const std::atomic<bool>* stop = nullptr);
    virtual ~TransferCoefficients() = default;

    // Sends n bytes in pieces of 1024 and waits for every active receiver's acknowledgement of
    // each; true only when every piece was acknowledged by all receivers and nothing was aborted.
    bool Run(const uint8_t* table, int n);
    // An acknowledgement ('W', 'X', '['): receiver bit in byte 7, sequence in byte 8.
    void OnAck(const uint8_t* reply, int len);
    void Abort();
    // Pieces sent, resends included (for diagnostics and tests).
    int SendCount() const { return m_sends; }

private:
    struct Receiver {
        uint8_t bit = 0;
        int index = 0;
        int misses = 0;
        uint8_t sentSeq = 0;
        bool active = false;
        bool acked = false;
        bool ackedSeq = false;
        bool waiting = false;
    };

    uint8_t WaitingMask() const;
    bool Stopped() const { return m_abort || (m_stop && *m_stop); }
    // Waits for the event up to the wait time, looking at the stop request in between.
    bool WaitAcks();

    SendFn m_send;
    CMutex m_mutex;
    CEvent m_allAcked{false, false};
    uint8_t m_mask;
    uint32_t m_waitMs;
    CGainCoefficientsPacket m_packet;
    Receiver m_rx[kReceivers];
    const std::atomic<bool>* m_stop;
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_sends{0};
};
