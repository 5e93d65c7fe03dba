// PC serial ports over pseudo-terminal pairs: decoding with read times, open failures, threads, encoder output, the full ring, closing, modem lines.
#include "comms/ports/SPort.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/time/TmSync.h"
#include "platform/sys/tests/SerialFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

using CommsTest::ReportTap;
using CommsTest::Tap;

namespace {

constexpr int kCom = 41;
const std::string kGga = "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\r\n";

// COM 41 names the pty's slave end while it lives.
struct Pty : SerialTest::Pty {
    Pty() { CSerial::SetPortPath(kCom, path); }
    ~Pty() { CSerial::SetPortPath(kCom, ""); }
    void Write(const std::string& s) const { ASSERT_TRUE(SerialTest::Pty::Write(s)); }
};

struct Host : CSPortHost {
    std::atomic<bool> enabled{true};
    bool CommsEnabled() const override { return enabled.load(); }
};

// Triggers the port until pred holds or about five seconds pass.
template <class Pred> bool TriggerUntil(CSPort& port, Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        port.OnTrigger(TmSync::GetTm(), 0.01);
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void UseDecoder(CSPort& port, const std::string& name)
{
    port.m_port.m_decode = CommsTest::DecoderIndex(name);
    port.m_port.SetDecode();
}

} // namespace

TEST(SPort, CharacterTimeCountsEveryBitOnTheLine)
{
    const struct {
        uint32_t baud;
        int bits, parity, stop;
        double seconds;
    } cases[] = {
        {9600, 8, CSerial::kNoParity, CSerial::kOneStopBit, 10.0 / 9600},
        {9600, 7, CSerial::kEvenParity, CSerial::kOneStopBit, 10.0 / 9600},
        {115200, 8, CSerial::kOddParity, CSerial::kTwoStopBits, 12.0 / 115200},
        {4800, 8, CSerial::kNoParity, CSerial::kOne5StopBits, 11.0 / 4800}, // sent as two
        {0, 8, CSerial::kNoParity, CSerial::kOneStopBit, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CSPort::CharTime(c.baud, c.bits, c.parity, c.stop), c.seconds) << c.baud << " " << c.bits;
}

TEST(SPort, BytesArriveDecodedWithTheirReadTime)
{
    Pty pty;
    Host host;
    Tap tap;
    CSPort port;
    port.m_host = &host;
    UseDecoder(port, "GPGGA");
    port.m_port.m_syncChar = '\n';
    port.SetComm(kCom);
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.ThreadRunning());
    EXPECT_EQ(port.m_port.m_lamp, PORT_LAMP_IDLE);

    // Two sentences in one write come in one read: one time for both.
    const double before = TmSync::GetTm();
    pty.Write(kGga + kGga);
    ASSERT_TRUE(TriggerUntil(port, [&] { return tap.records.size() >= 2; }));
    const double after = TmSync::GetTm();
    const double charTime = 10.0 / 9600;
    EXPECT_EQ(tap.records[0]->time, tap.records[1]->time);
    EXPECT_GE(tap.records[0]->time, before - charTime);
    EXPECT_LE(tap.records[0]->time, after - charTime);

    // A byte stamped by hand shows the rule exactly: a sentence's time is its first byte's time less one character.
    port.SetComm(0);
    tap.Clear();
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    for (size_t i = 0; i < kGga.size(); ++i)
        port.NewByte(500.0 + 0.01 * double(i), uint8_t(kGga[i]));
    port.OnTrigger(TmSync::GetTm(), 0.01);
    ASSERT_EQ(tap.records.size(), 1u);
    EXPECT_DOUBLE_EQ(tap.records[0]->time, 500.0 - charTime);
}

TEST(SPort, BytesWaitWhileCommsAreDisabled)
{
    Pty pty;
    Host host;
    host.enabled = false;
    Tap tap;
    CSPort port;
    port.m_host = &host;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    pty.Write(kGga);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    port.OnTrigger(TmSync::GetTm(), 0.01);
    EXPECT_TRUE(tap.records.empty());
    host.enabled = true;
    pty.Write(kGga);
    EXPECT_TRUE(TriggerUntil(port, [&] { return tap.records.size() == 1; }));
}

TEST(SPort, MissingDeviceAndIdlePorts)
{
    ReportTap reports;
    CSerial::SetPortPath(kCom, "/nonexistent/tty41");
    CSPort port;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    CSerial::SetPortPath(kCom, "");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ThreadRunning());
    EXPECT_EQ(port.m_port.m_lamp, PORT_LAMP_REJECTED);
    EXPECT_EQ(port.m_port.m_lastMsg, "Unable to open COM41");
    ASSERT_EQ(reports.Alarms(CommsAlarm::kComOpen).size(), 1u);
    EXPECT_EQ(reports.Alarms(CommsAlarm::kComOpen)[0].text, "Unable to open COM41");

    // Open, but with neither decoder nor encoder: no thread.
    Pty pty;
    CSPort idle;
    idle.SetComm(kCom);
    EXPECT_TRUE(idle.IsOpen());
    EXPECT_FALSE(idle.ThreadRunning());

    // No COM port: the trigger touches nothing, the data age included.
    CSPort off;
    UseDecoder(off, "GPGGA");
    reports.Clear();
    EXPECT_EQ(off.OnTrigger(1e6, 0.01), 0);
    EXPECT_TRUE(reports.Alarms(3010).empty());
}

TEST(SPort, EncoderPortWritesItsTextsInOrder)
{
    ReportTap reports;
    Pty pty;
    CSPort port;
    port.m_port.m_encode = 1;
    port.m_port.SetEncode();
    ASSERT_NE(port.m_port.GetEncoder(), nullptr);
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());

    const std::list<std::string> batch = {"$ONE*00\r\n", "", "$TWO*00\r\n"};
    EXPECT_EQ(port.SendEncodeData(batch), 1);
    EXPECT_EQ(batch.size(), 3u); // the caller keeps its list for the next port
    EXPECT_EQ(port.SendEncodeData(std::string("$THREE*00\r\n")), 1);
    EXPECT_EQ(port.SendEncodeData(std::string()), 0);
    EXPECT_EQ(pty.Read(29), "$ONE*00\r\n$TWO*00\r\n$THREE*00\r\n");
    EXPECT_TRUE(TriggerUntil(port, [&] { return !reports.Statuses(CommsStatus::kComSent).empty(); }));
    EXPECT_EQ(reports.Statuses(CommsStatus::kComSent)[0].text, "Serial Comms Sent 9 chars [COM41]");

    EXPECT_EQ(port.SetupHandshaking(CSPort::EHandshake(3)), long(0x80070057));
    EXPECT_EQ(port.SetupReadTimeouts(CSPort::EReadTimeout(2)), long(0x80070057));
    EXPECT_EQ(port.SetupHandshaking(CSPort::kHandshakeHardware), 0);
    port.SetComm(0);
    EXPECT_EQ(port.SetupHandshaking(CSPort::kHandshakeNone), 6);
    EXPECT_EQ(reports.Statuses(CommsStatus::kComEnd).size(), 1u);
}

TEST(SPort, FullRingKeepsItsCapacityAndReportsTheLoss)
{
    ReportTap reports;
    Pty pty;
    Host host;
    CSPort port;
    port.m_host = &host;
    port.m_baudRate = 115200;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_EQ(port.RingCapacity(), 11521u); // one second at 115200 8N1, one slot kept free
    // 20000 bytes between two triggers: the first second's worth is kept, the rest counted.
    const std::string lump(20000, 'x');
    for (size_t i = 0; i < lump.size(); ++i)
        port.NewByte(1.0, uint8_t(lump[i]));
    EXPECT_EQ(port.Dropped(), 20000u - 11520u);
    port.OnTrigger(TmSync::GetTm(), 0.01);
    ASSERT_EQ(reports.Alarms(CommsAlarm::kComRing).size(), 1u);
    EXPECT_EQ(reports.Alarms(CommsAlarm::kComRing)[0].text, "Serial data lost: 8480 bytes dropped, buffer full [COM41]");
    EXPECT_EQ(port.m_port.GetByteCount(), 11520 % port.m_port.m_rxSize);
    port.OnTrigger(TmSync::GetTm(), 0.01); // the same loss is not reported twice
    EXPECT_EQ(reports.Alarms(CommsAlarm::kComRing).size(), 1u);
}

TEST(SPort, CloseOnASilentLineIsQuickAndSilenceIsReported)
{
    ReportTap reports;
    Pty pty;
    CSPort port;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());
    for (int i = 0; i < 300 && reports.Statuses(CommsStatus::kComSilent).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(reports.Statuses(CommsStatus::kComSilent).empty());
    EXPECT_EQ(reports.Statuses(CommsStatus::kComSilent)[0].text, "Serial Comms Timeout [COM41]");
    const auto t0 = std::chrono::steady_clock::now();
    port.SetComm(0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_FALSE(port.ThreadRunning());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_LT(ms.count(), 250);
}

TEST(SPort, ModemLinesThroughTheLineDriver)
{
    Pty pty;
    CSPort port;
    port.SetComm(kCom);
    // A pty has no lines: no failure, and no CTS.
    EXPECT_TRUE(port.SetDTR());
    EXPECT_TRUE(port.SetRTS(true));
    EXPECT_FALSE(port.GetCTS());
    auto lines = std::make_shared<SerialTest::LatchedLines>();
    port.Serial().SetModemLineDriver(lines);
    EXPECT_TRUE(port.SetDTR());
    EXPECT_TRUE(port.SetRTS(true));
    EXPECT_EQ(lines->state, uint32_t(CModemLines::kDtr | CModemLines::kRts));
    EXPECT_TRUE(port.ClearDTR());
    EXPECT_TRUE(port.SetRTS(false));
    EXPECT_EQ(lines->state, 0u);
    lines->state = CModemLines::kCts;
    EXPECT_TRUE(port.GetCTS());
}

TEST(SPort, ComChoicesListExistingPortsAndOurOwn)
{
    Pty pty;
    CSPort port;
    const auto without = port.ComPortChoices();
    EXPECT_EQ(without.front(), (std::pair<std::string, int>{"Off", 0}));
    const auto has = [](const std::vector<std::pair<std::string, int>>& v, int n) {
        return std::find_if(v.begin(), v.end(), [n](const auto& e) { return e.second == n; }) != v.end();
    };
    EXPECT_TRUE(has(without, kCom));
    // Our own port is listed even when its device cannot be seen.
    CSerial::SetPortPath(kCom + 1, "/nonexistent/tty");
    port.m_commPort = kCom + 1;
    const auto own = port.ComPortChoices();
    EXPECT_TRUE(has(own, kCom + 1));
    CSerial::SetPortPath(kCom + 1, "");
    EXPECT_EQ(std::count_if(own.begin(), own.end(), [](const auto& e) { return e.second == kCom + 1; }), 1);
}
