// CLumSonar: receive dispatch, status handling, device names, head type and the worker thread.
#include "sonarnet/LumSonar.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

CLumSonar::CLumSonar(ILumNetHost* net, uint16_t sonarId)
    : CLumDevice(net, sonarId), gain(std::make_unique<CLumGainModel>(*this)), ping(*this), image(*this)
{
    beamForming.Reset(0, acoustics);
    modifiers.SetConstants(acoustics);
    modifierSource = [this](const CLumaroModifierVars& table, std::vector<uint8_t>& out) {
        return modifiers.SingleSpeedImage(table, out);
    };
    for (SerialportHandler& link : serialLinks)
        link.onWork = [this] { network->WakeServices(); };
    char name[16];
    std::snprintf(name, sizeof name, "LumSonar%u", unsigned(sonarId));
    m_worker.Start(name, ThreadPriority::Normal, [this] { WorkerLoop(); });
}

CLumSonar::~CLumSonar()
{
    m_stop = true;
    abortProgramming = true;
    abortModifiers = true;
    m_workEvent.Set();
    beamForming.angleAckEvent.Set();
    // The worker and a modifier job use this object's members; both must be gone before they are.
    m_worker.Join();
    while (programming)
        Sys::SleepMs(10);
}

void CLumSonar::WorkerLoop()
{
    // This thread belongs to the sonar: a client hook it calls that deletes the sonar or stops
    // the network must not wait here for this very thread.
    ILumNetHost::CDispatchScope ownThread;
    for (;;) {
        // A pass also comes without a wake-up, at least as often as an acknowledgement may take:
        // a transfer whose block or acknowledgement was lost on the way hears nothing that would
        // wake this thread, and sends the block again only from such a pass.
        m_workEvent.Wait(
            std::clamp<uint32_t>(std::min<uint32_t>(gain->AckWaitMs(), beamForming.blockAckWaitMs), 10, 1000));
        if (m_stop)
            return;
        if (operatingState != LumRec::kLinkUp)
            continue;
        auto send = [this](uint8_t* p, int n) { Send(p, n, LumRec::kFlagOrdinary); };
        const uint32_t gaveUpBefore = beamForming.gaveUp;
        if (IsMk2Type(headType)) {
            // A head still at id 0 or 1 gets its real id later; wait for it rather than ending.
            if (id < 2)
                continue;
            // The rescale curve and gain model take their turn before the beam angles; a step
            // runs only when the one before it sent nothing, so transfers never interleave.
            if (!gain->WorkerStep([this](uint8_t* p, int n, int flag) { Send(p, n, flag); }, m_stop))
                beamForming.AngleTransfer(send, m_stop);
        } else if (!beamForming.BlockTransferStep(send, PreparedModifierSource())) {
            // Profilers' gain tables go when no beam-table block went.
            gain->WorkerStep([this](uint8_t* p, int n, int flag) { Send(p, n, flag); }, m_stop);
        }
        if (beamForming.gaveUp != gaveUpBefore && !m_stop)
            LumMessage::ShowFormatted("Lumaro",
                                      "Sonar %u did not take the new beam table; it keeps its previous beams. Check "
                                      "the link to the head, then set the beams again.",
                                      unsigned(id.load()));
    }
}

// The beamformer data take a while to compute; the beam-forming lock, which the receive thread's
// toggles and the client's setters try for only 10 ms, must not be held meanwhile. So the data of
// a table waiting to be sent are computed here without the lock, and the transfer step takes them
// when its pending table is still the one they were computed from.
COTFMutex::ModifierSource CLumSonar::PreparedModifierSource()
{
    COTFMutex::ModifierSource source;
    CLumaroModifierVars table;
    {
        CMutexLock l(beamForming.mutex, COTFMutex::kLockMs);
        if (!l.IsLocked())
            return nullptr;
        source = modifierSource;
        if (beamForming.state != LumRec::kTransferToSend || !source)
            return source;
        table = beamForming.pending;
    }
    auto prepared = std::make_shared<std::vector<uint8_t>>();
    if (!source(table, *prepared))
        return source;
    return [source, table = std::move(table), prepared](const CLumaroModifierVars& v, std::vector<uint8_t>& out) {
        if (v.angles == table.angles && v.sos == table.sos && v.sosU16 == table.sosU16) {
            out = std::move(*prepared);
            return true;
        }
        return source(v, out);
    };
}

void CLumSonar::Deliver(CLumGuard& g, int code, const uint8_t* buf)
{
    g.Run([&] { Notify(code, -1, const_cast<uint8_t*>(buf)); });
}

// Every record kind a head sends, with the shortest datagram its reader needs and whether only
// the sonar the record names takes it (a sonar with id 1 sees every head's records). Kinds not
// listed reach the client as UNKNOWN_MSG. An example of each follows its entry, as the head sends
// it to sonar 5 (bytes in hex, "..." for the rest).
const CLumSonar::RecordKind CLumSonar::kRecordKinds[] = {
    // 40 02 05 00 .. (112 bytes): status
    {LumRecordType::Status, CLumStatusPacket::kSize, false, &CLumSonar::OnStatus},
    // 41 02 05 00 .. 00 01 05 ...: ping head, 48 bytes; D5: the zoom head, 56 (its reader refuses
    // a shorter one and counts it apart)
    {LumRecordType::PingHead, CLumNetMsg::kSize, true, &CLumSonar::OnPingHead},
    {LumRecordType::ZoomPingHead, CLumNetMsg::kSize, true, &CLumSonar::OnZoomPingHead},
    // 42 02 05 00 00 00 00 00 00 07 2a 00 ...: line 42 of ping 7, samples from 16
    {LumRecordType::PingLine, CLumNetMsg::kSize, true, &CLumSonar::OnPingLine},
    {LumRecordType::ZoomPingLine, CLumNetMsg::kSize, true, &CLumSonar::OnZoomPingLine},
    // 43 02 05 00 00 00 00 00 07 ff 00 00: the last tail of ping 7
    {LumRecordType::PingTail, CLumNetMsg::kSize, true, &CLumSonar::OnPingTail},
    {LumRecordType::ZoomPingTail, CLumNetMsg::kSize, true, &CLumSonar::OnZoomPingTail},
    // 50 02 05 00 .. 2a 00 00 00 01 ...: half 'P' of buffered digitised ping 42; 'R' the other
    {LumRecordType::ImageP, CLumNetMsg::kSize, true, &CLumSonar::OnImage},
    {LumRecordType::ImageR, CLumNetMsg::kSize, true, &CLumSonar::OnImage},
    // 44 02 05 00 00 00 00 00 00 00 80 00 00 00 00 00: flash block 0x800000 written
    {LumRecordType::FlashAck, CLumFlashReply::kAckSize, false, &CLumSonar::OnFlashAck},
    // 45 02 05 00 .. then 1024 bytes read from flash
    {LumRecordType::FlashData, CLumFlashReply::kDataRecordSize, false, &CLumSonar::OnFlashData},
    // 46 ...: nothing for anyone
    {LumRecordType::Ignored, CLumNetMsg::kSize, false, &CLumSonar::OnIgnored},
    // 47, 49, 4a, 4b 02 05 00 ...: head messages passed on unchanged
    {LumRecordType::HeadMsgG, CLumNetMsg::kSize, false, &CLumSonar::OnHeadMsgG},
    {LumRecordType::HeadMsgI, CLumNetMsg::kSize, false, &CLumSonar::OnHeadMsg},
    {LumRecordType::HeadMsgJ, CLumNetMsg::kSize, false, &CLumSonar::OnHeadMsg},
    {LumRecordType::HeadMsgK, CLumNetMsg::kSize, false, &CLumSonar::OnHeadMsg},
    // 4c 02 05 00 00 00 00 00 02: the general-purpose input is high
    {LumRecordType::GpiStatus, CLumShortReply::kGpiSize, false, &CLumSonar::OnGpiStatus},
    // 4e 02 05 00 00 00 00 00 0a 80: high, after 100
    {LumRecordType::GpiTiming, CLumShortReply::kGpiTimingSize, false, &CLumSonar::OnGpiTiming},
    // 53 02 05 00 00 00 00 00 then the head's clock in microseconds, u64
    {LumRecordType::SonarTime, CLumShortReply::kSonarTimeSize, false, &CLumSonar::OnSonarTime},
    // 48 02 05 00 00 00 00 00 00 11 "$GPGGA...": serial bytes of head port 0, sequence 0x11; 59 port 1
    {LumRecordType::SerialData0, CLumSerialData::kSize, false, &CLumSonar::OnSerialData0},
    {LumRecordType::SerialData1, CLumSerialData::kSize, false, &CLumSonar::OnSerialData1},
    // 4d 02 05 00 00 00 00 00 then six words: diagnostic information
    {LumRecordType::DiagnosticInfo, CLumDiagnosticInfo::kSize, false, &CLumSonar::OnDiagnosticInfo},
    // 4f 02 05 00 00 00 00 00 2a 11: head port 0 took sequence 0x11
    {LumRecordType::SerialAck, CLumSerialData::kSize, false, &CLumSonar::OnSerialAck},
    // 54 02 05 00 00 00 00 00 03 00: beam-table block 3 taken
    {LumRecordType::BeamTableAck, CLumShortReply::kWordReplySize, true, &CLumSonar::OnBeamTableAck},
    // da 02 05 00 00 00 00 00 82: beam-angle block 2, the last, taken
    {LumRecordType::AngleBlockAck, CLumShortReply::kByteReplySize, true, &CLumSonar::OnAngleBlockAck},
    // 57, 58, 5b, d9 02 05 00 00 00 00 00 01 ...: gain and rescale replies
    {LumRecordType::GainAckW, CLumShortReply::kByteReplySize, true, &CLumSonar::OnGainReply},
    {LumRecordType::GainAckX, CLumShortReply::kByteReplySize, true, &CLumSonar::OnGainReply},
    {LumRecordType::GainCoefficients, CLumShortReply::kByteReplySize, true, &CLumSonar::OnGainReply},
    {LumRecordType::RescaleAck, CLumShortReply::kByteReplySize, true, &CLumSonar::OnGainReply},
};

// The kinds by first byte, made once.
// The kinds by first byte, made once as the library loads: a line, nearly every datagram, finds its
// handler with one load and no first-use check.
const std::array<const CLumSonar::RecordKind*, 256> CLumSonar::kKindByType = [] {
    std::array<const RecordKind*, 256> t{};
    for (const RecordKind& k : kRecordKinds)
        t[uint8_t(k.type)] = &k;
    return t;
}();

const CLumSonar::RecordKind* CLumSonar::KindOf(uint8_t type)
{
    return kKindByType[type];
}

void CLumSonar::Dispatch(const uint8_t* buf, int len, const CLumClient& client)
{
    if (!buf || len < CLumNetMsg::kSize)
        return;
    m_rx = client;
    const RecordKind* kind = KindOf(buf[CLumNetMsg::kType]);
    if (!kind) {
        Deliver(m_guardUnknown, UNKNOWN_MSG, buf);
        return;
    }
    if (len < kind->minLength) {
        network->CountMalformed();
        return;
    }
    if (kind->ownOnly && CLumNetMsg::Id(buf) != id)
        return;
    (this->*kind->handler)(buf, len);
}

void CLumSonar::OnPingHead(const uint8_t* buf, int len)
{
    image.OnHead(buf, len, false, m_rx);
}
void CLumSonar::OnZoomPingHead(const uint8_t* buf, int len)
{
    image.OnHead(buf, len, true, m_rx);
}
void CLumSonar::OnPingLine(const uint8_t* buf, int len)
{
    image.OnLine(buf, len, false, m_rx);
}
void CLumSonar::OnZoomPingLine(const uint8_t* buf, int len)
{
    image.OnLine(buf, len, true, m_rx);
}
void CLumSonar::OnPingTail(const uint8_t* buf, int len)
{
    image.OnTail(buf, len, false, m_rx);
}
void CLumSonar::OnZoomPingTail(const uint8_t* buf, int len)
{
    image.OnTail(buf, len, true, m_rx);
}
void CLumSonar::OnImage(const uint8_t* buf, int len)
{
    image.OnImage(buf, len, m_rx);
}
void CLumSonar::OnFlashAck(const uint8_t* buf, int len)
{
    OnReplyD(buf, len);
}
void CLumSonar::OnFlashData(const uint8_t* buf, int len)
{
    OnReplyE(buf, len);
}
void CLumSonar::OnIgnored(const uint8_t*, int) {}
void CLumSonar::OnHeadMsgG(const uint8_t* buf, int)
{
    Deliver(m_guardG, HEAD_MSG_G, buf);
}
void CLumSonar::OnHeadMsg(const uint8_t* buf, int len)
{
    OnReplyNotify(char(buf[CLumNetMsg::kType]), buf, len);
}
void CLumSonar::OnGpiStatus(const uint8_t* buf, int)
{
    Deliver(m_guardL, GPI_STATUS, buf);
}
void CLumSonar::OnGpiTiming(const uint8_t* buf, int)
{
    Deliver(m_guardN, GPI_TIMING, buf);
}
void CLumSonar::OnSonarTime(const uint8_t* buf, int)
{
    Deliver(m_guardS, SONAR_TIME, buf);
}
void CLumSonar::OnSerialData0(const uint8_t* buf, int len)
{
    OnSerialData(0, buf, len);
}
void CLumSonar::OnSerialData1(const uint8_t* buf, int len)
{
    OnSerialData(1, buf, len);
}
void CLumSonar::OnDiagnosticInfo(const uint8_t* buf, int len)
{
    OnReplyM(buf, len);
}

void CLumSonar::OnSerialAck(const uint8_t* buf, int)
{
    const uint8_t port = buf[CLumSerialData::kPort];
    if (CLumNetMsg::Id(buf) == id &&
        (port == SerialportHandler::kPacketType0 || port == SerialportHandler::kPacketType1))
        serialLinks[port == SerialportHandler::kPacketType0 ? 0 : 1].OnAck(buf[CLumSerialData::kSequence]);
    Deliver(m_guardO, SERIAL_ACK, buf);
}

void CLumSonar::OnBeamTableAck(const uint8_t* buf, int)
{
    beamForming.OnBlockAck(U16(buf, CLumShortReply::kValue));
    m_workEvent.Set();
}

void CLumSonar::OnAngleBlockAck(const uint8_t* buf, int)
{
    beamForming.OnAngleAck(buf[CLumShortReply::kValue]);
}

// Gain and rescale acknowledgements belong to the gain model's transfers.
void CLumSonar::OnGainReply(const uint8_t* buf, int len)
{
    if (gain->OnReply(buf, len))
        m_workEvent.Set();
}

void CLumSonar::OnSerialData(int port, const uint8_t* buf, int len)
{
    if (CLumNetMsg::Id(buf) != id)
        return;
    if (!m_serialMutex[port].Lock(1000))
        return;
    if (linkVersion == 2) {
        uint8_t ack[CLumSerialData::kSize];
        InitHeader(ack, port == 0 ? LumRec::kSerialAck0 : LumRec::kSerialAck1);
        ack[CLumSerialData::kPort] = 0;
        ack[CLumSerialData::kSequence] = buf[CLumSerialData::kSequence];
        Send(ack, sizeof ack, LumRec::kFlagOrdinary);
    }
    SerialportHandler& link = serialLinks[port];
    if (link.OnHeadData(buf, len, linkVersion, conditionFlag) && !link.headToPort)
        Notify(SERIAL_DATA, len, const_cast<uint8_t*>(buf));
    m_serialMutex[port].Unlock();
}

void CLumSonar::OnStatus(const uint8_t* buf, int /*len*/)
{
    using namespace LumRec;
    const CLumStatusPacket st = CLumStatusPacket::Read(buf);
    if (st.format & CLumStatusPacket::kForeignFormats)
        return;
    const uint16_t link = st.linkWord;

    double rates[2];
    if (link & CLumStatusPacket::kLinkVdsl) {
        rates[0] = st.RateA();
        rates[1] = st.RateB();
    } else {
        static const double speeds[4] = {10.0, 100.0, 1000.0, 0.0};
        rates[0] = rates[1] = speeds[(link >> CLumStatusPacket::kEthernetSpeedShift) & 3];
    }
    {
        CMutexLock l(linkStateMutex);
        linkRates[0] = rates[0];
        linkRates[1] = rates[1];
    }
    if ((link & CLumStatusPacket::kLinkVdsl) && !(link & CLumStatusPacket::kLinkTraining) &&
        (rates[0] < 2.0 || rates[1] < 2.0))
        SendVDSLProfile(VDSLSetting());

    const uint16_t f = link & CLumStatusPacket::kLinkStateBits;
    if (f != lastLinkFlags) {
        m_statusCount = 0;
        if (f & CLumStatusPacket::kLinkVdsl) {
            if (f & CLumStatusPacket::kLinkUp)
                operatingState = kLinkUp;
            else if (f & CLumStatusPacket::kLinkProfile)
                operatingState = kLinkProfile;
            else if (f & CLumStatusPacket::kLinkTraining)
                operatingState = kLinkTraining;
            else
                operatingState = kLinkStarting;
        }
    }
    switch (operatingState.load()) {
    case kLinkStarting:
        if (++m_statusCount >= 2)
            operatingState = kLinkUp;
        SendDiagRequest();
        break;
    case kLinkTraining: SendDiagRequest(); break;
    case kLinkProfile: SendVDSLProfile(VDSLSetting()); break;
    default: break;
    }

    lastLinkFlags = f;
    // The head has been heard: its silence count starts again.
    if (linkMutex.Lock(5)) {
        linkSilence = 0;
        linkMutex.Unlock();
    }
    linkVersion = st.header.linkVersion;
    conditionFlag = (st.conditionByte & CLumStatusPacket::kConditionStampsSerial) != 0;
    statusWord = st.condition;

    if (!txToAlt)
        return;
    if (!infoSeen)
        SendDiagRequest();
    CMutexLock lock(m_readyMutex, 5);
    if (!lock.IsLocked())
        return;
    if (st.Ready()) {
        if (readyCounter >= 60) {
            Reconfigure();
            readyCounter = 0;
        }
    } else {
        readyCounter = 60;
    }
}

void CLumSonar::Reconfigure()
{
    SendNetworkConfig();
    OfflineConfigCheck();
    ping.SendGatesIfOwned();
    if (!IsMk2Type(headType)) {
        CMutexLock l(beamForming.mutex, COTFMutex::kLockMs);
        if (l.IsLocked()) {
            // A table on its way or loaded went to a head that no longer holds it; left as it was,
            // the transfer would wait for acknowledgements that never come.
            if (beamForming.state == LumRec::kTransferSending || beamForming.state == LumRec::kTransferLoaded)
                beamForming.state = LumRec::kTransferIdle;
            if (beamForming.requested.mode != CLumaroModifierVars::kHeadDefault)
                beamForming.requested.changed = true;
        }
    }
    // The rescale curve and gain coefficients, or a profiler's gain variables, go again.
    gain->OnHeadRestarted();
    // Counted only once the gain and beam-forming state are reset: a client that waits for the
    // count and then sends a ping configuration must find the tables marked to go again, or they
    // would wait for a configuration after it.
    ++reconfigurations;
    m_workEvent.Set();
}

void CLumSonar::SetVDSLSetting(uint16_t setting)
{
    if (setting != 0xFFFF) {
        if (setting > 3)
            return;
        CMutexLock l(linkStateMutex);
        if ((operatingState == LumRec::kLinkUp || operatingState == LumRec::kLinkTraining) && setting == vdslSetting)
            return;
        vdslSetting = setting;
    }
    SendVDSLProfile(VDSLSetting());
}

void CLumSonar::SendVDSLProfile(uint16_t setting)
{
    struct Row {
        int p1, p2, p3, p4, p5, p6, p7, p8, m;
    };
    static const Row rows[4] = {
        {50, 20, 10, 10, 10, 10, 10, 10, 3},
        {45, 15, 12, 12, 12, 12, 22, 22, 3},
        {45, 15, 14, 14, 14, 14, 32, 32, 3},
        {45, 15, 14, 14, 14, 14, 32, 32, 2},
    };
    if (setting > 3)
        return;
    const Row& r = rows[setting];
    const int r1 = int(r.p1 * 1024 / 67.5);
    const int r2 = int(r.p2 * 1024 / 67.5);
    // A message of its own: the receive thread sends this profile while the client may be
    // building an MDIO message of its own in the device's record.
    const uint16_t writes[][2] = {
        {0x5B11, uint16_t(r.p3 * 1024 + 1)},   {0x5B12, uint16_t(r.p4 * 1024 + 1)},
        {0x5B13, uint16_t(r.p5 * 1024 + 1)},   {0x5B14, uint16_t(r.p6 * 1024 + 1)},
        {0x5B19, uint16_t((r1 & 0xFF00) + 1)}, {0x5B1A, uint16_t((r1 & 0xFF) * 256 + 1)},
        {0x5B1B, uint16_t((r2 & 0xFF00) + 1)}, {0x5B1C, uint16_t((r2 & 0xFF) * 256 + 1)},
        {0x5B2F, uint16_t(r.p7 * 256 + 1)},    {0x5B30, uint16_t(r.p8 * 256 + 1)},
        {0x5B10, uint16_t(r.m * 256 + 1)},
    };
    SendMDIOWrites(0x56, writes, int(std::size(writes)));
}

void CLumSonar::SetHeadType(int type)
{
    if (type == headType)
        return;
    headType = type;
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
    case 30:
    case 33:
    case 37:
    case 38: ping.minEndRange = 32; break;
    case 3:
    case 5:
    case 6:
    case 208: ping.minEndRange = 128; break;
    default: break;
    }
    if (IsMk2Type(type)) {
        CMutexLock l(ping.mutex);
        ping.SetW(PC::kSpreadGain, std::clamp<uint16_t>(ping.W(PC::kSpreadGain), 10, 50));
        ping.SetW(PC::kAbsorbGain, std::clamp<uint16_t>(ping.W(PC::kAbsorbGain), 70, 200));
    }
    // A type without constants keeps those of the previous one.
    bool known;
    {
        CMutexLock l(m_acousticsMutex);
        known = acoustics.Set(type);
    }
    if (known) {
        beamForming.Reset(type, acoustics);
        modifiers.SetConstants(acoustics);
    }
    modifiersValid = false;
}

void CLumSonar::GetDeviceName(char* buffer, int length)
{
    struct Name {
        int type;
        const char* shortName;
        const char* longName;
    };
    static const Name names[] = {
        {0, "Q40", "Lumaro Imager Q40"},         {1, "Q41", "Lumaro Imager Q41"},
        {2, "Q50", "Lumaro Narrow Beam Imager"}, {3, "Q45", "Lumaro Profiler Q45"},
        {4, "Q42", "Lumaro Imager Q41 Chirp"},   {5, "Q51", "Lumaro Q51"},
        {6, "Q52", "Q52 Profiling Sonar"},       {7, "Q43", "Lumaro Imager Q41 NonChirp"},
        {30, "Q49", "Lumaro Imager [Mk2] Q49"},  {33, "Q46", "Lumaro Imager [Mk2] Q46"},
        {37, "Q47", "Lumaro Imager [Mk2] Q47"},  {38, "Q48", "Lumaro 3D [Mk2] Q48"},
        {208, "Q44", "Lumaro Profiler Q44"},
    };
    if (!buffer || length <= 0)
        return;
    std::memset(buffer, 0, size_t(length));
    const char* s = length < 10 ? "Unknown" : "Unknown Lumaro Device";
    for (const Name& n : names)
        if (n.type == headType)
            s = length < 10 ? n.shortName : n.longName;
    std::strncpy(buffer, s, size_t(length - 1));
}

// ---- what the image assembly asks of its sonar ----

uint16_t CLumSonar::PartMode() const
{
    return network->Mode();
}

bool CLumSonar::PartIsProfiler() const
{
    return CLumPingConfig::IsProfilerType(headType);
}

void CLumSonar::PartSetPingWord(int offset, uint16_t value)
{
    CMutexLock l(ping.mutex);
    ping.SetW(offset, value);
}

void CLumSonar::PartSetPingByte(int offset, uint8_t value)
{
    CMutexLock l(ping.mutex);
    ping.rec[offset] = value;
}

uint16_t CLumSonar::PartPingInForce(uint8_t* out)
{
    CMutexLock l(ping.mutex);
    std::memcpy(out, ping.rec, CLumPingConfig::kSize);
    if (PartIsProfiler())
        gain->SyncProfiler(out);
    return ping.W(PC::kSpeedOfSound);
}

void CLumSonar::PartAfterZoomSend(uint16_t speedOfSound)
{
    bool wake = PartIsProfiler() && beamForming.PromoteRequested(speedOfSound, gain->GainTablesIdle());
    wake = gain->StartTransfers() || wake;
    if (wake)
        WakeWorker();
}

void CLumSonar::PartOfflineConfig(uint8_t* out, int length)
{
    std::memcpy(out, offlineConfig, size_t(std::min<int>(length, LumRec::kOfflineConfigSize)));
}

void CLumSonar::CountMalformed()
{
    network->CountMalformed();
}

void CLumSonar::CountSuperseded(int64_t headArrivalNs, const CAsk& ask, const LUM_SupersededPing& ping)
{
    LUM_SupersededPing mine = ping;
    mine.sonarId = id.load();
    network->CountSuperseded(headArrivalNs, ask.arrivalNs, ask.lagUs, mine);
}

CLumLinkCounts CLumSonar::LinkCounts() const
{
    return network->LinkCounts();
}

// Resend request for one digitised ping.
void CLumSonar::RequestPingResend(uint32_t ping)
{
    uint8_t p[LumRec::PingResend::kSize] = {};
    InitHeader(p, LumRec::kPingResend);
    Put32(p, LumRec::PingResend::kPing, ping);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

// The network configuration carries the pacing gap in both inter-frame gaps and the packet delay
// in the inter-packet gap word.
void CLumSonar::SetPacing(uint8_t gap, int delayWord, bool send)
{
    networkConfig[LumRec::NetCfg::kGap1] = gap;
    networkConfig[LumRec::NetCfg::kGap2] = gap;
    if (delayWord >= 0)
        Put16(networkConfig, LumRec::NetCfg::kInterPacketGap, uint16_t(delayWord));
    if (send)
        SendNetworkConfig();
}

void CLumSonar::OnToggles(bool toggleA, bool toggleB)
{
    beamForming.OnToggles(toggleA, toggleB, ping.switchAsked);
    gain->OnToggleA(toggleA);
}

void CLumSonar::BeamWindow(int& first, int& last) const
{
    first = ping.startBeam;
    last = ping.endBeam;
}

bool CLumSonar::Roll(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg)
{
    return network->RollAt(timeUs, sonarId, start, end, rollDeg);
}

void CLumSonar::Survey(uint8_t* dmg, int beams)
{
    if (surveyEnable != LumRec::kSurveyOff)
        network->SurveyPing(dmg, *this, beams);
}
