// lumsim: a simulated sonar head speaking the head protocol on loopback, driven by line commands on stdin.
//
// It binds <addr>:52901, sends '@' status packets to <to>:52900 every <period> ms, answers a
// diagnostic request (0x36) with an 'M' record, acknowledges table blocks (0xCC with 0xDA, 0x3C
// with 'T') and keeps every datagram it receives (with
// "keep 0" or --keep 0, ping configurations and resend requests are not kept). Gain tables and
// coefficient pieces (0xC0, 0xC1, 0xC4) are acknowledged per addressed sub-unit ('W', 'X', '['),
// rescale curves (0xCB) with 0xD9; a configuration asking for the switch flips toggle A when a
// table arrived since the last switch, the last beamformer block toggle B.
// Commands, one per line, each answered by "ok" (dump by its lines and "end"):
//   id N | link N | ready N | cond N | type N | format N | version N | period MS
//   rates B96 B97 B98 B99 B106 B107 B108 B109      VDSL rate factors of the status
//   info W8 W10 W12 W14 W16 W18                    words of the 'M' answer
//   answer 0|1                                     answer 0x36 with 'M' or not
//   status                                         send one status now
//   send HEX                                       send raw bytes to <to>:52900
//   dump                                           print "rx HEX" per datagram received since clear
//   keep 0|1 | clear | quit
//   silent BITS                                    sub-units (2, 4, 8, 16) that ignore coefficient pieces
//   toggles                                        prints "toggles WORD switches N"
// Pinging starts when a ping configuration (0x21) with the run bit arrives and stops when one
// without it does (or after "pings N" pings). What a ping looks like is the simulator's own
// choice, set by these commands or by the options of the same names (--form lines, ...):
//   form lines|dmg        line pings ('A', 'B', 'C') or digitised pings ('P', 'R')
//   beams N | lines N | bits 8|16 | rle 0|1 | code C | buffered 0|1 | tails N (intermediate tails)
//   rate HZ               pings per second; lines are spread over the period (0: back to back)
//   spread PCT            the share of the period the lines take (default 80); the rest is left
//                         for resends before the next ping
//   loss|reorder|dup PPM  chance per first transmission, in parts per million
//   seed N | pings N      random seed; stop after N pings (0: no limit)
//   start | stop          ping without a configuration, or stop
//   skip N                never send ping N's records (digitised) or line N (line pings) the first time
//   stats                 prints "stats pings P lines L resent R requests Q"
// Resend requests are honoured: 0x30 kind 1 (lines of the last ping), kind 2 (its final tail),
// 0x3B (a digitised ping by number, from the last 64).
// With --hub 1 it plays a hub instead: it binds <addr>:52903, sends hub status packets (0xA0) to
// <to>:52902 and acknowledges serial sends (0xB1) with 0xA2. Hub commands:
//   hublink WORD          the status word at 52 (0x105: link in order)
//   hubresult R           the result of the following acknowledgements
//   hublate MS            acknowledge MS milliseconds late (0: at once)
//   hubserial PORT TEXT   send TEXT (\r and \n escapes) as serial data of PORT
//   hubsends              prints "hubsends N", the serial sends received
#include "sonarnet/LumPingBuild.h"
#include "tools/lumsim/SimFlash.h"
#include "tools/lumsim/SimHub.h"
#include "tools/lumsim/SimTransfers.h"

#include "platform/sys/UdpSocket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct State {
    std::mutex mx;
    uint16_t id = 5;
    uint16_t link = 0;
    uint32_t ready = 0x105;
    uint16_t cond = 0;
    uint8_t type = 0;
    uint8_t format = 0;
    uint8_t version = 2;
    int periodMs = 100;
    uint8_t rates[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t info[6] = {0, 0, 0, 0, 0, 0};
    bool answer = true;
    std::vector<std::vector<uint8_t>> received;
    // Datagrams received but not kept: the pinging traffic of long runs would fill memory.
    bool keepAll = true;
};

using Bytes = std::vector<uint8_t>;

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
};

class Pinger {
public:
    Pinger(uint16_t& id, std::function<void(const Bytes&)> send) : m_id(id), m_send(std::move(send)) {}
    ~Pinger() { Stop(); }

    std::mutex mx;
    PingShape shape;
    // The switch toggles the pings carry.
    const SimTransfers* transfers = nullptr;
    std::mt19937 rng{1};

    void Start()
    {
        std::lock_guard<std::mutex> l(m_runMx);
        if (m_run)
            return;
        m_run = true;
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        std::lock_guard<std::mutex> l(m_runMx);
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Running() const { return m_run; }

    // A datagram from the library: ping configurations start and stop, requests are answered.
    void OnReceive(const uint8_t* b, int n)
    {
        if (n >= 68 && b[0] == 0x21) {
            if (b[17] & 0x80)
                Start();
            else
                Stop();
        } else if (n >= 16 && b[0] == 0x30) {
            const uint16_t kind = uint16_t(b[8] | (b[9] << 8)), first = uint16_t(b[10] | (b[11] << 8)),
                           count = uint16_t(b[12] | (b[13] << 8));
            ++requests;
            std::vector<Bytes> out;
            {
                std::lock_guard<std::mutex> l(m_histMx);
                if (kind == 1) {
                    for (uint32_t i = first; i < uint32_t(first) + count && i < m_lastLines.size(); ++i)
                        out.push_back(m_lastLines[i]);
                } else if (kind == 2 && !m_lastTail.empty()) {
                    out.push_back(m_lastTail);
                }
            }
            for (const Bytes& d : out)
                Resend(d);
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

    std::atomic<uint64_t> pings{0}, lines{0}, resent{0}, requests{0};

private:
    void Resend(Bytes d)
    {
        if (d[0] == 'B')
            d[11] |= 0x80;
        ++resent;
        m_send(d);
    }
    bool Chance(uint32_t ppm) { return ppm && std::uniform_int_distribution<uint32_t>(0, 999999)(rng) < ppm; }

    // First transmissions go through loss, duplication and reordering.
    void Emit(const Bytes& d, const PingShape& sp)
    {
        if (Chance(sp.loss))
            return;
        if (!m_held.empty()) {
            m_send(d);
            m_send(m_held);
            m_held.clear();
        } else if (Chance(sp.reorder)) {
            m_held = d;
            return;
        } else {
            m_send(d);
        }
        if (Chance(sp.dup))
            m_send(d);
    }
    void Flush()
    {
        if (!m_held.empty())
            m_send(m_held);
        m_held.clear();
    }

    void Loop()
    {
        auto next = std::chrono::steady_clock::now();
        uint32_t ping = 1;
        while (m_run) {
            PingShape sp;
            {
                std::lock_guard<std::mutex> l(mx);
                sp = shape;
            }
            if (sp.limit && pings >= sp.limit)
                break;
            const auto period = sp.rate > 0 ? std::chrono::nanoseconds(int64_t(1e9 / sp.rate)) : std::chrono::nanoseconds(0);
            if (sp.dmg)
                Digitised(sp, ping);
            else
                LinePing(sp, ping, next, period);
            Flush();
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
        is.timeUs = uint64_t(ping) * 50000;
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
        Emit(p, sp);
        Emit(r, sp);
    }

    void LinePing(const PingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                  std::chrono::nanoseconds period)
    {
        LumPingBuild::HeadShape h;
        h.id = m_id;
        h.pingId = uint8_t(ping);
        h.beams = uint16_t(sp.beams);
        h.end = uint16_t(sp.lines << (sp.code >= 1 && sp.code <= 4 ? sp.code : 0));
        h.eight = sp.eight;
        h.rle = sp.rle;
        h.code = uint8_t(sp.code);
        h.timeUs = uint64_t(ping) * 50000;
        if (transfers)
            h.toggles = transfers->HeadToggles();
        m_send(LumPingBuild::Head(h)); // the head opens the ping; it is never lost here
        Bytes tail = LumPingBuild::Tail(m_id, h.pingId, true);
        {
            // The lines of a shape are built once; each ping only stamps its id into them.
            std::lock_guard<std::mutex> l(m_histMx);
            if (m_cacheBeams != sp.beams || m_cacheLines != sp.lines || m_cacheEight != sp.eight || m_cacheRle != sp.rle ||
                m_cacheId != m_id) {
                m_lastLines.clear();
                std::vector<uint16_t> samples(static_cast<size_t>(sp.beams));
                for (int n = 0; n < sp.lines; ++n) {
                    for (int b = 0; b < sp.beams; ++b)
                        samples[size_t(b)] = uint16_t(((b * 7 + n * 3) % 97 < 20) ? 0 : (b + n) & 0xFF);
                    m_lastLines.push_back(
                        LumPingBuild::Line(m_id, 0, uint16_t(n), samples.data(), sp.beams, sp.eight, sp.rle));
                }
                m_cacheBeams = sp.beams;
                m_cacheLines = sp.lines;
                m_cacheEight = sp.eight;
                m_cacheRle = sp.rle;
                m_cacheId = m_id;
            }
            for (Bytes& line : m_lastLines)
                line[9] = h.pingId;
            m_lastTail = tail;
        }
        // Only this thread changes the lines, and only above; resends read them under the lock.
        const std::vector<Bytes>& all = m_lastLines;
        // Lines are spread over most of the period, in small batches.
        const int batch = 16;
        for (int n = 0; n < sp.lines && m_run; ++n) {
            if (n != sp.skip)
                Emit(all[size_t(n)], sp);
            ++lines;
            if (sp.tails > 0 && n > 0 && n % std::max(1, sp.lines / (sp.tails + 1)) == 0)
                m_send(LumPingBuild::Tail(m_id, h.pingId, false));
            if (period.count() > 0 && (n + 1) % batch == 0) {
                const auto due = start + period * sp.spread / 100 * (n + 1) / sp.lines;
                if (due > std::chrono::steady_clock::now())
                    std::this_thread::sleep_until(due);
            }
        }
        Flush();
        m_send(tail);
    }

    uint16_t& m_id;
    std::function<void(const Bytes&)> m_send;
    std::mutex m_runMx;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
    Bytes m_held;
    std::mutex m_histMx;
    std::vector<Bytes> m_lastLines;
    int m_cacheBeams = -1, m_cacheLines = -1;
    bool m_cacheEight = false, m_cacheRle = false;
    uint16_t m_cacheId = 0;
    Bytes m_lastTail;
    std::map<uint32_t, std::vector<Bytes>> m_images;
};

void Put16(uint8_t* p, int off, uint32_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> StatusPacket(State& s)
{
    std::vector<uint8_t> p(112, 0);
    p[0] = '@';
    p[1] = s.version;
    Put16(p.data(), 2, s.id);
    p[7] = s.format;
    p[25] = s.type;
    Put16(p.data(), 68, s.ready & 0xFFFF);
    Put16(p.data(), 70, s.ready >> 16);
    Put16(p.data(), 72, s.cond);
    Put16(p.data(), 94, s.link);
    static const int rateOffsets[8] = {96, 97, 98, 99, 106, 107, 108, 109};
    for (int i = 0; i < 8; ++i)
        p[rateOffsets[i]] = s.rates[i];
    return p;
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

uint32_t ParseAddr(const char* text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) {
        std::fprintf(stderr, "lumsim: bad address %s\n", text);
        std::exit(2);
    }
    return a.s_addr;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t addr = ParseAddr("127.0.0.2");
    uint32_t to = ParseAddr("127.0.0.1");
    uint16_t rxPort = 52901, toPort = 52900;
    State st;
    PingShape initial;
    uint32_t seed = 1;
    bool hubMode = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--addr") addr = ParseAddr(v);
        else if (k == "--to") to = ParseAddr(v);
        else if (k == "--id") st.id = uint16_t(std::strtoul(v, nullptr, 0));
        else if (k == "--link") st.link = uint16_t(std::strtoul(v, nullptr, 0));
        else if (k == "--ready") st.ready = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--type") st.type = uint8_t(std::strtoul(v, nullptr, 0));
        else if (k == "--period") st.periodMs = int(std::strtol(v, nullptr, 0));
        // The ping commands as options, for scripts that start the simulator and leave it be.
        else if (k == "--form") initial.dmg = std::string(v) == "dmg";
        else if (k == "--beams") initial.beams = std::clamp(int(std::strtol(v, nullptr, 0)), 1, 2032);
        else if (k == "--lines") initial.lines = std::clamp(int(std::strtol(v, nullptr, 0)), 0, 24000);
        else if (k == "--bits") initial.eight = std::strtol(v, nullptr, 0) != 16;
        else if (k == "--rle") initial.rle = std::strtol(v, nullptr, 0) != 0;
        else if (k == "--code") initial.code = int(std::strtol(v, nullptr, 0)) & 7;
        else if (k == "--buffered") initial.buffered = std::strtol(v, nullptr, 0) != 0;
        else if (k == "--tails") initial.tails = int(std::strtol(v, nullptr, 0));
        else if (k == "--skip") initial.skip = std::strtoll(v, nullptr, 0);
        else if (k == "--rate") initial.rate = std::strtod(v, nullptr);
        else if (k == "--spread") initial.spread = std::clamp(int(std::strtol(v, nullptr, 0)), 1, 100);
        else if (k == "--loss") initial.loss = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--reorder") initial.reorder = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--dup") initial.dup = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--seed") seed = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--pings") initial.limit = uint32_t(std::strtoul(v, nullptr, 0));
        else if (k == "--keep") st.keepAll = std::strtol(v, nullptr, 0) != 0;
        else if (k == "--hub") hubMode = std::strtol(v, nullptr, 0) != 0;
        else {
            std::fprintf(stderr, "lumsim: unknown option %s\n", k.c_str());
            return 2;
        }
    }

    if (hubMode) {
        rxPort = 52903;
        toPort = 52902;
    }
    SimHub hub;
    CUdpSocket sock;
    if (!sock.Open() || !sock.Bind(addr, rxPort)) {
        std::fprintf(stderr, "lumsim: cannot bind port %u\n", unsigned(rxPort));
        return 1;
    }
    std::atomic<bool> run{true};
    std::mutex sendMx;
    auto send = [&](const std::vector<uint8_t>& p) {
        std::lock_guard<std::mutex> l(sendMx);
        sock.SendTo(p.data(), int(p.size()), to, toPort);
    };

    Pinger pinger(st.id, send);
    pinger.shape = initial;
    pinger.rng.seed(seed);
    SimTransfers transfers;
    pinger.transfers = &transfers;
    SimFlash flash;

    std::thread rx([&] {
        uint8_t buf[4096];
        while (run) {
            int n = sock.Receive(buf, sizeof buf, 50);
            if (n < 0)
                continue;
            std::vector<uint8_t> d(buf, buf + n);
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> l(st.mx);
                // Requests and configurations of long ping runs are not kept unless asked for.
                if (st.keepAll || (buf[0] != 0x30 && buf[0] != 0x3B && buf[0] != 0x21))
                    st.received.push_back(d);
                if (n >= 9 && buf[0] == 0xCC && st.answer) {
                    // A block of beam angles: acknowledged with its block byte.
                    reply = std::vector<uint8_t>(9, 0);
                    reply[0] = 0xDA;
                    reply[1] = st.version;
                    Put16(reply.data(), 2, st.id);
                    reply[8] = buf[8];
                } else if (n >= 10 && buf[0] == 0x3C && st.answer) {
                    // A block of beamformer data: acknowledged with its block number.
                    reply = std::vector<uint8_t>(10, 0);
                    reply[0] = 'T';
                    reply[1] = st.version;
                    Put16(reply.data(), 2, st.id);
                    Put16(reply.data(), 8, uint32_t(buf[8] | ((buf[9] & 0x7F) << 8)));
                } else if (n >= 8 && buf[0] == 0x36 && st.answer) {
                    reply = std::vector<uint8_t>(20, 0);
                    reply[0] = 'M';
                    reply[1] = st.version;
                    Put16(reply.data(), 2, st.id);
                    static const int offs[6] = {8, 10, 12, 14, 16, 18};
                    for (int i = 0; i < 6; ++i)
                        Put16(reply.data(), offs[i], st.info[i]);
                }
            }
            if (!reply.empty())
                send(reply);
            uint16_t simId;
            uint8_t simVersion;
            bool simAnswer;
            {
                std::lock_guard<std::mutex> l(st.mx);
                simId = st.id;
                simVersion = st.version;
                simAnswer = st.answer;
            }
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
            std::vector<uint8_t> p;
            {
                std::lock_guard<std::mutex> l(st.mx);
                period = st.periodMs;
                if (period > 0)
                    p = hubMode ? hub.Status(st.id, st.version) : StatusPacket(st);
            }
            for (const auto& r : hub.Due())
                send(r);
            if (period > 0 && std::chrono::steady_clock::now() >= next) {
                send(p);
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        unsigned long v = 0;
        std::string arg;
        if (cmd == "quit")
            break;
        std::unique_lock<std::mutex> l(st.mx);
        if (cmd == "dump") {
            for (const auto& d : st.received)
                std::cout << "rx " << Hex(d) << "\n";
            std::cout << "end" << std::endl;
            continue;
        }
        if (cmd == "stats") {
            std::cout << "stats pings " << pinger.pings << " lines " << pinger.lines << " resent " << pinger.resent
                      << " requests " << pinger.requests << std::endl;
            continue;
        }
        if (cmd == "start" || cmd == "stop") {
            l.unlock();
            if (cmd == "start")
                pinger.Start();
            else
                pinger.Stop();
            std::cout << "ok" << std::endl;
            continue;
        }
        if (cmd == "form" || cmd == "beams" || cmd == "lines" || cmd == "bits" || cmd == "rle" || cmd == "code" ||
            cmd == "buffered" || cmd == "tails" || cmd == "rate" || cmd == "spread" || cmd == "loss" || cmd == "reorder" || cmd == "dup" ||
            cmd == "seed" || cmd == "pings" || cmd == "skip") {
            in >> arg;
            std::lock_guard<std::mutex> pl(pinger.mx);
            PingShape& sp = pinger.shape;
            const double x = std::strtod(arg.c_str(), nullptr);
            if (cmd == "form") sp.dmg = arg == "dmg";
            else if (cmd == "beams") sp.beams = std::clamp(int(x), 1, 2032);
            else if (cmd == "lines") sp.lines = std::clamp(int(x), 0, 24000);
            else if (cmd == "bits") sp.eight = x != 16;
            else if (cmd == "rle") sp.rle = x != 0;
            else if (cmd == "code") sp.code = int(x) & 7;
            else if (cmd == "buffered") sp.buffered = x != 0;
            else if (cmd == "tails") sp.tails = int(x);
            else if (cmd == "rate") sp.rate = x;
            else if (cmd == "spread") sp.spread = std::clamp(int(x), 1, 100);
            else if (cmd == "loss") sp.loss = uint32_t(x);
            else if (cmd == "reorder") sp.reorder = uint32_t(x);
            else if (cmd == "dup") sp.dup = uint32_t(x);
            else if (cmd == "seed") pinger.rng.seed(uint32_t(x));
            else if (cmd == "pings") sp.limit = uint32_t(x);
            else if (cmd == "skip") sp.skip = int64_t(x);
            std::cout << "ok" << std::endl;
            continue;
        }
        if (cmd == "silent") { in >> arg; transfers.silentUnits = uint8_t(std::strtoul(arg.c_str(), nullptr, 0)); std::cout << "ok" << std::endl; continue; }
        if (cmd == "toggles") { std::cout << "toggles " << transfers.HeadToggles() << " switches " << transfers.switches << std::endl; continue; }
        // Flash faults and contents: "flashfault status|corrupt|silent N"; "flashcheck START LENGTH SUM" answers
        // "ok" when the flash from START holds bytes with that sum, else "differs" and the sum.
        if (cmd == "flashfault") {
            std::string what;
            in >> what >> arg;
            const long x = std::strtol(arg.c_str(), nullptr, 0);
            if (what == "status") flash.ackStatus = uint16_t(x);
            else if (what == "corrupt") flash.corruptBytes = int(x);
            else if (what == "silent") flash.silentWrites = int(x);
            std::cout << "ok" << std::endl;
            continue;
        }
        if (cmd == "flashcheck") {
            std::string len, want;
            in >> arg >> len >> want;
            const uint32_t sum = flash.Sum(uint32_t(std::strtoul(arg.c_str(), nullptr, 0)), uint32_t(std::strtoul(len.c_str(), nullptr, 0)));
            if (sum == uint32_t(std::strtoul(want.c_str(), nullptr, 0)))
                std::cout << "ok" << std::endl;
            else
                std::cout << "differs " << sum << " writes " << flash.writes << std::endl;
            continue;
        }
        if (cmd == "hubsends") { std::cout << "hubsends " << hub.serialSends << std::endl; continue; }
        if (cmd == "hubserial") {
            int port = 0;
            in >> port >> arg;
            std::string text;
            for (size_t i = 0; i < arg.size(); ++i) {
                if (arg[i] == '\\' && i + 1 < arg.size() && (arg[i + 1] == 'r' || arg[i + 1] == 'n'))
                    text += arg[++i] == 'r' ? '\r' : '\n';
                else
                    text += arg[i];
            }
            auto p = hub.SerialData(st.id, st.version, port, text);
            l.unlock();
            send(p);
            std::cout << "ok" << std::endl;
            continue;
        }
        if (cmd == "keep") { in >> arg; st.keepAll = arg != "0"; std::cout << "ok" << std::endl; continue; }
        if (cmd == "clear") st.received.clear();
        else if (cmd == "status") { auto p = StatusPacket(st); l.unlock(); send(p); }
        else if (cmd == "send") { in >> arg; l.unlock(); send(FromHex(arg)); }
        else if (cmd == "rates") { for (auto& r : st.rates) { in >> arg; r = uint8_t(std::strtoul(arg.c_str(), nullptr, 0)); } }
        else if (cmd == "info") { for (auto& w : st.info) { in >> arg; w = uint16_t(std::strtoul(arg.c_str(), nullptr, 0)); } }
        else {
            in >> arg;
            v = std::strtoul(arg.c_str(), nullptr, 0);
            if (cmd == "id") st.id = uint16_t(v);
            else if (cmd == "link") st.link = uint16_t(v);
            else if (cmd == "ready") st.ready = uint32_t(v);
            else if (cmd == "cond") st.cond = uint16_t(v);
            else if (cmd == "type") st.type = uint8_t(v);
            else if (cmd == "format") st.format = uint8_t(v);
            else if (cmd == "version") st.version = uint8_t(v);
            else if (cmd == "period") st.periodMs = int(v);
            else if (cmd == "answer") st.answer = v != 0;
            else if (cmd == "hublink") hub.linkWord = uint32_t(v);
            else if (cmd == "hubresult") hub.ackResult = uint16_t(v);
            else if (cmd == "hublate") hub.lateMs = int(v);
            else { std::cout << "error unknown command" << std::endl; continue; }
        }
        if (l.owns_lock())
            l.unlock();
        std::cout << "ok" << std::endl;
    }
    pinger.Stop();
    run = false;
    rx.join();
    tick.join();
    return 0;
}
