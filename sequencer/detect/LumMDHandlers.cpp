// CLumMD's colour buttons, tracking-mode change and the other handlers of its panels.
#include "sequencer/detect/LumMD.h"
