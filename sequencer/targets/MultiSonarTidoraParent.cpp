// CMultiSonarTidoraParentTarget: one object's parents as seen by several sonars.
#include "sequencer/targets/MultiSonarTidoraParent.h"

#include "sequencer/targets/TidoraParentTgt.h"

bool CMultiSonarTidoraParentTarget::IsSonarOnList(std::shared_ptr<CTidoraParentTgt> parent) const
{
    if (!parent)
        return false;
    for (const auto& entry : m_parents)
        if (entry && entry->m_pParent && *entry->m_pParent == *parent)
            return true;
    return false;
}
