// Tests of the engine screenshots (placeholder).
#include <gtest/gtest.h>
