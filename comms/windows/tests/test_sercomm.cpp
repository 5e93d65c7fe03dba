// The hub comms window without a screen: the hub status list and its lines, the selected hub's data, acknowledgements, stay-alives and expiry, idle triggers, ZDA at a pulse edge, the time-sync callback and the port settings files.
#include "comms/windows/SerComm.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/LumHeadPorts.h"

#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/ReportTap.h"
#include "comms/udp/tests/HoldGate.h"
#include "comms/windows/tests/HubRig.h"
#include "core/base/OruMsg.h"
#include "core/settings/ESet.h"
#include "core/time/TmSync.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace HubTest;
using CommsTest::ReportTap;

namespace {

constexpr uint16_t kHub = 100;
constexpr uint16_t kOther = 101;
const std::string kGga = "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\n";

// Raised alarms of a code (not the clears).
size_t Raised(const ReportTap& tap, uint32_t code)
{
    size_t n = 0;
    for (const Oru::Report& r : tap.Alarms(code))
        n += r.state > 0 ? 1 : 0;
    return n;
}

std::string StatusText(const ReportTap& tap, uint32_t code)
{
    const auto all = tap.Statuses(code);
    return all.empty() ? std::string() : all.back().text;
}

struct Hub {
    Recorder net;
    CSerComm wnd{net};

    void Enable(int on = 1) { wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(on)); }
    // Comms on with hub kHub on the network; the start-up calls forgotten.
    void Start()
    {
        Deliver(CLumHubLink::kHubStatus, Status{}.Packet());
        Enable();
        ASSERT_EQ(wnd.Enabled(), 1);
        net.Clear();
    }
    void Decode(int port, const char* decoder)
    {
        wnd.m_ports[port].m_decode = CommsTest::DecoderIndex(decoder);
        wnd.m_ports[port].SetDecode();
    }
};

TEST(HubStatusList, TemperaturesAndLinkSpeedsAsTheHubCodesThem)
{
    const std::pair<uint16_t, double> internal[] = {
        {0x8064, 25.0}, {0x0064, 0.0}, {0x83FC, -1.0}, {0x8200, -128.0}, {0x81FF, 127.75}};
    for (auto [word, degrees] : internal)
        EXPECT_DOUBLE_EQ(CLumHubStatus::InternalTemp(word), degrees) << std::hex << word;
    EXPECT_NEAR(CLumHubStatus::PsuTemp(600), 22.15, 0.005);
    const std::pair<uint16_t, int> links[] = {{0x0000, 0},   {0x0300, 0},    {0x0800, 10},
                                              {0x0900, 100}, {0x0A00, 1000}, {0x0B00, 0}};
    for (auto [word, speed] : links)
        EXPECT_EQ(CLumHubStatus::LinkSpeed(word), speed) << std::hex << word;
}

// The millisecond tick wraps after 49 days; a hub's age must not jump with it.
TEST(HubStatusList, AgeHoldsAcrossTheTickWrap)
{
    const struct {
        uint32_t last, now, age;
    } cases[] = {{1000, 1000, 0}, {1000, 7000, 6000}, {0xFFFFFF00u, 0x100u, 0x200u}, {0xFFFFFFFFu, 0u, 1u}};
    for (const auto& c : cases) {
        CLumHubStatus e(kHub);
        e.m_lastStatusTick = c.last;
        EXPECT_EQ(e.AgeMs(c.now), c.age) << std::hex << c.last << " " << c.now;
        EXPECT_EQ(e.AgeMs(c.now) > CLumHubLink::kExpiryMs, c.age > CLumHubLink::kExpiryMs);
    }
}

TEST(HubStatusList, TwoHubsGetEntriesAndStatusLines)
{
    ReportTap tap;
    Hub hub;
    Status first;
    first.links[1] = 0xA00;
    Deliver(CLumHubLink::kHubStatus, first.Packet());
    Status second;
    second.id = kOther;
    second.internalWord = 0x0064;
    second.fixedIp = 0x0A000105;
    Deliver(CLumHubLink::kHubStatus, second.Packet());
    Deliver(CLumHubLink::kHubStatus, second.Packet());

    EXPECT_EQ(StatusText(tap, 1190), "1. Ver:0x0102 ID:100 Volts:48.1V DT:22.1 PT:25.00 Fixed IP 192:168:002:100");
    EXPECT_EQ(StatusText(tap, 1191), "2. Ver:0x0102 ID:101 Volts:48.1V DT:22.1 PT: N/P  Fixed IP 010:000:001:005");
    EXPECT_EQ(CSerComm::GetLumHubCount(), 2);
    {
        CLumHubStatusLock e(kHub, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->m_packetCount, 1u);
        EXPECT_EQ(e->m_ip, 0x7F000002u);
        EXPECT_EQ(e->m_mask, 0xFFFFFF00u);
        EXPECT_EQ(e->m_linkSpeeds[0], 100);
        EXPECT_EQ(e->m_linkSpeeds[1], 1000);
        EXPECT_EQ(e->m_linkSpeeds[2], 0);
        EXPECT_EQ(e->m_mac[2], 0x64);
        EXPECT_DOUBLE_EQ(e->m_internalTemp, 25.0);
    }
    {
        CLumHubStatusLock e(kOther, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->m_packetCount, 2u);
        EXPECT_DOUBLE_EQ(e->m_internalTemp, 0.0);
    }
    // Data of a hub counts as a packet but makes no entry; id 0 and unknown hubs give none.
    Deliver(CLumHubLink::kHubData, Text(kOther, 0, "x", 1));
    Deliver(CLumHubLink::kHubData, Text(7, 0, "x", 1));
    EXPECT_FALSE(CLumHubStatusLock(7, 0));
    EXPECT_FALSE(CLumHubStatusLock(0, 1));
    EXPECT_EQ(CLumHubStatusLock(kOther, 0)->m_packetCount, 3u);
    EXPECT_EQ(CLumHubStatusLock::First()->m_hubId, kHub);
}

TEST(HubStatusList, OnlyTheSelectedHubIsKeptAliveAndSilentHubsGo)
{
    ReportTap tap;
    Hub hub;
    Status other;
    other.id = kOther;
    Deliver(CLumHubLink::kHubStatus, other.Packet());
    hub.Start();
    hub.wnd.OnPoll(0.0);
    EXPECT_EQ(hub.net.Copy(hub.net.stayAlives), std::vector<uint16_t>{kHub});

    // The other hub has been silent for longer than the expiry.
    {
        CLumHubStatusLock e(kOther, 0);
        e->m_lastStatusTick = CLumHubStatus::TickNow() - CLumHubLink::kExpiryMs - 1;
    }
    hub.wnd.OnPoll(0.0);
    EXPECT_EQ(CSerComm::GetLumHubCount(), 1);
    EXPECT_EQ(StatusText(tap, 1191), "No longer present");
    EXPECT_EQ(hub.net.Copy(hub.net.stayAlives).size(), 2u);

    // Disabled: no stay-alive at all, and the library forgets the hub.
    hub.Enable(0);
    EXPECT_EQ(hub.net.Copy(hub.net.deleted), std::vector<uint16_t>{kHub});
    hub.net.Clear();
    hub.wnd.OnPoll(0.0);
    EXPECT_TRUE(hub.net.stayAlives.empty());
}

TEST(HubComms, EnablingPointsTheLibraryAtTheHubAndConfiguresEveryPort)
{
    Hub hub;
    hub.Enable();
    // The selected hub has not been heard: comms wait for it, through polls without it.
    hub.wnd.OnPoll(0.0);
    EXPECT_EQ(hub.wnd.Enabled(), 0);
    EXPECT_TRUE(hub.net.configs.empty());
    EXPECT_TRUE(hub.net.alt.empty());
    // Its first status starts them at the next poll, with no second switch-on.
    Deliver(CLumHubLink::kHubStatus, Status{}.Packet());
    hub.wnd.m_surveyNet = CLumHubLink::kSurveyFramed;
    hub.wnd.OnPoll(0.0);
    EXPECT_EQ(hub.wnd.Enabled(), 1);
    EXPECT_EQ(hub.net.alt, (std::vector<std::vector<int>>{{127, 0, 0, 2, 255, 255, 255, 0}}));
    EXPECT_EQ(hub.net.txToAlt, std::vector<int>{1});
    EXPECT_EQ(hub.net.survey, std::vector<int>{CLumHubLink::kSurveyFramed});
    ASSERT_EQ(hub.net.configs.size(), 8u);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(hub.net.configs[p], (Config{p, 5, 4, 1, 1, 1}));

    // Switched off while still waiting for another hub: that hub's status starts nothing.
    hub.Enable(0);
    hub.net.Clear();
    hub.wnd.m_hubId = kOther;
    hub.Enable();
    hub.Enable(0);
    Status other;
    other.id = kOther;
    Deliver(CLumHubLink::kHubStatus, other.Packet());
    hub.wnd.OnPoll(0.0);
    EXPECT_EQ(hub.wnd.Enabled(), 0);
    EXPECT_TRUE(hub.net.configs.empty());
    EXPECT_TRUE(hub.net.alt.empty());
}

TEST(HubComms, TheSelectedHubsBytesDecodeOnItsPortsAtTheTrigger)
{
    ReportTap tap;
    CommsTest::Tap records;
    Hub hub;
    hub.Decode(0, "GPGGA");
    hub.Decode(1, "GPGGA");
    hub.Start();
    // Another hub's data and records from no port are dropped; port A's sentence decodes.
    Deliver(CLumHubLink::kHubData, Text(kOther, 1, kGga, 1000));
    Deliver(CLumHubLink::kHubData, Data(kHub, {{9, 'x'}, {8, 'y'}}, 1000));
    Deliver(CLumHubLink::kHubData, Text(kHub, 0, kGga, 2000000));
    EXPECT_EQ(hub.wnd.Queued(), kGga.size() + 2);
    hub.wnd.OnTrigger(0.0, 0.05);
    EXPECT_EQ(hub.wnd.Queued(), 0u);
    EXPECT_NE(records.Last<CSnsrPos>(), nullptr);
    EXPECT_TRUE(hub.wnd.m_ports[1].m_lastMsg.empty());
    EXPECT_EQ(hub.wnd.m_lastHubTime, 2000000.0 + 1000.0 * double(kGga.size() - 1));
    const auto rx = tap.Statuses(CommsStatus::kHubRx);
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0].text.rfind(Oru::Format("Comm RxData Read %3d bytes last time = ", int(kGga.size() + 2)), 0), 0u);

    // A packet that claims more records than it holds is read to its end only.
    Bytes over = Text(kHub, 1, "ab", 3000000);
    LumBytes::Put16(over.data(), 10, 1000);
    Deliver(CLumHubLink::kHubData, over);
    EXPECT_EQ(hub.wnd.Queued(), 2u);
    // A packet cut inside its header holds none.
    Deliver(CLumHubLink::kHubData, Bytes(over.begin(), over.begin() + 12));
    EXPECT_EQ(hub.wnd.Queued(), 2u);

    // While disabled nothing is queued.
    hub.Enable(0);
    Deliver(CLumHubLink::kHubData, Text(kHub, 0, kGga, 4000000));
    EXPECT_EQ(hub.wnd.Queued(), 2u);
}

TEST(HubComms, IdleTriggersLetTheDataAgeGrow)
{
    ReportTap tap;
    Hub hub;
    hub.Decode(0, "GPGGA");
    hub.wnd.m_ports[0].m_alarmAge = 2.0;
    hub.Start();
    Deliver(CLumHubLink::kHubData, Text(kHub, 0, kGga, 2000000));
    hub.wnd.OnTrigger(0.0, 0.5);
    const double last = hub.wnd.m_lastTime;
    // Twenty triggers (the one with the bytes among them) keep the time; after that each moves it by its dt.
    for (unsigned i = 1; i < CLumHubLink::kIdleTriggers; ++i)
        hub.wnd.OnTrigger(0.0, 0.5);
    EXPECT_EQ(hub.wnd.m_lastTime, last);
    EXPECT_EQ(Raised(tap, CommsAlarm::PortAge(CommsAlarm::EPortKind::kHub, 0)), 0u);
    for (int i = 0; i < 6; ++i)
        hub.wnd.OnTrigger(0.0, 0.5);
    EXPECT_DOUBLE_EQ(hub.wnd.m_lastTime, last + 3.0);
    EXPECT_GT(Raised(tap, CommsAlarm::PortAge(CommsAlarm::EPortKind::kHub, 0)), 0u);
}

TEST(HubComms, AcknowledgementsAreCountedAndCode2AsksForARetry)
{
    Hub hub;
    hub.Start();
    const std::pair<uint16_t, std::pair<int, int>> cases[] = {{0, {1, 0}}, {2, {0, 1}}, {1, {0, 1}},     {3, {0, 1}},
                                                              {4, {0, 1}}, {5, {0, 0}}, {0xFFFF, {0, 0}}};
    for (auto [code, counts] : cases) {
        const int acks = hub.wnd.m_acks, errors = hub.wnd.m_ackErrors;
        Deliver(CLumHubLink::kHubAck, Ack(kHub, 77, code));
        EXPECT_EQ(hub.wnd.m_acks - acks, counts.first) << code;
        EXPECT_EQ(hub.wnd.m_ackErrors - errors, counts.second) << code;
    }
    EXPECT_EQ(hub.net.retries, (std::vector<std::vector<int>>{{kHub, CLumHubLink::kRetryKind, 77}}));
    // Another hub's acknowledgement is not ours.
    Deliver(CLumHubLink::kHubAck, Ack(kOther, 78, 2));
    EXPECT_EQ(hub.net.retries.size(), 1u);
}

TEST(HubComms, OutputGoesToTheSelectedHubOnlyWhileEnabled)
{
    Hub hub;
    char text[] = "$OUT\r\n";
    TX_MSG msg;
    msg.data = text;
    msg.count = 6;
    hub.wnd.m_ports[3].SendData(&msg);
    EXPECT_TRUE(hub.net.sends.empty());
    hub.Start();
    hub.wnd.m_ports[3].SendData(&msg);
    hub.wnd.SendData(8, &msg);
    EXPECT_EQ(hub.net.sends, (std::vector<std::pair<int, std::string>>{{3, "$OUT\r\n"}}));
}

TEST(HubComms, AZdaAtAPulseEdgeGivesAGpsSampleAtTheEdge)
{
    ReportTap tap;
    Hub hub;
    hub.Decode(0, "ZDA");
    hub.wnd.m_pps.m_sync = CPulsePerSecond::kEdgePositive;
    hub.Start();
    const uint64_t edge = 7000000;
    Deliver(CLumHubLink::kHubData, Data(kHub, {{SERIAL_BYTE_PACKET::kPpsCode, CPulsePerSecond::kLevelRising}}, edge));
    Deliver(CLumHubLink::kHubData, Text(kHub, 0, "$GPZDA,120000.00,13,12,2026,00,00*62\n", edge + 100000));
    hub.wnd.OnTrigger(0.0, 0.05);
    EXPECT_EQ(hub.wnd.m_pps.m_lastHubTime, double(edge));
    CBufEntry e;
    ASSERT_TRUE(hub.wnd.m_clock.GpsFit().Latest(e));
    EXPECT_DOUBLE_EQ(e.x, 7.0);
    CTm80 noon;
    noon.SetTime(2026, 12, 13, 12, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(e.y, double(noon));
    EXPECT_EQ(StatusText(tap, CommsStatus::kHubZda).rfind("Comm ZDA,12:00:00 13/12/2026 PPS ", 0), 0u);
}

TEST(HubComms, TimeSyncGivesPcTimeWhenDisabledAndMappedTimeWhenEnabled)
{
    Hub hub;
    ASSERT_EQ(hub.net.timeSync, &CLumHubLink::TimeSyncCallback);
    unsigned s = 0, us = 0;
    const double before = Sys::UnixTime();
    EXPECT_EQ(hub.net.timeSync(1000, 0, &s, &us), 0);
    EXPECT_NEAR(double(s) + us * 1e-6, before, 2.0);
    EXPECT_LT(us, 1000000u);

    hub.wnd.m_pps.m_sync = CPulsePerSecond::kEdgePositive;
    hub.Start();
    hub.wnd.OnTimeSource();
    // GPS samples a second apart make a fit (from the second one on): hub second 7 is noon.
    CTm80 noon;
    noon.SetTime(2026, 12, 13, 12, 0, 0, 0.0);
    CUtcTime utc;
    for (int i = 0; i < 3; ++i) {
        CTm80 t;
        t = double(noon) + i;
        hub.wnd.m_pps.m_lastHubTime = 7e6 + 1e6 * i;
        hub.wnd.ProcessZDA(t, utc);
    }
    const uint64_t at = 8500000;
    EXPECT_EQ(hub.net.timeSync(unsigned(at), unsigned(at >> 32), &s, &us), 1);
    EXPECT_EQ(int64_t(s), noon.GetTime() + 1);
    EXPECT_NEAR(us, 500000u, 2);
    hub.wnd.OnTrigger(0.0, 0.05);
    EXPECT_EQ(hub.wnd.m_shownTime, "GPS: 12:00:01 13/12/2026");
    double t = 0.0;
    EXPECT_EQ(hub.wnd.LumConvertToTimestamp(at, t), 1);
    EXPECT_NEAR(t, double(noon) + 1.5, 1e-6);
    // A stamp the fit cannot map is refused, not given the last mapped time, for a ping and for a survey
    // record alike.
    t = -1.0;
    EXPECT_EQ(hub.wnd.LumConvertToTimestamp(1000, t), 0);
    EXPECT_EQ(t, -1.0);
    EXPECT_EQ(hub.net.timeSync(1000, 0, &s, &us), 0);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(us, 0u);

    // The PC clock chosen: PC time again, and the result says so.
    hub.wnd.m_timeChoice = CLumHubLink::kChoicePc;
    EXPECT_EQ(hub.net.timeSync(unsigned(at), 0, &s, &us), 0);
    hub.wnd.OnTrigger(0.0, 0.05);
    EXPECT_EQ(hub.wnd.m_shownTime.rfind("PC(Local): ", 0), 0u);
    hub.Enable(0);
    EXPECT_EQ(hub.wnd.LumConvertToTimestamp(at, t), 0);
}

TEST(HubComms, HandlerOnTheLibrarysThreadWhileTheMainThreadTriggersAndPolls)
{
    Hub hub;
    hub.Decode(0, "GPGGA");
    hub.Start();
    std::atomic<bool> done{false};
    std::thread rx([&] {
        for (int i = 0; i < 200; ++i) {
            Status st;
            st.timeUs = 1000000ull * uint64_t(i + 1);
            Deliver(CLumHubLink::kHubStatus, st.Packet());
            Deliver(CLumHubLink::kHubData, Text(kHub, 0, kGga, st.timeUs));
            Deliver(CLumHubLink::kHubAck, Ack(kHub, uint16_t(i), 0));
            unsigned s, us;
            CLumHubLink::TimeSyncCallback(unsigned(st.timeUs), 0, &s, &us);
        }
        done = true;
    });
    while (!done) {
        hub.wnd.OnTrigger(0.0, 0.05);
        hub.wnd.OnPoll(0.0);
    }
    rx.join();
    hub.wnd.OnTrigger(0.0, 0.05);
    EXPECT_EQ(hub.wnd.m_acks, 200);
    EXPECT_EQ(hub.wnd.Queued(), 0u);
    EXPECT_EQ(hub.wnd.m_ports[0].m_lastMsg, kGga.substr(0, kGga.size() - 1));
}

// Holds the trigger inside the first position record's broadcast until released.
class DecodeGate : public COruWnd {
public:
    DecodeGate() { s_snsrRx.AddTail(this); }
    ~DecodeGate() override
    {
        Release();
        Unlink();
    }
    void OnSnsrMsg(int, void* p) override
    {
        if (dynamic_cast<CSnsrPos*>(static_cast<CSnsrInf*>(p)))
            m_gate.Pass();
    }
    bool WaitHeld() { return m_gate.WaitHeld(std::chrono::seconds(10)); }
    void Release() { m_gate.Release(); }

private:
    HoldGate m_gate;
};

// A status is stamped with this machine's time when it arrives: a decode (and whatever its receivers
// do) in the trigger never keeps the hub thread waiting for the clock model.
TEST(HubComms, StatusesAreTakenInWhileTheTriggerIsInsideADecode)
{
    Hub hub;
    hub.Decode(0, "GPGGA");
    hub.Start();
    DecodeGate gate;
    Deliver(CLumHubLink::kHubData, Text(kHub, 0, kGga, 5000000));
    std::thread trigger([&] { hub.wnd.OnTrigger(0.0, 0.05); });
    ASSERT_TRUE(gate.WaitHeld());
    const unsigned before = hub.wnd.m_clock.PcFit().Count();
    auto status = std::async(std::launch::async, [] {
        Status st;
        st.timeUs = 6000000;
        Deliver(CLumHubLink::kHubStatus, st.Packet());
    });
    const bool taken = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gate.Release();
    trigger.join();
    status.wait();
    EXPECT_TRUE(taken);
    EXPECT_EQ(hub.wnd.m_clock.PcFit().Count(), before + 1);
}

// ---- port settings files ----

void VaryPorts(CSerComm& w)
{
    for (int p = 0; p < 8; ++p) {
        CLumHubPort& port = w.m_ports[p];
        port.m_mode = p == 6 ? CLumHubPort::kModeEcho + 2 : p % 2;
        port.m_baud = uint8_t(p);
        port.m_syncChar = uint8_t('\r' + p);
        port.m_alarmAge = 1.5 + p;
        port.m_bank = p % 3;
        port.m_decode = p;
    }
    w.m_pps.m_sync = CPulsePerSecond::kEdgeNegative;
    w.m_pps.m_alarmAge = 4.5;
    w.m_pps.m_bank = 2;
}

// The export goes where the operator names it, also into a data folder that has not been made yet.
TEST(HubFiles, ExportThenImportRestoresEveryPortAndResendsTheirConfigurations)
{
    TempDir tmp;
    Hub hub;
    VaryPorts(hub.wnd);
    const std::string path = tmp / "LumaroData/SerComm/hubports.xml";
    ASSERT_TRUE(hub.wnd.ExportTo(path));

    EXPECT_EQ(RunCommand("xmllint --noout " + path + " 2>&1; echo rc=$?").out, "rc=0\n");
    const std::string names =
        RunCommand("xmllint --xpath '/Marlith/*[@name=\"SerComm\"]/*/@name' " + path + " 2>&1").out;
    EXPECT_EQ(names, " name=\"PortA\"\n name=\"PortB\"\n name=\"PortC\"\n name=\"PortD\"\n name=\"PortE\"\n"
                     " name=\"PortF\"\n name=\"PortG\"\n name=\"PortH\"\n name=\"PPS\"\n");
    EXPECT_EQ(
        RunCommand("xmllint --xpath 'count(/Marlith/*[@name=\"SerComm\"]/*[@name=\"PortG\"]/Mode[@val=\"4\"])' " + path)
            .out,
        "1\n");

    Hub fresh;
    fresh.Start();
    ASSERT_TRUE(fresh.wnd.ImportFrom(path));
    for (int p = 0; p < 8; ++p) {
        const CLumHubPort& a = hub.wnd.m_ports[p];
        const CLumHubPort& b = fresh.wnd.m_ports[p];
        EXPECT_EQ(b.m_mode, a.m_mode) << p;
        // Port G takes port C's line.
        EXPECT_EQ(b.m_baud, p == 6 ? uint8_t(2) : uint8_t(p)) << p;
        EXPECT_EQ(b.m_syncChar, a.m_syncChar) << p;
        EXPECT_EQ(b.m_alarmAge, a.m_alarmAge) << p;
        EXPECT_EQ(b.m_bank, a.m_bank) << p;
        EXPECT_EQ(b.m_decode, a.m_decode) << p;
    }
    EXPECT_EQ(fresh.wnd.m_pps.m_sync, CPulsePerSecond::kEdgeNegative);
    EXPECT_EQ(fresh.wnd.m_pps.m_alarmAge, 4.5);
    EXPECT_EQ(fresh.wnd.m_pps.m_bank, 2);
    // Each port once; port G echoes port C with the negative edge, takes C's line and goes first.
    std::vector<int> ports;
    for (const Config& c : fresh.net.configs)
        ports.push_back(c.port);
    EXPECT_EQ(ports, (std::vector<int>{0, 1, 6, 2, 3, 4, 5, 7}));
    EXPECT_EQ(fresh.net.configs[2], (Config{6, 2, 4, 1, 1, 0x34}));
}

// A file that cannot be read or written changes nothing and says so; one of another collection, or with
// values out of their range, changes nothing beyond the ranges.
TEST(HubFiles, UnreadableOrForeignFilesChangeNothing)
{
    TempDir tmp;
    ReportTap tap;
    Hub hub;
    hub.wnd.m_ports[1].m_baud = 7;
    const std::string missing = tmp / "no-such-hub-file.xml";
    EXPECT_FALSE(hub.wnd.ImportFrom(missing));
    // A folder stands where the file would go.
    const std::string taken = tmp / "taken.xml";
    std::filesystem::create_directory(taken);
    EXPECT_FALSE(hub.wnd.ExportTo(taken));
    const auto alarms = tap.Alarms(CommsAlarm::kSettingsFile);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].text, "SerComm: Cannot read settings file " + missing);
    EXPECT_EQ(alarms[1].text.rfind("SerComm: Cannot write settings file " + taken + " (", 0), 0u) << alarms[1].text;

    // A file of another collection, and imported values out of their range.
    const std::string other = tmp / "foreign.xml";
    const auto write = [&](const char* col, const char* objects) {
        std::ofstream(other) << "<?xml version=\"1.0\"?>\n<Marlith date=\"x\">\n<Collection name=\"" << col << "\">\n"
                             << objects << "</Collection>\n</Marlith>\n";
    };
    write("SComm", "<Object name=\"PortB\" type=\"No Data\">\n<Baud val=\"3\"/>\n</Object>\n");
    EXPECT_TRUE(hub.wnd.ImportFrom(other));
    EXPECT_EQ(hub.wnd.m_ports[1].m_baud, 7);
    write("SerComm", "<Object name=\"PortB\" type=\"No Data\">\n<Mode val=\"99\"/>\n<RxSize val=\"-5\"/>\n</Object>\n"
                     "<Object name=\"PPS\" type=\"No Data\">\n<Sync val=\"9\"/>\n</Object>\n");
    EXPECT_TRUE(hub.wnd.ImportFrom(other));
    EXPECT_EQ(hub.wnd.m_ports[1].m_mode, CLumHubPort::kLastMode);
    EXPECT_EQ(hub.wnd.m_ports[1].m_rxSize, CPort::kDefaultRxSize);
    EXPECT_EQ(hub.wnd.m_pps.m_sync, CPulsePerSecond::kEdgeNegative);
}

} // namespace
