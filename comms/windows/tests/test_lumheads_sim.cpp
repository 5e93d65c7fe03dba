// Sonar-head serial ports against a simulated head on loopback, through the real sonar network library.
#include "comms/ports/LumHeadPorts.h"
#include "comms/windows/SComm.h"

#include "comms/decoders/Decode.h"
#include "comms/ports/tests/CommsTap.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/time/TmSync.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "sonarnet/tests/LumTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

using CommsTest::Tap;
using namespace LumTest;

namespace {

std::atomic<CLumHeadPorts*> g_heads{nullptr};

// The sequencer's packet handler, for the two codes the head ports take.
void Handler(int code, int length, void* packet)
{
    CLumHeadPorts* heads = g_heads.load();
    if (!heads || !packet)
        return;
    // Status comes with no length: the library hands on only whole status packets.
    if (code == SERIAL_DATA)
        heads->LumRxData(length, static_cast<const uint8_t*>(packet));
    else if (code == LUM_STATUS)
        heads->LumRxStatus(static_cast<const uint8_t*>(packet), CLumStatusPacket::kSize);
}

// The sonar network library itself.
struct Net : CLumSerialNet {
    void SendRS232(int id, int length, const uint8_t* data, int port) override
    {
        LUMX_SendRS232Ex(uint16_t(id), length, reinterpret_cast<const char*>(data), port);
    }
    int InitComPort(int id, int com, int baud, int fwd, int headToPort, int p) override
    {
        return LUMX_InitComPort(uint16_t(id), com, baud, fwd, headToPort, p);
    }
    void SetNetworkConfigToDefaults(int id) override { LUMX_SetNetworkConfigToDefaults(uint16_t(id)); }
    void SetNetworkRS232BaudRate(int id, unsigned b) override { LUMX_SetNetworkRS232BaudRate(uint16_t(id), b); }
    void SetNetworkRS232Routing(int id, unsigned m, int t) override { LUMX_SetNetworkRS232Routing(uint16_t(id), m, t); }
    void SendNetworkConfig(int id) override { LUMX_SendLumaroNetworkConfig(uint16_t(id)); }
    void SetSerialRS232BaudRate(int id, int p, unsigned b) override { LUMX_SetSerialRS232BaudRate(uint16_t(id), p, b); }
    void SetSerialRS232TimeStamps(int id, int p, int t) override { LUMX_SetSerialRS232TimeStamps(uint16_t(id), p, t); }
    void SendSerialConfig(int id, int p) override { LUMX_SendLumaroSerialConfig(uint16_t(id), p); }
};

struct Slots : CLumSlotSource {
    bool SlotSonarId(int slot, uint32_t& id) const override
    {
        id = slot == 0 ? 5 : 0;
        return true;
    }
    bool HasTwoSerialPorts(uint8_t) const override { return true; }
};

template <class Pred> bool DrainUntil(CLumHeadPorts& heads, Pred pred)
{
    // Up to 10 s: the head is another process, and a loaded machine under the sanitizers is slow to answer.
    for (int i = 0; i < 1000; ++i) {
        heads.DrainQueue();
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The distinct datagrams that hold text (the library sends serial data again until the head answers).
size_t CountHolding(const std::vector<Bytes>& all, const std::string& text)
{
    std::set<Bytes> distinct;
    for (const Bytes& b : all)
        if (std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end())
            distinct.insert(b);
    return distinct.size();
}

bool Contains(const std::vector<Bytes>& all, const std::string& text)
{
    return CountHolding(all, text) > 0;
}

} // namespace

TEST(LumHeadsSim, SerialDataAndStatusFromASimulatedHead)
{
    TmSync::Init(); // system time in seconds, as the models map to
    RunIsolated([] {
        Net net;
        Slots slots;
        CLumHeadPorts heads;
        heads.m_net = &net;
        heads.m_slots = &slots;
        heads.m_enabled = 1;
        heads.SetSlotId(0, 5);
        heads.m_ports[0].m_decode = CommsTest::DecoderIndex("GPGGA");
        heads.m_ports[0].SetDecode();
        heads.m_ports[0].GetBaud();
        heads.m_ports[1].m_syncChar = 'f';
        heads.m_ports[1].SetDecode();
        g_heads = &heads;
        Tap tap;

        LUM_SetHandlerFunction(&Handler);
        LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(5, 1);
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1);
        {
            CLumSim sim({"--id", "5", "--period", "20"});
            ASSERT_TRUE(sim.Ready());
            // The head's status packets carry its clock: both ports of its slot learn it.
            ASSERT_TRUE(DrainUntil(heads, [&] { return heads.m_ports[1].m_clock.PcFit().Count() >= 4; }));

            const double before = TmSync::GetTm();
            ASSERT_TRUE(
                sim.Cmd("serial 0 2 1 $GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\\r\\n"));
            ASSERT_TRUE(DrainUntil(heads, [&] { return tap.Last<CSnsrPos>() != nullptr; }));
            // Mapped from the head's stamp through the port's model: this machine's time, give or take a status period.
            EXPECT_NEAR(tap.Last<CSnsrPos>()->time, before, 0.5);

            ASSERT_TRUE(sim.Cmd("serial 1 2 0 abcdefg"));
            ASSERT_TRUE(DrainUntil(heads, [&] { return heads.m_ports[1].m_lastMsg == "abcde"; }));
            ASSERT_TRUE(sim.Cmd("serial 0 1 1 xyz\\n"));
            EXPECT_TRUE(DrainUntil(heads, [&] { return heads.m_ports[0].m_lastMsg == "xyz"; }));

            // Identified: the head is configured, one network and two serial configurations.
            ASSERT_TRUE(sim.Cmd("clear"));
            heads.InitLumRS232(5);
            size_t got = 0;
            for (int i = 0; i < 100 && got < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                got = sim.Received().size();
            }
            EXPECT_GE(got, 3u);

            // Port 1's output reaches the head's port 1.
            char out[] = "$PORT1OUT\r\n";
            TX_MSG msg;
            msg.data = out;
            msg.count = 11;
            heads.m_ports[1].SendData(&msg);
            bool seen = false;
            for (int i = 0; i < 200 && !seen; ++i) {
                seen = Contains(sim.Received(), "$PORT1OUT");
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(seen);
        }
        LUM_StopLumaroNetwork();
        LUM_SetHandlerFunction(nullptr);
        g_heads = nullptr;
    });
    TmSync::Exit();
}

TEST(LumHeadsSim, LoopbackSentenceLeavesAHeadPortOnlyAtEngineeringLevel)
{
    RunIsolated([] {
        Net net;
        CSComm comm;
        comm.SetOption("nPorts", "8");
        comm.m_net = &net;
        comm.SetSlotId(0, 5);
        comm.m_ports[1].m_routing = CSComm::kRouteLoopback;
        comm.m_enabled = 1;
        comm.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        const int level = Oru::oruLevel;

        LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(5, 1);
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1);
        {
            CLumSim sim({"--id", "5", "--period", "20"});
            ASSERT_TRUE(sim.Ready());
            ASSERT_TRUE(sim.Cmd("clear"));
            // The head does not answer serial sends, so the library repeats the first one it was
            // given: level 3's triggers must give none, level 4's first trigger the one seen.
            Oru::oruLevel = 3;
            for (int i = 0; i < 3; ++i)
                comm.OnTrigger(1.0 + 0.05 * i, 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(CountHolding(sim.Received(), "$GPGGA,"), 0u);
            Oru::oruLevel = 4;
            comm.OnTrigger(1.2, 0.05);
            size_t seen = 0;
            for (int i = 0; i < 300 && seen == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                seen = CountHolding(sim.Received(), "$GPGGA,");
            }
            EXPECT_EQ(seen, 1u);
            // The sentence is the fixed fix with the time of day, under a checksum our own decoders take.
            bool fixed = false;
            for (const Bytes& b : sim.Received()) {
                const std::string text(b.begin(), b.end());
                const size_t start = text.find("$GPGGA,");
                if (start == std::string::npos)
                    continue;
                const std::string sentence = text.substr(start, text.find("\r\n", start) - start);
                const char* fix = ",4722.68462,N,00813.94875,E,2,07,1.4,0.0,M,0.0,M,";
                fixed = fixed || sentence.find(fix) != std::string::npos;
                EXPECT_TRUE(CommsText::ChecksumHolds(sentence)) << sentence;
            }
            EXPECT_TRUE(fixed);
        }
        Oru::oruLevel = level;
        LUM_StopLumaroNetwork();
    });
}
