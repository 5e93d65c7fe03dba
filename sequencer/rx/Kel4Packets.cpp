// CKel4PacketHandler: the table of record codes the sequencer acts on, the status decoding into the shared status list and the link statistics of extended tails.
#include "sequencer/rx/Kel4Packets.h"

#include <algorithm>

#include "core/base/OruReport.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/rx/LumStatusDecode.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

// One record on its way through the handler, and what it asks of the host once every lock is back.
struct CKel4PacketHandler::Packet {
    IKel4PacketHost& host;
    CLumRxBuffer* buf; // null: no buffer for the sonar, or not acquiring
    uint16_t id;
    int length;
    const uint8_t* p;
    int headType = -1; // >= 0: the host tells the library the head's type and beam count
    int beams = 0;
    bool stayAlive = false;
    bool newSonar = false;
    bool headChanged = false;

    bool Acquiring() const { return host.Acquiring(); }
};

// Handler code, the bytes of the record the handler reads, and what it does.
struct CKel4PacketHandler::Kind {
    int code;
    int bytes;
    void (*handle)(Packet&);
};

namespace {

using Packet = CKel4PacketHandler::Packet;
// A line's header and the data a line record keeps; a profile's header and the entries kept.
constexpr int kLineBytes = CLumPingLine::kHeaderSize + CLumRxBuffer::kLineData;
constexpr int kProfileBytes = CLumDMGData::kHeaderSize + CLumRxBuffer::kProfileEntries * CLumDMGData::kEntrySize;

uint16_t Percent16(double mean)
{
    return uint16_t(std::clamp(int(mean), 0, 0xFFFF));
}

// Retries, losses and the link quality of an extended tail, into the sonar's status record.
void LinkStatistics(Packet& pk, const CLumPingTailEx& tail, int lineCount)
{
    CLumStatusLock st(pk.id, 0);
    if (!st)
        return;
    const uint16_t first = tail.gapResends;
    st->StatusPackets = tail.rxCount;
    st->LinkCount2 = tail.rxErrors;
    st->Dropped += first;
    st->Resent += uint32_t(first) + tail.tailLineResends + tail.tailResends;
    st->Lost += tail.lost;
    st->LinkCount3 = tail.thirdCount;
    // A ping without lines says nothing of the link (and would divide by zero).
    if (lineCount > 0)
        st->LinkQuality = Percent16(pk.buf->AddQuality(100.0 * (lineCount - first) / lineCount));
}

// Each record is read here, once, into the library's record by name; the receive buffer keeps it so.
void OnPingHead(Packet& pk)
{
    if (!pk.buf)
        return;
    const CLumPingHead head = CLumPingHead::Read(pk.p);
    const bool acquiring = pk.Acquiring();
    if (acquiring)
        Oru::Status(Kel4Status::kLastPing + pk.id, StatusState::kDetailed, "%3d: PING_HEAD    PingID %d", int(pk.id),
                    int(head.pingId));
    pk.buf->OnHead(head, acquiring);
}

void OnPingLine(Packet& pk)
{
    if (pk.buf)
        pk.buf->OnLine(CLumPingLine::Read(pk.p), CLumPingLine::Samples(pk.p), pk.Acquiring());
}

void OnPingTail(Packet& pk)
{
    if (pk.buf)
        pk.buf->OnTail(CLumPingTail::Read(pk.p).pingId, pk.Acquiring());
}

void OnPingTailEx(Packet& pk)
{
    if (!pk.buf)
        return;
    const CLumPingTailEx tail = CLumPingTailEx::Read(pk.p);
    int lineCount = 0;
    if (pk.buf->OnTailEx(tail, pk.Acquiring(), lineCount))
        LinkStatistics(pk, tail, lineCount);
}

void OnZoomHead(Packet& pk)
{
    if (!pk.buf)
        return;
    const CLumZoomPingHead head = CLumZoomPingHead::Read(pk.p);
    const bool acquiring = pk.Acquiring();
    if (acquiring)
        Oru::Status(Kel4Status::kLastPing + pk.id, StatusState::kDetailed, "%3d: AZ_PING_HEAD    PingID %d", int(pk.id),
                    int(head.ping.pingId));
    pk.buf->OnZoomHead(head, acquiring);
}

void OnZoomLine(Packet& pk)
{
    if (pk.buf)
        pk.buf->OnZoomLine(CLumPingLine::Read(pk.p), CLumPingLine::Samples(pk.p), pk.Acquiring());
}

void OnZoomTail(Packet& pk)
{
    if (pk.buf)
        pk.buf->OnZoomTail(CLumPingTail::Read(pk.p).pingId, pk.Acquiring());
}

void OnZoomTailEx(Packet& pk)
{
    if (!pk.buf)
        return;
    const CLumPingTailEx tail = CLumPingTailEx::Read(pk.p);
    int lineCount = 0;
    if (pk.buf->OnZoomTailEx(tail, pk.Acquiring(), lineCount))
        LinkStatistics(pk, tail, lineCount);
}

void OnDmgData(Packet& pk)
{
    if (!pk.buf)
        return;
    const CLumDMGData::Header header = CLumDMGData::ReadHeader(pk.p);
    pk.buf->StoreProfile(header, CLumDMGData::Entry(pk.p, 0), pk.length);
    if (!pk.Acquiring())
        return;
    const uint32_t ping = header.ping;
    Oru::Status(Kel4Status::kLastProfile + pk.id, StatusState::kDetailed, "%3d: LUM_DMG_DATA PingID %d(%d)", int(pk.id),
                int(ping), int(ping & 0xFF));
    if (CLumStatusLock st{pk.id, 0}) {
        ++st->StatusPackets;
        st->LinkQuality = Percent16(pk.buf->AddQuality(100.0));
    }
    pk.buf->FinishProfile();
}

void OnLumTime(Packet& pk)
{
    if (pk.buf)
        pk.buf->OnSonarTime(CLumShortReply::SonarTime(pk.p));
}

void OnSerialData(Packet& pk)
{
    pk.host.SerialData(pk.length, pk.p);
}

void OnUnknownMsg(Packet&)
{
    if (CLumStatusLock st = CLumStatusLock::First())
        ++st->UnknownMsgs;
}

void OnGpiStatus(Packet& pk)
{
    pk.host.GpiStatus(pk.id, CLumShortReply::GpiInput(pk.p));
}

void OnGpiTiming(Packet& pk)
{
    if (!pk.buf)
        return;
    CLumRxBuffer& b = *pk.buf;
    b.OnGpiTiming(CLumShortReply::GpiHighPhase(pk.p), double(CLumShortReply::GpiPhaseMs(pk.p)));
    Oru::Status(Kel4Status::kGpiHigh, StatusState::kDetailed,
                "EMC GPI Testing - Hi Average Time %.0lf, Hi Error Count %d", b.gpiHigh.GetAvg(), b.gpiHighErrors);
    Oru::Status(Kel4Status::kGpiLow, StatusState::kDetailed,
                "EMC GPI Testing - Lo Average Time %.0lf, Lo Error Count %d", b.gpiLow.GetAvg(), b.gpiLowErrors);
}

void OnStatus(Packet& pk)
{
    using namespace LumStatusDecode;
    const uint8_t* p = pk.p;
    if (pk.buf)
        pk.buf->headType = p[CLumStatusPacket::kHeadType];
    pk.host.StatusToPorts(p);

    CLumStatusLock st(pk.id, 0);
    if (!st) {
        st = CLumStatusLock(pk.id, 1);
        pk.newSonar = pk.Acquiring();
    }
    if (!st)
        return;
    const uint8_t kind = p[CLumStatusPacket::kFormat];
    const uint32_t now = CLumStatus::TickNow();
    if (kind != CLumStatusPacket::kFormatBeamformer && kind != CLumStatusPacket::kFormatBeamformer2) {
        pk.headChanged = TakeAcquisition(p, *st, now);
        return;
    }
    TakeBeamformer(p, *st, now);
    pk.headType = st->SonarType;
    pk.beams = CTask::GetSonarMaxBeams(*st);
    const int index = CTask::s_lumStatus.GetIndex(st.Get());
    st.Release();
    Oru::Status(Kel4Status::kSonarLine1 + uint32_t(index), StatusState::kDetailed, "%s", StatusLine1(p, index).c_str());
    Oru::Status(Kel4Status::kSonarLine2 + uint32_t(index), StatusState::kDetailed, "%s", StatusLine2(p, index).c_str());
    if (pk.buf)
        pk.buf->headType = p[CLumStatusPacket::kHeadType];
    pk.stayAlive = true;
}

} // namespace

const CKel4PacketHandler::Kind* CKel4PacketHandler::FindKind(int code)
{
    static const Kind kKinds[] = {
        // 41 02 05 00 | 17 00 ..: ping 0x17 of sonar 5 begins; its last line is the word at 22
        {PING_HEAD, CLumPingHead::kSize, &OnPingHead},
        // 42 02 05 00 .. 17 | 2a 00 | ..: line 42 of ping 0x17, its data length in the word at 14
        {PING_LINE, kLineBytes, &OnPingLine},
        // 43 02 05 00 .. | 17: ping 0x17 ends
        {PING_TAIL, CLumPingTail::kSize, &OnPingTail},
        // 40 02 05 00 .. 00 (kind) ..: the 112-byte status of sonar 5
        {LUM_STATUS, CLumStatusPacket::kSize, &OnStatus},
        // 48 02 05 00 01 07 ..: serial bytes of sonar 5's port 0
        {SERIAL_DATA, CLumSerialData::kSize, &OnSerialData},
        // 61 02 05 00 .. 17 .. | 32 00 ..: ping 0x17 ends after 50 first-pass retries (word 12)
        {PING_TAIL_EX, CLumPingTailEx::kSize, &OnPingTailEx},
        // 47 02 05 00: a record the library does not know
        {UNKNOWN_MSG, CLumNetMsg::kSize, &OnUnknownMsg},
        // 4c 02 05 00 .. | 02: the GPI input of sonar 5 is high
        {GPI_STATUS, CLumShortReply::kGpiSize, &OnGpiStatus},
        // 4e 02 05 00 .. | 0a 80: a high phase of 100 ms
        {GPI_TIMING, CLumShortReply::kGpiTimingSize, &OnGpiTiming},
        // 50 02 05 00 .. | 07 00 00 00 (ping 7) ..: a profile; the handler's length is its entry count
        {LUM_DMG_DATA, kProfileBytes, &OnDmgData},
        // 53 02 05 00 .. | 40 42 0f 00 00 00 00 00: sonar 5's clock reads 1 s
        {LUM_TIME, CLumShortReply::kSonarTimeSize, &OnLumTime},
        // d5 02 05 00 | 09 41 ..: zoom ping 9, zoom index 1; first and last line at 20 and 22, the
        // window's angles and scale up to byte 56 (the library refuses a shorter head)
        {AZ_PING_HEAD, CLumZoomPingHead::kSize, &OnZoomHead},
        {AZ_PING_LINE, kLineBytes, &OnZoomLine},
        {AZ_PING_TAIL, CLumPingTail::kSize, &OnZoomTail},
        {AZ_PING_TAIL_EX, CLumPingTailEx::kSize, &OnZoomTailEx},
    };
    for (const Kind& k : kKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

int CKel4PacketHandler::PacketBytes(int code)
{
    const Kind* k = FindKind(code);
    return k ? k->bytes : 0;
}

void CKel4PacketHandler::Handle(IKel4PacketHost& host, int code, int length, const uint8_t* packet)
{
    const Kind* kind = FindKind(code);
    if (!kind || !packet)
        return;
    Packet pk{host, nullptr, CLumNetMsg::Id(packet), length, packet};
    {
        // Holds the receive list while the record is handled and gives it back on every path.
        struct Hold {
            IKel4PacketHost& host;
            CLumRxBuffer* buf;
            ~Hold()
            {
                if (buf)
                    host.ReleaseRxBuf();
            }
        } hold{host, host.Acquiring() ? host.FindRxBuf(pk.id) : nullptr};
        pk.buf = hold.buf;
        kind->handle(pk);
    }
    if (pk.headChanged)
        host.HeadChanged();
    if (pk.headType >= 0)
        host.HeadIdentified(pk.id, pk.headType, pk.beams);
    if (pk.newSonar)
        host.NewSonarWhileOnline(pk.id);
    if (pk.stayAlive)
        host.StayAlive(pk.id);
}
