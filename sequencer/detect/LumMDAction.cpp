// CLumMD's action on a valid target: the replay paused or a recording started for a set time, and the stop of replay.
#include "sequencer/detect/LumMD.h"

void CLumMD::Action() {}
void CLumMD::OnActionChange() {}
void CLumMD::Stop() {}
