// Lumaro on the demo's two simulated heads with a vessel's instruments on bank 0: a hub (lumsim) whose port A
// carries the GPS's GGA, and a PC port on a pty carrying the gyro's HEHDT, each once a second. The Advanced
// page's Sensors tab shows position and heading, painted on the grid; taken offline and back five times by the
// player bar's button, it shows both again within seconds each time. Two gyros on bank 0, on the COM line and the
// hub, are said once, naming both ports, and take their turns on the grid alike at a first start and at a second
// start on the settings it saved.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "app/workspace/Pane.h"
#include "app/workspace/Wksp.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/Decode.h"
#include "comms/ports/LumHubPort.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/tests/ReportTap.h"
#include "data/SnsrGrid.h"
#include "data/SnsrInf.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/Lumaro.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;

constexpr double kWait = 120.0;
// How soon after the program is back online the grid must show both instruments again.
constexpr double kShownWithin = 10.0;

std::vector<std::string> LiveScene(const char*)
{
    return {"--scene", "live", "--seed", "11"};
}

// The tab strip under the Advanced page's view.
CPnTab* AdvancedTabs(CLumaro& app)
{
    CPage* adv = app.Wksp() ? app.Wksp()->m_dsp.GetPage("Advanced") : nullptr;
    return adv ? dynamic_cast<CPnTab*>(adv->GetWnd("Bottom")) : nullptr;
}

// The Advanced page's tabs and the comms windows and grid on them.
struct SensorWnds {
    CPnTab* tabs = nullptr;
    CSComm* comm = nullptr;
    CSerComm* hub = nullptr;
    CSnsrGrid* grid = nullptr;
    bool Found() const { return tabs && comm && hub && grid; }
};

// Runs the loop until the program is online with the demo's heads, then finds its windows (none once the heads did
// not answer).
SensorWnds OnlineWnds(CLumaro& app, COruLoop& loop)
{
    SensorWnds w;
    if (!LoopUntil(
            loop, [&] { return app.DemoOnline(); }, kWait))
        return w;
    w.tabs = AdvancedTabs(app);
    if (w.tabs) {
        w.comm = dynamic_cast<CSComm*>(w.tabs->GetWnd("Serial Setup"));
        w.hub = dynamic_cast<CSerComm*>(w.tabs->GetWnd("Hub Setup"));
        w.grid = dynamic_cast<CSnsrGrid*>(w.tabs->GetWnd("Sensors"));
    }
    return w;
}

// Pixels of the live text's green in a sensor type's row of the one-bank grid, as the grid paints itself.
int RowTextPixels(CSnsrGrid& grid, int type)
{
    CImage img;
    if (!Gui::RenderWindow(&grid, img))
        return -1;
    int n = 0;
    for (int y = grid.rowY[type]; y < grid.rowY[type] + 18 && y < img.GetHeight(); ++y)
        for (int x = 250; x < img.GetWidth(); ++x)
            n += img.GetPixel(x, y) == RGB(0, 255, 0);
    return n;
}

// The instruments, each sending once a second while the program's loop runs.
struct Instruments {
    CLumSimClient& hub;
    const SerialTest::Pty& gyro;
    double next = 0.0;
    int sent = 0;
    void Send()
    {
        const double now = Sys::MonotonicSeconds();
        if (now < next)
            return;
        next = now + 1.0;
        ++sent;
        const std::string hdt =
            CommsText::WithChecksum("$HEHDT," + std::to_string(100 + sent % 50) + ".5,T", CommsText::EHexCase::kUpper);
        gyro.Write(hdt);
        const std::string gga = CommsText::WithChecksum(
            "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,", CommsText::EHexCase::kUpper);
        // lumsim takes the text's line end as escapes.
        hub.Cmd("hubserial 0 " + gga.substr(0, gga.size() - 2) + "\\r\\n");
    }
};

// The demo's heads, the hub and a pty on the first COM number nothing else has, in a scratch tree.
class LumaroSensors : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
        ASSERT_FALSE(pty.path.empty());
        while (CSerial::PortExists(com) || CSerial::IsMapped(com))
            ++com;
        ASSERT_TRUE(progtest::MapCom(com, pty.path));
        ASSERT_TRUE(heads.Ready() && hub.Ready()) << "lumsim did not start";
    }

    progtest::ScratchRun run;
    SerialTest::Pty pty;
    int com = 1;
    progtest::DemoHeads heads{&LiveScene, LUMSIM_FILE};
    CLumSimClient hub{{"--hub", "1", "--id", "100", "--addr", "127.0.0.4", "--period", "50"}, LUMSIM_FILE};
};

TEST_F(LumaroSensors, TheSensorsGridShowsPositionAndHeadingAgainAfterEachOfflineAndBack)
{
    Instruments instruments{hub, pty};

    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    const SensorWnds wnds = OnlineWnds(app, loop);
    ASSERT_TRUE(wnds.Found()) << "the heads did not answer, or a window is missing";
    CPnTab* tabs = wnds.tabs;
    CSComm* comm = wnds.comm;
    CSerComm* hubComm = wnds.hub;
    CSnsrGrid* grid = wnds.grid;
    // The operator's set-up: the gyro's line on a COM row, the GPS on the hub's port A, the Sensors tab in view.
    CSPort& pc = *comm->PcPort(0);
    pc.m_port.m_decode = CCommsRegistry::DecodeIndexOf("HEHDT");
    ASSERT_GT(pc.m_port.m_decode, 0);
    pc.SetDecode();
    pc.SetComm(com);
    ASSERT_TRUE(pc.IsOpen());
    hubComm->m_ports[0].m_decode = CCommsRegistry::DecodeIndexOf("GPGGA");
    ASSERT_GT(hubComm->m_ports[0].m_decode, 0);
    hubComm->m_ports[0].SetDecode();
    ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(app.Wksp()->m_dsp, "Advanced"));
    tabs->SelectPane(tabs->Find(grid));

    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    ASSERT_NE(reader, nullptr);
    // The Online/Offline button of a player bar on the page in view.
    const auto onlineButton = [] {
        for (COruWnd* w : COruWnd::s_wnds)
            for (CECtrl* c : w->ctrls)
                if (c->m_tip == "Online/Offline" && c->GetSafeHwnd() && c->IsWindowVisible())
                    return c;
        return static_cast<CECtrl*>(nullptr);
    };

    const auto bothShown = [&] {
        instruments.Send();
        return grid->counts[SNSR_POS][0] > 0 && grid->counts[SNSR_GYRO][0] > 0 && CPane::IsShown(grid) &&
               RowTextPixels(*grid, SNSR_POS) > 20 && RowTextPixels(*grid, SNSR_GYRO) > 20;
    };
    ASSERT_TRUE(LoopUntil(loop, bothShown, kWait)) << "position " << grid->counts[SNSR_POS][0] << ", heading "
                                                   << grid->counts[SNSR_GYRO][0] << " before any change";
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(testing::Message() << "offline and back, round " << round);
        for (const bool toOnline : {false, true}) {
            CECtrl* online = onlineButton();
            ASSERT_NE(online, nullptr) << "no Online/Offline button in view";
            ASSERT_NO_FATAL_FAILURE(PageRig::Click(online));
            ASSERT_TRUE(LoopUntil(
                loop,
                [&] {
                    instruments.Send();
                    return app.ShownOnline() == toOnline && (reader->m_online != 0) == toOnline;
                },
                kWait))
                << "the click did not change the online state";
        }
        // The comms start again with the network: their first records clear what the grid held before.
        const double back = Sys::MonotonicSeconds();
        EXPECT_TRUE(LoopUntil(loop, bothShown, kShownWithin))
            << "after " << Sys::MonotonicSeconds() - back << " s: position " << grid->counts[SNSR_POS][0] << " (drawn "
            << RowTextPixels(*grid, SNSR_POS) << " px), heading " << grid->counts[SNSR_GYRO][0] << " (drawn "
            << RowTextPixels(*grid, SNSR_GYRO) << " px), COM row \"" << pc.m_port.m_lastMsg << "\", tab shown "
            << CPane::IsShown(grid);
    }
    progtest::Close(app, loop);
}

// Two gyros on bank 0, the COM line's and the hub port A's, stamped by two clocks (the PC's, the hub's model), which
// run apart by another amount at each start. The operator sets them up at a first start and closes it; a second
// start on the settings the first saved opens them again. At both the grid shows the reading that came last, the
// hub's or the COM line's as they take turns, and the two sources are said once, naming both ports.
class TwoGyrosOnOneBank : public COruWnd {
public:
    TwoGyrosOnOneBank(CLumSimClient& hub, const SerialTest::Pty& pty) : m_hub(hub), m_pty(pty)
    {
        s_snsrRx.AddTail(this);
    }
    ~TwoGyrosOnOneBank() override { Unlink(); }
    TwoGyrosOnOneBank(const TwoGyrosOnOneBank&) = delete;
    TwoGyrosOnOneBank& operator=(const TwoGyrosOnOneBank&) = delete;

    // The headings of a round: the COM gyro's and the hub's.
    static double ComHeading(int round) { return 100.0 + round; }
    static double HubHeading(int round) { return 200.0 + round; }
    static bool Shows(const std::string& text, double heading)
    {
        return text.find(Oru::Format("%.2f", heading)) != std::string::npos;
    }
    bool Heard(double heading) const
    {
        for (const std::string& t : m_heard)
            if (Shows(t, heading))
                return true;
        return false;
    }
    void SendCom(int round) const { m_pty.Write(Sentence(ComHeading(round))); }
    void SendHub(int round) const
    {
        const std::string s = Sentence(HubHeading(round));
        // lumsim takes the text's line end as escapes.
        m_hub.Cmd("hubserial 0 " + s.substr(0, s.size() - 2) + "\\r\\n");
    }

    void OnSnsrMsg(int, void* p) override
    {
        auto* rec = static_cast<CSnsrInf*>(p);
        if (rec && rec->type == SNSR_GYRO && rec->sensorId == 0)
            m_heard.push_back(rec->GetString());
    }

private:
    static std::string Sentence(double heading)
    {
        return CommsText::WithChecksum(Oru::Format("$HEHDT,%.1f,T", heading), CommsText::EHexCase::kUpper);
    }

    CLumSimClient& m_hub;
    const SerialTest::Pty& m_pty;
    std::vector<std::string> m_heard;
};

TEST_F(LumaroSensors, TwoGyrosOnOneBankAreSaidOnceAndTakeTurnsAlikeAtEachStart)
{
    const int hehdt = CCommsRegistry::DecodeIndexOf("HEHDT");
    ASSERT_GT(hehdt, 0);
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    TestReport::ReportTap reports;
    int round = 0;
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "second start, on the saved settings");
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        const SensorWnds wnds = OnlineWnds(app, loop);
        ASSERT_TRUE(wnds.Found()) << "the heads did not answer, or a window is missing";
        CSnsrGrid* grid = wnds.grid;
        CSerComm* hubComm = wnds.hub;
        CSPort& pc = *wnds.comm->PcPort(0);
        CLumHubPort& hubPort = hubComm->m_ports[0];
        if (firstStart) {
            pc.m_port.m_decode = hehdt;
            pc.SetDecode();
            pc.SetComm(com);
            hubPort.m_decode = hehdt;
            hubPort.SetDecode();
        }
        EXPECT_TRUE(pc.IsOpen() && pc.m_port.m_decode == hehdt && pc.m_port.m_bank == 0) << "the COM gyro's line";
        EXPECT_TRUE(hubPort.m_decode == hehdt && hubPort.m_bank == 0) << "the hub gyro's port";
        ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(app.Wksp()->m_dsp, "Advanced"));
        wnds.tabs->SelectPane(wnds.tabs->Find(grid));
        TwoGyrosOnOneBank gyros(hub, pty);

        // Until both lines are taken in (the comms start with the network), each gyro repeats its sentence.
        const auto heardRepeating = [&](auto send, double heading) {
            double next = 0.0;
            return LoopUntil(
                loop,
                [&] {
                    if (Sys::MonotonicSeconds() >= next) {
                        send(round);
                        next = Sys::MonotonicSeconds() + 1.0;
                    }
                    return gyros.Heard(heading);
                },
                kWait);
        };
        ++round;
        ASSERT_TRUE(heardRepeating([&](int r) { gyros.SendCom(r); }, TwoGyrosOnOneBank::ComHeading(round)))
            << "the COM gyro was not heard";
        ASSERT_TRUE(heardRepeating([&](int r) { gyros.SendHub(r); }, TwoGyrosOnOneBank::HubHeading(round)))
            << "the hub gyro was not heard";

        // Each round one gyro speaks, then the other once the first was taken in; the rounds change who is last.
        for (int n = 0; n < 4; ++n) {
            ++round;
            SCOPED_TRACE(testing::Message() << "round " << round);
            const bool hubLast = n % 2 == 0;
            const auto heard = [&](bool fromHub) {
                return LoopUntil(
                    loop,
                    [&] {
                        return gyros.Heard(fromHub ? TwoGyrosOnOneBank::HubHeading(round)
                                                   : TwoGyrosOnOneBank::ComHeading(round));
                    },
                    kWait);
            };
            for (const bool fromHub : {!hubLast, hubLast}) {
                if (fromHub)
                    gyros.SendHub(round);
                else
                    gyros.SendCom(round);
                ASSERT_TRUE(heard(fromHub)) << (fromHub ? "the hub gyro" : "the COM gyro") << " was not heard";
            }
            const double last = hubLast ? TwoGyrosOnOneBank::HubHeading(round) : TwoGyrosOnOneBank::ComHeading(round);
            const std::string shown = grid->texts[SNSR_GYRO][0];
            EXPECT_TRUE(TwoGyrosOnOneBank::Shows(shown, last))
                << "the grid shows \"" << shown << "\", not the last reading " << last;
            EXPECT_GT(RowTextPixels(*grid, SNSR_GYRO), 20) << "the heading is not drawn";
        }
        progtest::Close(app, loop);
    }
    const auto said = reports.Alarms(CommsAlarm::SharedBank(SNSR_GYRO));
    ASSERT_EQ(said.size(), 1u) << "the two sources were not said once";
    EXPECT_EQ(said[0].text.rfind("Heading on bank 0 comes from two ports, ", 0), 0u) << said[0].text;
    EXPECT_NE(said[0].text.find("PC port 1"), std::string::npos) << said[0].text;
    EXPECT_NE(said[0].text.find("hub port A"), std::string::npos) << said[0].text;
}

} // namespace
