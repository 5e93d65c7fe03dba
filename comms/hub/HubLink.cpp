// CLumHubLink: the hub status list, the hub handler and time-sync callback, the byte queue, the trigger and poll work, enabling and the hub port configuration.
#include "comms/hub/HubLink.h"

#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/Decode.h"
#include "comms/hub/HubPacket.h"
#include "comms/ports/LumHeadPorts.h"
#include "core/base/OruReport.h"
#include "core/time/TmSync.h"
#include "platform/sys/Clock.h"

#include <algorithm>
#include <cmath>

// Carries serial bytes, pulse edges and statuses from the sonar network library to the main
// thread, and port settings and output back to the hub. The library calls HubHandler, which
// updates the shared hub list, feeds the clock model or queues byte records; TakeQueue later maps
// the hub stamp of each record to system time and hands the byte to its port or the pulse input.
// StartHub sets m_enabled, without which bytes are neither queued nor sent, and PollHubs drops
// silent hubs and makes a wanted start that had to wait. Locks nest in one order: g_linkMx, the
// list's, the clock model's.
CList_Mgd<CLumHubStatus> CLumHubLink::s_lumHubStatus;
// Guards the list and the entries in it. HubHandler waits for it while holding g_linkMx, so a long
// hold on the main thread stalls both callbacks.
CMutex CLumHubLink::s_lumHubStLock;

namespace {

constexpr double kMicro = 1000000.0;
constexpr const char* kTimeFormat = "%H:%M:%S %d/%m/%Y";

// The link the library's callbacks work on, and the lock they hold while they use it, which
// Unregister takes too: no callback meets a link being destroyed.
CMutex g_linkMx;
// Null while no link is registered. The callbacks test it under g_linkMx; a status that comes then
// is still listed, but reaches no clock model.
CLumHubLink* g_link = nullptr;

// Hub stamps count microseconds, the clock model takes seconds: 2500000 gives 2.5.
double Seconds(double us)
{
    return us / kMicro;
}

// Splits by shifts of 24, 16, 8 and 0, so the most significant octet comes first whatever the
// machine's byte order: 0x01020304 gives 1, 2, 3, 4.
void Octets(uint32_t v, uint8_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (24 - 8 * i));
}

} // namespace

// Each port learns its number and keeps a pointer back to this link as its host, so the link must
// stay at one address; the header deletes copying.
CLumHubLink::CLumHubLink(CLumHubNet& net) : m_net(net)
{
    for (unsigned i = 0; i < kPorts; ++i) {
        m_ports[i].m_portNum = int(i);
        m_ports[i].SetPlace(CommsAlarm::EPortKind::kHub, int(i));
        m_ports[i].m_hub = this;
    }
}

CLumHubLink::~CLumHubLink()
{
    // The callbacks must end first, or one could still add to the list or the queue while they are
    // emptied below.
    Unregister();
    {
        // The list is static, not a member, so it has to be emptied here to go with the link.
        CMutexLock l(s_lumHubStLock);
        s_lumHubStatus.RemoveAll();
    }
    CMutexLock q(m_queueMx);
    m_queue.clear();
}

void CLumHubLink::Register()
{
    {
        // g_link is set before the library is given the callbacks, so even the first call finds
        // its link.
        CMutexLock l(g_linkMx);
        g_link = this;
    }
    m_net.SetHandlerFunction(&CLumHubLink::HubHandler);
    m_net.SetTimeSyncFunction(&CLumHubLink::TimeSyncCallback);
}

void CLumHubLink::Unregister()
{
    CMutexLock l(g_linkMx);
    // A link that is not the registered one leaves here, so that its destructor cannot cut off the
    // callbacks of another.
    if (g_link != this)
        return;
    m_net.SetHandlerFunction(nullptr);
    m_net.SetTimeSyncFunction(nullptr);
    g_link = nullptr;
}

// ---- the status list ----
CLumHubStatus* CLumHubLink::GetLumHubStatus(unsigned short id, int create)
{
    if (id == 0)
        return nullptr;
    // Locked by hand, not by a scoped lock, because both returns of an entry leave the list locked
    // for the caller, who must unlock it when finished with the pointer. PollHubs removes entries
    // under this lock, so the pointer is good only until then. Just the path without an entry
    // unlocks here.
    s_lumHubStLock.Lock();
    for (COruPtr* pos = s_lumHubStatus.GetHeadPos(); pos;) {
        CLumHubStatus* e = s_lumHubStatus.GetNext(pos);
        if (e->m_hubId == id)
            return e;
    }
    if (create) {
        CLumHubStatus* e = new CLumHubStatus(id);
        s_lumHubStatus.AddTail(e);
        return e;
    }
    s_lumHubStLock.Unlock();
    return nullptr;
}

CLumHubStatus* CLumHubLink::GetLumHubFirst()
{
    // Same contract as GetLumHubStatus: an entry comes back with the list locked, null with it
    // unlocked.
    s_lumHubStLock.Lock();
    if (CLumHubStatus* e = s_lumHubStatus.GetHead())
        return e;
    s_lumHubStLock.Unlock();
    return nullptr;
}

int CLumHubLink::GetLumHubCount()
{
    CMutexLock l(s_lumHubStLock);
    return s_lumHubStatus.GetCount();
}

// ---- the library's callbacks ----

void CLumHubLink::HubHandler(int code, int length, void* packet)
{
    // The hub packets taken in beyond their count: code, the bytes each needs (the library hands
    // statuses and acknowledgements whole, with length -1) and who takes it. Data and acknowledgements
    // count only from the selected hub while comms run.
    struct Kind {
        int code;
        int minLength;
        void (*take)(CLumHubLink* link, const uint8_t* packet, int length, CLumHubStatus* locked);
    };
    // A status needs to reach only the end of its id, since ReadStatus skips the fields that a
    // short one lacks. A code not in this table is counted for its hub above and otherwise
    // ignored.
    static constexpr Kind kKinds[] = {
        {kHubStatus, HubPacket::kIdEnd, &CLumHubLink::OnHubStatus},
        {kHubData, HubPacket::kDataHeader, &CLumHubLink::OnHubData},
        {kHubAck, HubPacket::kAckSize, &CLumHubLink::OnHubAck},
    };
    // The id is read before the code is looked at, so every packet must hold at least that much. A
    // negative length means a whole packet and passes.
    if (!packet || (length >= 0 && length < HubPacket::kIdEnd))
        return;
    const uint8_t* p = static_cast<const uint8_t*>(packet);
    CMutexLock wl(g_linkMx);
    CLumHubLink* w = g_link;
    // A status makes its hub's entry; every packet counts for its hub. Only a status keeps the
    // entry (and the list's lock) past this point.
    CLumHubStatus* entry = GetLumHubStatus(HubPacket::Id(p), code == kHubStatus);
    if (entry) {
        ++entry->m_packetCount;
        if (code != kHubStatus) {
            entry = nullptr;
            s_lumHubStLock.Unlock();
        }
    }
    for (const Kind& k : kKinds) {
        if (k.code != code)
            continue;
        // A taker that is given an entry also takes over the list's lock. If the taker is not
        // called, the lock has to be given back here, or the next user of the list would wait for
        // good.
        if (length < 0 || length >= k.minLength)
            k.take(w, p, length, entry);
        else if (entry)
            s_lumHubStLock.Unlock();
        return;
    }
}

void CLumHubLink::OnHubStatus(CLumHubLink* w, const uint8_t* p, int length, CLumHubStatus* entry)
{
    const CHubStatusFields f = HubPacket::ReadStatus(p, length);
    if (w && w->m_enabled.load()) {
        // This machine's time of the status is its arrival, taken before any wait for the model.
        const double now = TmSync::GetTm();
        CMutexLock cl(w->m_clockMx);
        w->m_clock.AddPcTime(0, Seconds(double(f.timeUs)), now);
    }
    if (!entry)
        return;
    const std::string internal = CLumHubStatus::InternalTempPresent(f.internalWord)
                                     ? Oru::Format("%1.2lf", CLumHubStatus::InternalTemp(f.internalWord))
                                     : std::string(" N/P ");
    // Take comes before the read of m_psuTemp, so the line shows this status and not the one
    // before. The values and the index are copied while the list is locked; the lock is then
    // released ahead of the slower formatting and output.
    entry->Take(f);
    const double psu = entry->m_psuTemp;
    const int index = s_lumHubStatus.GetIndex(entry);
    s_lumHubStLock.Unlock();
    uint8_t ip[4];
    Octets(f.fixedIp, ip);
    // The index picks the status line and is shown counting from 1. The supply is in hundredths of
    // a volt: 2400 shows as 24.0V.
    Oru::Status(CommsStatus::kHub + uint32_t(index), 1,
                "%d. Ver:0x%04x ID:%3d Volts:%1.1lfV DT:%1.1lf PT:%s Fixed IP %03d:%03d:%03d:%03d", index + 1,
                unsigned(f.firmware), int(f.hubId), f.supply / 100.0, psu, internal.c_str(), ip[0], ip[1], ip[2],
                ip[3]);
}

// Compares with m_rxHubId, the atomic copy StartHub makes, and not with m_hubId, a plain field of
// the main thread. A new selection therefore counts only from the next start.
bool CLumHubLink::FromSelectedHub(const CLumHubLink* w, const uint8_t* p)
{
    return w && w->m_enabled.load() && HubPacket::Id(p) == w->m_rxHubId.load();
}

void CLumHubLink::OnHubData(CLumHubLink* w, const uint8_t* p, int length, CLumHubStatus*)
{
    if (FromSelectedHub(w, p))
        w->RxData(length, p);
}

void CLumHubLink::OnHubAck(CLumHubLink* w, const uint8_t* p, int length, CLumHubStatus*)
{
    if (FromSelectedHub(w, p))
        w->RxSerialAck(length, p);
}

// Gives the peer a time for a hub stamp and returns 1 only if the clock model mapped it. With no
// link, comms off or PC time chosen, the outputs carry this machine's clock and the result is 0.
// The text left in m_timeText is picked up by TakeQueue.
int CLumHubLink::TimeSyncCallback(unsigned lowUs, unsigned highUs, unsigned* seconds, unsigned* microseconds)
{
    std::string prefix = "PC(Local): ";
    std::string text;
    int result = 0;
    unsigned s = 0, us = 0;
    CMutexLock wl(g_linkMx);
    CLumHubLink* w = g_link;
    // m_timeChoice and m_timeSource are plain ints that the main thread uses too, so this thread
    // reads them through atomic_ref.
    const int choice = w ? std::atomic_ref<int>(w->m_timeChoice).load() : kChoicePc;
    if (!w || !w->m_enabled.load() || choice == kChoicePc) {
        int64_t unix = 0;
        int ms = 0;
        Sys::UnixTime(unix, ms);
        CTm80 now;
        now.SetTime(unix, ms);
        text = now.FormatGmt(kTimeFormat);
        s = unsigned(unix);
        us = unsigned(ms) * 1000u;
    } else {
        const int source = std::atomic_ref<int>(w->m_timeSource).load();
        if (source == kSourceGps)
            prefix = "GPS: ";
        else if (source == kSourcePcUtc)
            prefix = "PC(UTC): ";
        // The two halves form one 64-bit count: high 1 and low 0 make 4294967296 microseconds, or
        // 4294.967296 s.
        const uint64_t hub = uint64_t(lowUs) | (uint64_t(highUs) << 32);
        CTm80 mapped;
        bool fitted = false;
        {
            CMutexLock cl(w->m_clockMx);
            fitted = w->m_clock.Map(mapped, Seconds(double(hub)));
        }
        // A stamp the fit cannot map gets no time, as a ping's does: the last mapped time given as this
        // one's would repeat one time over the survey records. The peer then reads time 0 and, where its
        // record has one, the flag that the sync failed.
        if (fitted) {
            // Mapped time counts seconds from 1980, so s_ct1980 shifts it to the Unix epoch. A t
            // of 10.25 gives s_ct1980 + 10 seconds and 250000 microseconds.
            const double t = mapped;
            const double whole = std::floor(t);
            s = unsigned(int64_t(whole) + CTm80::s_ct1980);
            us = unsigned((t - whole) * kMicro);
            result = 1;
        }
        text = fitted ? mapped.FormatGmt(kTimeFormat) : std::string("no time");
    }
    if (seconds)
        *seconds = s;
    if (microseconds)
        *microseconds = us;
    if (w) {
        CMutexLock tl(w->m_timeTextMx);
        w->m_timeText = prefix + text;
    }
    return result;
}

// ---- received data ----

void CLumHubLink::RxData(int length, const uint8_t* packet)
{
    if (!m_enabled.load())
        return;
    const int count = HubPacket::DataCount(packet, length);
    // Held for the whole packet, so TakeQueue gets all of its records in one swap and in order.
    CMutexLock l(m_queueMx);
    for (int i = 0; i < count; ++i) {
        SERIAL_BYTE_PACKET rec;
        uint64_t us = 0;
        HubPacket::ReadRecord(packet, i, rec.portCode, rec.data, us);
        // The record keeps 48 bits of the stamp, 32 low and 16 high, which is enough for about 8.9
        // years of microseconds.
        rec.timeLow = uint32_t(us);
        rec.timeHigh = uint16_t(us >> 32);
        m_queue.push_back(rec);
    }
}

void CLumHubLink::RxSerialAck(int length, const uint8_t* packet)
{
    uint16_t sequence = 0, result = 0;
    if (!HubPacket::ReadAck(packet, length, sequence, result))
        return;
    // The retry result, 2, is tested before the range up to 4, which would otherwise swallow it.
    // Results 1, 3 and 4 only count as errors; 5 and above are ignored.
    if (result == kAckTaken) {
        ++m_acks;
    } else if (result == kAckRetry) {
        ++m_ackErrors;
        m_net.RequestRetry(m_rxHubId.load(), kRetryKind, sequence);
    } else if (result <= kAckRefusedLast) {
        ++m_ackErrors;
    }
}

size_t CLumHubLink::Queued() const
{
    CMutexLock l(m_queueMx);
    return m_queue.size();
}

// ---- trigger and poll ----

int CLumHubLink::TakeQueue(double dt)
{
    if (!m_enabled.load())
        return 0;
    {
        // The lock covers just the swap, so the hub thread can go on queueing while the ports
        // decode. m_draining was cleared at the end of the last call, so the queue is left empty
        // and both vectors keep their memory.
        CMutexLock l(m_queueMx);
        m_draining.swap(m_queue);
    }
    int changes = 0;
    for (const SERIAL_BYTE_PACKET& rec : m_draining) {
        // Set before the byte goes to its port, because TakeZda falls back on this time when there
        // is no pulse edge.
        m_lastHubTime = double(rec.Microseconds());
        {
            // Only the mapping holds the model: decoders and their receivers run without it, so the
            // hub thread never waits on them with a status in hand.
            CMutexLock cl(m_clockMx);
            CTm80 mapped;
            m_lastTime = m_clock.ConvertTime(mapped, Seconds(m_lastHubTime));
        }
        m_idleTriggers = 0;
        if (rec.portCode < kPorts)
            changes += m_ports[rec.portCode].TakeByte(m_lastTime, rec.data);
        else if (rec.portCode == SERIAL_BYTE_PACKET::kPpsCode)
            changes += m_pps.NewEdge(m_lastTime, m_lastHubTime, rec.data);
    }
    if (!m_draining.empty())
        Oru::Status(CommsStatus::kHubRx, 2, "Comm RxData Read %3d bytes last time = %1.3lf", int(m_draining.size()),
                    m_lastTime);
    m_draining.clear();
    {
        CMutexLock cl(m_clockMx);
        m_clock.ManageGpsTime();
        m_clock.ManagePcTime();
    }
    for (CLumHubPort& port : m_ports)
        changes += port.SetDataAge(m_lastTime);
    changes += m_pps.SetDataAge(m_lastTime);
    VerifyTimeSource();
    {
        CMutexLock tl(m_timeTextMx);
        // The callback writes the text on another thread; a text that differs from the one shown
        // counts as one change.
        if (m_timeText != m_shownTime) {
            m_shownTime = m_timeText;
            ++changes;
        }
    }
    // A trigger that took bytes leaves the count at 1, so the 20th trigger in a row without one is
    // the first to add dt. From then on the time given to SetDataAge moves even though no byte
    // brings a new one.
    if (m_idleTriggers < kIdleTriggers)
        ++m_idleTriggers;
    else
        m_lastTime += dt;
    return changes;
}

void CLumHubLink::PollHubs()
{
    std::vector<uint16_t> stayAlive;
    int walked = 0, kept = 0;
    bool selectedListed = false;
    {
        CMutexLock l(s_lumHubStLock);
        // One tick serves the whole walk, so all entries are aged against the same moment.
        const uint32_t now = CLumHubStatus::TickNow();
        for (COruPtr* pos = s_lumHubStatus.GetHeadPos(); pos;) {
            // GetNext moves pos on before the entry may be removed, so the walk never continues
            // from a removed position.
            COruPtr* at = pos;
            CLumHubStatus* e = s_lumHubStatus.GetNext(pos);
            ++walked;
            if (m_enabled.load() && e->m_hubId == m_hubId)
                stayAlive.push_back(e->m_hubId);
            // An entry exactly 5000 ms old still stays.
            if (e->AgeMs(now) > kExpiryMs) {
                s_lumHubStatus.RemoveAt(at);
            } else {
                ++kept;
                // Set only for an entry that is kept, so that StartHub finds the hub in the list.
                selectedListed = selectedListed || e->m_hubId == m_hubId;
            }
        }
    }
    // Library calls are made only after the list is given back.
    for (uint16_t id : stayAlive)
        m_net.SendHubStayAlive(id);
    // Removal shortens the list from the end: with three hubs walked and two kept, line index 2 is
    // overwritten. Hubs that moved up write their new line with their next status.
    for (int i = kept; i < walked; ++i)
        Oru::Status(CommsStatus::kHub + uint32_t(i), 1, "No longer present");
    // Comms switched on before the hub was heard (the settings of a start, a hub powered up later)
    // start with its first status instead of staying off behind a ticked box.
    if (m_startWanted && !m_enabled.load() && selectedListed)
        StartHub();
}

// ---- enabling ----

bool CLumHubLink::StartHub()
{
    // Set before the list is looked at, so a false return leaves the wish standing for PollHubs.
    m_startWanted = true;
    uint32_t ip = 0, mask = 0;
    {
        // The addresses are copied inside this block so that the list is unlocked again before the
        // library calls.
        CLumHubStatusLock entry(m_hubId, 0);
        if (!entry)
            return false;
        ip = entry->m_ip;
        mask = entry->m_mask;
    }
    uint8_t a[4], m[4];
    Octets(ip, a);
    Octets(mask, m);
    // Must precede m_enabled: a callback that sees comms enabled compares packet ids with it at
    // once.
    m_rxHubId.store(m_hubId);
    m_net.UseAltDeviceIPAddress(m_hubId, a, m);
    m_net.TxToAltIPAddress(m_hubId, 1);
    m_net.SetSurveyNetworkEnable(m_hubId, m_surveyNet);
    // Must precede SendAllPortConfigs, as ConfigurePort sends nothing while comms are off.
    m_enabled.store(1);
    SendAllPortConfigs();
    for (CLumHubPort& port : m_ports)
        port.Enable(1);
    m_pps.m_state = CPulsePerSecond::kLampIdle;
    return true;
}

void CLumHubLink::StopHub()
{
    // Cleared first, or PollHubs would start the hub again at its next call.
    m_startWanted = false;
    m_enabled.store(0);
    for (CLumHubPort& port : m_ports)
        port.Enable(0);
    m_pps.m_state = CPulsePerSecond::kLampIdle;
    m_net.DeleteDeviceID(m_hubId);
}

// ---- output and port configuration ----

void CLumHubLink::SendHubData(unsigned port, const TX_MSG* msg)
{
    if (!m_enabled.load() || port >= unsigned(kPorts) || !msg || !msg->data || msg->count <= 0)
        return;
    // The library takes a 16-bit length. Without the limit, a count of 65536 would wrap to 0.
    const uint16_t length = uint16_t(std::min<int32_t>(msg->count, 0xFFFF));
    m_net.SendSerialCommand(m_hubId, int(port), length, msg->data);
    // The text is printed by length, so the data needs no terminating zero.
    Oru::Comms(1, "%u: %d bytes <%.*s>", port, int(length), int(length), msg->data);
}

void CLumHubLink::SendPortConfig(unsigned port)
{
    unsigned visited = 0;
    ConfigurePort(port, visited);
}

void CLumHubLink::SendAllPortConfigs()
{
    unsigned visited = 0;
    for (unsigned p = 0; p < kPorts; ++p)
        ConfigurePort(p, visited);
}

// Configures port p after the ports that echo it. An echoing port first copies the line settings
// of its source, then passes them on to its own echoes: with port 0 echoing port 1,
// SendPortConfig(1) sends 0 and then 1. The bits in visited end the recursion when ports echo each
// other, and let SendAllPortConfigs send each port once. One unsigned holds them, so kPorts cannot
// exceed its width.
void CLumHubLink::ConfigurePort(unsigned p, unsigned& visited)
{
    if (p >= unsigned(kPorts) || (visited & (1u << p)))
        return;
    visited |= 1u << p;
    CLumHubPort& port = m_ports[p];
    const int q = port.EchoOf();
    if (q >= 0 && unsigned(q) != p) {
        const CLumHubPort& src = m_ports[q];
        port.m_baud = src.m_baud;
        port.m_dataBits = src.m_dataBits;
        port.m_parity = src.m_parity;
        port.m_stopBits = src.m_stopBits;
    }
    for (unsigned r = 0; r < unsigned(kPorts); ++r)
        if (r != p && m_ports[r].EchoOf() == int(p))
            ConfigurePort(r, visited);
    // Worked out even while comms are off, so the character time follows the settings; only the
    // sending below waits for a start.
    CLumHubPort::CharTime(port.m_baud, port.m_dataBits, port.m_stopBits, port.m_charTime);
    if (!m_enabled.load())
        return;
    m_net.ConfigPort(m_hubId, int(p), port.m_baud, port.m_dataBits, port.m_parity, port.m_stopBits, port.m_flowControl);
    Oru::Comms(0, "port %u set to %d", p, int(port.m_baud));
}

void CLumHubLink::OnPPSEdge()
{
    // Only ports whose UpdateModeCode returns true are sent again, each along with the ports that
    // echo it.
    for (unsigned i = 0; i < kPorts; ++i)
        if (m_ports[i].UpdateModeCode())
            SendPortConfig(i);
}

void CLumHubLink::OnTimeSource()
{
    // The model is also used on the library's threads, so even this switch takes its lock.
    CMutexLock cl(m_clockMx);
    m_clock.SetUseGps(m_timeChoice == kChoiceGps ? 1 : 0);
}

// ---- time ----

void CLumHubLink::TakeZda(CTm80& gpsTime, const CUtcTime& st)
{
    const std::string text =
        Oru::Format("%02d:%02d:%02d %02d/%02d/%04d", st.hour, st.minute, st.second, st.day, st.month, st.year);
    // An edge marks the second more closely than the arrival of the text, so its hub time is
    // preferred. Without an edge selected, or before the first has come, the time of the last byte
    // taken stands in.
    const bool edge = m_pps.m_sync != CPulsePerSecond::kEdgeNone && m_pps.m_lastHubTime > 0.0;
    const double hub = edge ? m_pps.m_lastHubTime : m_lastHubTime;
    CTm80 mapped;
    {
        CMutexLock cl(m_clockMx);
        m_clock.ProcessGpsTime(st, hub, gpsTime);
        m_clock.ConvertTime(mapped, Seconds(hub));
    }
    Oru::Status(CommsStatus::kHubZda, 2, "Comm ZDA,%s PPS %1.6lf", text.c_str(), double(mapped));
}

namespace {
// A substring search, so any decoder with ZDA somewhere in its registered name counts.
bool DecodesZda(const CPort& port)
{
    return CCommsRegistry::DecodeName(port.m_decode).find("ZDA") != std::string::npos;
}
} // namespace

// Tells whether port p can vouch for the time source and sets m_timeSource on the way. With PC
// time chosen the answer is true for any p; with GPS chosen, a port out of range, not decoding ZDA
// or with comms off gives false and leaves the source alone.
bool CLumHubLink::VerifyTimeSource(unsigned p)
{
    if (m_timeChoice == kChoicePc || p >= unsigned(kPorts))
        return m_timeChoice == kChoicePc;
    const CLumHubPort& port = m_ports[p];
    const bool decoding = port.m_mode == CLumHubPort::kModeAscii || port.m_mode == CLumHubPort::kModeBinary;
    if (!m_enabled.load() || !decoding || !DecodesZda(port))
        return false;
    std::atomic_ref<int> source(m_timeSource);
    // A silent ZDA port drops the source to PC UTC, but the false result lets the loop try later
    // ports, which may set GPS again.
    if (port.m_lamp == PORT_LAMP_IDLE) {
        source.store(kSourcePcUtc);
        return false;
    }
    // GPS needs both the ZDA text and a pulse input that is selected and whose lamp shows
    // activity. With the text alone, the source stays what it was.
    if (m_pps.m_sync != CPulsePerSecond::kEdgeNone &&
        (m_pps.m_state == PORT_LAMP_INCOMPLETE || m_pps.m_state == PORT_LAMP_COMPLETE)) {
        source.store(kSourceGps);
        return true;
    }
    return false;
}

void CLumHubLink::VerifyTimeSource()
{
    if (m_timeChoice == kChoicePc)
        return;
    // Stops at the first port that confirms GPS, so that a later silent port cannot undo it.
    for (unsigned p = 0; p < kPorts; ++p)
        if (VerifyTimeSource(p))
            return;
}

int CLumHubLink::LumConvertToTimestamp(uint64_t hubMicroseconds, double& t)
{
    if (!m_enabled.load())
        return 0;
    CTm80 mapped;
    CMutexLock cl(m_clockMx);
    // A time the fit cannot map comes back as the last one mapped: every such ping would carry that one
    // stamp, and pings of one head with one time read as a restart in a replay. The caller keeps its own.
    if (!m_clock.Map(mapped, Seconds(double(hubMicroseconds))))
        return 0;
    t = mapped;
    return 1;
}

int CLumHubLink::LumConvertPingHead(const uint8_t* head, size_t length, double& t)
{
    uint64_t us = 0;
    // A head too short to hold its time gives 0 and leaves t alone, just like a time that cannot
    // be mapped.
    return HubPacket::PingHeadTime(head, length, us) ? LumConvertToTimestamp(us, t) : 0;
}

int CLumHubLink::LumConvertProfile(const uint8_t* profile, size_t length, double& t)
{
    uint64_t us = 0;
    return HubPacket::ProfileTime(profile, length, us) ? LumConvertToTimestamp(us, t) : 0;
}
