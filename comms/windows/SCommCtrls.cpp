// The serial comms window's controls: the PC port form or rows, the decoding columns and the sonar-head port rows it lends to the sonar serial window.
#include "comms/windows/SComm.h"

#include "comms/decoders/CommsRegistry.h"
#include "comms/windows/PortRowCtrls.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"

#include <algorithm>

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

// Widths the window asks of the catalogue.
constexpr int kFormLabelW = 60;
constexpr int kFormCtrlW = 125;
constexpr int kBtnW = 16;
constexpr int kComW = 89;
constexpr int kModeW = 90;
constexpr int kSyncW = 55;
constexpr int kCoderW = 125;
constexpr int kBankW = 35;
constexpr int kBankFormW = 45;
constexpr int kMaxW = 30;
constexpr int kAgeW = 50;
constexpr int kHzW = 30;
constexpr int kStringW = 30;
constexpr int kEnableW = 107;
constexpr int kRowStep = 16;
constexpr int kRowX = 5;
constexpr int kSectionGap = 2;

// Head port rows.
constexpr int kIdW = 50;
constexpr int kPortW = 35;
constexpr int kFunctionW = 110;
constexpr int kProtocolW = 55;
constexpr int kBaudW = 65;
constexpr const char* kHeadBauds[] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};

constexpr const char* kNotAvailable = "Not available for this product";

constexpr const char* kStatusTip =
    "Status grey = no data, red = data incorrect, yellow = more data expected, green = all ok";
constexpr const char* kSettingsTip = "COM Port settings (Baud rate etc.)";

// The headings of the input rows: the COM choice, then the decoding columns every decoding port
// row has (head port rows in the sonar serial window too).
constexpr Heading kInputHeadings[] = {
    {kComW, "Input COM Port", "COM Port number"},
    {kBtnW, "", kSettingsTip},
};
// Keep the order and widths in step with AddDecodingOptions, which lays its controls left to right
// without consulting this table. The rows leave the bank combo out when there is one bank, so the
// Bank entry is marked and Headings is told the number of banks.
constexpr Heading kDecodeHeadings[] = {
    {kModeW, "Mode", "Mode for port (ASCII decode or Binary decode)"},
    {kSyncW, "Sync", "Sync character used by ASCII data"},
    {kCoderW, "Decode", "Decode to apply"},
    {kBankW, "Bank", "Bank on which to output sensor data", true},
    {kMaxW, "Max", "Generate alarm after data age exceeds this value"},
    {kAgeW, "Age", "Time since last correct message"},
    {kBtnW, "", kStatusTip},
    {kHzW, "Hz", "Data rate of primary decode"},
    {kStringW, "String", "Decoded string", false, true},
};
// Matches AddOutputRow column by column, COM choice and settings button included; the input rows
// have those two in a table of their own.
constexpr Heading kOutputHeadings[] = {
    {kComW, "Output COM Port", "COM Port number"},
    {kBtnW, "", kSettingsTip},
    {kModeW, "Mode", "Mode for port (ASCII encode or Binary encode)"},
    {kSyncW, "Sync", "Sync character used by ASCII data"},
    {kCoderW, "Encode", "Encode to apply"},
    {kBankW, "Bank", "Bank on which to output sensor data", true},
    {kMaxW, "Max", "Generate alarm after data age exceeds this value"},
    {kAgeW, "Age", "Time since last correct message"},
    {kBtnW, "", kStatusTip},
    {kHzW, "Hz", "Data rate of primary encode"},
    {kStringW, "String", "Encoded string", false, true},
};

// "ASCII" frames at the sync character, "Binary" leaves framing to the decoder.
CECombo* ModeCombo(COruWnd& wnd, int w, CPort& port, const std::string& caption)
{
    CECombo* c = Combo(wnd, w, port.m_sync, caption);
    c->AddValue("ASCII", 1);
    c->AddValue("Binary", 0);
    return c;
}

} // namespace

// Null is accepted, so callers can pass the pointers of head rows that have not been built. The
// flag is set even without a window handle and only the repaint waits for one.
void CSComm::EnableCtrl(CECtrl* ctrl, int on)
{
    if (!ctrl)
        return;
    ctrl->SetFlag(ECF_ENABLED, on != 0);
    if (ctrl->GetSafeHwnd())
        ctrl->Update(1);
}

// Follows EnableCtrl: a row can be hidden before its controls have handles, and the flag records
// it.
void CSComm::ShowCtrl(CECtrl* ctrl, int on)
{
    if (!ctrl)
        return;
    ctrl->SetFlag(ECF_SHOWN, on != 0);
    if (ctrl->GetSafeHwnd())
        ctrl->Update(1);
}

void CSComm::EnableCtrls(CList_Ptr<CECtrl>& list, int on)
{
    for (COruPtr* pos = list.GetHeadPos(); pos;)
        EnableCtrl(list.GetNext(pos), on);
}

void CSComm::ShowCtrls(CList_Ptr<CECtrl>& list, int on)
{
    for (COruPtr* pos = list.GetHeadPos(); pos;)
        ShowCtrl(list.GetNext(pos), on);
}

// The stored value is the bare COM number: with the prefix "Route to COM", number 3 shows as
// "Route to COM3" and stores 3. In the head rows these values share a field with kRouteDecode and
// kRouteLoopback, so neither of those may equal a COM number.
void CSComm::AddCommPortList(CECombo* combo, const char* prefix)
{
    if (!combo)
        return;
    for (int n : m_comPorts)
        combo->AddValue(Oru::Format("%s%d", prefix, n), n);
}

namespace {

// A PC port's COM combo: "Off" and the numbers it may take now, refreshed each time it opens.
CECombo* ComCombo(COruWnd& wnd, int w, CSPort& pc, const std::string& caption)
{
    CECombo* c = Combo(wnd, w, pc.m_commPort, caption);
    c->m_values = 1;
    c->SetListCallback(&pc, &CSPort::PopulateCOMPortList);
    // The choice goes to the PC port, which sets up the line. The combo joins none of the port's
    // control lists, so it stays visible when the rest of the row is hidden.
    c->SetCallback(&pc, &CSPort::SetupComm);
    return c;
}

// One line of the one-port form: its label, then its controls. The bank line shows only when there
// are banks to choose.
struct FormLine {
    const char* label;
    bool banksOnly;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // in through the two arguments.
    void (*add)(CSComm& wnd, CSPort& pc);
};

const FormLine kFormLines[] = {
    {"Comm Port", false,
     [](CSComm& w, CSPort& pc) {
         ComCombo(w, kFormCtrlW, pc, "Comm Port");
         w.InsBtn(kBtnW, "...", 0, &pc, &CSPort::CfgPrt);
     }},
    {"Decode", false,
     [](CSComm& w, CSPort& pc) {
         CECombo* decode = Combo(w, kFormCtrlW, pc.m_port.m_decode, "Decode");
         decode->LoadSList(CCommsRegistry::s_decodes_names);
         decode->SetCallback(&pc, &CSPort::SetDecode);
     }},
    {"Sync", false,
     [](CSComm& w, CSPort& pc) {
         SyncCombo(w, kFormCtrlW, pc.m_port.m_syncChar, "Sync char", w);
         // Ticked means m_sync is 1, the ASCII framing that the row layout offers in its Mode
         // combo.
         w.InsCtrl(kBtnW, ECT_CHECK, pc.m_port.m_sync);
     }},
    {"Bank", true, [](CSComm& w, CSPort& pc) { BankCombo(w, kBankFormW, pc.m_port.m_bank, "Bank", w.m_nBanks); }},
    {"Status", false,
     [](CSComm& w, CSPort& pc) {
         AgeSlider(w, kFormCtrlW, pc.m_port.m_dataAge, pc.m_port.m_alarmAge);
         PortLamp(w, kBtnW, pc.m_port);
     }},
    {"Rate (Hz)", false, [](CSComm& w, CSPort& pc) { w.InsCtrl(kFormCtrlW, ECT_LABEL, pc.m_port.m_rateText); }},
    {"Output", false,
     [](CSComm& w, CSPort& pc) { w.InsCtrl(kFormCtrlW, ECT_CHECK, pc.m_port.m_echo)->m_text = "Write to Console"; }},
};

} // namespace

// With add false the headings are still created in wnd, but list receives none of them.
void CSComm::AddHeader(COruWnd& wnd, CList_Ptr<CECtrl>& list, bool add)
{
    Headings(wnd, kDecodeHeadings, m_nBanks, add ? &list : nullptr);
}

// Builds one port's decoding controls in wnd, in the column order of kDecodeHeadings, and collects
// them all in list so that the caller can hide or grey them as a unit. index counts from 0 and the
// captions from 1: index 2 with prefix "Port" gives "Port 3 Mode".
void CSComm::AddDecodingOptions(COruWnd& wnd, unsigned index, CList_Ptr<CECtrl>& list, CPort& port, const char* prefix)
{
    const int n = int(index) + 1;
    list.AddTail(ModeCombo(wnd, kModeW, port, Oru::Format("%s %d Mode", prefix, n)));
    list.AddTail(SyncCombo(wnd, kSyncW, port.m_syncChar, Oru::Format("%s %d Sync char", prefix, n), *this));
    CECombo* decode = Combo(wnd, kCoderW, port.m_decode, Oru::Format("%s %d Decode", prefix, n));
    decode->LoadSList(CCommsRegistry::s_decodes_names);
    SetDecodeCallback(decode, port);
    list.AddTail(decode);
    if (m_nBanks > 1) {
        CECombo* bank = BankCombo(wnd, kBankW, port.m_bank, Oru::Format("%s %d Bank", prefix, n), m_nBanks);
        // A new bank runs the same callback as a new decoder, so SetDecode is repeated with it.
        SetDecodeCallback(bank, port);
        list.AddTail(bank);
    }
    CECtrl* age = wnd.InsCtrl(kMaxW, ECT_EDIT, port.m_alarmAge);
    age->m_text = Oru::Format("%s %d Age", prefix, n);
    list.AddTail(age);
    list.AddTail(AgeSlider(wnd, kAgeW, port.m_dataAge, port.m_alarmAge));
    list.AddTail(PortLamp(wnd, kBtnW, port));
    list.AddTail(wnd.InsCtrl(kHzW, ECT_LABEL, port.m_rateText));
    list.AddTail(PortString(wnd, kStringW, port));
}

// The owner is found by comparing addresses, so m_pcPorts must be filled before the controls are
// built. A head port matches no entry and gets CPort's own SetDecode.
void CSComm::SetDecodeCallback(CECombo* combo, CPort& port)
{
    // A PC port's line runs its reader only while a decoder is chosen: the choice goes through it.
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
        if (CSPort& pc = *m_pcPorts[i]; &pc.m_port == &port) {
            combo->SetCallback(&pc, &CSPort::SetDecode);
            return;
        }
    combo->SetCallback(&port, &CPort::SetDecode);
}

void CSComm::AddLumaroHeaderCtrls(COruWnd& wnd)
{
    Text(wnd, kIdW, "Sonar ID", "Sonar ID number");
    Text(wnd, kPortW, "Port", "Sonar Serial Ports");
    Text(wnd, kFunctionW, "Function", "Function of Serial Port");
    Text(wnd, kProtocolW, "Protocol", "Lumaro Serial Port Protocol");
    Text(wnd, kBaudW, "Baud Rate", "Lumaro Serial Port Baud Rate");
}

// slot is the head and port its serial port, 0 or 1, kept side by side in m_ports: slot 3, port 1
// is entry 2 * 3 + 1 = 7. Indexes out of range add nothing. The control pointers are stored so
// that UpdateAllControl can grey the row later.
void CSComm::AddLumaroCtrls(COruWnd& wnd, unsigned slot, unsigned port)
{
    if (slot >= unsigned(kSlots) || port > 1)
        return;
    CLumPort& h = m_ports[2 * slot + port];
    h.m_idLabel = wnd.InsCtrl(kIdW, ECT_LABEL, h.m_label);
    h.m_portLabel = wnd.InsCtrl(kPortW, ECT_LABEL, h.m_comPort);

    h.m_functionCombo = Combo(wnd, kFunctionW, h.m_routing, "Lumaro Serial Decode");
    h.m_functionCombo->AddValue("Decode", kRouteDecode);
    // OnTrigger tests the same level before it sends loopback sentences, so the choice is offered
    // only where it has an effect.
    if (Oru::oruLevel >= kLoopbackLevel)
        h.m_functionCombo->AddValue("Loopback", kRouteLoopback);
    AddCommPortList(h.m_functionCombo, "Route to COM");
    h.m_functionCombo->SetCallback(this, &CSComm::OnLumRouting);

    // Only a head's first serial port has the RS485 driver.
    h.m_protocolCombo = Combo(wnd, kProtocolW, h.m_format, "Protocol");
    h.m_protocolCombo->AddString("RS232");
    if (port == 0)
        h.m_protocolCombo->AddString("RS485");
    h.m_protocolCombo->SetCallback(this, &CSComm::OnSerialPortFormat);

    h.m_baudCombo = Combo(wnd, kBaudW, h.m_baud, Oru::Format("Lumaro %d Baud", slot + 1));
    for (const char* b : kHeadBauds)
        h.m_baudCombo->AddString(b);
    h.m_baudCombo->SetCallback(static_cast<CPort*>(&h), &CPort::SetBaud);
}

// Call it while wnd still holds its controls, since the search runs over wnd.ctrls and drops each
// one from the head ports by address. Pointers left behind would outlive the controls, and
// UpdateAllControl would write through them.
void CSComm::ForgetWnd(const COruWnd& wnd)
{
    for (CLumPort& port : m_ports)
        for (const CECtrl* c : wnd.ctrls)
            port.ForgetCtrl(c);
    if (m_sonarPortsWnd == &wnd)
        m_sonarPortsWnd = nullptr;
}

// Baud and function follow enable, the protocol also needs a head with two ports, and the decoding
// controls ignore enable and depend on the port being there. For port 1 of a one-port head with
// enable true, baud and function are on, protocol and decoding are off, and the message says why.
void CSComm::UpdateAllControl(int slot, int port, bool enable)
{
    if (slot < 0 || slot >= kSlots || port < 0 || port > 1)
        return;
    CLumPort& h = m_ports[2 * slot + port];
    EnableCtrl(h.m_baudCombo, enable);
    EnableCtrl(h.m_functionCombo, enable);
    const bool twoPorts = GetNumberSerialPorts(slot) > 1;
    EnableCtrl(h.m_protocolCombo, enable && twoPorts);
    // A head with one serial port has no second row to decode; the row says so.
    const bool absent = port == 1 && !twoPorts;
    h.m_lastMsg = absent ? kNotAvailable : "";
    EnableCtrls(h.m_ctrls[0], absent ? 0 : 1);
}

// UpdateAllControl sets the same list, so the later of the two calls decides.
void CSComm::UpdateDecodingControls(int slot, int port, bool enable)
{
    if (slot < 0 || slot >= kSlots || port < 0 || port > 1)
        return;
    EnableCtrls(m_ports[2 * slot + port].m_ctrls[0], enable ? 1 : 0);
}

// A single port gets the form and an early return; its controls are in no m_ctrls list, so the
// hiding at the end does not concern it. Otherwise the rows follow the order of m_pcPorts, inputs
// first.
void CSComm::SetupCtrls()
{
    const int n = PcPortCount();
    if (n == 1) {
        AddPortForm(*m_pcPorts[0]);
        return;
    }
    AddEnableRow();
    // Every port but the last two decodes; the last two encode. Eight ports give six inputs and
    // two outputs, as the window has always shown them.
    const int outputs = std::min(n, 2);
    // Three ports give one input and two outputs; two ports give no input at all.
    const int inputs = n - outputs;
    AddInputRows(inputs);
    // Without m_outputCtrls the last two ports get no rows, and the number of input rows stays the
    // same.
    if (m_outputCtrls)
        AddOutputRows(inputs, n);

    // Rows of ports without a line show only their COM choice until one is picked.
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i) {
        // An output row is split over both lists of its port, so both are set. The COM combo is in
        // neither, which lets the user pick a number for a hidden row.
        CSPort& pc = *m_pcPorts[i];
        for (CList_Ptr<CECtrl>& list : pc.m_ctrls)
            ShowCtrls(list, pc.m_commPort > 0 ? 1 : 0);
    }
}

// Works through kFormLines top to bottom, so the table's order is the order on screen.
void CSComm::AddPortForm(CSPort& pc)
{
    for (const FormLine& line : kFormLines) {
        if (line.banksOnly && m_nBanks <= 1)
            continue;
        Text(*this, kFormLabelW, line.label, "");
        line.add(*this, pc);
        NewLn();
    }
    // The last message under the form, as wide as its lines.
    PortString(*this, kFormLabelW + kFormCtrlW + kBtnW + gap, pc.m_port);
    NewLn();
}

void CSComm::AddEnableRow()
{
    ShiftY(kSectionGap, kRowX);
    CECtrl* enable = InsCtrl(kEnableW, ECT_CHECK, m_commsEnabled);
    enable->m_text = "Enable Comms";
    enable->SetCallback(static_cast<CEComm*>(this), &CEComm::OnEnableBtn);
    NewLn();
    ShiftY(kSectionGap, kRowX);
}

// The two heading tables are laid end to end over one row: COM choice and settings button, then
// what AddDecodingOptions adds. With inputs at 0 only the headings appear.
void CSComm::AddInputRows(int inputs)
{
    Headings(*this, kInputHeadings, m_nBanks);
    Headings(*this, kDecodeHeadings, m_nBanks);
    ShiftY(kRowStep, kRowX);
    for (int i = 0; i < inputs; ++i) {
        CSPort& pc = *m_pcPorts[unsigned(i)];
        ComCombo(*this, kComW, pc, Oru::Format("Port %d COM Port", i + 1));
        pc.m_ctrls[0].AddTail(InsBtn(kBtnW, "...", 0, &pc, &CSPort::CfgPrt));
        AddDecodingOptions(*this, unsigned(i), pc.m_ctrls[0], pc.m_port, "Port");
        ShiftY(kRowStep, kRowX);
    }
}

// first is included and end is not: with eight ports the call is (6, 8), giving the rows captioned
// "Port 7" and "Port 8".
void CSComm::AddOutputRows(int first, int end)
{
    NewLn();
    Headings(*this, kOutputHeadings, m_nBanks);
    ShiftY(kRowStep, kRowX);
    for (int i = first; i < end; ++i) {
        AddOutputRow(*m_pcPorts[unsigned(i)], i + 1);
        ShiftY(kRowStep, kRowX);
    }
}

// Mirrors AddDecodingOptions with the encoder in place of the decoder. Controls are created in the
// order of kOutputHeadings whichever list they join; num serves the captions only.
void CSComm::AddOutputRow(CSPort& pc, int num)
{
    // The lamp and the rate are kept in the first list, the rest of the row in the second.
    CPort& port = pc.m_port;
    CList_Ptr<CECtrl>& first = pc.m_ctrls[0];
    CList_Ptr<CECtrl>& second = pc.m_ctrls[1];
    ComCombo(*this, kComW, pc, Oru::Format("Port %d COM Port", num));
    second.AddTail(InsBtn(kBtnW, "...", 0, &pc, &CSPort::CfgPrt));
    second.AddTail(ModeCombo(*this, kModeW, port, Oru::Format("Port %d Mode", num)));
    second.AddTail(SyncCombo(*this, kSyncW, port.m_syncChar, Oru::Format("Port %d Sync char", num), *this));
    CECombo* encode = Combo(*this, kCoderW, port.m_encode, Oru::Format("Port %d Encode", num));
    encode->LoadSList(CCommsRegistry::s_encodes_names);
    // Through the PC port: choosing the encoder on a line already open starts its writer.
    encode->SetCallback(&pc, &CSPort::SetEncode);
    second.AddTail(encode);
    if (m_nBanks > 1) {
        CECombo* bank = BankCombo(*this, kBankW, port.m_bank, Oru::Format("Port %d Bank", num), m_nBanks);
        bank->SetCallback(&pc, &CSPort::SetEncode);
        second.AddTail(bank);
    }
    CECtrl* age = InsCtrl(kMaxW, ECT_EDIT, port.m_alarmAge);
    age->m_text = Oru::Format("Port %d Age", num);
    second.AddTail(age);
    second.AddTail(AgeSlider(*this, kAgeW, port.m_dataAge, port.m_alarmAge));
    first.AddTail(PortLamp(*this, kBtnW, port));
    first.AddTail(InsCtrl(kHzW, ECT_LABEL, port.m_rateText));
    second.AddTail(PortString(*this, kStringW, port));
}

void CSComm::LayoutWnd(int quiet)
{
    if (!GetSafeHwnd())
        return;
    // m_sonarPortsWnd may be this very window; without the second test the call would recurse
    // without end.
    if (m_sonarPortsWnd && m_sonarPortsWnd != this)
        m_sonarPortsWnd->LayoutWnd(quiet);
    CRect client;
    GetClientRect(&client);
    LayoutCtrls(client);
    UpdateFlex();
    COruWnd::LayoutWnd(quiet);
}
