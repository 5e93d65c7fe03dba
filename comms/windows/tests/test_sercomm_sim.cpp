// The hub comms window against simulated hubs on loopback, through the real sonar network library: status list and lines, enabling (also before the hub is heard), port configurations, stay-alives, a decoded sentence timed by the trained clock model while the other hub's bytes are dropped, a pulse edge that ties a ZDA to the hub clock, resend requests and a hub that falls silent; and a hub whose status ends before its MAC address.
#include "comms/windows/SerComm.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/ReportTap.h"
#include "comms/windows/tests/HubRig.h"
#include "core/base/OruMsg.h"
#include "core/time/TmSync.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/tests/LumTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

using CommsTest::ReportTap;
using namespace LumTest;

namespace {

// Runs the window's trigger and poll phases as the main loop would, until done holds (10 s at most:
// the hubs are other processes, and the sanitizers slow everything down).
bool RunUntil(CSerComm& wnd, const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        wnd.OnTrigger(TmSync::GetTm(), 0.01);
        if (i % 10 == 0)
            wnd.OnPoll(TmSync::GetTm());
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A number of the simulator's "hubreport configs C stayalives S retries R lastretry Q".
int Report(CLumSim& sim, const std::string& what)
{
    std::istringstream in(sim.Ask("hubreport"));
    std::string word;
    while (in >> word)
        if (word == what && in >> word)
            return std::stoi(word);
    return -1;
}

bool HasStatus(const ReportTap& tap, uint32_t code, const std::string& text)
{
    for (const Oru::Report& r : tap.Statuses(code))
        if (r.text == text)
            return true;
    return false;
}

const std::string kGga = "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64";

TEST(HubSim, TwoHubsOneSelectedDecodedAndKeptAliveTheOtherDroppedWhenSilent)
{
    TmSync::Init();
    RunIsolated([] {
        ReportTap tap;
        CommsTest::Tap records;
        CSerComm wnd;
        wnd.m_ports[0].m_decode = CommsTest::DecoderIndex("GPGGA");
        wnd.m_ports[0].SetDecode();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        {
            CLumSim selected({"--hub", "1", "--id", "100", "--addr", "127.0.0.2", "--period", "50"});
            CLumSim other({"--hub", "1", "--id", "101", "--addr", "127.0.0.3", "--period", "50", "--hubtemp", "0x64"});
            ASSERT_TRUE(selected.Ready() && other.Ready());

            // Both hubs are listed with a status line each; the other one's internal temperature is absent.
            ASSERT_TRUE(RunUntil(wnd, [&] { return CSerComm::GetLumHubCount() == 2; }));
            int otherIndex = 0;
            {
                CLumHubStatusLock first = CLumHubStatusLock::First();
                otherIndex = first->m_hubId == 101 ? 0 : 1;
            }
            const uint32_t selectedLine = CommsStatus::kHub + uint32_t(1 - otherIndex);
            const uint32_t otherLine = CommsStatus::kHub + uint32_t(otherIndex);
            EXPECT_TRUE(
                HasStatus(tap, selectedLine,
                          Oru::Format("%d. Ver:0x0102 ID:100 Volts:48.0V DT:22.1 PT:25.00 Fixed IP 127:000:000:002",
                                      2 - otherIndex)));
            EXPECT_TRUE(
                HasStatus(tap, otherLine,
                          Oru::Format("%d. Ver:0x0102 ID:101 Volts:48.0V DT:22.1 PT: N/P  Fixed IP 127:000:000:003",
                                      otherIndex + 1)));
            {
                CLumHubStatusLock e(100, 0);
                ASSERT_TRUE(e);
                EXPECT_EQ(e->m_ip, 0x7F000002u);
                EXPECT_EQ(e->m_linkSpeeds[0], 100);
            }

            // Enabled: the library is pointed at the selected hub, which receives its eight ports.
            ASSERT_TRUE(selected.Cmd("clear") && other.Cmd("clear"));
            wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
            ASSERT_EQ(wnd.Enabled(), 1);
            ASSERT_TRUE(
                RunUntil(wnd, [&] { return Report(selected, "configs") >= 8 && Report(selected, "stayalives") >= 2; }));
            EXPECT_EQ(selected.Ask("hubconfigs"),
                      "hubconfigs 0:5,4,1,1,1 1:5,4,1,1,1 2:5,4,1,1,1 3:5,4,1,1,1 4:5,4,1,1,1 5:5,4,1,1,1 6:5,4,1,1,1 "
                      "7:5,4,1,1,1");
            EXPECT_EQ(Report(other, "configs"), 0);
            EXPECT_EQ(Report(other, "stayalives"), 0);

            // The status times train the clock model; a sentence on port A decodes at this machine's time.
            ASSERT_TRUE(RunUntil(wnd, [&] { return wnd.m_clock.PcFit().Count() >= 6; }));
            // The other hub's bytes, sent first, are dropped: only the selected hub's sentence decodes.
            ASSERT_TRUE(other.Cmd("hubserial 0 " + kGga + "\\r\\n"));
            const double before = TmSync::GetTm();
            ASSERT_TRUE(selected.Cmd("hubserial 0 " + kGga + "\\r\\n"));
            ASSERT_TRUE(RunUntil(wnd, [&] { return records.Last<CSnsrPos>() != nullptr; }));
            EXPECT_EQ(std::count_if(records.records.begin(), records.records.end(),
                                    [](const auto& r) { return dynamic_cast<const CSnsrPos*>(r.get()) != nullptr; }),
                      1);
            const double after = TmSync::GetTm();
            // The sentence's time is its first byte's hub time (the hub stamps its bytes a microsecond
            // apart) mapped by the trained model, less one character. How well the model matches this
            // machine's clock depends on how late the statuses were taken in, which a loaded machine
            // stretches: within the model's reset limit is all that can be asked of it here.
            // The hub's statuses go on training the model after the sentence was timed, and a late one
            // shifts it by microseconds: so the first byte is reached from the last byte's time as it was
            // mapped then, and today's model supplies only the span between the two, which a later fit
            // changes by far less than the margin.
            const double firstByteUs = wnd.m_lastHubTime - double(kGga.size() + 2 - 1);
            CTm80 firstNow;
            CTm80 lastNow;
            wnd.m_clock.ConvertTime(firstNow, firstByteUs / 1e6);
            wnd.m_clock.ConvertTime(lastNow, wnd.m_lastHubTime / 1e6);
            const double mapped = wnd.m_lastTime - (double(lastNow) - double(firstNow));
            EXPECT_NEAR(records.Last<CSnsrPos>()->time, mapped - wnd.m_ports[0].m_charTime, 1e-6);
            EXPECT_GT(records.Last<CSnsrPos>()->time, before - 2.0);
            EXPECT_LT(records.Last<CSnsrPos>()->time, after + 2.0);
            EXPECT_FALSE(tap.Statuses(CommsStatus::kHubRx).empty());

            // A send the hub answers with code 2 makes the window ask for it again.
            ASSERT_TRUE(selected.Cmd("hubresult 2"));
            char out[] = "$OUT\r\n";
            TX_MSG msg;
            msg.data = out;
            msg.count = 6;
            wnd.m_ports[1].SendData(&msg);
            ASSERT_TRUE(RunUntil(wnd, [&] { return Report(selected, "retries") >= 1; }));
            EXPECT_GE(wnd.m_ackErrors.load(), 1);

            // A pulse edge, then a whole-second ZDA on port C: the GPS fit's sample sits at the edge's
            // hub time, not at the sentence's bytes.
            wnd.m_ports[2].m_decode = CommsTest::DecoderIndex("ZDA");
            wnd.m_ports[2].SetDecode();
            wnd.m_pps.m_sync = CPulsePerSecond::kEdgePositive;
            ASSERT_TRUE(selected.Cmd("hubpps " + std::to_string(CPulsePerSecond::kLevelRising)));
            ASSERT_TRUE(selected.Cmd("hubserial 2 $GPZDA,120000.00,13,12,2026,00,00*62\\r\\n"));
            ASSERT_TRUE(RunUntil(wnd, [&] { return wnd.m_clock.GpsFit().Count() >= 1; }));
            CBufEntry sample;
            ASSERT_TRUE(wnd.m_clock.GpsFit().Latest(sample));
            ASSERT_GT(wnd.m_pps.m_lastHubTime, 0.0);
            EXPECT_LT(wnd.m_pps.m_lastHubTime, wnd.m_lastHubTime);
            EXPECT_NEAR(sample.x, wnd.m_pps.m_lastHubTime / 1e6, 1e-9);
            CTm80 noon;
            noon.SetTime(2026, 12, 13, 12, 0, 0, 0.0);
            EXPECT_DOUBLE_EQ(sample.y, double(noon));
            EXPECT_EQ(tap.Statuses(CommsStatus::kHubZda).size(), 1u);

            // The other hub falls silent: after five seconds it is gone and its line says so.
            ASSERT_TRUE(other.Cmd("period 0"));
            ASSERT_TRUE(RunUntil(wnd, [&] { return CSerComm::GetLumHubCount() == 1; }));
            EXPECT_TRUE(HasStatus(tap, CommsStatus::kHub + 1, "No longer present"));
            EXPECT_TRUE(CLumHubStatusLock(100, 0));
        }
        LUM_StopLumaroNetwork();
    });
    TmSync::Exit();
}

// Comms switched on before the hub is on the network (settings read at start, a hub powered up
// later) start with its first status: the hub receives its ports and stay-alives.
TEST(HubSim, CommsSwitchedOnBeforeTheHubIsHeardStartWithItsFirstStatus)
{
    TmSync::Init();
    RunIsolated([] {
        CSerComm wnd;
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
        EXPECT_EQ(wnd.Enabled(), 0);
        {
            CLumSim hub({"--hub", "1", "--id", "100", "--addr", "127.0.0.2", "--period", "50"});
            ASSERT_TRUE(hub.Ready());
            ASSERT_TRUE(RunUntil(wnd, [&] { return Report(hub, "configs") >= 8 && Report(hub, "stayalives") >= 1; }));
            EXPECT_EQ(wnd.Enabled(), 1);
        }
        LUM_StopLumaroNetwork();
    });
    TmSync::Exit();
}

// A hub with older firmware ends its status before the MAC address. Sent after a whole status of
// the same hub, through the library's receive path: the entry keeps no MAC byte of the whole one.
TEST(HubSim, ShortStatusAfterAWholeOneLeavesTheMacUnknown)
{
    TmSync::Init();
    RunIsolated([] {
        CSerComm wnd;
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        {
            CRawHead hub(kHead, 52903);
            HubTest::Status st;
            st.id = 102;
            auto seen = [&](uint32_t packets) {
                return RunUntil(wnd, [&] {
                    CLumHubStatusLock e(st.id, 0);
                    return e && e->m_packetCount == packets;
                });
            };
            hub.SendToLib(st.Packet(), 52902);
            ASSERT_TRUE(seen(1));
            {
                CLumHubStatusLock e(st.id, 0);
                EXPECT_EQ(std::vector<uint16_t>(e->m_mac, e->m_mac + 3), std::vector<uint16_t>(st.mac, st.mac + 3));
            }
            st.firmware = 0x0103;
            Bytes older = st.Packet();
            older.resize(CLumHubStatusPacket::kMac - 2);
            hub.SendToLib(older, 52902);
            ASSERT_TRUE(seen(2));
            CLumHubStatusLock e(st.id, 0);
            EXPECT_EQ(e->m_firmware, 0x0103);
            EXPECT_EQ(std::vector<uint16_t>(e->m_mac, e->m_mac + 3), std::vector<uint16_t>(3, 0));
        }
        LUM_StopLumaroNetwork();
    });
    TmSync::Exit();
}

} // namespace
