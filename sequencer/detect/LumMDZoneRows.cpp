// CLumMD's zone and alarm rows: the exclusion zone, the warning areas, the second zone and the alarm port.
#include "sequencer/detect/LumMD.h"
