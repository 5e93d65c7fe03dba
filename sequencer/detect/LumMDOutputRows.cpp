// CLumMD's output rows: target files, reports, JSON and buoy settings.
#include "sequencer/detect/LumMD.h"
