// The demo's road to a probable target, nothing forced: two live lumsim heads in the demo's movement detection,
// whose scenes hold a swimmer the classifier takes as probable and an object that comes in close and goes out
// again. The swimmer is reported on the target sentences' pty where lumsim has it and is written to its target
// data file; the early warning goes up in the status sentence while the approacher is inside the warning distance
// and down once it has left; and outside the turbine mode no turbine report is written under the data folder.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/Placement.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/Lumaro.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "tools/lumsim/LumSimClient.h"
#include "tools/lumsim/SimRoadObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::BeamWidthDeg;
using progtest::LoopUntil;
using progtest::Sentence;
using progtest::Wire;

constexpr int kCom = 47;
constexpr int kStatusCom = 48;
// The demo's heads reach 12 m, well inside the default warning distance of 30 m: there every target they see
// is close. The operator's distance of half the range lets the approacher come inside it and leave it again
// while the swimmer, further out, stays beyond it.
constexpr double kWarningM = 6.0;
// The day record lets an early-warning sighting go, and so would write it to a report, once this much sonar
// time has passed without it.
constexpr double kSightingKeptS = 300.0;
// How far lumsim's newest ping may run ahead of the image the engine has just reported.
constexpr double kLagS = 0.5;

// The demo's own scene, speckle and all, of a seed of the test's.
std::vector<std::string> SceneArgs(const char*) { return {"--scene", "live", "--seed", "11"}; }

// The live scene's road objects come after the seed's: the swimmer, then the approacher.
const SceneTruthLine* Swimmer(const std::vector<SceneTruthLine>& truth)
{
    return truth.size() >= 2 ? &truth[truth.size() - 2] : nullptr;
}
const SceneTruthLine* Approacher(const std::vector<SceneTruthLine>& truth)
{
    return truth.empty() ? nullptr : &truth.back();
}

// The rows of a comma-separated file, each field trimmed of blanks; lines without a comma are left out.
std::vector<std::vector<std::string>> ReadCsv(const fs::path& file)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.find(',') == std::string::npos)
            continue;
        std::vector<std::string> row;
        size_t from = 0;
        for (size_t comma = 0; comma != std::string::npos; from = comma + 1) {
            comma = line.find(',', from);
            const std::string f = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const size_t a = f.find_first_not_of(" \t\r"), b = f.find_last_not_of(" \t\r");
            row.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
        }
        rows.push_back(row);
    }
    return rows;
}

// Files below a folder whose path holds a piece.
std::vector<fs::path> FilesWith(const fs::path& root, const std::string& piece)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().string().find(piece) != std::string::npos)
            out.push_back(it->path());
    return out;
}

class LumaroProbable : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        ASSERT_FALSE(pty.path.empty() || statusPty.path.empty());
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        WINDOWPLACEMENT pl;
        pl.showCmd = SW_SHOWNORMAL;
        pl.rcNormalPosition = CRect(0, 0, 1000, 700);
        CSettingsStore(CSettingsStore::Scope::User, "Lumaro").SetBinary("Workspace", "WP", pl.ToBytes());
        CSettingsStore machine(CSettingsStore::Scope::Machine, "Lumaro");
        ASSERT_TRUE(CSerial::StorePortPath(machine, kCom, pty.path));
        ASSERT_TRUE(CSerial::StorePortPath(machine, kStatusCom, statusPty.path));
    }

    // The early-warning field of the status sentences read since the last call: "0" or "1" each.
    std::vector<std::string> NewWarnings()
    {
        status.Drain();
        std::vector<std::string> out;
        for (; seenStatus < status.lines.size(); ++seenStatus) {
            const Sentence& s = status.lines[seenStatus];
            if (s.checksumHolds && s.fields.size() == 6 && s.fields[0] == "PQVXSTA")
                out.push_back(s.fields[1]);
        }
        return out;
    }

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    progtest::ScratchRun run;
    SerialTest::Pty pty, statusPty;
    Wire wire{pty, {}, {}}, status{statusPty, {}, {}};
    size_t seenStatus = 0;
};

TEST_F(LumaroProbable, TheSwimmerIsReportedAndLoggedAndTheApproacherWarnsWhileCloseWithoutTurbineReports)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    ASSERT_TRUE(lum && comm && CLumMD::Of(*lum));
    CLumMD& md = *CLumMD::Of(*lum);
    COruLoop loop(*io);
    ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
    md.EarlyWarningDist = kWarningM;
    ASSERT_TRUE(LoopUntil(loop, [&] { return app.DemoOnline(); }, 30)) << "the heads did not answer";
    ASSERT_TRUE(LoopUntil(loop, [&] { return comm->CommsEnabled(); }, 30)) << "the PC ports were not enabled online";
    ASSERT_EQ(md.MD_TrackingMode, CLumMD::kMovementDetection);
    ASSERT_FALSE(md.m_bTidoraMode) << "the demo runs outside the turbine mode";

    // In the demo's mode the target sentence carries probable targets alone: the classifier's, nothing forced.
    // A report may reach the pty after its target has left the engine's list: the one compared is a target
    // still followed.
    std::string id;
    unsigned sonar = 0;
    const auto reported = [&] {
        wire.Drain();
        for (auto s = wire.lines.rbegin(); s != wire.lines.rend(); ++s) {
            if (s->fields.size() != 7 || s->fields[0] != "PQVXTAR")
                continue;
            for (const CLumTgtPtr& t : md.m_tgtList)
                if (t && std::to_string(t->m_nID) == s->fields[3] && (t->m_nSonar == 1 || t->m_nSonar == 2)) {
                    id = s->fields[3];
                    sonar = t->m_nSonar;
                    return true;
                }
        }
        return false;
    };
    ASSERT_TRUE(LoopUntil(loop, reported, 240)) << wire.Count("PQVXTAR") << " target sentences, none of a followed target";
    for (const Sentence& s : wire.lines)
        EXPECT_TRUE(s.checksumHolds) << s.text;
    CLumSimClient& head = sonar == 1 ? heads.five : heads.six;
    wire.Drain();
    const Sentence last = *std::find_if(wire.lines.rbegin(), wire.lines.rend(),
                                        [&](const Sentence& s) { return s.fields.size() == 7 && s.fields[3] == id; });
    const double range = std::stod(last.fields[4]), bearing = std::stod(last.fields[5]);
    const std::vector<SceneTruthLine> truth = head.Truth();
    const CPing& ping = *lum->m_pings[sonar - 1].m_pCurImg->Ping();
    const double line = ping.GetImgRLM(1), beam = BeamWidthDeg(ping, bearing);
    // The one of the two road objects the report is nearer to on the plane.
    const auto apart = [&](const SceneTruthLine& o) {
        const double a = bearing * ML::d2r, b = o.bearingDeg * ML::d2r, r = o.rangeM - o.radiusM;
        return std::hypot(range * std::sin(a) - r * std::sin(b), range * std::cos(a) - r * std::cos(b));
    };
    const SceneTruthLine* object = nullptr;
    for (const SceneTruthLine* o : {Swimmer(truth), Approacher(truth)})
        if (o && (!object || apart(*o) < apart(*object)))
            object = o;
    ASSERT_NE(object, nullptr) << "lumsim told nothing of its scene";
    SCOPED_TRACE(::testing::Message() << "reported " << range << " m at " << bearing << "°; lumsim's object "
                                      << object->index << " of radius " << object->radiusM << " m at " << object->rangeM
                                      << " m, " << object->bearingDeg << "°; a line " << line << " m, a beam " << beam
                                      << "°");
    // Held, an object soon leaves the movement image: the scenes run on, and lumsim's newest ping is up to
    // kLagS ahead of the image reported, in which the road objects move no further than their speed allows.
    const double reachM = ping.GetImgRLM(ping.EndRngL);
    const double movedM = kLagS * std::max(SimRoadObjects::kSwimmerSpeedPart, SimRoadObjects::kApproacherSpeedPart) * reachM;
    const double movedDeg = movedM / object->rangeM * ML::r2d;
    EXPECT_LE(std::abs(range - (object->rangeM - object->radiusM)), 3 * line + movedM) << "not at the object's near edge";
    EXPECT_LE(std::abs(bearing - object->bearingDeg), 1.5 * beam + movedDeg);

    // The target data file holds the probable target's track, a row a step, each under its id.
    std::vector<fs::path> files;
    ASSERT_TRUE(LoopUntil(loop, [&] { return !(files = FilesWith(run.Dir(), "Target_" + id + ".txt")).empty(); }, 30))
        << "no data file of target " << id << " under " << run.Dir();
    bool probableRow = false;
    size_t rows = 0;
    for (const std::vector<std::string>& row : ReadCsv(files.front())) {
        if (row.size() < 3 || row[0] == "Time")
            continue;
        ++rows;
        EXPECT_EQ(row[1], id);
        probableRow = probableRow || row[2] == "Probable";
    }
    EXPECT_GT(rows, 0u) << files.front();
    EXPECT_TRUE(probableRow) << "no step of target " << id << " written as probable in " << files.front();

    // The approacher comes inside the warning distance, where the status sentence warns, and goes out of it,
    // where the warning ends: each seen with lumsim's word on where the approacher is.
    const auto inside = [&](CLumSimClient& h) {
        const SceneTruthLine* a = Approacher(h.Truth());
        return a && a->inFan && a->rangeM < kWarningM;
    };
    double warnedAt = 0.0;
    const auto warned = [&] {
        const std::vector<std::string> w = NewWarnings();
        if (std::find(w.begin(), w.end(), "1") == w.end())
            return false;
        warnedAt = md.m_dTime_MD;
        return true;
    };
    ASSERT_TRUE(LoopUntil(loop, warned, 240)) << "the early warning never went up";
    EXPECT_TRUE(inside(heads.five) || inside(heads.six)) << "the warning went up with no approacher inside " << kWarningM
                                                          << " m";
    const auto ended = [&] {
        const std::vector<std::string> w = NewWarnings();
        return !w.empty() && w.back() == "0" && !inside(heads.five) && !inside(heads.six);
    };
    EXPECT_TRUE(LoopUntil(loop, ended, 240)) << "the early warning stayed up after the approacher left";

    // Outside the turbine mode the day record's sightings leave it unreported: past the time it keeps one, no
    // turbine report folder is under the data folder.
    ASSERT_TRUE(LoopUntil(loop, [&] { return md.m_dTime_MD > warnedAt + kSightingKeptS + 20.0; }, kSightingKeptS + 120.0))
        << "the images stopped";
    EXPECT_EQ(FilesWith(run.Dir(), "Summaries").size(), 0u) << "a turbine report was written outside the turbine mode";
    progtest::Close(app, loop);
}

} // namespace
