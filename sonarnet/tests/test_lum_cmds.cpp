// A head's network and serial configuration and MDIO against a raw head on loopback; the configuration-area jobs against the simulated head's flash.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroNetwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace LumTest;

namespace {

// In the literal packets below this is the byte at offset 2, followed by a zero: multi-byte values
// go out low byte first.
constexpr uint16_t kId = 5;

// A started network with one sonar pointed at a raw head on loopback. The sonar pointer comes from
// the network and is not freed here, so it must not be used once the rig is gone.
struct Rig {
    CLumaroNetwork net;
    std::unique_ptr<CRawHead> head;
    CLumSonar* sonar = nullptr;

    Rig()
    {
        CRecorder::Get().Clear();
        EXPECT_TRUE(net.Start());
        head = std::make_unique<CRawHead>();
        sonar = net.FindOrCreateSonar(kId);
        // Set by hand so that packets go to the raw head without a status having been handled
        // first, which is the route ConfigHead takes further down.
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
    }
    // The destructor body runs before the members are destroyed, so the network has stopped while
    // the raw head still exists.
    ~Rig() { net.Stop(); }
    // Sends nothing itself: the caller sends first, and this gathers what has arrived since the
    // last Collect. Any count but one fails the test. With none, an empty packet comes back, so a
    // caller that compares whole packets fails cleanly instead of reading a missing element.
    Bytes SendOne(uint8_t type)
    {
        auto got = OfType(head->Collect(100), type);
        EXPECT_EQ(got.size(), 1u) << "type " << int(type);
        return got.empty() ? Bytes{} : got[0];
    }
};

// The rig is built inside the isolated call, so its network also starts and stops there.
void WithRig(const std::function<void(Rig&)>& body)
{
    RunIsolated([&] {
        Rig rig;
        body(rig);
    });
}

// The head type the configuration-area tests give their head: one with an area in flash.
constexpr int kAreaHeadType = 2;
} // namespace

TEST(LumNetCmds, BaudTable)
{
    // Up to 115200 the divisor is 12,500,000 / baud, cut off and not rounded: 38400 gives 325.5
    // and so 325, 115200 gives 108.5 and so 108. Rates outside the table, here 14400 and 0, get
    // the pair for 9600; by the division 14400 would have given 868.
    struct Row {
        uint32_t baud;
        uint16_t divisor, word2;
    } rows[] = {{2400, 5208, 50000}, {4800, 2604, 50000},  {9600, 1302, 50000},
                {19200, 651, 50000}, {38400, 325, 25000},  {57600, 217, 12500},
                {115200, 108, 6250}, {14400, 1302, 50000}, {0, 1302, 50000}};
    for (const Row& r : rows) {
        auto w = CLumNetCmds::Baud(r.baud);
        EXPECT_EQ(w.divisor, r.divisor) << r.baud;
        EXPECT_EQ(w.word2, r.word2) << r.baud;
    }
}

TEST(LumNetCmds, NetworkConfigurationOnTheWire)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        CLumNetCmds::SetIFGs(d, 12, 13);
        // The argument is judged by its low 16 bits, so 0x10001 counts as 1 and the packet carries
        // a plain 1.
        CLumNetCmds::SetAdvertiseGigaBit(d, 0x10001);
        CLumNetCmds::SetAdvertiseGigaBit(d, 0x10000); // low 16 bits zero: left as it was
        CLumNetCmds::SetRS232BaudRate(d, 115200);
        CLumNetCmds::SetRS232BaudRate(d, 9600);
        CLumNetCmds::SetInterPacketGap(d, 300);
        d.linkVersion = 1;
        // At link version 1 the 9 is expected back as 1, with kRoutedToNetwork set although the
        // last argument is 0. The same call at link version 2 further down gives a bare 1, so the
        // version must be set before the routing.
        CLumNetCmds::SetRS232Routing(d, 9, 0);
        CLumNetCmds::SetOption(d, 0, 1);
        CLumNetCmds::SetOption(d, 3, 0x20000); // low 16 bits zero: off
        CLumNetCmds::SetOption(d, 2, 5);
        d.SendNetworkConfig();
        // Sent twice with no change between, to show that sending alters the stored configuration:
        // the first packet uses up the retrigger bit, and the second keeps kEnableAll only.
        d.SendNetworkConfig();
        namespace N = LumRec::NetCfg;
        auto got = OfType(rig.head->Collect(), LumRec::kNetworkConfig);
        ASSERT_EQ(got.size(), 2u);
        const Bytes& p = got[0];
        ASSERT_EQ(p.size(), size_t(LumRec::kNetworkConfigSize));
        EXPECT_EQ(p[N::kGap1], 12);
        EXPECT_EQ(p[N::kGap2], 13);
        EXPECT_EQ(p[N::kAdvertiseGigabit], 1);
        EXPECT_EQ(p[N::kRateAdaption], N::kRetriggerVDSL | N::kEnableAll);
        // The later of the two baud calls wins, so these are the words for 9600: 1302 is 0x0516
        // and 50000 is 0xC350, each low byte first.
        EXPECT_EQ(Bytes(p.begin() + N::kBaudDivisor, p.begin() + N::kInterPacketGap), (Bytes{0x16, 0x05, 0x50, 0xC3}));
        EXPECT_EQ(U16(p, N::kInterPacketGap), 300);
        EXPECT_EQ(U16(p, N::kRouting), N::kRoutedToNetwork | 1);
        EXPECT_EQ(U16(p, N::kTrailer), N::kTrailerValue);
        EXPECT_EQ(got[1][N::kRateAdaption], N::kEnableAll) << "the retrigger goes out once";

        d.linkVersion = 2;
        CLumNetCmds::SetRS232Routing(d, 9, 0);
        // Read from the stored packet, since nothing is sent between these two routing calls.
        EXPECT_EQ(LumBytes::U16(d.networkConfig, N::kRouting), 1);
        CLumNetCmds::SetRS232Routing(d, 3, 0x10000); // routed only in its high bits
        EXPECT_EQ(LumBytes::U16(d.networkConfig, N::kRouting), 3);

        // Everything set above goes back except the two gaps: 12 and 13 stay, while the
        // inter-packet gap drops from 300 to 0. Comparing the whole packet also catches a field
        // that was forgotten. Its second byte is the link version, now 2.
        CLumNetCmds::SetDefaults(d);
        d.SendNetworkConfig();
        EXPECT_EQ(rig.SendOne(LumRec::kNetworkConfig),
                  (Bytes{0x31, 2, kId, 0, 0, 0, 2, 1, 12, 13, 0, 0, 0x16, 0x05, 0x50, 0xC3, 0, 0, 0, 1, 0x10, 0x27}))
            << "defaults keep the gaps";
    });
}

TEST(LumNetCmds, SerialConfigurationOnTheWire)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        d.linkVersion = 1;
        CLumNetCmds::SetSerialTimeStamps(d, 0, 0); // first-generation links always stamp
        CLumNetCmds::SetSerialBaudRate(d, 1, 38400);
        // 0x12 has its lowest bit clear. A first-generation link sets that bit and keeps the
        // others, hence the 0x13 expected below.
        CLumNetCmds::SetSerialTimeStamps(d, 1, 0x12);
        CLumNetCmds::SetSerialBaudRate(d, 2, 2400); // no such port
        CLumNetCmds::SendSerialConfig(d, 0);
        CLumNetCmds::SendSerialConfig(d, 1);
        // Sending for a port that does not exist must put nothing on the wire: three calls, two
        // packets.
        CLumNetCmds::SendSerialConfig(d, 2);
        namespace S = LumRec::SerialCfg;
        auto got = OfType(rig.head->Collect(), LumRec::kSerialConfig);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (Bytes{0xB6, 1, kId, 0, 0, 0, 2, 1, 0, 0x16, 0x05, 0x50, 0xC3, 0, 1, 0x10, 0x27}));
        EXPECT_EQ(got[1][S::kPort], 1);
        EXPECT_EQ(U16(got[1], S::kBaudDivisor), 325);
        EXPECT_EQ(U16(got[1], S::kBaudWord2), 25000);
        EXPECT_EQ(got[1][S::kTimeStamps], 0x13);

        d.linkVersion = 2;
        // From link version 2 on, a zero is stored as given, where version 1 turned it into 1.
        // SetDefaults then brings the 1 back, and it also resets the divisor of port 1, which
        // still held 325 from 38400.
        CLumNetCmds::SetSerialTimeStamps(d, 0, 0);
        EXPECT_EQ(d.serialConfig.packet[0][S::kTimeStamps], 0);
        CLumNetCmds::SetDefaults(d);
        EXPECT_EQ(d.serialConfig.packet[0][S::kTimeStamps], 1);
        EXPECT_EQ(LumBytes::U16(d.serialConfig.packet[1], S::kBaudDivisor), LumRec::NetDefaults::kBaudDivisor);
    });
}

TEST(LumNetCmds, MDIOMessage)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        d.MDIOInit();
        namespace M = LumRec::MDIO;
        // Words gather in the message in the order they are added, and nothing leaves before
        // MDIOSend. The register write must therefore stand between the two switch words.
        d.MDIOAddWord(M::kToEthernet);
        CLumNetCmds::MDIOAddVDSLReg(d, 0x5B2F, 0x20);
        d.MDIOAddWord(M::kToVDSL);
        d.MDIOSend();
        const Bytes p = rig.SendOne(LumRec::kMDIO);
        // The words on the wire: the switch, a register write (write, address register, the
        // register, write, data register, value x 256 + 1), the switch back.
        const uint16_t words[] = {0x55, 0x53, 0x10, 0x5B2F, 0x53, 0x11, 0x2001, 0x56};
        // The byte count counts itself.
        ASSERT_EQ(p.size(), size_t(M::kByteCount + M::kCountSize + sizeof words));
        // Eight words of two bytes make 16, and the count field adds its own size to that.
        EXPECT_EQ(U16(p, M::kByteCount), M::kCountSize + sizeof words);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(U16(p, M::kEntries + 2 * i), words[i]) << i;
    });
}

TEST(LumNetCmds, VDSLSettingSendsItsProfileOnce)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        // The repeat of an unchanged setting is dropped only with the link up, so the state has to
        // be set before the calls.
        d.operatingState = LumRec::kLinkUp;
        d.SetVDSLSetting(1);
        d.SetVDSLSetting(1);      // unchanged while the link is up: nothing
        d.SetVDSLSetting(4);      // no such setting: nothing
        d.SetVDSLSetting(0xFFFF); // the stored one again
        namespace M = LumRec::MDIO;
        auto got = OfType(rig.head->Collect(), LumRec::kMDIO);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(d.vdslSetting, 1);
        const Bytes& p = got[0];
        ASSERT_EQ(p.size(), size_t(M::kByteCount + U16(p, M::kByteCount)));
        EXPECT_EQ(U16(p, M::kEntries), M::kToVDSL);
        // Register writes of six words each follow: register at +4, value word at +10.
        std::vector<std::pair<uint16_t, uint16_t>> regs;
        // One write takes 12 bytes, so the loop steps from write to write. It starts at 12, just
        // past the switch word, and the bound keeps the read at +10 inside the packet.
        for (int off = 12; off + 12 <= int(p.size()); off += 12)
            regs.emplace_back(U16(p, off + 4), U16(p, off + 10));
        // The low byte of each value word is 1, as in value x 256 + 1: 12 << 10 | 1 is 0x3001,
        // which is 48 x 256 + 1. The comparison covers the order of the writes too, with 0x5B10
        // last.
        const std::vector<std::pair<uint16_t, uint16_t>> want = {
            {0x5B11, 12 << 10 | 1}, {0x5B12, 12 << 10 | 1}, {0x5B13, 12 << 10 | 1}, {0x5B14, 12 << 10 | 1},
            {0x5B19, 0x0201},       {0x5B1A, 0xAA01},       {0x5B1B, 0x0001},       {0x5B1C, 0xE301},
            {0x5B2F, 22 << 8 | 1},  {0x5B30, 22 << 8 | 1},  {0x5B10, 3 << 8 | 1}};
        EXPECT_EQ(regs, want);
        EXPECT_EQ(got[1], p);
    });
}

TEST(LumNetCmds, AlternativeAddressRefusesOnlyTheReservedAddresses)
{
    CLumaroNetwork net;
    CLumDevice d(&net, 3);
    CLumNetCmds::UseAltAddress(d, Sys::MakeIPv4(10, 0, 0, 9), Sys::MakeIPv4(255, 255, 0, 0));
    CLumNetCmds::UseAltAddress(d, Sys::MakeIPv4(255, 255, 255, 255), Sys::MakeIPv4(255, 255, 255, 0));
    EXPECT_EQ(d.altAddress, Sys::MakeIPv4(10, 0, 0, 9));
    EXPECT_EQ(d.altMask, Sys::MakeIPv4(255, 255, 255, 0)) << "the mask is taken all the same";
    CLumNetCmds::UseAltAddress(d, CLumNetCmds::kRefusedAltAddress, Sys::MakeIPv4(255, 0, 0, 0));
    EXPECT_EQ(d.altAddress, Sys::MakeIPv4(10, 0, 0, 9));
    EXPECT_EQ(d.altMask, Sys::MakeIPv4(255, 0, 0, 0));

    // The C interface goes the same way.
    LUMX_UseAltSonarIPAddress(77, 10, 0, 0, 9, 255, 255, 0, 0);
    LUMX_UseAltSonarIPAddress(77, 255, 255, 255, 255, 255, 255, 255, 0);
    uint8_t v[8] = {};
    // The address comes from the first call and the mask from the second, whose address was
    // refused.
    LUMX_GetAltSonarIPAddress(77, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{10, 0, 0, 9, 255, 255, 255, 0}));
}

TEST(LumConfigArea, AreasByHeadType)
{
    // Zero means that the head type has no area. The types with one do not form a single range: 30
    // and 38 have an area while 31 and 39 do not.
    struct Row {
        int type;
        uint32_t area;
    } rows[] = {{0, 0x760000},   {1, 0x760000},   {2, 0xF60000},   {7, 0xF60000}, {8, 0},          {128, 0xF60000},
                {129, 0xF60000}, {208, 0xF60000}, {30, 0x18A0000}, {31, 0},       {38, 0x18A0000}, {39, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(CLumNetCmds::ConfigArea(r.type), r.area) << r.type;
}

TEST(LumConfigArea, RefusalsComeFirst)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        uint8_t buf[16] = {};
        int n = -1;
        // The time limit shows that bad arguments are turned down before any wait for the head.
        // These calls take no timing, so a wait placed first would run at its default length.
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(LUMX_WriteConfiguration(kId, buf, CLumNetCmds::kMaxConfigLength + 1, &n), CLumNetCmds::kBadArguments);
        EXPECT_EQ(LUMX_ReadConfiguration(kId, nullptr, 16, &n), CLumNetCmds::kBadArguments);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));

        // The progress lambda captures nothing, so it can only reach a counter with static
        // storage.
        static std::atomic<int> waits{0};
        rig.net.progress = [](int code, int, int, int, int, int) { waits += code == LumCodes::Firmware::kWaitReady; };
        CLumConfigJobTiming t;
        t.readyWaitMs = 5;
        t.readyTries = 3;
        d.operatingState = LumRec::kLinkTraining;
        EXPECT_EQ(CLumNetCmds::WriteConfiguration(d, buf, 16, &n, t), CLumNetCmds::kNotReady);
        EXPECT_EQ(waits, 3);
        // With the link up the job gets past the ready wait, and the missing area then ends it
        // before a single flash read is sent.
        d.operatingState = LumRec::kLinkUp;
        d.headType = 31;
        EXPECT_EQ(CLumNetCmds::ReadConfiguration(d, buf, 16, &n, t), CLumNetCmds::kNoArea);
        EXPECT_TRUE(OfType(rig.head->Collect(100), LumRec::kFlashRead).empty());
    });
}

namespace {
// Sonar kId with its link up, a head type with a configuration area, and the head's address
// taken from a status.
CLumSonar* ConfigHead(CLumaroNetwork& net)
{
    CLumSonar* d = net.FindOrCreateSonar(kId);
    d->altAddress = kHead;
    d->txToAlt = true;
    const Bytes status = Status(kId);
    net.HandleSonarDatagram(status.data(), int(status.size()), kHead);
    // State and type are written after the status has been handled, so they hold whatever that
    // status left in them.
    d->operatingState = LumRec::kLinkUp;
    d->headType = kAreaHeadType;
    return d;
}
} // namespace

// The simulated head at the head's address, its status seen and its link up: the head type has a
// configuration area in flash.
struct SimConfigHead {
    // Declared before d, and so built first: the simulated head is already there when ConfigHead
    // runs.
    CLumSim sim{
        {"--id", std::to_string(kId), "--type", std::to_string(kAreaHeadType), "--period", "50", "--keep", "control"}};
    CLumSonar* d;
    explicit SimConfigHead(CLumaroNetwork& net) : d(ConfigHead(net))
    {
        // Waits up to 500 x 10 ms, 5 seconds, for the link version to become 2. Running out of
        // time is not reported here, so it shows only in the tests that follow.
        for (int t = 0; t < 500 && d->linkVersion != 2; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Set again, because packets handled during the wait may have changed the state.
        d->operatingState = LumRec::kLinkUp;
    }
    // The flash from the start of the configuration area holds data, padded to length.
    bool Holds(const Bytes& data, size_t length)
    {
        return sim.FlashHolds(CLumNetCmds::ConfigArea(kAreaHeadType), data, length);
    }
};

TEST(LumConfigArea, ReadGetsEveryByteAndNeverWritesPastTheBuffer)
{
    RunIsolated([] {
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        {
            // The inner block ends the simulated head before the network is stopped.
            SimConfigHead head(net);
            CLumConfigJobTiming t;
            t.eWaitMs = 300;
            t.readAttempts = 3;
            // Two full blocks and one byte, so the third block is read for a single byte and the
            // other 1023 must be dropped.
            const int length = 2 * 1024 + 1; // an exact heap block: ASan sees any byte beyond it
            Bytes flash(3 * 1024);
            // i * 7 alone repeats every 256 bytes and would make all blocks alike. Adding i / 1024
            // shifts each block by one, so a block stored at the wrong place is noticed.
            for (size_t i = 0; i < flash.size(); ++i)
                flash[i] = uint8_t(i * 7 + i / 1024);
            int n = 0;
            ASSERT_EQ(CLumNetCmds::WriteConfiguration(*head.d, flash.data(), int(flash.size()), &n, t),
                      CLumNetCmds::kWriteDone);
            ASSERT_TRUE(head.Holds(flash, flash.size()));
            // The write job talks to the flash as well; clearing here leaves just the packets of
            // the read job to be counted.
            ASSERT_TRUE(head.sim.Cmd("clear"));

            auto buf = std::make_unique<uint8_t[]>(length);
            n = 0;
            EXPECT_EQ(CLumNetCmds::ReadConfiguration(*head.d, buf.get(), length, &n, t), CLumNetCmds::kReadDone);
            EXPECT_EQ(n, length);
            EXPECT_EQ(OfType(head.sim.Received(), LumRec::kFlashRead).size(), 3u) << "one read per block";
            EXPECT_TRUE(std::equal(buf.get(), buf.get() + length, flash.begin()));

            ASSERT_TRUE(head.sim.Cmd("answer 0"));
            n = -1;
            EXPECT_EQ(CLumNetCmds::ReadConfiguration(*head.d, buf.get(), 1025, &n, t), CLumNetCmds::kReadTimeout)
                << "a silent head ends the job";
            EXPECT_EQ(n, 0);
        }
        net.Stop();
    });
}

TEST(LumConfigArea, WriteVerifiesEachBlock)
{
    RunIsolated([] {
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        {
            SimConfigHead head(net);
            CLumConfigJobTiming t;
            t.dWaitMs = 300;
            t.eWaitMs = 300;
            Bytes data(1500);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t(i * 13);
            // An error status still counts all 1500 bytes as written. A block that reads back
            // differently, or a head that stays silent, leaves the count at 0.
            struct Row {
                const char* fault; // the simulated head's "flashfault", undone with 0 afterwards
                int result, written;
            } rows[] = {{nullptr, CLumNetCmds::kWriteDone, 1500},
                        {"status 1", CLumNetCmds::kWriteError, 1500},
                        {"corrupt 1", CLumNetCmds::kWriteDiffers, 0},
                        {"silent -1", CLumNetCmds::kWriteTimeout, 0}};
            for (const Row& r : rows) {
                const std::string fault = r.fault ? r.fault : "none";
                if (r.fault) {
                    ASSERT_TRUE(head.sim.Cmd(std::string("flashfault ") + r.fault)) << fault;
                }
                // Starts at -1 so that an expected 0 proves the job set the count.
                int n = -1;
                EXPECT_EQ(CLumNetCmds::WriteConfiguration(*head.d, data.data(), int(data.size()), &n, t), r.result)
                    << fault;
                EXPECT_EQ(n, r.written) << fault;
                if (r.result == CLumNetCmds::kWriteDone) {
                    EXPECT_TRUE(head.Holds(data, 2 * 1024)) << "the data, and the last block padded";
                }
                if (r.fault) {
                    // Keeps the fault's name and replaces its number, so "silent -1" is undone by
                    // "silent 0". Without this the next row would run with two faults at once.
                    ASSERT_TRUE(head.sim.Cmd("flashfault " + fault.substr(0, fault.find(' ')) + " 0")) << fault;
                }
            }
        }
        net.Stop();
    });
}

// Through the C interface of the started library: requests it refuses and the network configuration.
TEST(LumNetCmdsApi, RefusedRetriesAndNetworkConfiguration)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        CRawHead head;
        LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(kId, 1);

        LUMX_RequestRetry(kId, 3, 1, 1);
        LUMX_RequestRetry(kId, 2, 4, 1);
        auto got = OfType(head.Collect(), LumRec::kRetry);
        ASSERT_EQ(got.size(), 1u);
        // The kind tells which request got through: the one for 3 was refused, the one for 2 was
        // sent.
        EXPECT_EQ(U16(got[0], LumRec::Retry::kKind), 2);

        LUMX_SetNetworkRS232BaudRate(kId, 57600);
        LUMX_SetNetworkRS232Routing(kId, 2, 1);
        LUMX_SendLumaroNetworkConfig(kId);
        got = OfType(head.Collect(), LumRec::kNetworkConfig);
        ASSERT_EQ(got.size(), 1u);
        // 12,500,000 / 57600 is 217.01, cut to 217, the same row as in the baud table.
        EXPECT_EQ(U16(got[0], LumRec::NetCfg::kBaudDivisor), 217);
        EXPECT_EQ(U16(got[0], LumRec::NetCfg::kRouting), LumRec::NetCfg::kRoutedToNetwork | 2);
        LUM_StopLumaroNetwork();
    });
}
