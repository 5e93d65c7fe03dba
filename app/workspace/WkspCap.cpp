// CWkspCap: capture controls, numbered pictures, auto capture that gives way to the logger, and
// display-area sizing for screen recordings.
#include "app/workspace/WkspCap.h"

#include "app/base/AppReportCodes.h"
#include "app/workspace/Wksp.h"
#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EList.h"
#include "core/report/MsgBox.h"
#include "platform/gui/App.h"

#include <iterator>

// Takes numbered pictures of the frame and sizes its display area for recordings. The button,
// OnTrigger and OnDataMsg all end in PrntDsp, which names the file from m_picName and m_index,
// moves the index on and hands the drawing to the frame's display area. SetupDsp works the other
// way: it writes the frame's flags and area sizes and then has the frame lay itself out. Both
// reach the frame through Main, since it may not exist yet when this window is constructed.
ORU_IMPLEMENT_DYNCREATE(CWkspCap, COruWnd)

namespace {
constexpr int kCtrlW = 80;
constexpr int kMsgBar = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
} // namespace

CWkspCap::CWkspCap() : m_main(dynamic_cast<CWksp*>(Gui::GetMainWnd())), m_dsr(EUtil::GetDSR)
{
    m_name = "Capture Tools";
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    s_trigRx.AddTail(this);
    s_dataRx.AddTail(this);
}

CWkspCap::~CWkspCap()
{
    Unlink();
}

void CWkspCap::SetupCtrls()
{
    if (CECtrl* c = InsCtrl(kCtrlW, ECT_CHECK, m_auto))
        c->m_text = "Auto Capture";
    InsBtn(kCtrlW, "Capture", 0, this, &CWkspCap::Capture);
    NewLn();
    if (CECtrl* c = InsCtrl(kCtrlW, ECT_EDIT, m_picName))
        c->m_text = "Image Name";
    if (CECtrl* c = InsCtrl(kCtrlW, ECT_CHECK, m_whole))
        c->m_text = "Application";
    NewLn();
    if (CECtrl* c = InsCtrl(kCtrlW, ECT_CHECK, m_data))
        c->m_text = "Data Capture";
    // The entries stand in the order of the RES_ values, and ResolutionSize indexes its table with
    // the same m_res, so a new size must take the same place in all three.
    if (auto* c = dynamic_cast<CECombo*>(InsCtrl(kCtrlW, ECT_COMBO, m_res))) {
        c->m_text = "Display Area";
        c->AddString(" 720 x  576");
        c->AddString("1280 x  720");
        c->AddString("1920 x 1080");
        c->SetCallback(this, &CWkspCap::SetupDsp);
    }
    NewLn();
    InsCtrl(kCtrlW, ECT_LABEL, m_index);
    InsBtn(kCtrlW, "Reset Index", 0, this, &CWkspCap::ResetInd);
}

CWksp* CWkspCap::Main()
{
    if (!m_main)
        m_main = dynamic_cast<CWksp*>(Gui::GetMainWnd());
    return m_main;
}

// Only builds the name and leaves the index alone. Index 7 with the default name gives
// DspArea_000000007.jpg; no separator is added after the image folder, so imgDir has to end in
// one.
std::string CWkspCap::NextFile() const
{
    return Oru::Format("%s%s_%09d.jpg", Oru::imgDir.c_str(), m_picName.c_str(), m_index);
}

int CWkspCap::PrntDsp()
{
    const std::string file = NextFile();
    // The index moves on even when the picture fails, so a later one never overwrites a good one.
    ++m_index;
    Oru::CreateDirPath(file);
    int ok = 0;
    if (CWksp* main = Main())
        ok = main->m_dsp.PrntDsp(file, m_whole);
    else
        Oru::Alarm(AppAlarm::kPictureSave, 1, "Unable to save workspace to %s", file.c_str());
    UpdateCtrls();
    return ok;
}

// Names already used come round again after this, unless the image name is changed too.
void CWkspCap::ResetInd()
{
    m_index = 1;
    UpdateCtrls();
}

void CWkspCap::OnTrigger(double t, double)
{
    if (!m_auto)
        return;
    // The disk is looked at on the first trigger, after a full second, or when time runs
    // backwards. After a check at 10.0, a trigger at 10.4 skips it, while 11.0 and 3.0 both check
    // again.
    if (m_lastFreeCheck < 0.0 || t - m_lastFreeCheck >= kFreeCheckEvery || t < m_lastFreeCheck) {
        m_lastFreeCheck = t;
        double percent = -1.0;
        const int64_t freeBytes = m_dsr ? m_dsr(Oru::imgDir, percent) : -1;
        // A picture every trigger fills a disk quickly; the recording on the same disk matters more.
        if (freeBytes >= 0 && freeBytes < kMinFree) {
            // Switched off before the message goes up, so a trigger handled meanwhile takes no
            // picture.
            m_auto = 0;
            UpdateCtrls();
            Oru::MsgBox(kMsgBar, "Auto Capture stopped: %.1fGB free in %s", double(freeBytes) / double(kMinFree),
                        Oru::imgDir.c_str());
            return;
        }
    }
    PrntDsp();
}

void CWkspCap::OnDataMsg(int id, void*)
{
    if (m_data && id == ORUMSG_CAPTURE_FRAME)
        PrntDsp();
}

// On false, w and h are left as the caller set them.
bool CWkspCap::ResolutionSize(int res, int& w, int& h)
{
    struct Size {
        int w, h;
    };
    static constexpr Size sizes[] = {{720, 576}, {1280, 720}, {1920, 1080}};
    if (res < 0 || res >= int(std::size(sizes)))
        return false;
    w = sizes[res].w;
    h = sizes[res].h;
    return true;
}

void CWkspCap::SetupDsp()
{
    if (!Main() || !m_main->GetSafeHwnd())
        return;
    int w = 0, h = 0;
    const bool known = ResolutionSize(m_res, w, h);
    CRect client;
    m_main->GetClientRect(&client);
    if (m_whole) {
        if (known) {
            const int left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
            const int top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
            m_main->SetWindowPos(nullptr, left, top, w, h, SWP_NOZORDER);
        } else {
            m_main->SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOZORDER);
        }
    } else {
        if (known) {
            // What is left of the width after both bars is split between the side areas: 1280 wide
            // for a 720 picture leaves 548, so 274 each, and the display area gets 1280 - 2 * (274
            // + 6) = 720.
            const int spareW = client.Width() - 2 * CWksp::s_sBar - w;
            const int top = m_main->m_toolbar ? CWksp::s_toolbarY : 0;
            // With a height of 1024, the toolbar's 72 and a 720 picture, 226 remain for the output
            // area.
            const int spareH = client.Height() - top - CWksp::s_sBar - h;
            if (spareW >= 4) {
                m_main->mgrVis = m_main->toolsVis = 1;
                m_main->mgrX = m_main->toolsX = spareW / 2;
            } else {
                m_main->mgrVis = m_main->toolsVis = 0;
            }
            if (spareH > 0) {
                m_main->outputVis = 1;
                m_main->outputY = spareH;
            }
        } else {
            m_main->mgrVis = m_main->toolsVis = 0;
        }
        // The flags and sizes set above take effect only through this layout.
        m_main->RepositionBars();
    }
    Invalidate();
}
