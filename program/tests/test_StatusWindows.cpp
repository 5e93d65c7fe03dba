// The sonar and hub status windows: their cell texts as pure functions of a record, the hub slots, and both windows over lumsim heads and hubs on loopback (order, paging, the update button and its end, column colours), and a fan gone stale with the head that left the table.
#include "program/status/LumHubStatWnd.h"
#include "program/status/LumStatWnd.h"

#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/tests/GuiFixture.h"
#include "data/PingTrigger.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"
#include "program/firmware/FirmwareFiles.h"
#include "program/firmware/LumaroFirmwareLoader.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kel4Net::Head;
using Kel4Net::WaitUntil;

constexpr uint8_t kFirstGen = 2;
constexpr uint8_t kQ49 = 30;
constexpr uint8_t kQ46 = 33;

ShownSonar Sonar(bool configured = false)
{
    ShownSonar s;
    s.st = CLumStatus(9);
    s.configured = configured;
    return s;
}

bool Shown(const CEBtn* b)
{
    return b && (b->m_flags & ECF_SHOWN);
}
bool Enabled(const CEBtn* b)
{
    return b && (b->m_flags & ECF_ENABLED);
}

// A window made as the workspace makes it: by run-time class name, then its option string.
template <class T> std::unique_ptr<T> Make(const char* className, const std::string& options)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(className));
    T* w = dynamic_cast<T*>(o.get());
    if (!w)
        return nullptr;
    o.release();
    w->ParseOptions(options);
    return std::unique_ptr<T>(w);
}

// Whether the window as drawn shows colour anywhere in the box.
bool ShowsColour(CWnd* wnd, COLORREF colour, const CRect& box)
{
    CImage img;
    if (!Gui::RenderWindow(wnd, img))
        return false;
    for (int y = std::max(0, int(box.top)); y < std::min(int(box.bottom), img.GetHeight()); ++y)
        for (int x = std::max(0, int(box.left)); x < std::min(int(box.right), img.GetWidth()); ++x)
            if (img.GetPixel(x, y) == colour)
                return true;
    return false;
}

// The cell of a column's first row, which holds nothing but the id: the column's colour shows there.
CRect IdCell(int x0)
{
    return CRect(x0, 41, x0 + 40, 59);
}

} // namespace

// ---- sonar cell texts ----

TEST(SonarCells, StatusTextFollowsBootStateConnectionAndAlarms)
{
    struct Case {
        uint32_t flags, flags2;
        uint16_t warnings;
        uint32_t connected;
        bool configured;
        int online;
        const char* text;
        int32_t markerFrom0, markerFrom1; // the online marker left from 0 and from 1
    };
    const Case cases[] = {
        {1, 0, 0, 0, true, 1, "Bootloader booted", 0, 1},
        {0x201, 0, 0, 0, true, 1, "Bootloader booted", 0, 1}, // only the low nine bits count
        {0x3, 0, 0, 0, true, 1, "Fallen back to Bootloader", 0, 1},
        {0, 0x2, 0, 0, false, 0, "Fallen back to Bootloader", 0, 1},
        {0, 0, 0, 0, true, 1, "Online", 1, 1},
        {0, 0, 0, 0x7F000001, true, 1, "Online", 1, 1},
        {0, 0, 0, 0x7F000001, false, 1, "Busy", 0, 1},
        {0, 0, 0, 0x7F000001, true, 0, "Busy", 0, 1},
        {0, 0, 0, 0, true, 0, "Offline", 0, 0},
        {0, 0, 0, 0, false, 1, "Offline", 0, 0},
        {0, 0, 1, 0, true, 1, "Online - Over temp", 1, 1},
        {0, 0, 3, 0, true, 1, "Online - Over temp", 1, 1}, // over temperature wins
        {0, 0, 2, 0, false, 0, "Offline - Out of water", 0, 0},
        {0, 0, 4, 0x0A000001, false, 0, "Busy - Out of water", 0, 1},
        {2, 0, 1, 0, true, 1, "Fallen back to Bootloader", 0, 1}, // no alarm after a boot state
    };
    for (const Case& c : cases) {
        ShownSonar s = Sonar(c.configured);
        s.st.StatusFlags = c.flags;
        s.st.StatusFlags2 = c.flags2;
        s.st.Warnings = c.warnings;
        s.st.ConnectedIp = c.connected;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SonarCells::Status(s, c.online), c.text);
        s.st.Online = 0;
        EXPECT_EQ(SonarCells::OnlineMarker(s, c.online), c.markerFrom0);
        s.st.Online = 1;
        EXPECT_EQ(SonarCells::OnlineMarker(s, c.online), c.markerFrom1);
    }
}

TEST(SonarCells, TemperaturesByGenerationAndStaleAmplifiers)
{
    struct Case {
        uint8_t type;
        uint32_t age; // ms since the amplifier temperatures came
        const char* internal;
        const char* amplifiers;
    };
    const Case cases[] = {
        {kFirstGen, 60000, "PSU[5],FPGA[6],TX[7]", "1 / 2 / 3 / 4"}, // a first-generation head never reads "N/A"
        {kQ49, 0, "FPGA[6/1],HSC[2]", "FPGA[3],AFE[8/9],[10/11]"},
        {kQ49, 2000, "FPGA[6/1],HSC[2]", "FPGA[3],AFE[8/9],[10/11]"},
        {kQ49, 2001, "FPGA[6/1],HSC[2]", "N/A"},
        {kQ46, 0, "FPGA[6/1],HSC[2],TX[7],PSU[5]", "FPGA[3],AFE[8/9],[10/11],[12/13],[14/15]"},
        {kQ46, 2001, "FPGA[6/1],HSC[2],TX[7],PSU[5]", "N/A"},
    };
    const uint32_t now = 5000000;
    for (const Case& c : cases) {
        CLumStatus st(9);
        st.SonarType = c.type;
        for (int i = 0; i < CLumStatus::kTemps; ++i)
            st.Temps[i] = i + 1 + 0.4; // printed without decimals
        st.LastTempTick = now - c.age;
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(SonarCells::InternalTemps(st), c.internal);
        EXPECT_EQ(SonarCells::AmplifierTemps(st, now), c.amplifiers);
    }
    // A head that reports zero limits (every simulated one does) has no percentages to show.
    CLumStatus none(9);
    none.SonarType = kQ46;
    std::fill(std::begin(none.Temps), std::end(none.Temps), CLumStatus::kNoPercent);
    none.LastTempTick = now;
    EXPECT_EQ(SonarCells::InternalTemps(none), "FPGA[---/---],HSC[---],TX[---],PSU[---]");
    EXPECT_EQ(SonarCells::AmplifierTemps(none, now), "FPGA[---],AFE[---/---],[---/---],[---/---],[---/---]");
    // The tick wraps: a reading taken just before the wrap is still fresh just after it.
    CLumStatus st(9);
    st.SonarType = kQ49;
    st.LastTempTick = 0xFFFFFF00u;
    EXPECT_NE(SonarCells::AmplifierTemps(st, 0x100), "N/A");
}

// A cell's text is cut at its column's edge, and the next column draws freely again.
TEST(SonarCells, AColumnKeepsItsTextToItself)
{
    CImage img;
    ASSERT_TRUE(img.Create(400, 40));
    CDC* dc = img.GetDC();
    const CRect client(0, 0, 400, 40);
    dc->FillSolidRect(client, 0x000000);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    const std::string wide = "FPGA[12345/12345],HSC[12345],TX[12345],PSU[12345]";
    {
        const CLumStatWnd::CColumnClip clip(*dc, 0, 100, client);
        dc->TextOut(0, 5, wide);
    }
    dc->TextOut(200, 22, "next");
    bool past = false, next = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 100; x < 400; ++x)
            (y < 20 ? past : next) |= img.GetPixel(x, y) != 0x000000;
    EXPECT_FALSE(past) << "the first column's text ran past its edge";
    EXPECT_TRUE(next) << "the clip outlived its column";
}

TEST(SonarCells, EveryRowOfOneRecord)
{
    ShownSonar s = Sonar(true);
    CLumStatus& st = s.st;
    st.SonarId = 7;
    st.SonarType = kFirstGen;
    st.IpAddress = 0xC0A80102;
    st.SubnetMask = 0xFFFF0000;
    st.ConnectedIp = 0x0A000001;
    st.Mac[0] = 0x0506;
    st.Mac[1] = 0x0304;
    st.Mac[2] = 0x01AB;
    st.LinkFlags = 0x100;
    st.LinkSpeeds[0] = 10.0;
    st.LinkSpeeds[1] = 100.0;
    st.LinkQuality = 57;
    st.StatusPackets = 4000000000u;
    st.Dropped = 2;
    st.Resent = 3;
    st.Lost = 4;
    const std::vector<std::pair<std::string, int>> rows = {
        {"Sonar ID", 41},
        {"Firmware Version", 59},
        {"Sonar IP Address", 77},
        {"Subnet Mask", 95},
        {"Connected IP Address", 113},
        {"Sonar MAC Address", 131},
        {"Sonar Operational Status", 149},
        {"Internal Temperature (% of Limit)", 167},
        {"Amplifier Temperatures (% of Limit)", 185},
        {"Link Type", 203},
        {"Link Speed", 221},
        {"Link Quality", 239},
        {"Packet / Dropped / Resent (L)", 257},
    };
    const std::vector<std::string> texts = {
        "7",
        CTask::GetLumDescription(st.SonarType, st.BfVersion, st.DaVersion),
        "192.168.1.2",
        "255.255.0.0",
        "10.0.0.1",
        "01:ab:03:04:05:06",
        "Online",
        "PSU[0],FPGA[0],TX[0]",
        "0 / 0 / 0 / 0",
        "Ethernet",
        "100 Mbps",
        "57%",
        "4000000000 / 2 / 3 (4)",
    };
    ASSERT_EQ(SonarCells::Rows().size(), rows.size());
    const SonarCellContext context{1, CLumStatus::TickNow()};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(SonarCells::Rows()[i].label, rows[i].first);
        EXPECT_EQ(SonarCells::Rows()[i].y, rows[i].second);
        EXPECT_EQ(SonarCells::Rows()[i].text(s, context), texts[i]) << rows[i].first;
    }
}

TEST(SonarCells, LinkTypeSpeedAndQuality)
{
    struct Case {
        uint16_t flags;
        const char* type;
        const char* speed;
    };
    const Case cases[] = {
        {0x0, "Ethernet", "100 Mbps"},
        {0x8, "Ethernet", "100 Mbps"}, // negotiating means nothing without VDSL
        {0x1, "VDSL", "12.5 / 100.0 Mbps"},
        {0x9, "VDSL (Negotiating)", "12.5 / 100.0 Mbps"},
    };
    const auto speedRow = SonarCells::Rows()[10];
    for (const Case& c : cases) {
        ShownSonar s = Sonar();
        s.st.LinkFlags = c.flags;
        s.st.LinkSpeeds[0] = 12.5;
        s.st.LinkSpeeds[1] = 100.0;
        EXPECT_EQ(SonarCells::LinkType(c.flags), c.type);
        EXPECT_EQ(speedRow.text(s, {}), c.speed) << c.type;
    }
    EXPECT_EQ(SonarCells::LinkQuality(0), "---");
    EXPECT_EQ(SonarCells::LinkQuality(1), "1%");
    EXPECT_EQ(SonarCells::LinkQuality(100), "100%");
}

// ---- hub cell texts and slots ----

TEST(HubCells, StatusRowsAndPortSpeeds)
{
    struct Case {
        uint32_t operational;
        uint32_t connected;
        bool own, online;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, true, true, "Bootloader booted"},
        {0x3, 0, true, true, "Fallen back to Bootloader"},
        {0, 0, true, true, "Online"},
        {0, 0x0A000001, true, true, "Online"},
        {0, 0x0A000001, false, true, "Busy"},
        {0, 0x0A000001, true, false, "Busy"},
        {0, 0, true, false, "Hub Comms ports disabled"},
        {0, 0, false, true, "Hub Comms ports disabled"},
    };
    for (const Case& c : cases) {
        CLumHubStatus h(100);
        h.m_operational = c.operational;
        h.m_connected = c.connected;
        EXPECT_EQ(HubCells::Status(h, c.own, c.online), c.text);
    }

    CLumHubStatus h(101);
    h.m_firmware = 0x0A0B;
    h.m_ip = 0x7F000003;
    h.m_mac[0] = 0x1122;
    h.m_mac[2] = 0xA0B0;
    h.m_psuTemp = 30.0;
    h.m_psuLimit = 60.0;
    h.m_internalTemp = 20.0;
    h.m_internalLimit = 80.0;
    h.m_linkSpeeds[0] = 100;
    h.m_linkSpeeds[1] = 0;
    h.m_linkSpeeds[2] = 1000;
    h.m_packetCount = 12;
    const std::vector<std::string> texts = {
        "101",     "0a.0b",    "127.0.0.3", "255.255.255.0", "0.0.0.0", "a0:b0:00:00:11:22", "Hub Comms ports disabled",
        "50 / 25", "100 Mbps", "---",       "1000 Mbps",     "12"};
    ASSERT_EQ(HubCells::Rows().size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(HubCells::Rows()[i].text(h, false, false), texts[i]) << HubCells::Rows()[i].label;
    EXPECT_STREQ(HubCells::Rows()[8].label, "Port J (Master)");
    EXPECT_EQ(HubCells::Rows().back().y, 239);
}

TEST(HubSlots, OwnHubFirstTheOneItDisplacesMovesRightAFifthIsLeftOut)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> listed;
        uint16_t own;
        std::vector<int> slots; // hub ids by slot, 0 for an empty one
    };
    const Case cases[] = {
        {"own listed third", {101, 102, 100}, 100, {100, 102, 101, 0}},
        {"own listed first", {100, 101}, 100, {100, 101, 0, 0}},
        {"no own hub", {101, 102, 103, 104, 105}, 100, {101, 102, 103, 104}},
        {"own listed fifth: the first hub has no room left", {101, 102, 103, 104, 100}, 100, {100, 102, 103, 104}},
        {"own listed third of five", {101, 102, 100, 103, 104}, 100, {100, 102, 101, 103}},
        {"none", {}, 100, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<CLumHubStatus> hubs;
        for (uint16_t id : c.listed)
            hubs.emplace_back(id);
        const CLumHubStatWnd::Slots slots = CLumHubStatWnd::Place(hubs, c.own);
        std::vector<int> ids;
        for (const auto& s : slots)
            ids.push_back(s ? s->m_hubId : 0);
        EXPECT_EQ(ids, c.slots) << c.name;
    }
}

// ---- the windows over simulated heads and hubs ----

class StatusWindowNet : public Kel4Net::OnlineSeq {
protected:
    void SetUp() override
    {
        OnlineSeq::SetUp();
        CLumaroFirmwareLoader::Files().Clear();
        Oru::oruLevel = 0;
        Oru::oruAutoOnline = 1;
        task.COruWnd::m_name = "StatusTask";
        task.NPings = 1;
        task.ConfiguredId(1) = 7;
    }
    void TearDown() override
    {
        CLumaroFirmwareLoader::Files().Clear();
        Oru::oruLevel = 0;
        OnlineSeq::TearDown();
    }
    // The heads' newer firmware of kind 2 for their product.
    static void OfferNewer(uint8_t product, uint16_t version)
    {
        FirmwareHeader h;
        h.product = product;
        h.version = version;
        h.kind = 2;
        CLumaroFirmwareLoader::Files().Take(h, "/nonexistent/a_b_c.gbf");
    }
    std::vector<int> ShownIds(CLumStatWnd& w)
    {
        std::vector<int> ids;
        for (const ShownSonar& s : w.Snapshot())
            ids.push_back(s.st.SonarId);
        return ids;
    }

    CTskLumaro task;
};

// Head 5 is heard first, yet head 7, the task's configured one, takes the first column; paging
// over two heads; a head that falls silent pulls the index back at the next poll.
TEST_F(StatusWindowNet, ConfiguredHeadFirstPagingAndASilentHeadPullsTheIndexBack)
{
    auto five = std::make_unique<Head>(5, 2, std::vector<std::string>{"--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 1; }));
    Head seven(7, 3, {"--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 2; }));
    {
        CLumStatusLock first = CLumStatusLock::First();
        ASSERT_EQ(first->SonarId, 5) << "the list must hold head 5 first for the order to mean anything";
    }

    auto w = Make<CLumStatWnd>("CLumStatWnd", "Task = StatusTask");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->m_task, &task);
    TestGui::Show(*w, 900, 300);
    // Made hidden, whatever the list holds; the paging buttons are arrows without text.
    EXPECT_FALSE(Shown(w->m_prevBtn) || Shown(w->m_nextBtn) || Shown(w->m_updateBtn));
    EXPECT_TRUE(w->m_prevBtn->m_bmpLoaded && w->m_nextBtn->m_bmpLoaded);
    EXPECT_EQ(w->m_updateBtn->m_text, "Update...");
    EXPECT_EQ(ShownIds(*w), std::vector<int>({7, 5}));

    w->OnPoll(0.0);
    EXPECT_TRUE(Shown(w->m_prevBtn) && Shown(w->m_nextBtn));
    EXPECT_FALSE(Enabled(w->m_prevBtn));
    EXPECT_TRUE(Enabled(w->m_nextBtn));

    Gui::Synth::Click(w->m_nextBtn, CPoint(5, 5));
    TestGui::Pump();
    EXPECT_EQ(w->m_first, 1);
    EXPECT_TRUE(Enabled(w->m_prevBtn));
    EXPECT_FALSE(Enabled(w->m_nextBtn));
    Gui::Synth::Click(w->m_nextBtn, CPoint(5, 5)); // disabled: nothing
    TestGui::Pump();
    EXPECT_EQ(w->m_first, 1);

    // Head 5 falls silent and leaves the list: the index comes back and paging goes.
    five.reset();
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 1; }, 30000, [this] { seq.OnPoll(0.0); }));
    w->OnPoll(0.0);
    EXPECT_EQ(w->m_first, 0);
    EXPECT_FALSE(Shown(w->m_prevBtn) || Shown(w->m_nextBtn));
    EXPECT_EQ(ShownIds(*w), std::vector<int>({7}));
}

// A head that stops leaves the Sonars table a few seconds later; the sonar view's fan that showed its
// picture then shows it stale, instead of that picture as if live. Before, the fan kept the picture
// with its boxes while the table had already let the head go.
TEST_F(StatusWindowNet, AFanGoesStaleWhenItsHeadLeavesTheTable)
{
    Kel4Net::OneHeadOnline(seq, task, 7);
    // The head runs on its own once a configuration with the run bit reaches it.
    task.m_ping.Trigger = PingTrigger::kRun;
    auto seven = std::make_unique<Head>(
        7, 3,
        std::vector<std::string>{"--type", "2", "--beams", "64", "--lines", "200", "--rate", "10", "--period", "50"});
    ASSERT_TRUE(Kel4Net::WaitForLinkUp(7));
    CTskWnd view;
    view.ParseOptions(", Task = StatusTask");
    ASSERT_EQ(view.m_task, &task);
    view.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));

    // The head's picture on the fan, as the main loop puts the newest image there.
    seq.SetActive(1);
    CTgtImg* shown = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (CTgtImg* img : Kel4Net::TakeImages(task)) {
                if (shown)
                    CTgtImg::DelImg(shown);
                shown = img;
            }
            return shown != nullptr;
        },
        30000));
    seq.SetActive(0);
    Kel4Net::ReleaseImages(task);
    ASSERT_EQ(shown->Ping()->RX1_ID, 7);
    task.m_pings[0].m_pCurImg = shown;
    view.OnPoll(1.0);
    EXPECT_FALSE(view.m_stale[0]) << "a head still heard";

    seven.reset();
    double t = 1.0;
    EXPECT_TRUE(WaitUntil([&] { return view.m_stale[0]; }, 30000,
                          [&] {
                              seq.OnPoll(0.0);
                              view.OnPoll(t += 0.1);
                          }))
        << "the fan of a head gone from the table still passes for live";
    EXPECT_EQ(CTask::GetLumCount(), 0);
    task.m_pings[0].m_pCurImg = nullptr;
    CTgtImg::DelImg(shown);
    task.ClearBuffer();
}

// "Update..." is shown while a shown head is offered an update (a newer file for its product, or
// any file at level 4), and enabled only offline and when such a head is configured.
TEST_F(StatusWindowNet, UpdateButtonFollowsOnlineStateLevelAndFlags)
{
    Head five(5, 2, {"--period", "50", "--type", "33", "--firmware", "0x1403"});
    Head seven(7, 3, {"--period", "50", "--type", "33", "--firmware", "0x1403"});
    ASSERT_TRUE(WaitUntil([] {
        CMutexLock hold(CTask::s_lumStLock);
        int typed = 0;
        for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;)
            typed += CTask::s_lumStatus.GetNext(pos)->BfVersion == 0x1403;
        return typed == 2;
    }));
    auto w = Make<CLumStatWnd>("CLumStatWnd", "Task = StatusTask");
    ASSERT_TRUE(w);
    TestGui::Show(*w, 900, 300);

    struct Case {
        const char* name;
        std::optional<uint16_t> file; // the kind-2 file offered for the heads' product
        int level, online, first;
        bool shown, enabled;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 0, 0, 0, false, false},
        {"no file at level 4", std::nullopt, 4, 0, 0, false, false},
        {"newer file, offline", 0x1404, 0, 0, 0, true, true},
        {"newer file, online", 0x1404, 0, 1, 0, true, false},
        {"same version", 0x1403, 3, 0, 0, false, false},
        {"same version at level 4", 0x1403, 4, 0, 0, true, true},
        {"only the unconfigured head shown", 0x1404, 0, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLumaroFirmwareLoader::Files().Clear();
        if (c.file)
            OfferNewer(33, *c.file);
        Oru::oruLevel = c.level;
        w->m_first = c.first;
        w->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(c.online));
        EXPECT_EQ(Shown(w->m_updateBtn), c.shown);
        EXPECT_EQ(Enabled(w->m_updateBtn), c.enabled);
        // A change of sonars refreshes it the same way.
        w->OnInfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        EXPECT_EQ(Shown(w->m_updateBtn), c.shown);
        EXPECT_EQ(Enabled(w->m_updateBtn), c.enabled);
    }
    // Without sonars the poll hides it: both heads fall silent and leave the list.
    w->m_first = 0;
    ASSERT_TRUE(five.Cmd("period 0") && seven.Cmd("period 0"));
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 0; }, 30000, [this] { seq.OnPoll(0.0); }));
    w->OnPoll(0.0);
    EXPECT_FALSE(Shown(w->m_updateBtn) || Enabled(w->m_updateBtn));
}

// "Update..." turns automatic going online off and plans only the configured heads; the first
// poll after the update ended announces the changed heads, once.
TEST_F(StatusWindowNet, UpdatePlansConfiguredHeadsAndItsEndIsAnnouncedOnce)
{
    Head five(5, 2, {"--period", "50", "--type", "33", "--firmware", "0x1403"});
    Head seven(7, 3, {"--period", "50", "--type", "33", "--firmware", "0x1403"});
    ASSERT_TRUE(WaitUntil([] {
        CLumStatusLock a(5, 0);
        const bool five = a && a->BfVersion == 0x1403;
        a.Release();
        CLumStatusLock b(7, 0);
        return five && b && b->BfVersion == 0x1403;
    }));
    auto w = Make<CLumStatWnd>("CLumStatWnd", "Task = StatusTask");
    ASSERT_TRUE(w);
    TestGui::Show(*w, 900, 300);
    OfferNewer(33, 0x1404);
    Kel4Net::InfoTap info;

    // Online, the button does nothing.
    w->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    w->OnUpdate();
    EXPECT_FALSE(w->m_loader->IsBusy());
    EXPECT_EQ(Oru::oruAutoOnline, 1);

    w->OnInfoMsg(ORUMSG_ONLINE, nullptr);
    ASSERT_TRUE(Shown(w->m_updateBtn) && Enabled(w->m_updateBtn));
    Gui::Synth::Click(w->m_updateBtn, CPoint(5, 5));
    TestGui::Pump();
    ASSERT_TRUE(w->m_loader->IsBusy());
    EXPECT_EQ(Oru::oruAutoOnline, 0);
    EXPECT_FALSE(Enabled(w->m_updateBtn));
    ASSERT_EQ(w->m_loader->PlanSize(), 1u);
    EXPECT_EQ(w->m_loader->Plan()[0].sonarId, 7);

    // A poll while it runs announces nothing.
    w->OnPoll(0.0);
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 0);
    // Cancelled at its question, the update ends; the next poll announces it, later ones do not.
    ASSERT_TRUE(WaitUntil([&] { return w->m_loader->m_cancelBtn && Enabled(w->m_loader->m_cancelBtn); }, 10000,
                          [] { TestGui::Pump(5); }));
    w->m_loader->OnCancel();
    ASSERT_TRUE(WaitUntil([&] { return !w->m_loader->IsBusy(); }, 10000, [] { TestGui::Pump(5); }));
    w->OnPoll(0.0);
    w->OnPoll(0.0);
    EXPECT_EQ(info.Count(ORUMSG_SONAR_HEAD_CHANGED), 1);
    EXPECT_EQ(info.Count(ORUMSG_SONARS_CHANGED), 1);
    EXPECT_EQ(w->m_updateRequested.Get(), 0);
    EXPECT_TRUE(Shown(w->m_updateBtn) && Enabled(w->m_updateBtn)) << "the heads still need their update";
    Oru::oruAutoOnline = 1;
}

// Colours of the drawn columns: the configured head red offline and green online, the other olive,
// a head offered an update with its firmware cell orange.
TEST_F(StatusWindowNet, ColumnColoursFollowConfigurationOnlineStateAndFlags)
{
    Head five(5, 2, {"--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 1; }));
    Head seven(7, 3, {"--period", "50", "--type", "33", "--firmware", "0x1403"});
    ASSERT_TRUE(WaitUntil([] {
        CLumStatusLock b(7, 0);
        return b && b->SonarType == 33;
    }));
    auto w = Make<CLumStatWnd>("CLumStatWnd", "Task = StatusTask");
    ASSERT_TRUE(w);
    TestGui::Show(*w, 900, 300);
    // Head 7 is second-generation: its column is 270 wide.
    const CRect first = IdCell(CLumStatWnd::kColumnsX), second = IdCell(CLumStatWnd::kColumnsX + 270);

    EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, first));
    EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, second));
    // No cell of the first column runs into the second, whatever its text.
    const CRect secondColumn(CLumStatWnd::kColumnsX + 270, 41, CLumStatWnd::kColumnsX + 470, 300);
    EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, secondColumn));
    EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOtherColour, second));
    EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kFlaggedColour, first));

    w->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOnlineColour, first));
    EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, first));
    {
        CLumStatusLock b(7, 0);
        EXPECT_EQ(b->Online, 1) << "a drawing marks the configured head online";
    }

    OfferNewer(33, 0x1404);
    const CRect firmwareCell(CLumStatWnd::kColumnsX, 59, CLumStatWnd::kColumnsX + 260, 77);
    EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kFlaggedColour, firmwareCell));
    EXPECT_TRUE(Shown(w->m_updateBtn)) << "drawing a head offered an update shows the button";
}

// Five hubs on loopback, the own one heard third: it takes the first column, red until the system
// is online and green then; a fifth hub counts in "Hubs Detected" but gets no column.
TEST(HubWindowNet, OwnHubFirstAndAFifthHubCountedButNotShown)
{
    {
        CSerComm hubSetup;
        hubSetup.m_name = "Hub Setup";
        hubSetup.m_hubId = 103;
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        {
            std::vector<std::unique_ptr<CLumSimClient>> hubs;
            const uint16_t ids[] = {101, 102, 103, 104, 105};
            for (int i = 0; i < 5; ++i) {
                hubs.push_back(std::make_unique<CLumSimClient>(
                    std::vector<std::string>{"--hub", "1", "--id", std::to_string(ids[i]), "--addr",
                                             "127.0.0." + std::to_string(i + 2), "--period", "50", "--hublinka",
                                             i == 0 ? "0" : "0x900"},
                    LUMSIM_FILE));
                ASSERT_TRUE(hubs.back()->Ready());
                // One after the other, so the list holds them in this order.
                ASSERT_TRUE(WaitUntil([&] { return CSerComm::GetLumHubCount() == i + 1; }, 10000,
                                      [&] { hubSetup.OnPoll(0.0); }));
            }
            auto w = Make<CLumHubStatWnd>("CLumHubStatWnd", "SerComm = Hub Setup");
            ASSERT_TRUE(w);
            EXPECT_EQ(w->m_serComm, &hubSetup);
            const CLumHubStatWnd::Slots slots = CLumHubStatWnd::Place(CLumHubStatWnd::Copy(), hubSetup.m_hubId);
            std::vector<int> shown;
            for (const auto& s : slots)
                shown.push_back(s ? s->m_hubId : 0);
            EXPECT_EQ(shown, std::vector<int>({103, 102, 101, 104}));
            // Hub 101 reports no link on port J.
            EXPECT_EQ(slots[2]->m_linkSpeeds[0], 0);
            EXPECT_EQ(HubCells::Rows()[8].text(*slots[2], false, false), "---");

            TestGui::Show(*w, 1300, 300);
            const CRect own = IdCell(275), other = IdCell(475), fifth(1075, 0, 1300, 300);
            EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, own));
            EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOtherColour, other));
            EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kOtherColour, fifth));
            COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
            EXPECT_TRUE(ShowsColour(w.get(), CLumStatWnd::kOnlineColour, own));
            EXPECT_FALSE(ShowsColour(w.get(), CLumStatWnd::kOfflineColour, own));
            COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
            w.reset();
        }
        LUM_StopLumaroNetwork();
    }
}
