// CLumMD's target data files and classifier files: one file per target, a row per step of its track.
#include "sequencer/detect/LumMD.h"

void CLumMD::LogTargetData(CLumTgtPtr, CPing*, const std::string&, bool) {}
void CLumMD::LogTargetDataForTKLRClassifiers(CLumTgtPtr, CPing*, const std::string&, bool) {}
