// Tests of the engine's daily reports on a real sonar task: when a report is made and how it is dated, the summary's texts, the area files with their rows, notes and headers, and the ageing of the day record, in a zone with summer time and files read back from a scratch data folder.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDDayRecord.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/LumStatus.h"

namespace {

namespace fs = std::filesystem;
using Area = CLumMDDayRecord::EArea;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
// Central European time: summer time (UTC + 2) in June, winter time in January and March.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// The column titles are compared character by character, spaces and tabs included. Line ends are
// bare LF here and pass through CrLf before they are matched with a file.
const std::string kExclHeader =
    "\n*\tTime: \t\t Tgt ID: \t Tgt Type: \t Tgt Position(x,y): \t Target Summary File (if present):              \t "
    "ECD File(s): \n";
// Positions in the impact table read range first, then bearing, unlike the x,y of the area files.
const std::string kImpactHeader =
    "\nRelated Tidora targets detected near Exclusion Zone:\n\t Time: \t\t Impact Value: \t "
    "Tgt ID: \t Tgt Type: \t Tgt Position(R,B): \t ECD File: \n";

// The engine's sonar time of a local calendar time of the zone in force.
double LocalSonar(int y, int mo, int d, int h, int mi, int s)
{
    // Zero-initialising also clears the tm fields that are not set below, so nothing undefined
    // reaches mktime.
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    // A negative flag lets mktime decide whether summer time applies. With kZone, 16:03:07 on 1
    // June becomes 14:03:07 UTC, while 00:30 on 1 March is taken as UTC + 1 and becomes 23:30 UTC
    // the day before.
    t.tm_isdst = -1;
    // mktime reads the process's zone, so kZone must already be in force when this is called; the
    // difference moves the count from the Unix epoch to the sonar's.
    return double(std::mktime(&t)) - Sys::kUnixTo1980;
}

// Text as the files hold it: every line ends in CR LF.
std::string CrLf(const std::string& text)
{
    // A CR is put before each LF without looking at what precedes it, so the input must hold bare
    // LFs. Expected strings that already spell out "\r\n" are compared without this helper.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The part must not be empty,
// because the search moves on by its length.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Draws the underlines and star lines of the reports, and with a space as the character it also
// makes the padding of right-aligned columns.
std::string Rule(char c, size_t n)
{
    return std::string(n, c);
}

// An area entry as the zone step leaves it.
CLumMDEventRec Entry(uint32_t id, double time, const std::string& type, const std::string& dataFile = "")
{
    // The event's time serves as the last sighting too unless a test sets m_dLastTime itself. The
    // tests of ageing and of listed rows pass a data file name; the others leave it empty.
    CLumMDEventRec r = LumMDEventAt(time, id, type);
    r.m_vCentre = CV3(1.5, 12.0, 0.0);
    r.m_sSummaryFile = dataFile;
    r.AddName("2026_06_01_160000.ecd");
    return r;
}

// A working engine in the turbine mode with every zone in use, its files under the rig's data folder, its
// sonar time and the PC clock at 16:03:07 on 1 June 2026, local summer time.
class Reports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Status records outlive a single test, so they are cleared both here and in TearDown; a
        // leftover record would change which link sonar the summary follows.
        CTask::ClearLumStatus();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // use a null engine.
        ASSERT_NE(md, nullptr);
        md->m_bTidoraMode = 1;
        md->SetDataFolder(0, Oru::dataDir);
        // This is the same instant as the pinned PC clock, 14:03:07 UTC, so a report made without
        // changing the time carries 16:03:07 from either source.
        md->m_dTime_MD = LocalSonar(2026, 6, 1, 16, 3, 7);
        task().m_bUseExclZone = task().m_bUseCollisionRisk = task().m_bUseCollisionAlert = 1;
    }
    void TearDown() override
    {
        // Pending writes must finish while the scratch folder still exists, since the rig that
        // owns it is destroyed after TearDown.
        Flush();
        // The mode is global and one test switches it to profiling, so it is put back here even
        // when that test fails halfway.
        Oru::oruMode = OruMode::kImaging;
        CTask::ClearLumStatus();
    }
    // Waits until the writer has put its queued text on disk. A timeout marks the test as failed
    // but, as ASSERT returns from this function alone, the caller still carries on.
    static void Flush() { ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }
    CTskLumaro& task() { return rig.task; }
    std::string Read(const std::string& name)
    {
        // Reports reach the disk through the log writer, so without this flush the file could be
        // read before its text is there.
        Flush();
        return rig.dir.Dir().Read(name);
    }
    bool Exists(const std::string& name)
    {
        // Flushing first matters most for the checks that a file is absent: otherwise a write
        // still waiting would let them pass.
        Flush();
        return fs::exists(rig.dir.Dir() / name);
    }
    // A new day's files: what earlier steps wrote is gone and the next report is not held back.
    void Forget()
    {
        // The flush has to come before the removal, or a write still queued could create the
        // folder again with old text in it.
        Flush();
        // With an error code the removal does not throw, and a folder that was never made is no
        // error.
        std::error_code ec;
        fs::remove_all(rig.dir.Dir() / "Tidora", ec);
        // Clears the time of the last report. Without it, a case run at the same sonar time as the
        // one before would fall inside the 65 s hold and write nothing.
        md->OnResetTimeLastReportWritten();
    }
    static std::string Summaries(const std::string& day, const std::string& file)
    {
        // Gives the path of a live report, such as
        // Tidora/Summaries/2026_06_01/DailySummary_2026_06_01.txt. Replay reports have a further
        // folder and their own name pattern, so those tests spell the path out.
        return "Tidora/Summaries/" + day + "/" + file + "_" + day + ".txt";
    }
    // The status record of the task's first sonar, which the summaries then follow.
    void PutFirstSonarRecord()
    {
        // Taking the lock is what brings the record into being. It is released on return, so the
        // engine can reach the record when it makes the report.
        CLumStatusLock st(uint16_t(task().SelectedId(1)), 1);
        ASSERT_TRUE(st);
    }

    // Member order matters here. The zone is set before the rig and the clock are built and is
    // restored after they are gone; md is read from rig and so must follow it.
    ScopedZone zone{kZone};
    EngineRig rig;
    CLumMD* md = rig.md;
    PinnedPcClock clock{Utc(2026, 6, 1, 14, 3, 7)};
};

// ---- when a report is made ----

TEST_F(Reports, NothingIsReportedOutsideTheTurbineModeOrWithoutASonarTime)
{
    struct Case {
        const char* what;
        uint8_t tidora;
        double time;
    };
    const Case cases[] = {
        {"outside the turbine mode", 0, LocalSonar(2026, 6, 1, 16, 3, 7)},
        {"before the first image", 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md->m_bTidoraMode = c.tidora;
        md->m_dTime_MD = c.time;
        // The entry gives a report something to write and to clear, so a list that still has one
        // entry afterwards shows that no report was made.
        md->m_dayRecord.m_exclZoneTargets.push_back(Entry(160000001, LocalSonar(2026, 6, 1, 16, 0, 0), "Probable"));
        md->UpdateDailyReportsOnStatusChange();
        EXPECT_FALSE(Exists("Tidora/Summaries"));
        EXPECT_EQ(md->m_dayRecord.m_exclZoneTargets.size(), 1u) << "the day goes on";
        // The entry was kept, so it is removed by hand; otherwise the next case would find two.
        md->m_dayRecord.Reset();
    }
}

// Entries too old for the day record leave it in every mode, so its lists stay bounded; outside the turbine
// mode they leave without a word on disk.
TEST_F(Reports, AgedEntriesLeaveWithoutAFileOutsideTheTurbineMode)
{
    md->m_bTidoraMode = 0;
    const double now = md->m_dTime_MD;
    // Each old entry is one second past its window, 600 s for the exclusion zone and 300 s for the
    // risk area. The third entry is 1 s old and has to survive.
    md->m_dayRecord.m_exclZoneTargets.push_back(Entry(3000001, now - 601.0, "Probable", "t.txt"));
    md->m_dayRecord.m_riskAreaTargets.push_back(Entry(3000002, now - 301.0, "Probable", "t.txt"));
    md->m_dayRecord.m_riskAreaTargets.push_back(Entry(3000003, now - 1.0, "Probable", "t.txt"));
    md->CheckListsManageable();
    EXPECT_FALSE(Exists("Tidora/Summaries"));
    EXPECT_TRUE(md->m_dayRecord.m_exclZoneTargets.empty());
    EXPECT_EQ(md->m_dayRecord.m_riskAreaTargets.size(), 1u) << "the recent one stays";
    EXPECT_TRUE(md->m_reportRecord.m_exclZoneTargets.empty()) << "nothing waits to be written later";
}

// Recording stopping is a status change; its reports are named and headed as replay reports.
TEST_F(Reports, StatusChangesWithin65sOfSonarTimeMakeOneReport)
{
    struct Case {
        double apart;
        int reports;
    };
    // The limit itself still counts as within the hold: at 65 s there is one report, at 70 s there
    // are two.
    const Case cases[] = {{60.0, 1}, {65.0, 1}, {70.0, 2}};
    const std::string summary = "Tidora/Summaries/2026_06_01/Replay/DailySummary_2026_06_01_Replay.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        Forget();
        const double first = LocalSonar(2026, 6, 1, 16, 3, 7);
        md->m_dTime_MD = first;
        // The log message reaches the engine as a status change, so the report comes about the way
        // it does in use rather than by a direct call.
        COruWnd::InfoMsg(ORUMSG_LOG, nullptr);
        md->m_dTime_MD = first + c.apart;
        COruWnd::InfoMsg(ORUMSG_LOG, nullptr);
        EXPECT_EQ(Occurrences(Read(summary), "Daily Log of target activity for 2026/06/01"), c.reports);
        // A change that is held back leaves the time of the last report alone, so the 65 s run
        // from the last report made and not from the last change.
        EXPECT_EQ(md->m_dLastReportTime, c.reports == 2 ? first + c.apart : first);
        // The replay naming lasts just for the report; the flag is back at zero once the message
        // has been handled.
        EXPECT_EQ(md->m_bReplay, 0);
    }
}

TEST_F(Reports, AStatusChangeReportIsHeadedWithThePCTimeAndTheReplayedFile)
{
    task().ReplayFile = "/data/Logs/2026_06_01_120000.ecd";
    // One probable target in each of the three lists is enough to bring out all five area files,
    // as probable targets go into both files of the exclusion zone and of the risk area.
    md->m_dayRecord.m_exclZoneTargets.push_back(Entry(160000001, md->m_dTime_MD, "Probable"));
    md->m_dayRecord.m_riskAreaTargets.push_back(Entry(160000002, md->m_dTime_MD, "Probable"));
    md->m_dayRecord.m_alertZoneTargets.push_back(Entry(160000003, md->m_dTime_MD, "Probable"));
    COruWnd::InfoMsg(ORUMSG_LOG, nullptr);
    // The PC's clock is local summer time as well.
    auto header = [](size_t stars) {
        return CrLf(
            "\n\n" + Rule('*', stars) +
            "\nCurrent Local PC time: 2026/06/01 @ 16:03:07 \n Replaying file: /data/Logs/2026_06_01_120000.ecd \n\n");
    };
    struct File {
        const char* name;
        // The length of the star line differs by area: 54 for the summary and the exclusion zone,
        // 72 for the risk area, 70 for the alert zone.
        size_t stars;
    };
    const File files[] = {
        {"Replay/DailySummary_2026_06_01_Replay", 54},
        {"Replay/AllTgtsInExclusionZone_Replay_2026_06_01", 54},
        {"Replay/ProbableTgtsInExclusionZone_Replay_2026_06_01", 54},
        {"Replay/AllTgtsInCollisionRiskWarningArea_Replay_2026_06_01", 72},
        {"Replay/ProbableTgtsInCollisionRiskWarningArea_Replay_2026_06_01", 72},
        {"Replay/ProbableTgtsInCollisionAlertZone_Replay_2026_06_01", 70},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string text = Read("Tidora/Summaries/2026_06_01/" + std::string(f.name) + ".txt");
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // file begins with the header.
        EXPECT_EQ(text.rfind(header(f.stars), 0), 0u) << text;
    }
    // The report must not appear under the live name as well.
    EXPECT_FALSE(Exists(Summaries("2026_06_01", "DailySummary")));
}

TEST_F(Reports, AReportInTheLocalHourZeroDatesItsSummaryThePreviousDay)
{
    struct Case {
        int y, mo, d, h, mi, s;
        const char* summaryDay; // folder and name
        const char* titleDay;
        const char* areaDay;
    };
    // Hour zero belongs to the day that has just ended, so 00:30 on 1 March 2026 gives a summary
    // for 28 February, and 00:00:05 on New Year's Day one for the old year. The area files keep
    // their own date. From 01:00 both dates agree.
    const Case cases[] = {
        {2026, 6, 1, 0, 30, 0, "2026_05_31", "2026/05/31", "2026_06_01"},
        {2026, 3, 1, 0, 30, 0, "2026_02_28", "2026/02/28", "2026_03_01"},
        {2026, 1, 1, 0, 0, 5, "2025_12_31", "2025/12/31", "2026_01_01"},
        {2026, 6, 1, 1, 0, 0, "2026_06_01", "2026/06/01", "2026_06_01"},
        {2026, 6, 1, 23, 59, 59, "2026_06_01", "2026/06/01", "2026_06_01"},
    };
    for (const Case& c : cases) {
        const std::string at = Oru::Format("%02d:%02d:%02d", c.h, c.mi, c.s);
        SCOPED_TRACE(std::string(c.areaDay) + " " + at);
        Forget();
        md->m_dTime_MD = LocalSonar(c.y, c.mo, c.d, c.h, c.mi, c.s);
        md->m_dayRecord.m_exclZoneTargets.push_back(Entry(1000001, md->m_dTime_MD, "Probable"));
        md->UpdateDailyReportsOnStatusChange();
        EXPECT_EQ(md->m_sSummaryFile, Summaries(c.summaryDay, "DailySummary"));
        // The title shows the previous day together with the actual time of the report, for
        // example 2026/05/31 @ 00:30:00.
        EXPECT_EQ(Occurrences(Read(Summaries(c.summaryDay, "DailySummary")),
                              std::string("Daily Log of target activity for ") + c.titleDay + " @ " + at + " \r\n"),
                  1);
        EXPECT_EQ(Occurrences(Read(Summaries(c.areaDay, "AllTgtsInExclusionZone")),
                              std::string("All Targets in Exclusion Zone on ") + c.areaDay + " @ " + at),
                  1);
    }
}

// ---- the summary ----

TEST_F(Reports, TheSummaryStatesTheZoneTotalsImpactsAndLink)
{
    PutFirstSonarRecord();
    // Stored near-left, far-right, near-right, far-left.
    task().m_vGate[0] = CV3(-2.0, 10.0, 0.0);
    // The corners get four different x values, so a mix-up in the printed order would show in the
    // text.
    task().m_vGate[1] = CV3(2.5, 14.0, 0.0);
    task().m_vGate[2] = CV3(2.0, 10.0, 0.0);
    task().m_vGate[3] = CV3(-2.5, 14.0, 0.0);
    CLumMDDayRecord& day = md->m_dayRecord;
    day.m_nPossible = 3, day.m_nPotential = 2, day.m_nProbable = 1, day.m_nImpacts = 2;
    CLumMDEventRec impact = LumMDEventAt(LocalSonar(2026, 6, 1, 16, 2, 59), 160259001, "Probable");
    impact.m_dValue = 12.5;
    // Bearing is stored first and range second. The row prints them the other way round, as
    // 11.250, -3.500.
    impact.m_vMatchBrgRng = CV3(-3.5, 11.25, 0.0);
    day.m_impactTargets.push_back(impact);
    CLumStatus st;
    // The fractions are chosen to show that speeds are cut and not rounded: the uplink's 90.2 and
    // 100.7 print as 90 and 100, the downlink's 50.2 and 60.9 as 50 and 60.
    st.LinkQuality = 80, st.LinkSpeeds[0] = 100.7, st.LinkSpeeds[1] = 50.2;
    st.LinkCount2 = 1000, st.Dropped = 4, st.Resent = 7;
    md->m_linkStats.Take(st);
    st.LinkQuality = 90, st.LinkSpeeds[0] = 90.2, st.LinkSpeeds[1] = 60.9;
    // The second sample widens the ranges, giving quality 80 to 90. The packet counts are the same
    // in both samples and print as 1000, 4 and 7, so they are not added up.
    md->m_linkStats.Take(st);

    md->UpdateDailyReportsOnStatusChange();

    EXPECT_EQ(md->m_pLinkSonar, task().SelectedId(1));
    const std::string title = "\nDaily Log of target activity for 2026/06/01 @ 16:03:07 \n" + Rule('=', 54) + "\n";
    // The far corners print above the near ones, left before right, which takes the gate in the
    // order 3, 1, 0, 2.
    const std::string expected =
        "\n" + title +
        " \tExclusion Zone co-ordinates (x, y): \n\t (-2.500, 14.000)\t( 2.500, 14.000)\n\t (-2.000, 10.000)\t( 2.000, "
        "10.000)\n\n"
        "Daily Totals\n============\nNumber of Targets:\n\n"
        "Possible: 3 \t\t Potential: 2 \t\t Probable: 1\n\n"
        "Number of Impacts Detected: 2\n" +
        kImpactHeader + "\t 16:02:59 \t    12.50 \t 160259001 \t  Probable \t   11.250,   -3.500 \t   \n" +
        "\n\nDaily Link Quality Summary\n==========================\n\n Link Type:  Ethernet\n"
        " Link Quality   \tMin: 80; \tMax: 90\n Uplink Speed   \tMin: 90; \tMax: 100\n"
        " Downlink Speed \tMin: 50; \tMax: 60\n\n Packet Count    \t 1000\n Dropped Packets \t 4\n"
        " Resent Packets  \t 7\n\n";
    // The whole file is compared, so an extra blank line or a section in the wrong place fails as
    // well.
    EXPECT_EQ(Read(Summaries("2026_06_01", "DailySummary")), CrLf(expected));
    // The day starts again, and so do the link's statistics.
    EXPECT_EQ(day.m_nPossible, 0);
    EXPECT_TRUE(day.m_impactTargets.empty());
    EXPECT_EQ(md->m_linkStats.qualityCount, 0);

    Forget();
    // An impact is counted but no related target is stored, which is the case where a sentence
    // takes the place of the table.
    day.m_nImpacts = 1;
    md->m_dTime_MD = md->m_dTime_MD + 70.0;
    md->UpdateDailyReportsOnStatusChange();
    const std::string next = Read(Summaries("2026_06_01", "DailySummary"));
    EXPECT_EQ(Occurrences(next, "No corresponding Tidora targets detected near Exclusion Zone for impact(s). \r\n"), 1);
    // No link sample has been taken since the first report cleared the statistics, so the section
    // is replaced by this notice.
    const std::string unavailable = CrLf("\nDaily Link Quality Summary not available\n\n");
    // Guards the subtraction below: on a shorter text it would wrap round and substr would throw.
    ASSERT_GE(next.size(), unavailable.size());
    EXPECT_EQ(next.substr(next.size() - unavailable.size()), unavailable);
}

TEST_F(Reports, TheProfilingModeWritesTheAreaFilesButNoSummary)
{
    // Entries are still written to their area files in this mode; the summary alone is left out.
    Oru::oruMode = OruMode::kProfiling;
    md->m_dayRecord.m_exclZoneTargets.push_back(Entry(160000001, md->m_dTime_MD, "Probable"));
    md->UpdateDailyReportsOnStatusChange();
    EXPECT_TRUE(Exists(Summaries("2026_06_01", "AllTgtsInExclusionZone")));
    EXPECT_FALSE(Exists(Summaries("2026_06_01", "DailySummary")));
}

// ---- zones not in use ----

TEST_F(Reports, AZoneNotInUseIsNotedInTheSummaryAndItsFile)
{
    // The underline is as long as the title above it: "Exclusion Zone" plus " Not Activated
    // 2026_06_01 @ 16:03:07" is 14 + 36 = 50 characters.
    auto note = [](const std::string& what, size_t rule) {
        return CrLf("\n" + what + " Not Activated 2026_06_01 @ 16:03:07\n" + Rule('=', rule) + "\n\n");
    };
    const std::string title = "\nDaily Log of target activity for 2026/06/01 @ 16:03:07 \n" + Rule('=', 54) + "\n";
    struct Case {
        const char* what;
        int32_t excl, risk, alert;
        bool record;                               // the first sonar's status record exists
        std::string zoneText;                      // how the summary starts
        std::string exclFile, riskFile, alertFile; // empty: no file
    };
    // Turning the exclusion zone off disables the other two areas even though their own switches
    // are on, and their notes then name both. In the second case the zone is in use but has no
    // entries, hence no exclusion file; without a link sonar the summary also lacks the zone's
    // corners.
    const Case cases[] = {
        {"exclusion zone off", 0, 1, 1, true, "\n" + title + " \tExclusion Zone not enabled\n\n",
         note("Exclusion Zone", 50), note("Exclusion Zone & Collision Risk Warning Area", 80),
         note("Exclusion Zone & Collision Alert Zone", 73)},
        {"both areas off, no link sonar", 1, 0, 0, false, title, "", note("Collision Risk Warning Area", 63),
         note("Collision Alert Zone", 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        // The record and the link sonar chosen in the case before would carry over, so both are
        // cleared before the case decides whether a record exists.
        CTask::ClearLumStatus();
        md->m_pLinkSonar = 0;
        if (c.record)
            PutFirstSonarRecord();
        task().m_bUseExclZone = c.excl, task().m_bUseCollisionRisk = c.risk, task().m_bUseCollisionAlert = c.alert;
        md->UpdateDailyReportsOnStatusChange();
        EXPECT_EQ(Read(Summaries("2026_06_01", "DailySummary")).rfind(CrLf(c.zoneText + "Daily Totals"), 0), 0u);
        // Where no file is expected, the empty text stands for it.
        EXPECT_EQ(Read(Summaries("2026_06_01", "AllTgtsInExclusionZone")), c.exclFile);
        EXPECT_EQ(Read(Summaries("2026_06_01", "AllTgtsInCollisionRiskWarningArea")), c.riskFile);
        EXPECT_EQ(Read(Summaries("2026_06_01", "ProbableTgtsInCollisionAlertZone")), c.alertFile);
        // The note for the risk area goes into the file of all targets and does not create the
        // probable one.
        EXPECT_FALSE(Exists(Summaries("2026_06_01", "ProbableTgtsInCollisionRiskWarningArea")));
    }
    // Every report notes it again.
    md->m_dTime_MD = md->m_dTime_MD + 70.0;
    // The areas are still off from the last case, and 70 s is past the hold, so a second note
    // joins the first in the same file.
    md->UpdateDailyReportsOnStatusChange();
    EXPECT_EQ(Occurrences(Read(Summaries("2026_06_01", "AllTgtsInCollisionRiskWarningArea")), "Not Activated"), 2);
    // The flag is set, yet it did not keep the second report from noting the area again.
    EXPECT_EQ(md->m_bRiskNotActiveNoted, 1);
}

// ---- area rows ----

// Sightings by the real zone step, 10 s apart, while the recording changed from one file to the next.
TEST_F(Reports, AnEntrySeenOverTwoRecordingsShowsTheFirstToTheLast)
{
    auto tgt = std::make_shared<CLumTgt>(10, 10);
    tgt->m_nID = 160250001;
    tgt->m_nType = TGT_PROBABLE;
    tgt->m_hist.m_nSamples = 3;
    tgt->m_vCentre = CV3(1.5, 12.0, 0.0);
    tgt->m_dFrontBrg = 4.0, tgt->m_dFrontRange = 12.0;
    tgt->m_sDataFile = "Targets_20260601/1600/160250001.txt";
    // A copy of the target itself, not of the pointer, so the changes below leave the first target
    // as it was.
    auto other = std::make_shared<CLumTgt>(*tgt);
    other->m_nID = 160255002;
    other->m_nType = TGT_POSSIBLE;
    other->m_sDataFile.clear();
    md->m_sCurLogFile = "/data/Logs/2026_06_01_155000.ecd";
    md->m_dTime_MD = LocalSonar(2026, 6, 1, 16, 2, 50);
    md->UpdateTargetInArea(tgt, "Proximity", nullptr);
    md->m_sCurLogFile = "/data/Logs/2026_06_01_160255.ecd";
    md->m_dTime_MD = LocalSonar(2026, 6, 1, 16, 2, 55);
    md->UpdateTargetInArea(other, "Proximity", nullptr);
    md->m_dTime_MD = LocalSonar(2026, 6, 1, 16, 3, 0);
    md->UpdateTargetInArea(tgt, "Proximity", nullptr);
    // Three sightings give two entries: the third call finds the first target's entry by its ID
    // and updates it.
    ASSERT_EQ(md->m_dayRecord.m_riskAreaTargets.size(), 2u);
    // Each recording is kept as the last 25 characters of its name.

    md->m_dTime_MD = LocalSonar(2026, 6, 1, 16, 3, 7);
    md->UpdateDailyReportsOnStatusChange();

    const std::string header =
        "\n\t Time: \t\t Tgt ID: \t Tgt Type: \t Tgt Position(x,y): \t Target Summary File (if present):   "
        "           \t ECD File(s): \n";
    const std::string file = tgt->m_sDataFile;
    // The row shows the last sighting, 16:03:00, not the first at 16:02:50, and keeps its place
    // ahead of the 16:02:55 row because entries stay in the order they were added. The file name
    // is right-aligned in 46 columns: 35 characters after 11 spaces.
    const std::string first = "\t 16:03:00 \t 160250001 \t  Probable \t    1.500,   12.000 \t " +
                              Rule(' ', 46 - file.size()) + file +
                              "\t ogs/2026_06_01_155000.ecd to ogs/2026_06_01_160255.ecd\n";
    // Without a target data file the recording column stays blank too, although this target was
    // seen during a named recording.
    const std::string second =
        "\t 16:02:55 \t 160255002 \t  Possible \t    1.500,   12.000 \t " + Rule(' ', 46) + "\t   \n";
    EXPECT_EQ(Read(Summaries("2026_06_01", "AllTgtsInCollisionRiskWarningArea")),
              CrLf("\nAll Targets in Collision Risk Warning Area on 2026_06_01 @ 16:03:07\n" + Rule('=', 67) + "\n\n" +
                   header + first + second));
    EXPECT_EQ(Read(Summaries("2026_06_01", "ProbableTgtsInCollisionRiskWarningArea")),
              CrLf("\nProbable Targets in Collision Risk Warning Area on 2026_06_01 @ 16:03:07\n" + Rule('=', 72) +
                   "\n\n" + header + first));
}

TEST_F(Reports, TheProbableFilesTakeWhatTheirChoicesInclude)
{
    struct Case {
        const char* what;
        int inclPotentials, logAll;
        std::vector<uint32_t> listed;
    };
    // Logging everything takes in potentials even with their own choice off, as the third case
    // shows.
    const Case cases[] = {
        {"probable only", 0, 0, {1000001}},
        {"with potentials", 1, 0, {1000001, 1000002}},
        {"all", 0, 1, {1000001, 1000002, 1000003}},
    };
    const char* types[] = {"Probable", "Potential", "Possible"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        md->m_bInclPotentials = c.inclPotentials;
        md->m_bLogAllTgts = c.logAll;
        for (uint32_t i = 0; i < 3; ++i) {
            md->m_dayRecord.m_exclZoneTargets.push_back(Entry(1000001 + i, md->m_dTime_MD, types[i], "t.txt"));
            // The alert zone holds probable targets only and lists whatever it holds.
            md->m_dayRecord.m_alertZoneTargets.push_back(Entry(1000001 + i, md->m_dTime_MD, types[i], "t.txt"));
        }
        md->UpdateDailyReportsOnStatusChange();
        const std::string probable = Read(Summaries("2026_06_01", "ProbableTgtsInExclusionZone"));
        const std::string all = Read(Summaries("2026_06_01", "AllTgtsInExclusionZone"));
        const std::string alert = Read(Summaries("2026_06_01", "ProbableTgtsInCollisionAlertZone"));
        // This title writes the date day first, 01/06/2026, where the other area files use
        // 2026_06_01.
        EXPECT_EQ(Occurrences(alert, "Probable Targets in Collision Alert Zone on 01/06/2026 @ 16:03:07\r\n"), 1);
        for (uint32_t i = 0; i < 3; ++i) {
            // The surrounding tabs tie the match to the ID column, so digits elsewhere in a row
            // cannot count.
            const std::string id = " \t " + std::to_string(1000001 + i) + " \t ";
            const bool listed = std::find(c.listed.begin(), c.listed.end(), 1000001 + i) != c.listed.end();
            EXPECT_EQ(Occurrences(probable, id), listed ? 1 : 0) << types[i];
            EXPECT_EQ(Occurrences(all, id), 1) << types[i];
            EXPECT_EQ(Occurrences(alert, id), 1) << types[i];
        }
    }
}

TEST_F(Reports, AColumnHeaderOpensEveryFortyRows)
{
    const double now = md->m_dTime_MD;
    // 81 is two full blocks of 40 and one row more, the smallest number that brings out a third
    // header.
    for (uint32_t i = 0; i < 81; ++i) {
        md->m_dayRecord.m_exclZoneTargets.push_back(Entry(2000001 + i, now - 1.0, "Possible"));
        CLumMDEventRec impact = LumMDEventAt(now - 1.0, 2000001 + i, "Probable");
        md->m_dayRecord.m_impactTargets.push_back(impact);
    }
    md->m_dayRecord.m_nImpacts = 81;
    md->UpdateDailyReportsOnStatusChange();
    struct File {
        std::string name, header;
    };
    const File files[] = {{Summaries("2026_06_01", "AllTgtsInExclusionZone"), kExclHeader},
                          {Summaries("2026_06_01", "DailySummary"), kImpactHeader}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string text = Read(f.name);
        const std::string header = CrLf(f.header);
        // Counts the headers first; the loop below then checks that each stands directly above the
        // right row, one second before the report at 16:03:06.
        EXPECT_EQ(Occurrences(text, header), 3);
        // Rows 1, 41 and 81 follow a header.
        for (uint32_t row : {0u, 40u, 80u})
            EXPECT_EQ(Occurrences(text, header + "\t 16:03:06 \t" +
                                            (f.header == kImpactHeader ? "     0.00 \t " : " ") +
                                            std::to_string(2000001 + row) + " \t "),
                      1)
                << row;
    }
    EXPECT_FALSE(Exists(Summaries("2026_06_01", "ProbableTgtsInExclusionZone"))) << "no probable rows";
}

// ---- ageing ----

// Entries leave after their window and reach the day's file as they go; a report just made holds back
// the report of what stays.
TEST_F(Reports, AnEntryLastSeenLongerAgoThanItsWindowIsWrittenAsItLeaves)
{
    struct Case {
        Area area;
        double age;
        bool leaves;
        const char* file;
    };
    // Each window is tried at its limit and one second beyond. An entry exactly 600 s or 300 s old
    // stays.
    const Case cases[] = {
        {Area::ExclZone, 600.0, false, "AllTgtsInExclusionZone"},
        {Area::ExclZone, 601.0, true, "AllTgtsInExclusionZone"},
        {Area::RiskArea, 300.0, false, "AllTgtsInCollisionRiskWarningArea"},
        {Area::RiskArea, 301.0, true, "AllTgtsInCollisionRiskWarningArea"},
        {Area::AlertZone, 300.0, false, "ProbableTgtsInCollisionAlertZone"},
        {Area::AlertZone, 301.0, true, "ProbableTgtsInCollisionAlertZone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.age));
        Forget();
        const double now = md->m_dTime_MD;
        // A report 10 s ago is inside the 65 s hold, so the ageing step can write the leaving
        // entry but not the full report that would otherwise follow and empty the list.
        md->m_dLastReportTime = now - 10.0;
        CLumMDEventRec old = Entry(3000001, now - c.age - 100.0, "Probable", "t.txt");
        // First and last sighting are set 100 s apart to show that age runs from the last: an
        // entry first seen 700 s ago and last seen 600 s ago stays in the exclusion zone.
        old.m_dLastTime = now - c.age;
        md->m_dayRecord.List(c.area).push_back(old);
        md->m_dayRecord.List(c.area).push_back(Entry(3000002, now - 1.0, "Probable", "t.txt"));
        md->CheckListsManageable();
        const std::string file = Read(Summaries("2026_06_01", c.file));
        EXPECT_EQ(Occurrences(file, " \t 3000001 \t "), c.leaves ? 1 : 0);
        EXPECT_EQ(Occurrences(file, " \t 3000002 \t "), 0);
        EXPECT_EQ(md->m_dayRecord.List(c.area).size(), c.leaves ? 1u : 2u);
        EXPECT_FALSE(Exists(Summaries("2026_06_01", "DailySummary")));
        // Whatever stayed is dropped, so the next case starts with empty lists.
        md->m_dayRecord.Reset();
    }
}

TEST_F(Reports, AnEntryLeavingTheDayRecordIsFollowedByTheReportOfTheRest)
{
    const double now = md->m_dTime_MD;
    // No report has been made yet in this test, so nothing holds back the full report once this
    // entry leaves.
    md->m_dayRecord.m_exclZoneTargets.push_back(Entry(3000001, now - 601.0, "Probable", "t.txt"));
    md->m_dayRecord.m_exclZoneTargets.push_back(Entry(3000002, now - 1.0, "Probable", "t.txt"));
    md->m_dayRecord.m_nProbable = 2;
    md->m_bStatusReport = 0;
    md->CheckListsManageable();
    const std::string excl = Read(Summaries("2026_06_01", "AllTgtsInExclusionZone"));
    EXPECT_EQ(Occurrences(excl, " \t 3000001 \t "), 1);
    // The recent entry has not aged; it gets its row from the full report, which then clears the
    // list.
    EXPECT_EQ(Occurrences(excl, " \t 3000002 \t "), 1);
    EXPECT_EQ(Occurrences(Read(Summaries("2026_06_01", "DailySummary")), "Probable: 2\r\n"), 1);
    EXPECT_TRUE(md->m_dayRecord.m_exclZoneTargets.empty());
    EXPECT_EQ(md->m_bStatusReport, 0);
    // The report set off by ageing counts like any other and starts a new 65 s hold.
    EXPECT_EQ(md->m_dLastReportTime, now);
}

} // namespace
