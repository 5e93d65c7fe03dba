// Depth, pressure, sound velocity and altitude decoders: the family's sentence table and its readers.
#include "comms/decoders/DepthDecoders.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/FieldRange.h"
#include "comms/decoders/SentenceTable.h"
#include "data/SnsrInf.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"

#include <cstring>

// Turns the lines of depth, sound speed, altitude, water speed, temperature and pressure
// instruments into sensor records on CommsBus. Each decoder class is a CSD_DepthFamily of some
// kind, and its Decode hands the message to ReadSentences with the one table kSentences, whose
// rows pair a kind with a reader. A reader parses first, then checks ranges where the value needs
// it, and publishes last, so a refused line leaves no half-filled record behind. Two decoders also
// speak to their instrument through m_port: one wakes it when enabled, the other asks for a
// measurement from OnTrigger and reads the answer in ReadPressure.
ORU_IMPLEMENT_DYNCREATE(CSD_Sondepth, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_Digi, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_AML_SVP, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_SOS, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_TSSAltimeter1, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_UlvertechBathy, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_Vosk, CDecode)
ORU_IMPLEMENT_DYNCREATE(CSD_VoskPressure, CDecode)

namespace {

using Row = TSentence<CSD_DepthFamily>;

// The head shared by the records sent here; the caller fills in the measured values. Only the low
// eight bits of bank are kept, so bank 257 would become sensor 1.
template <class R> R Record(double t, int bank)
{
    R rec;
    rec.time = t;
    rec.sensorId = uint8_t(bank);
    return rec;
}

// Takes metres that the reader has already range-checked; nothing is checked here.
void SendDepth(double t, int bank, double depth)
{
    auto rec = Record<CSnsrZ>(t, bank);
    rec.depth = float(depth);
    CommsBus::Sensor(rec);
}

void SendSos(double t, int bank, double sos)
{
    auto rec = Record<CSnsrSOS>(t, bank);
    rec.sos = float(sos);
    CommsBus::Sensor(rec);
}

void SendMarker(double t, int bank, double value)
{
    auto rec = Record<CSnsrMarker>(t, bank);
    rec.distance = float(value);
    CommsBus::Sensor(rec);
}

// $SONDEP,12.5,0.0,M*54               (metres; any other unit character: centimetres)
int ReadSondep(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    double depth = 0, second = 0;
    char unit = 0;
    // With the second value, or with its field empty.
    using CommsText::CScan;
    // The first form converts depth, second value, unit and checksum word; three are enough, so
    // the text after the unit may be missing. With "$SONDEP,12.5,,M*54" it stops at the empty
    // field with a count of 1, and the second form then counts depth and unit.
    if (CScan(msg).Lit("$SONDEP,").Double(depth).Lit(",").Double(second).Lit(",").Char(unit).Lit("*").Word(15).Count() <
            3 &&
        CScan(msg).Lit("$SONDEP,").Double(depth).Lit(",,").Char(unit).Lit("*").Word(15).Count() < 2)
        return SENTENCE_NO_MATCH;
    if (unit != 'M')
        depth /= 100.0;
    // Checked after the unit conversion, so the limits apply to metres: 1250 in centimetres is
    // judged as 12.5.
    if (!CommsRange::Holds(EField::Depth, depth))
        return SENTENCE_OUT_OF_RANGE;
    SendDepth(t, bank, depth);
    return row.part;
}

// 00001 12.3456                       (address, then the depth)
int ReadDigi(CSD_DepthFamily& d, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    // At least two characters must remain once the five of the address are cut off.
    if (msg.size() <= 6)
        return SENTENCE_NO_MATCH;
    // This changes the port's own last message, so the address is gone from it even when no number
    // follows.
    msg.erase(0, 5);
    double v = 0;
    if (CommsText::CScan(msg).Double(v).Count() != 1)
        return SENTENCE_NO_MATCH;
    // The range applies to the scaled depth, not to the raw reading: with scale 2 and offset 1, a
    // reading of 12.3456 is judged and sent as 25.6912.
    const double depth = d.m_scale * v + d.m_offset;
    if (!CommsRange::Holds(EField::Depth, depth))
        return SENTENCE_OUT_OF_RANGE;
    SendDepth(t, bank, depth);
    return row.part;
}

// 10.02 1498.70                       (pressure, speed of sound in m/s)
int ReadAml(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    double first = 0, sos = 0;
    // Written as !(sos > 1.0) so that a NaN, which the scan can read, is refused too. The pressure
    // only has to be present; it is not published.
    if (CommsText::CScan(msg).Double(first).Blanks().Double(sos).Count() != 2 || !(sos > 1.0))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::SoundSpeed, sos))
        return SENTENCE_OUT_OF_RANGE;
    SendSos(t, bank, sos);
    return row.part;
}

//   1498.70                           (speed of sound in m/s, blanks around it)
// The line is the one number: a line that holds more (a probe's pressure and sound speed) is not this
// instrument's, and its first number is no sound speed.
int ReadSos(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    // CR and LF count as blanks here, so a line ending left on the message does not spoil the
    // whole-line test below.
    const char* blanks = " \t\r\n\v\f";
    const size_t first = msg.find_first_not_of(blanks);
    if (first == std::string::npos)
        msg.clear();
    else
        msg = msg.substr(first, msg.find_last_not_of(blanks) - first + 1);
    double sos = 0;
    CommsText::CScan scan(msg);
    // The cursor must reach the end of the trimmed text. "10.02 1498.70" converts 10.02 but stops
    // at 5 of 13 characters, so it is no match; a line of blanks alone is empty by now and
    // converts nothing.
    if (scan.Double(sos).Count() != 1 || scan.Pos() != msg.size())
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::SoundSpeed, sos))
        return SENTENCE_OUT_OF_RANGE;
    SendSos(t, bank, sos);
    return row.part;
}

// The TSS altimeter's six characters, its reading in the last five; the Ulvertech string's ten, the
// reading in hundredths in its last four.
constexpr size_t kAltimeterLength = 6, kAltimeterFirst = 1, kAltimeterLast = 5;
constexpr size_t kBathyLength = 10, kBathyFirst = 6, kBathyDigits = 4;

// 012.34                              (six characters; 0 means no reading)
int ReadTssAltimeter(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    double v = 0;
    // The length must be exact, so even a CR left at the end makes this no match.
    if (msg.size() != kAltimeterLength || !CommsText::FieldAt(msg, kAltimeterFirst, kAltimeterLast, v))
        return SENTENCE_NO_MATCH;
    if (!CommsRange::Holds(EField::Finite, float(v)))
        return SENTENCE_OUT_OF_RANGE;
    // No reading is still a good message: nothing is published, but the result is the same as for
    // a reading. The test is on the float, the form in which the value is sent.
    if (float(v) != 0.0f)
        SendMarker(t, bank, float(v));
    return row.part;
}

// BATHY 1234                          (ten characters; hundredths in 6 to 9, 0000 means no reading)
int ReadUlvertech(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    int v = 0;
    // CScan only views the text, so the temporary from substr must be used up within this one
    // expression.
    if (msg.size() != kBathyLength || !CommsText::CScan(msg.substr(kBathyFirst, kBathyDigits)).Int(v).Ok())
        return SENTENCE_NO_MATCH;
    // Four characters can hold no more than -999 to 9999, that is -9.99 to 99.99 once divided, so
    // no range check is made.
    if (v != 0)
        SendMarker(t, bank, v / 100.0);
    return row.part;
}

// $SDDBT,18.0,f,5.4,M,3.0,F*3D                                  (bundg zeus 9, gpsd)
// The depth is the metres field with its unit letter after it. Feet and fathoms are not used, so a
// sentence cut before its metres or with them empty gives no depth rather than 0 m.
int ReadDbt(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields& f, int bank)
{
    if (!CommsText::StartsWith(msg, "$SDDBT"))
        return SENTENCE_NO_MATCH;
    // Counted with the address as field 0: in the sample 18.0 is field 1, f is 2 and 5.4 is 3.
    constexpr int kMetresField = 3;
    double metres = 0;
    if (!CommsText::CScan(msg, f.Start(kMetresField)).Double(metres).Lit(",M").Ok())
        return DECODE_REJECTED;
    if (!CommsRange::Holds(EField::Depth, metres))
        return SENTENCE_OUT_OF_RANGE;
    // The metres go out as an altitude record, not as the depth record that SendDepth makes.
    auto rec = Record<CSnsrAlt>(t, bank);
    rec.altitude = float(metres);
    CommsBus::Sensor(rec);
    return row.part;
}

// $VWVHW,231.3,T,229.9,M,6.6,N,12.3,K*67     (true and magnetic heading, knots, km/h)
int ReadVhw(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    if (!CommsText::StartsWith(msg, "$VWVHW"))
        return SENTENCE_NO_MATCH;
    // An empty field becomes a blank, so it keeps its place among the tokens.
    std::string copy;
    copy.reserve(msg.size() + 8);
    // The tokenizer below drops empty tokens, which would shift the later fields. "$VWVHW,,T"
    // becomes "$VWVHW, ,T", and the second comma is skipped because it has been written already.
    for (size_t i = 0; i < msg.size(); ++i) {
        if (msg[i] == ',' && i + 1 < msg.size() && msg[i + 1] == ',') {
            copy += ", ,";
            ++i;
        } else {
            copy += msg[i];
        }
    }
    float values[4] = {};
    int tokens = 0;
    size_t pos = 0;
    while (pos <= copy.size()) {
        size_t end = copy.find(',', pos);
        if (end == std::string::npos)
            end = copy.size();
        if (end > pos) {
            const std::string token = copy.substr(pos, end - pos);
            // Token 0 is the address, odd tokens are numbers and even ones their units, so token 5
            // (6.6 knots) lands in values[2]. The limit of 7 keeps the index inside the array. A
            // blank token leaves its value at 0.
            if (tokens % 2 == 1 && tokens <= 7 && token != " ")
                values[tokens / 2] = float(Sys::AtoF(token.c_str()));
            ++tokens;
        }
        pos = end + 1;
    }
    // The address and four pairs of number and unit; the checksum stays attached to the last unit,
    // as in "K*67".
    if (tokens != 9)
        return DECODE_REJECTED;
    if (!CommsRange::Hold({{EField::Heading, values[0]},
                           {EField::Heading, values[1]},
                           {EField::WaterSpeed, values[2]},
                           {EField::WaterSpeed, values[3]}}))
        return SENTENCE_OUT_OF_RANGE;
    auto rec = Record<CSnsrVTG>(t, bank);
    rec.courseTrue = values[0];
    rec.courseMagnetic = values[1];
    rec.speedKnots = values[2];
    rec.speedKmh = values[3];
    CommsBus::Sensor(rec);
    return row.part;
}

// $YXMTW,17.9,C*1D                    (water temperature)
int ReadMtw(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    if (!CommsText::StartsWith(msg, "$YXMTW"))
        return SENTENCE_NO_MATCH;
    double temp = 0;
    // Only the number is required; the unit letter after it is not looked at.
    if (CommsText::CScan(msg).Lit("$YXMTW,").Double(temp).Count() < 1)
        return DECODE_REJECTED;
    if (!CommsRange::Holds(EField::Temperature, temp))
        return SENTENCE_OUT_OF_RANGE;
    auto rec = Record<CSnsrTmp>(t, bank);
    rec.temperature = float(temp);
    CommsBus::Sensor(rec);
    return row.part;
}

// $SDDPT,5.3,0.4,*79                                            (bundg zeus 9, gpsd)
int ReadDpt(CSD_DepthFamily&, const Row& row, double, std::string& msg, const CSentenceFields&, int)
{
    if (!CommsText::StartsWith(msg, "$SDDPT"))
        return SENTENCE_NO_MATCH;
    // Only the depth decides; the offset and range after it are not used.
    double depth = 0;
    if (CommsText::CScan(msg).Lit("$SDDPT,").Double(depth).Count() < 1)
        return DECODE_REJECTED;
    // Nothing is published: the sentence is only recognised as good, and its depth is neither
    // range-checked nor sent.
    return row.part;
}

// MEASURE -P 101.325 -PU kPa -T 12.5 -TU °C OK
int ReadPressure(CSD_DepthFamily&, const Row& row, double t, std::string& msg, const CSentenceFields&, int bank)
{
    // The reply may have other bytes before the word, so the scan starts where the word is found.
    const size_t at = msg.find("MEASURE");
    if (at == std::string::npos)
        return DECODE_IGNORED;
    double pressure = 0, temp = 0;
    std::string pUnit, tUnit;
    CommsText::CScan s(msg, at);
    s.Lit("MEASURE").Blanks().Lit("-P").Blanks().Double(pressure).Blanks().Lit("-PU").Blanks().Word(7, &pUnit);
    s.Blanks().Lit("-T").Blanks().Double(temp).Blanks().Lit("-TU").Blanks().Word(3, &tUnit).Blanks().Word(6);
    // Pressure, its unit, temperature, its unit and the closing word. A reply cut before that last
    // word is rejected, though the word itself is not compared with OK.
    if (s.Count() != 5)
        return DECODE_REJECTED;
    if (!CommsRange::Hold({{EField::Finite, pressure}, {EField::Temperature, temp}}))
        return SENTENCE_OUT_OF_RANGE;
    auto rec = Record<CSnsrPressure>(t, bank);
    rec.pressure = float(pressure);
    rec.pressureUnit = CommsText::ToUtf8(pUnit);
    // The unit literals below are split after \xB0 because C and F are hex digits and would
    // otherwise be read as part of the escape.
    rec.temperature = float(temp);
    // The unit arrives in 8-bit text: the degree sign is byte 0xB0.
    if (tUnit.find("\xB0"
                   "C") != std::string::npos)
        rec.temperatureUnit = "\u00B0C";
    else if (tUnit.find("\xB0"
                        "F") != std::string::npos)
        rec.temperatureUnit = "\u00B0F";
    else if (tUnit.find('K') != std::string::npos)
        rec.temperatureUnit = "\u00B0K";
    // A unit that is none of the three leaves temperatureUnit as Record made it, and the reading
    // still goes out.
    CommsBus::Sensor(rec);
    return row.part;
}

using K = CSD_DepthFamily;
// The kind has to keep the plain-number readers apart, since their texts overlap: ReadDigi would
// cut "10.02" from "10.02 1498.70" and take 1498.70 as a depth. The VOSK rows share a kind because
// their readers tell sentences apart by address.
const Row kSentences[] = {
    {K::SONDEPTH, ReadSondep, 1, 0, FORM_NMEA},
    {K::DIGI, ReadDigi, 1, 0},
    {K::AML_SVP, ReadAml, 1, 0},
    {K::SOS, ReadSos, 1, 0},
    {K::TSS_ALTIMETER1, ReadTssAltimeter, 1, 0},
    {K::ULVERTECH_BATHY, ReadUlvertech, 1, 0},
    {K::VOSK, ReadDbt, 1, 0, FORM_NMEA},
    {K::VOSK, ReadVhw, 1, 0, FORM_NMEA},
    {K::VOSK, ReadMtw, 1, 0, FORM_NMEA},
    {K::VOSK, ReadDpt, 1, 0, FORM_NMEA},
    {K::VOSK_PRESSURE, ReadPressure, 1, 0},
};

} // namespace

CSD_DepthFamily::CSD_DepthFamily(Kind kind, const char* desc, const char* field) : m_kind(kind)
{
    m_desc = desc;
    m_field = field;
}

int CSD_DepthFamily::Decode(double t, std::string& msg, int bank)
{
    // The decoder itself goes along so that a reader can use its settings, as ReadDigi does with
    // m_scale and m_offset.
    return ReadSentences(*this, kSentences, t, msg, bank, DECODE_REJECTED);
}

// Both branches must keep the same fields in the same order. Dropping m_spareInt would shift
// whatever follows it in archives already stored.
void CSD_Digi::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_scale << m_offset << m_spareInt;
    else
        ar >> m_scale >> m_offset >> m_spareInt;
}

void CSD_AML_SVP::Enable(int on)
{
    if (!on || !m_port)
        return;
    // Sent one byte per message with a pause between bytes, so enabling holds the calling thread
    // for three gaps. tx points at a local byte that lasts only for its pass of the loop.
    static const char kWake[] = {'\r', '\r', 'M', '\r'};
    for (size_t i = 0; i < sizeof kWake; ++i) {
        char byte = kWake[i];
        TX_MSG tx;
        tx.data = &byte;
        tx.count = 1;
        m_port->SendData(&tx);
        if (i + 1 < sizeof kWake)
            Sys::SleepMs(kWakeGapMs);
    }
}

CSD_VoskPressure::CSD_VoskPressure() : CSD_DepthFamily(VOSK_PRESSURE, "Vosk Pressure")
{
    // The table for the reflected CRC-16 with polynomial 0xA001, as Modbus uses it: each entry is
    // the effect of one byte value after eight shifts, for example 0xC0C1 for 1.
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        m_crcTable[i] = c;
    }
}

// Starts from 0xFFFF, which is also the result for no bytes. The low byte of the running value,
// XORed with the next byte, picks the table entry.
uint16_t CSD_VoskPressure::Crc16(const uint8_t* data, size_t n) const
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ m_crcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// Ten head bytes, then the CRC over all ten, low byte first. kRequestLength must be exactly these
// 12, since OnTrigger sends that many bytes from an array it does not clear.
void CSD_VoskPressure::BuildRequest(uint8_t (&out)[kRequestLength]) const
{
    static const uint8_t kHead[] = {0xF0, 0x64, 0x07, 'M', 'E', 'A', 'S', 'U', 'R', 'E'};
    std::memcpy(out, kHead, sizeof kHead);
    const uint16_t crc = Crc16(kHead, sizeof kHead);
    out[sizeof kHead] = uint8_t(crc & 0xFF);
    out[sizeof kHead + 1] = uint8_t(crc >> 8);
}

void CSD_VoskPressure::OnTrigger(double t, double)
{
    // The comparison is strict: with the last request at 100 and an interval of 2, a trigger at
    // 102 sends nothing and one at 102.5 does. Without a port the time of the last request stays
    // unchanged.
    if (!m_port || !(m_lastRequest + m_interval < t))
        return;
    uint8_t request[kRequestLength];
    BuildRequest(request);
    TX_MSG tx;
    tx.data = reinterpret_cast<char*>(request);
    tx.count = kRequestLength;
    m_port->SendData(&tx);
    m_lastRequest = t;
}
