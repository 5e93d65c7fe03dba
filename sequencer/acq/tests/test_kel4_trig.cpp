// The sequencer's ping configuration as simulated heads on loopback receive it: soft gain by scheme, run mode, the speed-of-sound range and its alarm, the outer channel inhibit, the loop's pause, and the gain and compression codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/tests/ReportTap.h"
#include "data/PingGain.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingConfig.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;
namespace PC = LumRec::PingCfg;

namespace {

using Bytes = CLumSimClient::Bytes;

// The datagrams of one type a head received since its last "clear".
std::vector<Bytes> OfType(Head& head, uint8_t type, size_t least)
{
    std::vector<Bytes> out;
    for (const Bytes& b : head.Received())
        if (b.size() >= least && b[LumRec::kType] == type)
            out.push_back(b);
    return out;
}

// The newest state and text of an alarm code, {-99, ""} before any.
std::pair<int, std::string> Last(const TestReport::ReportTap& tap, uint32_t code)
{
    const std::vector<Oru::Report> alarms = tap.Alarms(code);
    return alarms.empty() ? std::pair<int, std::string>{-99, ""} : std::pair{alarms.back().state, alarms.back().text};
}

// The head has a status record and the library counts its link up (after its second status), so
// configurations reach it.
bool HeadUp(uint16_t id)
{
    return WaitForLinkUp(id);
}

class Kel4TrigNet : public ::testing::Test {
protected:
    void SetUp() override { OneHeadOnline(seq, task, kId); }
    void TearDown() override
    {
        CTgtImg::DelImg(img);
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }
    // A ping for slot 1 of the head, as the loop would hand it over.
    CPing& Ping()
    {
        if (!img)
            img = CTgtImg::GetImg();
        CPing& p = *img->Ping();
        p.PingID = 1;
        p.RX1_ID = p.TX1_ID = kId;
        p.EndRngM = 20.0f;
        return p;
    }
    // Configures and sends one ping; the configuration the head received.
    Bytes Trigger(Head& head)
    {
        EXPECT_TRUE(head.Cmd("clear"));
        seq.TrigAq(img, *img->Ping());
        std::vector<Bytes> got;
        EXPECT_TRUE(WaitUntil([&] { return !(got = OfType(head, LumRec::kPingConfig, PC::kSize)).empty(); }, 5000));
        return got.empty() ? Bytes(PC::kSize, 0) : got.back();
    }

    static constexpr uint16_t kId = 5;
    CKel4Seq seq;
    CTskLumaro task;
    CTgtImg* img = nullptr;
};

} // namespace

TEST(Kel4TrigCodes, SoftGainFollowsTheSchemeAndSaturates)
{
    struct Case {
        int16_t gain;
        int scheme;
        uint32_t want;
    } cases[] = {
        {0, PingGain::kDb, 255},             // no logarithmic gain: the unset value, not multiplied
        {60, PingGain::kDb, 256000},         // 1000 x 256
        {96, PingGain::kDb, 16152576},       // 63096 x 256, below the 24-bit limit
        {97, PingGain::kPercent, 255},       // beyond 96 dB
        {10, PingGain::kLinear, 2560},       // linear: x 256
        {-1, PingGain::kLinear, 0xFFFFFF},   // a negative gain compares unsigned and saturates
        {32767, PingGain::kLinear, 8388352}, // the largest linear gain still fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKel4Seq::SoftGainValue(c.gain, c.scheme), c.want) << "gain " << c.gain << " scheme " << c.scheme;
    const std::pair<unsigned, int> codes[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {8, 3}, {16, 4}, {32, 0}};
    for (auto [factor, code] : codes)
        EXPECT_EQ(CKel4Seq::CompressionCode(factor), code) << "factor " << factor;
}

TEST_F(Kel4TrigNet, ManualConfigurationCarriesTheSoftGainAndRunModeOfThePing)
{
    Head head(kId, 2, {"--type", "2", "--keep", "all"});
    ASSERT_TRUE(HeadUp(kId));
    task.Advanced = 1;
    task.HeadType[0] = 2;
    struct Case {
        int scheme;
        int16_t gain;
        uint16_t trigger;
        uint32_t softGain;
        uint16_t runWord; // run flag and ping mode
    } cases[] = {
        {PingGain::kDb, 60, PingTrigger::kRun, 256000, PC::kRunFlag | 2},
        {PingGain::kDb, 0, PingTrigger::kOnDemand1, 255, 1},
        {PingGain::kLinear, -1, PingTrigger::kFree, 0xFFFFFF, 0},
        {PingGain::kPercent, 96, PingTrigger::kOnDemand2, 16152576, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " gain " << c.gain);
        CPing& p = Ping();
        p.GainMode = uint16_t(c.scheme);
        p.bfGain = c.gain;
        p.Trigger = c.trigger;
        p.SosAtXd = 1480.0f;
        const Bytes cfg = Trigger(head);
        EXPECT_EQ(LumBytes::U32(cfg.data(), PC::kSoftGain), c.softGain);
        EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kRunWord) & (PC::kRunFlag | PC::kPingModeBits), c.runWord);
        EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kSpeedOfSound), 14800);
    }
}

TEST_F(Kel4TrigNet, SpeedOfSoundOutsideItsRangeIsSentAs1500WithAnAlarmThatTheNextGoodPingClears)
{
    TestReport::ReportTap alarms;
    Head head(kId, 2, {"--type", "2", "--keep", "all"});
    ASSERT_TRUE(HeadUp(kId));
    task.HeadType[0] = 2;
    CPing& p = Ping();
    p.Trigger = PingTrigger::kRun;
    p.SosAtXd = 1600.0f;
    Bytes cfg = Trigger(head);
    EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kSpeedOfSound), 15000);
    EXPECT_EQ(Last(alarms, 1200),
              (std::pair<int, std::string>{1, "Speed of Sound out of range. Defaulted to 1500m/s"}));
    EXPECT_EQ(p.PingFlags, 2) << "a head of type 2 takes its own speed of sound";

    p.SosAtXd = 1450.5f;
    cfg = Trigger(head);
    EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kSpeedOfSound), 14505);
    EXPECT_EQ(Last(alarms, 1200).first, -1);

    // A first-generation head without a velocimeter takes the sequencer's own speed of sound, unchecked.
    task.HeadType[0] = 0;
    p.SosAtXd = 1600.0f;
    cfg = Trigger(head);
    EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kSpeedOfSound), 14992);
    EXPECT_EQ(p.PingFlags, 1);
    EXPECT_EQ(Last(alarms, 1200).first, -1);
}

TEST_F(Kel4TrigNet, OuterChannelsAreInhibitedAndThePauseFollowsTheTrigger)
{
    Head head(kId, 2, {"--type", "2", "--keep", "all"});
    ASSERT_TRUE(HeadUp(kId));
    task.HeadType[0] = 2;
    task.OuterInhibit = 1;
    task.UseHalfRateAq = 1;
    CPing& p = Ping();
    p.Trigger = PingTrigger::kFree;
    p.PingDelay = 0.0f;
    const Bytes cfg = Trigger(head);
    EXPECT_EQ(LumBytes::U16(cfg.data(), PC::kExtMode) & PC::kExtInhibitChannels, PC::kExtInhibitChannels);
    std::vector<Bytes> inhibit;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !(inhibit = OfType(head, LumRec::InhibitChannels::kType, size_t(CLumPingConfig::kInhibitSize)))
                        .empty();
        },
        5000));
    for (int ch : {0, 23, 24, 71, 72, 95}) {
        const bool outer = ch < 24 || ch > 71;
        EXPECT_EQ(LumBytes::U16(inhibit.back().data(), LumRec::InhibitChannels::kEntries + 2 * ch), outer ? 0xFFFF : 0)
            << "channel " << ch;
    }
    EXPECT_EQ(seq.m_interPingMs.Get(), 40) << "half rate without a ping delay";

    p.Trigger = PingTrigger::kRun;
    Trigger(head);
    EXPECT_EQ(seq.m_interPingMs.Get(), 0) << "a triggered head sets its own pace";
}

TEST_F(Kel4TrigNet, AHeadWithoutStatusIsNotSentItsConfiguration)
{
    Head head(kId, 2, {"--type", "2", "--keep", "all", "--period", "0"});
    ASSERT_TRUE(head.Cmd("clear"));
    CPing& p = Ping();
    p.Trigger = PingTrigger::kRun;
    seq.TrigAq(img, p);
    EXPECT_FALSE(WaitUntil([&] { return !OfType(head, LumRec::kPingConfig, PC::kSize).empty(); }, 500));
}

TEST_F(Kel4TrigNet, HeadsThatTransmitTogetherShareTheConfigurationAndAZoomWindowFollowsItsSlot)
{
    Head first(kId, 2, {"--type", "30", "--keep", "all"});
    Head second(6, 3, {"--type", "2", "--keep", "all"});
    ASSERT_TRUE(HeadUp(kId));
    ASSERT_TRUE(HeadUp(6));
    task.Advanced = 1;
    task.NPings = 2;
    task.SelectedId(2) = task.ConfiguredId(2) = 6;
    task.HeadType[0] = 30;
    task.HeadType[1] = 2;
    task.TxRole[1] = CTskLumaro::TX_WITH_PINGING;
    task.m_az[0].Active = true;
    task.m_az[0].StartRange = 100;
    task.m_az[0].EndRange = 300;
    CPing& p = Ping();
    p.Trigger = PingTrigger::kRun;
    p.GainMode = PingGain::kDb;
    p.bfGain = 60;
    p.SosAtXd = 1480.0f;
    p.Shading = 3;
    p.SpreadGain = 20;
    p.AbsorbGain = 120;
    p.TxAngle = 5.0f;
    p.SamChannel = 7;
    p.SWGainRamp = 2;
    ASSERT_TRUE(second.Cmd("clear"));
    const Bytes own = Trigger(first);
    std::vector<Bytes> got;
    ASSERT_TRUE(WaitUntil([&] { return !(got = OfType(second, LumRec::kPingConfig, PC::kSize)).empty(); }, 5000))
        << "the head configured with the pinging one";
    EXPECT_EQ(LumBytes::U32(got.back().data(), PC::kSoftGain), 256000u);
    // Both heads take the ping's gains, banks and transmit angle alike.
    struct Word {
        const char* name;
        int at;
        uint16_t want;
    };
    for (const Word& w : {Word{"shade bank", PC::kShadeBank, 3}, Word{"spread gain", PC::kSpreadGain, 20},
                          Word{"absorb gain", PC::kAbsorbGain, 120}, Word{"tx angle", PC::kTxAngle, 500},
                          Word{"channel sample", PC::kChannelSample, 7}}) {
        EXPECT_EQ(LumBytes::U16(own.data(), w.at), w.want) << "pinging head: " << w.name;
        EXPECT_EQ(LumBytes::U16(got.back().data(), w.at), w.want) << "partner: " << w.name;
    }
    EXPECT_EQ(LumBytes::U8(own.data(), PC::kSoftwareGainRamp), 2);
    EXPECT_EQ(LumBytes::U8(got.back().data(), PC::kSoftwareGainRamp), 2);
    // A second-generation head without a manager pings at the sequencer's own speed of sound,
    // and its partner, which keeps its velocimeter, is told the same.
    EXPECT_EQ(LumBytes::U16(got.back().data(), PC::kSpeedOfSound), 14992);
    EXPECT_TRUE(WaitUntil([&] { return !OfType(first, LumRec::kZoomConfig, LumRec::kOutHeaderSize).empty(); }, 5000))
        << "the slot's active zoom window reaches its head";
    EXPECT_TRUE(p.AcousticZoom.Active);
    EXPECT_EQ(p.AcousticZoom.EndRange, 300);
}
