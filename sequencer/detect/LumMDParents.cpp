// CLumMD's parent targets: finding, creating and updating them, overlapping parents, and targets seen by several sonars.
#include "sequencer/detect/LumMD.h"
