// CLumMD's binding to the tracker kit: the kit's twelve functions found once, by absolute path, in the program's library folder.
#include "sequencer/detect/LumMD.h"
