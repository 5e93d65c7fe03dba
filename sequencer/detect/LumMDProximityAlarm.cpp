// CLumMDProximityCommPortAlarm: the proximity alarm sent to a lamp on a serial port, with its pulse.
#include "sequencer/detect/LumMDProximityAlarm.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "comms/decoders/Decode.h"
#include "comms/ports/LineErrors.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/rx/Kel4ReportCodes.h"

ORU_IMPLEMENT_DYNAMIC(CLumMDProximityCommPortAlarm, CObject)

namespace {

constexpr char kTextInactive[] = "Proximity Alarm Inactive";
constexpr char kTextUnavailable[] = "Proximity Alarm Inactive \nComm Port Unavailable";
constexpr char kTextActive[] = "Proximity Alarm Active";
constexpr char kTextSending[] = "Proximity Alarm Sending";

// The sentence's text before its checksum.
constexpr int kBodyChars = 25;

} // namespace

CLumMDProximityCommPortAlarm::CLumMDProximityCommPortAlarm()
    : m_port(std::make_unique<CSerial>()), m_self(std::make_shared<CLumMDProximityCommPortAlarm*>(this))
{}

CLumMDProximityCommPortAlarm::~CLumMDProximityCommPortAlarm()
{
    // The worker still copies m_self when it posts the lamp's last job; after the join nothing does, and
    // jobs already queued find it expired. The port closes with its object.
    m_pulseThread.Join();
}

void CLumMDProximityCommPortAlarm::Settings(CESetObj& set)
{
    const int openId = PA_CommID, openBaud = PA_BaudRate;
    set.Item("PA_Enabled", PA_Enabled);
    set.Item("PA_LED", PA_LED);
    set.Item("PA_CommID", PA_CommID);
    set.Item("PA_BaudRate", PA_BaudRate);
    if (!set.IsLoading()) {
        ShowStatus();
        return;
    }
    // Loaded values take effect as the panel's handlers would make them: an open port moves to a new
    // number or rate, and stays as it is otherwise (every open moves RTS).
    bool open;
    {
        std::lock_guard<std::mutex> l(m_portLock);
        open = m_port->IsOpen();
    }
    if (PA_Enabled && open && (PA_CommID != openId || PA_BaudRate != openBaud))
        ReopenPort();
    else
        ApplyEnable();
}

void CLumMDProximityCommPortAlarm::ApplyEnable()
{
    if (PA_Enabled) {
        OpenPort(false);
    } else {
        std::lock_guard<std::mutex> l(m_portLock);
        m_port->Close();
        // A refusal seen while enabled says nothing about the device now.
        m_lastOpenError = CSerial::kSuccess;
    }
    ShowStatus();
}

void CLumMDProximityCommPortAlarm::ReopenPort()
{
    if (!PA_Enabled)
        return;
    OpenPort(true);
    ShowStatus();
}

bool CLumMDProximityCommPortAlarm::OpenPort(bool reopen)
{
    std::lock_guard<std::mutex> l(m_portLock);
    if (reopen)
        m_port->Close();
    if (m_port->IsOpen())
        return true;
    if (PA_CommID <= 0 || PA_BaudRate <= 0) {
        m_lastOpenError = CSerial::kErrFileNotFound;
        return false;
    }
    // Opened for timed writes, so a stuck line cannot hold the image path.
    uint32_t e = m_port->Open(Oru::Format("COM%d", PA_CommID), 0, 0, true);
    if (e == CSerial::kSuccess)
        e = m_port->Configure(uint32_t(PA_BaudRate), 8, CSerial::kNoParity, CSerial::kOneStopBit);
    if (e == CSerial::kSuccess)
        e = m_port->SetReadMode(CSerial::kReadNonBlocking);
    if (e == CSerial::kSuccess)
        e = m_port->SetHandshake(CSerial::kHandshakeOff);
    m_lastOpenError = e;
    // A port that opened but would not take its settings is no port to alarm on.
    if (e != CSerial::kSuccess)
        m_port->Close();
    return e == CSerial::kSuccess;
}

bool CLumMDProximityCommPortAlarm::IsPortFree() const
{
    std::lock_guard<std::mutex> l(m_portLock);
    return m_lastOpenError != CSerial::kErrAccessDenied && m_lastOpenError != CSerial::kErrSharingViolation;
}

bool CLumMDProximityCommPortAlarm::FormatSentence(double unixTime, char (&out)[kSentenceBytes + 1])
{
    const time_t t = time_t(unixTime);
    tm local{};
    if (unixTime < 0.0 || unixTime > 253402300799.0 || !Sys::LocalParts(t, local))
        return false;
    const int n = std::snprintf(out, sizeof out, "%%AL01%04d%02d%02d%02d%02d%02d010000", local.tm_year + 1900,
                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n != kBodyChars)
        return false;
    // The alarm's own form: no mark before the checksum.
    const std::string whole = CommsText::WithChecksum(std::string(out, kBodyChars), CommsText::EHexCase::kLower, "");
    if (whole.size() != kSentenceBytes)
        return false;
    std::memcpy(out, whole.c_str(), whole.size() + 1);
    return true;
}

void CLumMDProximityCommPortAlarm::RaiseAlarm()
{
    if (!PA_Enabled || m_pulsing.load())
        return;
    if (!OpenPort(false)) {
        ShowStatus();
        uint32_t e;
        {
            std::lock_guard<std::mutex> l(m_portLock);
            e = m_lastOpenError;
        }
        SayOutputFailed(Oru::Format("the port did not open: %s", LineErrorText(e).c_str()));
        return;
    }
    char text[kSentenceBytes + 1];
    if (!FormatSentence(CLumMD::PcTime(), text)) {
        SayOutputFailed("the PC clock gives no calendar time for its sentence");
        return;
    }
    std::memcpy(m_sentence, text, kSentenceBytes);
    // The previous worker cleared its flag as its last step but one: joining it costs nothing.
    m_pulseThread.Join();
    uint32_t written = 0;
    uint32_t e;
    uint32_t raised;
    bool pulse;
    {
        std::lock_guard<std::mutex> l(m_portLock);
        raised = m_port->ChangeModemLines(CModemLines::kRts, true);
        // The flag goes up before the worker exists, so an alarm right behind this one is dropped.
        m_pulsing.store(true);
        pulse = m_pulseThread.Start("MDProxAlarm", ThreadPriority::Normal, [this] { PulseThread(); });
        e = m_port->Write(m_sentence, uint32_t(kSentenceBytes), &written, nullptr, kWriteTimeoutMs);
        if (!pulse) {
            // Without a worker the line comes down at once: a lamp never stays lit.
            m_port->ChangeModemLines(CModemLines::kRts, false);
            m_pulsing.store(false);
        }
    }
    if (e != CSerial::kSuccess)
        SayOutputFailed(Oru::Format("the alarm sentence was not sent: %s", LineErrorText(e).c_str()));
    else if (written != kSentenceBytes)
        SayOutputFailed(Oru::Format("%u of the %zu bytes of the alarm sentence were sent: the line was behind", written,
                                    kSentenceBytes));
    else if (raised != CSerial::kSuccess)
        SayOutputFailed(Oru::Format("RTS was not raised, so a lamp or sounder on it shows nothing: %s",
                                    LineErrorText(raised).c_str()));
    else
        OutputWorked();
    if (pulse && e == CSerial::kSuccess && written == kSentenceBytes)
        ShowOnLamp(kSending, kTextSending);
}

void CLumMDProximityCommPortAlarm::SayOutputFailed(const std::string& why)
{
    if (std::exchange(m_outputFailed, true))
        return;
    Oru::Alarm(Kel4Alarm::kProximityOutput, AlarmState::kSoundOnce, "Proximity Alarm on COM%d not given: %s", PA_CommID,
               why.c_str());
}

void CLumMDProximityCommPortAlarm::OutputWorked()
{
    if (std::exchange(m_outputFailed, false))
        Oru::Alarm(Kel4Alarm::kProximityOutput, AlarmState::kClear, "%s", "");
}

void CLumMDProximityCommPortAlarm::PulseThread()
{
    Sys::SleepMs(kPulseMs);
    EndPulse();
}

void CLumMDProximityCommPortAlarm::EndPulse()
{
    uint32_t lowered = CSerial::kSuccess;
    {
        std::lock_guard<std::mutex> l(m_portLock);
        if (m_port->IsOpen())
            lowered = m_port->ChangeModemLines(CModemLines::kRts, false);
    }
    m_pulsing.store(false);
    // The lamp and the alarm's say are the main thread's. A pulse started in between shows its own
    // status when it ends.
    std::weak_ptr<CLumMDProximityCommPortAlarm*> self = m_self;
    Gui::PostToMain([self, lowered] {
        auto alive = self.lock();
        if (!alive)
            return;
        if (lowered != CSerial::kSuccess)
            (*alive)->SayOutputFailed(
                Oru::Format("RTS was not lowered after the pulse, so a lamp on it may stay lit: %s",
                            LineErrorText(lowered).c_str()));
        if (!(*alive)->m_pulsing.load())
            (*alive)->ShowStatus();
    });
}

void CLumMDProximityCommPortAlarm::ShowStatus()
{
    bool open;
    {
        std::lock_guard<std::mutex> l(m_portLock);
        open = m_port->IsOpen();
    }
    if (open && PA_Enabled)
        ShowOnLamp(kActive, kTextActive);
    else
        ShowOnLamp(kInactive, IsPortFree() ? kTextInactive : kTextUnavailable);
}

void CLumMDProximityCommPortAlarm::ShowOnLamp(int state, const char* text)
{
    // The lamp reads its bound value while it paints: value, text and lamp change on the main thread only.
    if (!Gui::IsMainThread()) {
        std::weak_ptr<CLumMDProximityCommPortAlarm*> self = m_self;
        Gui::PostToMain([self, state, text] {
            if (auto alive = self.lock())
                (*alive)->ShowOnLamp(state, text);
        });
        return;
    }
    PA_LED = state;
    m_sStatus = text;
    if (!m_pLed)
        return;
    m_pLed->m_tip = text;
    // Update redraws a lamp that has a window; one without is drawn from the value when it gets one.
    m_pLed->Update(1);
}

// ---- the engine's alarm object ----

void CLumMD::InitProximityAlarm()
{
    if (!m_pProxAlarm)
        m_pProxAlarm = std::make_unique<CLumMDProximityCommPortAlarm>();
}
