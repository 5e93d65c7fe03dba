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
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Placement.h"
#include "platform/gui/Synth.h"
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
#include "task/view/TskWnd.h"
#include "task/view/TskWndGeom.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// COM numbers no other port of the program uses: the target sentences' and the status sentence's.
constexpr int kCom = 47;
constexpr int kStatusCom = 48;

std::vector<std::string> HeadArgs(const char* id, const char* addr, const char* rate)
{
    return {"--id", id, "--addr", addr, "--type", "33", "--period", "50", "--form", "lines", "--beams", "256", "--lines",
            "1450", "--rate", rate, "--scene", "live", "--noise", "0", "--seed", "11"};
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

// A PC port of the serial comms window with an encoder, on a COM number the machine's table maps to a pty.
void OpenPcPort(CSComm& comm, int index, const char* encoder, int com)
{
    CSPort& pc = *comm.PcPort(index);
    pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf(encoder);
    ASSERT_GT(pc.m_port.m_encode, 0) << encoder;
    pc.m_port.SetEncode();
    pc.SetComm(com);
    ASSERT_TRUE(pc.IsOpen()) << encoder;
}

// The largest target the engine follows on the first head: the scene's large slow object, the one an
// operator would pick out.
CLumTgtPtr LargestOfFirstHead(const CLumMD& md)
{
    CLumTgtPtr best;
    const auto cells = [](const CLumTgt& t) { return double(t.m_nRMax - t.m_nRMin) * double(t.m_nBMax - t.m_nBMin); };
    for (const CLumTgtPtr& t : md.m_tgtList)
        if (t && t->m_nSonar == 1 && t->m_nRMax > t->m_nRMin && t->m_nBMax > t->m_nBMin && (!best || cells(*t) > cells(*best)))
            best = t;
    return best;
}

// The brightest cell of an image inside a target's box.
uint8_t PeakIn(const CTgtImg& img, const CLumTgt& t)
{
    uint8_t peak = 0;
    for (uint32_t l = t.m_nRMin; l <= t.m_nRMax && l < img.m_nRngs; ++l)
        for (uint32_t b = t.m_nBMin; b <= t.m_nBMax && b < img.m_nBrgs; ++b)
            peak = std::max(peak, img.m_pData[size_t(l) * img.m_nBrgs + b]);
    return peak;
}

// The width in degrees of the beam of a ping nearest a bearing (degrees, to starboard).
double BeamWidthDeg(const CPing& ping, double bearingDeg)
{
    const double* b = ping.Bearings();
    const int n = ping.NumBeams;
    int nearest = 0;
    for (int k = 1; k < n; ++k)
        if (std::abs(-b[k] * ML::r2d - bearingDeg) < std::abs(-b[nearest] * ML::r2d - bearingDeg))
            nearest = k;
    const int other = nearest + 1 < n ? nearest + 1 : nearest - 1;
    return n > 1 ? std::abs(b[nearest] - b[other]) * ML::r2d : 0.0;
}

// The client pixel of the view where the middle of a target's box of a slot's image is drawn.
CPoint PixelOf(CTskWnd& view, int slot, const CLumTgt& t, const CTgtImg& img)
{
    const CPing& ping = *img.Ping();
    const double range = ping.GetImgRLM(1) * (t.m_nRMin + t.m_nRMax + 1) / 2.0;
    const double* b = ping.Bearings();
    const unsigned last = unsigned(std::max(1, int(ping.NumBeams))) - 1;
    const double bearing = (b[std::min(t.m_nBMin, last)] + b[std::min(t.m_nBMax, last)]) / 2.0;
    CV3 p;
    view.TransformRangeBearingToXY(range, bearing, slot, view.ImageMirrored(slot), p);
    CRect client;
    view.GetClientRect(&client);
    return TwGeom::WorldToPixel(view.m_view, client.right, client.bottom, p);
}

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
    SerialTest::Pty pty, statusPty;
    ASSERT_FALSE(pty.path.empty() || statusPty.path.empty());
    CSettingsStore machine(CSettingsStore::Scope::Machine, "Lumaro");
    ASSERT_TRUE(CSerial::StorePortPath(machine, kCom, pty.path));
    ASSERT_TRUE(CSerial::StorePortPath(machine, kStatusCom, statusPty.path));
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    ASSERT_TRUE(lum && comm && lum->m_md);
    ASSERT_GT(comm->PcPortCount(), 1);

    // "COM ports" on the configuration page shows "Serial Setup", whose ports then follow going online.
    CLumCfg* cfg = nullptr;
    for (COruWnd* w : COruWnd::s_wnds)
        if (!cfg)
            cfg = dynamic_cast<CLumCfg*>(w);
    ASSERT_NE(cfg, nullptr);
    cfg->m_addSerial = 1;
    cfg->OnSerialInputs();

    // The operator's PC ports: the target sentences and the status sentence, each on a COM number that leads
    // to a pty.
    ASSERT_NO_FATAL_FAILURE(OpenPcPort(*comm, 0, "PQVXTAR", kCom));
    ASSERT_NO_FATAL_FAILURE(OpenPcPort(*comm, 1, "PQVXSTA", kStatusCom));
    CSPort& pc = *comm->PcPort(0);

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

    // The status sentence, about once a second while detection is on: whole, with a checksum that holds,
    // online, and never more often than the seconds that passed.
    Wire status{statusPty, {}, {}};
    const double statusFrom = Sys::MonotonicSeconds();
    status.Drain();
    const size_t statusBefore = status.lines.size();
    EXPECT_TRUE(LoopUntil(loop, [&] { status.Drain(); return status.Count("PQVXSTA") >= statusBefore + 3; }, 60))
        << status.Count("PQVXSTA") << " status sentences";
    EXPECT_LE(double(status.lines.size() - statusBefore), Sys::MonotonicSeconds() - statusFrom + 2.0);
    for (const Sentence& s : status.lines) {
        SCOPED_TRACE(s.text);
        EXPECT_TRUE(s.checksumHolds);
        ASSERT_EQ(s.fields.size(), 6u) << "talker, alarm, online, date, time and the empty last field";
        EXPECT_EQ(s.fields[0], "PQVXSTA");
        EXPECT_EQ(s.fields[2], "1") << "online";
        EXPECT_EQ(s.fields[3].size(), 8u);
        EXPECT_EQ(s.fields[4].size(), 6u);
    }

    // Click + Track: the operator picks the first head's largest object with a right click in "Plan View";
    // from its head's next image on the engine follows that one alone and reports it under one id.
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    ASSERT_NE(view, nullptr);
    CLumTgtPtr pick;
    ASSERT_TRUE(LoopUntil(loop, [&] { return bool(pick = LargestOfFirstHead(md)); }, 60)) << "nothing on the first head";
    md.MD_TrackingMode = 0;
    md.OnTrackingModeChange();
    ASSERT_TRUE(md.m_bClickTrack);
    // Click + Track floods the picture itself, not its movement: the operator raises the thresholds from
    // the movement image's to between the seabed and the object's echo, flooding down to its rim.
    const uint8_t peak = PeakIn(*lum->m_pings[0].m_pCurImg, *pick);
    md.MD_DetThresh = uint8_t(peak * 6 / 10);
    md.MD_FldThresh = uint8_t(peak * 35 / 100);
    const CPoint px = PixelOf(*view, 0, *pick, *lum->m_pings[0].m_pCurImg);
    Gui::Synth::Click(view, px, Gui::Synth::Right);
    EXPECT_EQ(lum->m_selSonar, 1) << "the click missed the first head's fan at " << px.x << "," << px.y;
    const auto selected = [&]() -> CLumTgtPtr {
        for (const CLumTgtPtr& t : md.m_tgtList)
            if (t && t->m_nType == TGT_SELECTED && t->m_bSelected)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(LoopUntil(loop, [&] { return bool(selected()); }, 60))
        << "the click at " << px.x << "," << px.y << " selected nothing; " << md.m_tgtList.size() << " targets";
    const CLumTgtPtr followed = selected();
    EXPECT_EQ(followed->m_nSonar, 1u);
    // Reports of the images before the click may still be on their way: the followed object's first report
    // starts its run.
    const std::string id = std::to_string(followed->m_nID);
    constexpr size_t kNone = size_t(-1);
    size_t first = kNone;
    const auto followedReports = [&] {
        wire.Drain();
        for (size_t i = 0; i < wire.lines.size() && first == kNone; ++i)
            if (wire.lines[i].fields.size() == 7 && wire.lines[i].fields[3] == id)
                first = i;
        return first != kNone && first + 10 <= wire.lines.size();
    };
    ASSERT_TRUE(LoopUntil(loop, followedReports, 120))
        << "reports of the followed object: " << (first == kNone ? 0 : wire.lines.size() - first);
    for (size_t i = first; i < wire.lines.size(); ++i) {
        const Sentence& s = wire.lines[i];
        SCOPED_TRACE(s.text);
        ASSERT_EQ(s.fields.size(), 7u);
        EXPECT_EQ(s.fields[3], id) << "one steady id for the followed object";
    }

    // Held still, the followed object's reports settle where lumsim has it: the range within a line of its near
    // edge, the bearing within a beam of its middle.
    ASSERT_TRUE(five.Cmd("hold 1"));
    const size_t heldFrom = wire.lines.size();
    ASSERT_TRUE(LoopUntil(loop, [&] { wire.Drain(); return wire.lines.size() >= heldFrom + 8; }, 120));
    const Sentence& settled = wire.lines.back();
    ASSERT_EQ(settled.fields.size(), 7u);
    EXPECT_EQ(settled.fields[3], id);
    const double range = std::stod(settled.fields[4]), bearing = std::stod(settled.fields[5]);
    const std::vector<SceneTruthLine> truth = five.Truth();
    ASSERT_FALSE(truth.empty()) << "lumsim told nothing of its scene";
    const SceneTruthLine* object = nullptr;
    for (const SceneTruthLine& t : truth)
        if (t.inFan && (!object || std::hypot(t.rangeM - range, t.bearingDeg - bearing) <
                                       std::hypot(object->rangeM - range, object->bearingDeg - bearing)))
            object = &t;
    ASSERT_NE(object, nullptr);
    const CPing& ping = *lum->m_pings[0].m_pCurImg->Ping();
    const double line = ping.GetImgRLM(1), beam = BeamWidthDeg(ping, bearing);
    SCOPED_TRACE(::testing::Message() << "reported " << range << " m at " << bearing << "°; lumsim's " << object->kind
                                      << " of radius " << object->radiusM << " m at " << object->rangeM << " m, "
                                      << object->bearingDeg << "°; a line " << line << " m, a beam " << beam << "°");
    std::printf("the followed object: reported %.3f m at %.3f°, lumsim's near edge at %.3f m, middle at %.3f°\n", range,
                bearing, object->rangeM - object->radiusM, object->bearingDeg);
    EXPECT_EQ(object->kind, "target");
    EXPECT_LE(std::abs(range - (object->rangeM - object->radiusM)), line) << "not at the object's near edge";
    EXPECT_LE(std::abs(bearing - object->bearingDeg), beam);

    Gui::PostClose(app.Wksp());
    int code = 0;
    for (int i = 0; i < 400 && !loop.Pass(code); ++i) {
    }
    app.FreeWorkspace();
    Gui::ClearQuit();
}

} // namespace
