// CPort: settings, text and binary framing, the hand-over to the decoder, the lamp, the rate and the data-age alarm.
#include "comms/ports/Port.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/SensorSources.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

ORU_IMPLEMENT_DYNAMIC(CPort, CObject)

CPort::CPort() : m_raw(new CSnsrInf)
{
    m_intervals.SetSize(10);
    ResizeBuffer();
}

CPort::~CPort()
{
    delete m_decoder;
    delete m_encoder;
}

int CPort::ClampRxSize(int size)
{
    if (size <= 0)
        return kDefaultRxSize;
    return size > kMaxRxSize ? kMaxRxSize : size;
}

void CPort::ResizeBuffer()
{
    m_rxSize = ClampRxSize(m_rxSize);
    m_buf.assign(size_t(m_rxSize), 0);
    m_buf.shrink_to_fit();
    m_at = m_buf.data();
    m_bufEnd = m_buf.data() + m_buf.size();
    m_overlong = false;
    m_msg.reserve(size_t(m_rxSize));
}

void CPort::Settings(CESetObj& obj)
{
    const int rxSize = m_rxSize;
    const bool profiling = Oru::oruMode == OruMode::kProfiling;
    obj.Item("EchoData", m_echo);
    obj.Item("Baud", m_baud);
    obj.Item("DataBits", m_dataBits);
    obj.Item("Parity", m_parity);
    obj.Item("StopBits", m_stopBits);
    obj.Item("FlowControl", m_flowControl);
    obj.Item("Sync", m_sync);
    obj.Item("SyncChar", m_syncChar);
    obj.Item("Rx", m_rx);
    obj.Item("RxSize", m_rxSize);
    obj.Item("Bank", m_bank);
    obj.Item("AlarmAge", m_alarmAge);
    obj.Item("Decode", m_decode);
    // Older readers expect the baud code a second time here.
    obj.Item("Baud", m_baud);
    obj.Item("Format", m_format);
    obj.Item("ComPort", m_comPort);
    // Profiling never runs an encoder.
    if (profiling)
        m_encode = 0;
    obj.Item("Encode", m_encode);
    if (profiling)
        m_encode = 0;
    if (obj.IsLoading() && ClampRxSize(m_rxSize) != rxSize)
        ResizeBuffer();
    m_rxSize = ClampRxSize(m_rxSize);

    if (m_decoder)
        m_decoder->Settings(obj);
    if (obj.IsLoading())
        SetDecode();
    if (m_encoder)
        m_encoder->Settings(obj);
    if (obj.IsLoading())
        SetEncode();
}

void CPort::SendData(char* text)
{
    if (m_owner)
        m_owner->SendData(unsigned(m_portNum), text);
}

void CPort::SendData(TX_MSG* msg)
{
    if (m_owner)
        m_owner->SendData(unsigned(m_portNum), msg);
}

void CPort::ProcessZDA(CTm80& time, const CUtcTime& utc)
{
    if (m_owner)
        m_owner->ProcessZDA(time, utc);
}

void CPort::SetBaud()
{
    if (m_owner)
        m_owner->SendBaud(unsigned(m_portNum));
}

int CPort::NewByte(double t, unsigned char b)
{
    return TakeByte(t, b);
}

int CPort::LineByte(double t, unsigned char b)
{
    if (b == m_syncChar)
        return LineEnd(t);
    // A CR-terminated line ends in CR LF: the LF belongs to no message. Before any other terminator a
    // line feed is text.
    if (m_syncChar != '\r')
        Keep(t, b);
    return 0;
}

int CPort::FramedByte(double t, unsigned char b)
{
    if (m_echo)
        Oru::Comms(0, "EComm %d: %1.4lf <0x%02x>", m_portNum + 1, t, b);
    if (!m_decoder)
        return 0;
    double msgTime = 0.0;
    m_msg.clear();
    if (!m_decoder->Frame(t - m_charTime, b, m_msg, msgTime))
        return 0;
    Decode(msgTime, m_msg);
    return 1;
}

int CPort::DatagramEnd(CDatagramWindow& window)
{
    // The window writes only the message it finds, so it writes the shown text itself.
    double msgTime = 0.0;
    window.Found(m_lastMsg, msgTime);
    Decode(msgTime, m_lastMsg);
    return 1;
}

int CPort::NewBytes(double t, const uint8_t* bytes, size_t n)
{
    // Binary framing is the decoder's, byte by byte; a CR terminator drops the LF after it wherever it
    // falls. Both are rare: they take the byte path.
    if (!m_sync || m_syncChar == '\r') {
        int messages = 0;
        for (size_t i = 0; i < n; ++i)
            messages += TakeByte(t, bytes[i]);
        return messages;
    }
    int messages = 0;
    while (n != 0) {
        const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, m_syncChar, n));
        const size_t run = end ? size_t(end - bytes) : n;
        Append(t, bytes, run);
        if (!end)
            break;
        messages += LineEnd(t);
        bytes += run + 1;
        n -= run + 1;
    }
    return messages;
}

void CPort::Append(double t, const uint8_t* bytes, size_t n)
{
    if (n == 0 || m_overlong)
        return;
    // The same bound as byte by byte: the buffer holds RxSize - 1 bytes of a line.
    if (n >= size_t(m_bufEnd - m_at)) {
        Wrapped();
        return;
    }
    if (m_at == m_buf.data())
        m_msgStart = t - m_charTime;
    std::memcpy(m_at, bytes, n);
    m_at += n;
}

int CPort::LineEnd(double t)
{
    if (m_overlong) {
        // The whole line is dropped: any part of it could read as a sentence of its own.
        m_overlong = false;
        m_at = m_buf.data();
        return 0;
    }
    if (m_at == m_buf.data())
        m_msgStart = t - m_charTime;
    // The line goes straight to the shown text, which the decoder reads and may rewrite.
    if (m_decoder || m_encoder)
        CommsText::AssignBytes(m_lastMsg, m_buf.data(), size_t(m_at - m_buf.data()));
    m_at = m_buf.data();
    if (m_decoder)
        Decode(m_msgStart, m_lastMsg);
    return 1;
}

void CPort::Wrapped()
{
    // Longer than the buffer: the rest of the line is not kept (byte by byte it cycles through the
    // buffer, unread), and at its end nothing is delivered.
    m_at = m_buf.data();
    if (m_overlong)
        return;
    m_overlong = true;
    if (m_overflows++ == 0)
        Oru::Comms(0, "EComm %d: a message longer than %d bytes arrived; it was dropped", m_portNum + 1, m_rxSize - 1);
}

void CPort::Decode(double t, const std::string& msg)
{
    if (&msg != &m_lastMsg)
        m_lastMsg = msg;

    // The raw record is kept between messages only so its text keeps its storage. It is made only
    // to be heard or echoed.
    const bool heard = CommsBus::SensorHeard();
    if (heard || m_echo) {
        CSnsrInf& raw = *m_raw;
        raw.type = SNSR_RAW;
        raw.time = t;
        raw.sensorId = uint8_t(m_portNum & 0xFF);
        raw.status = 0;
        CommsText::AssignUtf8(raw.text, m_lastMsg);
        if (heard)
            CommsBus::Sensor(raw);
        if (m_echo)
            Oru::Comms(0, "EComm %d: %s", m_portNum + 1, raw.text.c_str());
    }

    if (!m_decoder) {
        m_lamp = PORT_LAMP_IDLE;
        ShowRate("ND");
        return;
    }
    int r;
    {
        m_toldNow = std::numeric_limits<double>::quiet_NaN();
        const CommsBus::SourceScope source(*this);
        r = m_decoder->Decode(t, m_lastMsg, m_bank);
    }
    if (r < 0)
        return;
    if (r == DECODE_REJECTED) {
        m_lamp = PORT_LAMP_REJECTED;
        // The plain decoder of a port with none chosen refuses everything: nothing to say about it.
        if (m_decode != 0)
            Refused(m_lastMsg);
        return;
    }
    if (m_refusalShown) [[unlikely]] {
        // Good data again: the row keeps the count, the reason goes.
        m_refusalShown = false;
        m_status =
            Oru::Format("Refused so far: %llu (%llu with a bad checksum)", static_cast<unsigned long long>(m_refused),
                        static_cast<unsigned long long>(m_badChecksums));
    }
    if (r == DECODE_SET) {
        CompleteSet(t, m_decoder->m_rxMask, m_decoder->m_expMask);
    } else {
        const int bit = r - 1 < 31 ? 1 << (r - 1) : 0;
        if (m_decoder->m_rxMask & bit)
            m_lamp = PORT_LAMP_INCOMPLETE;
        m_decoder->m_rxMask |= bit;
    }
}

void CPort::Gave(const CSnsrInf& rec)
{
    // The table forgets a port after CSensorSources::kForgetAfter of silence, so telling it of a type and bank
    // once in kRetell serves as well as at every record, and spares nearly every record its lock. The first
    // record of a type and bank is told at once: a second port on the bank is said as it starts.
    if (std::isnan(m_toldNow))
        m_toldNow = Sys::CoarseSeconds();
    const double now = m_toldNow;
    Told* slot = &m_told[0];
    for (Told& told : m_told) {
        if (told.type == rec.type && told.bank == rec.sensorId) {
            if (now - told.at < kRetell)
                return;
            slot = &told;
            break;
        }
        if (told.at < slot->at)
            slot = &told;
    }
    *slot = {rec.type, rec.sensorId, now};
    CSensorSources::Program().Heard(rec.type, rec.sensorId, m_ageAlarm, m_name, now);
}

void CPort::SetPlace(CommsAlarm::EPortKind kind, int place)
{
    m_ageAlarm = CommsAlarm::PortAge(kind, place);
    // The table knows the port by its line and name: it is told again under the new ones.
    std::fill(std::begin(m_told), std::end(m_told), Told{});
    switch (kind) {
    case CommsAlarm::EPortKind::kPc: m_name = Oru::Format("PC port %d", place + 1); break;
    case CommsAlarm::EPortKind::kHub: m_name = Oru::Format("hub port %c", 'A' + place); break;
    case CommsAlarm::EPortKind::kHead:
        m_name = Oru::Format("sonar slot %d port %d", place / 2 + 1, place % 2 + 1);
        break;
    }
}

namespace {
// How much of a refused sentence's address the row quotes.
constexpr size_t kAddressQuoted = 12;
// A sentence's type: the address after a two-letter talker ("HDT" of "$GPHDT").
constexpr size_t kTalkerEnd = 3;
} // namespace

void CPort::Refused(const std::string& msg)
{
    ++m_refused;
    const std::string& name = CCommsRegistry::DecodeName(m_decode);
    const bool sentence = !msg.empty() && (msg[0] == '$' || msg[0] == '!');
    const bool outOfRange = std::exchange(m_decoder->m_outOfRange, false);
    const std::string address =
        sentence ? CommsText::ToUtf8(msg.substr(0, std::min(msg.find_first_of(",*\r\n"), kAddressQuoted))) : "";
    std::string reason;
    if (sentence && !CommsText::ChecksumHolds(msg)) {
        ++m_badChecksums;
        if (msg.find('*') == std::string::npos)
            reason = "A sentence without a checksum was dropped: nothing shows whether the line damaged it. Set "
                     "the instrument to send checksums";
        else
            reason = "A sentence failed its checksum and was dropped: it was damaged on the line. Check the "
                     "cable and that the baud rate and line settings match the instrument's";
    } else if (outOfRange) {
        reason = name + " refused " + (sentence ? address : std::string("a line")) +
                 " for a value out of its range: the instrument gave an impossible reading. Check the instrument "
                 "and its output settings";
    } else if (sentence) {
        const std::string type = address.size() > kTalkerEnd ? address.substr(kTalkerEnd) : std::string();
        if (!type.empty() && name.find(type) != std::string::npos)
            reason = name + " does not read " + address + ": it takes " + type +
                     " only from the talker it is named for. Choose a decoder for " + address +
                     ", or set the instrument to send the talker " + name + " reads";
        else
            reason = name + " does not read " + address +
                     " sentences: choose the decoder of the instrument on "
                     "this line";
    } else {
        reason = name + " cannot read the lines on this port: check the decoder, the instrument's output, the "
                        "baud rate and the framing (Mode and Sync)";
    }
    m_status = Oru::Format("%s. Refused so far: %llu (%llu with a bad checksum)", reason.c_str(),
                           static_cast<unsigned long long>(m_refused), static_cast<unsigned long long>(m_badChecksums));
    m_refusalShown = true;
    // Every refused line says it again on the row; the console hears a reason once until another comes.
    if (reason != m_said) {
        m_said = reason;
        Oru::Comms(0, "EComm %d: %s", m_portNum + 1, reason.c_str());
    }
}

void CPort::CompleteSet(double t, int& rxMask, int expMask)
{
    if (m_lastSetTime != 0.0)
        m_intervals.SetValue(t - m_lastSetTime);
    // Sets that come in one read are no time apart, so the mean interval moves only as such a read's first
    // set enters the window and leaves it: the rate is written again only when the sum or the count it is
    // the mean of moved, and then without printf.
    const double sum = m_intervals.GetSum();
    const unsigned count = m_intervals.GetCount();
    if (sum != m_rateSum || count != m_rateCount) {
        m_rateSum = sum;
        m_rateCount = count;
        const double mean = m_intervals.GetAvg();
        if (mean > 0.0)
            Sys::FormatFixed(m_rateText, 1.0 / mean, 1);
        else
            m_rateText = kNoRate;
    }
    m_lastSetTime = t;
    rxMask |= 1;
    m_lamp = rxMask == expMask ? PORT_LAMP_COMPLETE : PORT_LAMP_INCOMPLETE;
    rxMask = 0;
}

void CPort::ShowRate(std::string_view text)
{
    m_rateText = text;
    m_rateSum = std::numeric_limits<double>::quiet_NaN();
}

void CPort::UpdateUIAgeLEDHz(double t)
{
    if (m_encoder)
        CompleteSet(t, m_encoder->m_rxMask, m_encoder->m_expMask);
}

void CPort::Encode(double, const std::string& text)
{
    m_lastMsg = text;
}

void CPort::Enable(int on)
{
    m_lamp = PORT_LAMP_IDLE;
    CMutexLock lock(m_mx);
    if (m_decoder)
        m_decoder->Enable(on);
    if (m_encoder)
        m_encoder->Enable(on);
}

void CPort::SetDecode()
{
    // A port may be set up before any comms window has filled the registry.
    CCommsRegistry::InitDecode();
    const int count = int(CCommsRegistry::s_decodes.GetSize());
    if (m_decode > count)
        m_decode = 0;
    if (m_decoder && m_decoder->m_index == m_decode)
        return;

    CMutexLock lock(m_mx);
    m_lamp = PORT_LAMP_IDLE;
    CDecode* next = nullptr;
    if (m_decode >= 1 && m_decode <= count) {
        const CDecodeType* type = CCommsRegistry::s_decodes[unsigned(m_decode - 1)];
        next = dynamic_cast<CDecode*>(type->cls->CreateObject());
        if (next) {
            next->m_port = this;
            next->m_index = m_decode;
        }
    }
    if (!next)
        next = new CDecode;
    delete m_decoder;
    m_decoder = next;
    m_datagrams = next->m_datagrams;
    // The reason belongs to the decoder that refused; the counts are the port's and stay.
    m_status.clear();
    m_said.clear();
    m_refusalShown = false;
    if (m_owner)
        m_owner->PortUpdated(*this);
}

void CPort::SetEncode()
{
    if (m_encode == 0)
        return;
    CCommsRegistry::InitEncode();
    const int count = int(CCommsRegistry::s_encodes.GetSize());
    if (m_encode > count)
        m_encode = 0;
    if (m_encoder && m_encoder->m_index == m_encode)
        return;
    m_lamp = PORT_LAMP_IDLE;
    CEncode* next = nullptr;
    if (m_encode >= 1 && m_encode <= count) {
        const CEncodeType* type = CCommsRegistry::s_encodes[unsigned(m_encode - 1)];
        next = dynamic_cast<CEncode*>(type->cls->CreateObject());
        if (next)
            next->m_index = m_encode;
    }
    if (!next)
        next = new CEncode;
    delete m_encoder;
    m_encoder = next;
}

int CPort::SetDataAge(double now)
{
    if (m_decode == 0) {
        SayAge(false);
        return 0;
    }
    if (now > m_lastSetTime)
        m_dataAge = now - m_lastSetTime;
    if (m_alarmAge < m_dataAge) {
        SayAge(true);
        if (m_lamp != PORT_LAMP_IDLE) {
            m_lamp = PORT_LAMP_IDLE;
            return 1;
        }
        return 0;
    }
    SayAge(false);
    return 1;
}

void CPort::SayAge(bool stale)
{
    // Checked at every trigger: only the start and the end of a spell are news, or the console and
    // its log would hear the same line at the trigger rate. A new alarm code ends the spell said under the old.
    if ((!stale || m_ageSaid != m_ageAlarm) && m_ageSpell.End())
        Oru::Alarm(m_ageSaid, AlarmState::kClear, "%s", "");
    // Code 0 raises nothing.
    if (!stale || m_ageAlarm == 0 || !m_ageSpell.Start())
        return;
    m_ageSaid = m_ageAlarm;
    if (NothingReceived(m_lastSetTime))
        Oru::Alarm(m_ageSaid, AlarmState::kSoundOnce, "The data age of %1.1lfs has been exceeded: no %s data received",
                   m_alarmAge, CCommsRegistry::DecodeName(m_decode).c_str());
    else
        Oru::Alarm(m_ageSaid, AlarmState::kSoundOnce, "The data age of %1.1lfs has been exceeded. Age = %1.1lfs",
                   m_alarmAge, m_dataAge);
}

void CPort::CfgBufSize(int, int size)
{
    m_rxSize = ClampRxSize(size);
    ResizeBuffer();
}
