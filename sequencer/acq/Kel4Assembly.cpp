// The image assembly of CKel4Seq: the records a receive buffer stored turned into the image the acquisition thread hands to the tasks, with the library's line rate, the time stamps, the roll and the sound speed of the task's heads.
#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"

namespace {

// A sonar stamp further than this from the head's clock is not converted.
constexpr double kStampWindowS = 3.0;
constexpr double kMicroseconds = 1000000.0;
// The roll-correction states the sonar task shows.
enum RollState : int32_t { ROLL_CORRECTED = 0, ROLL_NOT_CORRECTED = 2, ROLL_SWITCHED_OFF = 3 };

} // namespace

// Geometry and buffers come first, then the zoom state, time stamp and sound speed. It has to run
// before the ping's lines, because Line drops every record whose ping number differs from the one
// taken over here.
bool CKel4Seq::ProcessPingHead(CTgtImg* img, CLumRxBuffer* buf)
{
    if (!img || !buf)
        return false;
    CPing& ping = *img->Ping();
    // Counters holds references, so what Head writes through c lands in the sequencer's members,
    // where the line and tail methods find it later.
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    if (!Kel4Asm::Head(*img, *buf, LUMX_GetLumaroModFrequency(uint16_t(ping.RX1_ID)), c))
        return false;

    uint8_t zoomActive = 0;
    LUMX_GetAcousticZoomActive(uint16_t(ping.RX1_ID), buf->zoomIndex.load(std::memory_order_relaxed), &zoomActive);
    ping.AcousticZoom.Active = zoomActive != 0;

    const CLumPingHead& head = buf->Head(buf->headRead);
    ConvertStamp(head.time, head.header.id, buf->sonarClock.load(std::memory_order_relaxed), false, img->m_tgtRec.m_tm);

    m_soundSpeed = Kel4Asm::HeadSoundSpeed(head);
    // Needs the stamp ConvertStamp has just written, as the mean is handed on with that time.
    UpdatePingAvgSOS(m_soundSpeed, ping.PingID, img->m_tgtRec.m_tm);
    return true;
}

// Besides the samples, this variant stores the line's two header words in the image's LX buffer;
// ProcessPingLine copies the samples alone.
void CKel4Seq::ProcessPingLineInt(CTgtImg* img, const StoredLine* line)
{
    if (!img || !line)
        return;
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    Kel4Asm::Line(*img, *line, c, true);
}

void CKel4Seq::ProcessPingLine(CTgtImg* img, const StoredLine* line)
{
    if (!img || !line)
        return;
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    Kel4Asm::Line(*img, *line, c, false);
}

void CKel4Seq::ProcessPingTail(CTgtImg* img)
{
    if (!img)
        return;
    // The end row is exclusive: rows 0 to 500 with 480 lines received give 500 - 480 - 0 = 20
    // lost. For scope data the end equals the start, so nothing is booked.
    const int lost = int(img->m_nEndRng) - m_linesReceived - int(img->m_nStartRng);
    m_linesLostTotal += lost;
    m_linesLostPing = lost;
}

// With neither a hub nor a serial link, stamp keeps the value the caller passed in.
void CKel4Seq::ConvertStamp(uint64_t sonarMicroseconds, uint16_t sonarId, double sonarClock, bool verifyHub,
                            double& stamp)
{
    // The hub's clock first, when the head's stamp lies near the head's own clock; then the head's
    // serial time pairs.
    const double seconds = double(sonarMicroseconds) / kMicroseconds;
    int converted = 0;
    // Held to the end of the method, so a thread that takes this lock exclusively to change the
    // links waits until the calls are done.
    std::shared_lock hold(m_commLock);
    CSerComm* hub = m_sercomm.load();
    // A stamp of 12500000 is 12.5 s: against a sonar clock of 14.0 s it goes to the hub, against
    // 16.0 s the gap of 3.5 s leaves it to the serial link.
    if (hub && std::fabs(seconds - sonarClock) < kStampWindowS)
        converted = hub->LumConvertToTimestamp(sonarMicroseconds, stamp);
    if (hub && verifyHub)
        hub->VerifyTimeSource();
    if (!converted)
        if (CSComm* serial = m_scomm.load())
            serial->LumConvertToTimestamp(seconds, sonarId, stamp);
}

// With full set, the profile also supplies geometry, stamp and sound speed; otherwise it only adds
// its targets to the image as it stands.
bool CKel4Seq::ProcessDMGData(CTgtImg* img, CLumRxBuffer* buf, int full)
{
    if (!img || !buf)
        return false;
    const CLumDMGData::Header& header = buf->Profile(buf->profileRead);
    CPing& ping = *img->Ping();
    // ProfileGeometry makes the same check, but runs only when full is set; without this one,
    // another sonar's targets could enter the image.
    if (uint16_t(ping.RX1_ID) != header.sonarId)
        return false;
    const bool profiling = Oru::oruMode == OruMode::kProfiling;
    const double t = Kel4Asm::ProfileSeconds(header);

    if (full) {
        const uint16_t id = uint16_t(ping.RX1_ID);
        Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
        Kel4Asm::ProfileGeometry(*img, *buf, LUMX_GetLumaroModFrequency(id), LUMX_GetLumaroBeams(id, nullptr), c);
        ConvertStamp(header.time, header.sonarId, buf->sonarClock.load(std::memory_order_relaxed), profiling,
                     img->m_tgtRec.m_tm);
        m_soundSpeed = Kel4Asm::ProfileSoundSpeed(header);
    }

    CTskLumaro* task = m_task.load();
    const uint32_t flags = header.flags;
    if (profiling && task && (flags & CLumDMGData::kFlagRollStatePresent)) {
        // A correction switched off in the task outranks what the profile's flag says.
        if (!task->ActiveRollCorrection)
            task->RollCorrectionState = ROLL_SWITCHED_OFF;
        else
            task->RollCorrectionState = (flags & CLumDMGData::kFlagRollCorrected) ? ROLL_CORRECTED : ROLL_NOT_CORRECTED;
    }

    float roll = 0.0f;
    // Asked with the profile's own sonar time, not the converted stamp; a failed look-up counts as
    // no roll.
    if (!RollSyncCallback(t, header.sonarId, &roll))
        roll = 0.0f;
    // Follows ProfileGeometry because the image's end beam limits how many entries become targets.
    Kel4Asm::ProfileTargets(*img, *buf, roll, profiling ? &m_dmgRanges : nullptr);
    if (profiling) {
        m_lastProfileRoll = roll;
        m_lastProfileTime = t;
    }
    return true;
}

bool CKel4Seq::ProcessAZPingHead(CTgtImg* img, CLumRxBuffer* buf)
{
    if (!img || !buf)
        return false;
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    return Kel4Asm::ZoomHead(*img, *buf, GetXYScale(), c);
}

void CKel4Seq::ProcessAZPingLine(CTgtImg* img, const StoredLine* line)
{
    if (!img || !line)
        return;
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    Kel4Asm::ZoomLine(*img, *line, c, false);
}

void CKel4Seq::ProcessAZPingLineInt(CTgtImg* img, const StoredLine* line)
{
    if (!img || !line)
        return;
    Kel4Asm::Counters c{m_linesReceived, m_zoomLinesReceived, m_asmPingNumber};
    Kel4Asm::ZoomLine(*img, *line, c, true);
}

void CKel4Seq::ProcessAZPingTail(CTgtImg* img)
{
    if (!img)
        return;
    // The zoom's end row is inclusive, hence the + 1: rows 0 to 99 with 90 lines received give 99
    // - 90 - 0 + 1 = 10 lost.
    const int lost = int(img->m_nAZEndRng) - m_zoomLinesReceived - int(img->m_nAZStartRng) + 1;
    m_linesLostTotal += lost;
    m_zoomLinesLost = lost;
}

void CKel4Seq::UpdatePingAvgSOS(double soundSpeed, uint8_t pingId, double time)
{
    CTskLumaro* task = m_task.load();
    if (!task || !task->m_spdSnd)
        return;
    // Ping ids count from 1. An id outside the slots files no reading, yet the mean is still
    // renewed.
    if (pingId >= 1 && pingId <= CTask::kSlots)
        m_slotSoundSpeed[pingId - 1] = soundSpeed;
    double sum = 0.0;
    int count = 0;
    const int slots = std::clamp(task->NPings, 0, int(CTask::kSlots));
    for (int i = 0; i < slots; ++i) {
        // The status lock is a temporary, released at the end of this statement and not held while
        // averaging.
        const bool present = bool(CLumStatusLock(uint16_t(task->m_pings[i].sonarId[CTskPing::TX1]), 0));
        if (!present) {
            // A head that has gone no longer pulls the mean towards its last reading.
            m_slotSoundSpeed[i] = 0.0;
        } else if (m_slotSoundSpeed[i] > 0.0) {
            sum += m_slotSoundSpeed[i];
            ++count;
        }
    }
    // Readings of 1500 and 1510 give 1505, and a single one stands as it is. With none the sum is
    // 0 and SetSOS is not called.
    const double mean = count >= 2 ? sum / count : sum;
    if (mean != 0.0)
        task->m_spdSnd->SetSOS(mean, time);
}
