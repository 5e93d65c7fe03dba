// CLumMD's segmentation of movement images into regions and the making of targets from them: the scans, the region growers, their validity tests, and target identity.
#include "sequencer/detect/LumMD.h"

#include "data/TgtImg.h"
#include "sequencer/detect/LumTgt.h"

void CLumMD::FloodFillImage(CTgtImg*, CTgtImg*) {}
void CLumMD::FloodFillImage(CTgtImg*, CTgtImg*, int&, int&, int&) {}
void CLumMD::FloodFillImage(CTgtImg*, CTgtImg*, int&, int&, int&, bool, unsigned, unsigned, unsigned, unsigned,
                            CRBMinMax, CLumTgtList, bool)
{
}
CLumTgtPtr CLumMD::Flood(CTgtImg*, CTgtImg*, int, int, CRBMinMax, bool, bool) { return nullptr; }
bool CLumMD::FloodFillRegionOld(CTgtImg*, CTgtImg*, int, int, CFloodFillData&, CRBMinMax) { return false; }
bool CLumMD::IsMaxIntyNeighbourValid(CTgtImg*, CFloodFillData&) { return false; }
bool CLumMD::IsNeighbourhoodValid(CTgtImg*, CFloodFillData&) { return false; }
CLumTgtPtr CLumMD::FloodNoNHoodEval(CTgtImg*, CTgtImg*, int, int) { return nullptr; }
bool CLumMD::FloodFillRegion(CTgtImg*, CTgtImg*, int, int, CFloodFillData&) { return false; }
void CLumMD::FloodBinArea(CTgtImg*, CTgtImg*, int, int, int&, CFloodFillData&, std::vector<uint32_t>&) {}
CLumTgtPtr CLumMD::CreateFloodFillTarget(CPing*, int line, int beam, CFloodFillData&, int, bool)
{
    return std::make_shared<CLumTgt>(line, beam);
}
void CLumMD::UpdateFromOverlappingTargets(CPing*, CLumTgtPtr, CLumTgtList&) {}
