// placeholder: filled by its owner.
#include "program/pages/LumCfg.h"
