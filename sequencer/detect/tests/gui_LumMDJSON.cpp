// Tests of the engine's JSON records and heartbeats on a real sonar task: daily files under both roots, pacing, the payloads the serial ports take (through a real port into a pty), UDP copies through a real UDP controller, and the buoy's geodesy against GeographicLib; every line read by python3's json.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/TargetDecoders.h"
#include "comms/udp/FramedSerialPacket.h"
#include "comms/udp/UDPController.h"
#include "comms/udp/UDPLink.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/UdpSocket.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/InfoRecorder.h"
#include "vehicle/Node.h"

namespace {
// The program names its sonar task so; the windows find it through their "Task" option.
constexpr const char* kSonarTaskName = "Lumaro";

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
constexpr int kSonar1 = 101, kSonar2 = 102;
constexpr double kPcNow = 1780322587.0;                         // 2026-06-01 14:03:07 UTC
constexpr double kSonarStart = 1780315200.0 - Sys::kUnixTo1980; // 2026-06-01 12:00:00 UTC, s since 1980
constexpr const char* kDay = "20260601";

using Fields = std::map<std::string, std::string>;
using ParentPtr = std::shared_ptr<CTidoraParentTgt>;

// Each hex-encoded line through json.loads, its fields flattened ("sonarData.1.sonarID") to their JSON
// texts, "---" after each line; "!error" for a line it refuses.
constexpr const char* kPythonReader = R"(import json, sys
def flat(path, v, out):
    if isinstance(v, dict):
        for k, x in v.items(): flat(path + [k], x, out)
    elif isinstance(v, list):
        for i, x in enumerate(v): flat(path + [str(i)], x, out)
    else: out.append(('.'.join(path), json.dumps(v)))
for h in open(sys.argv[1]):
    try:
        out = []
        flat([], json.loads(bytes.fromhex(h.strip()).decode('utf-8')), out)
        for k, x in out: print(k + '\t' + x)
    except Exception as e:
        print('!error\t' + str(e).replace('\n', ' '))
    print('---')
)";

// What python3's json reads in each line, in order; a refused line's map holds "!error".
std::vector<Fields> Parsed(const std::vector<std::string>& lines)
{
    TempDir dir;
    std::string hex;
    for (const std::string& l : lines) {
        for (unsigned char c : l) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", c);
            hex += b;
        }
        hex += "\n";
    }
    const std::string input = dir.Write("lines.hex", hex), script = dir.Write("read.py", kPythonReader);
    const auto [out, status] = RunCommand("python3 " + script + " " + input);
    EXPECT_EQ(status, 0) << out;
    std::vector<Fields> parsed(1);
    std::istringstream in(out);
    for (std::string row; std::getline(in, row);) {
        if (row == "---") {
            parsed.emplace_back();
            continue;
        }
        const size_t tab = row.find('\t');
        if (tab != std::string::npos)
            parsed.back()[row.substr(0, tab)] = row.substr(tab + 1);
    }
    parsed.pop_back();
    EXPECT_EQ(parsed.size(), lines.size());
    return parsed;
}

double Number(const Fields& f, const std::string& key)
{
    const auto at = f.find(key);
    return at == f.end() ? NAN : std::stod(at->second);
}

// A text's lines, each with its "\r\n"; a tail without one is a line of its own, so a test sees it.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const size_t next = end == std::string::npos ? text.size() : end + 2;
        out.push_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// GeographicLib's inverse problem from a to b: the azimuth at a (degrees from north) and the distance (m).
struct Inverse {
    double azimuth = NAN, distance = NAN;
};
Inverse Geodesic(double lat1, double lon1, double lat2, double lon2)
{
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "echo %.12f %.12f %.12f %.12f | GeodSolve -i -p 6", lat1, lon1, lat2, lon2);
    const auto [out, status] = RunCommand(cmd);
    Inverse r;
    double azi2 = 0.0;
    if (status != 0 || std::sscanf(out.c_str(), "%lf %lf %lf", &r.azimuth, &azi2, &r.distance) != 3)
        ADD_FAILURE() << out;
    return r;
}

// The angle from a to b, folded into [0, 180].
double AngleBetween(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// A sonar task with two sonars, sonar 1 mounted 10 m forward and sonar 2 10 m to starboard, its engine in
// the Pelagrix mode at the first image's sonar time, writing under two roots of a scratch data folder;
// the PC's clock pinned in UTC and every broadcast recorded.
class JSONOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        task.NPings = 2;
        task.SelectedId(1) = kSonar1;
        task.SelectedId(2) = kSonar2;
        task.SetOption("MD", "LumMD");
        md = CLumMD::Of(task);
        ASSERT_NE(md, nullptr);
        md->MD_Enable = 1;
        md->MD_TrackingMode = 5;
        md->OnTrackingModeChange();
        ASSERT_EQ(task.Tracking().sharkMode, 1);
        Mount(1, CV3(0.0, 10.0, 0.0));
        Mount(2, CV3(10.0, 0.0, 0.0));
        for (const char* r : {"a/", "b/"})
            root.Write(std::string(r) + "keep", "");
        md->m_sLogTo_loc0_MD = root.path() + "a/";
        md->m_sLogTo_loc1_MD = root.path() + "b/";
        md->m_dTime_MD = kSonarStart;
        rec = std::make_unique<CInfoRecorder>();
    }
    void TearDown() override
    {
        rec.reset();
        task.SetOption("MD", "");
        Flush();
    }
    static void Flush() { ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }

    void Mount(int sonar, CV3 offset)
    {
        CNode& node = mounts[sonar - 1];
        node.offset = offset;
        node.CalcRelMat();
        task.MountNode[sonar - 1] = &node;
    }
    // A parent whose preferred child has the id and sonar, centred 20 m ahead of its sonar's mount, with
    // one slow step of 0.5 m/s; the parent itself not yet placed.
    ParentPtr Parent(uint32_t id, uint32_t sonar = 1)
    {
        auto parent = std::make_shared<CTidoraParentTgt>();
        auto child = std::make_shared<CLumTgt>();
        child->m_nID = id;
        child->m_nSonar = sonar;
        const CV3 mount = sonar >= 1 && sonar <= 2 ? mounts[sonar - 1].offset : CV3();
        child->m_vCentre = CV3(mount.x, mount.y + 20.0, 0.0);
        child->m_iNoise = 7;
        CLumTgtStep step;
        step.m_bSlow = 1;
        step.m_vVel = CV3(0.3, 0.4, 0.0);
        step.m_dSizeMag = 1.0;
        step.m_dExtMax = 4.0;
        step.m_dExtMin = 4.0;
        step.m_vSize = CV3(2.5, 1.5, 0.0);
        child->m_hist.m_steps.push_back(step);
        parent->m_pPrefChild = child;
        parent->m_pTgt = std::make_shared<CLumTgt>();
        parent->m_pTgt->m_nSharkProb = 85;
        return parent;
    }
    // A file's lines under root a, after checking root b holds the same bytes.
    std::vector<std::string> FileLines(const std::string& name)
    {
        Flush();
        const std::string a = root.Read("a/" + name);
        EXPECT_EQ(root.Read("b/" + name), a) << name;
        return LinesOf(a);
    }
    static std::string RecordFile(uint32_t id)
    {
        return std::string("PelagrixLog/JSON/") + kDay + "/" + kDay + "_" + std::to_string(id) + ".json";
    }
    static std::string HeartbeatFile(const std::string& day = kDay)
    {
        return "PelagrixLog/JSON/" + day + "/" + day + "_Healthcheck.json";
    }
    std::list<std::string> Payloads() { return task.m_outbox.Texts(ETaskOutput::kJSONPayloads); }
    std::vector<std::string> UdpTexts()
    {
        const std::deque<std::string> posted = task.m_outbox.UdpTexts();
        return {posted.begin(), posted.end()};
    }
    void Beat() { md->JSONHeartbeat("%s", ""); }

    EngineScratch scratch{kPcNow};
    const TempDir& root = scratch.Dir();
    ScopedZone zone{"UTC"};
    CNode mounts[2];
    CTskLumaro task;
    CLumMD* md = nullptr;
    std::unique_ptr<CInfoRecorder> rec;
};

// ---- target records ----

TEST_F(JSONOutput, ParentsSeenEveryQuarterSecondAreReportedOnceASecondEachFromTheirFirstImage)
{
    const ParentPtr first = Parent(140000001), second = Parent(140000002, 2);
    for (int image = 0; image <= 12; ++image) {
        md->m_dTime_MD = kSonarStart + 0.25 * image;
        md->JSONLogShark(first, "Prob shark: %s", ",");
        // The second parent appears one image later: its own pacing starts with it.
        if (image > 0)
            md->JSONLogShark(second, "Prob shark: %s", ",");
    }
    EXPECT_EQ(md->m_sLastEvent, "Prob shark: ,");
    const std::vector<std::string> lines = FileLines(RecordFile(140000001));
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<Fields> records = Parsed(lines);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[size_t(i)].at("currentTime"), Quoted("2026-06-01 12:00:0" + std::to_string(i)));
        EXPECT_EQ(records[size_t(i)].at("targetID"), "140000001");
        EXPECT_EQ(lines[size_t(i)].substr(lines[size_t(i)].size() - 4), "} \r\n");
    }
    const std::vector<Fields> others = Parsed(FileLines(RecordFile(140000002)));
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0].at("currentTime"), Quoted("2026-06-01 12:00:00"));
    EXPECT_EQ(others[2].at("currentTime"), Quoted("2026-06-01 12:00:02"));
    EXPECT_DOUBLE_EQ(md->m_dLastJSONTime, kSonarStart + 3.0);
    // Every record went out over UDP as written.
    const std::vector<std::string> udp = UdpTexts();
    EXPECT_EQ(udp.size(), 7u);
    EXPECT_EQ(udp.front(), lines.front());
    EXPECT_EQ(udp.back(), lines.back());
}

// One record of a parent varied by each case, read back by python3's json.
TEST_F(JSONOutput, RecordsCarryTheChildsFieldsAsAReceiverReadsThem)
{
    struct Case {
        const char* what;
        void (*vary)(CTidoraParentTgt& p, CLumTgt& child);
        Fields expected;
    } cases[] = {
        {"as made",
         [](CTidoraParentTgt&, CLumTgt&) {},
         {{"buoyID", "999"},
          {"sonarID", "101"},
          {"noiseIndicator", "7"},
          {"targetID", "140000001"},
          {"positionFromCRP.x", "0.0"},
          {"positionFromCRP.y", "30.0"},
          {"probabilityPercent", "85"},
          {"approxVelocity.x", "0.3"},
          {"approxVelocity.y", "0.4"},
          {"approxSpeedMPS", "0.5"},
          {"approxSizeInM.lengthMin", "1.0"},
          {"approxSizeInM.lengthMax", "3.0"},
          {"approxSizeInM.r", "2.5"},
          {"approxSizeInM.b", "1.5"},
          {"buoyLat", "-33.895"},
          {"buoyLon", "151.2805"}}},
        {"noise above 100 reads 100",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_iNoise = 250; },
         {{"noiseIndicator", "100"}}},
        {"an id past 2^31 stays positive",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_nID = 2147490001u; },
         {{"targetID", "2147490001"}}},
        {"a placed parent gives its own position",
         [](CTidoraParentTgt& p, CLumTgt&) { p.m_vPos = CV3(-4.5, 12.25, 0.0); },
         {{"positionFromCRP.x", "-4.5"}, {"positionFromCRP.y", "12.25"}}},
        {"a parent at x 0 only is placed",
         [](CTidoraParentTgt& p, CLumTgt&) { p.m_vPos = CV3(0.0, 7.0, 0.0); },
         {{"positionFromCRP.x", "0.0"}, {"positionFromCRP.y", "7.0"}}},
        {"lengths summing to 0 or less take the sum",
         [](CTidoraParentTgt&, CLumTgt& c) {
             CLumTgtStep& s = c.m_hist.m_steps.back();
             s.m_dSizeMag = 1.0, s.m_dExtMax = -2.0, s.m_dExtMin = -1.0;
         },
         {{"approxSizeInM.lengthMin", "-2.0"}, {"approxSizeInM.lengthMax", "1.0"}}},
        {"a mean below the first length",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_hist.m_steps.back().m_dSizeMag = 7.0; },
         {{"approxSizeInM.lengthMin", "5.0"}, {"approxSizeInM.lengthMax", "7.0"}}},
        {"no step yet: no size and no velocity",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_hist.m_steps.clear(); },
         {{"approxSizeInM.lengthMax", "0.0"}, {"approxSizeInM.r", "0.0"}, {"approxSpeedMPS", "0.0"}}},
        {"values no number can hold print 0",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_hist.m_steps.back().m_vSize = CV3(NAN, INFINITY, 0.0); },
         {{"approxSizeInM.r", "0.0"}, {"approxSizeInM.b", "0.0"}}},
        {"sonar 2 has its own id", [](CTidoraParentTgt&, CLumTgt& c) { c.m_nSonar = 2; }, {{"sonarID", "102"}}},
        {"a sonar beyond the task's has id 0 and no place",
         [](CTidoraParentTgt&, CLumTgt& c) { c.m_nSonar = 3; },
         {{"sonarID", "0"}, {"sonarLat", "0.0"}, {"sonarLon", "0.0"}, {"targetLat", "0.0"}, {"targetLon", "0.0"}}},
    };
    for (const Case& c : cases) {
        const ParentPtr parent = Parent(140000001);
        c.vary(*parent, *parent->m_pPrefChild);
        md->JSONLogShark(parent, "%s", c.what);
    }
    const std::vector<std::string> udp = UdpTexts();
    ASSERT_EQ(udp.size(), std::size(cases));
    const std::vector<Fields> parsed = Parsed(udp);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(parsed[i].count("!error"), 0u) << c.what << ": " << udp[i];
        for (const auto& [key, value] : c.expected) {
            ASSERT_EQ(parsed[i].count(key), 1u) << c.what << ": " << key;
            EXPECT_DOUBLE_EQ(std::stod(parsed[i].at(key)), std::stod(value)) << c.what << ": " << key;
        }
    }
    // Each record went to the file of its child's id.
    Flush();
    EXPECT_EQ(FileLines(RecordFile(2147490001u)).size(), 1u);
    EXPECT_EQ(FileLines(RecordFile(140000001)).size(), std::size(cases) - 1);
}

// The probability a receiver reads is the one the shark verdict gave the whole object, not a child's.
TEST_F(JSONOutput, TheRecordCarriesTheProbabilityOfTheSharkVerdict)
{
    const ParentPtr parent = Parent(140000001);
    parent->m_pTgt->m_nSharkProb = 0;
    parent->m_pTgt->m_dSizeR = 0.8;
    parent->m_pTgt->m_dSizeB = 1.7;
    parent->m_bProbChildSeen = true;
    parent->m_nSharkFrames = 12;
    parent->IsParentAShark(md->m_dTime_MD, CTidoraReportLogger(), md->m_iPersistFrames, md->MD_TgtSzMax0);
    ASSERT_EQ(parent->m_pTgt->m_nSharkProb, 52u) << "40 and one for each image the object was taken for a shark";
    ASSERT_EQ(parent->m_pPrefChild->m_nSharkProb, 0u);
    md->JSONLogShark(parent, "%s", "");
    const std::vector<Fields> parsed = Parsed(UdpTexts());
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].count("probabilityPercent"), 1u);
    EXPECT_DOUBLE_EQ(std::stod(parsed[0].at("probabilityPercent")), 52.0);
}

// Outside the Pelagrix mode nothing is written; in pipe tracking nothing either, though the pacing moves on.
TEST_F(JSONOutput, OnlyThePelagrixModeWritesAndPipeTrackingOnlyPaces)
{
    const ParentPtr parent = Parent(140000001);
    SetTrackingFlag(task, &TrackingFlags::sharkMode, false);
    md->JSONLogShark(parent, "%s", "");
    Beat();
    EXPECT_EQ(parent->m_dJSONTime, 0.0);
    EXPECT_EQ(md->m_dLastJSONTime, 0.0);

    SetTrackingFlag(task, &TrackingFlags::sharkMode, true);
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, true);
    md->JSONLogShark(parent, "%s", "");
    Beat();
    EXPECT_EQ(parent->m_dJSONTime, kSonarStart);
    EXPECT_EQ(md->m_dLastJSONTime, kSonarStart);
    md->m_dTime_MD = kSonarStart + md->JSONHealthCheckFrequency;
    Beat();
    EXPECT_EQ(md->m_dLastJSONTime, kSonarStart + md->JSONHealthCheckFrequency);

    // A parent that no child stands for reports nothing and keeps its pacing.
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, false);
    parent->m_pPrefChild.reset();
    parent->m_dJSONTime = 0.0;
    md->JSONLogShark(parent, "%s", "");
    EXPECT_EQ(parent->m_dJSONTime, 0.0);

    Flush();
    EXPECT_FALSE(std::filesystem::exists(root.Dir() / "a" / "PelagrixLog"));
    EXPECT_TRUE(UdpTexts().empty());
    EXPECT_TRUE(Payloads().empty());
}

// ---- heartbeats ----

TEST_F(JSONOutput, WithoutSonarTimeOnlyAnOfflineEngineBeatsAndAtEveryPollByThePCsClock)
{
    md->m_dTime_MD = 0.0;
    for (int poll = 0; poll < 3; ++poll) {
        g_pcNow = kPcNow + poll;
        md->OnPoll(g_pcNow - Sys::kUnixTo1980);
    }
    const std::vector<Fields> beats = Parsed(FileLines(HeartbeatFile()));
    ASSERT_EQ(beats.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(beats[size_t(i)].at("currentTime"), Quoted("2026-06-01 14:03:0" + std::to_string(7 + i)));
    EXPECT_EQ(md->m_dLastJSONTime, 0.0);

    // Online or replaying without sonar time: nothing.
    for (int* flag : {&md->m_online, &md->m_bReplay}) {
        *flag = 1;
        Beat();
        *flag = 0;
    }
    EXPECT_EQ(FileLines(HeartbeatFile()).size(), 3u);
}

TEST_F(JSONOutput, WithSonarTimeHeartbeatsFollowTheHealthCheckPeriod)
{
    md->m_online = 1;
    const double period = md->JSONHealthCheckFrequency;
    ASSERT_EQ(period, 180.0);
    // (seconds after the first image, a heartbeat written)
    const std::pair<double, bool> polls[] = {{0.0, true},       {1.0, false},    {179.0, false},
                                             {period, true},    {period, false}, {2 * period - 1, false},
                                             {2 * period, true}};
    size_t expected = 0;
    for (const auto& [at, beats] : polls) {
        md->m_dTime_MD = kSonarStart + at;
        Beat();
        expected += beats;
        EXPECT_EQ(FileLines(HeartbeatFile()).size(), expected) << at;
    }
    // Online the stamp is the sonar's; offline the PC's, though the file stays the sonar's day.
    md->m_online = 0;
    md->m_dTime_MD = kSonarStart + 3 * period;
    Beat();
    const std::vector<Fields> beats = Parsed(FileLines(HeartbeatFile()));
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[0].at("currentTime"), Quoted("2026-06-01 12:00:00"));
    EXPECT_EQ(beats[2].at("currentTime"), Quoted("2026-06-01 12:06:00"));
    EXPECT_EQ(beats[3].at("currentTime"), Quoted("2026-06-01 14:03:07"));
}

// The element layout as the formats build it: "[", a blank and the first, " ,  " and the second, " ]".
TEST_F(JSONOutput, TheHeartbeatListsEachSonarWithItsOwnHeadsStatus)
{
    // Sonar 2's head was heard first: the records are matched by id, not by their place in the list.
    for (const auto& [id, online] : {std::pair{kSonar2, 1}, std::pair{kSonar1, 0}}) {
        CLumStatusLock st(uint16_t(id), 1);
        ASSERT_TRUE(st);
        st->Online = online;
    }
    mounts[1].dHead = 90.0;
    md->m_online = 1;
    auto expectedList = [&](const char* status1, const char* status2) {
        auto element = [&](int i, int id, double heading, const char* status) {
            return Oru::Format("{ \"sonarID\": %d, \"sonarLat\": %f, \"sonarLon\": %f, ", id, md->m_geoPos[i].lat,
                               md->m_geoPos[i].lon) +
                   " " + Oru::Format("\"sonarHeading\": %f, \"sonarStatus\": \"%s\"}", heading, status);
        };
        return "\"sonarData\": [ " + element(1, kSonar1, 0.0, status1) + " ,  " + element(2, kSonar2, 90.0, status2) +
               " ]}\r\n";
    };
    const std::string head = "{\"currentTime\" : \"2026-06-01 12:00:00\",\"buoyID\" : 999,\"buoyLat\": -33.895000, "
                             "\"buoyLon\": 151.280500, \"buoyStatus\": \"OK\", \"probability\": 0, ";
    Beat();
    md->m_bReplay = 1;
    md->m_dTime_MD = kSonarStart + md->JSONHealthCheckFrequency;
    Beat();
    // A sonar whose head has no record follows the engine.
    CTask::ClearLumStatus();
    md->m_bReplay = 0;
    md->m_online = 1;
    md->m_dTime_MD = kSonarStart + 2 * md->JSONHealthCheckFrequency;
    Beat();
    const std::vector<std::string> lines = FileLines(HeartbeatFile());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], head + expectedList("Offline", "Online"));
    EXPECT_EQ(lines[1].substr(lines[1].find("\"sonarData\"")), expectedList("Replay", "Replay"));
    EXPECT_EQ(lines[2].substr(lines[2].find("\"sonarData\"")), expectedList("Online", "Online"));
    for (const Fields& f : Parsed(lines)) {
        EXPECT_EQ(f.count("!error"), 0u);
        EXPECT_EQ(f.at("sonarData.1.sonarID"), "102");
    }

    // One sonar: one element; none: an empty list.
    task.NPings = 1;
    md->m_dTime_MD = kSonarStart + 3 * md->JSONHealthCheckFrequency;
    Beat();
    task.NPings = 0;
    md->m_dTime_MD = kSonarStart + 4 * md->JSONHealthCheckFrequency;
    Beat();
    const std::vector<std::string> more = FileLines(HeartbeatFile());
    ASSERT_EQ(more.size(), 5u);
    EXPECT_EQ(Parsed({more[3]})[0].count("sonarData.1.sonarID"), 0u);
    EXPECT_NE(more[3].find("\"sonarStatus\": \"Online\"} ]}\r\n"), std::string::npos);
    EXPECT_NE(more[4].find("\"sonarData\": [ ]}\r\n"), std::string::npos);
}

// ---- payloads for the serial ports ----

TEST_F(JSONOutput, PayloadsAreHandedOverAsThePacingAllowsAndScreenshotLinesFollow)
{
    auto write = [&](double at, std::list<std::string> pending, std::list<std::string> shots = {}) {
        md->m_dTime_MD = kSonarStart + at;
        md->m_pendingPayloads = std::move(pending);
        md->m_screenshotList = std::move(shots);
        md->WriteJSONPayload();
    };
    using L = std::list<std::string>;
    write(0.0, {"a"});
    EXPECT_EQ(Payloads(), L{"a"});
    EXPECT_TRUE(md->m_pendingPayloads.empty());
    // Too soon: what the ports did not take is dropped, the new line waits, and its screenshot line with it.
    write(0.5, {"b"}, {"shot b"});
    EXPECT_TRUE(Payloads().empty());
    EXPECT_EQ(md->m_pendingPayloads, L{"b"});
    EXPECT_EQ(md->m_screenshotList, L{"shot b"});
    md->m_pendingPayloads.push_back("c");
    md->m_screenshotList.push_back("shot c");
    md->m_dTime_MD = kSonarStart + 1.0;
    md->WriteJSONPayload();
    EXPECT_EQ(Payloads(), (L{"b", "c", "shot b", "shot c"}));
    EXPECT_TRUE(md->m_screenshotList.empty());
    // A later hand-over replaces the list.
    write(2.0, {"d"});
    EXPECT_EQ(Payloads(), L{"d"});

    // While a port holds the list, nothing moves and nothing is lost.
    std::promise<void> held, release;
    std::thread port([&] {
        CTaskOutbox::CHold hold(task.m_outbox);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    write(3.0, {"e"}, {"shot e"});
    EXPECT_EQ(md->m_pendingPayloads, L{"e"});
    EXPECT_EQ(md->m_screenshotList, L{"shot e"});
    EXPECT_EQ(md->m_dLastPayloadTime, kSonarStart + 2.0);
    release.set_value();
    port.join();
    md->WriteJSONPayload();
    EXPECT_EQ(Payloads(), (L{"e", "shot e"}));

    // A heartbeat check more than a second after the last record drops what the ports never took.
    md->m_dLastJSONTime = kSonarStart + 3.0;
    md->m_dTime_MD = kSonarStart + 4.5;
    Beat();
    EXPECT_TRUE(Payloads().empty());
}

TEST_F(JSONOutput, EachRecordsScreenshotLineFollowsItIntoThePayloads)
{
    const ParentPtr parent = Parent(140000001);
    md->JSONLogShark(parent, "%s", "");
    const std::list<std::string> payloads = Payloads();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads.front(), FileLines(RecordFile(140000001)).front());
    EXPECT_EQ(payloads.back(), "C://LumaroData//PelagrixLog//Screenshots//20260601//20260601_140000001_1.jpg\r\n");
    EXPECT_EQ(rec->Count(ORUMSG_CAPTURE_TO_FILE), 1);
}

// A port taking the list on its own thread while records are made: what it takes is whole lines, in the
// order they were made, none twice.
TEST_F(JSONOutput, APortTakingThePayloadsMeanwhileGetsWholeLinesInOrder)
{
    std::atomic<bool> done{false};
    std::vector<std::string> taken;
    std::thread port([&] {
        for (;;) {
            const bool last = done.load();
            {
                CTaskOutbox::CHold hold(task.m_outbox);
                const std::list<std::string>& json = hold.Texts(ETaskOutput::kJSONPayloads);
                taken.insert(taken.end(), json.begin(), json.end());
                hold.Empty();
            }
            if (last)
                return;
            std::this_thread::yield();
        }
    });
    const ParentPtr parent = Parent(140000001);
    for (int image = 0; image < 200; ++image) {
        md->m_dTime_MD = kSonarStart + image;
        parent->m_pPrefChild->m_nID = 140000001 + uint32_t(image);
        md->JSONLogShark(parent, "%s", "");
    }
    done = true;
    port.join();
    ASSERT_FALSE(taken.empty());
    std::vector<std::string> records;
    for (const std::string& t : taken)
        if (t.front() == '{')
            records.push_back(t);
    const std::vector<Fields> parsed = Parsed(records);
    double previous = 0.0;
    for (const Fields& f : parsed) {
        ASSERT_EQ(f.count("!error"), 0u);
        const double id = Number(f, "targetID");
        EXPECT_GT(id, previous);
        previous = id;
    }
}

// ---- copies over UDP ----

// The UDP controller sending to a listener on 127.0.0.2: every copy is the line, framed; a line longer than
// a copy holds arrives cut at 999 characters.
TEST_F(JSONOutput, UdpCopiesReachALoopbackListenerThroughTheController)
{
    constexpr uint32_t kLocal = Sys::MakeIPv4(127, 0, 0, 1), kPeer = Sys::MakeIPv4(127, 0, 0, 2);
    CUdpSocket listener;
    uint32_t addr = 0;
    uint16_t listenPort = 0, rxPort = 0;
    ASSERT_TRUE(listener.Open() && listener.Bind(kPeer, 0) && listener.GetBoundAddress(addr, listenPort));
    uint16_t sourcePort = 0;
    // Ports nobody holds now (the kernel's pick, given back at once) for the controller's own sockets.
    for (uint16_t* port : {&rxPort, &sourcePort}) {
        CUdpSocket probe;
        ASSERT_TRUE(probe.Open() && probe.Bind(kLocal, 0) && probe.GetBoundAddress(addr, *port));
    }
    CUDPController ctl;
    ctl.TakeFrom(&task.m_outbox);
    ctl.SetOption("RxPort", std::to_string(rxPort));
    {
        CMutexLock l(ctl.Link().m_cfgMx);
        ctl.Link().m_host = "127.0.0.2";
        ctl.Link().m_sourcePort = sourcePort;
        ctl.Link().m_destPort = listenPort;
    }
    ctl.OnHostChanged();
    ctl.SetEnable(1);
    for (int waited = 0; ctl.Link().PeerAddress() != kPeer && waited < int(kWait); waited += 5)
        Sys::SleepMs(5);
    ASSERT_EQ(ctl.Link().PeerAddress(), kPeer);

    const ParentPtr parent = Parent(2147490001u), wide = Parent(140000002);
    // Positions no receiver expects, printed in full: the record runs past a thousand characters.
    wide->m_vPos = CV3(1e300, -1e300, 0.0);
    // The heartbeat first: a record would put it off for the health-check period.
    Beat();
    for (int image = 0; image < 8; ++image) {
        md->m_dTime_MD = kSonarStart + 0.25 * image;
        md->JSONLogShark(parent, "%s", "");
    }
    md->JSONLogShark(wide, "%s", "");
    std::vector<std::string> sent = FileLines(RecordFile(2147490001u));
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<std::string> beats = FileLines(HeartbeatFile()), long_ = FileLines(RecordFile(140000002));
    ASSERT_EQ(beats.size(), 1u);
    ASSERT_EQ(long_.size(), 1u);
    ASSERT_GT(long_[0].size(), 1000u);
    EXPECT_EQ(Parsed(long_)[0].count("!error"), 0u) << "the file keeps the whole line";

    std::vector<std::string> texts;
    for (size_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> d(70000);
        uint32_t from = 0;
        uint16_t fromPort = 0;
        const int n = listener.Receive(d.data(), int(d.size()), int(kWait), &from, &fromPort);
        ASSERT_GT(n, SFramedHeader::kSize) << "datagram " << i;
        ASSERT_EQ(d[size_t(n) - 1], 0) << "each text ends in its terminator";
        texts.emplace_back(reinterpret_cast<const char*>(d.data()) + SFramedHeader::kSize,
                           size_t(n) - SFramedHeader::kSize - 1);
    }
    EXPECT_EQ(texts[0], beats[0]);
    EXPECT_EQ(texts[1], sent[0]);
    EXPECT_EQ(texts[2], sent[1]);
    EXPECT_EQ(texts[3], long_[0].substr(0, 999));
    const std::vector<Fields> parsed = Parsed({texts[0], texts[1], texts[2]});
    for (const Fields& f : parsed)
        EXPECT_EQ(f.count("!error"), 0u);
    EXPECT_EQ(parsed[1].at("targetID"), "2147490001");
}

// ---- through a serial port ----

// The serial comms window's port whose output is the JSON payloads, on a pseudo-terminal, triggered after
// every image: records, each followed by its screenshot line, and heartbeats leave whole and in the order
// the pacing handed them over (a heartbeat half a second after a record waits for the next hand-over).
TEST_F(JSONOutput, RecordsAndHeartbeatsLeaveAPcPortWholeAndInOrder)
{
    SerialTest::Pty line;
    ASSERT_FALSE(line.path.empty());
    constexpr int kCom = 47;
    CSerial::SetPortPath(kCom, line.path);
    task.COruWnd::m_name = kSonarTaskName;
    md->JSONHealthCheckFrequency = 0.5;
    {
        CSComm comm;
        comm.SetOption("Task", kSonarTaskName);
        CSPort& pc = *comm.PcPort(0);
        pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf(CEncodeJSONPayloads::kName);
        ASSERT_GT(pc.m_port.m_encode, 0);
        pc.m_port.SetEncode();
        pc.SetComm(kCom);
        ASSERT_TRUE(pc.IsOpen());
        comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));

        const ParentPtr parent = Parent(2147490001u);
        for (int image = 0; image <= 12; ++image) {
            md->m_dTime_MD = kSonarStart + 0.25 * image;
            if (image < 12)
                md->JSONLogShark(parent, "%s", "");
            Beat();
            comm.OnTrigger(0.05 * image, 0.05);
        }
        const std::vector<std::string> records = FileLines(RecordFile(2147490001u)), beats = FileLines(HeartbeatFile());
        ASSERT_EQ(records.size(), 3u);
        ASSERT_EQ(beats.size(), 4u);
        const std::string shot =
            std::string("C://LumaroData//PelagrixLog//Screenshots//") + kDay + "//" + kDay + "_2147490001_1.jpg\r\n";
        const std::string expected =
            records[0] + shot + beats[0] + records[1] + shot + beats[1] + records[2] + shot + beats[2] + beats[3];
        EXPECT_EQ(line.Read(expected.size(), int(kWait)), expected);
        EXPECT_EQ(line.Read(1, 200), "");
        comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    }
    CSerial::SetPortPath(kCom, "");
}

// ---- geography ----

// Vessel and mounts at heading 0: each sonar lies at its mount's offset from the buoy, a forward mount to
// the north and a starboard one to the east (grid convergence near the default buoy is about 1 degree),
// and a target ahead of its sonar lies north of it.
TEST_F(JSONOutput, BuoySonarsAndTargetsAgreeWithGeographicLib)
{
    if (RunCommand("command -v GeodSolve").status != 0)
        GTEST_SKIP() << "GeodSolve is not installed";
    md->BuoyLatLongUpdate();
    EXPECT_EQ(md->m_geoPos[0].lat, -33.895);
    EXPECT_EQ(md->m_geoPos[0].lon, 151.2805);
    const struct {
        int sonar;
        double azimuth;
    } sonars[] = {{1, 0.0}, {2, 90.0}};
    for (const auto& s : sonars) {
        const Inverse g = Geodesic(-33.895, 151.2805, md->m_geoPos[s.sonar].lat, md->m_geoPos[s.sonar].lon);
        EXPECT_NEAR(g.distance, 10.0, 0.01) << "sonar " << s.sonar;
        EXPECT_LT(AngleBetween(g.azimuth, s.azimuth), 2.0) << "sonar " << s.sonar << " at " << g.azimuth;
    }
    // Sonar 2 does not move with sonar 1.
    const CLumMD::CLumGeoPos second = md->m_geoPos[2];
    Mount(1, CV3(-7.0, 35.0, 0.0));
    md->BuoyLatLongUpdate();
    EXPECT_EQ(md->m_geoPos[2].lat, second.lat);
    EXPECT_EQ(md->m_geoPos[2].lon, second.lon);
    EXPECT_NEAR(Geodesic(-33.895, 151.2805, md->m_geoPos[1].lat, md->m_geoPos[1].lon).distance, std::hypot(7.0, 35.0),
                0.01);

    // A target 200 m ahead of each sonar (the printed degrees hold a tenth of a metre).
    for (uint32_t sonar : {1u, 2u}) {
        const ParentPtr parent = Parent(140000000 + sonar, sonar);
        parent->m_pPrefChild->m_vCentre.y += 180.0;
        rec->Clear();
        task.m_outbox.TakeUdp();
        md->m_dTime_MD = md->m_dTime_MD + 10.0;
        md->JSONLogShark(parent, "%s", "");
        const std::vector<std::string> udp = UdpTexts();
        ASSERT_EQ(udp.size(), 1u);
        const Fields f = Parsed(udp)[0];
        const Inverse g =
            Geodesic(Number(f, "sonarLat"), Number(f, "sonarLon"), Number(f, "targetLat"), Number(f, "targetLon"));
        EXPECT_NEAR(g.distance, 200.0, 0.3) << "sonar " << sonar;
        EXPECT_LT(AngleBetween(g.azimuth, 0.0), 2.0) << "sonar " << sonar << " at " << g.azimuth;
        EXPECT_NEAR(Number(f, "sonarLat"), md->m_geoPos[sonar].lat, 6e-7);
    }

    // A sonar without a mount node has no place: (0, 0), its id still its own.
    task.MountNode[1] = nullptr;
    md->BuoyLatLongUpdate();
    EXPECT_EQ(md->m_geoPos[2].lat, 0.0);
    EXPECT_EQ(md->m_geoPos[2].lon, 0.0);
}

} // namespace
