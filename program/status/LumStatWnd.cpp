// placeholder: filled by its owner.
#include "program/status/LumStatWnd.h"
