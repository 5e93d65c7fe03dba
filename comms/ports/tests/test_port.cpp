// Tests of CPort: text and binary framing, lamp and rate, data age, decoder and encoder selection, settings.
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/ReportTap.h"

#include "comms/decoders/HdgDecoders.h"
#include "comms/decoders/TargetDecoders.h"
#include "comms/ports/LumHubPort.h"
#include "comms/ports/SensorSources.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "platform/sys/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using CommsTest::Feed;
using CommsTest::PortWith;
using CommsTest::Tap;

namespace {

struct ReportTap {
    std::vector<Oru::Report> reports;
    ReportTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) { reports.push_back(r); });
    }
    ~ReportTap() { Oru::SetReportHook(nullptr); }
    const Oru::Report* Last(Oru::ReportKind kind, uint32_t code = 0) const
    {
        for (auto it = reports.rbegin(); it != reports.rend(); ++it)
            if (it->kind == kind && (code == 0 || it->code == code))
                return &*it;
        return nullptr;
    }
    int Count(Oru::ReportKind kind) const
    {
        int n = 0;
        for (auto& r : reports)
            n += r.kind == kind;
        return n;
    }
};

TEST(PortFraming, TextMessagesAsDelivered)
{
    struct Case {
        const char* what;
        uint8_t syncChar;
        int rxSize;
        std::string bytes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"LF terminator keeps the CR", '\n', 1000, "$HEHDT,4.0,T*2B\r\n", {"$HEHDT,4.0,T*2B\r"}},
        {"CR terminator drops the LF", '\r', 1000, "AB\r\nCD\r\n", {"AB", "CD"}},
        {"two terminators give an empty message", '\n', 1000, "AB\n\n", {"AB", ""}},
        // Any part of a line too long for the buffer could read as a sentence of its own.
        {"overlong message is dropped whole", '\n', 10, "0123456789abcdefghijKLMNO\nOK\n", {"OK"}},
        {"the longest line the buffer holds", '\n', 10, "012345678\n0123456789\n", {"012345678"}},
        {"overlong CR-terminated message", '\r', 10, "0123456789abcdefghijKLMNO\r\nOK\r\n", {"OK"}},
    };
    // Byte by byte (0), and in reads of 1, 3, 7 and all bytes at once: the same messages.
    const size_t reads[] = {0, 1, 3, 7, 1000};
    for (const Case& c : cases)
        for (size_t read : reads) {
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(read));
            Tap tap;
            auto port = PortWith("<none>");
            port->m_syncChar = c.syncChar;
            port->CfgBufSize(0, c.rxSize);
            int messages = 0;
            if (read == 0) {
                messages = Feed(*port, c.bytes);
            } else {
                const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
                for (size_t at = 0; at < c.bytes.size(); at += read)
                    messages += port->NewBytes(1.0, bytes + at, std::min(read, c.bytes.size() - at));
            }
            EXPECT_EQ(messages, int(c.messages.size()));
            ASSERT_EQ(tap.raw.size(), c.messages.size());
            for (size_t i = 0; i < c.messages.size(); ++i)
                EXPECT_EQ(tap.raw[i].text, c.messages[i]);
        }
}

// What a port made of a stream fed byte by byte: each byte's result, the messages with their times,
// the records its decoder sent, and what it was left holding.
struct SFramed {
    std::vector<int> results;
    std::vector<std::string> messages;
    std::vector<double> times;
    std::vector<int> records;
    std::string lastMsg;
    uint32_t overflows = 0;
    int count = 0;
    int lamp = 0;
};

// Byte by byte through the virtual NewByte, or through the port's own TakeByte.
template <class P> SFramed FrameByteByByte(P& port, const std::string& bytes, bool throughNewByte)
{
    Tap tap;
    SFramed f;
    CPort& base = port;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const double t = 10.0 + 0.001 * double(i);
        const auto b = uint8_t(bytes[i]);
        f.results.push_back(throughNewByte ? base.NewByte(t, b) : port.TakeByte(t, b));
    }
    for (const CSnsrInf& raw : tap.raw) {
        f.messages.push_back(raw.text);
        f.times.push_back(raw.time);
    }
    for (const auto& rec : tap.records)
        f.records.push_back(rec->type);
    f.lastMsg = port.m_lastMsg;
    f.overflows = port.GetOverflows();
    f.count = port.GetByteCount();
    f.lamp = port.m_lamp;
    return f;
}

// The loops that feed ports take the inlined TakeByte; NewByte stays the port's framing for every other
// caller. Both frame alike, on a plain port and on a hub port in each of its modes.
TEST(PortFraming, TakeByteAndNewByteFrameAlike)
{
    struct Setup {
        int hubMode; // -1: a plain port
        const char* decoder;
        int sync;
        uint8_t syncChar;
        int rxSize = 1000;
    };
    const Setup hdt{-1, "HEHDT", 1, '\n'}, hdtShortBuffer{-1, "HEHDT", 1, '\n', 28}, crEnds{-1, "<none>", 1, '\r'},
        semicolonEnds{-1, "<none>", 1, ';'}, binary{-1, "Simrad EM3000", 0, '\n'};
    const Setup hubText{CLumHubPort::kModeAscii, "HEHDT", 1, '\n'},
        hubBinary{CLumHubPort::kModeBinary, "Simrad EM3000", 0, '\n'},
        hubEcho{CLumHubPort::kModeEcho + 1, "HEHDT", 1, '\n'};
    const std::string datagram("\x90\x90\x2C\x01\xF4\xFF\x0A\x00\x28\x23", 10), attitude = "300,-12,10,9000";
    const std::string sentence = "$HEHDT,4.0,T*2B\r\n", read = "$HEHDT,4.0,T*2B\r";
    struct Case {
        const char* what;
        Setup port;
        std::string bytes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"sentences ending CR LF", hdt, sentence + "$HEHDT,5.0,T*2A\r\n", {read, "$HEHDT,5.0,T*2A\r"}},
        {"junk before a sentence, a sentence cut short, an overlong line",
         hdtShortBuffer,
         "ab" + sentence + "$HEHDT,4." + sentence + std::string(30, '7') + "\n" + sentence,
         {"ab" + read, "$HEHDT,4." + read, read}},
        {"CR terminator drops the LF after it", crEnds, "AB\r\nCD\r\n\n", {"AB", "CD"}},
        {"a line feed is text before another terminator", semicolonEnds, "A\nB;\n;C;", {"A\nB", "\n", "C"}},
        {"binary datagrams among noise", binary, "\x01\x90\x55garbage\n" + datagram + datagram, {attitude, attitude}},
        {"hub port decoding text", hubText, "ab" + sentence + sentence, {"ab" + read, read}},
        {"hub port decoding datagrams", hubBinary, "\x55" + datagram, {attitude}},
        {"hub port echoing another", hubEcho, sentence + datagram, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto setUp = [&](CPort& port) {
            port.m_sync = c.port.sync;
            port.m_syncChar = c.port.syncChar;
            port.m_charTime = 0.0005;
            port.CfgBufSize(0, c.port.rxSize);
            port.m_decode = CommsTest::DecoderIndex(c.port.decoder);
            port.SetDecode();
        };
        const auto frameBothWays = [&](auto& viaNewByte, auto& viaTakeByte) {
            setUp(viaNewByte);
            setUp(viaTakeByte);
            return std::make_pair(FrameByteByByte(viaNewByte, c.bytes, true),
                                  FrameByteByByte(viaTakeByte, c.bytes, false));
        };
        std::pair<SFramed, SFramed> framed;
        if (c.port.hubMode < 0) {
            CPort a, b;
            framed = frameBothWays(a, b);
        } else {
            CLumHubPort a, b;
            a.m_mode = b.m_mode = c.port.hubMode;
            framed = frameBothWays(a, b);
        }
        const SFramed& fed = framed.first;
        const SFramed& taken = framed.second;
        EXPECT_EQ(taken.messages, c.messages);
        EXPECT_EQ(taken.messages, fed.messages);
        EXPECT_EQ(taken.times, fed.times);
        EXPECT_EQ(taken.results, fed.results);
        EXPECT_EQ(std::count(taken.results.begin(), taken.results.end(), 1), int(c.messages.size()));
        EXPECT_EQ(taken.records, fed.records);
        EXPECT_EQ(taken.lastMsg, fed.lastMsg);
        EXPECT_EQ(taken.overflows, fed.overflows);
        EXPECT_EQ(taken.count, fed.count);
        EXPECT_EQ(taken.lamp, fed.lamp);
    }
}

// A sentence after junk on its own line starts at its '$' or '!', whatever came before it and however
// the line was cut into reads: every GGA here is decoded, and the junk-only lines decode nothing.
TEST(PortFraming, ASentenceAfterJunkOnItsLineIsDecodedInReadsOfEverySize)
{
    const std::string gga = "$GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,*4B\r";
    struct Line {
        std::string bytes; // without its line feed
        bool decoded;
    };
    const Line lines[] = {
        {"junk$GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,*4C\r", false}, // its checksum fails
        {"noise without a start mark", false},
        {"noise$", false},
        {gga, true},
        {"$GPGGA,094735,5251.01" + gga, true},                           // a sentence cut short
        {"$$!!" + gga, true},                                            // start marks in the junk
        {std::string("\0\0", 2) + gga, true},                            // bytes of a line held low
        {"!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26" + gga, true}, // another talker's sentence
        {std::string("\x01\x7f\xfe\x80 ", 5) + gga, true},               // noise on the line
    };
    std::string bytes;
    int wanted = 0;
    for (const Line& l : lines) {
        bytes += l.bytes + "\n";
        wanted += l.decoded;
    }
    for (size_t read = 1; read <= bytes.size(); ++read) {
        SCOPED_TRACE("read " + std::to_string(read));
        Tap tap;
        auto port = PortWith("GPGGA");
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        for (size_t at = 0; at < bytes.size(); at += read)
            port->NewBytes(1.0, p + at, std::min(read, bytes.size() - at));
        int positions = 0;
        for (const auto& rec : tap.records)
            if (const auto* pos = dynamic_cast<const CSnsrPos*>(rec.get())) {
                ++positions;
                EXPECT_NEAR(pos->geo.y, 52.850156666667, 1e-9);
            }
        EXPECT_EQ(positions, wanted);
        // The port shows the sentence it read, from its start mark.
        EXPECT_EQ(port->m_lastMsg, gga);
        // Lines without a sentence are no reason to say the decoder cannot read the port's sentences.
        EXPECT_EQ(port->GetRefused(), 3u);
    }
}

// A decoder of lines of its own form reads the whole line, start marks and all.
TEST(PortFraming, ALineDecoderKeepsTheJunkBeforeAStartMark)
{
    Tap tap;
    auto port = PortWith("Annotate");
    Feed(*port, "Fuel $4.20 a litre!\n");
    ASSERT_EQ(tap.records.size(), 1u);
    EXPECT_EQ(tap.records[0]->text, "Fuel $4.20 a litre!");
}

TEST(PortFraming, MessageTimeIsFirstByteLessCharacterTime)
{
    Tap tap;
    auto port = PortWith("HEHDT");
    port->m_charTime = 0.01;
    port->m_portNum = 4;
    Feed(*port, "$HEHDT,4.0,T*2B\r\n", 50.0);
    ASSERT_EQ(tap.raw.size(), 1u);
    EXPECT_DOUBLE_EQ(tap.raw[0].time, 50.0 - 0.01);
    EXPECT_EQ(tap.raw[0].sensorId, 4);
    const CSnsrGyro* gyro = tap.Last<CSnsrGyro>();
    ASSERT_TRUE(gyro);
    EXPECT_DOUBLE_EQ(gyro->time, 50.0 - 0.01);
    EXPECT_FLOAT_EQ(gyro->heading, 4.0f);
}

TEST(PortFraming, OverlongMessagesAreCountedAndReportedOnce)
{
    ReportTap reports;
    auto port = PortWith("<none>");
    port->CfgBufSize(0, 10);
    Feed(*port, std::string(25, 'x') + "\n" + std::string(40, 'y') + "\n");
    EXPECT_EQ(port->GetOverflows(), 2u);
    EXPECT_EQ(reports.Count(Oru::ReportKind::Comms), 1);
}

TEST(PortFraming, LatinOneBytesBecomeUtf8InRawRecords)
{
    Tap tap;
    auto port = PortWith("<none>");
    Feed(*port, "12\xB0"
                "C\n");
    ASSERT_EQ(tap.raw.size(), 1u);
    EXPECT_EQ(tap.raw[0].text, "12\u00B0C");
    EXPECT_EQ(port->m_lastMsg, "12\xB0"
                               "C");
}

// The ASCII test looks at eight bytes at a time: one 8-bit byte at any place of a line of any
// length, the word's edges included, still makes the record's text Latin-1 read as UTF-8.
TEST(PortFraming, AnEightBitByteAnywhereInALineIsConverted)
{
    Tap tap;
    auto port = PortWith("<none>");
    for (size_t length = 1; length <= 40; ++length)
        for (size_t at = 0; at <= length; ++at) {
            std::string line(length, 'a');
            for (size_t i = 0; i < length; ++i)
                line[i] = char('A' + i % 26);
            // at == length: a line all ASCII.
            if (at < length)
                line[at] = char(0x80 | (at * 7 + length) % 128);
            tap.raw.clear();
            Feed(*port, line + "\n");
            ASSERT_EQ(tap.raw.size(), 1u);
            ASSERT_EQ(tap.raw[0].text, Sys::Latin1ToUtf8(line)) << "length " << length << ", 8-bit byte at " << at;
            ASSERT_EQ(port->m_lastMsg, line);
        }
}

// A loading settings object holding the given items.
CESetObj* LoadingObj(CESet& set, const std::vector<std::pair<std::string, std::string>>& items)
{
    CESetObj* obj = set.AddCol("Ports")->AddObj("Port", "CPort");
    for (auto& [key, value] : items)
        obj->AddTail(new CESetItm(key, value));
    return obj;
}

TEST(PortFraming, RxSizeIsKeptInRange)
{
    const std::pair<int, int> cases[] = {{0, 1000}, {-5, 1000}, {1, 1}, {65536, 65536}, {1 << 30, 65536}};
    for (auto [asked, kept] : cases) {
        CPort port;
        port.CfgBufSize(0, asked);
        EXPECT_EQ(port.m_rxSize, kept) << asked;
        CPort loaded;
        CESet set(0);
        loaded.Settings(*LoadingObj(set, {{"RxSize", std::to_string(asked)}}));
        EXPECT_EQ(loaded.m_rxSize, kept) << asked;
    }
}

TEST(PortFraming, EchoLinesOnTheCommsConsole)
{
    ReportTap reports;
    auto text = PortWith("<none>");
    text->m_echo = 1;
    text->m_portNum = 1;
    Feed(*text, "A\xB0\n");
    auto binary = PortWith("Simrad EM3000", 0);
    binary->m_echo = 1;
    binary->NewByte(2.5, 0x90);
    std::vector<std::string> lines;
    for (auto& r : reports.reports)
        if (r.kind == Oru::ReportKind::Comms)
            lines.push_back(r.text);
    const std::vector<std::string> expected = {"EComm 2: A\u00B0", "EComm 1: 2.5000 <0x90>"};
    EXPECT_EQ(lines, expected);
}

// A stream of EM3000 datagrams after garbage still frames every datagram, in binary mode.
TEST(PortFraming, BinaryFramingThroughTheDecoder)
{
    Tap tap;
    auto port = PortWith("Simrad EM3000", 0);
    const std::string datagram("\x90\x90\x2C\x01\xF4\xFF\x0A\x00\x28\x23", 10);
    std::string stream = "\x01\x90\x55garbage" + datagram + datagram;
    const int n = Feed(*port, stream, 10.0);
    EXPECT_EQ(n, 2);
    const CSnsrMru* mru = tap.Last<CSnsrMru>();
    ASSERT_TRUE(mru);
    EXPECT_FLOAT_EQ(mru->roll, 3.0f);
    EXPECT_FLOAT_EQ(mru->pitch, -0.12f);
    EXPECT_FLOAT_EQ(mru->heave, 0.10f);
    // The second datagram's first header byte.
    EXPECT_NEAR(mru->time, 10.0 + 0.001 * double(stream.size() - 10), 1e-9);
    ASSERT_TRUE(tap.Last<CSnsrGyro>());
    EXPECT_FLOAT_EQ(tap.Last<CSnsrGyro>()->heading, 90.0f);
}

namespace {

// The datagram window as it was written first, all in one function: the reference for the window's
// framing, its wrap at 32 bytes included.
struct SOldWindow {
    uint8_t bytes[32] = {};
    double times[32] = {};
    int count = 0;
    int Push(double t, uint8_t b, std::string& msg, double& msgTime)
    {
        bytes[count] = b;
        times[count] = t;
        if (++count >= 32) {
            count = 0;
            return 0;
        }
        if (count < 10)
            return 0;
        const uint8_t* d = bytes + count - 10;
        if (d[0] != 0x90 || d[1] != 0x90)
            return 0;
        const auto u16 = [](const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); };
        msg = Oru::Format("%d,%d,%d,%u", int(int16_t(u16(d + 2))), int(int16_t(u16(d + 4))), int(int16_t(u16(d + 6))),
                          unsigned(u16(d + 8)));
        msgTime = times[count - 10];
        count = 0;
        return 1;
    }
};

} // namespace

// Streams of datagrams among random bytes, header bytes and broken datagrams, fed to the window and
// to the reference byte by byte: the same datagrams found at the same bytes, with the same text,
// time and values.
TEST(PortFraming, DatagramWindowFramesAsTheReference)
{
    std::mt19937 rng(20261217);
    for (int stream = 0; stream < 200; ++stream) {
        CDatagramWindow window;
        SOldWindow old;
        std::string msg, oldMsg;
        double time = -1.0, oldTime = -1.0;
        for (int i = 0; i < 2000; ++i) {
            // Loose bytes most of the time, so the window often fills to its wrap between datagrams.
            const unsigned pick = rng() % 8;
            std::vector<uint8_t> piece;
            if (pick == 0) {
                piece = {0x90, 0x90};
                for (int k = 0; k < 8; ++k)
                    piece.push_back(uint8_t(rng()));
            } else if (pick == 1) {
                piece = {0x90};
            } else {
                piece = {uint8_t(rng())};
            }
            for (uint8_t b : piece) {
                const double t = double(i) + 0.001 * double(b);
                const int r = window.Push(t, b, msg, time);
                ASSERT_EQ(r, old.Push(t, b, oldMsg, oldTime)) << "stream " << stream << ", piece " << i;
                if (r == 0)
                    continue;
                ASSERT_EQ(msg, oldMsg);
                ASSERT_EQ(window.LastText(), oldMsg);
                ASSERT_EQ(time, oldTime);
                const CDatagramWindow::SValues& v = window.Last();
                ASSERT_EQ(Oru::Format("%d,%d,%d,%u", v.roll, v.pitch, v.heave, v.heading), oldMsg);
            }
        }
    }
}

TEST(PortLamp, PartsOfATwoPartSet)
{
    const std::string tss = ":00FFCE -0012 +0150F-0250\r\n";
    const std::string hdt = "$HEHDT,4.0,T*2B\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int lamp;
    };
    const Case cases[] = {
        {"part 2 then part 1", {hdt, tss}, PORT_LAMP_COMPLETE},
        {"part 1 alone", {tss}, PORT_LAMP_INCOMPLETE},
        {"part 1 twice", {hdt, tss, tss}, PORT_LAMP_INCOMPLETE},
        {"part 2 twice", {hdt, hdt}, PORT_LAMP_INCOMPLETE},
        {"a rejected line", {hdt, "garbage\r\n"}, PORT_LAMP_REJECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto port = PortWith("TSS Std 1 + HEHDT");
        // Start from a finished set, as a running port would.
        port->GetDecoder()->m_rxMask = 0;
        for (const auto& line : c.lines)
            Feed(*port, line);
        EXPECT_EQ(port->m_lamp, c.lamp);
    }
}

TEST(PortLamp, RateOfCompleteSets)
{
    auto port = PortWith("HEHDT");
    for (double t : {0.0, 0.5, 1.0})
        port->Decode(t, "$HEHDT,4.0,T*2B");
    EXPECT_EQ(port->m_rateText, "2.0");
    EXPECT_EQ(port->m_lamp, PORT_LAMP_COMPLETE);

    // A port whose settings were never applied has no decoder at all.
    CPort none;
    none.Decode(1.0, "anything");
    EXPECT_EQ(none.m_rateText, "ND");
    EXPECT_EQ(none.m_lamp, PORT_LAMP_IDLE);
}

TEST(PortDataAge, AlarmRaisedOnceAtTheStartOfAStaleSpellAndClearedAtItsEnd)
{
    ReportTap reports;
    auto port = PortWith("HEHDT");
    port->m_ageAlarm = CommsAlarm::PortAge(CommsAlarm::EPortKind::kPc, 2);
    auto said = [&] {
        std::vector<Oru::Report> out;
        for (const Oru::Report& r : reports.reports)
            if (r.kind == Oru::ReportKind::Alarm && r.code == 3012)
                out.push_back(r);
        reports.reports.clear();
        return out;
    };
    // Nothing decoded yet: the alarm names what never came instead of an age counted from time zero.
    EXPECT_EQ(port->SetDataAge(1.5e9), 0);
    EXPECT_EQ(port->SetDataAge(1.5e9 + 1.0), 0);
    auto lines = said();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].state, AlarmState::kSoundOnce);
    EXPECT_EQ(lines[0].text, "The data age of 2.0s has been exceeded: no HEHDT data received");

    port->Decode(10.0, "$HEHDT,4.0,T*2B");
    EXPECT_EQ(port->SetDataAge(11.0), 1);
    lines = said();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].state, AlarmState::kClear);
    EXPECT_EQ(port->SetDataAge(11.5), 1);
    EXPECT_TRUE(said().empty()); // fresh and already clear: nothing to say

    EXPECT_EQ(port->SetDataAge(12.1), 1);
    lines = said();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].state, AlarmState::kSoundOnce);
    EXPECT_EQ(lines[0].text, "The data age of 2.0s has been exceeded. Age = 2.1s");
    EXPECT_EQ(port->m_lamp, PORT_LAMP_IDLE);
    for (double now : {12.2, 13.0, 60.0})
        EXPECT_EQ(port->SetDataAge(now), 0); // already shown as stale
    EXPECT_TRUE(said().empty());

    // The owner gives the port another line while it is stale: the old line goes, the new one says it.
    port->m_ageAlarm = CommsAlarm::PortAge(CommsAlarm::EPortKind::kPc, 3);
    port->SetDataAge(61.0);
    ASSERT_TRUE(reports.Last(Oru::ReportKind::Alarm, 3013));
    EXPECT_EQ(reports.Last(Oru::ReportKind::Alarm, 3013)->state, AlarmState::kSoundOnce);
    lines = said();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].state, AlarmState::kClear);

    port->Decode(61.3, "$HEHDT,4.0,T*2B");
    EXPECT_EQ(port->SetDataAge(61.4), 1);
    EXPECT_EQ(reports.Last(Oru::ReportKind::Alarm, 3013)->state, AlarmState::kClear);
}

// The console keeps one line per code: every line of the comms library has a code no other has, the
// port's own lines for every port kind and place in range included. PC ports count to kMaxPcPorts; a hub
// port's or a head port's place is 0 to 7, whatever its sonar's id.
TEST(PortDataAge, NoTwoAlarmLinesShareACode)
{
    using namespace CommsAlarm;
    std::map<uint32_t, std::string> seen;
    auto add = [&](uint32_t code, const std::string& what) {
        const auto [it, fresh] = seen.emplace(code, what);
        EXPECT_TRUE(fresh) << what << " and " << it->second << " share " << code;
    };
    const std::pair<uint32_t, const char*> singles[] = {
        {kPpsAge, "pps age"},   {kSettingsFile, "settings file"},   {kClockSync, "clock"},
        {kUdpSend, "udp send"}, {kStallChecksum, "stall checksum"}, {kTriggerChecksum, "trigger checksum"},
    };
    for (const auto& [code, what] : singles)
        add(code, what);
    for (int i = 0; i < kMaxPcPorts; ++i) {
        add(PortAge(EPortKind::kPc, i), "PC port age " + std::to_string(i));
        add(ComRingLost(i), "ring lost " + std::to_string(i));
        add(ComSendLost(i), "output lost " + std::to_string(i));
        add(ComRead(i), "line failed " + std::to_string(i));
        add(ComOpen(i), "open " + std::to_string(i));
    }
    for (int p = 0; p < kPlaces; ++p) {
        add(PortAge(EPortKind::kHead, p), "head port age " + std::to_string(p));
        add(PortAge(EPortKind::kHub, p), "hub port age " + std::to_string(p));
    }
    // The shipped eight PC ports keep the lines they always had.
    EXPECT_EQ(PortAge(EPortKind::kPc, 0), 3010u);
    EXPECT_EQ(PortAge(EPortKind::kPc, 7), 3017u);
}

TEST(PortDataAge, NoDecoderRaisesNothingWhateverTheTimeAndClearsWhatWasRaised)
{
    ReportTap reports;
    auto port = PortWith("<none>");
    for (double now : {0.0, 1e6})
        EXPECT_EQ(port->SetDataAge(now), 0);
    EXPECT_FALSE(reports.Last(Oru::ReportKind::Alarm, 3010));

    port->m_decode = CommsTest::DecoderIndex("HEHDT"); // nothing decoded yet: stale
    port->SetDecode();
    port->SetDataAge(1e6);
    EXPECT_EQ(reports.Last(Oru::ReportKind::Alarm, 3010)->state, AlarmState::kSoundOnce);
    port->m_decode = 0;
    port->SetDecode();
    EXPECT_EQ(port->SetDataAge(1e6 + 1.0), 0);
    EXPECT_EQ(reports.Last(Oru::ReportKind::Alarm, 3010)->state, AlarmState::kClear);
}

TEST(PortSelection, DecoderAndEncoderIndices)
{
    CCommsRegistry::InitDecode();
    CCommsRegistry::InitEncode();
    CPort port;
    port.m_decode = 40;
    port.SetDecode();
    EXPECT_EQ(port.m_decode, 0);
    ASSERT_TRUE(port.GetDecoder());
    EXPECT_EQ(port.GetDecoder()->GetRuntimeClass(), ORU_RUNTIME_CLASS(CDecode));

    port.m_decode = 33;
    port.SetDecode();
    EXPECT_STREQ(port.GetDecoder()->GetRuntimeClass()->m_lpszClassName, "CSD_VoskPressure");
    EXPECT_EQ(port.GetDecoder()->m_port, &port);
    EXPECT_EQ(port.GetDecoder()->m_index, 33);

    port.m_encode = 1;
    port.SetEncode();
    auto* encoder = port.GetEncoder();
    ASSERT_TRUE(dynamic_cast<CEncodeTargetDataFromTidora*>(encoder));
    port.m_encode = 0;
    port.SetEncode();
    EXPECT_EQ(port.GetEncoder(), encoder);
    port.m_encode = int(CCommsRegistry::s_encodes.GetSize()) + 1;
    port.SetEncode();
    EXPECT_EQ(port.m_encode, 0);
    EXPECT_EQ(port.GetEncoder()->GetRuntimeClass(), ORU_RUNTIME_CLASS(CEncode));
}

std::vector<std::string> Keys(CESetObj& obj)
{
    std::vector<std::string> keys;
    for (COruPtr* pos = obj.GetHeadPos(); pos;)
        keys.push_back(obj.GetNext(pos)->key);
    return keys;
}

TEST(PortSettings, KeysInOrderAndRoundTrip)
{
    CPort port;
    port.m_decode = 4;
    port.m_encode = 2;
    port.m_bank = 3;
    port.m_syncChar = '\r';
    port.m_rxSize = 200;
    port.m_comPort = "/dev/ttyUSB0";
    CESetObj out("Port", "CPort");
    port.Settings(out);
    const std::vector<std::string> expected = {"EchoData", "Baud",     "DataBits", "Parity",  "StopBits", "FlowControl",
                                               "Sync",     "SyncChar", "Rx",       "RxSize",  "Bank",     "AlarmAge",
                                               "Decode",   "Baud",     "Format",   "ComPort", "Encode"};
    EXPECT_EQ(Keys(out), expected);

    std::vector<std::pair<std::string, std::string>> items;
    for (COruPtr* pos = out.GetHeadPos(); pos;) {
        CESetItm* itm = out.GetNext(pos);
        items.emplace_back(itm->key, itm->value);
    }
    CESet set(0);
    CESetObj* in = LoadingObj(set, items);
    CPort loaded;
    loaded.Settings(*in);
    EXPECT_EQ(loaded.m_bank, 3);
    EXPECT_EQ(loaded.m_syncChar, '\r');
    EXPECT_EQ(loaded.m_rxSize, 200);
    EXPECT_EQ(loaded.m_comPort, "/dev/ttyUSB0");
    EXPECT_TRUE(dynamic_cast<CSD_HEHDT*>(loaded.GetDecoder()));
    EXPECT_TRUE(dynamic_cast<CEncodeTargetData1*>(loaded.GetEncoder()));
}

TEST(PortSettings, ProfilingNeverRunsAnEncoder)
{
    const OruMode mode = Oru::oruMode;
    Oru::oruMode = OruMode::kProfiling;
    CPort port;
    port.m_encode = 2;
    CESetObj out("Port", "CPort");
    port.Settings(out);
    std::string stored;
    EXPECT_TRUE(out.GetItm("Encode", stored));
    EXPECT_EQ(stored, "0");
    EXPECT_EQ(port.GetEncoder(), nullptr);
    Oru::oruMode = mode;
}

// An XON on a binary stall port hands an empty message on, which is rejected.
TEST(PortFraming, FlowByteOnABinaryPortIsRejected)
{
    Tap tap;
    auto port = PortWith("SP SW", 0);
    EXPECT_EQ(port->NewByte(1.0, 0x11), 1);
    EXPECT_EQ(port->m_lamp, PORT_LAMP_REJECTED);
    auto* decoder = dynamic_cast<CSD_TargetFamily*>(port->GetDecoder());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(*decoder->m_flow, 1);
    EXPECT_TRUE(tap.stalls.empty());
}

// Two ports whose decoders give one type of reading on one bank: said once while both are heard, naming both,
// and said again if it comes back after one had been silent long enough. Each bank shared is said on the type's
// line, cleared once no bank of the type is. Other banks, other types and events from many ports are no news.
TEST(SensorSources, TwoPortsGivingOneReadingOnOneBankAreSaidOnceASpell)
{
    CommsTest::ReportTap reports;
    CSensorSources sources;
    const uint32_t line = CommsAlarm::SharedBank(SNSR_GYRO);
    const double forget = CSensorSources::kForgetAfter;
    struct Step {
        int type, bank;
        uint32_t port;
        double at;
        int said; // the line's state this record gives; 0: no report
    };
    const Step steps[] = {
        {SNSR_GYRO, 0, 1, 0.0, 0},
        {SNSR_GYRO, 1, 2, 0.5, 0},   // another bank
        {SNSR_POS, 0, 2, 0.6, 0},    // another type
        {SNSR_MARKER, 0, 2, 0.7, 0}, // an event, from any number of ports
        {SNSR_MARKER, 0, 1, 0.8, 0},
        {SNSR_GYRO, 0, 2, 1.0, AlarmState::kSoundOnce},
        {SNSR_GYRO, 0, 1, 2.0, 0},
        {SNSR_GYRO, 0, 2, 3.0, 0},
        {SNSR_GYRO, 0, 1, 3.0 + forget, 0}, // port 2 is just within its time
        {SNSR_GYRO, 0, 1, 3.1 + forget, AlarmState::kClear},
        {SNSR_GYRO, 0, 1, 4.0 + forget, 0},
        {SNSR_GYRO, 0, 2, 5.0 + forget, AlarmState::kSoundOnce},
        {SNSR_GYRO, 1, 2, 5.5 + forget, 0},
        {SNSR_GYRO, 1, 1, 6.0 + forget, AlarmState::kSoundOnce}, // a second bank shared: said on the same line
        {SNSR_GYRO, 0, 1, 6.0 + 2 * forget, 0},                  // bank 1 still is
        {SNSR_GYRO, 1, 1, 7.0 + 2 * forget, AlarmState::kClear},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "port " << step.port << " at " << step.at);
        reports.Clear();
        sources.Heard(step.type, step.bank, step.port, step.port == 1 ? "PC port 1" : "hub port A", step.at);
        const auto said = reports.Alarms(line);
        ASSERT_EQ(said.size(), step.said ? 1u : 0u);
        if (step.said) {
            EXPECT_EQ(said[0].state, step.said);
        }
        EXPECT_TRUE(reports.Alarms(CommsAlarm::SharedBank(SNSR_POS)).empty());
        EXPECT_TRUE(reports.Alarms(CommsAlarm::SharedBank(SNSR_MARKER)).empty());
    }
}

// Two placed ports, a PC port and a hub port, each decoding a gyro onto bank 5: the program hears once which
// ports they are.
TEST(SensorSources, PlacedPortsDecodingOntoOneBankAreNamed)
{
    CommsTest::ReportTap reports;
    Tap tap;
    auto pc = PortWith("HEHDT");
    auto hubPort = PortWith("HEHDT");
    pc->SetPlace(CommsAlarm::EPortKind::kPc, 2);
    hubPort->SetPlace(CommsAlarm::EPortKind::kHub, 0);
    pc->m_bank = hubPort->m_bank = 5;
    for (int second = 0; second < 3; ++second) {
        Feed(*pc, "$HEHDT,123.4,T*2B\r\n", 100.0 + second);
        Feed(*hubPort, "$HEHDT,45.0,T*1E\r\n", 100.5 + second);
    }
    ASSERT_EQ(tap.records.size(), 6u) << "a sentence was refused";
    const auto said = reports.Alarms(CommsAlarm::SharedBank(SNSR_GYRO));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "Heading on bank 5 comes from two ports, PC port 3 and hub port A: their readings take "
                            "turns wherever the bank is read. Give one of them another bank");
}

} // namespace
