// Tests of the sentence decoders of every family, through a port as they run, with the instruments' own example lines.
#include "comms/ports/tests/CommsTap.h"

#include "comms/decoders/DepthDecoders.h"
#include "comms/decoders/HdgDecoders.h"
#include "comms/decoders/PosDecoders.h"
#include "comms/decoders/TargetDecoders.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/base/OruReport.h"
#include "data/SpdSnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/Command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using CommsTest::PortWith;
using CommsTest::Tap;

namespace {

// An owner that writes down the ZDA times and the bytes its ports send.
class Owner : public CPortOwner {
public:
    // Keeps the time as a plain double, in seconds since the start of 1980, so that a test can
    // compare it directly with what Unix1980 returns.
    void ProcessZDA(CTm80& time, const CUtcTime& utc) override { zda.emplace_back(double(time), utc); }
    void SendData(unsigned, TX_MSG* msg) override
    {
        // Copies exactly count bytes out of the message. Zero bytes and bytes above 127 therefore
        // stay in the string, and the tests can look at them after the call has returned.
        sent.emplace_back(msg->data, size_t(msg->count));
        // The steady clock cannot be set back or forward, so the gaps between two sends are real
        // elapsed times even if the PC's clock is corrected during the test.
        sentAt.push_back(std::chrono::steady_clock::now());
    }
    // Text sent through this overload is not written down, so sent holds only what went out as a
    // TX_MSG.
    void SendData(unsigned, char*) override {}
    void SendBaud(unsigned) override {}
    void PortUpdated(CPort&) override {}
    std::vector<std::pair<double, CUtcTime>> zda;
    std::vector<std::string> sent;
    std::vector<std::chrono::steady_clock::time_point> sentAt;
};

// Runs one message through a fresh decoder of that name; the decoder's result.
int DecodeOne(const std::string& decoder, std::string msg, int bank = 0, CPort* port = nullptr)
{
    // Keeps a port made here alive until Decode has returned. A port handed in stays the caller's,
    // with its owner and the state of its decoder.
    std::unique_ptr<CPort> own;
    if (!port) {
        own = PortWith(decoder);
        port = own.get();
    }
    // Calls the decoder directly, so the port's lamp, status row and refused count are not what
    // this helper tests; tests of those call port->Decode. The time is fixed at 100.0, and the
    // message is taken by value because Decode wants a string it may change.
    return port->GetDecoder()->Decode(100.0, msg, bank);
}

// Gives a UTC date and time as seconds since 1 January 1980, the scale on which the decoders'
// times are compared. The month is 1 to 12 and the year is in full, as written in a date.
double Unix1980(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so June 2024 goes in as 124 and 5.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // 315532800 is the number of seconds from 1970 to 1980: 3652 days, two of them leap days,
    // times 86400.
    return double(Sys::UtcSeconds(t)) - 315532800.0;
}

// ---- position and time ----

TEST(PositionDecoders, GgaResultsAndPositions)
{
    // The result and the record are separate expectations. A fix quality of 0 gives -1 and still
    // sends a position, so a caller must not take a negative result to mean that nothing was
    // broadcast.
    struct Case {
        const char* decoder;
        const char* sentence;
        int result;
        bool record;
        double lat, lon, z;
    };
    // Angles come as degrees and minutes run together: 5130.5000 is 51 + 30.5 / 60 = 51.508333,
    // and south or west makes it negative. The height is the altitude plus the geoid separation,
    // 45.0 + 47.0 = 92.0 in the first row and -5 + 46.8 = 41.8 in the last. GPGGA alone passes
    // over a $GNGGA line with 0, while the pair decoder reads it.
    const Case cases[] = {
        {"GPGGA", "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\r", 1, true, 51.508333333333,
         -0.170833333333, 92.0},
        {"GPGGA", "$GPGGA,130711,5012.790800,N,00806.879600,W,2,,,,,,,*6A", 1, true, 50.213180, -8.114660, 0.0},
        {"GPGGA", "$GPGGA,120000,5130.5000,N*1B", -1, false, 0, 0, 0},
        {"GPGGA", "$GPGGA,120000,A,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*09", -1, false, 0, 0, 0},
        {"GPGGA", "$GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,*56", 0, false, 0, 0, 0},
        {"GPGGA + ZDA", "$GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,*56", 1, true,
         -45.877567166667, 170.500111333333, 16.0},
        {"GPGGA + ZDA", "$GPGGA,130711,5012.790800,N,00806.879600,W,0,,,,,,,*68", -1, true, 50.213180, -8.114660, 0.0},
        {"GPGGA + ZDA", "garbage", 0, false, 0, 0, 0},
        // An empty altitude still gives the position, its height as the fields before it leave it.
        {"GPGGA + ZDA", "$GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,,M,1.8,M,,*4F", 1, true,
         -45.877567166667, 170.500111333333, 0.0},
        // The altitude's sign damaged on the line (-5 read as +5): the checksum refuses it.
        {"GPGGA", "$GPGGA,094751,5250.9945,N,00518.7854,E,1,12,0.60,+5,M,46.8,M,,*44", 0, false, 0, 0, 0},
        {"GPGGA + ZDA", "$GPGGA,094751,5250.9945,N,00518.7854,E,1,12,0.60,-5,M,46.8,M,,*44", 1, true, 52.849908333333,
         5.313090, 41.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Tap tap;
        // Each row gets a fresh decoder, so no row can pass on values that an earlier one left
        // behind.
        EXPECT_EQ(DecodeOne(c.decoder, c.sentence, 5), c.result);
        const CSnsrPos* pos = tap.Last<CSnsrPos>();
        // Whether a record came is settled before its fields are read. A mismatch ends the whole
        // test, while a row that rightly has no record goes on to the next.
        ASSERT_EQ(pos != nullptr, c.record);
        if (!pos)
            continue;
        EXPECT_NEAR(pos->geo.y, c.lat, 1e-9);
        EXPECT_NEAR(pos->geo.x, c.lon, 1e-9);
        EXPECT_NEAR(pos->geo.z, c.z, 1e-9);
        // The bank given to Decode, here 5, comes back as the record's sensor id.
        EXPECT_EQ(pos->sensorId, 5);
    }
}

// Uses the hemispheres opposite to those in the table above, so that S must turn the latitude
// negative and E must leave the longitude positive. The fix quality becomes the record's status.
TEST(PositionDecoders, GgaFieldsBesideThePosition)
{
    Tap tap;
    EXPECT_EQ(DecodeOne("GPGGA", "$GPGGA,120000,5130.5000,S,00010.2500,E,2,08,0.9,45.0,M,47.0,M,,*68"), 1);
    const CSnsrPos* pos = tap.Last<CSnsrPos>();
    ASSERT_TRUE(pos);
    EXPECT_LT(pos->geo.y, 0);
    EXPECT_GT(pos->geo.x, 0);
    EXPECT_EQ(pos->status, 2);
    EXPECT_EQ(pos->satellites, 8);
    EXPECT_FLOAT_EQ(pos->hdop, 0.9f);
}

TEST(PositionDecoders, WholeSecondZdaReachesTheOwner)
{
    // wholeSecond says whether the owner is called and a status report is made. A time with a
    // fraction still gives a record, but neither of those.
    struct Case {
        const char* decoder;
        const char* sentence;
        int result;
        bool wholeSecond;
        double utc;
        int zoneHours = 0;
    };
    // A two-digit year 24 is read as 2024. The zone is carried beside the time and does not shift
    // it: with a zone of -05, 19:41:04 stays 19:41:04 UTC and zoneHours is -5. The pair decoder
    // answers 2 for a ZDA, where the ZDA decoder answers 1.
    const Case cases[] = {
        {"ZDA", "$GPZDA,130707.00,01,06,24,00,00*65", 1, true, Unix1980(2024, 6, 1, 13, 7, 7)},
        {"ZDA", "$GPZDA,130707.50,01,06,24,00,00*60", 1, false, Unix1980(2024, 6, 1, 13, 7, 7) + 0.5},
        {"GPGGA + ZDA", "$GNZDA,003956.00,12,04,2019,00,00*7C", 2, true, Unix1980(2019, 4, 12, 0, 39, 56)},
        {"ZDA", "$GPZDA,130707.00,01*65", -1, false, 0},
        // Seconds beyond the minute: no time at all.
        {"ZDA", "$GPZDA,1307070000000.00,01,06,24,00,00*55", 0, false, 0},
        {"ZDA", "$INZDA,194104,16,09,2006,-05,00*73", 1, true, Unix1980(2006, 9, 16, 19, 41, 4), -5},
        {"ZDA", "$IIZDA,130707.00,01*72", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Tap tap;
        Owner owner;
        std::vector<Oru::Report> status;
        Oru::SetReportHook([&](const Oru::Report& r) {
            // Reports of other kinds are left out, so the count below is that of status lines
            // alone.
            if (r.kind == Oru::ReportKind::Status)
                status.push_back(r);
        });
        auto port = PortWith(c.decoder);
        // The owner has to be set before decoding, as it is the one that receives a whole second.
        port->m_owner = &owner;
        EXPECT_EQ(DecodeOne(c.decoder, c.sentence, 0, port.get()), c.result);
        // The hook refers to the local vector, so it is taken off before the first ASSERT that
        // could leave the function and before the vector goes out of scope.
        Oru::SetReportHook(nullptr);
        EXPECT_EQ(owner.zda.size(), c.wholeSecond ? 1u : 0u);
        EXPECT_EQ(status.size(), c.wholeSecond ? 1u : 0u);
        const CSnsrTime* rec = tap.Last<CSnsrTime>();
        // Only a positive result comes with a time record; both 0 and -1 mean that no time was
        // broadcast.
        ASSERT_EQ(rec != nullptr, c.result > 0);
        if (rec) {
            EXPECT_NEAR(double(rec->utc), c.utc, 1e-6);
            EXPECT_EQ(rec->zoneHours, c.zoneHours);
        }
        if (c.wholeSecond) {
            // The report is recognised by its number and state here; its wording is checked in
            // ZdaText.
            EXPECT_EQ(status[0].code, 3021u);
            EXPECT_EQ(status[0].state, 2);
            EXPECT_NEAR(owner.zda[0].first, c.utc, 1e-6);
        }
    }
}

TEST(PositionDecoders, ImpossibleDateNeverReachesThePcClock)
{
    Tap tap;
    Owner owner;
    auto port = PortWith("ZDA");
    port->m_owner = &owner;
    // The checksum is right for this line: changing month 06 to 13 changes the sum by 1 and by 5,
    // from 65 to 61 hex. It is therefore the month that gets the line refused, not the sum. It
    // goes through the port, which sets the lamp and counts the refusal.
    port->Decode(100.0, "$GPZDA,130707.00,01,13,24,00,00*61");
    EXPECT_EQ(port->m_lamp, PORT_LAMP_REJECTED);
    EXPECT_TRUE(owner.zda.empty());
    EXPECT_FALSE(tap.Last<CSnsrTime>());
    EXPECT_EQ(port->GetRefused(), 1u);
}

// The status line of a whole second, digit for digit as printf's "%02d" and "%1.6lf" wrote it: zeros
// kept, the year in full, the time rounded to the microsecond whatever its size or sign.
TEST(PositionDecoders, ZdaText)
{
    struct Case {
        const char* sentence;
        // The port's own time for the message, which appears after "Timestamp"; it has nothing to
        // do with the time in the sentence.
        double t;
        const char* status;
    };
    // The times are picked for the edges of the rounding. 86399.9999996 carries over into
    // 86400.000000, -4e-7 rounds to zero but keeps its minus, and 1e15 + 0.5 is still exact in a
    // double, so its half must show.
    const Case cases[] = {
        {"$GPZDA,130707.00,01,06,24,00,00*65", 12.5, "Comm ZDA,130707.000,01,06,2024 Timestamp 12.500000"},
        {"$GPZDA,000000.00,01,01,2000,00,00*64", 0.0, "Comm ZDA,000000.000,01,01,2000 Timestamp 0.000000"},
        {"$GPZDA,235959.00,31,12,2025,00,00*63", 1234567890.1234567,
         "Comm ZDA,235959.000,31,12,2025 Timestamp 1234567890.123457"},
        {"$GPZDA,235959.00,31,12,2025,00,00*63", 1e15 + 0.5,
         "Comm ZDA,235959.000,31,12,2025 Timestamp 1000000000000000.500000"},
        {"$GPZDA,235959.00,31,12,2025,00,00*63", -4e-7, "Comm ZDA,235959.000,31,12,2025 Timestamp -0.000000"},
        {"$INZDA,194104,16,09,2006,-05,00*73", 86399.9999996, "Comm ZDA,194104.000,16,09,2006 Timestamp 86400.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Owner owner;
        auto port = PortWith("ZDA");
        port->m_owner = &owner;
        std::vector<Oru::Report> status;
        // Takes reports of all kinds, unlike the hook in the test above, so a second report of any
        // sort would fail the count.
        Oru::SetReportHook([&](const Oru::Report& r) { status.push_back(r); });
        port->Decode(c.t, c.sentence);
        Oru::SetReportHook(nullptr);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].text, c.status);
        // The ZDA text stands before the separator and the place after it belongs to a GGA, so a
        // ZDA alone ends in " ; ".
        EXPECT_EQ(port->m_lastMsg, std::string(c.sentence) + " ; ");
    }
}

TEST(PositionDecoders, YearBefore1900)
{
    // The pair decoder is expected to put the current UTC year in place of 1899, so the expected
    // value has to be worked out when the test runs.
    const int thisYear = [] {
        std::tm utc{};
        Sys::UtcParts(std::time(nullptr), utc);
        return utc.tm_year + 1900;
    }();
    for (const char* decoder : {"ZDA", "GPGGA + ZDA"}) {
        SCOPED_TRACE(decoder);
        Tap tap;
        // The half second keeps the time from being a whole one, so the path that calls the owner
        // stays out of this test.
        DecodeOne(decoder, "$GPZDA,130707.50,01,06,1899,00,00*6F");
        const CSnsrTime* rec = tap.Last<CSnsrTime>();
        if (std::string(decoder) == "ZDA") {
            // 1899 is out of the clock's range: no time at all rather than a wrong one.
            EXPECT_FALSE(rec);
        } else {
            ASSERT_TRUE(rec);
            // Only the year is replaced; the month, the day and the time of day stay as sent.
            EXPECT_NEAR(double(rec->utc), Unix1980(thisYear, 6, 1, 13, 7, 7) + 0.5, 1e-6);
        }
    }
}

TEST(PositionDecoders, GgaZdaPairShowsBothTexts)
{
    auto port = PortWith("GPGGA + ZDA");
    // Starts with nothing marked as received, so the COMPLETE lamp at the end must come from the
    // two sentences below.
    port->GetDecoder()->m_rxMask = 0;
    // The ZDA comes first and the GGA 0.1 s later. The row must show both, so the second text may
    // not wipe out the first.
    port->Decode(1.0, "$GPZDA,130707.50,01,06,24,00,00*60");
    port->Decode(1.1, "$GPGGA,130707,5012.790800,N,00806.879600,W,2,,,,,,,*6D");
    EXPECT_EQ(port->m_lastMsg,
              "$GPZDA,130707.50,01,06,24,00,00*60 ; $GPGGA,130707,5012.790800,N,00806.879600,W,2,,,,,,,*6D");
    EXPECT_EQ(port->m_lamp, PORT_LAMP_COMPLETE);
}

TEST(PositionDecoders, NaviPackPpsAnnotate)
{
    Tap tap;
    // One line gives three records, in a fixed order. Of its numbers the second is the local y,
    // the fourth the heading, the fifth the pitch and the sixth the roll.
    EXPECT_EQ(DecodeOne("Navi-Pack", "$G2,12.50,-3.25,1.75,45.0,1.5,-0.5", 1), 1);
    ASSERT_EQ(tap.records.size(), 3u);
    EXPECT_EQ(tap.records[0]->type, SNSR_MRU);
    EXPECT_EQ(tap.records[1]->type, SNSR_GYRO);
    EXPECT_EQ(tap.records[2]->type, SNSR_POS);
    // The bank given was 1 but all three records carry id 3, so this decoder does not pass the
    // bank on unchanged as the position decoders do.
    for (auto& r : tap.records)
        EXPECT_EQ(r->sensorId, 3);
    EXPECT_FLOAT_EQ(tap.Last<CSnsrMru>()->pitch, 1.5f);
    EXPECT_FLOAT_EQ(tap.Last<CSnsrMru>()->roll, -0.5f);
    EXPECT_FLOAT_EQ(tap.Last<CSnsrGyro>()->heading, 45.0f);
    EXPECT_DOUBLE_EQ(tap.Last<CSnsrPos>()->local.y, -3.25);
    // With the last number missing the whole line is passed over, rather than sent on with a roll
    // of zero.
    EXPECT_EQ(DecodeOne("Navi-Pack", "$G2,12.50,-3.25,1.75,45.0,1.5"), 0);

    tap.Clear();
    // PPS takes an empty line as its message: the event itself counts and there is no text to
    // read.
    EXPECT_EQ(DecodeOne("PPS", ""), 1);
    // The degree sign arrives as the single Latin-1 byte B0 and must leave in the record's text as
    // the Unicode character, so the text is converted and not just copied.
    EXPECT_EQ(DecodeOne("Annotate", "Line 4 \xB0", 2), 1);
    ASSERT_EQ(tap.records.size(), 2u);
    EXPECT_EQ(tap.records[0]->type, SNSR_PPS);
    EXPECT_EQ(tap.records[1]->type, SNSR_ANNOTATE);
    EXPECT_EQ(tap.records[1]->text, "Line 4 \u00B0");
    EXPECT_EQ(tap.records[1]->sensorId, 2);
}

// ---- what no decoder takes ----

// "$" + body + "*hh" with the body's checksum.
std::string Summed(const std::string& body)
{
    // The sum is the exclusive-or of the characters between "$" and "*", neither of them included,
    // so the body must be passed without them.
    uint8_t x = 0;
    for (char c : body)
        x ^= uint8_t(c);
    // Room for the star, two digits and the closing zero. "%02X" keeps a leading zero, so a sum of
    // 5 is written as "*05".
    char sum[4];
    std::snprintf(sum, sizeof sum, "*%02X", x);
    return "$" + body + sum;
}

// Lines damaged into sentences that read: without the checksum their kind carries, or with a value
// no instrument can send (a tail of a longer line, digits run together). Each gives no record, is
// rejected and counted as refused; the good line beside it is read.
TEST(DecoderChecks, NoReadingFromALineWithoutItsChecksumOrOutOfRange)
{
    // A valid body with no "$" and no sum. Rows use it bare for a line that lacks its checksum and
    // through Summed for the good line.
    const std::string gga = "GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,";
    struct Case {
        const char* decoder;
        std::string bad;
        std::string good;
    };
    // The bad values carry a correct sum from Summed wherever the decoder asks for one, so it must
    // be the range check that refuses them: 5175.0000 has 75 minutes, 9130.0000 is beyond the pole
    // and 18100.0000 is 181 degrees. The need for a sum depends on the decoder too: "$HEHDT,4.0,T"
    // is the good line for HEHDT and the bad one for OctansAll.
    const Case cases[] = {
        {"GPGGA", "$" + gga, Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,513082800.0,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,5.1e84,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,9130.0000,S,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,5175.0000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,5130.5000,N,18100.0000,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA", Summed("GPGGA,120000,nan,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA + ZDA", Summed("GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,945000.0,M,47.0,M,,"), Summed(gga)},
        {"GPGGA + ZDA", "$GPZDA,130707.00,01,06,2024,00,00", Summed("GPZDA,130707.00,01,06,2024,00,00")},
        {"ZDA", Summed("GPZDA,250707.00,01,06,2024,00,00"), Summed("GPZDA,130707.00,01,06,2024,00,00")},
        {"ZDA", Summed("GPZDA,130707.00,32,06,2024,00,00"), Summed("GPZDA,130707.00,01,06,2024,00,00")},
        {"HEHDT", Summed("HEHDT,400.0,T"), "$HEHDT,4.0,T"},
        {"OctansAll", "$HEHDT,4.0,T", Summed("HEHDT,4.0,T")},
        {"OctansHPR", Summed("PHTRH,500.0,P,2.00,B,0.10,O"), Summed("PHTRH,1.50,P,2.00,B,0.10,O")},
        {"OctansLinear", Summed("PHLIN,0.120,-0.050,3000.0"), Summed("PHLIN,0.120,-0.050,0.300")},
        {"Octans Std 2", ":99999 -0012H+0150 -0250F", ":09000 -0012H+0150 -0250F"},
        {"CDL 1", "H123.4P-1.5R720.0T", "H123.4P-1.5R2.0T"},
        {"Simrad EM3000", "300,-12,10,40000", "300,-12,10,9000"},
        {"Navi-Pack", "$G2,12.50,-3.25,1.75,720.0,1.5,-0.5", "$G2,12.50,-3.25,1.75,45.0,1.5,-0.5"},
        {"SonDepth", Summed("SONDEP,99999.0,0.0,M"), Summed("SONDEP,12.5,0.0,M")},
        {"Vosk Sensors", "$SDDBT,18.0,f,5.4,M,3.0,F", Summed("SDDBT,18.0,f,5.4,M,3.0,F")},
        {"Vosk Sensors", Summed("SDDBT,18.0,f,-500.0,M,3.0,F"), Summed("SDDBT,18.0,f,5.4,M,3.0,F")},
        {"Vosk Sensors", Summed("VWVHW,431.3,T,229.9,M,6.6,N,12.3,K"), Summed("VWVHW,231.3,T,229.9,M,6.6,N,12.3,K")},
        {"Vosk Sensors", Summed("YXMTW,917.9,C"), Summed("YXMTW,17.9,C")},
        {"AML Smart SVP", "10.02 5498.7", "10.02 1498.7"},
        {"Speed of Sound", "  inf", "  1498.7"},
        {"QVX DTS", Summed("PQVXDTS,nan,-3.0,40.0,1,"), Summed("PQVXDTS,12.5,-3.0,40.0,1,")},
        {"SP SW", "$PQVXSTP,1,", Summed("PQVXSTP,1,")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + ": " + c.bad);
        Tap tap;
        auto port = PortWith(c.decoder);
        ASSERT_NE(port->m_decode, 0);
        // Through the port, which counts what its decoder refuses.
        port->Decode(100.0, c.bad);
        EXPECT_EQ(port->m_lamp, PORT_LAMP_REJECTED);
        EXPECT_TRUE(tap.records.empty());
        // Both lists of the tap must stay empty, so a refused line may not leak out in another
        // form either.
        EXPECT_TRUE(tap.infos.empty());
        EXPECT_EQ(port->GetRefused(), 1u);
        // The same port reads the good line next, which shows that a refusal leaves nothing behind
        // in the decoder that would spoil the following line.
        port->Decode(100.0, c.good);
        // Taken, neither refused nor passed over: the row is left with the count only.
        EXPECT_EQ(port->m_status.rfind("Refused so far: 1 ", 0), 0u) << c.good << ": " << port->m_status;
        EXPECT_FALSE(tap.records.empty() && tap.infos.empty()) << c.good;
        // A good line neither adds to the count nor sets it back to zero.
        EXPECT_EQ(port->GetRefused(), 1u);
    }
}

// The count is the port's: it survives the decoder being replaced by another.
TEST(DecoderChecks, RefusedCountOutlivesTheDecoder)
{
    auto port = PortWith("GPGGA");
    // A missing checksum and a wrong one, in the next line, both count as refused and as bad
    // checksums.
    port->Decode(1.0, "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,");
    port->Decode(1.0, "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*00");
    EXPECT_EQ(port->GetRefused(), 2u);
    EXPECT_EQ(port->BadChecksums(), 2u);
    EXPECT_EQ(port->m_lamp, PORT_LAMP_REJECTED);
    // Changing m_decode only makes the choice; SetDecode is what puts the new decoder in place.
    port->m_decode = CommsTest::DecoderIndex("HEHDT");
    port->SetDecode();
    // The sum is right and the heading is negative, so the refused count goes to 3 while the count
    // of bad checksums stays at 2.
    port->Decode(1.0, Summed("HEHDT,-4.0,T"));
    EXPECT_EQ(port->GetRefused(), 3u);
    EXPECT_EQ(port->BadChecksums(), 2u);
    // rfind from position 0 tests that the row starts with this text; whatever follows it is left
    // free.
    EXPECT_EQ(port->m_status.rfind("HEHDT refused $HEHDT for a value out of its range", 0), 0u) << port->m_status;
}

// ---- heading and motion ----

TEST(HeadingDecoders, MotionAndHeadingValues)
{
    struct Case {
        const char* decoder;
        const char* line;
        int result;
        float pitch, roll, heave; // NAN: no motion record
        float heading;            // NAN: no heading record
    };
    // NaN cannot be mistaken for a real angle, zero included. It equals nothing, itself included,
    // so the checks below have to use isnan.
    const float none = NAN;
    // TSS and Octans Std 2 fields are hundredths: -0250 is -2.5, and :09000 is a heading of 90. In
    // the lettered Octans sentences P, B and O turn the sign over, while M, T and U keep it.
    // EM3000 sends roll, pitch, heave, heading, so 300,-12 is roll 3.0 and pitch -0.12. A positive
    // result without a record means that the sentence was recognised but broadcast nothing, as
    // with $PHTRO on OctansAll.
    const Case cases[] = {
        {"TSS Std 1", ":00FFCE -0012 +0150F-0250", 1, -2.5f, 1.5f, -0.12f, none},
        {"TSS Std 1", ":00FFCE -0012 +0150F-0250\r", 1, -2.5f, 1.5f, -0.12f, none},
        {"TSS Std 1", "\n:00FFCE -0012 +0150F-0250\r", 0, none, none, none, none},
        {"TSS 1 (No Heave)", ":00FFCE -0012 +0150F-0250", 1, -2.5f, 1.5f, 0.0f, none},
        {"TSS Std 1", ":00FFCE -0012 +xx50F-0250", 0, none, none, none, none},
        // The head of a cut GLL has numbers where the motion fields stand, but not the string's form.
        {"TSS Std 1", "$GNGLL,4552.65403,S,17030", 0, none, none, none, none},
        {"TSS 1(No Heave) + HEHDT", ":00FFCE -0012 +0150F-0250\r", 1, -2.5f, 1.5f, 0.0f, none},
        {"TSS 1(No Heave) + HEHDT", "$HEHDT,4.0,T*2B", 2, none, none, none, 4.0f},
        {"TSS 1(No Heave) + HEHDT", "$HEHDT,4.0,T*2C", 0, none, none, none, none},
        {"HEHDT", "$HEHDT,4.0,T*2B", 1, none, none, none, 4.0f},
        {"HEHDT", "$GPHDT,4.0,T*31", 0, none, none, none, none},
        {"TSS Std 1 + HEHDT", "$HEHDT,4.0,T*2B", 2, none, none, none, 4.0f},
        {"Octans Std 2", ":09000 -0012H+0150 -0250F", 1, -2.5f, 1.5f, -0.12f, 90.0f},
        {"OctansHPR", "$PHTRH,1.50,P,2.00,B,0.10,O*12", 1, -1.5f, -2.0f, -0.1f, none},
        {"OctansHPR", "$PHTRH,1.50,M,2.00,T,0.10,U*03", 1, 1.5f, 2.0f, 0.1f, none},
        {"OctansHPR", "$PHTRH,1.50,P,2.00,B,0.10,O", 0, none, none, none, none},
        {"OctansPR", "$PHTRO,1.50,P,2.00,B*45", 1, -1.5f, -2.0f, 0.0f, none},
        {"OctansAll", "$PHTRO,1.50,P,2.00,B*45", 4, none, none, none, none},
        {"OctansAll", "$PHINF,00000000*75", 2, none, none, none, none},
        {"OctansHead", "$HEHDT,4.0,T*2B", 1, none, none, none, 4.0f},
        {"OctansHead", "$HEHDT,4.0,T", 0, none, none, none, none},
        {"OctansLinear", "$HEHDT,4.0,T*2B", 1, none, none, none, none},
        {"CDL 1", "H123.4P-1.5R2.0T", 1, -1.5f, 2.0f, 0.0f, 123.4f},
        {"CDL 1", "H123.4P-1.5R2.0", 0, none, none, none, none},
        {"CDL Mini Tilt", "\r\nP-01.500R+02.000\r", 1, -1.5f, 2.0f, 0.0f, none},
        {"CDL Mini Tilt", "P-01.500X+02.000", 0, none, none, none, none},
        {"Simrad EM3000", "300,-12,10,9000", 1, -0.12f, 3.0f, 0.1f, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + ": " + c.line);
        Tap tap;
        EXPECT_EQ(DecodeOne(c.decoder, c.line, 1), c.result);
        const CSnsrMru* mru = tap.Last<CSnsrMru>();
        // Compares presence with expectation first, so a motion record that should not have come
        // fails as surely as one that is missing.
        ASSERT_EQ(mru != nullptr, !std::isnan(c.pitch));
        if (mru) {
            EXPECT_FLOAT_EQ(mru->pitch, c.pitch);
            EXPECT_FLOAT_EQ(mru->roll, c.roll);
            EXPECT_FLOAT_EQ(mru->heave, c.heave);
            EXPECT_EQ(mru->sensorId, 1);
        }
        const CSnsrGyro* gyro = tap.Last<CSnsrGyro>();
        ASSERT_EQ(gyro != nullptr, !std::isnan(c.heading));
        if (gyro) {
            EXPECT_FLOAT_EQ(gyro->heading, c.heading);
        }
    }
}

// A TSS1 string whose shape holds has its signed fields read as the digits they are: every sign form
// (a blank, plus, minus) and zero of either sign gives what the full number reader gives the same
// span, down to the sign of a zero.
TEST(HeadingDecoders, Tss1FieldsReadAsTheFullReaderReadsThem)
{
    // Nine forms in each of three fields give 729 lines for each of the two decoders. Each form is
    // five characters wide, so the columns stay where they are whatever the sign.
    const std::string fields[] = {" 0000", "+0000", "-0000", " 0150", "+0012", "-0250", " 9999", "-9999", "+0001"};
    // Reads the same five columns, both ends included, with the general number reader. It divides
    // as a double and narrows to float last; the decoder's own result has to match this to the
    // last bit.
    const auto full = [](const std::string& line, size_t first) {
        double v = 0;
        EXPECT_TRUE(CommsText::FieldAt(line, first, first + 4, v));
        return float(v / 100.0);
    };
    // 0.0 == -0.0 is true in floating point, so the sign bit is compared as well.
    const auto same = [](float got, float want) { return got == want && std::signbit(got) == std::signbit(want); };
    for (const char* decoder : {"TSS Std 1", "TSS 1 (No Heave)"})
        for (const std::string& heave : fields)
            for (const std::string& roll : fields)
                for (const std::string& pitch : fields) {
                    // The columns follow from this layout: the eight characters up to the first
                    // blank put heave at 8, roll at 14 and pitch at 20. Those are the offsets
                    // given to full below.
                    const std::string line = ":00FFCE " + heave + " " + roll + "F" + pitch;
                    SCOPED_TRACE(std::string(decoder) + ": " + line);
                    Tap tap;
                    ASSERT_EQ(DecodeOne(decoder, line), 1);
                    const CSnsrMru* mru = tap.Last<CSnsrMru>();
                    ASSERT_TRUE(mru);
                    const bool noHeave = std::strcmp(decoder, "TSS Std 1") != 0;
                    // Without heave the value must be a plain positive zero, even when the line
                    // says "-0000" or "-9999".
                    EXPECT_TRUE(same(mru->heave, noHeave ? 0.0f : full(line, 8))) << mru->heave;
                    EXPECT_TRUE(same(mru->roll, full(line, 14))) << mru->roll;
                    EXPECT_TRUE(same(mru->pitch, full(line, 20))) << mru->pitch;
                }
}

// An EM3000 port takes a framed datagram's values as found; the same text arriving as a line reads
// as the same values, on the port that framed it and on a fresh decoder, and another text is read as
// written. Values out of range are refused either way.
TEST(HeadingDecoders, Em3000DatagramAndItsTextReadAlike)
{
    // The values are the raw 16-bit words of the datagram: hundredths, three of them signed and
    // the heading not.
    struct Case {
        int16_t roll, pitch, heave;
        uint16_t heading;
        bool refused;
    };
    // The rows stand at the edges of the ranges: a heading word of 36000 is taken and 36001 is
    // not, 17999 passes for roll and pitch, and -32768 for roll, or -327.68 degrees, is refused.
    const Case cases[] = {{300, -12, 10, 9000, false}, {-32768, 32767, -1, 0, true},     {0, 0, 0, 35999, false},
                          {1, -1, 9999, 36000, false}, {-17999, 17999, -9999, 1, false}, {5, 6, 7, 36001, true}};
    // The records one decoding sends, as text with their times and ids.
    const auto recordsOf = [](const std::function<int()>& decode, int& result) {
        // A tap of its own for each decoding, so that the records of one cannot slip into the list
        // of another. The decoding has to run while the tap exists.
        Tap tap;
        result = decode();
        std::vector<std::string> out;
        // Time and id are added to the text, so two records that differ only in those do not
        // compare as equal.
        for (const auto& r : tap.records)
            out.push_back(r->GetString() + Oru::Format(" t=%.9f id=%d", r->time, r->sensorId));
        return out;
    };
    for (const Case& c : cases) {
        const std::string text = Oru::Format("%d,%d,%d,%u", c.roll, c.pitch, c.heave, unsigned(c.heading));
        SCOPED_TRACE(text);
        std::string datagram("\x90\x90", 2);
        // The words go out low byte first. The cast keeps the bit pattern of a negative value: -12
        // becomes FFF4 hex and is sent as F4 FF. A heading of 9000, 2328 hex, is sent as 28 23.
        for (const uint16_t word : {uint16_t(c.roll), uint16_t(c.pitch), uint16_t(c.heave), c.heading}) {
            datagram += char(word & 0xFF);
            datagram += char(word >> 8);
        }
        // The second argument of 0 makes a port that takes framed binary datagrams instead of
        // lines. It is kept for the whole row, as the text is later given to the decoder that
        // framed the datagram.
        auto binary = PortWith("Simrad EM3000", 0);
        int framedResult = 0, againResult = 0, freshResult = 0;
        const auto framed = recordsOf(
            [&] {
                // Adds up what each byte returns. The bytes before the last must add nothing,
                // since the total for a whole datagram has to be 1.
                int messages = 0;
                for (const char b : datagram)
                    messages += binary->TakeByte(100.0, uint8_t(b));
                return messages;
            },
            framedResult);
        // A datagram counts as one message even when its values are refused; only the records tell
        // the two cases apart.
        EXPECT_EQ(framedResult, 1);
        // The port shows the binary message as the text that the same values would have had as a
        // line.
        EXPECT_EQ(binary->m_lastMsg, text);
        EXPECT_EQ(framed.empty(), c.refused);
        // A text as a line, on the decoder that framed the datagram and on a fresh one: the records of
        // the first, after checking that both read it alike.
        const auto onBoth = [&](const std::string& line) {
            const auto again = recordsOf(
                [&] {
                    // Decode takes a string it may change, so it gets a copy and the line stays
                    // intact for the fresh decoder.
                    std::string copy = line;
                    return binary->GetDecoder()->Decode(100.0, copy, 0);
                },
                againResult);
            const auto fresh = recordsOf([&] { return DecodeOne("Simrad EM3000", line); }, freshResult);
            // The first decoder still has the datagram's values and the fresh one has none. Equal
            // records show that values kept from a datagram do not get into a line with another
            // text.
            EXPECT_EQ(again, fresh);
            EXPECT_EQ(againResult, freshResult);
            return again;
        };
        // The two can be compared, times and ids included, because both were decoded at 100.0 on
        // bank 0.
        EXPECT_EQ(framed, onBoth(text));
        // Another text is read as written.
        onBoth(Oru::Format("%d,%d,%d,%u", c.roll + 1, c.pitch, c.heave, unsigned(c.heading)));
    }
    // Before any datagram an empty line is no reading.
    EXPECT_EQ(DecodeOne("Simrad EM3000", ""), 0);
}

TEST(HeadingDecoders, OctansStatusCharacters)
{
    struct Case {
        char heave, heading;
        int heaveStatus;
        const char* heaveText;
        int headingStatus;
        const char* headingText;
    };
    // Capitals mean nominal, with status 1, and small letters mean aligning, with 0. A character
    // that is not known gives 0 with an empty text, so the status alone does not tell it from
    // aligning. The line is read in all three cases.
    const Case cases[] = {
        {'H', 'F', 1, "Heave Nominal", 1, "Heading Nominal"},
        {'h', 'f', 0, "Heave Aligning", 0, "Heading Aligning"},
        {'?', 'A', 0, "", 2, "General Alarm"},
    };
    for (const Case& c : cases) {
        Tap tap;
        std::string line = ":09000 -0012H+0150 -0250F";
        // Position 12 follows the five heave characters and position 24 follows the pitch, so the
        // numbers around them stay untouched.
        line[12] = c.heave;
        line[24] = c.heading;
        EXPECT_EQ(DecodeOne("Octans Std 2", line), 1);
        EXPECT_EQ(tap.Last<CSnsrMru>()->status, c.heaveStatus);
        EXPECT_EQ(tap.Last<CSnsrMru>()->text, c.heaveText);
        EXPECT_EQ(tap.Last<CSnsrGyro>()->status, c.headingStatus);
        EXPECT_EQ(tap.Last<CSnsrGyro>()->text, c.headingText);
    }
}

TEST(HeadingDecoders, OctansSpeedsAndLinearUseTheKeptValues)
{
    Tap tap;
    auto all = PortWith("OctansAll");
    // Heading, pitch and roll are kept by this decoder for the speed and linear sentences that
    // follow, so the order of these lines matters.
    all->Decode(1.0, "$HEHDT,90.0,T*16");
    all->Decode(1.1, "$PHTRO,1.50,P,2.00,B*45");
    all->Decode(1.2, "$PHSPD,1.000,0.000,0.000*5C");
    const CSnsrPos* pos = tap.Last<CSnsrPos>();
    ASSERT_TRUE(pos);
    // A first speed of 1 at a kept heading of 90 degrees comes out as x = 1 and y = 0. Without the
    // heading line before it there would be no 90 to turn it by. The small tolerance allows for
    // the rounding of sine and cosine.
    EXPECT_NEAR(pos->local.x, 1.0, 1e-12);
    EXPECT_NEAR(pos->local.y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(pos->geo.x, 1.0);
    // The sentence itself has no pitch or roll. The -1.5 and -2.0 below come from the $PHTRO line,
    // with the signs that P and B gave them.
    all->Decode(1.3, "$PHLIN,0.120,-0.050,0.300*79");
    const CSnsrMru* lin = tap.Last<CSnsrMru>();
    EXPECT_FLOAT_EQ(lin->pitch, -1.5f);
    EXPECT_FLOAT_EQ(lin->roll, -2.0f);
    EXPECT_FLOAT_EQ(lin->heave, 0.3f);
    // The order is crossed: spare1 takes the second number of the sentence and spare2 the first.
    EXPECT_FLOAT_EQ(lin->spare1, -0.05f);
    EXPECT_FLOAT_EQ(lin->spare2, 0.12f);

    // Drops the records of the first port, so that those read below can only come from the second
    // one.
    tap.Clear();
    auto linear = PortWith("OctansLinear");
    linear->Decode(2.0, "$PHTRO,1.50,P,2.00,B*45"); // not one of its sentences
    EXPECT_EQ(linear->m_lamp, PORT_LAMP_REJECTED);
    linear->Decode(2.1, "$PHLIN,0.120,-0.050,0.300*79");
    // The refused $PHTRO may not have been kept in passing: pitch and roll stay at zero instead of
    // -1.5 and -2.0.
    EXPECT_FLOAT_EQ(tap.Last<CSnsrMru>()->pitch, 0.0f);
    EXPECT_FLOAT_EQ(tap.Last<CSnsrMru>()->roll, 0.0f);
}

TEST(HeadingDecoders, OctansHeadingSetsTurnGreenWhenComplete)
{
    for (const char* decoder : {"OctansHead", "OctansGHPR"}) {
        SCOPED_TRACE(decoder);
        auto port = PortWith(decoder);
        // Empties the set of sentences seen so far. OctansHead then needs $PHINF and the heading
        // to be complete, and OctansGHPR needs $PHTRH as well.
        port->GetDecoder()->m_rxMask = 0;
        port->Decode(1.0, "$PHINF,00000000*75");
        if (std::string(decoder) == "OctansGHPR")
            port->Decode(1.1, "$PHTRH,1.50,P,2.00,B,0.10,O*12");
        port->Decode(1.2, "$HEHDT,4.0,T*2B");
        EXPECT_EQ(port->m_lamp, PORT_LAMP_COMPLETE);
        // One second later a heading comes alone. The earlier sentences no longer count for it, so
        // the lamp has to fall back from complete.
        port->Decode(2.2, "$HEHDT,4.0,T*2B");
        EXPECT_EQ(port->m_lamp, PORT_LAMP_INCOMPLETE);
    }
}

// ---- depth, sound speed, pressure ----

TEST(DepthDecoders, ReadingsAndRejections)
{
    // The value is a depth, a distance, a sound speed or a temperature, according to the type. It
    // is not looked at when the type is -1.
    struct Case {
        const char* decoder;
        const char* line;
        int result;
        int type; // record type, -1 none
        double value;
    };
    // The unit letter scales the depth: 1250 with C is centimetres and gives 12.5 m. The bathy
    // number is also in hundredths, so 1234 is 12.34. A marker of zero is recognised with result 1
    // but sends no record, whereas a line of the wrong length gives 0.
    const Case cases[] = {
        {"SonDepth", "$SONDEP,12.5,0.0,M*54", 1, SNSR_Z, 12.5},
        {"SonDepth", "$SONDEP,1250,0.0,C*44", 1, SNSR_Z, 12.5},
        {"SonDepth", "$SONDEP,12.5,,M*7A", 1, SNSR_Z, 12.5},
        {"SonDepth", "$SONDEP,,,M*62", 0, -1, 0},
        {"Digi", "00001 12.3456", 1, SNSR_Z, 12.3456},
        {"Digi", "000012", 0, -1, 0},
        {"AML Smart SVP", "10.02 1498.70", 1, SNSR_SOS, 1498.7},
        {"AML Smart SVP", "10.02 0.5", 0, -1, 0},
        {"Speed of Sound", "  1498.70 \r", 1, SNSR_SOS, 1498.7},
        {"Speed of Sound", "1.0", 0, -1, 0},
        {"TSS Altimeter 1", "012.34", 1, SNSR_MARKER, 12.34},
        {"TSS Altimeter 1", "000.00", 1, -1, 0},
        {"TSS Altimeter 1", "012.345", 0, -1, 0},
        {"Ulvertech Bathy", "BATHY 1234", 1, SNSR_MARKER, 12.34},
        {"Ulvertech Bathy", "BATHY 0000", 1, -1, 0},
        {"Ulvertech Bathy", "BATHY 12345", 0, -1, 0},
        {"Vosk Sensors", "$SDDBT,18.0,f,5.4,M,3.0,F*3D", 1, SNSR_ALT, 5.4},
        {"Vosk Sensors", "$SDDBT,18.0,x", 0, -1, 0},
        // No metres, no depth: a cut sentence or an empty field gives nothing rather than 0 m.
        {"Vosk Sensors", "$SDDBT,7.7,f,", 0, -1, 0},
        {"Vosk Sensors", "$SDDBT,7.7,f,,M,,F*06", 0, -1, 0},
        {"Vosk Sensors", "$SDDBT,,f,2.3,M,,F*07", 1, SNSR_ALT, 2.3},
        {"Vosk Sensors", "$SDDBT,18.0,f,5.4,M,3.0,F*3C", 0, -1, 0},
        {"Vosk Sensors", "$SDDBT,", 0, -1, 0},
        {"Vosk Sensors", "$YXMTW,17.9,C*1D", 1, SNSR_TMP, 17.9},
        {"Vosk Sensors", "$SDDPT,5.3,0.4,*79", 1, -1, 0},
        {"Vosk Sensors", "$SDVHW,231.3,T,229.9,M,6.6,N,12.3,K*71", 0, -1, 0},
        {"Vosk Pressure", "no request word here", -1, -1, 0},
        {"Vosk Pressure", "MEASURE -P 101.3 -PU kPa", 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + ": " + c.line);
        Tap tap;
        EXPECT_EQ(DecodeOne(c.decoder, c.line, 2), c.result);
        // ASSERT, because the first record is taken from the list just below.
        ASSERT_EQ(tap.records.size(), c.type < 0 ? 0u : 1u);
        if (c.type < 0)
            continue;
        const CSnsrInf* r = tap.records[0].get();
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->sensorId, 2);
        // Each record type keeps its reading under another name. A type without a branch here
        // would leave 0, which no row with a record expects.
        double v = 0;
        if (auto* z = dynamic_cast<const CSnsrZ*>(r))
            v = z->depth;
        if (auto* s = dynamic_cast<const CSnsrSOS*>(r))
            v = s->sos;
        if (auto* m = dynamic_cast<const CSnsrMarker*>(r))
            v = m->distance;
        if (auto* a = dynamic_cast<const CSnsrAlt*>(r))
            v = a->altitude;
        if (auto* t = dynamic_cast<const CSnsrTmp*>(r))
            v = t->temperature;
        // The tolerance leaves room for a reading held in a float: near 1498.7 that can be off by
        // up to about 0.00006.
        EXPECT_NEAR(v, c.value, 1e-4);
    }
}

// A sound speed is taken only from a line of the decoder's form and only when water can have it. Every
// refusal is said on the port's row, and on the console once while the same reason lasts; the speed-of-sound
// source shows only what was taken.
TEST(DepthDecoders, SoundSpeedLinesAreTakenOrRefusedAndSaid)
{
    // Only fills the column in the refused rows; the said text is what decides which branch a row
    // takes.
    constexpr double kRefused = 0.0;
    // The two reasons are kept apart: a line that does not have the decoder's form, and a line of
    // the right form whose number no water can have.
    const char* const kUnread = "cannot read the lines";
    const char* const kImpossible = "for a value out of its range";
    struct Case {
        const char* decoder;
        const char* line;
        double taken;
        const char* said; // the reason of a refusal
    };
    const Case cases[] = {
        {"Speed of Sound", "1490.25", 1490.25, nullptr},
        {"Speed of Sound", "  1490.25 \r", 1490.25, nullptr},   // blanks around the number
        {"Speed of Sound", "10.00 1490.25", kRefused, kUnread}, // a probe's pressure first: not one number
        {"Speed of Sound", "1 490.25", kRefused, kUnread},      // a thousands blank: two numbers
        {"Speed of Sound", "2 500", kRefused, kUnread},         // ... and the first of them no sound speed
        {"Speed of Sound", "1490.25 m/s", kRefused, kUnread},   // a unit after it
        {"Speed of Sound", "sound speed", kRefused, kUnread},   // no number at all
        {"Speed of Sound", "10", kRefused, kImpossible},        // one number, no water's
        {"Speed of Sound", "1299.9", kRefused, kImpossible},    // just below the slowest water
        {"Speed of Sound", "2500", kRefused, kImpossible},      // far above the fastest
        {"Speed of Sound", "1800", 1800.0, nullptr},            // the fastest water
        {"AML Smart SVP", "10.00 1490.25", 1490.25, nullptr},   // the probe's own line
        {"AML Smart SVP", "10.00 10.5", kRefused, kImpossible}, // its sound speed no water's
        {"AML Smart SVP", "10.00 2500", kRefused, kImpossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + ": " + c.line);
        CommsTest::ReportTap reports;
        Tap tap;
        CSpdSnd source;
        // The source gets the same limits as water has in CSnsrSOS, so it does not turn away a
        // speed that the decoder accepts, such as 1800. It must exist before the lines are
        // decoded, or it would miss what is broadcast.
        source.SetMinMax(CSnsrSOS::kLeastInWater, CSnsrSOS::kMostInWater);
        auto port = PortWith(c.decoder);
        // The same line goes in twice, at 100 and 101 seconds. Both are counted, but a repeated
        // refusal may reach the console only once.
        for (int i = 0; i < 2; ++i)
            port->Decode(100.0 + i, c.line);
        if (c.said) {
            EXPECT_TRUE(tap.records.empty());
            EXPECT_EQ(port->GetRefused(), 2u);
            EXPECT_NE(port->m_status.find(c.said), std::string::npos) << port->m_status;
            const auto console = reports.Of(Oru::ReportKind::Comms, 0);
            ASSERT_EQ(console.size(), 1u);
            EXPECT_NE(console[0].text.find(c.said), std::string::npos) << console[0].text;
            // 1500.0 is what the source answers as long as it has taken nothing. With a time of
            // 0.0 it shows that the refused number did not get through.
            EXPECT_EQ(source.GetXd(0.0), 1500.0);
            EXPECT_EQ(source.GetAvg(), 1500.0);
            EXPECT_EQ(source.GetTmSos(), 0.0);
        } else {
            ASSERT_EQ(tap.records.size(), 2u);
            EXPECT_NEAR(tap.Last<CSnsrSOS>()->sos, c.taken, 1e-3);
            EXPECT_EQ(port->GetRefused(), 0u);
            EXPECT_NEAR(source.GetXd(0.0), c.taken, 1e-3);
            // The time is that of the second line, 100.0 + 1, so the source follows the latest
            // reading.
            EXPECT_EQ(source.GetTmSos(), 101.0);
        }
    }
}

TEST(DepthDecoders, SpeedLogKeepsEmptyFieldsInPlace)
{
    Tap tap;
    // The magnetic course is empty. If empty fields were skipped, 6.6 would move up into its place
    // and the knots would be read from the wrong field.
    EXPECT_EQ(DecodeOne("Vosk Sensors", "$VWVHW,231.3,T,,M,6.6,N,12.3,K*49"), 1);
    const CSnsrVTG* vtg = tap.Last<CSnsrVTG>();
    ASSERT_TRUE(vtg);
    EXPECT_FLOAT_EQ(vtg->courseTrue, 231.3f);
    EXPECT_FLOAT_EQ(vtg->courseMagnetic, 0.0f);
    EXPECT_FLOAT_EQ(vtg->speedKnots, 6.6f);
    EXPECT_FLOAT_EQ(vtg->speedKmh, 12.3f);
    // The line is cut before its last unit and its checksum, and gives no record, although the
    // speeds can still be read.
    EXPECT_EQ(DecodeOne("Vosk Sensors", "$VWVHW,231.3,T,229.9,M,6.6,N,12.3"), 0);
}

TEST(DepthDecoders, PressureUnits)
{
    // The degree byte and the letter after it are separate literals because a hex escape takes in
    // all the hex digits that follow, and C and F are such digits. K needs no sign in the line and
    // gets one in the record, while a C without its sign gives an empty unit.
    const std::pair<const char*, const char*> cases[] = {
        {"-TU \xB0"
         "C OK",
         "\u00B0C"}, // Latin-1 degree sign
        {"-TU \xC2\xB0"
         "C OK",
         "\u00B0C"}, // the same sent as UTF-8
        {"-TU \xB0"
         "F OK",
         "\u00B0F"},
        {"-TU K OK", "\u00B0K"},
        {"-TU C OK", ""},
    };
    for (auto [tail, unit] : cases) {
        SCOPED_TRACE(tail);
        Tap tap;
        // The byte 02 in front of the request word must not keep the decoder from finding the
        // word.
        EXPECT_EQ(DecodeOne("Vosk Pressure", std::string("\x02MEASURE -P 101.325 -PU kPa -T 12.5 ") + tail), 1);
        const CSnsrPressure* p = tap.Last<CSnsrPressure>();
        ASSERT_TRUE(p);
        EXPECT_FLOAT_EQ(p->pressure, 101.325f);
        EXPECT_EQ(p->pressureUnit, "kPa");
        EXPECT_FLOAT_EQ(p->temperature, 12.5f);
        EXPECT_EQ(p->temperatureUnit, unit);
    }
}

TEST(DepthDecoders, AmlWakeBytesAreSpacedOut)
{
    Owner owner;
    auto port = PortWith("AML Smart SVP");
    port->m_owner = &owner;
    // Enabling is what sends the wake bytes, so the owner must already be set.
    port->Enable(1);
    // Four messages of one byte each. The text alone would look the same if all had been sent at
    // once.
    ASSERT_EQ(owner.sent.size(), 4u);
    EXPECT_EQ(owner.sent[0] + owner.sent[1] + owner.sent[2] + owner.sent[3], "\r\rM\r");
    // Starts at the second message, as each is compared with the one before it. The gap has to be
    // at least 10 ms, with no upper limit tested.
    for (size_t i = 1; i < owner.sentAt.size(); ++i)
        EXPECT_GE(owner.sentAt[i] - owner.sentAt[i - 1], std::chrono::milliseconds(10));
    owner.sent.clear();
    // Disabling must send nothing, so the wake bytes belong to enabling only.
    port->Enable(0);
    EXPECT_TRUE(owner.sent.empty());
}

// The request's CRC against an outside implementation of the Modbus CRC (python3-crcmod).
std::string CrcmodModbus(const std::string& hexBytes)
{
    // hexBytes goes into the command line as it stands, so it may hold hex digits only. Error
    // output is thrown away: without Python or the module the result is an empty string, which the
    // caller takes as a reason to skip.
    const std::string cmd = "/usr/bin/python3 -c \"import crcmod.predefined,binascii,sys;"
                            "print('%04X' % crcmod.predefined.mkCrcFun('modbus')(binascii.unhexlify(sys.argv[1])))\" " +
                            hexBytes + " 2>/dev/null";
    return RunCommand(cmd).FirstLine();
}

TEST(DepthDecoders, PressureRequestOncePerSecond)
{
    Owner owner;
    auto port = PortWith("Vosk Pressure");
    port->m_owner = &owner;
    CDecode* d = port->GetDecoder();
    // 5.5 comes too early, and so does 6.0, exactly one second after the first request. 6.05 and
    // 7.1 each come 1.05 s after the request before them and send.
    for (double t : {5.0, 5.5, 6.0, 6.05, 7.1})
        d->OnTrigger(t, 0.05);
    ASSERT_EQ(owner.sent.size(), 3u); // at 5.0, 6.05 and 7.1
    // The length is given because the head is compared as bytes, not as text: three leading bytes
    // and the seven letters make 10. The request adds two bytes of CRC, which makes the 12 checked
    // below.
    const std::string head("\xF0\x64\x07MEASURE", 10);
    const std::string& req = owner.sent[0];
    ASSERT_EQ(req.size(), 12u);
    EXPECT_EQ(req.substr(0, 10), head);
    // Nothing in the request changes from one second to the next, so the repeats must be
    // identical.
    EXPECT_EQ(req, owner.sent[1]);

    char hex[32] = {};
    // Writes two digits and a closing zero for each byte; the next byte overwrites that zero. Ten
    // bytes need 21 characters, which fit in the 32.
    for (size_t i = 0; i < head.size(); ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", uint8_t(head[i]));
    const std::string reference = CrcmodModbus(hex);
    // The skip comes after the checks of timing, length and head, so those still count on a PC
    // without the module.
    if (reference.empty())
        GTEST_SKIP() << "python3-crcmod is not installed (scripts/install-deps installs it)";
    char ours[8];
    // Modbus sends the low byte of the CRC first, so byte 11 is the high one and is printed first
    // to match the reference.
    std::snprintf(ours, sizeof ours, "%02X%02X", uint8_t(req[11]), uint8_t(req[10]));
    EXPECT_EQ(std::string(ours), reference);
}

// ---- target data and stall pings ----

TEST(TargetDecoders, StallSentences)
{
    struct Case {
        const char* decoder;
        const char* sentence;
        int result;
        int stall; // -1: nothing broadcast
    };
    // The trailing comma is optional, but it is part of the sum: 69 hex with it, 45 without.
    // $PQVXSTQ carries its correct sum, so it is the name that gets it passed over. A 1 switches
    // the stall on and a 2 gives 0. A bare "17" is taken by SP SW without a broadcast, as it is a
    // flow control number.
    const Case cases[] = {
        {"SP SW", "$PQVXSTP,1,*69\r", 1, 1},
        {"SP SW", "$PQVXSTP,1*45", 1, 1},
        {"SP String", "$PQVXSTP,2,*6A", 1, 0},
        {"SP String", "$PQVXSTP,1,*68", 0, -1},
        {"SP String", "$PQVXSTP,1*44", 0, -1},
        {"SP String", "$PQVXSTQ,1,*68", 0, -1},
        {"SP String", "$PQVXSTP,1", 0, -1},
        {"SP String", "17", 0, -1},
        {"SP SW", "17", 1, -1},
        {"SP HW", "$PQVXSTP,1,*69", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + ": " + c.sentence);
        Tap tap;
        EXPECT_EQ(DecodeOne(c.decoder, c.sentence), c.result);
        ASSERT_EQ(tap.stalls.size(), c.stall < 0 ? 0u : 1u);
        if (c.stall < 0)
            continue;
        EXPECT_EQ(tap.stalls[0].stallOn, c.stall);
        EXPECT_EQ(tap.stalls[0].stall, c.stall);
    }
}

TEST(TargetDecoders, TargetDataForms)
{
    struct Case {
        const char* sentence;
        int result;
        int flag1, flag2; // -1: nothing broadcast
    };
    // The fourth number is optional and sets both flags; without it both are 0. The last row has
    // all its fields but a wrong sum.
    const Case cases[] = {
        {"$PQVXDTS,12.5,-3.0,40.0,1,*53", 1, 1, 1},   {"$PQVXDTS,12.5,-3.0,40.0,*4E", 1, 0, 0},
        {"$PQVXDTS,12.5,-3.0,40.0,1*7F", 1, 1, 1},    {"$PQVXDTS,12.5,-3.0,40.0*62", 1, 0, 0},
        {"$PQVXDTS,12.5,-3.0,40.0,1,*52", 0, -1, -1},
    };
    // One port for all the rows, unlike most tables here, because what the decoder keeps from one
    // sentence to the next is the point of the test.
    auto port = PortWith("QVX DTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Tap tap;
        // A long form first, so a short form must clear what it left.
        std::string first = "$PQVXDTS,1,2,3,1,*61";
        port->GetDecoder()->Decode(0.0, first, 0);
        // Takes away the record of the long form, so that the count below is only that of the
        // row's own sentence.
        tap.Clear();
        std::string msg = c.sentence;
        EXPECT_EQ(port->GetDecoder()->Decode(1.0, msg, 0), c.result);
        ASSERT_EQ(tap.targets.size(), c.flag1 < 0 ? 0u : 1u);
        if (c.flag1 < 0)
            continue;
        EXPECT_DOUBLE_EQ(tap.targets[0].b1, 12.5);
        EXPECT_DOUBLE_EQ(tap.targets[0].b2, -3.0);
        EXPECT_DOUBLE_EQ(tap.targets[0].b3, 40.0);
        EXPECT_EQ(tap.targets[0].flag1, c.flag1);
        EXPECT_EQ(tap.targets[0].flag2, c.flag2);
    }
}

TEST(TargetDecoders, FlowControlAndWholeNumbers)
{
    auto hw = PortWith("SP HW");
    // The flow state belongs to this family of decoders and cannot be reached through the base
    // class.
    auto* d = dynamic_cast<CSD_TargetFamily*>(hw->GetDecoder());
    ASSERT_TRUE(d);
    // 17 and 19 are the ASCII control characters XON and XOFF, written here as decimal text: the
    // first sets the flow to 1, the second to 0.
    hw->Decode(1.0, "17");
    EXPECT_EQ(*d->m_flow, 1);
    EXPECT_EQ(hw->m_lamp, PORT_LAMP_COMPLETE);
    hw->Decode(2.0, "19");
    EXPECT_EQ(*d->m_flow, 0);

    // Binary: SP HW only watches flow bytes; SP SW also frames datagrams.
    auto sw = PortWith("SP SW", 0);
    // The length must be given, as the zero high bytes would end the string early. After the two
    // 90 hex bytes come four words, low byte first, which the port shows as "1,2,3,4".
    const std::string datagram("\x90\x90\x01\x00\x02\x00\x03\x00\x04\x00", 10);
    EXPECT_EQ(CommsTest::Feed(*sw, datagram), 1);
    EXPECT_EQ(sw->m_lastMsg, "1,2,3,4");
    // Switches the line port used above to binary, so the same SP HW decoder now sees single
    // bytes.
    hw->m_sync = 0;
    EXPECT_EQ(CommsTest::Feed(*hw, datagram), 0);
    // 13 hex is 19, the same XOFF that came as text above. As a raw byte it is a whole message by
    // itself, whereas the ten bytes of the datagram gave none.
    EXPECT_EQ(hw->NewByte(3.0, 0x13), 1);
}

TEST(TargetEncoders, OneTextPerCall)
{
    auto port = std::make_unique<CPort>();
    // As with the decoder, the number only makes the choice and SetEncode puts the encoder in
    // place, so GetEncoder has to come after it.
    port->m_encode = 1;
    port->SetEncode();
    CEncode* e = port->GetEncoder();
    EXPECT_EQ(e->m_name, "QVXTAR");
    // The first text holds more than one line and the second has no line end. What follows the
    // first line end is dropped, not kept for the next call, and a missing line end is added as
    // "\n".
    std::list<std::string> texts = {"$PQVXTAR,1*00\r\nrest", "no line end"};
    char buf[64] = {};
    // The return value is 0 even when a text was written, so success shows in the buffer and in
    // the shorter list.
    EXPECT_EQ(e->Encode(0.0, buf, texts, 0), 0);
    EXPECT_EQ(std::string(buf), "$PQVXTAR,1*00\r\n");
    // Clears the longer first text, so that none of its tail can show behind the second one.
    std::memset(buf, 0, sizeof buf);
    e->Encode(0.0, buf, texts, 0);
    EXPECT_EQ(std::string(buf), "no line end\n");
    EXPECT_TRUE(texts.empty());
    // An empty list is a valid call: there is nothing to take and the result is still 0.
    EXPECT_EQ(e->Encode(0.0, buf, texts, 0), 0);
}

} // namespace
