// lumsim: a simulated sonar head (or hub) speaking the head protocol on loopback, driven by line commands on stdin.
//
// It binds <addr>:52901, sends '@' status packets to <to>:52900 every <period> ms, answers a
// diagnostic request (0x36) with an 'M' record, acknowledges table blocks (0xCC with 0xDA, 0x3C
// with 'T'), gain tables and coefficient pieces (0xC0, 0xC1, 0xC4) per addressed sub-unit ('W',
// 'X', '['), rescale curves (0xCB) with 0xD9, and plays a flash (0x22 writes, 0x23 reads). A
// configuration asking for the switch flips toggle A when a table arrived since the last switch,
// the last beamformer block toggle B. Pinging starts when a ping configuration (0x21) with the run
// bit arrives and stops when one without it does (or after "pings N" pings); with --burst N each
// such configuration gets one ping instead, its datagrams handed to the kernel N at a time, so the
// head pings back to back at the pace of whoever triggers it. Resend requests are
// honoured: 0x30 kind 1 (lines of the last ping), kind 2 (its final tail, once the ping's lines
// have gone out), kinds 5 and 6 (the same of the last zoom ping), 0x3B (a digitised ping by
// number, from the last 64). While the last acoustic-zoom configuration (0xC9) says active, each
// line ping is followed by a zoom ping of its window. With --hub 1 it plays a hub instead: it
// binds <addr>:52903, sends hub status packets (0xA0, with its address and a running microsecond
// clock) to <to>:52902, acknowledges serial sends (0xB1) with 0xA2, and notes the port
// configurations, stay-alives and resend requests it receives.
//
// Its line pings show a fixed pattern, or with --scene live a seabed scene drawn anew each ping
// (tools/scene): speckle, range loss and objects moving at their own speeds, different for each
// head id and repeatable from --seed. A live head pings the range lines its ping configuration's
// end range asks for, at the spacing its speed of sound gives, so a range change shows. It keeps
// what its last 200 live pings were drawn from, and "truth N" tells where each object of the scene
// stood in the ping whose head carried number N (0-255), so that a test can hold what a receiver
// made of that ping against the scene; "hold 1" stops the scene's objects where they stand, so that
// a receiver's reports can be held against where they are while they stay there.
//
// Its status carries its address at 16 and its mask at 58 (first octet in the top byte), the
// firmware word at 8 and whatever temperature and limit words it was given ("temp 32=650"). Once
// given a second firmware word ("firmware2"), a head also sends the status of its acquisition
// board beside each beamformer status: format 4, that word at 8 and the board's ready word at 68.
// A reboot command (0x2B: restart, or restart into the boot loader) is counted and leaves the
// head (or hub) deaf and silent for "rebootms" ms, with its pinging stopped, as a restarting head is.
// An address command (the 0x24 configuration write of an address) is counted and its address, mask
// and flag word kept for "newaddr"; the simulator goes on answering where it listens.
//
// Every setting is both an option (--beams 64) and a command ("beams 64"); values out of range
// are refused, never clamped. "lumsim --help" lists them all. Received datagrams are kept for
// "dump" only when asked (--keep): a long ping run would otherwise fill memory. With its input
// closed the simulator runs on until it is told to quit (the "quit" command, SIGINT or SIGTERM),
// unless started with --eof quit, as programs that drive it through a pipe do.
#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumZoom.h"
#include "sonarnet/LumaroRecords.h"
#include "tools/lumsim/SimFlash.h"
#include "tools/lumsim/SimHeldUp.h"
#include "tools/lumsim/SimHub.h"
#include "tools/lumsim/SimTransfers.h"
#include "tools/lumsim/SimTruth.h"
#include "tools/scene/SimScene.h"

#include "platform/sys/NetIf.h"
#include "platform/sys/UdpSocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <sched.h>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Keep { None, Control, All };

struct State {
    std::mutex mx;
    uint16_t id = 5;
    uint16_t link = 0;
    uint32_t ready = 0x105;
    uint16_t cond = 0;
    uint8_t type = 0;
    uint8_t format = 0;
    uint8_t version = 2;
    // The head's own address and mask in its status (network byte order); an address of 0 stands
    // for the one the simulator listens on.
    uint32_t ip = 0;
    uint32_t netmask = Sys::MakeIPv4(255, 0, 0, 0);
    uint16_t firmware = 0;
    // The acquisition board's firmware word and ready word; its status goes out once the word was given.
    std::optional<uint16_t> firmware2;
    uint32_t ready2 = 0x105;
    // Reboots received, ordinary and into the boot loader, and how long each leaves the head silent.
    uint64_t reboots = 0, bootReboots = 0;
    int rebootMs = 2000;
    // Address commands received, and the last one's address and mask (first octet in the top byte)
    // and flag word.
    uint64_t addressWrites = 0;
    uint32_t newAddress = 0, newMask = 0, newFlags = 0;
    std::chrono::steady_clock::time_point silentUntil{};
    // Temperature readings and their limits by their word's offset in the status; 0 reads as absent.
    std::map<int, uint16_t> temps;
    int periodMs = 100;
    uint8_t rates[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t info[6] = {0, 0, 0, 0, 0, 0};
    bool answer = true;
    // The head's free-running microsecond clock starts here, a thousand seconds in, so no stamp is 0.
    std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
    uint8_t serialSequence = 0;
    std::vector<std::vector<uint8_t>> received;
    // Datagrams kept for "dump": none unless asked, since the pinging traffic of long runs would
    // fill memory.
    Keep keep = Keep::None;
};

using Bytes = std::vector<uint8_t>;

// The acoustic-zoom window the last zoom configuration (0xC9) asked for, in range lines and beams.
struct ZoomWindow {
    bool active = false;
    uint16_t startRange = 0, endRange = 0, startBeam = 0, endBeam = 0;
    uint8_t code = 0; // range compression code, 1 to 4 merging 2 to 16 range lines
    uint16_t magnification = 0; // as the configuration carries it, 1/1638

    static ZoomWindow Read(const uint8_t* b)
    {
        using Z = CLumZoom;
        ZoomWindow w;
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

    static constexpr uint16_t kCodeBits = 0xF;
    static constexpr uint16_t kMaxCode = 4;
};

// The simulated head's beam table: count beams over a 120 degree aperture, as the scene lays them out. Degrees.
double BearingDeg(int beam, int count)
{
    SceneFan fan;
    fan.beams = count;
    return fan.BearingDeg(beam);
}

// Range lines per second the simulated head samples, as the heads of the 120 degree family do
// (125 MHz / 2.4 / 72 / 8): a line spans half the way sound travels in that time.
constexpr double kLineRateHz = 125e6 / 2.4 / 72.0 / 8.0;
constexpr double kDefaultSoundSpeed = 1500.0;
constexpr int kMaxLines = 24000;

// What and how the simulated head pings; guarded by Pinger::mx.
struct PingShape {
    bool dmg = false;
    int beams = 256;
    int lines = 100;
    bool eight = true;
    bool rle = false;
    int code = 0;
    bool buffered = true;
    int tails = 0;
    double rate = 10.0;
    int spread = 80; // percent of the period the lines of a ping are spread over
    uint32_t loss = 0, reorder = 0, dup = 0;
    uint32_t limit = 0;
    int64_t skip = -1;
    uint32_t first = 1; // number of a run's first ping: a run can start just before the 8-bit ping id wraps
    // Datagrams handed to the kernel per call; 0 sends them one by one, paced over the period. A
    // head with bursts answers each ping configuration with the run bit by one ping at once.
    int burst = 0;
    ZoomWindow zoom;
    // What line pings show: the fixed pattern, or the live scene of the seed (with or without its
    // noise) at the spacing of range lines the last configuration's speed of sound gives.
    bool live = false;
    bool noise = true;
    uint32_t seed = 1;
    double lineMetres = kDefaultSoundSpeed / 2.0 / kLineRateHz;
};

// The pinger's way out for a batch of datagrams, all to the same peer.
using SendMany = std::function<void(const std::vector<const std::vector<uint8_t>*>&)>;

class Pinger {
public:
    Pinger(uint16_t& id, std::function<void(const Bytes&)> send, SendMany sendMany)
        : m_id(id), m_send(std::move(send)), m_sendMany(std::move(sendMany))
    {
    }
    ~Pinger() { Stop(); }

    std::mutex mx;
    PingShape shape;
    // The switch toggles the pings carry.
    const SimTransfers* transfers = nullptr;
    std::mt19937 rng{1};

    // A run of pings, at the shape's rate; triggered, one ping per Trigger instead.
    void Start(bool triggered = false)
    {
        std::lock_guard<std::mutex> l(m_runMx);
        if (m_run)
            return;
        // A run that ended at its ping limit has left its thread to be joined.
        if (m_thread.joinable())
            m_thread.join();
        m_run = true;
        // A head that pings again after a stop is a restarted head: its clock has moved on, and
        // it can resend none of its earlier pings (whose numbers it now uses again).
        m_clockUs = uint64_t(m_starts++) * 3600000000ull;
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
    void Stop()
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
    // One ping now (after the one under way). A trigger while another waits adds nothing: the
    // head pings as fast as it is asked, never ahead of the asking.
    void Trigger()
    {
        Start(true);
        {
            std::lock_guard<std::mutex> t(m_triggerMx);
            m_triggerDue = true;
        }
        m_triggerCv.notify_all();
    }
    bool Running() const { return m_run; }
    // What the kept live ping whose head carried this number was drawn from.
    std::optional<DrawnPing> Drawn(uint8_t wireId) const { return m_truth.Find(wireId); }
    std::optional<DrawnPing> NewestDrawn() const { return m_truth.Newest(); }
    void HoldScene(bool hold) { m_sceneClock.Hold(hold); }

    // A datagram from the library: ping configurations start and stop, requests are answered.
    void OnReceive(const uint8_t* b, int n)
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
            shape.zoom = ZoomWindow::Read(b);
        } else if (n >= LumRec::Retry::kSize && b[0] == LumRec::kRetry) {
            OnRetry(LumBytes::U16(b, LumRec::Retry::kKind), LumBytes::U16(b, LumRec::Retry::kIndex),
                    LumBytes::U16(b, LumRec::Retry::kCount));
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

    // What went out and what was asked for. resent and requests hold every kind; the others split
    // them: lines and tails (of pings and zoom pings) sent again, and the requests for each.
    std::atomic<uint64_t> pings{0}, lines{0}, resent{0}, requests{0};
    std::atomic<uint64_t> zooms{0}, resentLines{0}, resentTails{0}, lineRequests{0}, tailRequests{0};
    // Batches of lines sent late, and (from the reading thread) requests read late.
    SimHeldUp heldUp;

private:
    using Assembly = CLumImageAssembly;

    // What a line ping (or zoom ping) leaves for resend requests: its lines, its final tail, and
    // whether that tail has gone out. Guarded by m_histMx; the lines change only on the pinging
    // thread, once the batches that point into them have gone.
    struct Sent {
        std::vector<Bytes> lines;
        Bytes tail;
        bool tailOut = true;
    };

    // A resend request 0x30 for the latest ping or zoom ping. A tail asked for while that ping's
    // lines are still going out is not sent at once: the receiver asks for the tail as the end of
    // the ping nears, and a tail ahead of the lines would make it ask for lines still on their
    // way. The tail that follows the lines answers it.
    void OnRetry(uint16_t kind, uint16_t first, uint16_t count)
    {
        ++requests;
        const bool zoom = kind == Assembly::kRetryZoomLines || kind == Assembly::kRetryZoomTail;
        const bool linesAsked = kind == Assembly::kRetryLines || kind == Assembly::kRetryZoomLines;
        const bool tailAsked = kind == Assembly::kRetryTail || kind == Assembly::kRetryZoomTail;
        if (linesAsked)
            ++lineRequests;
        else if (tailAsked)
            ++tailRequests;
        std::vector<Bytes> out;
        {
            std::lock_guard<std::mutex> l(m_histMx);
            const Sent& s = zoom ? m_zoom : m_ping;
            if (linesAsked) {
                for (uint32_t i = first; i < uint32_t(first) + count && i < s.lines.size(); ++i)
                    out.push_back(s.lines[i]);
            } else if (tailAsked && s.tailOut && !s.tail.empty()) {
                out.push_back(s.tail);
            }
        }
        for (const Bytes& d : out)
            Resend(d);
    }

    // A live head pings the range lines its configuration asks for (an end range of 0 leaves them),
    // spaced by the speed of sound it gives (one out of any water's range leaves the spacing).
    void TakeRange(const uint8_t* cfg)
    {
        namespace PC = LumRec::PingCfg;
        const int lines = LumBytes::U16(cfg, PC::kEndRange) >> PingCode(shape);
        if (lines > 0)
            shape.lines = std::min(lines, kMaxLines);
        const double sos = LumBytes::U16(cfg, PC::kSpeedOfSound) / 10.0;
        if (sos >= 1300.0 && sos <= 1700.0)
            shape.lineMetres = sos / 2.0 / kLineRateHz;
    }

    void Resend(Bytes d)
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
        m_send(d);
    }
    bool Chance(uint32_t ppm) { return ppm && std::uniform_int_distribution<uint32_t>(0, 999999)(rng) < ppm; }

    // A datagram of the ping under way: sent now, or with bursts queued for the next batch.
    // Stable bytes (the cached lines) outlive the batch and are not copied; others are kept in
    // m_owned until it has gone.
    void Out(const Bytes& d, bool stable)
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
    void Ship()
    {
        if (!m_batch.empty())
            m_sendMany(m_batch);
        m_batch.clear();
        m_owned.clear();
    }

    // First transmissions go through loss, duplication and reordering.
    void Emit(const Bytes& d, const PingShape& sp, bool stable)
    {
        if (Chance(sp.loss))
            return;
        if (!m_held.empty()) {
            Out(d, stable);
            Out(m_held, false);
            m_held.clear();
        } else if (Chance(sp.reorder)) {
            m_held = d;
            return;
        } else {
            Out(d, stable);
        }
        if (Chance(sp.dup))
            Out(d, stable);
    }
    void Flush()
    {
        if (!m_held.empty())
            Out(m_held, false);
        m_held.clear();
    }

    void Loop(bool triggered)
    {
        auto next = std::chrono::steady_clock::now();
        uint32_t ping;
        {
            std::lock_guard<std::mutex> l(mx);
            ping = shape.first;
        }
        while (m_run) {
            if (triggered) {
                std::unique_lock<std::mutex> t(m_triggerMx);
                m_triggerCv.wait(t, [this] { return m_triggerDue || !m_run; });
                if (!m_run)
                    break;
                m_triggerDue = false;
            }
            PingShape sp;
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
            const auto period = sp.rate > 0 ? std::chrono::nanoseconds(int64_t(1e9 / sp.rate)) : std::chrono::nanoseconds(0);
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

    void Digitised(const PingShape& sp, uint32_t ping)
    {
        LumPingBuild::ImageShape is;
        is.id = m_id;
        is.ping = ping;
        is.buffered = sp.buffered;
        is.beams = sp.beams;
        is.timeUs = PingTimeUs(ping);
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

    static int PingCode(const PingShape& sp) { return sp.code >= 1 && sp.code <= 4 ? sp.code : 0; }

    // The sample of the simulated image at a range line and beam: a pattern with runs of zeros,
    // so that run-length coding has something to do.
    static uint16_t Sample(int rangeLine, int beam)
    {
        return uint16_t(((beam * 7 + rangeLine * 3) % 97 < 20) ? 0 : (beam + rangeLine) & 0xFF);
    }

    // The sample of the ping's picture at a row and beam: the live scene's, or the pattern's. A
    // 16-bit line carries the scene's 8-bit levels in its high byte, as loud as in an 8-bit one.
    uint16_t PictureSample(const PingShape& sp, int row, int beam) const
    {
        if (!sp.live)
            return Sample(row, beam);
        const uint8_t v = m_picture[size_t(row) * size_t(sp.beams) + size_t(beam)];
        return sp.eight ? v : uint16_t(v << 8 | v);
    }

    // The picture's samples into the plain lines built for this shape before, in place: a live
    // ping would otherwise allocate every line anew.
    void Repaint(std::vector<Bytes>& lines, const PingShape& sp) const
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
    Bytes BuildLine(LumRecordType type, int n, int row, int firstBeam, int beams, const PingShape& sp) const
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
    void SendLines(const std::vector<Bytes>& all, const PingShape& sp, std::chrono::steady_clock::time_point start,
                   std::chrono::nanoseconds span, const Bytes* midTail)
    {
        constexpr int kBatch = 16;
        const int count = int(all.size());
        for (int n = 0; n < count; ++n) {
            if (!midTail || n != sp.skip)
                Emit(all[size_t(n)], sp, true);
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
                else
                    heldUp.Note(std::chrono::duration_cast<std::chrono::microseconds>(now - due).count());
            }
        }
    }

    // The final tail ends the lines; once it has gone, a tail asked for is answered at once.
    void EndLines(Sent& s)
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

    void LinePing(const PingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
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
        h.timeUs = PingTimeUs(ping);
        if (transfers)
            h.toggles = transfers->HeadToggles();
        if (sp.live)
            Picture(sp, ping, h.pingId);
        Out(LumPingBuild::Head(h), false); // the head opens the ping; it is never lost here
        {
            // The lines of a shape are built once; each ping only stamps its id into them, and a
            // live one its picture's samples too. Run-length coded lines change their length with
            // the picture, so a live ping builds them anew.
            std::lock_guard<std::mutex> l(m_histMx);
            if (m_cacheBeams != sp.beams || m_cacheLines != sp.lines || m_cacheEight != sp.eight ||
                m_cacheRle != sp.rle || m_cacheId != m_id || m_cacheLive != sp.live || (sp.live && sp.rle)) {
                m_ping.lines.clear();
                for (int n = 0; n < sp.lines; ++n)
                    m_ping.lines.push_back(BuildLine(LumRecordType::PingLine, n, n, 0, sp.beams, sp));
                m_cacheBeams = sp.beams;
                m_cacheLines = sp.lines;
                m_cacheEight = sp.eight;
                m_cacheRle = sp.rle;
                m_cacheId = m_id;
                m_cacheLive = sp.live;
            } else if (sp.live) {
                Repaint(m_ping.lines, sp);
            }
            for (Bytes& line : m_ping.lines)
                line[CLumPingLine::kPingId] = h.pingId;
            m_ping.tail = LumPingBuild::Tail(m_id, h.pingId, true);
            m_ping.tailOut = false;
        }
        // Only this thread changes the lines, and only above, once the previous ping's batches
        // have gone; resends read them under the lock. They are spread over most of the period.
        const Bytes midTail = LumPingBuild::Tail(m_id, h.pingId, false);
        const auto span = period * sp.spread / 100;
        SendLines(m_ping.lines, sp, start, span, &midTail);
        EndLines(m_ping);
        if (sp.zoom.active && m_run)
            ZoomPing(sp, ping, start + span, (period - span) / 2);
    }

    // The acoustic-zoom ping that follows a ping while a zoom window is active: a zoom head 0xD5
    // with the window's beams, the bearings of its first and last beam and, as its scale, the
    // magnification the configuration asked for; then lines 0xD6 of the window's range lines
    // (merged by its range compression), spread over span, and a final tail 0xD7. Zoom line k
    // holds the image's samples of range line start + k x 2^code over the window's beams. The
    // window is cut to the ping's range lines and beams; an empty one sends no zoom ping.
    void ZoomPing(const PingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                  std::chrono::nanoseconds span)
    {
        const ZoomWindow& z = sp.zoom;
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
        p.time = PingTimeUs(ping);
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

    // The live scene's picture of this ping into m_picture, the scene as it stands since the head
    // started. The scene is made again when the seed, the noise or the head's id change: each head
    // has its own, laid out over the range it pinged at the time. What the picture was drawn from is
    // kept before its head goes out, so a receiver may ask as soon as the ping arrives.
    void Picture(const PingShape& sp, uint32_t ping, uint8_t wireId)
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

    uint64_t PingTimeUs(uint32_t ping) const { return m_clockUs + uint64_t(ping) * 50000; }

    uint16_t& m_id;
    std::function<void(const Bytes&)> m_send;
    SendMany m_sendMany;
    // Bursts of the ping under way (its shape's, taken as it starts) and its datagrams waiting
    // for their batch; only the pinging thread touches them.
    int m_burst = 0;
    std::vector<const Bytes*> m_batch;
    std::deque<Bytes> m_owned;
    std::mutex m_triggerMx;
    std::condition_variable m_triggerCv;
    bool m_triggerDue = false;
    std::mutex m_runMx;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_triggeredRun{false}; // of the run under way
    std::thread m_thread;
    uint32_t m_starts = 0;
    uint64_t m_clockUs = 0; // time stamp of ping 0 of the current run
    Bytes m_held;
    std::mutex m_histMx;
    Sent m_ping, m_zoom;
    // The shape the ping's lines were built for.
    int m_cacheBeams = -1, m_cacheLines = -1;
    bool m_cacheEight = false, m_cacheRle = false, m_cacheLive = false;
    uint16_t m_cacheId = 0;
    std::map<uint32_t, std::vector<Bytes>> m_images;
    // The live scene and this ping's picture of it; only the pinging thread touches them.
    static constexpr double kMinExtentM = 2.0;
    std::optional<CSimScene> m_scene;
    std::shared_ptr<const CSimScene> m_truthScene; // m_scene's objects, for the pings drawn from it
    uint32_t m_sceneSeed = 0;
    bool m_sceneNoise = true;
    uint16_t m_sceneId = 0;
    SceneClock m_sceneClock;
    std::vector<uint8_t> m_picture;
    SimTruth m_truth;
};

using LumBytes::Put16;
using LumBytes::Put32;

// An address held in network byte order as heads and hubs write it: first octet in the most
// significant byte.
uint32_t FirstOctetHigh(uint32_t addr)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | Sys::IPv4Octet(addr, i);
    return v;
}

constexpr uint64_t kClockOriginUs = 1000000000;
constexpr int kStatusClock = 48;       // u64, the head's clock in microseconds
constexpr uint8_t kStampsSerial = 1;   // condition byte: the head stamps its serial bytes with that clock

// The status words "temp" may set: the die reading, the temperature readings and their limits.
bool IsTempWord(int off)
{
    using S = CLumStatusPacket;
    const auto in = [off](int first, int count) { return off >= first && off < first + 2 * count && (off - first) % 2 == 0; };
    return off == S::kInternalTemp || in(S::kTemps, 4) || off == S::kPsuTemp4 || off == S::kPsuTemp0 ||
           in(S::kTxTemps, 3) || off == S::kInternalLimit || in(S::kTempLimits, 6) || in(S::kTxTempLimits, 3);
}

uint64_t HeadClockUs(const State& s)
{
    return kClockOriginUs + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - s.clockStart).count());
}

std::vector<uint8_t> StatusPacket(State& s, uint32_t listenAddr)
{
    using S = CLumStatusPacket;
    std::vector<uint8_t> p(S::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), s.version, s.id}.Write(p.data());
    p[S::kFormat] = s.format;
    Put16(p.data(), S::kFirmware, s.firmware);
    Put32(p.data(), S::kIpAddress, FirstOctetHigh(s.ip != 0 ? s.ip : listenAddr));
    Put32(p.data(), S::kSubnetMask, FirstOctetHigh(s.netmask));
    for (const auto& [off, value] : s.temps)
        Put16(p.data(), off, value);
    p[S::kHeadType] = s.type;
    Put32(p.data(), S::kOperational, s.ready);
    Put16(p.data(), S::kCondition, s.cond);
    Put16(p.data(), S::kLinkWord, s.link);
    // The rates of both directions, four bytes each.
    for (int i = 0; i < 4; ++i) {
        p[S::kRateA + i] = s.rates[i];
        p[S::kRateB + i] = s.rates[4 + i];
    }
    p[S::kConditionByte] |= kStampsSerial;
    PutClock48(p.data(), kStatusClock, HeadClockUs(s));
    return p;
}

// The acquisition board's status, sent beside the beamformer's: the library leaves its format to
// clients, which read its firmware word as the board's version and its ready word as its boot state.
std::vector<uint8_t> AcquisitionStatus(const State& s, uint16_t firmware)
{
    using S = CLumStatusPacket;
    std::vector<uint8_t> p(S::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), s.version, s.id}.Write(p.data());
    p[S::kFormat] = S::kFormatWithBootState;
    Put16(p.data(), S::kFirmware, firmware);
    Put32(p.data(), S::kOperational, s.ready2);
    return p;
}

// The statuses a head sends each period: the beamformer's, then the acquisition board's once it has a word.
std::vector<std::vector<uint8_t>> HeadStatuses(State& s, uint32_t listenAddr)
{
    std::vector<std::vector<uint8_t>> out{StatusPacket(s, listenAddr)};
    if (s.firmware2)
        out.push_back(AcquisitionStatus(s, *s.firmware2));
    return out;
}

// A reboot command: counted, and the head falls silent for its reboot time. Whether it was one.
bool TakeReboot(State& s, const uint8_t* b, int n)
{
    if (n < LumRec::Command::kSize || b[CLumNetMsg::kType] != LumRec::kReboot)
        return false;
    const uint32_t how = LumBytes::U32(b, LumRec::Command::kValue);
    if (how == LumRec::Reboot::kRestart)
        ++s.reboots;
    else if (how == LumRec::Reboot::kIntoBootloader)
        ++s.bootReboots;
    else
        return false; // a hold-off, or a word no head knows
    s.silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.rebootMs);
    return true;
}

bool Silent(const State& s) { return std::chrono::steady_clock::now() < s.silentUntil; }

// An address command: counted and kept. Heads and hubs get the same one.
void TakeAddressWrite(State& s, const uint8_t* b, int n)
{
    namespace CW = LumRec::ConfigWrite;
    if (n < CW::kAddressSize || b[CLumNetMsg::kType] != LumRec::kConfigWrite ||
        LumBytes::U32(b, CW::kArea) != CW::kAreaAddress)
        return;
    ++s.addressWrites;
    s.newAddress = LumBytes::U32(b, CW::kAddress);
    s.newMask = LumBytes::U32(b, CW::kMask);
    s.newFlags = LumBytes::U32(b, CW::kFlags);
}

std::string Dotted(uint32_t firstOctetHigh)
{
    return std::to_string(firstOctetHigh >> 24) + "." + std::to_string((firstOctetHigh >> 16) & 0xFF) + "." +
           std::to_string((firstOctetHigh >> 8) & 0xFF) + "." + std::to_string(firstOctetHigh & 0xFF);
}

// A serial data message of the head's port 0 ('H') or 1 ('Y'). Version 1 carries stamped entries
// from byte 8; version 2 a flag byte (bit 0: stamped) and a sequence number, then entries from 10.
// A stamped entry is six bytes of clock, one unused, the byte; a plain version 2 entry the byte and
// one unused.
std::vector<uint8_t> SerialMessage(State& s, int port, int version, bool stamped, const std::string& text)
{
    using D = CLumSerialData;
    const int first = version == 1 ? D::kDataV1 : D::kData;
    const int size = version == 1 || stamped ? D::kStampedEntry : D::kPlainEntryV2;
    std::vector<uint8_t> p(size_t(first) + size_t(size) * text.size(), 0);
    const LumRecordType type = port == 0 ? LumRecordType::SerialData0 : LumRecordType::SerialData1;
    CLumNetMsg{uint8_t(type), uint8_t(version), s.id}.Write(p.data());
    if (version == 2) {
        p[D::kFlags] = stamped ? D::kStamped : 0;
        p[D::kSequence] = s.serialSequence++;
    }
    const uint64_t clock = HeadClockUs(s);
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t* e = p.data() + first + size * int(i);
        if (size == D::kStampedEntry) {
            PutClock48(e, 0, clock);
            e[D::kStampedByte] = uint8_t(text[i]);
        } else {
            e[0] = uint8_t(text[i]);
        }
    }
    return p;
}

// Requests the head answers at once with a short reply of its own: the request's type and the
// shortest one read, the reply's type and length, and what goes behind the reply's header.
struct ShortReply {
    uint8_t request;
    int requestLength;
    LumRecordType reply;
    int replyLength;
    void (*fill)(uint8_t* reply, const uint8_t* request, const State& s);
};
const ShortReply kShortReplies[] = {
    // A block of beam angles: acknowledged with its block byte.
    {LumRec::AngleBlock::kType, LumRec::AngleBlock::kBlock + 1, LumRecordType::AngleBlockAck,
     CLumShortReply::kByteReplySize,
     [](uint8_t* r, const uint8_t* q, const State&) { r[CLumShortReply::kValue] = q[LumRec::AngleBlock::kBlock]; }},
    // A block of beamformer data: acknowledged with its block number, without the last-block mark.
    {LumRec::BeamBlock::kType, LumRec::BeamBlock::kData, LumRecordType::BeamTableAck, CLumShortReply::kWordReplySize,
     [](uint8_t* r, const uint8_t* q, const State&) {
         Put16(r, CLumShortReply::kValue, uint16_t(LumBytes::U16(q, LumRec::BeamBlock::kBlock) & ~LumRec::BeamBlock::kLast));
     }},
    // Diagnostic information: the six words the "info" command set, in the order of their offsets.
    {LumRec::kDiagRequest, LumRec::kOutHeaderSize, LumRecordType::DiagnosticInfo, CLumDiagnosticInfo::kSize,
     [](uint8_t* r, const uint8_t*, const State& s) {
         for (size_t i = 0; i < std::size(s.info); ++i)
             Put16(r, CLumShortReply::kValue + 2 * int(i), s.info[i]);
     }},
};

// Text with \r and \n escapes.
std::string Unescape(const std::string& arg)
{
    std::string text;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '\\' && i + 1 < arg.size() && (arg[i + 1] == 'r' || arg[i + 1] == 'n'))
            text += arg[++i] == 'r' ? '\r' : '\n';
        else
            text += arg[i];
    }
    return text;
}

std::string Hex(const std::vector<uint8_t>& v)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : v) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& h)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(uint8_t(std::strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// Parses the whole of text as an integer (0x prefixes allowed) within lo..hi.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Parses the whole of text as a finite number within lo..hi.
bool ParseReal(const std::string& text, double lo, double hi, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseAddr(const std::string& text, uint32_t& addr)
{
    return Sys::ParseIPv4(text.c_str(), addr);
}

// Parses "OFFSET=VALUE", a temperature or limit word of the status and its value.
bool ParseTemp(const std::string& text, int& off, uint16_t& value)
{
    const size_t eq = text.find('=');
    long long o, v;
    if (eq == std::string::npos || !ParseInt(text.substr(0, eq), 0, CLumStatusPacket::kSize, o) ||
        !ParseInt(text.substr(eq + 1), 0, 0xFFFF, v) || !IsTempWord(int(o)))
        return false;
    off = int(o);
    value = uint16_t(v);
    return true;
}

std::atomic<bool> g_quit{false};
void OnQuitSignal(int) { g_quit = true; }

// One setting: an option "--name value" and, unless it only makes sense at start, a command
// "name value". apply refuses a value it cannot take.
struct Setting {
    const char* name;
    const char* values; // what it takes, for the usage text and refusals
    const char* help;
    bool startOnly;
    std::function<bool(const std::string&)> apply;
};

// Commands with no setting behind them, for the usage text.
const char* const kCommandHelp =
    "Commands besides the settings (each answered by \"ok\" unless said otherwise; a refused one by \"error ...\"):\n"
    "  start | stop                  ping without a configuration, or stop\n"
    "  status                        send one status now (with the acquisition status once firmware2 was\n"
    "                                given; hub status with --hub 1)\n"
    "  reboots                       print \"reboots R bootloader B\": reboot commands received, ordinary and\n"
    "                                into the boot loader (each leaves the head or hub silent for rebootms ms)\n"
    "  newaddr                       print \"newaddr writes N address A.B.C.D mask M.M.M.M flags F\": address\n"
    "                                commands received and the last one's address, mask and flag word\n"
    "  send HEX                      send raw bytes to <to>\n"
    "  dump                          print \"rx HEX\" per datagram kept since clear, then \"end\"\n"
    "  clear                         forget the datagrams kept\n"
    "  stats                         print \"stats pings P lines L resent R requests Q zooms Z resentlines RL\n"
    "                                resenttails RT linerequests LQ tailrequests TQ heldup H heldupworstus W\":\n"
    "                                pings and their lines sent, datagrams sent again and requests of every\n"
    "                                kind, zoom pings sent, lines and tails (of pings and zoom pings) sent\n"
    "                                again and asked for, and how often the head's own threads were held\n"
    "                                up over 10 ms (requests read late, lines sent late), the worst in us\n"
    "  toggles                       print \"toggles WORD switches N\"\n"
    "  truth N                       where the live scene's objects stood in the line ping whose head\n"
    "                                carried number N (0-255; the last 200 live pings are kept): per object\n"
    "                                \"obj INDEX KIND RANGE_M BEARING_DEG LINE BEAM RADIUS_M IN_FAN\" (kind\n"
    "                                target, clutter or pipe; line and beam fractional, where its echo\n"
    "                                peaks; a pipe by the middle of its arc; in_fan 1 or 0), then \"end\";\n"
    "                                without N, of the last ping drawn\n"
    "  hold 1|0                      the live scene's objects stand still (1) or move on from there (0)\n"
    "  rates B96 B97 B98 B99 B106 B107 B108 B109   VDSL rate factors of the status (0-255)\n"
    "  info W8 W10 W12 W14 W16 W18   words of the 'M' answer (0-65535)\n"
    "  flashfault status|corrupt|silent N   acknowledgement status, bytes altered per read-back,\n"
    "                                writes left unanswered (-1: all)\n"
    "  flashcheck START LENGTH SUM   \"ok\" when the flash from START holds bytes with that FNV-1a sum,\n"
    "                                else \"differs SUM writes N\"\n"
    "  flashwrites                   print \"flashwrites N\", the flash writes received, answered or not\n"
    "  hubserial PORT TEXT           send TEXT (\\r and \\n escapes) as serial data of PORT\n"
    "  serial PORT VERSION STAMPED TEXT   send TEXT as a head's serial data message ('H' port 0, 'Y' port 1;\n"
    "                                version 1 or 2; stamped 1 with the head clock, which the status\n"
    "                                carries at byte 48 with bit 0 of byte 24 set)\n"
    "  hubsends                      print \"hubsends N\", the serial sends received\n"
    "  hubpps LEVEL                  send a pulse-per-second edge (port 0xFF) of level code 0-255, stamped now\n"
    "  hubreport                     print \"hubreport configs C stayalives S retries R lastretry Q\" (since clear)\n"
    "  hubconfigs                    print \"hubconfigs\" and each port configuration since clear, in arrival\n"
    "                                order, as PORT:BAUD,DATABITS,PARITY,STOPBITS,MODE\n"
    "  quit                          end the simulator\n";

void Usage(std::FILE* to, const std::vector<Setting>& settings)
{
    std::fprintf(to,
                 "Usage: lumsim [--help] [--NAME VALUE]...\n"
                 "A simulated sonar head (or, with --hub 1, a hub) on loopback, driven by commands on stdin.\n"
                 "Settings, as options and (unless marked \"start only\") as commands \"NAME VALUE\":\n");
    for (const Setting& s : settings)
        std::fprintf(to, "  --%-10s %-22s %s%s\n", s.name, s.values, s.help, s.startOnly ? " (start only)" : "");
    std::fputs(kCommandHelp, to);
}


// A head keeps its pace by its own clock whatever load the receiving machine carries; a
// simulator sharing that machine would otherwise ping late and then back to back, leaving no time
// between pings for the resends a real head's pace leaves room for.
void KeepOwnPace()
{
    sched_param sp{};
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 5;
    if (const int rc = sched_setscheduler(0, SCHED_FIFO, &sp); rc != 0)
        std::fprintf(stderr, "lumsim: real-time priority refused (%s): pings keep the machine's pace\n",
                     std::strerror(errno));
}

const Setting* Find(const std::vector<Setting>& settings, const std::string& name)
{
    for (const Setting& s : settings)
        if (name == s.name)
            return &s;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t addr = Sys::MakeIPv4(127, 0, 0, 2);
    uint32_t to = Sys::MakeIPv4(127, 0, 0, 1);
    State st;
    bool hubMode = false;
    bool eofQuits = false;
    bool realtime = false;
    SimHub hub;
    SimTransfers transfers;
    SimFlash flash;
    std::mutex sendMx;
    CUdpSocket sock;
    uint16_t toPort = 52900;
    auto send = [&](const std::vector<uint8_t>& p) {
        std::lock_guard<std::mutex> l(sendMx);
        sock.SendTo(p.data(), int(p.size()), to, toPort);
    };
    // A socket of its own on the head's address, used only by the pinging thread, hands the
    // kernel a batch of datagrams per call: the simulated head then outruns the receivers it is
    // measured against.
    CUdpSocket batches;
    bool batchesOpen = false;
    auto sendMany = [&](const std::vector<const std::vector<uint8_t>*>& ds) {
        if (batchesOpen) {
            batches.SendMany(ds.data(), int(ds.size()), to, toPort);
            return;
        }
        for (const auto* d : ds)
            send(*d);
    };
    Pinger pinger(st.id, send, sendMany);
    pinger.transfers = &transfers;

    // Setters of the head's state, the ping shape and the hub; each takes its own lock.
    const auto stateInt = [&](long long lo, long long hi, auto set) {
        return [&st, lo, hi, set](const std::string& v) {
            long long x;
            if (!ParseInt(v, lo, hi, x))
                return false;
            std::lock_guard<std::mutex> l(st.mx);
            set(x);
            return true;
        };
    };
    const auto shapeInt = [&](long long lo, long long hi, auto set) {
        return [&pinger, lo, hi, set](const std::string& v) {
            long long x;
            if (!ParseInt(v, lo, hi, x))
                return false;
            std::lock_guard<std::mutex> l(pinger.mx);
            set(pinger.shape, x);
            return true;
        };
    };
    // A shape setting of two words; set learns whether it was the second.
    const auto shapeChoice = [&](const char* first, const char* second, auto set) {
        return [&pinger, first, second, set](const std::string& v) {
            if (v != first && v != second)
                return false;
            std::lock_guard<std::mutex> l(pinger.mx);
            set(pinger.shape, v == second);
            return true;
        };
    };
    const auto atomicInt = [](long long lo, long long hi, auto set) {
        return [lo, hi, set](const std::string& v) {
            long long x;
            if (!ParseInt(v, lo, hi, x))
                return false;
            set(x);
            return true;
        };
    };
    const long long u16 = 0xFFFF, u32 = 0xFFFFFFFFll;
    const std::vector<Setting> settings = {
        {"addr", "A.B.C.D", "the head's own address (default 127.0.0.2)", true, [&](const std::string& v) { return ParseAddr(v, addr); }},
        {"to", "A.B.C.D", "where status and pings go (default 127.0.0.1)", true, [&](const std::string& v) { return ParseAddr(v, to); }},
        {"hub", "0|1", "play a hub instead of a head", true, atomicInt(0, 1, [&](long long x) { hubMode = x != 0; })},
        {"realtime", "0|1", "1: keep the head's pace at real-time priority where permitted (default 0)", true,
         atomicInt(0, 1, [&](long long x) { realtime = x != 0; })},
        {"eof", "run|quit", "what a closed input does (default run)", true,
         [&](const std::string& v) {
             if (v != "run" && v != "quit")
                 return false;
             eofQuits = v == "quit";
             return true;
         }},
        {"keep", "none|control|all", "datagrams kept for dump (default none; control: all but ping "
                                     "configurations and resend requests; 0 and 1 stand for control and all)", false,
         [&](const std::string& v) {
             static const std::pair<const char*, Keep> names[] = {{"none", Keep::None}, {"control", Keep::Control}, {"all", Keep::All},
                                                                  {"0", Keep::Control}, {"1", Keep::All}};
             for (const auto& n : names)
                 if (v == n.first) {
                     std::lock_guard<std::mutex> l(st.mx);
                     st.keep = n.second;
                     return true;
                 }
             return false;
         }},
        {"id", "0-65535", "sonar or hub id (default 5)", false, stateInt(0, u16, [&](long long x) { st.id = uint16_t(x); })},
        {"type", "0-255", "head type in the status (default 0)", false, stateInt(0, 255, [&](long long x) { st.type = uint8_t(x); })},
        {"link", "0-65535", "link word of the status", false, stateInt(0, u16, [&](long long x) { st.link = uint16_t(x); })},
        {"ready", "0-0xFFFFFFFF", "ready word of the status (default 0x105)", false, stateInt(0, u32, [&](long long x) { st.ready = uint32_t(x); })},
        {"cond", "0-65535", "condition word of the status", false, stateInt(0, u16, [&](long long x) { st.cond = uint16_t(x); })},
        {"format", "0-255", "status format byte", false, stateInt(0, 255, [&](long long x) { st.format = uint8_t(x); })},
        {"version", "0-255", "link version of every record (default 2)", false, stateInt(0, 255, [&](long long x) { st.version = uint8_t(x); })},
        {"ip", "A.B.C.D", "the head's address in its status (default: the one it listens on)", false,
         [&](const std::string& v) {
             uint32_t a;
             if (!ParseAddr(v, a))
                 return false;
             std::lock_guard<std::mutex> l(st.mx);
             st.ip = a;
             return true;
         }},
        {"netmask", "A.B.C.D", "the head's subnet mask in its status (default 255.0.0.0)", false,
         [&](const std::string& v) {
             uint32_t a;
             if (!ParseAddr(v, a))
                 return false;
             std::lock_guard<std::mutex> l(st.mx);
             st.netmask = a;
             return true;
         }},
        {"firmware", "0-65535", "firmware version word of the (beamformer) status (default 0)", false,
         stateInt(0, u16, [&](long long x) { st.firmware = uint16_t(x); })},
        {"firmware2", "0-65535", "acquisition board's firmware word; once given, its status (format 4) goes out too",
         false, stateInt(0, u16, [&](long long x) { st.firmware2 = uint16_t(x); })},
        {"ready2", "0-0xFFFFFFFF", "ready (boot state) word of the acquisition status (default 0x105)", false,
         stateInt(0, u32, [&](long long x) { st.ready2 = uint32_t(x); })},
        {"rebootms", "0-600000", "ms a reboot command leaves the head silent (default 2000)", false,
         stateInt(0, 600000, [&](long long x) { st.rebootMs = int(x); })},
        {"temp", "OFFSET=WORD", "a temperature or limit word of the status by its offset (32, 36-46, 62-66, 74-92)",
         false,
         [&](const std::string& v) {
             int off;
             uint16_t value;
             if (!ParseTemp(v, off, value))
                 return false;
             std::lock_guard<std::mutex> l(st.mx);
             st.temps[off] = value;
             return true;
         }},
        {"period", "0-3600000", "ms between status packets; 0: none (default 100)", false,
         stateInt(0, 3600000, [&](long long x) { st.periodMs = int(x); })},
        {"answer", "0|1", "answer requests and acknowledge blocks (default 1)", false, stateInt(0, 1, [&](long long x) { st.answer = x != 0; })},
        {"form", "lines|dmg", "line pings ('A', 'B', 'C') or digitised pings ('P', 'R')", false,
         shapeChoice("lines", "dmg", [](PingShape& s, bool dmg) { s.dmg = dmg; })},
        {"beams", "1-2032", "beams of a ping (default 256)", false, shapeInt(1, 2032, [](PingShape& s, long long x) { s.beams = int(x); })},
        {"lines", "0-24000", "lines of a line ping (default 100; a live head takes its configuration's)", false,
         shapeInt(0, kMaxLines, [](PingShape& s, long long x) { s.lines = int(x); })},
        {"scene", "pattern|live", "what line pings show: a fixed pattern (default), or a seabed scene with moving "
                                  "objects, drawn anew each ping", false,
         shapeChoice("pattern", "live", [](PingShape& s, bool live) { s.live = live; })},
        {"noise", "0|1", "speckle and a noise floor in the live scene (default 1)", false,
         shapeInt(0, 1, [](PingShape& s, long long x) { s.noise = x != 0; })},
        {"bits", "8|16", "sample size of a line (default 8)", false,
         shapeChoice("16", "8", [](PingShape& s, bool eight) { s.eight = eight; })},
        {"rle", "0|1", "run-length coded lines", false, shapeInt(0, 1, [](PingShape& s, long long x) { s.rle = x != 0; })},
        {"code", "0-4", "range compression code of the ping head", false, shapeInt(0, 4, [](PingShape& s, long long x) { s.code = int(x); })},
        {"buffered", "0|1", "buffering bits of digitised pings (default 1)", false,
         shapeInt(0, 1, [](PingShape& s, long long x) { s.buffered = x != 0; })},
        {"tails", "0-1000", "intermediate tails per line ping", false, shapeInt(0, 1000, [](PingShape& s, long long x) { s.tails = int(x); })},
        {"rate", "0-100000", "pings per second; 0: back to back (default 10)", false,
         [&](const std::string& v) {
             double x;
             if (!ParseReal(v, 0.0, 100000.0, x))
                 return false;
             std::lock_guard<std::mutex> l(pinger.mx);
             pinger.shape.rate = x;
             return true;
         }},
        {"burst", "0-1024", "datagrams per system call; above 0 each ping configuration with the run bit "
                            "gets one ping, sent at once (default 0: pings at the rate, lines spread)", false,
         shapeInt(0, 1024, [](PingShape& s, long long x) { s.burst = int(x); })},
        {"spread", "1-100", "percent of the period the lines take (default 80)", false,
         shapeInt(1, 100, [](PingShape& s, long long x) { s.spread = int(x); })},
        {"loss", "0-1000000", "chance per first transmission to lose it, in ppm", false,
         shapeInt(0, 1000000, [](PingShape& s, long long x) { s.loss = uint32_t(x); })},
        {"reorder", "0-1000000", "chance to hold a datagram back behind the next, in ppm", false,
         shapeInt(0, 1000000, [](PingShape& s, long long x) { s.reorder = uint32_t(x); })},
        {"dup", "0-1000000", "chance to send a datagram twice, in ppm", false,
         shapeInt(0, 1000000, [](PingShape& s, long long x) { s.dup = uint32_t(x); })},
        {"pings", "0-4294967295", "stop after this many pings; 0: no limit", false,
         shapeInt(0, u32, [](PingShape& s, long long x) { s.limit = uint32_t(x); })},
        {"skip", "-1-4294967295", "never send ping N's records (digitised) or line N (line pings) the first time", false,
         shapeInt(-1, u32, [](PingShape& s, long long x) { s.skip = x; })},
        {"first", "0-4294967295", "number of the first ping of each run (default 1)", false,
         shapeInt(0, u32, [](PingShape& s, long long x) { s.first = uint32_t(x); })},
        {"seed", "0-4294967295", "random seed of loss, reordering and duplication, and of the live scene (default 1)",
         false,
         [&](const std::string& v) {
             long long x;
             if (!ParseInt(v, 0, u32, x))
                 return false;
             std::lock_guard<std::mutex> l(pinger.mx);
             pinger.rng.seed(uint32_t(x));
             pinger.shape.seed = uint32_t(x);
             return true;
         }},
        {"silent", "0-255", "sub-units (bits 2, 4, 8, 16) that ignore coefficient pieces", false,
         atomicInt(0, 255, [&](long long x) { transfers.silentUnits = uint8_t(x); })},
        {"hublink", "0-0xFFFFFFFF", "operational word of the hub status (0x105: link in order)", false,
         atomicInt(0, u32, [&](long long x) { hub.operational = uint32_t(x); })},
        {"hubresult", "0-65535", "result of the following serial acknowledgements", false,
         atomicInt(0, u16, [&](long long x) { hub.ackResult = uint16_t(x); })},
        {"hublate", "0-60000", "ms by which serial acknowledgements are late", false,
         atomicInt(0, 60000, [&](long long x) { hub.lateMs = int(x); })},
        {"hubfirmware", "0-65535", "hub status: firmware version (default 0x0102)", false,
         atomicInt(0, u16, [&](long long x) { hub.firmware = uint16_t(x); })},
        {"hubsupply", "0-65535", "hub status: supply in 0.01 V (default 4800)", false,
         atomicInt(0, u16, [&](long long x) { hub.supply = uint16_t(x); })},
        {"hubpsu", "0-65535", "hub status: PSU/FPGA temperature count (default 600)", false,
         atomicInt(0, u16, [&](long long x) { hub.psuCount = uint16_t(x); })},
        {"hubtemp", "0-65535", "hub status: internal temperature word, bit 15 present (default 0x8064)", false,
         atomicInt(0, u16, [&](long long x) { hub.tempWord = uint16_t(x); })},
        {"hublinka", "0-65535", "hub status: first link word (default 0x900)", false,
         atomicInt(0, u16, [&](long long x) { hub.linkA = uint16_t(x); })},
        {"hubclock", "0-281474976710655", "set the hub's running microsecond clock", false,
         atomicInt(0, 0xFFFFFFFFFFFFll, [&](long long x) { hub.SetClock(uint64_t(x)); })},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout, settings);
            return 0;
        }
        const Setting* s = a.rfind("--", 0) == 0 ? Find(settings, a.substr(2)) : nullptr;
        if (!s) {
            std::fprintf(stderr, "lumsim: unknown option %s\n", a.c_str());
            Usage(stderr, settings);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "lumsim: %s needs a value (%s)\n", a.c_str(), s->values);
            return 2;
        }
        const std::string v = argv[++i];
        if (!s->apply(v)) {
            std::fprintf(stderr, "lumsim: bad value %s for %s (wants %s)\n", v.c_str(), a.c_str(), s->values);
            return 2;
        }
    }

    // Before any thread starts, so that every thread of the head inherits it.
    if (realtime)
        KeepOwnPace();
    const uint16_t rxPort = hubMode ? 52903 : 52901;
    toPort = hubMode ? 52902 : 52900;
    if (!sock.Open() || !sock.Bind(addr, rxPort) || !sock.EnableArrivalStamps()) {
        std::fprintf(stderr, "lumsim: cannot bind port %u\n", unsigned(rxPort));
        return 1;
    }
    // Without a socket of their own, bursts go one datagram at a time through the main one.
    batchesOpen = batches.Open() && batches.Bind(addr, 0);
    // A signal ends a simulator whose input is closed; reads are interrupted, not restarted.
    struct sigaction sa{};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::atomic<bool> run{true};
    std::thread rx([&] {
        uint8_t buf[4096];
        while (run) {
            int n = 0;
            uint32_t from = 0;
            int64_t arrivedNs = 0;
            if (sock.ReceiveMany(buf, sizeof buf, 1, &n, &from, 50, &arrivedNs) != 1 || n <= 0)
                continue;
            if (arrivedNs)
                pinger.heldUp.Note((CUdpSocket::ArrivalClockNs() - arrivedNs) / 1000);
            std::vector<uint8_t> reply;
            uint16_t simId;
            uint8_t simVersion;
            bool simAnswer;
            bool rebooted;
            {
                std::lock_guard<std::mutex> l(st.mx);
                // A restarting head hears nothing.
                if (Silent(st))
                    continue;
                rebooted = TakeReboot(st, buf, n);
                TakeAddressWrite(st, buf, n);
                const bool pingTraffic = buf[0] == 0x30 || buf[0] == 0x3B || buf[0] == 0x21;
                if (st.keep == Keep::All || (st.keep == Keep::Control && !pingTraffic))
                    st.received.emplace_back(buf, buf + n);
                if (st.answer)
                    for (const ShortReply& r : kShortReplies)
                        if (buf[CLumNetMsg::kType] == r.request && n >= r.requestLength) {
                            reply = LumPingBuild::Start(r.reply, st.id, size_t(r.replyLength), st.version);
                            r.fill(reply.data(), buf, st);
                            break;
                        }
                simId = st.id;
                simVersion = st.version;
                simAnswer = st.answer;
            }
            if (rebooted) {
                pinger.Stop();
                continue;
            }
            if (!reply.empty())
                send(reply);
            for (const auto& r : transfers.OnReceive(buf, n, simId, simVersion, simAnswer))
                send(r);
            for (const auto& r : flash.OnReceive(buf, n, simId, simVersion, simAnswer))
                send(r);
            if (hubMode)
                for (const auto& r : hub.OnReceive(buf, n, simId, simVersion, simAnswer))
                    send(r);
            pinger.OnReceive(buf, n);
        }
    });
    std::thread tick([&] {
        auto next = std::chrono::steady_clock::now();
        while (run) {
            int period;
            std::vector<std::vector<uint8_t>> ps;
            {
                std::lock_guard<std::mutex> l(st.mx);
                period = Silent(st) ? 0 : st.periodMs;
                if (period > 0)
                    ps = hubMode ? std::vector<std::vector<uint8_t>>{hub.Status(st.id, st.version, FirstOctetHigh(addr))}
                                 : HeadStatuses(st, addr);
            }
            for (const auto& r : hub.Due())
                send(r);
            if (period > 0 && std::chrono::steady_clock::now() >= next) {
                for (const auto& p : ps)
                    send(p);
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::cout << "ready" << std::endl;
    const auto ok = [] { std::cout << "ok" << std::endl; };
    for (std::string line; !g_quit;) {
        if (!std::getline(std::cin, line)) {
            if (!std::cin.eof()) { // a signal interrupted the read
                std::cin.clear();
                continue;
            }
            // Input closed: a simulator started by hand or from a script runs on until told to quit.
            while (!eofQuits && !g_quit)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            break;
        }
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        if (cmd.empty())
            continue;
        if (cmd == "quit")
            break;
        if (cmd == "dump") {
            std::lock_guard<std::mutex> l(st.mx);
            for (const auto& d : st.received)
                std::cout << "rx " << Hex(d) << "\n";
            std::cout << "end" << std::endl;
        } else if (cmd == "clear") {
            {
                std::lock_guard<std::mutex> l(st.mx);
                st.received.clear();
            }
            hub.ClearReport();
            ok();
        } else if (cmd == "stats") {
            std::cout << "stats pings " << pinger.pings << " lines " << pinger.lines << " resent " << pinger.resent
                      << " requests " << pinger.requests << " zooms " << pinger.zooms << " resentlines "
                      << pinger.resentLines << " resenttails " << pinger.resentTails << " linerequests "
                      << pinger.lineRequests << " tailrequests " << pinger.tailRequests << " heldup "
                      << pinger.heldUp.Count() << " heldupworstus " << pinger.heldUp.WorstUs() << std::endl;
        } else if (cmd == "start" || cmd == "stop") {
            if (cmd == "start")
                pinger.Start();
            else
                pinger.Stop();
            ok();
        } else if (cmd == "truth") {
            long long wireId = -1;
            const bool newest = !(in >> arg);
            if (!newest && !ParseInt(arg, 0, 255, wireId)) {
                std::cout << "error truth wants PING 0-255, the number a line ping's head carried" << std::endl;
                continue;
            }
            // Looked up under the ring's lock, worked out and printed without it.
            const std::optional<DrawnPing> drawn = newest ? pinger.NewestDrawn() : pinger.Drawn(uint8_t(wireId));
            if (!drawn && newest)
                std::cout << "error no ping of the live scene kept" << std::endl;
            else if (!drawn)
                std::cout << "error no ping " << wireId << " of the live scene kept" << std::endl;
            else
                std::cout << SimTruth::Lines(*drawn) << "end" << std::endl;
        } else if (cmd == "hold") {
            long long hold;
            in >> arg;
            if (!ParseInt(arg, 0, 1, hold)) {
                std::cout << "error hold wants 1 (the scene stands still) or 0 (it moves on)" << std::endl;
                continue;
            }
            pinger.HoldScene(hold != 0);
            ok();
        } else if (cmd == "toggles") {
            std::cout << "toggles " << transfers.HeadToggles() << " switches " << transfers.switches << std::endl;
        } else if (cmd == "status") {
            std::vector<std::vector<uint8_t>> ps;
            {
                std::lock_guard<std::mutex> l(st.mx);
                ps = hubMode ? std::vector<std::vector<uint8_t>>{hub.Status(st.id, st.version, FirstOctetHigh(addr))}
                             : HeadStatuses(st, addr);
            }
            for (const auto& p : ps)
                send(p);
            ok();
        } else if (cmd == "reboots") {
            std::lock_guard<std::mutex> l(st.mx);
            std::cout << "reboots " << st.reboots << " bootloader " << st.bootReboots << std::endl;
        } else if (cmd == "newaddr") {
            std::lock_guard<std::mutex> l(st.mx);
            std::cout << "newaddr writes " << st.addressWrites << " address " << Dotted(st.newAddress) << " mask "
                      << Dotted(st.newMask) << " flags " << st.newFlags << std::endl;
        } else if (cmd == "send") {
            in >> arg;
            const std::vector<uint8_t> bytes = FromHex(arg);
            if (bytes.empty() || arg.size() % 2 != 0) {
                std::cout << "error send wants an even number of hexadecimal digits" << std::endl;
                continue;
            }
            send(bytes);
            ok();
        } else if (cmd == "rates" || cmd == "info") {
            const bool rates = cmd == "rates";
            const size_t n = rates ? 8 : 6;
            std::vector<long long> v;
            long long x;
            while (in >> arg && ParseInt(arg, 0, rates ? 255 : 0xFFFF, x))
                v.push_back(x);
            if (v.size() != n || (in >> arg)) {
                std::cout << "error " << cmd << " wants " << n << " values of " << (rates ? "0-255" : "0-65535") << std::endl;
                continue;
            }
            std::lock_guard<std::mutex> l(st.mx);
            for (size_t i = 0; i < n; ++i) {
                if (rates)
                    st.rates[i] = uint8_t(v[i]);
                else
                    st.info[i] = uint16_t(v[i]);
            }
            ok();
        } else if (cmd == "flashfault") {
            std::string what;
            long long x;
            in >> what >> arg;
            if (what == "status" && ParseInt(arg, 0, 0xFFFF, x))
                flash.ackStatus = uint16_t(x);
            else if (what == "corrupt" && ParseInt(arg, 0, SimFlash::kBlock, x))
                flash.corruptBytes = int(x);
            else if (what == "silent" && ParseInt(arg, -1, 1000000, x))
                flash.silentWrites = int(x);
            else {
                std::cout << "error flashfault wants status 0-65535, corrupt 0-1024 or silent -1-1000000" << std::endl;
                continue;
            }
            ok();
        } else if (cmd == "flashcheck") {
            std::string len, want;
            long long start, length, sum;
            in >> arg >> len >> want;
            if (!ParseInt(arg, 0, 0xFFFFFFFFll, start) || !ParseInt(len, 0, 0xFFFFFFFFll, length) ||
                !ParseInt(want, 0, 0xFFFFFFFFll, sum)) {
                std::cout << "error flashcheck wants START LENGTH SUM" << std::endl;
                continue;
            }
            const uint32_t got = flash.Sum(uint32_t(start), uint32_t(length));
            if (got == uint32_t(sum))
                ok();
            else
                std::cout << "differs " << got << " writes " << flash.writes << std::endl;
        } else if (cmd == "flashwrites") {
            std::cout << "flashwrites " << flash.writes << std::endl;
        } else if (cmd == "hubreport") {
            std::cout << "hubreport " << hub.Report() << std::endl;
        } else if (cmd == "hubconfigs") {
            std::cout << "hubconfigs " << hub.Configs() << std::endl;
        } else if (cmd == "hubpps") {
            long long level;
            in >> arg;
            if (!ParseInt(arg, 0, 255, level)) {
                std::cout << "error hubpps wants LEVEL 0-255" << std::endl;
                continue;
            }
            std::vector<uint8_t> p;
            {
                std::lock_guard<std::mutex> l(st.mx);
                p = hub.PpsEdge(st.id, st.version, uint8_t(level));
            }
            send(p);
            ok();
        } else if (cmd == "hubsends") {
            std::cout << "hubsends " << hub.serialSends << std::endl;
        } else if (cmd == "hubserial") {
            long long port;
            std::string portText;
            in >> portText >> arg;
            if (!ParseInt(portText, 0, 255, port)) {
                std::cout << "error hubserial wants PORT 0-255 and TEXT" << std::endl;
                continue;
            }
            const std::string text = Unescape(arg);
            std::vector<uint8_t> p;
            {
                std::lock_guard<std::mutex> l(st.mx);
                p = hub.SerialData(st.id, st.version, int(port), text);
            }
            send(p);
            ok();
        } else if (cmd == "serial") {
            std::string portText, versionText, stampedText;
            long long port = 0, version = 0, stamped = 0;
            in >> portText >> versionText >> stampedText >> arg;
            if (!ParseInt(portText, 0, 1, port) || !ParseInt(versionText, 1, 2, version) ||
                !ParseInt(stampedText, 0, 1, stamped) || arg.empty()) {
                std::cout << "error serial wants PORT 0-1, VERSION 1-2, STAMPED 0-1 and TEXT" << std::endl;
                continue;
            }
            std::vector<uint8_t> p;
            {
                std::lock_guard<std::mutex> l(st.mx);
                p = SerialMessage(st, int(port), int(version), stamped != 0, Unescape(arg));
            }
            send(p);
            ok();
        } else if (const Setting* s = Find(settings, cmd); s && !s->startOnly) {
            in >> arg;
            // "temp 36 0x8064" reads as "temp 36=0x8064".
            if (cmd == "temp" && arg.find('=') == std::string::npos) {
                std::string value;
                if (in >> value)
                    arg += "=" + value;
            }
            if (s->apply(arg))
                ok();
            else
                std::cout << "error bad value " << arg << " for " << cmd << " (wants " << s->values << ")" << std::endl;
        } else {
            std::cout << "error unknown command " << cmd << std::endl;
        }
    }
    pinger.Stop();
    run = false;
    rx.join();
    tick.join();
    return 0;
}
