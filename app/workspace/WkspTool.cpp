// CWkspTool and CWkspAbout: window buttons and drags of the main window, and the system data panel.
#include "app/workspace/WkspTool.h"

#include "app/base/SharedBitmaps.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/TopWnd.h"
#include "task/framework/Task.h"

// ---- CWkspAbout ----

CWkspAbout::CWkspAbout()
{
    m_text = "Sonar Communications";
}

// The status holds scaled integers: supply and temperatures are tenths, so a supply of 245 prints
// as 24.5V, and freqHz is divided by 1000 for kHz. Version bytes and flags print in hex.
std::string CWkspAbout::SonarLine(int number, const CXdStatus& s)
{
    return Oru::Format("%d. ID:%d Ver:%02x.%02x Fails:%d Flags:0x%02x Freq:%1.1lfkHz Volts:%1.1lfV T1:%1.1lf T2:%1.1lf "
                       "T3:%1.1lf T4:%1.1lf",
                       number, s.sonarId, s.verHi, s.verLo, s.failures, s.flags, s.freqHz / 1000.0, s.supply / 10.0,
                       s.temp[0] / 10.0, s.temp[1] / 10.0, s.temp[2] / 10.0, s.temp[3] / 10.0);
}

std::vector<CWkspAbout::CLine> CWkspAbout::Lines()
{
    constexpr int kLabelX = 25, kValueX = 125;
    std::vector<CLine> out;
    out.push_back({kLabelX, 60, true, "System Data"});
    // The version text "0.00" stands for no hardware, so the panel says so in words instead of
    // showing it.
    const std::string hw = Oru::hwVer == "0.00" ? std::string("No hardware found") : Oru::hwVer;
    const std::pair<const char*, std::string> facts[] = {
        {"Oru Version", Oru::Format(": %s", Oru::swVer.c_str())},
        {"Application Version", Oru::appVer},
        {"Hardware Version", hw},
        {"CUDA Devices", Oru::Format(": %d", CTask::GetNCuDev())},
    };
    // Four facts at a 15-pixel pitch take y 75, 90, 105 and 120, which leaves the sonar heading at
    // 140 clear. A fifth would land at 135 and run into it.
    int y = 75;
    for (const auto& [label, value] : facts) {
        out.push_back({kLabelX, y, false, label});
        out.push_back({kValueX, y, false, value});
        y += 15;
    }
    int detected = 0;
    for (const CXdStatus& s : CTask::s_xdStatus)
        detected += s.sonarId != 0 ? 1 : 0;
    out.push_back({kLabelX, 140, true, Oru::Format("Sonars: Detected %d", detected)});
    // The row comes from the slot index, not from a running count: with only slot 2 filled, its
    // line is numbered 3 and sits at y 188.
    for (int i = 0; i < CTask::kSlots; ++i) {
        const CXdStatus& s = CTask::s_xdStatus[i];
        if (s.sonarId)
            out.push_back({kLabelX, 158 + 15 * i, false, SonarLine(i + 1, s)});
    }
    return out;
}

void CWkspAbout::Draw(CDC* dc)
{
    // The background goes down first because the text is drawn transparent over it.
    dc->BitBlt(0, 0, kW, kH, &CSharedBitmaps::s_status, 0, 0, SRCCOPY);
    dc->SetTextColor(kTextCol);
    dc->SetBkMode(TRANSPARENT);
    for (const CLine& l : Lines()) {
        dc->SelectObject(l.bold ? &Oru::boldF : &Oru::normalF);
        dc->TextOut(l.x, l.y, l.text);
    }
}

void CWkspAbout::OnLButtonDown(uint32_t, CPoint)
{
    ShowWindow(SW_HIDE);
    // The owner's shown flag must follow the hidden window, or UpdateDisplay would go on
    // invalidating it and the toolbar's controls would be updated from a stale state.
    if (m_owner) {
        m_owner->m_panelShown = 0;
        m_owner->UpdateCtrls();
    }
}

// ---- CWkspTool ----

CWkspTool::CWkspTool()
{
    SetWidth(720);
    SetCtrlY(19);
    m_panel.m_owner = this;
}

CWkspTool::~CWkspTool()
{
    // The panel is a popup created without a parent, so the end of the toolbar's window does not
    // take it along.
    if (m_panel.GetSafeHwnd())
        m_panel.DestroyWindow();
}

void CWkspTool::Draw(CDC* dc)
{
    CRect c;
    GetClientRect(&c);
    dc->StretchBlt(0, 0, c.Width(), kHeight, &CSharedBitmaps::s_grad4, 0, 0, 18, 72, SRCCOPY);
}

int CWkspTool::OnCreate()
{
    // The base class sets the window up first, and -1 passes its failure on so that creation
    // stops.
    if (COruWnd::OnCreate() == -1)
        return -1;
    // The frame makes the toolbar as its child; it is the frame whose window the buttons work on.
    if (!m_wksp)
        m_wksp = dynamic_cast<CWksp*>(GetParent());
    CreateButtons({kCloseX, kSizeX, kMinX}, "ECtrl");
    // Being static, the class is registered once and its name is reused by later toolbars.
    static const std::string cls =
        AfxRegisterWndClass(CS_DROPSHADOW | CS_SAVEBITS, LoadCursorById(IDC_ARROW), &Oru::backB);
    // Without WS_VISIBLE the panel starts hidden, in step with m_panelShown being 0.
    m_panel.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls.c_str(), m_panel.m_text.c_str(), WS_POPUP,
                     CRect(0, 0, CWkspAbout::kW, CWkspAbout::kH), nullptr, 0);
    return 0;
}

void CWkspTool::OnSize(uint32_t type, int cx, int cy)
{
    COruWnd::OnSize(type, cx, cy);
    ShowSizeButtons();
    // The background is stretched to the client width, so a new width needs a full repaint.
    Invalidate();
    UpdateCtrls();
}

void CWkspTool::UpdateDisplay()
{
    // Draw builds its lines anew each time, so invalidating the visible panel is enough to bring
    // in current status values.
    if (m_panelShown && m_panel.GetSafeHwnd())
        m_panel.Invalidate();
}

void CWkspTool::OnLButtonDown(uint32_t flags, CPoint p)
{
    COruWnd::OnLButtonDown(flags, p);
    BeginDrag();
}
