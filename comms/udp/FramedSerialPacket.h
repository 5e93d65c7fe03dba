// CFramedSerialPacketManager: the 16-byte header of the framed UDP packets, the framing of outgoing texts, and the unframing and checking of the received ping sentences.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CUDPLink;
class CSnsStreamStallPing;

// One framed packet is one datagram: a 16-byte header (multi-byte fields little-endian), the 8-bit
// text and its NUL.
struct SFramedHeader {
    // Where each field starts in a packet.
    enum Field : int {
        kFirst = 0,    // 0 on every packet sent; 2 in a header that was just reset
        kSecond = 1,   // always 1
        kLength = 2,   // u16: bytes after this field, kLengthBase + payload
        kReserved = 4, // u16: 0
        kKind = 6,     // u16: kKindText on every packet sent
        kSeconds = 8,  // u32: whole seconds since the framer's base time
        kMicros = 12,  // u32: the milliseconds of the sending time times 1000
    };
    static constexpr int kSize = 16;
    static constexpr int kLengthBase = 12; // header bytes counted by the length field
    static constexpr uint8_t kFirstSent = 0;
    static constexpr uint8_t kFirstReset = 2;
    static constexpr uint8_t kSecondValue = 1;
    static constexpr uint16_t kKindText = 0x0105;

    uint8_t first = kFirstReset;
    uint8_t second = kSecondValue;
    uint16_t length = kLengthBase;
    uint16_t reserved = 0;
    uint16_t kind = 0;
    uint32_t seconds = 0;
    uint32_t micros = 0;

    void Write(uint8_t* out) const;
    static SFramedHeader Read(const uint8_t* in);
};

// What a received datagram became; for the receive statistics and the tests.
enum class EFramedRx {
    Dropped,     // shorter than its header, or its payload is cut
    Text,        // a text that is no ping sentence: it only becomes the last text
    Ignored,     // a ping sentence that does not match its pattern
    BadChecksum, // a ping sentence whose checksum is wrong: alarmed
    StallPing,   // broadcast as ORUMSG_STALL_PING
    TriggerPing, // broadcast as ORUMSG_TRIGGER_PING
};

class CFramedSerialPacketManager {
public:
    // Texts up to this many characters leave whole, in one datagram.
    static constexpr int kMaxText = 65000;
    // The receiver copies at most this much of a datagram and keeps at most kRxPayloadCap of its text.
    static constexpr int kRxCapacity = 1016;
    static constexpr int kRxPayloadCap = 256;
    static constexpr const char* kStallId = "$PQVXSTP";
    static constexpr const char* kTriggerId = "$PQVXTRP";

    // The base time is the wall clock now; link receives what is built (null: built only).
    explicit CFramedSerialPacketManager(CUDPLink* link = nullptr);
    virtual ~CFramedSerialPacketManager();
    CFramedSerialPacketManager(const CFramedSerialPacketManager&) = delete;
    CFramedSerialPacketManager& operator=(const CFramedSerialPacketManager&) = delete;

    void SetLink(CUDPLink* link) { m_link = link; }
    // Seconds since 1970 that the packets' time stamps count from.
    int64_t BaseSeconds() const { return m_baseSeconds; }

    // ---- sending side: used under the link's send mutex ----
    // A fresh header (first byte 2, length 12), no packet, and the ready flag set: nothing is sent
    // until the sender clears it.
    void ResetTx();
    // What the sender does before each packet: first byte 0, ready flag clear.
    void ArmTx();
    // Builds one packet of text (length counts the NUL) stamped with a wall-clock reading (seconds
    // since 1970, milliseconds) and hands it to the link. False when not armed, the length is not
    // 1 to kMaxText + 1, or nothing could be sent.
    bool SendFramedPacket(const char* text, int length, int64_t seconds, int milliseconds);
    // The packet last built.
    const std::vector<uint8_t>& TxPacket() const { return m_txPacket; }
    // True when a text of that many characters fits one packet.
    static bool FitsPacket(size_t textLength) { return textLength <= size_t(kMaxText); }

    // ---- receiving side: the receive thread's ----
    void ResetRx();
    // Unframes one datagram, keeps its text as the last text (also the link's) and dispatches a
    // ping sentence.
    EFramedRx ReceivePacket(const uint8_t* data, int size);
    // Check and broadcast the last text as a stall or a trigger ping.
    EFramedRx ProcessStallPing();
    EFramedRx ProcessTriggerPing();
    // The 8-bit text of the packet last received.
    const std::string& RxText() const { return m_rxText; }
    const SFramedHeader& RxHeader() const { return m_rxHeader; }
    int RxLength() const { return m_rxLength; }

private:
    // The sending side.
    SFramedHeader m_txHeader;
    std::vector<uint8_t> m_txPacket;
    int m_txLength = 0;
    int m_txReady = 1; // 0: a packet may be built now

    // The receiving side, apart so that a datagram arriving during a batch never touches it.
    SFramedHeader m_rxHeader;
    std::vector<uint8_t> m_rxPacket;
    int m_rxLength = 0;
    std::string m_rxText;

    CUDPLink* m_link = nullptr;
    int64_t m_baseSeconds = 0;
    int m_baseMilliseconds = 0;
    // Reused for every stall ping; valid only during its broadcast.
    std::unique_ptr<CSnsStreamStallPing> m_stall;
};
