// Outside fixtures: go-nmea's test sentences with its values, and real device logs, intact and damaged, against gpsd's reading and our own.
#include "comms/ports/tests/CommsTap.h"

#include "core/time/Tm80.h"

#include <gtest/gtest.h>

#include "platform/sys/Archive.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using CommsTest::PortWith;
using CommsTest::Tap;

namespace {

std::string DataPath(const std::string& name)
{
    return std::string(COMMS_TEST_DATA) + "/" + name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    return out;
}

double IsoToSystem(const std::string& iso)
{
    int y, mo, d, h, mi;
    double s;
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6)
        return -1;
    CTm80 t;
    t.SetTime(y, mo, d, h, mi, int(s), (s - std::floor(s)) * 1000.0);
    return double(t);
}

// Checks the record the tap holds against "key=value ..." expectations.
void CheckValues(const Tap& tap, const std::string& values)
{
    if (values == "none") {
        EXPECT_TRUE(tap.records.empty());
        return;
    }
    for (const std::string& kv : Split(values, ' ')) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        SCOPED_TRACE(kv);
        if (key == "lat" || key == "lon" || key == "z") {
            const CSnsrPos* pos = tap.Last<CSnsrPos>();
            ASSERT_TRUE(pos);
            const double got = key == "lat" ? pos->geo.y : key == "lon" ? pos->geo.x : pos->geo.z;
            EXPECT_NEAR(got, std::atof(value.c_str()), 1e-9);
        } else if (key == "utc") {
            const CSnsrTime* t = tap.Last<CSnsrTime>();
            ASSERT_TRUE(t);
            EXPECT_NEAR(double(t->utc), IsoToSystem(value), 1e-6);
        } else if (key == "pitch" || key == "roll") {
            const CSnsrMru* m = tap.Last<CSnsrMru>();
            ASSERT_TRUE(m);
            EXPECT_FLOAT_EQ(key == "pitch" ? m->pitch : m->roll, float(std::atof(value.c_str())));
        } else if (key == "vtg") {
            const CSnsrVTG* v = tap.Last<CSnsrVTG>();
            ASSERT_TRUE(v);
            const auto f = Split(value, ',');
            ASSERT_EQ(f.size(), 4u);
            EXPECT_FLOAT_EQ(v->courseTrue, float(std::atof(f[0].c_str())));
            EXPECT_FLOAT_EQ(v->courseMagnetic, float(std::atof(f[1].c_str())));
            EXPECT_FLOAT_EQ(v->speedKnots, float(std::atof(f[2].c_str())));
            EXPECT_FLOAT_EQ(v->speedKmh, float(std::atof(f[3].c_str())));
        } else {
            ADD_FAILURE() << "unknown key " << key;
        }
    }
}

TEST(GoNmeaSentences, ResultsAndValues)
{
    const std::string text = ReadFile(DataPath("go-nmea-sentences.tsv"));
    ASSERT_FALSE(text.empty());
    int rows = 0;
    for (const std::string& line : Split(text, '\n')) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto cols = Split(line, '\t');
        ASSERT_EQ(cols.size(), 5u) << line;
        SCOPED_TRACE(cols[0] + " " + cols[1] + ": " + cols[2]);
        Tap tap;
        auto port = PortWith(cols[1]);
        ASSERT_NE(port->m_decode, 0);
        std::string msg = cols[2];
        EXPECT_EQ(port->GetDecoder()->Decode(1.0, msg, 0), std::atoi(cols[3].c_str()));
        CheckValues(tap, cols[4]);
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// Every TPV of gpsd's reading that carries the named fields, in order.
std::vector<std::map<std::string, double>> GpsdReports(const std::string& json, std::initializer_list<const char*> keys)
{
    std::vector<std::map<std::string, double>> out;
    for (const std::string& line : Split(json, '\n')) {
        if (line.find("\"class\":\"TPV\"") == std::string::npos)
            continue;
        std::map<std::string, double> values;
        for (const char* key : keys) {
            const std::string tag = std::string("\"") + key + "\":";
            const size_t at = line.find(tag);
            if (at == std::string::npos)
                break;
            values[key] = std::atof(line.c_str() + at + tag.size());
        }
        if (values.size() == keys.size())
            out.push_back(values);
    }
    return out;
}

// A real receiver's log (GPSD project, saab-r4.log): every GGA position is one that gpsd reported.
TEST(GpsdLogs, GgaPositionsMatchGpsd)
{
    const std::string log = ReadFile(DataPath("saab-r4.log"));
    const auto tpv = GpsdReports(ReadFile(DataPath("saab-r4.log.gpsd.json")), {"lat", "lon"});
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(tpv.empty());
    Tap tap;
    auto port = PortWith("GPGGA");
    CommsTest::Feed(*port, log);
    int positions = 0;
    for (const auto& rec : tap.records) {
        auto* pos = dynamic_cast<const CSnsrPos*>(rec.get());
        if (!pos)
            continue;
        ++positions;
        bool found = false;
        for (const auto& r : tpv)
            found |= std::fabs(r.at("lat") - pos->geo.y) < 1e-9 && std::fabs(r.at("lon") - pos->geo.x) < 1e-9;
        EXPECT_TRUE(found) << pos->geo.y << " " << pos->geo.x;
    }
    EXPECT_EQ(positions, 41);
}

// A depth sounder's log (GPSD project, sounder.log): each DBT gives gpsd's depth, in order.
TEST(GpsdLogs, DbtDepthsMatchGpsd)
{
    const std::string log = ReadFile(DataPath("sounder.log"));
    const auto tpv = GpsdReports(ReadFile(DataPath("sounder.log.gpsd.json")), {"depth"});
    ASSERT_FALSE(tpv.empty());
    Tap tap;
    auto port = PortWith("Vosk Sensors");
    CommsTest::Feed(*port, log);
    std::vector<double> depths;
    for (const auto& rec : tap.records)
        if (auto* alt = dynamic_cast<const CSnsrAlt*>(rec.get()))
            depths.push_back(alt->altitude);
    ASSERT_EQ(depths.size(), 122u);
    // gpsd reports a depth with every fix that follows a DBT; each of ours must be among them.
    for (double d : depths) {
        bool found = false;
        for (const auto& r : tpv)
            found |= std::fabs(r.at("depth") - d) < 1e-4;
        EXPECT_TRUE(found) << d;
    }
}

// The six real device logs (GPSD project) and every decoder that reads "$" sentences.
const char* const kDeviceLogs[] = {"bundg_zeus_9.log", "humminbird-M37.log", "rst39.log",
                                   "saab-r4.log",      "sounder.log",        "ublox-zed-f9p-nmea.log"};
const char* const kSentenceDecoders[] = {"GPGGA",
                                         "GPGGA + ZDA",
                                         "ZDA",
                                         "HEHDT",
                                         "TSS Std 1 + HEHDT",
                                         "TSS 1(No Heave) + HEHDT",
                                         "OctansAll",
                                         "OctansGHPR",
                                         "OctansHead",
                                         "OctansHPR",
                                         "OctansPR",
                                         "OctansLinear",
                                         "Navi-Pack",
                                         "SonDepth",
                                         "Vosk Sensors",
                                         "QVX DTS",
                                         "SP SW",
                                         "SP String"};

// What each decoder reads from each intact log: the number of records and a digest of their stored
// bytes (time, sensor id and every value), as the decoders read them before damaged sentences were
// refused. Pairs not listed give no record.
struct SReading {
    const char* log;
    const char* decoder;
    size_t records;
    uint64_t digest;
};
const SReading kReadings[] = {
    {"bundg_zeus_9.log", "GPGGA", 138, 0xdb698a8a8bb37f7full},
    {"bundg_zeus_9.log", "GPGGA + ZDA", 292, 0xb16c93272f2d262cull},
    {"bundg_zeus_9.log", "ZDA", 154, 0xa28a813b3e4051d8ull},
    {"bundg_zeus_9.log", "Vosk Sensors", 148, 0xfb6d972dbee400e3ull},
    {"humminbird-M37.log", "GPGGA + ZDA", 172, 0x016f979199202396ull},
    {"humminbird-M37.log", "ZDA", 86, 0x9149a3e3489bd98cull},
    {"rst39.log", "GPGGA", 40, 0xdff22aa4cb5199c3ull},
    {"rst39.log", "GPGGA + ZDA", 44, 0x51aa9fa4c65b9529ull},
    {"rst39.log", "ZDA", 4, 0x0d8d69cfd8bf18bfull},
    {"saab-r4.log", "GPGGA", 41, 0xacc35d2887904852ull},
    {"saab-r4.log", "GPGGA + ZDA", 82, 0x9d8eb9bf1f73c97bull},
    {"saab-r4.log", "ZDA", 41, 0x790af7e864f6ee28ull},
    {"saab-r4.log", "HEHDT", 41, 0x947f2a74e90433cfull},
    {"saab-r4.log", "TSS Std 1 + HEHDT", 41, 0x947f2a74e90433cfull},
    {"saab-r4.log", "TSS 1(No Heave) + HEHDT", 41, 0x947f2a74e90433cfull},
    {"saab-r4.log", "OctansAll", 41, 0x947f2a74e90433cfull},
    {"saab-r4.log", "OctansGHPR", 41, 0x947f2a74e90433cfull},
    {"saab-r4.log", "OctansHead", 41, 0x947f2a74e90433cfull},
    {"sounder.log", "Vosk Sensors", 122, 0x5dca4e3d645b64fbull},
    {"ublox-zed-f9p-nmea.log", "GPGGA + ZDA", 58, 0x3be9b53be4413a33ull},
    {"ublox-zed-f9p-nmea.log", "ZDA", 29, 0x8ecf9c5aef0a7571ull},
};

// The sentences of a log as a text port hands them over: comment and blank lines left out, the
// carriage return of a CR LF log kept.
std::vector<std::string> Sentences(const std::string& log)
{
    std::vector<std::string> out;
    for (const std::string& line : Split(log, '\n'))
        if (!line.empty() && line[0] != '#' && line != "\r")
            out.push_back(line);
    return out;
}

// The stored bytes of each record, so two readings compare field for field.
std::vector<uint8_t> Stored(const Tap& tap)
{
    std::vector<uint8_t> bytes;
    CArchive ar(bytes, CArchive::store);
    for (const auto& rec : tap.records) {
        ar << rec->type;
        rec->Serialize(ar);
    }
    return bytes;
}

uint64_t Fnv1a(uint64_t h, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// A sentence whose checksum is there and does not match its bytes, by the NMEA rule.
bool ChecksumPresentAndWrong(const std::string& s)
{
    const size_t star = s.rfind('*');
    if (s.empty() || (s[0] != '$' && s[0] != '!') || star == std::string::npos)
        return false;
    uint8_t x = 0;
    for (size_t i = 1; i < star; ++i)
        x ^= uint8_t(s[i]);
    if (star + 2 >= s.size() || !std::isxdigit(uint8_t(s[star + 1])) || !std::isxdigit(uint8_t(s[star + 2])))
        return true;
    return std::strtoul(s.substr(star + 1, 2).c_str(), nullptr, 16) != x;
}

// A copy of a sentence with one byte before its line end changed at random, and where.
struct SDamaged {
    std::string text;
    size_t at;
};
SDamaged Damage(const std::string& s, std::mt19937& rng)
{
    const size_t body = s.size() - (s.back() == '\r' ? 1 : 0);
    SDamaged d{s, std::uniform_int_distribution<size_t>(0, body - 1)(rng)};
    d.text[d.at] = char(uint8_t(d.text[d.at]) ^ uint8_t(std::uniform_int_distribution<int>(1, 255)(rng)));
    return d;
}

// Each sentence of every log, once with one byte changed at random and once intact, through every
// sentence decoder: a damaged sentence whose checksum no longer matches gives nothing, a damaged
// checksum that still matches (a hex letter's case) or damage past it gives what the intact
// sentence gives, and the intact sentences give what they always gave.
TEST(GpsdLogs, DamagedSentencesAreRefusedIntactOnesReadAsBefore)
{
    std::mt19937 rng(20240601);
    size_t refused = 0, refusedRecords = 0;
    for (const char* name : kDeviceLogs) {
        const std::vector<std::string> sentences = Sentences(ReadFile(DataPath(name)));
        ASSERT_FALSE(sentences.empty()) << name;
        std::vector<SDamaged> damaged;
        for (const std::string& s : sentences)
            damaged.push_back(Damage(s, rng));
        for (const char* decoder : kSentenceDecoders) {
            SCOPED_TRACE(std::string(name) + " / " + decoder);
            auto port = PortWith(decoder);
            CDecode* d = port->GetDecoder();
            Tap tap;
            size_t records = 0;
            uint64_t digest = 0xcbf29ce484222325ull;
            for (size_t i = 0; i < sentences.size(); ++i) {
                const double t = 1000.0 + 0.01 * double(i);
                const SDamaged& bad = damaged[i];
                std::string msg = bad.text;
                const int result = d->Decode(t, msg, 3);
                const std::vector<uint8_t> fromDamaged = Stored(tap);
                const bool refusedHere = ChecksumPresentAndWrong(bad.text);
                const size_t damagedRecords = tap.records.size(), damagedInfos = tap.infos.size();
                tap.Clear();
                msg = sentences[i];
                d->Decode(t, msg, 3);
                const std::vector<uint8_t> fromIntact = Stored(tap);
                records += tap.records.size();
                digest = Fnv1a(digest, fromIntact);
                if (refusedHere) {
                    SCOPED_TRACE(bad.text);
                    EXPECT_LE(result, 0);
                    EXPECT_EQ(damagedRecords, 0u);
                    EXPECT_EQ(damagedInfos, 0u);
                    ++refused;
                    refusedRecords += tap.records.size();
                } else if (bad.at > bad.text.rfind('*')) {
                    SCOPED_TRACE(bad.text);
                    EXPECT_EQ(fromDamaged, fromIntact);
                } else if (bad.at == 0) {
                    EXPECT_EQ(damagedRecords, 0u) << bad.text;
                }
                tap.Clear();
            }
            size_t expected = 0;
            uint64_t expectedDigest = 0xcbf29ce484222325ull;
            for (const SReading& r : kReadings)
                if (std::string(r.log) == name && std::string(r.decoder) == decoder) {
                    expected = r.records;
                    expectedDigest = r.digest;
                }
            EXPECT_EQ(records, expected);
            EXPECT_EQ(digest, expectedDigest);
        }
    }
    // The damage reached sentences that the decoders would otherwise have read.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(refusedRecords, 0u);
}

} // namespace
