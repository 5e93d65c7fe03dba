// CLumCfg: the sonar-mode change with its restart, the factory defaults of the online page, and the development rows that reboot a head with or without its chirp firmware.
#include "program/pages/LumCfg.h"

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/report/MsgBox.h"
#include "platform/gui/App.h"
#include "platform/gui/TopWnd.h"
#include "program/pages/PageRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"

using namespace PageRows;

namespace {

constexpr const char* kModeNames[] = {"Imager", "Profiler", "Q51"};
// The restart question (a modal warning with Yes and No) and the held bar of a refusal.
constexpr int kAskYesNo = MB_MODAL | MB_YESNO_BTN | MB_ICON_WARNING;
constexpr int kMessageBar = MB_OK_BTN | MB_HOLD | MB_ICON_STOP;

constexpr const char* kDevelopment = "Development";
constexpr int kRebootW = 155;

// The gain a head runs at after each kind of reboot: its bootloader's chirp, or its application.
constexpr int16_t kChirpGain = 1450;
constexpr int16_t kNoChirpGain = 2047;

} // namespace

// ---- mode change ----

void CLumCfg::OnSonarTypeChanged()
{
    ChangeSonarMode(*this, m_selMode);
}

void CLumCfg::ChangeSonarMode(COruWnd& page, int32_t& selMode)
{
    if (selMode == int32_t(Oru::oruMode))
        return;
    std::string question = "The software needs to restart to run in\n";
    if (selMode >= 0 && selMode < int32_t(std::size(kModeNames)))
        question += kModeNames[selMode];
    question += " mode. Continue?";
    if (Oru::MsgBox(kAskYesNo, "%s", question.c_str()) != MB_ANSWER_YES) {
        selMode = int32_t(Oru::oruMode);
        page.UpdateCtrls();
        return;
    }
    // The normal shutdown saves the settings and the mode; the application object then starts the
    // program again with the arguments it was given.
    Oru::oruMode = OruMode(selMode);
    Oru::oruRestart = 1;
    Gui::PostClose(Gui::GetMainWnd());
}

// ---- factory defaults ----

void CLumCfg::OnFactoryDefaults()
{
    // Heads the factory file does not name would otherwise stay in the library's lists.
    LUMX_DeleteSonarID(0);
    if (COruApp* app = COruApp::TheApp())
        app->FactoryDefaults();
}

// ---- reboot rows ----

void CLumCfg::AddRebootRows()
{
    CCtrlCat* cat = GetCat(kDevelopment, CAT_HEADER, 0, 0);
    cat->SetCtrlY(kHeadingH);
    if (CEText* t = cat->InsText(HeadingWidth(*cat), "Functionality in development - use with caution"))
        t->m_style = CEStyle::s_scrn6;
    cat->ShiftY(kRowToRow, kLeft);
    cat->SetCtrlY(kRowH);
    using Handler = void (CLumCfg::*)();
    static constexpr Handler kHandlers[4][2] = {
        {&CLumCfg::OnReboot1WithChirp, &CLumCfg::OnReboot1NoChirp},
        {&CLumCfg::OnReboot2WithChirp, &CLumCfg::OnReboot2NoChirp},
        {&CLumCfg::OnReboot3WithChirp, &CLumCfg::OnReboot3NoChirp},
        {&CLumCfg::OnReboot4WithChirp, &CLumCfg::OnReboot4NoChirp},
    };
    for (int n = 1; n <= 4; ++n) {
        for (int chirp = 0; chirp < 2; ++chirp) {
            const std::string caption = Oru::Format("Reboot %d %s Chirp", n, chirp == 0 ? "with" : "no");
            m_rebootBtns[n - 1][chirp] = cat->InsBtn(kRebootW, caption, 0, this, kHandlers[n - 1][chirp]);
        }
        cat->ShiftY(kRowToRow, kLeft);
    }
    EndGroup(*cat);
    LayoutRebootRows();
}

void CLumCfg::LayoutRebootRows()
{
    const int sonars = m_task ? m_task->NPings : 0;
    for (int n = 1; n <= 4; ++n) {
        for (int chirp = 0; chirp < 2; ++chirp) {
            CEBtn* b = m_rebootBtns[n - 1][chirp];
            if (!b)
                continue;
            const char* word = chirp == 0 ? "with" : "no";
            b->m_text = sonars < 2 ? Oru::Format("Reboot %s Chirp", word) : Oru::Format("Reboot %d %s Chirp", n, word);
            const bool shown = n <= sonars;
            b->SetFlag(ECF_SHOWN, shown);
            b->SetFlag(ECF_COLLAPSED, !shown);
            if (b->GetSafeHwnd())
                b->Update(1);
        }
    }
}

void CLumCfg::RebootSonar(int n, bool chirp)
{
    if (!m_online) {
        Oru::MsgBox(kMessageBar, "The Sonar must be Online for this function.");
        return;
    }
    if (!m_task || m_task->NPings < n)
        return;
    const uint16_t id = uint16_t(m_task->SelectedId(n));
    if (chirp)
        LUMX_RebootIntoBootloader(id);
    else
        LUMX_RebootSonar(id);
    CMutexLock lock(m_task->m_mainLock);
    m_task->m_ping.MainGain = chirp ? kChirpGain : kNoChirpGain;
}

void CLumCfg::OnReboot1WithChirp()
{
    RebootSonar(1, true);
}
void CLumCfg::OnReboot1NoChirp()
{
    RebootSonar(1, false);
}
void CLumCfg::OnReboot2WithChirp()
{
    RebootSonar(2, true);
}
void CLumCfg::OnReboot2NoChirp()
{
    RebootSonar(2, false);
}
void CLumCfg::OnReboot3WithChirp()
{
    RebootSonar(3, true);
}
void CLumCfg::OnReboot3NoChirp()
{
    RebootSonar(3, false);
}
void CLumCfg::OnReboot4WithChirp()
{
    RebootSonar(4, true);
}
void CLumCfg::OnReboot4NoChirp()
{
    RebootSonar(4, false);
}
