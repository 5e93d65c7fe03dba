// gpsd as oracle: a generated log of GGA (every hemisphere), ZDA and DBT sentences played through gpsfake, against our decoders.
#include "comms/ports/tests/CommsTap.h"

#include "core/time/Tm80.h"
#include "platform/sys/Locale.h"
#include "platform/sys/tests/Command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using CommsTest::PortWith;
using CommsTest::Tap;

namespace {

// The body comes without the leading $ and the star, since the checksum is the XOR of just the
// bytes between them. The two-digit format keeps a leading zero, so 5 gives *05. The line end is
// left to the caller.
std::string WithChecksum(const std::string& body)
{
    uint8_t x = 0;
    for (char c : body)
        x ^= uint8_t(c);
    return "$" + body + Sys::FormatC("*%02X", x);
}

// Asks the shell to look the name up on the PATH; exit status 0 means it was found.
bool Installed(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A plain text search, not a JSON parse: the quotes around the key keep "lat" from matching a
// longer name, and the colon must follow directly. The flag tells a missing field from a real 0.
double JsonNumber(const std::string& line, const char* key, bool& found)
{
    const std::string tag = std::string("\"") + key + "\":";
    const size_t at = line.find(tag);
    found = at != std::string::npos;
    return found ? Sys::AtoF(line.c_str() + at + tag.size()) : 0.0;
}

// Takes the text up to the next quote, so an escaped quote would end it early. A missing key gives
// an empty string.
std::string JsonString(const std::string& line, const char* key)
{
    const std::string tag = std::string("\"") + key + "\":\"";
    const size_t at = line.find(tag);
    if (at == std::string::npos)
        return {};
    const size_t end = line.find('"', at + tag.size());
    return line.substr(at + tag.size(), end - at - tag.size());
}

TEST(GpsdOracle, GgaZdaAndDbtAgreeWithGpsd)
{
    if (!Installed("gpsfake") || !Installed("gpsd"))
        GTEST_SKIP() << "gpsd and gpsd-clients are not installed (scripts/install-deps installs them)";

    // One cycle per second, a different hemisphere each, so gpsd reports each fix.
    const char* fixes[] = {
        "5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,", "3356.4650,S,15124.5567,E,2,10,0.7,-25.0,M,21.0,M,,",
        "4552.65403,S,07030.00668,W,1,12,0.64,14.2,M,1.8,M,,", "6325.6138,N,01021.4290,E,1,8,2.42,72.5,M,41.5,M,,"};
    std::string log;
    int second = 1;
    for (const char* fix : fixes) {
        const std::string hms = Sys::FormatC("1200%02d.00", second);
        // ZDA goes first because both readings below open a new cycle at it.
        log += WithChecksum("GPZDA," + hms + ",15,03,2024,00,00") + "\r\n";
        log += WithChecksum("GPGGA," + hms + "," + fix) + "\r\n";
        // Cycle 1 gives 32.8 ft, 10.0 m and 5.5 fathoms. Only the metres are exact at one decimal:
        // 32.8 ft is 9.997 m, outside the 1e-3 tolerance of the depth check.
        log += WithChecksum(Sys::FormatC("SDDBT,%.1f,f,%.1f,M,%.1f,F", second * 10 / 0.3048, second * 10.0,
                                         second * 10 / 1.8288)) +
               "\r\n";
        ++second;
    }
    // A writable array, because mkstemp puts the real name over the X's.
    char path[] = "/tmp/lumaro-gpsfake-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, log.data(), log.size()), ssize_t(log.size()));
    close(fd);

    // Plays the log once and prints the sentences along with gpsd's JSON reports; the timeout
    // keeps a hung daemon from blocking the test run.
    const std::string cmd = std::string("timeout 90 gpsfake -1 -p -q ") + path + " 2>/dev/null";
    const std::string out = RunCommand(cmd).out;
    unlink(path);

    // Our reading of each cycle (ZDA, GGA, DBT) of the log.
    struct Cycle {
        // A null pointer means that the cycle gave no such record, which the comparison checks
        // before it reads any value.
        std::unique_ptr<CSnsrPos> pos;
        std::unique_ptr<CSnsrTime> time;
        std::unique_ptr<CSnsrAlt> depth;
    };
    std::vector<Cycle> ours;
    {
        Tap tap;
        auto gga = PortWith("GPGGA + ZDA");
        auto dbt = PortWith("Vosk Sensors");
        std::istringstream in(log);
        std::string sentence;
        while (std::getline(in, sentence)) {
            // The cycle is opened before decoding, so the ZDA's own record already lands in it.
            if (sentence.compare(0, 6, "$GPZDA") == 0)
                ours.emplace_back();
            (sentence.compare(0, 6, "$SDDBT") == 0 ? dbt : gga)->Decode(0, sentence);
            ASSERT_FALSE(ours.empty());
            // Records are copied out because the tap is cleared after every sentence.
            for (auto& rec : tap.records) {
                if (auto* p = dynamic_cast<CSnsrPos*>(rec.get()))
                    ours.back().pos.reset(new CSnsrPos(*p));
                if (auto* t = dynamic_cast<CSnsrTime*>(rec.get()))
                    ours.back().time.reset(new CSnsrTime(*t));
                if (auto* a = dynamic_cast<CSnsrAlt*>(rec.get()))
                    ours.back().depth.reset(new CSnsrAlt(*a));
            }
            tap.Clear();
        }
    }
    ASSERT_EQ(ours.size(), 4u);

    // gpsd's reading: the last report of each cycle (a cycle starts at its ZDA) holds the whole fix.
    std::vector<std::string> reports;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The echoed ZDA opens an entry and each later TPV overwrites it; reports before the first
        // ZDA are dropped.
        if (line.compare(0, 6, "$GPZDA") == 0)
            reports.emplace_back();
        if (line.find("\"class\":\"TPV\"") != std::string::npos && !reports.empty())
            reports.back() = line;
    }
    ASSERT_EQ(reports.size(), ours.size()) << out;
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(reports[i]);
        const Cycle& c = ours[i];
        ASSERT_TRUE(c.pos && c.time && c.depth);
        bool has = false;
        EXPECT_NEAR(c.pos->geo.y, JsonNumber(reports[i], "lat", has), 1e-9);
        EXPECT_TRUE(has);
        EXPECT_NEAR(c.pos->geo.x, JsonNumber(reports[i], "lon", has), 1e-9);
        // The height compared is above the ellipsoid, altitude plus geoid separation: 45.0 + 47.0
        // = 92.0 m for the first fix.
        EXPECT_NEAR(c.pos->geo.z, JsonNumber(reports[i], "altHAE", has), 1e-3);
        EXPECT_TRUE(has);
        // Compared as text with fixed .000 milliseconds, which works because the log holds whole
        // seconds: cycle 1 is 2024-03-15T12:00:01.000Z.
        EXPECT_EQ(c.time->utc.FormatGmt("%Y-%m-%dT%H:%M:%S.000Z"), JsonString(reports[i], "time"));
        EXPECT_NEAR(c.depth->altitude, JsonNumber(reports[i], "depth", has), 1e-3);
        EXPECT_TRUE(has);
    }
}

} // namespace
