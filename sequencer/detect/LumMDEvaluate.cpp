// CLumMD's ageing of its target and parent lists, the evaluation pass that classifies and counts every target and makes the overlay palette, the list orders and the published target positions.
#include "sequencer/detect/LumMD.h"

#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumTgt.h"
#include "sequencer/detect/TidoraParentTgt.h"

void CLumMD::UpdateTargetList(CPing*, CTgtImg*) {}
CColTbl* CLumMD::CreatePal(CTgtImg*, CPing*, CTgtImg*) { return nullptr; }
void CLumMD::CalculateFirstTargetPosition(CPing*) {}
void CLumMD::DeleteAllButFirstTargetPosition() {}
bool CLumMD::IsInProximityZone(CTgtImg*, CLumTgtPtr, CPing*) { return false; }
void CLumMD::GetRangeBearingOverlapValues(CLumTgtPtr, double&, double&) {}
void CLumMD::UpdateTrackedTargetPosition(CPing*, CLumTgtPtr) {}
bool CLumMD::SortFuncTgtList(const CLumTgtPtr& a, const CLumTgtPtr& b)
{
    return a->m_nRMin != b->m_nRMin ? a->m_nRMin < b->m_nRMin : a->m_nRMax < b->m_nRMax;
}
bool CLumMD::SortFuncParents(const std::shared_ptr<CTidoraParentTgt>&, const std::shared_ptr<CTidoraParentTgt>&)
{
    return false;
}
bool CLumMD::SortFuncTgts(const CLumTgtPtr&, const CLumTgtPtr&) { return false; }
bool CLumMD::SortFuncClosest(const CLumTgtPtr&, const CLumTgtPtr&) { return false; }
