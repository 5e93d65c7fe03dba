// Lumaro on the demo's two simulated heads with a vessel's instruments on bank 0: a hub (lumsim) whose port A
// carries the GPS's GGA, and a PC port on a pty carrying the gyro's HEHDT, each once a second. The Advanced
// page's Sensors tab shows position and heading, painted on the grid; taken offline and back five times by the
// player bar's button, it shows both again within seconds each time.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "app/workspace/Pane.h"
#include "app/workspace/Wksp.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/Decode.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/controls/OruWnd.h"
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

TEST(LumaroSensors, TheSensorsGridShowsPositionAndHeadingAgainAfterEachOfflineAndBack)
{
    SKIP_WITHOUT_GL();
    progtest::ScratchRun run;
    Oru::dataDir = (run.Dir() / "data").string() + "/";
    progtest::KeepModestFrame();
    SerialTest::Pty pty;
    ASSERT_FALSE(pty.path.empty());
    int com = 1;
    while (CSerial::PortExists(com) || CSerial::IsMapped(com))
        ++com;
    ASSERT_TRUE(progtest::MapCom(com, pty.path));
    progtest::DemoHeads heads(&LiveScene, LUMSIM_FILE);
    CLumSimClient hub({"--hub", "1", "--id", "100", "--addr", "127.0.0.4", "--period", "50"}, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready() && hub.Ready()) << "lumsim did not start";
    Instruments instruments{hub, pty};

    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, kWait))
        << "the heads did not answer";
    CPnTab* tabs = AdvancedTabs(app);
    ASSERT_NE(tabs, nullptr);
    auto* comm = dynamic_cast<CSComm*>(tabs->GetWnd("Serial Setup"));
    auto* hubComm = dynamic_cast<CSerComm*>(tabs->GetWnd("Hub Setup"));
    auto* grid = dynamic_cast<CSnsrGrid*>(tabs->GetWnd("Sensors"));
    ASSERT_TRUE(comm && hubComm && grid);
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

} // namespace
