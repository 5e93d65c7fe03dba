// placeholder: filled by its owner.
#include "display/PlanGeom.h"
