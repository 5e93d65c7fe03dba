// CLumaroNetwork: sockets, device lists, receive and service threads, the address-change watcher.
#include "sonarnet/LumaroNetwork.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumSurveyNetwork.h"
#include "sonarnet/LumVant.h"
#include "sonarnet/LumVersion.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"
#include "platform/sys/NetIf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace LumBytes;

namespace {
// How deep this thread is in the library's dispatches and its calls to the client. Read at every
// burst and every call out, so kept where a load off the thread pointer finds it (see t_tid).
__attribute__((tls_model("initial-exec"))) thread_local int t_dispatchDepth = 0;

// Moves the devices marked deleted out of list into out.
template <class T> void TakeDeleted(std::vector<T>& list, std::vector<T>& out)
{
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->deleted) {
            out.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}
} // namespace

ILumNetHost::CDispatchScope::CDispatchScope()
{
    ++t_dispatchDepth;
}
ILumNetHost::CDispatchScope::~CDispatchScope()
{
    --t_dispatchDepth;
}

bool ILumNetHost::InDispatch()
{
    return t_dispatchDepth > 0;
}

void CLumLagBands::Add(int64_t lagUs)
{
    if (lagUs < 0)
        return;
    int band = 0;
    while (band < kBands - 1 && lagUs >= kUpperUs[band])
        ++band;
    // One writer: no bus lock on a path that runs once per burst.
    count[band].store(count[band].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (lagUs > worstUs.load(std::memory_order_relaxed))
        worstUs.store(lagUs, std::memory_order_relaxed);
}

void CLumLagBands::Reset()
{
    for (auto& c : count)
        c = 0;
    worstUs = 0;
}

uint32_t CLumLagBands::Total() const
{
    uint32_t n = 0;
    for (const auto& c : count)
        n += c.load(std::memory_order_relaxed);
    return n;
}

std::string CLumLagBands::Describe() const
{
    if (Total() == 0)
        return "none";
    std::string text;
    char part[80];
    for (int band = 0; band < kBands; ++band) {
        const uint32_t n = count[band].load(std::memory_order_relaxed);
        if (n == 0)
            continue;
        if (band == 0)
            std::snprintf(part, sizeof part, "<1 ms %u, ", n);
        else if (band == kBands - 1)
            std::snprintf(part, sizeof part, ">=%lld ms %u, ", static_cast<long long>(kUpperUs[band - 1] / 1000), n);
        else
            std::snprintf(part, sizeof part, "%lld-%lld ms %u, ", static_cast<long long>(kUpperUs[band - 1] / 1000),
                          static_cast<long long>(kUpperUs[band] / 1000), n);
        text += part;
    }
    std::snprintf(part, sizeof part, "worst %.1f ms", double(worstUs.load(std::memory_order_relaxed)) / 1000.0);
    return text + part;
}

void CLumHostDelays::Note(int64_t waitFromNs, int64_t arrivalNs, int64_t nowNs)
{
    if (arrivalNs >= waitFromNs)
        NoteSpan(arrivalNs, nowNs);
}

void CLumHostDelays::NoteSpan(int64_t fromNs, int64_t toNs)
{
    const int64_t lagUs = (toNs - fromNs) / 1000;
    m_bands.Add(lagUs);
    if (lagUs < kNotableUs)
        return;
    // One writer; a reader that meets a slot being rewritten reads a lag of the same order.
    const size_t n = m_count.load(std::memory_order_relaxed);
    m_fromNs[n % kKept].store(fromNs, std::memory_order_relaxed);
    m_lagUs[n % kKept].store(lagUs, std::memory_order_relaxed);
    m_count.store(n + 1, std::memory_order_release);
}

int64_t CLumHostDelays::WorstSinceUs(int64_t sinceNs) const
{
    if (sinceNs == 0)
        return -1;
    const size_t n = m_count.load(std::memory_order_acquire);
    // A span that began before sinceNs and ended after it kept datagrams from the thread into that
    // span too: its part from sinceNs on counts (a halted CPU's timer, under a pause begun before the
    // head).
    int64_t worst = 0;
    for (size_t k = n - std::min(n, kKept); k < n; ++k) {
        const int64_t fromNs = m_fromNs[k % kKept].load(std::memory_order_relaxed);
        const int64_t endNs = fromNs + m_lagUs[k % kKept].load(std::memory_order_relaxed) * 1000;
        const int64_t partUs = (endNs - std::max(fromNs, sinceNs)) / 1000;
        if (partUs >= kNotableUs)
            worst = std::max(worst, partUs);
    }
    return worst;
}

void CLumHostDelays::Reset()
{
    m_bands.Reset();
    m_count = 0;
}

void CLumEmptiedSocket::Read(int64_t calledNs, const int64_t* arrivalsNs, int n, bool emptied, CLumHostDelays& holds)
{
    // The stamps' clock is the wall clock: one set back (by time service, or from a GPS) leaves the
    // moment ahead of every stamp to come, which would read as datagrams held until it came round.
    if (calledNs < m_emptyAtNs)
        m_emptyAtNs = 0;
    // The earliest-stamped datagram before the moment was held longest; the others' spans lie in its.
    int64_t earliestNs = 0, latestNs = 0;
    for (int i = 0; i < n; ++i)
        if (const int64_t at = arrivalsNs[i]) {
            earliestNs = earliestNs ? std::min(earliestNs, at) : at;
            latestNs = std::max(latestNs, at);
        }
    if (earliestNs && earliestNs < m_emptyAtNs)
        holds.NoteSpan(earliestNs, m_emptyAtNs);
    if (emptied)
        m_emptyAtNs = std::max({m_emptyAtNs, calledNs, latestNs});
}

bool CLumSender::TakeStatus(uint32_t from, double now, double silence)
{
    if (address == 0 || from == address || now - lastHeard >= silence) {
        address = from;
        lastHeard = now;
        candidate = 0;
        streak = 0;
        return true;
    }
    if (from == candidate) {
        ++streak;
    } else {
        candidate = from;
        streak = 1;
    }
    if (streak < kMoveAfter)
        return false;
    address = from;
    lastHeard = now;
    candidate = 0;
    streak = 0;
    return true;
}

CLumaroNetwork::CLumaroNetwork()
{
    for (auto& s : hubSerialSeq)
        s = 1;
    for (auto& r : m_run)
        r = false;
    version = LumLibraryVersion();
    survey = std::make_unique<CSurveyNetwork>(&timeSync);
}

CLumaroNetwork::~CLumaroNetwork()
{
    Stop();
    survey.reset();
}

CLumaroNetwork& CLumaroNetwork::Instance()
{
    static CLumaroNetwork net;
    return net;
}

uint16_t CLumaroNetwork::ModeFromString(const char* s)
{
    struct M {
        const char* name;
        uint16_t mode;
    };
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
    // The kernel caps what an unprivileged process asks for at net.core.rmem_max: a busy machine
    // then drops datagrams the library could have taken a moment later.
    char text[320];
    std::snprintf(text, sizeof text,
                  "LumaroComms: the system granted %d bytes of socket receive buffer of %d asked for; datagrams may be "
                  "lost while the machine is busy. Raise the limit with: sysctl -w net.core.rmem_max=%d",
                  granted, kRxBufferRequest, kRxBufferRequest);
    Sys::Notice(text);
}

void CLumaroNetwork::NoteOpenFailure(CUdpSocket& s, uint16_t port)
{
    const int err = errno;
    s.Close();
    m_startFailure = port ? "UDP port " + std::to_string(port) + ": " + std::strerror(err)
                          : std::string("a UDP socket: ") + std::strerror(err);
}

bool CLumaroNetwork::OpenRx(CUdpSocket& s, uint16_t port)
{
    if (!s.Open() || !s.Bind(0, port)) {
        NoteOpenFailure(s, port);
        return false;
    }
    ReportBufferGrant(s.SetReceiveBuffer(kRxBufferRequest));
    // Stamped datagrams tell how far the receive thread falls behind when a ping is lost.
    s.EnableArrivalStamps();
    return true;
}

bool CLumaroNetwork::OpenTx(CUdpSocket& s, uint16_t port, uint32_t match)
{
    if (!s.Open()) {
        NoteOpenFailure(s, port);
        return false;
    }
    if (port && !s.Bind(ChooseLocalAddress(Sys::OwnIPv4Addresses(), match), port)) {
        NoteOpenFailure(s, port);
        return false;
    }
    ReportBufferGrant(s.SetReceiveBuffer(kRxBufferRequest));
    s.EnableBroadcast();
    return true;
}

bool CLumaroNetwork::OpenSockets()
{
    const uint32_t net192 = Sys::MakeIPv4(192, 168, 2, 0);
    m_startFailure.clear();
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
    // A stop asked for from a handler and not yet carried out: from a client thread it is
    // finished first; from inside a dispatch, asking to start again withdraws it.
    if (m_stopAsked.exchange(false) && !InDispatch())
        StopNow();
    if (m_started) {
        // Started already: only sockets that could not be opened before are tried again.
        if (!m_allOpen && OpenSockets()) {
            m_allOpen = true;
            StartReceivers();
        }
        return m_allOpen;
    }
    // A stop carried out on one of these threads could not join that one; it has ended since.
    for (auto& t : m_threads)
        t.Join();
    m_stopEvent.Reset();
    const bool ok = OpenSockets();
    for (auto& r : m_run)
        r = true;
    if (ok)
        StartReceivers();
    static const char* const names[kThreads] = {"", "", "LumSvc1", "LumSvc5", "LumSvc10", "LumSvc25", "LumSvc50"};
    // The tail wait must ask for a late tail before the head's next ping closes the one it ends; on
    // a busy machine a normal thread is held off longer than that, so it runs beside the receive
    // thread. Its pass is a few counters a sonar.
    for (int i = kService1ms; i <= kService50ms; ++i)
        m_threads[i].Start(names[i], i == kService5ms ? ThreadPriority::TimeCritical : ThreadPriority::Normal,
                           [this, i] { ServiceLoop(i); });
    m_watch.Start([this] { OnNetworkChanged(); });
    survey->OnNetworkStart();
    m_started = true;
    m_allOpen = ok;
    return ok;
}

std::string CLumaroNetwork::StartFailure()
{
    CMutexLock start(m_startLock);
    return m_startFailure;
}

void CLumaroNetwork::Stop()
{
    if (InDispatch()) {
        // The calling thread is inside a device and inside the lists: the stop waits until its
        // dispatch has returned (AfterDispatch), or until the next service pass when a device's
        // own thread asked for it.
        m_stopAsked = true;
        return;
    }
    StopNow();
}

void CLumaroNetwork::StopNow()
{
    CMutexLock start(m_startLock);
    m_stopAsked = false;
    DeleteSonars(0);
    DeleteHubs(0);
    DeleteVANTs();
    for (auto& r : m_run)
        r = false;
    m_stopEvent.Set();
    for (auto& e : m_serviceWake)
        e.Set();
    // The receive threads wait in the kernel: shut for reading, their sockets end the wait.
    m_sonarRx.ShutdownRead();
    m_hubRx.ShutdownRead();
    m_watch.Stop();
    survey->OnNetworkStop();
    // Every loop wakes at once, or within its receive time-out or period, and sees its flag. A
    // client that stops the network from its handler is on one of these threads; that one ends
    // on its own.
    for (auto& t : m_threads)
        if (!t.IsCurrent())
            t.Join();
    ReportSuperseded();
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
    thirdCount = 0;
    rxWrongSender = 0;
    rxStrayStatus = 0;
    rxMalformed = 0;
    rxSuperseded = 0;
    rxSupersededHeadLag.Reset();
    rxSupersededAskLag.Reset();
    rxSupersededRoom.Reset();
    rxBurstLag.Reset();
    rxWakeLags.Reset();
    rxKernelHolds.Reset();
    CMutexLock l(m_supersededMutex);
    m_supersededCount = 0;
}

int64_t CLumaroNetwork::ReceiveLagUs() const
{
    return m_arrivalNs ? (CUdpSocket::ArrivalClockNs() - m_arrivalNs) / 1000 : -1;
}

void CLumaroNetwork::CountSuperseded(int64_t headArrivalNs, int64_t askArrivalNs, int64_t askLagUs,
                                     LUM_SupersededPing ping)
{
    ping.number = ++rxSuperseded;
    const int64_t headLagUs = ReceiveLagUs();
    rxSupersededHeadLag.Add(headLagUs);
    rxSupersededAskLag.Add(askLagUs);
    if (askArrivalNs && m_arrivalNs)
        rxSupersededRoom.Add((m_arrivalNs - askArrivalNs) / 1000);
    const auto lag = [](int64_t us) { return int32_t(std::clamp<int64_t>(us, -1, INT32_MAX)); };
    ping.headLagUs = lag(headLagUs);
    ping.askLagUs = lag(askLagUs);
    ping.wakeLagUs = lag(rxWakeLags.WorstSinceUs(headArrivalNs));
    ping.kernelHeldUs = lag(rxKernelHolds.WorstSinceUs(headArrivalNs));
    CMutexLock l(m_supersededMutex);
    m_supersededPings[m_supersededCount++ % kSupersededKept] = ping;
}

std::vector<LUM_SupersededPing> CLumaroNetwork::SupersededPings(size_t max) const
{
    CMutexLock l(m_supersededMutex);
    const size_t n = std::min({max, m_supersededCount, kSupersededKept});
    std::vector<LUM_SupersededPing> out;
    out.reserve(n);
    for (size_t k = m_supersededCount - n; k < m_supersededCount; ++k)
        out.push_back(m_supersededPings[k % kSupersededKept]);
    return out;
}

void CLumaroNetwork::ReportSuperseded()
{
    const uint32_t pings = rxSuperseded.load();
    if (pings == 0)
        return;
    // Lags near nothing say the resends came late from the head (or the request did); lags near
    // the time between a tail and the next head say this side's receive thread was too slow.
    const std::string atHead = rxSupersededHeadLag.Describe(), atAsk = rxSupersededAskLag.Describe(),
                      room = rxSupersededRoom.Describe(), atBurst = rxBurstLag.Describe(),
                      woken = rxWakeLags.Describe(), held = rxKernelHolds.Describe();
    char text[2048];
    std::snprintf(text, sizeof text,
                  "LumaroComms: %u pings were closed by their next head while they waited for resends. The receive "
                  "thread was behind the kernel at those heads by: %s; when their tails asked for the resends: %s; "
                  "the resends had from that tail to the head: %s; at the first datagram of each burst: %s; the "
                  "host woke it for a datagram that came while it waited, or from its pause, after: %s; the kernel "
                  "held datagrams it had stamped, before their socket had them, for at least: %s",
                  pings, atHead.c_str(), atAsk.c_str(), room.c_str(), atBurst.c_str(), woken.c_str(), held.c_str());
    Sys::Notice(text);
}

void CLumaroNetwork::CallHandler(int code, int length, void* packet)
{
    if (LUM_HandlerFn fn = handler.load()) {
        CDispatchScope client;
        fn(code, length, packet);
    }
}

void CLumaroNetwork::CallHubHandler(int code, int length, void* packet)
{
    if (LUM_HandlerFn fn = hubHandler.load()) {
        CDispatchScope client;
        fn(code, length, packet);
    }
}

void CLumaroNetwork::CallProgress(int code, int a, int b, int c, int d, int e)
{
    if (LUM_ProgressFn fn = progress.load()) {
        CDispatchScope client;
        fn(code, a, b, c, d, e);
    }
}

bool CLumaroNetwork::RollAt(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg)
{
    LUM_RollSyncFn rollFn = rollSync.load();
    LUM_SectorAngleSyncFn sectorFn = sectorAngleSync.load();
    if (!activeRollCorrection || !rollFn || !sectorFn)
        return false;
    rollFn(double(timeUs) / 1000000.0, sonarId, &rollDeg);
    sectorFn(sonarId, &start, &end);
    return true;
}

void CLumaroNetwork::SurveyPing(uint8_t* dmg, CLumSonar& sonar, int beams)
{
    if (survey)
        survey->OnPing(dmg, sonar, beams);
}

void CLumaroNetwork::AfterDispatch()
{
    if (InDispatch())
        return;
    if (m_reapDue.exchange(false))
        Reap();
    // A stop asked for from a handler is carried out here, under the start lock, unless a client's
    // start or stop takes it first: they hold that lock, take the request and join this thread, so
    // this thread only tries the lock while the request is still there.
    while (m_stopAsked.load()) {
        if (m_startLock.Lock(1)) {
            if (m_stopAsked.exchange(false))
                StopNow();
            m_startLock.Unlock();
            return;
        }
    }
}

void CLumaroNetwork::Reap()
{
    std::vector<std::unique_ptr<CLumSonar>> sonars;
    std::vector<std::shared_ptr<CLumHub>> hubs;
    {
        // Once the lists are had, no dispatch is inside a marked device any more.
        CMutexLock l(sonarListMutex, 1000);
        if (!l.IsLocked()) {
            m_reapDue = true;
            return;
        }
        TakeDeleted(m_sonars, sonars);
    }
    {
        CMutexLock l(hubListMutex, 1000);
        if (!l.IsLocked())
            m_reapDue = true;
        else
            TakeDeleted(m_hubs, hubs);
    }
    // Outside the list locks: a sonar's worker that is calling the client may look a device up.
    sonars.clear();
}

// ---- devices ----

CLumSonar* CLumaroNetwork::GetCurrentSonar()
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    for (const auto& s : m_sonars)
        if (!s->deleted)
            return s.get();
    m_sonars.push_back(std::make_unique<CLumSonar>(this, 0));
    // A device is the 50 ms service's work: its silence is counted.
    WakeServices();
    return m_sonars.back().get();
}

CLumSonar* CLumaroNetwork::FindSonar(uint16_t id)
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked() || id == 0)
        return nullptr;
    for (const auto& s : m_sonars)
        if (s->id == id && !s->deleted)
            return s.get();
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
    m_sonars.push_back(std::make_unique<CLumSonar>(this, id));
    WakeServices();
    return m_sonars.back().get();
}

int CLumaroNetwork::DeleteSonars(uint16_t id)
{
    std::vector<std::unique_ptr<CLumSonar>> gone;
    int n = 0;
    {
        CMutexLock l(sonarListMutex, 1000);
        if (!l.IsLocked())
            return 0;
        for (const auto& s : m_sonars)
            if (!s->deleted && (id == 0 || s->id == id)) {
                s->deleted = true;
                ++n;
            }
        if (InDispatch())
            m_reapDue = n > 0 || m_reapDue;
        else
            TakeDeleted(m_sonars, gone);
    }
    // Each joins its worker, outside the list lock: the worker may be calling the client.
    gone.clear();
    return n;
}

std::vector<uint16_t> CLumaroNetwork::SonarIds()
{
    std::vector<uint16_t> ids;
    CMutexLock l(sonarListMutex, 1000);
    if (l.IsLocked())
        for (const auto& s : m_sonars)
            if (!s->deleted)
                ids.push_back(s->id);
    return ids;
}

CLumHub* CLumaroNetwork::GetFirstHub()
{
    return FirstHubRef().get();
}

std::shared_ptr<CLumHub> CLumaroNetwork::FirstHubRef()
{
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    for (const auto& h : m_hubs)
        if (!h->deleted)
            return h;
    m_hubs.push_back(std::make_shared<CLumHub>(this, 0));
    WakeServices();
    return m_hubs.back();
}

CLumHub* CLumaroNetwork::FindHub(uint16_t id)
{
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked() || id == 0)
        return nullptr;
    for (const auto& h : m_hubs)
        if (h->id == id && !h->deleted)
            return h.get();
    return nullptr;
}

CLumHub* CLumaroNetwork::FindOrCreateHub(uint16_t id)
{
    return HubRef(id).get();
}

std::shared_ptr<CLumHub> CLumaroNetwork::HubRef(uint16_t id)
{
    if (id == 0)
        return nullptr;
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return nullptr;
    for (const auto& h : m_hubs)
        if (h->id == id && !h->deleted)
            return h;
    auto h = std::make_shared<CLumHub>(this, id);
    h->surveyPacket = [this](CLumHub* hub, const uint8_t* p, int len) { survey->OnHubSerialPacket(*hub, p, len); };
    h->surveyLine = [this](CLumHub* hub, int port, const uint8_t* line, int len, uint64_t t) {
        survey->OnHubSerialLine(*hub, port, line, len, t);
    };
    m_hubs.push_back(h);
    WakeServices();
    return h;
}

int CLumaroNetwork::DeleteHubs(uint16_t id)
{
    std::vector<std::shared_ptr<CLumHub>> gone;
    int n = 0;
    {
        CMutexLock l(hubListMutex, 1000);
        if (!l.IsLocked())
            return 0;
        for (const auto& h : m_hubs)
            if (!h->deleted && (id == 0 || h->id == id)) {
                // A serial send waiting for this hub's acknowledgement gives up at once.
                h->Abandon();
                ++n;
            }
        if (InDispatch())
            m_reapDue = n > 0 || m_reapDue;
        else
            TakeDeleted(m_hubs, gone);
    }
    // A hub still held by a send or a resend request goes when that lets it go.
    gone.clear();
    return n;
}

std::vector<uint16_t> CLumaroNetwork::HubIds()
{
    std::vector<uint16_t> ids;
    CMutexLock l(hubListMutex, 1000);
    if (l.IsLocked())
        for (const auto& h : m_hubs)
            if (!h->deleted)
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
    for (const auto& v : m_vants)
        if (v->id == id)
            return v.get();
    m_vants.push_back(std::make_unique<CVANT>(this, id));
    return m_vants.back().get();
}

int CLumaroNetwork::DeleteVANTs()
{
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return 0;
    int n = int(m_vants.size());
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
    std::shared_ptr<CLumHub> hub = FirstHubRef();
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

template <class List>
bool CLumaroNetwork::SenderOk(SenderTable& table, List& devices, bool isStatus, uint16_t id, uint32_t from)
{
    if (isStatus)
        return StatusSenderOk(table, devices, id, from);
    // Data: the device of the id holds its sender, unless it has none for this id yet.
    CLumDevice* owner = nullptr;
    for (const auto& d : devices)
        if (d->id.load(std::memory_order_relaxed) == id && !d->deleted.load(std::memory_order_relaxed)) {
            owner = d.get();
            break;
        }
    const CLumRxSender kept =
        owner && owner->rxSender.kept && owner->rxSender.id == id ? owner->rxSender : LookUpSender(table, owner, id);
    if (kept.heard && kept.address == from)
        return true;
    ++rxWrongSender;
    return false;
}

template <class List> bool CLumaroNetwork::StatusSenderOk(SenderTable& table, List& devices, uint16_t id, uint32_t from)
{
    const double silence = kSilenceTicks * kSilenceTickMs / 1000.0;
    CLumSender& sender = table[id];
    if (!sender.TakeStatus(from, Sys::MonotonicSeconds(), silence)) {
        ++rxStrayStatus;
        return false;
    }
    for (const auto& d : devices)
        if (d->id == id)
            d->rxSender = {id, true, true, sender.address};
    return true;
}

// The first datagram of the id since its device came or was renumbered, or one of an id no device
// has (a device with id 1 takes every id's): the table says, and the device keeps the answer.
CLumRxSender CLumaroNetwork::LookUpSender(const SenderTable& table, CLumDevice* owner, uint16_t id)
{
    const auto it = table.find(id);
    const CLumRxSender kept{id, true, it != table.end(), it != table.end() ? it->second.address : 0};
    if (owner)
        owner->rxSender = kept;
    return kept;
}

namespace {

// VANT records: every one is longer than its 16-byte header. Each kind says which handler code
// (if any) raises the client, whether it is a reply that tells where the device is, and whether
// it belongs to a transfer. Kinds not listed only count as from the wrong sender when they do not
// come from where the device is.
struct VantKind {
    LumVantKind kind;
    int code; // -1: the client is not called
    bool announces;
    bool transfer;
};
constexpr int kVantMinLength = CLumVantRecord::kHeaderSize + 1;
constexpr VantKind kVantKinds[] = {
    // .. 11 00 07 00 ..: device 7 answers an interrogation
    {LumVantKind::InterrogateReply, VANT_TYPE17, true, false},
    // .. 12 00 07 00 ..: device 7 answers a status request
    {LumVantKind::StatusReply, VANT_TYPE18, true, false},
    // .. 15 00 07 00 ..: device 7 starts a transfer, its item count at 33
    {LumVantKind::TransferStart, -1, false, true},
    // .. 16 00 07 00 ..: one item of it, numbered big-endian at 16
    {LumVantKind::TransferItem, -1, false, true},
};

const VantKind* FindVantKind(uint8_t kind)
{
    for (const VantKind& k : kVantKinds)
        if (uint8_t(k.kind) == kind)
            return &k;
    return nullptr;
}

} // namespace

void CLumaroNetwork::HandleSonarDatagram(const uint8_t* buf, int len, uint32_t from)
{
    const CDatagram one{buf, len, from};
    HandleSonarDatagrams(&one, 1);
}

void CLumaroNetwork::HandleSonarDatagrams(const CDatagram* datagrams, int count)
{
    if (count <= 0)
        return;
    CMutexLock l(sonarListMutex, 1000);
    if (!l.IsLocked())
        return;
    CDispatchScope dispatch;
    // The client and the modes as the burst found them: read once, not once a line.
    const CLumClient client{handler.load(std::memory_order_acquire), mode.load(std::memory_order_relaxed)};
    const bool vant = vantMode.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && m_stopAsked.load(std::memory_order_relaxed))
            break;
        m_arrivalNs = datagrams[i].arrivalNs;
        DispatchSonarLocked(datagrams[i].bytes, datagrams[i].length, datagrams[i].from, client, vant);
    }
    m_arrivalNs = 0;
}

void CLumaroNetwork::DispatchVantLocked(const uint8_t* buf, int len, uint32_t from)
{
    if (len < kVantMinLength) {
        ++rxMalformed;
        return;
    }
    const VantKind* kind = FindVantKind(buf[CLumVantRecord::kKind]);
    if (kind && kind->code >= 0)
        CallHandler(kind->code, len, const_cast<uint8_t*>(buf));
    const uint16_t vid = U16(buf, CLumVantRecord::kDevice);
    // A device's replies to the interrogation and status requests are its status packets: they
    // are taken from anywhere and move the device; its transfers only from where it last replied.
    const bool announce = kind && kind->announces;
    for (size_t i = 0; i < m_vants.size(); ++i) {
        CVANT* v = m_vants[i].get();
        if (v->id != vid)
            continue;
        if (announce) {
            v->address = from;
        } else if (v->address != from) {
            ++rxWrongSender;
            continue;
        }
        if (kind && kind->transfer)
            v->TakeTransfer(buf, len);
    }
}

void CLumaroNetwork::DispatchSonarLocked(const uint8_t* buf, int len, uint32_t from, const CLumClient& client,
                                         bool vant)
{
    if (!buf || len <= 0 || len > LumRec::kMaxDatagram) {
        ++rxMalformed;
        return;
    }
    if (vant) {
        DispatchVantLocked(buf, len, from);
        return;
    }
    if (len < LumRec::kHeaderSize) {
        ++rxMalformed;
        return;
    }
    const bool status = buf[LumRec::kType] == uint8_t(LumRecordType::Status);
    const uint16_t rid = U16(buf, LumRec::kId);
    // Clients read the whole status record; a short one must not reach them.
    if (status && len < CLumStatusPacket::kSize) {
        ++rxMalformed;
        return;
    }
    if (!SenderOk(m_sonarFrom, m_sonars, status, rid, from))
        return;
    if (status)
        RaiseStatus(m_statusMutex, m_statusBusy, false, buf);
    // A handler may delete sonars: they stay in the list, marked, until this dispatch is over.
    for (size_t i = 0; i < m_sonars.size(); ++i) {
        CLumSonar* s = m_sonars[i].get();
        const uint16_t sid = s->id.load(std::memory_order_relaxed);
        if ((sid == rid || sid == 1) && !s->deleted.load(std::memory_order_relaxed))
            s->Dispatch(buf, len, client);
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
    CDispatchScope dispatch;
    const bool status = buf[LumRec::kType] == uint8_t(LumRecordType::HubStatus);
    const uint16_t rid = U16(buf, LumRec::kId);
    // The client reads the hub status through its link words.
    if (status && len < CLumHubStatusPacket::kHandedSize) {
        ++rxMalformed;
        return;
    }
    if (!SenderOk(m_hubFrom, m_hubs, status, rid, from))
        return;
    if (status) {
        // The client reads the whole record. Hubs with older firmware stop short of its end (the
        // MAC address): what they did not send reaches the client as zeros, not as the bytes an
        // earlier, longer datagram left in the receive slot.
        uint8_t whole[CLumHubStatusPacket::kSize];
        const uint8_t* handed = buf;
        if (len < CLumHubStatusPacket::kSize) {
            std::memcpy(whole, buf, size_t(len));
            std::memset(whole + len, 0, size_t(CLumHubStatusPacket::kSize - len));
            handed = whole;
        }
        RaiseStatus(m_hubStatusMutex, m_hubStatusBusy, true, handed);
    }
    for (size_t i = 0; i < m_hubs.size(); ++i) {
        CLumHub* h = m_hubs[i].get();
        if ((h->id == rid || h->id == 1) && !h->deleted)
            h->Dispatch(buf, len);
    }
}

void CLumaroNetwork::ReceiveLoop(int index, CUdpSocket& s, bool hub)
{
    // One byte more than is handled in each slot, so that an over-long datagram shows as such.
    // A burst is read with one call and, on the sonar port, dispatched under one hold of the list
    // lock: at full rate the receive path costs a fraction of a wait, a read and a lock per datagram.
    constexpr int kSlot = LumRec::kMaxDatagram + 1;
    std::vector<uint8_t> buf(size_t(kSlot) * kReceiveBurst);
    int lengths[kReceiveBurst];
    uint32_t from[kReceiveBurst];
    int64_t arrivals[kReceiveBurst];
    CDatagram burst[kReceiveBurst];
    CLumEmptiedSocket emptied;
    while (m_run[index]) {
        // One system call per burst: it waits in the kernel for the first datagram and takes
        // every one queued behind it.
        const int64_t waitFromNs = CUdpSocket::ArrivalClockNs();
        const int n = s.ReceiveMany(buf.data(), kSlot, kReceiveBurst, lengths, from, kReceivePollMs, arrivals);
        if (n == CUdpSocket::kTimeout || n == 0) {
            if (!hub && n == CUdpSocket::kTimeout)
                emptied.Read(waitFromNs, arrivals, 0, true, rxKernelHolds);
            continue;
        }
        if (n < 0) {
            s.ClearError();
            ++rxErrors;
            continue;
        }
        rxCount.fetch_add(uint32_t(n), std::memory_order_relaxed);
        if (hub) {
            for (int i = 0; i < n && !m_stopAsked; ++i)
                HandleHubDatagram(buf.data() + size_t(i) * kSlot, lengths[i], from[i]);
        } else {
            for (int i = 0; i < n; ++i)
                burst[i] = {buf.data() + size_t(i) * kSlot, lengths[i], from[i], arrivals[i]};
            // The first of a burst waited longest; if it came while the thread waited, the time it
            // then took to reach the thread was the host's.
            if (arrivals[0]) {
                const int64_t nowNs = CUdpSocket::ArrivalClockNs();
                rxBurstLag.Add((nowNs - arrivals[0]) / 1000);
                rxWakeLags.Note(waitFromNs, arrivals[0], nowNs);
            }
            emptied.Read(waitFromNs, arrivals, n, n < kReceiveBurst, rxKernelHolds);
            HandleSonarDatagrams(burst, n);
        }
        AfterDispatch();
        if (!hub && n < kReceiveBurst && m_run[index]) {
            const int64_t dueNs = CUdpSocket::ArrivalClockNs() + int64_t(kGatherUs) * 1000;
            std::this_thread::sleep_for(std::chrono::microseconds(kGatherUs));
            // Datagrams queue meanwhile: a pause that ends late leaves the thread behind them, the
            // host's doing as much as a late wake for a datagram is.
            rxWakeLags.Note(dueNs, dueNs, CUdpSocket::ArrivalClockNs());
        }
    }
}

void CLumaroNetwork::WakeServices()
{
    for (int i = kService1ms; i <= kService50ms; ++i)
        m_serviceWake[i].Set();
}

// A service thread keeps its period while any device has work for it, and otherwise waits for a
// wake: a wake that comes while it serves stays set, so none is lost between its last look and
// its wait. The wait is bounded all the same, as a second line of defence.
void CLumaroNetwork::ServiceLoop(int index)
{
    bool work = true;
    while (m_run[index]) {
        if (work)
            m_stopEvent.Wait(kServicePeriodMs[index]);
        else
            m_serviceWake[index].Wait(kServiceIdleMs);
        if (m_run[index])
            work = ServicePass(index);
        AfterDispatch();
    }
}

void CLumaroNetwork::CountSilence(CLumDevice& d)
{
    if (d.linkMutex.TryLock()) {
        d.linkSilence = std::min<uint32_t>(d.linkSilence + 1, kSilenceTicks);
        d.linkMutex.Unlock();
    }
}

bool CLumaroNetwork::ServicePass(int index)
{
    bool work = false;
    {
        CMutexLock l(sonarListMutex, 1000);
        // A pass skipped for a busy list comes again after the period.
        if (!l.IsLocked())
            return true;
        CDispatchScope dispatch;
        if (index == kService5ms)
            for (size_t i = 0; i < m_vants.size(); ++i) {
                m_vants[i]->Tick5ms();
                work = m_vants[i]->Needs5ms() || work;
            }
        // By index: a device's service may call the client, which may add sonars to the list.
        for (size_t i = 0; i < m_sonars.size(); ++i) {
            CLumSonar& s = *m_sonars[i];
            if (s.deleted)
                continue;
            switch (index) {
            case kService1ms:
                s.Service1ms();
                work = s.Needs1ms() || work;
                break;
            case kService5ms:
                s.Service5ms();
                work = s.Needs5ms() || work;
                break;
            case kService10ms:
                s.Service10ms();
                work = s.Needs10ms() || work;
                break;
            case kService25ms: s.Service25ms(); break;
            default:
                // A silent head is found by counting: every device keeps the 50 ms tick going.
                CountSilence(s);
                work = true;
                break;
            }
        }
    }
    if (index != kService50ms)
        return work;
    CMutexLock l(hubListMutex, 1000);
    if (!l.IsLocked())
        return true;
    for (size_t i = 0; i < m_hubs.size(); ++i)
        if (!m_hubs[i]->deleted) {
            CountSilence(*m_hubs[i]);
            work = true;
        }
    return work;
}

void CLumaroNetwork::OnNetworkChanged()
{
    CMutexLock l(sonarListMutex, 1000);
    if (l.IsLocked()) {
        CDispatchScope dispatch;
        CallHandler(NETWORK_CHANGED, 0, nullptr);
    }
}
