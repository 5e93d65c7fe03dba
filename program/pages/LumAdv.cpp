// CLumAdv: the engineering page; its options and its link to the online configuration page.
#include "program/pages/LumAdv.h"

#include "program/pages/LumCfg.h"

ORU_IMPLEMENT_DYNCREATE(CLumAdv, COruWnd)

CLumAdv::CLumAdv()
{
    s_infoRx.AddTail(this);
}

CLumAdv::~CLumAdv()
{
    Unlink();
}

void CLumAdv::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task") m_task = CLumCfg::TaskNamed(value);
}
