// Tide tables as the root sees them: heights, sample span and selection by name.
#include "vehicle/CrpTide.h"

#include "core/base/NoData.h"
#include "data/TideObj.h"

namespace CrpTide {

double Height(CTideObj* tide, double t)
{
    return tide ? tide->GetTide(t) : ORU_NO_DATA;
}

bool Span(CTideObj* tide, double& first, double& last)
{
    if (!tide || tide->Samples().IsEmpty())
        return false;
    first = tide->Samples().GetHead()->m_tm;
    last = tide->Samples().GetTail()->m_tm;
    return true;
}

std::string Name(CTideObj* tide)
{
    return tide ? tide->m_name : std::string("NULL");
}

CTideObj* Find(const std::string& name)
{
    return CTideObj::GetTideObj(name);
}

bool Exists(const CTideObj* tide)
{
    for (COruPtr* p = CTideObj::s_tides.GetHeadPos(); p; p = p->next)
        if (p->data == tide)
            return true;
    return false;
}

} // namespace CrpTide
