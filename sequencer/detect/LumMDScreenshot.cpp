// CLumMD's screenshot list: the picture taken for each JSON record and its name queued for the serial ports.
#include "sequencer/detect/LumMD.h"

void CLumMD::UpdateScreenshotAndList(const std::string&, std::shared_ptr<CTidoraParentTgt>) {}
