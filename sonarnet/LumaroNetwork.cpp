// CLumaroNetwork: sockets, device lists, receive and service threads, the address-change watcher.
#include "sonarnet/LumaroNetwork.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumSurveyNetwork.h"
#include "sonarnet/LumVant.h"
#include "sonarnet/LumVersion.h"

#include "platform/sys/Clock.h"
#include "platform/sys/NetIf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace LumBytes;

namespace {
// The shortest hub status that holds what the library and its client read (link words at 62-67).
constexpr int kHubStatusSize = 68;
constexpr uint8_t kHubStatusType = 0xA0;
} // namespace

CLumaroNetwork::CLumaroNetwork()
{
    for (auto& s : hubSerialSeq)
        s = 1;
    for (auto& r : m_run)
        r = false;
    version = LumLibraryVersion();
    survey = new CSurveyNetwork(this);
}

CLumaroNetwork::~CLumaroNetwork()
{
    Stop();
    delete survey;
}

CLumaroNetwork& CLumaroNetwork::Instance()
{
    static CLumaroNetwork net;
    return net;
}

uint16_t CLumaroNetwork::ModeFromString(const char* s)
{
    struct M { const char* name; uint16_t mode; };
    static const M modes[] = {{"Oru", 1}, {"Wendro", 2}, {"WendroC", 4}, {"Prod", 3}, {"OruC", 5}};
    if (s)
        for (const M& m : modes)
            if (std::strcmp(s, m.name) == 0)
                return m.mode;
    return 1;
}

uint32_t CLumaroNetwork::ChooseLocalAddress(const std::vector<uint32_t>& own, uint32_t match)
{
    uint32_t best = 0;
    int bestScore = -1;
    for (uint32_t a : own) {
        int score = 0;
        while (score < 3 && Sys::IPv4Octet(a, score) == Sys::IPv4Octet(match, score))
            ++score;
        if (score > bestScore) {
            bestScore = score;
            best = a;
        }
    }
    return best;
}

bool CLumaroNetwork::NeedsRebind(bool boundKnown, uint32_t bound, uint32_t dest)
{
    if (dest == kBroadcast)
        return false;
    if (!boundKnown)
        return true;
    return (bound & 0x00FFFFFFu) != (dest & 0x00FFFFFFu);
}

void CLumaroNetwork::ReportBufferGrant(int granted)
{
    if (granted >= kRxBufferRequest || m_bufferReported.exchange(true))
        return;
    char text[160];
    std::snprintf(text, sizeof text, "LumaroComms: the system granted %d bytes of socket receive buffer of %d asked for",
                  granted, kRxBufferRequest);
    Sys::Notice(text);
}

bool CLumaroNetwork::OpenRx(CUdpSocket& s, uint16_t port)
{
    if (!s.Open() || !s.Bind(0, port)) {
        s.Close();
        return false;
    }
    ReportBufferGrant(s.SetReceiveBuffer(kRxBufferRequest));
    return true;
}

bool CLumaroNetwork::OpenTx(CUdpSocket& s, uint16_t port, uint32_t match)
{
    if (!s.Open())
        return false;
    if (port && !s.Bind(ChooseLocalAddress(Sys::OwnIPv4Addresses(), match), port)) {
        s.Close();
        return false;
    }
    ReportBufferGrant(s.SetReceiveBuffer(kRxBufferRequest));
    s.EnableBroadcast();
    return true;
}

bool CLumaroNetwork::OpenSockets()
{
    const uint32_t net192 = Sys::MakeIPv4(192, 168, 2, 0);
    bool ok = m_sonarRx.IsOpen() || OpenRx(m_sonarRx, kSonarRxPort);
    if (ok) {
        CMutexLock l(m_sonarSendLock);
        ok = m_sonarTx.IsOpen() || OpenTx(m_sonarTx, kSonarTxPort, net192);
    }
    ok = ok && (m_hubRx.IsOpen() || OpenRx(m_hubRx, kHubRxPort));
    if (ok) {
        CMutexLock l(m_hubSendLock);
        ok = m_hubTx.IsOpen() || OpenTx(m_hubTx, kHubTxPort, net192);
    }
    if (ok) {
        CMutexLock l(m_sonarSendLock);
        ok = m_loopback.IsOpen() || OpenTx(m_loopback, 0, Sys::MakeIPv4(127, 0, 0, 0));
    }
    return ok;
}

void CLumaroNetwork::StartReceivers()
{
    m_threads[0].Start("LumSonarRx", ThreadPriority::TimeCritical, [this] { ReceiveLoop(0, m_sonarRx, false); });
    m_threads[1].Start("LumHubRx", ThreadPriority::TimeCritical, [this] { ReceiveLoop(1, m_hubRx, true); });
}

bool CLumaroNetwork::Start()
{
    CMutexLock start(m_startLock);
    if (m_started) {
        // Started already: only sockets that could not be opened before are tried again.
        if (!m_allOpen && OpenSockets()) {
            m_allOpen = true;
            StartReceivers();
        }
        return m_allOpen;
    }
    const bool ok = OpenSockets();
    for (auto& r : m_run)
        r = true;
    if (ok)
        StartReceivers();
    static const uint32_t periods[5] = {1, 5, 10, 25, 50};
    static const char* const names[5] = {"LumSvc1", "LumSvc5", "LumSvc10", "LumSvc25", "LumSvc50"};
    for (int i = 0; i < 5; ++i)
        m_threads[2 + i].Start(names[i], ThreadPriority::Normal, [this, i] { ServiceLoop(2 + i, periods[i]); });
    m_watch.Start([this] { OnNetworkChanged(); });
    survey->OnNetworkStart();
    m_started = true;
    m_allOpen = ok;
    return ok;
}

void CLumaroNetwork::Stop()
{
    CMutexLock start(m_startLock);
    DeleteSonars(0);
    DeleteHubs(0);
    DeleteVANTs();
    for (auto& r : m_run)
        r = false;
    m_watch.Stop();
    survey->OnNetworkStop();
    // Every loop wakes within its poll or sleep period and sees its flag. A client that stops
    // the network from its handler is on one of these threads; that one ends on its own.
    for (auto& t : m_threads)
        if (!t.IsCurrent())
            t.Join();
    // Devices that a busy list kept from the first pass, or that a client made meanwhile, go
    // now that nothing walks the lists; none outlives a stop.
    DeleteSonars(0);
    DeleteHubs(0);
    DeleteVANTs();
    {
        CMutexLock l(m_hubSendLock);
        m_hubTx.Close();
    }
    m_hubRx.Close();
    {
        CMutexLock l(m_sonarSendLock);
        m_sonarTx.Close();
        m_loopback.Close();
    }
    m_sonarRx.Close();
    {
        CMutexLock l(sonarListMutex);
        m_sonarFrom.clear();
    }
    {
        CMutexLock l(hubListMutex);
        m_hubFrom.clear();
    }
    m_started = false;
    m_allOpen = false;
}

void CLumaroNetwork::ResetCounters()
{
    rxCount = 0;
    rxErrors = 0;
    statusCount = 0;
    thirdCount = 0;
    rxWrongSender = 0;
    rxMalformed = 0;
}

void CLumaroNetwork::CallHandler(int code, int length, void* packet)
{
    if (LUM_HandlerFn fn = handler.load())
        fn(code, length, packet);
}

void CLumaroNetwork::CallHubHandler(int code, int length, void* packet)
{
    if (LUM_HandlerFn fn = hubHandler.load())
        fn(code, length, packet);
}

// ---- devices ----

CLumSonar* CLumaroNetwork::GetCurrentSonar()
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    if (m_sonars.empty())
        m_sonars.push_back(new CLumSonar(this, 0));
    return m_sonars.front();
}

CLumSonar* CLumaroNetwork::FindSonar(uint16_t id)
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked() || id == 0)
        return nullptr;
    for (CLumSonar* s : m_sonars)
        if (s->id == id)
            return s;
    return nullptr;
}

CLumSonar* CLumaroNetwork::FindOrCreateSonar(uint16_t id)
{
    if (id == 0)
        return nullptr;
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    if (CLumSonar* s = FindSonar(id))
        return s;
    m_sonars.push_back(new CLumSonar(this, id));
    return m_sonars.back();
}

int CLumaroNetwork::DeleteSonars(uint16_t id)
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return 0;
    int n = 0;
    for (auto it = m_sonars.begin(); it != m_sonars.end();) {
        if (id == 0 || (*it)->id == id) {
            delete *it; // joins the sonar's worker
            it = m_sonars.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

std::vector<uint16_t> CLumaroNetwork::SonarIds()
{
    std::vector<uint16_t> ids;
    CMutexLock l(sonarListMutex, 1000);
    if (l.IsLocked())
        for (CLumSonar* s : m_sonars)
            ids.push_back(s->id);
    return ids;
}

CLumHub* CLumaroNetwork::GetFirstHub()
{
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    if (m_hubs.empty())
        m_hubs.push_back(new CLumHub(this, 0));
    return m_hubs.front();
}

CLumHub* CLumaroNetwork::FindHub(uint16_t id)
{
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked() || id == 0)
        return nullptr;
    for (CLumHub* h : m_hubs)
        if (h->id == id)
            return h;
    return nullptr;
}

CLumHub* CLumaroNetwork::FindOrCreateHub(uint16_t id)
{
    if (id == 0)
        return nullptr;
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    if (CLumHub* h = FindHub(id))
        return h;
    CLumHub* h = new CLumHub(this, id);
    h->surveyPacket = [this](CLumHub* hub, const uint8_t* p, int len) { survey->OnHubSerialPacket(*hub, p, len); };
    h->surveyLine = [this](CLumHub* hub, int port, const uint8_t* line, int len, uint64_t t) {
        survey->OnHubSerialLine(*hub, port, line, len, t);
    };
    m_hubs.push_back(h);
    return m_hubs.back();
}

int CLumaroNetwork::DeleteHubs(uint16_t id)
{
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return 0;
    int n = 0;
    for (auto it = m_hubs.begin(); it != m_hubs.end();) {
        if (id == 0 || (*it)->id == id) {
            delete *it;
            it = m_hubs.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

std::vector<uint16_t> CLumaroNetwork::HubIds()
{
    std::vector<uint16_t> ids;
    CMutexLock l(hubListMutex, 1000);
    if (l.IsLocked())
        for (CLumHub* h : m_hubs)
            ids.push_back(h->id);
    return ids;
}

CVANT* CLumaroNetwork::FindOrCreateVANT(uint16_t id)
{
    if (id == 0)
        return nullptr;
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    for (CVANT* v : m_vants)
        if (v->id == id)
            return v;
    m_vants.push_back(new CVANT(this, id));
    return m_vants.back();
}

int CLumaroNetwork::DeleteVANTs()
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return 0;
    int n = int(m_vants.size());
    for (CVANT* v : m_vants)
        delete v;
    m_vants.clear();
    return n;
}

// ---- sends ----

void CLumaroNetwork::SendToSonar(const uint8_t* bytes, int length, uint32_t dest)
{
    if (!bytes || length <= 0)
        return;
    CMutexLock l(m_sonarSendLock);
    const uint8_t first = Sys::IPv4Octet(dest, 0);
    if (first == 0 || first == 127) {
        if (m_loopback.IsOpen() && !m_loopback.SendTo(bytes, length, dest, kSonarTxPort))
            m_loopback.ClearError();
        return;
    }
    uint32_t bound = 0;
    uint16_t port = 0;
    const bool known = m_sonarTx.GetBoundAddress(bound, port);
    if (NeedsRebind(known, bound, dest)) {
        m_sonarTx.Close();
        OpenTx(m_sonarTx, kSonarTxPort, dest);
    }
    if (m_sonarTx.IsOpen() && !m_sonarTx.SendTo(bytes, length, dest, kSonarTxPort))
        m_sonarTx.ClearError();
}

void CLumaroNetwork::ReopenHubTx()
{
    CMutexLock l(m_hubSendLock);
    // A stopped network keeps its sockets closed.
    if (!m_hubTx.IsOpen())
        return;
    m_hubTx.Close();
    OpenTx(m_hubTx, kHubTxPort, Sys::MakeIPv4(192, 168, 2, 0));
}

void CLumaroNetwork::SendToHub(const uint8_t* bytes, int length, uint32_t dest)
{
    if (!bytes || length <= 0)
        return;
    CMutexLock l(m_hubSendLock);
    uint32_t bound = 0;
    uint16_t port = 0;
    const bool known = m_hubTx.GetBoundAddress(bound, port);
    if (NeedsRebind(known, bound, dest)) {
        m_hubTx.Close();
        OpenTx(m_hubTx, kHubTxPort, dest);
    }
    if (m_hubTx.IsOpen() && !m_hubTx.SendTo(bytes, length, dest, kHubTxPort))
        m_hubTx.ClearError();
}

void CLumaroNetwork::SendVANT(const uint8_t* bytes, int length)
{
    CLumHub* hub = GetFirstHub();
    if (!hub)
        return;
    const uint32_t alt = hub->altAddress;
    {
        CMutexLock l(m_sonarSendLock);
        uint32_t bound = 0;
        uint16_t port = 0;
        const bool known = m_sonarTx.GetBoundAddress(bound, port);
        if (!known || (bound & 0x00FFFFFFu) != (alt & 0x00FFFFFFu)) {
            m_sonarTx.Close();
            OpenTx(m_sonarTx, kSonarTxPort, alt);
        }
    }
    SendToSonar(bytes, length, kBroadcast);
}

// ---- receive ----

void CLumaroNetwork::RaiseStatus(CMutex& mx, std::atomic<uint32_t>& busy, bool hub, const uint8_t* packet)
{
    if (busy.load() || !mx.Lock(1000))
        return;
    busy = 1;
    if (hub)
        CallHubHandler(HUB_STATUS, -1, const_cast<uint8_t*>(packet));
    else
        CallHandler(LUM_STATUS, -1, const_cast<uint8_t*>(packet));
    mx.Unlock();
    busy = 0;
}

bool CLumaroNetwork::SenderOk(std::unordered_map<uint16_t, uint32_t>& table, bool isStatus, uint16_t id, uint32_t from)
{
    if (isStatus) {
        table[id] = from;
        return true;
    }
    auto it = table.find(id);
    return it != table.end() && it->second == from;
}

void CLumaroNetwork::HandleSonarDatagram(const uint8_t* buf, int len, uint32_t from)
{
    if (!buf || len <= 0 || len > LumRec::kMaxDatagram) {
        ++rxMalformed;
        return;
    }
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return;
    if (vantMode) {
        if (len <= 16) {
            ++rxMalformed;
            return;
        }
        const uint8_t t = buf[8];
        if (t == 17)
            CallHandler(VANT_TYPE17, len, const_cast<uint8_t*>(buf));
        else if (t == 18)
            CallHandler(VANT_TYPE18, len, const_cast<uint8_t*>(buf));
        const uint16_t vid = U16(buf, 10);
        // A device's replies to the interrogation and status requests are its status packets: they
        // are taken from anywhere and move the device; its transfers only from where it last replied.
        const bool announce = t == 17 || t == 18;
        for (size_t i = 0; i < m_vants.size(); ++i) {
            CVANT* v = m_vants[i];
            if (v->id != vid)
                continue;
            if (announce) {
                v->address = from;
            } else if (v->address != from) {
                ++rxWrongSender;
                continue;
            }
            if (t == 21 || t == 22)
                v->TakeTransfer(buf, len);
        }
        return;
    }
    if (len < LumRec::kHeaderSize) {
        ++rxMalformed;
        return;
    }
    const bool status = buf[0] == LumRec::Status::kType;
    const uint16_t rid = U16(buf, LumRec::kId);
    if (status) {
        // Clients read the whole status record; a short one must not reach them.
        if (len < LumRec::Status::kSize) {
            ++rxMalformed;
            return;
        }
        RaiseStatus(m_statusMutex, m_statusBusy, false, buf);
    }
    if (!SenderOk(m_sonarFrom, status, rid, from)) {
        ++rxWrongSender;
        return;
    }
    for (size_t i = 0; i < m_sonars.size(); ++i) {
        CLumSonar* s = m_sonars[i];
        if (s->id == rid || s->id == 1)
            s->Dispatch(buf, len);
    }
}

void CLumaroNetwork::HandleHubDatagram(const uint8_t* buf, int len, uint32_t from)
{
    if (!buf || len < LumRec::kHeaderSize || len > LumRec::kMaxDatagram) {
        ++rxMalformed;
        return;
    }
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return;
    const bool status = buf[0] == kHubStatusType;
    const uint16_t rid = U16(buf, LumRec::kId);
    if (status) {
        if (len < kHubStatusSize) {
            ++rxMalformed;
            return;
        }
        RaiseStatus(m_hubStatusMutex, m_hubStatusBusy, true, buf);
    }
    if (!SenderOk(m_hubFrom, status, rid, from)) {
        ++rxWrongSender;
        return;
    }
    for (size_t i = 0; i < m_hubs.size(); ++i) {
        CLumHub* h = m_hubs[i];
        if (h->id == rid || h->id == 1)
            h->Dispatch(buf, len);
    }
}

void CLumaroNetwork::ReceiveLoop(int index, CUdpSocket& s, bool hub)
{
    // One byte more than is handled, so that an over-long datagram shows as such.
    uint8_t buf[LumRec::kMaxDatagram + 1];
    while (m_run[index]) {
        uint32_t from = 0;
        const int n = s.Receive(buf, sizeof buf, 100, &from);
        if (n == CUdpSocket::kTimeout)
            continue;
        if (n < 0) {
            s.ClearError();
            ++rxErrors;
            continue;
        }
        ++rxCount;
        if (hub)
            HandleHubDatagram(buf, n, from);
        else
            HandleSonarDatagram(buf, n, from);
    }
}

void CLumaroNetwork::ServiceLoop(int index, uint32_t periodMs)
{
    while (m_run[index]) {
        Sys::SleepMs(periodMs);
        if (m_run[index])
            ServicePass(index);
    }
}

void CLumaroNetwork::ServicePass(int index)
{
    {
        CMutexLock l(sonarListMutex, 1000);
        if (!l.IsLocked())
            return;
        switch (index) {
        case 2: for (size_t i = 0; i < m_sonars.size(); ++i) m_sonars[i]->Service1ms(); return;
        case 3:
            for (size_t i = 0; i < m_vants.size(); ++i)
                m_vants[i]->Tick5ms();
            for (size_t i = 0; i < m_sonars.size(); ++i)
                m_sonars[i]->Service5ms();
            return;
        case 4: for (size_t i = 0; i < m_sonars.size(); ++i) m_sonars[i]->Service10ms(); return;
        case 5: for (size_t i = 0; i < m_sonars.size(); ++i) m_sonars[i]->Service25ms(); return;
        default: break;
        }
        for (size_t i = 0; i < m_sonars.size(); ++i) {
            CLumDevice* d = m_sonars[i];
            if (d->linkMutex.TryLock()) {
                d->linkSilence = std::min<uint32_t>(d->linkSilence + 1, 60);
                d->linkMutex.Unlock();
            }
        }
    }
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return;
    for (size_t i = 0; i < m_hubs.size(); ++i) {
        CLumDevice* d = m_hubs[i];
        if (d->linkMutex.TryLock()) {
            d->linkSilence = std::min<uint32_t>(d->linkSilence + 1, 60);
            d->linkMutex.Unlock();
        }
    }
}

void CLumaroNetwork::OnNetworkChanged()
{
    CMutexLock l(sonarListMutex, 1000);
    if (l.IsLocked())
        CallHandler(NETWORK_CHANGED, 0, nullptr);
}
