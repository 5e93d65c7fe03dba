// SerialportHandler: queues to and from the head, packets, acknowledgements, repeats and the PC-port service.
#include "sonarnet/LumSerialLink.h"

#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonarPart.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <algorithm>
#include <cstring>

// Carries bytes both ways between a PC serial port and the head through two ring queues. Bytes for
// the head are cut into numbered packets; Service1ms sends the oldest and repeats it until OnAck
// removes it, so one packet at a time is in flight. Bytes from the head are unpacked by OnHeadData
// and written to the port by Service10ms, which also reads the port. m_lock guards the queues and
// m_portLock the port; no method here holds both at once, and callbacks run with neither held.
SerialportHandler::~SerialportHandler()
{
    Close();
}

void SerialportHandler::Close()
{
    CMutexLock l(m_portLock);
    if (port.IsOpen())
        port.Close();
    isOpen = false;
}

bool SerialportHandler::Open(const std::string& name, int baud, bool toClient, bool toPort)
{
    {
        CMutexLock l(m_portLock);
        if (port.IsOpen()) {
            port.Close();
            isOpen = false;
        }
        m_portName = name;
        m_failureSaid = false;
        if (port.Open(name, 0, 0, false) == CSerial::kSuccess) {
            const uint32_t* end = kValidBauds + std::size(kValidBauds);
            // A rate missing from the table does not fail the open; the port then runs at 9600.
            const uint32_t rate = std::find(kValidBauds, end, uint32_t(baud)) != end ? uint32_t(baud) : 9600u;
            // Non-blocking reads matter here: Service10ms reads under the port lock until nothing
            // is left, and a waiting read would stall it and every other user of the port.
            if (port.Configure(rate, 8, CSerial::kNoParity, CSerial::kOneStopBit) == CSerial::kSuccess &&
                port.SetReadMode(CSerial::kReadNonBlocking) == CSerial::kSuccess &&
                port.SetHandshake(CSerial::kHandshakeOff) == CSerial::kSuccess)
                isOpen = true;
        }
    }
    forwardToClient = toClient;
    headToPort = toPort;
    if (isOpen && onWork)
        onWork();
    return isOpen;
}

bool SerialportHandler::QueueToHead(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0)
        return false;
    // Rounded up: one byte more than a full packet takes two entries.
    const uint32_t needed = uint32_t((length + kMaxPacketBytes - 1) / kMaxPacketBytes);
    {
        CMutexLock l(m_lock);
        // All or nothing: the whole message must fit before any of it is queued, so the head never
        // gets a message with its tail missing. A refusal counts once, however many packets it
        // needed.
        if (m_txCount + needed > uint32_t(kEntries)) {
            ++txRefused;
            return false;
        }
        Enqueue(bytes, length);
    }
    if (onWork)
        onWork();
    return true;
}

// The caller holds m_lock and has already checked for room; nothing here stops a write over
// entries still waiting.
void SerialportHandler::Enqueue(const uint8_t* bytes, int length)
{
    for (int off = 0; off < length; off += kMaxPacketBytes) {
        const int n = std::min(kMaxPacketBytes, length - off);
        std::memcpy(m_txData[txWrite], bytes + off, size_t(n));
        m_txLength[txWrite] = uint32_t(n);
        m_txState[txWrite] = 0;
        m_txSeq[txWrite] = txSequence;
        // Numbers run up to 254 and then restart at 0, so 255 is not given out. Each piece of a
        // long message gets its own number and needs its own acknowledgement.
        txSequence = txSequence >= 254 ? 0 : txSequence + 1;
        txWrite = (txWrite + 1) % kEntries;
        ++m_txCount;
    }
}

// Copies the oldest entry without removing it, since it may have to be sent again. Returns the
// packet length, or 0 for an empty queue.
int SerialportHandler::BuildHeadPacket(uint8_t* packet)
{
    CMutexLock l(m_lock);
    if (m_txCount == 0)
        return 0;
    const uint32_t n = m_txLength[txRead];
    constexpr int kCount = 8; // the byte count and one
    packet[kCount] = uint8_t(n + 1);
    packet[CLumSerialData::kSequence] = uint8_t(m_txSeq[txRead]);
    std::memcpy(packet + kPacketHeader, m_txData[txRead], n);
    // State 1 means just sent, and setting it on repeats too restarts the wait for an
    // acknowledgement.
    m_txState[txRead] = 1;
    return int(n) + kPacketHeader;
}

int SerialportHandler::ServiceTick(uint8_t* packet)
{
    {
        CMutexLock l(m_lock);
        if (m_txCount == 0)
            return 0;
        uint32_t& state = m_txState[txRead];
        if (state != 0) {
            // State 0 goes out at once. After a send it stands at 1 and grows by one a tick, so
            // the repeat comes kResendTicks ticks after the last send. There is no limit on
            // repeats: an unacknowledged packet holds back all those behind it.
            if (++state <= kResendTicks)
                return 0;
            ++txRetries;
        }
    }
    // BuildHeadPacket takes the lock itself and checks for an empty queue again, because an
    // acknowledgement may arrive in between.
    return BuildHeadPacket(packet);
}

bool SerialportHandler::OnAck(uint8_t seq)
{
    CMutexLock l(m_lock);
    // Only the oldest entry can be acknowledged. With 7 and 8 queued, the first ack of 7 removes
    // it; a second ack of 7 then meets 8 and changes nothing.
    if (m_txCount == 0 || uint8_t(m_txSeq[txRead]) != seq)
        return false;
    txRead = (txRead + 1) % kEntries;
    --m_txCount;
    return true;
}

bool SerialportHandler::OnHeadData(const uint8_t* rec, int n, int linkVersion, bool condition, bool deliver)
{
    CMutexLock l(m_lock);
    uint8_t* entry = m_rxData[rxWrite];
    int k = 0;
    using R = CLumSerialData;
    // The bytes of n - start data bytes from start: every step-th from the one at offset.
    auto take = [&](int start, int step, int offset) {
        // Division drops an incomplete last group: 10 bytes at step 3 give 3 data bytes. The cap
        // keeps the copy inside one queue entry.
        k = std::min((n - start) / step, kEntrySize);
        for (int i = 0; i < k; ++i)
            entry[i] = rec[start + offset + step * i];
    };
    if (linkVersion == 1 && n >= R::kDataV1) {
        if (condition)
            take(R::kDataV1, R::kStampedEntry, R::kStampedByte);
        else
            take(R::kDataV1, 1, 0);
    } else if (linkVersion == 2 && n >= R::kData) {
        // The same number as the record before means the head repeated itself, so the data is not
        // unpacked and the result is false. Only the immediately preceding number is remembered:
        // after 5, 6, another 5 counts as new.
        if (int32_t(rec[R::kSequence]) == lastRxSequence) {
            deliver = false;
            ++rxRetries;
        } else {
            lastRxSequence = rec[R::kSequence];
            if (rec[R::kFlags] & R::kStamped)
                take(R::kData, R::kStampedEntry, R::kStampedByte);
            else
                take(R::kData, R::kPlainEntryV2, 0);
        }
    }
    if (deliver && headToPort) {
        // A full queue keeps its unwritten entries: the newest record is the one lost, and counted.
        if (m_rxCount >= uint32_t(kEntries)) {
            ++rxRefused;
        } else {
            m_rxLength[rxWrite] = uint32_t(k);
            rxWrite = (rxWrite + 1) % kEntries;
            ++m_rxCount;
        }
    }
    return deliver;
}

void SerialportHandler::Service1ms(ILumSonarPart& dev, uint8_t packetType)
{
    uint8_t packet[kPacketHeader + kMaxPacketBytes];
    // Clears the header before ServiceTick fills in the count, sequence and data; clearing later
    // would wipe part of them.
    std::memset(packet, 0, LumRec::kOutHeaderSize);
    const int len = ServiceTick(packet);
    if (len <= 0)
        return;
    packet[LumRec::kType] = packetType;
    packet[LumRec::kOutOne] = 1;
    dev.PartSend(packet, len, LumRec::kFlagOrdinary);
}

void SerialportHandler::Service10ms(ILumSonarPart& dev)
{
    if (!isOpen)
        return;
    constexpr uint32_t kChunk = 250;
    uint8_t buf[kChunk];
    for (;;) {
        uint32_t got = 0, result = CSerial::kSuccess;
        {
            // Not held across the handler: a client may answer code 14 by writing to this port.
            CMutexLock pl(m_portLock);
            if (port.IsOpen())
                result = port.Read(buf, kChunk, &got);
            if (result != CSerial::kSuccess)
                got = 0;
        }
        if (result != CSerial::kSuccess)
            SayPortFailure(dev, result);
        if (got == 0)
            break;
        // Received bytes show that the line works again, so the next failure is reported anew. A
        // successful read of nothing does not do this.
        m_failureSaid = false;
        if (forwardToClient)
            dev.PartNotify(LOCAL_SERIAL_DATA, int(got), buf);
        else
            QueueToHead(buf, int(got));
        Sys::SleepMs(2);
        // A short read means the port is drained. With 600 bytes waiting, the reads give 250, 250
        // and 100, and the third ends the loop.
        if (got < kChunk)
            break;
    }
    // Entries for the PC port, oldest first; the queue lock is not held while the port writes.
    for (;;) {
        uint8_t out[kEntrySize];
        uint32_t n = 0;
        {
            CMutexLock l(m_lock);
            if (m_rxCount == 0)
                break;
            n = m_rxLength[rxRead];
            std::memcpy(out, m_rxData[rxRead], n);
            // The entry leaves the queue before it is written, so a failed write is not tried
            // again and the loop moves on to the next one.
            rxRead = (rxRead + 1) % kEntries;
            --m_rxCount;
        }
        uint32_t result = CSerial::kSuccess;
        {
            CMutexLock pl(m_portLock);
            // An entry may be empty, for instance from a record too short to carry data; it is
            // then dropped without a write.
            if (n && port.IsOpen())
                result = port.Write(out, n);
        }
        if (result != CSerial::kSuccess)
            SayPortFailure(dev, result);
    }
}

void SerialportHandler::SayPortFailure(ILumSonarPart& dev, uint32_t error)
{
    // The exchange tests and sets in one step, so of several threads failing together just one
    // reports. Opening the port or receiving bytes allows the next report.
    if (m_failureSaid.exchange(true))
        return;
    std::string name;
    {
        CMutexLock pl(m_portLock);
        name = m_portName;
    }
    if (error == CSerial::kErrHungUp)
        LumMessage::ShowFormatted("LumaroComms",
                                  "Sonar %u: the line of its serial link on %s hung up (the device went away); "
                                  "nothing is read from it or written to it until the port is opened again.",
                                  unsigned(dev.PartId()), name.c_str());
    else
        LumMessage::ShowFormatted("LumaroComms",
                                  "Sonar %u: reading or writing the line of its serial link on %s failed (error %u); "
                                  "its bytes are lost.",
                                  unsigned(dev.PartId()), name.c_str(), unsigned(error));
}

// Returns -1 when the port is not open, otherwise the result code of the write, not a byte count.
// The wider type keeps -1 distinct from every 32-bit code.
int64_t SerialportHandler::WriteToPort(const void* data, uint32_t length)
{
    CMutexLock pl(m_portLock);
    if (!isOpen || !port.IsOpen())
        return -1;
    return port.Write(data, length);
}

// Includes the packet already sent but not yet acknowledged.
int SerialportHandler::QueuedToHead()
{
    CMutexLock l(m_lock);
    return int(m_txCount);
}

int SerialportHandler::QueuedToPort()
{
    CMutexLock l(m_lock);
    return int(m_rxCount);
}
