// CLumMD's daily reports: the summary, the three area files and the ageing of the day record's entries.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/LumStatus.h"

namespace {

using EArea = CLumMDDayRecord::EArea;

// A report made less than this much sonar time after the previous one is not made: recording and replay
// change state in bursts, and each burst deserves one report.
constexpr double kReportThrottle = 65.0; // s
// A column header opens every block of this many rows, so a long file stays readable page by page.
constexpr size_t kRowsPerHeader = 40;
// Asterisks of the summary's replay header.
constexpr int kSummaryStars = 54;

// A heading of the reports: its text, then as many "=" beneath it.
struct CHeading {
    const char* text;
    int rule;
};

std::string Rule(char c, int n)
{
    return std::string(size_t(std::max(n, 0)), c);
}

// "\nAll Targets in Exclusion Zone on 2026_06_01 @ 16:03:07\n====...\n\n"
std::string HeadingLine(const CHeading& h, const std::string& on, const std::string& at, const char* joint)
{
    return Oru::Format("\n%s%s%s @ %s\n%s\n\n", h.text, joint, on.c_str(), at.c_str(), Rule('=', h.rule).c_str());
}

// The file day "2026_06_01" and time "16:03:07" of local calendar parts.
std::string DayText(const std::tm& t)
{
    return Oru::Format("%04d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::string TimeText(const std::tm& t)
{
    return Oru::Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

// The day a report is dated: the sonar day, but the previous one for a report in the local hour 0, so
// a report made just after midnight belongs to the day it covers.
std::tm ReportDayOf(double sonarTime)
{
    const std::tm at = LumLocalTmOf(sonarTime);
    if (at.tm_hour != 0)
        return at;
    std::tm noon{};
    noon.tm_year = at.tm_year, noon.tm_mon = at.tm_mon, noon.tm_mday = at.tm_mday - 1, noon.tm_hour = 12;
    std::tm day{};
    Sys::UtcParts(Sys::UtcSeconds(noon), day);
    return day;
}

// The recordings column of a row: two blanks for an entry without a data file, otherwise the first and
// the last recording that saw it.
std::string RecordingsColumn(const CLumMDEventRec& r)
{
    if (r.m_sSummaryFile.empty())
        return "  ";
    if (r.m_names.size() > 1)
        return r.m_names.front() + " to " + r.m_names.back();
    return r.m_names.empty() ? std::string() : r.m_names.front();
}

// A speed of the link summary in whole Mbps.
int WholeMbps(double speed)
{
    if (!(speed > INT_MIN && speed < INT_MAX))
        return 0;
    return int(speed);
}

// The probable files take probable targets, potential ones with "Incl. Potentials", every one with
// "Log All Tgts".
bool IsReportedAsProbable(const CLumMD& md, const CLumMDEventRec& r)
{
    return md.m_bLogAllTgts || r.m_sType == "Probable" || (md.m_bInclPotentials && r.m_sType == "Potential");
}

std::string AreaFileName(const CLumMD& md, const char* stem, const std::string& day)
{
    if (md.m_bReplay)
        return "Tidora/Summaries/" + day + "/Replay/" + stem + "_Replay_" + day + ".txt";
    return "Tidora/Summaries/" + day + "/" + stem + "_" + day + ".txt";
}

// What a report made during replay opens with: when it was made on this PC, and from which file.
std::string ReplayHeader(const CLumMD& md, int stars)
{
    std::tm pc{};
    Sys::LocalParts(std::time_t(std::trunc(md.PcTime())), pc);
    const std::string file = md.m_pTask ? md.m_pTask->ReplayFile : std::string();
    return Oru::Format("\n\n%s\nCurrent Local PC time: %04d/%02d/%02d @ %02d:%02d:%02d \n Replaying file: %s \n\n",
                       Rule('*', stars).c_str(), pc.tm_year + 1900, pc.tm_mon + 1, pc.tm_mday, pc.tm_hour, pc.tm_min,
                       pc.tm_sec, file.c_str());
}

// The title with the report day and the sonar time of day, then what the exclusion zone was.
std::string SummaryTitle(const CLumMD& md)
{
    const double now = md.m_dTime_MD;
    const std::tm day = ReportDayOf(now), at = LumLocalTmOf(now);
    const std::string replay = md.m_bReplay ? ReplayHeader(md, kSummaryStars) : std::string();
    const std::string title = Oru::Format("%s\nDaily Log of target activity for %04d/%02d/%02d @ %02d:%02d:%02d \n%s\n",
                                          replay.c_str(), day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, at.tm_hour,
                                          at.tm_min, at.tm_sec, Rule('=', 54).c_str());
    if (!md.m_pTask || !md.m_pTask->m_bUseExclZone)
        return Oru::Format("\n%s \tExclusion Zone not enabled\n\n", title.c_str());
    if (!md.m_pLinkSonar)
        return title;
    // The corners are kept near-left, far-right, near-right, far-left; the far edge is printed first.
    const CV3* g = md.m_pTask->m_vGate;
    return Oru::Format("\n%s \tExclusion Zone co-ordinates (x, y): \n\t (%6.3f, %6.3f)\t(%6.3f, %6.3f)\n"
                       "\t (%6.3f, %6.3f)\t(%6.3f, %6.3f)\n\n",
                       title.c_str(), g[3].x, g[3].y, g[1].x, g[1].y, g[0].x, g[0].y, g[2].x, g[2].y);
}

// The first sonar whose status record exists is the one whose link the summaries follow.
void TakeLinkSonar(CLumMD& md)
{
    if (md.m_pLinkSonar || md.SonarSlots() < 1)
        return;
    const int id = md.m_pTask->SelectedId(1);
    if (id <= 0 || id > UINT16_MAX)
        return;
    if (CLumStatusLock(uint16_t(id), 0))
        md.m_pLinkSonar = uint16_t(id);
}

} // namespace

// ---- the three area reports ----

namespace {

// The lines of one file, the column header before every kRowsPerHeader rows.
struct CRowList {
    std::vector<std::string> lines;
    size_t rows = 0;
    void Add(const char* header, std::string row)
    {
        if (rows % kRowsPerHeader == 0)
            lines.emplace_back(header);
        lines.push_back(std::move(row));
        ++rows;
    }
};

// One row per area: its lists, its files and its texts. The alert zone keeps probable targets only, so it
// has one file, which also takes its note.
struct CAreaReport {
    EArea area;
    double keepFor;         // s: an entry last seen longer ago leaves the day record
    int32_t CTask::*check;  // the area's own check beside the exclusion zone's; null: that one alone
    uint8_t CLumMD::*noted; // its not-activated note was made
    const char* allStem;    // the all-targets file; null: none
    CHeading allTitle;
    const char* probableStem;
    CHeading probableTitle;
    bool dayFirst; // the title dates "01/06/2026" rather than the file day
    const char* header;
    int replayStars;
    CHeading note;        // the area alone is off
    CHeading noteBothOff; // the exclusion zone is off too; the exclusion zone's own row repeats its note

    static const CAreaReport kRows[3];
};

const CAreaReport CAreaReport::kRows[3] = {
    {EArea::ExclZone,
     600.0,
     nullptr,
     &CLumMD::m_bExclNotActiveNoted,
     "AllTgtsInExclusionZone",
     {"All Targets in Exclusion Zone", 54},
     "ProbableTgtsInExclusionZone",
     {"Probable Targets in Exclusion Zone", 59},
     false,
     "\n*\tTime: \t\t Tgt ID: \t Tgt Type: \t Tgt Position(x,y): \t Target Summary File (if present):              \t "
     "ECD File(s): \n",
     54,
     {"Exclusion Zone Not Activated", 50},
     {"Exclusion Zone Not Activated", 50}},
    {EArea::RiskArea,
     300.0,
     &CTask::m_bUseCollisionRisk,
     &CLumMD::m_bRiskNotActiveNoted,
     "AllTgtsInCollisionRiskWarningArea",
     {"All Targets in Collision Risk Warning Area", 67},
     "ProbableTgtsInCollisionRiskWarningArea",
     {"Probable Targets in Collision Risk Warning Area", 72},
     false,
     "\n\t Time: \t\t Tgt ID: \t Tgt Type: \t Tgt Position(x,y): \t Target Summary File (if present):              \t "
     "ECD File(s): \n",
     72,
     {"Collision Risk Warning Area Not Activated", 63},
     {"Exclusion Zone & Collision Risk Warning Area Not Activated", 80}},
    {EArea::AlertZone,
     300.0,
     &CTask::m_bUseCollisionAlert,
     &CLumMD::m_bAlertNotActiveNoted,
     nullptr,
     {"", 0},
     "ProbableTgtsInCollisionAlertZone",
     {"Probable Targets in Collision Alert Zone", 65},
     true,
     "\n\t Time: \t\t Tgt ID: \t Tgt Type: \t Tgt Position(x,y): \t Target Summary File (if present):              \t "
     "ECD File(s): \n",
     70,
     {"Collision Alert Zone Not Activated", 56},
     {"Exclusion Zone & Collision Alert Zone Not Activated", 73}},
};

bool IsAreaActive(const CLumMD& md, const CAreaReport& row)
{
    return md.m_pTask && md.m_pTask->m_bUseExclZone && (!row.check || md.m_pTask->*row.check);
}

void AddAreaRows(const CLumMD& md, const CAreaReport& row, const CLumMDDayRecord::EventList& entries, const std::tm& at,
                 CRowList& all, CRowList& probable)
{
    const std::string day = DayText(at), time = TimeText(at);
    if (row.allStem)
        all.lines.push_back(HeadingLine(row.allTitle, day, time, " on "));
    const std::string titleDay =
        row.dayFirst ? Oru::Format("%02d/%02d/%04d", at.tm_mday, at.tm_mon + 1, at.tm_year + 1900) : day;
    probable.lines.push_back(HeadingLine(row.probableTitle, titleDay, time, " on "));
    for (const CLumMDEventRec& r : entries) {
        const std::string text =
            Oru::Format("\t %02d:%02d:%02d \t %u \t %9s \t %8.3f, %8.3f \t %46s\t %s\n", r.m_tm.tm_hour, r.m_tm.tm_min,
                        r.m_tm.tm_sec, r.m_nID, r.m_sType.c_str(), r.m_vCentre.x, r.m_vCentre.y,
                        r.m_sSummaryFile.c_str(), RecordingsColumn(r).c_str());
        if (row.allStem)
            all.Add(row.header, text);
        if (!row.allStem || IsReportedAsProbable(md, r))
            probable.Add(row.header, text);
    }
}

// The report record's entries of the area leave it; with write they reach the area's files.
void ReportArea(CLumMD& md, const CAreaReport& row, bool write)
{
    const std::tm at = LumLocalTmOf(md.m_dTime_MD);
    const std::string day = DayText(at), time = TimeText(at);
    CLumMDDayRecord::EventList& entries = md.m_reportRecord.List(row.area);
    CRowList all, probable;
    bool noteOnly = false;
    if (IsAreaActive(md, row)) {
        if (md.m_bReplay) {
            all.lines.push_back(ReplayHeader(md, row.replayStars));
            probable.lines.push_back(ReplayHeader(md, row.replayStars));
        }
        if (!entries.empty())
            AddAreaRows(md, row, entries, at, all, probable);
    } else if (!(md.*row.noted) || md.m_bStatusReport) {
        const CHeading& note = md.m_pTask && md.m_pTask->m_bUseExclZone ? row.note : row.noteBothOff;
        (row.allStem ? all : probable).lines.push_back(HeadingLine(note, day, time, " "));
        noteOnly = !row.allStem;
        md.*row.noted = 1;
    }
    entries.clear();
    if (!write)
        return;
    const CTidoraReportLogger roots = md.RefreshLogRoots(true);
    if (row.allStem && !all.lines.empty())
        AppendLinesToLogs(roots, AreaFileName(md, row.allStem, day), all.lines);
    if (probable.rows > 0 || noteOnly)
        AppendLinesToLogs(roots, AreaFileName(md, row.probableStem, day), probable.lines);
}

// The engine's targets found in the exclusion zone at an impact, or the word that there were none.
void AddImpactRows(const CLumMD& md, std::vector<std::string>& lines)
{
    const CLumMDDayRecord& day = md.m_reportRecord;
    if (day.m_impactTargets.empty()) {
        if (day.m_nImpacts > 0)
            lines.emplace_back("No corresponding Tidora targets detected near Exclusion Zone for impact(s). \n");
        return;
    }
    CRowList rows;
    for (const CLumMDEventRec& r : day.m_impactTargets)
        rows.Add(
            "\nRelated Tidora targets detected near Exclusion Zone:\n\t Time: \t\t Impact Value: \t Tgt ID: \t Tgt "
            "Type: \t Tgt Position(R,B): \t ECD File: \n",
            Oru::Format("\t %02d:%02d:%02d \t %8.2f \t %u \t %9s \t %8.3f, %8.3f \t %s\n", r.m_tm.tm_hour,
                        r.m_tm.tm_min, r.m_tm.tm_sec, r.m_dValue, r.m_nID, r.m_sType.c_str(), r.m_vMatchBrgRng.y,
                        r.m_vMatchBrgRng.x, RecordingsColumn(r).c_str()));
    lines.insert(lines.end(), rows.lines.begin(), rows.lines.end());
}

} // namespace

void CLumMD::ReportAllTgtsInExclZone()
{
    ReportArea(*this, CAreaReport::kRows[0], m_bStatusReport != 0);
}

void CLumMD::ReportAllTgtsInProximityArea()
{
    ReportArea(*this, CAreaReport::kRows[1], m_bStatusReport != 0);
}

void CLumMD::ReportAllTgtsInEarlyWarningArea_ProbableOnly()
{
    ReportArea(*this, CAreaReport::kRows[2], m_bStatusReport != 0);
}

// ---- the report of the day ----

void CLumMD::UpdateDailyReportsOnStatusChange()
{
    const double now = m_dTime_MD;
    if (now == 0.0 || !m_bTidoraMode)
        return;
    if (m_dLastReportTime != 0.0 && std::fabs(now - m_dLastReportTime) <= kReportThrottle)
        return;
    EventLog("MD: UpdateDailyReportsOnStatusChange()");
    m_reportRecord = m_dayRecord;
    const std::string day = DayText(ReportDayOf(now));
    m_sSummaryFile = m_bReplay ? "Tidora/Summaries/" + day + "/Replay/DailySummary_" + day + "_Replay.txt"
                               : "Tidora/Summaries/" + day + "/DailySummary_" + day + ".txt";
    m_dayRecord.Reset();
    TakeLinkSonar(*this);
    m_bStatusReport = 1;
    CreateDailyReports();
    m_dLastReportTime = now;
}

void CLumMD::CreateDailyReports()
{
    ReportAllTgtsInExclZone();
    ReportAllTgtsInProximityArea();
    ReportAllTgtsInEarlyWarningArea_ProbableOnly();
    CreateDailySummary();
    m_bStatusReport = 0;
}

// The profiler's sonar watches no turbine: it has no day to sum up.
void CLumMD::CreateDailySummary()
{
    if (Oru::oruMode == OruMode::kProfiling)
        return;
    const CLumMDDayRecord& r = m_reportRecord;
    std::vector<std::string> lines{SummaryTitle(*this), "Daily Totals\n============\nNumber of Targets:\n\n",
                                   Oru::Format("Possible: %d \t\t Potential: %d \t\t Probable: %d\n\n", r.m_nPossible,
                                               r.m_nPotential, r.m_nProbable),
                                   Oru::Format("Number of Impacts Detected: %d\n", r.m_nImpacts)};
    AddImpactRows(*this, lines);
    lines.push_back(DailyLinkReportInfo());
    AppendLinesToLogs(RefreshLogRoots(true), m_sSummaryFile, lines);
}

// What the polls found of the sonar links since the last summary; the statistics start again after it.
std::string CLumMD::DailyLinkReportInfo()
{
    const CLinkStats& s = m_linkStats;
    if (s.qualityCount == 0 && s.speedCount[0] == 0 && s.speedCount[1] == 0)
        return "\nDaily Link Quality Summary not available\n\n";
    // Before anything was counted a minimum reads as the largest value, a maximum as 0.
    const int qualityMin = s.qualityCount ? s.qualityMin : 100;
    const int qualityMax = s.qualityCount ? s.qualityMax : 0;
    int speedMin[2], speedMax[2];
    for (int i = 0; i < 2; ++i) {
        speedMin[i] = s.speedCount[i] ? WholeMbps(s.speedMin[i]) : 0;
        speedMax[i] = s.speedCount[i] ? WholeMbps(s.speedMax[i]) : 0;
    }
    const std::string text =
        Oru::Format("%s %s %s %s %s %s %s %s", "\n\nDaily Link Quality Summary\n==========================\n\n",
                    Oru::Format("Link Type:  %s\n", s.type).c_str(),
                    Oru::Format("Link Quality   \tMin: %d; \tMax: %d\n", qualityMin, qualityMax).c_str(),
                    Oru::Format("Uplink Speed   \tMin: %d; \tMax: %d\n", speedMin[0], speedMax[0]).c_str(),
                    Oru::Format("Downlink Speed \tMin: %d; \tMax: %d\n\n", speedMin[1], speedMax[1]).c_str(),
                    Oru::Format("Packet Count    \t %u\n", s.packets).c_str(),
                    Oru::Format("Dropped Packets \t %u\n", s.dropped).c_str(),
                    Oru::Format("Resent Packets  \t %u\n\n", s.resent).c_str());
    InitLinkLogVars();
    return text;
}

// ---- ageing of the day record ----

// Entries whose target was last seen too long ago leave the day record and are written to the day's area
// files at once, so a long day never keeps them all and none is lost; a report of what stays follows.
void CLumMD::CheckListsManageable()
{
    const double now = m_dTime_MD;
    if (now == 0.0)
        return;
    bool reported = false;
    for (const CAreaReport& row : CAreaReport::kRows) {
        CLumMDDayRecord::EventList& live = m_dayRecord.List(row.area);
        const auto kept = std::find_if(live.begin(), live.end(), [&](const CLumMDEventRec& r) {
            const double seen = r.m_dLastTime != 0.0 ? r.m_dLastTime : r.m_dTime;
            return std::fabs(now - seen) <= row.keepFor;
        });
        CLumMDDayRecord::EventList& leaving = m_reportRecord.List(row.area);
        leaving.splice(leaving.end(), live, live.begin(), kept);
        if (leaving.empty())
            continue;
        // Outside the turbine mode the entries still leave, so the lists stay bounded, but nothing is written:
        // that mode's reports are the only ones the operator asked for.
        if (!m_bTidoraMode) {
            leaving.clear();
            continue;
        }
        ReportArea(*this, row, true);
        reported = true;
    }
    if (!reported)
        return;
    const uint8_t wasReporting = m_bStatusReport;
    m_bStatusReport = 0;
    UpdateDailyReportsOnStatusChange();
    m_bStatusReport = wasReporting;
}

void CLumMD::OnResetTimeLastReportWritten()
{
    m_dLastReportTime = 0.0;
}
