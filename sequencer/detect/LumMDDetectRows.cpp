// CLumMD's target detection rows: counters, sizes, persistence, quick sets and their handlers.
#include "sequencer/detect/LumMD.h"

void CLumMD::FillTgtQuickSet() {}
void CLumMD::OnTidalFlowChange() {}
