// placeholder: filled by its owner.
#include "display/MdlGeom.h"
