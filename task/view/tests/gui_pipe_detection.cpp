// Tests of the pipe-detection display (placeholder).
#include <gtest/gtest.h>
