// Framing of outgoing UDP texts, unframing of received datagrams and the checks of the stall-ping and trigger-ping sentences.
#include "comms/udp/FramedSerialPacket.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/Decode.h"
#include "comms/udp/UDPLink.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "sonarnet/LumBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Turns outgoing texts into one-datagram packets and takes received datagrams apart again. Sending
// needs a fixed order: ArmTx opens the gate that ResetTx closes, then SendFramedPacket stamps the
// header, copies the text behind it and passes the packet to the link. Receiving goes from
// ReceivePacket, which cuts out the text and keeps it, to one of two ping handlers, which reread
// that kept text, compare checksums and broadcast on a match. The two directions share only the
// link pointer.
constexpr int64_t kMicrosPerSecond = 1000000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One ping sentence read field by field: the id, a comma, a whole number, blanks, and a checksum
// token of "*" and one or two hex digits that ends the word. Text after the token (a CR LF) is
// ignored; any other shape is no ping sentence.
//   $PQVXTRP,1*44      $PQVXSTP,5 *41\r\n
struct SPingSentence {
    int value = 0;
    uint8_t received = 0; // the checksum the sentence carries
    uint8_t computed = 0; // the checksum of its text
};

// Fills out only when the whole shape matches, so callers may use it only after true. A wrong
// checksum still returns true: comparing received with computed is left to the callers.
bool ReadPingSentence(const std::string& text, const char* id, SPingSentence& out)
{
    const size_t idLen = std::strlen(id);
    if (text.compare(0, idLen, id) != 0 || text.size() <= idLen || text[idLen] != ',')
        return false;
    size_t pos = idLen + 1;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const size_t numberStart = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    const size_t digitsStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    if (pos == digitsStart)
        return false;
    // A number beyond an int is no sentence of ours (the scan it stands for would be undefined).
    errno = 0;
    // strtol leaves errno alone on success, so it has to be zeroed first. ERANGE catches overflow
    // of long, and the INT limits catch the rest where long is wider than int.
    const long value = std::strtol(text.substr(numberStart, pos - numberStart).c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const size_t star = pos;
    if (star >= text.size() || text[star] != '*')
        return false;
    size_t end = star + 1;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    // The token runs to the next blank or the end of the text, so "*44" followed by CR LF has two
    // digits, while "*441" is refused.
    const size_t digits = end - star - 1;
    if (digits < 1 || digits > 2)
        return false;
    int sum = 0;
    for (size_t i = star + 1; i < end; ++i) {
        const int d = Sys::HexDigit(text[i]);
        if (d < 0)
            return false;
        // "*44" gives 4 * 16 + 4 = 68, which is 0x44; a lone "*7" gives 7.
        sum = sum * 16 + d;
    }
    out.value = int(value);
    out.received = uint8_t(sum);
    out.computed = CommsText::NmeaXor(text.substr(0, star));
    return true;
}

} // namespace

// out must have room for kSize bytes; nothing is checked here.
void SFramedHeader::Write(uint8_t* out) const
{
    LumBytes::Put8(out, kFirst, first);
    LumBytes::Put8(out, kSecond, second);
    LumBytes::Put16(out, kLength, length);
    LumBytes::Put16(out, kReserved, reserved);
    LumBytes::Put16(out, kKind, kind);
    LumBytes::Put32(out, kSeconds, seconds);
    LumBytes::Put32(out, kMicros, micros);
}

// The caller must have made sure of kSize bytes. Fields are taken as they come, and of them only
// length steers the unframing.
SFramedHeader SFramedHeader::Read(const uint8_t* in)
{
    SFramedHeader h;
    h.first = LumBytes::U8(in, kFirst);
    h.second = LumBytes::U8(in, kSecond);
    h.length = LumBytes::U16(in, kLength);
    h.reserved = LumBytes::U16(in, kReserved);
    h.kind = LumBytes::U16(in, kKind);
    h.seconds = LumBytes::U32(in, kSeconds);
    h.micros = LumBytes::U32(in, kMicros);
    return h;
}

CFramedSerialPacketManager::CFramedSerialPacketManager(CUDPLink* link)
    : m_link(link), m_stall(std::make_unique<CSnsStreamStallPing>())
{
    Sys::UnixTime(m_baseSeconds, m_baseMilliseconds);
    m_rxPacket.reserve(kRxCapacity);
    ResetTx();
    ResetRx();
}

// Defined here because the unique_ptr needs the complete CSnsStreamStallPing to delete it, and the
// header only declares that class.
CFramedSerialPacketManager::~CFramedSerialPacketManager() = default;

void CFramedSerialPacketManager::ResetTx()
{
    m_txHeader = SFramedHeader{};
    m_txPacket.clear();
    m_txLength = 0;
    m_txReady = 1;
}

void CFramedSerialPacketManager::ArmTx()
{
    m_txHeader.first = SFramedHeader::kFirstSent;
    m_txReady = 0;
}

// Leaves the ready flag as it is, so one ArmTx holds until the next ResetTx. Without a link the
// packet is still built and readable through TxPacket, but the result is false.
bool CFramedSerialPacketManager::SendFramedPacket(const char* text, int length, int64_t seconds, int milliseconds)
{
    if (m_txReady != 0 || !text || length < 1 || !FitsPacket(size_t(length - 1)))
        return false;
    int64_t secs = seconds - m_baseSeconds;
    int64_t micros = int64_t(milliseconds) * 1000;
    // Whole seconds are carried over: with base 1000, a reading of 1002 s and 1500 ms is stamped 3
    // s and 500000 micros.
    while (micros >= kMicrosPerSecond) {
        micros -= kMicrosPerSecond;
        ++secs;
    }
    m_txHeader.seconds = uint32_t(secs);
    m_txHeader.micros = uint32_t(micros);
    m_txHeader.kind = SFramedHeader::kKindText;
    // A 13-character text has length 14 with its NUL, so the field holds 26 and the packet is 30
    // bytes. The longest text gives 65013, which still fits 16 bits.
    m_txHeader.length = uint16_t(length + SFramedHeader::kLengthBase);
    m_txLength = length + SFramedHeader::kSize;
    m_txPacket.assign(size_t(m_txLength), 0);
    m_txHeader.Write(m_txPacket.data());
    // The text's characters, then its NUL (already in place).
    std::memcpy(m_txPacket.data() + SFramedHeader::kSize, text, size_t(length - 1));
    return m_link && m_link->SendPacket(m_txPacket.data(), m_txLength);
}

void CFramedSerialPacketManager::ResetRx()
{
    m_rxHeader = SFramedHeader{};
    m_rxPacket.clear();
    m_rxLength = 0;
    m_rxText.clear();
}

// A dropped datagram leaves the last text, here and in the link, as it was.
EFramedRx CFramedSerialPacketManager::ReceivePacket(const uint8_t* data, int size)
{
    if (!data || size < 0)
        return EFramedRx::Dropped;
    m_rxLength = std::min(size, kRxCapacity);
    m_rxPacket.assign(data, data + m_rxLength);
    if (m_rxLength < SFramedHeader::kSize)
        return EFramedRx::Dropped;
    m_rxHeader = SFramedHeader::Read(m_rxPacket.data());
    // A length field below 12 counts as an empty payload, and one of 500 is cut to 256, so 272
    // received bytes are then enough.
    const int payload = std::clamp(int(m_rxHeader.length) - SFramedHeader::kLengthBase, 0, kRxPayloadCap);
    if (m_rxLength < SFramedHeader::kSize + payload)
        return EFramedRx::Dropped;
    const char* first = reinterpret_cast<const char*>(m_rxPacket.data() + SFramedHeader::kSize);
    const char* nul = static_cast<const char*>(std::memchr(first, 0, size_t(payload)));
    m_rxText.assign(first, nul ? size_t(nul - first) : size_t(payload));
    if (m_link)
        m_link->SetLastText(m_rxText);
    // Only the prefix is tested here; a text that starts with the id but breaks the pattern ends
    // as Ignored, though it is already the last text.
    if (m_rxText.compare(0, std::strlen(kStallId), kStallId) == 0)
        return ProcessStallPing();
    if (m_rxText.compare(0, std::strlen(kTriggerId), kTriggerId) == 0)
        return ProcessTriggerPing();
    return EFramedRx::Text;
}

EFramedRx CFramedSerialPacketManager::ProcessStallPing()
{
    SPingSentence s;
    if (!ReadPingSentence(m_rxText, kStallId, s))
        return EFramedRx::Ignored;
    CSnsStreamStallPing& rec = *m_stall;
    // Any nonzero number counts as on, so 5 is stored as 1. The record is overwritten before the
    // checksum test, so a bad sentence changes it too but is not broadcast.
    rec.stallOn = uint8_t(s.value != 0);
    rec.stall = uint8_t(s.value != 0);
    rec.checksum = s.received;
    if (s.received != s.computed) {
        Oru::Alarm(CommsAlarm::kStallChecksum, 1, "UDP Stall Ping packet checksum incorrect");
        return EFramedRx::BadChecksum;
    }
    CommsBus::Info(ORUMSG_STALL_PING, &rec);
    return EFramedRx::StallPing;
}

EFramedRx CFramedSerialPacketManager::ProcessTriggerPing()
{
    SPingSentence s;
    if (!ReadPingSentence(m_rxText, kTriggerId, s))
        return EFramedRx::Ignored;
    if (s.received != s.computed) {
        Oru::Alarm(CommsAlarm::kTriggerChecksum, 1, "UDP Trigger Ping packet checksum incorrect");
        return EFramedRx::BadChecksum;
    }
    // The sentence's number goes on as the payload itself, as small integer payloads do.
    CommsBus::Info(ORUMSG_TRIGGER_PING, COruWnd::IntPayload(s.value));
    return EFramedRx::TriggerPing;
}
