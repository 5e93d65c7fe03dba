// The demo's road to a probable target, nothing forced: two live lumsim heads in the demo's movement detection,
// whose scenes hold a swimmer the classifier takes as probable and an object that comes in close and goes out
// again. A road object is reported on the target sentences' pty where lumsim has it and is written to its target
// data file under the engine's data folder; the early warning goes up in the status sentence while the approacher
// is inside the warning distance and down once it has left.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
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

// The demo's heads reach 12 m, well inside the default warning distance of 30 m: there every target they see
// is close. The operator's distance of half the range lets the approacher come inside it and leave it again
// while the swimmer, further out, stays beyond it.
constexpr double kWarningM = 6.0;
// How far lumsim's newest ping may run ahead of the image the engine has just reported.
constexpr double kLagS = 0.5;

// The demo's own scene, speckle and all, of a seed of the test's.
std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live", "--seed", "11"};
}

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

class LumaroProbable : public progtest::OperatorRoad {
protected:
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

    size_t seenStatus = 0;
};

TEST_F(LumaroProbable, ARoadObjectIsReportedAndLoggedAndTheApproacherWarnsWhileClose)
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
    // The engine writes its target data into the data folder in force when it was made.
    ASSERT_EQ(md.m_sLogTo_loc0_MD, Oru::dataDir);
    md.EarlyWarningDist = kWarningM;
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, 30))
        << "the heads did not answer";
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return comm->CommsEnabled(); }, 30))
        << "the PC ports were not enabled online";
    ASSERT_EQ(md.MD_TrackingMode, CLumMD::kMovementDetection);
    ASSERT_FALSE(md.m_bTidoraMode) << "the demo runs outside the turbine mode";

    // In the demo's mode the target sentence carries probable targets alone: the classifier's, nothing forced. A
    // fish of the seed's may be large enough to be probable too, so the wait is for a report of a road object:
    // each new report of a target the engine still follows is compared with the road object nearer it, where
    // lumsim has it now. A report never within the road test's bounds of the swimmer or the approacher, as one
    // of a wrong range or a turned bearing, keeps the wait going until it gives up.
    std::string id;
    size_t seenWire = 0;
    std::string closest = "none";
    double closestApart = 1e9;
    // Each check reads only the lines since the last, so a match once found stays found.
    const auto reportedAtARoadObject = [&] {
        if (!id.empty())
            return true;
        wire.Drain();
        for (; seenWire < wire.lines.size(); ++seenWire) {
            const Sentence& s = wire.lines[seenWire];
            if (s.fields.size() != 7 || s.fields[0] != "PQVXTAR")
                continue;
            unsigned sonar = 0;
            for (const CLumTgtPtr& t : md.m_tgtList)
                if (t && std::to_string(t->m_nID) == s.fields[3] && (t->m_nSonar == 1 || t->m_nSonar == 2))
                    sonar = t->m_nSonar;
            if (!sonar)
                continue;
            const double range = std::stod(s.fields[4]), bearing = std::stod(s.fields[5]);
            const std::vector<SceneTruthLine> truth = (sonar == 1 ? heads.five : heads.six).Truth();
            const CPing& ping = *lum->m_pings[sonar - 1].m_pCurImg->Ping();
            const double line = ping.GetImgRLM(1), beam = BeamWidthDeg(ping, bearing);
            const auto apart = [&](const SceneTruthLine& o) {
                const double a = bearing * ML::d2r, b = o.bearingDeg * ML::d2r, r = o.rangeM - o.radiusM;
                return std::hypot(range * std::sin(a) - r * std::sin(b), range * std::cos(a) - r * std::cos(b));
            };
            const SceneTruthLine* object = nullptr;
            for (const SceneTruthLine* o : {Swimmer(truth), Approacher(truth)})
                if (o && (!object || apart(*o) < apart(*object)))
                    object = o;
            if (!object)
                continue;
            // lumsim's newest ping is up to kLagS ahead of the image reported, in which the road objects move
            // no further than their speed allows.
            const double reachM = ping.GetImgRLM(ping.EndRngL);
            const double movedM =
                kLagS * std::max(SimRoadObjects::kSwimmerSpeedPart, SimRoadObjects::kApproacherSpeedPart) * reachM;
            const double movedDeg = movedM / object->rangeM * ML::r2d;
            if (std::abs(range - (object->rangeM - object->radiusM)) <= 3 * line + movedM &&
                std::abs(bearing - object->bearingDeg) <= 1.5 * beam + movedDeg) {
                id = s.fields[3];
                return true;
            }
            if (apart(*object) < closestApart) {
                closestApart = apart(*object);
                closest = ::testing::PrintToString(range) + " m at " + ::testing::PrintToString(bearing) +
                          "° against lumsim's object " + std::to_string(object->index) + " at " +
                          ::testing::PrintToString(object->rangeM) + " m, " +
                          ::testing::PrintToString(object->bearingDeg) + "° of radius " +
                          ::testing::PrintToString(object->radiusM) + " m";
            }
        }
        return false;
    };
    ASSERT_TRUE(LoopUntil(loop, reportedAtARoadObject, 300))
        << wire.Count("PQVXTAR") << " target sentences, none of a followed target where a road object is; the "
        << "closest: " << closest;
    for (const Sentence& s : wire.lines)
        EXPECT_TRUE(s.checksumHolds) << s.text;

    // The target data file holds the probable target's track, a row a step, each under its id.
    // The engine writes it under its first data folder.
    const fs::path root = md.m_sLogTo_loc0_MD;
    ASSERT_FALSE(root.empty()) << "the engine has no data folder";
    std::vector<fs::path> files;
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return !(files = FilesWith(root, "Target_" + id + ".txt")).empty(); }, 60))
        << "no data file of target " << id << " under " << root;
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
    // Moving away, the target's front may be the approacher's far side: inside is its near edge within the
    // distance and a diameter.
    const auto inside = [&](CLumSimClient& h) {
        const std::vector<SceneTruthLine> truth = h.Truth();
        const SceneTruthLine* a = Approacher(truth);
        return a && a->inFan && a->rangeM - a->radiusM <= kWarningM + 2 * a->radiusM;
    };
    // The status sentences are read once each: what a check found stays found. Another probable object (a
    // seed's fish) may raise the warning too, so the check waits for a warning while the approacher is inside.
    bool up = false;
    const auto warned = [&] {
        if (up)
            return true;
        const std::vector<std::string> w = NewWarnings();
        if (std::find(w.begin(), w.end(), "1") == w.end())
            return false;
        return up = inside(heads.five) || inside(heads.six);
    };
    ASSERT_TRUE(LoopUntil(loop, warned, 240))
        << "the early warning never went up while the approacher was inside " << kWarningM << " m";
    bool down = false;
    const auto ended = [&] {
        if (down)
            return true;
        const std::vector<std::string> w = NewWarnings();
        return down = !w.empty() && w.back() == "0" && !inside(heads.five) && !inside(heads.six);
    };
    EXPECT_TRUE(LoopUntil(loop, ended, 240)) << "the early warning stayed up after the approacher left";

    progtest::Close(app, loop);
}

} // namespace
