// CLumMDDayRecord: the reset of a reporting day's record.
#include "sequencer/detect/LumMDDayRecord.h"

void CLumMDDayRecord::Reset()
{
    *this = CLumMDDayRecord();
}
