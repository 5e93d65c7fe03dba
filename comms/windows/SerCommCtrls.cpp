// The hub comms window's face: its control rows, the "SerComm" settings collection and the port settings files it imports and exports.
#include "comms/windows/SerComm.h"

#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/windows/PortRowCtrls.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/settings/ESet.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <cerrno>

namespace {

using PortRowCtrls::AgeSlider;
using PortRowCtrls::BankCombo;
using PortRowCtrls::Combo;
using PortRowCtrls::Heading;
using PortRowCtrls::Headings;
using PortRowCtrls::PortLamp;
using PortRowCtrls::PortString;
using PortRowCtrls::SyncCombo;
using PortRowCtrls::Text;

// Widths of the rows, in interface units.
constexpr int kEnableW = 132;
constexpr int kHubIdLabelW = 55;
constexpr int kHubIdW = 65;
constexpr int kLetterW = 40;
constexpr int kModeW = 90;
constexpr int kSyncW = 55;
constexpr int kBaudW = 65;
constexpr int kDecodeW = 140;
constexpr int kBankW = 35;
constexpr int kMaxW = 30;
constexpr int kAgeW = 50;
constexpr int kLampW = 16;
constexpr int kHzW = 30;
constexpr int kStringW = 130;
// The columns before Decode take 40 + 90 + 55 + 65 = 250 units, so with the gaps a label this wide
// ends near the start of the Decode column. The combos of the lower rows use kDecodeW to sit under
// it.
constexpr int kRowLabelW = 256;
constexpr int kTimeLabelW = 132;
constexpr int kRowStep = 16;
constexpr int kRowX = 5;
constexpr int kSectionGap = 2;
constexpr int kPpsGap = 5;
// Zero is left out because OnEnableBtn reads a hub ID of 0 as no hub selected; the upper end is
// the largest 16-bit ID.
constexpr double kMinHubId = 1.0;
constexpr double kMaxHubId = 65535.0;

// The position is the stored baud code: "9600" is code 5 and "115200" is code 9. Reordering the
// texts would change what saved settings mean.
constexpr const char* kBauds[CLumHubPort::kBaudCodes] = {"300",  "600",   "1200",  "2400",  "4800",
                                                         "9600", "19200", "38400", "57600", "115200"};
constexpr const char* kStatusTip =
    "Status grey = no data, red = data incorrect, yellow = more data expected, green = all ok";

// The headings over the port rows.
constexpr Heading kPortHeadings[] = {
    {kLetterW, "Port", "Port Label"},
    {kModeW, "Mode", "Mode for port (ASCII decode, Binary decode or Echo)"},
    {kSyncW, "Sync", "Sync character used by ASCII data"},
    {kBaudW, "Baud", "Baud rate for port"},
    {kDecodeW, "Decode", "Decode to apply"},
    {kBankW, "Bank", "Bank on which to output sensor data", true},
    {kMaxW, "Max", "Generate alarm after data age exceeds this value"},
    {kAgeW, "Age", "Time since last correct message"},
    {kLampW, "", kStatusTip},
    {kHzW, "Hz", "Data rate of primary decode"},
    {kStringW, "String", "Decoded string", false, true},
};

// The choices of a combo: shown text and stored value.
struct Choice {
    const char* text;
    int value;
};

// The choices of the rows under the ports.
constexpr Choice kPpsEdges[] = {
    {"<none>", CPulsePerSecond::kEdgeNone},
    {"Positive edge", CPulsePerSecond::kEdgePositive},
    {"Negative edge", CPulsePerSecond::kEdgeNegative},
};
constexpr Choice kTimeSources[] = {{"GPS", CLumHubLink::kChoiceGps}, {"PC Clock", CLumHubLink::kChoicePc}};
constexpr Choice kSurveyOutputs[] = {
    {"Disabled", CLumHubLink::kSurveyOff},
    {"Unframed", CLumHubLink::kSurveyUnframed},
    {"Framed", CLumHubLink::kSurveyFramed},
};

// Taking the array by reference lets the compiler deduce N, so the tables need no separate count.
template <size_t N> void AddChoices(CECombo* combo, const Choice (&choices)[N])
{
    for (const Choice& c : choices)
        combo->AddValue(c.text, c.value);
}

// The settings files: where the dialogs start, and what they offer.
constexpr const char* kFileName = "*.xml";
constexpr const char* kFolder = "SerComm";
const std::vector<Gui::FileFilter> kFilters = {{"XML Files (*.xml)", "*.xml"}, {"All Files", "*.*"}};

// These names are keys in the settings files: port 0 is "PortA". SaveSet and LoadSet must agree on
// them, and a change would leave existing files unread for that port.
std::string PortObjName(int p)
{
    return Oru::Format("Port%c", 'A' + p);
}

// Built afresh for each dialog from the current Oru::projDir; the file part is a pattern, not a
// name.
std::string StartPath()
{
    return Oru::projDir + "/" + kFolder + "/" + kFileName;
}

} // namespace

// ---- a hub port's row ----

void CSerComm::ShowDecodingCtrls(const CLumHubPort& port)
{
    // The port number indexes m_decodeCtrls, so a port with a number outside the rows is ignored.
    if (port.m_portNum < 0 || port.m_portNum >= kPorts)
        return;
    const bool decoding = port.IsDecoding();
    CList_Ptr<CECtrl>& ctrls = m_decodeCtrls[port.m_portNum];
    for (COruPtr* pos = ctrls.GetHeadPos(); pos;) {
        CECtrl* c = ctrls.GetNext(pos);
        // Set even before the control has a handle, so a row can be given its state while it is
        // being built.
        c->SetFlag(ECF_SHOWN, decoding);
        if (c->GetSafeHwnd())
            c->Update(1);
    }
}

// ---- the window's rows ----

void CSerComm::SetupCtrls()
{
    // The order of the calls is the order on screen. Port rows leave the move to the next row to
    // the loop, while the other row builders move on themselves.
    AddHubRow();
    ShiftY(kSectionGap, kRowX);
    Headings(*this, kPortHeadings, m_nBanks);
    ShiftY(kRowStep, kRowX);
    for (int p = 0; p < kPorts; ++p) {
        AddPortRow(p);
        ShiftY(kRowStep, kRowX);
    }
    AddPpsRow();
    AddTimeRow();
    AddSurveyRow();
}

void CSerComm::AddHubRow()
{
    ShiftY(kSectionGap, kRowX);
    CECtrl* enable = InsCtrl(kEnableW, ECT_CHECK, m_commsEnabled);
    enable->m_text = "Enable Comms";
    enable->SetCallback(static_cast<CEComm*>(this), &CEComm::OnEnableBtn);
    Text(*this, kHubIdLabelW, "Hub ID", "");
    m_hubIdCtrl = InsCtrl(kHubIdW, ECT_EDIT, m_hubId);
    m_hubIdCtrl->SetRange(kMinHubId, kMaxHubId);
    m_hubIdCtrl->m_text = "Hub ID";
    // Covers a window built while comms are already running; later changes of the switch go
    // through EnableHubIdCtrl.
    m_hubIdCtrl->SetFlag(ECF_ENABLED, m_enabled.load() == 0);
    NewLn();
}

void CSerComm::AddPortRow(int p)
{
    // What follows the mode combo only serves a decoding port.
    CLumHubPort& port = m_ports[p];
    const char letter = char('A' + p);
    // The view must be set before the port is asked to show its decoding controls at the end, as
    // that request comes back to this window through it.
    port.m_view = this;
    // A second build would otherwise add to the pointers of the first.
    m_decodeCtrls[p].RemoveAll();
    Text(*this, kLetterW, Oru::Format("%c", letter).c_str(), "");
    CECombo* mode = Combo(*this, kModeW, port.m_mode, Oru::Format("Port %c Mode", letter));
    mode->AddValue("ASCII", CLumHubPort::kModeAscii);
    mode->AddValue("Binary", CLumHubPort::kModeBinary);
    // The echo source is coded into the mode as kModeEcho plus its port index, and a port is not
    // offered itself: Port B lists A as kModeEcho + 0, skips 1 and goes on with C as kModeEcho +
    // 2.
    for (int q = 0; q < kPorts; ++q)
        if (q != p)
            mode->AddValue(Oru::Format("Echo Port %c", 'A' + q), CLumHubPort::kModeEcho + q);
    mode->SetCallback(&port, &CLumHubPort::OnModeChange);
    AddDecodingCtrls(p, letter);
    // Gives the new controls the visibility that the current mode asks for, since the mode
    // callback runs only on a change.
    port.ShowDecodingCtrls();
}

// Adds the controls in the order of kPortHeadings after Mode, and puts every one in the port's
// list; a control left out of it would stay visible on an echoing port.
void CSerComm::AddDecodingCtrls(int p, char letter)
{
    CLumHubPort& port = m_ports[p];
    CList_Ptr<CECtrl>& keep = m_decodeCtrls[p];
    keep.AddTail(SyncCombo(*this, kSyncW, port.m_syncChar, Oru::Format("Port %c Sync char", letter), *this));
    CECombo* baud = Combo(*this, kBaudW, port.m_baud, Oru::Format("Port %c Baud", letter));
    // The value stored is the index into kBauds, not the rate itself.
    for (int b = 0; b < CLumHubPort::kBaudCodes; ++b)
        baud->AddValue(kBauds[b], b);
    baud->SetCallback(static_cast<CPort*>(&port), &CPort::SetBaud);
    keep.AddTail(baud);
    CECombo* decode = Combo(*this, kDecodeW, port.m_decode, Oru::Format("Port %c Decode", letter));
    decode->LoadSList(CCommsRegistry::s_decodes_names);
    decode->SetCallback(static_cast<CPort*>(&port), &CPort::SetDecode);
    keep.AddTail(decode);
    if (m_nBanks > 1) {
        CECombo* bank = BankCombo(*this, kBankW, port.m_bank, Oru::Format("Port %c Bank", letter), m_nBanks);
        // A new bank repeats SetDecode, just as a new decoder does.
        bank->SetCallback(static_cast<CPort*>(&port), &CPort::SetDecode);
        keep.AddTail(bank);
    }
    CECtrl* age = InsCtrl(kMaxW, ECT_EDIT, port.m_alarmAge);
    age->m_text = Oru::Format("Port %c Age", letter);
    keep.AddTail(age);
    keep.AddTail(AgeSlider(*this, kAgeW, port.m_dataAge, port.m_alarmAge));
    keep.AddTail(PortLamp(*this, kLampW, port));
    keep.AddTail(InsCtrl(kHzW, ECT_LABEL, port.m_rateText));
    keep.AddTail(PortString(*this, kStringW, port));
}

// The edge is kept in m_pps.m_sync. The alarm age typed here also goes to the slider, which gets
// the age and its limit together.
void CSerComm::AddPpsRow()
{
    ShiftY(kPpsGap, kRowX);
    Text(*this, kRowLabelW, "Pulse-Per-Second (PPS) Edge", "");
    CECombo* edge = Combo(*this, kDecodeW, m_pps.m_sync, "PPS Edge");
    AddChoices(edge, kPpsEdges);
    edge->SetCallback(this, &CSerComm::OnPPSEdge);
    if (m_nBanks > 1)
        BankCombo(*this, kBankW, m_pps.m_bank, "PPS Bank", m_nBanks);
    InsCtrl(kMaxW, ECT_EDIT, m_pps.m_alarmAge)->m_text = "PPS Age";
    AgeSlider(*this, kAgeW, m_pps.m_age, m_pps.m_alarmAge);
    InsCtrl(kLampW, ECT_LED, m_pps.m_state);
    ShiftY(kRowStep, kRowX);
}

void CSerComm::AddTimeRow()
{
    // The time source, and the time last given to the library.
    Text(*this, kRowLabelW, "Time Synchronisation (if valid)", "");
    // The combo is bound to m_timeChoice, while Settings stores m_timeSource; OnTimeSource runs
    // after a choice and again after the settings are loaded.
    CECombo* source = Combo(*this, kDecodeW, m_timeChoice, "Time Synchronisation");
    source->m_tip = "If GPS not available Profiler will switch to PC(UTC) time";
    AddChoices(source, kTimeSources);
    source->SetCallback(this, &CSerComm::OnTimeSource);
    ShiftX(1);
    Text(*this, kTimeLabelW, "Data output time: ", "");
    m_labels.AddTail(InsCtrl(kStringW, ECT_LABEL, m_shownTime, &CEFlex::s_er));
    ShiftY(kRowStep, kRowX);
}

// Both controls are kept so that UpdateSurveyNetwork can grey the label together with the combo
// when the library's mode does not let the user change the output.
void CSerComm::AddSurveyRow()
{
    m_surveyText = Text(*this, kRowLabelW, "Network data output", "");
    CECombo* survey = Combo(*this, kDecodeW, m_surveyNet, "Network data output");
    m_surveyCombo = survey;
    AddChoices(survey, kSurveyOutputs);
    m_surveyCombo->SetCallback(this, &CSerComm::OnSurveyNetworkEnable);
    NewLn();
}

// ---- the "SerComm" collection ----

void CSerComm::SaveSet(CESet& set)
{
    // Serves the program's own settings and ExportTo alike, so an exported file has the same
    // collection. If the collection cannot be added, nothing is written.
    CESetCol* col = set.AddCol(kSetCol);
    if (!col)
        return;
    for (int p = 0; p < kPorts; ++p)
        if (CESetObj* obj = col->AddObj(PortObjName(p), kSetObjType))
            m_ports[p].Settings(*obj);
    if (CESetObj* obj = col->AddObj(kPpsObj, kSetObjType))
        m_pps.Settings(*obj);
}

// Applies in a fixed order: the port settings, the PPS edge, the mode codes, then the
// configurations to the hub and the controls. An object missing from the collection leaves that
// port or the PPS as it was.
void CSerComm::LoadSet(CESet& set)
{
    CESetCol* col = set.GetCol(kSetCol);
    // Without the collection the ports keep their present settings and no configuration is sent;
    // only the controls are refreshed.
    if (!col) {
        UpdateCtrls();
        return;
    }
    for (int p = 0; p < kPorts; ++p)
        if (CESetObj* obj = col->GetObj(PortObjName(p)))
            m_ports[p].Settings(*obj);
    // The edge selection is read before any configuration goes out: echoing ports carry it.
    if (CESetObj* obj = col->GetObj(kPpsObj)) {
        m_pps.Settings(*obj);
        // The file can hold any number here, so one outside the offered edges is brought to the
        // nearest end of their range.
        m_pps.m_sync = std::clamp(m_pps.m_sync, int(CPulsePerSecond::kEdgeNone), int(CPulsePerSecond::kEdgeNegative));
    }
    // Runs over all ports, including those the file did not mention, once every mode has been
    // read.
    for (CLumHubPort& port : m_ports) {
        port.UpdateModeCode();
        port.ShowDecodingCtrls();
    }
    SendAllPortConfigs();
    UpdateCtrls();
}

// The file is read in full before LoadSet touches the window, so a file that cannot be read leaves
// the current settings unchanged.
bool CSerComm::ImportFrom(const std::string& path)
{
    CESet set(0);
    if (!set.Load(path)) {
        Oru::Alarm(CommsAlarm::kSettingsFile, 1, "SerComm: Cannot read settings file %s", path.c_str());
        return false;
    }
    LoadSet(set);
    return true;
}

// The set is filled in memory first; the folder and the file are touched only after that.
bool CSerComm::ExportTo(const std::string& path)
{
    CESet set(1);
    SaveSet(set);
    // The folder is made as the file is written (a data folder named but not yet made, a new folder
    // typed in the dialog); a file that still cannot be written is said, never passed over.
    if (!Sys::CreateParentDirs(path) || !set.Save(path)) {
        Oru::Alarm(CommsAlarm::kSettingsFile, 1, "SerComm: Cannot write settings file %s (%s)", path.c_str(),
                   Oru::ErrorString(uint32_t(errno)).c_str());
        return false;
    }
    return true;
}

// path goes in as the starting point and comes back as the chosen file. A cancelled dialog changes
// nothing, and a window without a handle is not given as the parent.
void CSerComm::Import()
{
    std::string path = StartPath();
    if (Gui::OpenFileDialog("Select XML settings file to open", path, kFilters, GetSafeHwnd() ? this : nullptr))
        ImportFrom(path);
}

// Follows Import with the save dialog; a failed write is reported by ExportTo, so its result is
// not needed here.
void CSerComm::Export()
{
    std::string path = StartPath();
    if (Gui::SaveFileDialog("Select XML settings file to create", path, kFilters, true, GetSafeHwnd() ? this : nullptr))
        ExportTo(path);
}
