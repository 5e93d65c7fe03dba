// The ping configuration and its neighbours on the wire: flag bytes by head type, link gate, profiler run bits, switch requests, gates.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace LumTest;
namespace PC = LumRec::PingCfg;

namespace {
struct SendRig {
    CLumaroNetwork net;
    std::unique_ptr<CRawHead> head;
    CLumSonar* sonar = nullptr;
    SendRig()
    {
        EXPECT_TRUE(net.Start());
        head = std::make_unique<CRawHead>();
        sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->operatingState = LumRec::kLinkUp;
    }
    ~SendRig() { net.Stop(); }
    // The sonar as a profiler head whose beam-table transfer the test moves by hand; without gain
    // tables, the raw head never acknowledging them would hold the sends back.
    void Profiler(bool gainTables)
    {
        dynamic_cast<CLumGainModel&>(*sonar->gain).profilerTables = gainTables;
        {
            CMutexLock l(sonar->beamForming.mutex);
            sonar->modifierSource = nullptr;
        }
        sonar->SetHeadType(3);
    }
};
} // namespace

TEST(LumPingSend, FlagByteByHeadTypeAndOnlyWithTheLinkUp)
{
    RunIsolated([] {
        SendRig rig;
        struct Row {
            int type;
            int state;
            int flag; // 0: nothing sent
        } rows[] = {{33, LumRec::kLinkUp, 30},
                    {0, LumRec::kLinkUp, 2},
                    {38, LumRec::kLinkUp, 30},
                    {0, LumRec::kLinkProfile, 0}};
        for (const Row& r : rows) {
            rig.sonar->SetHeadType(r.type);
            rig.sonar->operatingState = r.state;
            rig.sonar->ping.Send();
            auto got = OfType(rig.head->Collect(100), LumRec::kPingConfig);
            if (!r.flag) {
                EXPECT_TRUE(got.empty()) << r.type;
                continue;
            }
            ASSERT_EQ(got.size(), 1u) << r.type;
            EXPECT_EQ(got[0].size(), size_t(PC::kSize));
            EXPECT_EQ(got[0][LumRec::kOutFlag], r.flag) << r.type;
            EXPECT_EQ(U16(got[0], LumRec::kId), 5);
            EXPECT_EQ(U16(got[0], PC::kMainGain) & PC::kGainSwitchTables, 0);
        }
    });
}

TEST(LumPingSend, ProfilerRunBitsPingTimerAndTableSwitch)
{
    RunIsolated([] {
        SendRig rig;
        CLumSonar& s = *rig.sonar;
        rig.Profiler(false);
        s.ping.SetEndRange(1000);
        s.ping.Send();
        // 1000 lines at 77505 lines/s: 13 ms, plus 20; the 10 ms service may have counted since.
        const int timer = s.image.PingTimer();
        EXPECT_GT(timer, 0);
        EXPECT_EQ((33 - timer) % 10, 0) << timer;
        auto got = OfType(rig.head->Collect(100), LumRec::kPingConfig);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(U16(got[0], PC::kRunWord) & (PC::kRunProfiler | PC::kRunImageWanted),
                  PC::kRunProfiler | PC::kRunImageWanted);
        EXPECT_EQ(U16(got[0], PC::kVeloWord) & PC::kVeloNonDefaultBeams, 0) << "the default table";

        // A non-default table goes to the pending copy; once loaded, the next configuration asks
        // for the switch with bit 12, and only that one.
        s.beamForming.SetBeamSpacing(2, -30.0f, 30.0f, s.acoustics.aperture);
        s.ping.SetPingMode(1);
        s.ping.inhibitImageData = 1;
        s.ping.Send();
        got = OfType(rig.head->Collect(100), LumRec::kPingConfig);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(U16(got[0], PC::kRunWord) & (PC::kRunProfiler | PC::kRunImageWanted), PC::kRunProfiler);
        EXPECT_EQ(U16(got[0], PC::kVeloWord) & PC::kVeloNonDefaultBeams, PC::kVeloNonDefaultBeams);
        EXPECT_EQ(s.image.PingTimer(), 0);
        EXPECT_EQ(s.beamForming.state, 1);
        s.beamForming.OnToggles(false, false, s.ping.switchAsked);
        s.beamForming.state = 3; // the transfer has loaded the table
        s.ping.Send();
        EXPECT_TRUE(s.ping.switchAsked);
        s.beamForming.OnToggles(true, false, s.ping.switchAsked); // the head has switched
        EXPECT_EQ(s.beamForming.applied.mode, 2);
        s.ping.Send();
        got = OfType(rig.head->Collect(100), LumRec::kPingConfig);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(U16(got[0], PC::kMainGain) & PC::kGainSwitchTables, PC::kGainSwitchTables);
        EXPECT_EQ(U16(got[1], PC::kMainGain) & PC::kGainSwitchTables, 0);
        EXPECT_EQ(U16(got[1], PC::kVeloWord) & PC::kVeloNonDefaultBeams, PC::kVeloNonDefaultBeams);
    });
}

// The packet carries the gain the head holds, and the bits decided at sending; the record keeps what
// the client set, so a setting is neither lost nor read back as the head's, and image data follow
// the inhibit on every send.
TEST(LumPingSend, ProfilerPacketCarriesTheHeadsGainWhileTheRecordKeepsTheClients)
{
    RunIsolated([] {
        SendRig rig;
        CLumSonar& s = *rig.sonar;
        auto& model = dynamic_cast<CLumGainModel&>(*s.gain);
        rig.Profiler(true);
        {
            // Tables of 1500 m/s are what the head holds; this head acknowledges no new ones.
            CMutexLock l(s.beamForming.mutex);
            model.applied.sosU16 = 15000;
        }
        s.ping.SetEndRange(1000);
        s.ping.SetSpeedOfSound(14800);
        for (int i = 0; i < 3; ++i) {
            s.ping.inhibitImageData = i == 1;
            s.ping.Send();
            const auto got = OfType(rig.head->Collect(100), LumRec::kPingConfig);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(U16(got[0], PC::kSpeedOfSound), 15000) << "the head still holds the tables of 1500 m/s";
            EXPECT_EQ(U16(got[0], PC::kRunWord) & PC::kRunImageWanted, i == 1 ? 0 : PC::kRunImageWanted)
                << "send " << i;
            EXPECT_EQ(s.ping.W(48), 14800);
            EXPECT_EQ(s.ping.W(16) & 0xC, 0) << "the run bits are the packet's, not the record's";
            CMutexLock l(s.beamForming.mutex);
            EXPECT_EQ(model.requested.sosU16, 14800);
        }
    });
}

TEST(LumPingSend, RestartedProfilerGetsItsBeamTableAgain)
{
    RunIsolated([] {
        SendRig rig;
        CLumSonar& s = *rig.sonar;
        rig.Profiler(false);
        s.beamForming.SetBeamSpacing(2, -30.0f, 30.0f, s.acoustics.aperture);
        s.ping.Send();
        ASSERT_EQ(s.beamForming.state, 1);
        s.beamForming.state = 2; // a block on its way when the head restarts
        s.Reconfigure();
        s.ping.Send();
        EXPECT_EQ(s.beamForming.state, 1) << "the table starts again";
    });
}

TEST(LumPingSend, GatesInhibitAndPhaseFilterCommands)
{
    RunIsolated([] {
        SendRig rig;
        CLumSonar& s = *rig.sonar;
        std::vector<uint16_t> gates(512);
        for (int i = 0; i < 256; ++i) {
            gates[size_t(2 * i)] = uint16_t(100 + i);
            gates[size_t(2 * i + 1)] = uint16_t(900 + i);
        }
        s.ping.SetDigitisationGates(nullptr);
        s.ping.SetDigitisationGates(gates.data());
        auto got = OfType(rig.head->Collect(100), LumRec::kGates);
        ASSERT_EQ(got.size(), 1u);
        namespace G = LumRec::Gates;
        EXPECT_EQ(got[0].size(), size_t(LumRec::kGatesSize));
        EXPECT_EQ(U16(got[0], G::kPairs + G::kStart), 100);
        EXPECT_EQ(U16(got[0], G::kPairs + G::kEnd), 900);
        EXPECT_EQ(U16(got[0], G::kPairs + G::kPairSize * 255 + G::kStart), 355);
        EXPECT_EQ(s.ping.gatesOwner, 5);
        // A reconfiguration sends the gates again, as they belong to this sonar.
        s.Reconfigure();
        EXPECT_EQ(OfType(rig.head->Collect(100), LumRec::kGates).size(), 1u);

        // New gates while the worker holds the beam lock for a while are still written.
        {
            std::atomic<bool> held{false};
            std::thread worker([&] {
                CMutexLock l(s.beamForming.mutex);
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            });
            while (!held)
                std::this_thread::yield();
            gates[0] = 200;
            s.ping.SetDigitisationGates(gates.data());
            worker.join();
            got = OfType(rig.head->Collect(100), LumRec::kGates);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(U16(got[0], G::kPairs + G::kStart), 200);
        }

        // The timer asks for the ping after slot 0's when it runs out.
        s.image.SetPingTimer(15);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto asked = OfType(rig.head->Collect(100), LumRec::kPingResend);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(LumBytes::U32(asked[0].data(), LumRec::PingResend::kPing), 1u);
    });
}
