// placeholder: filled by its owner.
#include "program/firmware/LumaroFirmwareLoader.h"
