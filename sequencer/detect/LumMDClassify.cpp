// CLumMD's classification of targets: the ordered tests that give each target its type, the overlap processing before them, the static-target queries, and the pipe's gate and position report.
#include "sequencer/detect/LumMD.h"

#include "data/TgtImg.h"
#include "sequencer/detect/LumTgt.h"
#include "sequencer/sonartask/TskLumaro.h"

eTargetType CLumMD::DetermineTargetStatus(CTgtImg*, CLumTgtPtr, CLumMDSonar*, CPing*) { return TGT_POSSIBLE; }
void CLumMD::ProcessOverlappingTargets(CPing*) {}
bool CLumMD::IsTargetGrouped(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetSmallSize(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetLargeSize(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetExtraLargeSize(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetRayBaitball(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetProbable(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetPotential(CLumTgtPtr, CPing*) { return false; }
bool CLumMD::IsTargetTidal(CLumTgtPtr) { return false; }
bool CLumMD::IsTargetPossible(CLumTgtPtr, CPing*) { return true; }
bool CLumMD::IsTargetStatic(CLumTgtPtr) { return false; }
bool CLumMD::DoesTgtOverlapAStaticTarget(CLumTgtPtr) { return false; }
void CLumMD::GetHoltmarkGate(CTgtImg*) {}
bool CLumMD::IsPipeInGate(CLumTgtPtr, CPing*) { return true; }
