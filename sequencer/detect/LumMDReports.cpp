// CLumMD's daily reports: the summary, the three area files and the ageing of the day record's entries.
#include "sequencer/detect/LumMD.h"

void CLumMD::UpdateDailyReportsOnStatusChange() {}
void CLumMD::CheckListsManageable() {}
