// CLiveFeed: the sonar network library driven through its C interface, its records read into per-head counts and pictures.
#include "tools/demo/LiveFeed.h"

#include "platform/sys/NetIf.h"
#include "platform/sys/UdpSocket.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include <algorithm>

std::atomic<CLiveFeed*> CLiveFeed::s_running{nullptr};

namespace {

// Seconds without a new ping after which a head that sends status is asked again to ping: it may
// have missed the configuration or restarted.
constexpr double kQuietPingSeconds = 2.0;
// The library brings a head's link up on its second status packet; configurations go out only then.
constexpr int kStatusesBeforeConfig = 2;

} // namespace

CLiveFeed::CLiveFeed(std::vector<CLiveHead> heads)
    : m_heads(std::move(heads)), m_work(m_heads.size()), m_pictures(m_heads.size())
{}

CLiveFeed::~CLiveFeed()
{
    Stop();
}

bool CLiveFeed::ParseAddress(const std::string& text, uint32_t& out)
{
    // The system layer gives the address in the form Sys::MakeIPv4 makes, which the head list keeps.
    return Sys::ParseIPv4(text.c_str(), out);
}

bool CLiveFeed::Start()
{
    CLiveFeed* none = nullptr;
    if (m_heads.empty() || !s_running.compare_exchange_strong(none, this))
        return false;
    LUM_SetHandlerFunction(&CLiveFeed::OnPacket);
    // Every head exists, with its address, before the network starts, so nothing is ever sent to
    // the default head address.
    for (const CLiveHead& h : m_heads) {
        using Sys::IPv4Octet;
        LUMX_UseAltSonarIPAddress(h.id, IPv4Octet(h.address, 0), IPv4Octet(h.address, 1), IPv4Octet(h.address, 2),
                                  IPv4Octet(h.address, 3), 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(h.id, 1);
        LUMX_SetHeadType(h.id, 0);
    }
    if (!LUM_StartLumaroNetworkWithResult(m_heads.front().id)) {
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
        s_running = nullptr;
        return false;
    }
    m_started = true;
    return true;
}

void CLiveFeed::Stop()
{
    if (!m_started)
        return;
    for (const CLiveHead& h : m_heads)
        SendRun(h.id, false);
    LUM_SetHandlerFunction(nullptr);
    LUM_StopLumaroNetwork();
    m_started = false;
    s_running = nullptr;
}

void CLiveFeed::SendRun(uint16_t id, bool run)
{
    if (run) {
        LUMX_SetExtModeDataSize(id, 1); // 8-bit samples
        LUMX_SetEndRange(id, uint16_t(kPingLines));
    }
    LUMX_SetRunMode(id, run ? 1 : 0, 0);
    LUMX_SendLumaroPingConfig(id);
}

void CLiveFeed::Tend(double now)
{
    if (!m_started)
        return;
    std::vector<uint16_t> ask;
    {
        std::lock_guard<std::mutex> l(m_mx);
        for (size_t i = 0; i < m_heads.size(); ++i) {
            Work& w = m_work[i];
            const CLiveHead& h = m_heads[i];
            if (h.begun != w.seenBegun) {
                w.seenBegun = h.begun;
                w.begunChanged = now;
            }
            if (h.statuses >= kStatusesBeforeConfig && now - w.begunChanged >= kQuietPingSeconds &&
                now - w.lastConfig >= kQuietPingSeconds) {
                w.lastConfig = now;
                ask.push_back(h.id);
            }
        }
    }
    // The library's calls are made outside our lock: its threads take that lock in the handler.
    for (uint16_t id : ask)
        SendRun(id, true);
}

std::vector<CLiveHead> CLiveFeed::Snapshot() const
{
    std::lock_guard<std::mutex> l(m_mx);
    return m_heads;
}

bool CLiveFeed::TakePicture(size_t n, CLivePicture& out) const
{
    std::lock_guard<std::mutex> l(m_mx);
    if (n >= m_pictures.size() || m_pictures[n].serial == out.serial)
        return false;
    out = m_pictures[n];
    return true;
}

int CLiveFeed::Index(uint16_t id) const
{
    for (size_t i = 0; i < m_heads.size(); ++i)
        if (m_heads[i].id == id)
            return int(i);
    return -1;
}

void CLiveFeed::OnPacket(int code, int length, void* packet)
{
    if (CLiveFeed* f = s_running.load(); f && packet)
        f->Handle(code, length, static_cast<const uint8_t*>(packet));
}

void CLiveFeed::Handle(int code, int length, const uint8_t* p)
{
    std::lock_guard<std::mutex> l(m_mx);
    const int i = Index(CLumNetMsg::Id(p));
    if (i < 0)
        return;
    CLiveHead& h = m_heads[size_t(i)];
    Work& w = m_work[size_t(i)];
    switch (code) {
    case LUM_STATUS: {
        const CLumStatusPacket s = CLumStatusPacket::Read(p);
        ++h.statuses;
        h.headType = s.headType;
        // Heads write their address first octet in the top byte; the address field wants it lowest.
        h.statusAddress = Sys::MakeIPv4(uint8_t(s.ipAddress >> 24), uint8_t(s.ipAddress >> 16),
                                        uint8_t(s.ipAddress >> 8), uint8_t(s.ipAddress));
        break;
    }
    case PING_HEAD: {
        const CLumPingHead head = CLumPingHead::Read(p);
        ++h.begun;
        w.pingBeams = std::min<int>(head.beams, kMaxBeams);
        w.eight = head.EightBit();
        w.rows = 0;
        w.open = w.pingBeams > 0;
        w.samples.clear();
        break;
    }
    case PING_LINE: {
        ++h.lines;
        const CLumPingLine line = CLumPingLine::Read(p);
        if (!w.open || line.line >= kMaxLines)
            break;
        // length is the count of samples the record holds (fewer than the beams for a short
        // run-length coded line).
        const int count = std::clamp(length, 0, w.pingBeams);
        const size_t row = size_t(line.line) * size_t(w.pingBeams);
        if (w.samples.size() < row + size_t(w.pingBeams))
            w.samples.resize(row + size_t(w.pingBeams), 0);
        const uint8_t* s = CLumPingLine::Samples(p);
        for (int b = 0; b < count; ++b)
            w.samples[row + size_t(b)] = w.eight ? s[b] : LumBytes::U16BE(s, 2 * b);
        w.rows = std::max(w.rows, int(line.line) + 1);
        break;
    }
    case PING_TAIL_EX: {
        const CLumPingTailEx t = CLumPingTailEx::Read(p);
        ++h.ended;
        h.lost += int(t.lost);
        h.resent += int(t.gapResends) + int(t.tailLineResends);
        if (w.open && w.rows > 0) {
            CLivePicture& pic = m_pictures[size_t(i)];
            w.samples.resize(size_t(w.rows) * size_t(w.pingBeams), 0);
            uint32_t peak = 255;
            if (!w.eight)
                for (uint16_t v : w.samples)
                    peak = std::max<uint32_t>(peak, v);
            pic.samples.resize(w.samples.size());
            for (size_t k = 0; k < w.samples.size(); ++k)
                pic.samples[k] = uint8_t(std::min<uint32_t>(255, w.samples[k] * 255u / peak));
            pic.beams = w.pingBeams;
            pic.lines = w.rows;
            pic.serial = ++h.pictureSerial;
        }
        w.open = false;
        w.samples.clear();
        break;
    }
    default: break;
    }
}
