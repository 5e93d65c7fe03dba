// placeholder: filled by its owner.
#include "program/firmware/FirmwareFiles.h"
