// placeholder: filled by its owner.
#include "display/DspPlan.h"
