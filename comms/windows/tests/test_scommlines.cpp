// Line settings of the PC ports by decoder, seen through replaced modem lines on pseudo-terminals; a NUL byte on the PPS port gives one edge record.
#include "comms/windows/SCommLines.h"

#include "comms/ports/SPort.h"
#include "comms/ports/tests/CommsTap.h"
#include "core/time/TmSync.h"
#include "platform/sys/tests/SerialFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using CommsTest::Tap;

namespace {

// Puts a serial port on a pseudo-terminal: the test writes to the master side as the device would,
// and reads the modem lines from the latch it shares with the port, which starts with DTR on.
struct PtyPort {
    SerialTest::Pty pty;
    CSPort port;
    std::shared_ptr<SerialTest::LatchedLines> lines = std::make_shared<SerialTest::LatchedLines>(CModemLines::kDtr);
    PtyPort(int com, const std::string& decoder)
    {
        CSerial::SetPortPath(com, pty.path);
        port.m_port.m_decode = decoder.empty() ? 0 : CommsTest::DecoderIndex(decoder);
        port.m_port.SetDecode();
        port.SetComm(com);
        port.Serial().SetModemLineDriver(lines);
        CSerial::SetPortPath(com, "");
    }
    // Runs before the members are destroyed, so the port lets go while its line driver and the
    // pseudo-terminal still exist.
    ~PtyPort() { port.SetComm(0); }
};

} // namespace

TEST(SCommLines, DecodersGetTheirLinesAndTerminators)
{
    PtyPort pps(41, "PPS"), vosk(42, "Vosk Pressure"), gga(43, "GPGGA"), none(44, "");
    ASSERT_TRUE(pps.port.IsOpen() && vosk.port.IsOpen() && gga.port.IsOpen() && none.port.IsOpen());
    const std::vector<CSPort*> ports = {&pps.port, &vosk.port, &gga.port, &none.port};
    // Cleared so that DTR found on afterwards must come from the update, not from the latch's
    // starting state.
    pps.lines->state = 0;

    // The modem lines are set for ports across the list, but the terminator only for the port
    // passed as changed.
    EXPECT_TRUE(UpdatePcPortLines(ports, &vosk.port.m_port));
    EXPECT_EQ(pps.lines->state, uint32_t(CModemLines::kDtr));
    EXPECT_EQ(pps.port.m_port.m_syncChar, '\n'); // not the port that changed
    EXPECT_EQ(vosk.port.m_port.m_syncChar, ';');
    EXPECT_EQ(gga.lines->state, 0u);
    EXPECT_EQ(none.lines->state, uint32_t(CModemLines::kDtr)); // no decoder: untouched

    EXPECT_TRUE(UpdatePcPortLines(ports, &pps.port.m_port));
    EXPECT_EQ(pps.port.m_port.m_syncChar, 0);
    // A list with just a GPGGA port and one without a decoder gives false.
    EXPECT_FALSE(UpdatePcPortLines({&gga.port, &none.port}, &gga.port.m_port));
}

TEST(SCommLines, NulByteOnThePpsPortGivesOneEdgeRecord)
{
    Tap tap;
    PtyPort pps(41, "PPS");
    ASSERT_TRUE(pps.port.ThreadRunning());
    UpdatePcPortLines({&pps.port}, &pps.port.m_port); // the NUL byte now ends a message
    const double before = TmSync::GetTm();
    const char nul = 0;
    ASSERT_EQ(::write(pps.pty.master, &nul, 1), 1);
    // Waits up to 3 s (300 passes of 10 ms), triggering on each pass until a record comes out.
    for (int i = 0; i < 300 && tap.records.empty(); ++i) {
        pps.port.OnTrigger(TmSync::GetTm(), 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(tap.records.size(), 1u);
    EXPECT_EQ(tap.records[0]->type, SNSR_PPS);
    // The stamp may precede the write by one character time: 10 bits at 9600 baud, about 1.04 ms.
    EXPECT_GE(tap.records[0]->time, before - 10.0 / 9600);
    EXPECT_LE(tap.records[0]->time, TmSync::GetTm());
}
