// The sequencer's packet handler on its own: rings and stores of the receive buffer, the lines lacked by pings a new head closes, profiles, link quality, GPI timing and status records, through a host that keeps one buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/rx/LumStatusDecode.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/rx/tests/Kel4TestRecords.h"

using namespace Kel4Test;
using Kel4Net::StatusTap;

namespace {

constexpr uint16_t kId = 5;

// The sequencer as the handler sees it: one receive buffer for sonar 5, an acquiring switch, and
// what the handler asked of it.
class TestHost : public IKel4PacketHost {
public:
    bool acquiring = true;
    CLumRxBuffer buf{kId};
    int held = 0;
    std::vector<uint16_t> stayAlive, newSonars;
    std::vector<std::pair<int, int>> identified; // head type, beams
    int headChanged = 0;
    std::vector<std::pair<uint16_t, bool>> gpi;

    bool Acquiring() override { return acquiring; }
    CLumRxBuffer* FindRxBuf(uint16_t id) override
    {
        if (id != kId && id != 0)
            return nullptr;
        ++held;
        return &buf;
    }
    void ReleaseRxBuf() override { --held; }
    void GpiStatus(uint16_t id, bool state) override { gpi.emplace_back(id, state); }
    void NewSonarWhileOnline(uint16_t id) override { newSonars.push_back(id); }
    void HeadChanged() override { ++headChanged; }
    void HeadIdentified(uint16_t, int type, int beams) override { identified.emplace_back(type, beams); }
    void StayAlive(uint16_t id) override { stayAlive.push_back(id); }

    void Feed(int code, const Bytes& p, int length = -1)
    {
        CKel4PacketHandler::Handle(*this, code, length, p.data());
        EXPECT_EQ(held, 0) << "the receive list stays held after code " << code;
    }
    void Ping(uint8_t pingId, uint16_t endLine = 100)
    {
        Feed(PING_HEAD, Head(kId, pingId, endLine));
        Feed(PING_LINE, Line(kId, pingId, 0, 64));
        Feed(PING_TAIL, Tail(kId, pingId));
    }
};

// A ping head of scope data, as a head sends it while its scope output is on.
Bytes ScopeHead(uint8_t pingId, uint16_t endLine)
{
    Bytes h = Head(kId, pingId, endLine);
    LumBytes::Put16(h.data(), CLumPingHead::kDataFlags, PingDataType::kScope);
    return h;
}

class Kel4Packets : public ::testing::Test {
protected:
    void SetUp() override { CTask::ClearLumStatus(); }
    void TearDown() override { CTask::ClearLumStatus(); }
    TestHost host;
};

} // namespace

// One whole record numbered n into one of the three rings, and how to find it again in a slot.
struct RingCase {
    const char* ring;
    void (*feed)(TestHost&, uint8_t n); // records with lines carry line 3, its data starting at n
    CLockedValue<int> CLumRxBuffer::*write;
    std::atomic<int> CLumRxBuffer::*read;
    uint8_t (*number)(CLumRxBuffer&, int slot);
    CLumRxBuffer::StoredLine& (CLumRxBuffer::*line)(int slot, int index); // nullptr: a ring without lines
    int rows;                                                             // image rows one record carries
};

TEST_F(Kel4Packets, AFullRingNeverWritesTheSlotTheReaderIsOn)
{
    constexpr int kLast = CLumRxBuffer::kRing - 1;
    const RingCase cases[] = {
        {"pings",
         [](TestHost& h, uint8_t n) {
             h.Feed(PING_HEAD, Head(kId, n, 100));
             h.Feed(PING_LINE, Line(kId, n, 3, 8, n));
             h.Feed(PING_TAIL, Tail(kId, n));
         },
         &CLumRxBuffer::headWrite, &CLumRxBuffer::headRead,
         [](CLumRxBuffer& b, int slot) { return b.Head(slot).pingId; }, &CLumRxBuffer::Line, 100},
        {"profiles", [](TestHost& h, uint8_t n) { h.Feed(LUM_DMG_DATA, Profile(kId, n), 4); },
         &CLumRxBuffer::profileWrite, &CLumRxBuffer::profileRead,
         [](CLumRxBuffer& b, int slot) { return uint8_t(b.Profile(slot).ping); }, nullptr, 0},
        {"zoom pings",
         [](TestHost& h, uint8_t n) {
             h.Feed(AZ_PING_HEAD, ZoomHead(kId, n, 0x41, 20, 60));
             h.Feed(AZ_PING_LINE, Line(kId, n, 3, 8, n, true));
             h.Feed(AZ_PING_TAIL, Tail(kId, n, true));
         },
         &CLumRxBuffer::zoomWrite, &CLumRxBuffer::zoomRead,
         [](CLumRxBuffer& b, int slot) { return b.ZoomHead(slot).ping.pingId; }, &CLumRxBuffer::ZoomLine, 40},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.ring);
        TestHost h;
        CLumRxBuffer& buf = h.buf;
        auto feed = [&](uint8_t n) {
            c.feed(h, n);
            EXPECT_NE((buf.*c.write).Get(), (buf.*c.read).load()) << "record " << int(n) << " lapped the reader";
        };
        auto lineData = [&](int slot) { return (buf.*c.line)(slot, 3).data[0]; };

        // The reader stays on slot 0, as if it were assembling it: the ring hands over kRing - 1.
        for (int n = 1; n <= kLast; ++n)
            feed(uint8_t(n));
        EXPECT_EQ((buf.*c.write).Get(), kLast);
        EXPECT_EQ(buf.rejects.overruns, 0);
        // Two more are kept out; each refills the last free slot instead of the reader's.
        for (uint8_t n : {uint8_t(10), uint8_t(11)}) {
            feed(n);
            EXPECT_EQ((buf.*c.write).Get(), kLast);
            EXPECT_EQ(c.number(buf, kLast), n);
        }
        EXPECT_EQ(c.number(buf, 0), 1) << "the slot being read was written";
        if (c.line) {
            EXPECT_EQ(lineData(0), 1) << "a line of the slot being read was written";
        }
        EXPECT_EQ(buf.rejects.overruns, 2);
        const CLumRxBuffer::Overruns taken = buf.TakeOverruns();
        EXPECT_EQ(taken.records, 2);
        EXPECT_EQ(taken.lines, 2 * c.rows) << "an overrun loses all its lines";
        EXPECT_EQ(buf.TakeOverruns().records, 0) << "taken twice";

        // The reader lets slot 0 go: the next record is handed over and the write index wraps;
        // the one after fills slot 0 and is kept out, as the reader is now on slot 1.
        (buf.*c.read).store(1);
        feed(12);
        EXPECT_EQ((buf.*c.write).Get(), 0);
        EXPECT_EQ(c.number(buf, kLast), 12);
        EXPECT_EQ(buf.rejects.overruns, 2);
        feed(13);
        EXPECT_EQ((buf.*c.write).Get(), 0);
        EXPECT_EQ(c.number(buf, 0), 13);
        EXPECT_EQ(c.number(buf, 1), 2) << "the slot being read was written";
        if (c.line) {
            EXPECT_EQ(lineData(1), 2);
        }
        EXPECT_EQ(buf.rejects.overruns, 3);
    }
}

TEST_F(Kel4Packets, TenPingsReadAsTheyComeBringTheHeadRingBackToItsFirstSlot)
{
    for (int i = 0; i < CLumRxBuffer::kRing; ++i) {
        host.Ping(uint8_t(i + 1));
        EXPECT_TRUE(host.buf.pingEvent.Wait(0)) << "ping " << i;
        EXPECT_EQ(host.buf.headWrite.Get(), (i + 1) % CLumRxBuffer::kRing);
        EXPECT_EQ(host.buf.Head(i).pingId, i + 1);
        // The reader is done with the slot, as the acquisition thread is once it has assembled it.
        host.buf.headRead.store(CLumRxBuffer::NextIndex(i));
    }
    EXPECT_EQ(host.buf.headWrite.Get(), 0);
    EXPECT_EQ(host.buf.heads, 10);
    EXPECT_EQ(host.buf.lines, 10);
    EXPECT_EQ(host.buf.tails, 10);
    EXPECT_EQ(host.buf.rejects.overruns, 0);
}

TEST_F(Kel4Packets, ATailOfAnotherPingLeavesTheSlotForTheNextHead)
{
    host.Feed(PING_HEAD, Head(kId, 7, 100));
    host.Feed(PING_TAIL, Tail(kId, 8));
    EXPECT_EQ(host.buf.headWrite.Get(), 0);
    EXPECT_FALSE(host.buf.pingEvent.Wait(0));
    EXPECT_EQ(host.buf.rejects.strayTails, 1);
    host.Feed(PING_HEAD, Head(kId, 9, 100));
    EXPECT_EQ(host.buf.Head(0).pingId, 9);
    host.Feed(PING_TAIL_EX, TailEx(kId, 8, 0));
    EXPECT_EQ(host.buf.extendedTails, 0) << "an extended tail of another ping adds no statistics";
    EXPECT_EQ(host.buf.rejects.strayTails, 2);
}

TEST_F(Kel4Packets, LinesAreBoundedByTheStore)
{
    host.Feed(PING_HEAD, Head(kId, 3, 100));
    struct Case {
        const char* what;
        uint8_t pingId;
        uint16_t index;
        int dataBytes;
        int stored; // data bytes found in the line record; -1: nothing stored
        int CLumRxBuffer::Rejects::*counter;
    };
    const Case cases[] = {
        {"a line of 2044 data bytes keeps 1024", 3, 10, 2044, 1024, &CLumRxBuffer::Rejects::cutLines},
        {"a line of exactly 1024 bytes is whole", 3, 11, 1024, 1024, nullptr},
        {"the last index of the store", 3, CLumRxBuffer::kLines - 1, 8, 8, nullptr},
        {"an index past the store is dropped", 3, CLumRxBuffer::kLines, 8, -1, &CLumRxBuffer::Rejects::lineIndexOut},
        {"a line of another ping is dropped", 4, 12, 8, -1, &CLumRxBuffer::Rejects::strayLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CLumRxBuffer::Rejects before = host.buf.rejects;
        // The record after this one in the store must never be touched.
        const uint16_t safeIndex = std::min<int>(c.index, CLumRxBuffer::kLines - 1);
        CLumRxBuffer::StoredLine* next =
            safeIndex + 1 < CLumRxBuffer::kLines ? &host.buf.Line(0, safeIndex + 1) : nullptr;
        if (next)
            std::memset(static_cast<void*>(next), 0xEE, sizeof *next);
        host.Feed(PING_LINE, Line(kId, c.pingId, c.index, c.dataBytes, 1));
        if (c.counter) {
            EXPECT_EQ(host.buf.rejects.*c.counter, before.*c.counter + 1);
        }
        if (c.stored >= 0) {
            const CLumRxBuffer::StoredLine& rec = host.buf.Line(0, c.index);
            EXPECT_EQ(rec.header.line, c.index);
            EXPECT_EQ(rec.data[c.stored - 1], uint8_t(c.stored));
        }
        if (next) {
            EXPECT_EQ(next->header.header.type, 0xEE) << "the next line record was written";
        }
    }
}

// The library closes a ping without its tail when the next head comes; the handler books what
// that ping lacked, and neither hands it on nor lets it into the ring.
TEST_F(Kel4Packets, AHeadBeforeTheTailBooksTheLinesTheOpenPingLacked)
{
    constexpr bool kZoom = true;
    // Sends ping 3's head (first line 0, end line 100 unless the case changes it), its lines
    // [0, lines) and then the case's end; ping 4's head follows.
    struct Case {
        const char* what;
        bool zoom;
        int lines;
        void (*shape)(Kel4Test::Bytes& head); // nullptr: as built
        void (*end)(TestHost& host);          // nullptr: nothing
        bool acquiring;
        int pings;  // superseded
        int lacked; // lines
    };
    const Case cases[] = {
        {"forty of a hundred lines", !kZoom, 40, nullptr, nullptr, true, 1, 60},
        {"a line handed over twice is one line", !kZoom, 40, nullptr,
         [](TestHost& h) { h.Feed(PING_LINE, Line(kId, 3, 7, 64)); }, true, 1, 60},
        {"the head alone", !kZoom, 0, nullptr, nullptr, true, 1, 100},
        {"lines past the head's end are no rows", !kZoom, 100,
         [](Kel4Test::Bytes& b) { LumBytes::Put16(b.data(), CLumPingHead::kEndLine, 30); }, nullptr, true, 1, 0},
        {"merged range lines: ten of 200 rows", !kZoom, 10,
         [](Kel4Test::Bytes& b) {
             LumBytes::Put16(b.data(), CLumPingHead::kEndLine, 400);
             b[CLumPingHead::kCompression] = 1;
         },
         nullptr, true, 1, 190},
        {"all lines but a tail of another ping", !kZoom, 100, nullptr,
         [](TestHost& h) { h.Feed(PING_TAIL, Tail(kId, 8)); }, true, 1, 0},
        {"a whole ping", !kZoom, 100, nullptr, [](TestHost& h) { h.Feed(PING_TAIL, Tail(kId, 3)); }, true, 0, 0},
        {"a whole ping with an extended tail", !kZoom, 100, nullptr,
         [](TestHost& h) { h.Feed(PING_TAIL_EX, TailEx(kId, 3, 0)); }, true, 0, 0},
        {"outside acquisition", !kZoom, 40, nullptr, nullptr, false, 0, 0},
        {"a zoom ping of lines 20 to 59, five came", kZoom, 5, nullptr, nullptr, true, 1, 35},
        {"merged zoom lines: lines 20 to 59 in fours are ten rows, five came", kZoom, 5,
         [](Kel4Test::Bytes& b) { b[CLumPingHead::kCompression + CLumZoomPingHead::kShift] = 2; }, nullptr, true, 1, 5},
        {"a scope ping has no rows to lack", !kZoom, 40,
         [](Kel4Test::Bytes& b) { LumBytes::Put16(b.data(), CLumPingHead::kDataFlags, PingDataType::kScope); }, nullptr,
         true, 1, 0},
        {"a whole zoom ping", kZoom, 40, nullptr, [](TestHost& h) { h.Feed(AZ_PING_TAIL, Tail(kId, 3, kZoom)); }, true,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost h;
        h.acquiring = c.acquiring;
        Kel4Test::Bytes head = c.zoom ? ZoomHead(kId, 3, 0, 20, 60) : Head(kId, 3, 100);
        if (c.shape)
            c.shape(head);
        h.Feed(c.zoom ? AZ_PING_HEAD : PING_HEAD, head);
        for (int n = 0; n < c.lines; ++n)
            h.Feed(c.zoom ? AZ_PING_LINE : PING_LINE, Line(kId, 3, uint16_t(n), 64, 1, c.zoom));
        if (c.end)
            c.end(h);
        const bool event = h.buf.pingEvent.Wait(0);
        const int slot = c.zoom ? h.buf.zoomWrite.Get() : h.buf.headWrite.Get();
        h.Feed(c.zoom ? AZ_PING_HEAD : PING_HEAD, c.zoom ? ZoomHead(kId, 4, 0, 20, 60) : Head(kId, 4, 100));

        const CLumRxBuffer::Superseded got = h.buf.TakeSuperseded(c.zoom);
        EXPECT_EQ(got.pings, c.pings);
        EXPECT_EQ(got.lines, c.lacked);
        EXPECT_EQ(got.lastLines, c.lacked);
        EXPECT_EQ(h.buf.TakeSuperseded(!c.zoom).pings, 0) << "booked for the other kind of ping";
        EXPECT_EQ(h.buf.TakeSuperseded(c.zoom).pings, 0) << "taken twice";
        if (c.pings) {
            EXPECT_FALSE(event) << "an unfinished ping was signalled";
            EXPECT_EQ(c.zoom ? h.buf.zoomWrite.Get() : h.buf.headWrite.Get(), slot) << "it entered the ring";
        }
    }
}

TEST_F(Kel4Packets, SupersededPingsAddUpUntilTaken)
{
    host.Feed(PING_HEAD, Head(kId, 1, 100));
    host.Feed(PING_LINE, Line(kId, 1, 0, 64));
    host.Feed(PING_HEAD, Head(kId, 2, 50));
    host.Feed(PING_HEAD, Head(kId, 3, 100));
    host.Ping(4); // closes ping 3 with all it lacked, then a whole ping
    const CLumRxBuffer::Superseded got = host.buf.TakeSuperseded(false);
    EXPECT_EQ(got.pings, 3);
    EXPECT_EQ(got.lines, 99 + 50 + 100);
    EXPECT_EQ(got.lastLines, 100);
    EXPECT_EQ(host.buf.headWrite.Get(), 1) << "only the whole ping entered the ring";
    EXPECT_EQ(host.buf.Head(0).pingId, 4);
}

// What each ping lacked when it closed, by its tail or by the next head, adds up for the operator's
// lost-line figure; lines of a ping still open are not lost.
TEST_F(Kel4Packets, LinesLackedAtTheTailOrTheNextHeadAddUp)
{
    host.Feed(PING_HEAD, Head(kId, 1, 100));
    for (int n = 0; n < 90; ++n)
        host.Feed(PING_LINE, Line(kId, 1, uint16_t(n), 64));
    EXPECT_EQ(host.buf.lackedLines, 0) << "lines still on their way counted lost";
    host.Feed(PING_TAIL, Tail(kId, 1));
    EXPECT_EQ(host.buf.lackedLines, 10);
    host.Feed(PING_HEAD, Head(kId, 2, 50));
    host.Feed(PING_LINE, Line(kId, 2, 0, 64));
    host.Feed(PING_HEAD, Head(kId, 3, 100));
    EXPECT_EQ(host.buf.lackedLines, 10 + 49);
    for (int n = 0; n < 100; ++n)
        host.Feed(PING_LINE, Line(kId, 3, uint16_t(n), 64));
    host.Feed(PING_TAIL, Tail(kId, 3));
    EXPECT_EQ(host.buf.lackedLines, 10 + 49) << "a whole ping lacked lines";
}

// The acquisition thread assembles a ping only after its tail, often once the next head has come.
// Whether a ping is scope data is its own head's word, so assembling an older scope ping never
// reaches the ping the handler has open; and a scope ping is handed over without rows, so the loop
// that triggered it never waits for its time-out.
TEST_F(Kel4Packets, AScopePingKeepsItsLinesOutAndNeverCostsTheNextPing)
{
    constexpr int kLines = 100;
    constexpr uint8_t kScopeFill = 0x50, kFill = 0x20, kUntouched = 0xEE;
    struct Case {
        const char* what;
        int tail;
        bool assembleAfterNextHead;
    };
    const Case cases[] = {
        {"assembled before the next head", PING_TAIL, false},
        {"assembled after the next head began", PING_TAIL, true},
        {"extended tails, assembled after the next head began", PING_TAIL_EX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost h;
        CLumRxBuffer& buf = h.buf;
        for (int slot : {0, 1})
            for (int i = 0; i < kLines; ++i)
                std::memset(static_cast<void*>(&buf.Line(slot, i)), kUntouched, sizeof(CLumRxBuffer::StoredLine));
        auto tail = [&](uint8_t n) { h.Feed(c.tail, c.tail == PING_TAIL_EX ? TailEx(kId, n, 0) : Tail(kId, n)); };
        // What the acquisition thread does with the scope ping in slot 0, then lets the slot go.
        auto assembleScopePing = [&] {
            CTgtImg img;
            img.Ping()->RX1_ID = kId;
            int received = 0, zoomReceived = 0, pingNumber = -1;
            Kel4Asm::Counters counters{received, zoomReceived, pingNumber};
            EXPECT_TRUE(Kel4Asm::Head(img, buf, 0, counters));
            EXPECT_EQ(img.m_nEndRng, img.m_nStartRng) << "a scope ping made image rows";
            buf.headRead.store(1);
        };

        h.Feed(PING_HEAD, ScopeHead(1, kLines));
        EXPECT_TRUE(buf.ScopeMode());
        for (int i = 0; i < 4; ++i)
            h.Feed(PING_LINE, Line(kId, 1, uint16_t(i), 64, kScopeFill));
        tail(1);
        EXPECT_TRUE(buf.pingEvent.Wait(0)) << "the scope ping leaves the loop waiting for its time-out";
        EXPECT_EQ(buf.headWrite.Get(), 1);
        EXPECT_EQ(buf.Line(0, 0).data[0], kUntouched) << "a scope line reached the line store";

        if (!c.assembleAfterNextHead)
            assembleScopePing();
        h.Feed(PING_HEAD, Head(kId, 2, kLines));
        if (c.assembleAfterNextHead)
            assembleScopePing();
        EXPECT_FALSE(buf.ScopeMode()) << "the normal ping was taken for scope data";
        for (int i = 0; i < kLines; ++i)
            h.Feed(PING_LINE, Line(kId, 2, uint16_t(i), 64, kFill));
        tail(2);

        EXPECT_TRUE(buf.pingEvent.Wait(0)) << "the normal ping was never signalled";
        EXPECT_EQ(buf.headWrite.Get(), 2) << "the normal ping was not handed over";
        EXPECT_EQ(buf.Head(1).pingId, 2);
        int stored = 0;
        for (int i = 0; i < kLines; ++i)
            stored += buf.Line(1, i).header.pingId == 2 && buf.Line(1, i).data[0] == kFill;
        EXPECT_EQ(stored, kLines);
        EXPECT_EQ(buf.TakeSuperseded(false).pings, 0);
        EXPECT_EQ(buf.TakeOverruns().records, 0);
    }
}

TEST_F(Kel4Packets, AProfileOfMoreThan512EntriesKeeps512AndCompletes)
{
    StatusTap tap;
    CLumStatusLock(kId, 1).Release();
    host.Feed(LUM_DMG_DATA, Profile(kId, 0x1234), 600);
    EXPECT_TRUE(host.buf.pingEvent.Wait(0));
    EXPECT_EQ(host.buf.profileWrite.Get(), 1);
    EXPECT_EQ(host.buf.rejects.cutProfiles, 1);
    // The record's byte i holds i: the last entry kept is read from where it stood.
    const CLumDMGData::BeamEntry& last = host.buf.ProfileEntries(0)[CLumRxBuffer::kProfileEntries - 1];
    const size_t at = CLumDMGData::kHeaderSize + size_t(CLumRxBuffer::kProfileEntries - 1) * CLumDMGData::kEntrySize;
    EXPECT_EQ(last.range & 0xFF, at & 0xFF);
    EXPECT_EQ(last.marker, uint8_t(at + CLumDMGData::kMarker));
    EXPECT_EQ(host.buf.Profile(0).ping, 0x1234u);
    EXPECT_EQ(tap.Line(Kel4Status::kLastProfile + kId), "  5: LUM_DMG_DATA PingID 4660(52)");
    CLumStatusLock st(kId, 0);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->StatusPackets, 1u);
    EXPECT_EQ(st->LinkQuality, 100);
}

TEST_F(Kel4Packets, ExtendedTailsGiveTheLinkQualityOfThePingsLines)
{
    CLumStatusLock(kId, 1).Release();
    host.Feed(PING_HEAD, Head(kId, 1, 1000));
    host.Feed(PING_TAIL_EX, TailEx(kId, 1, 50, 3, 2, 7));
    EXPECT_TRUE(host.buf.pingEvent.Wait(0));
    EXPECT_DOUBLE_EQ(host.buf.quality.GetAvg(), 95.0);
    EXPECT_EQ(host.buf.lastRetries, 53);
    {
        CLumStatusLock st(kId, 0);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->LinkQuality, 95);
        EXPECT_EQ(st->Dropped, 50u);
        EXPECT_EQ(st->Resent, 55u);
        EXPECT_EQ(st->Lost, 7u);
    }
    // A ping without lines adds no sample (and no division by zero).
    host.Feed(PING_HEAD, Head(kId, 2, 0));
    host.Feed(PING_TAIL_EX, TailEx(kId, 2, 10));
    EXPECT_EQ(host.buf.quality.GetCount(), 1u);
    EXPECT_EQ(host.buf.extendedTails, 2);
    EXPECT_EQ(host.buf.firstPassRetries, 60);
}

TEST_F(Kel4Packets, AZoomPingHalfWayHoldsThePingEventUntilItsTail)
{
    host.Feed(PING_HEAD, Head(kId, 9, 100));
    host.Feed(AZ_PING_HEAD, ZoomHead(kId, 9, 0x41, 20, 60));
    EXPECT_EQ(host.buf.zoomIndex.load(), 1);
    EXPECT_EQ(host.buf.zoomLineCount, 40);
    host.Feed(AZ_PING_LINE, Line(kId, 9, 3, 16, 1, true));
    host.Feed(PING_TAIL, Tail(kId, 9));
    EXPECT_FALSE(host.buf.pingEvent.Wait(0));
    // Lines and tails of other pings, on either side, are no step of this one.
    host.Feed(PING_LINE, Line(kId, 4, 0, 16));
    host.Feed(AZ_PING_LINE, Line(kId, 4, 0, 16, 1, true));
    host.Feed(AZ_PING_TAIL, Tail(kId, 4, true));
    EXPECT_FALSE(host.buf.pingEvent.Wait(0));
    host.Feed(AZ_PING_TAIL, Tail(kId, 9, true));
    EXPECT_TRUE(host.buf.pingEvent.Wait(0));
    EXPECT_EQ(host.buf.zoomWrite.Get(), 1);
    EXPECT_EQ(host.buf.ZoomLine(0, 3).data[0], 1);
    EXPECT_EQ(host.buf.headState, CLumRxBuffer::PING_IDLE);
    EXPECT_EQ(host.buf.zoomState, CLumRxBuffer::PING_IDLE);
}

// A stranger that took the head's address for a while left a zoom ping without its tail, and the
// head itself sends none: every later ping of the head is signalled at its own tail all the same.
TEST_F(Kel4Packets, AZoomPingLeftHalfWayHoldsNoPingOfAnotherNumber)
{
    host.Feed(AZ_PING_HEAD, ZoomHead(kId, 200, 0x05, 20, 60));
    host.Feed(AZ_PING_LINE, Line(kId, 200, 3, 16, 1, true));
    for (uint8_t n = 1; n <= 12; ++n) {
        SCOPED_TRACE(int(n));
        host.Ping(n);
        EXPECT_TRUE(host.buf.pingEvent.Wait(0));
        host.buf.headRead.store(host.buf.headWrite.Get());
    }
    EXPECT_EQ(host.buf.rejects.overruns, 0);
}

TEST_F(Kel4Packets, DataOutsideAcquisitionReachesNoBuffer)
{
    host.acquiring = false;
    host.Ping(1);
    host.Feed(LUM_DMG_DATA, Profile(kId, 1), 4);
    EXPECT_EQ(host.buf.heads, 0);
    EXPECT_EQ(host.buf.profileWrite.Get(), 0);
    EXPECT_FALSE(host.buf.pingEvent.Wait(0));
    // Codes the handler does not act on, and records without bytes, are ignored.
    host.acquiring = true;
    const Bytes head = Head(kId, 1, 1);
    CKel4PacketHandler::Handle(host, PING_HEAD, -1, nullptr);
    CKel4PacketHandler::Handle(host, BEAM_DATA, -1, head.data());
    EXPECT_EQ(host.buf.heads, 0);
    EXPECT_EQ(host.held, 0);
}

TEST_F(Kel4Packets, GpiTimingCountsPhasesFarFromTheirMean)
{
    StatusTap tap;
    for (int ms : {100, 100, 100, 200})
        host.Feed(GPI_TIMING, GpiTiming(kId, true, ms));
    host.Feed(GPI_TIMING, GpiTiming(kId, false, 50));
    EXPECT_EQ(host.buf.gpiHighErrors, 1);
    EXPECT_EQ(host.buf.gpiLowErrors, 0);
    EXPECT_EQ(tap.Line(Kel4Status::kGpiHigh), "EMC GPI Testing - Hi Average Time 125, Hi Error Count 1");
    EXPECT_EQ(tap.Line(Kel4Status::kGpiLow), "EMC GPI Testing - Lo Average Time 50, Lo Error Count 0");

    Bytes gpi = Record(GPI_STATUS, 6, uint8_t(LumRecordType::GpiStatus));
    gpi[CLumShortReply::kValue] = CLumShortReply::kGpiInputBit;
    host.Feed(GPI_STATUS, gpi);
    ASSERT_EQ(host.gpi.size(), 1u);
    EXPECT_EQ(host.gpi[0], std::make_pair(uint16_t(6), true));
}

TEST_F(Kel4Packets, ABeamformerStatusMakesTheRecordAndItsLines)
{
    StatusTap tap;
    // Another sonar first, so this one's lines are the second pair.
    host.acquiring = false;
    host.Feed(LUM_STATUS, Status(9, 0));
    host.acquiring = true;
    Bytes p = Status(kId, 0);
    LumBytes::Put16(p.data(), CLumStatusPacket::kFirmware, 0x1403);
    p[CLumStatusPacket::kHeadType] = 33;
    LumBytes::Put16(p.data(), CLumStatusPacket::kSupply, 4820);
    LumBytes::Put16(p.data(), CLumStatusPacket::kInternalTemp, 650);
    LumBytes::Put16(p.data(), CLumStatusPacket::kInternalLimit, 700);
    LumBytes::Put16(p.data(), CLumStatusPacket::kPsuTemp0, 0x83FF);
    LumBytes::Put16(p.data(), CLumStatusPacket::kTemps, 0x8000 | 100);
    LumBytes::Put16(p.data(), CLumStatusPacket::kTxTemps + 4, 0x0100);
    const uint8_t fixed[4] = {201, 2, 168, 192}; // 192.168.2.201, first octet in the top byte
    std::memcpy(p.data() + CLumStatusPacket::kFixedIp, fixed, 4);
    host.Feed(LUM_STATUS, p);

    EXPECT_EQ(host.newSonars, std::vector<uint16_t>{kId});
    ASSERT_EQ(host.identified.size(), 2u);
    EXPECT_EQ(host.identified[1], std::make_pair(33, 512));
    EXPECT_EQ(host.stayAlive, (std::vector<uint16_t>{9, kId}));
    EXPECT_EQ(host.buf.headType, 33);
    EXPECT_EQ(tap.Line(Kel4Status::kSonarLine1 + 1),
              "2. Ver:0x1403 ID:  5 Volts:48.2V DT:65.5 PT:-0.25 T1:25.00 T2: N/P  T3: N/P  T4: N/P ");
    EXPECT_EQ(tap.Line(Kel4Status::kSonarLine2 + 1), "2. TxT1: N/P  TxT2: N/P  TxT3: N/P , Fixed IP 192:168:002:201");

    // The same status again is no new sonar.
    host.Feed(LUM_STATUS, p);
    EXPECT_EQ(host.newSonars.size(), 1u);
    CLumStatusLock st(kId, 0);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->StatusPackets, 2u);
    EXPECT_EQ(st->BfVersion, 0x1403);
}

TEST_F(Kel4Packets, AnAcquisitionBoardStatusFlagsAChangeOnlyForANewVersion)
{
    Bytes p = Status(kId, 4);
    LumBytes::Put16(p.data(), CLumStatusPacket::kFirmware, 0x0102);
    LumBytes::Put32(p.data(), CLumStatusPacket::kOperational, 0x105);
    host.Feed(LUM_STATUS, p);
    host.Feed(LUM_STATUS, p);
    EXPECT_EQ(host.headChanged, 1);
    EXPECT_TRUE(host.stayAlive.empty()) << "no stay-alive for the acquisition board's status";
    EXPECT_TRUE(host.identified.empty());
    CLumStatusLock st(kId, 0);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->DaVersion, 0x0102);
    EXPECT_EQ(st->StatusFlags2, 0x105u);
}

TEST_F(Kel4Packets, UnknownRecordsAreCountedOnTheFirstSonar)
{
    host.Feed(UNKNOWN_MSG, Record(UNKNOWN_MSG, kId, 'G'));
    EXPECT_EQ(CTask::GetLumCount(), 0) << "no record is made for an unknown message";
    CLumStatusLock(7, 1).Release();
    CLumStatusLock(8, 1).Release();
    host.Feed(UNKNOWN_MSG, Record(UNKNOWN_MSG, 8, 'G'));
    CLumStatusLock first = CLumStatusLock::First();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SonarId, 7);
    EXPECT_EQ(first->UnknownMsgs, 1u);
}
