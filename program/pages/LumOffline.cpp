// placeholder: filled by its owner.
#include "program/pages/LumOffline.h"
