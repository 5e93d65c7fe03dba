// CLumMD's JSON target records and heartbeat: daily JSON files, the UDP copy and the payloads for the serial ports.
#include "sequencer/detect/LumMD.h"

void CLumMD::JSONLogShark(std::shared_ptr<CTidoraParentTgt>, const char*, ...) {}
void CLumMD::JSONHeartbeat(const char*, ...) {}
void CLumMD::WriteJSONPayload() {}
void CLumMD::BuoyLatLongUpdate() {}
