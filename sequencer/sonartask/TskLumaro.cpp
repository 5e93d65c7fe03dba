// The sonar task: its members and defaults, settings, saved head geometry and broadcast handlers.
#include "sequencer/sonartask/TskLumaro.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/base/PlayInf.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "data/DataNum.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/sys/RuntimeClass.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

ORU_IMPLEMENT_DYNCREATE(CTskLumaro, CTask)

namespace {

// Array-table rows of the receive and transmit arrays: the 620 kHz heads of the profiling and Q51
// modes, the 720 kHz heads of the imaging modes.
constexpr uint8_t kRx620Row = 25, kTx620Row = 26;
constexpr uint8_t kRx720Row = 23, kTx720Row = 24;
constexpr int kProfilerHeadType = 3;
constexpr int kImagingHeadType = 2;

} // namespace

void CLumSonarRec::Settings(CESetObj& obj, const std::string& prefix)
{
    obj.Item(prefix, id);
    obj.Item(prefix + "_OffsetX", offset.x);
    obj.Item(prefix + "_OffsetY", offset.y);
    obj.Item(prefix + "_OffsetZ", offset.z);
    obj.Item(prefix + "_Rotation", rotation);
    obj.Item(prefix + "_Head", head);
    obj.Item(prefix + "_Pitch", pitch);
    obj.Item(prefix + "_StartAngle", startAngle);
    obj.Item(prefix + "_EndAngle", endAngle);
    obj.Item(prefix + "_IsFwdAft", isFwdAft);
}

CTskLumaro::CTskLumaro()
{
    NPings = 1;
    ImgQual = 5;
    MinZ = 0.5;
    MaxZ = 120.0;
    if (ProfilingOrQ51(Oru::oruMode)) {
        PingSonarClass = CLASS_IMAGING_TYPE3;
        std::fill(std::begin(HeadType), std::end(HeadType), kProfilerHeadType);
        m_ping.Rx1 = kRx620Row;
        m_ping.Tx1 = kTx620Row;
    } else {
        PingSonarClass = CLASS_ORDINARY;
        std::fill(std::begin(HeadType), std::end(HeadType), kImagingHeadType);
        m_ping.Rx1 = kRx720Row;
        m_ping.Tx1 = kTx720Row;
    }
    std::fill(std::begin(SonarClass), std::end(SonarClass), PingSonarClass);
    InhibitTable = static_cast<int32_t*>(EUtil::Malloc(sizeof(int32_t) * size_t(InhibitCount)));
    std::memset(InhibitTable, 0, sizeof(int32_t) * size_t(InhibitCount));
    COruWnd::s_infoRx.AddTail(this);
    COruWnd::s_pollRx.AddTail(this);
    ResetAutoBottomVars();
}

CTskLumaro::~CTskLumaro()
{
    // Whoever works in the task from another thread (the sequencer's acquisition, the UDP controller's
    // sends from its outbox) lets go of it first, and no broadcast reaches it while it is torn down.
    Leave();
    // The panels hold the engine: they go first.
    delete m_mdPanels;
    m_mdPanels = nullptr;
    if (m_md) {
        delete m_md;
        m_md = nullptr;
    }
    {
        CMutexLock lock(InhibitLock);
        EUtil::FreeIt(InhibitTable);
        InhibitTable = nullptr;
    }
}

void CTskLumaro::ResetAutoBottomVars()
{
    DetectedEndRange = m_ping.EndRngM;
    DetectedFar = MaxZ;
    DetectedNear = MinZ;
    DetectedState = 0.0;
}

// ---- settings ----

void CTskLumaro::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    const bool loading = obj.IsLoading() != 0;
    if (loading) {
        // The ping delay is 1000 divided by this rate: a file's 0 would stop the pinging for good.
        CMutexLock lock(m_mainLock);
        double& rate = m_ping.PingRateDesired;
        rate = rate >= 1.0 ? std::min(rate, 50.0) : 1.0;
    }

    {
        // A head whose id repeats an earlier head's is not stored; at start (all ids 0) only head 1 is
        // read. Stored files rely on exactly this rule.
        CMutexLock lock(m_mainLock);
        int before[kHeads] = {};
        for (int n = 1; n <= kHeads; ++n) {
            before[n - 1] = SelectedId(n);
            const bool repeats = std::find(before, before + n - 1, before[n - 1]) != before + n - 1;
            if (repeats)
                continue;
            obj.Item(Oru::Format("SonarID%d", n), SelectedId(n));
            obj.Item(Oru::Format("HeadType%d", n), HeadType[n - 1]);
        }
    }

    obj.Item("BottomDetectionParamsTolerance", BottomParams.tolerance);
    obj.Item("BottomDetectionParamsMinTolerance", BottomParams.minTolerance);
    obj.Item("BottomDetectionParamsStartGatePercentile", StartGatePercentile);
    obj.Item("BottomDetectionParamsStopGatePercentile", StopGatePercentile);
    obj.Item("GateTilt", GateTilt);
    for (int n = 1; n <= kHeads; ++n)
        obj.Item(Oru::Format("ForeAft%d", n), ForeAft[n - 1]);
    obj.Item("UseHalfRateAq", UseHalfRateAq);
    obj.Item("Delay", Delay);
    obj.Item("VDSLSetting", VDSLSetting);
    obj.Item("RngCompress", RngCompress);
    obj.Item("PowerDownAmps", PowerDownAmps);
    obj.Item("HideWarnings", HideWarnings);
    obj.Item("GateType", GateType);
    obj.Item("InhibitPhase", InhibitPhase);
    obj.Item("SACWindowSize", SACWindowSize);
    obj.Item("SACPhaseRamp", SACPhaseRamp);
    obj.Item("Hostname", Hostname);
    obj.Item("OutType", OutType);
    obj.Item("Port", Port);
    obj.Item("SampRate", SampRate);

    if (ForceIP) {
        for (int i = 0; i < 4; ++i)
            obj.Item(Oru::Format("ForceIpAddr%d", i), ForcedAddr[0][i]);
    }

    obj.Item("AutoLogging", AutoLogging);
    obj.Item("RollingRetention", RollingRetention);
    obj.Item("RetentionDays", RetentionDays);
    obj.Item("MeasurementMode", MeasurementMode);
    obj.Item("Mk1Spreading", Mk1Spreading);
    obj.Item("GainBoostStartL", GainBoostStartL);
    obj.Item("GainBoostLRL", GainBoostLRL);
    obj.Item("GainBoostSRL", GainBoostSRL);
    obj.Item("GainClamp", GainClamp);

    if (loading) {
        PercentGainCtrlChanged();
        COruWnd::InfoMsg(ORUMSG_LOG_SETTING, &RetentionDays);
    }
    if (OuterInhibit) {
        CMutexLock lock(m_mainLock);
        m_ping.PingFlags = 0;
    }
    if (loading) {
        std::fill(std::begin(MountNode), std::end(MountNode), nullptr);
        if (m_vehicle)
            m_vehicle->crp.mruNode = nullptr;
        CheckDuplicateIds();
        if (NPings != 1) {
            CMutexLock lock(m_mainLock);
            for (int n = 1; n <= kHeads; ++n)
                SelectedId(n) = 0;
        }
        OnId();
        int rate = Delay;
        if (Oru::oruMode == OruMode::kProfiling && m_ping.Trigger == PingTrigger::kFree)
            rate = DataNum::TruncI(m_ping.PingDelay);
        COruWnd::InfoMsg(ORUMSG_PING_RATE, IntPayload(rate));
    } else {
        for (int n = 1; n <= kHeads; ++n) {
            CLumSonarRec& rec = SavedSonar[n - 1];
            CTskPing& slot = m_pings[n - 1];
            rec.id = int16_t(ConfiguredId(n));
            if (const CNode* mount = MountNode[n - 1]) {
                rec.offset = mount->offset;
                rec.rotation = mount->dRoll;
                rec.head = mount->dHead;
                rec.pitch = mount->dPitch;
            }
            rec.startAngle = slot.bfStartAng;
            rec.endAngle = slot.bfEndAng;
            rec.isFwdAft = ForeAft[n - 1];
        }
    }
    for (int r = 0; r < kHeads; ++r)
        SavedSonar[r].Settings(obj, Oru::Format("Sonar%d", r));
}

void CTskLumaro::SetOption(const std::string& key, const std::string& value)
{
    CTask::SetOption(key, value);
    // The yes/no options; any other value leaves the flag as it was.
    static constexpr struct {
        const char* key;
        uint8_t CTskLumaro::*flag;
    } kSwitches[] = {
        {"Advanced", &CTskLumaro::Advanced},
        {"ForceIP", &CTskLumaro::ForceIP},
        {"Development", &CTskLumaro::Development},
        {"AutoConnect", &CTskLumaro::AutoConnect},
    };
    for (const auto& s : kSwitches) {
        if (key != s.key)
            continue;
        if (value == "Yes")
            this->*s.flag = 1;
        else if (value == "No")
            this->*s.flag = 0;
        return;
    }
    if (key == "SComm") {
        if (COruWnd* wnd = COruWnd::GetWnd(value)) {
            COruWnd* old = nullptr;
            {
                std::unique_lock hold(SCommLock);
                old = std::exchange(SComm, wnd);
            }
            if (old && old != wnd)
                old->DetachWnd(this);
            wnd->AttachWnd(this);
        }
    }
    if (key == "MD")
        MakeEngine(value);
}

void CTskLumaro::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    CTask::OnNfyWnd(wnd, id, payload);
    if (id != ORUNFY_GOING)
        return;
    // The window goes on the main thread while the library's thread may be reading it: once the lock is
    // ours no read is under way, and none finds the window again.
    std::unique_lock hold(SCommLock);
    if (SComm == wnd)
        SComm = nullptr;
}

void CTskLumaro::MakeEngine(const std::string& name)
{
    // The workspace's options name the class without its leading C: "MD = LumMD" for CLumMD.
    const CRuntimeClass* cls = CRuntimeClass::FromName(("C" + name).c_str());
    if (!cls)
        return;
    if (m_md) {
        m_md->TakeTaskFlags();
        return;
    }
    CObject* made = cls->CreateObject();
    auto* engine = dynamic_cast<ITaskEngine*>(made);
    if (!engine) {
        Oru::Console(0, "Lumaro: option MD names %s, which is not a detect-and-track engine; the task goes without one",
                     cls->m_lpszClassName);
        delete made;
        return;
    }
    // The task holds the engine only once it is set up: what the engine's set-up asks of the task never
    // finds a half-made engine there.
    engine->Attach(this);
    engine->TakeTaskFlags();
    m_md = engine;
    MakeEnginePanels(std::string(cls->m_lpszClassName) + "Panels");
}

void CTskLumaro::MakeEnginePanels(const std::string& className)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName(className.c_str());
    if (!cls || !m_md)
        return;
    CObject* made = cls->CreateObject();
    auto* panels = dynamic_cast<ITaskPanels*>(made);
    if (!panels || !panels->Attach(*m_md)) {
        Oru::Console(0, "Lumaro: %s are not panels of the task's engine; the engine goes without panels",
                     className.c_str());
        delete made;
        return;
    }
    m_mdPanels = panels;
}

// ---- saved head geometry ----

void CTskLumaro::UpdateSonarsFromSavedValues()
{
    bool applied = false;
    for (int n = 1; n <= kHeads; ++n) {
        CNode* mount = MountNode[n - 1];
        if (!mount)
            continue;
        for (CLumSonarRec& rec : SavedSonar) {
            if (rec.id == 0 || rec.id != ConfiguredId(n))
                continue;
            // A single head outside profiling sits at the vehicle's reference point.
            mount->offset = (NPings == 1 && Oru::oruMode != OruMode::kProfiling) ? CV3() : rec.offset;
            mount->dRoll = rec.rotation;
            mount->dHead = rec.head;
            mount->dPitch = rec.pitch;
            if (rec.startAngle != 0.0f || rec.endAngle != 0.0f) {
                CMutexLock lock(m_mainLock);
                m_pings[n - 1].bfStartAng = rec.startAngle;
                m_pings[n - 1].bfEndAng = rec.endAngle;
            }
            ForeAft[n - 1] = rec.isFwdAft;
            rec.Clear();
            applied = true;
        }
    }
    if (applied)
        COruWnd::InfoMsg(ORUMSG_SONARS_RESTORED, nullptr);
}

// ---- broadcasts ----

void CTskLumaro::OnPoll(double)
{
    UpdateSonarsFromSavedValues();
    PublishGatePoses();
    // Forced addresses are not discovered: without a head in the list, keep the heads we address
    // awake so that they start reporting.
    if (Online && ForceIP && GetLumCountForMode() == 0) {
        for (int n = 1; n <= std::min<int>(NPings, kHeads); ++n)
            LUMX_SendLumaroStayAlive(uint16_t(SelectedId(n)));
    }
}

void CTskLumaro::OnInfoMsg(int id, void* payload)
{
    CTask::OnInfoMsg(id, payload);
    switch (id) {
    case ORUMSG_LOG: OnTidalFlowChange(); break;
    case ORUMSG_ONLINE: {
        OnButtonOverrideTidalFlowChange();
        OnTidalFlowChange();
        const int value = PayloadInt(payload);
        Online = value == 1 ? 1 : 0;
        // The first pings may go out before the next poll.
        PublishGatePoses();
        if (!Online)
            LumModels = 0;
        if (value == 1 && AutoLogging)
            COruWnd::InfoMsg(ORUMSG_AUTO_LOG, IntPayload(1));
        break;
    }
    case ORUMSG_PLAY_STATUS:
        if (const auto* play = static_cast<const CPlayInf*>(payload)) {
            ReplayFile = play->m_file;
            if (play->m_play != LastPlayState) {
                LastPlayState = play->m_play;
                OnButtonOverrideTidalFlowChange();
            }
        }
        break;
    case ORUMSG_REPLAY_LOADED:
        if (payload)
            ReplayFile = *static_cast<const std::string*>(payload);
        OnButtonOverrideTidalFlowChange();
        break;
    default: break;
    }
}

void CTskLumaro::OnTrigger(double t, double dt)
{
    CTask::OnTrigger(t, dt);
    bool refresh = false;
    {
        CMutexLock lock(RefreshLock);
        if (RefreshPending > 0) {
            RefreshPending = 0;
            refresh = true;
        }
    }
    // The controls are refreshed outside the lock: the sequencer's threads set the request.
    if (refresh)
        UpdateCtrls();
}

void CTskLumaro::OnNPings()
{
    CheckDuplicateIds();
    if (NPings != 1) {
        CMutexLock lock(m_mainLock);
        for (int n = 1; n <= kHeads; ++n)
            SelectedId(n) = 0;
    }
    OnId();
}

// ---- images ----

void CTskLumaro::Digitise(CTgtImg* img)
{
    if (!img)
        return;
    const CPing* ping = img->Ping();
    if (ping->PingID == 1 && ping->SosAtXd != m_ping.SosAtXd) {
        CMutexLock lock(m_mainLock);
        m_ping.SosAtXd = ping->SosAtXd;
    }
    if (!m_dtEnable || !m_md)
        return;
    const CV3 first = TgtPosA, tracked = TgtPosB;
    m_md->TakeImage(img);
    // The page's position labels read these only when they paint: they are told of every change.
    if (!(TgtPosA == first) || !(TgtPosB == tracked))
        UpdateMDPipePosCtrls();
}

void CTskLumaro::UpdateDataFromCOMString()
{
    // Detections from a COM port go to the detect-and-track engine; without one there is nothing to do.
    if (m_md)
        m_md->TakeComDetection();
}

// ---- small services ----

int CTskLumaro::GetActiveLumModelState() const
{
    if (NPings < 1)
        return 0;
    int state = 0;
    for (int n = 1; n <= std::min<int>(NPings, kHeads); ++n)
        state |= CTask::IsMk2Platform(uint16_t(HeadType[n - 1] & 0xFFFF)) ? LUM_MODELS_MK2 : LUM_MODELS_MK1;
    return state;
}

int CTskLumaro::GetWarning()
{
    if (HideWarnings)
        return WARN_NONE;
    int result = WARN_NONE;
    bool present = false;
    for (int n = 1; n <= std::min<int>(NPings, kHeads); ++n) {
        CLumStatusLock st(uint16_t(SelectedId(n)), 0);
        if (!st)
            continue;
        present = true;
        if (st->Warnings & CLumStatus::WARN_OVER_TEMP)
            result = WARN_OVER_TEMP;
        else if (st->Warnings & CLumStatus::WARN_OUT_OF_WATER)
            result = WARN_OUT_OF_WATER;
    }
    if (!present && !ForceIP)
        result = WARN_OFFLINE;
    return result;
}

void CTskLumaro::UpdateVehicle()
{
    if (!m_vehicle)
        return;
    CNode& root = m_vehicle->crp;
    {
        CMutexLock lock(m_mainLock);
        for (int n = 1; n <= kHeads; ++n) {
            CNode* mount = root.FindChildContainingStr(Oru::Format("Mount%d", n));
            MountNode[n - 1] = mount;
            if (!mount)
                continue;
            CTskPing& slot = m_pings[n - 1];
            slot.node[CTskPing::RX1] = mount->FindChildContainingStr("RX");
            slot.node[CTskPing::TX1] = mount->FindChildContainingStr("TX");
        }
    }
    if (ProfilingOrQ51(Oru::oruMode))
        m_vehicle->crp.mruNode = root.FindChildContainingStr("MRU");
    PublishSlots();
}

void CTskLumaro::AddFilesToECDFilesToCopyList(const std::string& file)
{
    if (!EcdCopyList || file.empty())
        return;
    if (std::find(EcdCopyList->begin(), EcdCopyList->end(), file) == EcdCopyList->end())
        EcdCopyList->push_back(file);
}

void CTskLumaro::UpdateTargetPositionImperialMetric()
{
    // Target positions are kept in the display unit: scaled into the new one.
    const double scale = EUnits::system == EUnits::IMPERIAL ? EUnits::feetPerMetre : EUnits::metresPerFoot;
    for (CV3* pos : {&TgtPosA, &TgtPosB}) {
        pos->x *= scale;
        pos->y *= scale;
    }
}
