// Position and time decoders: the family's sentence table and its readers.
#include "comms/decoders/PosDecoders.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/FieldRange.h"
#include "comms/decoders/SentenceTable.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

ORU_IMPLEMENT_DYNCREATE(CSD_GPGGA, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_GPGGA_ZDA, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_GPZDA, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_NaviPack, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_PPS, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_ANNOTATE, CDecode)

namespace {

using Row = TSentence<CSD_PosFamily>;

enum : unsigned {
    ANY_TALKER = 0x1, // GGA from any talker, not only "GP"
    PAIRED = 0x2,     // the GGA + ZDA pair: rewrites the shown text, a fix of 0 completes no set
    PC_YEAR = 0x4,    // a year before 1900 is taken from the PC clock
};

int CurrentUtcYear()
{
    std::tm utc{};
    Sys::UtcParts(std::time_t(Sys::UnixTime()), utc);
    return utc.tm_year + 1900;
}

// ddmm.mmmm (or dddmm.mmmm) to degrees.
double NmeaDegrees(double field)
{
    const double v = field / 100.0;
    const double whole = std::floor(v);
    return whole + (v - whole) * 100.0 / 60.0;
}

// $GPGGA,130711,5012.790800,N,00806.879600,W,2,,,,,,,*6A                         (saab-r4, gpsd)
// $GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,*56         (u-blox ZED-F9P, gpsd)
int ReadGGA(CSD_PosFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    double utc = 0, lat = 0, lon = 0, hdop = 0, alt = 0, sep = 0;
    char ns = 0, ew = 0;
    int fix = 0, sats = 0;
    // Any talker: the two characters after '$', whatever they are.
    if (!(row.flags & ANY_TALKER) && f[0] != "$GPGGA")
        return SENTENCE_NO_MATCH;
    CommsText::CScan s(msg);
    if (row.flags & ANY_TALKER)
        s.Lit("$").SkipChar().SkipChar().Lit("GGA,");
    else
        s.Lit("$GPGGA,");
    s.Double(utc).Lit(",").Double(lat).Lit(",").Char(ns).Lit(",").Double(lon).Lit(",").Char(ew).Lit(",");
    s.Int(fix).Lit(",").Int(sats).Lit(",").Double(hdop).Lit(",").Double(alt).Lit(",M,").Double(sep);
    if (s.Count() < 5)
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Hold({{EField::Minutes, std::fmod(std::fabs(lat), 100.0)},
                           {EField::Minutes, std::fmod(std::fabs(lon), 100.0)},
                           {EField::Latitude, NmeaDegrees(lat)},
                           {EField::Longitude, NmeaDegrees(lon)},
                           {EField::Dilution, hdop},
                           {EField::Satellites, sats},
                           {EField::Height, alt + sep}}))
        return SENTENCE_OUT_OF_RANGE;
    double latDeg = NmeaDegrees(lat);
    double lonDeg = NmeaDegrees(lon);
    if (ns == 'S')
        latDeg = -latDeg;
    if (ew == 'W')
        lonDeg = -lonDeg;

    CSnsrPos pos;
    pos.time = t;
    pos.sensorId = uint8_t(bank);
    pos.geo = CV3(lonDeg, latDeg, alt + sep);
    pos.hdop = float(hdop);
    pos.satellites = uint16_t(sats);
    pos.status = uint16_t(fix);
    if (row.flags & PAIRED) {
        d.m_lastGGA = msg;
        msg.assign(d.m_lastZDA).append(" ; ").append(d.m_lastGGA);
    }
    CommsBus::Sensor(pos);
    if ((row.flags & PAIRED) && fix == 0)
        return DECODE_IGNORED;
    return row.part;
}

// "%0*d": the sign, then zeros up to the width, then the digits.
char* ZeroPadded(char* p, int v, int width)
{
    char digits[16];
    const char* const last = std::to_chars(digits, digits + sizeof digits, v).ptr;
    const char* first = digits;
    if (v < 0) {
        *p++ = *first++;
        --width;
    }
    for (auto n = last - first; n < width; ++n)
        *p++ = '0';
    return std::copy(first, last, p);
}

// The status line of a whole second, "Comm ZDA,hhmmss.sss,dd,mm,yyyy Timestamp t" with t to the microsecond,
// as "%02d%02d%02d.%03.0lf,%02d,%02d,%d" and "%1.6lf" write them: a GPS says it every second, and printf's
// parsing of that format and its way with the time cost more than all the rest of the sentence's reading.
std::string ZdaStatusText(int hours, int minutes, int seconds, int ms, int day, int month, int year, double t)
{
    static constexpr std::string_view kHead = "Comm ZDA,", kStamp = " Timestamp ";
    char buf[128];
    char* p = std::copy(kHead.begin(), kHead.end(), buf);
    p = ZeroPadded(p, hours, 2);
    p = ZeroPadded(p, minutes, 2);
    p = ZeroPadded(p, seconds, 2);
    *p++ = '.';
    p = ZeroPadded(p, ms, 3);
    *p++ = ',';
    p = ZeroPadded(p, day, 2);
    *p++ = ',';
    p = ZeroPadded(p, month, 2);
    *p++ = ',';
    p = ZeroPadded(p, year, 0);
    p = std::copy(kStamp.begin(), kStamp.end(), p);
    std::string stamp;
    Sys::FormatFixed(stamp, t, 6);
    return std::string(buf, p).append(stamp);
}

// $GPZDA,130711,01,06,2011,01,00*49                                               (saab-r4, gpsd)
// $INZDA,194104,16,09,2006,-05,00*73                                              (humminbird M37, gpsd)
// $GNZDA,003956.00,12,04,2019,00,00*7C                                            (u-blox ZED-F9P, gpsd)
int ReadZDA(CSD_PosFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    int hours = 0, minutes = 0, day = 0, month = 0, year = 0, zoneHours = 0, zoneMinutes = 0;
    double seconds = 0;
    CommsText::CScan s(msg);
    s.Lit("$").SkipChar().SkipChar().Lit("ZDA,").Int(hours, 2).Int(minutes, 2).Double(seconds);
    s.Lit(",").Int(day).Lit(",").Int(month).Lit(",").Int(year).Lit(",").Int(zoneHours).Lit(",").Int(zoneMinutes);
    if (s.Count() < 6)
        return SENTENCE_NO_MATCH;
    // The zone fields, when a line leaves them out, stay 0.
    if (!CommsRange::Hold({{EField::Hour, hours},
                           {EField::Minute, minutes},
                           {EField::Second, seconds},
                           {EField::Day, day},
                           {EField::Month, month},
                           {EField::ZoneHours, zoneHours},
                           {EField::ZoneMinutes, zoneMinutes}}))
        return SENTENCE_OUT_OF_RANGE;
    // Seconds out of the minute make a time the clock refuses, and never a whole second.
    const bool inMinute = seconds >= 0.0 && seconds < 61.0;
    const double whole = inMinute ? std::floor(seconds) : -1.0;
    // Truncated to the millisecond, but ".456" must not become 455 by its binary form.
    const int ms = inMinute ? int(std::floor((seconds - whole) * 1000.0 + 1e-6)) : -1;
    if (year < 100)
        year += 2000;
    if ((row.flags & PC_YEAR) && year < 1900)
        year = CurrentUtcYear();

    CSnsrTime rec;
    rec.time = t;
    rec.sensorId = uint8_t(bank);
    // A date the clock refuses (the 30th of February, a year before its epoch) is no time at all.
    if (!rec.utc.SetTime(year, month, day, hours, minutes, int(whole), double(ms)))
        return SENTENCE_OUT_OF_RANGE;
    // West of Greenwich the zone is negative: "-05" is stored as -5 in the record's signed byte.
    rec.zoneHours = int8_t(zoneHours);
    rec.zoneMinutes = uint8_t(zoneMinutes);

    if (ms == 0) {
        // A whole second: the owner may set the PC clock from it.
        CUtcTime utc;
        utc.year = uint16_t(year);
        utc.month = uint16_t(month);
        utc.day = uint16_t(day);
        utc.hour = uint16_t(hours);
        utc.minute = uint16_t(minutes);
        utc.second = uint16_t(whole);
        if (d.m_port)
            d.m_port->ProcessZDA(rec.utc, utc);
        Oru::Status(CommsStatus::kZdaSentence, 2, "%s",
                    ZdaStatusText(hours, minutes, int(whole), ms, day, month, year, t).c_str());
    }
    d.m_lastZDA = msg;
    msg.assign(d.m_lastZDA).append(" ; ").append(d.m_lastGGA);
    CommsBus::Sensor(rec);
    return row.part;
}

// $G2,12.50,-3.25,1.75,45.0,1.5,-0.5    (unit 2: x, y, z, heading, pitch, roll)
int ReadNaviPack(CSD_PosFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    int unit = 0;
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, roll = 0;
    CommsText::CScan s(msg);
    s.Lit("$G").Int(unit).Lit(",").Double(x).Lit(",").Double(y).Lit(",").Double(z);
    s.Lit(",").Double(heading).Lit(",").Double(pitch).Lit(",").Double(roll);
    if (s.Count() != 7)
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Hold({{EField::LocalMetres, x},
                           {EField::LocalMetres, y},
                           {EField::LocalMetres, z},
                           {EField::Heading, heading},
                           {EField::Attitude, pitch},
                           {EField::Attitude, roll}}))
        return SENTENCE_OUT_OF_RANGE;
    const uint8_t id = uint8_t(unsigned(bank) + unsigned(unit));
    CSnsrMru mru;
    mru.time = t;
    mru.sensorId = id;
    mru.pitch = float(pitch);
    mru.roll = float(roll);
    CommsBus::Sensor(mru);
    CSnsrGyro gyro;
    gyro.time = t;
    gyro.sensorId = id;
    gyro.heading = float(heading);
    CommsBus::Sensor(gyro);
    CSnsrPos pos;
    pos.time = t;
    pos.sensorId = id;
    pos.local = CV3(x, y, z);
    CommsBus::Sensor(pos);
    return row.part;
}

// Any line, the empty one included, marks a pulse.
int ReadPPS(CSD_PosFamily&, const Row& row, double t, std::string&, const CSentenceFields&, int bank)
{
    CSnsrInf rec;
    rec.type = SNSR_PPS;
    rec.time = t;
    rec.sensorId = uint8_t(bank);
    CommsBus::Sensor(rec);
    return row.part;
}

// Survey line 4 start
int ReadAnnotate(CSD_PosFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    CSnsrInf rec;
    rec.type = SNSR_ANNOTATE;
    rec.time = t;
    rec.sensorId = uint8_t(bank);
    rec.text = CommsText::ToUtf8(msg);
    CommsBus::Sensor(rec);
    return row.part;
}

using K = CSD_PosFamily;
const Row kSentences[] = {
    {K::GGA, ReadGGA, 1, 0, FORM_NMEA},
    {K::GGA_ZDA, ReadGGA, 1, ANY_TALKER | PAIRED, FORM_NMEA},
    {K::GGA_ZDA, ReadZDA, 2, PC_YEAR, FORM_NMEA},
    {K::ZDA, ReadZDA, 1, 0, FORM_NMEA},
    // The Navi-Pack line carries no checksum.
    {K::NAVIPACK, ReadNaviPack, 1, 0, FORM_NMEA_UNSUMMED},
    {K::PPS, ReadPPS, 1, 0},
    {K::ANNOTATE, ReadAnnotate, 1, 0},
};

} // namespace

CSD_PosFamily::CSD_PosFamily(Kind kind, const char* desc) : m_kind(kind)
{
    m_desc = desc;
}

int CSD_PosFamily::Decode(double t, std::string& msg, int bank)
{
    // Another sentence of a GPS talker is ignored without touching the lamp, junk before it or not.
    StartAtSentence(*this, kSentences, msg);
    const bool gpsTalker = m_kind != NAVIPACK && CommsText::StartsWith(msg, "$GP");
    return ReadSentences(*this, kSentences, t, msg, bank, gpsTalker ? DECODE_IGNORED : DECODE_REJECTED);
}
