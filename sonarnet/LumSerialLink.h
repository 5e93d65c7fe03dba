// SerialportHandler: one bridge between a head serial port, the client and a PC serial port, with its two queues.
#pragma once

#include "platform/sys/SerialPort.h"
#include "platform/sys/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class ILumSonarPart;

// The head queue is filled by the client's thread and the 10 ms service, emptied by the 1 ms
// service and the receive thread's acknowledgements; the PC-port queue is filled by the receive
// thread and emptied by the 10 ms service. Both are guarded by one lock of the link.
class SerialportHandler {
public:
    static constexpr int kEntries = 20;
    static constexpr int kEntrySize = 2048;
    // Bytes per packet to the head: the count byte carries length + 1, so 254 is the most it can say.
    static constexpr int kMaxPacketBytes = 254;
    static constexpr int kPacketHeader = 10;
    // Packet types of the bytes for head ports 0 and 1.
    static constexpr uint8_t kPacketType0 = 0x2A;
    static constexpr uint8_t kPacketType1 = 0xB5;
    // 1 ms ticks an entry waits for its acknowledgement before it is sent again.
    static constexpr uint32_t kResendTicks = 13;
    static constexpr uint32_t kValidBauds[9] = {2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

    SerialportHandler() = default;
    virtual ~SerialportHandler();
    SerialportHandler(const SerialportHandler&) = delete;
    SerialportHandler& operator=(const SerialportHandler&) = delete;

    // Opens (or reopens) the PC port at baud (9600 when not a usual rate), 8N1, non-blocking,
    // no handshake. The two flags are stored whatever happens. Returns whether the port is open.
    bool Open(const std::string& name, int baud, bool forwardToClient, bool headToPort);
    void Close();

    // Queues bytes for the head, split into entries of at most kMaxPacketBytes. All or nothing:
    // when the free entries do not suffice nothing is queued, false is returned and the refusal counted.
    bool QueueToHead(const uint8_t* bytes, int length);
    // Writes bytes 8 onwards of the packet of the entry at txRead (packet must hold
    // kPacketHeader + kMaxPacketBytes bytes), marks it sent, returns its length; 0 with no entry.
    int BuildHeadPacket(uint8_t* packet);
    // One 1 ms service tick: the packet to send now (its length), or 0. An entry not yet sent goes
    // out; one unacknowledged for kResendTicks ticks goes out again and counts in txRetries.
    int ServiceTick(uint8_t* packet);
    // The head acknowledged seq: the oldest entry goes when it carries that number. True when it went.
    bool OnAck(uint8_t seq);
    // A serial record from the head: queues its bytes for the PC port when the link forwards
    // there. Returns the deliver flag (false: a repeat under link version 2).
    bool OnHeadData(const uint8_t* record, int n, int linkVersion, bool condition, bool deliver = true);

    // Drives of the sonar's service threads: the 1 ms send of the oldest entry (packet type
    // given), and the 10 ms exchange with the PC port.
    void Service1ms(ILumSonarPart& dev, uint8_t packetType);
    void Service10ms(ILumSonarPart& dev);

    // Writes to the PC port (infinite time-out): -1 when closed, else the port's result.
    int64_t WriteToPort(const void* data, uint32_t length);

    int QueuedToHead();
    int QueuedToPort();

    // Called when the link gets work for the service threads (a port opened, bytes queued for
    // the head), which wait while they have none; set by the owner before any use.
    std::function<void()> onWork;
    CSerial port;
    std::atomic<bool> forwardToClient{false};
    std::atomic<bool> headToPort{false};
    std::atomic<bool> isOpen{false};
    uint32_t txSequence = 0;
    int32_t lastRxSequence = -1;
    uint32_t txWrite = 0, txRead = 0;
    uint32_t rxWrite = 0, rxRead = 0;
    std::atomic<uint32_t> txRetries{0};
    std::atomic<uint32_t> rxRetries{0};
    // Entries refused because a queue was full (bytes for the head, records for the PC port).
    std::atomic<uint32_t> txRefused{0};
    std::atomic<uint32_t> rxRefused{0};

private:
    // Says a failed read or write of the PC port, once until the port is opened again or reads
    // bytes: a line that hung up fails every read and write from then on.
    void SayPortFailure(ILumSonarPart& dev, uint32_t error);
    // Copies bytes into the head queue's next entries; under m_lock, with room checked.
    void Enqueue(const uint8_t* bytes, int length);
    CMutex m_lock;
    // The PC port is used by one thread at a time: the 10 ms service or WriteToPort.
    CMutex m_portLock;
    // The PC port's name as opened, for what is said about it; under m_portLock.
    std::string m_portName;
    std::atomic<bool> m_failureSaid{false};
    uint32_t m_txCount = 0, m_rxCount = 0;
    uint8_t m_rxData[kEntries][kEntrySize] = {};
    uint32_t m_rxLength[kEntries] = {};
    uint8_t m_txData[kEntries][kEntrySize] = {};
    uint32_t m_txLength[kEntries] = {};
    uint32_t m_txState[kEntries] = {};
    uint32_t m_txSeq[kEntries] = {};
};
