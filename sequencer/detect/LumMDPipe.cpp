// CLumMD's pipe finding: the pipe's cross-section searched around where it was last seen, and the pipe gate drawn.
#include "sequencer/detect/LumMD.h"
