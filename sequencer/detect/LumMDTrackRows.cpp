// CLumMD's tracking rows: the tracking mode, Click + Track and Detect + Track, and their lamps.
#include "sequencer/detect/LumMD.h"

void CLumMD::UpdateRezIdorStatusLEDs() {}
void CLumMD::UpdateTrackingModeUI() {}
void CLumMD::UpdateRBXYCtrs() {}
