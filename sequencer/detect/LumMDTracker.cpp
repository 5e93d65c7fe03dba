// CLumMD's Detect + Track: images handed to the tracker kit on its own thread, the tracks' boxes over the picture, and track selection and active tracking.
#include "sequencer/detect/LumMD.h"
