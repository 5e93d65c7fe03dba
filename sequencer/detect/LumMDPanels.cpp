// CLumMD's standard and advanced panels: the frames every row builder hangs on, their lamps and handlers.
#include "sequencer/detect/LumMD.h"

void CLumMD::AddStdCtrls(COruWnd*) {}
void CLumMD::AddAdvCtrls(COruWnd*) {}
