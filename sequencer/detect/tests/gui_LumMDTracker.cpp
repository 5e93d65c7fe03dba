// placeholder
#include <gtest/gtest.h>

#include "sequencer/detect/tests/EngineRig.h"
