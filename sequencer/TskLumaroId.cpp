// Which head serves each slot of the sonar task, and whether the selected heads can be used from this PC.
#include "sequencer/TskLumaro.h"

void CTskLumaro::OnId() {}
bool CTskLumaro::CheckDuplicateIds() { return false; }
int CTskLumaro::CheckHeadTypeForMode(uint8_t) { return 0; }
int CTskLumaro::GetLumCountForMode() { return 0; }
uint32_t CTskLumaro::IPStrtoNum(const char*) { return 0; }
bool CTskLumaro::ValidateSonarID() { return false; }
bool CTskLumaro::ValidateSonarID(int) { return false; }
void CTskLumaro::OnGPIStatusTest() {}
void CTskLumaro::OnGPISonarChanged() {}
void CTskLumaro::OnRestartLumaroNetwork() {}
