// CLumOffline: the offline configuration page; its options, messages and the application settings it hosts.
#include "program/pages/LumOffline.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "program/pages/LumCfg.h"

ORU_IMPLEMENT_DYNCREATE(CLumOffline, COruWnd)

CLumOffline::CLumOffline() : m_selMode(int32_t(Oru::oruMode))
{
    s_infoRx.AddTail(this);
}

CLumOffline::~CLumOffline()
{
    Unlink();
}

void CLumOffline::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task") m_task = CLumCfg::TaskNamed(value);
}

void CLumOffline::SetupCtrls()
{
    m_appSettings.AddCtrls(this, m_task);
}

void CLumOffline::OnInfoMsg(int id, void* p)
{
    if (id == ORUMSG_VIDEO_CAPTURE) m_appSettings.EnableCaptureCtrls(p == nullptr);
}

intptr_t CLumOffline::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == LUMCFG_WM_FACTORY_DEFAULTS) {
        OnFactoryDefaults();
        return 0;
    }
    return COruWnd::WindowProc(msg, wParam, lParam);
}

void CLumOffline::OnFactoryDefaults()
{
    // The factory-defaults sequence arrives with the configuration pages' own controls.
}
