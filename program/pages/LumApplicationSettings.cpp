// placeholder: filled by its owner.
#include "program/pages/LumApplicationSettings.h"
