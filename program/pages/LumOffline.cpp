// CLumOffline: the offline configuration page: the sonar mode and count, the application settings, the image filters, and the views' targets after a settings load.
#include "program/pages/LumOffline.h"

#include <string>

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "program/pages/LumCfg.h"
#include "program/pages/PageRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TaskCtrls.h"
#include "task/view/TskWnd.h"

ORU_IMPLEMENT_DYNCREATE(CLumOffline, COruWnd)

namespace {

using PageRows::kLabelW;
using PageRows::kLeft;
constexpr uint32_t kLabelFormat = 0x24; // single line, vertically centred
const char* const kSonarTopic = "Lumaro_Sonar_Selection";

} // namespace

CLumOffline::CLumOffline() : m_selMode(int32_t(Oru::oruMode))
{
    s_infoRx.AddTail(this);
}

CLumOffline::~CLumOffline()
{
    // The engine keeps pointers into the panels this page holds: it lets go of them here.
    Leave();
}

void CLumOffline::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task")
        m_task = CLumCfg::TaskNamed(value);
}

// ---- messages ----

void CLumOffline::OnInfoMsg(int id, void* p)
{
    switch (id) {
    case ORUMSG_VIDEO_CAPTURE: m_appSettings.EnableCaptureCtrls(p == nullptr); break;
    case ORUMSG_SETTINGS_LOADED:
        if (m_task) {
            m_task->UpdateVehicle();
            // A profiler's picture is a single line of points: averaging would smear it.
            if (ProfilingOrQ51(Oru::oruMode)) {
                m_task->AccImg = 0;
                ResetTaskWindowDraw();
            }
        }
        UpdateCtrls();
        break;
    case ORUMSG_SONARS_CHANGED: UpdateCtrls(); break;
    default: break;
    }
}

void CLumOffline::ResetTaskWindowDraw()
{
    const bool targets = ProfilingOrQ51(Oru::oruMode);
    for (COruPtr* pos = CTskWnd::s_syncList.GetHeadPos(); pos;) {
        CTskWnd* view = CTskWnd::s_syncList.GetNext(pos);
        if (!view->m_dwData)
            continue;
        view->DrawGates = 0;
        view->DrawData = targets ? 1 : 0;
        if (view->GetSafeHwnd())
            view->InvalidateRect(nullptr, true);
    }
}

intptr_t CLumOffline::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == LUMCFG_WM_FACTORY_DEFAULTS) {
        OnFactoryDefaults();
        return 1;
    }
    return COruWnd::WindowProc(msg, wParam, lParam);
}

void CLumOffline::OnFactoryDefaults()
{
    // Offline no head needs forgetting: the application object's reset is the whole of it.
    if (COruApp* app = COruApp::TheApp())
        app->FactoryDefaults();
}

void CLumOffline::OnSonarTypeChanged()
{
    CLumCfg::ChangeSonarMode(*this, m_selMode);
}

// ---- layout ----

void CLumOffline::LayoutWnd(int quiet)
{
    CLumCfg::LayoutAboveLogo(*this, m_bottomLogo, quiet);
}

// ---- controls ----

void CLumOffline::SetupCtrls()
{
    m_topLogo = m_bottomLogo = nullptr;
    // Every row is bound to the task; the builder always names one.
    if (!m_task)
        return;
    const bool edition = m_task->EditionFlag != 0;
    SetPos(5, 5);
    m_topLogo = CLumCfg::AddLogo(*this, false, edition);
    NewLn();
    ShiftY(10, kLeft);
    AddSonarChoice();
    PageRows::EndGroup(*this);
    m_appSettings.AddCtrls(this, m_task);
    if (!ProfilingOrQ51(Oru::oruMode))
        CLumCfg::AddFilterCtrls(*this, m_task, CLumCfg::PageLook::kOffline);
    // Offline the engine's standard rows need no feature: nothing can be detected before going online.
    if (m_task->m_md)
        m_task->AddMDStdCtrls(this);
    PageRows::EndCategories(*this);
    m_bottomLogo = CLumCfg::AddLogo(*this, true, m_task->m_md && edition);
}

void CLumOffline::AddSonarChoice()
{
    if (CEText* t = PageRows::Heading(*this, "Choose the type and number of Lumaro Sonars"))
        t->m_topic = kSonarTopic;
    if (CEText* t = InsText(kLabelW, "Sonar Type")) {
        t->m_style.format = kLabelFormat;
        t->m_topic = kSonarTopic;
    }
    if (CECombo* mode = PageRows::SonarTypeCombo(*this, m_selMode, m_task->Development)) {
        mode->m_style.font = &Oru::largeF;
        mode->m_topic = kSonarTopic;
        mode->SetCallback(this, &CLumOffline::OnSonarTypeChanged);
    }
    // The count follows the heads found online; offline it is shown, not chosen.
    if (CECombo* count =
            PageRows::TaskCombo(*this, m_task, PageRows::kCountComboW, m_task->NPings, PageRows::kSonarCounts)) {
        count->m_style.font = &Oru::largeF;
        count->m_topic = kSonarTopic;
        count->SetFlag(ECF_ENABLED, false);
        count->SetCallback(m_task, &CTskLumaro::OnNPings);
        count->m_text = "Number of sonars";
    }
}
