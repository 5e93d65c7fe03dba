// CTask settings items, creation options, the transmit-angle sweep, the broadcasts a task answers, distance markers and the task statics.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/display/MdlPos.h"
#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/SnsrInf.h"
#include "data/SpdSnd.h"
#include "platform/sys/Locale.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

double CTask::s_minRng = 4.0;
double CTask::s_maxRng = 150.0;
double CTask::s_minGate = 5.0;
double CTask::s_maxGate = 100.0;
int CTask::s_minTx = 4;
int CTask::s_maxTx = 128;
int CTask::s_nCuDev = -1;
int CTask::s_nPings = 0;
CXdStatus CTask::s_xdStatus[CTask::kSlots];

namespace {

// Transmit sweep modes (TxSweep) and correction modes (TxCorrect).
enum SweepMode { SWEEP_ZERO = 0, SWEEP_MANUAL = 1, SWEEP_DOWN = 2, SWEEP_UP = 3, SWEEP_ALTERNATE = 4 };
enum CorrectMode { CORRECT_NONE = 0, CORRECT_MANUAL = 1, CORRECT_VERTICAL = 2, CORRECT_HORIZONTAL = 3 };

// Image quality indices run 0..7 (the display-texture resolutions); a value outside them loads as this.
constexpr int kImgQualMax = 7;
constexpr int kImgQualFallback = 4;

// Colours are Windows colour values. Settings files keep them as earlier versions wrote them: "0x" and
// hexadecimal digits, the form of a 32-bit unsigned long item.
void ColourItem(CESetObj& obj, const char* key, uint32_t& colour)
{
    unsigned long v = colour;
    obj.Item(key, v);
    colour = uint32_t(v);
}

// "%d%c" with exactly one field converted: one integer and nothing after it.
bool ReadOneInt(const std::string& text, int32_t& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    const long v = Sys::StrToL(s, &end, 10);
    if (end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

} // namespace

int CTask::GetNCuDev()
{
    if (s_nCuDev < 0)
        s_nCuDev = 0;
    return s_nCuDev;
}

void CTask::ResetStatics()
{
    s_minRng = 4.0;
    s_maxRng = 150.0;
    s_minGate = 5.0;
    s_maxGate = 100.0;
    s_minTx = 4;
    s_maxTx = 128;
    s_nCuDev = -1;
    s_nPings = 0;
    for (CXdStatus& x : s_xdStatus)
        x = CXdStatus();
}

// ---- settings ----

void CTask::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    CMdl::Settings(obj);
    const bool loading = obj.IsLoading() != 0;
    {
        // The acquisition thread copies the ping block and reads the slots under this lock.
        CMutexLock lock(m_mainLock);
        obj.Item("TaskID", TaskID);
        obj.Item("NPings", NPings);
        obj.Item("RecBufferMax", RecBufferMax);
        obj.Item("WaitForVh", WaitForVh);
        obj.Item("SearchRng", SearchRng);
        obj.Item("SearchBrg", SearchBrg);
        obj.Item("LockImg", LockImg);
        obj.Item("TxAngle", TxSweepAngle);
        obj.Item("TxMin", TxMin);
        obj.Item("TxMax", TxMax);
        obj.Item("TxStep", TxStep);
        obj.Item("TxSweep", TxSweep);
        obj.Item("TxCorrect", TxCorrect);
        obj.Item("DataCtrl", DataCtrl);
        obj.Item("ImgQual", ImgQual);
        if (loading && (ImgQual < 0 || ImgQual > kImgQualMax))
            ImgQual = kImgQualFallback;
        obj.Item("MinDigit", MinDigit);
        obj.Item("DwFlags", DwFlags);
        obj.Item("AutoTxLen", AutoTxLen);
        obj.Item("TskType", TskType);
        obj.Item("AccImg", AccImg);
        obj.Item("AccVal", AccVal);
        obj.Item("PstVal", PstVal);
        obj.Item("SctVal", SctVal);
        obj.Item("AlphaType", AlphaType);
        obj.Item("AlphaBias", AlphaBias);
        obj.Item("AlphaRamp", AlphaRamp);
        obj.Item("ZPal", ZPal);
        obj.Item("Z0", Z0);
        obj.Item("Z1", Z1);
        obj.Item("ZBase", ZBase);
        obj.Item("UsePP", UsePP);
        obj.Item("DWPoints", DWPoints);
        obj.Item("BlkSize", BlkSize);
        obj.Item("ExpThresh", ExpThresh);
        obj.Item("Use16", Use16);
        obj.Item("MinZ", MinZ);
        obj.Item("MaxZ", MaxZ);
        obj.Item("ChirpMode", ChirpMode);
        obj.Item("GetImg", GetImgData);
        ColourItem(obj, "TgtCols0", TgtCols0);
        ColourItem(obj, "TgtCols1", TgtCols1);
        ColourItem(obj, "GateCols0", GateCols0);
        ColourItem(obj, "GateCols1", GateCols1);
        ColourItem(obj, "DistanceMkrColour", DistanceMkrColour);
        ColourItem(obj, "SetPointMkrColour", SetPointMkrColour);
        obj.Item("DistanceMkrSensor", DistanceMkrSensor);
        obj.Item("LumModels", LumModels);
        m_ping.Settings(obj);
        m_flt.Settings(obj);
        SlotSettings(obj);
        DwFlags |= 1;
    }
    if (!loading)
        return;
    PublishSlots();
    if (m_mdlPos) {
        UpdateMdlPos();
        m_mdlPos->Update(static_cast<CMdl*>(this));
    }
}

// ---- options ----

void CTask::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Id") {
        ReadOneInt(value, TaskID);
    } else if (key == "Name") {
        CMdl::m_name = value;
    } else if (key == "Vehicle") {
        CVehicle* v = CVehicle::GetVehicle(value);
        if (v != m_vhModelReg.vehicle)
            LeaveVehicleModel();
        SetVehicle(v);
        if (v)
            m_vhModelReg.Join(v, this);
        else
            Oru::Console(0, "Cannot find a vehicle called %s", value.c_str());
    } else if (key == "Palette" || key == "Palette2") {
        CPal* p = CPal::GetPal(value);
        (key == "Palette" ? m_pal : m_pal2) = p;
        if (p)
            p->AttachWnd(this);
        else
            Oru::Console(0, "Cannot find a palette called %s", value.c_str());
    } else if (key == "SpdSnd") {
        CSpdSnd* s = CSpdSnd::GetSpdSnd(value);
        {
            // GetImg reads the source on the acquisition thread.
            CMutexLock lock(m_mainLock);
            m_spdSnd = s;
        }
        if (s)
            s->AttachWnd(this);
        else
            Oru::Console(0, "Cannot find a speed of sound object called %s", value.c_str());
    } else if (key == "MdlPos") {
        CMdlPos* p = CMdlPos::GetMdlPos(value);
        if (!p) {
            p = new CMdlPos; // the position registry owns it
            p->m_name = value;
        }
        m_mdlPos = p;
        CMdl* self = this;
        if (!p->m_mdls.Find(self))
            p->RegMdl(self);
    } else if (key == "Task Type") {
        ReadOneInt(value, TskType);
    } else if (key == "Development") {
        if (value == "Yes")
            m_development = 1;
        else if (value == "No")
            m_development = 0;
    }
}

void CTask::LeaveVehicleModel()
{
    m_vhModelReg.Leave();
}

void CTask::CVhModelReg::Join(CVehicle* v, COruWnd* w)
{
    Leave();
    if (!v || !w)
        return;
    v->RegWnd(w);
    vehicle = v;
    wnd = w;
}

void CTask::CVhModelReg::Leave()
{
    // A vehicle that went first took its list with it.
    if (vehicle && wnd && CVehicle::s_vehicles.Find(vehicle)) {
        if (COruPtr* pos = vehicle->m_wnds.Find(wnd)) {
            vehicle->m_wnds.RemoveAt(pos);
            if (wnd->refs > 0)
                --wnd->refs;
        }
    }
    vehicle = nullptr;
    wnd = nullptr;
}

// ---- transmit angle ----

void CTask::TxAngle(int pingId, double t, CNode* node, float& angle, float&)
{
    // GetImg calls this on the acquisition thread with the lock held; the controls change the sweep
    // fields under it on the main thread.
    CMutexLock lock(m_mainLock);
    switch (TxCorrect) {
    case CORRECT_NONE: m_txCorrection = 0.0f; break;
    case CORRECT_VERTICAL:
    case CORRECT_HORIZONTAL: {
        CMat pose;
        // A pose that cannot be had keeps the last correction rather than putting a NaN angle into
        // every image.
        if (!TxPose(pingId, t, node, pose))
            break;
        // The array's X axis is the first column of its rotation. Worked in single precision, as the sweep
        // angle is held, so a pose gives the same correction earlier versions gave it.
        const int row = TxCorrect == CORRECT_VERTICAL ? 2 : 1;
        const float c = std::clamp(float(pose.m[row][0]), -1.0f, 1.0f);
        m_txCorrection = 90.0f - float(std::acos(c) * ML::r2d);
        break;
    }
    default: // manual: the "cRange Angle" control sets it
        break;
    }
    switch (TxSweep) {
    case SWEEP_ZERO: TxSweepAngle = 0.0f; break;
    case SWEEP_DOWN:
        TxSweepAngle -= TxStep;
        if (TxSweepAngle < TxMin)
            TxSweepAngle = float(TxMax);
        break;
    case SWEEP_UP:
        TxSweepAngle += TxStep;
        if (TxSweepAngle > TxMax)
            TxSweepAngle = float(TxMin);
        break;
    case SWEEP_ALTERNATE:
        if (m_sweepDown) {
            TxSweepAngle -= TxStep;
            if (TxSweepAngle < TxMin) {
                TxSweepAngle = float(TxMin);
                m_sweepDown = 0;
            }
        } else {
            TxSweepAngle += TxStep;
            if (TxSweepAngle > TxMax) {
                TxSweepAngle = float(TxMax);
                m_sweepDown = 1;
            }
        }
        break;
    default: // manual
        break;
    }
    m_txTotal = m_txCorrection + TxSweepAngle;
    angle = m_txTotal;
    if (node && node->type == ND_GYRO)
        Oru::Status(TaskStatus::kTxAngle + uint32_t(TaskID), 1, "ARTX:(%d, %d) %1.2lf Corr:%1.2lf Swp:%1.2lf", TxSweep,
                    TxCorrect, double(m_txTotal), double(m_txCorrection), double(TxSweepAngle));
}

// ---- broadcasts ----

void CTask::OnInfoMsg(int id, void* payload)
{
    switch (id) {
    case ORUMSG_SETTINGS_LOADED: BindSlots(); break;
    case ORUMSG_ONLINE:
        FlushPreBuffer();
        ClearBuffer();
        break;
    case ORUMSG_PIPE_DRAWN:
        if (payload)
            m_pipeDrawn = *static_cast<int*>(payload);
        break;
    default: break;
    }
}

void CTask::OnSnsrMsg(int type, void* record)
{
    if (type != SNSR_MARKER || !record || !m_distMkrs)
        return;
    if (!DistanceMkrSensor && !m_replay)
        return;
    double d = static_cast<const CSnsrMarker*>(record)->distance;
    // The marker keeps the side of the image it is on.
    if ((d > 0 && m_mkr1.y < 0) || (d < 0 && m_mkr1.y > 0))
        d = -d;
    m_mkr1.y = d;
    m_mkrDiff = m_mkr1 - m_mkr2;
    InfoMsg(ORUMSG_MARKERS, nullptr);
    if (m_mkrCtrl)
        m_mkrCtrl->Update(1);
}

void CTask::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    if (id == ORUNFY_GOING && wnd) {
        DropScrnCtrlsOf(*wnd);
        return;
    }
    if (id == ORUNFY_NODE_DELETING) {
        OnNodeDeleting(static_cast<CNode*>(payload));
        return;
    }
    if (id == ORUNFY_NODE_RENAMED && wnd && wnd == m_vehicle) {
        // A head's name carries its id and type, so a changed one may have new ids and array rows (and
        // arrays moved to new places) under the slots.
        UpdateXd();
        PublishSlots();
        return;
    }
    if (wnd && (wnd == m_pal || wnd == m_pal2))
        CalcPalette();
}

// ---- distance markers ----

void CTask::OnEnableDistMarkers()
{
    if (m_distMkrs) {
        const double side = m_inverted ? -1.0 : 1.0;
        if (m_mkr1.IsZero())
            m_mkr1 = CV3(0.0, side * 1.0, 0.0);
        if (m_mkr2.IsZero())
            m_mkr2 = CV3(0.0, side * 0.5, 0.0);
        // Profiling draws its image below the head: markers lie on the negative side.
        if (Oru::oruMode == OruMode::kProfiling) {
            if (m_mkr1.y >= 0)
                m_mkr1.y = -m_mkr1.y;
            if (m_mkr2.y >= 0)
                m_mkr2.y = -m_mkr2.y;
        }
        m_mkrDiff = m_mkr1 - m_mkr2;
    }
    InfoMsg(ORUMSG_MARKERS, nullptr);
}

void CTask::OnDistMarkersChanged()
{
    m_mkrDiff = m_mkr1 - m_mkr2;
    InfoMsg(ORUMSG_MARKERS, nullptr);
}
