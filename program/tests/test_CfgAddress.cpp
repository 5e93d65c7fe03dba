// Address changes of heads and hubs from the configuration page: the checks of a new address and mask, and sends to lumsim heads and hubs on loopback.
#include "program/pages/LumCfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBoxFlags.h"
#include "platform/sys/NetIf.h"
#include "program/firmware/LumaroFirmwareLoader.h"
#include "program/tests/PageRig.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "tools/lumsim/LumSimClient.h"

namespace {

using Kel4Net::Head;
using Kel4Net::WaitUntil;

// Host addresses of the simulated devices.
constexpr int kHeadHost = 2;
constexpr int kHubHost = 3;

void SetOctets(uint8_t out[4], std::initializer_list<int> octets)
{
    int i = 0;
    for (int o : octets)
        out[i++] = uint8_t(o);
}

// Whether the library lists the id among the devices that get (LUMX_GetSonars, LUMHUB_GetHubs).
bool Listed(int (*get)(short*), uint16_t id)
{
    std::vector<short> ids(size_t(std::max(get(nullptr), 0)) + 16);
    ids.resize(size_t(std::max(get(ids.data()), 0)));
    return std::find(ids.begin(), ids.end(), short(id)) != ids.end();
}

// ---- the checks of a new address ----

class AddressChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        {
            CLumStatusLock seven(7, 1);
            seven->IpAddress = 0xC0A80232u; // 192.168.2.50
        }
        {
            CLumHubStatusLock hub(101, 1);
            hub->m_ip = 0xC0A8023Cu; // 192.168.2.60
        }
        Sys::SetIpv4AdaptersForTest(&m_adapters);
    }
    void TearDown() override
    {
        Sys::SetIpv4AdaptersForTest(nullptr);
        CTask::ClearLumStatus();
        CMutexLock hold(CSerComm::s_lumHubStLock);
        CSerComm::s_lumHubStatus.RemoveAll();
    }
    // This computer: two adapters, neither of them first.
    std::vector<Sys::Ipv4Adapter> m_adapters{{0x0A141E28u, 0xFF000000u}, {0xAC100005u, 0xFFFF0000u}};
    PageRig::Task m_rig;
};

// Each row: the device, the new address and mask, and the refusal (empty: accepted). The first rule
// that fails speaks, in the order fixed address, sonars, hubs, this computer, broadcast, loopback,
// multicast, mask.
TEST_F(AddressChecks, RulesInOrderWithTheirTexts)
{
    struct Case {
        int device;
        std::initializer_list<int> address, mask;
        const char* refusal;
    };
    const char* fixed =
        "IP Address 192.168.2.200 is the Lumaro fixed IP\naddress and cannot be used. Please try again.";
    const Case cases[] = {
        {5, {192, 168, 2, 200}, {255, 255, 255, 0}, fixed},
        {5, {192, 168, 2, 200}, {255, 255, 255, 255}, fixed},
        {5,
         {192, 168, 2, 50},
         {255, 255, 255, 0},
         "IP Address 192.168.2.50 is in use by\nSonar ID 7. Please try again."},
        {7, {192, 168, 2, 50}, {255, 255, 255, 0}, ""},
        {5,
         {192, 168, 2, 60},
         {255, 255, 255, 0},
         "IP Address 192.168.2.60 is in use by\nHub ID 101. Please try again."},
        {101, {192, 168, 2, 60}, {255, 255, 255, 0}, ""},
        {5,
         {10, 20, 30, 40},
         {255, 255, 255, 0},
         "IP Address 10.20.30.40 belongs to this\ncomputer. Please try again."},
        {5, {172, 16, 0, 5}, {255, 255, 255, 0}, "IP Address 172.16.0.5 belongs to this\ncomputer. Please try again."},
        {5,
         {10, 0, 0, 0},
         {255, 255, 255, 0},
         "IP Address 10.0.0.0 is a broadcast address\nand cannot be used. Please try again."},
        {5,
         {10, 0, 0, 255},
         {255, 255, 255, 0},
         "IP Address 10.0.0.255 is a broadcast address\nand cannot be used. Please try again."},
        {5,
         {0, 1, 2, 3},
         {255, 255, 255, 0},
         "IP Address 0.1.2.3 is a broadcast address\nand cannot be used. Please try again."},
        {5,
         {127, 0, 0, 0},
         {255, 255, 255, 0},
         "IP Address 127.0.0.0 is a broadcast address\nand cannot be used. Please try again."},
        {5,
         {127, 0, 0, 2},
         {255, 255, 255, 0},
         "IP Address 127.0.0.2 is a loopback address\nand cannot be used. Please try again."},
        {5,
         {239, 1, 1, 1},
         {255, 255, 255, 0},
         "IP Address 239.1.1.1 is a multicast address\nand cannot be used. Please try again."},
        {5,
         {224, 0, 0, 1},
         {255, 255, 255, 0},
         "IP Address 224.0.0.1 is a multicast address\nand cannot be used. Please try again."},
        {5, {240, 1, 1, 1}, {255, 255, 255, 0}, ""},
        {5, {192, 168, 2, 201}, {255, 255, 255, 255}, "Subnet Mask 255.255.255.255 is invalid.\nPlease try again."},
        {5, {192, 168, 2, 201}, {255, 255, 255, 128}, "Subnet Mask 255.255.255.128 is invalid.\nPlease try again."},
        {5, {192, 168, 2, 201}, {255, 0, 255, 0}, "Subnet Mask 255.0.255.0 is invalid.\nPlease try again."},
        {5, {192, 168, 2, 201}, {255, 255, 0, 0}, ""},
        {5, {192, 168, 2, 201}, {255, 255, 255, 0}, ""},
    };
    PageRig::Page<> page(m_rig);
    ASSERT_TRUE(page.page);
    CLumCfg& cfg = *page.page;
    for (const Case& c : cases) {
        cfg.m_deviceId = uint16_t(c.device);
        SetOctets(cfg.m_newAddr, c.address);
        SetOctets(cfg.m_newMask, c.mask);
        const std::string at = Oru::Format("device %d, %d.%d.%d.%d/%d.%d.%d.%d", c.device, cfg.m_newAddr[0],
                                           cfg.m_newAddr[1], cfg.m_newAddr[2], cfg.m_newAddr[3], cfg.m_newMask[0],
                                           cfg.m_newMask[1], cfg.m_newMask[2], cfg.m_newMask[3]);
        EXPECT_EQ(cfg.ValidateDeviceAddress(), c.refusal) << at;
    }
}

// ---- sends to simulated devices ----

// A page on the rig's task with the hub window "Hub Setup", the library running (the sequencer starts
// it) and short waits before reboots.
class AddressSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        Oru::oruOnline = 0;
        Sys::SetIpv4AdaptersForTest(&m_noAdapters);
        CLumaroFirmwareLoader::s_timing.beforeRebootMs = 100;
        m_hubSetup.m_name = "Hub Setup";
        m_page = std::make_unique<PageRig::Page<>>(m_rig, "CLumCfg", "Task = Lumaro, Fixed = 335, SerComm = Hub Setup");
    }
    void TearDown() override
    {
        m_page.reset();
        m_seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
        CLumaroFirmwareLoader::s_timing = {};
        Sys::SetIpv4AdaptersForTest(nullptr);
    }

    // Once known, heads and hubs fall silent, and rest for ten minutes after a reboot: a status under
    // way when the reboot comes would have the library list the device again at once.
    std::unique_ptr<Head> StartHead(uint16_t id, std::vector<std::string> args = {})
    {
        args.insert(args.end(), {"--period", "50", "--rebootms", "600000"});
        auto h = std::make_unique<Head>(id, kHeadHost, args);
        EXPECT_TRUE(Kel4Net::WaitForLinkUp(id)) << "head " << id;
        EXPECT_TRUE(h->Cmd("period 0"));
        return h;
    }
    std::unique_ptr<CLumSimClient> StartHub(uint16_t id)
    {
        auto h = std::make_unique<CLumSimClient>(
            std::vector<std::string>{"--hub", "1", "--id", std::to_string(id), "--addr",
                                     "127.0.0." + std::to_string(kHubHost), "--period", "50", "--rebootms", "600000"},
            LUMSIM_FILE);
        EXPECT_TRUE(h->Ready());
        EXPECT_TRUE(WaitUntil([&] { return bool(CLumHubStatusLock(id, 0)); }, 10000, [&] { m_hubSetup.OnPoll(0.0); }))
            << "hub " << id;
        EXPECT_TRUE(h->Cmd("period 0"));
        return h;
    }
    // "Send Device Settings" clicked for device with that address and mask; the questions it asked,
    // each answered with answer.
    std::vector<std::string> Send(uint16_t device, std::initializer_list<int> address, std::initializer_list<int> mask,
                                  int answer)
    {
        CLumCfg& cfg = *m_page->page;
        cfg.m_deviceId = device;
        SetOctets(cfg.m_newAddr, address);
        SetOctets(cfg.m_newMask, mask);
        PageRig::BoxAnswerer answering(answer);
        PageRig::Click(m_page->Named("Send Device Settings", ECT_BTN));
        return answering.Questions();
    }
    static std::string Question(const char* kind, int id, const char* address, const char* mask)
    {
        return Oru::Format("About to change the IP settings for %s ID %d\nIP Address %s, Subnet %s\nIf you click Yes, "
                           "there will be a delay and \nthe %s may disappear from the status screen.",
                           kind, id, address, mask, kind);
    }
    static bool Answers(CLumSimClient& sim, const std::string& command, const std::string& want)
    {
        return WaitUntil([&] { return sim.Ask(command) == want; });
    }

    CKel4Seq m_seq;
    CSerComm m_hubSetup;
    PageRig::Task m_rig;
    std::unique_ptr<PageRig::Page<>> m_page;
    std::vector<Sys::Ipv4Adapter> m_noAdapters;
};

// A refused address (on the bar, no question), a declined question and an id that names no device
// reach neither the head nor the hub: the first address command each of them hears afterwards is the
// one of its own confirmed send. The head gets the flag word that stops broadcasts; both reboot once
// and are forgotten.
TEST_F(AddressSend, NoAndAnUnknownIdSendNothingAConfirmedSendWritesRebootsAndForgets)
{
    auto head = StartHead(9);
    auto hub = StartHub(101);
    m_page->Open();
    ASSERT_NE(m_page->Named("Send Device Settings", ECT_BTN), nullptr);

    PageRig::ClearBar();
    EXPECT_TRUE(Send(9, {192, 168, 2, 200}, {255, 255, 255, 0}, MB_ANSWER_YES).empty())
        << "a refused address asks nothing";
    EXPECT_EQ(PageRig::BarText(),
              "IP Address 192.168.2.200 is the Lumaro fixed IP\naddress and cannot be used. Please try again.");
    EXPECT_EQ(Send(9, {10, 9, 9, 9}, {255, 255, 255, 0}, MB_ANSWER_NO),
              std::vector<std::string>{Question("Sonar", 9, "10.9.9.9", "255.255.255.0")});
    EXPECT_EQ(Send(101, {10, 1, 0, 1}, {255, 255, 255, 0}, MB_ANSWER_NO),
              std::vector<std::string>{Question("Hub", 101, "10.1.0.1", "255.255.255.0")});
    // An unknown id is written to as a sonar at the heads' default address: only where that address
    // is unreachable, in a network namespace of the test's own.
    if (std::getenv("LUMARO_NETNS")) {
        EXPECT_EQ(Send(42, {10, 4, 2, 42}, {255, 255, 255, 0}, MB_ANSWER_YES),
                  std::vector<std::string>{Question("Device", 42, "10.4.2.42", "255.255.255.0")});
    }

    // The task's slot took the one head it found: it pings another one now.
    m_rig.task.NPings = 1;
    m_rig.task.SelectedId(1) = 3;
    m_page->page->m_broadcastOff = 1;
    Send(9, {10, 1, 2, 3}, {255, 255, 0, 0}, MB_ANSWER_YES);
    EXPECT_TRUE(Answers(*head, "newaddr",
                        "newaddr writes 1 address 10.1.2.3 mask 255.255.0.0 flags " +
                            std::to_string(LUM_ADDRESS_FLAG_NO_BROADCAST)));
    EXPECT_TRUE(Answers(*head, "reboots", "reboots 1 bootloader 0"));
    EXPECT_FALSE(Listed(&LUMX_GetSonars, 9));

    Send(101, {172, 16, 5, 9}, {255, 255, 0, 0}, MB_ANSWER_YES);
    EXPECT_TRUE(Answers(*hub, "newaddr", "newaddr writes 1 address 172.16.5.9 mask 255.255.0.0 flags 0"));
    EXPECT_TRUE(Answers(*hub, "reboots", "reboots 1 bootloader 0"));
    EXPECT_FALSE(Listed(&LUMHUB_GetHubs, 101));
    EXPECT_EQ(head->Ask("newaddr"), "newaddr writes 1 address 10.1.2.3 mask 255.255.0.0 flags " +
                                        std::to_string(LUM_ADDRESS_FLAG_NO_BROADCAST));
}

// A head a ping slot uses, reached at its forced address, and the hub the hub window talks to keep
// their entries after the change, so that both are found again at their new addresses.
TEST_F(AddressSend, TheSlotsHeadAtItsForcedAddressAndTheOwnHubKeepTheirEntries)
{
    CTskLumaro& task = m_rig.task;
    task.ForceIP = 1;
    task.NPings = 1;
    task.SelectedId(1) = 7;
    SetOctets(task.ForcedAddr[0], {127, 0, 0, kHeadHost});
    m_hubSetup.m_hubId = 100;
    // Neither the address its status gives nor the one the library holds reaches the head: only the
    // forced one does.
    auto head = StartHead(7, {"--ip", "127.0.0.98"});
    auto hub = StartHub(100);
    m_page->Open();
    LUMX_UseAltSonarIPAddress(7, 127, 0, 0, 99, 255, 0, 0, 0);

    Send(7, {10, 7, 0, 7}, {255, 255, 255, 0}, MB_ANSWER_YES);
    EXPECT_TRUE(Answers(*head, "newaddr", "newaddr writes 1 address 10.7.0.7 mask 255.255.255.0 flags 0"));
    EXPECT_TRUE(Answers(*head, "reboots", "reboots 1 bootloader 0"));
    EXPECT_TRUE(Listed(&LUMX_GetSonars, 7));

    // Forced addresses are the slots' heads': a hub is reached at its present address all the same.
    Send(100, {10, 100, 0, 1}, {255, 255, 255, 0}, MB_ANSWER_YES);
    EXPECT_TRUE(Answers(*hub, "newaddr", "newaddr writes 1 address 10.100.0.1 mask 255.255.255.0 flags 0"));
    EXPECT_TRUE(Answers(*hub, "reboots", "reboots 1 bootloader 0"));
    EXPECT_TRUE(Listed(&LUMHUB_GetHubs, 100));
}

// ---- the rows ----

// With forced addresses: one row per sonar bound to its forced address, and the "Broadcast" box whose
// tip says what a click will do. Every row of the category, and the forced rows, lock while online.
TEST_F(AddressChecks, ForcedAddressRowsAndTheBroadcastBoxLockWhileOnline)
{
    m_rig.task.ForceIP = 1;
    PageRig::Page<> page(m_rig);
    page.Open();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(page.Named(Oru::Format(" IP Address %d", n), ECT_LABEL), nullptr) << n;
        EXPECT_NE(page.Bound(&m_rig.task.ForcedAddr[n - 1][0], ECT_ADDR), nullptr) << n;
    }
    CECtrl* box = page.Bound(&page.page->m_broadcastOff, ECT_CHECK);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_tip, "select to disable sending broadcast messages");
    PageRig::Click(box);
    EXPECT_EQ(page.page->m_broadcastOff, 1);
    EXPECT_EQ(box->m_tip, "select to enable sending broadcast messages");

    CECtrl* send = page.Named("Send Device Settings", ECT_BTN);
    CECtrl* vdsl = page.Bound(&m_rig.task.VDSLSetting, ECT_COMBO);
    CECtrl* forced = page.Bound(&m_rig.task.ForcedAddr[3][0], ECT_ADDR);
    const std::vector<CECtrl*> locked{send, vdsl, forced, box, page.Named("Device ID", ECT_LABEL)};
    page.page->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    for (CECtrl* c : locked)
        EXPECT_FALSE(PageRig::Enabled(c)) << (c ? c->m_text : "missing");
    page.page->OnInfoMsg(ORUMSG_ONLINE, nullptr);
    for (CECtrl* c : locked)
        EXPECT_TRUE(PageRig::Enabled(c)) << (c ? c->m_text : "missing");
}

// Without forced addresses there are neither forced rows nor the "Broadcast" box.
TEST_F(AddressChecks, NoForcedAddressesNoForcedRowsNorBroadcastBox)
{
    PageRig::Page<> page(m_rig);
    page.Open();
    EXPECT_EQ(page.Named(" IP Address 1"), nullptr);
    EXPECT_EQ(page.Bound(&page.page->m_broadcastOff), nullptr);
    EXPECT_NE(page.Bound(&page.page->m_newAddr[0], ECT_ADDR), nullptr);
    EXPECT_NE(page.Bound(&page.page->m_newMask[0], ECT_ADDR), nullptr);
}

} // namespace
