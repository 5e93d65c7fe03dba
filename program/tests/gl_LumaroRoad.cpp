// The operator's road on the demo: two live lumsim heads whose scenes move, "COM ports" switched on in the
// configuration page, a "Serial Setup" PC port with the "PQVXTAR" encoder on a COM number the machine's
// table maps to a pty; once online, the engine's target reports reach the pty's far end whole, with good
// checksums.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "app/workspace/Wksp.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Placement.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/Lumaro.h"
#include "program/pages/LumCfg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/LumTgt.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A COM number no other port of the program uses.
constexpr int kCom = 47;

std::vector<std::string> HeadArgs(const char* id, const char* addr, const char* rate)
{
    return {"--id", id, "--addr", addr, "--type", "33", "--period", "50", "--form", "lines", "--beams", "256", "--lines",
            "1450", "--rate", rate, "--scene", "live", "--seed", "11"};
}

bool LoopUntil(COruLoop& loop, const std::function<bool()>& done, double seconds)
{
    int code = 0;
    const double give = Sys::MonotonicSeconds() + seconds;
    while (!done() && Sys::MonotonicSeconds() < give)
        loop.Pass(code);
    return done();
}

// A sentence as it left the port: its talker and fields, and whether its checksum holds.
struct Sentence {
    std::string text;
    bool checksumHolds = false;
    std::vector<std::string> fields; // between '$' and '*', split at commas, spaces trimmed
};

Sentence Parse(const std::string& line)
{
    Sentence s;
    s.text = line;
    const size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 > line.size())
        return s;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= uint8_t(line[i]);
    unsigned given = 0;
    s.checksumHolds = std::sscanf(line.c_str() + star + 1, "%2x", &given) == 1 && given == sum;
    std::string field;
    for (size_t i = 1; i <= star; ++i) {
        if (i == star || line[i] == ',') {
            const size_t a = field.find_first_not_of(' '), b = field.find_last_not_of(' ');
            s.fields.push_back(a == std::string::npos ? std::string() : field.substr(a, b - a + 1));
            field.clear();
        } else {
            field += line[i];
        }
    }
    return s;
}

// The whole lines read so far from the pty's master; a part line waits for its end.
struct Wire {
    const SerialTest::Pty& pty;
    std::string pending;
    std::vector<Sentence> lines;
    void Drain()
    {
        pending += pty.ReadAll(20);
        for (size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
            lines.push_back(Parse(pending.substr(0, end)));
            pending.erase(0, end + 2);
        }
    }
    size_t Count(const std::string& talker) const
    {
        size_t n = 0;
        for (const Sentence& s : lines)
            n += !s.fields.empty() && s.fields[0] == talker;
        return n;
    }
};

TEST(LumaroRoad, TheDemosMovingObjectsAreReportedOnAPcPortOfTheComTable)
{
    SKIP_WITHOUT_GL();
    CLumSimClient five(HeadArgs("5", "127.0.0.2", "10"), LUMSIM_FILE);
    CLumSimClient six(HeadArgs("6", "127.0.0.3", "5"), LUMSIM_FILE);
    ASSERT_TRUE(five.Ready() && six.Ready()) << "lumsim did not start";

    progtest::ScratchRun run;
    Oru::dataDir = (run.Dir() / "data").string() + "/";
    static char a0[] = "Lumaro", a1[] = "--demo";
    static char* argv[] = {a0, a1, nullptr};
    Sys::SaveArgs(2, argv);
    // A frame of a modest size: software OpenGL under a sanitizer draws a maximised one too slowly.
    WINDOWPLACEMENT pl;
    pl.showCmd = SW_SHOWNORMAL;
    pl.rcNormalPosition = CRect(0, 0, 1000, 700);
    CSettingsStore(CSettingsStore::Scope::User, "Lumaro").SetBinary("Workspace", "WP", pl.ToBytes());

    // The machine's "COM Ports" table names the pty's slave, as an installer maps a COM number to a device.
    SerialTest::Pty pty;
    ASSERT_FALSE(pty.path.empty());
    CSettingsStore machine(CSettingsStore::Scope::Machine, "Lumaro");
    ASSERT_TRUE(CSerial::StorePortPath(machine, kCom, pty.path));
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    ASSERT_TRUE(lum && comm && lum->m_md);
    ASSERT_GT(comm->PcPortCount(), 0);

    // "COM ports" on the configuration page shows "Serial Setup", whose ports then follow going online.
    CLumCfg* cfg = nullptr;
    for (COruWnd* w : COruWnd::s_wnds)
        if (!cfg)
            cfg = dynamic_cast<CLumCfg*>(w);
    ASSERT_NE(cfg, nullptr);
    cfg->m_addSerial = 1;
    cfg->OnSerialInputs();

    // The operator's PC port: the sentence encoder on the COM number that leads to the pty.
    CSPort& pc = *comm->PcPort(0);
    pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf("PQVXTAR");
    ASSERT_GT(pc.m_port.m_encode, 0);
    pc.m_port.SetEncode();
    pc.SetComm(kCom);
    ASSERT_TRUE(pc.IsOpen());

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    ASSERT_TRUE(LoopUntil(loop, [&] { return app.DemoOnline(); }, 30)) << "the heads did not answer";
    CLumMD& md = *lum->m_md;
    ASSERT_TRUE(LoopUntil(loop, [&] { return comm->CommsEnabled(); }, 30)) << "the PC ports were not enabled online";
    ASSERT_TRUE(pc.IsOpen());
    EXPECT_EQ(md.MD_Enable, 1) << "Detect Movement is on in the demo";

    // Movement detection finds the scene's moving objects once its average has settled.
    Wire wire{pty, {}, {}};
    const auto found = [&] {
        for (const CLumTgtPtr& t : md.m_tgtList)
            if (t && t->m_nSonar >= 1 && t->m_nSonar <= 2 && lum->m_pings[t->m_nSonar - 1].m_pCurImg)
                return true;
        return false;
    };
    ASSERT_TRUE(LoopUntil(loop, found, 120)) << "no moving object found in the live scene";
    wire.Drain();

    // The engine's reports of what it follows reach the pty whole, each with a checksum that holds.
    const auto reported = [&] {
        wire.Drain();
        return wire.Count("PQVXTAR") >= 10;
    };
    EXPECT_TRUE(LoopUntil(loop, reported, 120)) << wire.Count("PQVXTAR") << " target sentences; "
                                                << md.m_tgtList.size() << " targets, " << wire.lines.size() << " lines";
    for (const Sentence& s : wire.lines) {
        SCOPED_TRACE(s.text);
        EXPECT_TRUE(s.checksumHolds);
        ASSERT_FALSE(s.fields.empty());
        EXPECT_EQ(s.fields[0], "PQVXTAR") << "only target sentences leave a PQVXTAR port";
        ASSERT_EQ(s.fields.size(), 7u) << "talker, date, time, id, range, bearing and the empty last field";
        EXPECT_GT(std::stod(s.fields[4]), 0.0) << "a range ahead of the head";
        EXPECT_LE(std::abs(std::stod(s.fields[5])), 65.0) << "a bearing inside the fan";
    }

    Gui::PostClose(app.Wksp());
    int code = 0;
    for (int i = 0; i < 400 && !loop.Pass(code); ++i) {
    }
    app.FreeWorkspace();
    Gui::ClearQuit();
}

} // namespace
