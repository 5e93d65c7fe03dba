// A head's network and serial configuration, MDIO and the configuration-area jobs, against a raw head on loopback.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroNetwork.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace LumTest;

namespace {

constexpr uint16_t kId = 5;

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
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
    }
    ~Rig() { net.Stop(); }
    Bytes SendOne(uint8_t type)
    {
        auto got = OfType(head->Collect(100), type);
        EXPECT_EQ(got.size(), 1u) << "type " << int(type);
        return got.empty() ? Bytes{} : got[0];
    }
};

void WithRig(const std::function<void(Rig&)>& body)
{
    RunIsolated([&] {
        Rig rig;
        body(rig);
    });
}

// A head at 127.0.0.2:52901 that answers flash writes and reads from its own flash image.
class CFlashHead {
public:
    // What the head does with a write: answer with this 'D' status, and store what it got
    // (or corrupt it, so the echo differs). A silent head answers nothing.
    std::atomic<uint16_t> writeStatus{0};
    std::atomic<bool> corrupt{false};
    std::atomic<bool> silent{false};
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x60000 + 1024, 0);
    std::atomic<int> reads{0};

    CFlashHead()
    {
        EXPECT_TRUE(m_s.Open() && m_s.Bind(kHead, 52901));
        m_thread = std::thread([this] { Run(); });
    }
    ~CFlashHead()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        uint8_t buf[2048];
        while (!m_stop) {
            int n = m_s.Receive(buf, sizeof buf, 20, nullptr);
            if (n < 12 || silent)
                continue;
            const uint32_t addr = LumBytes::U32(buf, 8) - 0xF60000;
            if (buf[0] == 0x22 && n == 1040 && addr + 1024 <= flash.size()) {
                std::memcpy(flash.data() + addr, buf + 16, 1024);
                if (corrupt)
                    flash[addr] ^= 0xFF;
                Bytes d = Record('D', kId, 16);
                LumBytes::Put32(d.data(), 8, addr);
                LumBytes::Put16(d.data(), 12, writeStatus);
                Send(d);
                SendE(addr);
            } else if (buf[0] == 0x23 && addr + 1024 <= flash.size()) {
                ++reads;
                SendE(addr);
            }
        }
    }
    void SendE(uint32_t addr)
    {
        Bytes e = Record('E', kId, 1040);
        std::memcpy(e.data() + 16, flash.data() + addr, 1024);
        Send(e);
    }
    void Send(const Bytes& b) { m_s.SendTo(b.data(), int(b.size()), kLib, 52900); }

    CUdpSocket m_s;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(LumNetCmds, BaudTable)
{
    struct Row {
        uint32_t baud;
        uint16_t divisor, word2;
    } rows[] = {{2400, 5208, 50000}, {4800, 2604, 50000}, {9600, 1302, 50000}, {19200, 651, 50000},
                {38400, 325, 25000}, {57600, 217, 12500}, {115200, 108, 6250}, {14400, 1302, 50000}, {0, 1302, 50000}};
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
        CLumNetCmds::SetAdvertiseGigaBit(d, 0x10001);
        CLumNetCmds::SetAdvertiseGigaBit(d, 0x10000); // low 16 bits zero: left as it was
        CLumNetCmds::SetRS232BaudRate(d, 115200);
        CLumNetCmds::SetRS232BaudRate(d, 9600);
        CLumNetCmds::SetInterPacketGap(d, 300);
        d.linkVersion = 1;
        CLumNetCmds::SetRS232Routing(d, 9, 0);
        CLumNetCmds::SetOption(d, 0, 1);
        CLumNetCmds::SetOption(d, 3, 0x20000); // low 16 bits zero: off
        CLumNetCmds::SetOption(d, 2, 5);
        d.SendNetworkConfig();
        d.SendNetworkConfig();
        auto got = OfType(rig.head->Collect(), 0x31);
        ASSERT_EQ(got.size(), 2u);
        const Bytes& p = got[0];
        ASSERT_EQ(p.size(), 22u);
        EXPECT_EQ(p[8], 12);
        EXPECT_EQ(p[9], 13);
        EXPECT_EQ(p[10], 1);
        EXPECT_EQ(p[11], 1 | 4);
        EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), (Bytes{0x16, 0x05, 0x50, 0xC3}));
        EXPECT_EQ(U16(p, 16), 300);
        EXPECT_EQ(U16(p, 18), 0x0101);
        EXPECT_EQ(U16(p, 20), 10000);
        EXPECT_EQ(got[1][11], 4) << "the retrigger goes out once";

        d.linkVersion = 2;
        CLumNetCmds::SetRS232Routing(d, 9, 0);
        EXPECT_EQ(LumBytes::U16(d.networkConfig, 18), 1);
        CLumNetCmds::SetRS232Routing(d, 3, 0x10000); // routed only in its high bits
        EXPECT_EQ(LumBytes::U16(d.networkConfig, 18), 3);

        CLumNetCmds::SetDefaults(d);
        d.SendNetworkConfig();
        EXPECT_EQ(rig.SendOne(0x31),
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
        CLumNetCmds::SetSerialTimeStamps(d, 1, 0x12);
        CLumNetCmds::SetSerialBaudRate(d, 2, 2400); // no such port
        CLumNetCmds::SendSerialConfig(d, 0);
        CLumNetCmds::SendSerialConfig(d, 1);
        CLumNetCmds::SendSerialConfig(d, 2);
        auto got = OfType(rig.head->Collect(), 0xB6);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (Bytes{0xB6, 1, kId, 0, 0, 0, 2, 1, 0, 0x16, 0x05, 0x50, 0xC3, 0, 1, 0x10, 0x27}));
        EXPECT_EQ(got[1][8], 1);
        EXPECT_EQ(U16(got[1], 9), 325);
        EXPECT_EQ(U16(got[1], 11), 25000);
        EXPECT_EQ(got[1][14], 0x13);

        d.linkVersion = 2;
        CLumNetCmds::SetSerialTimeStamps(d, 0, 0);
        EXPECT_EQ(d.serialConfig.packet[0][14], 0);
        CLumNetCmds::SetDefaults(d);
        EXPECT_EQ(d.serialConfig.packet[0][14], 1);
        EXPECT_EQ(LumBytes::U16(d.serialConfig.packet[1], 9), 1302);
    });
}

TEST(LumNetCmds, MDIOMessage)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        d.MDIOInit();
        d.MDIOAddWord(0x55);
        CLumNetCmds::MDIOAddVDSLReg(d, 0x5B2F, 0x20);
        d.MDIOAddWord(0x56);
        d.MDIOSend();
        const Bytes p = rig.SendOne(0x32);
        ASSERT_EQ(p.size(), 8u + 18);
        EXPECT_EQ(U16(p, 8), 18);
        const uint16_t words[] = {0x55, 0x53, 0x10, 0x5B2F, 0x53, 0x11, 0x2001, 0x56};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(U16(p, 10 + 2 * i), words[i]) << i;
    });
}

TEST(LumNetCmds, VDSLSettingSendsItsProfileOnce)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        d.operatingState = LumRec::kLinkUp;
        d.SetVDSLSetting(1);
        d.SetVDSLSetting(1);      // unchanged while the link is up: nothing
        d.SetVDSLSetting(4);      // no such setting: nothing
        d.SetVDSLSetting(0xFFFF); // the stored one again
        auto got = OfType(rig.head->Collect(), 0x32);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(d.vdslSetting, 1);
        const Bytes& p = got[0];
        ASSERT_EQ(p.size(), size_t(8 + U16(p, 8)));
        EXPECT_EQ(U16(p, 10), 0x56);
        // Register writes of six words each follow: register at +4, value word at +10.
        std::vector<std::pair<uint16_t, uint16_t>> regs;
        for (int off = 12; off + 12 <= int(p.size()); off += 12)
            regs.emplace_back(U16(p, off + 4), U16(p, off + 10));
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
    LUMX_GetAltSonarIPAddress(77, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{10, 0, 0, 9, 255, 255, 255, 0}));
}

TEST(LumConfigArea, AreasByHeadType)
{
    struct Row {
        int type;
        uint32_t area;
    } rows[] = {{0, 0x760000}, {1, 0x760000}, {2, 0xF60000}, {7, 0xF60000}, {8, 0}, {128, 0xF60000},
                {129, 0xF60000}, {208, 0xF60000}, {30, 0x18A0000}, {31, 0}, {38, 0x18A0000}, {39, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(CLumNetCmds::ConfigArea(r.type), r.area) << r.type;
}

TEST(LumConfigArea, RefusalsComeFirst)
{
    WithRig([](Rig& rig) {
        CLumSonar& d = *rig.sonar;
        uint8_t buf[16] = {};
        int n = -1;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(LUMX_WriteConfiguration(kId, buf, CLumNetCmds::kMaxConfigLength + 1, &n), CLumNetCmds::kBadArguments);
        EXPECT_EQ(LUMX_ReadConfiguration(kId, nullptr, 16, &n), CLumNetCmds::kBadArguments);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));

        static std::atomic<int> waits{0};
        rig.net.progress = [](int code, int, int, int, int, int) { waits += code == CLumNetCmds::kProgressWaitReady; };
        CLumConfigJobTiming t;
        t.readyWaitMs = 5;
        t.readyTries = 3;
        d.operatingState = LumRec::kLinkTraining;
        EXPECT_EQ(CLumNetCmds::WriteConfiguration(d, buf, 16, &n, t), CLumNetCmds::kNotReady);
        EXPECT_EQ(waits, 3);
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
    d->operatingState = LumRec::kLinkUp;
    d->headType = 2;
    return d;
}
} // namespace

TEST(LumConfigArea, ReadGetsEveryByteAndNeverWritesPastTheBuffer)
{
    RunIsolated([] {
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        CLumSonar* d = ConfigHead(net);
        CLumConfigJobTiming t;
        t.eWaitMs = 300;
        t.readAttempts = 3;
        {
            CFlashHead head;
            for (size_t i = 0; i < head.flash.size(); ++i)
                head.flash[i] = uint8_t(i * 7 + i / 1024);
            const int length = 2 * 1024 + 1; // an exact heap block: ASan sees any byte beyond it
            auto buf = std::make_unique<uint8_t[]>(length);
            int n = 0;
            EXPECT_EQ(CLumNetCmds::ReadConfiguration(*d, buf.get(), length, &n, t), CLumNetCmds::kReadDone);
            EXPECT_EQ(n, length);
            EXPECT_EQ(head.reads, 3);
            EXPECT_TRUE(std::equal(buf.get(), buf.get() + length, head.flash.begin()));

            head.silent = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            n = -1;
            EXPECT_EQ(CLumNetCmds::ReadConfiguration(*d, buf.get(), 1025, &n, t), CLumNetCmds::kReadTimeout) << "a silent head ends the job";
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
        CLumSonar* d = ConfigHead(net);
        CLumConfigJobTiming t;
        t.dWaitMs = 300;
        t.eWaitMs = 300;
        Bytes data(1500);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13);
        struct Row {
            uint16_t status;
            bool corrupt, silent;
            int result, written;
        } rows[] = {{0, false, false, CLumNetCmds::kWriteDone, 1500},
                    {1, false, false, CLumNetCmds::kWriteError, 1500},
                    {0, true, false, CLumNetCmds::kWriteDiffers, 0},
                    {0, false, true, CLumNetCmds::kWriteTimeout, 0}};
        for (const Row& r : rows) {
            CFlashHead head;
            head.writeStatus = r.status;
            head.corrupt = r.corrupt;
            head.silent = r.silent;
            int n = -1;
            EXPECT_EQ(CLumNetCmds::WriteConfiguration(*d, data.data(), int(data.size()), &n, t), r.result);
            EXPECT_EQ(n, r.written);
            if (r.result == 55) {
                EXPECT_TRUE(std::equal(data.begin(), data.end(), head.flash.begin()));
                EXPECT_EQ(head.flash[1500], 0xFF) << "the last block is padded";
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
        auto got = OfType(head.Collect(), 0x30);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(U16(got[0], 8), 2);

        LUMX_SetNetworkRS232BaudRate(kId, 57600);
        LUMX_SetNetworkRS232Routing(kId, 2, 1);
        LUMX_SendLumaroNetworkConfig(kId);
        got = OfType(head.Collect(), 0x31);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(U16(got[0], 12), 217);
        EXPECT_EQ(U16(got[0], 18), 258);
        LUM_StopLumaroNetwork();
    });
}
