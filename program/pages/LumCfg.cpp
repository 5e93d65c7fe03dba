// CLumCfg: the online configuration page; its options, messages and the application settings it hosts.
#include "program/pages/LumCfg.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "sequencer/pantilt/PanAndTilt.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TskInf.h"

ORU_IMPLEMENT_DYNCREATE(CLumCfg, COruWnd)

CLumCfg::CLumCfg() : m_selMode(int32_t(Oru::oruMode))
{
    s_infoRx.AddTail(this);
    s_pollRx.AddTail(this);
    s_trigRx.AddTail(this);
}

CLumCfg::~CLumCfg()
{
    Unlink();
}

CTskLumaro* CLumCfg::TaskNamed(const std::string& name)
{
    CTskInf* inf = CTask::GetTask(name);
    return inf ? dynamic_cast<CTskLumaro*>(inf->Owner()) : nullptr;
}

void CLumCfg::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task") {
        if (CTskLumaro* task = TaskNamed(value)) m_task = task;
    } else if (key == "SerComm") {
        m_hubWnd = COruWnd::GetWnd(value);
    } else if (key == "PanTilt") {
        if (!m_panTilt) m_panTilt = std::make_unique<CPanAndTilt>();
    }
}

void CLumCfg::SetupCtrls()
{
    m_appSettings.AddCtrls(this, m_task);
}

void CLumCfg::OnInfoMsg(int id, void* p)
{
    if (id == ORUMSG_VIDEO_CAPTURE) m_appSettings.EnableCaptureCtrls(p == nullptr);
}

intptr_t CLumCfg::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == LUMCFG_WM_FACTORY_DEFAULTS) {
        OnFactoryDefaults();
        return 0;
    }
    return COruWnd::WindowProc(msg, wParam, lParam);
}

void CLumCfg::OnFactoryDefaults()
{
    // The factory-defaults sequence arrives with the configuration pages' own controls.
}
