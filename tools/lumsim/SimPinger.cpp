// SimPinger: the simulated head's pings and the resends asked of them.
#include "tools/lumsim/SimPinger.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumZoom.h"
#include "tools/lumsim/SimRoadObjects.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
using Bytes = std::vector<uint8_t>;
using Assembly = CLumImageAssembly;

// The simulated head's beam table: count beams over a 120 degree aperture, as the scene lays them out. Degrees.
double BearingDeg(int beam, int count)
{
    SceneFan fan;
    fan.beams = count;
    return fan.BearingDeg(beam);
}

int PingCode(const SimPingShape& sp)
{
    return sp.code >= 1 && sp.code <= 4 ? sp.code : 0;
}

// The sample of the simulated image at a range line and beam: a pattern with runs of zeros,
// so that run-length coding has something to do.
uint16_t Sample(int rangeLine, int beam)
{
    return uint16_t(((beam * 7 + rangeLine * 3) % 97 < 20) ? 0 : (beam + rangeLine) & 0xFF);
}

// What a resend request 0x30 asks for: lines or the tail, of a ping or of a zoom ping.
bool AsksForZoom(uint16_t kind)
{
    return kind == Assembly::kRetryZoomLines || kind == Assembly::kRetryZoomTail;
}
bool AsksForLines(uint16_t kind)
{
    return kind == Assembly::kRetryLines || kind == Assembly::kRetryZoomLines;
}
bool AsksForTail(uint16_t kind)
{
    return kind == Assembly::kRetryTail || kind == Assembly::kRetryZoomTail;
}

// The live scene is laid out at least this far, in metres, however short the range pinged.
constexpr double kMinExtentM = 2.0;

} // namespace

SimZoomWindow SimZoomWindow::Read(const uint8_t* b)
{
    using Z = CLumZoom;
    SimZoomWindow w;
    w.active = LumBytes::U16(b, Z::kActive) != 0;
    w.startRange = LumBytes::U16(b, Z::kStartRange);
    w.endRange = LumBytes::U16(b, Z::kEndRange);
    w.startBeam = LumBytes::U16(b, Z::kStartBeam);
    w.endBeam = LumBytes::U16(b, Z::kEndBeam);
    const uint16_t code = LumBytes::U16(b, Z::kCompression) & kCodeBits;
    w.code = uint8_t(code <= kMaxCode ? code : 0);
    w.magnification = LumBytes::U16(b, Z::kMagnification);
    return w;
}

SimPinger::SimPinger(uint16_t& id, std::function<void(const Bytes&)> send, SendMany sendMany)
    : m_id(id), m_send(std::move(send)), m_sendMany(std::move(sendMany))
{}

void SimPinger::Start(bool triggered)
{
    std::lock_guard<std::mutex> l(m_runMx);
    if (m_run)
        return;
    // A run that ended at its ping limit has left its thread to be joined.
    if (m_thread.joinable())
        m_thread.join();
    m_run = true;
    // A head that pings again after a stop is a restarted head: it can resend none of its
    // earlier pings (whose numbers it now uses again).
    {
        std::lock_guard<std::mutex> l(m_histMx);
        m_images.clear();
    }
    m_truth.Clear();
    {
        // A trigger left from before this run is not one of its own.
        std::lock_guard<std::mutex> t(m_triggerMx);
        m_triggerDue = false;
    }
    m_triggeredRun = triggered;
    m_thread = std::thread([this, triggered] { Loop(triggered); });
}

void SimPinger::Stop()
{
    std::lock_guard<std::mutex> l(m_runMx);
    {
        // Under the trigger lock, so a triggered run between its check and its wait still wakes.
        std::lock_guard<std::mutex> t(m_triggerMx);
        m_run = false;
    }
    m_triggerCv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SimPinger::Trigger()
{
    Start(true);
    {
        std::lock_guard<std::mutex> t(m_triggerMx);
        m_triggerDue = true;
    }
    m_triggerCv.notify_all();
}

void SimPinger::OnReceive(const uint8_t* b, int n, int64_t arrivedUs)
{
    if (n >= 68 && b[0] == 0x21) {
        bool bursts;
        {
            std::lock_guard<std::mutex> l(mx);
            bursts = shape.burst > 0;
            if (shape.live)
                TakeRange(b);
        }
        // A run that began triggered stays so until it stops, even if bursts were turned off.
        if (!(b[17] & 0x80))
            Stop();
        else if (bursts || (m_run && m_triggeredRun))
            Trigger();
        else
            Start();
    } else if (n >= CLumZoom::kSize && b[0] == LumRec::kZoomConfig) {
        std::lock_guard<std::mutex> l(mx);
        shape.zoom = SimZoomWindow::Read(b);
    } else if (n >= LumRec::Retry::kSize && b[0] == LumRec::kRetry) {
        OnRetry({LumBytes::U16(b, LumRec::Retry::kKind), LumBytes::U16(b, LumRec::Retry::kIndex),
                 LumBytes::U16(b, LumRec::Retry::kCount), arrivedUs ? arrivedUs : SimMonotonicUs()});
    } else if (n >= 12 && b[0] == 0x3B) {
        const uint32_t ping = uint32_t(b[8] | (b[9] << 8) | (b[10] << 16) | (uint32_t(b[11]) << 24));
        ++requests;
        std::vector<Bytes> out;
        {
            std::lock_guard<std::mutex> l(m_histMx);
            auto it = m_images.find(ping);
            if (it != m_images.end())
                out = it->second;
        }
        for (Bytes d : out) {
            // The resend flag: 'P' bit 0 of the word at 40, 'R' bit 0 of the word at 18.
            d[d[0] == 'P' ? 40 : 18] |= 1;
            Resend(d);
        }
    }
}

// A resend request 0x30 for the latest ping or zoom ping: counted as it comes, and answered at
// once unless the head is held up (then after its final tail, AnswerHeld).
void SimPinger::OnRetry(const Retry& r)
{
    ++requests;
    if (AsksForLines(r.kind))
        ++lineRequests;
    else if (AsksForTail(r.kind))
        ++tailRequests;
    if (!AsksForZoom(r.kind))
        rooms.Asked(r.arrivedUs);
    std::vector<Bytes> out;
    {
        std::lock_guard<std::mutex> l(m_histMx);
        // By when it came, not when this thread read it: one that came before the hold the head
        // read with its lines, however late the simulator's own thread got to it.
        const bool withLines = m_holding && r.arrivedUs < m_holdFromUs;
        if (m_holding && !withLines) {
            m_heldRequests.push_back(r);
            return;
        }
        out = AnswersTo(r, withLines);
    }
    for (const Bytes& d : out)
        m_send(d);
    Answered(r, out.size());
}

// The lines asked for, or the final tail. A tail asked for while that ping's lines are still going
// out (withLines: read with them) is not sent at once: the receiver asks for the tail as the end of
// the ping nears, and a tail ahead of the lines would make it ask for lines still on their way. The
// tail that follows the lines answers it.
std::vector<SimPinger::Bytes> SimPinger::AnswersTo(const Retry& r, bool withLines)
{
    const Sent& s = AsksForZoom(r.kind) ? m_zoom : m_ping;
    std::vector<Bytes> out;
    if (AsksForLines(r.kind)) {
        for (uint32_t i = r.first; i < uint32_t(r.first) + r.count && i < s.lines.size(); ++i)
            out.push_back(s.lines[i]);
    } else if (AsksForTail(r.kind) && s.tailOut && !withLines && !s.tail.empty()) {
        out.push_back(s.tail);
    }
    for (Bytes& d : out)
        MarkResent(d);
    return out;
}

void SimPinger::Answered(const Retry& r, size_t sent)
{
    if (!AsksForZoom(r.kind) && sent > 0)
        rooms.Answered(r.arrivedUs, AsksForLines(r.kind) ? uint32_t(sent) : 0);
}

// From now on requests wait until the final tail has gone (AnswerHeld).
void SimPinger::HoldRequests()
{
    std::lock_guard<std::mutex> l(m_histMx);
    if (m_holding)
        return;
    m_holding = true;
    m_holdFromUs = SimMonotonicUs();
}

// Held up after its lines: the head reads no request until its final tail has gone. A stop does
// not wait for the hold.
void SimPinger::HoldUp()
{
    HoldRequests();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldUpMs);
    while (m_run && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
}

// The requests read late, answered in the order they came: each tail asked for is the final tail,
// which has gone out by now. The answers go in one batch, as a head that catches up sends them
// back to back; requests that come meanwhile wait behind them, so the order holds.
void SimPinger::AnswerHeld()
{
    for (;;) {
        std::vector<Retry> held;
        std::vector<Bytes> out;
        std::vector<size_t> sent;
        {
            std::lock_guard<std::mutex> l(m_histMx);
            if (m_heldRequests.empty()) {
                m_holding = false;
                return;
            }
            held.swap(m_heldRequests);
            for (const Retry& r : held) {
                std::vector<Bytes> answers = AnswersTo(r);
                sent.push_back(answers.size());
                std::move(answers.begin(), answers.end(), std::back_inserter(out));
            }
        }
        std::vector<const Bytes*> batch;
        for (const Bytes& d : out)
            batch.push_back(&d);
        if (!batch.empty())
            m_sendMany(batch);
        for (size_t i = 0; i < held.size(); ++i)
            Answered(held[i], sent[i]);
    }
}

// A live head pings the range lines its configuration asks for (an end range of 0 leaves them),
// spaced by the speed of sound it gives (one out of any water's range leaves the spacing).
void SimPinger::TakeRange(const uint8_t* cfg)
{
    namespace PC = LumRec::PingCfg;
    const int lines = LumBytes::U16(cfg, PC::kEndRange) >> PingCode(shape);
    if (lines > 0)
        shape.lines = std::min(lines, SimPingShape::kMaxLines);
    const double sos = LumBytes::U16(cfg, PC::kSpeedOfSound) / 10.0;
    if (sos >= 1300.0 && sos <= 1700.0)
        shape.lineMetres = sos / 2.0 / SimPingShape::kLineRateHz;
}

void SimPinger::Resend(Bytes d)
{
    MarkResent(d);
    m_send(d);
}

// A line goes again with its resend bit; each datagram sent again is counted by its kind.
void SimPinger::MarkResent(Bytes& d)
{
    const uint8_t type = d[0];
    if (type == uint8_t(LumRecordType::PingLine) || type == uint8_t(LumRecordType::ZoomPingLine)) {
        LumBytes::Put16(d.data(), CLumPingLine::kLineWord,
                        uint16_t(LumBytes::U16(d.data(), CLumPingLine::kLineWord) | CLumPingLine::kResend));
        ++resentLines;
    } else if (type == uint8_t(LumRecordType::PingTail) || type == uint8_t(LumRecordType::ZoomPingTail)) {
        ++resentTails;
    }
    ++resent;
}

// A datagram of the ping under way: sent now, or with bursts queued for the next batch.
// Stable bytes (the cached lines) outlive the batch and are not copied; others are kept in
// m_owned until it has gone.
void SimPinger::Out(const Bytes& d, bool stable)
{
    if (m_burst <= 0) {
        m_send(d);
        return;
    }
    if (stable) {
        m_batch.push_back(&d);
    } else {
        m_owned.push_back(d);
        m_batch.push_back(&m_owned.back());
    }
    if (int(m_batch.size()) >= m_burst)
        Ship();
}

void SimPinger::Ship()
{
    if (!m_batch.empty())
        m_sendMany(m_batch);
    m_batch.clear();
    m_owned.clear();
}

// First transmissions go through loss, duplication and reordering. False when it was lost.
bool SimPinger::Emit(const Bytes& d, const SimPingShape& sp, bool stable)
{
    if (Chance(sp.loss))
        return false;
    if (!m_held.empty()) {
        Out(d, stable);
        Out(m_held, false);
        m_held.clear();
    } else if (Chance(sp.reorder)) {
        m_held = d;
        return true;
    } else {
        Out(d, stable);
    }
    if (Chance(sp.dup))
        Out(d, stable);
    return true;
}

void SimPinger::Flush()
{
    if (!m_held.empty())
        Out(m_held, false);
    m_held.clear();
}

void SimPinger::Loop(bool triggered)
{
    uint32_t ping;
    SimPingShape first;
    {
        std::lock_guard<std::mutex> l(mx);
        ping = shape.first;
        first = shape;
    }
    // A large shape's lines are built before the pace starts: built with the first ping, they
    // would make it late, and the pings after it would catch up on the pace back to back.
    if (!first.dmg && !first.live) {
        std::lock_guard<std::mutex> l(m_histMx);
        CacheLines(first);
    }
    auto next = std::chrono::steady_clock::now();
    while (m_run) {
        if (triggered) {
            std::unique_lock<std::mutex> t(m_triggerMx);
            m_triggerCv.wait(t, [this] { return m_triggerDue || !m_run; });
            if (!m_run)
                break;
            m_triggerDue = false;
        }
        SimPingShape sp;
        {
            std::lock_guard<std::mutex> l(mx);
            sp = shape;
        }
        if (sp.limit && pings >= sp.limit)
            break;
        m_burst = sp.burst;
        // A triggered ping goes out whole at once: the trigger is its pace.
        if (triggered)
            sp.rate = 0;
        const auto period =
            sp.rate > 0 ? std::chrono::nanoseconds(int64_t(1e9 / sp.rate)) : std::chrono::nanoseconds(0);
        if (sp.dmg)
            Digitised(sp, ping);
        else
            LinePing(sp, ping, next, period);
        Flush();
        Ship();
        ++ping;
        ++pings;
        next += period;
        if (sp.rate > 0) {
            if (next < std::chrono::steady_clock::now() - std::chrono::seconds(1))
                next = std::chrono::steady_clock::now();
            while (m_run && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(next - std::chrono::steady_clock::now(),
                                                                               std::chrono::milliseconds(20)));
        }
    }
    m_run = false;
}

void SimPinger::Digitised(const SimPingShape& sp, uint32_t ping)
{
    LumPingBuild::ImageShape is;
    is.id = m_id;
    is.ping = ping;
    is.buffered = sp.buffered;
    is.beams = sp.beams;
    is.timeUs = clockUs();
    if (transfers)
        is.toggles = transfers->ImageToggles();
    Bytes p = LumPingBuild::P(is), r = LumPingBuild::R(is);
    {
        std::lock_guard<std::mutex> l(m_histMx);
        m_images[ping] = {p, r};
        if (m_images.size() > 64)
            m_images.erase(m_images.begin());
    }
    if (int64_t(ping) == sp.skip)
        return;
    Emit(p, sp, false);
    Emit(r, sp, false);
}

// The sample of the ping's picture at a row and beam: the live scene's, or the pattern's. A
// 16-bit line carries the scene's 8-bit levels in its high byte, as loud as in an 8-bit one.
uint16_t SimPinger::PictureSample(const SimPingShape& sp, int row, int beam) const
{
    if (!sp.live)
        return Sample(row, beam);
    const uint8_t v = m_picture[size_t(row) * size_t(sp.beams) + size_t(beam)];
    return sp.eight ? v : uint16_t(v << 8 | v);
}

// The picture's samples into the plain lines built for this shape before, in place: a live
// ping would otherwise allocate every line anew.
void SimPinger::Repaint(std::vector<Bytes>& lines, const SimPingShape& sp) const
{
    const int width = sp.eight ? 1 : 2;
    for (size_t n = 0; n < lines.size(); ++n) {
        uint8_t* data = lines[n].data() + CLumPingLine::kHeaderSize;
        for (int b = 0; b < sp.beams; ++b) {
            const uint16_t v = PictureSample(sp, int(n), b);
            if (width == 1) {
                data[b] = uint8_t(v);
            } else {
                data[2 * b] = uint8_t(v >> 8);
                data[2 * b + 1] = uint8_t(v);
            }
        }
    }
}

// Line n of a ping or zoom ping (type), holding the picture's samples of row from firstBeam on.
Bytes SimPinger::BuildLine(LumRecordType type, int n, int row, int firstBeam, int beams, const SimPingShape& sp) const
{
    std::vector<uint16_t> samples(static_cast<size_t>(beams));
    for (int b = 0; b < beams; ++b)
        samples[size_t(b)] = PictureSample(sp, row, firstBeam + b);
    Bytes line = LumPingBuild::Line(m_id, 0, uint16_t(n), samples.data(), beams, sp.eight, sp.rle);
    line[CLumNetMsg::kType] = uint8_t(type);
    // A head's line header gives the data length in 4-byte units from bit 7 of word 14 (the
    // sample order below it stays plain); receivers keep only that much.
    const size_t units = std::min<size_t>((line.size() - CLumPingLine::kHeaderSize + 3) / 4, 0x1FF);
    LumBytes::Put16(line.data(), CLumPingLine::kWord14, uint16_t(units << CLumPingLine::kDataLengthShift));
    return line;
}

// A ping's lines, sent one by one (or in bursts) and spread over span from start in small
// batches; the ping's own lines also go through the shape's skip and intermediate tails. A
// ping once begun goes out whole: a stop only hurries its lines, so that its final tail never
// leaves ahead of lines the receiver would then ask for.
SimPinger::LinesOut SimPinger::SendLines(const std::vector<Bytes>& all, const SimPingShape& sp,
                                         std::chrono::steady_clock::time_point start, std::chrono::nanoseconds span,
                                         const Bytes* midTail)
{
    constexpr int kBatch = 16;
    const int count = int(all.size());
    LinesOut out;
    for (int n = 0; n < count; ++n) {
        // A head held up after its lines reads none of the requests its last line brings.
        if (midTail && sp.holdRequests && n == count - 1)
            HoldRequests();
        if ((midTail && n == sp.skip) || !Emit(all[size_t(n)], sp, true))
            ++out.dropped;
        if (midTail) {
            ++lines;
            if (sp.tails > 0 && n > 0 && n % std::max(1, count / (sp.tails + 1)) == 0)
                Out(*midTail, false);
        }
        if (span.count() > 0 && m_burst <= 0 && (n + 1) % kBatch == 0 && m_run) {
            const auto due = start + span * (n + 1) / count;
            const auto now = std::chrono::steady_clock::now();
            if (due > now)
                std::this_thread::sleep_until(due);
            else {
                const int64_t lateUs = std::chrono::duration_cast<std::chrono::microseconds>(now - due).count();
                heldUp.Note(lateUs);
                out.heldUpUs = std::max(out.heldUpUs, lateUs);
            }
        }
    }
    return out;
}

// The final tail ends the lines; once it has gone, a tail asked for is answered at once.
void SimPinger::EndLines(Sent& s)
{
    Flush();
    // Marked out before it goes: a receiver that lacks a line asks for the tail again the
    // moment this one arrives, and a request that found it not yet out would go unanswered
    // until the receiver's tail wait asked once more, too late on a busy machine.
    {
        std::lock_guard<std::mutex> l(m_histMx);
        s.tailOut = true;
    }
    Out(s.tail, false);
    Ship();
}

// The lines of a shape are built once. Run-length coded lines change their length with a live
// picture, so a live ping builds them anew. Whether they were built now; under m_histMx.
bool SimPinger::CacheLines(const SimPingShape& sp)
{
    if (m_cacheBeams == sp.beams && m_cacheLines == sp.lines && m_cacheEight == sp.eight && m_cacheRle == sp.rle &&
        m_cacheId == m_id && m_cacheLive == sp.live && !(sp.live && sp.rle))
        return false;
    m_ping.lines.clear();
    for (int n = 0; n < sp.lines; ++n)
        m_ping.lines.push_back(BuildLine(LumRecordType::PingLine, n, n, 0, sp.beams, sp));
    m_cacheBeams = sp.beams;
    m_cacheLines = sp.lines;
    m_cacheEight = sp.eight;
    m_cacheRle = sp.rle;
    m_cacheId = m_id;
    m_cacheLive = sp.live;
    return true;
}

void SimPinger::LinePing(const SimPingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                         std::chrono::nanoseconds period)
{
    LumPingBuild::HeadShape h;
    h.id = m_id;
    h.pingId = uint8_t(ping);
    h.beams = uint16_t(sp.beams);
    h.end = uint16_t(sp.lines << PingCode(sp));
    h.eight = sp.eight;
    h.rle = sp.rle;
    h.code = uint8_t(sp.code);
    h.timeUs = clockUs();
    if (transfers)
        h.toggles = transfers->HeadToggles();
    if (sp.live)
        Picture(sp, ping, h.pingId);
    // Its room opens before the head goes: a receiver may take the head before this thread runs on.
    rooms.Opened(ping, h.pingId);
    Out(LumPingBuild::Head(h), false); // the head opens the ping; it is never lost here
    {
        // Each ping only stamps its id into its shape's lines, and a live one its picture's
        // samples too.
        std::lock_guard<std::mutex> l(m_histMx);
        if (!CacheLines(sp) && sp.live)
            Repaint(m_ping.lines, sp);
        for (Bytes& line : m_ping.lines)
            line[CLumPingLine::kPingId] = h.pingId;
        m_ping.tail = LumPingBuild::Tail(m_id, h.pingId, true);
        m_ping.tailOut = false;
    }
    // Only this thread changes the lines, and only above, once the previous ping's batches
    // have gone; resends read them under the lock. They are spread over most of the period.
    const Bytes midTail = LumPingBuild::Tail(m_id, h.pingId, false);
    const auto span = period * sp.spread / 100;
    const LinesOut sent = SendLines(m_ping.lines, sp, start, span, &midTail);
    if (sp.holdRequests)
        HoldUp();
    EndLines(m_ping);
    AnswerHeld();
    rooms.Closed(uint32_t(m_ping.lines.size()), sent.dropped, sent.heldUpUs);
    if (sp.zoom.active && m_run)
        ZoomPing(sp, ping, start + span, (period - span) / 2);
}

// The acoustic-zoom ping that follows a ping while a zoom window is active: a zoom head 0xD5
// with the window's beams, the bearings of its first and last beam and, as its scale, the
// magnification the configuration asked for; then lines 0xD6 of the window's range lines
// (merged by its range compression), spread over span, and a final tail 0xD7. Zoom line k
// holds the image's samples of range line start + k x 2^code over the window's beams. The
// window is cut to the ping's range lines and beams; an empty one sends no zoom ping.
void SimPinger::ZoomPing(const SimPingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                         std::chrono::nanoseconds span)
{
    const SimZoomWindow& z = sp.zoom;
    const int endRange = std::min<int>(z.endRange, sp.lines << PingCode(sp));
    const int lastBeam = std::min<int>(z.endBeam, sp.beams - 1);
    const int count = endRange > z.startRange ? (endRange - z.startRange) >> z.code : 0;
    if (count == 0 || z.startBeam > lastBeam)
        return;
    const int beams = lastBeam - z.startBeam + 1;

    CLumZoomPingHead head;
    CLumPingHead& p = head.ping;
    p.header = CLumNetMsg{uint8_t(LumRecordType::ZoomPingHead), LumPingBuild::kLinkVersion, m_id};
    p.pingId = uint8_t(ping);
    const uint16_t toggles = transfers ? transfers->HeadToggles() : 0;
    p.toggleA = (toggles & CLumPingHead::kToggleA) != 0;
    p.toggleB = (toggles & CLumPingHead::kToggleB) != 0;
    p.dataFlags = sp.eight ? CLumPingHead::kEightBit : 0;
    p.time = clockUs();
    p.firstLine = z.startRange;
    p.endLine = uint16_t(endRange);
    p.beams = uint16_t(beams);
    p.rle = sp.rle ? 1 : 0;
    p.compressionExponent = z.code;
    head.firstBeam = z.startBeam;
    head.lastBeam = uint16_t(lastBeam);
    head.startAngle = int16_t(std::lround(BearingDeg(z.startBeam, sp.beams) * CLumZoomPingHead::kAngleUnit));
    head.endAngle = int16_t(std::lround(BearingDeg(lastBeam, sp.beams) * CLumZoomPingHead::kAngleUnit));
    head.scale = z.magnification;
    Bytes bytes(CLumZoomPingHead::kSize);
    head.Write(bytes.data());
    Out(bytes, false);
    {
        std::lock_guard<std::mutex> l(m_histMx);
        m_zoom.lines.clear();
        for (int k = 0; k < count; ++k) {
            // The pattern is drawn by range line; the scene's picture has a row per line of the ping.
            const int rangeLine = z.startRange + (k << z.code);
            const int row = sp.live ? rangeLine >> PingCode(sp) : rangeLine;
            m_zoom.lines.push_back(BuildLine(LumRecordType::ZoomPingLine, k, row, z.startBeam, beams, sp));
            m_zoom.lines.back()[CLumPingLine::kPingId] = p.pingId;
        }
        m_zoom.tail = LumPingBuild::Tail(m_id, p.pingId, true);
        m_zoom.tail[CLumNetMsg::kType] = uint8_t(LumRecordType::ZoomPingTail);
        m_zoom.tailOut = false;
    }
    SendLines(m_zoom.lines, sp, start, span, nullptr);
    EndLines(m_zoom);
    ++zooms;
}

// The live scene's picture of this ping into m_picture: the seed's objects and the road's two after
// them, as the scene stands since the head started. The scene is made again when the seed, the noise or the head's id change: each head
// has its own, laid out over the range it pinged at the time. What the picture was drawn from is
// kept before its head goes out, so a receiver may ask as soon as the ping arrives.
void SimPinger::Picture(const SimPingShape& sp, uint32_t ping, uint8_t wireId)
{
    SceneFan fan;
    fan.beams = sp.beams;
    fan.lines = sp.lines;
    fan.lineMetres = sp.lineMetres * (1 << PingCode(sp));
    if (!m_scene || m_sceneSeed != sp.seed || m_sceneNoise != sp.noise || m_sceneId != m_id) {
        CSimScene::Options o;
        o.noise = sp.noise;
        o.extentM = std::max(kMinExtentM, fan.lines * fan.lineMetres);
        m_scene.emplace(CSimScene::Live(sp.seed ^ (uint32_t(m_id) * 0x9E3779B9U), o));
        SimRoadObjects::AddTo(*m_scene, o.extentM);
        // Copied before it draws anything, it holds the objects without a seabed: cheap to
        // keep, and never touched by the drawing that the command loop would race.
        m_truthScene = std::make_shared<const CSimScene>(*m_scene);
        m_sceneSeed = sp.seed;
        m_sceneNoise = sp.noise;
        m_sceneId = m_id;
    }
    const double seconds = m_sceneClock.Seconds();
    m_scene->Render(fan, seconds, ping, m_picture);
    m_truth.Note({wireId, seconds, fan, m_truthScene});
}
