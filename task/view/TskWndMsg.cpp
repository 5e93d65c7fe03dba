// The sonar image window's reactions to broadcasts, the poll, keys and the wheel: status line,
// indicators, hibernation count-down, disk-space bookkeeping and the warning banners.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/base/PlayInf.h"
#include "core/base/Spell.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/time/Tm80.h"
#include "core/time/TmSync.h"
#include "data/SnsrInf.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/view/TskWnd.h"

namespace {

constexpr uint32_t kGrey = 0x999999;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kVkF7 = VK_F1 + 6;
// Poll: a disk check at most this often while recording, seconds; below this share free, an alarm.
constexpr double kDiskCheckEvery = 6.0;
constexpr double kLowDiskPercent = 5.0;
constexpr int kDiskLowState = 2;
constexpr double kDay = 86400.0, kHour = 3600.0;
constexpr double kGiB = 1073741824.0, kMiB = 1048576.0, kKiB = 1024.0;
// Scan rates: a measured rate this far (tenths of a hertz) below the expected one is too slow.
constexpr int kRateSlack = 2;
constexpr double kDefaultRate = 10.0;
// Mouse wheel: metres of range per notch of 120.
constexpr double kWheelRange = 0.5, kWheelNotch = 120.0;
// Aperture keys, radians.
constexpr double kApertureStep = ML::d2r;

bool Visible(CWnd* w)
{
    return w->GetSafeHwnd() && w->IsWindowVisible();
}

// Seconds since 1980 as the replay status shows them, or empty before 2000.
std::string TxTimeText(double t)
{
    if (t <= CTm80::kYear2000)
        return {};
    CTm80 tm;
    tm = t;
    return "Tx Time (UTC): " + tm.Format("%#c");
}

// The file part of a path written with either separator.
std::string FilePart(const std::string& path)
{
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

struct WarningBanner {
    CTskWnd::Warning code;
    const char* text;
    double w, hh, size;
};
const WarningBanner kWarnings[] = {
    {CTskWnd::WARN_OVER_TEMP, "Over temperature", 380, 30, 50},
    {CTskWnd::WARN_OUT_OF_WATER, "Out of water", 260, 30, 50},
    {CTskWnd::WARN_OFFLINE, "Sonar Offline", 280, 30, 50},
    {CTskWnd::WARN_NO_DATA, "No Data", 100, 15, 20},
    {CTskWnd::WARN_HIBERNATE_SOON, "Hibernating in %02d:%02d", 260, 15, 20},
    {CTskWnd::WARN_HIBERNATING, "Hibernating: toggle Offline/Online to awaken", 280, 15, 15},
};

const WarningBanner* FindWarning(CTskWnd::Warning code)
{
    for (const WarningBanner& w : kWarnings)
        if (w.code == code)
            return &w;
    return nullptr;
}

} // namespace

// ---- info messages ----

void CTskWnd::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_ONLINE) {
        m_oowSince = m_pollTime = 0.0;
        m_online = PayloadInt(payload);
        if (m_task) {
            CMutexLock hold(m_task->m_mainLock);
            m_task->m_ping.DisableOOW = 1; // wakes the sonar from hibernation
        }
        if (m_online)
            EnableCtrl(m_gainCtrl, true);
        if (m_rateCtrl && (m_rate2Ctrl || (m_task && m_task->m_bTidoraMode))) {
            ShowCtrl(m_rateCtrl, m_online != 0);
            if (!(m_task && m_task->m_bTidoraMode))
                ShowCtrl(m_rate2Ctrl, m_online != 0);
        }
        if (m_online)
            m_replayFile = false;
        if (m_task && m_savedChirp >= 0 && m_savedChirp != m_task->ChirpMode)
            m_task->ChirpMode = m_savedChirp;
        UpdateGainAssistCheck();
        UpdateChirpControls();
        UpdateDisplayControls();
        return;
    }
    if (m_passive)
        return;

    switch (id) {
    case ORUMSG_LOG:
        m_recording = PayloadInt(payload);
        UpdateCtrls();
        break;
    case ORUMSG_APP_STARTED: OnChirp(); break;
    case ORUMSG_SETTINGS_LOADED:
        UpdateSvIndicator(m_task ? SosSource(m_task->m_ping) : SOS_FIXED, false);
        if (!m_online && m_gainCtrl && (m_gainCtrl->m_flags & ECF_ENABLED))
            EnableCtrl(m_gainCtrl, false);
        break;
    case ORUMSG_UNITS:
        if (m_rangeCtrl) {
            double foot = 1.0;
            EUnits::D2N(EUnits::LENGTH, foot);
            // The program hands over the unit system itself (the payload points at it).
            m_rangeCtrl->SetStep(EUnits::system == EUnits::IMPERIAL ? foot : 0.5);
        }
        break;
    case ORUMSG_SONARS_CHANGED:
        if (m_task)
            m_task->ClearImg();
        UpdateGainAssistCheck();
        UpdateChirpControls();
        UpdateDisplayControls();
        m_transparency = -1.0f;
        if (Visible(this))
            Invalidate(false);
        break;
    case ORUMSG_SONAR_HEAD_CHANGED: UpdateChirpControls(); break;
    case ORUMSG_DATA_DIR:
    case ORUMSG_DATA_DIR2: UpdateCtrls(); break;
    case ORUMSG_PLAYER_STATE: {
        const int state = PayloadInt(payload);
        if (state == 0)
            m_zoomCheck = m_zoomOn = m_azOn = 0;
        EnableCtrl(m_zoomCtrl, state > 0);
        if (Visible(this))
            Invalidate(false);
        break;
    }
    case ORUMSG_ACQ_RATE:
        if (m_online && payload)
            UpdateRates(static_cast<const int*>(payload));
        break;
    case ORUMSG_MARKERS: UpdateDistanceMarkerControls(); break;
    case ORUMSG_SONAR_MODEL:
        // The log loader announces the model from its worker thread: the controls change on the main
        // thread only. The view may be gone by the time the job runs.
        if (Gui::IsMainThread()) {
            UpdateGainAssistCheck();
            UpdateChirpControls();
        } else {
            Gui::PostToMain([this] {
                if (!s_syncList.Find(this))
                    return;
                UpdateGainAssistCheck();
                UpdateChirpControls();
            });
        }
        break;
    case ORUMSG_VIEW_CHANGED: m_transparency = -1.0f; break;
    case ORUMSG_LOG_STATUS:
        if (payload)
            OnLogStatus(*static_cast<const CLogInf*>(payload));
        break;
    case ORUMSG_PLAY_STATUS:
        if (payload)
            OnPlayStatus(*static_cast<const CPlayInf*>(payload));
        break;
    case ORUMSG_TSKWND_VEC1:
        if (payload)
            m_vec1 = *static_cast<const std::vector<double>*>(payload);
        break;
    case ORUMSG_TSKWND_VEC2:
        if (payload)
            m_vec2 = *static_cast<const std::vector<double>*>(payload);
        break;
    default: break;
    }
}

void CTskWnd::OnLogStatus(const CLogInf& inf)
{
    const int state = inf.m_mainStatus;
    if (m_statusCtrl) {
        const bool playing = m_replayFile || IsReplaying();
        // A recording whose primary file failed records nothing there: it must not read as one that works.
        if (m_recording)
            m_statusCtrl->m_style.textCol = state == CLogInf::DEST_FAILED ? kRed : kGreen;
        else if (!playing)
            m_statusCtrl->m_style.textCol = kGrey;
    }
    if (state > 0 && state < int(std::size(CLogInf::s_status)))
        m_statusText =
            Oru::Format("Logging %s: \"...%s...\"   Rec: %04d   Disk Space: %s", CLogInf::s_status[state].c_str(),
                        inf.m_file.c_str(), inf.m_dataRecs, m_diskText.c_str());
    else
        m_statusText.clear();
    KeepHeadLoss();
    UpdateLabels();
}

void CTskWnd::OnPlayStatus(const CPlayInf& inf)
{
    m_statusText.clear();
    bool repaint = false;
    if (inf.m_play != m_frozen) {
        m_frozen = inf.m_play;
        repaint = true;
    }
    if (inf.m_play)
        m_replayFile = true;
    UpdateChirpControls();
    if (inf.m_play && m_gainCtrl && (m_gainCtrl->m_flags & ECF_ENABLED))
        EnableCtrl(m_gainCtrl, false);
    if (!m_recording) {
        if (inf.m_flag == CPlayInf::kFileFault) {
            // A file that cannot be replayed, or ended before its end word, says why instead of playing.
            m_statusText = inf.m_status;
            if (m_statusCtrl)
                m_statusCtrl->m_style.textCol = kRed;
        } else if (inf.m_loaded && inf.m_flag != CPlayInf::kFileWaiting && (inf.m_play || IsReplaying())) {
            const CTgtImg* img = m_task ? m_task->m_pings[0].m_pCurImg : nullptr;
            const std::string time = img ? TxTimeText(img->m_tgtRec.m_tm) : std::string();
            m_statusText = Oru::Format("Playing \"%s\" %s", FilePart(inf.m_file).c_str(), time.c_str());
            if (m_statusCtrl)
                m_statusCtrl->m_style.textCol = kGreen;
        } else if (m_statusCtrl) {
            m_statusCtrl->m_style.textCol = kGrey;
        }
        KeepHeadLoss();
        UpdateLabels();
    }
    if (repaint && Visible(this))
        Invalidate(false);
}

bool CTskWnd::Gone(int sonarId)
{
    return sonarId > 0 && !CLumStatusLock(uint16_t(sonarId), 0);
}

std::vector<int> CTskWnd::LostHeads(const CTask& task)
{
    std::vector<int> lost;
    const int slots = std::min<int>(task.NPings, kSlots);
    for (int i = 0; i < slots; ++i) {
        const int id = task.m_pings[i].sonarId[CTskPing::RX1];
        if (Gone(id))
            lost.push_back(id);
    }
    return lost;
}

void CTskWnd::ShowHeadLoss(const std::string& text)
{
    if (text == m_headLoss)
        return;
    const bool was = !m_headLoss.empty();
    m_headLoss = text;
    if (!KeepHeadLoss() && was) {
        // The line goes back to what the recording says, or to nothing until it next says it.
        m_statusText.clear();
        if (m_statusCtrl)
            m_statusCtrl->m_style.textCol = m_recording ? kGreen : kGrey;
    }
    UpdateLabels();
}

bool CTskWnd::KeepHeadLoss()
{
    if (m_headLoss.empty())
        return false;
    m_statusText = m_headLoss;
    if (m_statusCtrl)
        m_statusCtrl->m_style.textCol = kRed;
    return true;
}

void CTskWnd::UpdateRates(const int* rates)
{
    for (int i = 0; i < 2; ++i)
        m_rateText[i] = rates[i] < 1 ? std::string("---")
                                     : Oru::Format(i == 0 ? "Image %1.1lfHz" : "Targets %1.1lfHz", rates[i] / 10.0);
    const double delay = m_task ? m_task->m_ping.PingDelay : 0.0;
    const double expected = delay > 0 ? 10000.0 / delay : kDefaultRate;
    auto paint = [expected](CECtrl* c, int measured) {
        if (!c)
            return;
        if (measured < 1) {
            c->m_style.textCol = kGrey;
            c->m_tip = "Scan rate";
        } else if (expected - measured > kRateSlack) {
            c->m_style.textCol = kRed;
            c->m_tip = "Increase the inter-ping time for a fixed scan rate";
        } else {
            c->m_style.textCol = kGreen;
            c->m_tip = "Scan rate";
        }
        c->Update(1);
    };
    paint(m_rateCtrl, rates[0]);
    if (!(m_task && m_task->m_bTidoraMode))
        paint(m_rate2Ctrl, rates[1]);
}

static_assert(CTskWnd::SOS_FIXED == PingSosSource::kFixed && CTskWnd::SOS_MEASURED == PingSosSource::kMeasured &&
              CTskWnd::SOS_EXTERNAL == PingSosSource::kExternal);

CTskWnd::SoundSpeedSource CTskWnd::SosSource(const CPing& ping) const
{
    if (ping.SosSource != PingSosSource::kUnknown)
        return SoundSpeedSource(ping.SosSource);
    CSpdSnd* src = m_task ? m_task->m_spdSnd : nullptr;
    return src ? SoundSpeedSource(src->GetSource()) : SOS_FIXED;
}

void CTskWnd::UpdateSvIndicator(SoundSpeedSource source, bool stale)
{
    uint32_t colour = kRed;
    switch (source) {
    case SOS_FIXED:
        m_svLabel = "Fixed Sound Velocity";
        colour = kGrey;
        break;
    case SOS_MEASURED:
        m_svLabel = "Measured Sound Velocity";
        colour = kGreen;
        break;
    case SOS_EXTERNAL:
        m_svLabel = "External Sound Velocity";
        colour = stale ? kRed : kGreen;
        break;
    default: m_svLabel = "Sound Velocity"; break;
    }
    if (m_svValueCtrl) {
        m_svValueCtrl->m_style.textCol = colour;
        m_svValueCtrl->Update(1);
    }
    if (m_svLabelCtrl)
        m_svLabelCtrl->Update(1);
}

void CTskWnd::SayExternalSos(bool stale, double last, double t)
{
    // Every image checks the value: only a change of its state is news, or the console and its log
    // would hear the same line at the ping rate. Every view judges its own images, but the console has
    // one line: the first view to find the value stale says it, the last to find it fresh clears it.
    if (!stale) {
        s_externalSos.Fresh(this);
        return;
    }
    s_externalSos.Hold(this, [&](uint32_t code) {
        if (!NothingReceived(last)) {
            Oru::Alarm(code, 2, "External SOS - Timeout: Last: %f, Current: %f, Diff: %f", last, t, t - last);
            return;
        }
        // Nothing came yet: a difference from time zero would read as an age of decades.
        const CSpdSnd* src = m_task ? m_task->m_spdSnd : nullptr;
        if (src && !src->m_name.empty())
            Oru::Alarm(code, 2, "External SOS - Timeout: no sound speed received from \"%s\"", src->m_name.c_str());
        else
            Oru::Alarm(code, 2, "External SOS - Timeout: no sound speed received");
    });
}

// ---- data and sensor messages ----

void CTskWnd::OnDataMsg(int id, void* payload)
{
    if (id != ORUMSG_IMAGE || !payload || !m_task)
        return;
    const CTgtImg* img = static_cast<const CTgtImg*>(payload);
    if (img->m_tgtRec.m_taskId != m_task->TaskID)
        return;
    const double t = img->m_tgtRec.m_tm;
    // Kept hidden or not: in a replay it is the time the fans of the other heads are held against.
    m_lastImgTime = t;
    // Marked again at each image, not only at the poll: a video draws a frame per replayed image, far
    // faster than the poll comes, and must show a lost head's fan as the view does at that time.
    if (m_replayFile || IsReplaying())
        MarkLostInReplay(std::min<int>(m_task->NPings, kSlots));
    if (m_passive)
        return;
    if (!Visible(this)) {
        // A hidden view no longer judges the sound speed: a visible one clears what it said.
        s_externalSos.GiveBack(this);
        return;
    }

    const SoundSpeedSource source = SosSource(*img->Ping());
    bool stale = false;
    double last = 0.0;
    if (source == SOS_EXTERNAL) {
        last = m_task->m_spdSnd ? m_task->m_spdSnd->GetTmSos() : 0.0;
        stale = NothingReceived(last) || std::fabs(t - last) > kSosMaxAge;
    }
    SayExternalSos(stale, last, t);
    UpdateSvIndicator(source, stale);

    if (m_statusText.rfind("Playing", 0) == 0) {
        const std::string time = TxTimeText(t);
        if (m_statusText.find(time) == std::string::npos) {
            const size_t quote = m_statusText.rfind('"');
            m_statusText = quote == std::string::npos
                               ? Oru::Format("Playing   %s", time.c_str())
                               : Oru::Format("%s %s", m_statusText.substr(0, quote + 1).c_str(), time.c_str());
        }
    }
    if (m_statusCtrl)
        m_statusCtrl->Update(1);

    if (m_gainAssistCtrl) {
        if (img->m_nLXSize && !img->m_pLX) {
            // Replayed without its per-line gains: the picture can only be shown as assisted.
            {
                CMutexLock hold(m_task->m_mainLock);
                m_task->m_ping.GainAssist = 1;
            }
            m_gainAssistCtrl->m_tip = "Gain Assist is always ON when replaying this log file";
            m_gainAssistCtrl->Update(1);
        } else {
            m_gainAssistCtrl->m_tip = "Reduces gain for very bright targets";
        }
    }
    m_task->UpdateScrnCtrls();
    UpdateLabels();

    if (m_proximityCtrl) {
        const bool collision = m_task->m_sAlarmText == CTask::kCollisionAlert;
        m_proximityCtrl->m_style.brush = collision ? &Oru::yellowB : &Oru::redB;
        m_proximityCtrl->m_style.textCol = collision ? kBlack : kWhite;
        ShowCtrl(m_proximityCtrl, !m_task->m_sAlarmText.empty());
        m_task->UpdateScrnCtrls();
    }
    if (!IsReplaying())
        UpdateChirpMode();
    Invalidate(false);
}

void CTskWnd::OnSnsrMsg(int type, void* record)
{
    if (type != SNSR_ANNOTATE || !record || !m_annotationCtrl)
        return;
    m_annotation = static_cast<const CSnsrInf*>(record)->text;
    if (m_task)
        m_task->m_sAnnotation = m_annotation;
    ShowCtrl(m_annotationCtrl, !m_annotation.empty());
    UpdateLabels();
}

// ---- poll ----

void CTskWnd::OnPoll(double t)
{
    // Hidden between images too (a page changed, the program taken offline): see OnDataMsg.
    if (!Visible(this))
        s_externalSos.GiveBack(this);
    if (!m_task)
        return;
    m_warning = WARN_NONE;
    m_pollTime = t;
    if (m_online)
        m_warning = static_cast<Warning>(m_task->GetWarning());
    const int slots = std::min<int>(m_task->NPings, kSlots);
    const bool replaying = m_replayFile || IsReplaying();
    if (replaying) {
        // A replayed image's head need not be on the network at all, online or not: the recording tells.
        MarkLostInReplay(slots);
    } else {
        for (int i = 0; i < kSlots; ++i) {
            const CTgtImg* img = i < slots ? m_task->m_pings[i].m_pCurImg : nullptr;
            m_stale[i] = m_online && Gone(img ? int(img->Ping()->RX1_ID) : 0);
        }
    }

    if (m_warning == WARN_OUT_OF_WATER) {
        if (m_oowSince == 0.0)
            m_oowSince = t;
        if (t - m_oowSince > kHibernateAfter) {
            CMutexLock hold(m_task->m_mainLock);
            m_task->m_ping.DisableOOW = 0;
            m_warning = WARN_HIBERNATING;
        }
    } else {
        CMutexLock hold(m_task->m_mainLock);
        m_task->m_ping.DisableOOW = 1;
        m_oowSince = 0.0;
    }

    // A disk said to be low is looked at after the recording too (the logger stops on a full disk), so the
    // line goes once room is made.
    if (m_recording || HoldsDiskLow()) {
        if (m_diskCheck == 0.0) {
            m_diskCheck = t;
        } else if (t - m_diskCheck > kDiskCheckEvery) {
            CheckDisks(t);
        }
    }
    if (Visible(this))
        Invalidate(false);
}

void CTskWnd::MarkLostInReplay(int slots)
{
    // The replay's time is that of the image it sent last; a jump back leaves other heads' later images,
    // which are not lost.
    for (int i = 0; i < kSlots; ++i) {
        const CTgtImg* img = i < slots ? m_task->m_pings[i].m_pCurImg : nullptr;
        m_stale[i] = img && m_lastImgTime - img->m_tgtRec.m_tm > kReplayLostAfter;
    }
}

void CTskWnd::CheckDisks(double t)
{
    const double elapsed = t - m_diskCheck;
    const std::string* folders[2] = {&Oru::dataDir, &Oru::dataDir2};
    for (int f = 0; f < 2; ++f) {
        CHeldAlarm& low = CHeldAlarm::Line(kDiskLowCodes[f]);
        // Without a second folder there is no second disk to warn about.
        if (folders[f]->empty()) {
            low.Fresh(this);
            continue;
        }
        double percent = -1.0;
        const int64_t freeBytes = EUtil::GetDSR(*folders[f], percent);
        double rate = 0.0;
        int64_t used = 0;
        if (freeBytes >= 0 && m_lastFree[f] >= 0) {
            used = m_lastFree[f] - freeBytes;
            rate = elapsed > 0 ? double(used) / elapsed : 0.0;
            if (rate > 0) {
                m_diskRate.SetValue(double(freeBytes) / rate);
                const double left = m_diskRate.GetAvg();
                m_diskText = left < kDay
                                 ? Oru::Format("%1.1lf%% %1.1lfGb %1.1lf hrs", percent, freeBytes / kGiB, left / kHour)
                                 : Oru::Format("%1.1lf%% %1.1lfGb %1.1lf days", percent, freeBytes / kGiB, left / kDay);
            }
        }
        m_lastFree[f] = freeBytes;
        Oru::Status(TaskStatus::kDiskSpace, 1, "DSR: %1.1lfMb ps:%1.1lfkB sl:%1.0lf nUsed:%lf int:%1.3lf %s",
                    freeBytes / kMiB, rate / kKiB, m_diskRate.GetAvg(), double(used), elapsed, m_diskText.c_str());
        // Checked all the while a recording runs: raised as the disk runs low, its percentage kept up to date,
        // cleared once every view and the recording panel find room.
        if (percent < kLowDiskPercent)
            low.Hold(this, kDiskLowState, Oru::Format("Disk space remaining %1.1lf percent", percent));
        else
            low.Fresh(this);
    }
    m_diskCheck = t;
}

bool CTskWnd::HoldsDiskLow() const
{
    return std::any_of(std::begin(kDiskLowCodes), std::end(kDiskLowCodes),
                       [this](uint32_t code) { return CHeldAlarm::Line(code).Holds(this); });
}

// ---- keys and wheel ----

void CTskWnd::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags)
{
    switch (vk) {
    case VK_SPACE:
        COruWnd::OnKeyDown(vk, repeat, flags); // freezes or runs, and says so
        break;
    case 'A':
        if (m_gainCtrl)
            m_gainCtrl->StepInc();
        break;
    case 'Z':
        if (m_gainCtrl)
            m_gainCtrl->StepDec();
        break;
    case 'C':
        SetRangeSliderStep(false);
        if (m_rangeCtrl)
            m_rangeCtrl->StepDec();
        break;
    case 'D':
        SetRangeSliderStep(true);
        if (m_rangeCtrl)
            m_rangeCtrl->StepInc();
        break;
    case 'G':
    case 'B': StepApertures(vk == 'G'); break;
    case 'F':
        if (GetKeyState(VK_CONTROL) < 0)
            InfoMsg(ORUMSG_CAPTURE, nullptr);
        break;
    case kVkF7:
        m_recording = m_recording ? 0 : 1;
        InfoMsg(ORUMSG_LOG, IntPayload(m_recording));
        break;
    default: break;
    }
}

void CTskWnd::StepApertures(bool widen)
{
    if (!m_task)
        return;
    bool changed = false;
    for (int i = 0; i < m_task->NPings && i < kSlots; ++i) {
        CTWFan& f = m_fans[i];
        if (!f.handles || f.grabStart || f.grabEnd || f.grabCentre)
            continue;
        if (!TwGeom::StepAperture(f, widen ? kApertureStep : -kApertureStep))
            continue;
        StoreAperture(i);
        changed = true;
    }
    if (!changed)
        return;
    m_task->ApertureCtrlChanged(true);
    Invalidate(false);
    if (Oru::oruSetToSnsr) {
        CSnsrSet rec;
        rec.text = widen ? "Scan Window Aperture Increase 1\u00B0" : "Scan Window Aperture Decrease 1\u00B0";
        rec.time = TmSync::GetTm();
        SnsrMsg(SNSR_SET, &rec);
    }
}

bool CTskWnd::OnMouseWheel(uint32_t flags, short delta, CPoint screen)
{
    const bool replaying = IsReplaying();
    if (m_zoomOn) {
        m_zoomMag = TwGeom::WheelZoom(m_zoomMag, delta);
        if (!replaying)
            m_azMag = m_zoomMag;
    } else if (m_azOn && !replaying) {
        m_azMag = TwGeom::WheelZoom(m_azMag, delta);
        m_zoomMag = m_azMag;
    } else if (m_task) {
        {
            CMutexLock hold(m_task->m_mainLock);
            float& r = m_task->m_ping.EndRngM;
            r = float(std::clamp(r + delta * kWheelRange / kWheelNotch, CTask::s_minRng, CTask::s_maxRng));
        }
        m_task->RangeCtrlChanged();
        InfoMsg(ORUMSG_VIEW_CHANGED, nullptr);
    }
    Invalidate(false);
    return CGLWnd::OnMouseWheel(flags, delta, screen);
}

// ---- warnings ----

void CTskWnd::GlColour(uint32_t colour, float alpha)
{
    glColor4f(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
              float((colour >> 16) & 0xFF) / 255.0f, alpha);
}

std::string CTskWnd::WarningText(Warning code) const
{
    const WarningBanner* w = FindWarning(code);
    if (!w)
        return {};
    if (code != WARN_HIBERNATE_SOON)
        return w->text;
    const int left = std::max(0, int(kHibernateAfter - (m_pollTime - m_oowSince)));
    return Oru::Format(w->text, left / 60, left % 60);
}

void CTskWnd::DrawWarning(Warning code, const CAoi& area)
{
    const WarningBanner* w = FindWarning(code);
    if (!w)
        return;
    const double s = m_pixSize;
    const double cx = area.cx, cy = area.cy;
    const double hw = w->w / 2 * s, hh = w->hh * s;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GlColour(Oru::red, 0.5f);
    glRectd(cx - hw, cy - hh, cx + hw, cy + hh);
    GlColour(Oru::light, 1.0f);
    // Text sizes are in pixels: the render sets the text scale to the pixel size.
    XyText(cx, cy, 0.0, w->size, XY_CENTRE | XY_MIDDLE, "%s", WarningText(code).c_str());
}
