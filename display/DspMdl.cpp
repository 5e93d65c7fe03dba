// placeholder: filled by its owner.
#include "display/DspMdl.h"
