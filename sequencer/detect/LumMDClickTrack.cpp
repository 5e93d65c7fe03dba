// CLumMD's click-and-track: the target grown at a click, followed from image to image, and its selection reset.
#include "sequencer/detect/LumMD.h"
