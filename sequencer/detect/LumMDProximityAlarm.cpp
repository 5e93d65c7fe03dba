// CLumMDProximityCommPortAlarm: the proximity alarm sent to a lamp on a serial port, with its pulse.
#include "sequencer/detect/LumMD.h"
