// Tests of the engine (placeholder until its tests land).
#include <gtest/gtest.h>
