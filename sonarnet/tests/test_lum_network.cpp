// The library through its C interface against the simulated head: start and stop, devices, status, replies, address changes.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumaroComms.h"

#include <chrono>
#include <memory>

using namespace LumTest;

namespace {

// Uses the steady clock, so a change of the system time cannot disturb the limits checked with it.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Sonar 5 sends to the simulated head at 127.0.0.2 from its creation on, so nothing ever goes
// to the default address.
void PrepareSonar5()
{
    // The address is set before the switch to it, so there is no moment at which sending is
    // already switched but still aimed at the built-in alternative address.
    LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress(5, 1);
}

} // namespace

// Counts the threads of the process around two rounds of start and stop, first without a device
// and then with one that has its own worker. A thread left behind shows up as a count above the
// starting value.
TEST(LumNetwork, StartStopJoinsEveryThreadWithinASecond)
{
    RunIsolated([] {
        const int before = ThreadCount();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        const int running = ThreadCount();
        EXPECT_GE(running, before + 8); // two receive, five service threads and the watcher
        // Starting a running network succeeds and changes nothing, which the equal thread count
        // shows.
        EXPECT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        EXPECT_EQ(ThreadCount(), running) << "a second start started threads";

        auto t0 = std::chrono::steady_clock::now();
        LUM_StopLumaroNetwork(); // nothing was ever received
        EXPECT_LT(Seconds(t0), 1.0);
        EXPECT_EQ(ThreadCount(), before);

        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        PrepareSonar5();
        // Creates work for the second stop: a device of a second-generation type.
        LUMX_SetHeadType(5, 33);
        t0 = std::chrono::steady_clock::now();
        LUM_StopLumaroNetwork(); // with a sonar and its worker
        EXPECT_LT(Seconds(t0), 1.0);
        EXPECT_EQ(ThreadCount(), before);
        // Stopping also removes the devices. With a null pointer the call just returns their
        // number.
        EXPECT_EQ(LUMX_GetSonars(nullptr), 0);
    });
}

// Holds one of the library's ports with a plain socket, so that the start fails and gives its
// reason, then frees the port and starts again in the same process.
TEST(LumNetwork, BusyPortFailsStartAndALaterStartRecovers)
{
    RunIsolated([] {
        auto busy = std::make_unique<CUdpSocket>();
        ASSERT_TRUE(busy->Open() && busy->Bind(0, 52902)); // the hub receive port
        EXPECT_EQ(LUM_StartLumaroNetworkWithResult(0), 0);
        // Zero-filled and passed with one byte less than its size, so the text is terminated
        // however long the reason is.
        char why[128] = {};
        LUM_GetNetworkStartFailure(why, sizeof why - 1);
        EXPECT_STREQ(why, "UDP port 52902: Address already in use");
        // Destroying the socket frees the port; the next start depends on it.
        busy.reset();
        EXPECT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_GetNetworkStartFailure(why, sizeof why - 1);
        EXPECT_STREQ(why, "") << "a reason outlived the start that opened every socket";
        // The receive threads run now: a status reaches the handler.
        CRecorder::Get().Clear();
        // The handler is registered before the packet is sent, so the status cannot arrive
        // unnoticed.
        LUM_SetHandlerFunction(&CRecorder::Handler);
        CRawHead head;
        head.SendToLib(Status(9));
        EXPECT_TRUE(CRecorder::Get().WaitFor(LUM_STATUS));
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// Contrasts the two families of calls. With LUMX_ names an id of 0 reaches no device and creates
// none, while the LUM_ names without an id work on a current sonar and create it when needed. The
// order of the calls matters, since the device count is checked after each stage.
TEST(LumNetwork, CurrentSonarAndIdZero)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        EXPECT_EQ(LUMX_GetSonars(nullptr), 0);
        EXPECT_EQ(LUMX_GetSonarLinkVersionNumber(0), 0);
        LUMX_SetHeadType(0, 33);
        EXPECT_EQ(LUMX_GetSonars(nullptr), 0) << "id 0 must not create a device";
        // This query creates the current sonar, with id 0, and the list then has one entry.
        EXPECT_EQ(LUM_GetSonarID(), 0);
        // Filled with -1 so that an entry the call did not write cannot pass for id 0.
        short ids[4] = {-1, -1, -1, -1};
        ASSERT_EQ(LUMX_GetSonars(ids), 1);
        EXPECT_EQ(ids[0], 0);
        EXPECT_EQ(LUM_GetSonarLinkVersionNumber(), 1);
        // Even a query creates a device when its id is not 0; the link version starts at 1.
        EXPECT_EQ(LUMX_GetSonarLinkVersionNumber(7), 1); // creates sonar 7
        EXPECT_EQ(LUMX_GetSonars(ids), 2);
        EXPECT_EQ(ids[1], 7);
        EXPECT_EQ(LUMX_DeleteSonarID(7), 1);
        EXPECT_EQ(LUMX_DeleteSonarID(0), 1);
        LUM_StopLumaroNetwork();
    });
}

// Runs the same exchange in two software modes. The request goes out and the link version is
// adopted in both, but the diagnostic reply reaches the handler in "Oru" alone.
TEST(LumNetwork, SimulatedHeadStatusAndDiagnosticReplies)
{
    RunIsolated([] {
        for (const char* mode : {"Oru", "Wendro"}) {
            SCOPED_TRACE(mode);
            CRecorder::Get().Clear();
            LUM_SetLumaroSoftwareMode(mode);
            LUM_SetHandlerFunction(&CRecorder::Handler);
            // Done before the start, so sonar 5 already has its target when the network comes up.
            PrepareSonar5();
            ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1);
            {
                // The inner scope ends the simulated head before the library stops.
                CLumSim sim({"--id", "5", "--link", "0x0100", "--period", "20"});
                ASSERT_TRUE(sim.Ready());
                EXPECT_TRUE(CRecorder::Get().WaitFor(LUM_STATUS, 3));
                LUMX_RequestDiagnosticInfo(5);
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                std::vector<Bytes> requests;
                // The request travels to another process, so the received packets are asked for
                // repeatedly, for 2 s at most.
                while (requests.empty() && std::chrono::steady_clock::now() < deadline)
                    requests = OfType(sim.Received(), 0x36);
                ASSERT_FALSE(requests.empty());
                EXPECT_EQ(requests[0].size(), 12u);
                // Bytes 2 and 3 hold the sonar id with the low byte first.
                EXPECT_EQ(U16(requests[0], 2), 5);
                EXPECT_EQ(requests[0][6], 2);
                if (std::string(mode) == "Oru") {
                    EXPECT_TRUE(CRecorder::Get().WaitFor(DIAGNOSTIC_INFO));
                } else {
                    // An absent callback can only be shown by waiting: the reply gets 200 ms to
                    // arrive before the count is taken.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    EXPECT_EQ(CRecorder::Get().Count(DIAGNOSTIC_INFO), 0);
                }
                EXPECT_EQ(LUMX_GetSonarLinkVersionNumber(5), 2); // adopted from the status
            }
            LUM_StopLumaroNetwork();
            LUM_SetHandlerFunction(nullptr);
        }
        LUM_SetLumaroSoftwareMode("Oru");
    });
}

// Id 1 may send in the mode "Prod" only, and the name is compared with its case: after "prod" the
// same reboot call sends nothing.
TEST(LumNetwork, ProdModeLetsIdOneSend)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUMX_UseAltSonarIPAddress(1, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(1, 1);
        CRawHead head;
        LUM_SetLumaroSoftwareMode("prod");
        LUMX_RebootSonar(1);
        EXPECT_TRUE(head.Collect().empty());
        LUM_SetLumaroSoftwareMode("Prod");
        LUMX_RebootSonar(1);
        auto got = head.Collect();
        ASSERT_EQ(got.size(), 1u);
        // Eight header bytes with id 1 in bytes 2 and 3, then the value 1 for a plain reboot as
        // four bytes, low byte first.
        EXPECT_EQ(got[0], (Bytes{0x2B, 1, 1, 0, 0, 0, 2, 1, 1, 0, 0, 0}));
        LUM_SetLumaroSoftwareMode("Oru");
        LUM_StopLumaroNetwork();
    });
}

// Compares whole packets byte for byte. A row with an empty expectation is a call that must be
// refused without sending, for its arguments or for the mode. The last part repeats a refused call
// in "Prod" and then turns to hubs.
TEST(LumNetwork, ShortCommandsOnTheWire)
{
    struct Row {
        const char* what;
        std::function<void()> call;
        Bytes expect; // empty: nothing is sent
    };
    // The common 8-byte header for sonar 5: type in byte 0, id in bytes 2 and 3, flag in byte 6.
    auto hdr = [](uint8_t type, uint8_t flag = 2) { return Bytes{type, 1, 5, 0, 0, 0, flag, 1}; };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes alt = cat(hdr(0x24), Bytes{2, 0, 0, 0, 0, 0, 0, 0, 40, 3, 168, 192, 0, 255, 255, 255, 0, 0, 0, 0});
    alt.resize(152, 0);
    // A flash write is 16 bytes of header, address and trailing argument followed by one block of
    // 1024, together 1040.
    Bytes flash(1040, 0);
    std::vector<uint8_t> block(1024, 0xAB);
    std::copy(block.begin(), block.end(), flash.begin() + 16);
    // The address is rounded down to a block of 1024: 0x1204FF becomes 0x120400, sent as 00 04 12
    // 00. The 1 after it is the third argument of the call.
    const Bytes flashHead = cat(hdr(0x22), Bytes{0x00, 0x04, 0x12, 0x00, 1, 0, 0, 0});
    Bytes inhibit = cat(hdr(0x27), Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    inhibit.resize(518, 0);
    std::copy(flashHead.begin(), flashHead.end(), flash.begin());
    // Numbers in the packets run low byte first: the retry's 0x0102 appears as 2, 1 and the flash
    // address 0x123456 as 56, 34, 12, 0. The lambdas run later, inside RunIsolated, so the block
    // they refer to must outlive the rows.
    const std::vector<Row> rows = {
        {"stay alive", [] { LUMX_SendLumaroStayAlive(5); }, hdr(0x20)},
        {"reboot", [] { LUMX_RebootSonar(5); }, cat(hdr(0x2B), Bytes{1, 0, 0, 0})},
        {"boot loader", [] { LUMX_RebootIntoBootloader(5); }, cat(hdr(0x2B), Bytes{9, 0, 0, 0})},
        {"retry", [] { LUMX_RequestRetry(5, 2, 0x0102, 3); }, cat(hdr(0x30), Bytes{2, 0, 2, 1, 3, 0, 0, 0})},
        {"retry of an unknown kind", [] { LUMX_RequestRetry(5, 3, 1, 1); }, {}},
        {"GPO", [] { LUMX_SendGPOWriteCommand(5, 1, 2, 1); }, cat(hdr(0x34), Bytes{13, 0, 0, 0})},
        {"reset temperatures", [] { LUMX_SendResetMaxTempsCommand(5); }, cat(hdr(0x38), Bytes{0xFF, 0xFF})},
        {"read flash", [] { LUMX_ReadFromFlash(5, 0x123456); }, cat(hdr(0x23), Bytes{0x56, 0x34, 0x12, 0})},
        {"write flash", [&] { LUMX_WriteToFlash(5, 0x1204FF, 1, block.data()); }, flash},
        {"write flash to a boot block", [&] { LUMX_WriteToFlash(5, 0x7C0010, 0, block.data()); }, {}},
        {"alternative address", [] { LUMX_SetAltSonarIPAddress(5, 192, 168, 3, 40, 255, 255, 255); }, alt},
        {"POST outside Prod", [] { LUMX_CommandPOST(5); }, {}},
        {"phase filter", [] { LUMX_SendSACPhaseFilterCoefficients(5, 7); }, cat(hdr(0x3F), Bytes{7, 0})},
        {"channel inhibit",
         [] {
             const int on[2] = {3, 0};
             LUMX_SetInhibitChannels(5, 2, on);
         },
         inhibit},
        {"id outside Prod", [] { LUMX_ProgramSonarID(5, 9, 0); }, {}},
    };
    RunIsolated([&] {
        LUM_SetLumaroSoftwareMode("Oru");
        PrepareSonar5();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        CRawHead head;
        for (const Row& r : rows) {
            // Calls go out one by one with a collection after each, so a packet can be assigned to
            // its row and a refused call shows as silence.
            r.call();
            std::vector<uint16_t> ports;
            auto got = head.Collect(100, &ports);
            if (r.expect.empty()) {
                EXPECT_TRUE(got.empty()) << r.what;
                continue;
            }
            ASSERT_EQ(got.size(), 1u) << r.what;
            EXPECT_EQ(got[0], r.expect) << r.what;
            EXPECT_NE(ports[0], 52901) << r.what << ": loopback destinations use the unbound loopback socket";
        }
        LUM_SetLumaroSoftwareMode("Prod");
        // The same call as in the last row, which sent nothing outside "Prod"; now one packet with
        // the new id 9 is expected.
        LUMX_ProgramSonarID(5, 9, 0);
        auto got = head.Collect();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], cat(hdr(0x24), Bytes{0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

        // Hubs listen on 52903; their second-generation flag rule and kind filter hold too.
        LUMHUB_UseAltDeviceIPAddress(7, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMHUB_TxToAltIPAddress(7, 1);
        // Bound before the hub calls, because a packet sent to a port that nobody has open would
        // be lost.
        CRawHead hub(kHead, 52903);
        LUMHUB_RequestRetry(7, 1, 4);
        LUMHUB_RequestRetry(7, 8, 4);
        LUMHUB_CommandLEDTest(7, 1);
        got = hub.Collect();
        // Three calls, two packets: the retry of kind 1 is dropped, while kind 8 and the LED
        // command go out.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (Bytes{0x30, 1, 7, 0, 0, 0, 2, 1, 8, 0, 4, 0, 0, 0, 0, 0}));
        EXPECT_EQ(got[1], (Bytes{0xB3, 1, 7, 0, 0, 0, 2, 1, 0, 1}));
        LUM_SetLumaroSoftwareMode("Oru");
        LUM_StopLumaroNetwork();
    });
}

TEST(LumNetwork, DefaultAndAlternativeDestinationsOnTheHeadSubnet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the head subnet 192.168.2.x is built inside a private network namespace";
    bool isolated = RunIsolated([] {
        // Leaves before touching addresses unless the loopback is the one interface present, so
        // the machine's real network is not changed.
        if (!OnlyLoopback())
            return;
        // The computer's own address on the head subnet, then the default and alternative heads.
        ASSERT_EQ(std::system("ip addr add 192.168.2.10/24 dev lo && ip addr add 192.168.2.200/32 dev lo && "
                              "ip addr add 192.168.2.201/32 dev lo"),
                  0);
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1);
        CRawHead byDefault(Sys::MakeIPv4(192, 168, 2, 200));
        CRawHead byAlt(Sys::MakeIPv4(192, 168, 2, 201));
        std::vector<uint16_t> ports;
        LUMX_SendLumaroStayAlive(5);
        // One packet at the default head, and the short collection below shows that none went to
        // the other. After the switch both checks are repeated the other way round.
        EXPECT_EQ(byDefault.Collect(150, &ports).size(), 1u);
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0], 52901) << "sent from the transmit socket";
        EXPECT_TRUE(byAlt.Collect(50).empty());
        LUMX_TxToAltIPAddress(5, 1); // alternative address left at its default
        LUMX_SendLumaroStayAlive(5);
        EXPECT_EQ(byAlt.Collect().size(), 1u);
        EXPECT_TRUE(byDefault.Collect(50).empty());
        LUM_StopLumaroNetwork();
    });
    // The body may not have run in that case, so the result is a skip and not a pass.
    if (!isolated)
        GTEST_SKIP() << "could not make a private network namespace (unshare refused)";
}

TEST(LumNetwork, AddressChangeRaisesNetworkChangedOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a private network namespace and add an address in it";
    bool isolated = RunIsolated([] {
        if (!OnlyLoopback())
            return;
        CRecorder::Get().Clear();
        LUM_SetHandlerFunction(&CRecorder::Handler);
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        ASSERT_EQ(std::system("ip addr add 10.11.12.13/32 dev lo"), 0);
        EXPECT_TRUE(CRecorder::Get().WaitFor(NETWORK_CHANGED));
        // Taking the address away again must not raise a second event; 300 ms are allowed for one
        // to appear.
        ASSERT_EQ(std::system("ip addr del 10.11.12.13/32 dev lo"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(CRecorder::Get().Count(NETWORK_CHANGED), 1);
        auto calls = CRecorder::Get().Calls();
        for (const Call& c : calls) {
            if (c.code == NETWORK_CHANGED) {
                EXPECT_EQ(c.length, 0);
            }
        }
        LUM_StopLumaroNetwork();
        LUM_SetHandlerFunction(nullptr);
    });
    if (!isolated)
        GTEST_SKIP() << "could not make a private network namespace (unshare refused)";
}

// Works on stored settings, without starting the network. Values out of range are limited to what
// the head type permits, and the getters then show the limited values.
TEST(LumNetwork, PingConfigurationAndBeamTablesThroughTheCInterface)
{
    // Id 0 names no sonar: the stated defaults.
    EXPECT_EQ(LUMX_GetTXSourceLevel(0), 1);
    EXPECT_EQ(LUMX_GetRequestedCompressionFactor(0), 1);
    EXPECT_EQ(LUMX_GetLumaroFrequency(0), 0);
    // Both start at 7 so that the call for id 0 can be seen to leave the run mode as it was.
    short run = 7, mode = 7;
    LUMX_GetRunMode(0, &run, &mode);
    EXPECT_EQ(run, 7);

    LUMX_SetHeadType(7, 0);
    // Whole numbers are returned: 723379.63 gives 723380, and an eighth of it, about 90422.45,
    // gives 90422.
    EXPECT_EQ(LUMX_GetLumaroFrequency(7), 723380);
    EXPECT_EQ(LUMX_GetLumaroModFrequency(7), 90422);
    EXPECT_EQ(LUMX_GetLumaroAperture(7), 120);
    EXPECT_EQ(LUMX_GetRxNumChans(7), 96);
    EXPECT_FLOAT_EQ(LUMX_GetRxIES(7), 0.0011f);
    // Both limits are outside the aperture of 120 degrees and in the wrong order. They come back
    // cut to 60 and -60 with the lower one first.
    LUMX_SetBeamSpacing(7, 0, 70.0f, -80.0f);
    short spacing = -2;
    float lo = 0, hi = 0;
    LUMX_GetBeamSpacing(7, &spacing, &lo, &hi);
    EXPECT_EQ(spacing, 0);
    EXPECT_FLOAT_EQ(lo, -60.0f);
    EXPECT_FLOAT_EQ(hi, 60.0f);
    // The caller provides room for 256 floats; the call returns how many it wrote.
    std::vector<float> beams(256);
    EXPECT_EQ(LUMX_GetLumaroBeams(7, beams.data()), 256);
    EXPECT_LT(beams[0], beams[255]);

    LUMX_SetMainGainPerCent(7, 100);
    short range = 0, code = 0;
    LUMX_GetMainGain(7, &range, &code);
    EXPECT_EQ(range, 3);
    EXPECT_EQ(code, 3700);
    EXPECT_EQ(LUMX_GetMainGainPerCent(7), 100);
    LUMX_SetRunMode(7, 1, 2);
    LUMX_GetRunMode(7, &run, &mode);
    EXPECT_EQ(run, 1);
    EXPECT_EQ(mode, 2);
    LUMX_SetRangeCompression(7, 3, 1);
    // The factor is a power of two of the code: 3 gives 2^3 = 8.
    EXPECT_EQ(LUMX_GetRequestedCompressionFactor(7), 8);
    LUMX_GetRangeCompression(7, &code, &range);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(range, 1);
    short cur = 0, mn = 0, mx = 0;
    // Speeds are in tenths of a metre per second: 20000 asks for 2000.0 and is cut to the highest
    // speed of this head type, 1588.8.
    LUMX_SetSpeedOfSound(7, 20000);
    LUMX_GetSpeedOfSound(7, &cur, &mn, &mx);
    EXPECT_EQ(cur, 15888);
    EXPECT_EQ(mn, 14000);
    EXPECT_EQ(mx, 15888);
    // Deletes the sonar made here, so its settings do not carry over to later tests in the same
    // process.
    EXPECT_EQ(LUMX_DeleteSonarID(7), 1);
}
