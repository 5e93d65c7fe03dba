// CLumMD's target intensity matrices: a target's description and the cells in and around its box, for study.
#include "sequencer/detect/LumMD.h"
