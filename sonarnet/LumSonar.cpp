// CLumSonar: receive dispatch, status handling, device names, head type and the worker thread.
#include "sonarnet/LumSonar.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumaroNetwork.h"

#include "platform/sys/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace LumBytes;

CLumSonar::CLumSonar(CLumaroNetwork* net, uint16_t sonarId)
    : CLumDevice(net, sonarId), gain(std::make_unique<CLumGainModel>(*this)), ping(*this), image(*this)
{
    beamForming.Reset(0, acoustics);
    modifiers.SetConstants(acoustics);
    modifierSource = [this](const CLumaroModifierVars& table, std::vector<uint8_t>& out) {
        return modifiers.SingleSpeedImage(table, out);
    };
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
    CLumaroNetwork::CDispatchScope ownThread;
    for (;;) {
        bool signalled = m_workEvent.Wait(1000);
        if (m_stop)
            return;
        if (!signalled || operatingState != 4)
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
        if (beamForming.gaveUp != gaveUpBefore && !m_stop) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Sonar %u did not take the new beam table; it keeps its previous beams. Check the link to "
                          "the head, then set the beams again.",
                          unsigned(id.load()));
            LumMessage::Show(text, "Lumaro");
        }
    }
}

// The beamformer data take a while to compute; the beam-forming lock, which the receive thread's
// toggles and the client's setters try for only 10 ms, must not be held meanwhile. So the data of
// a table waiting to be sent are computed here without the lock, and the transfer step takes them
// when its pending table is still the one they were computed from.
COTFMutex::ModifierSource CLumSonar::PreparedModifierSource()
{
    if (beamForming.state != 1 || !modifierSource)
        return modifierSource;
    CLumaroModifierVars table;
    {
        CMutexLock l(beamForming.mutex, COTFMutex::kLockMs);
        if (!l.IsLocked() || beamForming.state != 1)
            return modifierSource;
        table = beamForming.pending;
    }
    auto prepared = std::make_shared<std::vector<uint8_t>>();
    if (!modifierSource(table, *prepared))
        return modifierSource;
    return [this, table = std::move(table), prepared](const CLumaroModifierVars& v, std::vector<uint8_t>& out) {
        if (v.angles == table.angles && v.sos == table.sos && v.sosU16 == table.sosU16) {
            out = std::move(*prepared);
            return true;
        }
        return modifierSource(v, out);
    };
}

void CLumSonar::Deliver(CLumGuard& g, int code, const uint8_t* buf)
{
    g.Run([&] { Notify(code, -1, const_cast<uint8_t*>(buf)); });
}

// Records by their first byte. Each entry notes the shortest datagram its reader needs; the
// receive thread has already checked the 4-byte common header.
void CLumSonar::Dispatch(const uint8_t* buf, int len)
{
    if (!buf || len < LumRec::kHeaderSize)
        return;
    const bool own = U16(buf, LumRec::kId) == id;
    auto shortRecord = [&](int need) {
        if (len >= need)
            return false;
        ++network->rxMalformed;
        return true;
    };
    switch (buf[0]) {
    case '@': // status, 112 bytes
        if (!shortRecord(LumRec::Status::kSize))
            OnStatus(buf, len);
        break;
    // Ping head 48 bytes (zoom 52), line 16 + samples, tail 12: only the sonar they name.
    case 'A': case 0xD5:
        if (own)
            image.OnHead(buf, len, buf[0] == 0xD5);
        break;
    case 'B': case 0xD6:
        if (own)
            image.OnLine(buf, len, buf[0] == 0xD6);
        break;
    case 'C': case 0xD7:
        if (own)
            image.OnTail(buf, len, buf[0] == 0xD7);
        break;
    case 'P': case 'R': // digitised-ping halves, 44 + 4 and 20 + 2 bytes per beam: only the sonar they name
        if (own)
            image.OnImage(buf, len);
        break;
    case 'D': // flash acknowledgement, 16 bytes
        if (!shortRecord(LumRec::Reply::kDSize))
            OnReplyD(buf, len);
        break;
    case 'E': // flash data, 16 + 1024 bytes
        if (!shortRecord(LumRec::Reply::kESize))
            OnReplyE(buf, len);
        break;
    case 'F':
        break;
    case 'G': Deliver(m_guardG, HEAD_MSG_G, buf); break;
    case 'I': case 'J': case 'K': OnReplyNotify(char(buf[0]), buf, len); break;
    case 'L': // GPI status: byte 8
        if (!shortRecord(LumRec::kLSize))
            Deliver(m_guardL, GPI_STATUS, buf);
        break;
    case 'N': // GPI timing: u16 at 8
        if (!shortRecord(LumRec::kNSize))
            Deliver(m_guardN, GPI_TIMING, buf);
        break;
    case 'S': // sonar time: u64 at 8
        if (!shortRecord(LumRec::kSSize))
            Deliver(m_guardS, SONAR_TIME, buf);
        break;
    case 'H': case 'Y': // serial data from head port 0 or 1: sequence number at 9
        if (!shortRecord(LumRec::kSerialSize))
            OnSerialData(buf[0] == 'H' ? 0 : 1, buf, len);
        break;
    case 'M': // diagnostic information: six u16 at 8..19
        if (!shortRecord(LumRec::Reply::kMSize))
            OnReplyM(buf, len);
        break;
    case 'O': // serial acknowledgement: port byte 8, sequence 9
        if (!shortRecord(LumRec::kSerialSize)) {
            if (own && (buf[8] == SerialportHandler::kPacketType0 || buf[8] == SerialportHandler::kPacketType1))
                serialLinks[buf[8] == SerialportHandler::kPacketType0 ? 0 : 1].OnAck(buf[9]);
            Deliver(m_guardO, SERIAL_ACK, buf);
        }
        break;
    case 'T': // beam-table block acknowledgement: u16 at 8
        if (!shortRecord(10) && own) {
            beamForming.OnBlockAck(U16(buf, 8));
            m_workEvent.Set();
        }
        break;
    case 0xDA: // beam-angle block acknowledgement: byte 8
        if (!shortRecord(9) && own)
            beamForming.OnAngleAck(buf[8]);
        break;
    case 'W': case 'X': case '[': case 0xD9:
        // Gain and rescale acknowledgements belong to the gain model's transfers.
        if (!shortRecord(9) && own && gain->OnReply(buf, len))
            m_workEvent.Set();
        break;
    default:
        Deliver(m_guardUnknown, UNKNOWN_MSG, buf);
        break;
    }
}

void CLumSonar::OnSerialData(int port, const uint8_t* buf, int len)
{
    if (U16(buf, LumRec::kId) != id)
        return;
    if (!m_serialMutex[port].Lock(1000))
        return;
    if (linkVersion == 2) {
        uint8_t ack[10];
        InitHeader(ack, port == 0 ? LumRec::kSerialAck0 : LumRec::kSerialAck1);
        ack[8] = 0;
        ack[9] = buf[9];
        Send(ack, sizeof ack, LumRec::kFlagOrdinary);
    }
    SerialportHandler& link = serialLinks[port];
    if (link.OnHeadData(buf, len, linkVersion, conditionFlag) && !link.headToPort)
        Notify(SERIAL_DATA, len, const_cast<uint8_t*>(buf));
    m_serialMutex[port].Unlock();
}

void CLumSonar::OnStatus(const uint8_t* buf, int /*len*/)
{
    using namespace LumRec::Status;
    const uint8_t format = buf[kFormat];
    if (format & 0x1C)
        return;
    const uint32_t mask = format == 2 ? 0xFF : 0x1FF;
    const uint16_t link = U16(buf, kLinkWord);

    if (link & 1) {
        linkRates[0] = (buf[98] * buf[99] + buf[96] * buf[97]) * 67500.0 / 1000000.0;
        linkRates[1] = (buf[108] * buf[109] + buf[106] * buf[107]) * 67500.0 / 1000000.0;
        if (!(link & 8) && (linkRates[0] < 2.0 || linkRates[1] < 2.0))
            SendVDSLProfile(vdslSetting);
    } else {
        static const double speeds[4] = {10.0, 100.0, 1000.0, 0.0};
        linkRates[0] = linkRates[1] = speeds[(link >> 8) & 3];
    }

    const uint16_t f = link & 0xF;
    if (f != lastLinkFlags) {
        network->statusCount = 0;
        if (f & 1) {
            if (f & 2)
                operatingState = 4;
            else if (f & 4)
                operatingState = 3;
            else if (f & 8)
                operatingState = 2;
            else
                operatingState = 0;
        }
    }
    switch (operatingState.load()) {
    case 0:
        if (++network->statusCount >= 2)
            operatingState = 4;
        SendDiagRequest();
        break;
    case 2:
        SendDiagRequest();
        break;
    case 3:
        SendVDSLProfile(vdslSetting);
        break;
    default:
        break;
    }

    lastLinkFlags = f;
    // The head has been heard: its silence count starts again.
    if (linkMutex.Lock(5)) {
        linkSilence = 0;
        linkMutex.Unlock();
    }
    linkVersion = buf[LumRec::kLinkVersion];
    conditionFlag = (buf[kConditionByte] & 1) != 0;
    statusWord = U16(buf, kCondition);

    if (!txToAlt)
        return;
    if (!infoSeen)
        SendDiagRequest();
    CMutexLock lock(m_readyMutex, 5);
    if (!lock.IsLocked())
        return;
    if ((U32(buf, kOperational) & mask) == (0x105u & mask)) {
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
    ++reconfigurations;
    SendNetworkConfig();
    OfflineConfigCheck();
    ping.SendGatesIfOwned();
    if (!IsMk2Type(headType)) {
        CMutexLock l(beamForming.mutex, COTFMutex::kLockMs);
        if (l.IsLocked()) {
            // A table on its way or loaded went to a head that no longer holds it; left as it was,
            // the transfer would wait for acknowledgements that never come.
            if (beamForming.state == 2 || beamForming.state == 3)
                beamForming.state = 0;
            if (beamForming.requested.mode != -1)
                beamForming.requested.changed = true;
        }
    }
    // The rescale curve and gain coefficients, or a profiler's gain variables, go again.
    gain->OnHeadRestarted();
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
    struct Row { int p1, p2, p3, p4, p5, p6, p7, p8, m; };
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
        {0x5B11, uint16_t(r.p3 * 1024 + 1)},
        {0x5B12, uint16_t(r.p4 * 1024 + 1)},
        {0x5B13, uint16_t(r.p5 * 1024 + 1)},
        {0x5B14, uint16_t(r.p6 * 1024 + 1)},
        {0x5B19, uint16_t((r1 & 0xFF00) + 1)},
        {0x5B1A, uint16_t((r1 & 0xFF) * 256 + 1)},
        {0x5B1B, uint16_t((r2 & 0xFF00) + 1)},
        {0x5B1C, uint16_t((r2 & 0xFF) * 256 + 1)},
        {0x5B2F, uint16_t(r.p7 * 256 + 1)},
        {0x5B30, uint16_t(r.p8 * 256 + 1)},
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
    case 0: case 1: case 2: case 4: case 7: case 30: case 33: case 37: case 38:
        ping.minEndRange = 32;
        break;
    case 3: case 5: case 6: case 208:
        ping.minEndRange = 128;
        break;
    default:
        break;
    }
    if (IsMk2Type(type)) {
        CMutexLock l(ping.mutex);
        ping.SetW(40, std::clamp<uint16_t>(ping.W(40), 10, 50));
        ping.SetW(34, std::clamp<uint16_t>(ping.W(34), 70, 200));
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
    struct Name { int type; const char* shortName; const char* longName; };
    static const Name names[] = {
        {0, "Q40", "Lumaro Imager Q40"},
        {1, "Q41", "Lumaro Imager Q41"},
        {2, "Q50", "Lumaro Narrow Beam Imager"},
        {3, "Q45", "Lumaro Profiler Q45"},
        {4, "Q42", "Lumaro Imager Q41 Chirp"},
        {5, "Q51", "Lumaro Q51"},
        {6, "Q52", "Q52 Profiling Sonar"},
        {7, "Q43", "Lumaro Imager Q41 NonChirp"},
        {30, "Q49", "Lumaro Imager [Mk2] Q49"},
        {33, "Q46", "Lumaro Imager [Mk2] Q46"},
        {37, "Q47", "Lumaro Imager [Mk2] Q47"},
        {38, "Q48", "Lumaro 3D [Mk2] Q48"},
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
