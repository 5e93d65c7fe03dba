// CKel4Seq's ping configuration: TrigAq turns a ping's parameters and the sonar task's settings into a head's pending configuration and sends it; TrigOthers, TrigAcousticZoom and the single-step senders.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/report/MsgBox.h"
#include "data/Ping.h"
#include "data/PingGain.h"
#include "data/PingTrigger.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

namespace {

// Speed-of-sound sources written into PingFlags.
constexpr int16_t SOS_FROM_VELOCIMETER = 0;
constexpr int16_t SOS_FROM_MANAGER = 1;
constexpr int16_t SOS_FROM_HEAD = 2;

constexpr double kSosLow = 1400.0, kSosHigh = 1588.8, kSosFallback = 1500.0;

constexpr int kLongPulseAuto = 2;
constexpr uint16_t kFilterLongPulse = 0x8000;
constexpr uint32_t kSoftGainMax = 0xFFFFFF;
constexpr uint32_t kSoftGainUnset = 255;
constexpr int kTxLengthManualMax = 128;
constexpr int kLongPulseTxLength = 8;
// Outer receive channels that the outer-inhibit switch takes out: those below and above these.
constexpr int kInnerFirst = 24, kInnerLast = 71;
constexpr int kDefaultDelayMs = 10, kHalfRateDefaultDelayMs = 40;
constexpr double kLinkRateFallback = 100.0;
constexpr double kLineBits = 320.0 * 8.0;
constexpr double kAcqOverheadUs = 250.0;
constexpr double kZoomMagnificationUnit = 1638.0;
constexpr int kBottomFailedFlags = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
constexpr const char* kBottomFailedText = "Automatic Bottom Tracking Failed. \nChange Parameter Values.";

// Heads whose speed of sound comes from the manager unless it follows a velocimeter.
bool SosFromManagerType(int t)
{
    return t == 0 || t == 1 || t == 4 || t == 6 || t == 7 || t == 30 || t == 33;
}
bool SosFromHeadType(int t)
{
    return t == 2 || t == 3 || t == 208;
}
// Heads without their own velocimeter when configured with a pinging head.
bool NoVelocimeterType(int t)
{
    return t == 0 || t == 1 || t == 4 || t == 7;
}
bool ZoomType(int t)
{
    return t == 30 || (t >= 32 && t <= 36);
}

// The speed-of-sound manager follows a live source (the heads' velocimeters) rather than a manual value.
bool FollowsVelocimeter(const CSpdSnd* m)
{
    return m && m->m_live && !m->m_useManual;
}

// Run mode from a ping's Trigger; other values leave the head's default.
void ApplyRunMode(uint16_t id, uint16_t trigger)
{
    if (trigger <= PingTrigger::kOnDemand2)
        LUMX_SetRunMode(id, 0, trigger);
    else if (trigger == PingTrigger::kRun)
        LUMX_SetRunMode(id, 1, 2);
}

uint16_t SosDecimetres(double sos)
{
    return uint16_t(std::floor(sos * 10.0 + 0.5));
}

// What the pinging head and every head pinging with it take alike from the ping: the data format
// and gains, the receive window and banks, and the transmit angle with its guards. Each group keeps
// the order the head's configuration has always been written in.
void ApplyDataFormat(uint16_t id, const CPing& ping)
{
    LUMX_SetExtModeDataSize(id, ping.bfBits == PingSampleBits::k8Bit ? 1 : 0);
    LUMX_SetExtModeDataType(id, ping.DataType);
    LUMX_SetExtModeTDBFlag(id, ping.TdbFlag == 0 ? 1 : 0);
    LUMX_SetMainGain(id, ping.BaseGain, ping.MainGain);
}

void ApplyReceiveSettings(uint16_t id, const CPing& ping, const CTskLumaro& task, uint32_t softGain, int code)
{
    LUMX_SetSoftGain(id, softGain);
    LUMX_SetStartRange(id, uint16_t(ping.StartRngL));
    LUMX_SetEndRange(id, uint16_t(ping.EndRngL));
    if (task.RngCompress > 1)
        LUMX_SetRangeCompression(id, code, int(task.RngCompress - 1));
    LUMX_SetShadeBank(id, uint16_t(ping.Shading));
    LUMX_SetExtModeFocusMode(id, ping.FocusMode);
    LUMX_SetFilterBank(id, ping.FilterBank);
    LUMX_SetTXSourceLevel(id, ping.TxSrcLevel);
    LUMX_SetSpreadGain(id, uint16_t(ping.SpreadGain));
    LUMX_SetAbsorbGain(id, uint16_t(ping.AbsorbGain));
    LUMX_SetChannelSample(id, ping.SamChannel);
}

void ApplyTransmitSettings(uint16_t id, const CPing& ping, CTskLumaro& task)
{
    LUMX_SetTXAngle(id, int(ping.TxAngle * 100.0f));
    LUMX_SetExtModeOutOfWaterOverride(id, ping.DisableOOW != 0);
    // The page changes it under the lock, on the main thread; the library is called with the lock given back.
    bool inhibit = false;
    {
        CMutexLock hold(task.InhibitLock);
        inhibit = task.ExtInhibit != 0;
    }
    LUMX_SetExtModeInhibitChannels(id, inhibit);
    LUMX_SetSoftwareGainRamp(id, uint8_t(ping.SWGainRamp));
}

uint8_t PowerByte(const CTskLumaro& task)
{
    return uint8_t(2 * (task.PowerDownSecond ? 1 : 0) + (task.PowerDownAmps ? 1 : 0));
}

// A head that answers no line rate yet keeps the ping's own.
void TakeLineRate(uint16_t id, CPing& ping)
{
    if (const int mf = LUMX_GetLumaroModFrequency(id); mf > 0) {
        ping.ModFreq = mf;
        ping.BaseMF = mf;
    }
    ping.SamplePeriod = 1.0 / ping.ModFreq;
    ping.EndRngL = int32_t(std::lround(ping.EndRngM / ping.GetImgRLM(1)));
}

// Engineering settings: the ping's own gains, receive window and transmit length go to the head.
void ApplyEngineeringGains(const CKel4Seq::TrigHead& h, CPing& ping, uint32_t softGain, int code)
{
    CTskLumaro* task = &h.task;
    ApplyDataFormat(h.id, ping);
    Oru::Status(Kel4Status::kBaseGain, StatusState::kVerbose, "BaseGain  %d", int(ping.BaseGain));
    if (h.scheme == PingGain::kPercent) {
        LUMX_SetPercentGain(h.id, ping.PercentGain);
        LUMX_SetGainBoostParams(h.id, task->GainBoostStartL, task->GainBoostLRL, task->GainBoostSRL);
        LUMX_SetGainClamp(h.id, task->GainClamp);
    }
    ApplyReceiveSettings(h.id, ping, *task, softGain, code);
    if (task->TxRole[h.slot] == CTskLumaro::TX_OFF) {
        LUMX_SetTXLength(h.id, 0);
    } else if (task->AutoTxLen) {
        ping.TxLength = uint8_t(LUMX_AutoTXLength(h.id, ping.EndRngM));
        CMutexLock hold(task->m_mainLock);
        task->m_ping.TxLength = ping.TxLength;
    } else {
        LUMX_SetTXLength(h.id, ping.TxLength);
    }
    ApplyTransmitSettings(h.id, ping, *task);
}

// The head chooses its own configuration for the range and percentage gain; the ping learns what it chose.
void ApplyAutoPercentGains(const CKel4Seq::TrigHead& h, CPing& ping, uint32_t softGain)
{
    CTskLumaro* task = &h.task;
    ping.TxSrcLevel = 0;
    LUMX_SetTXSourceLevel(h.id, 0);
    LUMX_AutoPingConfig(h.id, ping.EndRngM, ping.PercentGain, ping.SosAtXd);
    if (task->Development) {
        LUMX_SetSoftGain(h.id, softGain);
        if (ping.TxLength <= kTxLengthManualMax)
            LUMX_SetTXLength(h.id, ping.TxLength);
        else
            ping.TxLength = uint8_t(LUMX_GetTXLength(h.id));
    }
    LUMX_SetGainBoostParams(h.id, task->GainBoostStartL, task->GainBoostLRL, task->GainBoostSRL);
    LUMX_SetGainClamp(h.id, task->GainClamp);
    if (task->Development)
        LUMX_SetShadeBank(h.id, uint16_t(ping.Shading));
    ping.TxLength = uint8_t(LUMX_GetTXLength(h.id));
    ping.SWGainRamp = LUMX_GetSoftwareGainRamp(h.id);
}

void ApplyAutoDbGains(const CKel4Seq::TrigHead& h, CPing& ping, uint32_t softGain)
{
    LUMX_AutoPingConfig2(h.id, ping.EndRngM, int(softGain), ping.SosAtXd);
    LUMX_SetTXSourceLevel(h.id, ping.TxSrcLevel);
    LUMX_SetSpreadGain(h.id, uint16_t(ping.SpreadGain));
    LUMX_SetAbsorbGain(h.id, uint16_t(ping.AbsorbGain));
    ping.TxLength = uint8_t(LUMX_GetTXLength(h.id));
    ping.SWGainRamp = LUMX_GetSoftwareGainRamp(h.id);
    if (h.task.Scheme1TxOff)
        LUMX_SetTXLength(h.id, 0);
}

void ApplyAutoLinearGains(const CKel4Seq::TrigHead& h, CPing& ping)
{
    LUMX_AutoPingConfig(h.id, ping.EndRngM, ping.PercentGain, ping.SosAtXd);
    if (h.task.Development && h.task.Mk1Spreading)
        LUMX_SetSpreadGain(h.id, uint16_t(ping.SpreadGain));
    short base = 0, main = 0;
    LUMX_GetMainGain(h.id, &base, &main);
    ping.BaseGain = uint16_t(base);
    ping.MainGain = main;
    ping.SpreadGain = int16_t(5 * ping.PercentGain);
    ping.AbsorbGain = int16_t(LUMX_GetAbsorbGain(h.id));
    ping.TxLength = uint8_t(LUMX_GetTXLength(h.id));
    ping.bfGain = int16_t(LUMX_GetSoftGain(h.id) / 256);
    ping.SWGainRamp = LUMX_GetSoftwareGainRamp(h.id);
}

// What the head settled: transmit length, speed of sound and range, the ranges in compressed lines.
// Returns the range compression factor.
int ReadSettledRanges(uint16_t id, CPing& ping)
{
    LUMX_SetExtModeOutOfWaterOverride(id, ping.DisableOOW != 0);
    ping.TxLength = uint8_t(LUMX_GetTXLength(id));
    short sosNow = 0;
    LUMX_GetSpeedOfSound(id, &sosNow, nullptr, nullptr);
    if (sosNow > 0)
        ping.SosAtXd = float(sosNow / 10.0);
    ping.EndRngL = LUMX_GetEndRange(id);
    short compCode = 0, compFlag = 0;
    LUMX_GetRangeCompression(id, &compCode, &compFlag);
    const int factor = 1 << std::clamp<int>(compCode, 0, 4);
    ping.RangeCompression = uint16_t(factor);
    ping.ModFreq /= factor;
    ping.StartRngL /= factor;
    ping.EndRngL /= factor;
    if (ping.ModFreq > 0)
        ping.SamplePeriod = 1.0 / ping.ModFreq;
    ping.StartRngM = float(ping.GetImgRLM(ping.StartRngL));
    ping.EndRngM = float(ping.GetImgRLM(ping.EndRngL));
    return factor;
}

// The long pulse (chosen by the transmit length when automatic), the compression and filter bank it
// changes, and the run-length threshold.
void ApplyPulseAndFilters(const CKel4Seq::TrigHead& h, CPing& ping, int code)
{
    CTskLumaro* task = &h.task;
    if (task->LongPulseMode == kLongPulseAuto && Oru::oruMode != OruMode::kProfiling) {
        ping.LongPulse = LUMX_AutoTXLength(h.id, ping.EndRngM) > kLongPulseTxLength ? 1 : 0;
        CMutexLock hold(task->m_mainLock);
        if (task->m_ping.LongPulse != ping.LongPulse)
            task->m_ping.LongPulse = ping.LongPulse;
    }
    LUMX_SetRangeCompression(h.id, code, ping.LongPulse != 0);
    LUMX_SetFilterBank(h.id, uint16_t(ping.FilterBank | (ping.LongPulse ? kFilterLongPulse : 0)));
    LUMX_SetRLEThreshold(h.id, ping.RLEEnable ? ping.RLELevel : 0);
}

// The profiler's digitisation gates, one start and end line per beam.
void SendGates(uint16_t id, const CPing& ping)
{
    const int beams = std::max<int>(0, ping.NumBeams);
    std::vector<uint16_t> gates(size_t(beams) * 2, 0);
    for (int b = 0; b < beams && ping.GateStartL && ping.GateEndL; ++b) {
        gates[size_t(b) * 2] = uint16_t(ping.GateStartL[b]);
        gates[size_t(b) * 2 + 1] = uint16_t(ping.GateEndL[b]);
    }
    LUMX_SetDigitisationGates(id, gates.data());
}

// The survey output: its destination goes to the library when the task changed it, and the head
// sends to it when an output type is chosen.
void ApplySurveyOutput(const CKel4Seq::TrigHead& h)
{
    CTskLumaro* task = &h.task;
    bool surveyChanged = false;
    std::string host;
    int port = 0, outType = 0, rate = 0;
    {
        CMutexLock hold(task->SurveyLock);
        surveyChanged = task->SurveyChangeCount != 0;
        task->SurveyChangeCount = 0;
        host = task->Hostname;
        port = int(task->Port);
        outType = task->OutType;
        rate = int(task->SampRate);
    }
    if (surveyChanged)
        LUM_SetSurveyNetworkMode(host.c_str(), port, outType, rate);
    LUMX_SetSurveyNetworkEnable(h.id, outType != 0);
}

// Receive channels: the engineering table while manual, else the outer ones when asked.
void ApplyChannelInhibits(const CKel4Seq::TrigHead& h)
{
    CTskLumaro* task = &h.task;
    std::vector<int> inhibit;
    bool sendInhibit = false;
    {
        CMutexLock hold(task->InhibitLock);
        if (task->InhibitTable && task->InhibitCount > 0) {
            if (h.advanced && task->InhibitChanged) {
                sendInhibit = true;
            } else if (!h.advanced && task->OuterInhibit) {
                for (int i = 0; i < task->InhibitCount; ++i)
                    task->InhibitTable[i] = (i < kInnerFirst || i > kInnerLast) ? 1 : 0;
                sendInhibit = true;
            }
            if (sendInhibit)
                inhibit.assign(task->InhibitTable, task->InhibitTable + task->InhibitCount);
        }
        if (h.advanced)
            task->InhibitChanged = 0;
    }
    if (h.advanced) {
        if (sendInhibit)
            LUMX_SetInhibitChannels(h.id, int(inhibit.size()), inhibit.data());
        if (CTskLumaro::IsProfilerType(h.headType))
            LUMX_SetExtModeInhibitPhaseDigitisation(h.id, task->InhibitPhase != 0);
        LUMX_SetPowerManagement(h.id, h.power);
    } else if (sendInhibit) {
        LUMX_SetInhibitChannels(h.id, int(inhibit.size()), inhibit.data());
        LUMX_SetExtModeInhibitChannels(h.id, 1);
    }
}

// The configured ping's ids, delay and range, and its gains with the time it should take.
void ReportPingConfig(const CPing& ping, double acqMs, int factor)
{
    Oru::Status(Kel4Status::kPingIds, StatusState::kVerbose,
                "AQ PID:%d (%d)- Delay: %d ER:%1.2fm, (Rx1:%d Tx1:%d Rx2:%d Tx2:%d)", int(ping.PingID),
                int(ping.DataType), int(ping.PingDelay), double(ping.EndRngM), int(ping.RX1_ID), int(ping.TX1_ID),
                int(ping.RX2_ID), int(ping.TX2_ID));
    Oru::Status(Kel4Status::kPingGains, StatusState::kVerbose, "MG:%u SR:%u ER:%u TL:%u AQ:%1.2lfms RngComp: %dX",
                unsigned(uint16_t(ping.MainGain)), unsigned(ping.StartRngL), unsigned(ping.EndRngL),
                unsigned(ping.TxLength), acqMs, factor);
}

} // namespace

uint32_t CKel4Seq::SoftGainValue(int16_t bfGain, int scheme)
{
    int64_t v;
    if (scheme == PingGain::kLinear)
        v = int64_t(bfGain) * 256;
    else if (bfGain >= 1 && bfGain <= 96)
        v = int64_t(std::floor(std::pow(10.0, bfGain / 20.0) + 0.5)) * 256;
    else
        v = kSoftGainUnset;
    // Compared unsigned, so a negative gain saturates too.
    return uint32_t(v) >= kSoftGainMax ? kSoftGainMax : uint32_t(v);
}

int CKel4Seq::CompressionCode(unsigned factor)
{
    switch (factor) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
    }
}

void CKel4Seq::PostOnId()
{
    // The identification touches windows and the task's slots: it runs on the main thread. Until
    // it has, pings go out with the beam table they have.
    if (m_onIdPosted.exchange(true))
        return;
    Gui::PostToMain([] {
        CKel4Seq* seq = CKel4Seq::Current();
        if (!seq)
            return;
        seq->m_onIdPosted = false;
        if (CTskLumaro* task = seq->m_task.load())
            task->OnId();
    });
}

bool CKel4Seq::SendConfigIfPresent(uint16_t id)
{
    bool present = false;
    int maxBeams = 0;
    {
        CLumStatusLock st(id, 0);
        if (st) {
            present = true;
            maxBeams = CTask::GetSonarMaxBeams(*st);
        }
    }
    if (!present)
        return false;
    // The library is asked only once the status list is given back: its receive thread holds its
    // own list of heads while it writes a status into ours, and would wait for us as we waited for
    // it, until the library gave up after a second and left the loop that long without a word.
    if (maxBeams != LUMX_GetLumaroBeams(id, nullptr) && m_task.load())
        PostOnId();
    LUMX_SendLumaroPingConfig(id);
    return true;
}

int CKel4Seq::TrigAq(CTgtImg* img, CPing& ping)
{
    CTskLumaro* task = GetLumaroTask();
    if (!task || ping.PingID == 0 || ping.PingID > task->NPings || ping.PingID > CTask::kSlots)
        return 0;
    const int slot = ping.PingID - 1;
    const TrigHead h{
        *task, slot, task->HeadType[slot], uint16_t(ping.RX1_ID), task->Advanced != 0, ping.GainMode, PowerByte(*task)};

    LUM_SetActiveRollCorrection(task->ActiveRollCorrection);
    LUMX_SetPingToDefaults(h.id);
    LUMX_SetPowerManagement(h.id, h.power);
    ApplySpeedOfSound(h, ping);
    TakeLineRate(h.id, ping);
    ApplyRunMode(h.id, ping.Trigger);
    const int code = ConfigureGains(h, ping);
    const int factor = ReadSettledRanges(h.id, ping);
    ApplyPulseAndFilters(h, ping, code);
    m_interPingMs.Set(InterPingDelayMs(h, ping));
    if (CTskLumaro::IsProfilerType(h.headType))
        ConfigureProfiler(h, ping);
    ApplyChannelInhibits(h);
    const double acqMs = ExpectedAcqMs(h, ping);
    LUMX_SetInterPingPeriod(h.id, uint32_t(std::lround(ping.PingDelay * 1000.0)));
    ReportPingConfig(ping, acqMs, factor);
    if (h.advanced && task->NPings > 1)
        TrigOthers(task, ping);
    if (ZoomType(h.headType))
        TrigZooms(h, ping);
    (void)img;
    SendConfigIfPresent(h.id);
    return 0;
}

void CKel4Seq::ApplySpeedOfSound(const TrigHead& h, CPing& ping)
{
    // From the manager, the head's velocimeter or our own value, by head type.
    CSpdSnd* sos = h.task.m_spdSnd;
    if (sos)
        ping.SosAtXd = float(sos->GetXd(0.0));
    bool velocimeter = true;
    if (SosFromManagerType(h.headType)) {
        if (FollowsVelocimeter(sos)) {
            ping.PingFlags = SOS_FROM_VELOCIMETER;
        } else {
            ping.PingFlags = SOS_FROM_MANAGER;
            ping.SosAtXd = sos ? float(sos->GetAvg()) : m_soundSpeed;
            velocimeter = false;
        }
    } else if (SosFromHeadType(h.headType)) {
        ping.PingFlags = FollowsVelocimeter(sos) ? SOS_FROM_VELOCIMETER : SOS_FROM_HEAD;
    }
    LUMX_SetVelocimeterMode(h.id, 0, velocimeter ? 1 : 0);
    if (velocimeter) {
        double lo = kSosLow, hi = kSosHigh;
        if (sos)
            sos->GetMinMax(lo, hi);
        if (ping.SosAtXd < lo || ping.SosAtXd > hi) {
            ping.SosAtXd = float(kSosFallback);
            Oru::Alarm(Kel4Alarm::kSosRange, AlarmState::kSound, "Speed of Sound out of range. Defaulted to 1500m/s");
        } else {
            Oru::Alarm(Kel4Alarm::kSosRange, AlarmState::kClear, "%s", "");
        }
    }
    LUMX_SetSpeedOfSound(h.id, SosDecimetres(ping.SosAtXd));
}

int CKel4Seq::ConfigureGains(const TrigHead& h, CPing& ping)
{
    const uint32_t softGain = (h.scheme >= PingGain::kLinear && h.scheme <= PingGain::kPercent)
                                  ? SoftGainValue(ping.bfGain, h.scheme)
                                  : kSoftGainUnset;
    const int code = CompressionCode(LUMX_GetRequestedCompressionFactor(h.id));
    if (h.advanced)
        ApplyEngineeringGains(h, ping, softGain, code);
    else if (h.scheme == PingGain::kPercent)
        ApplyAutoPercentGains(h, ping, softGain);
    else if (h.scheme == PingGain::kDb)
        ApplyAutoDbGains(h, ping, softGain);
    else if (h.scheme == PingGain::kLinear)
        ApplyAutoLinearGains(h, ping);
    return code;
}

int CKel4Seq::InterPingDelayMs(const TrigHead& h, const CPing& ping)
{
    // The loop's pause after this ping: none unless free-running.
    if (ping.Trigger != PingTrigger::kFree)
        return 0;
    const int asked = int(ping.PingDelay);
    if (!h.advanced) {
        if (h.task.UseHalfRateAq)
            return ping.PingDelay > 0.0f ? int(2.0f * ping.PingDelay) : kHalfRateDefaultDelayMs;
        return ping.PingDelay > 0.0f ? asked : kDefaultDelayMs;
    }
    const int current = m_interPingMs.Get();
    return current > 0 ? current : (ping.PingDelay > 0.0f ? asked : kDefaultDelayMs);
}

void CKel4Seq::ConfigureProfiler(const TrigHead& h, CPing& ping)
{
    CTskLumaro* task = &h.task;
    LUMX_SetInhibitImageData(h.id, task->ImageInhibit ? 1 : 0);
    if (task->ImageInhibit)
        m_imgRate.AddSample(0.0);
    if (Oru::oruMode == OruMode::kProfiling) {
        // The roll and time of the last profile this thread assembled stand for the slot's
        // current image, which belongs to the main thread.
        if (!task->GenGates(&ping, m_lastProfileRoll, m_lastProfileTime) && task->AutoBottomTracking) {
            task->AutoBottomTracking = 0;
            Gui::PostToMain([] {
                Oru::MsgBox(kBottomFailedFlags, "%s", kBottomFailedText);
                COruWnd::InfoMsg(ORUMSG_CFG_REFRESH, COruWnd::IntPayload(0));
            });
        }
    } else {
        task->GenGates(&ping);
    }
    SendGates(h.id, ping);
    ApplySurveyOutput(h);
}

double CKel4Seq::ExpectedAcqMs(const TrigHead& h, const CPing& ping)
{
    // Its round trip, or with image data inhibited the transfer of its lines at the link's rate
    // when that is longer, and the acquisition's own overhead.
    const double roundTripUs = ping.SosAtXd > 0.0f ? ping.EndRngM * 2.0 * 1e6 / ping.SosAtXd : 0.0;
    double transferUs = 0.0;
    if (h.task.ImageInhibit) {
        double rate = kLinkRateFallback;
        {
            CLumStatusLock st(h.id, 0);
            if (st) {
                const double measured = std::max(st->LinkSpeeds[0], st->LinkSpeeds[1]);
                if (measured > 1.0)
                    rate = measured;
            }
        }
        int tailLines = 0;
        if (CLumRxBufLock buf{*this, h.id, 0})
            tailLines = buf->lastTailImageWord;
        transferUs = (ping.EndRngL + tailLines) * kLineBits / rate;
    }
    return (std::max(roundTripUs, transferUs) + kAcqOverheadUs) / 1000.0;
}

void CKel4Seq::TrigZooms(const TrigHead& h, CPing& ping)
{
    CTskLumaro* task = &h.task;
    for (int s = 0; s < std::min<int>(task->NPings, CTask::kSlots); ++s) {
        if (task->SelectedId(s + 1) != ping.RX1_ID)
            continue;
        // The sonar view rewrites the request on every frame under the main mutex: work on a copy.
        CAcousticZoom zoom;
        {
            CMutexLock hold(task->m_mainLock);
            zoom = task->m_az[s];
        }
        TrigAcousticZoom(h.id, zoom, unsigned(task->RngCompress - 1), true);
        ping.AcousticZoom = zoom;
    }
}

void CKel4Seq::TrigOthers(CTskLumaro* task, CPing& ping)
{
    if (!task)
        return;
    const uint8_t power = PowerByte(*task);
    const uint32_t softGain = SoftGainValue(ping.bfGain, ping.GainMode);
    const int code = CompressionCode(LUMX_GetRequestedCompressionFactor(uint16_t(ping.RX1_ID)));
    CSpdSnd* sos = task->m_spdSnd;
    for (int s = 0; s < std::min<int>(task->NPings, CTask::kSlots); ++s) {
        const int other = task->SelectedId(s + 1);
        if (task->TxRole[s] != CTskLumaro::TX_WITH_PINGING || other == ping.RX1_ID || other <= 0)
            continue;
        const uint16_t id = uint16_t(other);
        const int type = task->HeadType[s];
        LUMX_SetPingToDefaults(id);
        LUMX_SetPowerManagement(id, power);
        ApplyRunMode(id, ping.Trigger);
        ApplyDataFormat(id, ping);
        ApplyReceiveSettings(id, ping, *task, softGain, code);
        LUMX_SetTXLength(id, ping.TxLength);
        ApplyTransmitSettings(id, ping, *task);
        LUMX_SetRLEThreshold(id, ping.RLEEnable ? ping.RLELevel : 0);
        const bool on = !NoVelocimeterType(type) || FollowsVelocimeter(sos);
        LUMX_SetVelocimeterMode(id, 0, on ? 1 : 0);
        if (on)
            LUMX_SetSpeedOfSound(id, SosDecimetres(ping.SosAtXd));
        if (CTskLumaro::IsProfilerType(type)) {
            LUMX_SetExtModeInhibitPhaseDigitisation(id, task->InhibitPhase != 0);
            LUMX_SetInhibitImageData(id, task->ImageInhibit ? 0 : 1);
        }
        LUMX_SetPowerManagement(id, power);
        SendConfigIfPresent(id);
    }
}

void CKel4Seq::TrigAcousticZoom(int sonarId, const CAcousticZoom& zoom, unsigned compression, bool force)
{
    const uint16_t id = uint16_t(sonarId);
    const int index = zoom.ZoomId;
    uint16_t startRange = 0, endRange = 0, startBeam = 0, endBeam = 0;
    uint8_t active = 0;
    LUMX_GetAcousticZoomStartRange(id, index, &startRange);
    LUMX_GetAcousticZoomEndRange(id, index, &endRange);
    LUMX_GetAcousticZoomStartBeam(id, index, &startBeam);
    LUMX_GetAcousticZoomEndBeam(id, index, &endBeam);
    LUMX_GetAcousticZoomActive(id, index, &active);
    if (bool(active) != zoom.Active) {
        LUMX_SetAcousticZoomActive(id, index, zoom.Active ? 1 : 0);
        force = true;
    }
    const double scale = GetXYScale();
    const uint16_t x = uint16_t(int(zoom.PosX * scale)), y = uint16_t(int(zoom.PosY * scale));
    if (zoom.Active) {
        struct Field {
            uint16_t have;
            int32_t want;
            void (*set)(uint16_t, int, uint16_t);
        } fields[] = {
            {startRange, zoom.StartRange, &LUMX_SetAcousticZoomStartRange},
            {endRange, zoom.EndRange, &LUMX_SetAcousticZoomEndRange},
            {startBeam, zoom.StartBeam, &LUMX_SetAcousticZoomStartBeam},
            {endBeam, zoom.EndBeam, &LUMX_SetAcousticZoomEndBeam},
        };
        for (const Field& f : fields) {
            if (f.have != uint16_t(f.want)) {
                f.set(id, index, uint16_t(f.want));
                force = true;
            }
        }
        uint16_t hx = 0, hy = 0;
        LUMX_GetAcousticZoomXYPos(id, index, &hx, &hy);
        if (hx != x || hy != y)
            force = true;
        LUMX_SetAcousticZoomRangeCompression(id, index, zoom.RangeCompression, int(compression));
    }
    if (!force)
        return;
    LUMX_SetAcousticZoomMagnification(id, index, uint16_t(int(zoom.Magnification * kZoomMagnificationUnit)));
    LUMX_SetAcousticZoomXYPos(id, index, x, y);
    SendPingConfigAZ(id, uint16_t(index));
}

void CKel4Seq::SendPingConfig(uint16_t id)
{
    SendConfigIfPresent(id);
}

void CKel4Seq::SendPingConfigAZ(uint16_t id, uint16_t index)
{
    if (CLumStatusLock(id, 0))
        LUMX_SendLumaroAcousticZoomConfig(id, index);
}
