// Steps of program tests that run Lumaro in the test's own process: the demo's lumsim heads and arguments,
// the large object of a head's scene, its main loop until something holds, the sentences its PC ports send to
// ptys, its first recording, and its close as the close button does it.
#pragma once

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "app/workspace/Page.h"
#include "app/workspace/PgInd.h"
#include "app/workspace/Wksp.h"
#include "app/workspace/WkspDsp.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/Decode.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/math/ML.h"
#include "core/tests/GLFixture.h"
#include "data/Ping.h"
#include "platform/gui/App.h"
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
#include "tools/lumsim/LumSimClient.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace progtest {

// Runs the main loop until done says so or the seconds are up; whether done holds.
inline bool LoopUntil(COruLoop& loop, const std::function<bool()>& done, double seconds)
{
    int code = 0;
    const double give = Sys::MonotonicSeconds() + seconds;
    while (!done() && Sys::MonotonicSeconds() < give)
        loop.Pass(code);
    return done();
}

// A frame of a modest size, as an operator left it: software OpenGL under a sanitizer draws a maximised one
// too slowly for a frame count to say anything about the program.
inline void KeepModestFrame()
{
    WINDOWPLACEMENT pl;
    pl.showCmd = SW_SHOWNORMAL;
    pl.rcNormalPosition = CRect(0, 0, 1000, 700);
    CSettingsStore(CSettingsStore::Scope::User, "Lumaro").SetBinary("Workspace", "WP", pl.ToBytes());
}

// The tab of a page clicked where the indicator's own hit test puts it, as the pointer reaches it.
inline void ClickPageTab(CWkspDsp& dsp, const std::string& name)
{
    CPgInd& ind = dsp.m_pgInd;
    ASSERT_TRUE(ind.GetSafeHwnd());
    CRect c;
    ind.GetClientRect(&c);
    const int y = CPgInd::kHeight / 2;
    for (int x = 0; x < c.Width(); ++x) {
        COruPtr* pos = ind.HitTest(CPoint(x, y));
        if (!pos || dsp.GetAt(pos)->Name() != name)
            continue;
        // A few pixels into the tab, clear of its slanted edge.
        const CPoint at(x + 4, y);
        ASSERT_EQ(ind.HitTest(at), pos);
        Gui::Synth::MouseMove(&ind, at);
        Gui::Synth::MouseMove(&ind, at);
        Gui::Synth::Click(&ind, at);
        Gui::App::PumpEvents(20);
        return;
    }
    FAIL() << "no tab \"" << name << "\" on the page indicator";
}

// The machine's "COM Ports" table leads the COM number to the path, as an installer maps it.
inline bool MapCom(int com, const std::string& path)
{
    CSettingsStore machine(CSettingsStore::Scope::Machine, "Lumaro");
    return CSerial::StorePortPath(machine, com, path);
}

// The program's arguments as main hands them on. A program started before in this process leaves its log to
// replay behind, which a new process would not have.
inline void SaveArgs(std::vector<std::string> args)
{
    Oru::userLog.clear();
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept = std::move(args);
    argv.clear();
    for (std::string& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Sys::SaveArgs(int(kept.size()), argv.data());
}

// The demo's two lumsim heads as its settings expect them (type 33, 256 beams, 1450 lines of 12 m): 5 on
// 127.0.0.2 at 10 Hz and 6 on 127.0.0.3 at 5 Hz, each with the scene arguments scene gives for its id.
// The program's arguments are the demo's from here on.
struct DemoHeads {
    using Scene = std::vector<std::string> (*)(const char* id);

    DemoHeads(Scene scene, const char* lumsim)
        : five(Args("5", "127.0.0.2", "10", scene), lumsim), six(Args("6", "127.0.0.3", "5", scene), lumsim)
    {
        SaveArgs({"Lumaro", "--demo"});
    }
    bool Ready() const { return five.Ready() && six.Ready(); }

    CLumSimClient five, six;

    // lumsim's arguments for one of the heads.
    static std::vector<std::string> Args(const char* id, const char* addr, const char* rate, Scene scene)
    {
        std::vector<std::string> args{"--id",   id,      "--addr",  addr,  "--type",  "33",   "--period", "50",
                                      "--form", "lines", "--beams", "256", "--lines", "1450", "--rate",   rate};
        const std::vector<std::string> drawn = scene(id);
        args.insert(args.end(), drawn.begin(), drawn.end());
        return args;
    }
};

// A sentence as it left the port: its talker and fields, and whether its checksum holds.
struct Sentence {
    std::string text;
    bool checksumHolds = false;
    std::vector<std::string> fields; // between '$' and '*', split at commas, spaces trimmed
};

inline Sentence Parse(const std::string& line)
{
    Sentence s;
    s.text = line;
    const size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 > line.size())
        return s;
    s.checksumHolds = CommsText::ChecksumHolds(line);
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

// The "..." of a PC port's row, which opens the COM port's settings box.
inline CEBtn* DotsOf(CSPort& pc)
{
    for (COruPtr* pos = pc.m_ctrls[0].GetHeadPos(); pos;)
        if (auto* b = dynamic_cast<CEBtn*>(pc.m_ctrls[0].GetNext(pos)); b && b->m_text == "...")
            return b;
    return nullptr;
}

// A PC port of the serial comms window with an encoder, on a COM number the machine's table maps to a pty.
inline void OpenPcPort(CSComm& comm, int index, const char* encoder, int com)
{
    CSPort& pc = *comm.PcPort(index);
    pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf(encoder);
    ASSERT_GT(pc.m_port.m_encode, 0) << encoder;
    pc.m_port.SetEncode();
    pc.SetComm(com);
    ASSERT_TRUE(pc.IsOpen()) << encoder;
}

// "COM ports" on the configuration page shows "Serial Setup", whose ports then follow going online; the
// operator's first two PC ports carry the target sentences and the status sentence.
inline void OpenOperatorPorts(CSComm& comm, int targetCom, int statusCom)
{
    CLumCfg* cfg = nullptr;
    for (COruWnd* wnd : COruWnd::s_wnds)
        if (!cfg)
            cfg = dynamic_cast<CLumCfg*>(wnd);
    ASSERT_NE(cfg, nullptr);
    cfg->m_addSerial = 1;
    cfg->OnSerialInputs();
    ASSERT_GT(comm.PcPortCount(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenPcPort(comm, 0, "PQVXTAR", targetCom));
    ASSERT_NO_FATAL_FAILURE(OpenPcPort(comm, 1, "PQVXSTA", statusCom));
}

// The width in degrees of the beam of a ping nearest a bearing (degrees, to starboard).
inline double BeamWidthDeg(const CPing& ping, double bearingDeg)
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

// Where a scene object stands from its head, metres: across to starboard and ahead.
inline std::pair<double, double> Across(const SceneTruthLine& t)
{
    return {t.rangeM * std::sin(t.bearingDeg * ML::d2r), t.rangeM * std::cos(t.bearingDeg * ML::d2r)};
}

// lumsim's largest target in the head's fan, when it is clear of every other object there: an object that
// touches it would flood with it, and the report would be of the two.
inline const SceneTruthLine* ClearLargeObject(const std::vector<SceneTruthLine>& truth)
{
    constexpr double kClearM = 0.25; // between the rims
    const SceneTruthLine* large = nullptr;
    for (const SceneTruthLine& t : truth)
        if (t.kind == "target" && t.inFan && (!large || t.radiusM > large->radiusM))
            large = &t;
    if (!large)
        return nullptr;
    const auto [x, y] = Across(*large);
    for (const SceneTruthLine& t : truth) {
        const auto [tx, ty] = Across(t);
        if (&t != large && t.inFan && std::hypot(tx - x, ty - y) < large->radiusM + t.radiusM + kClearM)
            return nullptr;
    }
    return large;
}

// Holds a head's scene still once its large object stands clear of the others, as an operator waits for it
// before a click: that object where lumsim has it held, or nothing when it did not come clear in the seconds.
// imageTime gives the time of the program's latest image: the pings under way at the hold go by first.
inline std::optional<SceneTruthLine> HoldClearLargeObject(COruLoop& loop, CLumSimClient& head,
                                                          const std::function<double()>& imageTime,
                                                          double seconds = 120.0)
{
    const double give = Sys::MonotonicSeconds() + seconds;
    while (Sys::MonotonicSeconds() < give) {
        if (!LoopUntil(
                loop, [&] { return ClearLargeObject(head.Truth()) != nullptr; }, give - Sys::MonotonicSeconds()))
            return std::nullopt;
        if (!head.Cmd("hold 1"))
            return std::nullopt;
        const double held = imageTime();
        if (!LoopUntil(
                loop, [&] { return imageTime() > held + 0.5; }, 60))
            return std::nullopt;
        // Where lumsim has the large object in its last ping: still clear, or the wait goes on.
        const std::vector<SceneTruthLine> truth = head.Truth();
        if (const SceneTruthLine* large = ClearLargeObject(truth))
            return *large;
        if (!head.Cmd("hold 0"))
            return std::nullopt;
    }
    return std::nullopt;
}

// The first log file under a folder and its sub-folders.
inline std::string FirstLog(const std::filesystem::path& root)
{
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".ecd")
            return e.path().string();
    return {};
}

// Closes the program as its close button does (its settings are saved) and frees its workspace; the next
// program in this process starts as a new process would.
inline void Close(CLumaro& app, COruLoop& loop)
{
    Gui::PostClose(app.Wksp());
    int code = 0;
    for (int i = 0; i < 400 && !loop.Pass(code); ++i) {}
    app.FreeWorkspace();
    Gui::ClearQuit();
    Oru::oruClosing = 0;
}

// The operator's road: "Lumaro --demo" in a scratch tree whose machine "COM Ports" table leads the target and
// status sentences' COM numbers to ptys, as an installer maps them, in a frame of a modest size.
class OperatorRoad : public ::testing::Test {
protected:
    // COM numbers no other port of the program uses: the target sentences' and the status sentence's.
    static constexpr int kCom = 47;
    static constexpr int kStatusCom = 48;

    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        ASSERT_FALSE(pty.path.empty() || statusPty.path.empty());
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        KeepModestFrame();
        ASSERT_TRUE(MapCom(kCom, pty.path) && MapCom(kStatusCom, statusPty.path));
    }

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    ScratchRun run;
    SerialTest::Pty pty, statusPty;
    Wire wire{pty, {}, {}}, status{statusPty, {}, {}};
};

} // namespace progtest
