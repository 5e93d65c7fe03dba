// CLumMD's gates and zones: the gate and zone polygons, the tests of a target against them, the downstream edge of the exclusion zone, and the record of a target's entry into an area.
#include "sequencer/detect/LumMD.h"

#include "data/TgtImg.h"
#include "sequencer/detect/LumTgt.h"
#include "sequencer/sonartask/TskLumaro.h"

void CLumMD::GetGate(CTgtImg*) {}
void CLumMD::GetCollisionAlertZone(CTgtImg*) {}
void CLumMD::GetExcludedNoiseArea(CTgtImg*, int[4][2]) {}
bool CLumMD::IsTargetInGate(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetInUnwantedArea(CLumTgtPtr, CPing*, CTgtImg*) { return false; }
bool CLumMD::IsTargetInGatedNoiseArea(CLumTgtPtr, CTgtImg*, CPing*) { return false; }
bool CLumMD::IsTargetInCollisionAlertZone(CLumTgtPtr, CTgtImg*, CPing*) { return false; }
double CLumMD::WhichSideOFTheLine(CV3, CV3, CV3) { return 0.0; }
void CLumMD::DesignateBackOfExculsionZone() {}
bool CLumMD::IsTargetBehindExculsionZone(CLumTgtPtr) { return false; }
void CLumMD::UpdateTargetInArea(CLumTgtPtr, const std::string&, CPing*) {}
bool SegmentIntersection(CV3, CV3, CV3, CV3, CV3&) { return false; }
