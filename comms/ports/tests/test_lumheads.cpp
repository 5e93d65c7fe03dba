// Sonar-head serial data: records queued by slot and port, decoding with mapped head times, status packets training the clock models, conversions (from several threads at once), output and ZDA time.
#include "comms/ports/LumHeadPorts.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/LumPackets.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/time/TmSync.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using CommsTest::LumStatus;
using CommsTest::ReportTap;
using CommsTest::Tap;

namespace {

const std::string kGga = "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\r\n";

struct Net : CLumSerialNet {
    struct Sent {
        int id;
        std::string bytes;
        int port;
    };
    std::vector<Sent> sent;
    std::vector<std::string> calls; // the configuration calls, written out
    int linkResult = 0;
    void SendRS232(int id, int length, const uint8_t* data, int port) override
    {
        sent.push_back({id, std::string(reinterpret_cast<const char*>(data), size_t(length)), port});
    }
    void Call(const std::string& c) { calls.push_back(c); }
    int InitComPort(int id, int com, int baud, int fwd, int headToPort, int p) override
    {
        Call(Oru::Format("InitComPort %d %d %d %d %d %d", id, com, baud, fwd, headToPort, p));
        return linkResult;
    }
    void SetNetworkConfigToDefaults(int id) override { Call(Oru::Format("NetDefaults %d", id)); }
    void SetNetworkRS232BaudRate(int id, unsigned b) override { Call(Oru::Format("NetBaud %d %u", id, b)); }
    void SetNetworkRS232Routing(int id, unsigned m, int t) override
    {
        Call(Oru::Format("NetRouting %d %u %d", id, m, t));
    }
    void SendNetworkConfig(int id) override { Call(Oru::Format("SendNet %d", id)); }
    void SetSerialRS232BaudRate(int id, int p, unsigned b) override { Call(Oru::Format("Baud %d %d %u", id, p, b)); }
    void SetSerialRS232TimeStamps(int id, int p, int t) override { Call(Oru::Format("Stamps %d %d %d", id, p, t)); }
    void SendSerialConfig(int id, int p) override { Call(Oru::Format("SendSerial %d %d", id, p)); }
};

struct Slots : CLumSlotSource {
    uint32_t ids[4] = {};
    bool SlotSonarId(int slot, uint32_t& id) const override
    {
        id = ids[slot];
        return true;
    }
    bool HasTwoSerialPorts(uint8_t type) const override { return type == 7; }
};

// A serial data record: version 1 (stamped, port 0) or version 2 with or without stamps.
std::vector<uint8_t> SerialRecord(char type, int version, uint16_t id, bool stamped, const std::string& bytes,
                                  uint64_t t0 = 0, uint64_t stepUs = 0)
{
    const int first = version == 1 ? CLumSerialData::kDataV1 : CLumSerialData::kData;
    const int size = stamped ? CLumSerialData::kStampedEntry : CLumSerialData::kPlainEntryV2;
    std::vector<uint8_t> r(size_t(first + size * int(bytes.size())), 0);
    CLumNetMsg{uint8_t(type), uint8_t(version), id}.Write(r.data());
    if (version == 2)
        r[CLumSerialData::kFlags] = stamped ? CLumSerialData::kStamped : 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t* e = r.data() + first + size * int(i);
        if (stamped) {
            const uint64_t t = t0 + stepUs * i;
            LumBytes::Put32(e, 0, uint32_t(t));
            LumBytes::Put16(e, 4, uint16_t(t >> 32));
            e[CLumSerialData::kStampedByte] = uint8_t(bytes[i]);
        } else {
            e[0] = uint8_t(bytes[i]);
        }
    }
    return r;
}

struct Heads : CLumHeadPorts {
    Net net;
    Slots slots;
    Heads()
    {
        m_net = &net;
        m_slots = &slots;
        m_enabled = 1;
    }
};

} // namespace

TEST(LumHeads, RecordsQueueForTheirSlotAndPort)
{
    Heads h;
    h.SetSlotId(1, 5);
    // A plain 'Y' message with 13 bytes after its header: six whole records, the odd byte dropped.
    auto y = SerialRecord('Y', 2, 5, false, "abcdef");
    y.push_back('z');
    h.LumRxData(int(y.size()), y.data());
    EXPECT_EQ(h.Queued(), 6u);
    // Version 1 without records, another version, a sonar without a slot, a short record: nothing.
    for (const auto& r :
         {SerialRecord('H', 1, 5, true, ""), SerialRecord('H', 3, 5, true, "x"), SerialRecord('H', 2, 9, true, "x")})
        h.LumRxData(int(r.size()), r.data());
    h.LumRxData(3, y.data());
    EXPECT_EQ(h.Queued(), 6u);
    h.m_enabled = 0; // disabled: nothing is queued
    h.LumRxData(int(y.size()), y.data());
    EXPECT_EQ(h.Queued(), 6u);
    h.m_enabled = 1;

    // The bytes reach port 1 of slot 1 (head port 3) untimed.
    CLumPort& port = h.m_ports[3];
    port.m_sync = 1;
    port.m_syncChar = 'f';
    port.m_decode = 0; // the plain decoder: the message is only shown
    port.SetDecode();
    h.DrainQueue();
    EXPECT_EQ(h.Queued(), 0u);
    EXPECT_EQ(port.m_lastMsg, "abcde");

    // Two slots with one id: the higher one gets the data.
    h.SetSlotId(3, 5);
    h.m_ports[7].m_syncChar = 'f';
    h.m_ports[7].m_sync = 1;
    h.m_ports[7].SetDecode();
    h.LumRxData(int(y.size()), y.data());
    h.DrainQueue();
    EXPECT_EQ(h.m_ports[7].m_lastMsg, "abcde");
}

// A head port's data-age line follows its place (slot and serial port), not its sonar's id: ids 20 and 50
// once put it on the line of a failed COM port and of lost serial data.
TEST(LumHeads, DataAgeLineFollowsThePlaceWhateverTheSonarId)
{
    for (uint32_t id : {1u, 9u, 20u, 50u, 110u, 3010u, 65535u}) {
        SCOPED_TRACE(id);
        // Fresh ports each time: a port says its stale data once a spell.
        CLumHeadPorts heads;
        for (CLumPort& port : heads.m_ports) {
            port.m_decode = CommsTest::DecoderIndex("GPGGA");
            port.SetDecode();
        }
        ReportTap reports;
        for (int slot = 0; slot < CLumHeadPorts::kSlots; ++slot)
            heads.SetSlotId(slot, id);
        for (int h = 0; h < CLumHeadPorts::kPorts; ++h)
            heads.m_ports[h].SetDataAge(1e6);
        const uint32_t first = CommsAlarm::PortAge(CommsAlarm::EPortKind::kHead, 0);
        for (int h = 0; h < CLumHeadPorts::kPorts; ++h)
            EXPECT_EQ(reports.Alarms(first + uint32_t(h)).size(), 1u) << h;
        // Not the line the id would have given.
        if (const uint32_t byId = CommsAlarm::kPortAge + id; byId < first || byId >= first + CLumHeadPorts::kPorts) {
            EXPECT_TRUE(reports.Alarms(byId).empty());
        }
    }
}

TEST(LumHeads, GgaThroughHeadPortZeroDecodesAtMappedTimes)
{
    // On the time base the PC times are seconds since 1980, where a double still tells microseconds apart;
    // the raw counter (nanoseconds) outgrows a millisecond's resolution after a few hours of uptime.
    // Its clock thread is stopped again whatever the outcome, before the program's statics go.
    TmSync::Init();
    struct ClockThread {
        ~ClockThread() { TmSync::Exit(); }
    } clockThread;
    Heads h;
    Tap tap;
    h.slots.ids[0] = 5;
    // Status packets put head clock 1000 s at PC time 51000 s, one a second.
    for (int i = 0; i < 5; ++i) {
        const auto s = LumStatus(5, uint64_t(1000 + i) * 1000000, true);
        h.LumRxStatus(s.data(), s.size());
    }
    EXPECT_TRUE(h.UpdateLumaroIDs());
    EXPECT_EQ(h.m_ports[0].m_portNum, 5);
    EXPECT_EQ(h.m_serialPortCount[0].load(), 2);
    EXPECT_EQ(h.m_ports[0].m_clock.PcFit().Count(), 5u);

    CLumPort& port = h.m_ports[0];
    port.m_decode = CommsTest::DecoderIndex("GPGGA");
    port.SetDecode();
    EXPECT_EQ(port.GetBaud(), 9600u);
    // The sentence's bytes at head times 1003.5 s on, 1 ms apart.
    const auto rec = SerialRecord('H', 2, 5, true, kGga, 1003500000, 1000);
    h.LumRxData(int(rec.size()), rec.data());
    h.DrainQueue();
    const CSnsrPos* pos = tap.Last<CSnsrPos>();
    ASSERT_NE(pos, nullptr);
    // The PC fit's times are those of this machine's clock; what is fixed is the offset to the first byte's mapping.
    CTm80 firstByte;
    port.m_clock.ConvertTime(firstByte, 1003.5);
    EXPECT_NEAR(pos->time, double(firstByte) - 1.0 / 960, 1e-6);
    // A whole byte time (about 1 ms) off is told apart.
    EXPECT_NEAR(port.m_lastDataTime, double(firstByte) + 0.001 * double(kGga.size() - 1), 5e-3);
}

TEST(LumHeads, StatusPacketsTrainTheRightModels)
{
    Heads h;
    h.slots.ids[2] = 6;
    const struct {
        uint16_t id;
        bool trainPorts;
        uint8_t format;
        unsigned window, slotPorts;
    } cases[] = {
        {6, true, 2, 1, 1},  // a slot's sonar: its head ports and the window
        {6, false, 0, 2, 1}, // without the flag: the window only
        {9, true, 2, 3, 1},  // no slot: the window only
        {6, true, 1, 3, 1},  // a format that is neither 0 nor 2 is ignored
        {0, true, 2, 3, 1},  // sonar id 0 is ignored
    };
    for (const auto& c : cases) {
        const auto s = LumStatus(c.id, 2000000, c.trainPorts, c.format);
        h.LumRxStatus(s.data(), s.size());
        EXPECT_EQ(h.m_clock.PcFit().Count(), c.window) << c.id << " " << int(c.format);
        EXPECT_EQ(h.m_ports[4].m_clock.PcFit().Count(), c.slotPorts);
        EXPECT_EQ(h.m_ports[5].m_clock.PcFit().Count(), c.slotPorts);
    }
    h.LumRxStatus(nullptr, 0);
    const auto s = LumStatus(6, 1, true);
    h.LumRxStatus(s.data(), CLumHeadPorts::kStatusClockEnd - 1); // too short to hold the clock
    EXPECT_EQ(h.m_clock.PcFit().Count(), 3u);
    // No task: nothing is learnt.
    h.m_slots = nullptr;
    h.LumRxStatus(s.data(), s.size());
    EXPECT_EQ(h.m_clock.PcFit().Count(), 3u);
}

TEST(LumHeads, ConversionsOfPingsAndProfiles)
{
    Heads h;
    h.SetSlotId(0, 5);
    for (double x : {10.0, 11.0, 12.0}) {
        h.m_ports[0].m_clock.AddPcTime(0, x, x + 100.0);
        h.m_clock.AddPcTime(0, x, x + 200.0);
    }
    std::vector<uint8_t> ping(CLumPingHead::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::PingHead), 2, 5}.Write(ping.data());
    std::vector<uint8_t> profile(CLumDMGData::kHeaderSize, 0);
    CLumNetMsg{'P', 2, 8}.Write(profile.data());
    LumBytes::Put64(profile.data(), CLumDMGData::kTime, 12500000);

    double out = -1;
    EXPECT_EQ(h.LumConvertPingHead(ping.data(), ping.size(), out), 0); // time stamp 0
    EXPECT_EQ(out, -1);
    LumBytes::Put64(ping.data(), CLumPingHead::kTime, 11500000);
    EXPECT_EQ(h.LumConvertPingHead(ping.data(), ping.size(), out), 1);
    EXPECT_DOUBLE_EQ(out, 111.5);
    EXPECT_EQ(h.LumConvertProfile(profile.data(), profile.size(), out), 1); // no slot: the window's model
    EXPECT_DOUBLE_EQ(out, 212.5);
    EXPECT_EQ(h.LumConvertProfile(profile.data(), CLumDMGData::kTime, out), 0);
    h.m_enabled = 0;
    EXPECT_EQ(h.LumConvertToTimestamp(12.0, 5, out), 0);
}

// At sea without time pairs from a head, every ping would take its model's construction time, and a ping
// the fit cannot map its last mapped time: the model refuses both, so the sequencer keeps its own stamp, as
// it does with no serial comms at all.
TEST(LumHeads, OnlyATrainedModelStampsPings)
{
    Heads h;
    h.slots.ids[0] = 5;
    h.SetSlotId(0, 5);
    std::vector<uint8_t> ping(CLumPingHead::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::PingHead), 2, 5}.Write(ping.data());
    const auto convert = [&](uint16_t id, double t) {
        double out = -1;
        const int ok = h.LumConvertToTimestamp(t, id, out);
        EXPECT_EQ(ok == 0, out == -1) << "a refusal leaves out alone, a conversion sets it";
        return ok;
    };
    const auto stamp = [&](double t) {
        LumBytes::Put64(ping.data(), CLumPingHead::kTime, uint64_t(t * 1e6));
        double out = -1;
        return h.LumConvertPingHead(ping.data(), ping.size(), out) ? out : -1;
    };

    // Nothing heard yet: neither the slot's sonar (id 5) nor one without a slot (id 9).
    EXPECT_EQ(stamp(10.5), -1);
    EXPECT_EQ(stamp(11.5), -1);
    EXPECT_EQ(convert(9, 10.5), 0);

    // Status packets without the flag that lets them train the head ports: the window's model learns
    // and answers for a sonar without a slot, never for the slot's sonar.
    for (int i = 0; i < 4; ++i) {
        const auto s = LumStatus(5, uint64_t(10 + i) * 1000000, false);
        h.LumRxStatus(s.data(), s.size());
    }
    EXPECT_EQ(convert(9, 11.5), 1);
    EXPECT_EQ(convert(5, 11.5), 0);

    // One pair is no fit yet; with a second the slot's pings map, each to its own time.
    h.m_ports[0].m_clock.AddPcTime(0, 10.0, 110.0);
    EXPECT_EQ(stamp(10.5), -1);
    h.m_ports[0].m_clock.AddPcTime(0, 11.0, 111.0);
    EXPECT_DOUBLE_EQ(stamp(11.5), 111.5);
    EXPECT_DOUBLE_EQ(stamp(12.5), 112.5);
    // A ping the fit cannot map keeps the sequencer's own stamp: the last mapped time would stamp every
    // such ping alike.
    const int misses = h.m_ports[0].m_clock.GetMissCount();
    EXPECT_EQ(stamp(9.0), -1);
    EXPECT_EQ(stamp(9.5), -1);
    EXPECT_EQ(h.m_ports[0].m_clock.GetMissCount(), misses + 2);
    EXPECT_DOUBLE_EQ(stamp(12.5), 112.5);
}

// The models are shared: the acquisition and the library map pings through them while the network
// thread trains them and the main thread maps bytes, keeps the fits and takes ZDA time.
TEST(LumHeads, ClockModelsServeEveryThreadAtOnce)
{
    const OruMode old = Oru::oruMode;
    Oru::oruMode = OruMode::kImaging; // the PC clock is never touched here
    {
        Heads h;
        h.slots.ids[0] = 5;
        for (int i = 0; i < 4; ++i) {
            const auto s = LumStatus(5, uint64_t(1000 + i) * 1000000, true);
            h.LumRxStatus(s.data(), s.size());
        }
        ASSERT_TRUE(h.UpdateLumaroIDs());
        // Each model maps once before the network thread runs its fit past the pings' time; from then
        // on a ping is mapped or refused, never given a torn or stale time.
        for (uint16_t id : {uint16_t(5), uint16_t(9)}) {
            double out = 0.0;
            ASSERT_EQ(h.LumConvertToTimestamp(1002.5, id, out), 1) << id;
        }
        std::atomic<bool> stop{false};
        std::atomic<int> converted{0}, refused{0}, running{0};
        // A slot's sonar and one without a slot, whose pings the window's own model maps.
        auto acquisition = [&](uint16_t id) {
            bool counted = false;
            while (!stop.load()) {
                double out = 0.0;
                const bool ok = h.LumConvertToTimestamp(1002.5, id, out) == 1 && std::isfinite(out);
                (ok ? converted : refused).fetch_add(1);
                if (!counted) {
                    counted = true;
                    running.fetch_add(1);
                }
            }
        };
        std::thread slotSonar(acquisition, uint16_t(5));
        std::thread otherSonar(acquisition, uint16_t(9));
        std::thread network([&] {
            // The fit moves on only once both pingers run: on a busy machine they may start late.
            while (running.load() < 2)
                std::this_thread::yield();
            for (int i = 4; i < 400; ++i) {
                const auto s = LumStatus(i % 2 ? 5 : 9, uint64_t(1000 + i) * 1000000, true);
                h.LumRxStatus(s.data(), s.size());
            }
        });
        CUtcTime utc;
        utc.year = 2026;
        utc.month = 12;
        utc.day = 13;
        CTm80 zda;
        zda = 1e9;
        for (int i = 0; i < 200; ++i) {
            const auto rec = SerialRecord('H', 2, 5, true, "$GP", uint64_t(1003 + i) * 1000000, 1000);
            h.LumRxData(int(rec.size()), rec.data());
            h.DrainQueue();
            h.m_ports[0].OnTrigger(0.0, 0.05);
            h.ProcessZDA(zda, utc);
        }
        network.join();
        stop = true;
        slotSonar.join();
        otherSonar.join();
        EXPECT_GT(converted.load(), 0);
    }
    Oru::oruMode = old;
}

TEST(LumHeads, OutputToTheHeadsOwnSerialPort)
{
    Heads h;
    h.SetSlotId(0, 5);
    char bytes[] = "$GPZDA\r\n";
    TX_MSG msg;
    msg.data = bytes;
    msg.count = 8;
    h.m_ports[1].SendData(&msg);
    h.m_ports[0].SendData(&msg);
    ASSERT_EQ(h.net.sent.size(), 2u);
    EXPECT_EQ(h.net.sent[0].id, 5);
    EXPECT_EQ(h.net.sent[0].port, 1);
    EXPECT_EQ(h.net.sent[0].bytes, "$GPZDA\r\n");
    EXPECT_EQ(h.net.sent[1].port, 0);
    h.m_online = 0;
    h.m_ports[1].SendData(&msg);
    h.m_online = 1;
    h.m_enabled = 0;
    h.m_ports[1].SendData(&msg);
    EXPECT_EQ(h.net.sent.size(), 2u);
}

TEST(LumHeads, ZdaFeedsTheGpsFitOnlyAtAHeadClockEdge)
{
    const OruMode old = Oru::oruMode;
    Oru::oruMode = OruMode::kImaging; // the PC clock is never touched here
    ReportTap reports;
    {
        Heads h;
        h.m_pps.m_sync = CPulsePerSecond::kEdgePositive;
        CUtcTime utc;
        utc.year = 2026;
        utc.month = 12;
        utc.day = 13;
        utc.hour = 1;
        CTm80 zda;
        zda = 1e9;
        h.ProcessZDA(zda, utc); // no edge yet
        EXPECT_EQ(h.m_clock.GpsFit().Count(), 0u);

        // An edge stamped by a head's clock at 7 s.
        h.NewPpsEdge(7.0, 7e6, CPulsePerSecond::kLevelRising, true);
        h.ProcessZDA(zda, utc);
        EXPECT_EQ(h.m_clock.GpsFit().Count(), 1u);
        const auto st = reports.Statuses(CommsStatus::kHeadZda);
        ASSERT_EQ(st.size(), 2u);
        EXPECT_EQ(st[0].text.rfind("Comm ZDA,01:00:00 13/12/2026 PPS ", 0), 0u);
    }
    Oru::oruMode = old;
}

TEST(LumHeads, SerialConfigurationOfAnIdentifiedSonar)
{
    Heads h;
    h.SetSlotId(1, 5);
    h.m_ports[2].m_baud = 6; // 115200, RS485, to this PC through the network
    h.m_ports[2].m_format = 1;
    h.m_ports[3].m_baud = 9; // an unknown code: 9600
    h.m_ports[3].m_routing = 256;
    h.net.linkResult = 0;
    h.InitLumRS232(5);
    const std::vector<std::string> toPc = {
        "InitComPort 5 0 115200 0 0 0",
        "NetDefaults 5",
        "NetBaud 5 115200",
        "NetRouting 5 4 1",
        "SendNet 5",
        "Baud 5 0 115200",
        "Stamps 5 0 1",
        "SendSerial 5 0",
        "InitComPort 5 0 9600 0 0 1",
        "Baud 5 1 9600",
        "Stamps 5 1 1",
        "SendSerial 5 1",
    };
    EXPECT_EQ(h.net.calls, toPc);
    EXPECT_DOUBLE_EQ(h.m_ports[2].m_charTime, 10.0 / 115200);

    // Port 0 bridged to COM 41: no time stamps, and the link's result is kept for the routing pass.
    h.net.calls.clear();
    h.m_ports[2].m_routing = 41;
    h.m_ports[2].m_format = 0;
    h.net.linkResult = 1;
    h.InitLumRS232(5);
    EXPECT_EQ(h.net.calls[0], "InitComPort 5 41 115200 0 1 0");
    EXPECT_EQ(h.net.calls[3], "NetRouting 5 0 0");
    EXPECT_EQ(h.m_ports[2].m_comLink, 1);

    // Routing back: only the bridged port is released from its COM port.
    h.net.calls.clear();
    h.m_ports[3].m_comLink = 0;
    h.net.linkResult = 0;
    h.OnLumRouting();
    EXPECT_EQ(h.net.calls, std::vector<std::string>{"InitComPort 5 0 115200 0 0 0"});
    EXPECT_EQ(h.m_ports[2].m_comLink, 0);

    // A sonar without ports here configures nothing.
    h.net.calls.clear();
    h.InitLumRS232(9);
    EXPECT_TRUE(h.net.calls.empty());
}
