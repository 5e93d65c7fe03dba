// The pan-and-tilt controller: port and model choice, device initialisation, sweeps, handlers, controls and its reader.
#include "sequencer/pantilt/PanAndTilt.h"

#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/EVal.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/settings/ESet.h"
#include "platform/sys/Clock.h"
#include "sequencer/pantilt/PanTiltFrame.h"
#include "sequencer/pantilt/PanTiltSidus.h"
#include "sequencer/rx/Kel4ReportCodes.h"

#include <iterator>
#include <string>
#include <utility>

namespace {

// These index m_limitSliders. UpdateSliders lists its enable flags in the same order and the limit
// rows of kPanelRows name their slot by them, so a new or moved entry has to be changed in all
// three places.
enum LimitSlider { kPanMinSlider = 0, kPanMaxSlider, kTiltMinSlider, kTiltMaxSlider };

constexpr int kLabelW = 80;
// The title starts at the category's margin, as every category's first heading does, and ends where they
// all end on the 335-pixel page.
constexpr int kTitleW = 307;
// The widths are chosen to fill a row together: a label with a slider or the model list takes 80 +
// 235 = 315 pixels, the check and stop button of a sweep row 158 + 157 = 315, and the port row 80
// + 16 + 217 = 313.
constexpr int kLampW = 16;
constexpr int kPortComboW = 217;
constexpr int kModelComboW = 235;
constexpr int kHalfRowW = 158;
constexpr int kHalfBtnW = 157;
constexpr int kSliderW = 235;
constexpr int kStopAllW = 317;
// The sliders' value boxes, in pixels: each holds the widest figure its slider can show ("-360", "100") whole.
constexpr int kAngleLabelW = 44;
constexpr int kSpeedLabelW = 44;
// The category's rows as the configuration page lays out its other categories: the title at the
// category's margin, then rows from the page's left edge, each as high as a combo, and a gap below the
// last so the next category's heading stays clear of it.
constexpr int kRowsLeft = 10;
constexpr int kTitleH = 14;
constexpr int kTitleToRow = 16;
constexpr int kRowH = 20;
// Measured from the top of one row to the top of the next, so it includes the row itself: 22 - 20
// leaves 2 pixels between rows, as 16 - 14 does below the title.
constexpr int kRowToRow = 22;
constexpr int kEndGap = 10;
constexpr int kSliderBarStyle = 2;
// Used with both signs: a pan limit may be set from -360 to 360 and a tilt limit from -90 to 90.
constexpr double kPanRange = 360.0;
constexpr double kTiltRange = 90.0;
constexpr double kMinSpeed = 1.0;
constexpr double kMaxSpeed = 100.0;
// The value label of the sliders: no unit conversion, only the number.
constexpr int kPlainValue = 40;

// Blocks the calling thread. The handlers call it on the main thread, so each pause also holds up
// the page for that long.
void Sleep(uint32_t ms)
{
    Sys::SleepMs(ms);
}

} // namespace

// The place of a driver in m_devices fixes its model number, which "PT_Model" stores: the first is
// model 1. A new driver goes at the end, or saved settings would select a different head.
CPanAndTilt::CPanAndTilt()
{
    m_devices.push_back(std::make_unique<CPanTiltSidusSS109HT>(&m_serial, &m_portMx, &m_watch));
}

// The order matters: the stop is queued while the sender thread and the port still work, then the
// reader is joined, and last the drivers end their senders.
CPanAndTilt::~CPanAndTilt()
{
    if (IPanTiltDevice* d = Device(); d && m_serial.IsOpen()) {
        d->AllStop();
        // Let the stop reach the line before the port closes.
        Sleep(kModelStopPauseMs);
    }
    ClosePort();
    // Each driver joins its sender before the port it writes to goes away.
    for (auto& d : m_devices)
        d->Stop();
}

// Model numbers start at 1, and 0 means none. With one driver, 1 gives m_devices[0], while 0, 2 or
// a negative number from the settings gives null, so callers have to test the result.
IPanTiltDevice* CPanAndTilt::DeviceOfModel(int model) const
{
    return model > 0 && model <= int(m_devices.size()) ? m_devices[size_t(model - 1)].get() : nullptr;
}

// One list of items serves both saving and loading; what follows the IsLoading test runs only
// after a load. The limits, speeds and brake powers are not sent to the head here: InitDevice does
// that, called from OnPoll as long as m_needsInit is set.
void CPanAndTilt::Settings(CESetObj& obj)
{
    obj.Item("PT_PortNum", m_portNum);
    obj.Item("PT_Model", m_model);
    obj.Item("PT_PanAngle", m_panAngle);
    obj.Item("PT_PanAngleMin", m_panMin);
    obj.Item("PT_PanAngleMax", m_panMax);
    obj.Item("PT_TiltAngle", m_tiltAngle);
    obj.Item("PT_TiltAngleMin", m_tiltMin);
    obj.Item("PT_TiltAngleMax", m_tiltMax);
    obj.Item("PT_PanSpeed", m_panSpeed);
    obj.Item("PT_TiltSpeed", m_tiltSpeed);
    obj.Item("PT_PanBrake", m_panBrake);
    obj.Item("PT_TiltBrake", m_tiltBrake);
    obj.Item("PT_PanBrakePower", m_panBrakePower);
    obj.Item("PT_TiltBrakePower", m_tiltBrakePower);
    if (!obj.IsLoading())
        return;
    // Stored limits in the wrong order are exchanged, so 90 and 10 become 10 and 90. Equal limits
    // pass unchanged and are parted later by OnPanMinAngle.
    if (m_panMax < m_panMin)
        std::swap(m_panMin, m_panMax);
    if (m_tiltMax < m_tiltMin)
        std::swap(m_tiltMin, m_tiltMax);
    // The demand is not stored itself. It starts at the saved angle so that the demand slider
    // agrees with the angle shown.
    m_panDemand = m_panAngle;
    m_tiltDemand = m_tiltAngle;
    // The model comes first so that a device is already selected when the reader starts; bytes
    // that arrive with none selected are dropped.
    UpdateModel();
    UpdateCommPort();
}

// Callable before SetupCtrls, when m_cat is still null: loading the settings gets here through
// UpdateModel.
void CPanAndTilt::Refresh()
{
    if (m_cat)
        m_cat->UpdateCtrls();
}

void CPanAndTilt::ClosePort()
{
    // The reader has to be joined before the mutex is taken. While it reopens a lost line it locks
    // m_portMx itself, so waiting for it with the lock held could deadlock.
    m_readerRun.store(false);
    m_reader.Join();
    CMutexLock lock(m_portMx);
    m_serial.Close();
}

// Closes whatever is open, then opens m_portNum and starts a new reader. It leaves m_portStatus at
// off, failed or open; in the first two cases no reader runs and m_readerRun stays false, which
// ShowLine relies on.
void CPanAndTilt::UpdateCommPort()
{
    // A reader whose line hung up has let the port go and is waiting to open it again: it stops too.
    if (m_serial.IsOpen() || m_reader.Joinable()) {
        ClosePort();
        Sleep(kPortClosePauseMs);
    }
    if (m_portNum <= 0) {
        m_portStatus = kPortOff;
        return;
    }
    bool opened = false;
    {
        // The sender thread of the selected device may be running, so the port is opened under the
        // same mutex that guards its writes.
        CMutexLock lock(m_portMx);
        opened = PanTilt::OpenUnitPort(m_serial, m_portNum);
    }
    if (!opened) {
        m_portStatus = kPortFailed;
        return;
    }
    // Clears what the watch kept from the previous port. Otherwise an old lost or quiet state
    // would turn the lamp to failed, or old unanswered frames would count against the new line.
    m_watch.Heard();
    m_watch.Set(PanTilt::LineWatch::kAnswering);
    // Set before the thread starts: ReadUnitLine tests the flag first and would return at once if
    // it were still false.
    m_readerRun.store(true);
    // The reader gets the number the port was opened on: the operator may choose another while it runs.
    m_reader.Start("PanTiltReader", ThreadPriority::Normal, [this, portNum = m_portNum] { ReaderLoop(portNum); });
    m_portStatus = kPortOpen;
}

// Body of the reader thread; it returns when ClosePort clears m_readerRun.
void CPanAndTilt::ReaderLoop(int portNum)
{
    const PanTilt::UnitLine line{m_serial, m_portMx, portNum, Kel4Alarm::kPanTiltLine, "Pan and tilt", m_watch};
    // The device is looked up again for each block of up to kReadBlock bytes, so a model change
    // takes effect without restarting the reader. Without a device the block is dropped.
    PanTilt::ReadUnitLine(line, m_readerRun, kReadBlock, [this](const uint8_t* bytes, uint32_t n) {
        if (IPanTiltDevice* d = Device())
            d->ProcessData(bytes, n);
    });
}

// Retires the selected driver and starts the one m_model names. m_device still points to the old
// driver on entry, although m_model already holds the new choice.
void CPanAndTilt::UpdateModel()
{
    if (IPanTiltDevice* d = Device()) {
        d->AllStop();
        // AllStop only queues its frames, so the sender needs this time to write them before Stop
        // ends it.
        Sleep(kModelStopPauseMs);
        d->Stop();
        // The reader may still be inside ProcessData with the old pointer. It stays valid because
        // the drivers live in m_devices until the controller is destroyed.
        m_device.store(nullptr);
    }
    // Model 0 or an unknown number leaves m_device null, and the handlers then send nothing.
    if (IPanTiltDevice* d = DeviceOfModel(m_model)) {
        m_device.store(d);
        d->Start();
    }
    Refresh();
}

// Sends the stored limits, speeds and brake powers to the head and takes over its reported angles.
// If there is no device or no open port it returns with m_needsInit unchanged, so at start-up
// OnPoll tries again on each poll until it succeeds.
void CPanAndTilt::InitDevice()
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    if (!m_serial.IsOpen()) {
        // With no port to write to, the sender thread is ended; Start below brings it back once a
        // port is open.
        d->Stop();
        return;
    }
    d->Start();
    // These calls return the last known angles and at the same time ask the head for fresh ones,
    // which are read after the settling pause below.
    m_panAngle = d->GetPanAngle();
    m_tiltAngle = d->GetTiltAngle();
    // The handlers are reused because they also part limits that meet before sending them.
    OnPanMinAngle();
    OnPanMaxAngle();
    OnTiltMinAngle();
    OnTiltMaxAngle();
    d->SetSpeed(kAxisPan, m_panSpeed);
    Refresh();
    d->SetSpeed(kAxisTilt, m_tiltSpeed);
    Refresh();
    d->SetBrakePower(kAxisPan, m_panBrakePower);
    Refresh();
    d->SetBrakePower(kAxisTilt, m_tiltBrakePower);
    Refresh();
    // Gives the sender time to write the queue and the reader time to deliver the replies, so the
    // angles read next can be fresh ones.
    Sleep(kInitSettleMs);
    m_panAngle = d->GetPanAngle();
    m_tiltAngle = d->GetTiltAngle();
    m_needsInit = false;
    // Puts the demand sliders at the reported angle, without sending any movement.
    m_panDemand = m_panAngle;
    m_tiltDemand = m_tiltAngle;
}

// One step of a running pan sweep. With limits 0 and 360, a head moving up turns once it reports
// 359.75 or more, and one moving down at 0.25 or less. Between the ends, resend decides whether
// the current target is repeated: OnPoll asks for that, OnTrigger only looks for the turn.
void CPanAndTilt::PanAutoSweep(bool resend)
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    if (m_panToMax) {
        // m_panAngle was copied by the last UpdateControls, which both callers run after the
        // sweep, so the turn is decided on the angle from the previous pass.
        if (m_panAngle >= m_panMax - kTurnMargin) {
            m_panToMax = false;
            d->SetPanAngle(m_panMin);
        } else if (resend) {
            d->SetPanAngle(m_panMax);
        }
    } else if (m_panAngle <= m_panMin + kTurnMargin) {
        m_panToMax = true;
        d->SetPanAngle(m_panMax);
    } else if (resend) {
        d->SetPanAngle(m_panMin);
    }
}

// The same step for tilt. With the default limits of -45 and 45 the head turns at 44.75 on the way
// up and at -44.75 on the way down.
void CPanAndTilt::TiltAutoSweep(bool resend)
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    if (m_tiltToMax) {
        if (m_tiltAngle >= m_tiltMax - kTurnMargin) {
            m_tiltToMax = false;
            d->SetTiltAngle(m_tiltMin);
        } else if (resend) {
            d->SetTiltAngle(m_tiltMax);
        }
    } else if (m_tiltAngle <= m_tiltMin + kTurnMargin) {
        m_tiltToMax = true;
        d->SetTiltAngle(m_tiltMax);
    } else if (resend) {
        d->SetTiltAngle(m_tiltMin);
    }
}

// The reader only records the state of the line in m_watch; this turns it into the lamp's status
// on the main thread. Lost and quiet both show as failed.
void CPanAndTilt::ShowLine()
{
    // Only an open port has a line to judge: off and failed to open say what they are already.
    if (m_portStatus == kPortOff || !m_readerRun.load())
        return;
    const int status = m_watch.Get() == PanTilt::LineWatch::kAnswering ? kPortOpen : kPortFailed;
    // Redraws only on a change, since this runs on every poll and trigger.
    if (status == m_portStatus)
        return;
    m_portStatus = status;
    Refresh();
}

// The regular pass: it finishes a pending initialisation first, so a sweep starts from limits the
// head has been given, then repeats the sweep targets and fetches the angles.
void CPanAndTilt::OnPoll()
{
    ShowLine();
    if (m_needsInit)
        InitDevice();
    if (m_panSweep && Device())
        PanAutoSweep(true);
    if (m_tiltSweep && Device())
        TiltAutoSweep(true);
    UpdateControls();
}

// Like OnPoll, but it neither initialises the device nor repeats targets, so during a sweep it
// sends a new target only at a turn.
void CPanAndTilt::OnTrigger()
{
    ShowLine();
    if (m_panSweep && Device())
        PanAutoSweep(false);
    if (m_tiltSweep && Device())
        TiltAutoSweep(false);
    UpdateControls();
}

// Copies the angles from the driver and redraws if something changed. Each call also makes the
// driver ask the head again, which keeps the angles coming that the sweeps depend on.
void CPanAndTilt::UpdateControls()
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    bool changed = false;
    const double pan = d->GetPanAngle();
    if (pan != m_panAngle) {
        m_panAngle = pan;
        changed = true;
    }
    // During a sweep the demand slider follows the head. Otherwise the demand keeps what the
    // operator asked for, even while the head is still on its way.
    if (m_panSweep && pan != m_panDemand) {
        m_panDemand = pan;
        changed = true;
    }
    const double tilt = d->GetTiltAngle();
    if (tilt != m_tiltAngle) {
        m_tiltAngle = tilt;
        changed = true;
    }
    if (m_tiltSweep && tilt != m_tiltDemand) {
        m_tiltDemand = tilt;
        changed = true;
    }
    if (changed)
        Refresh();
}

// Rebuilds the list and returns the entry of the chosen port, or null when m_portNum matches none,
// as a negative number would.
CELEnt* CPanAndTilt::PopulateCOMPortList(CEList& list, void*)
{
    list.m_ents.clear();
    list.m_ents.emplace_back("Off", 0.0);
    // Keeps an index and not a pointer, because adding entries may move those already in the list.
    size_t current = m_portNum == 0 ? 0 : SIZE_MAX;
    for (int n : PanTilt::ComPortNumbers(m_portNum)) {
        if (n == m_portNum)
            current = list.m_ents.size();
        list.m_ents.emplace_back("COM" + std::to_string(n), double(n));
    }
    return current == SIZE_MAX ? nullptr : &list.m_ents[current];
}

// Works on the device still selected, so the change handlers call it before they switch the port
// or the model.
void CPanAndTilt::Reset()
{
    if (IPanTiltDevice* d = Device())
        d->AllStop();
    m_panBrake = 0;
    m_tiltBrake = 0;
}

// The list has already written the new number to m_portNum, but m_serial is still the old port
// until UpdateCommPort. InitDevice then sets up the head on the new port, or ends the sender if
// the port did not open.
void CPanAndTilt::OnCommPortChanged()
{
    Reset();
    Refresh();
    UpdateCommPort();
    InitDevice();
    Refresh();
}

// UpdateModel has to come before InitDevice, which works on whatever device is selected by then.
void CPanAndTilt::OnModelChanged()
{
    Reset();
    Refresh();
    UpdateModel();
    InitDevice();
    Refresh();
}

void CPanAndTilt::OnPanAngleChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetPanAngle(m_panDemand);
    Refresh();
}

void CPanAndTilt::OnTiltAngleChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetTiltAngle(m_tiltDemand);
    Refresh();
}

// The limit just moved gives way, not the other one: with a maximum of 10, a minimum set to 10 or
// to 50 becomes 9.
void CPanAndTilt::OnPanMinAngle()
{
    if (m_panMax <= m_panMin)
        m_panMin = m_panMax - kLimitGap;
    if (IPanTiltDevice* d = Device())
        d->SetMinLimit(kAxisPan, m_panMin);
    Refresh();
}

// Here the maximum gives way: with a minimum of 10, a maximum set to 5 becomes 11.
void CPanAndTilt::OnPanMaxAngle()
{
    if (m_panMin >= m_panMax)
        m_panMax = m_panMin + kLimitGap;
    if (IPanTiltDevice* d = Device())
        d->SetMaxLimit(kAxisPan, m_panMax);
    Refresh();
}

// With a maximum of 45, a tilt minimum set to 60 becomes 44.
void CPanAndTilt::OnTiltMinAngle()
{
    if (m_tiltMax <= m_tiltMin)
        m_tiltMin = m_tiltMax - kLimitGap;
    if (IPanTiltDevice* d = Device())
        d->SetMinLimit(kAxisTilt, m_tiltMin);
    Refresh();
}

// With a minimum of -45, a tilt maximum set to -60 becomes -44.
void CPanAndTilt::OnTiltMaxAngle()
{
    if (m_tiltMin >= m_tiltMax)
        m_tiltMax = m_tiltMin + kLimitGap;
    if (IPanTiltDevice* d = Device())
        d->SetMaxLimit(kAxisTilt, m_tiltMax);
    Refresh();
}

void CPanAndTilt::OnPanSpeedChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetSpeed(kAxisPan, m_panSpeed);
    Refresh();
}

void CPanAndTilt::OnTiltSpeedChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetSpeed(kAxisTilt, m_tiltSpeed);
    Refresh();
}

// Runs after m_panSweep has changed, through the check or OnPanStop, and starts or stops the
// movement to match. Only one axis sweeps at a time, so starting pan ends a tilt sweep.
void CPanAndTilt::OnPanAutoSweep()
{
    if (IPanTiltDevice* d = Device()) {
        if (m_panSweep) {
            if (m_tiltSweep) {
                d->TiltStop();
                Sleep(kSweepSwitchMs);
                // Without this the next OnPoll would repeat the tilt target and set the stopped
                // axis moving again.
                m_tiltSweep = 0;
            }
            // Resumes in the last direction unless the head is already at that end. With limits 0
            // and 360 and the sweep heading up, a head at 100 goes to 360, and one at 359.9 turns
            // and goes to 0.
            if (m_panToMax && m_panAngle < m_panMax - kTurnMargin) {
                d->SetPanAngle(m_panMax);
            } else {
                m_panToMax = false;
                d->SetPanAngle(m_panMin);
            }
        } else {
            d->PanStop();
        }
    }
    // Done even without a device, so that the limit sliders match the checks.
    UpdateSliders();
    Refresh();
}

// The counterpart of OnPanAutoSweep: starting tilt ends a pan sweep and clears its check.
void CPanAndTilt::OnTiltAutoSweep()
{
    if (IPanTiltDevice* d = Device()) {
        if (m_tiltSweep) {
            if (m_panSweep) {
                m_panSweep = 0;
                d->PanStop();
                Sleep(kSweepSwitchMs);
            }
            if (m_tiltToMax && m_tiltAngle < m_tiltMax - kTurnMargin) {
                d->SetTiltAngle(m_tiltMax);
            } else {
                m_tiltToMax = false;
                d->SetTiltAngle(m_tiltMin);
            }
        } else {
            d->TiltStop();
        }
    }
    UpdateSliders();
    Refresh();
}

// The flag is cleared before OnPanAutoSweep is called, which then takes its stopping branch and
// enables the limit sliders again.
void CPanAndTilt::OnPanStop()
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    if (m_panSweep) {
        m_panSweep = 0;
        OnPanAutoSweep();
    } else {
        d->PanStop();
    }
}

void CPanAndTilt::OnTiltStop()
{
    IPanTiltDevice* d = Device();
    if (!d)
        return;
    if (m_tiltSweep) {
        m_tiltSweep = 0;
        OnTiltAutoSweep();
    } else {
        d->TiltStop();
    }
}

// The sweep flags are cleared as well as the axes stopped, or the next OnPoll would send a sweep
// target and start the head again.
void CPanAndTilt::OnAllStop()
{
    m_panSweep = 0;
    m_tiltSweep = 0;
    if (IPanTiltDevice* d = Device())
        d->AllStop();
    UpdateSliders();
    Refresh();
}

void CPanAndTilt::OnDriveCurrentChanged()
{
    if (IPanTiltDevice* d = Device()) {
        d->SetSpeed(kAxisPan, m_panSpeed);
        d->SetSpeed(kAxisTilt, m_tiltSpeed);
    }
    Refresh();
}

void CPanAndTilt::OnPanBrakeChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetBrake(kAxisPan, m_panBrake != 0);
    Refresh();
}

void CPanAndTilt::OnTiltBrakeChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetBrake(kAxisTilt, m_tiltBrake != 0);
    Refresh();
}

void CPanAndTilt::OnPanBrakePowerChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetBrakePower(kAxisPan, m_panBrakePower);
    Refresh();
}

void CPanAndTilt::OnTiltBrakePowerChanged()
{
    if (IPanTiltDevice* d = Device())
        d->SetBrakePower(kAxisTilt, m_tiltBrakePower);
    Refresh();
}

// The limits of an axis are locked while it sweeps between them. A slider that was not created is
// skipped, and one without a window only has its flag set.
void CPanAndTilt::UpdateSliders()
{
    const bool enable[] = {!m_panSweep, !m_panSweep, !m_tiltSweep, !m_tiltSweep};
    for (int i = kPanMinSlider; i <= kTiltMaxSlider; ++i) {
        CECtrl* s = m_limitSliders[i];
        if (!s)
            continue;
        s->SetFlag(ECF_ENABLED, enable[i]);
        if (s->GetSafeHwnd())
            s->Update(1);
    }
}

namespace {

CECtrl* Label(CCtrlCat& cat, const char* text)
{
    CECtrl* l = cat.InsCtrl(kLabelW, ECT_LABEL, text);
    if (l)
        l->m_style = CEStyle::s_scrn3;
    return l;
}

// The slider is bound to the caller's variable, a double for angles and an int for speeds, so the
// variable must outlive the control. Returns null when the control could not be made.
template <class T>
CESlider* Slider(CCtrlCat& cat, T& value, double min, double max, int decimals, int labelW, const char* caption)
{
    auto* s = static_cast<CESlider*>(cat.InsCtrl(kSliderW, ECT_SLIDER, value));
    if (!s)
        return nullptr;
    s->SetRange(min, max, min);
    s->SetStep(1.0);
    s->m_execOnRelease = 1;
    s->SetupLabel(labelW, 1.0, decimals, kPlainValue, "");
    if (caption)
        s->m_text = caption;
    return s;
}

} // namespace

// One row of the panel and what its controls are bound to; a kind leaves the fields it has no use
// for empty.
struct CPanAndTilt::PanelRow {
    enum Kind {
        kTitle,   // the panel's title
        kPort,    // the COM port: its status lamp and its list
        kModel,   // the device model's list
        kSweep,   // an axis's auto-sweep check and its stop button
        kDemand,  // the angle asked of an axis, between its limits, with the angle reached
        kLimit,   // one of an axis's limits, within its whole range; disabled while the axis sweeps
        kSpeed,   // an axis's motor speed
        kStopAll, // the button that stops every command
    };
    Kind kind;
    const char* text;                // the row's label; the title's, check's or button's text
    const char* caption;             // a slider's caption, the lamp's tip or the stop button's text
    void (CPanAndTilt::*onChange)(); // the handler of the row's list, check, slider or button
    void (CPanAndTilt::*onStop)();   // the sweep row's stop button
    int CPanAndTilt::*setting;       // the sweep's check or the speed
    double CPanAndTilt::*angle;      // the angle asked for, or the limit
    Axis axis;
    int limitSlider; // which of the limit sliders a limit row is
};

namespace {

using Row = CPanAndTilt::PanelRow;
using P = CPanAndTilt;

// The panel, top to bottom.
const Row kPanelRows[] = {
    // kind, text, caption, onChange, onStop, setting, angle, axis, limitSlider
    {Row::kTitle, "Configure a Pan and Tilt Device", nullptr, nullptr, nullptr, nullptr, nullptr, P::kAxisPan, 0},
    {Row::kPort, "COM Port", "COM Port Status", &P::OnCommPortChanged, nullptr, nullptr, nullptr, P::kAxisPan, 0},
    {Row::kModel, "Model", nullptr, &P::OnModelChanged, nullptr, nullptr, nullptr, P::kAxisPan, 0},
    {Row::kSweep, "Pan Auto Sweep", "Pan Stop", &P::OnPanAutoSweep, &P::OnPanStop, &P::m_panSweep, nullptr, P::kAxisPan,
     0},
    {Row::kDemand, "Pan Angle", nullptr, &P::OnPanAngleChanged, nullptr, nullptr, &P::m_panDemand, P::kAxisPan, 0},
    {Row::kLimit, "Pan Min", "Pan Minimum Angle", &P::OnPanMinAngle, nullptr, nullptr, &P::m_panMin, P::kAxisPan,
     kPanMinSlider},
    {Row::kLimit, "Pan Max", "Pan Maximum Angle", &P::OnPanMaxAngle, nullptr, nullptr, &P::m_panMax, P::kAxisPan,
     kPanMaxSlider},
    {Row::kSpeed, "Pan Speed", "Pan Motor Speed", &P::OnPanSpeedChanged, nullptr, &P::m_panSpeed, nullptr, P::kAxisPan,
     0},
    {Row::kSweep, "Tilt Auto Sweep", "Tilt Stop", &P::OnTiltAutoSweep, &P::OnTiltStop, &P::m_tiltSweep, nullptr,
     P::kAxisTilt, 0},
    {Row::kDemand, "Tilt Angle", nullptr, &P::OnTiltAngleChanged, nullptr, nullptr, &P::m_tiltDemand, P::kAxisTilt, 0},
    {Row::kLimit, "Tilt Min", "Tilt Minimum Angle", &P::OnTiltMinAngle, nullptr, nullptr, &P::m_tiltMin, P::kAxisTilt,
     kTiltMinSlider},
    {Row::kLimit, "Tilt Max", "Tilt Maximum Angle", &P::OnTiltMaxAngle, nullptr, nullptr, &P::m_tiltMax, P::kAxisTilt,
     kTiltMaxSlider},
    {Row::kSpeed, "Tilt Speed", "Tilt Motor Speed", &P::OnTiltSpeedChanged, nullptr, &P::m_tiltSpeed, nullptr,
     P::kAxisTilt, 0},
    {Row::kStopAll, "Stop All Commands", nullptr, &P::OnAllStop, nullptr, nullptr, nullptr, P::kAxisPan, 0},
};

// Each axis's limits, the angle it reached, and the whole range its limits may take.
struct AxisAngles {
    // Pointers to members keep the table constant and free of any object; AddRow applies them to
    // its own with this->*.
    double CPanAndTilt::*min;
    double CPanAndTilt::*max;
    double CPanAndTilt::*reached;
    double range;
};
// Indexed by a row's Axis, so the order has to follow kAxisPan = 0 and kAxisTilt = 1.
const AxisAngles kAxisAngles[] = {
    {&P::m_panMin, &P::m_panMax, &P::m_panAngle, kPanRange},     // kAxisPan
    {&P::m_tiltMin, &P::m_tiltMax, &P::m_tiltAngle, kTiltRange}, // kAxisTilt
};

} // namespace

// Builds the panel from kPanelRows. The title is added apart from the loop because it has its own
// height and spacing. The shifts add up to 16 + 13 * 22 + 10 = 312 pixels, which grows by 22 with
// each new row.
void CPanAndTilt::SetupCtrls(COruWnd& wnd)
{
    CCtrlCat* cat = wnd.GetCat("Pan and Tilt", 1, 0, 0);
    if (!cat)
        return;
    m_cat = cat;
    if (cat->hdrLabel)
        cat->hdrLabel->m_style.font = &Oru::largeF;
    cat->SetCtrlY(kTitleH);
    AddRow(*cat, kPanelRows[0]);
    cat->ShiftY(kTitleToRow, kRowsLeft);
    cat->SetCtrlY(kRowH);
    for (size_t i = 1; i < std::size(kPanelRows); ++i) {
        AddRow(*cat, kPanelRows[i]);
        cat->ShiftY(kRowToRow, kRowsLeft);
    }
    cat->ShiftY(kEndGap, kRowsLeft);
    // A sweep may already be on when the panel is built, so the new limit sliders get their
    // enabled state here.
    UpdateSliders();
}

void CPanAndTilt::AddRow(CCtrlCat& cat, const PanelRow& row)
{
    // Looked up for every kind of row, which is why rows that belong to no axis still carry a
    // valid one, kAxisPan.
    const AxisAngles& axis = kAxisAngles[row.axis];
    switch (row.kind) {
    case PanelRow::kTitle:
        if (CEText* t = cat.InsText(kTitleW, row.text))
            t->m_style = CEStyle::s_scrn6;
        break;
    case PanelRow::kPort:
        Label(cat, row.text);
        // The lamp is bound to m_portStatus: code that changes the status only has to call
        // Refresh.
        if (CECtrl* lamp = cat.InsCtrl(kLampW, ECT_LED, m_portStatus))
            lamp->m_tip = row.caption;
        if (auto* c = static_cast<CECombo*>(cat.InsCtrl(kPortComboW, ECT_COMBO, m_portNum))) {
            // m_portNum has to receive the value of an entry and not its position: in a list of
            // Off, COM3 and COM7, the last is at position 2 but must give 7.
            c->m_values = 1;
            c->m_style.font = &Oru::largeF;
            c->SetListCallback(this, &CPanAndTilt::PopulateCOMPortList);
            c->SetCallback(this, row.onChange);
        }
        break;
    case PanelRow::kModel:
        Label(cat, row.text);
        if (auto* c = static_cast<CECombo*>(cat.InsCtrl(kModelComboW, ECT_COMBO, m_model))) {
            c->m_style.font = &Oru::largeF;
            // Takes position 0, so the drivers that follow get positions from 1, the same numbers
            // DeviceOfModel expects.
            c->AddString("None");
            for (auto& d : m_devices)
                c->AddString(d->GetName());
            c->SetCallback(this, row.onChange);
        }
        break;
    case PanelRow::kSweep:
        if (CECtrl* c = cat.InsCtrl(kHalfRowW, ECT_CHECK, this->*row.setting)) {
            c->m_text = row.text;
            c->m_style.font = &Oru::largeF;
            c->SetCallback(this, row.onChange);
        }
        if (CEBtn* b = cat.InsBtn(kHalfBtnW, row.caption, 0, this, row.onStop))
            b->m_style.font = &Oru::largeF;
        break;
    case PanelRow::kDemand:
        Label(cat, row.text);
        if (CESlider* s = Slider(cat, this->*row.angle, this->*axis.min, this->*axis.max, 0, kAngleLabelW, nullptr)) {
            // Passes the addresses of the limits, so the range can follow when the limit rows or
            // their handlers change them.
            s->DynRange(&(this->*axis.min), &(this->*axis.max), nullptr);
            s->m_sliderStyle = kSliderBarStyle;
            s->m_actual = &(this->*axis.reached);
            s->SetCallback(this, row.onChange);
        }
        break;
    case PanelRow::kLimit:
        Label(cat, row.text);
        // Stored even when null: UpdateSliders needs the pointer later and skips empty slots.
        if ((m_limitSliders[row.limitSlider] =
                 Slider(cat, this->*row.angle, -axis.range, axis.range, 0, kAngleLabelW, row.caption)))
            static_cast<CESlider*>(m_limitSliders[row.limitSlider])->SetCallback(this, row.onChange);
        break;
    case PanelRow::kSpeed:
        Label(cat, row.text);
        if (CESlider* s = Slider(cat, this->*row.setting, kMinSpeed, kMaxSpeed, -1, kSpeedLabelW, row.caption))
            s->SetCallback(this, row.onChange);
        break;
    case PanelRow::kStopAll:
        if (CEBtn* b = cat.InsBtn(kStopAllW, row.text, 0, this, row.onChange))
            b->m_style.font = &Oru::largeF;
        break;
    }
}
