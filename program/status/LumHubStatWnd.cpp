// placeholder: filled by its owner.
#include "program/status/LumHubStatWnd.h"
