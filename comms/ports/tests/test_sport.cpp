// PC serial ports over pseudo-terminal pairs: decoding with read times, open failures, a line that vanishes and comes back, threads, encoder output, a held line's bound and age, the full ring, closing, modem lines.
#include "comms/ports/SPort.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/time/TmSync.h"
#include "platform/sys/tests/SerialFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <termios.h>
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

// Plays an instrument on the pty's master end: writes bytes at a rate, no faster than the line
// carries them, waiting whenever the line is full (a pty holds the writer back; nothing is lost there).
class PacedWriter {
public:
    PacedWriter(const SerialTest::Pty& pty, std::string bytes, double bytesPerSecond)
        : m_thread(
              [this, fd = pty.master, bytes = std::move(bytes), bytesPerSecond] { Run(fd, bytes, bytesPerSecond); })
    {}
    ~PacedWriter() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Done() const { return m_done.load(); }
    size_t Written() const { return m_written.load(); }

private:
    void Run(int fd, const std::string& bytes, double rate)
    {
        const auto start = std::chrono::steady_clock::now();
        size_t at = 0;
        while (at < bytes.size()) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const size_t due = std::min(bytes.size(), size_t(elapsed * rate) + 1);
            if (due <= at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const ssize_t n = ::write(fd, bytes.data() + at, due - at);
            if (n > 0) {
                at += size_t(n);
                m_written.store(at);
            } else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        m_done.store(true);
    }

    std::atomic<bool> m_done{false};
    std::atomic<size_t> m_written{0};
    std::thread m_thread;
};

// A GGA sentence whose time field numbers it, with its checksum.
std::string NumberedGga(int n)
{
    const std::string body =
        "GPGGA," + std::to_string(100000 + n) + ",5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,";
    uint8_t x = 0;
    for (char c : body)
        x ^= uint8_t(c);
    char sum[8];
    std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
    return "$" + body + sum;
}

// Triggers the port as the main loop does (every 50 ms) until pred holds or limitSeconds pass.
template <class Pred> bool TriggerEvery50msUntil(CSPort& port, Pred pred, double limitSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (std::chrono::steady_clock::now() < end) {
        port.OnTrigger(TmSync::GetTm(), 0.05);
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
    // The device path and the system's words, and on the alarm what to do.
    const std::string said = "Unable to open COM41 (/nonexistent/tty41): No such file or directory";
    EXPECT_EQ(port.m_port.m_lastMsg, said);
    ASSERT_EQ(reports.Alarms(CommsAlarm::ComOpen(0)).size(), 1u);
    EXPECT_EQ(reports.Alarms(CommsAlarm::ComOpen(0))[0].text, said + ". " + port.m_port.m_status);
    EXPECT_NE(port.m_port.m_status.find("device path"), std::string::npos);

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

namespace {

// The sequence numbers of the "$PSEQ" lines in text, in the order they came.
std::vector<int> Sequence(const std::string& text, char batch)
{
    std::vector<int> out;
    const std::string head = std::string("$PSEQ") + batch + ",";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
        out.push_back(std::atoi(text.c_str() + at + head.size()));
    return out;
}

std::string Numbered(char batch, int n)
{
    // Long lines, so a few thousand fill the pty's buffer many times over.
    return std::string("$PSEQ") + batch + "," + std::to_string(n) + "," + std::string(100, 'x') + "*00\r\n";
}

// Whether the port has put anything on the line, waiting for it up to waitMs; nothing is read.
bool LineHasBytes(const SerialTest::Pty& pty, int waitMs = 5000)
{
    pollfd p{pty.master, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN);
}

// The count an alarm of dropped output says.
uint64_t SaidDropped(const std::string& text)
{
    const size_t at = text.find("lost: ");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 6, nullptr, 10);
}

} // namespace

// A line nobody reads holds the writer up. What waits for it is bounded, and what waits too long is
// no longer of use: both are dropped and counted, the count said once, and the kept sentences arrive in
// order when the line frees.
TEST(SPort, SlowLineKeepsTheNewestInOrderAndSaysTheDropOnce)
{
    const struct {
        const char* name;
        int first;           // sentences offered while the line is held
        double maxAge;       // MaxSendAge
        int pauseMs;         // held this long after them
        int second;          // fresh sentences offered after the pause, still held
        bool firstKeepsTail; // the newest first ones arrive (the queue's bound dropped the oldest)
    } cases[] = {
        {"bound", 4000, 30.0, 0, 0, true},
        {"age", 1500, 1.0, 2000, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTap reports;
        Pty pty;
        CSPort port;
        port.m_maxSendAge = c.maxAge;
        port.m_port.m_encode = 1;
        port.m_port.SetEncode();
        port.SetComm(kCom);
        ASSERT_TRUE(port.WriterRunning());
        // The writer has taken the first before the rest come: on a busy machine it may not run at all
        // while the burst is queued, and the bound would drop the first too.
        ASSERT_EQ(port.SendEncodeData(Numbered('A', 0)), 1);
        ASSERT_TRUE(LineHasBytes(pty));
        for (int i = 1; i < c.first; ++i)
            ASSERT_EQ(port.SendEncodeData(Numbered('A', i)), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        for (int i = 0; i < c.second; ++i)
            ASSERT_EQ(port.SendEncodeData(Numbered('B', i)), 1);
        // Held up: nothing is said while sentences still wait.
        port.OnTrigger(TmSync::GetTm(), 0.05);
        EXPECT_TRUE(reports.Alarms(CommsAlarm::ComSendLost(0)).empty());

        // The line frees: read until the last sentence offered is in.
        const char lastBatch = c.second > 0 ? 'B' : 'A';
        const int last = (c.second > 0 ? c.second : c.first) - 1;
        std::string got;
        for (int i = 0; i < 600; ++i) {
            got += pty.ReadAll(50);
            const std::vector<int> seq = Sequence(got, lastBatch);
            if (!seq.empty() && seq.back() == last)
                break;
        }
        const std::vector<int> a = Sequence(got, 'A'), b = Sequence(got, 'B');
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end()) && std::adjacent_find(a.begin(), a.end()) == a.end());
        EXPECT_EQ(a.front(), 0);
        if (c.firstKeepsTail) {
            // The queue's whole bound of the newest, after what the line had already taken.
            ASSERT_GE(a.size(), CSPort::kMaxQueued);
            EXPECT_EQ(a.back(), c.first - 1);
            for (size_t i = a.size() - CSPort::kMaxQueued; i + 1 < a.size(); ++i)
                ASSERT_EQ(a[i] + 1, a[i + 1]) << i;
        } else {
            // Those that waited past their age never arrive; every fresh one does.
            EXPECT_LT(a.back(), c.first - 1);
            EXPECT_EQ(b.size(), size_t(c.second));
        }
        const uint64_t lost = uint64_t(c.first + c.second) - a.size() - b.size();
        EXPECT_GT(lost, 0u);
        EXPECT_EQ(port.SendDropped(), lost);

        // Said once, with the count, when the writer has caught up.
        ASSERT_TRUE(TriggerUntil(port, [&] { return !reports.Alarms(CommsAlarm::ComSendLost(0)).empty(); }));
        for (int i = 0; i < 5; ++i)
            port.OnTrigger(TmSync::GetTm(), 0.05);
        const auto said = reports.Alarms(CommsAlarm::ComSendLost(0));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(SaidDropped(said[0].text), lost) << said[0].text;
        EXPECT_NE(said[0].text.find("[COM41]"), std::string::npos) << said[0].text;
    }
}

// No writer, nothing queued: the row is not shown a send, and a writer started later has nothing old.
TEST(SPort, EncoderChosenOnAnOpenLineStartsItsWriter)
{
    Pty pty;
    CSPort port;
    port.SetComm(kCom);
    ASSERT_TRUE(port.IsOpen());
    ASSERT_FALSE(port.ThreadRunning());
    port.m_port.m_encode = 1;
    port.m_port.SetEncode();
    EXPECT_EQ(port.SendEncodeData(std::string("$POLD*00\r\n")), 0);
    EXPECT_EQ(port.m_port.m_lastMsg, "");
    // Chosen as the window chooses it, after the port.
    port.SetEncode();
    ASSERT_TRUE(port.WriterRunning());
    EXPECT_EQ(port.SendEncodeData(std::string("$PNEW*00\r\n")), 1);
    EXPECT_EQ(pty.Read(10), "$PNEW*00\r\n");
}

// A device that vanishes under an open port (its pty pair closed, as a USB adapter pulled) fails every
// write and read with an I/O error. The port says so once, on its lamp, its text and one alarm, stops
// counting queued texts as sent, and opens the line again when the device is back. Before, the writer
// went on failing while the row stayed green at the rate the texts were queued.
TEST(SPort, AVanishedLineIsSaidOnceAndOpenedAgainWhenItIsBack)
{
    const struct {
        const char* what;
        bool encoder;
    } cases[] = {{"encoder port", true}, {"decoder port", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportTap reports;
        Host host;
        Tap tap;
        auto pty = std::make_unique<Pty>();
        const std::string path = pty->path;
        CSPort port;
        port.m_host = &host;
        if (c.encoder) {
            port.m_port.m_encode = 1;
            port.m_port.SetEncode();
        } else {
            UseDecoder(port, "GPGGA");
        }
        port.SetComm(kCom);
        ASSERT_TRUE(port.ThreadRunning());
        // The line works: a text out, or a sentence in.
        auto works = [&](const Pty& line) {
            if (c.encoder) {
                EXPECT_EQ(port.SendEncodeData(std::string("$PONE*00\r\n")), 1);
                EXPECT_EQ(line.Read(9), "$PONE*00\r\n");
                return;
            }
            tap.Clear();
            line.Write(kGga);
            EXPECT_TRUE(TriggerUntil(port, [&] { return !tap.records.empty(); }));
        };
        works(*pty);

        pty.reset();
        // The engine keeps queueing its sentences five times a second; the trigger cycle goes on.
        auto send = [&] {
            if (c.encoder)
                port.SendEncodeData(std::string("$PTWO*00\r\n"));
        };
        for (int i = 0; i < 2000 && !port.LineLost(); ++i) {
            send();
            port.OnTrigger(TmSync::GetTm(), 0.2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(port.LineLost());
        EXPECT_EQ(port.m_port.m_lamp, PORT_LAMP_REJECTED);
        EXPECT_EQ(port.m_port.m_rateText, "0.0");
        // In words: the port, its device, what the system says, and on the row's tip what to do.
        EXPECT_EQ(port.m_port.m_lastMsg.rfind("Comms Error [COM41 (" + path + "): ", 0), 0u) << port.m_port.m_lastMsg;
        EXPECT_EQ(port.m_port.m_lastMsg.find("error 1"), std::string::npos) << port.m_port.m_lastMsg;
        // The reader hears the line hang up from the serial layer.
        if (!c.encoder) {
            EXPECT_EQ(port.m_port.m_lastMsg, "Comms Error [COM41 (" + path + "): The line hung up]");
        }
        EXPECT_NE(port.m_port.m_status.find(CSPort::ReopenSaid()), std::string::npos) << port.m_port.m_status;
        EXPECT_FALSE(port.WriterRunning());
        // Past a try or two to open it again, with nothing there: nothing more is said, nothing counted sent.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(CSPort::kReopenSeconds * 1.5);
        while (std::chrono::steady_clock::now() < end) {
            send();
            port.OnTrigger(TmSync::GetTm(), 0.2);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(port.LineLost());
        EXPECT_EQ(port.m_port.m_lamp, PORT_LAMP_REJECTED);
        EXPECT_EQ(port.m_port.m_rateText, "0.0");
        EXPECT_EQ(reports.Alarms(CommsAlarm::ComRead(0)).size(), 1u);
        EXPECT_TRUE(reports.Alarms(CommsAlarm::ComOpen(0)).empty());

        // The device is back: the port opens it again on its own and the line works.
        Pty back;
        for (int i = 0; i < 2000 && port.LineLost(); ++i) {
            port.OnTrigger(TmSync::GetTm(), 0.2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(port.LineLost());
        EXPECT_TRUE(port.IsOpen());
        EXPECT_NE(port.m_port.m_lamp, PORT_LAMP_REJECTED);
        EXPECT_EQ(port.m_port.m_lastMsg, "");
        works(back);
        // Back: the failure is cleared, so a later one sounds again.
        ASSERT_EQ(reports.Alarms(CommsAlarm::ComRead(0)).size(), 2u);
        EXPECT_EQ(reports.Alarms(CommsAlarm::ComRead(0)).back().state, AlarmState::kClear);
        port.SetComm(0);
    }
}

// Bytes that waited on the line before the port opened (an instrument sending while nothing read it) were sent
// at times nobody took: they are set aside and said, not stamped as arriving together, counted as the program's
// loss or read as a high rate. What comes after them is read as always.
TEST(SPort, BytesWaitingBeforeThePortOpensAreSetAsideAndSaid)
{
    ReportTap reports;
    Pty pty;
    // Raw, as a serial line is: the pty's own line editing would hold back lines of its own.
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.master, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.master, TCSANOW, &raw), 0);
    // More than the port's four seconds at 9600 baud: read at once, the backlog would overflow its ring.
    std::string backlog;
    while (backlog.size() < 6000)
        backlog += kGga;
    pty.Write(backlog);

    Host host;
    Tap tap;
    CSPort port;
    port.m_host = &host;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());
    ASSERT_LT(port.RingCapacity(), backlog.size());
    pty.Write(kGga);
    ASSERT_TRUE(TriggerUntil(port, [&] { return !tap.records.empty(); }));
    for (int i = 0; i < 20; ++i) {
        port.OnTrigger(TmSync::GetTm(), 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(tap.records.size(), 1u);
    EXPECT_EQ(port.Dropped(), 0u);
    EXPECT_TRUE(reports.Alarms(CommsAlarm::ComRingLost(0)).empty());
    const auto said = reports.Of(Oru::ReportKind::Comms, 0);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text.rfind("EComm 1: COM41 (" + pty.path + "): ", 0), 0u) << said[0].text;
    EXPECT_NE(said[0].text.find("the bytes that waited on the line before the port read it were set aside"),
              std::string::npos)
        << said[0].text;

    // A line with nothing waiting opens without a word.
    reports.Clear();
    port.SetComm(0);
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());
    EXPECT_TRUE(reports.Of(Oru::ReportKind::Comms, 0).empty());
}

// A lost line whose device is back while the operator has its settings box up: the window's trigger, which goes
// on with its other lines behind the box, leaves this one closed until the answer (it would open it again under
// the settings being changed), and a cancelled box opens it again as it was.
TEST(SPort, ALostLineStaysClosedWhileItsSettingsBoxIsUp)
{
    struct BoxHost : Host {
        CSPort* port = nullptr;
        bool openedUnderBox = false;
        bool EditLine(int, CComLineSettings&) override
        {
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(CSPort::kReopenSeconds * 1.5);
            while (std::chrono::steady_clock::now() < end) {
                port->OnTrigger(TmSync::GetTm(), 0.2);
                openedUnderBox = openedUnderBox || port->IsOpen();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        }
    } host;
    auto pty = std::make_unique<Pty>();
    CSPort port;
    port.m_host = &host;
    host.port = &port;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_TRUE(port.IsOpen());
    pty.reset();
    ASSERT_TRUE(TriggerUntil(port, [&] { return port.LineLost(); }));
    Pty back;
    port.CfgPrt();
    EXPECT_FALSE(host.openedUnderBox) << "the trigger opened the line under its settings box";
    EXPECT_TRUE(port.IsOpen()) << "not opened again after the box";
    port.SetComm(0);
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
    ASSERT_EQ(port.RingCapacity(), 46081u); // four seconds at 115200 8N1, one slot kept free
    // 60000 bytes between two triggers: the first four seconds' worth is kept, the rest counted.
    const std::string lump(60000, 'x');
    for (size_t i = 0; i < lump.size(); ++i)
        port.NewByte(1.0, uint8_t(lump[i]));
    EXPECT_EQ(port.Dropped(), 60000u - 46080u);
    port.OnTrigger(TmSync::GetTm(), 0.01);
    ASSERT_EQ(reports.Alarms(CommsAlarm::ComRingLost(0)).size(), 1u);
    EXPECT_EQ(reports.Alarms(CommsAlarm::ComRingLost(0))[0].text,
              std::string("Serial data lost: 13920 bytes dropped, buffer full [COM41]. ") + CSPort::kRingLostAdvice);
    // What was kept is one line longer than the port's buffer: dropped whole, counted once.
    EXPECT_EQ(port.m_port.GetByteCount(), 0);
    EXPECT_EQ(port.m_port.GetOverflows(), 1u);
    port.OnTrigger(TmSync::GetTm(), 0.01); // the same loss is not reported twice
    EXPECT_EQ(reports.Alarms(CommsAlarm::ComRingLost(0)).size(), 1u);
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

TEST(SPort, ComChoicesListExistingMappedAndOurOwnPortsAndOneToMap)
{
    Pty pty;
    CSPort port;
    const auto numbers = [&port] {
        std::vector<int> v;
        for (const auto& [text, n] : port.ComPortChoices()) {
            EXPECT_EQ(text, n ? "COM" + std::to_string(n) : "Off");
            v.push_back(n);
        }
        return v;
    };
    const auto count = [](const std::vector<int>& v, int n) { return std::count(v.begin(), v.end(), n); };
    // The first number with neither a device nor a mapping: where a new device gets mapped.
    int spare = 1;
    while (CSerial::PortExists(spare) || CSerial::IsMapped(spare))
        ++spare;

    const std::vector<int> plain = numbers();
    EXPECT_EQ(plain.front(), 0);
    EXPECT_EQ(count(plain, kCom), 1) << "a mapped device that exists";
    EXPECT_EQ(count(plain, spare), 1) << "the number to map a new device to";
    int unmapped = 0; // numbers offered with neither device nor mapping
    for (int n : plain)
        unmapped += n > 0 && !CSerial::PortExists(n) && !CSerial::IsMapped(n);
    EXPECT_EQ(unmapped, 1);

    // A mapping whose device is gone (a pty of an earlier session) stays offered, so it can be mapped again;
    // the spare moves on past it.
    CSerial::SetPortPath(spare, "/nonexistent/tty");
    const std::vector<int> gone = numbers();
    EXPECT_EQ(count(gone, spare), 1);
    int next = spare + 1;
    while (CSerial::PortExists(next) || CSerial::IsMapped(next))
        ++next;
    EXPECT_EQ(count(gone, next), 1);
    CSerial::SetPortPath(spare, "");

    // Our own number is listed once even with neither device nor mapping.
    port.m_commPort = CSPort::kMaxComPort;
    ASSERT_FALSE(CSerial::PortExists(port.m_commPort) || CSerial::IsMapped(port.m_commPort));
    EXPECT_EQ(count(numbers(), port.m_commPort), 1);
}

// A flood of overlong junk lines (25 kB/s on a line of 230 400 baud) with sentences between them:
// every sentence is decoded while the flood lasts, every junk line dropped whole and counted, and
// no byte is lost to a full ring.
TEST(SPort, SentencesBetweenJunkLinesAreDecodedWhileTheFloodLasts)
{
    Pty pty;
    Host host;
    Tap tap;
    CSPort port;
    port.m_host = &host;
    port.m_baudRate = 230400;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());

    // Junk of the characters a sentence is made of, and a start mark, so that any tail of it could
    // pass for a sentence's fields.
    const std::string alphabet = "$GPGA,.0123456789NSEWM*";
    std::string stream;
    uint32_t seed = 12345;
    const int rounds = 40;
    for (int i = 0; i < rounds; ++i) {
        const size_t length = 1500 + (seed % 2000);
        for (size_t k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            stream += alphabet[(seed >> 16) % alphabet.size()];
        }
        stream += "\r\n" + NumberedGga(i);
    }
    PacedWriter writer(pty, stream, 25000.0);
    const auto positions = [&] { return tap.records.size(); };
    EXPECT_TRUE(TriggerEvery50msUntil(
        port, [&] { return writer.Done() && positions() >= size_t(rounds); }, 60.0));
    writer.Join();
    EXPECT_EQ(positions(), size_t(rounds));
    for (const auto& rec : tap.records) {
        const auto* pos = dynamic_cast<const CSnsrPos*>(rec.get());
        ASSERT_TRUE(pos);
        EXPECT_NEAR(pos->geo.y, 51.508333333333, 1e-9);
    }
    EXPECT_EQ(port.m_port.GetOverflows(), uint32_t(rounds));
    EXPECT_EQ(port.Dropped(), 0u);
    port.SetComm(0);
}

// Twenty seconds of sentences at the full rate of a 115 200 baud line, triggered as the main loop
// does, which once holds off for two seconds (a busy window in a sanitizer build): every byte arrives,
// every sentence is decoded in order, no loss is said.
TEST(SPort, A115200BaudLineLosesNoByte)
{
    ReportTap reports;
    Pty pty;
    Host host;
    Tap tap;
    CSPort port;
    port.m_host = &host;
    port.m_baudRate = 115200;
    UseDecoder(port, "GPGGA");
    port.SetComm(kCom);
    ASSERT_TRUE(port.ThreadRunning());

    const double bytesPerSecond = 1.0 / CSPort::CharTime(115200, 8, CSerial::kNoParity, CSerial::kOneStopBit);
    std::string stream;
    int sentences = 0;
    while (stream.size() < size_t(20.0 * bytesPerSecond))
        stream += NumberedGga(sentences++);
    PacedWriter writer(pty, stream, bytesPerSecond);
    bool heldOff = false;
    EXPECT_TRUE(TriggerEvery50msUntil(
        port,
        [&] {
            if (!heldOff && writer.Written() > stream.size() / 2) {
                heldOff = true;
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
            return port.Dropped() > 0 || (writer.Done() && tap.records.size() >= size_t(sentences));
        },
        60.0));
    writer.Join();
    EXPECT_EQ(port.Dropped(), 0u);
    EXPECT_TRUE(reports.Alarms(CommsAlarm::ComRingLost(0)).empty());
    ASSERT_EQ(tap.records.size(), size_t(sentences));
    EXPECT_EQ(tap.raw.size(), size_t(sentences));
    for (int i = 0; i < sentences; ++i)
        ASSERT_EQ(tap.raw[size_t(i)].text, NumberedGga(i).substr(0, NumberedGga(i).size() - 1)) << i;
    port.SetComm(0);
}
