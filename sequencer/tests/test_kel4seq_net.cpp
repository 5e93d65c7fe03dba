// The sequencer against the real network library and simulated heads on loopback: status records of several heads, their expiry, pings into the receive buffers, and a start without the network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "platform/sys/UdpSocket.h"
#include "sequencer/Kel4Seq.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/LumStatus.h"
#include "task/Task.h"

#include "Kel4NetRig.h"

using namespace Kel4Net;

namespace {

void* IntPayload(int v) { return reinterpret_cast<void*>(intptr_t(v)); }

class Kel4SeqNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The status list and the online flag are shared by the whole process, so each test resets
        // them. The fixture's seq is already constructed when SetUp runs.
        CTask::ClearLumStatus();
        Oru::oruOnline = 1;
    }
    void TearDown() override
    {
        // The closing message goes out while seq is still alive; its destructor runs only after
        // TearDown.
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }
    // The temporary lock ends with the return statement, so the answer is a snapshot and nothing
    // stays locked between two polls of a wait.
    static bool Has(uint16_t id) { return bool(CLumStatusLock(id, 0)); }

    CKel4Seq seq;
};

} // namespace

TEST_F(Kel4SeqNet, HeadsAreRecordedFromTheirStatusAndDroppedFiveSecondsAfterItStops)
{
    StatusTap lines;
    InfoTap info;
    Head a(5, 2, {"--type", "33", "--firmware", "0x1403", "--netmask", "255.255.0.0", "--temp", "32=650", "--temp", "74=700"});
    Head b(6, 3, {"--ip", "127.0.0.9", "--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return Has(5) && Has(6); }));
    {
        // Each record is checked in its own block so that its lock is released before the next one
        // is taken.
        CLumStatusLock st(5, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->IpAddress, 0x7F000002u) << "the head's own address, first octet in the top byte";
        EXPECT_EQ(st->SubnetMask, 0xFFFF0000u);
        EXPECT_EQ(st->BfVersion, 0x1403);
        EXPECT_EQ(st->SonarType, 33);
    }
    {
        CLumStatusLock st(6, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->IpAddress, 0x7F000009u);
        EXPECT_EQ(st->SubnetMask, 0xFF000000u);
    }
    // Status lines follow the order of the list, and either head may have been recorded first.
    // With two heads present, head 5 is at index 0 or 1.
    const int index5 = [] {
        CLumStatusLock first = CLumStatusLock::First();
        return first && first->SonarId == 5 ? 0 : 1;
    }();
    EXPECT_NE(lines.Line(CKel4Seq::ST_SONAR_LINE1 + index5).find("ID:  5 Volts:0.0V DT:65.5"), std::string::npos)
        << lines.Line(CKel4Seq::ST_SONAR_LINE1 + index5);

    // Head 5 falls silent: it stays for five seconds after its last status, then goes.
    ASSERT_TRUE(a.Cmd("period 0"));
    const auto silent = std::chrono::steady_clock::now();
    // The wait also drives OnPoll, as no main loop runs here. The last status may have come
    // shortly before the clock was read, so the lower bound is 4.8 seconds rather than five; the 9
    // second limit leaves room for a slow machine.
    ASSERT_TRUE(WaitUntil([] { return !Has(5); }, 9000, [&] { seq.OnPoll(0.0); }));
    EXPECT_GE(std::chrono::steady_clock::now() - silent, std::chrono::milliseconds(4800));
    EXPECT_TRUE(Has(6));
    // One head remains and takes the first line, so the second is the vacated one, whichever
    // position head 5 had.
    EXPECT_EQ(lines.Line(CKel4Seq::ST_SONAR_LINE1 + 1), "No longer present");
    EXPECT_EQ(lines.Line(CKel4Seq::ST_SONAR_LINE2 + 1), "No longer present");
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 0) << "a sonar is still there";

    // When the last one goes, the change is broadcast once.
    ASSERT_TRUE(b.Cmd("period 0"));
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 0; }, 9000, [&] { seq.OnPoll(0.0); }));
    // Further polls with an empty list must not repeat the broadcast.
    for (int i = 0; i < 5; ++i)
        seq.OnPoll(0.0);
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 1);
    EXPECT_EQ(lines.Line(CKel4Seq::ST_SONAR_LINE1), "No longer present");
}

TEST_F(Kel4SeqNet, PingsOfASimulatedHeadFillItsReceiveBuffer)
{
    StatusTap lines;
    Head head(5, 2, {"--beams", "64", "--lines", "200", "--rate", "20"});
    ASSERT_TRUE(WaitUntil([] { return Has(5); }));
    seq.OnInfoMsg(ORUMSG_ONLINE, IntPayload(1));
    // The acquisition loop makes a sonar's buffer when it first pings it.
    CLumRxBufLock(seq, 5, 1).Release();
    ASSERT_TRUE(head.Cmd("start"));
    // The buffer lock is taken afresh for each check and dropped between checks, so the receiving
    // side can get in to fill the buffer.
    ASSERT_TRUE(WaitUntil([&] {
        CLumRxBufLock buf(seq, 5, 0);
        return buf && buf->extendedTails >= 3;
    }));
    ASSERT_TRUE(head.Cmd("stop"));
    {
        CLumRxBufLock buf(seq, 5, 0);
        ASSERT_TRUE(buf);
        EXPECT_GE(buf->heads, 3);
        // Three completed pings of 200 lines each make at least 600; more may have arrived before
        // the stop took effect.
        EXPECT_GE(buf->lines, 3 * 200);
        EXPECT_TRUE(buf->pingEvent.Wait(0));
        EXPECT_EQ(buf->rejects.strayTails, 0);
        EXPECT_EQ(buf->endLine, 200);
        // Every line of the slot before the write index arrived whole.
        const int slot = (buf->headWrite.Get() + CLumRxBuffer::kRing - 1) % CLumRxBuffer::kRing;
        // Lines count from 0, so 199 is the last of 200. Adding kRing before the modulo keeps the
        // slot valid when the write index is 0: it becomes kRing - 1 instead of -1.
        EXPECT_EQ(LumBytes::U16(buf->Line(slot, 199), CLumPingLine::kLineWord), 199);
        EXPECT_DOUBLE_EQ(buf->quality.GetAvg(), 100.0);
    }
    // The head's id is the offset into this group of status lines, so head 5 writes to
    // ST_LAST_PING + 5.
    EXPECT_NE(lines.Line(CKel4PacketHandler::ST_LAST_PING + 5).find("  5: PING_HEAD    PingID "), std::string::npos);
    {
        CLumStatusLock st(5, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->LinkQuality, 100);
    }

    // Digitised pings arrive as profiles.
    ASSERT_TRUE(head.Cmd("form dmg"));
    ASSERT_TRUE(head.Cmd("beams 256"));
    ASSERT_TRUE(head.Cmd("start"));
    ASSERT_TRUE(WaitUntil([&] {
        CLumRxBufLock buf(seq, 5, 0);
        return buf && buf->profileWrite.Get() >= 2;
    }));
    ASSERT_TRUE(head.Cmd("stop"));
    EXPECT_NE(lines.Line(CKel4PacketHandler::ST_LAST_PROFILE + 5).find("  5: LUM_DMG_DATA PingID "), std::string::npos);

    // Stopping acquisition drops what was received; data that comes then reaches no buffer.
    seq.OnInfoMsg(ORUMSG_ONLINE, IntPayload(0));
    EXPECT_EQ(seq.RxBufCount(), 0);
}

TEST(Kel4SeqOffline, ATakenPortLeavesTheProgramOfflineWithItsMessage)
{
    CUdpSocket squatter;
    // The port must be taken before the sequencer is constructed and stay taken while it lives, so
    // squatter is declared outside the inner block.
    ASSERT_TRUE(squatter.Open() && squatter.Bind(0, 52900));
    // Starting from 1 proves that the 0 seen below was set by the constructor.
    Oru::oruOnline = 1;
    {
        CKel4Seq seq;
        EXPECT_EQ(Oru::oruOnline, 0);
        ASSERT_NE(Oru::msgBox, nullptr);
        EXPECT_EQ(Oru::msgBox->m_flags, CKel4Seq::kOfflineMsgFlags);
        EXPECT_EQ(Oru::msgBox->m_lines[0], "This Lumaro Sonar Software is running offline");
        // Even offline the instance registers itself as current; leaving the block destroys it and
        // must clear that pointer.
        EXPECT_EQ(CKel4Seq::Current(), &seq);
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    }
    EXPECT_EQ(CKel4Seq::Current(), nullptr);
    // Puts the shared flag back for tests that run later in this process.
    Oru::oruOnline = 1;
}
