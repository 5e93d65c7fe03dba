// placeholder: filled by its owner.
#include "display/SectGeom.h"
