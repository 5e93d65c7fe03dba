// placeholder: filled by its owner.
#include "program/pages/LumAdv.h"
