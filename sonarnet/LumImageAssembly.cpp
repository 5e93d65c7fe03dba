// CLumImageAssembly: line pings with resend requests and the tail wait, digitised pings in order, link adaption, ping timer.
#include "sonarnet/LumImageAssembly.h"

#include "sonarnet/LumAcoustics.h"
#include "sonarnet/LumAngles.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace LumBytes;

namespace {
constexpr int kPHeader = CLumImageRecord::kPHeader;
constexpr int kRHeader = CLumImageRecord::kRHeader;

// FNV-1a of a whole record: equal for a copy, different for a restarted head's record of the
// same ping number (its time stamp and samples differ).
uint64_t RecordTag(const uint8_t* buf, int len)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < len; ++i)
        h = (h ^ buf[i]) * 0x100000001b3ull;
    return h | 1; // never 0, which marks a half not taken
}
} // namespace

CLumImageAssembly::CLumImageAssembly(ILumImageHost& host)
    : m_host(host), m_map(LumRollBeamAngles(), 256), m_roll(&m_map), m_dmgRoll(&m_roll)
{
    std::memset(m_lineOut, 0, sizeof m_lineOut);
    // Holding a record for the restart check must not allocate on the receive path.
    m_restartRecord.reserve(LumRec::kMaxDatagram);
    m_restartReplay.reserve(LumRec::kMaxDatagram);
}

void CLumImageAssembly::SendRetry(uint16_t kind, uint16_t first, uint16_t count)
{
    m_host.RequestResend(kind, first, count);
}

LUM_SupersededPing CLumImageAssembly::Counts(const CTgtImgMutex& b)
{
    LUM_SupersededPing c{};
    c.pingId = b.pingId;
    c.lines = uint16_t(b.lines.load(std::memory_order_relaxed));
    for (int16_t s : b.states) {
        c.received += s == kLineReceived;
        c.givenUp += s == kLineGivenUp;
    }
    c.gapRequests = b.gapResends;
    c.tailLineResends = b.tailLineResends;
    c.tailResends = b.tailResends.load(std::memory_order_relaxed);
    return c;
}

void CLumImageAssembly::Close(CTgtImgMutex& b)
{
    b.open = false;
    b.waiting = false;
}

// ---- line pings ----
//
// Every record of a line ping reaches these parsers from the receive dispatch, which holds the
// sonar list lock: they never run at once, so the line buffers need no lock of their own (the
// tail wait and the send path read only their atomics).

namespace {

// The line buffers' atomics are written by the receive dispatch alone and read by the tail wait
// and the send path, which need no order with anything else: plain stores and single-writer
// counts keep the bus locks off a path that runs once per datagram.
template <class T> void Store(std::atomic<T>& a, T v)
{
    a.store(v, std::memory_order_relaxed);
}
void Count(std::atomic<uint32_t>& c, uint32_t by = 1)
{
    c.store(c.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

} // namespace

// 'A' (48 bytes) or 0xD5 (56 bytes, the window's beams inserted at 24): the zoom head is read
// through its own record, and one shorter than that is refused before any of it is read.
void CLumImageAssembly::OnHead(const uint8_t* buf, int len, bool zoom, const CLumClient& client)
{
    m_client = client;
    if (zoom && len < CLumZoomPingHead::kSize) {
        m_host.CountShortZoomHead();
        return;
    }
    if (len < CLumPingHead::kSize) {
        m_host.CountMalformed();
        return;
    }
    const CLumZoomPingHead zoomHead = zoom ? CLumZoomPingHead::Read(buf) : CLumZoomPingHead{};
    const CLumPingHead head = zoom ? zoomHead.ping : CLumPingHead::Read(buf);
    // The sizes decide what is kept per line; a head that claims more than a datagram, an end range
    // or a window of beams can hold opens no ping, and no part of it is taken.
    if (!(zoom ? zoomHead.Fits() : head.Fits())) {
        m_host.CountMalformed();
        return;
    }
    m_host.OnToggles(head.toggleA, head.toggleB);

    CTgtImgMutex& b = Line(zoom);
    // A ping still waiting for resends when its next head comes is lost whole to the client.
    if (b.open.load(std::memory_order_relaxed) && b.waiting.load(std::memory_order_relaxed))
        m_host.CountSuperseded(b.headArrivalNs, b.ask, Counts(b));
    Close(b);
    const uint16_t beams = head.beams;
    const int first = head.firstLine, end = head.endLine;
    const uint16_t mode = client.mode;
    const uint8_t code = head.compression;
    int lines = end - first;
    uint8_t factor = 1;
    if (code >= 1 && code <= 4) {
        lines >>= code;
        if (!LumRec::Shortens(mode))
            factor = uint8_t(1u << code);
    }
    const bool gather = LumRec::Gathers(mode);
    const size_t samples = gather ? size_t(lines) * beams * factor : 0;
    if (samples > kMaxSamples) {
        m_host.CountMalformed();
        return;
    }
    try {
        b.states.assign(size_t(lines), kLineResends);
        b.samples.assign(samples, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    b.pingId = head.pingId;
    b.rle = head.rle;
    b.code = code;
    b.factor = factor;
    b.gather = gather;
    b.dataFlags = head.dataFlags;
    b.eight = head.EightBit();
    b.decode = b.rle && b.eight;
    b.lineLength = CLumPingLine::kHeaderSize + beams * (b.eight ? 1 : 2);
    b.handOver = !b.decode && !gather && factor == 1;
    b.beams = beams;
    b.lines = lines;
    b.lastLine = -1;
    b.waitTicks = 0;
    b.waitArmed = false;
    b.gapResends = 0;
    b.tailLineResends = 0;
    b.tailResends = 0;
    b.finalTails = 0;
    b.heardAsks = 0;
    b.askMark = 0;
    b.headArrivalNs = m_host.ArrivalNs();
    b.ask = {};
    b.waiting = true;
    b.open = true;
    // A ping being assembled is the tail wait's work.
    if (!zoom && tailWait)
        m_host.WakeServices();
    m_client.Deliver(zoom ? AZ_PING_HEAD : PING_HEAD, -1, const_cast<uint8_t*>(buf), true);
}

// The path of every line: what it reads of the ping was settled by the head (OnHead), so a line
// in order costs its checks, its state and its hand-over.
void CLumImageAssembly::OnLine(const uint8_t* buf, int len, bool zoom, const CLumClient& client)
{
    m_client = client;
    CTgtImgMutex& b = Line(zoom);
    Store(b.waitTicks, 0);
    if (len < CLumPingLine::kHeaderSize) {
        m_host.CountMalformed();
        return;
    }
    const CLumPingLine line = CLumPingLine::Read(buf);
    const int n = line.line;
    if (!b.open.load(std::memory_order_relaxed) || line.pingId != b.pingId ||
        n >= b.lines.load(std::memory_order_relaxed)) {
        Count(dropped);
        return;
    }
    if (!b.decode && len < b.lineLength) {
        // A line shorter than its beams would be read past its end.
        m_host.CountMalformed();
        return;
    }
    if (!line.resend) {
        const int next = b.lastLine.load(std::memory_order_relaxed) + 1;
        if (n > next)
            AskForGap(b, next, n, zoom);
        Store(b.lastLine, n);
        // The head is still at its lines: the tail requests it has read it answers with the tail
        // that ends them. Looked at only when requests were made since it last was, which near the
        // end of a ping alone they are.
        const uint16_t asks = b.tailResends.load(std::memory_order_relaxed);
        if (asks != b.heardAsks)
            b.heardAsks = AsksBeforeArrival(b, asks);
    }
    b.states[size_t(n)] = kLineReceived;
    if (b.handOver && !line.resend) {
        // The line as it came is the record the client gets: its number is already its own.
        client.Deliver(zoom ? AZ_PING_LINE : PING_LINE, b.beams, const_cast<uint8_t*>(buf), false);
        Count(linesDelivered);
        return;
    }
    DeliverLine(b, buf, len, n, zoom);
}

// Lines from to before n were passed over: each that may still be asked for is, in one request.
void CLumImageAssembly::AskForGap(CTgtImgMutex& b, int from, int n, bool zoom)
{
    int firstGap = -1;
    for (int i = from; i < n; ++i) {
        int16_t& s = b.states[size_t(i)];
        if (s > 0) {
            --s;
            ++b.gapResends;
            if (firstGap < 0)
                firstGap = i;
        }
    }
    if (firstGap >= 0)
        SendRetry(zoom ? kRetryZoomLines : kRetryLines, uint16_t(firstGap), uint16_t(n - firstGap));
}

// A line not handed over as it came: decoded, kept for the gathering modes, or handed over once
// per merged range line (or as a resent one) under the numbers the client counts.
void CLumImageAssembly::DeliverLine(CTgtImgMutex& b, const uint8_t* buf, int len, int n, bool zoom)
{
    const bool gather = b.gather;
    if (!gather && !m_client.handler)
        return;
    const bool eight = b.eight;
    const int beams = b.beams;
    const int f = b.factor;
    const int code = zoom ? AZ_PING_LINE : PING_LINE;
    const uint8_t* samples = CLumPingLine::Samples(buf);
    int count = beams;
    if (b.decode) {
        std::memcpy(m_lineOut, buf, CLumPingLine::kHeaderSize);
        count = ExpandRunLength(samples, len - CLumPingLine::kHeaderSize, CLumPingLine::Samples(m_lineOut), beams);
        CLumPingLineInt::WriteBeams(m_lineOut, buf, beams);
        samples = CLumPingLine::Samples(m_lineOut);
    }
    if (gather) {
        for (int k = 0; k < f; ++k) {
            uint16_t* row = b.samples.data() + (size_t(n) * f + k) * beams;
            if (eight)
                for (int i = 0; i < count; ++i)
                    row[i] = samples[i];
            else
                for (int i = 0; i < count; ++i)
                    row[i] = U16BE(samples, 2 * i);
        }
        return;
    }
    if (!b.decode) {
        std::memcpy(m_lineOut, buf, CLumPingLine::kHeaderSize);
        std::memcpy(CLumPingLine::Samples(m_lineOut), samples, size_t(beams) * (eight ? 1 : 2));
    }
    for (int k = 0; k < f; ++k) {
        CLumPingLine::WriteLine(m_lineOut, uint16_t(n * f + k));
        m_client.Deliver(code, count, m_lineOut, false);
    }
    Count(linesDelivered, uint32_t(f));
}

void CLumImageAssembly::OnTail(const uint8_t* buf, int len, bool zoom, const CLumClient& client)
{
    m_client = client;
    CTgtImgMutex& b = Line(zoom);
    b.waitTicks = 0;
    if (len < CLumPingTail::kSize) {
        m_host.CountMalformed();
        return;
    }
    const CLumPingTail tail = CLumPingTail::Read(buf);
    if (!b.open || tail.pingId != b.pingId) {
        ++dropped;
        return;
    }
    if (tail.last)
        ++b.finalTails;
    const bool hasStates = b.lines > 0;
    if (hasStates && tail.last && AheadOfAskedLines(b)) {
        // It answers a request older than the latest one for lines, which the head answers after
        // it: those lines are still on their way, so it neither asks for them again nor ends the
        // ping without them.
        WaitAgain(b);
    } else if (hasStates && (tail.last ? AskForMissing(b, zoom) : AnyLeftToAsk(b))) {
        AskForTail(b, zoom);
        WaitAgain(b);
    } else {
        Complete(b, buf, tail, zoom);
    }
    if (!zoom)
        Adapt(b);
}

bool CLumImageAssembly::AnyLeftToAsk(const CTgtImgMutex& b)
{
    return std::any_of(b.states.begin(), b.states.end(), [](int16_t s) { return s > 0; });
}

// A final tail: every run of lines that may still be asked for is, in one request a run, each line
// losing one of its tries. Answers whether any was.
bool CLumImageAssembly::AskForMissing(CTgtImgMutex& b, bool zoom)
{
    const uint16_t kind = zoom ? kRetryZoomLines : kRetryLines;
    const int lines = b.lines;
    bool asked = false;
    for (int i = 0; i < lines;) {
        if (b.states[size_t(i)] <= 0) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < lines && b.states[size_t(i)] > 0) {
            --b.states[size_t(i)];
            ++b.tailLineResends;
            ++i;
        }
        SendRetry(kind, uint16_t(first), uint16_t(i - first));
        asked = true;
    }
    if (asked)
        b.askMark = b.tailResends;
    return asked;
}

// Asked for at a tail, with when that tail came and how far behind the receive thread then was.
void CLumImageAssembly::AskForTail(CTgtImgMutex& b, bool zoom)
{
    SendTailRetry(b, zoom ? kRetryZoomTail : kRetryTail);
    b.ask = {m_host.ArrivalNs(), m_host.ReceiveLagUs()};
}

void CLumImageAssembly::SendTailRetry(CTgtImgMutex& b, uint16_t kind)
{
    const uint16_t k = b.tailResends.load(std::memory_order_relaxed);
    b.askedAt[k % CTgtImgMutex::kAskTimes] = Sys::Counter();
    SendRetry(kind, 0, 1);
    Store(b.tailResends, uint16_t(k + 1));
}

// A receive thread held off its CPU handles a line long after it came, while the tail wait goes on
// asking: the head, held up as soon as that line left, read none of those requests with its lines
// and answers each with a final tail of its own. Counted as heard, they would each take a try from
// the lines the head's own tail asks for. The requests are looked at from the latest back.
uint16_t CLumImageAssembly::AsksBeforeArrival(const CTgtImgMutex& b, uint16_t asks) const
{
    const int64_t lagUs = m_host.ReceiveLagUs();
    if (lagUs <= 0)
        return asks;
    const int64_t arrivedAt = Sys::Counter() - lagUs * (Sys::CounterFrequency() / 1000000);
    uint16_t heard = asks;
    while (heard > b.heardAsks && asks - heard < CTgtImgMutex::kAskTimes &&
           b.askedAt[(heard - 1) % CTgtImgMutex::kAskTimes] >= arrivedAt)
        --heard;
    return heard;
}

// Whether the final tail in hand answers a tail request made before the latest request for lines.
bool CLumImageAssembly::AheadOfAskedLines(const CTgtImgMutex& b)
{
    return b.finalTails > 1 && b.heardAsks + (b.finalTails - 1) <= b.askMark;
}

// A tail for a ping the tail wait gave up on: the head answers again, so the wait asks on.
void CLumImageAssembly::WaitAgain(CTgtImgMutex& b)
{
    if (b.waiting)
        return;
    b.waiting = true;
    if (tailWait)
        m_host.WakeServices();
}

void CLumImageAssembly::Complete(CTgtImgMutex& b, const uint8_t* buf, const CLumPingTail& tail, bool zoom)
{
    b.waiting = false;
    uint32_t lost = 0;
    for (int16_t s : b.states)
        lost += s == kLineGivenUp;
    const bool gather = b.gather;
    uint8_t ext[CLumPingTailEx::kSize];
    const bool hasStates = b.lines > 0;
    if (hasStates) {
        CLumPingTailEx e;
        e.tail = tail;
        e.gapResends = b.gapResends;
        e.tailLineResends = b.tailLineResends;
        e.tailResends = b.tailResends;
        const CLumLinkCounts counts = m_host.LinkCounts();
        e.interPacketGap = uint16_t(interPacketGap.load());
        e.rxCount = counts.received;
        e.rxErrors = counts.errors;
        e.lost = lost;
        e.thirdCount = counts.third;
        e.Write(ext);
    }
    if (gather) {
        const int beams = b.beams;
        const int rows = b.lines * b.factor;
        int first = 0, last = 0;
        m_host.BeamWindow(first, last);
        last = std::min(last, beams - 1);
        if (m_beamBytes.size() < size_t(rows))
            m_beamBytes.resize(size_t(rows));
        for (int beam = first; beam <= last; ++beam) {
            for (int r = 0; r < rows; ++r)
                m_beamBytes[size_t(r)] = uint8_t(b.samples[size_t(r) * beams + beam]);
            uint8_t rec[CLumBeamRecord::kSize];
            CLumBeamRecord{uint16_t(beam), uint16_t(rows), m_beamBytes.data()}.Write(rec);
            m_client.Deliver(zoom ? AZ_BEAM_DATA : BEAM_DATA, rows, rec, true);
        }
        if (hasStates)
            m_client.Deliver(zoom ? AZ_PING_TAIL_EX : PING_TAIL_EX, -1, ext, true);
    } else if (hasStates) {
        m_client.Deliver(zoom ? AZ_PING_TAIL_EX : PING_TAIL_EX, -1, ext, false);
    } else {
        m_client.Deliver(zoom ? AZ_PING_TAIL : PING_TAIL, -1, const_cast<uint8_t*>(buf), false);
    }
    Close(b);
}

void CLumImageAssembly::Adapt(CTgtImgMutex& b)
{
    const int t = b.tailResends;
    int gap = interPacketGap;
    const int oldGap = gap;
    if (t < 3 && gap > 15)
        --gap;
    else if (t > 6 && gap < 255)
        ++gap;
    interPacketGap = gap;

    const int lines = b.lines;
    const double resends = double(b.gapResends) + double(b.tailLineResends);
    m_stats[m_statIndex] = {resends, lines > 0 ? resends * 100.0 / lines : 0.0};
    m_statIndex = (m_statIndex + 1) % 64;
    m_statFill = std::min(m_statFill + 1, 64);
    if (m_statFill == 64) {
        double sumPct = 0.0, sumRes = 0.0;
        for (const Stat& s : m_stats) {
            sumPct += s.percent;
            sumRes += s.resends;
        }
        const double meanPct = sumPct / 64.0, meanRes = sumRes / 64.0;
        int delay = packetDelay;
        if (meanPct < 0.5 && sumPct < 0.01 && delay > 0) {
            delay = std::max(delay - 125, 0);
            packetDelay = delay;
            m_statFill = 0;
            m_host.SetPacing(uint8_t(gap), delay, true);
            return;
        }
        if (meanPct >= 0.5 && delay < 0xFFFF && lines > 0) {
            delay += int(std::ceil(double(int(meanRes * 50.0)) / lines * 125.0));
            delay = std::min(delay, 0xFFFF);
            packetDelay = delay;
            m_statFill = 0;
            m_host.SetPacing(uint8_t(gap), uint16_t(int(delay * 1.25)), true);
            return;
        }
    }
    m_host.SetPacing(uint8_t(gap), -1, gap != oldGap);
}

bool CLumImageAssembly::TailWaitAsks(const CTgtImgMutex& b)
{
    return b.lines - (b.lastLine + 1) < kTailWaitLines;
}

// Near the end of a ping whose traffic has stopped: the first quiet tick arms the wait, each
// after it asks for the tail, until the wait gives up.
void CLumImageAssembly::TailWaitTick()
{
    CTgtImgMutex& b = m_line;
    if (!b.waiting || !tailWait)
        return;
    if (++b.waitTicks >= kTailWaitTicks) {
        b.waiting = false;
        return;
    }
    if (!TailWaitAsks(b) || !b.waitArmed.exchange(true))
        return;
    SendTailRetry(b, kRetryTail);
}

// ---- digitised pings ----

void CLumImageAssembly::SetPingTimer(uint16_t ms)
{
    CMutexLock l(m_timerMutex, 10);
    if (!l.IsLocked())
        return;
    m_pingTimer = ms;
    m_pingTimerRunning = ms != 0;
    l.Unlock();
    if (ms)
        m_host.WakeServices();
}

uint16_t CLumImageAssembly::PingTimer()
{
    CMutexLock l(m_timerMutex, 10);
    return l.IsLocked() ? m_pingTimer : 0;
}

void CLumImageAssembly::SendPingResend(uint32_t ping)
{
    m_host.RequestPingResend(ping);
}

void CLumImageAssembly::PingTimerTick()
{
    {
        CMutexLock l(m_timerMutex, 10);
        if (!l.IsLocked() || m_pingTimer == 0)
            return;
        if (m_pingTimer > 10) {
            m_pingTimer = uint16_t(m_pingTimer - 10);
            return;
        }
        m_pingTimer = 0;
        m_pingTimerRunning = false;
    }
    CMutexLock l(m_imageMutex, 5);
    if (!l.IsLocked())
        return;
    const CDMGBuf& s = m_single;
    SendPingResend((s.haveP || s.haveR) && !s.delivered ? s.ping : s.ping + 1);
}

void CLumImageAssembly::ResetSlot(CDMGBuf& s, uint32_t ping)
{
    s.ping = ping;
    s.resendCount = CDMGBuf::kMaxResends;
    s.beams = 0;
    s.haveP = s.haveR = false;
    s.delivered = false;
    s.hasData = false;
    s.tagP = s.tagR = 0;
}

void CLumImageAssembly::StoreHalf(CDMGBuf& s, const uint8_t* buf, int len, int beams, uint32_t ping, bool isP)
{
    if (s.ping == ping && s.delivered) {
        ++dropped;
        return;
    }
    if (s.ping != ping || (s.hasData && s.beams != beams))
        ResetSlot(s, ping);
    if (!s.hasData) {
        try {
            s.data.resize(CLumDMGData::Size(beams));
        } catch (const std::bad_alloc&) {
            return;
        }
        std::memset(s.data.data(), 0, s.data.size());
        s.hasData = true;
        s.beams = beams;
    }
    uint8_t* d = s.data.data();
    // 'P' gives each beam its 24-bit range and quality byte, 'R' its intensity.
    constexpr int kPRange = 0, kPQuality = 3, kRangeBytes = 3;
    if (isP) {
        std::memcpy(d, buf, kPHeader);
        for (int i = 0; i < beams; ++i) {
            const uint8_t* e = buf + kPHeader + CLumImageRecord::kPEntry * i;
            uint8_t* o = CLumDMGData::Entry(d, i);
            std::memcpy(o + CLumDMGData::kRange, e + kPRange, kRangeBytes);
            o[CLumDMGData::kRange + kRangeBytes] = 0;
            o[CLumDMGData::kQuality] = e[kPQuality];
        }
        s.haveP = true;
        s.tagP = RecordTag(buf, len);
    } else {
        for (int i = 0; i < beams; ++i)
            std::memcpy(CLumDMGData::Entry(d, i) + CLumDMGData::kIntensity,
                        buf + kRHeader + CLumImageRecord::kREntry * i, CLumImageRecord::kREntry);
        s.haveR = true;
        s.tagR = RecordTag(buf, len);
    }
    s.ping = ping;
    s.resendCount = (s.haveP && s.haveR) ? CDMGBuf::kMaxResends : 0;
}

void CLumImageAssembly::CompleteSlot(CDMGBuf& s)
{
    uint8_t* d = s.data.data();
    const int beams = s.beams;
    uint32_t flags = CLumDMGData::Flags(d) & ~CLumDMGData::kFlagRolled;
    float start = 0.0f, end = 0.0f, rollDeg = 0.0f;
    // The fixed angle table describes 256 beams; other fans get no marks.
    const bool roll = beams == 256 && m_host.Roll(CLumDMGData::Time(d), CLumNetMsg::Id(d), start, end, rollDeg);
    const float rollRad = rollDeg * float(LumAngles::kRadPerDeg);
    if (roll) {
        flags |= CLumDMGData::kFlagRolled;
        Put32(d, CLumDMGData::kFlags, flags);
        if (m_dmgRoll.MarkIndexesInDmgithRollCompensation(start, end, rollRad, d, beams) == 1)
            flags &= ~CLumDMGData::kFlagNotMarked;
        else
            flags |= CLumDMGData::kFlagNotMarked;
    }
    Put32(d, CLumDMGData::kFlags, flags);
    m_client.Deliver(LUM_DMG_DATA, beams, d, false);
    if (roll)
        m_dmgRoll.ModifyDmgDataWithRollCompensation(start, end, rollRad, d, beams);
    m_host.Survey(d, beams);
    ++imagesDelivered;
    s.delivered = true;
    s.hasData = false;
    s.haveP = s.haveR = false;
    s.resendCount = CDMGBuf::kMaxResends;
}

// Gives up or delivers every ping before newExpected, in order.
void CLumImageAssembly::FlushWindowTo(uint32_t newExpected)
{
    for (int i = 0; i < kSlots && int32_t(newExpected - m_expected) > 0; ++i, ++m_expected) {
        CDMGBuf& s = m_slots[m_expected % kSlots];
        if (s.ping == m_expected && Completable(s))
            CompleteSlot(s);
    }
    m_expected = newExpected;
}

void CLumImageAssembly::StepDeliveries()
{
    for (int i = 0; i < kSlots; ++i) {
        CDMGBuf& s = m_slots[m_expected % kSlots];
        if (s.ping != m_expected)
            return;
        if (Completable(s)) {
            CompleteSlot(s);
        } else if (!s.delivered) {
            if (s.resendCount < CDMGBuf::kMaxResends)
                return;
            // Asked for as often as it may be: given up, so the pings after it are not held back.
            s.hasData = false;
            s.haveP = s.haveR = false;
            s.delivered = true;
        }
        ++m_expected;
    }
}

void CLumImageAssembly::OnImage(const uint8_t* buf, int len, const CLumClient& client)
{
    m_client = client;
    const CLumImageRecord rec = CLumImageRecord::Read(buf, len);
    const bool isP = rec.isP;
    const int beams = rec.beams;
    if (beams <= 0) {
        m_host.CountMalformed();
        return;
    }
    const uint32_t flags = rec.flags;
    m_host.OnToggles((flags & CLumImageRecord::kToggleA) != 0, (flags & CLumImageRecord::kToggleB) != 0);
    if (m_imageBusy.load() || !m_imageMutex.Lock(1000))
        return;
    m_imageBusy = 1;
    const uint32_t ping = rec.ping;
    const bool resend = (flags & CLumImageRecord::kResend) != 0;
    const bool buffered = rec.buffered;
    if (!resend) {
        // A single-buffer head that counts lower than before has restarted. Buffered pings tell
        // a restart from a reordered record through the ring (OnBuffered).
        if (!buffered && m_lastSeenSet && ping < m_lastSeen)
            m_host.Reconfigure();
        m_lastSeen = ping;
        m_lastSeenSet = true;
    }
    if (buffered) {
        OnBuffered(buf, len, beams, ping, isP, resend);
    } else {
        CDMGBuf& s = m_single;
        const bool otherHalf = s.ping == ping && !s.delivered && (isP ? s.haveR : s.haveP);
        if (otherHalf)
            SetPingTimer(0);
        StoreHalf(s, buf, len, beams, ping, isP);
        if (s.ping == ping && Completable(s))
            CompleteSlot(s);
    }
    m_imageMutex.Unlock();
    m_imageBusy = 0;
}

void CLumImageAssembly::StartWindow(uint32_t ping)
{
    m_windowSet = true;
    m_expected = ping;
    // Each slot holds a number that can never be its own, so none is taken for a real ping.
    for (int i = 0; i < kSlots; ++i)
        ResetSlot(m_slots[i], uint32_t(i + 1));
}

void CLumImageAssembly::OnBuffered(const uint8_t* buf, int len, int beams, uint32_t ping, bool isP, bool resend)
{
    if (!m_windowSet)
        StartWindow(ping);
    CDMGBuf& s = m_slots[ping % kSlots];
    const int32_t ahead = int32_t(ping - m_expected);
    if (ahead < 0) {
        // Behind the window: a copy or a late record of a ping delivered or given up, or the
        // first ping of a head that has started counting again.
        const bool copy = s.ping == ping && RecordTag(buf, len) == (isP ? s.tagP : s.tagR);
        if (resend || copy || !TakeRestartRecord(buf, len, ping))
            ++dropped;
        return;
    }
    if (m_restartHeld) {
        // The head pings on where the window stands: what was held was only a late record.
        m_restartHeld = false;
        ++dropped;
    }
    if (resend && s.ping != ping) {
        ++dropped;
    } else {
        // A ping a whole ring ahead: what came before is delivered if whole, else given up,
        // and nothing between is waited for.
        if (ahead >= kSlots)
            FlushWindowTo(ping);
        // Pings skipped on the way are reserved and asked for.
        for (uint32_t p = m_expected; p != ping; ++p) {
            CDMGBuf& r = m_slots[p % kSlots];
            if (r.ping != p) {
                ResetSlot(r, p);
                r.resendCount = 0;
            }
        }
        StoreHalf(s, buf, len, beams, ping, isP);
        if (!(s.haveP && s.haveR) && !resend) {
            for (uint32_t p = m_expected; p != m_expected + kSlots; ++p) {
                CDMGBuf& r = m_slots[p % kSlots];
                if (r.ping == p && p != ping && r.resendCount < CDMGBuf::kMaxResends && !r.delivered) {
                    ++r.resendCount;
                    SendPingResend(p);
                }
            }
        }
    }
    StepDeliveries();
}

void CLumImageAssembly::Replay(const uint8_t* buf, int len, uint32_t ping)
{
    const CLumImageRecord rec = CLumImageRecord::Read(buf, len);
    OnBuffered(buf, len, rec.beams, ping, rec.isP, false);
}

// A restart is told from a late or repeated record by what follows: one record behind the
// window is only held; the next new record, if it too lies behind the window, within a ring's
// length after the held one and is no copy of it, shows a head counting afresh. Then the head
// is configured again, the old window is closed (whole pings delivered, the rest given up, as
// a restarted head resends none of them) and the ring starts at the held ping, so the
// restarted head's first pings are delivered too. A copy or a lone late record costs nothing.
bool CLumImageAssembly::TakeRestartRecord(const uint8_t* buf, int len, uint32_t ping)
{
    if (m_restartHeld && size_t(len) == m_restartRecord.size() &&
        std::memcmp(buf, m_restartRecord.data(), size_t(len)) == 0)
        return false;
    if (m_restartHeld && ping - m_restartPing < uint32_t(kSlots)) {
        m_restartHeld = false;
        ++restarts;
        m_host.Reconfigure();
        FlushWindowTo(m_expected + kSlots);
        StartWindow(m_restartPing);
        // The held record is replayed from a buffer of its own, which keeps its capacity.
        m_restartReplay.swap(m_restartRecord);
        Replay(m_restartReplay.data(), int(m_restartReplay.size()), m_restartPing);
        Replay(buf, len, ping);
        return true;
    }
    m_restartRecord.assign(buf, buf + len);
    m_restartPing = ping;
    m_restartHeld = true;
    return true;
}
