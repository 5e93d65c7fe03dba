// Tests of the engine's target data files and classifier files: targets built by hand on a real task, the files read back from scratch log roots with the time zone pinned.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Ping.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test

// An id past the largest signed 32-bit value: ids print unsigned.
constexpr uint32_t kId = 2147490001u;

// The engine's image time of a UTC calendar time.
double SonarUtc(int y, int mo, int d, int h, int mi, int s)
{
    return Utc(y, mo, d, h, mi, s) - Sys::kUnixTo1980;
}

// A step as the motion code leaves it, with the fields the files print.
struct StepSpec {
    double time;
    CV3 pos, vel;
    CV3 extents;         // x, y extents
    double sizeR, sizeB; // size along range and across
    int16_t edge;
    double l1, l2, l3;
    const char* log;
    uint32_t type;
};

CLumTgtStep MakeStep(const StepSpec& s)
{
    CLumTgtStep st;
    st.m_dTime = s.time;
    st.m_vPos = s.pos;
    st.m_vVel = s.vel;
    st.m_vExtents = s.extents;
    st.m_vSize = CV3(s.sizeR, s.sizeB, 0.0);
    st.m_nFrontEdge = s.edge;
    st.m_dSizeMag = s.l1, st.m_dExtMax = s.l2, st.m_dExtMin = s.l3;
    st.m_sLogFile = s.log;
    st.m_nType = s.type;
    return st;
}

// A plain step at time t, for tests that look at what is written rather than how a row reads.
CLumTgtStep StepAt(double t, const char* log = "LumaroLog_20260601_140000.ecd")
{
    return MakeStep({t, CV3(1.0, 2.0, 0.0), CV3(), CV3(0.5, 0.5, 0.0), 0.5, 0.5, 4, 1.0, 1.0, 1.0, log, TGT_PROBABLE});
}

// A probable target of sonar 1, matched in this image, first detected at first.
CLumTgtPtr Target(double first, uint32_t id = kId)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    t->m_nID = id;
    t->m_nType = TGT_PROBABLE;
    t->m_bProbable = 1;
    t->m_iLife = 4;
    t->m_nSonar = 1;
    t->m_dFirstTime = first;
    return t;
}

// A file's lines without their CR LF ends; a line not ended so is kept with a mark that fails any comparison.
std::vector<std::string> LinesOf(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// The comma-separated fields of a line, blanks around each trimmed.
std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t end = line.find(',', at);
        std::string f = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        out.push_back(f);
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

// Python's csv reader on files: the field count of every record, blank-separated, a line a file.
std::string CsvFieldCounts(const std::vector<std::string>& paths)
{
    std::string cmd = "python3 -c \"import csv, sys; print('\\n'.join(' '.join(str(len(r)) for r in "
                      "csv.reader(open(p, newline=''))) for p in sys.argv[1:]))\"";
    for (const std::string& p : paths)
        cmd += " '" + p + "'";
    cmd += " 2>&1";
    std::string out = RunCommand(cmd).out;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A ping whose line n lies n metres out and whose beams 0, 1 and 2 look 10 degrees to port, ahead and 10
// degrees to starboard.
struct MetrePing : CPing {
    MetrePing()
    {
        SosAtXd = 1500.0f;
        ModFreq = 750;
        const double brg[3] = {0.17453292519943295, 0.0, -0.17453292519943295};
        SetBearingTable(brg, 3);
    }
};

// A working engine on a real task, writing under two scratch roots; the clock reads UTC unless a test
// pins another zone.
class TargetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        md = std::make_unique<CLumMD>(&task);
        Flush();
        md->SetDataFolder(0, root.path());
        md->SetDataFolder(1, root2.path());
        md->m_iPersistFrames = 4;
    }
    void TearDown() override
    {
        md.reset();
        Flush();
    }
    static void Flush() { ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }

    std::string Read(const std::string& rel) const
    {
        Flush();
        return root.Read(rel);
    }
    static bool Exists(const TempDir& d, const std::string& rel) { return fs::exists(d / rel); }
    bool Empty() const
    {
        Flush();
        return !fs::exists(root / "Tidora") && !fs::exists(root2 / "Tidora");
    }

    EngineDataDir data;
    ScopedZone zone{"UTC"};
    TempDir root, root2;
    CTskLumaro task;
    std::unique_ptr<CLumMD> md;
};

const std::string kDataFile = "Tidora/Targets/TargetData/Targets_20260601/1400/Target_2147490001.txt";
const std::string kClassFile = "Tidora/Targets/TKLRClassifiers/Targets_20260601/1400/Target_2147490001.csv";

// ---- target data files ----

TEST_F(TargetFiles, RowsReadAsTheAnalystsToolsExpectUnderBothRoots)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr tgt = Target(t0);
    tgt->m_hist.m_steps.push_back(MakeStep({t0, CV3(1.5, -2.25, 0.0), CV3(0.5, -0.3, 0.0), CV3(0.75, 1.25, 0.0), 0.5,
                                            2.0, 0, 1.2, 1.5, 0.9, "LumaroLog_20260601_140000.ecd", TGT_PROBABLE}));
    tgt->m_hist.m_steps.push_back(MakeStep({t0 + 1.6, CV3(-12.345, 100.0, 0.0), CV3(), CV3(2.0, 3.0, 0.0), 3.0, 1.5, 3,
                                            -1.0, 0.0, 0.0, "a.ecd", TGT_SHARK}));
    md->LogTargetData(tgt, nullptr, "Probable", false);

    const std::string expected =
        "\r\n"
        "Time, Target ID, Type, Position(x,y), Velocity(x,y), Size(x,y), Size(b,r), Front Edge, Front Edge Ratio, "
        "Length, Mean Length, ECD Log File, Note \r\n"
        "14:03:07,   2147490001,   Probable,   1.50,  -2.25,   0.50,  -0.30,   0.75,   1.25,   2.00,   0.50, "
        "F:bearing, "
        "  4.00,   1.20,   1.20, roLog_20260601_140000.ecd, Probable\r\n"
        "14:03:08,   2147490001,      Shark, -12.35, 100.00,   0.00,   0.00,   2.00,   3.00,   1.50,   3.00, F:range, "
        "  2.00,  -1.00,  -1.00, a.ecd, Probable\r\n";
    EXPECT_EQ(Read(kDataFile), expected);
    EXPECT_EQ(root2.Read(kDataFile), expected);
    EXPECT_EQ(tgt->m_sDataFile, kDataFile);
    // The header names as many columns as a row has fields (a pair's name, "Position(x,y)", splits at its
    // comma as the pair's values do).
    const std::vector<std::string> lines = LinesOf(expected);
    EXPECT_EQ(FieldsOf(lines.at(1)).size(), FieldsOf(lines.at(2)).size());
}

// The front edge of a row, its ratio and the mean length.
TEST_F(TargetFiles, FrontEdgeRatioAndMeanLength)
{
    struct Case {
        int16_t edge;
        double sizeR, sizeB, l1, l2, l3;
        const char *label, *ratio, *mean;
    } const cases[] = {
        {0, 0.5, 2.0, 3.0, 1.5, 0.0, "F:bearing", "4.00", "1.50"},
        {2, 4.0, 1.0, 3.0, 1.5, 0.0, "F:bearing", "0.25", "1.50"},
        {1, 3.0, 1.5, 0.0, 0.0, 0.0, "F:range", "2.00", "0.00"},   // lengths summing to 0
        {3, 1.0, 4.0, -2.0, 0.5, 0.5, "F:range", "0.25", "-1.00"}, // a negative sum prints as it is
        {4, 3.0, 1.5, 1.0, 1.0, 1.0, "", "0.00", "1.00"},          // no front edge
        {-1, 3.0, 1.5, 1.0, 2.0, 3.0, "", "0.00", "2.00"},         // no velocity yet
        {0, 0.0, 1.5, 1.0, 2.0, 3.0, "F:bearing", "0.00", "2.00"}, // a zero divisor: no infinity
        {1, 1.5, 0.0, 1.0, 2.0, 3.0, "F:range", "0.00", "2.00"},
    };
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    uint32_t id = 1403070001;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("edge ") + std::to_string(c.edge));
        CLumTgtPtr tgt = Target(t0, id++);
        tgt->m_hist.m_steps.push_back(
            MakeStep({t0, CV3(), CV3(), CV3(), c.sizeR, c.sizeB, c.edge, c.l1, c.l2, c.l3, "x.ecd", TGT_PROBABLE}));
        md->LogTargetData(tgt, nullptr, "Probable", false);
        const std::vector<std::string> lines = LinesOf(Read(tgt->m_sDataFile));
        ASSERT_EQ(lines.size(), 3u);
        const std::vector<std::string> f = FieldsOf(lines[2]);
        ASSERT_EQ(f.size(), 17u) << lines[2];
        EXPECT_EQ(f[11], c.label);
        EXPECT_EQ(f[12], c.ratio);
        EXPECT_EQ(f[14], c.mean);
    }
}

// The file is named once, from the first detection's local day and hour: a track running past midnight stays
// in the old day's "2300" folder while its rows carry their own times.
TEST_F(TargetFiles, FileStaysInTheDayAndHourOfTheFirstDetection)
{
    struct Case {
        const char* zone;
        double first; // sonar time of the first detection, 23:59:50 local
    } const cases[] = {
        {"UTC", SonarUtc(2026, 6, 30, 23, 59, 50)},
        {"Europe/Berlin", SonarUtc(2026, 6, 30, 21, 59, 50)},
        {"UTC", SonarUtc(2026, 12, 31, 23, 59, 50)},
    };
    uint32_t id = 2359500001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedZone z(c.zone);
        const std::tm local = LumLocalTmOf(c.first);
        const std::string day = Oru::Format("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        CLumTgtPtr tgt = Target(c.first, id);
        tgt->m_hist.m_steps.push_back(StepAt(c.first));
        md->LogTargetData(tgt, nullptr, "Probable", false);
        tgt->m_hist.m_steps.push_back(StepAt(c.first + 15.0));
        md->LogTargetData(tgt, nullptr, "Probable", false);

        const std::string file =
            "Tidora/Targets/TargetData/Targets_" + day + "/2300/Target_" + std::to_string(id++) + ".txt";
        EXPECT_EQ(tgt->m_sDataFile, file);
        const std::vector<std::string> lines = LinesOf(Read(file));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2].substr(0, 9), "23:59:50,");
        EXPECT_EQ(lines[3].substr(0, 9), "00:00:05,");
    }
    // Nothing of the three ever reached a folder of the new day.
    size_t folders = 0;
    for (const auto& e : fs::directory_iterator(root / "Tidora/Targets/TargetData")) {
        ++folders;
        EXPECT_EQ(e.path().filename().string().substr(0, 9), "Targets_2") << e.path();
    }
    EXPECT_EQ(folders, 2u); // 20260630 and 20261231
}

TEST_F(TargetFiles, EachStepIsWrittenOnceAfterOneHeader)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr tgt = Target(t0);
    tgt->m_hist.m_steps.push_back(StepAt(t0));
    // The target status step may call twice for one image (shark and group): no row twice.
    md->LogTargetData(tgt, nullptr, "Shark", false);
    md->LogTargetData(tgt, nullptr, "Group", false);
    EXPECT_EQ(LinesOf(Read(kDataFile)).size(), 3u);

    tgt->m_hist.m_steps.push_back(StepAt(t0 + 1.0));
    md->LogTargetData(tgt, nullptr, "Shark", false);
    const std::vector<std::string> lines = LinesOf(Read(kDataFile));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].substr(0, 5), "Time,");
    EXPECT_EQ(lines[2].substr(0, 8), "14:03:07");
    EXPECT_EQ(FieldsOf(lines[2]).back(), "Shark");
    EXPECT_EQ(lines[3].substr(0, 8), "14:03:08");
}

// What keeps a target out of its file, one case a row; an empty root after each.
TEST_F(TargetFiles, TargetsThatAreNotWritten)
{
    struct Case {
        const char* what;
        void (*arrange)(CLumMD& md, CTskLumaro& task, CLumTgt& tgt);
    } const cases[] = {
        {"logging off", [](CLumMD& md, CTskLumaro&, CLumTgt&) { md.MD_LogTgtData = 0; }},
        {"id 0", [](CLumMD&, CTskLumaro&, CLumTgt& t) { t.m_nID = 0; }},
        {"unseen for 2 images", [](CLumMD&, CTskLumaro&, CLumTgt& t) { t.m_iLife = 2; }},
        {"no step yet", [](CLumMD&, CTskLumaro&, CLumTgt& t) { t.m_hist.m_steps.clear(); }},
        {"Pelagrix mode, probable",
         [](CLumMD&, CTskLumaro& task, CLumTgt&) { SetTrackingFlag(task, &TrackingFlags::sharkMode, true); }},
        {"Pelagrix mode, possible",
         [](CLumMD&, CTskLumaro& task, CLumTgt& t) {
             SetTrackingFlag(task, &TrackingFlags::sharkMode, true), t.m_nType = TGT_POSSIBLE;
         }},
    };
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLumTgtPtr tgt = Target(t0);
        tgt->m_hist.m_steps.push_back(StepAt(t0));
        c.arrange(*md, task, *tgt);
        md->LogTargetData(tgt, nullptr, "Probable", false);
        EXPECT_TRUE(Empty());
        EXPECT_EQ(tgt->m_sDataFile, "");
        EXPECT_EQ(tgt->m_bDataHeader, 0);
        md->MD_LogTgtData = 1;
        SetTrackingFlag(task, &TrackingFlags::sharkMode, false);
    }
    // Unseen in this image only is written.
    CLumTgtPtr tgt = Target(t0);
    tgt->m_iLife = 3;
    tgt->m_hist.m_steps.push_back(StepAt(t0));
    md->LogTargetData(tgt, nullptr, "Probable", false);
    EXPECT_EQ(LinesOf(Read(kDataFile)).size(), 3u);
}

TEST_F(TargetFiles, PelagrixModeWritesSharksAndGroupsOnly)
{
    SetTrackingFlag(task, &TrackingFlags::sharkMode, true);
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    const std::pair<uint32_t, bool> cases[] = {
        {TGT_PROBABLE, false}, {TGT_SHARK, true}, {TGT_GROUP, true}, {TGT_RAY, false}, {TGT_POTENTIAL, false}};
    uint32_t id = 1403070001;
    for (const auto& [type, written] : cases) {
        SCOPED_TRACE(LumTgtTypeName(type));
        CLumTgtPtr tgt = Target(t0, id++);
        tgt->m_nType = type;
        tgt->m_hist.m_steps.push_back(StepAt(t0));
        md->LogTargetData(tgt, nullptr, LumTgtTypeName(type), false);
        Flush();
        EXPECT_EQ(!tgt->m_sDataFile.empty() && Exists(root, tgt->m_sDataFile), written);
    }
}

// Pipe tracking writes nothing and marks nothing, so the rows follow once it ends; the alarm text is
// set all the same.
TEST_F(TargetFiles, PipeTrackingHoldsTheRowsBack)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr tgt = Target(t0);
    tgt->m_hist.m_steps.push_back(StepAt(t0));
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, true);
    md->LogTargetData(tgt, nullptr, "Probable", false);
    EXPECT_TRUE(Empty());
    EXPECT_EQ(tgt->m_hist.m_steps.front().m_bWritten, 0);
    EXPECT_EQ(md->m_iLastLoggedTgt, kId);

    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, false);
    md->LogTargetData(tgt, nullptr, "Probable", false);
    EXPECT_EQ(LinesOf(Read(kDataFile)).size(), 3u);
}

TEST_F(TargetFiles, MoveAlarmNamesTheCentreOfTheTargetLastGiven)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    MetrePing ping;
    CLumTgtPtr tgt = Target(t0);
    tgt->SetRange(10, 14);
    tgt->SetBearing(0, 0);
    tgt->m_hist.m_steps.push_back(StepAt(t0));
    md->LogTargetData(tgt, &ping, "Probable", false);
    EXPECT_EQ(md->m_sMoveAlarm, "ALM:MOVE 012.00M,-10D");
    EXPECT_EQ(md->m_iLastLoggedTgt, kId);

    CLumTgtPtr other = Target(t0, 1403070002);
    other->SetRange(3, 4);
    other->SetBearing(2, 2);
    other->m_hist.m_steps.push_back(StepAt(t0));
    md->LogTargetData(other, &ping, "Probable", false);
    EXPECT_EQ(md->m_sMoveAlarm, "ALM:MOVE 003.00M,+10D");
    EXPECT_EQ(md->m_iLastLoggedTgt, 1403070002u);
}

// A step's recording keeps its last 25 characters; a shorter name is whole; the caller's text is whole.
TEST_F(TargetFiles, RecordingNamesKeepTheirLast25Characters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"short.ecd", "short.ecd"},
        {"1234567890123456789012345", "1234567890123456789012345"},
        {"D:/Logs/LumaroLog_20260601_140000.ecd", "roLog_20260601_140000.ecd"},
    };
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr tgt = Target(t0);
    for (const auto& [name, tail] : cases)
        tgt->m_hist.m_steps.push_back(StepAt(t0, name));
    const std::string callerText = "a caller's text longer than twenty-five characters";
    md->LogTargetData(tgt, nullptr, callerText, false);
    const std::vector<std::string> lines = LinesOf(Read(kDataFile));
    ASSERT_EQ(lines.size(), 2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::string> f = FieldsOf(lines[2 + i]);
        ASSERT_EQ(f.size(), 17u);
        EXPECT_EQ(f[15], cases[i].second);
        EXPECT_EQ(f[16], callerText);
    }
}

// A parent's record goes to a "_Parent" file; the short writer puts the preferred child's rows into the
// child's own file, and the two writers share the child's flags.
TEST_F(TargetFiles, ParentFilesAndTheShortRowsOfThePreferredChild)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr record = Target(t0, 1403070001);
    record->m_nType = TGT_SHARK;
    record->m_hist.m_steps.push_back(StepAt(t0));
    md->LogTargetData(record, nullptr, "children: (pref 1403070002), ", true);
    const std::string parentFile = "Tidora/Targets/TargetData/Targets_20260601/1400/Target_1403070001_Parent.txt";
    EXPECT_EQ(record->m_sDataFile, parentFile);
    const std::string row = LinesOf(Read(parentFile)).at(2);
    EXPECT_TRUE(row.ends_with(".ecd, children: (pref 1403070002), ")) << row;

    auto parent = std::make_shared<CTidoraParentTgt>();
    md->LogParentTargetData(parent, nullptr); // no preferred child: nothing
    parent->m_pPrefChild = Target(t0, 1403070002);
    CLumTgt& child = *parent->m_pPrefChild;
    child.m_hist.m_steps.push_back(MakeStep({t0, CV3(1.5, -2.25, 0.0), CV3(0.5, -0.3, 0.0), CV3(0.75, 1.25, 0.0), 0.5,
                                             2.0, 0, 1.2, 1.5, 0.9, "LumaroLog_20260601_140000.ecd", TGT_PROBABLE}));
    md->LogParentTargetData(parent, nullptr);
    child.m_hist.m_steps.push_back(StepAt(t0 + 1.0));
    md->LogTargetData(parent->m_pPrefChild, nullptr, "Probable", false);

    const std::string childFile = "Tidora/Targets/TargetData/Targets_20260601/1400/Target_1403070002.txt";
    const std::vector<std::string> lines = LinesOf(Read(childFile));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Time, Target ID, Type, Position(x,y), Velocity(x,y), Size(x,y), ECD Log File ");
    EXPECT_EQ(lines[2], "14:03:07,   1403070002,   Probable,   1.50,  -2.25,   0.50,  -0.30,   0.75,   1.25, "
                        "roLog_20260601_140000.ecd ");
    EXPECT_EQ(FieldsOf(lines[3]).size(), 17u); // the second step only, in a full row
}

TEST(TargetFileTexts, TypeTextsAreTheModelsWithNoneForZero)
{
    const char* names[] = {"None",  "Probable", "Large",       "Small", "Tidal",        "Possible", "Potential",
                           "Group", "Selected", "Extra Large", "Shark", "Ray/Baitball", "Invalid"};
    for (int type = 0; type <= 12; ++type)
        EXPECT_EQ(CLumMD::GetTargetTypeString(type), names[type]) << type;
    EXPECT_EQ(CLumMD::GetTargetTypeString(13), "Undefined");
    EXPECT_EQ(CLumMD::GetTargetTypeString(-1), "Undefined");
}

// ---- classifier files ----

// A biometric record whose values show the single-precision rounding: 2^24 + 1 has no float of its own.
std::shared_ptr<CBiometricData> Bio(uint8_t base)
{
    auto b = std::make_shared<CBiometricData>();
    b->fl = CV3(-1.5, 12.25, 0.0), b->fr = CV3(1.5, 12.25, 0.0), b->nl = CV3(-1.0, 10.0, 0.0),
    b->nr = CV3(1.0, 10.0, 0.0);
    b->dist = b->radi = b->ddist = b->dradi = 16777217.0;
    b->dvec = CV3(16777217.0, -0.5, 0.0);
    b->area = b->perim = 16777217.0;
    b->length = 16777217.0;
    b->paRatio = b->laRatio = b->lpRatio = 16777217.0;
    b->pixmin = base, b->pixmax = uint8_t(base + 100), b->pixmed = uint8_t(base + 50), b->pixrng = 100;
    b->pixave = b->pixsd = 16777217.0;
    b->pixpmin = uint8_t(base + 1), b->pixpmax = uint8_t(base + 99), b->pixpmed = uint8_t(base + 49), b->pixprng = 98;
    b->pixpave = b->pixpsd = 16777217.0;
    return b;
}

CLumTgtStep ClassStep(double t, uint32_t rMin, const char* log = "LumaroLog_20260601_140000.ecd")
{
    CLumTgtStep s =
        MakeStep({t, CV3(0.25, 11.0, 0.0), CV3(-0.5, 1.0, 0.0), CV3(), 0.0, 0.0, 0, 0, 0, 0, log, TGT_PROBABLE});
    s.m_nRMin = rMin, s.m_nRMax = rMin + 20, s.m_nBMin = 100, s.m_nBMax = 110;
    s.m_pBio = Bio(10);
    return s;
}

const char* const kClassHeader =
    "date, time, sonar, targetID, Type, ECDlogfile, step, x.fl, y.fl, x.fr, y.fr, x.nl, y.nl, x.nr, y.nr, x, y, vx, "
    "vy,  range.min, range.max, bearing.min, bearing.max, dist, radi, ddist, dradi, dvec.x, dvec.y, area, perim, "
    "length,  pa.ratio, la.ratio, lp.ratio, pixmin, pixmax, pixmed, pixave, pixsd, pixrng,  pixpmin, pixpmax, "
    "pixpmed, pixpave, pixpsd, pixprng ";

TEST_F(TargetFiles, ClassifierRowsBeginAtTheSecondStep)
{
    MetrePing ping;
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    CLumTgtPtr tgt = Target(t0);
    tgt->m_hist.m_steps.push_back(ClassStep(t0, 40));
    md->LogTargetDataForTKLRClassifiers(tgt, &ping);
    EXPECT_TRUE(Empty());

    tgt->m_hist.m_steps.push_back(ClassStep(t0 + 1.0, 41, "short.ecd"));
    md->LogTargetDataForTKLRClassifiers(tgt, &ping);
    const std::string row0 =
        "2026/06/01, 14:03:07, S1, 2147490001, Probable, roLog_20260601_140000.ecd, 0, -1.500000, 12.250000, "
        "1.500000, 12.250000, -1.000000, 10.000000, 1.000000, 10.000000, 0.250000, 11.000000, -0.500000, 1.000000,  "
        "40, 60, 100, 110, 16777216.000000, 16777216.000000, 16777216.000000, 16777216.000000, 16777217.000000, "
        "-0.500000, 16777216.000000, 16777216.000000, 16777217.000000,  16777216.000000, 16777216.000000, "
        "16777216.000000, 10, 110, 60, 16777216.000000, 16777216.000000, 100,  11, 109, 59, 16777216.000000, "
        "16777216.000000, 98 ";
    std::vector<std::string> lines = LinesOf(Read(kClassFile));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kClassHeader);
    EXPECT_EQ(lines[1], row0);
    EXPECT_EQ(FieldsOf(lines[2])[5], "short.ecd");
    EXPECT_EQ(FieldsOf(lines[2])[6], "1");
    EXPECT_EQ(tgt->m_sClassFile, kClassFile);
    EXPECT_EQ(root2.Read(kClassFile), Read(kClassFile));

    tgt->m_hist.m_steps.push_back(ClassStep(t0 + 2.0, 42));
    md->LogTargetDataForTKLRClassifiers(tgt, &ping);
    lines = LinesOf(Read(kClassFile));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(FieldsOf(lines[3])[6], "2");
    EXPECT_EQ(CsvFieldCounts({root / kClassFile}), "47 47 47 47");
}

// A second part written with its step follows it; one measured after its step was written comes alone at
// the next call. Its sonar is 2 beside sonar 2, else 1; a step without a biometric record prints zeros.
TEST_F(TargetFiles, SecondPartsFollowTheirStepOrComeAlone)
{
    for (const int sonar : {2, 3}) {
        SCOPED_TRACE(sonar);
        MetrePing ping;
        ping.PingID = uint8_t(sonar);
        const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
        CLumTgtPtr tgt = Target(t0, 1403070000u + uint32_t(sonar));
        tgt->m_hist.m_steps.push_back(ClassStep(t0, 40));
        tgt->m_hist.m_steps.push_back(ClassStep(t0 + 1.0, 41));
        CLumTgtStep& first = tgt->m_hist.m_steps.front();
        first.m_peer.steps = 5;
        first.m_peer.type = TGT_LARGE;
        first.m_peer.flood.pBio = nullptr;
        md->LogTargetDataForTKLRClassifiers(tgt, &ping);

        CLumTgtStep& second = tgt->m_hist.m_steps.back();
        second.m_peer.steps = 3;
        second.m_peer.type = TGT_SMALL;
        second.m_peer.flood.pBio = Bio(30);
        md->LogTargetDataForTKLRClassifiers(tgt, &ping);
        md->LogTargetDataForTKLRClassifiers(tgt, &ping);

        const std::vector<std::string> lines = LinesOf(Read(tgt->m_sClassFile));
        ASSERT_EQ(lines.size(), 5u);
        const std::string own = "S" + std::to_string(sonar), peer = sonar == 2 ? "S2" : "S1";
        struct Row {
            std::string sonar, type, step, pixmin;
        } const rows[] = {{own, "Probable", "0", "10"},
                          {peer, "Large", "0", "0"},
                          {own, "Probable", "1", "10"},
                          {peer, "Small", "1", "30"}};
        for (size_t i = 0; i < std::size(rows); ++i) {
            const std::vector<std::string> f = FieldsOf(lines[1 + i]);
            ASSERT_EQ(f.size(), 47u) << lines[1 + i];
            EXPECT_EQ(f[2], rows[i].sonar) << i;
            EXPECT_EQ(f[4], rows[i].type) << i;
            EXPECT_EQ(f[6], rows[i].step) << i;
            EXPECT_EQ(f[35], rows[i].pixmin) << i;
            // The second part takes the step's place and extent.
            EXPECT_EQ(f[16], "11.000000") << i;
            EXPECT_EQ(f[19], i < 2 ? "40" : "41") << i;
        }
        EXPECT_EQ(FieldsOf(lines[2])[7], "0.000000"); // no biometric record: zeros
    }
}

TEST_F(TargetFiles, EveryClassifierRowCarriesTheFirstDetectionsDateAndTime)
{
    const double first = SonarUtc(2026, 6, 30, 23, 59, 50);
    CLumTgtPtr tgt = Target(first);
    for (int i = 0; i < 4; ++i)
        tgt->m_hist.m_steps.push_back(ClassStep(first + 8.0 * i, 40));
    md->LogTargetDataForTKLRClassifiers(tgt, nullptr);
    const std::string file = "Tidora/Targets/TKLRClassifiers/Targets_20260630/2300/Target_2147490001.csv";
    EXPECT_EQ(tgt->m_sClassFile, file);
    const std::vector<std::string> lines = LinesOf(Read(file));
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = FieldsOf(lines[i]);
        EXPECT_EQ(f[0], "2026/06/30");
        EXPECT_EQ(f[1], "23:59:50");
        EXPECT_EQ(f[2], "S1"); // without a ping, the target's own sonar
    }
}

// Probable targets are written; potential ones with "Incl. Potentials"; any with "Log All Tgts"; never in
// pipe tracking or for a target unseen for two images.
TEST_F(TargetFiles, ClassifierFilesOfTheTargetsTheSwitchesChoose)
{
    struct Case {
        const char* what;
        uint32_t type;
        uint8_t probable, potential;
        int inclPotentials, logAll, pipe;
        int32_t life;
        bool written;
    } const cases[] = {
        {"probable type", TGT_PROBABLE, 0, 0, 0, 0, 0, 4, true},
        {"probable flag", TGT_SHARK, 1, 0, 0, 0, 0, 4, true},
        {"potential", TGT_POTENTIAL, 0, 0, 0, 0, 0, 4, false},
        {"potential, included", TGT_POTENTIAL, 0, 0, 1, 0, 0, 4, true},
        {"potential flag, included", TGT_LARGE, 0, 1, 1, 0, 0, 4, true},
        {"small", TGT_SMALL, 0, 0, 1, 0, 0, 4, false},
        {"small, all logged", TGT_SMALL, 0, 0, 0, 1, 0, 4, true},
        {"probable, unseen for 2 images", TGT_PROBABLE, 1, 0, 0, 0, 0, 2, false},
        {"probable, pipe tracking", TGT_PROBABLE, 1, 0, 0, 0, 1, 4, false},
    };
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    uint32_t id = 1403070001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md->m_bInclPotentials = c.inclPotentials;
        md->m_bLogAllTgts = c.logAll;
        SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        CLumTgtPtr tgt = Target(t0, id++);
        tgt->m_nType = c.type, tgt->m_bProbable = c.probable, tgt->m_bPotential = c.potential;
        tgt->m_iLife = c.life;
        tgt->m_hist.m_steps.push_back(ClassStep(t0, 40));
        tgt->m_hist.m_steps.push_back(ClassStep(t0 + 1.0, 41));
        md->LogTargetDataForTKLRClassifiers(tgt, nullptr);
        Flush();
        EXPECT_EQ(!tgt->m_sClassFile.empty() && Exists(root, tgt->m_sClassFile), c.written);
        EXPECT_EQ(tgt->m_hist.m_steps.front().m_nClassWritten != 0, c.written);
    }
}

// The parent variant writes its preferred child every tenth step, or at any step when forced, into a
// folder of its own without a sonar column; a step it wrote is not written again by the target variant.
TEST_F(TargetFiles, ParentClassifierFilesGrowInBlocksOfTen)
{
    const double t0 = SonarUtc(2026, 6, 1, 14, 3, 7);
    auto parent = std::make_shared<CTidoraParentTgt>();
    md->LogParentTargetDataForTKLRClassifiers(parent, true); // no preferred child
    md->LogParentTargetDataForTKLRClassifiers(nullptr, true);
    parent->m_pPrefChild = Target(t0);
    CLumTgt& child = *parent->m_pPrefChild;
    for (int i = 0; i < 9; ++i) {
        child.m_hist.m_steps.push_back(ClassStep(t0 + i, 40));
        md->LogParentTargetDataForTKLRClassifiers(parent, false);
    }
    EXPECT_TRUE(Empty());
    child.m_hist.m_steps.front().m_peer.steps = 2; // second parts are not the parent file's
    child.m_hist.m_steps.push_back(ClassStep(t0 + 9, 40));
    // Pipe tracking holds the rows back, as it does the target variant's.
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, true);
    md->LogParentTargetDataForTKLRClassifiers(parent, true);
    EXPECT_TRUE(Empty());
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, false);
    md->LogParentTargetDataForTKLRClassifiers(parent, false);
    child.m_hist.m_steps.push_back(ClassStep(t0 + 10, 40));
    md->LogParentTargetDataForTKLRClassifiers(parent, true);
    md->LogTargetDataForTKLRClassifiers(parent->m_pPrefChild, nullptr);

    const std::string file = "Tidora/Targets/SharkTKLRClassifiers/Targets_20260601/1400/Target_2147490001.csv";
    EXPECT_EQ(child.m_sClassFile, file);
    const std::vector<std::string> lines = LinesOf(Read(file));
    ASSERT_EQ(lines.size(), 12u + 1u); // header, steps 0 to 10, then the first step's second part alone
    EXPECT_EQ(lines[0].substr(0, 28), "date, time, targetID, Type, ");
    EXPECT_EQ(lines[1].substr(0, 34), "2026/06/01, 14:03:07, 2147490001, ");
    EXPECT_EQ(FieldsOf(lines[11])[5], "10");
    EXPECT_EQ(FieldsOf(lines[12])[2], "S1");
    EXPECT_EQ(CsvFieldCounts({root / file}), "46 46 46 46 46 46 46 46 46 46 46 46 47");
    EXPECT_FALSE(Exists(root, kClassFile));
}

// ---- on the engine's road ----

// The busy scene's tracks, made probable, through the whole per-image road: every file the target status step
// wrote has its header once and no row twice, and every classifier record has 47 fields.
TEST(TargetFilesOnTheRoad, TracksOfTheSceneWriteEachRowOnce)
{
    ScopedZone zone("UTC");
    TempDir root;
    EngineRig rig;
    CLumMD& md = *rig.md;
    md.SetDataFolder(0, root.path());
    md.MD_TrackingMode = 2;
    md.OnTrackingModeChange();
    rig.task.Override = 1;
    rig.task.TidalFlow = CV3(1.0, 0.0, 0.0); // across the tracks' runs: they turn probable
    md.MD_TgtSzMin0 = md.MD_TgtSzMin1 = 0.0; // the scene's blobs are small
    md.m_iPersistFramesCtrl = 2;
    md.MD_EnableCSVFiles = 1;
    for (int frame = 0; frame < 30; ++frame)
        rig.Feed(frame);
    ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));

    size_t dataFiles = 0;
    std::vector<std::string> classFiles;
    for (const auto& e : fs::recursive_directory_iterator(root.Dir())) {
        if (!e.is_regular_file())
            continue;
        const std::string rel = fs::relative(e.path(), root.Dir()).string();
        SCOPED_TRACE(rel);
        const std::vector<std::string> lines = LinesOf(root.Read(rel));
        if (rel.starts_with("Tidora/Targets/TargetData/")) {
            ++dataFiles;
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[0], "");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[1]), 1);
            // A target that stands still for a few images gives rows that print alike, so a step written
            // twice shows as its history written again: the first row back after the target moved, or the
            // time running back.
            const std::vector<std::string> rows(lines.begin() + 2, lines.end());
            const auto moved =
                std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r != rows[0]; });
            EXPECT_EQ(std::find(moved, rows.end(), rows[0]), rows.end()) << "written again: " << rows[0];
            EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
                return a.substr(0, 8) < b.substr(0, 8);
            }));
            for (const std::string& row : rows)
                EXPECT_EQ(FieldsOf(row).size(), 17u) << row;
        } else if (rel.starts_with("Tidora/Targets/TKLRClassifiers/")) {
            classFiles.push_back(root / rel);
            EXPECT_EQ(lines.at(0), kClassHeader);
        }
    }
    EXPECT_GT(dataFiles, 0u) << "the scene's tracks were written";
    ASSERT_FALSE(classFiles.empty());
    const std::string counts = CsvFieldCounts(classFiles);
    EXPECT_EQ(counts.find_first_not_of("47 \n"), std::string::npos) << counts;
}

} // namespace
