// Outside fixtures: go-nmea's test sentences with its values, and real device logs against gpsd's own reading of them.
#include "comms/ports/tests/CommsTap.h"

#include "core/time/Tm80.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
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
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

double IsoToSystem(const std::string& iso)
{
    int y, mo, d, h, mi;
    double s;
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6) return -1;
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
        if (line.empty() || line[0] == '#') continue;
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
        if (line.find("\"class\":\"TPV\"") == std::string::npos) continue;
        std::map<std::string, double> values;
        for (const char* key : keys) {
            const std::string tag = std::string("\"") + key + "\":";
            const size_t at = line.find(tag);
            if (at == std::string::npos) break;
            values[key] = std::atof(line.c_str() + at + tag.size());
        }
        if (values.size() == keys.size()) out.push_back(values);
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
        if (!pos) continue;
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
        if (auto* alt = dynamic_cast<const CSnsrAlt*>(rec.get())) depths.push_back(alt->altitude);
    ASSERT_EQ(depths.size(), 122u);
    // gpsd reports a depth with every fix that follows a DBT; each of ours must be among them.
    for (double d : depths) {
        bool found = false;
        for (const auto& r : tpv) found |= std::fabs(r.at("depth") - d) < 1e-4;
        EXPECT_TRUE(found) << d;
    }
}

} // namespace
