// CLumMD's pipe-tracking panel: the gate's vertices, the pipe's size and the display's history.
#include "sequencer/detect/LumMD.h"

void CLumMD::AddHoltmarkCtrls(COruWnd*, const std::string&) {}
