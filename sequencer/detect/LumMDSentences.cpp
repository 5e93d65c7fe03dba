// CLumMD's target and status sentences: their formats, times, checksums and destinations.
#include "sequencer/detect/LumMD.h"
