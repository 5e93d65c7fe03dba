// placeholder: filled by its owner.
#include "display/DspArcRt.h"
