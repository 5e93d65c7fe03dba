// Tests of the engine with the data logger (placeholder).
#include <gtest/gtest.h>
