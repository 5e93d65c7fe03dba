// Serial data and status packets of the sonar heads: queueing on the network thread, decoding with mapped head times on the main thread.
#include "comms/ports/LumHeadPorts.h"

#include "comms/decoders/CommsReportCodes.h"
#include "core/base/OruReport.h"
#include "core/time/TmSync.h"
#include "sonarnet/LumaroRecords.h"

#include <algorithm>

namespace {
constexpr int kVersion1 = 1;
constexpr int kVersion2 = 2;
constexpr double kMicro = 1000000.0;

// A double holds whole microseconds exactly up to 2^53, about 285 years, so the division starts
// from an exact count.
double Seconds(uint64_t us)
{
    return double(int64_t(us)) / kMicro;
}
} // namespace

CLumHeadPorts::CLumHeadPorts()
{
    for (int i = 0; i < kSlots; ++i) {
        m_slotIds[i].store(0);
        m_serialPortCount[i].store(1);
    }
    for (int i = 0; i < kPorts; ++i) {
        m_ports[i].m_host = this;
        // Slot s owns ports 2s and 2s + 1, and the remainder tells which of the head's two serial
        // lines a port is.
        m_ports[i].m_serialIndex = i % 2;
        // Keyed by the port's place: its number becomes its sonar's id, which may be any number.
        m_ports[i].SetPlace(CommsAlarm::EPortKind::kHead, i);
    }
}

// Compares the low 16 bits, since packets carry a 16-bit id while a slot may hold a wider one. If
// several slots match, the last one is returned, as in LumRxStatus.
int CLumHeadPorts::SlotOf(uint32_t sonarId) const
{
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if ((m_slotIds[i].load() & 0xFFFF) == (sonarId & 0xFFFF))
            slot = i;
    return slot;
}

// Sets the slot and both its port numbers at once, without raising m_idsChanged.
void CLumHeadPorts::SetSlotId(int slot, uint32_t id)
{
    if (slot < 0 || slot >= kSlots)
        return;
    m_slotIds[slot].store(id);
    m_ports[2 * slot].m_portNum = int(id);
    m_ports[2 * slot + 1].m_portNum = int(id);
}

bool CLumHeadPorts::UpdateLumaroIDs()
{
    // The flag is cleared before the ids are read: an id that changes during the copy raises it
    // again, and the next call picks it up. Clearing it afterwards could lose that change.
    if (!m_idsChanged.exchange(0))
        return false;
    for (int i = 0; i < kSlots; ++i) {
        m_ports[2 * i].m_portNum = int(m_slotIds[i].load());
        m_ports[2 * i + 1].m_portNum = int(m_slotIds[i].load());
    }
    return true;
}

size_t CLumHeadPorts::Queued() const
{
    CMutexLock lock(m_queueMx);
    return m_queue.size();
}

namespace {
constexpr unsigned kModeRs232 = 0;
constexpr unsigned kModeRs485 = 4;
} // namespace

// Sets up each port numbered sonarId, first its link through InitComPort, then the head's own
// configuration.
void CLumHeadPorts::InitLumRS232(int sonarId)
{
    if (!m_net)
        return;
    for (int i = 0; i < kPorts; ++i) {
        CLumPort& port = m_ports[i];
        if (port.m_portNum != sonarId)
            continue;
        const int p = i % 2;
        const unsigned baud = port.GetBaud();
        const unsigned mode = port.m_format != 0 ? kModeRs485 : kModeRs232;
        const bool toPc = port.GetRouting();
        port.m_comLink = toPc ? m_net->InitComPort(sonarId, 0, int(baud), 0, 0, p)
                              : m_net->InitComPort(sonarId, port.m_routing, int(baud), 0, 1, p);
        // Bytes sent to the PC are stamped by the head, because DrainQueue dates them by that
        // clock; bytes routed elsewhere go without stamps.
        const int stamps = toPc ? 1 : 0;
        // The network configuration belongs to the whole head, so it is sent once, with the first
        // port's baud rate and mode. The serial configuration below is sent for each port.
        if (p == 0) {
            m_net->SetNetworkConfigToDefaults(sonarId);
            m_net->SetNetworkRS232BaudRate(sonarId, baud);
            m_net->SetNetworkRS232Routing(sonarId, mode, stamps);
            m_net->SendNetworkConfig(sonarId);
        }
        m_net->SetSerialRS232BaudRate(sonarId, p, baud);
        m_net->SetSerialRS232TimeStamps(sonarId, p, stamps);
        m_net->SendSerialConfig(sonarId, p);
    }
}

void CLumHeadPorts::OnLumRouting()
{
    if (!m_net)
        return;
    // Ports whose m_comLink is 0 are left alone. The others are requested again with the arguments
    // InitLumRS232 uses for a port routed to the PC, and the new result replaces the old link.
    for (int i = 0; i < kPorts; ++i) {
        CLumPort& port = m_ports[i];
        if (port.m_comLink == 0)
            continue;
        const unsigned baud = port.GetBaud();
        port.m_comLink = m_net->InitComPort(port.m_portNum & 0xFFFF, 0, int(baud), 0, 0, i % 2);
    }
}

// Splits a head's serial packet into single byte records and queues them for DrainQueue; nothing
// is decoded here. Packets from heads without a slot are dropped.
void CLumHeadPorts::LumRxData(int length, const uint8_t* msg)
{
    if (!m_enabled.load() || !msg || length < CLumNetMsg::kSize)
        return;
    const CLumNetMsg head = CLumNetMsg::Read(msg);
    const int slot = SlotOf(head.id);
    if (slot < 0)
        return;
    // Where the records start, how long each is and which of the head's ports sent them.
    int first = 0, size = 0, serialPort = 0;
    bool stamped = true;
    // Version 1 has no flags to read: its records are taken as stamped and as coming from the
    // first port.
    if (head.linkVersion == kVersion1) {
        first = CLumSerialData::kDataV1;
        size = CLumSerialData::kStampedEntry;
    } else if (head.linkVersion == kVersion2 && length > CLumSerialData::kFlags) {
        // In version 2 the record type names the port and the flags byte says whether each record
        // carries a time. The length test above makes that byte readable.
        serialPort = head.type == uint8_t(LumRecordType::SerialData0) ? 0 : 1;
        stamped = (msg[CLumSerialData::kFlags] & CLumSerialData::kStamped) != 0;
        first = CLumSerialData::kData;
        size = stamped ? CLumSerialData::kStampedEntry : CLumSerialData::kPlainEntryV2;
    } else {
        return;
    }
    // The division drops an incomplete last record, and a packet that ends before its first record
    // gives no positive count, so the loop does not run.
    const int count = (length - first) / size;
    // This is the index into m_ports: slot 1 with serial port 1 gives 3.
    const uint8_t code = uint8_t(2 * slot + serialPort);
    // One lock for the whole packet keeps its bytes together in the queue.
    CMutexLock lock(m_queueMx);
    for (int i = 0; i < count; ++i) {
        const uint8_t* rec = msg + first + i * size;
        SERIAL_BYTE_PACKET p;
        p.portCode = code;
        if (stamped) {
            p.data = rec[CLumSerialData::kStampedByte];
            p.timeLow = LumBytes::U32(rec, 0);
            p.timeHigh = LumBytes::U16(rec, 4);
        } else {
            p.data = rec[0];
        }
        m_queue.push_back(p);
    }
}

// Does two jobs with a head's status: it records which slots the head fills and how many serial
// ports it has, and it feeds the clock models with a pair of head time and PC time.
void CLumHeadPorts::LumRxStatus(const uint8_t* pkt, size_t length)
{
    if (!pkt || length < size_t(kStatusClockEnd))
        return;
    const uint8_t format = pkt[CLumStatusPacket::kFormat];
    if (std::find(std::begin(kStatusFormats), std::end(kStatusFormats), format) == std::end(kStatusFormats))
        return;
    const uint16_t id = CLumNetMsg::Id(pkt);
    // Id 0 is what an empty slot holds, so it cannot name a head.
    if (id == 0 || !m_slots || !m_slots->HasTask())
        return;
    bool changed = m_slots->NoteHeadModel(pkt[CLumStatusPacket::kHeadType]);
    int slot = -1;
    // The search goes on after a match, so each slot set to this head gets its id and port count.
    // The exchanges return the old values, which shows whether anything changed.
    for (int j = 0; j < kSlots; ++j) {
        uint32_t rx1 = 0;
        if (!m_slots->SlotSonarId(j, rx1) || (rx1 & 0xFFFF) != id)
            continue;
        slot = j;
        const int ports = m_slots->HasTwoSerialPorts(pkt[CLumStatusPacket::kHeadType]) ? 2 : 1;
        if (m_serialPortCount[j].exchange(ports) != ports)
            changed = true;
        if (m_slotIds[j].exchange(rx1) != rx1)
            changed = true;
    }
    if (m_enabled.load()) {
        const double ts = Seconds(LumBytes::U64(pkt, kStatusClock));
        const double pc = TmSync::GetTm();
        // When the condition bit is set, both ports of the head get the same pair, each under its
        // own lock. Locks are taken one after another and not nested, so no lock order has to be
        // kept.
        if (slot >= 0 && (pkt[CLumStatusPacket::kConditionByte] & kTrainHeadPorts))
            for (CLumPort* port : {&m_ports[2 * slot], &m_ports[2 * slot + 1]}) {
                CMutexLock l(port->m_clockMx);
                port->m_clock.AddPcTime(0, ts, pc);
            }
        CMutexLock l(m_clockMx);
        // The shared model takes the pair even if the head has no slot, because MapSonarTime falls
        // back on it for such heads.
        m_clock.AddPcTime(0, ts, pc);
    }
    if (changed)
        m_idsChanged.store(1);
}

// Call it from one thread and not from a receiver that TakeByte reaches: m_draining is a member,
// and a nested call would swap it under the running loop.
int CLumHeadPorts::DrainQueue()
{
    {
        CMutexLock lock(m_queueMx);
        // Swapping holds the lock for a moment only, so the network thread can go on queueing
        // while the bytes are decoded.
        m_draining.swap(m_queue);
    }
    double last = 0.0;
    int changes = 0;
    for (const SERIAL_BYTE_PACKET& p : m_draining) {
        const uint64_t us = p.Microseconds();
        const double t = Seconds(us);
        last = t;
        if (p.portCode < kPorts) {
            CLumPort& port = m_ports[p.portCode];
            CTm80 mapped;
            {
                // Only the mapping holds the model: the decoders and their receivers run without it.
                CMutexLock l(port.m_clockMx);
                port.m_clock.ConvertTime(mapped, t);
            }
            last = mapped;
            port.NoteByte(mapped);
            changes += port.TakeByte(mapped, p.data);
        } else if (p.portCode == SERIAL_BYTE_PACKET::kPpsCode) {
            // A pulse edge keeps the head's raw time, in seconds and microseconds, since
            // ProcessZDA needs it unmapped to pair it with GPS time. The data byte carries the
            // level.
            changes += NewPpsEdge(t, double(us), p.data, true);
        }
    }
    const size_t count = m_draining.size();
    m_draining.clear();
    if (count > 0)
        Oru::Status(CommsStatus::kHeadRx, 2, "SComm RxData Read %3d bytes last time = %1.3lf", int(count), last);
    return changes;
}

bool CLumHeadPorts::MapSonarTime(uint32_t sonarId, double sonarTime, double& out)
{
    const int slot = SlotOf(sonarId);
    // The head's first port stands for the head, as LumRxStatus trains both ports alike. The lock
    // chosen here must be that of the model used below.
    CLumPort* port = slot >= 0 ? &m_ports[2 * slot] : nullptr;
    CMutexLock l(port ? port->m_clockMx : m_clockMx);
    CECommTime& model = port ? port->m_clock : m_clock;
    CTm80 mapped;
    // A time the fit cannot map comes back as the last one mapped (before any, the model's construction
    // time): every such ping would carry that one stamp, and pings of one head with one time read as a
    // restart in a replay. The caller keeps its own clock's instead.
    if (!model.Map(mapped, sonarTime))
        return false;
    out = mapped;
    return true;
}

int CLumHeadPorts::LumConvertToTimestamp(double sonarTime, unsigned short sonarId, double& out)
{
    // Written as a negated comparison so that a NaN is refused along with zero and negative times.
    // On a return of 0, out is left untouched.
    if (!m_enabled.load() || !(sonarTime > 0.0))
        return 0;
    return MapSonarTime(sonarId, sonarTime, out) ? 1 : 0;
}

int CLumHeadPorts::LumConvertPingHead(const uint8_t* head, size_t length, double& out)
{
    // The whole 8-byte time must lie within the record before it is read.
    if (!head || length < size_t(CLumPingHead::kTime + 8))
        return 0;
    return LumConvertToTimestamp(Seconds(LumBytes::U64(head, CLumPingHead::kTime)), CLumNetMsg::Id(head), out);
}

int CLumHeadPorts::LumConvertProfile(const uint8_t* profile, size_t length, double& out)
{
    if (!profile || length < size_t(CLumDMGData::kTime + 8))
        return 0;
    return LumConvertToTimestamp(Seconds(CLumDMGData::Time(profile)), CLumNetMsg::Id(profile), out);
}

void CLumHeadPorts::SendLumData(unsigned sonarId, TX_MSG* msg, int serialPort)
{
    if (!m_enabled.load() || !m_online.load() || !m_net || !msg || !msg->data || msg->count <= 0)
        return;
    m_net->SendRS232(int(sonarId), msg->count, reinterpret_cast<const uint8_t*>(msg->data), serialPort);
    // The precision limits the print to count bytes, so the data needs no terminating zero.
    Oru::Comms(1, "ID%d: %d bytes <%.*s>", int(sonarId), msg->count, int(msg->count), msg->data);
}

void CLumHeadPorts::ProcessZDA(CTm80& zdaTime, const CUtcTime& st)
{
    const std::string text =
        Oru::Format("%02d:%02d:%02d %02d/%02d/%04d", st.hour, st.minute, st.second, st.day, st.month, st.year);
    // Only an edge a head's clock stamped ties GPS time to that clock; a PC-port edge has no head time.
    const double pps = m_pps.m_sync != CPulsePerSecond::kEdgeNone && m_ppsHeadEdge && m_pps.m_lastHubTime > 0.0
                           ? m_pps.m_lastHubTime
                           : 0.0;
    CTm80 mapped;
    {
        CMutexLock l(m_clockMx);
        // With a head edge the pair trains the GPS fit and may set the PC clock; without one, only
        // the PC clock can be set. Training comes before the conversion, so the reported time uses
        // the new model.
        if (pps > 0.0)
            m_clock.ProcessGpsTime(st, pps, zdaTime);
        else
            m_clock.SyncPcTime(st);
        // ProcessGpsTime takes microseconds but ConvertTime takes seconds: an edge at 2500000 is
        // converted as 2.5.
        m_clock.ConvertTime(mapped, pps / kMicro);
    }
    Oru::Status(CommsStatus::kHeadZda, 2, "Comm ZDA,%s PPS %1.6lf", text.c_str(), double(mapped));
}

// Passes the edge to m_pps and remembers whether the time it took came from a head's clock, which
// ProcessZDA checks before using m_lastHubTime for the fit.
int CLumHeadPorts::NewPpsEdge(double time, double microseconds, uint8_t level, bool headClock)
{
    const double before = m_pps.m_lastHubTime;
    const int changed = m_pps.NewEdge(time, microseconds, level);
    // The monitor takes only the edges it selects; an ignored edge leaves the source as it was.
    if (m_pps.m_lastHubTime != before)
        m_ppsHeadEdge = headClock;
    return changed;
}
