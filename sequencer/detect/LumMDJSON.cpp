// CLumMD's JSON target records and heartbeat: daily JSON files, the UDP copy and the payloads for the serial ports.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "kits/geodetics/Mercator.h"
#include "platform/sys/Clock.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/LumStatus.h"
#include "vehicle/Node.h"

namespace {

constexpr int kBuoyId = 999;
constexpr unsigned kVelocitySteps = 10;
constexpr int kNoiseCap = 100;
// Text a receiver may take per UDP copy: the rest of a longer line is cut, the terminator follows.
constexpr size_t kUdpTextMax = 999;
// Sonar time after which lines the serial ports never took are discarded rather than sent late.
constexpr double kStalePayloadSeconds = 1.0;

constexpr const char* kJSONFolder = "PelagrixLog/JSON/";

// "%f" of a value a JSON parser reads: infinities and NaN would print words no parser takes.
double Num(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// The JSON file of a day under both roots: "<date>/<date>_<what>.json".
std::string JSONFileName(const std::string& date, const std::string& what)
{
    return kJSONFolder + date + "/" + date + "_" + what + ".json";
}

// The text of a status as the heartbeat writes it, double quotes included.
const char* StatusText(bool replay, bool online)
{
    return replay ? "\"Replay\"" : online ? "\"Online\"" : "\"Offline\"";
}

void SetLastJSONEvent(CLumMD& md, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

void SetLastJSONEvent(CLumMD& md, const char* format, va_list ap)
{
    std::string text = Oru::VFormat(format, ap);
    CMutexLock l(md.m_eventLock);
    md.m_sLastEvent = std::move(text);
}

// The head id of a sonar (1 to 4): the sonar's selected head id; 0 for a slot beyond the task's sonars or one
// without a head.
int JSONSonarId(const CLumMD& md, uint32_t sonar)
{
    if (sonar < 1 || int64_t(sonar) > md.SonarSlots())
        return 0;
    const int id = md.m_pTask->SelectedId(int(sonar));
    return id > 0 && id <= UINT16_MAX ? id : 0;
}

// The mount node of one of the task's sonars (1 to 4), or null.
const CNode* JSONMountNode(const CLumMD& md, uint32_t sonar)
{
    if (!md.m_pTask || sonar < 1 || int64_t(sonar) > md.SonarSlots())
        return nullptr;
    return md.m_pTask->MountNode[sonar - 1];
}

// A sonar is online as its head's status record says; a sonar whose head has no record (or no id)
// follows the engine's own online state. The records are matched by id, never by their place in the
// list, which is the order the heads were first heard in.
void JSONSonarsOnline(const CLumMD& md, bool (&online)[CLumMD::kSonars])
{
    int ids[CLumMD::kSonars] = {};
    for (int i = 1; i <= md.SonarSlots(); ++i) {
        ids[i - 1] = JSONSonarId(md, uint32_t(i));
        online[i - 1] = md.m_online != 0;
    }
    const CLumStatusLock first = CLumStatusLock::First();
    if (!first)
        return;
    for (COruPtr* pos = CTask::s_lumStatus.head; pos;) {
        const CLumStatus* st = CTask::s_lumStatus.GetNext(pos);
        for (int i = 0; i < md.SonarSlots(); ++i)
            if (ids[i] != 0 && st->SonarId == ids[i])
                online[i] = st->Online != 0;
    }
}

// "[", each sonar's element (the first after a blank, the others after " ,  "), then " ]".
std::string JSONSonarList(const CLumMD& md)
{
    bool online[CLumMD::kSonars] = {};
    JSONSonarsOnline(md, online);
    std::string list = "\"sonarData\": [";
    for (int i = 1; i <= md.SonarSlots(); ++i) {
        const CNode* mount = JSONMountNode(md, uint32_t(i));
        const std::string first =
            Oru::Format("{ \"sonarID\": %d, \"sonarLat\": %f, \"sonarLon\": %f, ", JSONSonarId(md, uint32_t(i)),
                        Num(md.m_geoPos[i].lat), Num(md.m_geoPos[i].lon));
        const std::string second =
            Oru::Format("\"sonarHeading\": %f, \"sonarStatus\": %s}", Num(mount ? mount->dHead : 0.0),
                        StatusText(md.m_bReplay, online[i - 1]));
        list += (i == 1 ? " " : " ,  ") + first + " " + second;
    }
    return list + " ]";
}

// The lines the serial ports have not taken, dropped when the lock is free.
void DiscardUnsentPayloads(CLumMD& md)
{
    if (md.m_pTask)
        md.m_pTask->m_outbox.DiscardJSON();
}

// A finished line to the payload queue, handed over as the pacing allows, and at once to the UDP controller.
void SendJSONLine(CLumMD& md, const std::string& line)
{
    md.m_pendingPayloads.push_back(line);
    md.WriteJSONPayload();
    if (md.m_pTask)
        md.m_pTask->m_outbox.PostUdp(line.substr(0, kUdpTextMax));
}

// The stamp "YYYY-MM-DD hh:mm:ss" and the date "YYYYMMDD" of the sonar time, or of the PC's clock before the
// first image.
std::string JSONTimeTexts(const CLumMD& md, std::string& date)
{
    std::string hourMinute;
    return FormatLocalTimeStamp(md.SonarUnixTime(CLumMD::PcTime()), date, hourMinute);
}

// The position is on the plane of the common reference point, like the mount points: its offset from its
// sonar's mount, with x east and y north, moves the sonar's own latitude and longitude. A sonar whose
// place is not known gives none to its targets either.
CLumMD::CLumGeoPos TargetLatLong(const CLumMD& md, uint32_t sonar, CV3 pos)
{
    if (!JSONMountNode(md, sonar))
        return {};
    const CV3 fromSonar = pos - md.MountPoint(sonar);
    const CLumMD::CLumGeoPos& at = md.m_geoPos[sonar];
    CMercator grid(CMercator::kWgs84);
    const CLatLong target = grid.Offset(CLatLong(at.lat, at.lon), fromSonar.x, fromSonar.y, 0.0);
    return {target.lat, target.lon};
}

std::string JSONRecordLine(const CLumMD& md, const CTidoraParentTgt& parent, const CLumTgt& child,
                           const std::string& stamp)
{
    // A parent not yet placed on the plane stands where its preferred child is.
    const CV3 pos = parent.m_vPos.x == 0.0 && parent.m_vPos.y == 0.0 ? child.m_vCentre : parent.m_vPos;
    const CV3 vel = child.GetAverageVelForLastNSteps(kVelocitySteps);
    double lengthMin = 0.0, lengthMax = 0.0, r = 0.0, b = 0.0;
    if (!child.m_hist.m_steps.empty()) {
        const CLumTgtStep& last = child.m_hist.m_steps.back();
        const double sum = last.m_dSizeMag + last.m_dExtMax + last.m_dExtMin;
        const double mean = sum > 0.0 ? sum / 3.0 : sum;
        lengthMin = std::min(last.m_dSizeMag, mean);
        lengthMax = std::max(last.m_dSizeMag, mean);
        r = last.m_vSize.x;
        b = last.m_vSize.y;
    }
    // The verdict writes its probability on the parent's record, the whole object, not on a child.
    const uint32_t probability = parent.m_pTgt ? parent.m_pTgt->m_nSharkProb : 0;
    const uint32_t sonar = child.m_nSonar;
    const CLumMD::CLumGeoPos sonarAt =
        sonar >= 1 && sonar <= uint32_t(CLumMD::kSonars) ? md.m_geoPos[sonar] : CLumMD::CLumGeoPos();
    const CLumMD::CLumGeoPos target = TargetLatLong(md, sonar, pos);
    return Oru::Format("{\"currentTime\" : \"%s\", \"buoyID\" : %d,\"sonarID\" : %d, ", stamp.c_str(), kBuoyId,
                       JSONSonarId(md, sonar)) +
           Oru::Format("\"noiseIndicator\" : %d, \"targetID\" : %u, ", std::min(child.m_iNoise, kNoiseCap),
                       child.m_nID) +
           Oru::Format(" \"positionFromCRP\" : {\"x\" : %f, \"y\" : %f}, ", Num(pos.x), Num(pos.y)) +
           Oru::Format(" \"probabilityPercent\" : %hd, ", int16_t(probability)) +
           Oru::Format(" \"approxVelocity\" : {\"x\" : %f, \"y\" : %f}, ", Num(vel.x), Num(vel.y)) +
           Oru::Format(" \"approxSpeedMPS\" : %f, ", Num(std::hypot(vel.x, vel.y))) +
           Oru::Format(" \"approxSizeInM\" : {\"lengthMin\" : %f, \"lengthMax\" : %f, \"r\" : %f, \"b\" : %f}, ",
                       Num(lengthMin), Num(lengthMax), Num(r), Num(b)) +
           Oru::Format(" \"buoyLat\": %f, \"buoyLon\": %f, ", Num(md.m_vBuoyLatLong.x), Num(md.m_vBuoyLatLong.y)) +
           Oru::Format(" \"sonarLat\": %f, \"sonarLon\": %f, ", Num(sonarAt.lat), Num(sonarAt.lon)) +
           Oru::Format(" \"targetLat\": %f, \"targetLon\": %f } ", Num(target.lat), Num(target.lon)) + "\r\n";
}
} // namespace

// ---- the two records ----

void CLumMD::JSONLogShark(std::shared_ptr<CTidoraParentTgt> parent, const char* format, ...)
{
    if (!SharkMode())
        return;
    // A parent that has no preferred child has nothing to stand for it: no id, no sonar.
    if (!parent || !parent->m_pPrefChild)
        return;
    const double now = m_dTime_MD;
    // Each parent is paced on its own; its first appearance always passes.
    if (parent->m_dJSONTime != 0.0 && std::fabs(now - parent->m_dJSONTime) < JSONPostingFrequency)
        return;
    parent->m_dJSONTime = now;
    if (PipeTracking())
        return;
    va_list ap;
    va_start(ap, format);
    SetLastJSONEvent(*this, format, ap);
    va_end(ap);

    std::string date;
    const std::string stamp = JSONTimeTexts(*this, date);
    BuoyLatLongUpdate();
    const CLumTgt& child = *parent->m_pPrefChild;
    const std::string line = JSONRecordLine(*this, *parent, child, stamp);
    AppendLineToLogs(RefreshLogRoots(true), JSONFileName(date, Oru::Format("%u", child.m_nID)), line);
    UpdateScreenshotAndList(date, parent);
    SendJSONLine(*this, line);
    m_dLastJSONTime = now;
}

void CLumMD::JSONHeartbeat(const char* format, ...)
{
    if (!SharkMode())
        return;
    const double now = m_dTime_MD;
    // Without sonar time only an engine that is neither online nor replaying has a health to report.
    if (now == 0.0 && (m_online || m_bReplay))
        return;
    if (m_dLastJSONTime == 0.0) {
        m_dLastJSONTime = now;
    } else {
        const double since = std::fabs(now - m_dLastJSONTime);
        if (since > kStalePayloadSeconds)
            DiscardUnsentPayloads(*this);
        if (since < JSONHealthCheckFrequency)
            return;
        m_dLastJSONTime = now;
    }
    if (PipeTracking())
        return;
    va_list ap;
    va_start(ap, format);
    SetLastJSONEvent(*this, format, ap);
    va_end(ap);

    std::string date;
    const std::string sonarStamp = JSONTimeTexts(*this, date);
    std::string pcDate, pcHourMinute;
    const std::string stamp = m_online ? sonarStamp : FormatLocalTimeStamp(PcTime(), pcDate, pcHourMinute);
    BuoyLatLongUpdate();
    const std::string line =
        Oru::Format("{\"currentTime\" : \"%s\",\"buoyID\" : %d,", stamp.c_str(), kBuoyId) +
        Oru::Format("\"buoyLat\": %f, \"buoyLon\": %f, ", Num(m_vBuoyLatLong.x), Num(m_vBuoyLatLong.y)) +
        "\"buoyStatus\": \"OK\", \"probability\": 0, " + JSONSonarList(*this) + "}\r\n";
    AppendLineToLogs(RefreshLogRoots(true), JSONFileName(date, "Healthcheck"), line);
    SendJSONLine(*this, line);
}

// ---- payloads for the serial ports ----

// The pacing is the engine's, the hand-over rules and the lock the outbox's: an outbox a port holds takes
// nothing and leaves the waiting lines and the pacing as they were for the next call.
void CLumMD::WriteJSONPayload()
{
    if (!m_pTask)
        return;
    const double now = m_dTime_MD;
    const bool due = m_dLastPayloadTime == 0.0 || !(std::fabs(now - m_dLastPayloadTime) < JSONPostingFrequency);
    if (m_pTask->m_outbox.PostJSON(due, m_pendingPayloads, m_screenshotList) && due)
        m_dLastPayloadTime = now;
}

// ---- geography ----

// Sonar positions follow the mounts' offsets on the grid: starboard as east, forward as north. Targets
// take the same axes (TargetLatLong), so a sonar and what it sees move alike.
void CLumMD::BuoyLatLongUpdate()
{
    const CLatLong buoy(m_vBuoyLatLong.x, m_vBuoyLatLong.y);
    m_geoPos[0] = {buoy.lat, buoy.lon};
    CMercator grid(CMercator::kWgs84);
    for (int i = 1; i <= kSonars; ++i) {
        const CNode* mount = JSONMountNode(*this, uint32_t(i));
        if (!mount) {
            m_geoPos[i] = {};
            continue;
        }
        const CLatLong at = grid.Offset(buoy, mount->offset.x, mount->offset.y, 0.0);
        m_geoPos[i] = {at.lat, at.lon};
    }
}

void CLumMD::InitJSONVars()
{
    m_dLastJSONTime = 0.0;
    m_dLastPayloadTime = 0.0;
}
