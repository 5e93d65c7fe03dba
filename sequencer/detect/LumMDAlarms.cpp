// CLumMD's proximity area, the proximity, early-warning and collision alarms, and the routing of classified targets to their logs.
#include "sequencer/detect/LumMD.h"
