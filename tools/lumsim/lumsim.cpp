// lumsim: a simulated sonar head speaking the head protocol on loopback, driven by line commands on stdin.
//
// It binds <addr>:52901, sends '@' status packets to <to>:52900 every <period> ms, answers a
// diagnostic request (0x36) with an 'M' record and keeps every datagram it receives.
// Commands, one per line, each answered by "ok" (dump by its lines and "end"):
//   id N | link N | ready N | cond N | type N | format N | version N | period MS
//   rates B96 B97 B98 B99 B106 B107 B108 B109      VDSL rate factors of the status
//   info W8 W10 W12 W14 W16 W18                    words of the 'M' answer
//   answer 0|1                                     answer 0x36 with 'M' or not
//   status                                         send one status now
//   send HEX                                       send raw bytes to <to>:52900
//   dump                                           print "rx HEX" per datagram received since clear
//   clear | quit
#include "platform/sys/UdpSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        else {
            std::fprintf(stderr, "lumsim: unknown option %s\n", k.c_str());
            return 2;
        }
    }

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
                st.received.push_back(d);
                if (n >= 8 && buf[0] == 0x36 && st.answer) {
                    reply.assign(20, 0);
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
                    p = StatusPacket(st);
            }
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
            else { std::cout << "error unknown command" << std::endl; continue; }
        }
        if (l.owns_lock())
            l.unlock();
        std::cout << "ok" << std::endl;
    }
    run = false;
    rx.join();
    tick.join();
    return 0;
}
