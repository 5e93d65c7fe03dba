// Tests of the engine's panels (placeholder until its tests land).
#include <gtest/gtest.h>
