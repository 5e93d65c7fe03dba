// Heading and motion decoders: the family's sentence table and its readers.
#include "comms/decoders/HdgDecoders.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/FieldRange.h"
#include "comms/decoders/SentenceTable.h"
#include "core/math/ML.h"
#include "data/SnsrInf.h"
#include "platform/sys/Locale.h"

#include <cmath>

ORU_IMPLEMENT_DYNCREATE(CSD_HEHDT, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSS1, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSS1NOH, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSS1_HEHDT, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSS1NOH_HEHDT, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSS2, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansAll, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansGHPR, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansHead, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansHPR, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansPR, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_OctansLinear, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_CDL1, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_MiniTilt, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_S3000, CDecode)

namespace {

using Row = TSentence<CSD_HdgFamily>;

enum : unsigned {
    SEND = 0x1,     // broadcast the record
    KEEP = 0x2,     // remember the values for the sentences that lack them
    NO_HEAVE = 0x4, // the motion record carries heave 0
};

// A fixed-width field of a positional string: its first and last character.
struct SSpan {
    size_t first, last;
};
bool ReadSpan(const std::string& msg, SSpan f, double& v)
{
    return CommsText::FieldAt(msg, f.first, f.last, v);
}

// The TSS1 string: a colon, the accelerations in six hex digits and a blank, then heave in cm, roll
// and pitch in 0.01 degrees, each a sign and four digits at fixed places; the status letter and a
// blank stand between them (positions 13 and 19) and are not read.
constexpr size_t kTssLength = 25;
constexpr size_t kTss1Colon = 0, kTss1AccelFirst = 1, kTss1AccelLast = 6, kTss1Blank = 7;
constexpr SSpan kTss1Heave{8, 12}, kTss1Roll{14, 18}, kTss1Pitch{20, 24};
// The Octans form of it: ":hhhhh shhhhHsrrrr sppppF" with heading, and the heave and heading status letters.
constexpr SSpan kTss2Heading{1, 5}, kTss2Heave{7, 11}, kTss2Roll{13, 17}, kTss2Pitch{19, 23};
constexpr size_t kTss2HeaveStatus = 12, kTss2HeadingStatus = 24;
// The Mini Tilt line "Psppp.pppRsrrr.rrr".
constexpr size_t kTiltLength = 16, kTiltPitchLetter = 0, kTiltRollLetter = 8;
constexpr SSpan kTiltPitch{1, 7}, kTiltRoll{9, 15};

void SendHeading(double t, int bank, double heading, int status = -1, const char* statusText = nullptr)
{
    CSnsrGyro gyro;
    gyro.time = t;
    gyro.sensorId = uint8_t(bank);
    gyro.heading = float(heading);
    if (status >= 0) {
        gyro.status = uint16_t(status);
        gyro.text = statusText;
    }
    CommsBus::Sensor(gyro);
}

// Whether an attitude (pitch and roll in degrees, heave in metres) is one a vessel can have. Asked for every
// motion record: inline, it is six compares in the reader.
inline bool MotionHolds(double pitch, double roll, double heave)
{
    return CommsRange::Hold({{EField::Attitude, pitch}, {EField::Attitude, roll}, {EField::Heave, heave}});
}

CSnsrMru Motion(double t, int bank, double pitch, double roll, double heave)
{
    CSnsrMru mru;
    mru.time = t;
    mru.sensorId = uint8_t(bank);
    mru.pitch = float(pitch);
    mru.roll = float(roll);
    mru.heave = float(heave);
    return mru;
}

// Whether the fixed characters of a TSS1 string stand where the format puts them: only then are its
// fields the motion (a line of another kind can have numbers at the same places). The variants
// without heave leave that field unchecked. With or without the carriage return.
bool Tss1Shape(const std::string& msg, bool heave)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto signedDigits = [&](SSpan f) {
        const char sign = msg[f.first];
        if (sign != ' ' && sign != '+' && sign != '-')
            return false;
        for (size_t i = f.first + 1; i <= f.last; ++i)
            if (!isDigit(msg[i]))
                return false;
        return true;
    };
    if (msg.size() != kTssLength && !(msg.size() == kTssLength + 1 && msg[kTssLength] == '\r'))
        return false;
    if (msg[kTss1Colon] != ':' || msg[kTss1Blank] != ' ')
        return false;
    for (size_t i = kTss1AccelFirst; i <= kTss1AccelLast; ++i)
        if (Sys::HexDigit(msg[i]) < 0)
            return false;
    return (!heave || signedDigits(kTss1Heave)) && signedDigits(kTss1Roll) && signedDigits(kTss1Pitch);
}

// A signed field of a TSS1 string whose shape holds: a sign (a blank for plus) and four digits. The
// whole number they make is the value the full reader gives them, -0 for "-0000" included.
double Tss1Field(const std::string& msg, SSpan f)
{
    int whole = 0;
    for (size_t i = f.first + 1; i <= f.last; ++i)
        whole = whole * 10 + (msg[i] - '0');
    const double magnitude = whole;
    return msg[f.first] == '-' ? -magnitude : magnitude;
}

// "$ADDR,a,b,c*hh": three values and the checksum after them.
bool ThreeValues(const std::string& msg, const CSentenceFields& f, const char* address, double& a, double& b, double& c)
{
    if (f[0] != address)
        return false;
    CommsText::CScan s(msg, f.Start(1));
    return s.Double(a).Lit(",").Double(b).Lit(",").Double(c).Lit("*").Word(15).Count() == 4;
}

// $HEHDT,4.0,T*2B                                              (saab-r4, gpsd)
// Without a checksum, a sentence cut after the heading still counts.
int ReadHdt(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double heading = 0;
    if (f[0] != "$HEHDT" || CommsText::CScan(msg, f.Start(1)).Double(heading).Count() != 1)
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::Heading, heading))
        return SENTENCE_OUT_OF_RANGE;
    SendHeading(t, bank, heading);
    return row.part;
}

// $HEHDT,4.0,T*2B                                              (saab-r4, gpsd)
// The Octans form: the text after '*' must be there.
int ReadHdtChecked(CSD_HdgFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double heading = 0;
    if (f[0] != "$HEHDT" || CommsText::CScan(msg, f.Start(1)).Double(heading).Lit(",T*").Word(15).Count() != 2)
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::Heading, heading))
        return SENTENCE_OUT_OF_RANGE;
    if (row.flags & KEEP)
        d.m_lastHeading = heading;
    if (row.flags & SEND)
        SendHeading(t, bank, heading);
    return row.part;
}

// :00FFCE -0012 +0150F-0250          (heave -0.12 m, roll 1.50, pitch -2.50 degrees)
int ReadTss1(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    if (!Tss1Shape(msg, !(row.flags & NO_HEAVE)))
        return SENTENCE_NO_MATCH;
    // The shape holds: each field is its sign and digits.
    const double heave = (row.flags & NO_HEAVE) ? 0.0 : Tss1Field(msg, kTss1Heave);
    const double roll = Tss1Field(msg, kTss1Roll), pitch = Tss1Field(msg, kTss1Pitch);
    if (!MotionHolds(pitch / 100.0, roll / 100.0, heave / 100.0))
        return SENTENCE_OUT_OF_RANGE;
    CSnsrMru mru = Motion(t, bank, pitch / 100.0, roll / 100.0, (row.flags & NO_HEAVE) ? 0.0 : heave / 100.0);
    CommsBus::Sensor(mru);
    return row.part;
}

// :09000 -0012H+0150 -0250F           (heading 90.00, heave -0.12 m nominal, roll 1.50, pitch -2.50, heading nominal)
int ReadTss2(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    if (msg.size() != kTssLength && msg.size() != kTssLength + 1)
        return SENTENCE_NO_MATCH;
    double heading = 0, heave = 0, roll = 0, pitch = 0;
    if (!ReadSpan(msg, kTss2Heading, heading) || !ReadSpan(msg, kTss2Heave, heave) || !ReadSpan(msg, kTss2Roll, roll) ||
        !ReadSpan(msg, kTss2Pitch, pitch))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::Heading, heading / 100.0) ||
        !MotionHolds(pitch / 100.0, roll / 100.0, heave / 100.0))
        return SENTENCE_OUT_OF_RANGE;
    CSnsrMru mru = Motion(t, bank, pitch / 100.0, roll / 100.0, heave / 100.0);
    if (msg[kTss2HeaveStatus] == 'H') {
        mru.status = 1;
        mru.text = "Heave Nominal";
    } else if (msg[kTss2HeaveStatus] == 'h') {
        mru.status = 0;
        mru.text = "Heave Aligning";
    }
    CommsBus::Sensor(mru);
    switch (msg[kTss2HeadingStatus]) {
    case 'A': SendHeading(t, bank, heading / 100.0, 2, "General Alarm"); break;
    case 'F': SendHeading(t, bank, heading / 100.0, 1, "Heading Nominal"); break;
    case 'f': SendHeading(t, bank, heading / 100.0, 0, "Heading Aligning"); break;
    default: SendHeading(t, bank, heading / 100.0); break;
    }
    return row.part;
}

// $PHINF,00000000*75                  (status word: read, not used)
int ReadPhinf(CSD_HdgFamily&, const Row& row, double, std::string& msg, const CSentenceFields& f, int)
{
    unsigned status = 0;
    if (f[0] != "$PHINF" || CommsText::CScan(msg, f.Start(1)).Hex(status).Lit("*").Word(15).Count() != 2)
        return SENTENCE_NO_MATCH;
    return row.part;
}

// $PHTRH,1.50,P,2.00,B,0.10,O*12      (the letters P, B and O mark the negative side)
int ReadPhtrh(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double pitch = 0, roll = 0, heave = 0;
    char ps = 0, rs = 0, hs = 0;
    if (f[0] != "$PHTRH")
        return SENTENCE_NO_MATCH;
    CommsText::CScan s(msg, f.Start(1));
    s.Double(pitch).Lit(",").Char(ps).Lit(",").Double(roll).Lit(",").Char(rs).Lit(",").Double(heave).Lit(",");
    if (s.Char(hs).Lit("*").Word(15).Count() != 7)
        return SENTENCE_NO_MATCH;
    if (ps == 'P')
        pitch = -pitch;
    if (rs == 'B')
        roll = -roll;
    if (hs == 'O')
        heave = -heave;
    if (!MotionHolds(pitch, roll, heave))
        return SENTENCE_OUT_OF_RANGE;
    CSnsrMru mru = Motion(t, bank, pitch, roll, heave);
    CommsBus::Sensor(mru);
    return row.part;
}

// $PHTRO,1.50,P,2.00,B*45
int ReadPhtro(CSD_HdgFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double pitch = 0, roll = 0;
    char ps = 0, rs = 0;
    if (f[0] != "$PHTRO")
        return SENTENCE_NO_MATCH;
    CommsText::CScan s(msg, f.Start(1));
    s.Double(pitch).Lit(",").Char(ps).Lit(",").Double(roll).Lit(",").Char(rs);
    if (s.Lit("*").Word(15).Count() != 5)
        return SENTENCE_NO_MATCH;
    if (ps == 'P')
        pitch = -pitch;
    if (rs == 'B')
        roll = -roll;
    if (!MotionHolds(pitch, roll, 0.0))
        return SENTENCE_OUT_OF_RANGE;
    if (row.flags & KEEP) {
        d.m_lastPitch = pitch;
        d.m_lastRoll = roll;
    }
    if (row.flags & SEND) {
        CSnsrMru mru = Motion(t, bank, pitch, roll, 0.0);
        CommsBus::Sensor(mru);
    }
    return row.part;
}

// $PHLIN,0.120,-0.050,0.300*79        (surge, sway, heave in metres)
int ReadPhlin(CSD_HdgFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double surge = 0, sway = 0, heave = 0;
    if (!ThreeValues(msg, f, "$PHLIN", surge, sway, heave))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Hold({{EField::Heave, surge}, {EField::Heave, sway}, {EField::Heave, heave}}))
        return SENTENCE_OUT_OF_RANGE;
    CSnsrMru mru = Motion(t, bank, d.m_lastPitch, d.m_lastRoll, heave);
    mru.spare1 = float(sway);
    mru.spare2 = float(surge);
    CommsBus::Sensor(mru);
    return row.part;
}

// $PHSPD,1.000,0.000,0.000*5C         (surge, sway, heave speeds in m/s)
int ReadPhspd(CSD_HdgFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double s = 0, w = 0, v = 0;
    if (!ThreeValues(msg, f, "$PHSPD", s, w, v))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Hold({{EField::LinearSpeed, s}, {EField::LinearSpeed, w}, {EField::LinearSpeed, v}}))
        return SENTENCE_OUT_OF_RANGE;
    const double h = d.m_lastHeading * ML::d2r;
    const double north = s * std::cos(h) + w * std::sin(h);
    const double east = s * std::sin(h) - w * std::cos(h);
    CSnsrPos pos;
    pos.time = t;
    pos.sensorId = uint8_t(bank);
    pos.geo = CV3(s, w, v);
    pos.local = CV3(east, north, v);
    CommsBus::Sensor(pos);
    return row.part;
}

// H123.4P-1.5R2.0T                    (heading, pitch, roll in degrees between the letters)
int ReadCdl1(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    const size_t h = msg.find('H');
    if (h == std::string::npos)
        return SENTENCE_NO_MATCH;
    const size_t p = msg.find('P', h);
    if (p == std::string::npos)
        return SENTENCE_NO_MATCH;
    const size_t r = msg.find('R', p);
    if (r == std::string::npos)
        return SENTENCE_NO_MATCH;
    const size_t e = msg.find('T', r);
    if (e == std::string::npos)
        return SENTENCE_NO_MATCH;
    double heading = 0, pitch = 0, roll = 0;
    if (p == h + 1 || r == p + 1 || e == r + 1 || !CommsText::FieldAt(msg, h + 1, p - 1, heading) ||
        !CommsText::FieldAt(msg, p + 1, r - 1, pitch) || !CommsText::FieldAt(msg, r + 1, e - 1, roll))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::Heading, heading) || !MotionHolds(pitch, roll, 0.0))
        return SENTENCE_OUT_OF_RANGE;
    SendHeading(t, bank, heading);
    CSnsrMru mru = Motion(t, bank, pitch, roll, 0.0);
    CommsBus::Sensor(mru);
    return row.part;
}

// P-01.500R+02.000                    (pitch and roll in degrees, 16 characters)
int ReadMiniTilt(CSD_HdgFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    const size_t first = msg.find_first_not_of("\r\n");
    if (first == std::string::npos)
        msg.clear();
    else
        msg = msg.substr(first, msg.find_last_not_of("\r\n") - first + 1);
    double pitch = 0, roll = 0;
    if (msg.size() != kTiltLength || msg[kTiltPitchLetter] != 'P' || msg[kTiltRollLetter] != 'R' ||
        !ReadSpan(msg, kTiltPitch, pitch) || !ReadSpan(msg, kTiltRoll, roll))
        return SENTENCE_NO_MATCH;
    if (!MotionHolds(pitch, roll, 0.0))
        return SENTENCE_OUT_OF_RANGE;
    CSnsrMru mru = Motion(t, bank, pitch, roll, 0.0);
    CommsBus::Sensor(mru);
    return row.part;
}

// 300,-12,10,9000                     (framed from 90 90 2C 01 F4 FF 0A 00 28 23: hundredths)
// The text of the datagram framed last reads as the numbers found with it, so that text is taken as
// them without reading it again; any other text is read.
int ReadS3000(CSD_HdgFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    int roll = 0, pitch = 0, heave = 0;
    unsigned heading = 0;
    const CDatagramWindow& window = static_cast<CSD_S3000&>(d).m_window;
    // Before any datagram the text is empty, and so is no reading.
    if (!msg.empty() && msg == window.LastText()) {
        const CDatagramWindow::SValues& v = window.Last();
        roll = v.roll;
        pitch = v.pitch;
        heave = v.heave;
        heading = v.heading;
    } else {
        CommsText::CScan s(msg);
        s.Int(roll).Lit(",").Int(pitch).Lit(",").Int(heave).Lit(",").Unsigned(heading);
        if (s.Count() != 4)
            return SENTENCE_NO_MATCH;
    }
    if (!CommsRange::Holds(EField::Heading, heading / 100.0) ||
        !MotionHolds(pitch / 100.0, roll / 100.0, heave / 100.0))
        return SENTENCE_OUT_OF_RANGE;
    SendHeading(t, bank, heading / 100.0);
    CSnsrMru mru = Motion(t, bank, pitch / 100.0, roll / 100.0, heave / 100.0);
    CommsBus::Sensor(mru);
    return row.part;
}

using K = CSD_HdgFamily;
// The gyros read through ReadHdt send their heading sentence without a checksum.
const Row kSentences[] = {
    {K::HEHDT, ReadHdt, 1, 0, FORM_NMEA_UNSUMMED},
    {K::TSS1, ReadTss1, 1, 0},
    {K::TSS1NOH, ReadTss1, 1, NO_HEAVE},
    {K::TSS1_HEHDT, ReadTss1, 1, 0},
    {K::TSS1_HEHDT, ReadHdt, 2, 0, FORM_NMEA_UNSUMMED},
    {K::TSS1NOH_HEHDT, ReadTss1, 1, NO_HEAVE},
    {K::TSS1NOH_HEHDT, ReadHdt, 2, 0, FORM_NMEA_UNSUMMED},
    {K::TSS2, ReadTss2, 1, 0},
    {K::OCTANS_ALL, ReadHdtChecked, 1, KEEP | SEND, FORM_NMEA},
    {K::OCTANS_ALL, ReadPhinf, 2, 0, FORM_NMEA},
    {K::OCTANS_ALL, ReadPhtrh, 3, SEND, FORM_NMEA},
    {K::OCTANS_ALL, ReadPhtro, 4, KEEP, FORM_NMEA},
    {K::OCTANS_ALL, ReadPhlin, 5, SEND, FORM_NMEA},
    {K::OCTANS_ALL, ReadPhspd, 6, SEND, FORM_NMEA},
    {K::OCTANS_GHPR, ReadPhinf, 2, 0, FORM_NMEA},
    {K::OCTANS_GHPR, ReadHdtChecked, 1, SEND, FORM_NMEA},
    {K::OCTANS_GHPR, ReadPhtrh, 3, SEND, FORM_NMEA},
    {K::OCTANS_HEAD, ReadPhinf, 2, 0, FORM_NMEA},
    {K::OCTANS_HEAD, ReadHdtChecked, 1, SEND, FORM_NMEA},
    {K::OCTANS_HPR, ReadPhtrh, 1, SEND, FORM_NMEA},
    {K::OCTANS_PR, ReadPhtro, 1, SEND, FORM_NMEA},
    {K::OCTANS_LINEAR, ReadHdtChecked, 1, KEEP, FORM_NMEA},
    {K::OCTANS_LINEAR, ReadPhlin, 2, SEND, FORM_NMEA},
    {K::OCTANS_LINEAR, ReadPhspd, 3, SEND, FORM_NMEA},
    {K::CDL1, ReadCdl1, 1, 0},
    {K::MINI_TILT, ReadMiniTilt, 1, 0},
    {K::S3000, ReadS3000, 1, 0},
};

} // namespace

CSD_HdgFamily::CSD_HdgFamily(Kind kind, const char* desc, int expMask) : m_kind(kind)
{
    m_desc = desc;
    m_expMask = expMask;
}

int CSD_HdgFamily::Decode(double t, std::string& msg, int bank)
{
    return ReadSentences(*this, kSentences, t, msg, bank, DECODE_REJECTED);
}

int CSD_S3000::Frame(double t, unsigned char b, std::string& msg, double& msgTime)
{
    return m_window.Push(t, b, msg, msgTime);
}
