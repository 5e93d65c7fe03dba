// placeholder: filled by its owner.
#include "display/DspSect.h"
