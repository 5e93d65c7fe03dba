// our own multi-target tracker, loaded at run time by the detect-and-track engine. Sources join this library as they are written.
#include "kits/tracker/ROVazuviz.h"
