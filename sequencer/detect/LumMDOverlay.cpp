// CLumMD's target overlay painted into the flood image, its alarm cells, and the display choices of its panels.
#include "sequencer/detect/LumMD.h"
