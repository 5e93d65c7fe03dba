// The sonar task with heads the sequencer found through the real network library: simulated heads assigned to slots and exchanged, and validation of the addresses they report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "platform/sys/NetIf.h"
#include "platform/sys/UdpSocket.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

class TskLumaroNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        Oru::oruOnline = 1;
        if (Oru::msgBox)
            for (std::string& line : Oru::msgBox->m_lines)
                line.clear();
    }
    void TearDown() override
    {
        Sys::SetIpv4AdaptersForTest(nullptr);
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }
    static bool Has(uint16_t id) { return bool(CLumStatusLock(id, 0)); }
    static std::string Message()
    {
        if (!Oru::msgBox)
            return {};
        std::string text;
        for (const std::string& line : Oru::msgBox->m_lines)
            if (!line.empty())
                text += (text.empty() ? "" : "\n") + line;
        return text;
    }

    CKel4Seq seq;
};

} // namespace

TEST_F(TskLumaroNet, TwoSimulatedHeadsAreAssignedAndCanBeExchanged)
{
    Head a(21, 2, {"--type", "2"});
    Head b(22, 3, {"--type", "33"});
    ASSERT_TRUE(WaitUntil([] { return Has(21) && Has(22); }));

    CTskLumaro task;
    task.NPings = 0;
    task.OnId();
    ASSERT_EQ(task.NPings, 2);
    // The list is in the order the heads were first heard.
    const int first = task.SelectedId(1);
    const int second = task.SelectedId(2);
    EXPECT_EQ(std::vector<int>({std::min(first, second), std::max(first, second)}), std::vector<int>({21, 22}));
    const int slotOf33 = first == 22 ? 1 : 2;
    EXPECT_EQ(task.HeadType[slotOf33 - 1], 33);
    EXPECT_EQ(task.SonarClass[slotOf33 - 1], CTskLumaro::CLASS_MK2);
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK2);

    // The user picks slot 1's head for slot 2: slot 1 takes slot 2's.
    task.SelectedId(2) = first;
    task.OnId();
    EXPECT_EQ(task.SelectedId(2), first);
    EXPECT_EQ(task.ConfiguredId(2), first);
    EXPECT_EQ(task.SelectedId(1), second);
    EXPECT_EQ(task.ConfiguredId(1), second);

    // Both report loopback addresses: validation passes without adapter checks and configures them.
    const std::vector<Sys::Ipv4Adapter> none;
    Sys::SetIpv4AdaptersForTest(&none);
    EXPECT_TRUE(task.ValidateSonarID()) << Message();
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK1 | CTask::LUM_MODELS_MK2);
}

TEST_F(TskLumaroNet, OnlyASlotWhoseHeadTakesAnApertureOffersItsHandles)
{
    // A second-generation head takes aperture changes only from the 0x1403 beamformer firmware on.
    Head newer(23, 2, {"--type", "33", "--firmware", "5123"});
    Head older(24, 3, {"--type", "33"});
    ASSERT_TRUE(WaitUntil([] { return Has(23) && Has(24); }));

    CTskLumaro task;
    task.NPings = 0;
    task.m_pings[0].m_apertureAdjust = 1;
    task.m_pings[1].m_apertureAdjust = 1;
    task.OnId();
    ASSERT_EQ(task.NPings, 2);
    for (int slot : {1, 2}) {
        SCOPED_TRACE(task.SelectedId(slot));
        const uint8_t expected = task.SelectedId(slot) == 23 ? 1 : 0;
        EXPECT_EQ(task.m_pings[slot - 1].m_apertureAdjust, expected);
        EXPECT_EQ(task.ApertureSupported[slot - 1], expected);
    }
}

TEST_F(TskLumaroNet, AddressesAndMasksTheHeadsReportAreCheckedAgainstThePCs)
{
    // Heads that report addresses off this machine; none of them passes, so nothing is sent there.
    Head a(31, 2, {"--type", "2", "--ip", "10.0.0.5", "--netmask", "255.255.255.252"});
    ASSERT_TRUE(WaitUntil([] { return Has(31); }));
    {
        CLumStatusLock st(31, 0);
        ASSERT_TRUE(st);
        ASSERT_EQ(st->IpAddress, 0x0A000005u);
        ASSERT_EQ(st->SubnetMask, 0xFFFFFFFCu);
    }
    struct Case {
        std::vector<Sys::Ipv4Adapter> adapters;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
        // On the PC's /24 but outside the head's own /30.
        {{{0x0A000001u, 0xFFFFFF00u}},
         "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
        {{{0x0A000005u, 0xFFFFFF00u}},
         "It would appear that your computer and\nthe sonar have been given the same IP address.\nPlease check the "
         "IP addresses."},
    };
    // One task throughout: a task that goes empties the status list.
    CTskLumaro task;
    for (const Case& c : cases) {
        Sys::SetIpv4AdaptersForTest(&c.adapters);
        task.SelectedId(1) = task.ConfiguredId(1) = 31;
        EXPECT_FALSE(task.ValidateSonarID());
        EXPECT_EQ(Message(), c.message);
    }

    // A head on the PC's subnet that speaks a newer link protocol than ours.
    Head newer(33, 5,
               {"--type", "2", "--ip", "10.0.0.6", "--netmask", "255.255.255.0", "--version",
                std::to_string(LUM_GetDLLLinkVersionNumber() + 1)});
    ASSERT_TRUE(
        WaitUntil([] { return Has(33) && LUMX_GetSonarLinkVersionNumber(33) > LUM_GetDLLLinkVersionNumber(); }));
    const std::vector<Sys::Ipv4Adapter> subnet = {{0x0A000001u, 0xFFFFFF00u}};
    Sys::SetIpv4AdaptersForTest(&subnet);
    task.SelectedId(1) = task.ConfiguredId(1) = 33;
    EXPECT_FALSE(task.ValidateSonarID());
    EXPECT_EQ(Message(), "Link protocol version mismatch.\nA software update may be required.");

    // In profiling mode an imaging head is refused for its type, after its address passed.
    struct ModeGuard {
        OruMode old = Oru::oruMode;
        ~ModeGuard() { Oru::oruMode = old; }
    } guard;
    Oru::oruMode = OruMode::kProfiling;
    Head b(32, 4, {"--type", "30"});
    ASSERT_TRUE(WaitUntil([] { return Has(32); }));
    task.SelectedId(1) = task.ConfiguredId(1) = 32;
    EXPECT_FALSE(task.ValidateSonarID());
    EXPECT_EQ(Message(), "Selected Sonar is not a Lumaro Profiler.\nPlease select an alternative.");
}

TEST(TskLumaroRestart, ARestartThatCannotStartTheNetworkSaysSo)
{
    CKel4Seq seq;
    CTskLumaro task;
    if (Oru::msgBox)
        for (std::string& line : Oru::msgBox->m_lines)
            line.clear();
    task.OnRestartLumaroNetwork();
    EXPECT_TRUE(!Oru::msgBox || Oru::msgBox->m_lines[0].empty()) << "a restart on free ports is silent";

    // Another program takes the sonar port while the network is down.
    LUM_StopLumaroNetwork();
    {
        CUdpSocket squatter;
        ASSERT_TRUE(squatter.Open() && squatter.Bind(0, 52900));
        task.OnRestartLumaroNetwork();
        ASSERT_NE(Oru::msgBox, nullptr);
        EXPECT_EQ(Oru::msgBox->m_flags, 0x14);
        EXPECT_EQ(Oru::msgBox->m_lines[0], "Restarting the Lumaro Sonar Network has failed");
    }
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}
