// CLumMD's target data files and classifier files: one file per target, a row per step of its track.
#include "sequencer/detect/LumMD.h"

#include "core/base/OruReport.h"
#include "data/Ping.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

#include <ctime>
#include <string>
#include <vector>

namespace {

// The folders of the three kinds of target file, each under both log roots.
constexpr const char* kDataFolder = "Tidora/Targets/TargetData/";
constexpr const char* kClassFolder = "Tidora/Targets/TKLRClassifiers/";
constexpr const char* kSharkClassFolder = "Tidora/Targets/SharkTKLRClassifiers/";

// The headers open with an empty line, which the analysts' tools skip before the header line. A data row
// goes on past the sizes with the front edge, its ratio and the two lengths, the recording's name and the
// caller's note (the type a target was logged as, the children of a parent): the header names each column,
// so a tool that looks a column up by name finds the recording under "ECD Log File", not the front edge.
constexpr const char* kDataHeader = "\nTime, Target ID, Type, Position(x,y), Velocity(x,y), Size(x,y), Size(b,r), "
                                    "Front Edge, Front Edge Ratio, Length, Mean Length, ECD Log File, Note \n";
constexpr const char* kParentDataHeader =
    "\nTime, Target ID, Type, Position(x,y), Velocity(x,y), Size(x,y), ECD Log File \n";

// The classifier header: the first piece names the sonar column, which a parent's file has not; the
// pieces are joined as the rows' groups are.
constexpr const char* kClassHeaderFirst = "date, time, sonar, targetID, Type, ECDlogfile, step, x.fl, y.fl, x.fr, "
                                          "y.fr, x.nl, y.nl, x.nr, y.nr, x, y, vx, vy, ";
constexpr const char* kParentClassHeaderFirst = "date, time, targetID, Type, ECDlogfile, step, x.fl, y.fl, x.fr, y.fr, "
                                                "x.nl, y.nl, x.nr, y.nr, x, y, vx, vy, ";
constexpr const char* kClassHeaderRest[] = {
    "range.min, range.max, bearing.min, bearing.max, dist, radi, ddist, dradi, dvec.x, dvec.y, area, perim, length, ",
    "pa.ratio, la.ratio, lp.ratio, pixmin, pixmax, pixmed, pixave, pixsd, pixrng, ",
    "pixpmin, pixpmax, pixpmed, pixpave, pixpsd, pixprng"};

// Four pieces become one line: a blank between them and a blank before the line's end.
std::string JoinGroups(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    return a + " " + b + " " + c + " " + d + " \n";
}

std::string ClassifierHeader(bool withSonar)
{
    return JoinGroups(withSonar ? kClassHeaderFirst : kParentClassHeaderFirst, kClassHeaderRest[0], kClassHeaderRest[1],
                      kClassHeaderRest[2]);
}

// A target's files lie in the day and hour folders of its first detection, so a track that runs past midnight
// or the full hour stays in one file. A target never stamped takes its oldest step's time: never 1980.
std::tm FirstDetectionTm(const CLumTgt& tgt)
{
    double t = tgt.m_dFirstTime;
    if (t == 0.0 && !tgt.m_hist.m_steps.empty())
        t = tgt.m_hist.m_steps.front().m_dTime;
    return LumLocalTmOf(t);
}

std::string TargetFilePath(const char* folder, const CLumTgt& tgt, const char* nameEnd)
{
    const std::tm t = FirstDetectionTm(tgt);
    return Oru::Format("%sTargets_%04d%02d%02d/%02d00/Target_%u%s", folder, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       t.tm_hour, tgt.m_nID, nameEnd);
}

// ---- target data rows ----

// The edge the track crosses the box by, and the ratio of the step's sizes along it. Code 4 (none) or -1 (no
// velocity yet) has neither; a size of 0 below the ratio gives 0, not an infinity no reader of the file parses.
struct FrontEdge {
    const char* label;
    double ratio;
};

FrontEdge FrontEdgeOf(const CLumTgtStep& s)
{
    const double range = s.m_vSize.x, bearing = s.m_vSize.y;
    switch (s.m_nFrontEdge) {
    case 0:
    case 2: return {"F:bearing", range != 0.0 ? bearing / range : 0.0};
    case 1:
    case 3: return {"F:range", bearing != 0.0 ? range / bearing : 0.0};
    default: return {"", 0.0};
    }
}

// The mean of the three length estimates; a sum that is not above 0 is printed as it is.
double MeanLength(const CLumTgtStep& s)
{
    const double sum = s.m_dSizeMag + s.m_dExtMax + s.m_dExtMin;
    return sum > 0.0 ? sum / 3.0 : sum;
}

std::string DataRow(const CLumTgtStep& s, uint32_t id, const std::string& logFile)
{
    const std::tm t = LumLocalTmOf(s.m_dTime);
    const FrontEdge edge = FrontEdgeOf(s);
    return Oru::Format("%02d:%02d:%02d, %12u, %10s, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %s, "
                       "%6.2f, %6.2f, %6.2f, %s, %s\n",
                       t.tm_hour, t.tm_min, t.tm_sec, id, CLumMD::GetTargetTypeString(int(s.m_nType)).c_str(),
                       s.m_vPos.x, s.m_vPos.y, s.m_vVel.x, s.m_vVel.y, s.m_vExtents.x, s.m_vExtents.y, s.m_vSize.y,
                       s.m_vSize.x, edge.label, edge.ratio, s.m_dSizeMag, MeanLength(s),
                       LumLogNameTail(s.m_sLogFile).c_str(), logFile.c_str());
}

std::string ParentDataRow(const CLumTgtStep& s, uint32_t id)
{
    const std::tm t = LumLocalTmOf(s.m_dTime);
    return Oru::Format("%02d:%02d:%02d, %12u, %10s, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %6.2f, %s \n", t.tm_hour,
                       t.tm_min, t.tm_sec, id, CLumMD::GetTargetTypeString(int(s.m_nType)).c_str(), s.m_vPos.x,
                       s.m_vPos.y, s.m_vVel.x, s.m_vVel.y, s.m_vExtents.x, s.m_vExtents.y,
                       LumLogNameTail(s.m_sLogFile).c_str());
}

// The header the file has not had, then the rows of the steps not in it yet, each marked written. Without a
// log text the rows are a parent's short ones.
std::vector<std::string> TakeDataLines(CLumTgt& tgt, const std::string* logFile)
{
    std::vector<std::string> lines;
    if (!tgt.m_bDataHeader) {
        lines.emplace_back(logFile ? kDataHeader : kParentDataHeader);
        tgt.m_bDataHeader = 1;
    }
    for (CLumTgtStep& s : tgt.m_hist.m_steps) {
        if (s.m_bWritten)
            continue;
        lines.push_back(logFile ? DataRow(s, tgt.m_nID, *logFile) : ParentDataRow(s, tgt.m_nID));
        s.m_bWritten = 1;
    }
    return lines;
}

// ---- classifier rows ----

// What every row of one target's classifier file shares: the date and time of its first detection.
struct ClassStamp {
    std::string date, time;
};

ClassStamp ClassStampOf(const CLumTgt& tgt)
{
    const std::tm t = FirstDetectionTm(tgt);
    return {Oru::Format("%02d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
            Oru::Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec)};
}

// A step measured without a biometric record prints zeros throughout.
const CBiometricData& BioOrZeros(const std::shared_ptr<CBiometricData>& bio)
{
    static const CBiometricData zeros = [] {
        CBiometricData b;
        b.pixmin = b.pixpmin = 0;
        return b;
    }();
    return bio ? *bio : zeros;
}

// The measures a classifier was trained on at single precision are printed at that precision.
double Single(double v)
{
    return double(float(v));
}

// One measurement of a step: the step's own, or its second part (another type and biometric record, the
// step's place, time and extent).
struct ClassMeasure {
    const CLumTgtStep& step;
    unsigned number; // the step's place in the history, 0 for the oldest
    uint32_t type;
    const CBiometricData& bio;
    int sonar; // below 0: the file has no sonar column
};

std::string ClassifierRow(const ClassStamp& stamp, uint32_t id, const ClassMeasure& m)
{
    const CLumTgtStep& s = m.step;
    const CBiometricData& b = m.bio;
    const std::string sonar = m.sonar < 0 ? std::string() : Oru::Format("S%d, ", m.sonar);
    const std::string g1 = stamp.date + ", " + stamp.time + ", " + sonar +
                           Oru::Format("%u, %s, %s, %u, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, ", id,
                                       CLumMD::GetTargetTypeString(int(m.type)).c_str(),
                                       LumLogNameTail(s.m_sLogFile).c_str(), m.number, b.fl.x, b.fl.y, b.fr.x, b.fr.y,
                                       b.nl.x, b.nl.y, b.nr.x, b.nr.y, s.m_vPos.x, s.m_vPos.y, s.m_vVel.x, s.m_vVel.y);
    const std::string g2 = Oru::Format("%u, %u, %u, %u, %f, %f, %f, %f, %f, %f, %f, %f, %f, ", s.m_nRMin, s.m_nRMax,
                                       s.m_nBMin, s.m_nBMax, Single(b.dist), Single(b.radi), Single(b.ddist),
                                       Single(b.dradi), b.dvec.x, b.dvec.y, Single(b.area), Single(b.perim), b.length);
    const std::string g3 =
        Oru::Format("%f, %f, %f, %d, %d, %d, %f, %f, %d, ", Single(b.paRatio), Single(b.laRatio), Single(b.lpRatio),
                    b.pixmin, b.pixmax, b.pixmed, Single(b.pixave), Single(b.pixsd), b.pixrng);
    const std::string g4 = Oru::Format("%d, %d, %d, %f, %f, %d", b.pixpmin, b.pixpmax, b.pixpmed, Single(b.pixpave),
                                       Single(b.pixpsd), b.pixprng);
    return JoinGroups(g1, g2, g3, g4);
}

// The header the file has not had, then every step not yet written followed by its second part, and a second
// part that came after its step was written, alone. A parent's file (sonar below 0) takes no second parts.
std::vector<std::string> TakeClassifierLines(CLumTgt& tgt, int sonar)
{
    const bool parentFile = sonar < 0;
    std::vector<std::string> lines;
    if (!tgt.m_bClassHeader) {
        lines.push_back(ClassifierHeader(!parentFile));
        tgt.m_bClassHeader = 1;
    }
    const ClassStamp stamp = ClassStampOf(tgt);
    // The file's sonar column holds only S1 or S2 for a second part: S2 beside sonar 2, S1 beside any other
    // head. It is part of the file's format, which the classifier's readers go by.
    const int peerSonar = sonar == 2 ? 2 : 1;
    unsigned number = 0;
    for (CLumTgtStep& s : tgt.m_hist.m_steps) {
        const bool peer = !parentFile && s.m_peer.steps > 0;
        const ClassMeasure own{s, number++, s.m_nType, BioOrZeros(s.m_pBio), sonar};
        const bool peerDue = peer && (!s.m_nClassWritten || !s.m_nPeerWritten);
        if (!s.m_nClassWritten) {
            lines.push_back(ClassifierRow(stamp, tgt.m_nID, own));
            s.m_nClassWritten = 1;
        }
        if (peerDue) {
            const ClassMeasure second{s, own.number, s.m_peer.type, BioOrZeros(s.m_peer.flood.pBio), peerSonar};
            lines.push_back(ClassifierRow(stamp, tgt.m_nID, second));
            s.m_nPeerWritten = 1;
        }
    }
    return lines;
}

// ---- steps ----

// A match sets the life count to the persistence and every image lowers it: at least the persistence less one
// is a target seen in this image or the one before, the test the sentences make too. (The target's count of
// matched images is not kept by the segmentation, so it cannot serve.)
bool IsRecentlyMatched(const CLumMD& md, const CLumTgt& tgt)
{
    return int64_t(tgt.m_iLife) >= int64_t(md.m_iPersistFrames) - 1;
}

// Only targets matched in this image or the one before and with a step are written; the Pelagrix mode keeps
// sharks and groups.
bool IsTargetDataDue(const CLumMD& md, const CLumTgt& tgt)
{
    if (!md.MD_LogTgtData || tgt.m_nID == 0 || !IsRecentlyMatched(md, tgt))
        return false;
    if (md.SharkMode() && tgt.m_nType != TGT_SHARK && tgt.m_nType != TGT_GROUP)
        return false;
    return !tgt.m_hist.m_steps.empty();
}

// The movement alarm text and the id of the target being written.
void NoteLoggedTarget(CLumMD& md, const CLumTgt& tgt, CPing* ping)
{
    double range = 0.0, bearing = 0.0;
    tgt.GetCentreMD(range, bearing, ping);
    md.m_sMoveAlarm = Oru::Format("ALM:MOVE %06.2fM,%+03.0fD", range, bearing);
    md.m_iLastLoggedTgt = tgt.m_nID;
}

bool IsClassifierTarget(const CLumMD& md, const CLumTgt& tgt)
{
    const bool probable = tgt.m_bProbable || tgt.m_nType == TGT_PROBABLE;
    const bool potential = tgt.m_bPotential || tgt.m_nType == TGT_POTENTIAL;
    return probable || (potential && md.m_bInclPotentials) || md.m_bLogAllTgts;
}

// The roots are taken afresh at every call, written lines or none, so a data folder chosen since the last
// target's rows counts from the next row.
void AppendTargetLines(CLumMD& md, const std::string& file, const std::vector<std::string>& lines)
{
    const CTidoraReportLogger roots = md.RefreshLogRoots(true);
    if (!lines.empty())
        AppendLinesToLogs(roots, file, lines);
}
} // namespace

// ---- type texts ----

std::string CLumMD::GetTargetTypeString(int type)
{
    // The target model names every class but None, which it reads as undefined.
    return type == int(TGT_NONE) ? "None" : LumTgtTypeName(uint32_t(type));
}

// ---- target data files ----

void CLumMD::LogTargetData(CLumTgtPtr tgt, CPing* ping, const std::string& logFile, bool parent)
{
    if (!tgt || !IsTargetDataDue(*this, *tgt))
        return;
    NoteLoggedTarget(*this, *tgt, ping);
    if (PipeTracking())
        return;
    const std::vector<std::string> lines = TakeDataLines(*tgt, &logFile);
    if (!lines.empty() && tgt->m_sDataFile.empty())
        tgt->m_sDataFile = TargetFilePath(kDataFolder, *tgt, parent ? "_Parent.txt" : ".txt");
    AppendTargetLines(*this, tgt->m_sDataFile, lines);
}

void CLumMD::LogParentTargetData(std::shared_ptr<CTidoraParentTgt> parent, CPing* ping)
{
    const CLumTgtPtr child = parent ? parent->m_pPrefChild : nullptr;
    if (!child || !IsTargetDataDue(*this, *child))
        return;
    NoteLoggedTarget(*this, *child, ping);
    if (PipeTracking())
        return;
    const std::vector<std::string> lines = TakeDataLines(*child, nullptr);
    if (!lines.empty() && child->m_sDataFile.empty())
        child->m_sDataFile = TargetFilePath(kDataFolder, *child, ".txt");
    AppendTargetLines(*this, child->m_sDataFile, lines);
}

// ---- classifier files ----

void CLumMD::LogTargetDataForTKLRClassifiers(CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt || tgt->m_hist.m_steps.size() < 2 || !IsRecentlyMatched(*this, *tgt))
        return;
    if (!IsClassifierTarget(*this, *tgt) || PipeTracking())
        return;
    const int sonar = ping ? int(ping->PingID) : int(tgt->m_nSonar);
    const std::vector<std::string> lines = TakeClassifierLines(*tgt, sonar);
    if (!lines.empty() && tgt->m_sClassFile.empty())
        tgt->m_sClassFile = TargetFilePath(kClassFolder, *tgt, ".csv");
    AppendTargetLines(*this, tgt->m_sClassFile, lines);
}

// Every tenth step, so a parent's file grows in blocks; force writes whatever is new. The child's header and
// written flags are the target file's too, so a step lands in one of the two files only, and a child whose
// file was started by the other writer goes on in it.
void CLumMD::LogParentTargetDataForTKLRClassifiers(std::shared_ptr<CTidoraParentTgt> parent, bool force)
{
    const CLumTgtPtr child = parent ? parent->m_pPrefChild : nullptr;
    if (!child)
        return;
    const size_t steps = child->m_hist.m_steps.size();
    if (steps < 2 || (steps % 10 != 0 && !force) || PipeTracking())
        return;
    const std::vector<std::string> lines = TakeClassifierLines(*child, -1);
    if (!lines.empty() && child->m_sClassFile.empty())
        child->m_sClassFile = TargetFilePath(kSharkClassFolder, *child, ".csv");
    AppendTargetLines(*this, child->m_sClassFile, lines);
}
