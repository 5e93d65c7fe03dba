// The gain model against the simulated head: rescale curve and gain coefficients go over, the switch is asked for and toggle A ends it; a silent sub-unit fails the transfer.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumCoeffTransfer.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumSurveyNetwork.h"
#include "sonarnet/LumaroNetwork.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace LumTest;
namespace T = LumRec::Transfer;
namespace PC = LumRec::PingCfg;
namespace SR = LumRec::SurveyRange;
using Piece = CGainCoefficientsPacket;

namespace {
std::mutex g_msgMx;
std::vector<std::string> g_msgs;
void OnMessage(const char* text, const char* title)
{
    std::lock_guard<std::mutex> l(g_msgMx);
    g_msgs.push_back(std::string(title) + ": " + text);
}
size_t MessageCount()
{
    std::lock_guard<std::mutex> l(g_msgMx);
    return g_msgs.size();
}
// Acknowledgement waits long enough that one a busy machine delays is not taken for one lost on
// the way, where a test loses nothing: a late one would send its piece or block again.
constexpr uint32_t kPatientAckMs = 30000;
void BePatient(CLumGainModel& model)
{
    model.coeffWaitMs = kPatientAckMs;
    model.ackWaitMs = kPatientAckMs;
}
struct GainRig {
    CLumaroNetwork net;
    CLumSonar* sonar = nullptr;
    CLumGainModel* model = nullptr;
    GainRig()
    {
        CRecorder::Get().Clear();
        net.handler = &CRecorder::Handler;
        EXPECT_TRUE(net.Start());
        sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->operatingState = LumRec::kLinkUp;
        model = dynamic_cast<CLumGainModel*>(sonar->gain.get());
        if (model)
            BePatient(*model);
    }
    ~GainRig() { net.Stop(); }
    void AwaitStatus()
    {
        Await([&] { return sonar->linkVersion == 2; });
        EXPECT_EQ(sonar->linkVersion, 2);
    }
    // The head taken as the given type and one of its pings seen, so that the library knows its
    // toggle A before a switch is asked for.
    void PingOnce(CLumSim& sim, int type)
    {
        ASSERT_TRUE(sim.Ready());
        AwaitStatus();
        sonar->SetHeadType(type);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(sim.Cmd("pings 1"));
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(CRecorder::Get().WaitFor(PING_HEAD, 1, 30000));
    }
};

// A simulated head of the given type sending short pings of lines.
std::vector<std::string> LineHead(int type)
{
    return {"--id",   "5",     "--period", "50", "--type",  std::to_string(type),
            "--form", "lines", "--beams",  "16", "--lines", "20"};
}
} // namespace

TEST(LumGainSim, TablesGoOverAndToggleACommitsThem)
{
    RunIsolated([] {
        GainRig rig;
        CLumSim sim(LineHead(33));
        ASSERT_NO_FATAL_FAILURE(rig.PingOnce(sim, 33));
        CLumSonar& s = *rig.sonar;

        // What LUMX_SetPercentGain does for this head.
        rig.model->coeffs.SetPercentGain(40);
        ASSERT_TRUE(rig.model->SetRescalePercent(40));
        s.ping.Send();
        ASSERT_TRUE(Await([&] { return rig.model->coeffs.GetState() == 3 && rig.model->RescaleState() == 3; }));

        const std::vector<Bytes> rx = sim.Received();
        const std::vector<Bytes> rescale = OfType(rx, LumGain::kRescaleType);
        ASSERT_EQ(rescale.size(), 1u);
        ASSERT_EQ(rescale[0].size(), size_t(LumGain::kRescaleSize));
        EXPECT_EQ(rescale[0][T::kSelector], 40);
        uint8_t curve[256];
        ASSERT_TRUE(rig.model->CopyRescaleCurve(curve));
        EXPECT_TRUE(std::equal(curve, curve + 256, rescale[0].begin() + T::kData));
        // Digital curve to sub-unit 0, then stage 2 and stage 1 to sub-unit 1, four pieces each.
        std::vector<std::pair<uint8_t, uint8_t>> pieces;
        for (const Bytes& b : rx)
            if (const uint8_t t = b[LumRec::kType];
                t == T::kGainTableA || t == T::kGainTableB || t == T::kGainCoefficients) {
                EXPECT_EQ(b.size(), size_t(Piece::kSize));
                pieces.emplace_back(t, b[LumRec::kOutFlag]);
                EXPECT_EQ(b[Piece::kSequence], (pieces.size() - 1) % 4);
            }
        const std::vector<std::pair<uint8_t, uint8_t>> order = {
            {T::kGainTableB, 2},       {T::kGainTableB, 2},       {T::kGainTableB, 2},       {T::kGainTableB, 2},
            {T::kGainCoefficients, 4}, {T::kGainCoefficients, 4}, {T::kGainCoefficients, 4}, {T::kGainCoefficients, 4},
            {T::kGainTableA, 4},       {T::kGainTableA, 4},       {T::kGainTableA, 4},       {T::kGainTableA, 4}};
        EXPECT_EQ(pieces, order);

        // The next configuration asks for the switch; the head's toggle A in the following pings ends it.
        ASSERT_TRUE(sim.Cmd("clear"));
        s.ping.Send();
        s.ping.Send();
        std::vector<Bytes> cfg;
        ASSERT_TRUE(Await([&] { return (cfg = OfType(sim.Received(), LumRec::kPingConfig)).size() >= 2; }));
        EXPECT_EQ(U16(cfg[0], PC::kMainGain) & PC::kGainSwitchTables, PC::kGainSwitchTables);
        // (A configuration without the run bit stops the simulator's pinging; its count goes on.)
        ASSERT_TRUE(sim.Cmd("stop"));
        ASSERT_TRUE(sim.Cmd("pings 3"));
        ASSERT_TRUE(sim.Cmd("start"));
        EXPECT_TRUE(Await([&] { return rig.model->coeffs.GetState() == 0 && rig.model->RescaleState() == 0; }));
        EXPECT_EQ(rig.model->failures, 0u);

        // The head restarts and lost what it had: the rescale curve goes again at once, the
        // coefficients with the next ping configuration.
        ASSERT_TRUE(sim.Cmd("clear"));
        const uint32_t reconfigured = s.reconfigurations;
        ASSERT_TRUE(sim.Cmd("ready 0"));
        ASSERT_TRUE(sim.Cmd("status"));
        ASSERT_TRUE(sim.Cmd("ready 0x105"));
        ASSERT_TRUE(sim.Cmd("status"));
        ASSERT_TRUE(Await([&] { return s.reconfigurations > reconfigured; }));
        ASSERT_TRUE(Await([&] { return rig.model->RescaleState() == 3; }));
        s.ping.Send();
        ASSERT_TRUE(Await([&] { return rig.model->coeffs.GetState() == 3; }));
        const std::vector<Bytes> again = sim.Received();
        EXPECT_EQ(OfType(again, LumGain::kRescaleType).size(), 1u);
        EXPECT_EQ(OfType(again, T::kGainTableA).size(), 4u);
    });
}

TEST(LumGainSim, NoSpeedOfSoundOrASilentSubUnitLoadsNothing)
{
    RunIsolated([] {
        GainRig rig;
        CLumSim sim({"--id", "5", "--period", "50", "--type", "33"});
        ASSERT_TRUE(sim.Ready());
        rig.AwaitStatus();
        CLumSonar& s = *rig.sonar;
        s.SetHeadType(33);
        ASSERT_NE(rig.model, nullptr);
        // Short enough that the silent sub-unit's three waits pass soon, long enough that the other's
        // acknowledgements rarely miss it; one that does only sends its piece again.
        rig.model->coeffWaitMs = 1000;

        // Without a speed of sound the curves cannot be computed: nothing is sent.
        {
            CMutexLock l(s.ping.mutex);
            s.ping.SetW(PC::kSpeedOfSound, 0);
        }
        LUM_SetMessageHook(&OnMessage);
        rig.model->coeffs.MarkChanged();
        s.ping.Send();
        // The failure is counted, then the transfer left idle.
        EXPECT_TRUE(Await([&] { return rig.model->failures == 1u && rig.model->coeffs.GetState() == 0; }));
        ASSERT_EQ(rig.model->failures, 1u);
        // The operator is told, once, which head kept its old gain.
        ASSERT_TRUE(Await([&] { return MessageCount() == 1u; }));
        {
            std::lock_guard<std::mutex> l(g_msgMx);
            EXPECT_EQ(g_msgs[0].rfind("Lumaro: Sonar 5:", 0), 0u) << g_msgs[0];
        }

        // Sub-unit 1 stays silent: the digital curve goes, stage 2 fails after three waits and
        // stage 1 is not tried; the next configuration asks for no switch.
        ASSERT_TRUE(sim.Cmd("silent 4"));
        {
            CMutexLock l(s.ping.mutex);
            s.ping.SetW(PC::kSpeedOfSound, 15000);
        }
        s.ping.Send();
        EXPECT_TRUE(Await([&] { return rig.model->failures == 2u && rig.model->coeffs.GetState() == 0; }));
        ASSERT_EQ(rig.model->failures, 2u);
        EXPECT_TRUE(Await([&] { return MessageCount() == 2u; }));
        LUM_SetMessageHook(nullptr);
        const std::vector<Bytes> rx = sim.Received();
        std::set<int> digital;
        for (const Bytes& b : OfType(rx, T::kGainTableB))
            digital.insert(b[Piece::kSequence]);
        EXPECT_EQ(digital, (std::set<int>{0, 1, 2, 3}));
        EXPECT_EQ(OfType(rx, T::kGainCoefficients).size(), 3u);
        EXPECT_EQ(OfType(rx, T::kGainTableA).size(), 0u);
        ASSERT_TRUE(sim.Cmd("clear"));
        s.ping.Send();
        std::vector<Bytes> cfg;
        ASSERT_TRUE(Await([&] { return !(cfg = OfType(sim.Received(), LumRec::kPingConfig)).empty(); }));
        EXPECT_EQ(U16(cfg[0], PC::kMainGain) & PC::kGainSwitchTables, 0);
    });
}

TEST(LumGainSim, CInterfacePercentGainAndPreviewReachTheSecondGenerationModelOnly)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        // Whatever the sonars send goes to loopback.
        for (uint16_t id : {5, 6}) {
            LUMX_UseAltSonarIPAddress(id, 127, 0, 0, 2, 255, 255, 255, 0);
            LUMX_TxToAltIPAddress(id, 1);
        }
        LUMX_SetHeadType(5, 33);
        LUMX_SetHeadType(6, 3);
        LUMX_SetGainBoostParams(5, 4, 10, 28);
        LUMX_SetGainClamp(5, 80);
        LUMX_SetPercentGain(5, 40);
        int b1 = -1, b2 = -1, b3 = -1, clamp = -1, percent = -1;
        LUMX_GetGainBoostParams(5, &b1, &b2, &b3);
        LUMX_GetGainClamp(5, &clamp);
        LUMX_GetPercentGain(5, &percent);
        EXPECT_EQ(b1, 4);
        EXPECT_EQ(b2, 10);
        EXPECT_EQ(b3, 28);
        EXPECT_EQ(clamp, 80);
        EXPECT_EQ(percent, 40);
        uint8_t curve[256];
        LUMX_GetBMGRescaleCurve(5, curve);
        EXPECT_EQ(curve[17], 17) << "the curve is built when it is sent";
        // A long range is a full-length pulse: the boost runs from b1 to b2.
        short boost = -1, top = -1;
        LUMX_PreviewGainBoost(5, 6, 12, 30, 100.0f, 50, &boost, &top);
        EXPECT_EQ(boost, 9);
        EXPECT_EQ(top, 12);

        // A profiler has no percent gain or preview: those outputs stay as they were. Boost and
        // clamp answer on every head, here with their defaults.
        LUMX_SetPercentGain(6, 40);
        b1 = clamp = percent = -1;
        boost = -1;
        LUMX_GetGainBoostParams(6, &b1, &b2, &b3);
        LUMX_GetGainClamp(6, &clamp);
        LUMX_GetPercentGain(6, &percent);
        LUMX_PreviewGainBoost(6, 6, 12, 30, 100.0f, 50, &boost, &top);
        EXPECT_EQ(b1, 6);
        EXPECT_EQ(clamp, 95);
        EXPECT_EQ(percent, -1);
        EXPECT_EQ(boost, -1);
        LUM_StopLumaroNetwork();
    });
}

TEST(LumGainSim, ProfilerTablesGoBlockByBlockAndToggleAAppliesThem)
{
    RunIsolated([] {
        GainRig rig;
        CLumSim sim(LineHead(3));
        ASSERT_NO_FATAL_FAILURE(rig.PingOnce(sim, 3));
        CLumSonar& s = *rig.sonar;
        {
            CMutexLock l(s.ping.mutex);
            s.ping.SetW(PC::kAbsorbGain, 60);
            s.ping.SetW(PC::kSpreadGain, 15);
            s.ping.SetW(PC::kTxWord, 16);
        }
        s.ping.Send();
        ASSERT_TRUE(Await([&] { return rig.model->GainTablesLoaded(); }));
        const std::vector<Bytes> rx = sim.Received();
        for (uint8_t type : {T::kGainTableA, T::kGainTableB}) {
            const std::vector<Bytes> blocks = OfType(rx, type);
            ASSERT_EQ(blocks.size(), 4u) << int(type);
            for (size_t i = 0; i < blocks.size(); ++i) {
                EXPECT_EQ(blocks[i].size(), size_t(Piece::kSize));
                EXPECT_EQ(blocks[i][T::kSelector], i);
            }
            if (type == T::kGainTableA) { // 12-bit deltas: the top byte of every packed pair is 0
                for (int i = 0; i < 256; ++i)
                    EXPECT_EQ(blocks[0][T::kData + i * 4 + 3], 0) << i;
            }
        }
        EXPECT_EQ(rig.model->pending.absorption, 60);

        ASSERT_TRUE(sim.Cmd("clear"));
        s.ping.Send();
        std::vector<Bytes> cfg;
        ASSERT_TRUE(Await([&] { return !(cfg = OfType(sim.Received(), LumRec::kPingConfig)).empty(); }));
        EXPECT_EQ(U16(cfg[0], PC::kMainGain) & PC::kGainSwitchTables, PC::kGainSwitchTables);
        ASSERT_TRUE(sim.Cmd("stop"));
        ASSERT_TRUE(sim.Cmd("pings 3"));
        ASSERT_TRUE(sim.Cmd("start"));
        EXPECT_TRUE(Await([&] { return rig.model->GainTablesIdle() && !rig.model->GainTablesLoaded(); }));
        EXPECT_TRUE(Await([&] {
            CMutexLock l(s.beamForming.mutex);
            return rig.model->applied.absorption == 60;
        }));

        // The head restarts: the same gain goes again with the next ping configuration.
        ASSERT_TRUE(sim.Cmd("clear"));
        const uint32_t reconfigured = s.reconfigurations;
        ASSERT_TRUE(sim.Cmd("ready 0"));
        ASSERT_TRUE(sim.Cmd("status"));
        ASSERT_TRUE(sim.Cmd("ready 0x105"));
        ASSERT_TRUE(sim.Cmd("status"));
        ASSERT_TRUE(Await([&] { return s.reconfigurations > reconfigured; }));
        s.ping.Send();
        ASSERT_TRUE(Await([&] { return rig.model->GainTablesLoaded(); }));
        EXPECT_EQ(OfType(sim.Received(), T::kGainTableA).size(), 4u);
        EXPECT_EQ(OfType(sim.Received(), T::kGainTableB).size(), 4u);
    });
}

// A gain-table block or rescale curve lost on the way, which the head never answers, goes again once
// its acknowledgement is overdue: the transfer ends with the tables loaded and the resend counted.
TEST(LumGainSim, ATableBlockOrCurveLostOnTheWayGoesAgainAndTheTransferEnds)
{
    RunIsolated([] {
        const struct Row {
            const char* what;
            int type;
            std::vector<uint8_t> kinds; // the transfer's packet types, each of which must arrive whole
            int blocks;
        } rows[] = {
            {"profiler gain tables", 3, {T::kGainTableA, T::kGainTableB}, CLumGainModel::kTableBlocks},
            {"rescale curve", 33, {LumGain::kRescaleType}, 1},
        };
        for (const Row& r : rows) {
            GainRig rig;
            CLumSim sim(LineHead(r.type));
            ASSERT_NO_FATAL_FAILURE(rig.PingOnce(sim, r.type));
            CLumSonar& s = *rig.sonar;
            // Generous, so that an acknowledgement late on a busy machine is not taken for a lost one.
            rig.model->ackWaitMs = 3000;
            ASSERT_TRUE(sim.Cmd("gaindrop 1"));
            if (r.type == 3) {
                CMutexLock l(s.ping.mutex);
                s.ping.SetW(PC::kAbsorbGain, 60);
                s.ping.SetW(PC::kSpreadGain, 15);
                s.ping.SetW(PC::kTxWord, 16);
            } else {
                ASSERT_TRUE(rig.model->SetRescalePercent(40));
            }
            s.ping.Send();
            ASSERT_TRUE(Await(
                [&] { return r.type == 3 ? rig.model->GainTablesLoaded() : rig.model->RescaleState() == 3; }, 30000))
                << r.what;
            EXPECT_GE(rig.model->timedOutResends, 1u) << r.what;
            EXPECT_EQ(rig.model->unanswered, 0u) << r.what;
            // The lost one never reached the head; what did covers every block.
            const std::vector<Bytes> rx = sim.Received();
            for (uint8_t kind : r.kinds) {
                std::set<int> blocks;
                for (const Bytes& b : OfType(rx, kind))
                    blocks.insert(kind == LumGain::kRescaleType ? 0 : b[T::kSelector]);
                EXPECT_EQ(int(blocks.size()), r.blocks) << r.what << " " << int(kind);
            }
        }
    });
}

// A second-generation sonar made before its head told its id (id 1) sends it no tables; once the
// client gives it the real id, the worker starts them. (Production mode, where a sonar at id 1 may
// send at all, so the silence is the worker's.)
TEST(LumGainSim, WorkerWaitsForTheRealIdOfTheSonar)
{
    RunIsolated([] {
        CLumaroNetwork net;
        net.mode = 3;
        ASSERT_TRUE(net.Start());
        CRawHead head;
        CLumSonar* s = net.FindOrCreateSonar(1);
        s->altAddress = kHead;
        s->txToAlt = true;
        s->operatingState = LumRec::kLinkUp;
        s->SetHeadType(33);
        auto* model = dynamic_cast<CLumGainModel*>(s->gain.get());
        ASSERT_NE(model, nullptr);
        model->coeffWaitMs = 50;
        model->coeffs.MarkChanged();
        s->ping.Send();
        std::vector<Bytes> before = head.Until(LumRec::kPingConfig);
        ASSERT_FALSE(OfType(before, LumRec::kPingConfig).empty()) << "the ping configuration itself goes out";
        const std::vector<Bytes> after = head.Collect(300);
        before.insert(before.end(), after.begin(), after.end());
        EXPECT_TRUE(OfType(before, T::kGainTableB).empty());

        s->id = 5;
        s->WakeWorker();
        const auto got = OfType(head.Until(T::kGainTableB), T::kGainTableB);
        ASSERT_FALSE(got.empty());
        // The first piece that went at all carries the real id.
        EXPECT_EQ(U16(got[0], LumRec::kId), 5);
        net.Stop();
    });
}

namespace {
// The status type a client reads from its head: byte 25 of the last status the handler saw.
std::atomic<int> g_statusType{-1};
void TypeWatcher(int code, int length, void* packet)
{
    CRecorder::Handler(code, length, packet);
    if (code == LUM_STATUS && packet) // a status comes whole, with length -1
        g_statusType = static_cast<uint8_t*>(packet)[CLumStatusPacket::kHeadType];
}

// Stops the exported network when the test ends, also at a failed assertion: the next test starts its
// own, with sonar 5 unknown again.
struct ExportedNetwork {
    ExportedNetwork() = default;
    ExportedNetwork(const ExportedNetwork&) = delete;
    ExportedNetwork& operator=(const ExportedNetwork&) = delete;
    ~ExportedNetwork()
    {
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    }
};

// The exported network with sonar 5 sending to the simulated head on loopback.
CLumSonar* StartSonar5()
{
    CRecorder::Get().Clear();
    g_statusType = -1;
    LUM_SetHandlerFunction(&TypeWatcher);
    EXPECT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
    LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress(5, 1);
    CLumSonar* s = CLumaroNetwork::Instance().FindOrCreateSonar(5);
    if (s)
        BePatient(CLumGainModel::Of(*s));
    return s;
}
} // namespace

// The getters of the gain variables answer with what the profiler runs on: after the switch to
// new tables the head's values, while the client's record already holds its next settings.
TEST(LumGainSim, InForceGettersGiveTheHeadsTablesWhileTheRecordKeepsTheClients)
{
    RunIsolated([] {
        ExportedNetwork net;
        CLumSonar* s = StartSonar5();
        ASSERT_TRUE(s);
        CLumSim sim(LineHead(3));
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(Await([] { return g_statusType == 3; }));
        LUMX_SetHeadType(5, 3);
        auto& model = CLumGainModel::Of(*s);
        ASSERT_TRUE(Await([&] { return s->operatingState == LumRec::kLinkUp; }));
        ASSERT_TRUE(sim.Cmd("pings 1"));
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(CRecorder::Get().WaitFor(PING_HEAD, 1, 30000));

        // What the head gets: loaded, then switched to with toggle A.
        LUMX_SetEndRange(5, 1000);
        LUMX_SetAbsorbGain(5, 60);
        LUMX_SetSpreadGain(5, 15);
        LUMX_SetSpeedOfSound(5, 14800);
        LUMX_SetTXLength(5, 16);
        LUMX_SetRangeCompression(5, 1, 1);
        LUMX_SendLumaroPingConfig(5);
        ASSERT_TRUE(Await([&] { return model.GainTablesLoaded(); }));
        ASSERT_TRUE(sim.Cmd("clear"));
        LUMX_SendLumaroPingConfig(5);
        // The head's commands and its datagrams arrive on different paths: a configuration taken
        // after "start" would stop the pings that are to carry the switch.
        ASSERT_TRUE(Await([&] { return !OfType(sim.Received(), LumRec::kPingConfig).empty(); }));
        ASSERT_TRUE(sim.Cmd("stop"));
        ASSERT_TRUE(sim.Cmd("pings 3"));
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(Await([&] {
            CMutexLock l(s->beamForming.mutex);
            return model.applied.endRange == 1000;
        }));

        // The client's next settings, not sent.
        LUMX_SetEndRange(5, 2000);
        LUMX_SetAbsorbGain(5, 90);
        LUMX_SetSpreadGain(5, 25);
        LUMX_SetSpeedOfSound(5, 15200);
        LUMX_SetTXLength(5, 32);
        LUMX_SetRangeCompression(5, 2, 0);

        struct Row {
            const char* getter;
            std::function<int()> get;
            int head;
            int recordOffset;
            int client;
        } rows[] = {
            {"GetEndRange", [] { return int(LUMX_GetEndRange(5)); }, 1000, PC::kEndRange, 2000},
            {"GetAbsorbGain", [] { return int(LUMX_GetAbsorbGain(5)); }, 60, PC::kAbsorbGain, 90},
            {"GetSpreadGain", [] { return int(LUMX_GetSpreadGain(5)); }, 15, PC::kSpreadGain, 25},
            {"GetSpeedOfSound",
             [] {
                 short v = 0, lo, hi;
                 LUMX_GetSpeedOfSound(5, &v, &lo, &hi);
                 return int(v);
             },
             14800, PC::kSpeedOfSound, 15200},
            {"GetTXLength", [] { return int(LUMX_GetTXLength(5)); }, 16, PC::kTxWord, 32},
            {"GetRangeCompression",
             [] {
                 short c = 0, f = 0;
                 LUMX_GetRangeCompression(5, &c, &f);
                 return c | f << 8;
             },
             0x101, PC::kRangeCompression, 2},
            {"GetAcousticZoomRangeCompression",
             [] {
                 short c = 0, f = 0;
                 LUMX_GetAcousticZoomRangeCompression(5, 0, &c, &f);
                 return c | f << 8;
             },
             0x101, PC::kRangeCompression, 2},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(r.get(), r.head) << r.getter;
            CMutexLock l(s->ping.mutex);
            EXPECT_EQ(s->ping.W(r.recordOffset), r.client) << r.getter << ": the record keeps the client's value";
        }

        // The survey records carry the same values: transmit length at 44, spread x 240 / 500 at
        // 46, absorption at 47.
        const CSurveyPingFacts f = CSurveyPingFacts::FromSonar(*s);
        Bytes image(44 + 8 * 4, 0);
        std::vector<uint8_t> rec;
        CSurveyNetwork::BuildRangeRecord(rec, false, image.data(), 4, f, 30000, 0, 0);
        EXPECT_EQ(LumBytes::U16BE(rec.data(), SR::kTxLength), 16);
        EXPECT_EQ(rec[SR::kSpreadGain], 15 * 240 / 500);
        EXPECT_EQ(rec[SR::kAbsorbGain], 60);
        ASSERT_TRUE(sim.Cmd("stop"));
    });
}

// Boost and clamp set before the head has told its type are kept, answered by their getters, and
// go over in the first curves once the head turns out to be of the second generation.
TEST(LumGainSim, InForceBoostAndClampSetWhileTheTypeIsUnknownReachTheHead)
{
    RunIsolated([] {
        ExportedNetwork net;
        CLumSonar* s = StartSonar5();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->headType, 0);
        LUMX_SetGainBoostParams(5, 4, 10, 28);
        LUMX_SetGainClamp(5, 80);
        int b1 = -1, b2 = -1, b3 = -1, clamp = -1;
        LUMX_GetGainBoostParams(5, &b1, &b2, &b3);
        LUMX_GetGainClamp(5, &clamp);
        EXPECT_EQ(std::vector<int>({b1, b2, b3, clamp}), std::vector<int>({4, 10, 28, 80}));

        CLumSim sim({"--id", "5", "--period", "50", "--type", "33"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(Await([] { return g_statusType == 33; }));
        LUMX_SetHeadType(5, 33);
        ASSERT_TRUE(Await([&] { return s->operatingState == LumRec::kLinkUp; }));
        auto& model = CLumGainModel::Of(*s);
        LUMX_SendLumaroPingConfig(5);
        ASSERT_TRUE(Await([&] { return model.coeffs.GetState() == 3; }));

        const std::vector<Bytes> rx = sim.Received();
        const std::vector<Bytes> cfg = OfType(rx, LumRec::kPingConfig);
        const std::vector<Bytes> digital = OfType(rx, T::kGainTableB);
        ASSERT_FALSE(cfg.empty());
        ASSERT_EQ(digital.size(), 4u);
        Bytes sent;
        for (const Bytes& piece : digital)
            sent.insert(sent.end(), piece.begin() + CGainCoefficientsPacket::kHeader, piece.end());
        // The curve the head got is the one these boost and clamp make, not the defaults'.
        const auto curve = [&](bool ours) {
            GainCoefficients g;
            if (ours) {
                g.SetGainBoostParams(4, 10, 28);
                g.SetClamp(80);
            }
            g.TakePingConfig(cfg[0].data());
            EXPECT_TRUE(g.ComputeCurves(s->Acoustics().frequency));
            Bytes packed(LumGain::kPackedSize);
            g.CopyPacked(0, packed.data());
            return packed;
        };
        EXPECT_EQ(sent, curve(true));
        EXPECT_NE(sent, curve(false));
    });
}
