// CSerial against pseudo-terminal pairs: error-number contract, configuration, raw data both ways, time-outs, exclusivity, COM names.
#include "platform/sys/SerialPort.h"
#include "platform/sys/tests/SerialFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <string>
#include <unistd.h>

using SerialTest::Pty;

// Without a handle the calls fail with one error number, and getters that return a value directly
// answer -1 or 0 instead. Close is the exception: closing a port that was never opened succeeds.
TEST(Serial, ClosedPortAnswersInvalidHandle)
{
    CSerial s;
    char b[4];
    // Starts at a value that a failed read must not leave behind; the count has to be reset to 0
    // even when nothing could be read.
    uint32_t n = 99;
    EXPECT_EQ(s.Close(), CSerial::kSuccess);
    EXPECT_EQ(s.Configure(9600), CSerial::kErrInvalidHandle);
    EXPECT_EQ(s.Write("x", 1), CSerial::kErrInvalidHandle);
    EXPECT_EQ(s.Read(b, 4, &n), CSerial::kErrInvalidHandle);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.SetReadMode(CSerial::kReadBlocking), CSerial::kErrInvalidHandle);
    EXPECT_EQ(s.GetBaudRate(), -1);
    EXPECT_EQ(s.GetDataBits(), -1);
    EXPECT_EQ(s.GetParity(), -1);
    EXPECT_EQ(s.GetStopBits(), -1);
    EXPECT_EQ(s.GetHandshake(), -1);
    EXPECT_EQ(s.GetEventChar(), 0);
    EXPECT_EQ(s.GetEventMask(), 0u);
    EXPECT_EQ(s.GetLastError(), CSerial::kErrInvalidHandle);
    // A missing device and a name that is no COM name get the same answer, and neither leaves the
    // port open.
    EXPECT_EQ(s.Open("/nonexistent/tty"), CSerial::kErrFileNotFound);
    EXPECT_EQ(s.Open("LPT1"), CSerial::kErrFileNotFound);
    EXPECT_FALSE(s.IsOpen());
}

TEST(Serial, OpenContractAndArgumentChecks)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    CSerial s;
    ASSERT_EQ(s.Open(pty.path), CSerial::kSuccess);
    EXPECT_EQ(s.GetEventMask(), 0xC1u);
    // A second Open on the same object is refused and must leave the first handle in place.
    EXPECT_EQ(s.Open(pty.path), CSerial::kErrAlreadyInitialized);
    EXPECT_TRUE(s.IsOpen());

    // Without overlapped I/O neither a record nor a finite time-out is allowed.
    CSerialOverlapped ov;
    char b[4];
    EXPECT_EQ(s.Read(b, 4, nullptr, &ov), CSerial::kErrInvalidFunction);
    EXPECT_EQ(s.Write(b, 4, nullptr, nullptr, 100), CSerial::kErrInvalidFunction);
    EXPECT_EQ(s.WaitEvent(nullptr, 100), CSerial::kErrInvalidFunction);

    // Sets a known mode first, so the refused value 3 can be shown to have left it alone.
    ASSERT_EQ(s.SetHandshake(CSerial::kHandshakeSoftware), CSerial::kSuccess);
    EXPECT_EQ(s.SetHandshake(3), CSerial::kErrInvalidArg);
    EXPECT_EQ(s.GetLastError(), CSerial::kErrInvalidArg);
    EXPECT_EQ(s.GetHandshake(), CSerial::kHandshakeSoftware); // unchanged
    EXPECT_EQ(s.SetReadMode(2), CSerial::kErrInvalidArg);

    // Enabling the event character adds one bit to the mask: 0xC1 | 0x02 = 0xC3.
    EXPECT_EQ(s.SetEventChar('\n', true), CSerial::kSuccess);
    EXPECT_EQ(s.GetEventChar(), '\n');
    EXPECT_EQ(s.GetEventMask(), 0xC3u);
    EXPECT_EQ(s.Close(), CSerial::kSuccess);
    EXPECT_EQ(s.GetEventMask(), 0u);
}

// Exclusivity holds between two objects, with a different error from reopening the same object.
// The refused object stays closed and can open the port once the first has let go of it.
TEST(Serial, SecondOpenOfTheSamePortIsRefused)
{
    Pty pty;
    CSerial a, b;
    ASSERT_EQ(a.Open(pty.path), CSerial::kSuccess);
    EXPECT_EQ(b.Open(pty.path), CSerial::kErrSharingViolation);
    EXPECT_FALSE(b.IsOpen());
    a.Close();
    EXPECT_EQ(b.Open(pty.path), CSerial::kSuccess);
}

TEST(Serial, ConfigurationRoundTrips)
{
    Pty pty;
    CSerial s;
    ASSERT_EQ(s.Open(pty.path), CSerial::kSuccess);
    // A pseudo-terminal keeps 8 data bits without parity whatever is asked, so only speeds and
    // stop bits are seen coming back here.
    struct Case {
        uint32_t baud;
        int stop;
    } cases[] = {
        {9600, CSerial::kOneStopBit},     {14400, CSerial::kTwoStopBits}, {56000, CSerial::kOneStopBit},
        {115200, CSerial::kOne5StopBits}, {31250, CSerial::kOneStopBit},
    };
    // The cases share one open port, so each must overwrite the speed and stop bits of the one
    // before. 14400, 56000 and 31250 have no speed constant in Linux termios, so they cover the
    // speeds outside that list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(s.Configure(c.baud, 8, CSerial::kNoParity, c.stop), CSerial::kSuccess);
        EXPECT_EQ(s.GetBaudRate(), int32_t(c.baud));
        EXPECT_EQ(s.GetDataBits(), 8);
        EXPECT_EQ(s.GetParity(), CSerial::kNoParity);
        EXPECT_EQ(s.GetStopBits(), c.stop);
    }
    // Parity 5 here and 9 data bits in the next call are out of range. The speed read afterwards
    // is still 31250, from the last row of the table, not the 9600 asked for.
    EXPECT_EQ(s.Configure(9600, 8, 5), CSerial::kErrInvalidParameter);
    EXPECT_EQ(s.Configure(9600, 9), CSerial::kErrInvalidParameter);
    EXPECT_EQ(s.GetBaudRate(), 31250); // a refused configuration changes nothing

    // Each mode replaces the one before, so flags left over from hardware or software handshake
    // would show up in the next read-back.
    for (int h : {CSerial::kHandshakeHardware, CSerial::kHandshakeSoftware, CSerial::kHandshakeOff}) {
        ASSERT_EQ(s.SetHandshake(h), CSerial::kSuccess);
        EXPECT_EQ(s.GetHandshake(), h);
    }
}

TEST(Serial, RawBytesBothWays)
{
    Pty pty;
    CSerial s;
    ASSERT_EQ(s.Open(pty.path), CSerial::kSuccess);
    ASSERT_EQ(s.Configure(19200), CSerial::kSuccess);
    // With software handshake on, the bytes 0x11 and 0x13 in the data would be taken as flow
    // control and not delivered.
    ASSERT_EQ(s.SetHandshake(CSerial::kHandshakeOff), CSerial::kSuccess);

    // Line endings, XON/XOFF characters, interrupt and end-of-file characters pass unchanged.
    const std::string data("a\r\n\x11\x13\x03\x04\x00\xFF z", 11);
    uint32_t written = 0;
    // The length is passed explicitly because the eighth of the eleven bytes is zero and would end
    // a C string.
    ASSERT_EQ(s.Write(data.data(), uint32_t(data.size()), &written), CSerial::kSuccess);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(pty.ReadAll(), data);

    ASSERT_EQ(::write(pty.master, data.data(), data.size()), ssize_t(data.size()));
    ::usleep(50000);
    char buf[64] = {};
    uint32_t got = 0;
    // This read does not wait, so the pause before it is what gives all eleven bytes time to
    // arrive.
    ASSERT_EQ(s.Read(buf, sizeof buf, &got), CSerial::kSuccess);
    EXPECT_EQ(std::string(buf, got), data);
    // Non-blocking: nothing there, nothing read, no error.
    ASSERT_EQ(s.Read(buf, sizeof buf, &got), CSerial::kSuccess);
    EXPECT_EQ(got, 0u);
    // The length comes from the text itself: five bytes, with no terminator sent.
    EXPECT_EQ(s.WriteText("hello", &written), CSerial::kSuccess);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(pty.ReadAll(), "hello");
}

TEST(Serial, OverlappedWaitsRunOutWithTimeout)
{
    Pty pty;
    CSerial s;
    // The fourth argument opens the port for overlapped use, without which the finite time-outs
    // below would be refused.
    ASSERT_EQ(s.Open(pty.path, 0, 0, true), CSerial::kSuccess);
    EXPECT_EQ(s.WaitEvent(nullptr, 50), CSerial::kErrTimeout);
    EXPECT_EQ(s.ReceivedEvents(), 0u);

    ASSERT_EQ(s.SetReadMode(CSerial::kReadBlocking), CSerial::kSuccess);
    ASSERT_EQ(::write(pty.master, "abc", 3), 3);
    // Waiting only reports the bytes and does not consume them: the read below still gets all
    // three.
    EXPECT_EQ(s.WaitEvent(nullptr, 1000), CSerial::kSuccess);
    EXPECT_EQ(s.ReceivedEvents(), CSerial::kEvRxChar);
    // Blocking read of more than arrives: the time-out ends it with what came.
    char buf[8];
    CSerialOverlapped ov;
    uint32_t got = 0;
    // Eight bytes are asked for and three are there. The time-out is reported, yet the count and
    // the record both hold the partial result, and the record is marked done.
    EXPECT_EQ(s.Read(buf, sizeof buf, &got, &ov, 100), CSerial::kErrTimeout);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(ov.transferred, 3u);
    EXPECT_TRUE(ov.done);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

// The far end goes away: every wait and read says the hang-up, in both read modes, at once and
// without a busy line's worth of empty answers; the open port stays open until it is closed.
TEST(Serial, AHungUpLineIsSaidByEveryWaitAndRead)
{
    for (int mode : {CSerial::kReadNonBlocking, CSerial::kReadBlocking}) {
        SCOPED_TRACE(mode);
        // Held by pointer so that the far end can be destroyed in mid-test while the port stays
        // open.
        auto pty = std::make_unique<Pty>();
        CSerial s;
        ASSERT_EQ(s.Open(pty->path, 0, 0, true), CSerial::kSuccess);
        ASSERT_EQ(s.SetReadMode(mode), CSerial::kSuccess);
        EXPECT_FALSE(s.HungUp());
        pty.reset();
        // The hang-up must be seen without a read or wait having run into it first.
        EXPECT_TRUE(s.HungUp());
        EXPECT_EQ(s.WaitEvent(nullptr, 1000), CSerial::kErrHungUp);
        char buf[8];
        uint32_t got = 99;
        EXPECT_EQ(s.Read(buf, sizeof buf, &got, nullptr, 1000), CSerial::kErrHungUp);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(s.GetLastError(), CSerial::kErrHungUp);
        EXPECT_EQ(s.Write("x", 1, nullptr, nullptr, 1000), CSerial::kErrHungUp);
        EXPECT_TRUE(s.IsOpen());
        EXPECT_EQ(s.Close(), CSerial::kSuccess);
        // Hang-up is a state of the open line, so closing the port clears it.
        EXPECT_FALSE(s.HungUp());
    }
}

TEST(Serial, ComNamesMapThroughTheTable)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COMn maps to ttyS(n-1) by default: COM3
    // gives ttyS2. The Windows device prefix is accepted too, and a path passes through unchanged.
    EXPECT_EQ(CSerial::ResolveName("COM3"), "/dev/ttyS2");
    EXPECT_EQ(CSerial::ResolveName("\\\\.\\COM12"), "/dev/ttyS11");
    EXPECT_EQ(CSerial::ResolveName("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // The number is required and must end the name, so "COM" and "COM1x" resolve to nothing.
    EXPECT_EQ(CSerial::ResolveName("COM"), "");
    EXPECT_EQ(CSerial::ResolveName("COM1x"), "");
    EXPECT_EQ(CSerial::PortPath(0), "");

    Pty pty;
    CSerial::SetPortPath(41, pty.path);
    EXPECT_TRUE(CSerial::PortExists(41));
    CSerial s;
    EXPECT_EQ(s.Open("\\\\.\\COM41"), CSerial::kSuccess);
    // An empty path removes the entry, and COM41 falls back to its default, ttyS40.
    CSerial::SetPortPath(41, "");
    EXPECT_EQ(CSerial::PortPath(41), "/dev/ttyS40");
    // An entry in the table is not enough for a port to exist; the device it names must be there
    // as well.
    CSerial::SetPortPath(42, "/nonexistent/tty");
    EXPECT_FALSE(CSerial::PortExists(42));
    // The table outlives this test, so the entry is taken out again.
    CSerial::SetPortPath(42, "");
}
