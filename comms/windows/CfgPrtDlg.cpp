// The line settings dialog of a PC COM port, built from our own controls and run in its own modal loop.
#include "comms/windows/CfgPrtDlg.h"

#include "core/base/Oru.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "platform/sys/SerialPort.h"

CCfgPrtDlg* CCfgPrtDlg::s_current = nullptr;

namespace {

constexpr int kLabelW = 70;
constexpr int kCtrlW = 150;
constexpr int kBtnW = 70;

// The rates termios2 gives us, with 14400 and 56000 among them: settings files and instruments
// set up by our earlier Windows releases still ask for those two.
constexpr uint32_t kBauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

const struct {
    const char* text;
    int value;
} kParities[] =
    {
        {"None", CSerial::kNoParity},   {"Odd", CSerial::kOddParity},     {"Even", CSerial::kEvenParity},
        {"Mark", CSerial::kMarkParity}, {"Space", CSerial::kSpaceParity},
},
  kStopBits[] = {
      {"1", CSerial::kOneStopBit},
      {"1.5", CSerial::kOne5StopBits},
      {"2", CSerial::kTwoStopBits},
};

} // namespace

CCfgPrtDlg::CCfgPrtDlg(int comPort, const CComLineSettings& settings)
    : m_set(settings), m_comPort(comPort), m_edit(settings)
{
    m_name = "COM" + std::to_string(comPort) + " Settings";
    m_noSave = 1;
}

CCfgPrtDlg::~CCfgPrtDlg()
{
    if (s_current == this)
        s_current = nullptr;
}

void CCfgPrtDlg::SetupCtrls()
{
    InsText(kLabelW, "Baud rate");
    auto* baud = static_cast<CECombo*>(InsCtrl(kCtrlW, ECT_COMBO, m_edit.baud));
    for (uint32_t b : kBauds)
        baud->AddValue(std::to_string(b), double(b));
    baud->m_tip = "Bits per second";
    NewLn();

    InsText(kLabelW, "Data bits");
    auto* bits = static_cast<CECombo*>(InsCtrl(kCtrlW, ECT_COMBO, m_edit.byteSize));
    for (int b = 5; b <= 8; ++b)
        bits->AddValue(std::to_string(b), double(b));
    bits->m_tip = "Data bits per character";
    NewLn();

    InsText(kLabelW, "Parity");
    auto* parity = static_cast<CECombo*>(InsCtrl(kCtrlW, ECT_COMBO, m_edit.parity));
    for (const auto& p : kParities)
        parity->AddValue(p.text, double(p.value));
    parity->m_tip = "Parity bit";
    NewLn();

    InsText(kLabelW, "Stop bits");
    auto* stop = static_cast<CECombo*>(InsCtrl(kCtrlW, ECT_COMBO, m_edit.stopBits));
    for (const auto& s : kStopBits)
        stop->AddValue(s.text, double(s.value));
    stop->m_tip = "Stop bits (1.5 is sent as 2)";
    NewLn();

    InsText(kLabelW, "Device");
    m_pathEdit = static_cast<CEEdit*>(InsCtrl(kCtrlW, ECT_EDIT, m_edit.path));
    m_pathEdit->m_tip = "Device of COM" + std::to_string(m_comPort) + " (empty: " + CSerial::PortPath(m_comPort) + ")";
    NewLn();

    ShiftX(kLabelW + kCtrlW - 2 * kBtnW - gap);
    InsBtn(kBtnW, "OK", 0, this, &CCfgPrtDlg::OnOk);
    InsBtn(kBtnW, "Cancel", 0, this, &CCfgPrtDlg::OnCancel);
    // The box is as high as the rows ended with a new line: without one the buttons' row is left outside.
    NewLn();
}

int CCfgPrtDlg::DoModal(CWnd* parent)
{
    if (ctrls.empty())
        SetupCtrls();
    const CSize ext = GetCtrlExtents();
    CRect where(40, 40, 40 + ext.cx + 2 * margin, 40 + ext.cy + 2 * margin);
    if (parent && parent->GetSafeHwnd()) {
        CRect p;
        parent->GetWindowRect(&p);
        where.OffsetRect(p.left, p.top);
    }
    if (!CreateEx(WS_EX_TOPMOST, Oru::wndClass.c_str(), m_name.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, where,
                  nullptr, 0))
        return kCancel;
    SetFocus();
    CCfgPrtDlg* outer = s_current;
    s_current = this;
    const int result = RunModalLoop();
    s_current = outer;
    DestroyWindow();
    return result == kOk ? kOk : kCancel;
}

void CCfgPrtDlg::OnOk()
{
    // A path still being typed counts as typed.
    if (m_pathEdit && m_pathEdit->GetSafeHwnd())
        m_pathEdit->Retreive();
    m_set = m_edit;
    if (IsInModalLoop())
        EndModalLoop(kOk);
}

void CCfgPrtDlg::OnCancel()
{
    if (IsInModalLoop())
        EndModalLoop(kCancel);
}

void CCfgPrtDlg::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags)
{
    if (vk == VK_RETURN)
        OnOk();
    else if (vk == VK_ESCAPE)
        OnCancel();
    else
        COruWnd::OnKeyDown(vk, repeat, flags);
}
