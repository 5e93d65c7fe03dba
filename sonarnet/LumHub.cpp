// CLumHub and CHubSerialPort: hub sends, port configuration, serial send with acknowledgement and the hub dispatch.
#include "sonarnet/LumHub.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include <cstring>

using namespace LumBytes;

namespace {

// ConfigPort tests its baud index for 0 to 9 before reading this table, so a rate added here needs
// that test widened too.
constexpr uint32_t kBaudRates[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr int kAckSize = CLumHubSerialAckPacket::kSize;
// Serial data from outside the eight ports: one time-stamped byte.
constexpr uint8_t kLonePort = 255;

// Head types of hubs: a plain hub, and the hub of a VANT, which puts the network in VANT mode.
constexpr int kHubType = 128;
constexpr int kVantHubType = 129;

} // namespace

// ---- CHubSerialPort ----

CHubSerialPort::CHubSerialPort() : m_line(kLineSize, 0) {}

CHubSerialPort::~CHubSerialPort() = default;

// Bytes go in at m_pos, and a line is complete when LF directly follows CR. Both stay in the line:
// after an earlier line end, 'A', CR, LF gives true with Length() 3.
bool CHubSerialPort::Add(uint8_t byte, uint64_t time)
{
    // Reached when a completed line filled the buffer to its last byte and the caller has not
    // called Restart(); without the wrap the next write would run past the end.
    if (m_pos >= uint32_t(kLineSize))
        m_pos = 0;
    m_line[m_pos] = byte;
    bool complete = false;
    // The first byte's time becomes the line's time. Taking position 0 apart also keeps the CR
    // test below from reading before the buffer.
    if (m_pos == 0) {
        m_time = time;
    } else if (m_line[m_pos - 1] == 0x0D && byte == 0x0A) {
        if (m_lineSeen) {
            complete = true;
        } else {
            // The bytes before the first line end after a start or an overflow are the tail of a
            // sentence whose beginning was missed: drop them rather than glue them to the next one.
            m_lineSeen = 1;
            // Returning before the increment lets the next byte land at position 0, as the first
            // of a whole line.
            m_pos = 0;
            return false;
        }
    }
    ++m_pos;
    // With 1024 bytes and no line end, the start is dropped, and clearing m_lineSeen makes the
    // rest up to the next CR LF go too. A line whose LF is byte 1024 is still handed on.
    if (!complete && m_pos >= uint32_t(kLineSize)) {
        m_pos = 0;
        m_lineSeen = 0;
    }
    return complete;
}

// ---- CLumHub ----

CLumHub::CLumHub(ILumNetHost* net, uint16_t devId)
    : CLumDevice(net, devId), m_serialSend(kSerialHeaderSize + kMaxSerialData, 0)
{
    headType = kHubType;
    for (int p = 0; p < kPorts; ++p) {
        std::memset(m_portConfig[p], 0, kPortConfigSize);
        InitHeader(m_portConfig[p], kPortConfig);
    }
    InitHeader(m_serialSend.data(), kSerialSend);
}

CLumHub::~CLumHub()
{
    // Called while the object is still a CLumHub: once the base destructor runs, virtual calls no
    // longer reach this class's overrides.
    EndProgramming();
}

void CLumHub::GetDeviceName(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    const char* name = nullptr;
    switch (headType.load()) {
    case kHubType: name = length > 9 ? "Lumaro Hub" : "Hub"; break;
    case kVantHubType: name = "VANT Hub"; break;
    default: return;
    }
    std::memset(buffer, 0, size_t(length));
    // Copying at most length - 1 characters into the zeroed buffer keeps the name terminated, cut
    // short if need be.
    std::strncpy(buffer, name, size_t(length - 1));
}

void CLumHub::Send(uint8_t* packet, int length, int flag)
{
    if (StampHeader(packet, length, flag))
        network->SendToHub(packet, length, Destination());
}

void CLumHub::Notify(int code, int length, void* packet)
{
    if (network->DeviceNotificationsOn())
        network->CallHubHandler(code, length, packet);
}

void CLumHub::SetHubType(int type)
{
    // VANT mode is entered on a change to 129, not on each repeat. Going back to 128 changes
    // headType alone.
    if (headType == type)
        return;
    headType = type;
    if (type == kVantHubType)
        network->EnterVantMode();
}

void CLumHub::ConfigPort(int port, int baudIndex, int dataBitsCode, int parityCode, int stopBitsCode, int mode)
{
    if (port < 0 || port >= kPorts)
        return;
    // The record is copied out under the lock and sent after it is released, so a slow send does
    // not hold up ByteTime or a resend.
    uint8_t out[kPortConfigSize];
    {
        CMutexLock l(m_portMutex);
        namespace PC = LumRec::HubPortConfig;
        uint8_t* p = m_portConfig[port];
        p[PC::kPort] = uint8_t(port);
        p[PC::kBaudIndex] = uint8_t(baudIndex);
        p[PC::kDataBits] = uint8_t(dataBitsCode);
        p[PC::kParity] = uint8_t(parityCode);
        p[PC::kStopBits] = uint8_t(stopBitsCode);
        p[PC::kMode] = uint8_t(mode);
        // An index outside the table is still stored and sent, but the port keeps its previous
        // byte time.
        if (baudIndex >= 0 && baudIndex <= 9) {
            // Seconds per byte: baud index 5 (9600), data code 4 and stop code 1 give 9 + 1 = 10
            // bits, so 10 / 9600, about 1.04 ms.
            double bits = (dataBitsCode >= 1 && dataBitsCode <= 4) ? 5.0 + dataBitsCode : 1.0;
            bits += stopBitsCode == 1 ? 1.0 : stopBitsCode == 2 ? 1.5 : stopBitsCode == 3 ? 2.0 : 0.0;
            m_byteTime[port] = bits / kBaudRates[baudIndex];
        }
        std::memcpy(out, p, sizeof out);
    }
    Send(out, sizeof out, LumRec::kFlagOrdinary);
}

// With the default timing a silent hub holds the caller for 50 waits of 20 ms, about one second.
int CLumHub::SendSerial(int port, uint16_t length, const char* data)
{
    return SendSerial(port, length, data, SendTiming{});
}

// Blocks until OnAck, reached through Dispatch, sets the event, so it must not run on the thread
// that dispatches. Calls for one hub must not overlap either: they share the send buffer, the
// awaited number and the event.
int CLumHub::SendSerial(int port, uint16_t length, const char* data, const SendTiming& timing)
{
    if (length > kMaxSerialData)
        return kSerialTooLong;
    if (port < 0 || port >= kPorts || (length && !data))
        return 0;
    // Taken once for all attempts, so an acknowledgement of the first transmission can still end
    // the send during a later attempt.
    const uint16_t mySeq = network->TakeHubSerialSeq(port);
    namespace SS = LumRec::HubSerialSend;
    uint8_t* out = m_serialSend.data();
    out[SS::kPort] = uint8_t(port);
    out[SS::kZero] = 0;
    Put16(out, SS::kLength, length);
    Put16(out, SS::kSequence, mySeq);
    if (length)
        std::memcpy(out + kSerialHeaderSize, data, length);

    // Only the acknowledgement of this sequence number counts: one that arrives late for an
    // earlier send must not pass for this one, so the event is cleared before every attempt.
    m_waitSeq = mySeq;
    int result = 0;
    bool answered = false;
    // A hub deleted meanwhile answers no more: the send ends without waiting out its attempts.
    for (int attempt = 0; attempt < timing.attempts && !answered && !deleted; ++attempt) {
        m_ackEvent.Reset();
        Send(out, kSerialHeaderSize + length, LumRec::kFlagOrdinary);
        // Abandon sets the same event, so waking does not prove an answer: deleted is tested
        // before m_ackResult, which may be left from an earlier send.
        if (!m_ackEvent.Wait(timing.ackWaitMs) || deleted)
            continue;
        switch (m_ackResult.load()) {
        case CLumHubSerialAckPacket::kTaken:
            result = 1;
            answered = true;
            break;
        // The packet goes out again at once, and the reply has used up one attempt.
        case CLumHubSerialAckPacket::kSendAgain: break;
        default:
            result = 0;
            answered = true;
            break;
        }
    }
    m_waitSeq = -1;
    m_ackEvent.Reset();
    // Reached when the attempts run out, whether the hub stayed silent or kept asking for the data
    // again; a refusal counts as an answer.
    if (!answered && !deleted)
        network->ReopenHubTx();
    return result;
}

void CLumHub::Abandon()
{
    // Set before the event, so that the woken sender finds the mark and does not take an old
    // result for its own.
    deleted = true;
    m_ackEvent.Set();
}

void CLumHub::ResendConfiguration()
{
    OfflineConfigCheck();
    uint8_t all[kPorts][kPortConfigSize];
    {
        CMutexLock l(m_portMutex);
        std::memcpy(all, m_portConfig, sizeof all);
    }
    for (int round = 0; round < 2; ++round)
        for (int p = 0; p < kPorts; ++p) {
            uint8_t out[kPortConfigSize];
            // Send gets a writable copy, which leaves the snapshot unchanged for the second round.
            std::memcpy(out, all[p], sizeof out);
            Send(out, sizeof out, LumRec::kFlagOrdinary);
        }
}

void CLumHub::Dispatch(const uint8_t* buf, int len)
{
    if (!buf || len < LumRec::kHeaderSize)
        return;
    // Tested for the hub's serial records only; the other types are handled whatever id they
    // carry.
    const bool mine = U16(buf, LumRec::kId) == id;
    const uint8_t type = buf[LumRec::kType];
    switch (LumRecordType(type)) {
    case LumRecordType::FlashAck:
        if (len >= CLumFlashReply::kAckSize)
            OnReplyD(buf, len);
        else
            network->CountMalformed();
        break;
    case LumRecordType::FlashData:
        if (len >= CLumFlashReply::kDataRecordSize)
            OnReplyE(buf, len);
        else
            network->CountMalformed();
        break;
    case LumRecordType::HeadMsgI:
    case LumRecordType::HeadMsgJ:
    case LumRecordType::HeadMsgK: OnReplyNotify(char(type), buf, len); break;
    case LumRecordType::DiagnosticInfo:
        if (len >= CLumDiagnosticInfo::kSize)
            OnReplyM(buf, len);
        else
            network->CountMalformed();
        break;
    case LumRecordType::Ignored: break;
    case LumRecordType::HubStatus: OnStatus(buf, len); break;
    case LumRecordType::HubSerialData:
        if (mine)
            OnSerialData(buf, len);
        break;
    case LumRecordType::HubSerialAck:
        if (mine)
            OnAck(buf, len);
        break;
    case LumRecordType::HubSerialStatus:
        if (mine)
            m_statusGuard.Run([&] { Notify(HUB_SERIAL_STATUS, -1, const_cast<uint8_t*>(buf)); });
        break;
    default: m_guardUnknown.Run([&] { Notify(UNKNOWN_MSG, -1, const_cast<uint8_t*>(buf)); }); break;
    }
}

void CLumHub::OnStatus(const uint8_t* buf, int len)
{
    if (len < CLumHubStatusPacket::kReadSize) {
        network->CountMalformed();
        return;
    }
    linkVersion = buf[LumRec::kLinkVersion];
    if (!txToAlt)
        return;
    if (!infoSeen)
        SendDiagRequest();
    using HS = CLumHubStatusPacket;
    if ((U32(buf, HS::kOperational) & HS::kOperationalBits) == HS::kInOrder) {
        if (linkMutex.Lock(5)) {
            // A status out of order sets the silence to 60, so the next one in order resends the
            // configuration once and then clears it. If the lock is not had in time, the count
            // stays and a later status does this.
            if (linkSilence >= 60)
                ResendConfiguration();
            linkSilence = 0;
            linkMutex.Unlock();
        }
    } else if (linkMutex.Lock(5)) {
        linkSilence = 60;
        linkMutex.Unlock();
    }
}

void CLumHub::OnSerialData(const uint8_t* buf, int len)
{
    m_dataGuard.Run([&] {
        Notify(HUB_SERIAL_DATA, len, const_cast<uint8_t*>(buf));
        const uint16_t mode = surveyEnable;
        if (mode == LumRec::kSurveyWhole) {
            if (surveyPacket)
                surveyPacket(this, buf, len);
        } else if (mode == LumRec::kSurveyBytes) {
            const int count = CLumHubDataPacket::Count(buf, len);
            for (int i = 0; i < count; ++i) {
                const uint8_t* e = CLumHubDataPacket::Entry(buf, i);
                const uint8_t port = e[CLumHubDataPacket::kPort];
                const uint64_t time = CLumHubDataPacket::Time(e);
                // Ports 8 to 254 match neither branch, and their bytes are left out of the survey
                // lines.
                if (port < kPorts) {
                    CHubSerialPort& sp = m_ports[port];
                    if (sp.Add(e[CLumHubDataPacket::kByte], time)) {
                        // The line points into the port's own buffer, which later bytes overwrite
                        // after Restart(), so a receiver that keeps it must copy it.
                        Line(port, sp.Line(), sp.Length(), sp.LineTime());
                        sp.Restart();
                    }
                } else if (port == kLonePort) {
                    Line(port, e + CLumHubDataPacket::kByte, 1, time);
                }
            }
        }
    });
}

void CLumHub::Line(int port, const uint8_t* line, int length, uint64_t time)
{
    if (surveyLine)
        surveyLine(this, port, line, length, time);
}

void CLumHub::OnAck(const uint8_t* buf, int len)
{
    if (len < kAckSize) {
        network->CountMalformed();
        return;
    }
    const int32_t waited = m_waitSeq;
    // The sign test comes first because -1, meaning no send waits, would as uint16_t equal the
    // real sequence number 65535.
    if (waited >= 0 && U16(buf, CLumHubSerialAckPacket::kSequence) == uint16_t(waited)) {
        // Stored before the event is set, as SendSerial reads it as soon as it wakes.
        m_ackResult = U16(buf, CLumHubSerialAckPacket::kResult);
        m_ackEvent.Set();
    }
    // The client is told of acknowledgements that match no waiting send as well.
    m_ackGuard.Run([&] { Notify(HUB_SERIAL_ACK, -1, const_cast<uint8_t*>(buf)); });
}
