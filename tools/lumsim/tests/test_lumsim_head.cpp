// The simulated head's acquisition-board status, its reboots and address commands against the real library: the second firmware word beside the first, reboots counted by kind, the silence a reboot leaves, a head's and a hub's address command kept, and a head held off its CPU saying so.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "platform/sys/UdpSocket.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

constexpr uint16_t kId = 5;
using S = CLumStatusPacket;

CPingRecorder& Rec()
{
    return CPingRecorder::Get();
}

// The statuses heard so far of one format.
std::vector<Got> StatusesOf(uint8_t format)
{
    std::vector<Got> out;
    for (const Got& g : Rec().Of(LUM_STATUS))
        if (g.bytes.size() >= size_t(S::kSize) && g.bytes[S::kFormat] == format)
            out.push_back(g);
    return out;
}

// Waits up to ms for a status of format carrying firmware.
// Whether every thread of the process has stopped: a stop signal is only taken as each thread
// next runs, which on a loaded machine can be after the first request has come and been read.
bool AllThreadsStopped(pid_t pid)
{
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks)
        return false;
    bool stopped = true;
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        char state = 0;
        FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/task/" + e->d_name + "/stat").c_str(), "r");
        // The state follows the command name, which is in brackets and may hold spaces.
        if (f && std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1)
            state = 0;
        if (f)
            std::fclose(f);
        stopped = stopped && state == 'T';
    }
    ::closedir(tasks);
    return stopped;
}

bool AwaitStatus(uint8_t format, uint16_t firmware, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (const Got& g : StatusesOf(format))
            if (LumBytes::U16(g.bytes.data(), S::kFirmware) == firmware)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits up to ms for the simulator's answer to command to read want.
bool AwaitAnswer(CLumSimClient& sim, const std::string& command, const std::string& want, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (sim.Ask(command) == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sim.Ask(command) == want;
}

// Waits up to ms for the head's "reboots" answer to read want.
bool AwaitReboots(CLumSimClient& sim, const std::string& want, int ms = 10000)
{
    return AwaitAnswer(sim, "reboots", want, ms);
}

// The library reaches the head at 127.0.0.2 once its status has come.
bool Reach()
{
    if (!Rec().WaitFor(LUM_STATUS, 2, 10000))
        return false;
    LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, 2, 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(kId, 1);
    return true;
}

} // namespace

// The beamformer status keeps the first word; the acquisition status (format 4, which the library
// leaves to its clients) appears only once a second word was given, and carries it and the board's
// ready word.
TEST(LumSimHead, SecondFirmwareWordGoesOutInAnAcquisitionStatus)
{
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        {
            CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--firmware", "0x1403"});
            ASSERT_TRUE(AwaitStatus(S::kFormatBeamformer, 0x1403));
            EXPECT_TRUE(StatusesOf(S::kFormatWithBootState).empty()) << "no acquisition status before its word";

            ASSERT_TRUE(sim.Cmd("ready2 0x103"));
            ASSERT_TRUE(sim.Cmd("firmware2 0x0102"));
            ASSERT_TRUE(AwaitStatus(S::kFormatWithBootState, 0x0102));
            const Got acq = StatusesOf(S::kFormatWithBootState).back();
            EXPECT_EQ(CLumNetMsg::Id(acq.bytes.data()), kId);
            EXPECT_EQ(LumBytes::U32(acq.bytes.data(), S::kOperational), 0x103u);
            // Both words change on their own.
            ASSERT_TRUE(sim.Cmd("firmware 0x1404"));
            ASSERT_TRUE(sim.Cmd("firmware2 0x0103"));
            EXPECT_TRUE(AwaitStatus(S::kFormatBeamformer, 0x1404));
            EXPECT_TRUE(AwaitStatus(S::kFormatWithBootState, 0x0103));
            EXPECT_EQ(sim.Ask("firmware2 65536").rfind("error", 0), 0u);
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// Reboots from the library are counted by kind; a hold-off is no reboot. A rebooting head is silent
// and deaf until its reboot time has passed, then sends its status again.
TEST(LumSimHead, RebootsAreCountedByKindAndSilenceTheHead)
{
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        {
            CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--rebootms", "600000"});
            ASSERT_TRUE(Reach());
            EXPECT_EQ(sim.Ask("reboots"), "reboots 0 bootloader 0");
            LUMX_InhibitSonarReboot(kId);
            LUMX_RebootSonar(kId);
            ASSERT_TRUE(AwaitReboots(sim, "reboots 1 bootloader 0"));
            // Silent: at most the one status under way when the reboot came still arrives.
            const size_t heard = Rec().Count(LUM_STATUS);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_LE(Rec().Count(LUM_STATUS), heard + 1);
            // Deaf: a reboot while rebooting is not counted.
            LUMX_RebootIntoBootloader(kId);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(sim.Ask("reboots"), "reboots 1 bootloader 0");
        }
        {
            // A short reboot time: the head comes back, and a reboot into the boot loader counts as such.
            Rec().Clear();
            CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--rebootms", "200"});
            ASSERT_TRUE(Reach());
            LUMX_RebootIntoBootloader(kId);
            ASSERT_TRUE(AwaitReboots(sim, "reboots 0 bootloader 1"));
            const size_t heard = Rec().Count(LUM_STATUS);
            EXPECT_TRUE(Rec().WaitFor(LUM_STATUS, heard + 3, 20000)) << "the head never came back";
            LUMX_RebootSonar(kId);
            EXPECT_TRUE(AwaitReboots(sim, "reboots 1 bootloader 1"));
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// A head and a hub keep the address command the library sends them (address, mask with its last
// octet cleared, flag word) and count it; the reboot that follows counts for the hub as for the head.
TEST(LumSimHead, AddressCommandsOfHeadAndHubAreKeptAndCounted)
{
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        {
            CLumSim head({"--id", std::to_string(kId), "--period", "20", "--rebootms", "600000"});
            ASSERT_TRUE(Reach());
            EXPECT_EQ(head.Ask("newaddr"), "newaddr writes 0 address 0.0.0.0 mask 0.0.0.0 flags 0");
            LUMX_SetAltSonarIPAddressWithFlag(kId, 0x0A010203u, 0xFFFFFF80u, LUM_ADDRESS_FLAG_NO_BROADCAST);
            EXPECT_TRUE(AwaitAnswer(head, "newaddr",
                                    "newaddr writes 1 address 10.1.2.3 mask 255.255.255.0 flags " +
                                        std::to_string(LUM_ADDRESS_FLAG_NO_BROADCAST)));
            LUMX_RebootSonar(kId);
            EXPECT_TRUE(AwaitAnswer(head, "reboots", "reboots 1 bootloader 0"));
        }
        {
            constexpr uint16_t kHub = 101;
            CLumSim hub({"--hub", "1", "--id", std::to_string(kHub), "--addr", "127.0.0.3", "--period", "20",
                         "--rebootms", "600000"});
            // The library makes the hub's entry on this first call, and sends to it where it listens.
            LUMHUB_UseAltDeviceIPAddress(kHub, 127, 0, 0, 3, 255, 255, 255, 0);
            LUMHUB_TxToAltIPAddress(kHub, 1);
            LUMHUB_SetAltDeviceIPAddress(kHub, 172, 16, 5, 9, 255, 255, 0);
            EXPECT_TRUE(AwaitAnswer(hub, "newaddr", "newaddr writes 1 address 172.16.5.9 mask 255.255.0.0 flags 0"));
            LUMHUB_RebootHub(kHub);
            EXPECT_TRUE(AwaitAnswer(hub, "reboots", "reboots 1 bootloader 0"));
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// A head held off its CPU says so: the requests it read late count as one hold-up, with how late,
// so that a receiver's losses meanwhile are known for the head's own.
TEST(LumSimHead, ARequestReadLateCountsTheHeadAsHeldUp)
{
    RunIsolated([] {
        CLumSim head({"--id", std::to_string(kId)});
        unsigned long count = 0;
        long worstUs = 0;
        ASSERT_TRUE(head.HeldUp(count, worstUs));
        EXPECT_EQ(count, 0u);

        constexpr int kStoppedMs = 100;
        ASSERT_EQ(::kill(head.Pid(), SIGSTOP), 0);
        const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!AllThreadsStopped(head.Pid()) && std::chrono::steady_clock::now() < stopBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(AllThreadsStopped(head.Pid()));
        CUdpSocket peer;
        ASSERT_TRUE(peer.Open());
        const uint8_t request[] = {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(peer.SendTo(request, int(sizeof request), kHead, 52901));
            std::this_thread::sleep_for(std::chrono::milliseconds(kStoppedMs / 2));
        }
        ASSERT_EQ(::kill(head.Pid(), SIGCONT), 0);

        // The head keeps what it reads: both requests, read late once it runs again.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (head.Received().size() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(head.Received().size(), 2u);
        ASSERT_TRUE(head.HeldUp(count, worstUs));
        EXPECT_EQ(count, 1u) << "one hold-up, however many requests it kept waiting";
        EXPECT_GE(worstUs, kStoppedMs * 1000L);
    });
}
