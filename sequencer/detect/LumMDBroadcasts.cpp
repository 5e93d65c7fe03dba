// CLumMD's answers to the system's broadcasts and its poll.
#include "sequencer/detect/LumMD.h"
