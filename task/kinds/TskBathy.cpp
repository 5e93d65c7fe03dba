// CTskBathy: construction, settings, panels and screen controls, CalcTgts with the per-beam profile and its export; the kin classes CTskSingle, CTskArea, CTskCut, CTskDual and CTskFT.
#include "task/kinds/TskBathy.h"

#include <cmath>
#include <cstdio>

#include "core/base/OruReport.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "core/math/TgtCalc.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "data/SpdSnd.h"
#include "data/Tgt.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/TaskReportCodes.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

// Turns the targets of a ping record into positions and gathers, beam by beam, how far each lies
// from the mean depth of its ping. CalcTgts places the targets from the receiver and transmitter
// poses and adds them to m_profile; ProfileLines averages those sums, ExportProfile writes the
// lines to a chosen file and ResetProfile clears them. The panel, the screen controls and the
// settings work on the same task fields, such as ZPlane. Selectors are tied to ping slots in
// OnCreate, once the window exists, and controls are destroyed before the selectors they refer to.
ORU_IMPLEMENT_DYNCREATE(CTskBathy, CTask)
ORU_IMPLEMENT_DYNCREATE(CTskSingle, CTskBathy)
ORU_IMPLEMENT_DYNCREATE(CTskArea, CTskBathy)
ORU_IMPLEMENT_DYNCREATE(CTskCut, CTskBathy)
ORU_IMPLEMENT_DYNCREATE(CTskDual, CTskBathy)
ORU_IMPLEMENT_DYNCREATE(CTskFT, CTask)

CTskBathy::SaveDialog CTskBathy::s_saveDialog = &Gui::SaveFileDialog;

namespace {

constexpr int kLabelW = 60;
constexpr int kCtrlW = 150;
constexpr int kValueW = 50;
constexpr int kCheckW = 50;
constexpr int kBtnW = 100;
constexpr int kDepthLabelW = 40;
// Bits of DwFlags this task draws by default: image, boundaries and targets.
constexpr uint32_t kDrawImage = 0x1, kDrawBounds = 0x2, kDrawTargets = 0x4;
// Screen control sets: the depth slider, and the view switches placed at kModeX.
constexpr int kDepthSet = CAT_ANCHORED | CAT_LEFT | CAT_TOP;
constexpr int kModeSet = CAT_ANCHORED | CAT_RIGHT | CAT_TOP;
constexpr int kModeX = 190;
constexpr int kModeTop = 5;
constexpr int kDepthDrop = 4;
// Bearings are narrowed a little for placing, so edge beams stay inside the receiver's cone.
constexpr double kBearingScale = 0.99;
constexpr double kQuadrant = 90.0;

// Takes any pointer, so one helper serves both the slot and the nodes in the alarm text of
// CalcTgts.
const char* OnOff(const void* p)
{
    return p ? "ON" : "OFF";
}

// A step of 0 leaves the slider with the step it was created with. The result is null when no
// slider could be made, so a caller that keeps the pointer has to test it.
template <class T>
CESlider* Slider(CCtrlCat* cat, CTask* task, T& field, double min, double max, double step, int unit, int decimals,
                 const char* tip)
{
    CESlider* s = TaskCtrls::Slider(cat, task, kCtrlW, field, min, max);
    if (!s)
        return nullptr;
    if (step > 0.0)
        s->SetStep(step);
    s->SetupLabel(kValueW, 1.0, decimals, unit, "");
    s->m_tip = tip;
    return s;
}

// The heading's quadrant, 0 to 3, of any heading in degrees.
int HeadingQuadrant(double heading)
{
    // A NaN or infinite heading has no defined conversion to int, so it counts as quadrant 0.
    if (!std::isfinite(heading))
        return 0;
    // fmod keeps the sign of its first argument, hence the added turn and the second reduction:
    // -90 becomes 270 and gives quadrant 3, while 450 becomes 90 and gives quadrant 1.
    const double h = std::fmod(std::fmod(heading, 360.0) + 360.0, 360.0);
    return int(h) / int(kQuadrant) % 4;
}

} // namespace

CTskBathy::CTskBathy()
{
    NPings = 1;
    DwFlags |= kDrawImage | kDrawBounds | kDrawTargets;
    // The cast makes the object pointer match the class of the member function pointer.
    m_rxSel.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txSel.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskBathy::~CTskBathy()
{
    // The selectors are members: the catalogues let go of them before they go.
    DestroyCtrls();
    Unlink();
}

int CTskBathy::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    // The base constructor part set NPings to 1, so the one selector pair works on slot 0.
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxSel, m_txSel);
    return 0;
}

void CTskBathy::Settings(CESetObj& obj)
{
    // The base settings run before m_mainLock is taken; the lock then covers the fields of this
    // class until the return.
    CTask::Settings(obj);
    CMutexLock lock(m_mainLock);
    obj.Item("ZPlane", ZPlane);
    obj.Item("GateRange", GateRange);
    obj.Item("DigType", DigType);
    obj.Item("GateType", GateType);
    obj.Item("XOver", XOver);
    obj.Item("LClip", LClip);
    obj.Item("RClip", RClip);
}

void CTskBathy::DrawModel(CDsp& dsp)
{
    CTask::DrawModel(dsp);
}

void CTskBathy::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    CCtrlCat* cat = GetCat("Digitisation", CAT_HEADER, 0, 0);
    cat->InsText(kLabelW, "Draw");
    const struct {
        const char* caption;
        uint32_t bit;
    } draws[] = {{"Image", kDrawImage}, {"Bounds", kDrawBounds}, {"Targets", kDrawTargets}};
    // All three boxes are bound to the same DwFlags word, and m_mask ties each to its own bit.
    for (const auto& d : draws)
        if (auto* c = static_cast<CECheck*>(TaskCtrls::Bind(cat, this, kCheckW, ECT_CHECK, DwFlags))) {
            c->m_text = d.caption;
            c->m_mask = int(d.bit);
        }
    cat->NewLn();
    cat->InsText(kLabelW, "Gate");
    TaskCtrls::TextCombo(
        cat, this, kCtrlW, GateType,
        {"Auto", "Fixed at Plane", "Track Z Plane", "Based on Terrain", "Based on Terrain (Smoothed)"});
    cat->NewLn();
    cat->InsText(kLabelW, "Min Gate");
    Slider(cat, this, MinZ, 0, 30, 0.1, EUnits::NONE, 1, "Minimum gate from sonar");
    cat->NewLn();
    cat->InsText(kLabelW, "Max Gate");
    Slider(cat, this, MaxZ, 0, 30, 0.1, EUnits::NONE, 1, "Maximum gate from sonar");
    cat->NewLn();
    cat->InsText(kLabelW, "Gate Range");
    Slider(cat, this, GateRange, 0, 100, 0.0, EUnits::NONE, 1, "Height of gates either side of centre");
    cat->NewLn();
    cat->InsText(kLabelW, "z Plane");
    Slider(cat, this, ZPlane, 0, 150, 0.0, EUnits::LENGTH, 1, "z-plane in m to use during planar gate generation");
    cat->NewLn();
    cat->InsText(kLabelW, "Alg Switch");
    Slider(cat, this, XOver, 0, 256, 0.0, EUnits::NONE, 1, "Algorithm cross over switch point");
    cat->NewLn();
    cat->InsText(kLabelW, "Method");
    TaskCtrls::TextCombo(cat, this, kCtrlW, DigType, {"Off", "Auto", "Split"});
    cat->NewLn();
    cat->InsText(kLabelW, "L Clip");
    TaskCtrls::Bind(cat, this, kCtrlW, ECT_EDIT, LClip);
    cat->NewLn();
    cat->InsText(kLabelW, "R Clip");
    TaskCtrls::Bind(cat, this, kCtrlW, ECT_EDIT, RClip);
    cat->NewLn();
    cat->InsBtn(kBtnW, "Reset Profile", 0, this, &CTskBathy::ResetProfile);
    cat->NewLn();
    cat->InsBtn(kBtnW, "Export Profile", 0, this, &CTskBathy::ExportProfile);
    cat->NewLn();

    TaskCtrls::AddSweepCtrls(this, this);
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection", CAT_HEADER, 0, 0), this, m_pings[0], m_rxSel, m_txSel);
}

void CTskBathy::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd)
        return;
    // The base call above also runs for a null window; everything below needs a real one.
    CCtrlCat* cat = wnd;
    // Every bit of the set must be present. The two sets share CAT_ANCHORED and CAT_TOP, so
    // testing for any common bit would place both groups at once.
    if ((flags & kDepthSet) == kDepthSet) {
        cat->ShiftY(kDepthDrop, margin);
        cat->InsText(kDepthLabelW, "Depth");
        // Edits the same ZPlane as the panel slider, but over 2 to 40 instead of 0 to 150 and with
        // two decimals.
        if (CESlider* depth = Slider(cat, this, ZPlane, 2, 40, 0.0, EUnits::LENGTH, 2, ""))
            m_scrnCtrls.AddTail(depth);
        cat->NewLn();
    }
    if ((flags & kModeSet) == kModeSet) {
        // Returns to the top first, so the view switches sit at the same height whether or not the
        // depth row was placed.
        cat->SetY(0);
        cat->ShiftY(kModeTop, kModeX);
        TaskCtrls::AddViewModeCtrls(cat, this, kModeX);
    }
}

// ---------------------------------------------------------------- targets of a second receiver

void CTskBathy::CalcTgts(CTgtRec* rec)
{
    if (!rec)
        return;
    CTskPing* slot = Slot(rec->m_ping.PingID);
    CNode* rx = slot ? slot->node[CTskPing::RX1] : nullptr;
    CNode* tx = slot ? slot->node[CTskPing::TX1] : nullptr;
    // Both ends are needed for a solution. Without them the targets stay as they were, and the
    // alarm tells which of the three is absent.
    if (!rx || !tx) {
        Oru::Alarm(TaskAlarm::kGeneral, 0, "%s: Cannot calculate targets Ping:%s, RX:%s, TX:%s",
                   COruWnd::m_name.c_str(), OnOff(slot), OnOff(rx), OnOff(tx));
        return;
    }
    // Stays 0, and so quadrant 0, without a vehicle or a gyro node.
    double heading = 0.0;
    if (m_vehicle)
        if (auto* gyro = dynamic_cast<CNdGyro*>(m_vehicle->crp.gyroNode))
            gyro->HeadAtCRP(rec->m_tm, heading);
    const int quadrant = HeadingQuadrant(heading);

    CMat txPose;
    double heave = 0.0;
    // The transmitter pose is taken once, at the ping time; place() takes the receiver pose anew
    // for each target, at the time its echo arrives, because the vehicle moves meanwhile.
    tx->GetMatAtTime(rec->m_tm, txPose, heave, true);
    double sosXd = kDefaultSos, sos = kDefaultSos;
    if (m_spdSnd) {
        // Two speeds are in use: the one at the transducer's depth goes into the ping, the average
        // one turns travel time into range.
        sosXd = m_spdSnd->GetXd(txPose.Z());
        sos = m_spdSnd->GetAvg();
    }
    CPing& ping = rec->m_ping;
    ping.SetSOSAtXd(float(sosXd));
    // The cone angle is the complement of the transmit angle, in radians: 0 degrees gives pi/2, 10
    // degrees gives the equivalent of 80.
    const double txCone = ML::pi_2 - rec->m_txAngle * ML::d2r;

    // Places a target with its bearing scaled by scale; false when the beam has no bearing or no solution.
    auto place = [&](const CTgt& t, double scale, CV3& out) {
        // m_nBrg counts thousandths of a beam, so 12345 belongs to beam 12.
        const int beam = t.m_nBrg / 1000;
        if (!ping.m_pBrg || beam < 0 || beam >= ping.NumBeams)
            return false;
        // A negative range index is raised to 0 first, since as unsigned it would wrap to a huge
        // one.
        const double time = ping.GetTime(unsigned(std::max(t.m_nRng, 0)));
        CMat rxPose;
        double h = 0.0;
        rx->GetMatAtTime(rec->m_tm + time, rxPose, h, true);
        // Half the travel time gives the one-way range: 0.02 s at 1500 m/s is 15 m.
        return TgtCalc::RT(&rxPose, 0.5 * time * sos, ML::pi_2 - scale * ping.m_pBrg[beam], &txPose, txCone, out) != 0;
    };

    double sum = 0.0;
    int count = 0;
    for (COruPtr* pos = rec->GetHeadPos(); pos;) {
        CTgt& t = *rec->GetNext(pos);
        CV3 p;
        if (!place(t, kBearingScale, p)) {
            // A target that cannot be placed keeps its old position and is left out of the mean
            // and the profile.
            t.m_state = 0;
            continue;
        }
        t.m_pos = p;
        t.m_level = uint16_t(quadrant);
        // A solution with a non-finite coordinate is stored but marked 0, which keeps it from
        // spoiling the sum.
        t.m_state = p.Finite() ? 1 : 0;
        if (t.m_state) {
            sum += t.m_pos.z;
            ++count;
        }
    }
    // Avoids a division by zero and leaves a ping without placed targets out of m_profilePings.
    if (!count)
        return;
    // The mean needs every target, hence the second pass. Depths of 10 and 12 give a mean of 11
    // and add -1 and +1, so the profile holds the shape across the beams and not the depth itself.
    const double mean = sum / count;
    for (COruPtr* pos = rec->GetHeadPos(); pos;) {
        CTgt& t = *rec->GetNext(pos);
        const int beam = t.m_nBrg / 1000;
        // The profile holds the first kProfileBeams beams; wider fans keep their targets out of it.
        if (!t.m_state || beam < 0 || beam >= kProfileBeams)
            continue;
        // In an entry, x counts the targets, z sums the offsets with the narrowed bearing and y
        // those with the full bearing.
        CV3& entry = m_profile[beam];
        entry.x += 1.0;
        entry.z += t.m_pos.z - mean;
        // With the unscaled bearing; a target without that solution counts as placed.
        CV3 p = t.m_pos;
        place(t, 1.0, p);
        entry.y += p.z - mean;
    }
    ++m_profilePings;
}

void CTskBathy::ResetProfile()
{
    // Entries and ping count are cleared together, because ProfileLines divides one by the other.
    for (CV3& e : m_profile)
        e = CV3();
    m_profilePings = 0;
}

// Gives one line per profile beam, numbered from 1, with zeros for a beam that had no target.
// After 4 pings, a first entry with x 2, z 1 and y 3 becomes "1,0.500,1.500,0.500". The last value
// can exceed 1 when a beam has several targets in one ping.
std::vector<std::string> CTskBathy::ProfileLines() const
{
    std::vector<std::string> lines;
    lines.reserve(kProfileBeams);
    for (int i = 0; i < kProfileBeams; ++i) {
        const CV3& e = m_profile[i];
        const bool some = e.x > 0.0;
        const double share = m_profilePings ? e.x / m_profilePings : 0.0;
        char text[128];
        std::snprintf(text, sizeof text, "%d,%1.3lf,%1.3lf,%1.3lf", i + 1, some ? e.z / e.x : 0.0,
                      some ? e.y / e.x : 0.0, share);
        lines.emplace_back(text);
    }
    return lines;
}

// The dialog is shared by all tasks of this class and its kin. The former one is returned so that
// a caller can put it back; null selects the standard dialog.
CTskBathy::SaveDialog CTskBathy::SetSaveDialog(SaveDialog dlg)
{
    SaveDialog old = s_saveDialog;
    s_saveDialog = dlg ? dlg : &Gui::SaveFileDialog;
    return old;
}

void CTskBathy::ExportProfile()
{
    if (!m_profilePings) {
        Oru::MsgBox(MB_ICON_INFO, "No profile data available");
        return;
    }
    // A save dialog: an open dialog cannot name a file that does not exist yet.
    std::string path = Sys::DataDir() + "*.csv";
    // A false result ends the export without a message.
    if (!s_saveDialog("Select Profile Files", path,
                      {{"Comma Seperated Values (*.csv)", "*.csv"}, {"All Files (*.*)", "*.*"}}, true, this))
        return;
    // Replacing a device or special file would write to the device or take its name away.
    if (Sys::Exists(path) && !Sys::IsRegularFile(path)) {
        Oru::MsgBox(MB_ICON_INFO, "Cannot write the profile to %s: not a regular file", path.c_str());
        return;
    }
    if (!Sys::WriteLatin1Lines(path, ProfileLines()))
        Oru::MsgBox(MB_ICON_INFO, "Cannot write the profile to %s", path.c_str());
}

// ---------------------------------------------------------------- CTskDual

CTskDual::CTskDual()
{
    // Raises the base class's single slot to two before slot 1 is used.
    NPings = 2;
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection 2", CAT_HEADER, 0, 0), this, m_pings[1], m_rxSel2, m_txSel2);
    m_rxSel2.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txSel2.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
}

CTskDual::~CTskDual()
{
    // The second selector pair is destroyed before the base destructor runs, so the controls must
    // go here already. The base destructor then makes both calls again, so each has to bear
    // repeating.
    DestroyCtrls();
    Unlink();
}

int CTskDual::OnCreate()
{
    // Calls the window's OnCreate directly and binds slot 0 itself, so a step added to
    // CTskBathy::OnCreate has to be added here too.
    if (COruWnd::OnCreate() == -1)
        return -1;
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxSel, m_txSel);
    TaskCtrls::BindSelectors(this, m_pings[1], m_rxSel2, m_txSel2);
    return 0;
}

// Derives from CTask and not from CTskBathy, so it has to join the info list itself.
CTskFT::CTskFT()
{
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskFT::~CTskFT()
{
    Unlink();
}
