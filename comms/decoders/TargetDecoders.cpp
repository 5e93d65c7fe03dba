// Target-data and stall-ping decoders: whole numbers, sentences with checksums, flow bytes and datagrams; the target and JSON payload encoders.
#include "comms/decoders/TargetDecoders.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/FieldRange.h"
#include "comms/decoders/SentenceTable.h"
#include "core/base/OruMsg.h"
#include "data/SnsrInf.h"

#include <cstring>

ORU_IMPLEMENT_DYNCREATE(CDecodeTELDataToTidora, CDecode)
ORU_IMPLEMENT_DYNCREATE(CDecodeStallPingHardWare, CDecode)
ORU_IMPLEMENT_DYNCREATE(CDecodeStallPingSoftWare, CDecode)
ORU_IMPLEMENT_DYNCREATE(CDecodeStallPingString, CDecode)
ORU_IMPLEMENT_DYNCREATE(CEncodeTargetDataFromTidora, CEncode)
ORU_IMPLEMENT_DYNCREATE(CEncodeTargetData1, CEncode)
ORU_IMPLEMENT_DYNCREATE(CEncodeJSONPayloads, CEncode)
ORU_IMPLEMENT_DYNCREATE(CEncodeStatusSentence, CEncode)

namespace {

using Row = TSentence<CSD_TargetFamily>;

// The sentence's checksum: after the fields either as a field of its own (",*69") or straight
// after the last field ("*45"). pos is where the fields end. These sentences must carry one; its
// value was checked against the bytes before any reader ran, so here it only has to stand where
// the form puts it.
bool ReadChecksum(const std::string& msg, size_t pos, uint8_t& received)
{
    if (pos < msg.size() && msg[pos] == ',') {
        ++pos;
        while (pos < msg.size() && (msg[pos] == ' ' || msg[pos] == '\t'))
            ++pos;
    }
    if (pos >= msg.size() || msg[pos] != '*' || pos != msg.rfind('*'))
        return false;
    return CommsText::ChecksumField(msg.substr(pos, 3), received);
}

// 17                                  (a whole number: 17 is XON, 19 XOFF)
int ReadWholeNumber(CSD_TargetFamily& d, const Row& row, double, std::string& msg, const CSentenceFields&, int)
{
    int n = 0;
    if (!CommsText::CScan(msg).Int(n).Ok())
        return SENTENCE_NO_MATCH;
    if (n == CSD_TargetFamily::kXon)
        *d.m_flow = 1;
    if (n == CSD_TargetFamily::kXoff)
        *d.m_flow = 0;
    return row.part;
}

// $PQVXDTS,12.5,-3.0,40.0,1,*53      (three values, an optional flag, the checksum)
int ReadDts(CSD_TargetFamily& d, const Row& row, double, std::string& msg, const CSentenceFields& f, int)
{
    float v1 = 0, v2 = 0, v3 = 0;
    if (f[0] != "$PQVXDTS")
        return SENTENCE_NO_MATCH;
    CommsText::CScan values(msg, f.Start(1));
    if (values.Float(v1).Lit(",").Float(v2).Lit(",").Float(v3).Count() != 3)
        return SENTENCE_NO_MATCH;
    // Target values of any size, but numbers: an "inf" or "nan" would steer whoever reads them anywhere.
    if (!CommsRange::Hold({{EField::Finite, v1}, {EField::Finite, v2}, {EField::Finite, v3}}))
        return SENTENCE_OUT_OF_RANGE;
    size_t end = values.Pos();
    int flag = 0;
    bool hasFlag = false;
    if (end < msg.size() && msg[end] == ',') {
        const CommsText::CScan flagScan = CommsText::CScan(msg, end + 1).Int(flag);
        if (flagScan.Ok()) {
            hasFlag = true;
            end = flagScan.Pos();
        }
    }
    uint8_t received = 0;
    if (!ReadChecksum(msg, end, received))
        return DECODE_REJECTED;
    CSnsStreamSCADA& rec = *d.m_target;
    rec.b1 = v1;
    rec.b2 = v2;
    rec.b3 = v3;
    rec.str3.clear();
    rec.checksum = received;
    rec.flag1 = hasFlag ? uint8_t(flag != 0) : 0;
    // The short form clears the second flag too, so no earlier sentence's state lingers.
    rec.flag2 = hasFlag ? uint8_t(flag != 0) : 0;
    CommsBus::Info(ORUMSG_TARGET_DATA, &rec);
    return row.part;
}

// $PQVXSTP,1,*69   $PQVXSTP,1*45     (1 stalls pinging, anything else releases it)
int ReadStp(CSD_TargetFamily& d, const Row& row, double, std::string& msg, const CSentenceFields& f, int)
{
    int state = 0;
    if (f[0] != "$PQVXSTP")
        return SENTENCE_NO_MATCH;
    CommsText::CScan s(msg, f.Start(1));
    if (!s.Int(state).Ok())
        return SENTENCE_NO_MATCH;
    uint8_t received = 0;
    if (!ReadChecksum(msg, s.Pos(), received))
        return DECODE_REJECTED;
    CSnsStreamStallPing& rec = *d.m_stall;
    rec.stallOn = uint8_t(state == 1);
    rec.stall = uint8_t(state == 1);
    rec.str3.clear();
    rec.checksum = received;
    CommsBus::Info(ORUMSG_STALL_PING, &rec);
    return row.part;
}

using K = CSD_TargetFamily;
const Row kSentences[] = {
    {K::DTS, ReadWholeNumber, 1, 0},   {K::DTS, ReadDts, 1, 0, FORM_NMEA},   {K::SP_HW, ReadWholeNumber, 1, 0},
    {K::SP_SW, ReadWholeNumber, 1, 0}, {K::SP_SW, ReadStp, 1, 0, FORM_NMEA}, {K::SP_STRING, ReadStp, 1, 0, FORM_NMEA},
};

} // namespace

CSD_TargetFamily::CSD_TargetFamily(Kind kind, const char* desc)
    : m_kind(kind), m_target(new CSnsStreamSCADA), m_stall(new CSnsStreamStallPing), m_flow(new uint8_t(0))
{
    m_desc = desc;
}

CSD_TargetFamily::~CSD_TargetFamily() = default;

int CSD_TargetFamily::Decode(double t, std::string& msg, int bank)
{
    return ReadSentences(*this, kSentences, t, msg, bank, DECODE_REJECTED);
}

int CSD_TargetFamily::Frame(double t, unsigned char b, std::string& msg, double& msgTime)
{
    if (m_kind != SP_STRING && (b == kXon || b == kXoff)) {
        *m_flow = b == kXon ? 1 : 0;
        if (m_kind == SP_HW)
            m_window.Store(t, b);
        msg.clear();
        msgTime = t;
        return 1;
    }
    if (m_kind == SP_HW) {
        m_window.Store(t, b);
        return 0;
    }
    return m_window.Push(t, b, msg, msgTime);
}

int CEncodeTargetText::Encode(double, char* buf, std::list<std::string>& texts, int)
{
    if (texts.empty() || !buf)
        return 0;
    const std::string text = std::move(texts.front());
    texts.pop_front();
    const size_t lf = text.find('\n');
    if (lf != std::string::npos) {
        std::memcpy(buf, text.data(), lf + 1);
    } else {
        std::memcpy(buf, text.data(), text.size());
        buf[text.size()] = '\n';
    }
    return 0;
}
