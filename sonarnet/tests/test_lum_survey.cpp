// Survey-network output decoded by a listener on loopback: record layouts and checksums, ping rates, saturation marking, hub records.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRollCompensation.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumSurveyNetwork.h"
#include "sonarnet/LumaroNetwork.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using namespace LumTest;
using namespace LumBytes;

namespace {
constexpr uint16_t kListenPort = 47010;

uint16_t Be16(const Bytes& b, size_t off)
{
    return uint16_t(b[off] << 8 | b[off + 1]);
}

// A digitised ping of n beams: every beam has a range except each fifth, intensities 100 + beam.
Bytes Image(int n, uint32_t ping = 77, double timeSec = 10.0, uint8_t buffering = 1)
{
    Bytes d(44 + 8 * size_t(n), 0);
    Put16(d.data(), 2, 5);
    Put32(d.data(), 12, ping);
    d[16] = buffering;
    Put64(d.data(), 20, uint64_t(timeSec * 1000000.0));
    Put16(d.data(), 28, 100);
    Put16(d.data(), 30, 2000);
    Put16(d.data(), 36, 15000);
    for (int i = 0; i < n; ++i) {
        uint8_t* e = d.data() + 44 + 8 * i;
        Put32(e, 0, i % 5 ? uint32_t(800 + i) : 0);
        Put16(e, 4, uint16_t(100 + i));
        e[6] = uint8_t(i & 0x3F);
    }
    return d;
}

CSurveyPingFacts Facts()
{
    CSurveyPingFacts f;
    f.frequency = 400000.0;
    f.modFrequency = 77500.0;
    f.mainGainUnits = 135; // gain word 0x43E8
    f.txLength = 40;
    f.spreadGain = 100;
    f.absorbGain = 7;
    f.aperture = 120;
    f.beamCount = 256;
    f.pingPeriodUs = 100000;
    f.sonarAddress = CLumaroNetwork::kDefaultDevice;
    std::strcpy(f.name, "Test Head");
    f.haveTable = true;
    f.tableStart = -1.0;
    f.tableEnd = 1.0;
    f.tableMode = -1;
    for (int i = 0; i < 256; ++i)
        f.angles.push_back(-1.0 + 2.0 * i / 255.0);
    return f;
}

// Variables under which nothing in Image() saturates.
CNonSaturationPointCalculationVariables Calm()
{
    return {222.0, 0, 0.0178, 1024, 0.01, 0};
}

struct Listener {
    CUdpSocket s;
    Listener() { EXPECT_TRUE(s.Open() && s.Bind(kLib, kListenPort)); }
    std::vector<Bytes> Collect(int ms = 150)
    {
        std::vector<Bytes> out;
        uint8_t buf[65536];
        for (int n; (n = s.Receive(buf, sizeof buf, ms)) >= 0;)
            out.emplace_back(buf, buf + n);
        return out;
    }
};

int TimeSync(unsigned low, unsigned high, unsigned* w1, unsigned* w2)
{
    *w1 = 0xABCD0000u | (low & 0xFFFF);
    *w2 = high + 5000;
    return 1;
}
} // namespace

TEST(LumSurvey, RangeRecordsCarryTheirLayoutAndChecksum)
{
    RunIsolated([] {
        Listener l;
        CLumaroNetwork net;
        net.survey->OnNetworkStart(); // what the network's start does, without its fixed ports
        net.timeSync = TimeSync;
        CSurveyNetwork& sv = *net.survey;
        const CSurveyPingFacts f = Facts();
        for (int format : {1, 2}) {
            sv.SetMode("localhost", kListenPort, format, 30000);
            ASSERT_TRUE(sv.SocketOpen());
            Bytes img = Image(256);
            sv.OnPing(img.data(), f, 5, 256, Calm());
            auto got = l.Collect();
            ASSERT_EQ(got.size(), 1u) << format;
            const Bytes& r = got[0];
            ASSERT_EQ(r.size(), format == 1 ? 714u : 1226u);
            uint32_t sum = 0;
            for (size_t i = 4; i + 2 < r.size(); ++i)
                sum += r[i];
            EXPECT_EQ(Be16(r, r.size() - 2), sum & 0xFFFF);
            EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), Bytes(4, 0));
            EXPECT_EQ(r[8], format == 1 ? 23 : 24);
            EXPECT_EQ(Bytes(r.begin() + 24, r.begin() + 28), (Bytes{200, 2, 168, 192}));
            EXPECT_EQ(Be16(r, 12), 0xABCD);
            EXPECT_EQ(Be16(r, 14), 10000000 & 0xFFFF);
            EXPECT_EQ(uint32_t(Be16(r, 16) << 16 | Be16(r, 18)), 5000u / 1000) << "the time-sync words";
            EXPECT_EQ(Be16(r, 20) << 16 | Be16(r, 22), 77);
            EXPECT_EQ(Be16(r, 30), 400);
            EXPECT_EQ(Be16(r, 32), 1500);
            EXPECT_EQ(Be16(r, 42), 14);
            // m = 1500 x 0.5 / 77500 m per line: 100 lines is 0.97 m, 2000 lines 19.35 m.
            EXPECT_EQ(Be16(r, 56), 1);
            EXPECT_EQ(Be16(r, 58), 19);
            EXPECT_EQ(r[46], 100 * 240 / 500);
            EXPECT_EQ(Be16(r, 70), 256);
            // Beam 0 has no range: range and quality 0; beam 1 has one.
            EXPECT_EQ(Be16(r, 72), 0);
            EXPECT_EQ(Be16(r, 74), uint16_t(std::floor(801 * 0.5 * 30000 / 77500.0 + 0.5)));
            EXPECT_EQ(r[72 + 512], 0x70);
            EXPECT_EQ(r[72 + 512 + 1], 0x77);
            if (format == 2) {
                EXPECT_EQ(Be16(r, 72 + 512 + 128 + 2 * 3), 103);
            }
        }
    });
}

TEST(LumSurvey, PingRecordLayoutAndRate)
{
    RunIsolated([] {
        Listener l;
        CLumaroNetwork net;
        net.survey->OnNetworkStart(); // what the network's start does, without its fixed ports
        CSurveyNetwork& sv = *net.survey;
        sv.SetMode("127.0.0.1", kListenPort, 3, 30000);
        const CSurveyPingFacts f = Facts();
        // Pings 0.1 s apart at a configured period of 100 ms: the rate goes out once it is known.
        for (int i = 0; i < 3; ++i) {
            Bytes img = Image(256, 77 + i, 10.0 + 0.1 * i);
            sv.OnPing(img.data(), f, 5, 256, Calm());
        }
        auto got = l.Collect();
        ASSERT_EQ(got.size(), 3u);
        const Bytes& r = got[0];
        ASSERT_EQ(r.size(), 3184u);
        EXPECT_EQ(U16(r.data(), 0), 0x0100);
        EXPECT_EQ(U16(r.data(), 2), 3180);
        EXPECT_EQ(U16(r.data(), 6), 256);
        EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 16), "Test Head");
        EXPECT_EQ(U32(r.data(), 52), 1000000000u / 77500);
        EXPECT_EQ(U32(r.data(), 56), 0u) << "no rate from the first ping";
        EXPECT_EQ(U16(r.data(), 68), 20);
        EXPECT_EQ(U16(r.data(), 74), 40u * 1000000 / 400000);
        EXPECT_EQ(U16(r.data(), 78), uint16_t(std::floor(2.0 * 57.29577951308232 * 100 + 0.5)));
        EXPECT_EQ(r[82], 0) << "the default spacing";
        EXPECT_EQ(r[83], 1) << "no time-sync callback";
        EXPECT_EQ(int16_t(U16(r.data(), 112)), -5730);
        EXPECT_EQ(U16(r.data(), 112 + 12 + 2), 101);
        EXPECT_EQ(U32(r.data(), 112 + 12 + 4), 801u);
        EXPECT_EQ(U32(r.data(), 112 + 12 + 8), 1u);
        EXPECT_EQ(U32(got[2].data(), 56), 10000u);
    });
}

TEST(LumSurvey, RateStatisticsSkipTheFirstAndNonIncreasingTimes)
{
    CLumaroNetwork net;
    CSurveyNetwork& sv = *net.survey;
    const CSurveyPingFacts f = Facts();
    struct Step {
        double t;
        unsigned rates;
    } steps[] = {{10.0, 0}, {10.5, 1}, {10.5, 1}, {10.2, 1}, {10.45, 2}};
    for (const Step& s : steps) {
        Bytes img = Image(8, 1, s.t);
        sv.OnPing(img.data(), f, 5, 8, Calm());
        EXPECT_EQ(sv.RateCount(), s.rates) << s.t;
        EXPECT_DOUBLE_EQ(sv.LastPingTime(), s.t);
    }
    EXPECT_NEAR(sv.RateMean(), (2.0 + 4.0) / 2, 1e-9);
}

TEST(LumSurvey, SaturationIsMarkedEvenWithoutOutput)
{
    RunIsolated([] {
        Listener l;
        CLumaroNetwork net;
        net.survey->OnNetworkStart(); // what the network's start does, without its fixed ports
        CSurveyNetwork& sv = *net.survey;
        sv.SetMode("localhost", kListenPort, 0, 30000);
        EXPECT_FALSE(sv.SocketOpen());
        Bytes img = Image(4);
        Put16(img.data(), 44 + 8 * 1 + 4, 60000);
        sv.OnPing(img.data(), Facts(), 5, 4, Calm());
        EXPECT_EQ(U16(img.data(), 44 + 8 * 1 + 4), 0xFFFF);
        EXPECT_EQ(U16(img.data(), 44 + 8 * 2 + 4), 102);
        EXPECT_TRUE(l.Collect(100).empty());
    });
}

TEST(LumSurvey, HubSerialRecordsOnlyInTheOwnFormat)
{
    RunIsolated([] {
        Listener l;
        CLumaroNetwork net;
        net.survey->OnNetworkStart(); // what the network's start does, without its fixed ports
        net.timeSync = TimeSync;
        CLumHub* hub = net.FindOrCreateHub(9);
        ASSERT_TRUE(hub);
        // A serial-data packet with two entries: port 3 byte 'A', port 255 byte 'B'.
        Bytes p(16 + 16, 0);
        p[0] = 0xA1;
        Put16(p.data(), 2, 9);
        Put16(p.data(), 10, 2);
        p[16] = 3;
        p[17] = 'A';
        Put32(p.data(), 18, 1000000);
        p[24] = 255;
        p[25] = 'B';
        Put32(p.data(), 26, 2000000);

        for (int format : {1, 2}) {
            net.survey->SetMode("localhost", kListenPort, format, 30000);
            hub->surveyPacket(hub, p.data(), int(p.size()));
            hub->surveyLine(hub, 2, p.data(), 4, 123);
        }
        EXPECT_TRUE(l.Collect(100).empty());

        net.survey->SetMode("localhost", kListenPort, 3, 30000);
        hub->surveyPacket(hub, p.data(), int(p.size()));
        const Bytes line = {'$', 'G', 'P', '\r', '\n'};
        hub->surveyLine(hub, 255, line.data(), int(line.size()), 4000000);
        // A count beyond the datagram reads no further than its end.
        Put16(p.data(), 10, 50);
        hub->surveyPacket(hub, p.data(), int(p.size()));
        auto got = l.Collect();
        ASSERT_EQ(got.size(), 3u);
        const Bytes& r = got[0];
        ASSERT_EQ(r.size(), 16u + 24);
        EXPECT_EQ(U16(r.data(), 0), 0x0101);
        EXPECT_EQ(U16(r.data(), 2), 36);
        EXPECT_EQ(U16(r.data(), 4), 9);
        EXPECT_EQ(U16(r.data(), 6), 2);
        EXPECT_EQ(r[16], 3);
        EXPECT_EQ(r[17], 'A');
        EXPECT_EQ(U16(r.data(), 18), 0);
        EXPECT_EQ(U32(r.data(), 20) & 0xFFFF, 1000000u & 0xFFFF) << "port 3 has no byte time yet";
        EXPECT_EQ(r[28], 255);
        const Bytes& ln = got[1];
        ASSERT_EQ(ln.size(), 16u + 5);
        EXPECT_EQ(U16(ln.data(), 0), 0x0102);
        EXPECT_EQ(U16(ln.data(), 2), 17);
        EXPECT_EQ(ln[6], 255);
        EXPECT_EQ(ln[7], 0);
        EXPECT_EQ(Bytes(ln.begin() + 16, ln.end()), line);
        EXPECT_EQ(got[2].size(), 16u + 24);
    });
}

TEST(LumSurvey, PingsOfAMemberSonarGoOutAsTheyAreAssembled)
{
    RunIsolated([] {
        Listener l;
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        CLumSonar* sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->operatingState = LumRec::kLinkUp;
        net.survey->SetMode("localhost", kListenPort, 2, 30000);
        CLumSim sim({"--id", "5", "--period", "50", "--keep", "0", "--form", "dmg", "--beams", "256", "--rate", "50",
                     "--pings", "10"});
        ASSERT_TRUE(sim.Ready());
        for (int t = 0; t < 500 && sonar->linkVersion != 2; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sonar->surveyEnable = 1;
        sonar->ping.SetRunMode(1, 0);
        sonar->ping.Send();
        std::vector<Bytes> got;
        for (int t = 0; t < 40 && got.size() < 10; ++t) {
            auto more = l.Collect(50);
            got.insert(got.end(), more.begin(), more.end());
        }
        net.Stop();
        ASSERT_GE(got.size(), 9u);
        for (const Bytes& r : got) {
            ASSERT_EQ(r.size(), 1226u);
            EXPECT_EQ(r[8], 24);
            // The head sends to its alternative address 127.0.0.2: octets in reverse order.
            EXPECT_EQ(Bytes(r.begin() + 24, r.begin() + 28), (Bytes{2, 0, 0, 127}));
        }
    });
}

namespace {
// A name server standing at the address the resolver is configured with (inside the private
// network namespace only): answers "survey.test" at once and "slow.test" after a second, both
// with 127.0.0.1, every other name with "no such name", and counts the questions it is asked.
class FakeDns {
public:
    explicit FakeDns(uint32_t addr)
    {
        m_ok = m_s.Open() && m_s.Bind(addr, 53);
        if (m_ok)
            m_thread = std::thread([this] { Loop(); });
    }
    ~FakeDns()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Ok() const { return m_ok; }
    std::atomic<int> questions{0};

private:
    void Loop()
    {
        uint8_t q[512];
        while (m_run) {
            uint32_t from = 0;
            uint16_t port = 0;
            const int n = m_s.Receive(q, sizeof q, 20, &from, &port);
            if (n < 17)
                continue;
            ++questions;
            std::string name;
            size_t i = 12;
            while (i < size_t(n) && q[i] != 0 && i + 1 + q[i] <= size_t(n)) {
                if (!name.empty())
                    name += '.';
                name.append(reinterpret_cast<const char*>(q + i + 1), q[i]);
                i += 1 + q[i];
            }
            const size_t questionEnd = i + 5; // the closing zero, type and class
            if (questionEnd > size_t(n))
                continue;
            if (name == "slow.test")
                std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // a name server far away
            const bool known = name == "survey.test" || name == "slow.test";
            Bytes r(q, q + questionEnd);
            r[2] = 0x81;                // a response to a recursive query
            r[3] = known ? 0x80 : 0x83; // recursion available; 3: no such name
            r[6] = 0, r[7] = known ? 1 : 0;
            r[8] = r[9] = r[10] = r[11] = 0;
            if (known)
                r.insert(r.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1});
            m_s.SendTo(r.data(), int(r.size()), from, port);
        }
    }
    CUdpSocket m_s;
    bool m_ok = false;
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

// Whether the calling thread has a network namespace of its own, apart from the process's.
bool InPrivateNetNamespace()
{
    char mine[64] = {}, process[64] = {};
    return ::readlink("/proc/thread-self/ns/net", mine, sizeof mine - 1) > 0 &&
           ::readlink("/proc/self/ns/net", process, sizeof process - 1) > 0 && std::strcmp(mine, process) != 0;
}

// The first IPv4 name server of the resolver's configuration; 0 when there is none.
uint32_t ConfiguredNameServer()
{
    std::ifstream in("/etc/resolv.conf");
    for (std::string line; std::getline(in, line);) {
        unsigned a, b, c, d;
        if (std::sscanf(line.c_str(), " nameserver %u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 &&
            c < 256 && d < 256)
            return Sys::MakeIPv4(uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d));
    }
    return 0;
}
} // namespace

// The survey computer's name is looked up when the mode is set and never on the ping path, so a
// name that cannot be found costs the receive threads nothing: output simply stays off. The
// sender binds the survey port less one.
TEST(LumSurvey, HostIsLookedUpOnceAndSentFromThePortBelow)
{
    RunIsolated([] {
        if (!InPrivateNetNamespace())
            GTEST_SKIP() << "the name server is stood in for only inside a private network namespace";
        const uint32_t ns = ConfiguredNameServer();
        if (ns == 0)
            GTEST_SKIP() << "no IPv4 name server configured";
        char cmd[96];
        std::snprintf(cmd, sizeof cmd, "ip addr add %u.%u.%u.%u/32 dev lo 2>/dev/null", Sys::IPv4Octet(ns, 0),
                      Sys::IPv4Octet(ns, 1), Sys::IPv4Octet(ns, 2), Sys::IPv4Octet(ns, 3));
        const int added = std::system(cmd); // fails harmlessly for an address lo already has
        (void)added;
        FakeDns dns(ns);
        ASSERT_TRUE(dns.Ok());
        Listener l;
        CLumaroNetwork net;
        net.survey->OnNetworkStart(); // what the network's start does, without its fixed ports
        CSurveyNetwork& sv = *net.survey;
        const CSurveyPingFacts f = Facts();
        // The port each ping arrived from.
        auto pingFrom = [&](int pings, double timeSec = 10.0) {
            std::vector<uint16_t> ports;
            for (int i = 0; i < pings; ++i) {
                Bytes img = Image(8, uint32_t(i), timeSec + 0.1 * i);
                sv.OnPing(img.data(), f, 5, 8, Calm());
            }
            uint8_t buf[4096];
            uint16_t port = 0;
            while (l.s.Receive(buf, sizeof buf, 150, nullptr, &port) >= 0)
                ports.push_back(port);
            return ports;
        };

        sv.SetMode("survey.test", kListenPort, 3, 30000);
        ASSERT_TRUE(sv.SocketOpen());
        const int asked = dns.questions;
        EXPECT_GE(asked, 1);
        auto ports = pingFrom(3);
        ASSERT_EQ(ports.size(), 3u);
        EXPECT_EQ(dns.questions, asked) << "no lookup per ping";
        EXPECT_EQ(ports[0], kListenPort - 1) << "the survey port less one";

        sv.SetMode("nowhere.invalid", kListenPort, 3, 30000);
        EXPECT_FALSE(sv.SocketOpen());
        const int before = dns.questions;
        EXPECT_GT(before, asked) << "the name was asked for";
        EXPECT_TRUE(pingFrom(3, 15.0).empty());
        EXPECT_EQ(dns.questions, before) << "an unknown name is not asked for again per ping";
        EXPECT_DOUBLE_EQ(sv.LastPingTime(), 15.2) << "the pings were still taken in";

        // A slow lookup holds no lock that pings wait for: a ping meanwhile is taken in at once
        // (its rate and saturation marking), with nothing to send it through yet.
        const int slowAsked = dns.questions;
        std::thread setter([&] { sv.SetMode("slow.test", kListenPort, 3, 30000); });
        for (int t = 0; t < 200 && dns.questions == slowAsked; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Bytes img = Image(8, 9, 20.0);
        sv.OnPing(img.data(), f, 5, 8, Calm());
        EXPECT_DOUBLE_EQ(sv.LastPingTime(), 20.0) << "the ping was taken while the name was looked up";
        EXPECT_TRUE(l.Collect(50).empty());
        setter.join();
        EXPECT_TRUE(sv.SocketOpen());
        EXPECT_EQ(pingFrom(1).size(), 1u);
    });
}

namespace {
std::mutex g_noticeMx;
std::vector<std::string> g_notices;
void OnNotice(const char* text, const char* title)
{
    std::lock_guard<std::mutex> l(g_noticeMx);
    g_notices.push_back(std::string(title) + ": " + text);
}
std::vector<std::string> Notices()
{
    std::lock_guard<std::mutex> l(g_noticeMx);
    return g_notices;
}
} // namespace

// The socket belongs to a run of the network: settings made while it is stopped are what the next
// start sends with, to the new host and port, from that port less one.
TEST(LumSurvey, StopChangeHostAndPortStartSendsToTheNewPlace)
{
    RunIsolated([] {
        constexpr uint16_t kSecondPort = kListenPort + 20;
        Listener first;
        CUdpSocket second;
        ASSERT_TRUE(second.Open() && second.Bind(kOther, kSecondPort));
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        CSurveyNetwork& sv = *net.survey;
        const CSurveyPingFacts f = Facts();
        sv.SetMode("127.0.0.1", kListenPort, 3, 30000);
        const auto ping = [&](uint32_t n) {
            Bytes img = Image(8, n, 10.0 + n);
            sv.OnPing(img.data(), f, 5, 8, Calm());
        };
        ping(1);
        uint8_t buf[4096];
        uint16_t from = 0;
        ASSERT_GT(first.s.Receive(buf, sizeof buf, 1000, nullptr, &from), 0);
        EXPECT_EQ(from, kListenPort - 1);

        net.Stop();
        EXPECT_FALSE(sv.SocketOpen()) << "stop closes the socket";
        sv.SetMode("127.0.0.3", kSecondPort, 3, 30000);
        EXPECT_FALSE(sv.SocketOpen()) << "a mode set while stopped waits for the start";
        ping(2);
        ASSERT_TRUE(net.Start());
        ping(3);
        uint32_t fromAddr = 0;
        ASSERT_GT(second.Receive(buf, sizeof buf, 1000, &fromAddr, &from), 0);
        EXPECT_EQ(from, kSecondPort - 1);
        EXPECT_EQ(U32(buf, 60), 3u) << "the ping sent while stopped went nowhere";
        EXPECT_TRUE(first.Collect(100).empty()) << "nothing more to the old place";
        net.Stop();
    });
}

// When the port below the survey port is taken, the records still go, from a port the system
// picks, and the operator is told through the message hook.
TEST(LumSurvey, TakenLocalPortFallsBackToAnEphemeralOneAndSaysSo)
{
    RunIsolated([] {
        Listener l;
        CUdpSocket squatter;
        ASSERT_TRUE(squatter.Open() && squatter.Bind(0, kListenPort - 1));
        LUM_SetMessageHook(OnNotice);
        CLumaroNetwork net;
        net.survey->OnNetworkStart();
        CSurveyNetwork& sv = *net.survey;
        sv.SetMode("127.0.0.1", kListenPort, 3, 30000);
        ASSERT_TRUE(sv.SocketOpen());
        const uint16_t port = sv.LocalPort();
        EXPECT_NE(port, kListenPort - 1);
        EXPECT_NE(port, 0);
        Bytes img = Image(8);
        sv.OnPing(img.data(), Facts(), 5, 8, Calm());
        uint8_t buf[4096];
        uint16_t from = 0;
        ASSERT_GT(l.s.Receive(buf, sizeof buf, 1000, nullptr, &from), 0);
        EXPECT_EQ(from, port);
        LUM_SetMessageHook(nullptr);
        EXPECT_EQ(Notices(), std::vector<std::string>{
                                 "LumaroComms: Survey output: local port " + std::to_string(kListenPort - 1) +
                                 " could not be bound; sending from port " + std::to_string(port) + " instead."});
    });
}
